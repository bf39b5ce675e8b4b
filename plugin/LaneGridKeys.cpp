// The lane grid from the keyboard: a step cursor that the arrows move, Enter to add or remove the
// hit under it in edit mode, L to lock and R to re-roll its lane, and what screen readers are told
// about it. Keys the grid has no use for go on to the editor and, in a host, to the host.

#include "plugin/GarvoColours.h"
#include "plugin/LaneGrid.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>

namespace
{
// What a screen reader reads as the grid's value: the cell under the cursor.
class StepCursorValue final : public juce::AccessibilityTextValueInterface
{
public:
    explicit StepCursorValue(const LaneGrid& gridToDescribe) : grid(gridToDescribe) {}
    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return grid.describeStepCursor(); }
    void setValueAsString(const juce::String&) override {}

private:
    const LaneGrid& grid;
};
} // namespace

const garvo::Hit* LaneGrid::hitOnStep(const garvo::Pattern& pattern, garvo::Element element, int bar, int step)
{
    const auto lane = pattern.hits.find(element);
    if (lane == pattern.hits.end())
        return nullptr;
    const auto found = std::find_if(lane->second.begin(), lane->second.end(),
                                    [bar, step](const garvo::Hit& hit) { return hit.bar == bar && hit.step == step; });
    return found != lane->second.end() ? &*found : nullptr;
}

LaneGrid::StepCursor LaneGrid::clampedCursor(const Layout& layout) const noexcept
{
    // The pattern may have lost lanes or bars since the cursor was placed.
    const auto rows = std::max(static_cast<int>(layout.lanes.size()), 1);
    return {std::clamp(stepCursor.row, 0, rows - 1), std::clamp(stepCursor.step, 0, layout.steps - 1)};
}

LaneGrid::StepCursor LaneGrid::getStepCursor() const
{
    return clampedCursor(currentLayout());
}

void LaneGrid::setStepCursor(StepCursor at)
{
    const auto layout = currentLayout();
    const auto before = clampedCursor(layout);
    stepCursor = at;
    const auto after = clampedCursor(layout);
    stepCursor = after;
    if (after == before)
        return;
    if (stepCursorShown)
    {
        repaint(stepCursorArea(layout, before));
        repaint(stepCursorArea(layout, after));
    }
    announceStepCursor();
}

juce::Rectangle<int> LaneGrid::stepCursorArea(const Layout& layout, StepCursor at) const
{
    if (!layout.isRow(at.row))
        return {};
    const juce::Rectangle<float> cell(layout.stepX(at.step), layout.rowY(at.row), layout.stepWidth, layout.rowHeight);
    // The outline is drawn over the cell's edge; the margin takes its smoothing too.
    return cell.expanded(2.0f).getSmallestIntegerContainer().getIntersection(getLocalBounds());
}

juce::Rectangle<int> LaneGrid::stepCursorArea(StepCursor at) const
{
    return stepCursorArea(currentLayout(), at);
}

juce::String LaneGrid::describeStepCursor() const
{
    const auto published = processor.currentPattern();
    const auto layout = layoutFor(*published);
    if (layout.lanes.empty())
        return "No lanes";
    const auto at = clampedCursor(layout);
    const auto element = layout.lanes[static_cast<size_t>(at.row)];
    const auto bar = at.step / garvo::kStepsPerBar;
    const auto step = at.step % garvo::kStepsPerBar;
    auto text = garvo::elementDisplayName(element) + ", bar " + juce::String(bar + 1) + " step " +
                juce::String(step + 1) + ": ";
    const auto* hit = hitOnStep(*published, element, bar, step);
    text << (hit != nullptr ? "hit, velocity " + juce::String(hit->velocity) : juce::String("empty"));
    if (processor.getGrooveShape().lane(element).locked)
        text << ", locked";
    return text;
}

void LaneGrid::announceStepCursor()
{
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent(juce::AccessibilityEvent::valueChanged);
}

bool LaneGrid::keyPressed(const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    // Ctrl and Alt combinations (undo, redo, the host's own) belong to others.
    if (modifiers.isCommandDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
        return false;
    const auto published = processor.currentPattern();
    const auto layout = layoutFor(*published);
    if (layout.lanes.empty())
        return false;
    const auto at = clampedCursor(layout);
    const auto element = layout.lanes[static_cast<size_t>(at.row)];

    const auto showCursor = [this, &layout, at]
    {
        if (!stepCursorShown)
        {
            stepCursorShown = true;
            repaint(stepCursorArea(layout, at));
        }
    };
    // Shift moves a whole beat along the lane.
    const auto along = modifiers.isShiftDown() ? 4 : 1;
    const std::array<std::pair<int, StepCursor>, 4> moves{{
        {juce::KeyPress::leftKey, {0, -along}},
        {juce::KeyPress::rightKey, {0, along}},
        {juce::KeyPress::upKey, {-1, 0}},
        {juce::KeyPress::downKey, {1, 0}},
    }};
    for (const auto& [code, by] : moves)
        if (key.isKeyCode(code))
        {
            showCursor();
            setStepCursor({at.row + by.row, at.step + by.step});
            return true;
        }

    const auto letter = juce::CharacterFunctions::toLowerCase(static_cast<juce::juce_wchar>(key.getKeyCode()));
    if (key.isKeyCode(juce::KeyPress::returnKey))
    {
        // Outside edit mode the steps are not the user's to change.
        if (!isEditMode())
            return false;
        processor.toggleStep(element, at.step / garvo::kStepsPerBar, at.step % garvo::kStepsPerBar);
    }
    else if (letter == 'l')
        processor.setLaneLocked(element, !processor.getGrooveShape().lane(element).locked);
    else if (letter == 'r')
        processor.rerollLane(element);
    else
        return false;
    showCursor();
    grooveChanged();
    announceStepCursor();
    return true;
}

void LaneGrid::focusGained(FocusChangeType cause)
{
    // Tabbing in is keyboard use already; a click is not.
    if (cause == focusChangedByTabKey && !stepCursorShown)
    {
        stepCursorShown = true;
        repaint(stepCursorArea(getStepCursor()));
    }
}

void LaneGrid::focusLost(FocusChangeType)
{
    if (!stepCursorShown)
        return;
    stepCursorShown = false;
    repaint(stepCursorArea(getStepCursor()));
}

void LaneGrid::paintStepCursor(juce::Graphics& g, const Layout& layout) const
{
    if (!stepCursorShown || layout.lanes.empty())
        return;
    const auto at = clampedCursor(layout);
    const juce::Rectangle<float> cell(layout.stepX(at.step), layout.rowY(at.row), layout.stepWidth, layout.rowHeight);
    g.setColour(GarvoColours::goldHi);
    g.drawRoundedRectangle(cell.reduced(0.5f, 1.5f), 3.0f, 1.6f);
}

std::unique_ptr<juce::AccessibilityHandler> LaneGrid::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler>(
        *this, juce::AccessibilityRole::group, juce::AccessibilityActions{},
        juce::AccessibilityHandler::Interfaces{std::make_unique<StepCursorValue>(*this)});
}
