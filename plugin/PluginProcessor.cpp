#include "plugin/PluginProcessor.h"

#include "plugin/ParameterIds.h"
#include "plugin/PluginEditor.h"

namespace
{
namespace id = garvo::paramId;
} // namespace

GarvoRhythmProcessor::GarvoRhythmProcessor()
    : juce::AudioProcessor(kitOutputBuses()), apvts(*this, nullptr, "PARAMETERS", createParameterLayout())
{
    const auto valueOf = [this](const char* parameterId)
    {
        auto* value = apvts.getRawParameterValue(parameterId);
        jassert(value != nullptr);
        return value;
    };
    values = {valueOf(id::genre),     valueOf(id::seed),   valueOf(id::density),      valueOf(id::swing),
              valueOf(id::looseness), valueOf(id::bars),   valueOf(id::kitCharacter), valueOf(id::outGain),
              valueOf(id::kitPitch),  valueOf(id::audioOn)};

    if (juce::MessageManager::existsAndIsCurrentThread())
        messageThreadId = juce::Thread::getCurrentThreadId();
    for (const auto* parameterId : id::generation)
        apvts.addParameterListener(parameterId, this);
    // Nothing else can reach this instance yet, so whatever thread constructs it builds the first
    // pattern.
    buildAndPublishPattern();
    startPollingForWork();
}

GarvoRhythmProcessor::~GarvoRhythmProcessor()
{
    for (const auto* parameterId : id::generation)
        apvts.removeParameterListener(parameterId, this);

    // A timer tick or an update may be running on the message thread right now. Stopping them
    // from the message thread itself guarantees that none is, and that none will start.
    const auto stopMessageThreadWork = [this]
    {
        stopTimer();
        cancelPendingUpdate();
        // The parameter tree flushes its values into its state on a timer of its own, which would
        // otherwise run into the tree while this thread destroys it. Its timer base is private,
        // and only a C-style cast may name a private base.
        ((juce::Timer&)apvts).stopTimer();
    };
    // A thread that holds the message manager's lock (JUCE's VST3 wrapper releases instances under
    // it) has the message thread parked, so nothing of ours can be running there; waiting for the
    // message thread would wait for ever.
    auto* const messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->currentThreadHasLockedMessageManager())
        stopMessageThreadWork();
    else
        messageManager->callFunctionOnMessageThread(
            [](void* context) -> void*
            {
                (*static_cast<decltype(stopMessageThreadWork)*>(context))();
                return nullptr;
            },
            const_cast<void*>(static_cast<const void*>(&stopMessageThreadWork)));
}

const juce::String GarvoRhythmProcessor::getName() const
{
    return "GARVO RHYTHM";
}
double GarvoRhythmProcessor::getTailLengthSeconds() const
{
    return 0.0;
}
bool GarvoRhythmProcessor::acceptsMidi() const
{
    return true;
}
bool GarvoRhythmProcessor::producesMidi() const
{
    return true;
}
bool GarvoRhythmProcessor::isMidiEffect() const
{
    return false;
}
bool GarvoRhythmProcessor::hasEditor() const
{
    return true;
}
int GarvoRhythmProcessor::getNumPrograms()
{
    return 1;
}
int GarvoRhythmProcessor::getCurrentProgram()
{
    return 0;
}
void GarvoRhythmProcessor::setCurrentProgram(int) {}
const juce::String GarvoRhythmProcessor::getProgramName(int)
{
    return "Default";
}
void GarvoRhythmProcessor::changeProgramName(int, const juce::String&) {}
void GarvoRhythmProcessor::releaseResources()
{
    preparedToPlay = false;
}

juce::AudioProcessorEditor* GarvoRhythmProcessor::createEditor()
{
    return new GarvoRhythmEditor(*this);
}

void GarvoRhythmProcessor::prepareToPlay(double newSampleRate, int)
{
    // The host has stopped the audio thread for this call, so its state may be reset here.
    player.prepare(newSampleRate);
    kit.setSampleRate(newSampleRate > 0.0 ? newSampleRate : 44100.0);
    kit.allNotesOff();
    resetOutputGain(newSampleRate > 0.0 ? newSampleRate : 44100.0);

    // Hosts may prepare from a thread of their own while the message thread works on this
    // instance: the library arrives as a published snapshot and the regeneration is serialised
    // with the message thread's, so both can happen right here.
    if (juce::MessageManager::existsAndIsCurrentThread())
        messageThreadId = juce::Thread::getCurrentThreadId();
    loadLibraryOnce();
    regenerateOnThisThread();
    preparedToPlay = true;
}

void GarvoRhythmProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto numSamples = buffer.getNumSamples();
    buffer.clear();

    kit.setDecayScale(currentDecayScale());
    kit.setPitchSemitones(currentKitPitch());
    const auto audioOn = values.audioOn->load() > 0.5f;

    player.beginBlock(midi, numSamples);
    if (numSamples > 0)
    {
        const PatternSlot::ReadScope published(patternSlot);
        player.playPattern(patternEnabled.load() ? published.get() : nullptr, getPlayHead(), numSamples, midi);
    }
    const auto triggers = player.finishBlock();

    if (audioOn)
        renderKit(buffer, triggers);
    else
        kit.allNotesOff();
    applyOutputGain(buffer);
}

bool GarvoRhythmProcessor::togglePlaying()
{
    const auto nowPlaying = !playing.load();
    if (nowPlaying)
        player.restartOwnTransport();
    playing = nowPlaying;
    return nowPlaying;
}

double GarvoRhythmProcessor::getPlayingTempo() const noexcept
{
    if (const auto host = player.hostTempo(); host > 0.0)
        return host;
    return currentPattern()->tempo > 0.0 ? currentPattern()->tempo : 120.0;
}
