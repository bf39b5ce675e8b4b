// The editor from the keyboard and for screen readers: the space bar in the standalone app only,
// the lane grid's step cursor and its keys, and an accessible title, description and value on
// every control.

#include "plugin/GarvoColours.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "support/EditorTestSupport.h"
#include "support/WrapperProcessor.h"

#include <gtest/gtest.h>

namespace garvo
{
namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;
using Cursor = LaneGrid::StepCursor;

// Delivers a key as the window does: to the component with the focus first, then to each parent
// in turn until one uses it. Returns whether any did.
bool pressOn(juce::Component& focused, const juce::KeyPress& key)
{
    for (auto* target = &focused; target != nullptr; target = target->getParentComponent())
        if (target->keyPressed(key))
            return true;
    return false;
}

const juce::KeyPress kSpace(juce::KeyPress::spaceKey, juce::ModifierKeys(), ' ');

TEST(KeyboardTest, TheSpaceBarPlaysAndStopsInTheStandaloneAppAndIsLeftToAHost)
{
    struct Row
    {
        const char* what;
        Wrapper wrapper;
        bool handled;
    };
    const Row rows[] = {
        {"standalone app", Wrapper::wrapperType_Standalone, true},
        {"VST3 host", Wrapper::wrapperType_VST3, false},
        {"LV2 host", Wrapper::wrapperType_LV2, false},
    };
    for (const auto& row : rows)
    {
        // The processor is built for the row's wrapper type, and the editor chooses its key
        // handling from that type.
        const auto processor = test::makeProcessorFor(row.wrapper);
        GarvoRhythmEditor editor(*processor);
        // From the lane grid and from a button the key reaches the editor; each press toggles.
        for (auto* focused : std::initializer_list<juce::Component*>{&editor.getLaneGrid(), &editor.getPlayButton()})
            for (const auto playingAfter : {true, false})
            {
                // Each focused component gets two presses, play and then stop, so the next
                // component starts from a stopped transport. In a host, `handled` is false, so
                // `row.handled && playingAfter` keeps the expected state at stopped for both
                // presses.
                EXPECT_EQ(pressOn(*focused, kSpace), row.handled) << row.what;
                // Worked through for the standalone app: the first press expects true && true, so
                // playing; the second expects true && false, so stopped.
                EXPECT_EQ(processor->isOwnTransportPlaying(), row.handled && playingAfter) << row.what;
                // The button label follows the transport whichever way it moved, including when a
                // host left it untouched at "Play".
                EXPECT_EQ(editor.getPlayButton().getButtonText(), processor->isOwnTransportPlaying() ? "Stop" : "Play")
                    << row.what;
            }
    }

    // In the seed field a space is typing, never the transport.
    const auto processor = test::makeProcessorFor(Wrapper::wrapperType_Standalone);
    GarvoRhythmEditor editor(*processor);
    // The return value is ignored on purpose. Only the transport matters here, not whether the
    // text field reports the key as used.
    pressOn(editor.getSeedField(), kSpace);
    EXPECT_FALSE(processor->isOwnTransportPlaying());
}

TEST(KeyboardTest, InAHostOnlyATextFieldTakesTheKeyboardOnAClick)
{
    for (const auto wrapper : {Wrapper::wrapperType_Standalone, Wrapper::wrapperType_VST3, Wrapper::wrapperType_LV2})
    {
        const auto processor = test::makeProcessorFor(wrapper);
        GarvoRhythmEditor editor(*processor);
        // A click takes the keyboard focus in the standalone app, but in a host none of these
        // components may take it, so keys stay with the host.
        const auto standalone = wrapper == Wrapper::wrapperType_Standalone;
        for (auto* component : std::initializer_list<juce::Component*>{
                 &editor, &editor.getPlayButton(), &editor.getLaneGrid(), &editor.getGenreSelector(),
                 &editor.getUndoButton(), &editor.getLaneGrid().getEditButton()})
            EXPECT_EQ(component->getMouseClickGrabsKeyboardFocus(), standalone)
                << wrapper << " " << component->getTitle();
        // The seed field is the exception: it takes focus on a click under all three wrappers,
        // because it needs typed text.
        EXPECT_TRUE(editor.getSeedField().getMouseClickGrabsKeyboardFocus()) << wrapper;
    }
}

// A lane grid on its own processor, with no editor around it. A key the grid does not use
// therefore simply returns false, and nothing bubbles up.
class GridKeysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The size gives the grid a layout for its cursor to move over. The assertion guards the
        // later tests, which address rows 0 to 2.
        grid.setSize(856, 524);
        ASSERT_GE(grid.activeLanes().size(), 3u);
    }

    // Maps a grid row to its element through `activeLanes`, whose order is the row order.
    Element laneAt(int row) const { return grid.activeLanes()[static_cast<size_t>(row)]; }
    // Reads the processor's current pattern. A hit sits on an absolute step of `bar * kStepsPerBar
    // + step`, so a hit at bar 1, step 2 matches step `kStepsPerBar + 2`.
    bool hitAt(Cursor at) const
    {
        const auto pattern = processor.currentPattern();
        // `at` throws if the pattern has no entry for the element, which turns a missing lane into
        // a test error.
        const auto& lane = pattern->hits.at(laneAt(at.row));
        return std::any_of(lane.begin(), lane.end(),
                           [at](const Hit& hit) { return hit.bar * kStepsPerBar + hit.step == at.step; });
    }

    GarvoRhythmProcessor processor;
    LaneGrid grid{processor};
};

