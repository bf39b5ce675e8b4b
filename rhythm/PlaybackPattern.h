#pragma once

#include "rhythm/Vocabulary.h"

#include <vector>

namespace garvo
{
// MIDI channel 10, counted from zero: where live drums travel.
inline constexpr int kLiveDrumChannel = 9;

// One hit as playback needs it: the hit itself (its time follows from hitBeat), its lane, and the
// note and velocity it is sent with, already brought into MIDI's ranges.
struct PlaybackHit
{
    Hit hit;
    Element element = Element::Kick;
    int muteSlot = -1;    // the lane's mute flag; -1 for an element outside the twenty, never muted
    int midiChannel = 9;  // zero-based: channel 10, or 11 for Log Drum
    int midiNote = 36;    // the hit's note masked to 7 bits
    int midiVelocity = 1; // the hit's velocity in 1 to 127
    float gain = 1.0f;    // the hit's velocity / 127, as the kit plays it
};

// A published pattern in the form the audio thread plays it from. Immutable once built: the audio
// thread, the lane grid and the exports all read the same one.
struct PlaybackPattern
{
    Pattern pattern;
    // Every hit in lane order (ascending element), then in the lane's own order.
    std::vector<PlaybackHit> hits;
    // The loop length in beats: bars × 4, a pattern of fewer than one bar loops as one bar.
    double loopBeats = 4.0;
    // The tempo the pattern was made for; 120 when the pattern has none.
    double tempo = 120.0;
};

[[nodiscard]] PlaybackPattern makePlaybackPattern(Pattern pattern);
} // namespace garvo
