#include "rhythm/BlockScheduler.h"

#include <gtest/gtest.h>
#include <vector>

namespace garvo
{
namespace
{
// A one-bar pattern whose hits sit at the given beats (offsets at 120 BPM, 1 ms = 0.002 beats).
PlaybackPattern patternWithHitsAt(std::initializer_list<double> beats)
{
    Pattern pattern;
    pattern.tempo = 120.0;
    pattern.bars = 1;
    for (const auto beat : beats)
    {
        Hit hit;
        hit.offsetMs = beat / 0.002;
        pattern.hits[Element::Kick].push_back(hit);
    }
    return makePlaybackPattern(std::move(pattern));
}

struct Played
{
    int block;
    int sample;
};

// Plays blocks of `size` samples whose reported start is the exact position plus `noise(k)`.
std::vector<Played> playBlocks(const PlaybackPattern& pattern, double perSample, int size, int blocks,
                               double (*noise)(int))
{
    BlockScheduler scheduler;
    std::vector<Played> played;
    for (int k = 0; k < blocks; ++k)
    {
        const auto start = k * size * perSample + noise(k);
        for (const auto& hit : scheduler.collect(pattern, {start, perSample, size}, 120.0))
            played.push_back({k, hit.sampleOffset});
    }
    return played;
}

TEST(BlockScheduler, AHitOnABlockEdgePlaysOnceWhateverTheRoundingOfTheReports)
{
    // 0.001 beats per sample, blocks of 100 samples: the hit at beat 0.0995 lies exactly on the
    // edge between block 0 and block 1 (half a sample before block 1's first sample).
    constexpr double perSample = 0.001;
    const auto pattern = patternWithHitsAt({0.0995});
    const struct
    {
        const char* what;
        double (*noise)(int);
    } cases[] = {
        {"exact reports", [](int) { return 0.0; }},
        {"reports a hair late", [](int) { return 1e-12; }},
        {"reports a hair early", [](int) { return -1e-12; }},
        {"alternating", [](int k) { return k % 2 == 0 ? 1e-12 : -1e-12; }},
        {"alternating the other way", [](int k) { return k % 2 == 0 ? -1e-12 : 1e-12; }},
        {"a third of a sample of jitter", [](int k) { return (k % 3 - 1) * 0.3e-3; }},
    };
    for (const auto& c : cases)
    {
        // Blocks 0 to 79 span beats 0 to 8: two passes of the one-bar loop.
        const auto played = playBlocks(pattern, perSample, 100, 80, c.noise);
        ASSERT_EQ(played.size(), 2u) << c.what;
        for (const auto& [block, sample] : played)
        {
            const auto absolute = block * 100 + sample;
            EXPECT_TRUE(absolute == 99 || absolute == 100 || absolute == 4099 || absolute == 4100)
                << c.what << ": at " << absolute;
        }
    }
}

TEST(BlockScheduler, ABlockLongerThanTheLoopPlaysEveryPass)
{
    const auto pattern = patternWithHitsAt({0.0, 1.0});
    BlockScheduler scheduler;
    // 10 beats in one block of 1000 samples: passes at 0, 4 and 8 and their second hits at 1, 5, 9.
    std::vector<int> samples;
    for (const auto& hit : scheduler.collect(pattern, {0.0, 0.01, 1000}, 120.0))
        samples.push_back(hit.sampleOffset);
    std::sort(samples.begin(), samples.end());
    EXPECT_EQ(samples, (std::vector<int>{0, 100, 400, 500, 800, 900}));
}

TEST(BlockScheduler, AJumpStartsAfreshAndAStopForgetsThePosition)
{
    const auto pattern = patternWithHitsAt({0.0});
    BlockScheduler scheduler;
    const auto count = [&](double start) { return scheduler.collect(pattern, {start, 0.001, 100}, 120.0).size(); };
    EXPECT_EQ(count(3.95), 1u) << "beat 4 is the loop start";
    EXPECT_EQ(count(4.05), 0u);
    EXPECT_EQ(count(3.95), 1u) << "jumping back plays the loop start again";
    scheduler.stop();
    EXPECT_FALSE(scheduler.isRunning());
    EXPECT_EQ(count(3.95), 1u);
    EXPECT_EQ(scheduler.collect(pattern, {4.05, 0.0, 100}, 120.0).size(), 0u) << "a stopped tempo schedules nothing";
    EXPECT_EQ(scheduler.collect(pattern, {1.0e15, 0.001, 100}, 120.0).size(), 0u) << "absurd positions are refused";
}
} // namespace
} // namespace garvo
