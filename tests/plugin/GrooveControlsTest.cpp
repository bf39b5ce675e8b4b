// The editor's controls for shaping the groove: the seed field, the bars selector, the tempo
// readout, undo and redo by button and key, the playhead, the knobs' value popups and the
// tooltips. The lane grid's own controls are tested in LaneGridTest.cpp.

#include "plugin/GarvoColours.h"
#include "plugin/PatternControls.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "support/EditorTestSupport.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>
#include <vector>

namespace garvo
{
namespace
{
using test::clickButton;
using test::deliverPendingUpdates;
using test::setParameter;

class GrooveControlsTest : public ::testing::Test
{
protected:
    int seed() const { return processor.currentGenerationSettings().seed; }

    // Presses a key on a component as the keyboard would and lets what it posts arrive.
    static bool press(juce::Component& component, const juce::KeyPress& key)
    {
        const auto handled = component.keyPressed(key);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        return handled;
    }

    // Plays one block with the host's transport where `head` says.
    void playBlock()
    {
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        processor.processBlock(buffer, midi);
    }

    GarvoRhythmProcessor processor;
    GarvoRhythmEditor editor{processor};
    PatternControls& controls = editor.getPatternControls();
};

TEST_F(GrooveControlsTest, TheSeedFieldAppliesWithEnterAndRefusesWhatIsOutOfRange)
{
    auto& field = editor.getSeedField();
    EXPECT_EQ(field.getText(), juce::String(seed()));

    struct Row
    {
        const char* typed;
        bool accepted;
    };
    const Row rows[] = {
        {"4242", true}, {"999999", true}, {"1", true}, {"0", false}, {"1000000", false}, {"", false}, {"12x", false},
    };
    for (const auto& row : rows)
    {
        const auto before = seed();
        field.setText(row.typed, false);
        press(field, juce::KeyPress(juce::KeyPress::returnKey));
        EXPECT_EQ(seed(), row.accepted ? juce::String(row.typed).getIntValue() : before) << row.typed;
        EXPECT_EQ(controls.isShowingRefusal(), !row.accepted) << row.typed;
        EXPECT_EQ(controls.getSeedCaption().getText(), row.accepted ? "SEED" : "1 TO 999999 ONLY") << row.typed;
        // Refused: the field turns red and keeps what was typed, to be corrected.
        const auto outline = field.findColour(juce::TextEditor::outlineColourId);
        EXPECT_EQ(outline == GarvoColours::laneRed, !row.accepted) << row.typed;
        EXPECT_EQ(field.getText(), juce::String(row.typed)) << row.typed;
    }

    // Typing again ends the refusal; so does its time running out, which also shows the seed again.
    field.insertTextAtCaret("5");
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_FALSE(controls.isShowingRefusal());
    // Applied directly: with no message loop running, no timer tick can end the refusal early.
    controls.refusalMs = 0;
    field.setText("0", false);
    EXPECT_FALSE(controls.applySeedText());
    ASSERT_TRUE(controls.isShowingRefusal());
    editor.tick();
    EXPECT_FALSE(controls.isShowingRefusal());
    EXPECT_EQ(controls.getSeedCaption().getText(), PatternControls::kSeedCaption);
    EXPECT_EQ(field.getText(), "1");

    // A typed seed is one undo step, and the field follows the undo.
    ASSERT_TRUE(processor.undo());
    editor.tick();
    EXPECT_EQ(field.getText(), "999999");
}

TEST_F(GrooveControlsTest, TheBarsSelectorAndTheParameterFollowEachOther)
{
    auto& bars = editor.getBarsSelector();
    ASSERT_EQ(bars.getNumItems(), 8);
    for (int count = 1; count <= 8; ++count)
    {
        setParameter(processor, paramId::bars, static_cast<float>(count));
        EXPECT_EQ(bars.getSelectedId(), count);
        EXPECT_EQ(bars.getText(), PatternControls::barsItemText(count));
    }
    for (const auto count : {3, 8, 1, 5})
    {
        bars.setSelectedId(count, juce::sendNotificationSync);
        deliverPendingUpdates();
        EXPECT_EQ(processor.currentGenerationSettings().bars, count);
        EXPECT_EQ(processor.currentPattern()->bars, count);
    }
}

TEST_F(GrooveControlsTest, UndoAndRedoByButtonAndByKey)
{
    auto& undo = editor.getUndoButton();
    auto& redo = editor.getRedoButton();
    EXPECT_FALSE(undo.isEnabled());
    EXPECT_FALSE(redo.isEnabled());

    std::vector<int> seeds{seed()};
    for (int step = 0; step < 2; ++step)
    {
        clickButton(editor.getRegenerateButton());
        seeds.push_back(seed());
    }
    ASSERT_NE(seeds[1], seeds[0]);
    EXPECT_TRUE(undo.isEnabled());
    EXPECT_FALSE(redo.isEnabled());

    clickButton(undo);
    EXPECT_EQ(seed(), seeds[1]);
    EXPECT_TRUE(redo.isEnabled());
    clickButton(redo);
    EXPECT_EQ(seed(), seeds[2]);
    EXPECT_FALSE(redo.isEnabled());

    using Keys = juce::ModifierKeys;
    struct Row
    {
        const char* what;
        juce::KeyPress key;
        bool handled;
        int seedAfter; // index into seeds
    };
    const Row rows[] = {
        {"Ctrl+Z undoes", {'z', Keys::commandModifier, 0}, true, 1},
        {"again", {'z', Keys::commandModifier, 0}, true, 0},
        {"Ctrl+Shift+Z redoes", {'Z', Keys::commandModifier | Keys::shiftModifier, 0}, true, 1},
        {"Ctrl+Y redoes", {'y', Keys::commandModifier, 0}, true, 2},
        {"Ctrl+Y with nothing to redo", {'y', Keys::commandModifier, 0}, true, 2},
        {"Z alone is no shortcut", {'z', Keys::noModifiers, 0}, false, 2},
        {"nor is Ctrl+Alt+Z", {'z', Keys::commandModifier | Keys::altModifier, 0}, false, 2},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(press(editor, row.key), row.handled) << row.what;
        EXPECT_EQ(seed(), seeds[static_cast<size_t>(row.seedAfter)]) << row.what;
    }
    EXPECT_TRUE(undo.isEnabled());

    // In the seed field the keys belong to the typing.
    auto& field = editor.getSeedField();
    field.insertTextAtCaret("9");
    EXPECT_TRUE(press(field, {'z', Keys::commandModifier, 0}));
    EXPECT_EQ(seed(), seeds[2]);
}

TEST_F(GrooveControlsTest, ThePlayheadFollowsPlaybackAndRepaintsOnlyTheColumnsItCrosses)
{
    processor.prepareToPlay(44100.0, 512);
    test::FakePlayHead head;
    // At the pattern's own tempo, so the tempo readout stays as it is.
    head.bpm = processor.currentPattern()->tempo;
    processor.setPlayHead(&head);
    auto& grid = editor.getLaneGrid();
    editor.tick(); // whatever loading the library changed is drawn now
    ASSERT_EQ(grid.getPlayheadStep(), std::nullopt);

    auto& repaints = test::recordRepaints(editor);
    const auto inEditor = [&grid](juce::Rectangle<int> area) { return area + grid.getPosition(); };
    head.ppq = 1.3;
    playBlock();
    editor.tick();
    EXPECT_EQ(grid.getPlayheadStep(), 5);
    EXPECT_EQ(repaints.areas, std::vector<juce::Rectangle<int>>{inEditor(grid.playheadColumnArea(5))});

    repaints.areas.clear();
    head.ppq = 2.05;
    playBlock();
    editor.tick();
    EXPECT_EQ(grid.getPlayheadStep(), 8);
    EXPECT_EQ(repaints.areas, (std::vector<juce::Rectangle<int>>{inEditor(grid.playheadColumnArea(5)),
                                                                 inEditor(grid.playheadColumnArea(8))}));

    repaints.areas.clear();
    head.isPlaying = false;
    playBlock();
    editor.tick();
    EXPECT_EQ(grid.getPlayheadStep(), std::nullopt);
    EXPECT_EQ(repaints.areas, std::vector<juce::Rectangle<int>>{inEditor(grid.playheadColumnArea(8))});

    // Stopped and unchanged: a tick repaints nothing at all.
    repaints.areas.clear();
    playBlock();
    editor.tick();
    editor.tick();
    EXPECT_TRUE(repaints.areas.empty());
    processor.setPlayHead(nullptr);
}

TEST_F(GrooveControlsTest, TheTempoReadoutShowsTheTempoThePatternPlaysAt)
{
    const std::vector<std::pair<double, const char*>> texts{
        {113.0, "113 BPM"}, {128.5, "128.5 BPM"}, {174.04, "174 BPM"}, {99.96, "100 BPM"}};
    for (const auto& [tempo, text] : texts)
        EXPECT_EQ(PatternControls::tempoText(tempo), text) << tempo;

    auto& readout = editor.getTempoReadout();
    EXPECT_EQ(readout.getText(), PatternControls::tempoText(processor.currentPattern()->tempo));

    processor.prepareToPlay(44100.0, 512);
    test::FakePlayHead head;
    head.bpm = 128.5;
    processor.setPlayHead(&head);
    playBlock();
    editor.tick();
    EXPECT_EQ(readout.getText(), "128.5 BPM");
    head.isPlaying = false;
    playBlock();
    editor.tick();
    EXPECT_EQ(readout.getText(), PatternControls::tempoText(processor.currentPattern()->tempo));
    processor.setPlayHead(nullptr);
}

TEST_F(GrooveControlsTest, KnobsShowTheirValueInTheirUnitWhileDragged)
{
    struct Row
    {
        int knob;
        double value;
        const char* text;
    };
    const Row rows[] = {
        {0, 0.6, "60 %"}, {1, 54.0, "54.0 %"},  {2, 0.404, "40 %"},  {3, 3.0, "+3 st"},   {3, -7.0, "-7 st"},
        {3, 0.0, "0 st"}, {4, -1.5, "-1.5 dB"}, {4, 2.0, "+2.0 dB"}, {4, 0.04, "0.0 dB"}, {4, -0.04, "0.0 dB"},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(GarvoRhythmEditor::knobValueText(row.knob, row.value), row.text) << row.knob << " " << row.value;
        EXPECT_EQ(editor.getKnob(row.knob).getTextFromValue(row.value), row.text) << row.knob << " " << row.value;
    }

    for (int index = 0; index < 5; ++index)
    {
        auto& knob = editor.getKnob(index);
        const auto centre = knob.getLocalBounds().getCentre().toFloat();
        knob.mouseDown(test::mouseEventAt(knob, centre, centre, false));
        const auto* popup = knob.getCurrentPopupDisplay();
        ASSERT_NE(popup, nullptr) << index;
        EXPECT_TRUE(popup->isVisible());
        EXPECT_EQ(popup->getParentComponent(), &editor.getContent())
            << "inside the editor, so it works in every host, and scaled with the controls";
        knob.mouseUp(test::mouseEventAt(knob, centre, centre, false));
        EXPECT_EQ(knob.getCurrentPopupDisplay(), nullptr) << index;
    }
}

TEST_F(GrooveControlsTest, EveryControlHasATooltip)
{
    EXPECT_EQ(editor.getTooltipWindow().getParentComponent(), &editor.getContent());

    int count = 0;
    std::function<void(juce::Component&)> visit = [&](juce::Component& component)
    {
        const auto isControl = dynamic_cast<juce::Button*>(&component) != nullptr ||
                               dynamic_cast<juce::ComboBox*>(&component) != nullptr ||
                               dynamic_cast<juce::Slider*>(&component) != nullptr ||
                               dynamic_cast<juce::TextEditor*>(&component) != nullptr ||
                               &component == &editor.getMorphPad() || &component == &editor.getTempoReadout();
        if (isControl)
        {
            ++count;
            auto* client = dynamic_cast<juce::TooltipClient*>(&component);
            EXPECT_TRUE(client != nullptr && client->getTooltip().isNotEmpty())
                << component.getName() << " " << component.getBounds().toString();
            return; // the insides of a control are the control
        }
        for (auto* child : component.getChildren())
            visit(*child);
    };
    visit(editor);
    // Two selectors, five knobs, eight buttons (LOOP among them), the pad; seed, bars, tempo, undo,
    // redo, pattern, group outputs (shown in LV2 hosts only); EDIT; the zoom menu.
    EXPECT_EQ(count, 25);
}
// The pattern switch silences the generated pattern, and follows a state that turned it off.
TEST_F(GrooveControlsTest, ThePatternSwitchTurnsTheGeneratedPatternOffAndOn)
{
    auto& button = editor.getPatternButton();
    ASSERT_TRUE(button.getToggleState());
    button.triggerClick(); // a click arrives as a message
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_FALSE(processor.isPatternEnabled());
    EXPECT_EQ(button.getButtonText(), "PATTERN OFF");
    button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_TRUE(processor.isPatternEnabled());
    EXPECT_EQ(button.getButtonText(), "PATTERN ON");

    processor.setPatternEnabled(false);
    editor.getPatternControls().refresh();
    EXPECT_FALSE(button.getToggleState());
    EXPECT_EQ(button.getButtonText(), "PATTERN OFF");
}
} // namespace
} // namespace garvo
