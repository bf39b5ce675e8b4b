// Where the editor puts its components, at its own size and at every zoom, and which sizes it takes.

#include "EditorTestFixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace garvo
{
namespace
{
using test::EditorTest;
using Rect = juce::Rectangle<int>;

TEST_F(EditorTest, LayoutAtTheInitialSize)
{
    ASSERT_EQ(editor.getBounds(), Rect(0, 0, 1220, 760));
    const std::vector<std::pair<juce::Component*, Rect>> rows{
        {&editor.getGenreSelector(), {20, 88, 306, 34}},
        {&editor.getKitSelector(), {20, 154, 306, 34}},
        {&editor.getMorphPad(), {20, 218, 306, 278}},
        {&editor.getLaneGrid(), {344, 68, 856, 524}},
        {&editor.getLibraryMessage(), {0, 68, 1220, 26}},
        {&editor.getPlayButton(), {622, 631, 134, 36}},
        {&editor.getRegenerateButton(), {764, 631, 134, 36}},
        {&editor.getAudioButton(), {906, 631, 134, 36}},
        {&editor.getDragFormatButton(), {1048, 631, 134, 36}},
        {&editor.getExportMidiButton(), {622, 681, 134, 36}},
        {&editor.getExportAudioButton(), {764, 681, 134, 36}},
        {&editor.getExportKitButton(), {906, 681, 134, 36}},
        {&editor.getLoopButton(), {1048, 681, 134, 36}},
        // Knob columns are 107 wide; each knob is its column less the caption, reduced by 3.
        {&editor.getKnob(0), {39, 623, 101, 87}},
        {&editor.getKnobCaption(0), {36, 713, 107, 15}},
        {&editor.getKnob(4), {467, 623, 101, 87}},
        {&editor.getKnobCaption(4), {464, 713, 107, 15}},
    };
    for (const auto& [component, expected] : rows)
        EXPECT_EQ(component->getBounds(), expected) << component->getName() << " " << component->getBounds().toString();
    EXPECT_EQ(editor.getKnobPanelArea(), Rect(20, 608, 568, 132));
    EXPECT_EQ(editor.getTransportPanelArea(), Rect(604, 608, 596, 132));
}

// Where a component lies in the editor's coordinates, however deep it sits.
Rect inEditor(const GarvoRhythmEditor& editor, const juce::Component& component)
{
    return editor.getLocalArea(&component, component.getLocalBounds());
}

TEST_F(EditorTest, PatternControlsFillTheSpaceThePadLeavesBelowIt)
{
    struct Row
    {
        int width;
        int height;
        Rect seed;
        Rect bars;
        Rect tempo;
        Rect undo;
        Rect redo;
        Rect pattern;
    };
    const Row rows[] = {
        {1220,
         760,
         {20, 524, 112, 30},
         {140, 524, 88, 30},
         {236, 524, 90, 30},
         {20, 562, 96, 28},
         {124, 562, 96, 28},
         {228, 562, 98, 28}},
    };
    for (const auto& row : rows)
    {
        editor.setSize(row.width, row.height);
        EXPECT_EQ(inEditor(editor, editor.getSeedField()), row.seed) << row.width;
        EXPECT_EQ(inEditor(editor, editor.getBarsSelector()), row.bars) << row.width;
        EXPECT_EQ(inEditor(editor, editor.getTempoReadout()), row.tempo) << row.width;
        EXPECT_EQ(inEditor(editor, editor.getUndoButton()), row.undo) << row.width;
        EXPECT_EQ(inEditor(editor, editor.getRedoButton()), row.redo) << row.width;
        EXPECT_EQ(inEditor(editor, editor.getPatternButton()), row.pattern) << row.width;
        // Everything stays in the left column, above the gap over the panels.
        EXPECT_LE(row.undo.getBottom(), editor.getKnobPanelArea().getY() - 16) << row.width;
    }
}

TEST_F(EditorTest, NoTwoControlsOverlapAtAnyZoom)
{
    // The zoom menu's sizes, and a size off the aspect ratio that a host may force.
    for (const auto& size : {juce::Point<int>{915, 570}, juce::Point<int>{1220, 760}, juce::Point<int>{1830, 1140},
                             juce::Point<int>{2440, 1520}, juce::Point<int>{960, 600}})
    {
        editor.setSize(size.x, size.y);
        auto& grid = editor.getLaneGrid();
        const auto layout = grid.currentLayout();
        const auto rowsBottom = juce::roundToInt(layout.rowY(static_cast<int>(layout.lanes.size())));
        // Areas inside the lane grid, in the editor's coordinates.
        const auto inGrid = [&](juce::Rectangle<float> area)
        { return editor.getLocalArea(&grid, area).getSmallestIntegerContainer(); };
        const auto panel = [&](Rect area)
        { return editor.getLocalArea(&editor.getContent(), area.toFloat()).getSmallestIntegerContainer(); };

        std::vector<std::pair<juce::String, Rect>> areas{
            {"genre", inEditor(editor, editor.getGenreSelector())},
            {"kit", inEditor(editor, editor.getKitSelector())},
            {"morph pad", inEditor(editor, editor.getMorphPad())},
            {"zoom", inEditor(editor, editor.getZoomSelector())},
            {"seed", inEditor(editor, editor.getSeedField())},
            {"bars", inEditor(editor, editor.getBarsSelector())},
            {"tempo", inEditor(editor, editor.getTempoReadout())},
            {"undo", inEditor(editor, editor.getUndoButton())},
            {"redo", inEditor(editor, editor.getRedoButton())},
            {"knob panel", panel(editor.getKnobPanelArea())},
            {"transport panel", panel(editor.getTransportPanelArea())},
            // Inside the lane grid: its EDIT toggle, the beat numbers and steps, the lane tools.
            {"EDIT", inEditor(editor, grid.getEditButton())},
            {"steps",
             inGrid(juce::Rectangle<float>(LaneGrid::kStepsLeft, 12.0f, layout.stepsRight - LaneGrid::kStepsLeft,
                                           static_cast<float>(rowsBottom - 12)))},
        };
        for (int row = 0; row < static_cast<int>(layout.lanes.size()); ++row)
        {
            areas.emplace_back("lock " + juce::String(row), inGrid(grid.lockToggleAt(row)));
            areas.emplace_back("re-roll " + juce::String(row), inGrid(grid.rerollButtonAt(row)));
            areas.emplace_back("LOAD " + juce::String(row), inGrid(grid.loadTagAt(row)));
        }
        for (size_t a = 0; a < areas.size(); ++a)
        {
            EXPECT_TRUE(editor.getLocalBounds().contains(areas[a].second)) << areas[a].first << " at " << size.x;
            for (size_t b = a + 1; b < areas.size(); ++b)
                EXPECT_FALSE(areas[a].second.intersects(areas[b].second))
                    << areas[a].first << " " << areas[a].second.toString() << " and " << areas[b].first << " "
                    << areas[b].second.toString() << " at " << size.x << " x " << size.y;
        }
        // The lane grid's own controls stay inside it.
        for (const auto* name : {"EDIT", "steps"})
            EXPECT_TRUE(inEditor(editor, grid)
                            .contains(std::find_if(areas.begin(), areas.end(),
                                                   [name](const auto& area) { return area.first == name; })
                                          ->second))
                << name;
    }
}

TEST_F(EditorTest, SizeIsLimitedTo75To200PercentAtTheLayoutsAspectRatio)
{
    struct Row
    {
        Rect asked;
        juce::Point<int> given;
    };
    const Row rows[] = {
        {{0, 0, 100, 100}, {915, 570}},
        {{0, 0, 5000, 5000}, {2440, 1520}},
        // A corner dragged to the right only: the height follows the width.
        {{0, 0, 1830, 760}, {1830, 1140}},
        // A host offering a size off the aspect ratio gets one on it, of the height it offered.
        {{0, 0, 1525, 1200}, {1926, 1200}},
    };
    for (const auto& row : rows)
    {
        editor.setBounds(0, 0, 1220, 760);
        editor.setBoundsConstrained(row.asked);
        EXPECT_EQ(editor.getBounds().getWidth(), row.given.x) << row.asked.toString();
        EXPECT_EQ(editor.getBounds().getHeight(), row.given.y) << row.asked.toString();
    }
    EXPECT_TRUE(editor.isResizable());
}
} // namespace
} // namespace garvo
