#include "export/ExportActions.h"
#include "plugin/GarvoColours.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "rhythm/GenreDNA.h"
#include "support/EditorTestSupport.h"
#include "support/ProcessorHarness.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace garvo
{
namespace
{
using test::clickButton;
using test::deliverPendingUpdates;
using test::makeHit;
using test::setParameter;
using Rect = juce::Rectangle<int>;

class EditorTest : public ::testing::Test
{
protected:
    void loadLibrary()
    {
        test::writeDrumTree(library.get(), "Amapiano", {{Element::Kick, 2}});
        ASSERT_GT(processor.getKit().loadGenreDrumTree(library.get()), 0);
    }

    GarvoRhythmProcessor processor;
    GarvoRhythmEditor editor{processor};
    test::ScopedTempFolder library{"garvo-editor-library"};
};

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

TEST_F(EditorTest, SelectorsListTheParameterChoicesInOrder)
{
    auto& genres = editor.getGenreSelector();
    const auto names = genreNames();
    ASSERT_EQ(genres.getNumItems(), static_cast<int>(names.size()));
    for (int index = 0; index < genres.getNumItems(); ++index)
    {
        EXPECT_EQ(genres.getItemText(index), juce::String(names[static_cast<size_t>(index)]));
        EXPECT_EQ(genres.getItemId(index), index + 1);
    }
    EXPECT_EQ(genres.getText(), "Amapiano");
    EXPECT_EQ(editor.getKitSelector().getText(), "Clean");
    setParameter(processor, paramId::kitCharacter, 3.0f);
    EXPECT_EQ(editor.getKitSelector().getText(), "Lo-fi");
}

TEST_F(EditorTest, KnobsAreAttachedToTheirParametersAndConfiguredAlike)
{
    struct Row
    {
        int knob;
        const char* caption;
        const char* parameter;
        float value;
    };
    const Row rows[] = {
        {0, "DENSITY", paramId::density, 0.25f},    {1, "SWING", paramId::swing, 61.0f},
        {2, "LOOSENESS", paramId::looseness, 0.9f}, {3, "PITCH", paramId::kitPitch, -7.0f},
        {4, "OUTPUT", paramId::outGain, 3.5f},
    };
    for (const auto& row : rows)
    {
        auto& knob = editor.getKnob(row.knob);
        EXPECT_EQ(editor.getKnobCaption(row.knob).getText(), row.caption);
        setParameter(processor, row.parameter, row.value);
        EXPECT_NEAR(knob.getValue(), row.value, 1e-4) << row.caption;
        EXPECT_EQ(knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ(knob.getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ(knob.getMouseDragSensitivity(), 220);
        EXPECT_FALSE(knob.getSliderSnapsToMousePosition());
        EXPECT_FALSE(knob.getVelocityBasedMode());
        const auto rotary = knob.getRotaryParameters();
        EXPECT_FLOAT_EQ(rotary.startAngleRadians, juce::MathConstants<float>::pi * 1.2f);
        EXPECT_FLOAT_EQ(rotary.endAngleRadians, juce::MathConstants<float>::pi * 2.8f);
        EXPECT_TRUE(rotary.stopAtEnd);
    }
}

TEST_F(EditorTest, PlayButtonFollowsTheTransport)
{
    auto& play = editor.getPlayButton();
    EXPECT_EQ(play.getButtonText(), "Play");
    clickButton(play);
    EXPECT_EQ(play.getButtonText(), "Stop");
    EXPECT_TRUE(processor.isOwnTransportPlaying());
    clickButton(play);
    EXPECT_EQ(play.getButtonText(), "Play");
    EXPECT_FALSE(processor.isOwnTransportPlaying());
}

TEST_F(EditorTest, DragFormatButtonTogglesTheLaneGridFormat)
{
    auto& button = editor.getDragFormatButton();
    EXPECT_EQ(button.getButtonText(), "DRAG: MIDI");
    clickButton(button);
    EXPECT_EQ(button.getButtonText(), "DRAG: WAV");
    EXPECT_TRUE(editor.getLaneGrid().dragAsWav);
    clickButton(button);
    EXPECT_EQ(button.getButtonText(), "DRAG: MIDI");
    EXPECT_FALSE(editor.getLaneGrid().dragAsWav);
}

TEST_F(EditorTest, AudioButtonTextFollowsTheParameterFromBothSides)
{
    auto& audio = editor.getAudioButton();
    EXPECT_TRUE(audio.getClickingTogglesState());
    EXPECT_EQ(audio.getButtonText(), "AUDIO ON");
    EXPECT_TRUE(audio.getToggleState());

    clickButton(audio);
    EXPECT_EQ(audio.getButtonText(), "AUDIO OFF");
    EXPECT_EQ(processor.getParameterTree().getRawParameterValue(paramId::audioOn)->load(), 0.0f);

    setParameter(processor, paramId::audioOn, 1.0f); // automation or a restored state
    EXPECT_EQ(audio.getButtonText(), "AUDIO ON");
    setParameter(processor, paramId::audioOn, 0.0f);
    EXPECT_EQ(audio.getButtonText(), "AUDIO OFF");
}

TEST_F(EditorTest, AnEditorOpenedWithAudioOffSaysSo)
{
    setParameter(processor, paramId::audioOn, 0.0f);
    GarvoRhythmEditor second(processor);
    EXPECT_EQ(second.getAudioButton().getButtonText(), "AUDIO OFF");
}

TEST_F(EditorTest, RegenerateChangesOnlyTheSeed)
{
    test::clickAt(editor.getMorphPad(), {200.0f, 50.0f});
    deliverPendingUpdates();
    ASSERT_TRUE(processor.isMorphing());
    const auto morphX = processor.getMorphX();

    const auto values = [this]
    {
        std::map<juce::String, float> result;
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
                result[ranged->getParameterID()] = ranged->getValue();
        return result;
    };
    auto before = values();
    const auto patternBefore = processor.getCurrentPatternCopy();
    clickButton(editor.getRegenerateButton());
    deliverPendingUpdates();
    auto after = values();

    EXPECT_NE(after[paramId::seed], before[paramId::seed]);
    EXPECT_NE(processor.getCurrentPatternCopy().seed, patternBefore.seed);
    before.erase(paramId::seed);
    after.erase(paramId::seed);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(processor.isMorphing());
    EXPECT_FLOAT_EQ(processor.getMorphX(), morphX);
}

TEST_F(EditorTest, MorphPadDrivesTheProcessorAndAGenreChoiceEndsTheMorph)
{
    const auto& pad = editor.getMorphPad();
    test::clickAt(editor.getMorphPad(),
                  {static_cast<float>(pad.getWidth()) * 0.75f, static_cast<float>(pad.getHeight()) * 0.5f});
    deliverPendingUpdates();
    EXPECT_TRUE(processor.isMorphing());
    EXPECT_FLOAT_EQ(processor.getMorphX(), 0.75f);
    EXPECT_FLOAT_EQ(processor.getMorphY(), 0.5f);

    editor.getGenreSelector().setSelectedId(4);
    deliverPendingUpdates();
    EXPECT_FALSE(processor.isMorphing());
    EXPECT_EQ(processor.getCurrentPatternCopy().genre, genreNames()[3]);
    EXPECT_FLOAT_EQ(pad.getPuckX(), 0.75f);
}

class EditorExportTest : public EditorTest
{
protected:
    void SetUp() override
    {
        editor.exportFolder = desktop.get();
        editor.revealFolder = [this](const juce::File& folder) { revealed.push_back(folder); };
    }

    test::ScopedTempFolder desktop{"garvo-editor-desktop"};
    std::vector<juce::File> revealed;
};

TEST_F(EditorExportTest, ExportsSayWhatTheyWroteAndWhere)
{
    clickButton(editor.getExportMidiButton());
    EXPECT_TRUE((desktop / kPatternMidiFileName).existsAsFile());
    EXPECT_EQ(editor.getExportStatus().text, "Saved GARVO-RHYTHM-pattern.mid to " + desktop.get().getFileName());
    EXPECT_FALSE(editor.getExportStatus().failed);

    clickButton(editor.getExportKitButton());
    ASSERT_EQ(revealed.size(), 1u);
    EXPECT_EQ(revealed[0], desktop / kKitFolderName);
    EXPECT_TRUE(editor.getExportStatus().text.startsWith("Saved "));
    EXPECT_TRUE(editor.getExportStatus().text.endsWith(" files to GARVO-RHYTHM-Kit on " + desktop.get().getFileName()))
        << editor.getExportStatus().text;

    // The line goes away by itself.
    editor.exportStatusDurationMs = 0;
    clickButton(editor.getExportMidiButton());
    editor.tick();
    EXPECT_TRUE(editor.getExportStatus().text.isEmpty());
}

TEST_F(EditorExportTest, AFailedExportShowsWhyInRedInTheHeader)
{
    const auto boundsBefore = editor.getLaneGrid().getBounds();
    const auto blocker = desktop / "Desktop";
    blocker.replaceWithText("a file where the folder should be");
    editor.exportFolder = blocker;

    clickButton(editor.getExportMidiButton());
    const auto& status = editor.getExportStatus();
    EXPECT_TRUE(status.failed);
    EXPECT_TRUE(status.text.startsWith("Could not write GARVO-RHYTHM-pattern.mid")) << status.text;

    clickButton(editor.getExportKitButton());
    EXPECT_TRUE(editor.getExportStatus().failed);
    EXPECT_TRUE(revealed.empty());

    // Red text in the header band, left of the tagline; nothing else moved.
    const auto image = test::renderComponent(editor);
    int redPixels = 0;
    for (int y = 14; y < 54; ++y)
        for (int x = 330; x < editor.getWidth() - 238; ++x)
        {
            const auto pixel = image.getPixelAt(x, y);
            if (pixel.getRed() > 150 && pixel.getGreen() < 110 && pixel.getBlue() < 110)
                ++redPixels;
        }
    EXPECT_GT(redPixels, 20);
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
    grid.dragOutFolder = blocker;
    int drags = 0;
    grid.startExternalDrag = [&drags](const juce::File&, std::function<void()>)
    {
        ++drags;
        return true;
    };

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
        if (editor.getLoopButton().getToggleState() != loop)
            clickButton(editor.getLoopButton());
        EXPECT_EQ(processor.areExportsLoops(), loop);
        clickButton(editor.getExportAudioButton());
        EXPECT_EQ(isLoopFile(desktop / kPatternWavFileName), loop) << "Export Audio, loop " << loop;
        clickButton(editor.getExportKitButton());
        EXPECT_EQ(isLoopFile((desktop / kKitFolderName).getChildFile(kKitMixFileName)), loop)
            << "Export Kit, loop " << loop;
        dragged = juce::File();
        test::dragFrom(grid, cell, cell.translated(15.0f, 0.0f));
        ASSERT_TRUE(dragged.existsAsFile());
        EXPECT_EQ(isLoopFile(dragged), loop) << "drag-out, loop " << loop;
    }

    // A restored state brings its mode back to the switch.
    processor.setExportsAreLoops(true);
    editor.tick();
    EXPECT_TRUE(editor.getLoopButton().getToggleState());
}

TEST(EditorExportStatus, DescribesEveryOutcome)
{
    const juce::File desktop("/home/producer/Desktop");
    ExportResult nothing;
    EXPECT_EQ(GarvoRhythmEditor::describeExport(nothing, desktop).text, "Nothing to export");

    ExportResult one;
    one.folder = desktop;
    one.written = {desktop.getChildFile("GARVO-RHYTHM-pattern.wav")};
    EXPECT_EQ(GarvoRhythmEditor::describeExport(one, desktop).text, "Saved GARVO-RHYTHM-pattern.wav to Desktop");

    ExportResult failed = one;
    failed.failures = {{desktop.getChildFile("a.wav"), "Disk full"}, {desktop.getChildFile("b.wav"), "Disk full"}};
    const auto status = GarvoRhythmEditor::describeExport(failed, desktop);
    EXPECT_TRUE(status.failed);
    EXPECT_EQ(status.text, "Could not write a.wav: Disk full (and 1 more)");
}

// Paint checks on the whole window, where the colours are fixed.
TEST_F(EditorTest, SnapshotShowsBackgroundHeaderEdgesAndHitBars)
{
    loadLibrary();
    editor.tick(); // hides the banner that would cover the header's lower edge
    Pattern pattern;
    pattern.bars = 2;
    pattern.hits[Element::Kick] = {makeHit(0, 0, 127)};
    processor.publishPattern(std::move(pattern));

    const auto image = test::renderComponent(editor);
    using namespace GarvoColours;
    const auto at = [&image](int x, int y) { return image.getPixelAt(x, y); };
    const auto gradientAt = [](juce::Colour top, juce::Colour bottom, float height, int y)
    {
        return juce::ColourGradient(top, 0.0f, 0.0f, bottom, 0.0f, height, false)
            .getColourAtPosition((static_cast<float>(y) + 0.5f) / height);
    };
    const auto background = [&](int y)
    {
        auto colour = gradientAt(bgTop, bgBottom, 760.0f, y);
        if (y < 220)
            colour = colour.overlaidWith(gradientAt(accentGlow.withAlpha(static_cast<juce::uint8>(0x0d)),
                                                    accentGlow.withAlpha(static_cast<juce::uint8>(0)), 220.0f, y));
        return colour;
    };
    const auto header = [&](int y) { return gradientAt(panel.brighter(0.06f), panel.darker(0.25f), 68.0f, y); };

    struct Row
    {
        const char* what;
        juce::Point<int> at;
        juce::Colour expected;
    };
    const Row rows[] = {
        {"background below the morph pad", {100, 560}, background(560)},
        {"background at the bottom", {600, 750}, background(750)},
        {"header top edge",
         {600, 0},
         header(0).overlaidWith(juce::Colours::white.withAlpha(static_cast<juce::uint8>(0x0a)))},
        {"header gold rule", {600, 67}, header(67).overlaidWith(accentDeep.withAlpha(static_cast<juce::uint8>(0xb2)))},
        {"header shadow",
         {600, 68},
         background(68).overlaidWith(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x99)))},
        {"header band", {600, 40}, header(40)},
    };
    for (const auto& row : rows)
        EXPECT_TRUE(test::coloursClose(at(row.at.x, row.at.y), row.expected, 2))
            << row.what << ": " << at(row.at.x, row.at.y).toDisplayString(true) << " instead of "
            << row.expected.toDisplayString(true);

    // The kick's bar in the first row: purple, lighter at its top than at its foot.
    const auto grid = editor.getLaneGrid().getBounds();
    const auto barX = grid.getX() + 172;
    const auto top = at(barX, grid.getY() + 42);
    const auto foot = at(barX, grid.getY() + 74);
    for (const auto& pixel : {top, foot})
        EXPECT_TRUE(pixel.getBlue() > 180 && pixel.getGreen() < 140 && pixel.getRed() > 130)
            << pixel.toDisplayString(true);
    EXPECT_GT(top.getBrightness(), foot.getBrightness());
}
} // namespace
} // namespace garvo
