/*
 * Decides and shows a one-line warning label from four facts about the processor: whether it is
 * standalone, whether audio is running, whether the kit holds kits and whether the library search
 * finds a folder. update gathers these facts, passes them to kindFor to pick the kind and to
 * textFor to get the wording, then hides the label when the kind is none.
 */
#include "plugin/LibraryNotice.h"

#include "kit/DrumLibrary.h"
#include "plugin/GarvoLookAndFeel.h"
#include "plugin/PluginProcessor.h"

namespace
{
constexpr const char* kWebAddress = "garvo-audio.example";
} // namespace

LibraryNotice::Kind LibraryNotice::kindFor(const Facts& facts) noexcept
{
    // The library counts as missing only when it is neither loaded nor found, and that case wins
    // over missing audio. For example, in the standalone app with no device and no folder found,
    // the result is libraryMissing rather than noAudioOutput.
    if (!facts.libraryLoaded && !facts.libraryFound)
        return Kind::libraryMissing;
    // A library is there (or loads as soon as audio starts); what may be missing is the audio.
    return facts.standalone && !facts.audioRunning ? Kind::noAudioOutput : Kind::none;
}

juce::String LibraryNotice::textFor(Kind kind)
{
    switch (kind)
    {
    case Kind::libraryMissing:
        return juce::String("Drum library not found. Please reinstall GARVO RHYTHM from ") + kWebAddress +
               " so the built-in sounds load.";
    case Kind::noAudioOutput:
        return "No audio output is open, so nothing sounds. Choose one under \"Options\" at the top left of the "
               "window.";
    case Kind::none:
        break;
    }
    return {};
}

LibraryNotice::LibraryNotice()
{
    setJustificationType(juce::Justification::centred);
    setFont(GarvoLookAndFeel::brandFont(13.0f, true));
    setColour(juce::Label::textColourId, juce::Colours::white);
    setColour(juce::Label::backgroundColourId, juce::Colour(0xffb03030));
    setVisible(false);
}

void LibraryNotice::update(GarvoRhythmProcessor& processor)
{
    const auto standalone = processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
    const auto audioRunning = processor.isPreparedToPlay();
    // loadTried is set before the call, so the load is tried at most once per notice even if it
    // leaves the kit empty.
    if (standalone && !audioRunning && !loadTried)
    {
        // No device means no prepareToPlay, which is where the library normally loads.
        loadTried = true;
        processor.loadLibraryWithoutAudio();
    }
    const auto libraryLoaded = processor.getKit().hasKits();
    const std::pair state{audioRunning, libraryLoaded};
    // Only the audio and load state are compared, so the disk search below runs only after one of
    // those two changes.
    if (decidedFor == state)
        return;
    decidedFor = state;

    const Facts facts{standalone, audioRunning, libraryLoaded,
                      libraryLoaded || garvo::findDrumTreeDir() != juce::File()};
    kind = kindFor(facts);
    setText(textFor(kind), juce::dontSendNotification);
    setVisible(kind != Kind::none);
}
