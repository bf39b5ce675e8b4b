#include "rhythm/BlockScheduler.h"

#include <algorithm>
#include <cmath>

namespace garvo
{
std::span<ScheduledHit> BlockScheduler::collect(const PlaybackPattern& pattern, const BlockTiming& timing,
                                                double offsetTempo) noexcept
{
    const auto perSample = timing.beatsPerSample;
    // Beyond about 10^12 beats (centuries of playback) doubles can no longer tell passes apart.
    constexpr double kLargestPosition = 1.0e12;
    if (!(perSample > 0.0) || !(std::abs(timing.startBeat) < kLargestPosition) || timing.numSamples <= 0)
    {
        running = false;
        return {};
    }

    // A hit sounds at the sample nearest to it, so the block's window runs from half a sample
    // before its first sample to half a sample before the next block. Hits on whole samples (every
    // grid hit at common tempos and rates) then sit half a sample away from both ends, out of reach
    // of the rounding in hosts' positions.
    const auto reported = timing.startBeat;
    const auto start = reported - 0.5 * perSample;
    const auto continues = running && std::abs(start - windowEnd) <= perSample;
    const auto from = continues ? windowEnd : start;
    const auto to = start + timing.numSamples * perSample;
    running = true;
    windowEnd = std::max(from, to);

    const auto loop = pattern.loopBeats;
    int count = 0;
    if (to > from && loop > 0.0)
    {
        for (int index = 0; index < static_cast<int>(pattern.hits.size()); ++index)
        {
            const auto beat = hitBeat(pattern.hits[static_cast<std::size_t>(index)].hit, offsetTempo);
            if (!std::isfinite(beat))
                continue;
            // Every pass of the loop whose copy of this hit lies in [from, to). The first candidate
            // is one pass early, so rounding in the division can never skip a pass.
            auto pass = std::floor((from - beat) / loop);
            for (auto at = beat + pass * loop; at < to; at = beat + (++pass) * loop)
            {
                if (at < from)
                    continue;
                if (count == kMaxScheduledHitsPerBlock)
                    return {found.data(), static_cast<std::size_t>(count)};
                const auto offset = static_cast<int>(std::floor((at - reported) / perSample + 0.5));
                found[static_cast<std::size_t>(count)] = {std::clamp(offset, 0, timing.numSamples - 1), index, count,
                                                          false};
                ++count;
            }
        }
    }
    return {found.data(), static_cast<std::size_t>(count)};
}

void BlockScheduler::sortByTime(std::span<ScheduledHit> hits) noexcept
{
    std::sort(hits.begin(), hits.end(),
              [](const ScheduledHit& a, const ScheduledHit& b)
              { return a.sampleOffset != b.sampleOffset ? a.sampleOffset < b.sampleOffset : a.order < b.order; });
}
} // namespace garvo
