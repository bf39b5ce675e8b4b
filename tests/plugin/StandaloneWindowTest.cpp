// The application in a real window, as a user meets it: it opens, plays, takes a typed seed, a
// lock, a regeneration and an undo, and quits cleanly.

#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "support/StandaloneWindowFixture.h"

#include <gtest/gtest.h>

namespace garvo
{
namespace
{
using test::kEditorHeight;
using test::kEditorWidth;
using test::runOnDisplay;
using test::StandaloneWindowTest;

const juce::Point<int> kPlayButtonCentre{622 + 67, 631 + 18};

// Places in the lane grid, in the editor, for the pattern of `seed`: the first lane's lock toggle,
// the middle of a step in the second row, and the first two rows' LOAD tags (the same place in
// each row), which look alike unless the pointer lights one of the rows.
struct GridSpots
{
    juce::Rectangle<int> grid;
    juce::Rectangle<int> firstLock;
    juce::Point<int> secondRowStep;
    juce::Rectangle<int> firstLoadTag;
    juce::Rectangle<int> secondLoadTag;
};

GridSpots gridSpotsFor(GarvoRhythmEditor& layout, GarvoRhythmProcessor& processor, int seed)
{
    EXPECT_TRUE(processor.applySeed(seed));
    const auto& laneGrid = layout.getLaneGrid();
    const auto grid = laneGrid.getBounds();
    const auto firstTag = laneGrid.loadTagAt(0).getSmallestIntegerContainer() + grid.getPosition();
    const auto rowPitch = juce::roundToInt(laneGrid.loadTagAt(1).getY() - laneGrid.loadTagAt(0).getY());
    return {grid, laneGrid.lockToggleAt(0).getSmallestIntegerContainer() + grid.getPosition(),
            laneGrid.stepCentre(1, 2).roundToInt() + grid.getPosition(), firstTag, firstTag.translated(0, rowPitch)};
}

TEST_F(StandaloneWindowTest, OpensTheEditorReactsToPlayAndQuitsCleanly)
{
    openApp();
    if (HasFatalFailure())
        return;

    const auto before = screenshot("before");
    const auto play = editorOrigin + kPlayButtonCentre;
    const auto click = runOnDisplay(
        display, {"xdotool", "mousemove", "--sync", juce::String(play.x), juce::String(play.y), "click", "1"});
    ASSERT_TRUE(click.finished && click.exitCode == 0) << "xdotool could not click";
    const auto after = screenshotAfterChange("after", before, {622, 631, 134, 36}, 0);
    ASSERT_TRUE(before.isValid() && after.isValid());

    const auto at = [&after, this](int x, int y) { return after.getPixelAt(editorOrigin.x + x, editorOrigin.y + y); };
    // The header's gold rule and the dark band above it: the editor, not an empty window.
    EXPECT_GT(at(600, 67).getRed(), at(600, 67).getBlue() + 20) << at(600, 67).toDisplayString(true);
    EXPECT_LT(at(600, 40).getBrightness(), 0.15f);
    // The lane grid shows coloured bars: count strongly saturated pixels in it.
    int colourful = 0;
    for (int y = 120; y < 580; y += 2)
        for (int x = 510; x < 1190; x += 2)
            if (at(x, y).getSaturation() > 0.5f && at(x, y).getBrightness() > 0.5f)
                ++colourful;
    EXPECT_GT(colourful, 200) << "no hit bars in the lane grid";

    // The click changed the play button ("Play" became "Stop").
    EXPECT_GT(changedPixels(before, after, {622, 631, 134, 36}), 30) << "the play button did not react to the click";

    quitApp();
}

TEST_F(StandaloneWindowTest, ATypedSeedALockARegenerationAndAnUndo)
{
    // Where the controls are and what the app will show, from the same editor offscreen: the
    // pattern of a seed is the same in every process.
    GarvoRhythmProcessor offscreen;
    GarvoRhythmEditor layout(offscreen);
    const auto inEditor = [&layout](const juce::Component& component)
    { return layout.getLocalArea(&component, component.getLocalBounds()); };
    const auto seedField = inEditor(layout.getSeedField());
    const auto regenerate = layout.getRegenerateButton().getBounds().getCentre();
    const auto spots = gridSpotsFor(layout, offscreen, 4242);
    const auto grid = spots.grid;
    const auto lock = spots.firstLock;
    // A quiet spot in the header, where the pointer waits so that no hover or tooltip shows.
    const juce::Point<int> header{700, 40};
    // The window is drawn in many partial repaints, and the smoothed edges of a shape drawn
    // within different repaint areas may differ by a few levels. What these steps change (a
    // digit, a hit bar, a lit lock) differs by far more.
    constexpr int slack = 40;

    openApp();
    if (HasFatalFailure())
        return;

    const auto start = screenshot("start");
    clickEditorAt(seedField.getCentre());
    xdotool({"type", "--delay", "60", "4242"});
    xdotool({"key", "Return"});
    moveEditorPointerTo(header);
    const auto typed = screenshotWhen(
        "typed", [&](const juce::Image& shot)
        { return changedPixels(start, shot, seedField, slack) > 20 && changedPixels(start, shot, grid, slack) > 500; });
    EXPECT_GT(changedPixels(start, typed, seedField, slack), 20) << "the seed field does not show the typed seed";
    EXPECT_GT(changedPixels(start, typed, grid, slack), 500) << "the typed seed made no new pattern";

    clickEditorAt(lock.getCentre());
    moveEditorPointerTo(header);
    const auto goldIn = [&](const juce::Image& shot) { return accentPixels(shot, lock); };
    // The pointer has left the lane it clicked: the reference frame for the undo shows no row lit.
    const auto locked = screenshotWhen(
        "locked", [&](const juce::Image& shot)
        { return goldIn(shot) > 10 && changedPixels(shot, spots.firstLoadTag, spots.secondLoadTag, slack) == 0; });
    EXPECT_GT(goldIn(locked), 10) << "the first lane's lock is not lit";

    clickEditorAt(regenerate);
    moveEditorPointerTo(header);
    const auto regenerated = screenshotWhen("regenerated",
                                            [&](const juce::Image& shot) {
                                                return changedPixels(locked, shot, seedField, slack) > 20 &&
                                                       changedPixels(locked, shot, grid, slack) > 500;
                                            });
    EXPECT_GT(changedPixels(locked, regenerated, seedField, slack), 20) << "Regenerate showed no new seed";
    EXPECT_GT(changedPixels(locked, regenerated, grid, slack), 500) << "Regenerate showed no new pattern";

    // Ctrl+Z takes the regeneration back: the typed seed, its pattern and the lock, as they were.
    xdotool({"key", "ctrl+z"});
    const auto undone = screenshotWhen("undone",
                                       [&](const juce::Image& shot) {
                                           return changedPixels(locked, shot, seedField, slack) == 0 &&
                                                  changedPixels(locked, shot, grid, slack) == 0;
                                       });
    EXPECT_EQ(changedPixels(locked, undone, seedField, slack), 0);
    EXPECT_EQ(changedPixels(locked, undone, grid, slack), 0);

    quitApp();
}

// Each click acts at once, even when nothing follows it: no pointer move, no key. A click that
// reaches the app while it is busy repainting can be read off the X connection by an unrelated
// request (a tooltip's pointer poll) and must still be dispatched, not wait for the next event.
TEST_F(StandaloneWindowTest, EveryClickActsWithoutAnotherEventAfterIt)
{
    GarvoRhythmProcessor offscreen;
    GarvoRhythmEditor layout(offscreen);
    const auto spots = gridSpotsFor(layout, offscreen, 1);
    openApp();
    if (HasFatalFailure())
        return;

    for (int click = 0; click < 8; ++click)
    {
        // Hovering another row first makes the grid repaint as the click arrives.
        moveEditorPointerTo(spots.secondRowStep);
        clickEditorAt(spots.firstLock.getCentre());
        const auto lit = click % 2 == 0;
        const auto shot = screenshotWhen("click", [&](const juce::Image& image)
                                         { return (accentPixels(image, spots.firstLock) > 10) == lit; });
        ASSERT_EQ(accentPixels(shot, spots.firstLock) > 10, lit)
            << "click " << click << " on the lock did not " << (lit ? "lock" : "unlock") << " the lane";
    }
    quitApp();
}
} // namespace
} // namespace garvo
