#pragma once

#include "plugin/EditorScale.h"
#include "plugin/GarvoLookAndFeel.h"
#include "plugin/LaneGrid.h"
#include "plugin/LibraryNotice.h"
#include "plugin/MorphPad.h"
#include "plugin/PatternControls.h"
#include "plugin/PointerPolls.h"
#include "plugin/ScaledContent.h"
#include "plugin/ZoomSelector.h"

#include <array>
#include <functional>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <optional>

class GarvoRhythmProcessor;

namespace garvo
{
struct ExportResult;
}

// The whole window of the application: selectors, knobs, transport and export buttons, the lane
// grid, the morph pad and the pattern's seed, bars, tempo and undo. It keeps no pattern or
// parameter state of its own: parameters travel through attachments, everything else is read
// from and written to the processor directly.
//
// Every control is laid out for 1220 x 760 inside one content component, which the editor
// scales to its own size (75 % to 200 %, at the layout's aspect ratio). Control bounds are
// therefore in layout coordinates at every size; `getLocalArea` gives them in the editor's.
//
// Threads: the message thread only; so is every public method below.
class GarvoRhythmEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    // The layout's own size, which is also the editor's size at 100 %.
    static constexpr int kInitialWidth = garvo::editorScale::kLayoutWidth;
    static constexpr int kInitialHeight = garvo::editorScale::kLayoutHeight;
    static constexpr int kMinWidth = static_cast<int>(kInitialWidth * garvo::editorScale::kMinimumZoom);
    static constexpr int kMinHeight = static_cast<int>(kInitialHeight * garvo::editorScale::kMinimumZoom);
    static constexpr int kMaxWidth = static_cast<int>(kInitialWidth * garvo::editorScale::kMaximumZoom);
    static constexpr int kMaxHeight = static_cast<int>(kInitialHeight * garvo::editorScale::kMaximumZoom);
    static constexpr int kHeaderHeight = 68;
    static constexpr int kTimerIntervalMs = 50;
    static constexpr int kStatusDurationMs = 4000;

    explicit GarvoRhythmEditor(GarvoRhythmProcessor& processorToEdit);
    ~GarvoRhythmEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    // Ctrl+Z undoes the last change to the groove, Ctrl+Shift+Z and Ctrl+Y redo it. In the
    // standalone app the space bar starts and stops playback; in a host it stays the host's.
    bool keyPressed(const juce::KeyPress& key) override;

    // One line about an export's outcome, for the header's status line: what was saved where,
    // or which file could not be written and why.
    struct ExportStatus
    {
        juce::String text;
        bool failed = false;
    };
    static ExportStatus describeExport(const garvo::ExportResult& result, const juce::File& destination);

    // The knobs, in the panel's order: density, swing, looseness, pitch, output.
    static constexpr std::array<const char*, 5> kKnobCaptions{"DENSITY", "SWING", "LOOSENESS", "PITCH", "OUTPUT"};
    // What a knob's popup shows for a value, in the knob's own unit ("60 %", "+3 st", "-1.5 dB").
    [[nodiscard]] static juce::String knobValueText(int knob, double value);
    // The gap between the morph pad and the pattern controls below it.
    static constexpr int kPatternControlsGap = 12;
    // The zoom menu, at the right end of the header.
    static inline const juce::Rectangle<int> kZoomSelectorArea{1124, 21, 76, 26};

    // How large the editor shows its layout now (1 at 1220 x 760).
    [[nodiscard]] double getZoom() const noexcept { return garvo::editorScale::zoomForSize(getWidth(), getHeight()); }
    // Resizes the editor to show its layout at this zoom, clamped to 75 % to 200 %, as the zoom
    // menu does. The zoom is kept in the processor's state.
    void setZoom(double zoom);

    // Access for tests and the snapshot tool.
    // The component that holds every control, in layout coordinates.
    juce::Component& getContent() noexcept { return content; }
    ZoomSelector& getZoomSelector() noexcept { return zoomSelector; }
    juce::ComboBox& getGenreSelector() noexcept { return genreSelector; }
    juce::ComboBox& getKitSelector() noexcept { return kitSelector; }
    juce::Slider& getKnob(int index) noexcept { return knobs[static_cast<size_t>(index)]; }
    juce::Label& getKnobCaption(int index) noexcept { return knobCaptions[static_cast<size_t>(index)]; }
    juce::TextButton& getPlayButton() noexcept { return playButton; }
    juce::TextButton& getRegenerateButton() noexcept { return regenerateButton; }
    juce::TextButton& getExportMidiButton() noexcept { return exportMidiButton; }
    juce::TextButton& getExportAudioButton() noexcept { return exportAudioButton; }
    juce::TextButton& getExportKitButton() noexcept { return exportKitButton; }
    juce::TextButton& getDragFormatButton() noexcept { return dragFormatButton; }
    juce::TextButton& getAudioButton() noexcept { return audioButton; }
    juce::TextButton& getLoopButton() noexcept { return loopButton; }
    LaneGrid& getLaneGrid() noexcept { return laneGrid; }
    MorphPad& getMorphPad() noexcept { return morphPad; }
    PatternControls& getPatternControls() noexcept { return patternControls; }
    juce::TextEditor& getSeedField() noexcept { return patternControls.getSeedField(); }
    juce::ComboBox& getBarsSelector() noexcept { return patternControls.getBarsSelector(); }
    juce::Label& getTempoReadout() noexcept { return patternControls.getTempoReadout(); }
    juce::TextButton& getUndoButton() noexcept { return patternControls.getUndoButton(); }
    juce::TextButton& getRedoButton() noexcept { return patternControls.getRedoButton(); }
    juce::TextButton& getPatternButton() noexcept { return patternControls.getPatternButton(); }
    juce::TooltipWindow& getTooltipWindow() noexcept { return tooltipWindow; }
    LibraryNotice& getLibraryMessage() noexcept { return libraryMessage; }
    juce::Rectangle<int> getKnobPanelArea() const noexcept { return knobPanelArea; }
    juce::Rectangle<int> getTransportPanelArea() const noexcept { return transportPanelArea; }
    const ExportStatus& getExportStatus() const noexcept { return exportStatus; }
    // Runs the 50 ms tick at once, so tests need not wait for it.
    void tick() { pollProcessor(); }
    // How long the tick waits before it looks again: 50 ms, or less while the transport runs, so
    // that the playhead moves when the audio crosses into the next step rather than up to 50 ms
    // later. Only what changed is repainted either way.
    [[nodiscard]] static int nextTickDelayMs(std::optional<double> playheadBeat, double beatsPerMinute) noexcept;

    // Where the export buttons write; the Desktop unless a test points it elsewhere.
    juce::File exportFolder = juce::File::getSpecialLocation(juce::File::userDesktopDirectory);
    // How long an export's status line stays in the header.
    int exportStatusDurationMs = kStatusDurationMs;
    // Shows the kit folder after "Export Kit"; replaceable so tests open no file browser.
    std::function<void(const juce::File& folder)> revealFolder = [](const juce::File& folder)
    { folder.revealToUser(); };