TEST_F(GridKeysTest, ArrowsMoveTheCursorAndStopAtTheEdges)
{
    using K = juce::KeyPress;
    const auto shift = juce::ModifierKeys(juce::ModifierKeys::shiftModifier);
    const auto lastRow = static_cast<int>(grid.activeLanes().size()) - 1;
    const auto lastStep = grid.currentLayout().steps - 1;
    struct Row
    {
        const char* what;
        K key;
        bool handled;
        Cursor after;
    };
    // The rows run in order, and each starts where the last one left the cursor: left at {0,0}
    // stays, right gives {0,1}, shift+right adds four to give {0,5}, then down and up move the
    // row. The last three keys return false so that the editor can handle them.
    const Row rows[] = {
        {"left at the start stays", K(K::leftKey), true, {0, 0}},
        {"right", K(K::rightKey), true, {0, 1}},
        {"shift+right: a beat on", K(K::rightKey, shift, 0), true, {0, 5}},
        {"down", K(K::downKey), true, {1, 5}},
        {"up", K(K::upKey), true, {0, 5}},
        {"up at the top stays", K(K::upKey), true, {0, 5}},
        {"space is not the grid's", kSpace, false, {0, 5}},
        {"ctrl+z is not the grid's", K('z', juce::ModifierKeys::commandModifier, 0), false, {0, 5}},
        {"enter outside edit mode is not the grid's", K(K::returnKey), false, {0, 5}},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(grid.keyPressed(row.key), row.handled) << row.what;
        EXPECT_EQ(grid.getStepCursor(), row.after) << row.what;
    }

    // Far past the last row and step it stops at them.
    for (int press = 0; press < lastRow + 3; ++press)
        grid.keyPressed(K(K::downKey));
    // Shift+right moves four steps per press. If lastStep were 31, the ten presses here would
    // carry step 5 to 45 without a clamp.
    for (int press = 0; press < lastStep / 4 + 3; ++press)
        grid.keyPressed(K(K::rightKey, shift, 0));
    EXPECT_EQ(grid.getStepCursor(), (Cursor{lastRow, lastStep}));
}

TEST_F(GridKeysTest, EnterTogglesTheHitInEditModeLLocksAndRRerolls)
{
    using K = juce::KeyPress;
    // Row 1 is used, so the lane checked is not the first one in `activeLanes`.
    grid.setStepCursor({1, 3});
    const auto element = laneAt(1);
    const auto hadHit = hitAt({1, 3});
    // Enter edits only in edit mode. The arrow test shows it is left unused outside edit mode.
    grid.setEditMode(true);

    ASSERT_TRUE(grid.keyPressed(K(K::returnKey)));
    EXPECT_EQ(hitAt({1, 3}), !hadHit);
    // A hand edit locks the lane, so a later regeneration leaves the edited lane alone.
    EXPECT_TRUE(processor.getGrooveShape().lane(element).locked) << "an edited lane is locked";
    // The cursor description follows the cell's new state: it says "empty" once a hit is removed,
    // or gives the velocity once one is added.
    EXPECT_TRUE(grid.describeStepCursor().contains(hadHit ? "empty" : "hit, velocity")) << grid.describeStepCursor();
    // A second Enter on the same cell restores the cell's original state.
    ASSERT_TRUE(grid.keyPressed(K(K::returnKey)));
    EXPECT_EQ(hitAt({1, 3}), hadHit);

    // L hands the lane back and takes it again; R re-rolls only the cursor's lane.
    const struct
    {
        juce::juce_wchar letter;
        bool lockedAfter;
    } locks[] = {{'l', false}, {'L', true}};
    for (const auto& [letter, lockedAfter] : locks)
    {
        // The key code and the text character are both the letter, as a real key press would
        // deliver them.
        EXPECT_TRUE(grid.keyPressed(K(letter, {}, letter)));
        EXPECT_EQ(processor.getGrooveShape().lane(element).locked, lockedAfter) << static_cast<char>(letter);
    }
    grid.setStepCursor({2, 3});
    EXPECT_TRUE(grid.keyPressed(K('r', {}, 'r')));
    // R re-rolls only the lane under the cursor: row 2 counts one re-roll, while row 0 stays at
    // zero.
    EXPECT_EQ(processor.getGrooveShape().lane(laneAt(2)).rerolls, 1);
    EXPECT_EQ(processor.getGrooveShape().lane(laneAt(0)).rerolls, 0);
}

