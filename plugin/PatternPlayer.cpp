#include "plugin/PatternPlayer.h"

#include <algorithm>
#include <cmath>

namespace garvo
{
void PatternPlayer::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    transportResetRequested = true;
}

std::optional<double> PatternPlayer::playheadBeat() const noexcept
{
    const auto beat = playheadPosition.load(std::memory_order_relaxed);
    return beat >= 0.0 ? std::optional<double>(beat) : std::nullopt;
}

std::optional<PatternPlayer::TransportWindow>
PatternPlayer::findTransportWindow(juce::AudioPlayHead* playHead, int numSamples, double patternTempo) noexcept
{
    // Hosts that report a position only now and then, or a sample position without a beat
    // position (LV2 hosts through JUCE's wrapper, Ardour's VST3 host), are followed between reports.
    juce::Optional<juce::AudioPlayHead::PositionInfo> position;
    if (playHead != nullptr)
        position = playHead->getPosition();
    if (const auto host = hostTransport.update(position, numSamples, sampleRate.load()))
        return TransportWindow{host->ppq, host->bpm, false};

    if (playing.load())
        // The own transport runs at the pattern's tempo, so what plays is what the exports write.
        return TransportWindow{internalPpq.load(), patternTempo, true};
    return std::nullopt;
}

void PatternPlayer::playPattern(const PlaybackPattern* playback, juce::AudioPlayHead* playHead, int numSamples,
                                juce::MidiBuffer& midi) noexcept
{
    const auto send = [&midi](int sampleOffset, int status, int note, int velocity)
    {
        const juce::uint8 message[3]{static_cast<juce::uint8>(status), static_cast<juce::uint8>(note),
                                     static_cast<juce::uint8>(velocity)};
        midi.addEvent(message, 3, sampleOffset);
    };

    const auto window = findTransportWindow(playHead, numSamples, playback != nullptr ? playback->tempo : 120.0);
    const auto rate = sampleRate.load();
    const auto beatsPerSample = window.has_value() && rate > 0.0 ? window->tempo / (rate * 60.0) : 0.0;
    hostBeatsPerMinute.store(window.has_value() && !window->ownTransport ? window->tempo : 0.0,
                             std::memory_order_relaxed);
    if (!(beatsPerSample > 0.0))
    {
        playheadPosition.store(-1.0, std::memory_order_relaxed);
        // Stopped: whatever still sounds ends now, and the next start begins afresh.
        noteOffs.releaseAll(0, send);
        scheduler.stop();
        noteOffs.endBlock(numSamples, send);
        return;
    }

    if (playback != nullptr)
    {
        auto inLoop = std::fmod(window->startBeat, playback->loopBeats);
        playheadPosition.store(inLoop < 0.0 ? inLoop + playback->loopBeats : inLoop, std::memory_order_relaxed);
        const auto offsetTempo = window->ownTransport ? playback->tempo : window->tempo;
        const auto due = scheduler.collect(*playback, {window->startBeat, beatsPerSample, numSamples}, offsetTempo);

        // The kit plays at most this many hits per block, the first unmuted ones in pattern order;
        // every hit is sent as MIDI, muted lanes included.
        for (auto& hit : due)
        {
            const auto& source = playback->hits[static_cast<std::size_t>(hit.hitIndex)];
            const auto isMuted = source.muteSlot >= 0 &&
                                 mutes[static_cast<std::size_t>(source.muteSlot)].load(std::memory_order_relaxed);
            hit.triggersKit = !isMuted && numTriggers < static_cast<int>(triggers.size());
            if (hit.triggersKit)
                ++numTriggers;
        }
        BlockScheduler::sortByTime(due);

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

void PatternPlayer::beginBlock(const juce::MidiBuffer& midi, int numSamples) noexcept
{
    if (transportResetRequested.exchange(false))
    {
        hostTransport.reset();
        scheduler.stop();
    }

    numTriggers = 0;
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
        std::optional<Element> element;
        if (channel == kLiveDrumChannel)
            element = elementForDrumNote(note);
        else if (channel == kLiveDrumChannel + midiChannelOffsetFor(Element::Log_Drum))
            element = Element::Log_Drum;
        if (!element || mutes[static_cast<std::size_t>(elementIndex(*element))].load(std::memory_order_relaxed))
            continue;
        incomingTriggers[static_cast<std::size_t>(numIncomingTriggers++)] = {
            std::clamp(metadata.samplePosition, 0, std::max(0, numSamples - 1)), *element, note,
            static_cast<float>(velocity) / 127.0f};
    }
}

std::span<const KitTrigger> PatternPlayer::finishBlock() noexcept
{
    if (numIncomingTriggers > 0)
    {
        // Notes played into the kit join the pattern's hits, which keep the first claim on the
        // trigger table; the kit needs them in time order.
        for (int k = 0; k < numIncomingTriggers && numTriggers < static_cast<int>(triggers.size()); ++k)
            triggers[static_cast<std::size_t>(numTriggers++)] = incomingTriggers[static_cast<std::size_t>(k)];
        std::sort(triggers.begin(), triggers.begin() + numTriggers,
                  [](const KitTrigger& a, const KitTrigger& b) { return a.sampleOffset < b.sampleOffset; });
    }
    return {triggers.data(), static_cast<std::size_t>(numTriggers)};
}
} // namespace garvo
