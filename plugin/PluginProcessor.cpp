#include "plugin/PluginProcessor.h"

#include "export/MidiFileWriter.h"
#include "kit/DrumLibrary.h"
#include "kit/TriggeredRender.h"
#include "kit/UserSample.h"
#include "plugin/ParameterIds.h"
#include "plugin/ParameterLayout.h"
#include "plugin/PluginEditor.h"
#include "rhythm/GenreDNA.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
namespace id = garvo::paramId;

// How often the message thread looks for work that other threads left for it: often while the
// transport runs, where host automation on the audio thread must reach the pattern soon, and
// seldom while it stands, where a state restored on a host thread is all that may be waiting and
// every wakeup costs an idle session CPU time.
constexpr int kMessageThreadPollMs = 15;
constexpr int kIdleMessageThreadPollMs = 100;

float decibelsToGain(float decibels) noexcept
{
    return std::pow(10.0f, decibels * 0.05f);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout GarvoRhythmProcessor::createParameterLayout()
{
    return garvo::parameters::createLayout();
}

// The main "Output" carries the whole kit; the group outputs after it are off until a host turns
// them on.
juce::AudioProcessor::BusesProperties GarvoRhythmProcessor::kitOutputBuses()
{
    auto buses = BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true);
    for (const auto* name : garvo::kOutputGroupNames)
        buses = buses.withOutput(name, juce::AudioChannelSet::stereo(), false);
    return buses;
}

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
    startTimer(kMessageThreadPollMs);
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

bool GarvoRhythmProcessor::isBusesLayoutSupported(const BusesLayout& layout) const
{
    const auto monoOrStereo = [](const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::stereo() || set == juce::AudioChannelSet::mono(); };
    if (layout.outputBuses.isEmpty() || layout.outputBuses.size() > 1 + garvo::kNumOutputGroups ||
        !monoOrStereo(layout.outputBuses.getReference(0)))
        return false;
    return std::all_of(layout.outputBuses.begin() + 1, layout.outputBuses.end(),
                       [&](const juce::AudioChannelSet& set) { return set.isDisabled() || monoOrStereo(set); });
}

float GarvoRhythmProcessor::rawParameter(const char* parameterId) const noexcept
{
    const auto* value = apvts.getRawParameterValue(parameterId);
    return value != nullptr ? value->load() : 0.0f;
}

void GarvoRhythmProcessor::setPlainParameterValue(const char* parameterId, float plainValue)
{
    if (auto* parameter = apvts.getParameter(parameterId))
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
}

void GarvoRhythmProcessor::setGenerationParameters(const garvo::GenerationSettings& settings)
{
    setPlainParameterValue(id::genre, static_cast<float>(settings.genreIndex));
    setPlainParameterValue(id::seed, static_cast<float>(settings.seed));
    setPlainParameterValue(id::density, settings.density);
    setPlainParameterValue(id::swing, settings.swing);
    setPlainParameterValue(id::looseness, settings.looseness);
    setPlainParameterValue(id::bars, static_cast<float>(settings.bars));
}

float GarvoRhythmProcessor::currentDecayScale() const noexcept
{
    return garvo::decayScaleForKitCharacter(values.kitCharacter->load());
}

float GarvoRhythmProcessor::currentKitPitch() const noexcept
{
    return std::clamp(values.kitPitch->load(), -garvo::kMaxKitPitchSemitones, garvo::kMaxKitPitchSemitones);
}

garvo::GenerationSettings GarvoRhythmProcessor::currentGenerationSettings() const
{
    garvo::GenerationSettings settings;
    settings.genreIndex = static_cast<int>(values.genre->load());
    settings.seed = std::max(1, static_cast<int>(values.seed->load()));
    settings.density = values.density->load();
    settings.swing = values.swing->load();
    settings.looseness = values.looseness->load();
    settings.bars = std::max(1, static_cast<int>(values.bars->load()));
    return settings;
}

garvo::MorphState GarvoRhythmProcessor::currentMorphState() const
{
    return {morphActive.load(), morphX, morphY};
}

std::shared_ptr<const garvo::Pattern> GarvoRhythmProcessor::currentPattern() const
{
    static const auto none = std::make_shared<const garvo::Pattern>();
    const auto published = patternSlot.latest();
    if (published == nullptr)
        return none;
    return {published, &published->pattern};
}

garvo::Pattern GarvoRhythmProcessor::getCurrentPatternCopy() const
{
    return *currentPattern();
}

