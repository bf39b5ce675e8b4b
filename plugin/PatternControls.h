#pragma once

#include <functional>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <optional>

class GarvoRhythmProcessor;

// The pattern's own numbers, under the morph pad: the seed to read and to type, the number of
// bars, the tempo the pattern plays at, and undo and redo for every change to the groove. It
// holds no value of its own: the seed, the tempo and the undo state are read from the processor
// on every refresh, the bars travel through a parameter attachment.
//
// Threads: the message thread only; so is every public method below.
class PatternControls : public juce::Component
{
public:
    // Captions, the seed / bars / tempo row, a gap and the undo / redo row.
    static constexpr int kCaptionHeight = 16;
    static constexpr int kFieldHeight = 30;
    static constexpr int kRowGap = 8;
    static constexpr int kButtonHeight = 28;
    static constexpr int kHeight = kCaptionHeight + kFieldHeight + kRowGap + kButtonHeight;
    // How long a refused seed keeps the field red and the hint in place of its caption.
    static constexpr int kRefusalMs = 2500;
    static constexpr const char* kSeedCaption = "SEED";
    // Any thread. What shows in place of the caption while a seed is refused: the seeds there are.
    [[nodiscard]] static juce::String refusalHint();

    explicit PatternControls(GarvoRhythmProcessor& processorToUse);
    ~PatternControls() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Brings the seed field (unless the user is typing in it), the tempo readout and the undo and
    // redo buttons up to what the processor holds, and ends an expired refusal. Cheap when
    // nothing changed: it touches no component then.
    void refresh();
    // Applies the seed field's text as Enter does. A value the processor refuses turns the field
    // red with a hint for a moment; returns whether the seed was taken.
    bool applySeedText();
    void undo();
    void redo();
    [[nodiscard]] bool isShowingRefusal() const noexcept { return refusalExpiry.has_value(); }

    // "113 BPM", or "121.5 BPM" for a tempo between whole numbers.
    [[nodiscard]] static juce::String tempoText(double beatsPerMinute);
    // The whole number the text holds, surrounding blanks aside; nothing for any other text.
    [[nodiscard]] static std::optional<int> parseSeed(const juce::String& text);
    // The bars selector's text for a number of bars; the item's ID is the number itself.
    [[nodiscard]] static juce::String barsItemText(int bars);

    juce::TextEditor& getSeedField() noexcept { return seedField; }
    juce::Label& getSeedCaption() noexcept { return seedCaption; }
    juce::ComboBox& getBarsSelector() noexcept { return barsSelector; }
    juce::Label& getTempoReadout() noexcept { return tempoReadout; }
    juce::TextButton& getUndoButton() noexcept { return undoButton; }
    juce::TextButton& getRedoButton() noexcept { return redoButton; }
    juce::TextButton& getPatternButton() noexcept { return patternButton; }
    juce::TextButton& getGroupOutputsButton() noexcept { return groupOutputsButton; }

    // How long a refusal shows; tests shorten it.
    int refusalMs = kRefusalMs;

    // Told after the seed field, undo or redo changed the groove, so the lane grid can follow at
    // once instead of at the next tick.
    std::function<void()> onGrooveChanged;

private:
    void showSeed(int seed);
    void showRefusal();
    void endRefusal();
    void leaveSeedField();
    void grooveChanged();

    GarvoRhythmProcessor& processor;
    juce::Label seedCaption;
    juce::TextEditor seedField;
    juce::Label barsCaption;
    juce::ComboBox barsSelector;
    juce::Label tempoCaption;
    juce::Label tempoReadout;
    juce::TextButton undoButton{"Undo"};
    juce::TextButton redoButton{"Redo"};
    // Off lets a MIDI clip in the host play the kit alone.
    juce::TextButton patternButton{"PATTERN ON"};
    juce::TextButton groupOutputsButton{"GROUP OUTS"};
    std::optional<int> shownSeed;
    double shownTempo = 0.0;
    std::optional<juce::uint32> refusalExpiry;

    // Declared last, so it detaches before the selector goes.
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> barsAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PatternControls)
};
