/*
 * Flattens a pattern's lanes into one list of playback hits, each with its mute slot, channel,
 * 7-bit note, velocity clamped to 1..127 and gain, then fixes the loop length and tempo.
 */
#include "rhythm/PlaybackPattern.h"

#include <algorithm>

namespace garvo
{
PlaybackPattern makePlaybackPattern(Pattern pattern)
{
    PlaybackPattern playback;
    std::size_t total = 0;
    for (const auto& lane : pattern.hits)
        total += lane.second.size();
    playback.hits.reserve(total);

    for (const auto& [element, lane] : pattern.hits)
    {
        const auto index = elementIndex(element);
        // An Element cast from an out-of-range value gets -1, so it has no mute flag.
        const auto muteSlot = index >= 0 && index < kNumElements ? index : -1;
        for (const auto& hit : lane)
            playback.hits.push_back({hit, element, muteSlot, kLiveDrumChannel + midiChannelOffsetFor(element),
                                     hit.note & 0x7f, std::clamp(hit.velocity, 1, 127),
                                     static_cast<float>(hit.velocity) / 127.0f});
    }
    playback.loopBeats = std::max(1, pattern.bars) * 4.0;
    playback.tempo = pattern.tempo > 0.0 ? pattern.tempo : 120.0;
    // The pattern is moved only after the loop has copied every hit out of its lanes.
    playback.pattern = std::move(pattern);
    return playback;
}
} // namespace garvo