bool GarvoRhythmProcessor::isOnMessageThread() const noexcept
{
    const auto known = messageThreadId.load();
    return known != nullptr && known == juce::Thread::getCurrentThreadId();
}

void GarvoRhythmProcessor::regeneratePattern()
{
    JUCE_ASSERT_MESSAGE_THREAD
    regenerationRequested = false;
    buildAndPublishPattern();
}

void GarvoRhythmProcessor::regenerateOnThisThread()
{
    if (isOnMessageThread())
    {
        applyRestoredGroove();
        regeneratePattern();
        return;
    }
    const std::scoped_lock lock(regenerationLock);
    applyRestoredGroove();
    regenerationRequested = false;
    buildAndPublishPattern();
}

void GarvoRhythmProcessor::buildAndPublishPattern()
{
    const std::scoped_lock lock(regenerationLock);
    auto fresh = garvo::buildShapedPattern(currentGenerationSettings(), currentMorphState(), grooveShape);
    publishPattern(std::move(fresh.pattern));
    {
        const std::scoped_lock savedLock(grooveExchangeLock);
        savedGrooveShape = grooveShape;
    }
    requestedKitFolder = juce::String(garvo::kitFolderForGenre(fresh.kitGenre));
    kit.selectKitByName(requestedKitFolder);
}

void GarvoRhythmProcessor::publishPattern(garvo::Pattern&& fresh)
{
    patternSlot.publish(std::make_shared<const garvo::PlaybackPattern>(garvo::makePlaybackPattern(std::move(fresh))));
}

void GarvoRhythmProcessor::requestRegeneration()
{
    if (isOnMessageThread())
    {
        regeneratePattern();
        return;
    }
    regenerationRequested = true;
}

std::vector<unsigned char> GarvoRhythmProcessor::exportFullKitMidi() const
{
    return garvo::fullKitMidiBytes(*currentPattern());
}

std::vector<unsigned char> GarvoRhythmProcessor::exportElementMidi(garvo::Element element) const
{
    return garvo::elementMidiBytes(*currentPattern(), element);
}

garvo::KitSnapshot GarvoRhythmProcessor::liveKitSnapshot() const
{
    const std::scoped_lock lock(regenerationLock);
    garvo::KitSnapshot snapshot;
    // The name of the kit that plays, so the export's own library load selects the same one.
    if (const auto library = kit.library(); !library->kitNames.empty())
    {
        const int last = static_cast<int>(library->kitNames.size()) - 1;
        snapshot.kitFolder = library->kitNames[static_cast<std::size_t>(std::clamp(kit.currentKit.load(), 0, last))];
    }
    else
        snapshot.kitFolder = requestedKitFolder;
    for (int index = 0; index < garvo::kNumElements; ++index)
    {
        const auto slot = static_cast<std::size_t>(index);
        snapshot.variations[slot] = kit.variations[slot].load();
        snapshot.userPads[slot] = kit.getUserPad(garvo::elementFromIndex(index));
    }
    snapshot.decayScale = currentDecayScale();
    snapshot.pitchSemitones = currentKitPitch();
    return snapshot;
}

void GarvoRhythmProcessor::setMorphPosition(float x, float y)
{
    morphX = std::clamp(x, 0.0f, 1.0f);
    morphY = std::clamp(y, 0.0f, 1.0f);
    morphActive = true;
    triggerAsyncUpdate();
}

bool GarvoRhythmProcessor::togglePlaying()
{
    // The audio thread advances the position with a compare-and-swap, so this reset is never
    // overwritten by a block that read the old position.
    const auto nowPlaying = !playing.load();
    if (nowPlaying)
        internalPpq = 0.0;
    playing = nowPlaying;
    return nowPlaying;
}

void GarvoRhythmProcessor::parameterChanged(const juce::String& parameterID, float)
{
    if (parameterID == id::genre)
        morphActive = false;
    // Host automation arrives here on the audio thread inside the host's process call, and state
    // restores on threads of the host's choosing: those only leave a note for the message
    // thread's timer. Bursts of changes coalesce into one regeneration either way.
    if (isOnMessageThread())
        triggerAsyncUpdate();
    else
        regenerationRequested = true;
}

void GarvoRhythmProcessor::loadUserSampleFile(garvo::Element element, const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto index = garvo::elementIndex(element);
    if (index < 0 || index >= garvo::kNumElements)
        return;
    if (auto pad = garvo::decodeUserSampleFile(file))
        kit.setUserPad(element, std::move(pad));
}

