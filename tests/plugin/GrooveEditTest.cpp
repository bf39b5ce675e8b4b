/*
 * Tests the processor's groove editing: undo and redo across regeneration, lane locks, seeds, lane
 * re-rolls and hand edits; undo reaching back 120 steps; clicking steps on and off; and MIDI
 * exports that carry those edits. Each test builds a fresh GarvoRhythmProcessor. Each compares
 * whole patterns taken with getCurrentPatternCopy and, where locks or edits matter, the
 * GrooveShape that records them.
 */
#include "support/ProcessorHarness.h"
#include "support/SmfReader.h"

#include <gtest/gtest.h>
#include <vector>

namespace garvo
{
namespace
{
// Finds the element's lane in the pattern's hit map and returns the first hit at that bar and
// step. It returns null when the lane is missing or holds no such hit. The pointer points into the
// pattern passed in, so it is valid only while that pattern lives.
const Hit* hitAt(const Pattern& pattern, Element element, int bar, int step)
{
    const auto lane = pattern.hits.find(element);
    if (lane == pattern.hits.end())
        return nullptr;
    const auto found = std::find_if(lane->second.begin(), lane->second.end(),
                                    [&](const Hit& hit) { return hit.bar == bar && hit.step == step; });
    return found != lane->second.end() ? &*found : nullptr;
}

// Undo walks back through every kind of step to exactly the pattern (and seed) before it, and
// redo walks forward again.
TEST(GrooveEdit, UndoAndRedoWalkThroughRegenerateLockRerollAndEdits)
{
    GarvoRhythmProcessor processor;
    // Three parallel histories: index k holds the pattern, seed and groove shape after step k, and
    // index 0 is the fresh processor.
    std::vector<Pattern> seen{processor.getCurrentPatternCopy()};
    std::vector<int> seeds{processor.currentGenerationSettings().seed};
    std::vector<GrooveShape> shapes{processor.getGrooveShape()};
    const auto remember = [&]
    {
        seen.push_back(processor.getCurrentPatternCopy());
        seeds.push_back(processor.currentGenerationSettings().seed);
        shapes.push_back(processor.getGrooveShape());
    };

    processor.regenerateWithNewSeed();
    remember();
    processor.setLaneLocked(Element::Kick, true);
    remember();
    // applySeed reports whether the seed was taken. 4242 is accepted here, while 0 and 1000000 are
    // refused in a later test.
    ASSERT_TRUE(processor.applySeed(4242));
    remember();
    EXPECT_EQ(processor.getCurrentPatternCopy().hits.at(Element::Kick), seen[1].hits.at(Element::Kick))
        << "the locked kick survives the new seed";
    processor.rerollLane(Element::Log_Drum);
    remember();
    processor.toggleStep(Element::Snare, 1, 5);
    remember();
    // These three velocity changes count as one step: only the first call passes true, and a
    // single undo below goes back over all three.
    processor.setStepVelocity(Element::Snare, 1, 5, 20, true);
    processor.setStepVelocity(Element::Snare, 1, 5, 30, false);
    processor.setStepVelocity(Element::Snare, 1, 5, 40, false);
    remember();
    // Locking a lane changes the shape but not the pattern, so each step must change one or the
    // other. Otherwise an undo to it could not be told apart from its neighbour.
    for (std::size_t k = 1; k < seen.size(); ++k)
        ASSERT_TRUE(seen[k] != seen[k - 1] || shapes[k] != shapes[k - 1]) << "step " << k << " must change something";

    // Counts k down from seen.size() - 2 to 0. With seven recorded states that is six undos, each
    // landing on the state before the step just undone.
    for (auto k = seen.size() - 1; k-- > 0;)
    {
        ASSERT_TRUE(processor.undo()) << k;
        EXPECT_EQ(processor.getCurrentPatternCopy(), seen[k]) << "undo to step " << k;
        EXPECT_EQ(processor.currentGenerationSettings().seed, seeds[k]) << k;
        EXPECT_EQ(processor.getGrooveShape(), shapes[k]) << k;
    }
    // Past the fresh state there is nothing left to undo.
    EXPECT_FALSE(processor.undo());
    for (std::size_t k = 1; k < seen.size(); ++k)
    {
        ASSERT_TRUE(processor.redo()) << k;
        EXPECT_EQ(processor.getCurrentPatternCopy(), seen[k]) << "redo to step " << k;
    }
    EXPECT_FALSE(processor.redo());

    // A new step after an undo drops what could have been redone.
    ASSERT_TRUE(processor.undo());
    // A re-roll after an undo is a new step, and it clears the redo side.
    processor.rerollLane(Element::Kick);
    EXPECT_FALSE(processor.canRedo());
}

TEST(GrooveEdit, AHundredStepsCanBeUndone)
{
    GarvoRhythmProcessor processor;
    const auto first = processor.getCurrentPatternCopy();
    // 120 re-rolls, more than the hundred in the test's name. Every one must be undone, and the
    // last undo must reach the fresh pattern.
    for (int k = 0; k < 120; ++k)
        processor.rerollLane(Element::Closed_Hat);
    int undone = 0;
    while (processor.undo())
        ++undone;
    EXPECT_EQ(undone, 120);
    EXPECT_EQ(processor.getCurrentPatternCopy(), first);
}

TEST(GrooveEdit, ClickingAddsAndRemovesHitsAndLocksTheLane)
{
    GarvoRhythmProcessor processor;
    const auto before = processor.getCurrentPatternCopy();
    ASSERT_EQ(hitAt(before, Element::Snare, 0, 3), nullptr);

    // A click on an empty step adds a hit with velocity 100 and the element's own MIDI note. It
    // also marks the lane both locked and edited.
    processor.toggleStep(Element::Snare, 0, 3);
    const auto added = processor.getCurrentPatternCopy();
    const auto* hit = hitAt(added, Element::Snare, 0, 3);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->velocity, 100);
    EXPECT_EQ(hit->note, midiNoteFor(Element::Snare));
    EXPECT_TRUE(processor.getGrooveShape().lane(Element::Snare).locked);
    EXPECT_TRUE(processor.getGrooveShape().lane(Element::Snare).edited);