TEST_F(GridKeysTest, TheCursorShowsOnceTheKeyboardIsUsedAndRepaintsOnlyItsCells)
{
    // Samples one pixel inside the cell's left edge, half-way down its row, where the cursor
    // outline is drawn.
    const auto edge = [this](Cursor at)
    {
        // The left edge of the cell, where the outline is drawn, half-way down the row.
        const auto layout = grid.currentLayout();
        return juce::Point<int>(static_cast<int>(layout.stepX(at.step)) + 1,
                                static_cast<int>(layout.rowY(at.row) + layout.rowHeight / 2.0f));
    };
    // Setting the cursor by code does not show the outline. `before` is therefore the cell without
    // it, and only the key press below reveals it.
    grid.setStepCursor({1, 6});
    const auto before = test::renderComponent(grid);
    grid.keyPressed(juce::KeyPress(juce::KeyPress::leftKey));
    const auto after = test::renderComponent(grid);
    const auto at = edge({1, 5});
    // The outline must raise the brightness at {1,5} by more than 0.3 over the same pixel before
    // any key was pressed.
    EXPECT_GT(after.getPixelAt(at.x, at.y).getBrightness(), before.getPixelAt(at.x, at.y).getBrightness() + 0.3f)
        << "no outline at the cursor";

    auto& repaints = test::recordRepaints(grid);
    grid.keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    // Moving down repaints exactly two areas, the old cursor cell and then the new one, and no
    // larger region.
    EXPECT_EQ(repaints.areas,
              (std::vector<juce::Rectangle<int>>{grid.stepCursorArea({1, 5}), grid.stepCursorArea({2, 5})}));
    for (const auto& area : repaints.areas)
        EXPECT_LE(area.getWidth() * area.getHeight(), 40 * 60) << area.toString();
    // Clears the component's cached image, so that the render below draws the grid itself.
    grid.setCachedComponentImage(nullptr);

    // Losing the focus takes the outline away.
    grid.focusLost(juce::Component::focusChangedDirectly);
    const auto gone = test::renderComponent(grid);
    const auto last = edge({2, 5});
    // After focus is lost, the pixel at the last cursor cell must match the render taken before
    // any keyboard use.
    EXPECT_EQ(gone.getPixelAt(last.x, last.y), before.getPixelAt(last.x, last.y));
}

// Offscreen there is no window for the framework's accessibility handlers, so the checks read what
// those handlers read: the component's title and description, and for a knob the text of its value.
TEST(AccessibilityTest, EveryControlHasATitleADescriptionAndKnobsReadTheirValue)
{
    GarvoRhythmProcessor processor;
    GarvoRhythmEditor editor(processor);
    int controls = 0;
    // Walks the whole component tree depth-first and counts each control it checks. A failing
    // title prints the description and the reverse, so the failure message names the control.
    const std::function<void(juce::Component&)> check = [&](juce::Component& component)
    {
        for (auto* child : component.getChildren())
        {
            // Only these kinds count as controls. Labels and plain panels in the tree are passed
            // over but still searched.
            const auto isControl =
                dynamic_cast<juce::Button*>(child) != nullptr || dynamic_cast<juce::Slider*>(child) != nullptr ||
                dynamic_cast<juce::ComboBox*>(child) != nullptr || dynamic_cast<juce::TextEditor*>(child) != nullptr ||
                dynamic_cast<LaneGrid*>(child) != nullptr || dynamic_cast<MorphPad*>(child) != nullptr;
            // Hidden controls, and those that opt out of accessibility, are not counted or
            // checked.
            if (isControl && child->isVisible() && child->isAccessible())
            {
                ++controls;
                EXPECT_TRUE(child->getTitle().isNotEmpty()) << child->getDescription();
                EXPECT_TRUE(child->getDescription().isNotEmpty()) << child->getTitle();
            }
            // Recursion happens for every child, not only controls, so controls nested inside
            // another control, such as the grid's edit button, are reached.
            check(*child);
        }
    };
    check(editor);
    // At least 20 controls must be found, so a walk that misses whole panels fails instead of
    // passing trivially.
    EXPECT_GE(controls, 20);

    for (int index = 0; index < 5; ++index)
    {
        auto& knob = editor.getKnob(index);
        // A slider's value text comes from `getTextFromValue`, so each of the five knobs must
        // produce the editor's own value text.
        EXPECT_EQ(knob.getTextFromValue(knob.getValue()), GarvoRhythmEditor::knobValueText(index, knob.getValue()));
    }
    EXPECT_EQ(editor.getKnob(0).getTitle(), "Density");

    auto& grid = editor.getLaneGrid();
    // The grid's value interface reads out the cursor description, and the pad's reads out its
    // readout text.
    EXPECT_EQ(grid.createAccessibilityHandler()->getValueInterface()->getCurrentValueAsString(),
              grid.describeStepCursor());
    auto& pad = editor.getMorphPad();
    EXPECT_EQ(pad.createAccessibilityHandler()->getValueInterface()->getCurrentValueAsString(), pad.readoutText());
}
} // namespace
} // namespace garvo
