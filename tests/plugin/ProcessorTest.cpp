/*
 * Checks the processor as a host sees it: its ten parameters with their ranges and choice lists,
 * the output layouts it accepts, its name, program and MIDI flags, and its default pattern. It
 * also covers which parameter changes regenerate the pattern, how morphing ends, what a state
 * restore brings back, and how the own transport restarts. Parameter changes take effect in the
 * pattern only after deliverPendingUpdates, so every test calls it before reading the pattern.
 */
#include "rhythm/GenreDNA.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace garvo
{
namespace
{
using test::deliverPendingUpdates;
using test::setParameter;

TEST(ProcessorParameters, LayoutHasTheTenParametersInOrderWithTheirRangesAndDefaults)
{
    struct Row
    {
        const char* id;
        const char* name;
        float minimum;
        float maximum;
        float interval;
        float defaultValue;
    };
    // The rows follow the hosted order, because the loop below pairs them with parameters by
    // index.
    const Row rows[] = {
        {"genre", "Genre", 0.0f, 29.0f, 1.0f, 0.0f},
        {"seed", "Seed", 1.0f, 999999.0f, 1.0f, 1.0f},
        {"density", "Density", 0.0f, 1.0f, 0.001f, 0.6f},
        {"swing", "Swing", 50.0f, 65.0f, 0.1f, 54.0f},
        {"looseness", "Looseness", 0.0f, 1.0f, 0.001f, 0.4f},
        {"bars", "Bars", 1.0f, 8.0f, 1.0f, 2.0f},
        {"kit", "Kit", 0.0f, 3.0f, 1.0f, 0.0f},
        {"outGain", "Output", -24.0f, 24.0f, 0.1f, 0.0f},
        {"kitPitch", "Pitch", -24.0f, 24.0f, 1.0f, 0.0f},
        {"audioOn", "Audio", 0.0f, 1.0f, 1.0f, 1.0f},
    };

    GarvoRhythmProcessor processor;
    const auto& parameters = processor.getParameters();
    // This assertion guards rows[index] in the loop below against a parameter list of another
    // length.
    ASSERT_EQ(parameters.size(), 10);
    for (int index = 0; index < parameters.size(); ++index)
    {
        const auto& row = rows[index];
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(parameters[index]);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->getParameterID(), row.id);
        EXPECT_EQ(parameter->getName(100), row.name);
        EXPECT_EQ(parameter->getVersionHint(), 1) << row.id;
        EXPECT_TRUE(parameter->isAutomatable()) << row.id;
        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ(range.start, row.minimum) << row.id;
        EXPECT_FLOAT_EQ(range.end, row.maximum) << row.id;
        EXPECT_FLOAT_EQ(range.interval, row.interval) << row.id;
        EXPECT_FLOAT_EQ(range.skew, 1.0f) << row.id;
        EXPECT_FLOAT_EQ(range.convertFrom0to1(parameter->getDefaultValue()), row.defaultValue) << row.id;
        // Both the parameter's own default and the tree's stored raw value must start at the row's
        // default.
        EXPECT_FLOAT_EQ(processor.getParameterTree().getRawParameterValue(row.id)->load(), row.defaultValue) << row.id;
    }
}

TEST(ProcessorParameters, GenreChoicesAreTheGenreNamesAndKitChoicesTheCharacters)
{
    GarvoRhythmProcessor processor;
    auto* genre = dynamic_cast<juce::AudioParameterChoice*>(processor.getParameterTree().getParameter("genre"));
    ASSERT_NE(genre, nullptr);
    const auto names = genreNames();
    ASSERT_EQ(genre->choices.size(), static_cast<int>(names.size()));
    for (size_t index = 0; index < names.size(); ++index)
        EXPECT_EQ(genre->choices[static_cast<int>(index)], juce::String(names[index]));

    auto* kit = dynamic_cast<juce::AudioParameterChoice*>(processor.getParameterTree().getParameter("kit"));
    ASSERT_NE(kit, nullptr);
    // The kit choices appear in index order, matching the kit parameter's 0 to 3 range.
    EXPECT_EQ(kit->choices, juce::StringArray({"Clean", "Punchy", "Warm", "Lo-fi"}));
}

TEST(ProcessorHost, BusLayoutsAcceptStereoOrMonoOutputOnly)
{
    using juce::AudioChannelSet;
    struct Row
    {
        AudioChannelSet output;
        bool accepted;
    };
    const Row rows[] = {
        {AudioChannelSet::stereo(), true},        {AudioChannelSet::mono(), true},
        {AudioChannelSet::disabled(), false},     {AudioChannelSet::createLCR(), false},
        {AudioChannelSet::quadraphonic(), false},
    };
    GarvoRhythmProcessor processor;
    for (const auto& row : rows)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add(row.output);
        EXPECT_EQ(processor.isBusesLayoutSupported(layout), row.accepted) << row.output.getDescription();
        // The input side is not looked at.
        layout.inputBuses.add(AudioChannelSet::create5point1());
        // Adding a 5.1 input bus does not change whether a layout is accepted; only the output bus
        // decides.
        EXPECT_EQ(processor.isBusesLayoutSupported(layout), row.accepted) << row.output.getDescription();
    }
}