    // 500 is above the MIDI range and is stored as 127.
    processor.setStepVelocity(Element::Snare, 0, 3, 500, true);
    EXPECT_EQ(hitAt(processor.getCurrentPatternCopy(), Element::Snare, 0, 3)->velocity, 127);

    // Clicking the same step again removes the hit and leaves the lane exactly as generated.
    processor.toggleStep(Element::Snare, 0, 3);
    EXPECT_EQ(hitAt(processor.getCurrentPatternCopy(), Element::Snare, 0, 3), nullptr);
    EXPECT_EQ(processor.getCurrentPatternCopy().hits.at(Element::Snare), before.hits.at(Element::Snare));

    // The edit survives a new seed; unlocking hands the lane back to the generator.
    processor.toggleStep(Element::Snare, 0, 3);
    ASSERT_TRUE(processor.applySeed(77));
    EXPECT_NE(hitAt(processor.getCurrentPatternCopy(), Element::Snare, 0, 3), nullptr);
    // Once unlocked, the lane follows the generator again. The whole pattern then equals
    // buildPattern run on the current settings with an empty second argument.
    processor.setLaneLocked(Element::Snare, false);
    auto settings = processor.currentGenerationSettings();
    EXPECT_EQ(processor.getCurrentPatternCopy(), buildPattern(settings, {}).pattern);

    // Steps outside the pattern are refused.
    const auto steps = processor.getCurrentPatternCopy();
    // Bar 2, step 16 and bar -1 all lie outside the pattern, so none of these clicks may change
    // it.
    processor.toggleStep(Element::Snare, 2, 0);
    processor.toggleStep(Element::Snare, 0, 16);
    processor.toggleStep(Element::Snare, -1, 0);
    EXPECT_EQ(processor.getCurrentPatternCopy(), steps);
    EXPECT_FALSE(processor.applySeed(0));
    EXPECT_FALSE(processor.applySeed(1000000));
}
// What the producer sees is what leaves: the MIDI exports carry the hand-placed hit.
TEST(GrooveEdit, ExportsCarryTheEdits)
{
    GarvoRhythmProcessor processor;
    const auto before = processor.getCurrentPatternCopy();
    ASSERT_EQ(hitAt(before, Element::Rim, 1, 5), nullptr);
    processor.toggleStep(Element::Rim, 1, 5);
    processor.setStepVelocity(Element::Rim, 1, 5, 77, true);

    // Bar 1, step 5: 16 + 5 steps of 120 ticks.
    constexpr int tick = 21 * 120;
    // Both exports are parsed back with readSmf. The full-kit file must hold a note-on (status
    // 0x90) for the rim hit on note 37, and the single-lane file one on note 60, both at velocity
    // 77 and tick 2520.
    const auto full = test::readSmf(processor.exportFullKitMidi());
    ASSERT_TRUE(full.has_value());
    EXPECT_TRUE(std::any_of(full->notes.begin(), full->notes.end(),
                            [](const test::SmfNote& n)
                            { return n.tick == tick && n.status == 0x90 && n.note == 37 && n.velocity == 77; }));
    const auto lane = test::readSmf(processor.exportElementMidi(Element::Rim));
    ASSERT_TRUE(lane.has_value());
    EXPECT_TRUE(std::any_of(lane->notes.begin(), lane->notes.end(),
                            [](const test::SmfNote& n)
                            { return n.tick == tick && n.status == 0x90 && n.note == 60 && n.velocity == 77; }));
}
} // namespace
} // namespace garvo
