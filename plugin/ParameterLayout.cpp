/*
 * Turns each row of kTable into a JUCE parameter. createLayout walks the rows in table order, and
 * makeParameter picks the JUCE parameter class from the row's kind. choiceNames supplies the item
 * names for choice rows.
 */
#include "plugin/ParameterLayout.h"

#include "rhythm/GenreDNA.h"

#include <memory>

namespace garvo::parameters
{
juce::StringArray choiceNames(ChoiceList list)
{
    juce::StringArray names;
    // ChoiceList::none yields an empty list. Genre names are read as UTF-8 so that non-ASCII names
    // survive.
    if (list == ChoiceList::genres)
        for (const auto& name : genreNames())
            names.add(juce::String(juce::CharPointer_UTF8(name.c_str())));
    else if (list == ChoiceList::kitCharacters)
        for (const auto* name : kKitCharacterNames)
            names.add(name);
    return names;
}

namespace
{
std::unique_ptr<juce::RangedAudioParameter> makeParameter(const Parameter& row)
{
    const juce::ParameterID id{row.id, row.versionHint};
    switch (row.kind)
    {
    case Kind::choice:
    {
        auto names = choiceNames(row.choices);
        // The table states the range too (the command line and the tests read it there).
        jassert(names.size() == static_cast<int>(row.maximum - row.minimum) + 1);
        // The default plain value is truncated to an index.
        return std::make_unique<juce::AudioParameterChoice>(id, row.name, std::move(names),
                                                            static_cast<int>(row.defaultValue));
    }
    case Kind::wholeNumber:
        return std::make_unique<juce::AudioParameterInt>(id, row.name, static_cast<int>(row.minimum),
                                                         static_cast<int>(row.maximum),
                                                         static_cast<int>(row.defaultValue));
    case Kind::number:
        // The row's step becomes the range interval that host values snap to.
        return std::make_unique<juce::AudioParameterFloat>(
            id, row.name, juce::NormalisableRange<float>(row.minimum, row.maximum, row.step), row.defaultValue);
    case Kind::toggle:
        // A default above one half means on; audioOn's default of 1 starts it on.
        return std::make_unique<juce::AudioParameterBool>(id, row.name, row.defaultValue > 0.5f);
    }
    // Reached only for a kind the switch lacks; release builds then add a null parameter.
    jassertfalse;
    return nullptr;
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& row : kTable)
        layout.add(makeParameter(row));
    return layout;
}
} // namespace garvo::parameters
