#include "plugin/LaneGrid.h"
#include "support/DrumTreeFixture.h"
#include "support/ProcessorHarness.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

// Run under ThreadSanitizer (make test-tsan) these also prove the sharing race free.
namespace garvo
{
namespace
{
struct Event
{
    std::int64_t sample;
    int status;
    int note;
    bool operator==(const Event&) const = default;
};

using Events = std::vector<Event>;

constexpr int kBlock = 512;

// Plays `blocks` blocks of the own transport from its start on the calling thread, calling
// `beforeBlock(block)` before each.
template <typename Hook> Events playFromTheStart(GarvoRhythmProcessor& processor, int blocks, Hook&& beforeBlock)
{
    if (!processor.isOwnTransportPlaying())
        processor.togglePlaying();
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    midi.ensureSize(2048);
    Events events;
    for (int block = 0; block < blocks; ++block)
    {
        beforeBlock(block);
        midi.clear();
        processor.processBlock(buffer, midi);
        for (const auto metadata : midi)
            events.push_back(
                {std::int64_t{block} * kBlock + metadata.samplePosition, metadata.data[0], metadata.data[1]});
    }
    processor.togglePlaying();
    midi.clear();
    processor.processBlock(buffer, midi); // ends the last notes
    return events;
}

// The message thread as busy as it can be (regenerating the same pattern, copying it, painting the
// lane grid, swapping user samples) must not cost the audio thread a single note.
TEST(Concurrency, NoNoteIsLostOrAddedWhileTheMessageThreadWorksFlatOut)
{
    GarvoRhythmProcessor processor;
    test::setParameter(processor, "bars", 4.0f);
    test::setParameter(processor, "density", 1.0f);
    processor.prepareToPlay(48000.0, kBlock);
    constexpr int kBlocks = 10000;
    const auto reference = playFromTheStart(processor, kBlocks, [](int) {});
    ASSERT_GT(reference.size(), 1000u);

    LaneGrid grid(processor);
    grid.setSize(900, 520);
    juce::Image canvas(juce::Image::RGB, 900, 520, true);

    std::atomic<bool> done{false};
    std::atomic<int> round{0};
    Events played;
    std::thread audioThread(
        [&]
        {
            // However slow the message thread is (under a sanitizer, say), it works through the
            // whole run: every 500 blocks the audio thread lets it catch up to one more round.
            played = playFromTheStart(processor, kBlocks,
                                      [&round](int block)
                                      {
                                          while (round.load() < block / 500)
                                              std::this_thread::yield();
                                      });
            done = true;
        });

    while (!done.load())
    {
        processor.regeneratePattern();
        const auto copy = processor.getCurrentPatternCopy();
        ASSERT_FALSE(copy.hits.empty());
        juce::Graphics g(canvas);
        grid.paintEntireComponent(g, false);
        processor.getKit().setUserPad(elementFromIndex(round % kNumElements),
                                      test::makeSteadyPad(0.1f * static_cast<float>(round % 5)));
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        ++round;
    }
    audioThread.join();

    EXPECT_GE(round.load(), kBlocks / 500);
    ASSERT_EQ(played.size(), reference.size());
    EXPECT_TRUE(played == reference) << "every note of the busy run at the sample of the quiet one";
}

// A host restoring states on a thread of its own, while the message thread regenerates and paints
// and the audio thread plays: the restore reaches the pattern, through the message thread.
TEST(Concurrency, StatesRestoredOnAHostThreadWhileThePatternPlaysAndIsPainted)
{
    GarvoRhythmProcessor processor;
    processor.prepareToPlay(48000.0, 256);

    // Two states that differ in seed and bars.
    const auto stateWith = [&processor](float seed, float bars)
    {
        test::setParameter(processor, "seed", seed);
        test::setParameter(processor, "bars", bars);
        juce::MemoryBlock state;
        processor.getStateInformation(state);
        return state;
    };
    const auto first = stateWith(11.0f, 2.0f);
    const auto second = stateWith(222.0f, 4.0f);
    test::deliverPendingUpdates();
    processor.togglePlaying();

    LaneGrid grid(processor);
    grid.setSize(900, 520);
    juce::Image canvas(juce::Image::RGB, 900, 520, true);

    std::atomic<bool> done{false};
    std::atomic<long> notes{0};
    std::thread audioThread(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            midi.ensureSize(2048);
            while (!done.load())
            {
                midi.clear();
                processor.processBlock(buffer, midi);
                notes += midi.getNumEvents();
                ASSERT_TRUE(std::isfinite(buffer.getMagnitude(0, 256)));
            }
        });
    std::atomic<int> restores{0};
    std::thread hostThread(
        [&]
        {
            for (int k = 0; k < 200; ++k)
            {
                const auto& state = k % 2 == 0 ? first : second;
                processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
                ++restores;
            }
        });

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (restores.load() < 200 && std::chrono::steady_clock::now() < until)
    {
        processor.regeneratePattern();
        juce::Graphics g(canvas);
        grid.paintEntireComponent(g, false);
        if (const auto restored = restores.load(); restored < 150 && restored % 7 == 0)
            processor.setMorphPosition(0.2f, 0.7f);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    hostThread.join();
    // The last restore was `second`: once the message thread has caught up, its pattern plays.
    processor.runPendingMessageThreadWork();
    done = true;
    audioThread.join();

    EXPECT_EQ(restores.load(), 200);
    EXPECT_GT(notes.load(), 0);
    const auto pattern = processor.getCurrentPatternCopy();
    EXPECT_EQ(pattern.seed, 222);
    EXPECT_EQ(pattern.bars, 4);
    EXPECT_FALSE(processor.isMorphing()) << "a restored state never plays a morph";
}
// LV2 hosts create, prepare, automate and destroy an instance on their own threads while the
// plug-in's message thread runs apart. Whatever the message thread is doing for the instance when
// the host destroys it, nothing may touch the instance afterwards.
TEST(Concurrency, InstancesLiveAndDieOnAHostThreadWhileTheMessageThreadRuns)
{
    std::atomic<bool> done{false};
    std::atomic<int> lifetimes{0};
    std::thread hostThread(
        [&]
        {
            for (int k = 0; k < 30; ++k)
            {
                auto processor = std::make_unique<GarvoRhythmProcessor>();
                processor->prepareToPlay(k % 2 == 0 ? 44100.0 : 96000.0, 256);
                juce::AudioBuffer<float> buffer(2, 256);
                juce::MidiBuffer midi;
                for (int block = 0; block < 20; ++block)
                {
                    for (const auto* parameterId : {"seed", "genre", "bars", "density"})
                        if (auto* parameter = processor->getParameterTree().getParameter(parameterId))
                            parameter->setValueNotifyingHost(static_cast<float>((block * 7 + k) % 10) / 10.0f);
                    midi.clear();
                    processor->processBlock(buffer, midi);
                }
                // Let the message thread start on the requests now and then, and leave it to
                // them at other times, so the destruction meets it in every state.
                if (k % 3 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                processor.reset();
                ++lifetimes;
            }
            done = true;
        });
    while (!done.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    hostThread.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(lifetimes.load(), 30);
}
} // namespace
} // namespace garvo
