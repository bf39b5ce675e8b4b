/*
 * A strip of pattern controls: a seed field, a bars selector bound to its parameter, a tempo
 * readout, and undo, redo, pattern and group-output buttons. The processor holds the state.
 * refresh reads it and updates each widget only where it differs, but leaves the seed field alone
 * while it has focus or shows a refusal. Enter parses the typed seed and offers it to the
 * processor. A refusal turns the caption and field red with a range hint until typing resumes,
 * Escape is pressed or a refresh runs after refusalMs has passed. Every accepted change goes
 * through grooveChanged, which forces the field to be rewritten and calls onGrooveChanged.
 */
#include "plugin/PatternControls.h"

#include "plugin/GarvoColours.h"
#include "plugin/GarvoLookAndFeel.h"
#include "plugin/GarvoPaint.h"
#include "plugin/ParameterIds.h"
#include "plugin/ParameterTable.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
// row is consteval, so a wrong ID fails to compile.
constexpr const auto& kSeedRow = garvo::parameters::row(garvo::paramId::seed);
constexpr int kMaxBars = static_cast<int>(garvo::parameters::row(garvo::paramId::bars).maximum);
constexpr int kSeedWidth = 112;
constexpr int kBarsWidth = 88;
constexpr int kGap = 8;

// "1 to 999999", from the parameter table.
juce::String seedRangeText(const char* between)
{
    return juce::String(static_cast<int>(kSeedRow.minimum)) + between +
           juce::String(static_cast<int>(kSeedRow.maximum));
}
} // namespace

juce::String PatternControls::refusalHint()
{
    // For example, "1 TO 999999 ONLY".
    return seedRangeText(" TO ") + " ONLY";
}

PatternControls::PatternControls(GarvoRhythmProcessor& processorToUse) : processor(processorToUse)
{
    using namespace GarvoColours;
    const auto setUpCaption = [this](juce::Label& caption, const juce::String& text)
    {
        caption.setText(text, juce::dontSendNotification);
        caption.setColour(juce::Label::textColourId, textMuted);
        caption.setFont(GarvoLookAndFeel::brandFont(11.0f, true).withExtraKerningFactor(0.18f));
        caption.setInterceptsMouseClicks(false, false);
        addAndMakeVisible(caption);
    };
    setUpCaption(seedCaption, kSeedCaption);
    setUpCaption(barsCaption, "BARS");
    setUpCaption(tempoCaption, "TEMPO");

    // Seven digits allow one more than the maximum's six, so an out-of-range number can be typed.
    // It then reaches applySeed, whose false return shows the refusal.
    seedField.setInputRestrictions(7, "0123456789");
    seedField.setJustification(juce::Justification::centredLeft);
    seedField.setIndents(10, 0);
    seedField.setFont(GarvoLookAndFeel::brandFont(15.0f, true));
    seedField.setSelectAllWhenFocused(true);
    seedField.setTooltip("The seed: the same seed and settings always make the same pattern. Type one from " +
                         seedRangeText(" to ") + " and press Enter; Escape keeps the old one");
    seedField.setTitle("Seed");
    seedField.onReturnKey = [this] { applySeedText(); };
    // Escape drops any refusal and leaves the field. leaveSeedField then shows the seed in force,
    // discarding the typed text.
    seedField.onEscapeKey = [this]
    {
        endRefusal();
        leaveSeedField();
    };
    // Typing again after a refusal is the fix the hint asked for.
    seedField.onTextChange = [this] { endRefusal(); };
    // Text left without Enter is not applied.
    seedField.onFocusLost = [this]
    {
        // Clearing shownSeed makes refresh rewrite the field even when the seed is unchanged,
        // which wipes the unapplied text.
        shownSeed.reset();
        refresh();
    };
    addAndMakeVisible(seedField);

    // Item IDs equal the bar counts 1 to 8; a ComboBox rejects the ID 0.
    for (int bars = 1; bars <= kMaxBars; ++bars)
        barsSelector.addItem(barsItemText(bars), bars);
    barsSelector.setTooltip("How many bars the pattern runs before it loops");
    barsSelector.setTitle("Bars");
    addAndMakeVisible(barsSelector);

    tempoReadout.setJustificationType(juce::Justification::centred);
    tempoReadout.setFont(GarvoLookAndFeel::brandFont(15.0f, true));
    tempoReadout.setColour(juce::Label::textColourId, accent);
    tempoReadout.setTooltip("The tempo the pattern plays at: the genre's own, or the host's inside a DAW");
    tempoReadout.setTitle("Tempo");
    addAndMakeVisible(tempoReadout);

    undoButton.setTooltip("Undo the last change to the groove: a seed, a lock, a re-roll or an edit (Ctrl+Z)");
    redoButton.setTooltip("Redo what was undone (Ctrl+Shift+Z or Ctrl+Y)");
    undoButton.setTitle("Undo");
    redoButton.setTitle("Redo");
    undoButton.onClick = [this] { undo(); };
    redoButton.onClick = [this] { redo(); };
    addAndMakeVisible(undoButton);
    addAndMakeVisible(redoButton);
    patternButton.setClickingTogglesState(true);
    patternButton.setToggleState(processor.isPatternEnabled(), juce::dontSendNotification);
    patternButton.setTooltip("Turn the generated pattern off so that MIDI from the host plays the kit alone");
    patternButton.setTitle("Pattern on or off");
    patternButton.onClick = [this]
    {
        // Clicking has already flipped the toggle, so this reads the new state.
        processor.setPatternEnabled(patternButton.getToggleState());
        patternButton.setButtonText(patternButton.getToggleState() ? "PATTERN ON" : "PATTERN OFF");
    };
    addAndMakeVisible(patternButton);

    // Only hosts that cannot turn outputs on (LV2) need the plug-in to say where the groups go.
    groupOutputsButton.setClickingTogglesState(true);
    groupOutputsButton.setToggleState(processor.areGroupOutputsSwitchedOn(), juce::dontSendNotification);
    groupOutputsButton.setTooltip("Send each group (kick, snares, hats, toms, percussion, cymbals, log drum) to its "
                                  "own output port instead of the main output");
    groupOutputsButton.setTitle("Group outputs on or off");
    groupOutputsButton.onClick = [this] { processor.switchGroupOutputs(groupOutputsButton.getToggleState()); };
    // Added hidden. It becomes visible only where the processor says a switch is needed, and
    // resized lays out four buttons only then.
    addChildComponent(groupOutputsButton);
    groupOutputsButton.setVisible(processor.groupOutputsNeedASwitch());

    // The attachment maps the parameter's 1 to 8 onto the items' positions 0 to 7, which are
    // the items of IDs 1 to 8.
    barsAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(
        processor.getParameterTree(), garvo::paramId::bars, barsSelector);

    refresh();
}

