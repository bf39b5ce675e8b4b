#pragma once

#include "rhythm/Vocabulary.h"

#include <array>
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <optional>
#include <vector>

class GarvoRhythmProcessor;

namespace garvo
{
struct ExportResult;
}

// Shows the processor's current pattern as one row per playing drum element, and is where the
// producer mutes lanes, picks sample variations, loads their own samples (chooser or drop), drags
// a lane out as a MIDI or WAV file, locks and re-rolls lanes, and (with EDIT on) adds, removes
// and re-weights single hits. It keeps no copy of the pattern: every paint and every mouse event
// works on the published pattern of that moment, so it never shows one older than the last paint.
//
// Threads: the message thread only, like every component; so is every public method below.
class LaneGrid : public juce::Component, public juce::FileDragAndDropTarget, public juce::TooltipClient
{
public:
    // Row geometry of one pattern at the grid's current size.
    struct Layout
    {
        std::vector<garvo::Element> lanes;
        float rowTop = 0.0f;
        float rowHeight = 46.0f;
        float stepWidth = 0.0f;
        // Where the step grid ends; the lane tools (lock, re-roll) stand to its right.
        float stepsRight = 0.0f;
        int steps = 16;

        [[nodiscard]] bool isRow(int row) const noexcept;
        [[nodiscard]] float rowY(int row) const noexcept;
        [[nodiscard]] float stepX(int step) const noexcept;
        // The full-width band of the grid a row covers.
        [[nodiscard]] juce::Rectangle<float> rowSpan(int row, float width) const noexcept;
        // The step (counted across all bars) under x; nothing left or right of the step grid.
        [[nodiscard]] std::optional<int> stepAt(float x) const noexcept;
    };

    static constexpr float kStepsLeft = 162.0f;
    // From the right end of the step grid to the grid's right edge: the lane tools' column.
    static constexpr float kToolsWidth = 62.0f;
    static constexpr float kMaxRowHeight = 46.0f;
    static constexpr float kMinStripRowHeight = 22.0f;
    // How far a hit must be dragged up or down before the drag sets its velocity.
    static constexpr int kVelocityDragThreshold = 3;

