// The editor's exports and lane drag-outs: what they write, and the line in the header that says
// what they wrote, where, or why they could not.

#include "EditorTestFixture.h"
#include "export/ExportActions.h"
#include "support/ProcessorHarness.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace garvo
{
namespace
{
using test::clickButton;
using test::EditorTest;
using test::makeHit;

// The exports go to a temporary "desktop" folder, and requests to reveal a folder are recorded
// instead of carried out.
class EditorExportTest : public EditorTest
{
protected:
    void SetUp() override
    {
        editor.exportFolder = desktop.get();
        // Each reveal request is appended here, so a test can count them and check which folder
        // was meant.
        editor.revealFolder = [this](const juce::File& folder) { revealed.push_back(folder); };
    }

    test::ScopedTempFolder desktop{"garvo-editor-desktop"};
    std::vector<juce::File> revealed;
};

TEST_F(EditorExportTest, ExportsSayWhatTheyWroteAndWhere)
{
    clickButton(editor.getExportMidiButton());
    EXPECT_TRUE((desktop / kPatternMidiFileName).existsAsFile());
    // The status names the written file and only the folder's name, not its full path.
    EXPECT_EQ(editor.getExportStatus().text, "Saved GARVO-RHYTHM-pattern.mid to " + desktop.get().getFileName());
    EXPECT_FALSE(editor.getExportStatus().failed);

    clickButton(editor.getExportKitButton());
    // A kit export reveals its kit folder exactly once.
    ASSERT_EQ(revealed.size(), 1u);
    EXPECT_EQ(revealed[0], desktop / kKitFolderName);
    EXPECT_TRUE(editor.getExportStatus().text.startsWith("Saved "));
    EXPECT_TRUE(editor.getExportStatus().text.endsWith(" files to GARVO-RHYTHM-Kit on " + desktop.get().getFileName()))
        << editor.getExportStatus().text;

    // The line goes away by itself.
    editor.exportStatusDurationMs = 0;
    clickButton(editor.getExportMidiButton());
    // With a duration of 0, the next tick clears the status line.
    editor.tick();
    EXPECT_TRUE(editor.getExportStatus().text.isEmpty());
}

TEST_F(EditorExportTest, AFailedExportShowsWhyInRedInTheHeader)
{
    const auto boundsBefore = editor.getLaneGrid().getBounds();
    const auto blocker = desktop / "Desktop";
    // A plain file stands where the export folder should be, so writing into it must fail.
    blocker.replaceWithText("a file where the folder should be");
    editor.exportFolder = blocker;

    clickButton(editor.getExportMidiButton());
    const auto& status = editor.getExportStatus();
    EXPECT_TRUE(status.failed);
    EXPECT_TRUE(status.text.startsWith("Could not write GARVO-RHYTHM-pattern.mid")) << status.text;

    clickButton(editor.getExportKitButton());
    EXPECT_TRUE(editor.getExportStatus().failed);
    // A failed kit export reveals nothing.
    EXPECT_TRUE(revealed.empty());

    // Red text in the header band, left of the tagline; nothing else moved.
    const auto image = test::renderComponent(editor);
    int redPixels = 0;
    // Scans rows 14 to 53 from x = 330 to 238 px short of the right edge for strongly red pixels;
    // more than 20 means red status text was drawn.
    for (int y = 14; y < 54; ++y)
        for (int x = 330; x < editor.getWidth() - 238; ++x)
        {
            const auto pixel = image.getPixelAt(x, y);
            if (pixel.getRed() > 150 && pixel.getGreen() < 110 && pixel.getBlue() < 110)
                ++redPixels;
        }
    EXPECT_GT(redPixels, 20);
    // The lane grid keeps its bounds, so the status line did not shift the layout.
    EXPECT_EQ(editor.getLaneGrid().getBounds(), boundsBefore);
}

TEST_F(EditorExportTest, ALaneDragOutThatCannotBeWrittenSaysSoInTheHeader)
{
    Pattern pattern;
    pattern.hits[Element::Kick] = {makeHit(0, 0)};
    processor.publishPattern(std::move(pattern));
    auto& grid = editor.getLaneGrid();
    const auto blocker = desktop / "temp";
    blocker.replaceWithText("a file where the folder should be");
    // The drag-out folder is a file, so the lane's MIDI file cannot be written.
    grid.dragOutFolder = blocker;
    int drags = 0;
    // Counts the drags started; none may start when the file could not be written.
    grid.startExternalDrag = [&drags](const juce::File&, std::function<void()>)
    {
        ++drags;
        return true;
    };

    // The point is 40 px right of where the steps begin, on lane 0's row; the drag moves 15 px to
    // the right.
    const juce::Point<float> cell{LaneGrid::kStepsLeft + 40.0f, grid.muteDotAt(0).getCentreY()};
    test::dragFrom(grid, cell, cell.translated(15.0f, 0.0f));
    EXPECT_EQ(drags, 0);
    EXPECT_TRUE(editor.getExportStatus().failed);
    EXPECT_TRUE(editor.getExportStatus().text.startsWith("Could not write Kick.mid: "))
        << editor.getExportStatus().text;
}

// The LOOP switch makes every audio export a loop (acid and smpl chunks tell a sampler), and only
// those: off again, the files are one-shots.
TEST_F(EditorExportTest, TheLoopSwitchTurnsEveryAudioExportIntoALoop)
{
    const auto isLoopFile = [](const juce::File& file)
    {
        juce::WavAudioFormat wav;
        const std::unique_ptr<juce::AudioFormatReader> reader(
            wav.createReaderFor(file.createInputStream().release(), true));
        // A loop file is a WAV whose acid one-shot flag reads "0" and which has exactly one
        // sampler loop.
        return reader != nullptr && reader->metadataValues[juce::WavAudioFormat::acidOneShot] == "0" &&
               reader->metadataValues["NumSampleLoops"].getIntValue() == 1;
    };
    Pattern pattern;
    pattern.bars = 1;
    pattern.hits[Element::Kick] = {makeHit(0, 0)};
    processor.publishPattern(std::move(pattern));
    auto& grid = editor.getLaneGrid();
    grid.dragOutFolder = desktop / "drag";
    ASSERT_TRUE(grid.dragOutFolder.createDirectory());
    grid.dragAsWav = true;
    juce::File dragged;
    // Ends the drag at once by calling the drop callback, so the export finishes inside the drag.
    grid.startExternalDrag = [&dragged](const juce::File& file, std::function<void()> dropped)
    {
        dragged = file;
        if (dropped)
            dropped(); // the drop ends the drag at once
        return true;
    };
    const juce::Point<float> cell{LaneGrid::kStepsLeft + 40.0f, grid.muteDotAt(0).getCentreY()};

    for (const auto loop : {true, false})
    {
        // The button is clicked only when its state differs, so each pass sets loop mode exactly
        // as wanted.
        if (editor.getLoopButton().getToggleState() != loop)
            clickButton(editor.getLoopButton());
        EXPECT_EQ(processor.areExportsLoops(), loop);
        clickButton(editor.getExportAudioButton());
        EXPECT_EQ(isLoopFile(desktop / kPatternWavFileName), loop) << "Export Audio, loop " << loop;
        clickButton(editor.getExportKitButton());
        EXPECT_EQ(isLoopFile((desktop / kKitFolderName).getChildFile(kKitMixFileName)), loop)
            << "Export Kit, loop " << loop;
        // Clearing `dragged` means a file left over from the previous pass cannot satisfy the
        // check.
        dragged = juce::File();
        test::dragFrom(grid, cell, cell.translated(15.0f, 0.0f));
        ASSERT_TRUE(dragged.existsAsFile());
        EXPECT_EQ(isLoopFile(dragged), loop) << "drag-out, loop " << loop;
    }

    // A restored state brings its mode back to the switch.
    processor.setExportsAreLoops(true);
    // The change is made on the processor, and `tick` brings it to the button.
    editor.tick();
    EXPECT_TRUE(editor.getLoopButton().getToggleState());
}

TEST(EditorExportStatus, DescribesEveryOutcome)
{
    // This folder is never touched; only its name appears in the text.
    const juce::File desktop("/home/producer/Desktop");
    ExportResult nothing;
    // A result with no files and no failures.
    EXPECT_EQ(GarvoRhythmEditor::describeExport(nothing, desktop).text, "Nothing to export");

    ExportResult one;
    one.folder = desktop;
    one.written = {desktop.getChildFile("GARVO-RHYTHM-pattern.wav")};
    EXPECT_EQ(GarvoRhythmEditor::describeExport(one, desktop).text, "Saved GARVO-RHYTHM-pattern.wav to Desktop");

    ExportResult failed = one;
    // Two failures: the first is named with its reason, and the rest are counted as "(and 1
    // more)".
    failed.failures = {{desktop.getChildFile("a.wav"), "Disk full"}, {desktop.getChildFile("b.wav"), "Disk full"}};
    const auto status = GarvoRhythmEditor::describeExport(failed, desktop);
    EXPECT_TRUE(status.failed);
    EXPECT_EQ(status.text, "Could not write a.wav: Disk full (and 1 more)");
}
} // namespace
} // namespace garvo
