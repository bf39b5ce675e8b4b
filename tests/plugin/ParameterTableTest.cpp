/*
 * Checks that the processor's hosted parameters are built from parameters::kTable. Each row must
 * match the parameter at the same index in id, name, version hint, range, step, default and JUCE
 * parameter class. A choice row's range must span exactly its list of names, a fresh processor
 * must generate from the table's defaults, and the command-line flag lookup must return only rows
 * that carry that flag.
 */
#include "plugin/ParameterTable.h"

#include "plugin/ParameterLayout.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

namespace garvo
{
namespace
{
using parameters::Kind;
using parameters::kTable;

// Every row of the table becomes the parameter at its position, with everything the row says.
TEST(ParameterTable, TheLayoutIsTheTableRowForRow)
{
    GarvoRhythmProcessor processor;
    const auto& hosted = processor.getParameters();
    // The sizes must agree before rows and parameters are paired by index, so a mismatch stops the
    // test here instead of reading past either list.
    ASSERT_EQ(hosted.size(), static_cast<int>(kTable.size()));
    for (std::size_t index = 0; index < kTable.size(); ++index)
    {
        const auto& row = kTable[index];
        const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*>(hosted[static_cast<int>(index)]);
        ASSERT_NE(parameter, nullptr) << row.id;
        EXPECT_EQ(parameter->getParameterID(), row.id);
        EXPECT_EQ(parameter->getName(100), row.name);
        EXPECT_EQ(parameter->getVersionHint(), row.versionHint) << row.id;
        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ(range.start, row.minimum) << row.id;
        EXPECT_EQ(range.end, row.maximum) << row.id;
        EXPECT_EQ(range.interval, row.step) << row.id;
        // getDefaultValue is normalised to 0..1, so it is mapped back into the row's own units
        // before being compared.
        EXPECT_EQ(range.convertFrom0to1(parameter->getDefaultValue()), row.defaultValue) << row.id;

        const auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(parameter);
        // Each of the four casts must succeed exactly when the row's kind names that class, so a
        // row built as the wrong class fails on two checks.
        EXPECT_EQ(choice != nullptr, row.kind == Kind::choice) << row.id;
        if (choice != nullptr)
        {
            EXPECT_EQ(choice->choices, parameters::choiceNames(row.choices)) << row.id;
        }
        EXPECT_EQ(dynamic_cast<const juce::AudioParameterInt*>(parameter) != nullptr, row.kind == Kind::wholeNumber)
            << row.id;
        EXPECT_EQ(dynamic_cast<const juce::AudioParameterFloat*>(parameter) != nullptr, row.kind == Kind::number)
            << row.id;
        EXPECT_EQ(dynamic_cast<const juce::AudioParameterBool*>(parameter) != nullptr, row.kind == Kind::toggle)
            << row.id;
    }
}

// The table states a choice's range for the command line; the lists it comes from may grow.
TEST(ParameterTable, AChoicesRangeCoversItsNames)
{
    for (const auto& row : kTable)
        if (row.kind == Kind::choice)
        {
            EXPECT_EQ(row.minimum, 0.0f) << row.id;
            // Choice indices run from 0 up to count minus 1, so four names need a maximum of 3.
            EXPECT_EQ(row.maximum + 1.0f, static_cast<float>(parameters::choiceNames(row.choices).size())) << row.id;
        }
}

TEST(ParameterTable, AFreshProcessorGeneratesFromTheTablesDefaults)
{
    const GarvoRhythmProcessor processor;
    const auto fresh = processor.currentGenerationSettings();
    const auto table = parameters::defaultGenerationSettings();
    EXPECT_EQ(fresh.genreIndex, table.genreIndex);
    EXPECT_EQ(fresh.seed, table.seed);
    EXPECT_EQ(fresh.density, table.density);
    EXPECT_EQ(fresh.swing, table.swing);
    EXPECT_EQ(fresh.looseness, table.looseness);
    EXPECT_EQ(fresh.bars, table.bars);
}

TEST(ParameterTable, FlagsAreFoundForTheirRowsOnly)
{
    for (const auto& row : kTable)
        if (row.commandLine.flag != nullptr)
        {
            // Pointers are compared, so the lookup must return the table's own row and not a copy
            // with the same flag.
            EXPECT_EQ(parameters::rowForFlag(row.commandLine.flag), &row);
        }
    // The lookup is exact: a flag without its dashes, in another case, or belonging to no row is
    // not found.
    for (const auto* notAFlag : {"--morph", "--reroll", "--pattern", "seed", "--Seed", "", "--kit-character"})
        EXPECT_EQ(parameters::rowForFlag(notAFlag), nullptr) << notAFlag;
}
} // namespace
} // namespace garvo