private:
    // The 50 ms tick: brings everything that shows the processor's state up to date, repainting
    // only what changed.
    void pollProcessor();
    void timerCallback() override;
    // The layout and the painting of the content, in layout coordinates (PluginEditorLayout.cpp).
    void layOutContent();
    void paintContent(juce::Graphics& g);
    void configureKnob(juce::Slider& knob, juce::Label& caption, const juce::String& text);
    void togglePlay();
    void regenerate();
    // After the editor or the lane grid changed the groove: everything that shows it follows now.
    void grooveChanged();
    void setUpTooltips();
    void exportMidiClicked();
    void exportAudioClicked();
    void exportKitClicked();
    void toggleDragFormat();
    void updateAudioButtonText();
    void showExportStatus(const ExportStatus& status);
    juce::Rectangle<int> statusLineArea() const;

    GarvoRhythmProcessor& processor;
    GarvoLookAndFeel lookAndFeel;
    // Declared before everything placed in it.
    ScaledContent content;
    ZoomSelector zoomSelector;
    juce::ComboBox genreSelector;
    juce::ComboBox kitSelector;
    std::array<juce::Slider, 5> knobs;
    std::array<juce::Label, 5> knobCaptions;
    juce::Label genreCaption;
    juce::Label kitCaption;
    juce::TextButton playButton{"Play"};
    juce::TextButton regenerateButton{"Regenerate"};
    juce::TextButton exportMidiButton{"Export MIDI"};
    juce::TextButton exportAudioButton{"Export Audio"};
    juce::TextButton exportKitButton{"Export Kit"};
    juce::TextButton dragFormatButton{"DRAG: MIDI"};
    juce::TextButton audioButton{"AUDIO ON"};
    juce::TextButton loopButton{"LOOP"};
    LaneGrid laneGrid;
    MorphPad morphPad;
    PatternControls patternControls;
    LibraryNotice libraryMessage;
    // Inside the content, so tooltips scale with the controls they explain.
    juce::TooltipWindow tooltipWindow{&content, 700};
    PointerPolls pointerPolls{tooltipWindow};
    // The standalone window gives the editor the keyboard once, so the shortcuts work at once.
    bool keyboardFocusClaimed = false;
    juce::Rectangle<int> knobPanelArea;
    juce::Rectangle<int> transportPanelArea;
    ExportStatus exportStatus;
    juce::uint32 exportStatusExpiry = 0;

    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    std::unique_ptr<ComboBoxAttachment> genreAttachment;
    std::unique_ptr<ComboBoxAttachment> kitAttachment;
    std::array<std::unique_ptr<SliderAttachment>, 5> knobAttachments;
    std::unique_ptr<ButtonAttachment> audioAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GarvoRhythmEditor)
};
