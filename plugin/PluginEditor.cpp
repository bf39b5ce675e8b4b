#include "plugin/PluginEditor.h"

#include "export/ExportActions.h"
#include "plugin/AccessibleText.h"
#include "plugin/HostKeyboard.h"
#include "plugin/ParameterIds.h"
#include "plugin/PluginProcessor.h"
#include "rhythm/GenreDNA.h"

#include <algorithm>
#include <cmath>

namespace
{
namespace id = garvo::paramId;

constexpr std::array<const char*, 5> kKnobParameters{id::density, id::swing, id::looseness, id::kitPitch, id::outGain};

} // namespace

GarvoRhythmEditor::GarvoRhythmEditor(GarvoRhythmProcessor& processorToEdit)
    : juce::AudioProcessorEditor(processorToEdit), processor(processorToEdit), laneGrid(processorToEdit),
      patternControls(processorToEdit)
{
    using namespace GarvoColours;
    setLookAndFeel(&lookAndFeel);

    // Everything below goes into the content, which the editor scales to its size.
    content.paintFace = [this](juce::Graphics& g) { paintContent(g); };
    content.layOut = [this] { layOutContent(); };
    addAndMakeVisible(content);

    for (const auto& name : garvo::genreNames())
        genreSelector.addItem(juce::String(juce::CharPointer_UTF8(name.c_str())), genreSelector.getNumItems() + 1);
    content.addAndMakeVisible(genreSelector);
    genreAttachment = std::make_unique<ComboBoxAttachment>(processor.getParameterTree(), id::genre, genreSelector);
    kitSelector.addItemList(
        juce::StringArray(garvo::kKitCharacterNames.data(), static_cast<int>(garvo::kKitCharacterNames.size())), 1);
    content.addAndMakeVisible(kitSelector);
    kitAttachment = std::make_unique<ComboBoxAttachment>(processor.getParameterTree(), id::kitCharacter, kitSelector);

    const auto setUpSelectorCaption = [this](juce::Label& caption, const juce::String& text)
    {
        caption.setText(text, juce::dontSendNotification);
        caption.setColour(juce::Label::textColourId, textMuted);
        caption.setFont(GarvoLookAndFeel::brandFont(11.0f, true).withExtraKerningFactor(0.18f));
        content.addAndMakeVisible(caption);
    };
    setUpSelectorCaption(kitCaption, "KIT");

    for (size_t index = 0; index < knobs.size(); ++index)
        configureKnob(knobs[index], knobCaptions[index], kKnobCaptions[index]);
    for (size_t index = 0; index < knobs.size(); ++index)
    {
        knobAttachments[index] =
            std::make_unique<SliderAttachment>(processor.getParameterTree(), kKnobParameters[index], knobs[index]);
        // After the attachment, which gives the knob the parameter's plain numbers.
        knobs[index].textFromValueFunction = [index](double value)
        { return knobValueText(static_cast<int>(index), value); };
    }

    setUpSelectorCaption(genreCaption, "GENRE");

    content.addAndMakeVisible(laneGrid);
    content.addAndMakeVisible(morphPad);
    content.addAndMakeVisible(patternControls);
    morphPad.onChange = [this](float x, float y) { processor.setMorphPosition(x, y); };
    laneGrid.onDragOutFailure = [this](const garvo::ExportResult& result)
    { showExportStatus(describeExport(result, laneGrid.dragOutFolder)); };
    laneGrid.onGrooveChanged = [this] { patternControls.refresh(); };
    patternControls.onGrooveChanged = [this] { laneGrid.refreshIfChanged(); };

    const std::array<std::pair<juce::TextButton*, std::function<void()>>, 6> actions{{
        {&playButton, [this] { togglePlay(); }},
        {&regenerateButton, [this] { regenerate(); }},
        {&exportMidiButton, [this] { exportMidiClicked(); }},
        {&exportAudioButton, [this] { exportAudioClicked(); }},
        {&exportKitButton, [this] { exportKitClicked(); }},
        {&dragFormatButton, [this] { toggleDragFormat(); }},
    }};
    for (const auto& [button, action] : actions)
    {
        content.addAndMakeVisible(*button);
        button->onClick = action;
    }

    // The switches (AUDIO, LOOP) show their state lit while on.
    for (auto* button : {&audioButton, &loopButton})
    {
        button->setClickingTogglesState(true);
        button->setColour(juce::TextButton::buttonColourId, panel);
        button->setColour(juce::TextButton::buttonOnColourId, accentDeep);
        button->setColour(juce::TextButton::textColourOffId, textMuted);
        button->setColour(juce::TextButton::textColourOnId, textWarm);
        content.addAndMakeVisible(*button);
    }
    audioAttachment = std::make_unique<ButtonAttachment>(processor.getParameterTree(), id::audioOn, audioButton);
    // The attachment also clicks the button when the parameter changes elsewhere (automation,
    // a restored state), so the text always follows the parameter.
    audioButton.onClick = [this] { updateAudioButtonText(); };
    updateAudioButtonText();

    // The audio exports' render mode.
    loopButton.setToggleState(processor.areExportsLoops(), juce::dontSendNotification);
    loopButton.onClick = [this] { processor.setExportsAreLoops(loopButton.getToggleState()); };

    zoomSelector.onZoomChosen = [this](double zoom) { setZoom(zoom); };
    content.addAndMakeVisible(zoomSelector);

    content.addChildComponent(libraryMessage);
    libraryMessage.update(processor);

    content.setBounds(0, 0, kInitialWidth, kInitialHeight);

    setUpTooltips();
    setWantsKeyboardFocus(true);
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        garvo::leaveKeyboardWithHost(*this);
    // The window's picture is kept between paints: the 50 ms tick repaints only what changed (the
    // playhead's columns, a new pattern's grid), and a window uncovered or moved costs one copy.
    setBufferedToImage(true);
    // Opens at the zoom it was last shown at; the limits below then keep that size.
    setZoom(garvo::editorScale::zoomIn(processor.getParameterTree().state));
    setResizable(true, true);
    getConstrainer()->setFixedAspectRatio(static_cast<double>(kInitialWidth) / kInitialHeight);
    setResizeLimits(kMinWidth, kMinHeight, kMaxWidth, kMaxHeight);
    startTimer(kTimerIntervalMs);
}

