/*
 * Checks how the lane grid lays out, draws and hit-tests its rows: row order and colour, the
 * capped row height, velocity bars, the mute dot, variation strips, tooltips, the playhead and
 * change-driven refresh. Most cases publish a pattern through the fixture and then either ask the
 * grid's geometry helpers for a rectangle or row, or render the grid to an image and compare
 * pixels with `GarvoColours`. The pixel positions rest on the layout the tests pin down: rows
 * start at y = 34 and are at most 46 high.
 */
#include "plugin/GarvoColours.h"
#include "support/LaneGridFixture.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace garvo
{
namespace
{
using test::clickAt;
using test::kGridHeight;
using test::kGridWidth;
using test::LaneGridTest;
using test::makeHit;
using test::moveTo;

TEST_F(LaneGridTest, RowsFollowElementOrderAndColoursFollowTheRow)
{
    // The lanes are published in the order Ride, Kick, Closed_Hat, but the rows come out in
    // element order.
    publish(
        {{Element::Ride, {makeHit(0, 0)}}, {Element::Kick, {makeHit(0, 0)}}, {Element::Closed_Hat, {makeHit(0, 2)}}});
    EXPECT_EQ(grid.activeLanes(), (std::vector<Element>{Element::Kick, Element::Closed_Hat, Element::Ride}));

    // Six rows: the colours run purple, blue, green, gold, red and start again.
    publishLanes(6);
    const auto image = test::renderComponent(grid);
    const std::array<juce::Colour, 6> expected{GarvoColours::lanePurple, GarvoColours::laneBlue,
                                               GarvoColours::laneGreen,  GarvoColours::laneGold,
                                               GarvoColours::laneRed,    GarvoColours::lanePurple};
    for (int row = 0; row < 6; ++row)
    {
        // Each row is sampled at its mute dot centre, which is drawn in the row's colour.
        const auto dot = grid.muteDotAt(row).getCentre().toInt();
        EXPECT_TRUE(test::coloursClose(image.getPixelAt(dot.x, dot.y), expected[static_cast<size_t>(row)]))
            << "row " << row << ": " << image.getPixelAt(dot.x, dot.y).toDisplayString(true);
    }
}

TEST_F(LaneGridTest, RowHeightIsCappedAndStripsDisappearOnShortRows)
{
    struct Row
    {
        int lanes;
        int height;
        float rowHeight;
        bool showsStrip;
    };
    // The rows share the height less 46 pixels. At the fixture height, 8 rows would get more than
    // 46 each, so the cap applies. Twenty rows at height 484 share 438 pixels, 21.9 each, just
    // under the 22 at which the variation strips go.
    const Row rows[] = {
        {8, kGridHeight, 46.0f, true},  // capped
        {20, kGridHeight, 23.9f, true}, // 478 / 20
        {20, 484, 21.9f, false},        // below 22: no strips
        {1, kGridHeight, 46.0f, true},
    };
    for (const auto& row : rows)
    {
        grid.setSize(kGridWidth, row.height);
        publishLanes(row.lanes);
        const auto layout = grid.currentLayout();
        EXPECT_FLOAT_EQ(layout.rowTop, 34.0f);
        EXPECT_NEAR(layout.rowHeight, row.rowHeight, 1e-4f) << row.lanes << " lanes";
        EXPECT_EQ(!grid.variationStripAt(0).isEmpty(), row.showsStrip) << row.lanes << " lanes";
        // Row indices past the last row, or below zero, give empty rectangles instead of an error.
        EXPECT_TRUE(grid.variationStripAt(row.lanes).isEmpty());
        EXPECT_TRUE(grid.muteDotAt(-1).isEmpty());
    }
}

TEST_F(LaneGridTest, PositionsAboveTheFirstRowOrBelowTheLastBelongToNoRow)
{
    publishLanes(3);
    // Rows cover the half-open range from 34 to 34 + 46 × 3 = 172. Above it are the beat numbers,
    // and at 172 itself there is no row.
    EXPECT_EQ(grid.laneRowAt(20.0f), -1); // beat numbers
    EXPECT_EQ(grid.laneRowAt(34.0f), 0);
    EXPECT_EQ(grid.laneRowAt(34.0f + 46.0f * 3.0f - 0.01f), 2);
    EXPECT_EQ(grid.laneRowAt(34.0f + 46.0f * 3.0f), -1);

    moveTo(grid, {300.0f, 20.0f});
    EXPECT_EQ(grid.getHoverRow(), -1);
    moveTo(grid, {300.0f, 60.0f});
    EXPECT_EQ(grid.getHoverRow(), 0);
    // The pointer leaves the grid from that row: no row stays lit.
    grid.mouseExit(test::mouseEventAt(grid, {300.0f, -5.0f}, {300.0f, -5.0f}, false));
    EXPECT_EQ(grid.getHoverRow(), -1);

    // With no lanes published, no y belongs to a row.
    publish({});
    EXPECT_EQ(grid.laneRowAt(60.0f), -1);
}

// The colour a hit bar shows at pixel row y: its gradient at that height over the step cell.
juce::Colour expectedBarPixel(juce::Colour lane, float top, float bottom, int y, float opacity, juce::Colour cell)
{
    // The bar is a vertical gradient, brighter at its top and darker at its bottom, laid over the
    // cell colour at the given opacity.
    const juce::ColourGradient gradient(lane.brighter(0.25f), 0.0f, top, lane.darker(0.25f), 0.0f, bottom, false);
    // Sampled at the pixel's centre. For y = 45 on a bar from 38 to 76 the position is (45.5 − 38)
    // / 38 ≈ 0.197.
    const auto colour = gradient.getColourAtPosition((static_cast<float>(y) + 0.5f - top) / (bottom - top));
    return cell.overlaidWith(colour.withAlpha(static_cast<juce::uint8>(std::lround(opacity * 255.0f))));
}

TEST_F(LaneGridTest, HitBarsFollowVelocityAndFadeWhenChokedOrMuted)
{
    // One lane: rows are 46 high, so bars stand on y = 34 + 46 - 4 = 76 and reach up to 38 at velocity 127.
    auto choked = makeHit(0, 8, 127);
    choked.choked = true;
    publish({{Element::Open_Hat, {makeHit(0, 0, 127), makeHit(0, 4, 1), choked}}});
    const auto layout = grid.currentLayout();
    const auto centreX = [&](int step)
    { return static_cast<int>(LaneGrid::kStepsLeft + (static_cast<float>(step) + 0.5f) * layout.stepWidth); };
    const auto purple = GarvoColours::lanePurple;
    // Steps 0, 4 and 8 start a beat, so their cells are `panelLight`, which is the backdrop every
    // expected bar pixel is blended over.
    const auto cell = GarvoColours::panelLight; // steps 0, 4 and 8 start a beat

    auto image = test::renderComponent(grid);
    // Velocity 127 fills the row height minus 8, velocity 1 fills 30 % of it.
    EXPECT_TRUE(test::coloursClose(image.getPixelAt(centreX(0), 45),
                                   expectedBarPixel(purple, 38.0f, 76.0f, 45, 1.0f, cell), 3));
    EXPECT_LT(image.getPixelAt(centreX(0), 36).getBlue(), 60);  // above the bar
    EXPECT_GT(image.getPixelAt(centreX(0), 38).getBlue(), 200); // its cap
    // Velocity 1 fills 30 % of 38 pixels, so the bar top is 76 − 11.4 = 64.6. y = 70 is inside the
    // bar, while y = 62 shows the bare cell.
    const auto lowTop = 76.0f - 0.3f * 38.0f;
    EXPECT_TRUE(test::coloursClose(image.getPixelAt(centreX(4), 70),
                                   expectedBarPixel(purple, lowTop, 76.0f, 70, 1.0f, cell), 3));
    EXPECT_TRUE(test::coloursClose(image.getPixelAt(centreX(4), 62), cell, 3));
    // A choked hit at 55 %.
    EXPECT_TRUE(test::coloursClose(image.getPixelAt(centreX(8), 60),
                                   expectedBarPixel(purple, 38.0f, 76.0f, 60, 0.55f, cell), 3));

    // Muting the lane fades every bar in it to 25 % opacity, as the next check confirms.
    processor.setLaneMuted(Element::Open_Hat, true);
    image = test::renderComponent(grid);
    EXPECT_TRUE(test::coloursClose(image.getPixelAt(centreX(0), 60),
                                   expectedBarPixel(purple, 38.0f, 76.0f, 60, 0.25f, cell), 3));
    // Muted bars have no gold cap: the top pixel row of the bar is the plain faded gradient.
    EXPECT_TRUE(test::coloursClose(image.getPixelAt(centreX(0), 38),
                                   expectedBarPixel(purple, 38.0f, 76.0f, 38, 0.25f, cell), 3));
}

TEST_F(LaneGridTest, HitsOutsideThePatternLengthAreNotDrawn)
{
    // With the pattern one bar long, hits at bar 1 and bar −1 both fall outside it, and neither is
    // drawn.
    publish({{Element::Kick, {makeHit(1, 0, 127), makeHit(-1, 0, 127)}}}, 1);
    const auto image = test::renderComponent(grid);
    // One bar: 16 steps span the whole grid; nothing purple is drawn beyond the mute dot.
    int purplePixels = 0;
    // Scans the first row, from y = 34 to 80, right of the mute dot. Any pixel near purple would
    // betray a drawn bar.
    for (int x = 40; x < kGridWidth; ++x)
        for (int y = 34; y < 80; ++y)
            if (test::coloursClose(image.getPixelAt(x, y), GarvoColours::lanePurple, 40))
                ++purplePixels;
    EXPECT_EQ(purplePixels, 0);
}

TEST_F(LaneGridTest, MuteDotTogglesAndForgivesNearMisses)
{
    publishLanes(2);
    const auto dot = grid.muteDotAt(1);

    clickAt(grid, dot.getCentre());
    EXPECT_TRUE(processor.isLaneMuted(Element::Snare));
    // The mute dot forgives a miss of 2 pixels, but not one of 4.
    clickAt(grid, {dot.getX() - 2.0f, dot.getCentreY()}); // two pixels left of the dot
    EXPECT_FALSE(processor.isLaneMuted(Element::Snare));
    clickAt(grid, {dot.getX() - 4.0f, dot.getCentreY()}); // too far
    EXPECT_FALSE(processor.isLaneMuted(Element::Snare));
    // The clicks on row 1 change only Snare's mute, and leave Kick alone.
    EXPECT_FALSE(processor.isLaneMuted(Element::Kick));
}

class LaneGridVariationTest : public LaneGridTest
{
protected:
    void SetUp() override
    {
        LaneGridTest::SetUp();
        // Kick gets five sample variations and Snare three. Ride gets none, for the test without a
        // strip.
        test::writeDrumTree(library.get(), "Amapiano", {{Element::Kick, 5}, {Element::Snare, 3}});
        // The test stops early if the library tree loaded nothing.
        ASSERT_GT(processor.getKit().loadGenreDrumTree(library.get()), 0);
        processor.getKit().selectKitByName("Amapiano");
        publish(
            {{Element::Kick, {makeHit(0, 0)}}, {Element::Snare, {makeHit(0, 4)}}, {Element::Ride, {makeHit(0, 2)}}});
    }

    int variationOf(Element element) const { return processor.getKit().getVariation(element); }

    test::ScopedTempFolder library{"garvo-lanegrid-library"};
};

TEST_F(LaneGridVariationTest, ClickingAStripSegmentSelectsThatVariation)
{
    ASSERT_EQ(processor.getKit().getElementVariationCount(Element::Kick), 5);
    ASSERT_EQ(processor.getKit().getElementVariationCount(Element::Snare), 3);
    const auto kickStrip = grid.variationStripAt(0);
    const auto snareStrip = grid.variationStripAt(1);

    struct Row
    {
        Element element;
        juce::Point<float> at;
        int expected;
    };
    // The segment index is the click's fraction of the strip width times the count, rounded down.
    // Half-way along five segments gives 2.5, so segment 2; the far right gives 4. Clicks up to
    // 3.5 pixels above the strip or 2.5 below it still count.
    const Row rows[] = {
        {Element::Kick, {kickStrip.getX() + kickStrip.getWidth() * 0.5f, kickStrip.getCentreY()}, 2}, // third of five
        {Element::Kick, {kickStrip.getRight() - 0.1f, kickStrip.getY() - 3.5f}, 4},                   // just above
        {Element::Kick, {kickStrip.getX() + 1.0f, kickStrip.getBottom() + 2.5f}, 0},  // just below, still in the row
        {Element::Snare, {snareStrip.getRight() - 0.1f, snareStrip.getCentreY()}, 2}, // right end of three
    };
    for (const auto& row : rows)
    {
        clickAt(grid, row.at);
        EXPECT_EQ(variationOf(row.element), row.expected) << elementName(row.element);
    }

    // Not sideways: a click right of the strip selects nothing.
    clickAt(grid, {kickStrip.getRight() + 1.0f, kickStrip.getCentreY()});
    EXPECT_EQ(variationOf(Element::Kick), 0);
}

TEST_F(LaneGridVariationTest, AnElementWithoutSamplesHasNoStripToClick)
{
    ASSERT_EQ(processor.getKit().getElementVariationCount(Element::Ride), 0);
    const auto strip = grid.variationStripAt(2);
    // The variation is set directly, so the click below can be seen to leave it unchanged.
    processor.getKit().setVariation(Element::Ride, 1);
    clickAt(grid, strip.getCentre());
    EXPECT_EQ(variationOf(Element::Ride), 1);
}

TEST_F(LaneGridVariationTest, TheSelectedSegmentIsFilledWithTheLaneColour)
{
    processor.getKit().setVariation(Element::Kick, 3);
    const auto strip = grid.variationStripAt(0);
    const auto image = test::renderComponent(grid);
    // The strip is split into five equal segments. Each sample is taken 2.5 pixels into a segment,
    // left of its digit.
    const auto segmentWidth = strip.getWidth() / 5.0f;
    const auto pixelIn = [&](int segment)
    {
        // Left of the digit, inside the segment's fill.
        return image.getPixelAt(static_cast<int>(strip.getX() + static_cast<float>(segment) * segmentWidth + 2.5f),
                                static_cast<int>(strip.getCentreY()));
    };
    // The selected segment is the lane purple at alpha 0xf2 over `panelLight`, while unselected
    // segments show the plain panel colour.
    const auto selectedFill =
        GarvoColours::panelLight.overlaidWith(GarvoColours::lanePurple.withAlpha(static_cast<juce::uint8>(0xf2)));
    EXPECT_TRUE(test::coloursClose(pixelIn(3), selectedFill, 12)) << pixelIn(3).toDisplayString(true);
    EXPECT_TRUE(test::coloursClose(pixelIn(1), GarvoColours::panel, 12)) << pixelIn(1).toDisplayString(true);
}

TEST_F(LaneGridTest, TooltipsSayWhatTheControlUnderThePointerDoes)
{
    publish({{Element::Kick, {makeHit(0, 0)}}, {Element::Closed_Hat, {makeHit(0, 2)}}});
    const auto step = grid.stepCentre(1, 5);
    struct Row
    {
        const char* what;
        juce::Point<float> at;
        bool editMode;
        const char* says;
    };
    // Tooltips write the element name with a space ("Closed Hat"), unlike the chooser title. Over
    // the beat numbers the tooltip must be empty.
    const Row rows[] = {
        {"mute dot", grid.muteDotAt(1).getCentre(), false, "Mute Closed Hat"},
        {"LOAD", grid.loadTagAt(0).getCentre(), false, "own sample in Kick"},
        {"lock", grid.lockToggleAt(1).getCentre(), false, "Lock Closed Hat"},
        {"re-roll", grid.rerollButtonAt(0).getCentre(), false, "Re-roll Kick"},
        {"steps", step, false, "Drag Closed Hat out"},
        {"steps in edit mode", step, true, "add or remove a hit"},
        {"name in edit mode", {60.0f, step.y}, true, "Drag Closed Hat out"},
        {"beat numbers", {300.0f, 20.0f}, false, ""},
    };
    for (const auto& row : rows)
    {
        grid.setEditMode(row.editMode);
        const auto tip = grid.tooltipAt(row.at);
        EXPECT_TRUE(juce::String(row.says).isEmpty() ? tip.isEmpty() : tip.contains(row.says))
            << row.what << ": " << tip;
    }
    EXPECT_TRUE(grid.getEditButton().getTooltip().isNotEmpty());
}

TEST_F(LaneGridTest, PlayheadLightsTheSoundingStepAndRepaintsOnlyItsColumns)
{
    publishLanes(3); // two bars: 32 steps, 8 beats
    struct Row
    {
        double beat;
        int step;
    };
    // Each beat holds four steps, and the position wraps at the pattern's 32 steps. So 1.3 gives
    // step 5, 7.99 gives 31.96 and so step 31, and 9.0 gives 36, which wraps to 4.
    const Row rows[] = {{0.0, 0}, {1.3, 5}, {7.99, 31}, {9.0, 4}};
    for (const auto& row : rows)
    {
        grid.setPlayheadBeat(row.beat);
        EXPECT_EQ(grid.getPlayheadStep(), row.step) << row.beat;
    }

    // The lit column is gold over an empty step cell.
    const auto cell = grid.stepCentre(0, 5).toInt();
    grid.setPlayheadBeat(std::nullopt);
    const auto dark = test::renderComponent(grid).getPixelAt(cell.x, cell.y);
    grid.setPlayheadBeat(1.3);
    const auto lit = test::renderComponent(grid).getPixelAt(cell.x, cell.y);
    // The lit cell must be redder than the unlit one, with red above blue, which is a gold tint
    // instead of a plain brightening.
    EXPECT_GT(lit.getRed(), dark.getRed() + 8) << lit.toDisplayString(true) << " over " << dark.toDisplayString(true);
    EXPECT_GT(lit.getRed(), lit.getBlue());

    auto& repaints = test::recordRepaints(grid);
    grid.setPlayheadBeat(2.05); // step 8
    // Moving from step 5 to step 8 repaints the old column and then the new one, and each area is
    // about one step wide.
    EXPECT_EQ(repaints.areas,
              (std::vector<juce::Rectangle<int>>{grid.playheadColumnArea(5), grid.playheadColumnArea(8)}));
    for (const auto& area : repaints.areas)
        EXPECT_LE(area.getWidth(), static_cast<int>(grid.currentLayout().stepWidth) + 6);
    repaints.areas.clear();
    grid.setPlayheadBeat(2.2); // still step 8
    // A beat that stays on step 8 repaints nothing.
    EXPECT_TRUE(repaints.areas.empty());
    grid.setPlayheadBeat(std::nullopt); // stopped
    // When stopped, only the last lit column is repainted, and the grid then reports no step.
    EXPECT_EQ(repaints.areas, (std::vector<juce::Rectangle<int>>{grid.playheadColumnArea(8)}));
    EXPECT_EQ(grid.getPlayheadStep(), std::nullopt);
}

TEST_F(LaneGridTest, RefreshRepaintsOnlyWhenSomethingItShowsChanged)
{
    publishLanes(2);
    auto& repaints = test::recordRepaints(grid);
    // The first call sees the published lanes as new, so it repaints once before the table is
    // checked.
    EXPECT_TRUE(grid.refreshIfChanged());

    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"nothing", [] {}},
        {"a mute", [this] { processor.setLaneMuted(Element::Snare, true); }},
        {"a new pattern", [this] { publishLanes(2); }},
        {"a variation", [this] { processor.getKit().setVariation(Element::Kick, 3); }},
        {"a lock", [this] { processor.setLaneLocked(Element::Kick, true); }},
    };
    for (const auto& [what, change] : changes)
    {
        repaints.areas.clear();
        change();
        const auto repainted = grid.refreshIfChanged();
        // Every change except "nothing" must trigger a repaint, which comes as a single area.
        EXPECT_EQ(repainted, juce::String(what) != "nothing") << what;
        EXPECT_EQ(repaints.areas.size(), repainted ? 1u : 0u) << what;
        // A second call right away finds nothing new, so a change is repainted only once.
        EXPECT_FALSE(grid.refreshIfChanged()) << what << ": the second look finds nothing new";
    }
}
} // namespace
} // namespace garvo
