/*
 * Tests that a processor's state round-trips through getStateInformation and setStateInformation
 * with groove shape, playback switches and hand edits intact. It also checks that a state without
 * the groove children loads as the generator alone would make it, and that the codec in state
 * reads playback options and lane children strictly. Two helpers wrap the processor's save and
 * restore calls. The codec tests parse XML snippets and check, table by table, what
 * playbackOptionsFrom and grooveShapeFrom keep.
 */
#include "plugin/GrooveStateCodec.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace garvo
{
namespace
{
// Returns the processor's whole state as one memory block, as a host would store it.
juce::MemoryBlock saved(GarvoRhythmProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    return state;
}

// Feeds a saved block back in, with the size cast to int as setStateInformation takes it.
void restore(GarvoRhythmProcessor& processor, const juce::MemoryBlock& state)
{
    processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
}

// Locks, re-rolls, hand edits and the pattern switch come back exactly in a new instance, and
// with them exactly the same pattern.
TEST(GrooveState, EditsLocksRerollsAndThePatternSwitchSurviveSaveAndRestore)
{
    GarvoRhythmProcessor original;
    test::setParameter(original, "bars", 4.0f);
    original.rerollLane(Element::Closed_Hat);
    original.rerollLane(Element::Closed_Hat);
    original.setLaneLocked(Element::Kick, true);
    // The edit sits at bar 3, which exists only because bars was set to 4 above.
    original.toggleStep(Element::Snare, 3, 7);
    original.setStepVelocity(Element::Snare, 3, 7, 33, true);
    original.setPatternEnabled(false);
    original.switchGroupOutputs(true);
    original.setExportsAreLoops(true);
    const auto pattern = original.getCurrentPatternCopy();
    const auto state = saved(original);

    GarvoRhythmProcessor restored;
    restore(restored, state);
    EXPECT_EQ(restored.getGrooveShape(), original.getGrooveShape());
    EXPECT_EQ(restored.getCurrentPatternCopy(), pattern);
    EXPECT_FALSE(restored.isPatternEnabled());
    EXPECT_TRUE(restored.areGroupOutputsSwitchedOn());
    EXPECT_TRUE(restored.areExportsLoops());
    // Saving is deterministic here: restoring and then saving again reproduces the original bytes.
    EXPECT_EQ(saved(restored), state) << "saving what was restored gives the same bytes";

    // The kept hits beyond a shorter bar count are still there when the bars grow again.
    test::setParameter(restored, "bars", 2.0f);
    test::deliverPendingUpdates();
    const auto shorter = saved(restored);
    GarvoRhythmProcessor again;
    restore(again, shorter);
    test::setParameter(again, "bars", 4.0f);
    test::deliverPendingUpdates();
    EXPECT_EQ(again.getCurrentPatternCopy(), pattern);
}

TEST(GrooveState, AStateWithoutTheNewChildrenLoadsAsBefore)
{
    // The processor is first moved away from every fresh value. The assertions below then show
    // that the old-style state reset those values rather than leaving them as they were.
    GarvoRhythmProcessor processor;
    processor.rerollLane(Element::Kick);
    processor.setPatternEnabled(false);
    processor.switchGroupOutputs(true);
    processor.setExportsAreLoops(true);
    // A state as the plug-in wrote it before grooves could be shaped: parameters and variations.
    const auto xml = juce::parseXML(R"(<?xml version="1.0" encoding="UTF-8"?><PARAMETERS>)"
                                    R"(<PARAM id="seed" value="77"/><elementVariations e0="1"/></PARAMETERS>)");
    ASSERT_NE(xml, nullptr);
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary(*xml, state);
    restore(processor, state);
    // Without the new children the shape is empty and the switches take their fresh values:
    // pattern on, group outputs off and loop exports off.
    EXPECT_TRUE(processor.getGrooveShape().isEmpty());
    EXPECT_TRUE(processor.isPatternEnabled());
    EXPECT_FALSE(processor.areGroupOutputsSwitchedOn());
    EXPECT_FALSE(processor.areExportsLoops());
    auto settings = processor.currentGenerationSettings();
    EXPECT_EQ(settings.seed, 77);
    // The seed 77 from the parameters is applied. With an empty shape, the pattern is exactly what
    // buildPattern makes from the settings.
    EXPECT_EQ(processor.getCurrentPatternCopy(), buildPattern(settings, {}).pattern);
}

// The switches keep their fresh values unless a state says plainly "0" or "1".
TEST(GrooveState, PlaybackSwitchesReadOnlyPlainValues)
{
    // Each case gives the playbackOptions attributes and the expected options, in the order
    // pattern, group outputs, loop exports.
    const struct
    {
        const char* attributes;
        state::PlaybackOptions expected;
    } cases[] = {
        {"", {true, false, false}},
        {R"(pattern="0")", {false, false, false}},
        {R"(groupOutputs="1")", {true, true, false}},
        {R"(loopExports="1")", {true, false, true}},
        {R"(pattern=" 0 " groupOutputs="1" loopExports="1")", {false, true, true}},
        {R"(pattern="off" groupOutputs="yes" loopExports="true")", {true, false, false}},
        {R"(pattern="2" groupOutputs="-1" loopExports="")", {true, false, false}},
    };
    // Only "0" or "1" count, and surrounding spaces are accepted, as " 0 " shows. Words, other
    // numbers and empty values leave the fresh value.
    for (const auto& c : cases)
    {
        const auto xml = juce::parseXML(juce::String("<playbackOptions ") + c.attributes + "/>");
        ASSERT_NE(xml, nullptr) << c.attributes;
        EXPECT_EQ(state::playbackOptionsFrom(xml.get()), c.expected) << c.attributes;
        // What is written reads back the same.
        const auto written = state::optionsTree(c.expected).createXml();
        EXPECT_EQ(state::playbackOptionsFrom(written.get()), c.expected) << c.attributes;
    }
    // With no element at all, the options equal a default-constructed PlaybackOptions.
    EXPECT_EQ(state::playbackOptionsFrom(nullptr), state::PlaybackOptions{});
}

// What a damaged or hostile state may hold in the new children is refused or clamped, never
// trusted: a bad hit is left out, the lane keeps its good ones.
TEST(GrooveState, HostileGrooveChildrenAreRefusedOrClamped)
{
    // Each case puts lane children inside a grooveShape element and states the Kick lane's
    // expected re-roll count and number of kept hits. A hit is seven space-separated numbers, and
    // hits are separated by semicolons. The cases show the first number as bar and the second as
    // step, then velocity, a timing offset and the MIDI note. A bad hit drops only itself, as the
    // bar case that keeps one of two shows.
    const struct
    {
        const char* what;
        const char* lanes;
        int expectedRerolls; // of the Kick lane
        std::size_t expectedHits;
    } cases[] = {
        {"a good lane", R"(<lane element="Kick" locked="1" rerolls="2" hits="0 0 100 0 36 0 0;1 4 90 -3.5 36 0 0"/>)",
         2, 2},
        {"huge re-roll count", R"(<lane element="Kick" rerolls="99999999999"/>)", 0, 0},
        {"negative re-roll count", R"(<lane element="Kick" rerolls="-4"/>)", 0, 0},
        {"re-roll count as text", R"(<lane element="Kick" rerolls="lots"/>)", 0, 0},
        {"bar out of range", R"(<lane element="Kick" locked="1" hits="8 0 100 0 36 0 0;0 0 100 0 36 0 0"/>)", 0, 1},
        {"step out of range", R"(<lane element="Kick" locked="1" hits="0 16 100 0 36 0 0"/>)", 0, 0},
        {"velocity zero", R"(<lane element="Kick" locked="1" hits="0 0 0 0 36 0 0"/>)", 0, 0},
        {"offset infinite", R"(<lane element="Kick" locked="1" hits="0 0 100 inf 36 0 0"/>)", 0, 0},
        {"offset absurd", R"(<lane element="Kick" locked="1" hits="0 0 100 1e300 36 0 0"/>)", 0, 0},
        {"note out of range", R"(<lane element="Kick" locked="1" hits="0 0 100 0 128 0 0"/>)", 0, 0},
        {"too few numbers", R"(<lane element="Kick" locked="1" hits="0 0 100"/>)", 0, 0},
        {"garbage", R"(<lane element="Kick" locked="1" hits=";;x y z;"/>)", 0, 0},
        {"the lane twice: the first counts",
         R"(<lane element="Kick" rerolls="3"/><lane element="Kick" locked="1" hits="0 0 100 0 36 0 0"/>)", 3, 0},
        {"an unknown element", R"(<lane element="Cowbell2" locked="1" hits="0 0 100 0 36 0 0"/>)", 0, 0},
    };
    for (const auto& c : cases)
    {
        const auto xml = juce::parseXML(juce::String("<grooveShape>") + c.lanes + "</grooveShape>");
        ASSERT_NE(xml, nullptr) << c.what;
        // A repeated lane keeps its first occurrence, an unknown element name is skipped, and an
        // invalid re-roll count reads as 0.
        const auto shape = state::grooveShapeFrom(*xml);
        EXPECT_EQ(shape.lane(Element::Kick).rerolls, c.expectedRerolls) << c.what;
        EXPECT_EQ(shape.lane(Element::Kick).keptHits.size(), c.expectedHits) << c.what;
    }

    // A lane claiming a million hits keeps a bounded number.
    juce::String many;
    // 5000 copies of one valid hit, all at bar 0 step 0. The lane must keep no more than 1024 of
    // them.
    for (int k = 0; k < 5000; ++k)
        many << "0 0 100 0 36 0 0;";
    const auto xml =
        juce::parseXML("<grooveShape><lane element=\"Kick\" locked=\"1\" hits=\"" + many + "\"/></grooveShape>");
    ASSERT_NE(xml, nullptr);
    EXPECT_LE(state::grooveShapeFrom(*xml).lane(Element::Kick).keptHits.size(), 1024u);
}
} // namespace
} // namespace garvo