GarvoRhythmEditor::~GarvoRhythmEditor()
{
    stopTimer();
    for (auto& knob : knobs)
        knob.setLookAndFeel(nullptr);
    setLookAndFeel(nullptr);
    // Attachments detach before any control they point at is destroyed.
    audioAttachment.reset();
    for (auto& attachment : knobAttachments)
        attachment.reset();
    kitAttachment.reset();
    genreAttachment.reset();
}

void GarvoRhythmEditor::configureKnob(juce::Slider& knob, juce::Label& caption, const juce::String& text)
{
    knob.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    knob.setVelocityBasedMode(false);
    knob.setSliderSnapsToMousePosition(false);
    knob.setRotaryParameters(juce::MathConstants<float>::pi * 1.2f, juce::MathConstants<float>::pi * 2.8f, true);
    knob.setRepaintsOnMouseActivity(true);
    knob.setMouseDragSensitivity(220);
    // The value, in the knob's unit, floats above it while it is dragged or hovered.
    knob.setPopupDisplayEnabled(true, true, &content, 1500);
    knob.setColour(juce::TooltipWindow::textColourId, GarvoColours::accent);
    knob.setLookAndFeel(&lookAndFeel);
    content.addAndMakeVisible(knob);

    caption.setText(text, juce::dontSendNotification);
    caption.setJustificationType(juce::Justification::centred);
    caption.setColour(juce::Label::textColourId, GarvoColours::textMuted);
    caption.setFont(GarvoLookAndFeel::brandFont(10.5f, true).withExtraKerningFactor(0.16f));
    content.addAndMakeVisible(caption);
}

void GarvoRhythmEditor::timerCallback()
{
    pointerPolls.update(PointerPolls::pointerIsOverAWindowOfOurs());
    pollProcessor();
    startTimer(nextTickDelayMs(processor.getPlayheadBeat(), processor.getPlayingTempo()));
}

int GarvoRhythmEditor::nextTickDelayMs(std::optional<double> playheadBeat, double beatsPerMinute) noexcept
{
    if (!playheadBeat.has_value() || !std::isfinite(*playheadBeat) || !(beatsPerMinute > 0.0))
        return kTimerIntervalMs;
    // The processor reports where its last audio block began, so the next step starts this long
    // after that reading at the latest; the margin lets the block that crosses it be processed.
    constexpr int marginMs = 2;
    constexpr int shortestMs = 5;
    const auto stepsIn = *playheadBeat * 4.0;
    const auto untilNextStepMs = (std::floor(stepsIn) + 1.0 - stepsIn) * 15000.0 / beatsPerMinute;
    return std::clamp(static_cast<int>(untilNextStepMs) + marginMs, shortestMs, kTimerIntervalMs);
}

