/*
 * Checks hand edits on the lane grid: a click adds or removes a hit, a vertical drag sets a hit's
 * velocity, and the lock and re-roll buttons shape a lane. Each case builds an `EditBench`, which
 * owns a processor and a grid laid out at the fixture's size. Its helpers read hits back from the
 * processor's current pattern by row and absolute step. `undoSteps` counts how many entries a
 * gesture left by undoing until nothing remains, which is how each case proves one gesture makes
 * exactly one undo step.
 */
#include "plugin/GarvoColours.h"
#include "support/LaneGridFixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <utility>

namespace garvo
{
namespace
{
using test::kGridHeight;
using test::kGridWidth;

// Hand edits work on the processor's own pattern, which every edit rebuilds: a fresh processor
// and grid per case, so the cases cannot lean on each other.
struct EditBench
{
    // The size gives the grid a layout, so `stepCentre`, `lockToggleAt` and the other geometry
    // helpers have cells to point at.
    EditBench() { grid.setSize(kGridWidth, kGridHeight); }

    // The hit on a step of a row, if any.
    std::optional<Hit> hitAt(int row, int step) const
    {
        // Rows map to elements in `activeLanes` order, and steps are absolute across bars. The
        // first hit found on that step is returned.
        const auto pattern = processor.currentPattern();
        const auto element = grid.activeLanes()[static_cast<size_t>(row)];
        for (const auto& hit : pattern->hits.at(element))
            if (hit.bar * kStepsPerBar + hit.step == step)
                return hit;
        return std::nullopt;
    }

    // The first step of row 0 with a hit (or without one).
    int firstStep(bool withHit) const
    {
        // Scans row 0 across every step of the layout. If none matches, the test is marked failed
        // and step 0 is returned, so the case runs on and reports.
        for (int step = 0; step < grid.currentLayout().steps; ++step)
            if (hitAt(0, step).has_value() == withHit)
                return step;
        ADD_FAILURE() << "no step " << (withHit ? "with" : "without") << " a hit";
        return 0;
    }

    // A row and step whose hit can go 20 up and 30 down without meeting either end of the range.
    std::pair<int, int> roomyHit() const
    {
        const auto layout = grid.currentLayout();
        for (int row = 0; row < static_cast<int>(layout.lanes.size()); ++row)
            for (int step = 0; step < layout.steps; ++step)
                if (const auto hit = hitAt(row, step); hit.has_value() && hit->velocity > 31 && hit->velocity < 107)
                    return {row, step};
        ADD_FAILURE() << "no hit with room to move";
        return {0, 0};
    }

    // Drains the undo stack. After this the processor is back at its starting pattern and has
    // nothing left to count.
    int undoSteps()
    {
        int steps = 0;
        while (processor.undo())
            ++steps;
        return steps;
    }

