// The lane grid's geometry, its state (playhead, what it last showed) and the work it hands to
// the processor and the system: sample loading, file drops and lane drag-outs. Painting lives
// in LaneGridPaint.cpp, mouse handling and tooltips in LaneGridMouse.cpp.

#include "plugin/LaneGrid.h"

#include "export/ExportActions.h"
#include "plugin/GarvoColours.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace
{
// The accepted sample suffixes, matched case-insensitively by hasAudioExtension; the chooser's
// pattern in openSampleChooserForRow lists the same four, so a change here belongs there too.
constexpr std::array<const char*, 4> kAudioExtensions{".wav", ".aif", ".aiff", ".flac"};

// The lane tools: two square buttons centred this far left of the grid's right edge.
constexpr float kLockCentreFromRight = 47.0f;
// The two tool centres sit 22 px apart, so the largest tool side (18) still leaves a 4 px gap
// between the lock and the re-roll button.
constexpr float kRerollCentreFromRight = 25.0f;
// In a full-height row of 46, rowHeight - 6 is 40, so toolAt clamps the side to 18.
constexpr float kMaxToolSide = 18.0f;
constexpr float kMinToolSide = 8.0f;
} // namespace

bool LaneGrid::Layout::isRow(int row) const noexcept
{
    // Every rectangle getter below returns an empty rectangle for a row that fails this check, so
    // callers can pass -1 from laneRowAt without testing it first.
    return row >= 0 && row < static_cast<int>(lanes.size());
}

float LaneGrid::Layout::rowY(int row) const noexcept
{
    // Row n starts n row heights below rowTop. Passing lanes.size() gives the bottom of the last
    // row, which playheadColumnArea relies on.
    return rowTop + static_cast<float>(row) * rowHeight;
}

float LaneGrid::Layout::stepX(int step) const noexcept
{
    // Step n starts n step widths right of kStepsLeft. Passing steps gives the right end of the
    // step grid.
    return kStepsLeft + static_cast<float>(step) * stepWidth;
}

juce::Rectangle<float> LaneGrid::Layout::rowSpan(int row, float width) const noexcept
{
    return {0.0f, rowY(row), width, rowHeight};
}

std::optional<int> LaneGrid::Layout::stepAt(float x) const noexcept
{
    // stepWidth is 0 when the grid is no wider than kStepsLeft + kToolsWidth (224 px), and a zero
    // width would divide by zero below.
    if (stepWidth <= 0.0f || x < kStepsLeft)
        return std::nullopt;
    // With stepWidth 20, x = 205 gives floor(43 / 20) = 2. Any x at or past stepsRight gives a
    // step of at least `steps` and so nothing.
    const auto step = static_cast<int>(std::floor((x - kStepsLeft) / stepWidth));
    return step < steps ? std::optional<int>(step) : std::nullopt;
}

LaneGrid::LaneGrid(GarvoRhythmProcessor& processorToUse) : processor(processorToUse)
{
    // By default this asks JUCE for a copy-only drag (canMoveFiles false) of the one file. Its
    // result tells startLaneDragOut whether a drag began.
    startExternalDrag = [this](const juce::File& file, std::function<void()> finished)
    {
        return juce::DragAndDropContainer::performExternalDragDropOfFiles({file.getFullPathName()}, false, this,
                                                                          std::move(finished));
    };
    // By default the chooser opens asynchronously in open mode for single files; `chosen` runs
    // when the dialog closes.
    launchChooser = [](juce::FileChooser& chooser, std::function<void(const juce::FileChooser&)> chosen)
    {
        chooser.launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                            std::move(chosen));
    };

    editButton.setClickingTogglesState(true);
    editButton.setTooltip("Edit the pattern by hand: click a step to add or remove a hit, drag a hit up or down to "
                          "set its velocity. Lanes you edit stay locked.");
    // Toggling edit mode drops any gesture half-way through a press, so a release after the toggle
    // finds nothing to finish.
    editButton.onClick = [this]
    {
        editGesture.reset();
        repaint();
    };
    addAndMakeVisible(editButton);
    editButton.setTitle("Edit mode");
    editButton.setDescription(editButton.getTooltip());

    setTitle("Lanes");
    setDescription("One row per drum lane, one cell per step. Arrow keys move the step cursor, Enter adds or "
                   "removes its hit in edit mode, L locks its lane and R re-rolls it.");
    setWantsKeyboardFocus(true);
}