void GarvoRhythmProcessor::handleAsyncUpdate()
{
    messageThreadId = juce::Thread::getCurrentThreadId();
    regenerationRequested = true;
    runPendingMessageThreadWork();
}

void GarvoRhythmProcessor::timerCallback()
{
    messageThreadId = juce::Thread::getCurrentThreadId();
    runPendingMessageThreadWork();
    if (const auto interval = getPlayheadBeat().has_value() ? kMessageThreadPollMs : kIdleMessageThreadPollMs;
        getTimerInterval() != interval)
        startTimer(interval);
}

void GarvoRhythmProcessor::runPendingMessageThreadWork()
{
    JUCE_ASSERT_MESSAGE_THREAD
    applyRestoredGroove();
    if (libraryLoadRequested.exchange(false))
    {
        loadLibraryOnce();
        regenerationRequested = true;
    }
    if (regenerationRequested.exchange(false))
        regeneratePattern();
    patternSlot.collect();
    kit.releaseRetiredUserPads();
}

void GarvoRhythmProcessor::loadLibraryOnce()
{
    const std::scoped_lock lock(libraryLoadLock);
    if (!kit.hasKits())
        kit.loadGenreDrumTree(garvo::findDrumTreeDir());
}

void GarvoRhythmProcessor::loadLibraryWithoutAudio()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (kit.hasKits())
        return;
    loadLibraryOnce();
    // The regeneration selects the genre's kit, as the one at the end of prepareToPlay does.
    if (kit.hasKits())
        regenerateOnThisThread();
}

void GarvoRhythmProcessor::afterStateRestored()
{
    // A restored state plays the saved genre's pattern, never a morph the instance was in.
    morphActive = false;
    regenerateOnThisThread();
}

void GarvoRhythmProcessor::restoreGroove(garvo::GrooveShape shape, const garvo::state::PlaybackOptions& options)
{
    patternEnabled = options.patternEnabled;
    groupOutputsSwitch = options.groupOutputs;
    loopExports = options.loopExports;
    const std::scoped_lock lock(grooveExchangeLock);
    restoredGrooveShape = std::move(shape);
}

void GarvoRhythmProcessor::applyRestoredGroove()
{
    std::optional<garvo::GrooveShape> restored;
    {
        const std::scoped_lock lock(grooveExchangeLock);
        restored.swap(restoredGrooveShape);
    }
    if (!restored)
        return;
    const std::scoped_lock lock(regenerationLock);
    grooveShape = std::move(*restored);
    // The history belonged to the groove the state replaced.
    history.clear();
}

garvo::GrooveShape GarvoRhythmProcessor::grooveShapeForSaving() const
{
    const std::scoped_lock lock(grooveExchangeLock);
    return savedGrooveShape;
}

void GarvoRhythmProcessor::prepareToPlay(double newSampleRate, int)
{
    // The host has stopped the audio thread for this call, so its state may be reset here.
    sampleRate = newSampleRate;
    kit.sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    kit.allNotesOff();
    transportResetRequested = true;
    const auto rate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    outputGain.reset(static_cast<int>(std::floor(rate * 0.02)));
    outputGain.setCurrentAndTargetValue(decibelsToGain(values.outGain->load()));

    // Hosts may prepare from a thread of their own while the message thread works on this
    // instance: the library arrives as a published snapshot and the regeneration is serialised
    // with the message thread's, so both can happen right here.
    if (juce::MessageManager::existsAndIsCurrentThread())
        messageThreadId = juce::Thread::getCurrentThreadId();
    loadLibraryOnce();
    regenerateOnThisThread();
    preparedToPlay = true;
}

std::optional<double> GarvoRhythmProcessor::getPlayheadBeat() const noexcept
{
    const auto beat = playheadBeat.load(std::memory_order_relaxed);
    return beat >= 0.0 ? std::optional<double>(beat) : std::nullopt;
}

double GarvoRhythmProcessor::getPlayingTempo() const noexcept
{
    if (const auto host = hostTempo.load(std::memory_order_relaxed); host > 0.0)
        return host;
    return currentPattern()->tempo > 0.0 ? currentPattern()->tempo : 120.0;
}

