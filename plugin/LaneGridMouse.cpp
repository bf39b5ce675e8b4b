// What the mouse does on the lane grid: the lane controls (mute, variation, LOAD, lock,
// re-roll), hand edits of single hits in edit mode, lane drag-outs, and the tooltips that say so.

#include "plugin/LaneGrid.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
// Lock and re-roll sit 4 pixels apart, so they forgive less than the other controls.
constexpr float kToolSlack = 2.0f;
// The mute dot and LOAD tag take this margin in mouseDown, isOnLaneControl and tooltipAt alike, so
// the pointing hand, the tooltip and the click agree on where each control begins.
constexpr float kControlSlack = 3.0f;
// A press that travels further than this before its release is a drag, not a click.
constexpr int kClickSlack = 6;
} // namespace

// True when the point falls in the mute dot, LOAD tag, lock or re-roll, each grown by its slack.
// The variation strip is not counted, so it neither shows the pointing hand in mouseMove nor
// blocks a drag-out in mouseDrag.
bool LaneGrid::isOnLaneControl(const Layout& layout, int row, juce::Point<float> point) const
{
    return muteDotAt(layout, row).expanded(kControlSlack).contains(point) ||
           loadTagAt(layout, row).expanded(kControlSlack).contains(point) ||
           lockToggleAt(layout, row).expanded(kToolSlack).contains(point) ||
           rerollButtonAt(layout, row).expanded(kToolSlack).contains(point);
}