LaneGrid::~LaneGrid() = default;

juce::Colour LaneGrid::laneColour(int row) noexcept
{
    static const std::array<juce::Colour, 5> colours{GarvoColours::lanePurple, GarvoColours::laneBlue,
                                                     GarvoColours::laneGreen, GarvoColours::laneGold,
                                                     GarvoColours::laneRed};
    // The colour follows the row's position, not the element: row 6 gets index 1 (blue). abs keeps
    // a negative row in the table's range.
    return colours[static_cast<size_t>(std::abs(row) % 5)];
}

void LaneGrid::resized()
{
    // In the header strip, left of the beat numbers.
    editButton.setBounds(16, 8, 72, 21);
}

void LaneGrid::setEditMode(bool shouldEdit)
{
    // The synchronous notification runs onClick before this returns, so the gesture is already
    // cleared and a repaint queued.
    editButton.setToggleState(shouldEdit, juce::sendNotificationSync);
}

std::vector<garvo::Element> LaneGrid::activeLanes() const
{
    return layoutFor(*processor.currentPattern()).lanes;
}

LaneGrid::Layout LaneGrid::currentLayout() const
{
    return layoutFor(*processor.currentPattern());
}

LaneGrid::Layout LaneGrid::layoutFor(const garvo::Pattern& pattern) const
{
    Layout layout;
    // Lanes are listed in element index order, and only for elements that have an entry in
    // pattern.hits.
    for (int index = 0; index < garvo::kNumElements; ++index)
        if (pattern.hits.contains(garvo::elementFromIndex(index)))
            layout.lanes.push_back(garvo::elementFromIndex(index));

    const auto width = static_cast<float>(getWidth());
    // Twelve pixels of margin above and below. At height 300 that leaves innerHeight 276,
    // headerHeight 22 and rowTop 34; with five lanes 254 / 5 = 50.8 is capped to 46.
    const auto innerHeight = std::max(static_cast<float>(getHeight()) - 24.0f, 0.0f);
    const auto headerHeight = std::min(innerHeight, 22.0f);
    layout.rowTop = 12.0f + headerHeight;
    const auto laneCount = static_cast<float>(layout.lanes.size());
    // An empty pattern keeps the full row height instead of dividing by zero lanes.
    layout.rowHeight =
        layout.lanes.empty() ? kMaxRowHeight : std::min((innerHeight - headerHeight) / laneCount, kMaxRowHeight);
    // At least one bar's steps, even when pattern.bars is zero or negative.
    layout.steps = std::max(garvo::kStepsPerBar * pattern.bars, garvo::kStepsPerBar);
    // stepsRight never falls below kStepsLeft, so stepWidth is never negative.
    layout.stepsRight = std::max(width - kToolsWidth, kStepsLeft);
    layout.stepWidth = (layout.stepsRight - kStepsLeft) / static_cast<float>(layout.steps);
    return layout;
}

juce::Rectangle<float> LaneGrid::muteDotAt(const Layout& layout, int row)
{
    if (!layout.isRow(row))
        return {};
    // A 13 px square at x 16, centred vertically in its row.
    return {16.0f, layout.rowY(row) + (layout.rowHeight - 13.0f) / 2.0f, 13.0f, 13.0f};
}

