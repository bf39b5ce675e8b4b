#pragma once

#include "kit/TriggeredRender.h"
#include "plugin/HostTransport.h"
#include "rhythm/BlockScheduler.h"
#include "rhythm/NoteOffTable.h"
#include "rhythm/PlaybackPattern.h"
#include "rhythm/Vocabulary.h"

#include <array>
#include <atomic>
#include <juce_audio_processors/juce_audio_processors.h>
#include <optional>
#include <span>

namespace garvo
{
// Plays the published pattern, block by block: finds where a block lies on the host's transport
// or on the own one, sends the hits due in it as MIDI, and gathers the block's kit triggers (the
// pattern's hits and the notes played into the kit) in time order. The audio thread's part
// allocates nothing and takes no lock; the message thread reads where playback is through atomics.
class PatternPlayer
{
public:
    using MuteSwitches = std::array<std::atomic<bool>, kNumElements>;

    // `ownTransportRuns` (the Play switch) and `muted` (the lane mutes) belong to the processor and
    // outlive the player.
    PatternPlayer(const std::atomic<bool>& ownTransportRuns, const MuteSwitches& muted) noexcept
        : playing(ownTransportRuns), mutes(muted)
    {
    }

    // While the host keeps the audio thread stopped (prepareToPlay): the rate the blocks come at;
    // the next block forgets where the transport was.
    void prepare(double newSampleRate) noexcept;

    // Audio thread; real-time safe. Starts a block: the note-ons in `midi` that play the kit become
    // its triggers. Call before any outgoing MIDI is added to `midi`.
    void beginBlock(const juce::MidiBuffer& midi, int numSamples) noexcept;
    // Audio thread; real-time safe. Sends the hits of `playback` due in this block into `midi` and
    // keeps those of unmuted lanes as kit triggers; nothing for `playback` plays no hits, and a
    // stopped transport ends the notes still sounding.
    void playPattern(const PlaybackPattern* playback, juce::AudioPlayHead* playHead, int numSamples,
                     juce::MidiBuffer& midi) noexcept;
    // Audio thread; real-time safe. The block's kit triggers in time order: the pattern's hits keep
    // the first claim on the table, the notes played in join them while room is left.
    [[nodiscard]] std::span<const KitTrigger> finishBlock() noexcept;

    // Message thread. The own transport starts again from the pattern's first step. The audio
    // thread advances the position with a compare-and-swap, so this is never overwritten by a
    // block that read the old position.
    void restartOwnTransport() noexcept { internalPpq = 0.0; }
    // Any thread. Where the own transport is, in beats.
    [[nodiscard]] double ownTransportBeat() const noexcept { return internalPpq.load(); }
    // Any thread. Where in the loop playback is, in beats from the loop start, as of the last
    // block; nothing while neither the host nor the own transport plays.
    [[nodiscard]] std::optional<double> playheadBeat() const noexcept;
    // Any thread. The host's tempo as of the last block while the host plays; 0 otherwise.
    [[nodiscard]] double hostTempo() const noexcept { return hostBeatsPerMinute.load(std::memory_order_relaxed); }

private:
    struct TransportWindow
    {
        double startBeat; // where the block begins, in beats
        double tempo;     // beats per minute the block advances at
        bool ownTransport;
    };
    std::optional<TransportWindow> findTransportWindow(juce::AudioPlayHead* playHead, int numSamples,
                                                       double patternTempo) noexcept;

    const std::atomic<bool>& playing;
    const MuteSwitches& mutes;

    std::atomic<double> sampleRate{44100.0};
    // Set by prepare: the audio thread forgets where the transport was.
    std::atomic<bool> transportResetRequested{false};
    std::atomic<double> internalPpq{0.0};
    // Written by the audio thread each block for the editor: a negative beat while stopped.
    std::atomic<double> playheadPosition{-1.0};
    std::atomic<double> hostBeatsPerMinute{0.0};

    // Audio thread only.
    HostTransportFollower hostTransport;
    BlockScheduler scheduler;
    NoteOffTable noteOffs;
    std::array<KitTrigger, 256> triggers{};
    int numTriggers = 0;
    std::array<KitTrigger, 256> incomingTriggers{};
    int numIncomingTriggers = 0;
};
} // namespace garvo