PatternControls::~PatternControls()
{
    // The attachment goes before any member is destroyed, so it never outlives the selector it
    // drives.
    barsAttachment.reset();
}

juce::String PatternControls::tempoText(double beatsPerMinute)
{
    // Rounds to tenths and drops a zero tenth: 120.04 gives 1200 and "120 BPM", while 97.46 gives
    // 975 and "97.5 BPM".
    const auto tenths = std::llround(beatsPerMinute * 10.0);
    if (tenths % 10 == 0)
        return juce::String(tenths / 10) + " BPM";
    return juce::String(static_cast<double>(tenths) / 10.0, 1) + " BPM";
}

std::optional<int> PatternControls::parseSeed(const juce::String& text)
{
    const auto trimmed = text.trim();
    // At most 9 digits and no sign keep getIntValue within int range. "0" passes here, so the
    // range is left to the processor.
    if (trimmed.isEmpty() || !trimmed.containsOnly("0123456789") || trimmed.length() > 9)
        return std::nullopt;
    return trimmed.getIntValue();
}

juce::String PatternControls::barsItemText(int bars)
{
    return juce::String(bars) + (bars == 1 ? " bar" : " bars");
}

void PatternControls::resized()
{
    auto area = getLocalBounds();
    auto captions = area.removeFromTop(kCaptionHeight);
    auto fields = area.removeFromTop(kFieldHeight);
    area.removeFromTop(kRowGap);
    auto buttons = area.removeFromTop(kButtonHeight);

    seedCaption.setBounds(captions.removeFromLeft(kSeedWidth));
    captions.removeFromLeft(kGap);
    barsCaption.setBounds(captions.removeFromLeft(kBarsWidth));
    captions.removeFromLeft(kGap);
    tempoCaption.setBounds(captions);

    seedField.setBounds(fields.removeFromLeft(kSeedWidth));
    fields.removeFromLeft(kGap);
    barsSelector.setBounds(fields.removeFromLeft(kBarsWidth));
    fields.removeFromLeft(kGap);
    tempoReadout.setBounds(fields);

    // Integer division leaves any remainder to the last button. With 4 buttons in 400 pixels, each
    // is (400 - 24) / 4 = 94 wide.
    const auto numButtons = groupOutputsButton.isVisible() ? 4 : 3;
    const auto width = (buttons.getWidth() - (numButtons - 1) * kGap) / numButtons;
    undoButton.setBounds(buttons.removeFromLeft(width));
    buttons.removeFromLeft(kGap);
    redoButton.setBounds(buttons.removeFromLeft(width));
    buttons.removeFromLeft(kGap);
    if (groupOutputsButton.isVisible())
    {
        patternButton.setBounds(buttons.removeFromLeft(width));
        buttons.removeFromLeft(kGap);
        groupOutputsButton.setBounds(buttons);
    }
    else
    {
        patternButton.setBounds(buttons);
    }
}

void PatternControls::paint(juce::Graphics& g)
{
    using namespace GarvoColours;
    // The tempo is a reading, not a control: a recessed well rather than a raised face.
    const auto well = tempoReadout.getBounds().toFloat().reduced(0.5f);
    g.setColour(slot);
    g.fillRoundedRectangle(well, 5.0f);
    g.setColour(withAlphaByte(accentDeep, 0x99));
    garvo::paint::outlineRoundedRectangle(g, well, 5.0f, 1.0f);
}