juce::Rectangle<float> LaneGrid::loadTagAt(const Layout& layout, int row)
{
    if (!layout.isRow(row))
        return {};
    // The tag spans x 116 to 156, ending before the step grid starts at kStepsLeft (162).
    return {116.0f, layout.rowY(row) + (layout.rowHeight - 17.0f) / 2.0f, 40.0f, 17.0f};
}

juce::Rectangle<float> LaneGrid::variationStripAt(const Layout& layout, int row)
{
    // Rows shorter than 22 px have no strip. Otherwise the strip's bottom sits 3 px above the
    // row's bottom.
    if (!layout.isRow(row) || layout.rowHeight < kMinStripRowHeight)
        return {};
    return {38.0f, layout.rowY(row) + layout.rowHeight - 11.0f, 72.0f, 8.0f};
}

namespace
{
juce::Rectangle<float> toolAt(const LaneGrid::Layout& layout, int row, float centreX)
{
    if (!layout.isRow(row))
        return {};
    // A 20 px row gives a 14 px tool; any row of 24 px or more gives 18.
    const auto side = std::clamp(layout.rowHeight - 6.0f, kMinToolSide, kMaxToolSide);
    return juce::Rectangle<float>(side, side).withCentre({centreX, layout.rowY(row) + layout.rowHeight / 2.0f});
}
} // namespace

juce::Rectangle<float> LaneGrid::lockToggleAt(const Layout& layout, int row)
{
    // stepsRight + kToolsWidth is the grid's right edge whenever the grid is at least 224 px wide.
    return toolAt(layout, row, layout.stepsRight + kToolsWidth - kLockCentreFromRight);
}

juce::Rectangle<float> LaneGrid::rerollButtonAt(const Layout& layout, int row)
{
    return toolAt(layout, row, layout.stepsRight + kToolsWidth - kRerollCentreFromRight);
}

int LaneGrid::laneRowAt(const Layout& layout, float y)
{
    if (layout.lanes.empty())
        return -1;
    // A y above rowTop floors to a negative row and a y below the last row to one past it; both
    // come back as -1.
    const auto row = static_cast<int>(std::floor((y - layout.rowTop) / layout.rowHeight));
    return layout.isRow(row) ? row : -1;
}

int LaneGrid::laneRowAt(float y) const
{
    return laneRowAt(currentLayout(), y);
}

juce::Rectangle<float> LaneGrid::muteDotAt(int row) const
{
    return muteDotAt(currentLayout(), row);
}

juce::Rectangle<float> LaneGrid::loadTagAt(int row) const
{
    return loadTagAt(currentLayout(), row);
}

juce::Rectangle<float> LaneGrid::variationStripAt(int row) const
{
    return variationStripAt(currentLayout(), row);
}

juce::Rectangle<float> LaneGrid::lockToggleAt(int row) const
{
    return lockToggleAt(currentLayout(), row);
}

juce::Rectangle<float> LaneGrid::rerollButtonAt(int row) const
{
    return rerollButtonAt(currentLayout(), row);
}

juce::Point<float> LaneGrid::stepCentre(int row, int step) const
{
    const auto layout = currentLayout();
    // Neither row nor step is range-checked, so positions off the grid are extrapolated from the
    // layout.
    return {layout.stepX(step) + layout.stepWidth / 2.0f, layout.rowY(row) + layout.rowHeight / 2.0f};
}

juce::Rectangle<int> LaneGrid::playheadColumnArea(const Layout& layout, int step) const
{
    // The column with a little room for smoothing at its edges, from the beat numbers (where its
    // marker sits) to the bottom of the last row.
    const auto left = static_cast<int>(std::floor(layout.stepX(step))) - 2;
    const auto right = static_cast<int>(std::ceil(layout.stepX(step + 1))) + 2;
    // The ±2 px around the column and below the last row take in anti-aliased edge pixels.
    const auto bottom = static_cast<int>(std::ceil(layout.rowY(static_cast<int>(layout.lanes.size())))) + 2;
    // The top is fixed at 10, where the beat numbers start. Intersecting with the local bounds
    // trims the margins at the grid's edges.
    return juce::Rectangle<int>(left, 10, right - left, std::max(bottom - 10, 0)).getIntersection(getLocalBounds());
}

