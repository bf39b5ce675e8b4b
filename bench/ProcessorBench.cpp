#include "plugin/ParameterIds.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
int activeVoices(const garvo::KitSampler& kit)
{
    int count = 0;
    for (const auto& voice : kit.getVoices())
        count += voice.active ? 1 : 0;
    return count;
}

// One audio block the way a host calls it: an 8-bar pattern at full density playing on the own
// transport, with the voice pool kept full so every block mixes 32 voices, drawn in turn from the
// first `numElements` elements. With `everyOutput` the host has turned on all seven group outputs.
void runProcessBlock(benchmark::State& state, bool everyOutput, int numElements)
{
    GarvoRhythmProcessor processor;
    processor.setPlainParameterValue(garvo::paramId::bars, 8.0f);
    processor.setPlainParameterValue(garvo::paramId::density, 1.0f);
    if (everyOutput)
        processor.enableAllBuses();
    processor.prepareToPlay(44100.0, 512);
    processor.togglePlaying();
    auto& kit = processor.getKit();

    juce::AudioBuffer<float> buffer(processor.getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    midi.ensureSize(16 * 1024);
    int element = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        while (activeVoices(kit) < garvo::kNumVoices)
        {
            kit.noteOnElement(garvo::elementFromIndex(element), 60, 0.8f);
            element = (element + 1) % numElements;
        }
        midi.clear();
        state.ResumeTiming();
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.counters["voices"] = activeVoices(kit);
    state.counters["library"] = kit.hasKits() ? 1 : 0;
    state.counters["channels"] = processor.getTotalNumOutputChannels();
}

void BM_ProcessBlock512With32Voices(benchmark::State& state)
{
    runProcessBlock(state, false, 6);
}
BENCHMARK(BM_ProcessBlock512With32Voices)->Unit(benchmark::kMicrosecond);

// Every group sounding on an output of its own: eight soft clippers instead of one.
void BM_ProcessBlock512With32VoicesOnEightOutputs(benchmark::State& state)
{
    runProcessBlock(state, true, garvo::kNumElements);
}
BENCHMARK(BM_ProcessBlock512With32VoicesOnEightOutputs)->Unit(benchmark::kMicrosecond);
} // namespace

namespace
{
// What an idle instance costs the host per block: the transport stopped, nothing sounding.
void BM_ProcessBlock512Stopped(benchmark::State& state)
{
    GarvoRhythmProcessor processor;
    processor.prepareToPlay(44100.0, 512);
    juce::AudioBuffer<float> buffer(processor.getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        midi.clear();
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
}
BENCHMARK(BM_ProcessBlock512Stopped)->Unit(benchmark::kMicrosecond);
} // namespace
