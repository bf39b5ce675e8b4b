/*
 * Tests the lane grid's file paths: the LOAD tag opens a sample chooser, dropping audio files on a
 * row loads a sample for that row's element, and dragging a lane writes it to a file and hands
 * that file to an external drag. The chooser launcher and the external-drag hook are replaced by
 * lambdas that only record their calls. The fixture `publish` puts a pattern in place first, and
 * the grid's rows follow it.
 */
#include "export/ExportActions.h"
#include "support/LaneGridFixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace garvo
{
namespace
{
using test::clickAt;
using test::dragFrom;
using test::LaneGridTest;
using test::makeHit;

TEST_F(LaneGridTest, LoadTagOpensAChooserTitledWithTheElementName)
{
    // Two lanes, so row 0 is Kick and row 1 is Closed_Hat.
    publish({{Element::Kick, {makeHit(0, 0)}}, {Element::Closed_Hat, {makeHit(0, 2)}}});
    int launches = 0;
    // The stub never calls the chooser's callback, so no file is ever loaded and only the launch
    // count changes.
    grid.launchChooser = [&launches](juce::FileChooser&, std::function<void(const juce::FileChooser&)>) { ++launches; };

    clickAt(grid, grid.loadTagAt(1).getCentre());
    EXPECT_EQ(launches, 1);
    // The title uses the element name as it stands, with its underscore.
    EXPECT_EQ(grid.getSampleChooserTitle(), "Load a sample for Closed_Hat");

    // The tag forgives three pixels; the mute flag is untouched.
    clickAt(grid, grid.loadTagAt(0).getTopLeft().translated(-2.5f, -2.5f));
    EXPECT_EQ(launches, 2);
    EXPECT_EQ(grid.getSampleChooserTitle(), "Load a sample for Kick");
    EXPECT_FALSE(processor.isLaneMuted(Element::Kick));
}

TEST_F(LaneGridTest, DropsLoadTheFirstAudioFileOfTheList)
{
    publish({{Element::Kick, {makeHit(0, 0)}}, {Element::Snare, {makeHit(0, 4)}}});
    test::ScopedTempFolder folder{"garvo-lanegrid-drop"};
    const auto text = folder / "notes.txt";
    text.replaceWithText("not audio");
    // The upper-case extension checks that extensions are matched regardless of case.
    const auto wav = folder / "snare.WAV";
    test::writeTestWav(wav, test::steadyLevel(0.5f, 441));

    struct Row
    {
        juce::StringArray files;
        bool interested;
    };
    // The grid wants a drag if any listed file has a WAV, FLAC, AIF or AIFF extension. A file
    // named "wav" with no extension does not count, nor does an MP3, nor an empty list.
    const Row rows[] = {
        {{text.getFullPathName(), wav.getFullPathName()}, true},
        {{text.getFullPathName()}, false},
        {{"/x/a.FLAC"}, true},
        {{"/x/a.aif"}, true},
        {{"/x/a.aiff"}, true},
        {{"/x/a.mp3", "/x/wav"}, false},
        {{}, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(grid.isInterestedInFileDrag(row.files), row.interested) << row.files.joinIntoString(",");

    // The y of row 1's centre, taken from its mute dot.
    const auto snareY = static_cast<int>(grid.muteDotAt(1).getCentreY());
    const juce::StringArray dropped{text.getFullPathName(), wav.getFullPathName()};
    // Entering over a row highlights it. Moving to y = 10, above the rows, clears the highlight,
    // and a drop clears it as well.
    grid.fileDragEnter(dropped, 300, snareY);
    EXPECT_EQ(grid.getDropRow(), 1);
    grid.fileDragMove(dropped, 300, 10);
    EXPECT_EQ(grid.getDropRow(), -1);
    grid.fileDragMove(dropped, 300, snareY);
    grid.filesDropped(dropped, 300, snareY);
    EXPECT_EQ(grid.getDropRow(), -1);

    const auto& kit = processor.getKit();
    // The text file is skipped, and the WAV after it is loaded for the row it was dropped on.
    EXPECT_NE(kit.getUserPad(Element::Snare), nullptr) << "the WAV after the text file is the one loaded";
    EXPECT_EQ(kit.getUserPad(Element::Kick), nullptr);

    // Outside every row nothing loads, but the highlight still clears.
    grid.fileDragEnter(dropped, 300, snareY);
    // A drop at y = 5 falls on no row.
    grid.filesDropped(dropped, 300, 5);
    EXPECT_EQ(grid.getDropRow(), -1);
    EXPECT_EQ(kit.getUserPad(Element::Kick), nullptr);
}

// Drag-out fixture. Files are written to a temporary folder. Each started drag records its file
// and keeps the finish callback, so a test can end the drag when it chooses. Returning true
// reports that the system accepted the drag. Write failures are gathered as "file: reason".
class LaneGridDragOutTest : public LaneGridTest
{
protected:
    void SetUp() override
    {
        LaneGridTest::SetUp();
        grid.dragOutFolder = folder.get();
        grid.startExternalDrag = [this](const juce::File& file, std::function<void()> finished)
        {
            dragged.push_back(file);
            finishDrag = std::move(finished);
            return true;
        };
        grid.onDragOutFailure = [this](const ExportResult& result)
        {
            for (const auto& failure : result.failures)
                failures.add(failure.file.getFileName() + ": " + failure.reason);
        };
        // Kick has two hits and Open_Hat one, so both rows can be dragged out.
        publish({{Element::Kick, {makeHit(0, 0), makeHit(0, 8)}}, {Element::Open_Hat, {makeHit(0, 2, 90, 0.0, 46)}}});
    }

    juce::Point<float> stepCell(int row, int step) const
    {
        const auto layout = grid.currentLayout();
        // The centre of a step cell. For example, step 3 lies at `kStepsLeft + 3.5 × stepWidth`,
        // on the row's mute dot line.
        return {LaneGrid::kStepsLeft + (static_cast<float>(step) + 0.5f) * layout.stepWidth,
                grid.muteDotAt(row).getCentreY()};
    }

    test::ScopedTempFolder folder{"garvo-lanegrid-drag"};
    std::vector<juce::File> dragged;
    std::function<void()> finishDrag;
    juce::StringArray failures;
};

TEST_F(LaneGridDragOutTest, DraggingAStepCellTenPixelsWritesTheLaneAndStartsOneDrag)
{
    const auto from = stepCell(0, 3);
    // Ten pixels is enough to start a drag, while the next test shows nine is not.
    dragFrom(grid, from, from.translated(10.0f, 0.0f));
    ASSERT_EQ(dragged.size(), 1u);
    // The file is named after the element, with a .mid extension.
    EXPECT_EQ(dragged[0], folder / "Kick.mid");
    EXPECT_TRUE((folder / "Kick.mid").existsAsFile());
    // The drag counts as in progress until the system calls the finish callback.
    EXPECT_TRUE(grid.isDragInProgress());

    // The rest of the same gesture starts nothing more; the end of the drag clears the flag.
    grid.mouseDrag(test::mouseEventAt(grid, from.translated(30.0f, 0.0f), from, true));
    EXPECT_EQ(dragged.size(), 1u);
    // Simulates the system ending the drag.
    finishDrag();
    EXPECT_FALSE(grid.isDragInProgress());

    grid.dragAsWav = true;
    // With `dragAsWav` set, a vertical 12-pixel drag writes a WAV instead of a MIDI file.
    dragFrom(grid, stepCell(1, 0), stepCell(1, 0).translated(0.0f, 12.0f));
    ASSERT_EQ(dragged.size(), 2u);
    EXPECT_EQ(dragged[1], folder / "Open_Hat.wav");
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(LaneGridDragOutTest, ShortDragsAndDragsFromTheLaneControlsStartNothing)
{
    const auto from = stepCell(0, 3);
    dragFrom(grid, from, from.translated(9.0f, 0.0f));
    const auto dot = grid.muteDotAt(0).getCentre();
    dragFrom(grid, dot, dot.translated(40.0f, 0.0f));
    const auto tag = grid.loadTagAt(0).getCentre();
    // Pressing the tag opens the chooser, so a do-nothing launcher is needed to keep any dialog
    // from appearing.
    grid.launchChooser = [](juce::FileChooser&, std::function<void(const juce::FileChooser&)>) {};
    dragFrom(grid, tag, tag.translated(40.0f, 0.0f));
    dragFrom(grid, {300.0f, 10.0f}, {300.0f, 60.0f}); // from the beat numbers

    EXPECT_TRUE(dragged.empty());
    // Nothing is written either, so no file is prepared ahead of a drag that never starts.
    EXPECT_FALSE((folder / "Kick.mid").exists());
}

TEST_F(LaneGridDragOutTest, AFileThatCannotBeWrittenStartsNoDragAndSaysWhy)
{
    // A plain file where the folder should be: nothing can be written below it.
    const auto blocker = folder / "not-a-folder";
    // A plain file takes the folder's place, so the MIDI file cannot be created beneath it.
    blocker.replaceWithText("x");
    grid.dragOutFolder = blocker;

    const auto from = stepCell(0, 3);
    dragFrom(grid, from, from.translated(12.0f, 0.0f));
    EXPECT_TRUE(dragged.empty());
    EXPECT_FALSE(grid.isDragInProgress());
    // Exactly one failure is reported, and it names the lane's file.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains("Kick.mid")) << failures[0];
}

TEST_F(LaneGridDragOutTest, ADragThatTheSystemRefusesDoesNotBlockTheNextGesture)
{
    // This stub refuses the drag. It returns false and never receives a finish call that would
    // clear the flag.
    grid.startExternalDrag = [this](const juce::File& file, std::function<void()>)
    {
        dragged.push_back(file);
        return false;
    };
    const auto from = stepCell(0, 3);
    dragFrom(grid, from, from.translated(12.0f, 0.0f));
    // A refused drag must not leave the in-progress flag set, otherwise the second gesture below
    // would start nothing.
    EXPECT_FALSE(grid.isDragInProgress());
    dragFrom(grid, from, from.translated(12.0f, 0.0f));
    EXPECT_EQ(dragged.size(), 2u);
}

TEST_F(LaneGridDragOutTest, InEditModeALaneIsDraggedOutByItsNameOnly)
{
    grid.setEditMode(true);
    // x = 60 lies on the lane name, left of the step cells.
    const juce::Point<float> name{60.0f, grid.muteDotAt(0).getCentreY()};
    dragFrom(grid, name, name.translated(12.0f, 0.0f));
    ASSERT_EQ(dragged.size(), 1u);
    EXPECT_EQ(dragged[0], folder / "Kick.mid");
    finishDrag();

    const auto step = stepCell(0, 3);
    dragFrom(grid, step, step.translated(30.0f, 0.0f));
    // The count is still one: in edit mode a drag on the step cells edits velocity instead of
    // starting a drag out.
    EXPECT_EQ(dragged.size(), 1u) << "a drag on the steps edits, it does not drag out";

    // Out of edit mode the lane tools are clicks, never the start of a drag.
    grid.setEditMode(false);
    // Leftward 40-pixel drags from each lane tool start no second drag.
    for (const auto& tool : {grid.lockToggleAt(0), grid.rerollButtonAt(0)})
        dragFrom(grid, tool.getCentre(), tool.getCentre().translated(-40.0f, 0.0f));
    EXPECT_EQ(dragged.size(), 1u);
}
} // namespace
} // namespace garvo