juce::Rectangle<int> LaneGrid::playheadColumnArea(int step) const
{
    return playheadColumnArea(currentLayout(), step);
}

void LaneGrid::setPlayheadBeat(std::optional<double> beat)
{
    // The pattern is read once, so the step count and the repainted columns come from the same
    // published pattern.
    const auto published = processor.currentPattern();
    const auto layout = layoutFor(*published);
    std::optional<int> step;
    if (beat.has_value() && std::isfinite(*beat) && !layout.lanes.empty())
    {
        // Four steps to the beat; the modulo keeps a beat from a longer loop (the pattern just
        // became shorter) on the grid.
        const auto sixteenth = static_cast<int>(std::floor(std::max(*beat, 0.0) * 4.0));
        // With 32 steps, beat 9.3 gives floor(37.2) = 37 and 37 % 32 = 5. A negative beat counts
        // as 0.
        step = sixteenth % layout.steps;
    }
    // Optional comparison: the same step, or no playhead both before and after, needs no repaint.
    if (step == playheadStep)
        return;
    if (playheadStep.has_value())
        repaint(playheadColumnArea(layout, *playheadStep));
    if (step.has_value())
        repaint(playheadColumnArea(layout, *step));
    playheadStep = step;
}

LaneGrid::ShownState LaneGrid::currentShownState(const std::shared_ptr<const garvo::Pattern>& pattern) const
{
    ShownState state;
    state.pattern = pattern;
    const auto& kit = processor.getKit();
    const auto& shape = processor.getGrooveShape();
    // All elements are sampled, not just the active lanes, so muting a lane with no hits still
    // counts as a change.
    for (int index = 0; index < garvo::kNumElements; ++index)
    {
        const auto element = garvo::elementFromIndex(index);
        const auto slot = laneSlot(element);
        state.muted[slot] = processor.isLaneMuted(element);
        state.locked[slot] = shape.lane(element).locked;
        state.variations[slot] = kit.getVariation(element);
        state.variationCounts[slot] = kit.getElementVariationCount(element);
    }
    return state;
}

bool LaneGrid::sameState(const ShownState& a, const ShownState& b)
{
    // The same owner is the same published pattern: while a weak reference to it lives, its memory
    // cannot be handed to a newer one.
    const auto samePattern = !a.pattern.owner_before(b.pattern) && !b.pattern.owner_before(a.pattern);
    return samePattern && a.muted == b.muted && a.locked == b.locked && a.variations == b.variations &&
           a.variationCounts == b.variationCounts;
}

bool LaneGrid::refreshIfChanged()
{
    auto now = currentShownState(processor.currentPattern());
    if (sameState(now, shown))
        return false;
    // The new snapshot is stored before the repaint, so the next tick compares against what this
    // repaint will show.
    shown = std::move(now);
    repaint();
    return true;
}

void LaneGrid::grooveChanged()
{
    repaint();
    if (onGrooveChanged)
        onGrooveChanged();
}

void LaneGrid::startLaneDragOut(garvo::Element element)
{
    // The lane is written into dragOutFolder from the current pattern and the live kit, as WAV or
    // MIDI according to dragAsWav.
    const auto result =
        garvo::exportLaneDragFile(dragOutFolder, *processor.currentPattern(), processor.liveKitSnapshot(), element,
                                  dragAsWav, processor.exportRenderMode());
    // A lane that wrote nothing but still succeeded ends here silently; only a failed export is
    // reported.
    if (result.written.empty())
    {
        // Nothing to drag: either the lane had nothing to write or the file could not be written.
        if (!result.succeeded() && onDragOutFailure)
            onDragOutFailure(result);
        return;
    }
    // Set before the drag starts, because `finished` may already run inside startExternalDrag and
    // must be able to clear it.
    dragInProgress = true;
    // `finished` may run after the grid is gone; the weak reference turns that into a no-op.
    const juce::WeakReference<LaneGrid> self(this);
    const auto started = startExternalDrag(result.written.front(),
                                           [self]
                                           {
                                               if (self != nullptr)
                                                   self->dragInProgress = false;
                                           });
    if (!started)
        dragInProgress = false;
}