TEST(ProcessorHost, IdentityProgramsAndMidiCapabilities)
{
    GarvoRhythmProcessor processor;
    EXPECT_EQ(processor.getName(), "GARVO RHYTHM");
    EXPECT_TRUE(processor.acceptsMidi());
    EXPECT_TRUE(processor.producesMidi());
    EXPECT_FALSE(processor.isMidiEffect());
    EXPECT_EQ(processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE(processor.hasEditor());
    EXPECT_EQ(processor.getNumPrograms(), 1);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(processor.getProgramName(5), "Default");
    processor.setCurrentProgram(3);
    // There is one program: every index is named "Default", and selecting any other program leaves
    // the current one at 0.
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ(processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
}

TEST(ProcessorRegeneration, AFreshProcessorHoldsTheDefaultAmapianoPattern)
{
    GarvoRhythmProcessor processor;
    const auto pattern = processor.getCurrentPatternCopy();
    EXPECT_EQ(pattern.genre, "Amapiano");
    EXPECT_EQ(pattern.bars, 2);
    EXPECT_EQ(pattern.seed, 1);
    EXPECT_DOUBLE_EQ(pattern.tempo, 113.0);
}

TEST(ProcessorRegeneration, GenerationParametersRegenerateAndPlaybackParametersDoNot)
{
    GarvoRhythmProcessor processor;
    const auto original = processor.getCurrentPatternCopy();

    // These are playback parameters, so the pattern must still equal the original after each of
    // them.
    for (const auto& [id, value] : {std::pair{"kit", 2.0f}, {"kitPitch", 5.0f}, {"outGain", -6.0f}, {"audioOn", 0.0f}})
    {
        setParameter(processor, id, value);
        deliverPendingUpdates();
        EXPECT_EQ(processor.getCurrentPatternCopy(), original) << id;
    }

    setParameter(processor, "genre", 7.0f);
    setParameter(processor, "bars", 3.0f);
    deliverPendingUpdates();
    const auto changed = processor.getCurrentPatternCopy();
    EXPECT_EQ(changed.genre, "Drum & Bass");
    EXPECT_EQ(changed.bars, 3);
    // Genre index 7 selects Drum & Bass, and the new pattern takes that genre's 174 BPM tempo
    // along with the requested 3 bars.
    EXPECT_DOUBLE_EQ(changed.tempo, 174.0);
}

TEST(ProcessorRegeneration, ChoosingAGenreEndsMorphingButOtherChangesKeepIt)
{
    GarvoRhythmProcessor processor;
    // Both coordinates are clamped into 0..1, so 1.5 becomes 1 and -0.25 becomes 0.
    processor.setMorphPosition(1.5f, -0.25f);
    EXPECT_TRUE(processor.isMorphing());
    EXPECT_FLOAT_EQ(processor.getMorphX(), 1.0f);
    EXPECT_FLOAT_EQ(processor.getMorphY(), 0.0f);

    // A seed change regenerates the pattern but keeps morphing.
    setParameter(processor, "seed", 42.0f);
    deliverPendingUpdates();
    EXPECT_TRUE(processor.isMorphing());
    EXPECT_EQ(processor.getCurrentPatternCopy().seed, 42);

    setParameter(processor, "genre", 20.0f);
    // Choosing a genre ends morphing at once, before the pending regeneration is delivered.
    EXPECT_FALSE(processor.isMorphing());
    deliverPendingUpdates();
    EXPECT_EQ(processor.getCurrentPatternCopy().genre, "Trap");
}

// Restoring a state of the same genre never changes the genre parameter, so no genre change ends
// the morph: the restore itself must, or the saved project would open as a morph.
TEST(ProcessorRegeneration, RestoringAStateWhileMorphingPlaysTheSavedPattern)
{
    GarvoRhythmProcessor saved;
    setParameter(saved, "seed", 321.0f);
    deliverPendingUpdates();
    juce::MemoryBlock state;
    saved.getStateInformation(state);
    const auto expected = saved.getCurrentPatternCopy();

    GarvoRhythmProcessor restored;
    // Putting the receiving processor into a morph first checks that the restore ends it, as the
    // comment above the test requires.
    restored.setMorphPosition(0.9f, 0.1f);
    deliverPendingUpdates();
    ASSERT_TRUE(restored.isMorphing());
    restored.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    deliverPendingUpdates();
    EXPECT_FALSE(restored.isMorphing());
    EXPECT_EQ(restored.getCurrentPatternCopy(), expected);
}

TEST(ProcessorTransport, TogglePlayingRestartsFromTheFirstStep)
{
    GarvoRhythmProcessor processor;
    processor.prepareToPlay(44100.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;

    // togglePlaying returns the new state: true when playback starts.
    EXPECT_TRUE(processor.togglePlaying());
    for (int block = 0; block < 10; ++block)
        processor.processBlock(buffer, midi);
    EXPECT_GT(processor.getInternalPpq(), 0.0);

    EXPECT_FALSE(processor.togglePlaying());
    const auto stoppedAt = processor.getInternalPpq();
    processor.processBlock(buffer, midi);
    // While stopped, processing a block does not move the internal position.
    EXPECT_EQ(processor.getInternalPpq(), stoppedAt);

    EXPECT_TRUE(processor.togglePlaying());
    // Restarting puts the position back to 0 at once, before any block is processed.
    EXPECT_EQ(processor.getInternalPpq(), 0.0);
}
} // namespace
} // namespace garvo