    GarvoRhythmProcessor processor;
    LaneGrid grid{processor};
};

TEST(LaneGridEdit, ClicksOnStepsAddAndRemoveHitsOnlyInEditMode)
{
    struct Row
    {
        const char* what;
        bool editMode;
        bool onHit;
        bool hitAfter;
    };
    const Row rows[] = {
        {"edit off, empty step", false, false, false},
        {"edit off, hit", false, true, true},
        {"edit on, empty step gets a hit", true, false, true},
        {"edit on, hit goes", true, true, false},
    };
    for (const auto& row : rows)
    {
        EditBench bench;
        bench.grid.setEditMode(row.editMode);
        // A bench starts with no hand edits, so row 0 has hits and empty steps straight from the
        // generated pattern.
        const auto step = bench.firstStep(row.onHit);
        test::clickAndRelease(bench.grid, bench.grid.stepCentre(0, step));
        EXPECT_EQ(bench.hitAt(0, step).has_value(), row.hitAfter) << row.what;
        // A click that edits is one undo step; one that does not records nothing.
        EXPECT_EQ(bench.undoSteps(), row.editMode ? 1 : 0) << row.what;
    }
}

TEST(LaneGridEdit, DraggingAHitUpOrDownSetsItsVelocityAsOneUndoStep)
{
    struct Row
    {
        const char* what;
        std::vector<float> rises; // pointer heights above the press, one drag event each
        int change;               // added to the hit's velocity, before clamping to 1..127
        bool removed;
    };
    // A pointer rise of one pixel adds one to the velocity, as the first two rows show: 20 pixels
    // up gives +20, and 30 down gives −30. Only the last move of each drag sets the value.
    const Row rows[] = {
        {"up 20 in two moves", {8.0f, 20.0f}, 20, false},       {"down 30", {-12.0f, -30.0f}, -30, false},
        {"far up clamps at 127", {300.0f}, 300, false},         {"far down clamps at 1", {-300.0f}, -300, false},
        {"a 2-pixel wobble is still a click", {2.0f}, 0, true},
    };
    for (const auto& row : rows)
    {
        EditBench bench;
        auto& grid = bench.grid;
        grid.setEditMode(true);
        const auto [lane, step] = bench.roomyHit();
        const auto before = bench.hitAt(lane, step)->velocity;
        // Worked example for the "far up" row: a velocity of 100 plus 300 clamps to 127.
        const auto expected = std::clamp(before + row.change, 1, 127);
        const auto from = grid.stepCentre(lane, step);

        grid.mouseDown(test::mouseEventAt(grid, from, from, false));
        juce::Point<float> at = from;
        for (const auto rise : row.rises)
        {
            // Screen y grows downward, so a rise is subtracted from y.
            at = from.translated(0.0f, -rise);
            grid.mouseDrag(test::mouseEventAt(grid, at, from, true));
        }
        // While the drag lasts the number is shown beside the hit.
        EXPECT_EQ(grid.getDraggedVelocity(), row.removed ? std::nullopt : std::optional<int>(expected)) << row.what;
        grid.mouseUp(test::mouseEventAt(grid, at, from, true));
        // Release ends the drag, and the readout disappears.
        EXPECT_EQ(grid.getDraggedVelocity(), std::nullopt) << row.what;

        const auto hit = bench.hitAt(lane, step);
        ASSERT_EQ(!hit.has_value(), row.removed) << row.what;
        if (hit.has_value())
        {
            EXPECT_EQ(hit->velocity, expected) << row.what;
        }
        // One undo must restore the original velocity, or the removed hit in the wobble row.
        ASSERT_TRUE(bench.processor.undo()) << row.what;
        ASSERT_TRUE(bench.hitAt(lane, step).has_value()) << row.what;
        EXPECT_EQ(bench.hitAt(lane, step)->velocity, before) << row.what;
        EXPECT_FALSE(bench.processor.canUndo()) << row.what << ": the whole drag is one step";
    }
}

TEST(LaneGridEdit, ANewHitCanBeDraggedInTheSamePress)
{
    EditBench bench;
    bench.grid.setEditMode(true);
    const auto step = bench.firstStep(false);
    const auto from = bench.grid.stepCentre(0, step);
    test::pressDragRelease(bench.grid, from, {from.translated(0.0f, -15.0f)});
    ASSERT_TRUE(bench.hitAt(0, step).has_value());
    // The new hit starts at 100, and the 15-pixel rise adds 15 under the one-pixel-per-unit rule.
    EXPECT_EQ(bench.hitAt(0, step)->velocity, 115); // added at 100, then 15 up
    EXPECT_EQ(bench.undoSteps(), 2);                // the click and the drag
}

TEST(LaneGridEdit, LockAndRerollShapeTheirLaneAndShowIt)
{
    struct Row
    {
        const char* what;
        int lockClicks;
        int rerollClicks;
        bool locked;
        int rerolls;
    };
    const Row rows[] = {
        {"lock", 1, 0, true, 0},
        {"lock and unlock", 2, 0, false, 0},
        {"re-roll twice", 0, 2, false, 2},
        {"a re-roll replaces a locked lane", 1, 1, false, 1},
    };
    for (const auto& row : rows)
    {
        EditBench bench;
        auto& grid = bench.grid;
        int told = 0;
        // Counts the grid's change callback, which must fire once per lock or re-roll click.
        grid.onGrooveChanged = [&told] { ++told; };
        const auto element = grid.activeLanes()[0];
        for (int click = 0; click < row.lockClicks; ++click)
            test::clickAndRelease(grid, grid.lockToggleAt(0).getCentre());
        for (int click = 0; click < row.rerollClicks; ++click)
            test::clickAndRelease(grid, grid.rerollButtonAt(0).getCentre());

        const auto& lane = bench.processor.getGrooveShape().lane(element);
        EXPECT_EQ(lane.locked, row.locked) << row.what;
        EXPECT_EQ(lane.rerolls, row.rerolls) << row.what;
        EXPECT_EQ(told, row.lockClicks + row.rerollClicks) << row.what;
        // Every click is its own undo step, so the undo count equals the click count.
        EXPECT_EQ(bench.undoSteps(), row.lockClicks + row.rerollClicks) << row.what;
    }

    // The padlock is drawn gold while its lane is locked, muted otherwise.
    EditBench bench;
    const auto lock = bench.grid.lockToggleAt(0);
    // Sampled on the padlock's centre line, 0.39 of the toggle's width above its bottom, which
    // puts the point in the padlock body.
    const auto padlockBody = juce::Point<float>(lock.getCentreX(), lock.getBottom() - 0.39f * lock.getWidth()).toInt();
    const auto colourAt = [&] { return test::renderComponent(bench.grid).getPixelAt(padlockBody.x, padlockBody.y); };
    EXPECT_TRUE(test::coloursClose(colourAt(), GarvoColours::textMuted, 10)) << colourAt().toDisplayString(true);
    // The lock is set straight on the processor, and the next render shows it in the accent
    // colour.
    bench.processor.setLaneLocked(bench.grid.activeLanes()[0], true);
    EXPECT_TRUE(test::coloursClose(colourAt(), GarvoColours::accent, 10)) << colourAt().toDisplayString(true);
}
} // namespace
} // namespace garvo