juce::String LaneGrid::sampleChooserTitle(garvo::Element element)
{
    return juce::String("Load a sample for ") + garvo::elementName(element);
}

void LaneGrid::openSampleChooserForRow(int row)
{
    const auto lanes = activeLanes();
    // The row is checked against the lanes published at this moment, not those of the last paint.
    if (row < 0 || row >= static_cast<int>(lanes.size()))
        return;
    const auto element = lanes[static_cast<size_t>(row)];
    sampleChooserTitleText = sampleChooserTitle(element);
    // The chooser is kept in a member so that it still exists while the asynchronous dialog is
    // open. The final argument asks for the native dialog.
    sampleChooser = std::make_unique<juce::FileChooser>(sampleChooserTitleText,
                                                        juce::File::getSpecialLocation(juce::File::userMusicDirectory),
                                                        "*.wav;*.aif;*.aiff;*.flac", true);
    const juce::WeakReference<LaneGrid> self(this);
    launchChooser(*sampleChooser,
                  [self, element](const juce::FileChooser& chooser)
                  {
                      const auto file = chooser.getResult();
                      // A cancelled dialog yields a result that is not an existing file. The
                      // element was captured at click time, so the sample goes to the lane clicked
                      // even if the rows change meanwhile.
                      if (self == nullptr || !file.existsAsFile())
                          return;
                      self->processor.loadUserSampleFile(element, file);
                      self->repaint();
                  });
}

bool LaneGrid::hasAudioExtension(const juce::String& path)
{
    // ".WAV" matches; "kick.wav.txt" does not.
    return std::any_of(kAudioExtensions.begin(), kAudioExtensions.end(),
                       [&path](const char* extension) { return path.endsWithIgnoreCase(extension); });
}

std::optional<juce::File> LaneGrid::firstAudioFile(const juce::StringArray& files)
{
    // Paths are tried in the order given, so the first audio file wins.
    for (const auto& path : files)
        if (hasAudioExtension(path))
            return juce::File(path);
    return std::nullopt;
}

bool LaneGrid::isInterestedInFileDrag(const juce::StringArray& files)
{
    return firstAudioFile(files).has_value();
}

void LaneGrid::fileDragEnter(const juce::StringArray&, int, int y)
{
    // -1 between or outside the rows, which the paint code reads as no drop highlight.
    dropRow = laneRowAt(static_cast<float>(y));
    repaint();
}

void LaneGrid::fileDragMove(const juce::StringArray&, int, int y)
{
    const auto row = laneRowAt(static_cast<float>(y));
    // Only a change of row repaints, so moving within a row costs nothing.
    if (row != dropRow)
    {
        dropRow = row;
        repaint();
    }
}

void LaneGrid::fileDragExit(const juce::StringArray&)
{
    dropRow = -1;
    repaint();
}

void LaneGrid::filesDropped(const juce::StringArray& files, int, int y)
{
    // One layout serves both the row lookup and the lane index below, so the two cannot disagree.
    const auto layout = currentLayout();
    const auto row = laneRowAt(layout, static_cast<float>(y));
    dropRow = -1;
    // Several files may arrive together; the first one that is audio is the sample meant.
    if (const auto file = firstAudioFile(files); row >= 0 && file.has_value())
        processor.loadUserSampleFile(layout.lanes[static_cast<size_t>(row)], *file);
    repaint();
}