void LaneGrid::mouseMove(const juce::MouseEvent& event)
{
    const auto layout = currentLayout();
    const auto row = laneRowAt(layout, event.position.y);
    // Repaints only when the hovered row changes. A negative row means the pointer is over no
    // lane, and that clears the highlight.
    if (row != hoverRow)
    {
        hoverRow = row;
        repaint();
    }
    // The hand shows over steps only in edit mode, where a click there edits. The point must lie
    // left of stepsRight and stepAt must also find a step under it.
    const auto onStep =
        row >= 0 && isEditMode() && event.position.x < layout.stepsRight && layout.stepAt(event.position.x).has_value();
    const auto onControl = row >= 0 && isOnLaneControl(layout, row, event.position);
    setMouseCursor(onStep || onControl ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void LaneGrid::mouseExit(const juce::MouseEvent&)
{
    // The row under the pointer is lit; a pointer that left the grid is under none.
    if (hoverRow >= 0)
    {
        hoverRow = -1;
        repaint();
    }
}

// A press is offered in turn to the LOAD tag, the variation strip, the mute dot, then lock and
// re-roll, and last to a step in edit mode. The first target that contains the point takes the
// press, and the rest are skipped.
void LaneGrid::mouseDown(const juce::MouseEvent& event)
{
    // A gesture left over from an earlier press is dropped first, so mouseDrag and mouseUp only
    // ever act on one that this press started.
    editGesture.reset();
    // The layout is built from this same pattern, so the row and step found here match the pattern
    // that beginEdit searches for the hit.
    const auto published = processor.currentPattern();
    const auto layout = layoutFor(*published);
    const auto row = laneRowAt(layout, event.position.y);
    if (row < 0)
        return;
    const auto element = layout.lanes[static_cast<size_t>(row)];
    const auto point = event.position;

    if (loadTagAt(layout, row).expanded(kControlSlack).contains(point))
    {
        openSampleChooserForRow(row);
        return;
    }

    auto& kit = processor.getKit();
    const auto variationCount = kit.getElementVariationCount(element);
    const auto strip = variationStripAt(layout, row);
    // The strip accepts presses 4 pixels above and below its edges, but none beyond its sides.
    if (variationCount != 0 && !strip.isEmpty() && strip.expanded(0.0f, 4.0f).contains(point))
    {
        // For example, a strip 60 wide with 3 variations has segments 20 wide. A press 45 pixels
        // in gives index 2. The clamp keeps a press on the far edge in range, and the min caps the
        // index below kNumVariations.
        const auto segmentWidth = strip.getWidth() / static_cast<float>(variationCount);
        auto index = static_cast<int>((point.x - strip.getX()) / segmentWidth);
        index = std::min(std::clamp(index, 0, variationCount - 1), garvo::kNumVariations - 1);
        kit.setVariation(element, index);
        repaint();
        return;
    }

    if (muteDotAt(layout, row).expanded(kControlSlack).contains(point))
    {
        processor.setLaneMuted(element, !processor.isLaneMuted(element));
        repaint();
        return;
    }

    if (pressLaneTools(layout, row, point))
        return;

    if (isEditMode() && point.x < layout.stepsRight)
        if (const auto step = layout.stepAt(point.x))
            beginEdit(*published, layout, row, *step);
}

// Returns true only when lock or re-roll took the press. Both change the groove, so grooveChanged
// follows, whereas mute and variation only repaint.
bool LaneGrid::pressLaneTools(const Layout& layout, int row, juce::Point<float> point)
{
    const auto element = layout.lanes[static_cast<size_t>(row)];
    if (lockToggleAt(layout, row).expanded(kToolSlack).contains(point))
    {
        processor.setLaneLocked(element, !processor.getGrooveShape().lane(element).locked);
        grooveChanged();
        return true;
    }
    if (rerollButtonAt(layout, row).expanded(kToolSlack).contains(point))
    {
        processor.rerollLane(element);
        grooveChanged();
        return true;
    }
    return false;
}

// Splits a grid step into a bar and a step within it. For example, with 16 steps a bar, grid step
// 37 is bar 2, step 5, both counted from 0.
void LaneGrid::beginEdit(const garvo::Pattern& pattern, const Layout& layout, int row, int step)
{
    EditGesture gesture;
    gesture.element = layout.lanes[static_cast<size_t>(row)];
    gesture.bar = step / garvo::kStepsPerBar;
    gesture.step = step % garvo::kStepsPerBar;
    if (const auto* hit = hitOnStep(pattern, gesture.element, gesture.bar, gesture.step))
    {
        // Removed on release, unless the press turns into a velocity drag.
        gesture.startVelocity = hit->velocity;
        gesture.removesOnRelease = true;
    }
    else
    {
        // Added at once, so that the same press can go on to drag the new hit's velocity.
        processor.toggleStep(gesture.element, gesture.bar, gesture.step);
        grooveChanged();
        const auto added = processor.currentPattern();
        const auto* fresh = hitOnStep(*added, gesture.element, gesture.bar, gesture.step);
        // If the toggle left no hit on the step, no gesture is stored, so the drag and the release
        // that follow do nothing.
        if (fresh == nullptr)
            return;
        gesture.startVelocity = fresh->velocity;
    }
    gesture.velocity = gesture.startVelocity;
    // While a gesture is stored, mouseDrag sends every drag to dragVelocity instead of a lane
    // drag-out.
    editGesture = gesture;
}

std::optional<int> LaneGrid::getDraggedVelocity() const noexcept
{
    // A press that has not turned into a drag reports no velocity, so a plain click shows none.
    if (!editGesture.has_value() || !editGesture->dragging)
        return std::nullopt;
    return editGesture->velocity;
}

void LaneGrid::dragVelocity(const juce::MouseEvent& event)
{
    auto& gesture = *editGesture;
    // Up is louder: one velocity step per pixel, so the whole range is a comfortable drag.
    const auto rise = -event.getDistanceFromDragStartY();
    // Until the vertical travel reaches kVelocityDragThreshold, the press stays a click. Once
    // crossed, dragging stays on even if the pointer comes back.
    if (!gesture.dragging && std::abs(rise) < kVelocityDragThreshold)
        return;
    if (!gesture.dragging)
    {
        gesture.dragging = true;
        // A press that turned into a drag never removes the hit it started on.
        gesture.removesOnRelease = false;
        repaint();
    }
    // For example, a start velocity of 100 with the pointer 40 pixels up gives 140, which clamps
    // to 127. With the pointer 120 pixels down it gives -20, which clamps to 1.
    const auto velocity = std::clamp(gesture.startVelocity + rise, 1, 127);
    // Moves that leave the velocity unchanged make no processor call and add no undo step.
    if (velocity == gesture.velocity)
        return;
    gesture.velocity = velocity;
    // The first change of the drag opens its undo step; the rest of the drag joins it.
    processor.setStepVelocity(gesture.element, gesture.bar, gesture.step, velocity, !gesture.recorded);
    gesture.recorded = true;
    grooveChanged();
}

void LaneGrid::mouseDrag(const juce::MouseEvent& event)
{
    if (editGesture.has_value())
    {
        dragVelocity(event);
        return;
    }
    // Without an edit gesture, a press becomes a lane drag-out only after 10 pixels of travel. No
    // new one starts while dragInProgress is set.
    if (dragInProgress || event.getDistanceFromDragStart() < 10)
        return;
    const auto layout = currentLayout();
    const auto downAt = event.getMouseDownPosition();
    // The row and the checks below use where the press began, not where the pointer is now.
    const auto row = laneRowAt(layout, static_cast<float>(downAt.y));
    if (row < 0)
        return;
    const auto downPoint = downAt.toFloat();
    // In edit mode the steps belong to editing; the lane is dragged out by its name.
    if (isEditMode() && downPoint.x >= kStepsLeft - 3.0f)
        return;
    if (isOnLaneControl(layout, row, downPoint))
        return;
    startLaneDragOut(layout.lanes[static_cast<size_t>(row)]);
}

void LaneGrid::mouseUp(const juce::MouseEvent& event)
{
    if (!editGesture.has_value())
        return;
    const auto gesture = *editGesture;
    editGesture.reset();
    // A press on an existing hit removes it only if it never became a velocity drag and moved less
    // than kClickSlack in all. A press that wandered further sideways keeps the hit.
    if (gesture.removesOnRelease && event.getDistanceFromDragStart() < kClickSlack)
    {
        processor.toggleStep(gesture.element, gesture.bar, gesture.step);
        grooveChanged();
        return;
    }
    // Takes the velocity readout away.
    repaint();
}

juce::String LaneGrid::getTooltip()
{
    return tooltipAt(getMouseXYRelative().toFloat());
}

// Checks the controls in the same order and with the same margins as mouseDown, so the text names
// what a click there would do.
juce::String LaneGrid::tooltipAt(juce::Point<float> position) const
{
    const auto layout = currentLayout();
    const auto row = laneRowAt(layout, position.y);
    if (row < 0)
        return {};
    const auto element = layout.lanes[static_cast<size_t>(row)];
    const auto name = garvo::elementDisplayName(element);

    if (loadTagAt(layout, row).expanded(kControlSlack).contains(position))
        return "Play your own sample in " + name + " (or drop a WAV, AIFF or FLAC file on the row)";
    const auto variationCount = processor.getKit().getElementVariationCount(element);
    if (const auto strip = variationStripAt(layout, row);
        variationCount != 0 && !strip.isEmpty() && strip.expanded(0.0f, 4.0f).contains(position))
        return "Pick one of the kit's " + juce::String(variationCount) + " " + name + " samples";
    if (muteDotAt(layout, row).expanded(kControlSlack).contains(position))
        return (processor.isLaneMuted(element) ? "Unmute " : "Mute ") + name + " (its MIDI notes still go out)";
    if (lockToggleAt(layout, row).expanded(kToolSlack).contains(position))
        return processor.getGrooveShape().lane(element).locked
                   ? name + " is locked: it keeps its hits whatever else changes. Click to unlock"
                   : "Lock " + name + ": keep its hits when the seed, genre or knobs change";
    if (rerollButtonAt(layout, row).expanded(kToolSlack).contains(position))
        return "Re-roll " + name + ": a new lane from the same recipe, the rest stays";
    const auto onSteps = position.x >= kStepsLeft && position.x < layout.stepsRight;
    if (isEditMode() && onSteps)
        return "Click to add or remove a hit; drag a hit up or down to set its velocity";
    // Outside edit mode, any other spot in the row offers the drag-out. In edit mode only the part
    // left of the steps does, and the tools side gets no tooltip.
    if (!isEditMode() || position.x < kStepsLeft)
        return "Drag " + name + " out of the window as a MIDI or WAV file";
    return {};
}
