#include "LockCounter.h"
#include "plugin/ParameterIds.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"

#include <atomic>
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <random>
#include <thread>

namespace garvo
{
namespace
{
// Writes a short sine as a WAV file the way a producer's own sample would arrive.
juce::File writeSampleFile(const juce::File& folder, int index)
{
    const auto file = folder.getChildFile("user" + juce::String(index) + ".wav");
    juce::AudioBuffer<float> audio(1, 2000 + index * 100);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample(0, i, 0.5f * std::sin(0.05f * static_cast<float>(i * (index + 1))));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), 44100.0, 1, 24, {}, 0));
    writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    return file;
}

struct Tally
{
    std::size_t allocations = 0;
    std::size_t frees = 0;
    std::size_t locks = 0;
};

// What the framework itself takes for one host automation call of a parameter in a parameter
// tree: the parameter's and the tree's listener locks. The output gain has no listener of the
// processor's, so its cost is the framework's alone; anything beyond it would be the processor's.
std::size_t locksOfOneAutomationCallInTheFramework(GarvoRhythmProcessor& processor)
{
    auto* gain = processor.getParameterTree().getParameter(paramId::outGain);
    const auto before = gain->getValue();
    std::size_t count = 0;
    {
        const test::ScopedLockWatch locks;
        gain->setValueNotifyingHost(before < 0.5f ? 0.75f : 0.25f);
        count = locks.count();
    }
    gain->setValueNotifyingHost(before);
    return count;
}

// The host's audio thread as JUCE's VST3 and LV2 wrappers drive it: inside each process call it
// first applies the host's automation of every generation parameter, then calls processBlock with
// a MIDI buffer sized as the VST3 wrapper sizes it. Meanwhile the message thread does everything
// it may: regenerations (the ones the automation asks for too), user samples, mutes, states.
// Once with the main output alone, once with every group output on and the kit played from
// incoming MIDI as well.
class RealtimeSafety : public ::testing::TestWithParam<bool>
{
};

TEST_P(RealtimeSafety, ProcessBlockNeitherAllocatesNorLocksWhileHostsAutomateAndTheMessageThreadWorks)
{
    const auto everyOutputAndMidiIn = GetParam();
    GarvoRhythmProcessor processor;
    test::setParameter(processor, "bars", 8.0f);
    test::setParameter(processor, "density", 1.0f);
    if (everyOutputAndMidiIn)
        processor.enableAllBuses();
    processor.prepareToPlay(48000.0, 512);
    const auto numChannels = processor.getTotalNumOutputChannels();
    ASSERT_EQ(numChannels, everyOutputAndMidiIn ? 16 : 2);
    processor.togglePlaying();

    const juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    folder.createDirectory();
    const juce::File samples[] = {writeSampleFile(folder, 0), writeSampleFile(folder, 1), writeSampleFile(folder, 2)};

    std::vector<juce::RangedAudioParameter*> automated;
    for (const auto* parameterId : paramId::generation)
        automated.push_back(processor.getParameterTree().getParameter(parameterId));
    std::atomic<std::size_t> frameworkLocksPerCall{0};

    std::atomic<bool> done{false};
    Tally inProcessBlock;
    Tally inAutomation;
    std::size_t automationCalls = 0;
    int blocksWithHits = 0;
    std::thread audioThread(
        [&]
        {
            juce::AudioBuffer<float> buffer(numChannels, 512);
            juce::MidiBuffer midi;
            midi.ensureSize(2048);
            std::mt19937 random(5);
            std::uniform_real_distribution<float> anyValue(0.0f, 1.0f);
            frameworkLocksPerCall = locksOfOneAutomationCallInTheFramework(processor);
            for (int block = 0; block < 3000; ++block)
            {
                midi.clear();
                if (everyOutputAndMidiIn)
                {
                    // A kick on the drum channel and a log drum on the channel after it.
                    midi.addEvent(juce::MidiMessage::noteOn(10, 36, 0.8f), (block * 37) % 512);
                    midi.addEvent(juce::MidiMessage::noteOn(11, 60 + block % 12, 0.6f), (block * 91) % 512);
                }
                if (block % 7 == 0)
                {
                    const test::ScopedAllocationCounter heap;
                    const test::ScopedLockWatch locks;
                    for (auto* parameter : automated)
                        parameter->setValueNotifyingHost(anyValue(random));
                    inAutomation.allocations += heap.allocations();
                    inAutomation.frees += heap.frees();
                    inAutomation.locks += locks.count();
                    automationCalls += automated.size();
                }
                {
                    const test::ScopedAllocationCounter heap;
                    const test::ScopedLockWatch locks;
                    processor.processBlock(buffer, midi);
                    inProcessBlock.allocations += heap.allocations();
                    inProcessBlock.frees += heap.frees();
                    inProcessBlock.locks += locks.count();
                }
                blocksWithHits += midi.isEmpty() ? 0 : 1;
            }
            done = true;
        });

    int round = 0;
    while (!done.load())
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
        processor.regeneratePattern();
        processor.loadUserSampleFile(elementFromIndex(round % kNumElements), samples[round % 3]);
        processor.setLaneMuted(elementFromIndex(round % kNumElements), (round / kNumElements) % 2 == 0);
        if (round % 10 == 0)
        {
            juce::MemoryBlock state;
            processor.getStateInformation(state);
            processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        }
        ++round;
    }
    audioThread.join();

    EXPECT_EQ(inProcessBlock.allocations, 0u);
    EXPECT_EQ(inProcessBlock.frees, 0u);
    EXPECT_EQ(inProcessBlock.locks, 0u);
    EXPECT_EQ(inAutomation.allocations, 0u) << "automation must not post a message from the audio thread";
    EXPECT_EQ(inAutomation.frees, 0u);
    ASSERT_GE(frameworkLocksPerCall.load(), 1u) << "the lock counter must see the framework's own locks";
    // A value the parameter already holds stops the framework early, so some calls take fewer.
    EXPECT_LE(inAutomation.locks, automationCalls * frameworkLocksPerCall.load())
        << "automation may take only the framework's own listener locks, never post a message";
    EXPECT_GT(blocksWithHits, 100) << "the blocks must actually schedule hits";
    EXPECT_GT(round, 10) << "the message thread must have worked meanwhile";
}

std::string outputsName(const ::testing::TestParamInfo<bool>& row)
{
    return row.param ? "EveryOutputAndMidiIn" : "MainOutput";
}

INSTANTIATE_TEST_SUITE_P(Outputs, RealtimeSafety, ::testing::Values(false, true), outputsName);
} // namespace
} // namespace garvo