std::optional<GarvoRhythmProcessor::TransportWindowInfo>
GarvoRhythmProcessor::findTransportWindow(int numSamples, double patternTempo) noexcept
{
    // Hosts that report a position only now and then, or a sample position without a beat
    // position (LV2 hosts through JUCE's wrapper, Ardour's VST3 host), are followed between reports.
    juce::Optional<juce::AudioPlayHead::PositionInfo> position;
    if (auto* head = getPlayHead())
        position = head->getPosition();
    if (const auto host = hostTransport.update(position, numSamples, sampleRate.load()))
        return TransportWindowInfo{host->ppq, host->bpm, false};

    if (playing.load())
        // The own transport runs at the pattern's tempo, so what plays is what the exports write.
        return TransportWindowInfo{internalPpq.load(), patternTempo, true};
    return std::nullopt;
}

void GarvoRhythmProcessor::schedulePatternHits(const garvo::PlaybackPattern* playback, int numSamples,
                                               juce::MidiBuffer& midi) noexcept
{
    const auto send = [&midi](int sampleOffset, int status, int note, int velocity)
    {
        const juce::uint8 message[3]{static_cast<juce::uint8>(status), static_cast<juce::uint8>(note),
                                     static_cast<juce::uint8>(velocity)};
        midi.addEvent(message, 3, sampleOffset);
    };

    const auto window = findTransportWindow(numSamples, playback != nullptr ? playback->tempo : 120.0);
    const auto rate = sampleRate.load();
    const auto beatsPerSample = window.has_value() && rate > 0.0 ? window->tempo / (rate * 60.0) : 0.0;
    hostTempo.store(window.has_value() && !window->ownTransport ? window->tempo : 0.0, std::memory_order_relaxed);
    if (!(beatsPerSample > 0.0))
    {
        playheadBeat.store(-1.0, std::memory_order_relaxed);
        // Stopped: whatever still sounds ends now, and the next start begins afresh.
        noteOffs.releaseAll(0, send);
        scheduler.stop();
        noteOffs.endBlock(numSamples, send);
        return;
    }

    if (playback != nullptr)
    {
        auto inLoop = std::fmod(window->startBeat, playback->loopBeats);
        playheadBeat.store(inLoop < 0.0 ? inLoop + playback->loopBeats : inLoop, std::memory_order_relaxed);
        const auto offsetTempo = window->ownTransport ? playback->tempo : window->tempo;
        const auto due = scheduler.collect(*playback, {window->startBeat, beatsPerSample, numSamples}, offsetTempo);

        // The kit plays at most this many hits per block, the first unmuted ones in pattern order;
        // every hit is sent as MIDI, muted lanes included.
        for (auto& hit : due)
        {
            const auto& source = playback->hits[static_cast<std::size_t>(hit.hitIndex)];
            const auto isMuted = source.muteSlot >= 0 &&
                                 muted[static_cast<std::size_t>(source.muteSlot)].load(std::memory_order_relaxed);
            hit.triggersKit = !isMuted && numTriggers < static_cast<int>(triggers.size());
            if (hit.triggersKit)
                ++numTriggers;
        }
        garvo::BlockScheduler::sortByTime(due);

        // 0.04 beats: 20 ms at 120 beats per minute.
        const auto noteLength = std::max(1, static_cast<int>(0.04 / beatsPerSample));
        int trigger = 0;
        for (const auto& hit : due)
        {
            const auto& source = playback->hits[static_cast<std::size_t>(hit.hitIndex)];
            noteOffs.noteOn(source.midiChannel, source.midiNote, source.midiVelocity, hit.sampleOffset, noteLength,
                            send);
            if (hit.triggersKit)
                triggers[static_cast<std::size_t>(trigger++)] = {hit.sampleOffset, source.element, source.hit.note,
                                                                 source.gain};
        }
    }
    noteOffs.endBlock(numSamples, send);

    if (window->ownTransport)
    {
        // A compare-and-swap, so a restart from the message thread in the meantime wins.
        auto expected = window->startBeat;
        internalPpq.compare_exchange_strong(expected, window->startBeat + numSamples * beatsPerSample);
    }
}

void GarvoRhythmProcessor::collectIncomingTriggers(const juce::MidiBuffer& midi, int numSamples) noexcept
{
    numIncomingTriggers = 0;
    for (const auto metadata : midi)
    {
        if (metadata.numBytes < 3 || numIncomingTriggers == static_cast<int>(incomingTriggers.size()))
            continue;
        const auto* data = metadata.data;
        const auto status = data[0] & 0xf0;
        const auto channel = data[0] & 0x0f;
        const auto note = static_cast<int>(data[1] & 0x7f);
        const auto velocity = static_cast<int>(data[2] & 0x7f);
        if (status != 0x90 || velocity == 0)
            continue;
        // The drum channel plays each element at its General MIDI note; the channel after it plays
        // the log drum at any note, tuned like the generated log-drum hits.
        std::optional<garvo::Element> element;
        if (channel == garvo::kLiveDrumChannel)
            element = garvo::elementForDrumNote(note);
        else if (channel == garvo::kLiveDrumChannel + garvo::midiChannelOffsetFor(garvo::Element::Log_Drum))
            element = garvo::Element::Log_Drum;
        if (!element || muted[static_cast<std::size_t>(garvo::elementIndex(*element))].load(std::memory_order_relaxed))
            continue;
        incomingTriggers[static_cast<std::size_t>(numIncomingTriggers++)] = {
            std::clamp(metadata.samplePosition, 0, std::max(0, numSamples - 1)), *element, note,
            static_cast<float>(velocity) / 127.0f};
    }
}

