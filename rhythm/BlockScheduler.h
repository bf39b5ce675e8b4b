#pragma once

#include "rhythm/PlaybackPattern.h"

#include <array>
#include <span>

namespace garvo
{
// Where one audio block lies on the transport's timeline.
struct BlockTiming
{
    double startBeat = 0.0;      // the transport's position at the block's first sample, in beats
    double beatsPerSample = 0.0; // the transport's speed; a block at zero or less schedules nothing
    int numSamples = 0;
};

// One hit due in a block.
struct ScheduledHit
{
    int sampleOffset = 0;     // the sample of the block nearest to the hit, 0 to numSamples - 1
    int hitIndex = 0;         // into PlaybackPattern::hits
    int order = 0;            // its place in pattern order (lane by lane, pass by pass) within the block
    bool triggersKit = false; // left for the caller to decide
};

// A block can hold every hit of two passes of the largest pattern (20 lanes × 8 bars × 16 steps,
// with clap strokes). Anything beyond would need a block longer than two loops.
inline constexpr int kMaxScheduledHitsPerBlock = 8192;

// Finds the hits that fall into each audio block, so that every hit of the loop plays exactly once
// per pass at the sample where it falls, however the host cuts time into blocks.
//
// Hosts report a transport position with every block, computed from their own sample counter or
// accumulated, and in either case neighbouring reports disagree by rounding. Judging each block
// only by its own report lets a hit on a block boundary fall into both blocks or into neither.
// So while the transport runs continuously, each block starts exactly where the previous one
// ended; a report further away than one sample is a real jump (loop, relocation, tempo change),
// and the block then starts afresh at the reported position.
//
// Audio thread only: no allocation, no lock; the working table is a member.
class BlockScheduler
{
public:
    // The hits of `pattern` due in this block, in pattern order. The loop is aligned to beat 0 of
    // the timeline; hit offsets in milliseconds become beats at `offsetTempo`. Call once per block
    // while the transport plays.
    [[nodiscard]] std::span<ScheduledHit> collect(const PlaybackPattern& pattern, const BlockTiming& timing,
                                                  double offsetTempo) noexcept;

    // The transport stopped or jumped in a way the caller knows of: the next block starts afresh.
    void stop() noexcept { running = false; }
    [[nodiscard]] bool isRunning() const noexcept { return running; }

    // Orders collected hits by their sample, hits on the same sample in pattern order.
    static void sortByTime(std::span<ScheduledHit> hits) noexcept;

private:
    bool running = false;
    double windowEnd = 0.0;
    std::array<ScheduledHit, kMaxScheduledHitsPerBlock> found{};
};
} // namespace garvo