void PatternControls::refresh()
{
    // Expiry is checked only here, so a refusal outlasts refusalMs until the next refresh.
    if (refusalExpiry.has_value() && juce::Time::getMillisecondCounter() >= *refusalExpiry)
    {
        // The refused value goes with the hint; the seed in force comes back, ready to retype.
        endRefusal();
        showSeed(processor.currentGenerationSettings().seed);
        if (seedField.hasKeyboardFocus(true))
            seedField.selectAll();
    }

    // An empty shownSeed never equals a seed, so after a reset the field is always rewritten.
    if (!seedField.hasKeyboardFocus(true) && !isShowingRefusal())
        if (const auto seed = processor.currentGenerationSettings().seed; shownSeed != seed)
            showSeed(seed);

    // Exact comparison; setText runs only when the tempo value changes.
    if (const auto tempo = processor.getPlayingTempo(); tempo != shownTempo)
    {
        shownTempo = tempo;
        tempoReadout.setText(tempoText(tempo), juce::dontSendNotification);
    }

    // A restored state may have turned the pattern off.
    if (patternButton.getToggleState() != processor.isPatternEnabled())
    {
        patternButton.setToggleState(processor.isPatternEnabled(), juce::dontSendNotification);
        patternButton.setButtonText(processor.isPatternEnabled() ? "PATTERN ON" : "PATTERN OFF");
    }
    if (groupOutputsButton.getToggleState() != processor.areGroupOutputsSwitchedOn())
        groupOutputsButton.setToggleState(processor.areGroupOutputsSwitchedOn(), juce::dontSendNotification);
    // setEnabled is called only on a change, which keeps repeated refreshes from touching the
    // buttons.
    if (undoButton.isEnabled() != processor.canUndo())
        undoButton.setEnabled(processor.canUndo());
    if (redoButton.isEnabled() != processor.canRedo())
        redoButton.setEnabled(processor.canRedo());
}

void PatternControls::showSeed(int seed)
{
    shownSeed = seed;
    // Passing false sends no text-change message, so showing a seed does not trigger onTextChange
    // and end a refusal.
    seedField.setText(juce::String(seed), false);
}

bool PatternControls::applySeedText()
{
    const auto seed = parseSeed(seedField.getText());
    // A parse failure and a refusal by the processor end the same way.
    if (!seed.has_value() || !processor.applySeed(*seed))
    {
        showRefusal();
        return false;
    }
    // The refusal colours go first so the accepted seed is drawn in the normal colour.
    endRefusal();
    showSeed(*seed);
    grooveChanged();
    leaveSeedField();
    return true;
}

void PatternControls::showRefusal()
{
    using namespace GarvoColours;
    // A negative refusalMs is clamped to 0, so the refusal ends at the next refresh.
    refusalExpiry = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(std::max(refusalMs, 0));
    seedCaption.setText(refusalHint(), juce::dontSendNotification);
    seedCaption.setColour(juce::Label::textColourId, laneRed);
    for (const auto id :
         {juce::TextEditor::outlineColourId, juce::TextEditor::focusedOutlineColourId, juce::TextEditor::textColourId})
        seedField.setColour(id, laneRed);
    // Recolours the text already in the field; setColour alone affects only text added later.
    seedField.applyColourToAllText(laneRed);
    // Whatever is typed next replaces the refused value.
    seedField.selectAll();
}

void PatternControls::endRefusal()
{
    // Returns early when no refusal is showing, which keeps the per-keystroke call from
    // onTextChange cheap.
    if (!refusalExpiry.has_value())
        return;
    refusalExpiry.reset();
    seedCaption.setText(kSeedCaption, juce::dontSendNotification);
    seedCaption.setColour(juce::Label::textColourId, GarvoColours::textMuted);
    for (const auto id :
         {juce::TextEditor::outlineColourId, juce::TextEditor::focusedOutlineColourId, juce::TextEditor::textColourId})
        seedField.removeColour(id);
    // With the overrides removed, findColour returns the look-and-feel colour.
    seedField.applyColourToAllText(seedField.findColour(juce::TextEditor::textColourId));
}

void PatternControls::leaveSeedField()
{
    // Back to the editor, where Ctrl+Z undoes the groove rather than the typing.
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        editor->grabKeyboardFocus();
    else
        seedField.giveAwayKeyboardFocus();
    // Forces the following refresh to show the seed in force.
    shownSeed.reset();
    refresh();
}

void PatternControls::undo()
{
    // onGrooveChanged runs only when the processor reports that something was undone.
    if (processor.undo())
        grooveChanged();
}

void PatternControls::redo()
{
    if (processor.redo())
        grooveChanged();
}

void PatternControls::grooveChanged()
{
    shownSeed.reset();
    refresh();
    if (onGrooveChanged)
        onGrooveChanged();
}