std::optional<juce::AudioBuffer<float>> GarvoRhythmProcessor::outputView(juce::AudioBuffer<float>& buffer,
                                                                         int bus) const noexcept
{
    if (bus >= getBusCount(false))
        return std::nullopt;
    const auto numChannels = getChannelCountOfBus(false, bus);
    const auto first = getChannelIndexInProcessBlockBuffer(false, bus, 0);
    if (numChannels == 0 || first < 0 || first + numChannels > buffer.getNumChannels())
        return std::nullopt;
    return juce::AudioBuffer<float>(buffer.getArrayOfWritePointers() + first, numChannels, buffer.getNumSamples());
}

void GarvoRhythmProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto numSamples = buffer.getNumSamples();
    buffer.clear();

    if (transportResetRequested.exchange(false))
    {
        hostTransport.reset();
        scheduler.stop();
    }

    kit.decayScale = currentDecayScale();
    kit.pitchSemitones = currentKitPitch();
    const auto audioOn = values.audioOn->load() > 0.5f;

    numTriggers = 0;
    collectIncomingTriggers(midi, numSamples);
    if (numSamples > 0)
    {
        const PatternSlot::ReadScope published(patternSlot);
        schedulePatternHits(patternEnabled.load() ? published.get() : nullptr, numSamples, midi);
    }
    if (numIncomingTriggers > 0)
    {
        // Notes played into the kit join the pattern's hits, which keep the first claim on the
        // trigger table; the kit needs them in time order.
        for (int k = 0; k < numIncomingTriggers && numTriggers < static_cast<int>(triggers.size()); ++k)
            triggers[static_cast<std::size_t>(numTriggers++)] = incomingTriggers[static_cast<std::size_t>(k)];
        std::sort(triggers.begin(), triggers.begin() + numTriggers,
                  [](const garvo::KitTrigger& a, const garvo::KitTrigger& b)
                  { return a.sampleOffset < b.sampleOffset; });
    }

    if (audioOn)
    {
        // Views of the host's buffer, one per output; they refer to its channels and allocate
        // nothing. A buffer too small for the layout gets the whole kit in what it has.
        auto mainView = outputView(buffer, 0);
        std::array<std::optional<juce::AudioBuffer<float>>, garvo::kNumOutputGroups> groupViews;
        garvo::KitOutputs outputs{mainView.has_value() ? &*mainView : &buffer, {}};
        // Hosts that cannot turn outputs on (LV2) leave it to the switch in the editor.
        const auto connected = !groupOutputsNeedASwitch() || groupOutputsSwitch.load(std::memory_order_relaxed)
                                   ? connectedGroupOutputs.load(std::memory_order_relaxed)
                                   : 0u;
        for (int group = 0; group < garvo::kNumOutputGroups && mainView.has_value(); ++group)
        {
            const auto index = static_cast<std::size_t>(group);
            if ((connected & (1u << group)) == 0)
                continue;
            groupViews[index] = outputView(buffer, group + 1);
            if (groupViews[index].has_value())
                outputs.groups[index] = &*groupViews[index];
        }
        garvo::renderTriggered(kit, outputs, std::span(triggers.data(), static_cast<std::size_t>(numTriggers)),
                               numSamples);
    }
    else
        kit.allNotesOff();

    outputGain.setTargetValue(decibelsToGain(values.outGain->load()));
    if (outputGain.isSmoothing())
    {
        for (int sample = 0; sample < numSamples; ++sample)
        {
            const auto gain = outputGain.getNextValue();
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                buffer.setSample(channel, sample, buffer.getSample(channel, sample) * gain);
        }
    }
    else if (const auto gain = outputGain.getTargetValue(); gain != 1.0f)
    {
        buffer.applyGain(gain);
    }
}