    explicit LaneGrid(GarvoRhythmProcessor& processorToUse);
    ~LaneGrid() override;

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    // The keyboard (LaneGridKeys.cpp): arrows move the step cursor, Enter adds or removes the hit
    // under it in edit mode, L locks and R re-rolls its lane. Every other key goes on to the editor
    // and the host, which need space and the transport keys.
    bool keyPressed(const juce::KeyPress& key) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragMove(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    // What the control under the mouse pointer does.
    juce::String getTooltip() override;
    [[nodiscard]] juce::String tooltipAt(juce::Point<float> position) const;

    [[nodiscard]] std::vector<garvo::Element> activeLanes() const;
    [[nodiscard]] Layout currentLayout() const;
    [[nodiscard]] int laneRowAt(float y) const;
    [[nodiscard]] juce::Rectangle<float> muteDotAt(int row) const;
    [[nodiscard]] juce::Rectangle<float> loadTagAt(int row) const;
    [[nodiscard]] juce::Rectangle<float> variationStripAt(int row) const;
    [[nodiscard]] juce::Rectangle<float> lockToggleAt(int row) const;
    [[nodiscard]] juce::Rectangle<float> rerollButtonAt(int row) const;
    // The centre of a step cell of a row, where a click in edit mode lands.
    [[nodiscard]] juce::Point<float> stepCentre(int row, int step) const;

    void openSampleChooserForRow(int row);
    static juce::String sampleChooserTitle(garvo::Element element);
    // The title of the chooser the last "LOAD" click opened; empty before the first.
    juce::String getSampleChooserTitle() const { return sampleChooserTitleText; }

    // The audio file of a drop that gets loaded: the first path with an accepted extension.
    static std::optional<juce::File> firstAudioFile(const juce::StringArray& files);
    static bool hasAudioExtension(const juce::String& path);

    int getHoverRow() const noexcept { return hoverRow; }
    int getDropRow() const noexcept { return dropRow; }
    bool isDragInProgress() const noexcept { return dragInProgress; }

    // Edit mode: clicks on the steps add and remove hits, vertical drags on a hit set its
    // velocity. Off by default, when the grid behaves as it always did.
    [[nodiscard]] bool isEditMode() const noexcept { return editButton.getToggleState(); }
    void setEditMode(bool shouldEdit);
    juce::TextButton& getEditButton() noexcept { return editButton; }
    // The velocity a drag is setting right now, shown beside the hit; nothing outside such a drag.
    [[nodiscard]] std::optional<int> getDraggedVelocity() const noexcept;

    // Moves the playhead to the step playing at `beat` (beats from the loop start), or hides it
    // for nothing. Repaints only the column it leaves and the one it enters.
    void setPlayheadBeat(std::optional<double> beat);
    [[nodiscard]] std::optional<int> getPlayheadStep() const noexcept { return playheadStep; }
    // The area a playhead on `step` covers, in the grid's coordinates.
    [[nodiscard]] juce::Rectangle<int> playheadColumnArea(int step) const;

    // The step cursor the keyboard moves: a row and a step counted across all bars. It is drawn
    // while the grid has the keyboard focus, and always kept on the grid.
    struct StepCursor
    {
        int row = 0;
        int step = 0;
        bool operator==(const StepCursor&) const = default;
    };
    [[nodiscard]] StepCursor getStepCursor() const;
    void setStepCursor(StepCursor at);
    // What is under the cursor, in words: lane, bar, step, hit and velocity, lock.
    [[nodiscard]] juce::String describeStepCursor() const;
    // The area the cursor's outline covers, in the grid's coordinates.
    [[nodiscard]] juce::Rectangle<int> stepCursorArea(StepCursor at) const;

    // Repaints the grid when anything it shows (the pattern, mutes, variations, locks) changed
    // since it last looked; returns whether it did. The editor calls it on every timer tick, so
    // an idle grid costs nothing to keep up to date.
    bool refreshIfChanged();

    bool dragAsWav = false;

    // Where drag-out files are written; the temporary folder unless a test points it elsewhere.
    juce::File dragOutFolder = juce::File::getSpecialLocation(juce::File::tempDirectory);
    // Starts the operating system's file drag and returns whether it started; `finished` runs
    // when the drag ends. Replaceable because an offscreen grid has no window to drag from.
    std::function<bool(const juce::File& file, std::function<void()> finished)> startExternalDrag;
    // Opens the sample chooser; replaceable so that tests can see a chooser without a dialog.
    std::function<void(juce::FileChooser& chooser, std::function<void(const juce::FileChooser&)> chosen)> launchChooser;
    // Told when a drag-out file could not be written (and so no drag started), with the reason.
    std::function<void(const garvo::ExportResult& result)> onDragOutFailure;
    // Told after every change the grid made to the groove (lock, re-roll, edit), so the editor
    // can bring its undo buttons up to date at once.
    std::function<void()> onGrooveChanged;

    static juce::Colour laneColour(int row) noexcept;

private:
    // What the grid showed when it last painted everything, to tell whether it must again.
    struct ShownState
    {
        std::weak_ptr<const garvo::Pattern> pattern;
        std::array<bool, garvo::kNumElements> muted{};
        std::array<bool, garvo::kNumElements> locked{};
        std::array<int, garvo::kNumElements> variations{};
        std::array<int, garvo::kNumElements> variationCounts{};
    };
    [[nodiscard]] ShownState currentShownState(const std::shared_ptr<const garvo::Pattern>& pattern) const;
    [[nodiscard]] static bool sameState(const ShownState& a, const ShownState& b);

    // A press on a step in edit mode: what it will do when released or dragged.
    struct EditGesture
    {
        garvo::Element element{};
        int bar = 0;
        int step = 0;
        int startVelocity = 100;
        // The velocity the hit has now, as this gesture left it.
        int velocity = 100;
        // The press landed on a hit: a release without a drag removes it.
        bool removesOnRelease = false;
        // The press has moved far enough up or down to be setting the velocity.
        bool dragging = false;
        // The drag has opened its undo step.
        bool recorded = false;
    };

    Layout layoutFor(const garvo::Pattern& pattern) const;
    static juce::Rectangle<float> muteDotAt(const Layout& layout, int row);
    static juce::Rectangle<float> loadTagAt(const Layout& layout, int row);
    static juce::Rectangle<float> variationStripAt(const Layout& layout, int row);
    static juce::Rectangle<float> lockToggleAt(const Layout& layout, int row);
    static juce::Rectangle<float> rerollButtonAt(const Layout& layout, int row);
    static int laneRowAt(const Layout& layout, float y);
    // Any thread. Where an element's entry sits in the processor's and the kit's per-element arrays.
    static std::size_t laneSlot(garvo::Element element) noexcept
    {
        return static_cast<std::size_t>(garvo::elementIndex(element));
    }
    // The lane controls a press may land on; a drag that starts on one of them is no drag-out.
    // The hit on a step of a lane, if any.
    static const garvo::Hit* hitOnStep(const garvo::Pattern& pattern, garvo::Element element, int bar, int step);
    [[nodiscard]] bool isOnLaneControl(const Layout& layout, int row, juce::Point<float> point) const;
    [[nodiscard]] juce::Rectangle<int> playheadColumnArea(const Layout& layout, int step) const;

    void startLaneDragOut(garvo::Element element);
    bool pressLaneTools(const Layout& layout, int row, juce::Point<float> point);
    void beginEdit(const garvo::Pattern& pattern, const Layout& layout, int row, int step);
    void dragVelocity(const juce::MouseEvent& event);
    void grooveChanged();

    void paintRowBands(juce::Graphics& g, const Layout& layout) const;
    void paintRowControls(juce::Graphics& g, const Layout& layout, int row) const;
    void paintLaneTools(juce::Graphics& g, const Layout& layout, int row) const;
    void paintStepCells(juce::Graphics& g, const Layout& layout) const;
    void paintAllHits(juce::Graphics& g, const garvo::Pattern& pattern, const Layout& layout) const;
    void paintHits(juce::Graphics& g, const garvo::Pattern& pattern, const Layout& layout, int row) const;
    void paintPlayhead(juce::Graphics& g, const Layout& layout) const;
    void paintVelocityReadout(juce::Graphics& g, const garvo::Pattern& pattern, const Layout& layout) const;
    void paintStepCursor(juce::Graphics& g, const Layout& layout) const;
    [[nodiscard]] StepCursor clampedCursor(const Layout& layout) const noexcept;
    [[nodiscard]] juce::Rectangle<int> stepCursorArea(const Layout& layout, StepCursor at) const;
    // Lets screen readers hear where the cursor moved.
    void announceStepCursor();

    GarvoRhythmProcessor& processor;
    juce::TextButton editButton{"EDIT"};
    bool dragInProgress = false;
    int hoverRow = -1;
    int dropRow = -1;
    std::unique_ptr<juce::FileChooser> sampleChooser;
    std::optional<EditGesture> editGesture;
    std::optional<int> playheadStep;
    StepCursor stepCursor;
    // Shown from the first key the grid handles (or a Tab into it) until it loses the focus, so a
    // mouse click alone never leaves an outline behind.
    bool stepCursorShown = false;
    ShownState shown;

    // One row of step cells, drawn at each quarter-pixel row position it has been needed at.
    static constexpr int kSubPixelSteps = 4;
    struct CellStamps
    {
        int width = 0;
        int steps = 0;
        float rowHeight = 0.0f;
        float scale = 0.0f;
        std::array<juce::Image, kSubPixelSteps> images;
    };
    mutable CellStamps cellStamps;
    // The picture the hit gradients are written into, kept between paints while the size holds:
    // allocating a fresh one every 50 ms costs the kernel more than drawing into it.
    mutable juce::Image hitShades;
    juce::String sampleChooserTitleText;

    JUCE_DECLARE_WEAK_REFERENCEABLE(LaneGrid)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LaneGrid)
};