void GarvoRhythmEditor::pollProcessor()
{
    // Only what changed is repainted: the whole grid for a new pattern, mute, variation or lock,
    // two step columns for a moving playhead, nothing at all while idle.
    laneGrid.refreshIfChanged();
    laneGrid.setPlayheadBeat(processor.getPlayheadBeat());
    patternControls.refresh();

    // Only the standalone window: inside a host the keyboard stays with the host. The desktop
    // hands the window the keyboard some time after it shows; until then a grab would go
    // nowhere, so it waits for that.
    if (const auto* peer = getPeer(); !keyboardFocusClaimed && isShowing() && peer != nullptr && peer->isFocused() &&
                                      processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
    {
        keyboardFocusClaimed = true;
        // The window itself may hold the focus; a control of the editor keeps it.
        if (const auto* focused = juce::Component::getCurrentlyFocusedComponent();
            focused == nullptr || (focused != this && !isParentOf(focused)))
            grabKeyboardFocus();
    }

    libraryMessage.update(processor);

    // A restored state may have changed the export mode.
    if (loopButton.getToggleState() != processor.areExportsLoops())
        loopButton.setToggleState(processor.areExportsLoops(), juce::dontSendNotification);

    if (exportStatus.text.isNotEmpty() && juce::Time::getMillisecondCounter() >= exportStatusExpiry)
    {
        exportStatus = {};
        content.repaint(statusLineArea());
    }
}

void GarvoRhythmEditor::togglePlay()
{
    const auto nowPlaying = processor.togglePlaying();
    playButton.setButtonText(nowPlaying ? "Stop" : "Play");
}

void GarvoRhythmEditor::regenerate()
{
    processor.regenerateWithNewSeed();
    grooveChanged();
}

void GarvoRhythmEditor::grooveChanged()
{
    laneGrid.refreshIfChanged();
    patternControls.refresh();
}

bool GarvoRhythmEditor::keyPressed(const juce::KeyPress& key)
{
    // Inside a host the space bar runs the host's transport, so it passes on.
    if (key == juce::KeyPress(juce::KeyPress::spaceKey) &&
        processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
    {
        togglePlay();
        return true;
    }
    const auto modifiers = key.getModifiers();
    if (!modifiers.isCommandDown() || modifiers.isAltDown())
        return false;
    // With Shift held some systems report the capital letter.
    const auto letter = juce::CharacterFunctions::toLowerCase(static_cast<juce::juce_wchar>(key.getKeyCode()));
    if (letter == 'z')
    {
        if (modifiers.isShiftDown())
            patternControls.redo();
        else
            patternControls.undo();
        return true;
    }
    if (letter == 'y' && !modifiers.isShiftDown())
    {
        patternControls.redo();
        return true;
    }
    return false;
}

juce::String GarvoRhythmEditor::knobValueText(int knob, double value)
{
    // Rounded before formatting, so a value just below zero never shows as "-0".
    const auto withSign = [](long long units, int decimals)
    {
        const auto number = decimals == 0 ? juce::String(units) : juce::String(static_cast<double>(units) / 10.0, 1);
        return units > 0 ? "+" + number : number;
    };
    switch (knob)
    {
    case 0: // density, 0 to 1
    case 2: // looseness, 0 to 1
        return juce::String(std::llround(value * 100.0)) + " %";
    case 1: // swing, 50 to 65 % of a pair of sixteenths
        return juce::String(static_cast<double>(std::llround(value * 10.0)) / 10.0, 1) + " %";
    case 3: // pitch, whole semitones
        return withSign(std::llround(value), 0) + " st";
    case 4: // output, dB
        return withSign(std::llround(value * 10.0), 1) + " dB";
    default:
        return juce::String(value, 2);
    }
}

void GarvoRhythmEditor::setUpTooltips()
{
    const std::array<const char*, 5> knobTips{
        "Density: how many hits the lanes get",
        "Swing: how late every second sixteenth falls",
        "Looseness: how far timing and velocity wander from the grid",
        "Pitch: transposes the whole kit, in semitones",
        "Output: the kit's level, in dB",
    };
    for (size_t index = 0; index < knobs.size(); ++index)
    {
        knobs[index].setTooltip(knobTips[index]);
        // A screen reader says "Density", then the value as the popup shows it ("60 %").
        knobs[index].setTitle(juce::String(knobTips[index]).upToFirstOccurrenceOf(":", false, false));
    }

    // The title names a control for screen readers; the tooltip becomes its description below.
    const auto describe = [](auto& control, const char* title, const char* tip)
    {
        control.setTitle(title);
        control.setTooltip(tip);
    };
    describe(genreSelector, "Genre", "The genre whose recipe makes the pattern; choosing one leaves the morph");
    describe(kitSelector, "Kit character", "Kit character: how long the sounds ring");
    describe(playButton, "Play or stop",
             "Play the pattern on its own clock, or stop it (inside a DAW the host's transport leads)");
    describe(regenerateButton, "Regenerate",
             "A new seed, so a new pattern from the same recipe; locked lanes stay (Ctrl+Z undoes)");
    describe(audioButton, "Audio on or off", "Silence the kit; the MIDI notes keep going out");
    describe(dragFormatButton, "Drag format",
             "What a lane dragged out of the window becomes: a MIDI file or a WAV file");
    describe(exportMidiButton, "Export MIDI", "Write the pattern as a MIDI file to the Desktop");
    describe(exportAudioButton, "Export Audio", "Render the pattern as a WAV file to the Desktop");
    describe(exportKitButton, "Export Kit",
             "Write the mix, the MIDI file and one WAV per lane into a folder on the Desktop");
    describe(loopButton, "Loop exports",
             "Export Audio, Export Kit and dragged WAV files as loops: exactly one loop long, with the sounds "
             "that ring past the end wrapped to the start, and tempo and loop points for samplers");
    describe(morphPad, "Groove morph pad", "Drag the puck to blend the four corner genres");
    garvo::describeControlsFromTooltips(*this);
}

GarvoRhythmEditor::ExportStatus GarvoRhythmEditor::describeExport(const garvo::ExportResult& result,
                                                                  const juce::File& destination)
{
    if (!result.failures.empty())
    {
        const auto& first = result.failures.front();
        auto text = "Could not write " + first.file.getFileName() + ": " + first.reason;
        if (result.failures.size() > 1)
            text << " (and " << static_cast<int>(result.failures.size() - 1) << " more)";
        return {text, true};
    }
    if (result.written.empty())
        return {"Nothing to export", false};
    if (result.written.size() == 1)
        return {"Saved " + result.written.front().getFileName() + " to " +
                    result.written.front().getParentDirectory().getFileName(),
                false};
    return {"Saved " + juce::String(static_cast<int>(result.written.size())) + " files to " +
                result.folder.getFileName() + " on " + destination.getFileName(),
            false};
}

void GarvoRhythmEditor::showExportStatus(const ExportStatus& status)
{
    exportStatus = status;
    exportStatusExpiry =
        juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(std::max(exportStatusDurationMs, 0));
    content.repaint(statusLineArea());
}

void GarvoRhythmEditor::exportMidiClicked()
{
    showExportStatus(describeExport(garvo::exportMidi(exportFolder, *processor.currentPattern()), exportFolder));
}

void GarvoRhythmEditor::exportAudioClicked()
{
    showExportStatus(describeExport(garvo::exportAudio(exportFolder, *processor.currentPattern(),
                                                       processor.liveKitSnapshot(), processor.exportRenderMode()),
                                    exportFolder));
}

void GarvoRhythmEditor::exportKitClicked()
{
    const auto result = garvo::exportKit(exportFolder, *processor.currentPattern(), processor.liveKitSnapshot(),
                                         processor.exportRenderMode());
    showExportStatus(describeExport(result, exportFolder));
    if (result.folder.isDirectory() && revealFolder)
        revealFolder(result.folder);
}

void GarvoRhythmEditor::toggleDragFormat()
{
    laneGrid.dragAsWav = !laneGrid.dragAsWav;
    dragFormatButton.setButtonText(garvo::dragFormatButtonText(laneGrid.dragAsWav));
}

void GarvoRhythmEditor::updateAudioButtonText()
{
    audioButton.setButtonText(audioButton.getToggleState() ? "AUDIO ON" : "AUDIO OFF");
}
