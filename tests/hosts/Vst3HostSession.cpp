/*
 * Loads the one plug-in in the bundle named by GARVO_VST3_PLUGIN and plays it through a Session,
 * which owns the play head, the audio buffer and the MIDI buffer. The constructor installs the
 * transport as play head and prepares the plug-in for kMaxBlock samples. process runs one block,
 * tallies bad samples, the peak and per-channel energy, records note-ons on the beat axis, then
 * advances the transport. playUntil and stopFor take block sizes from kBlockSizes through
 * nextBlock, which persists between calls, so each call continues the size sequence where the last
 * one stopped.
 */
#include "Vst3HostSession.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <span>

namespace garvo::vst3host
{
namespace
{
// Odd and even sizes, a single sample and the maximum, in an order no host would settle into.
constexpr std::array kBlockSizes{512, 333, 64, 1023, 2, 256, 999, 1, 1024, 128, 77};

// An unset variable gives an empty File, whose exists() is false, so describePlugin reports it.
juce::File pluginBundle()
{
    const auto* path = std::getenv("GARVO_VST3_PLUGIN");
    return path != nullptr ? juce::File(juce::CharPointer_UTF8(path)) : juce::File();
}

bool isDenormal(const float value)
{
    const auto bits = std::bit_cast<std::uint32_t>(value);
    // A float is subnormal when its exponent field is zero and its fraction field is not; ±0 has
    // both zero and is not counted.
    return (bits & 0x7f800000u) == 0 && (bits & 0x007fffffu) != 0;
}
} // namespace

std::unique_ptr<juce::PluginDescription> describePlugin(juce::String& error)
{
    const auto bundle = pluginBundle();
    if (!bundle.exists())
    {
        error = "no VST3 bundle at '" + bundle.getFullPathName() + "' (set GARVO_VST3_PLUGIN)";
        return nullptr;
    }
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, bundle.getFullPathName());
    // Rejects an empty bundle as well as one holding several plug-ins.
    if (types.size() != 1)
    {
        error = "the bundle holds " + juce::String(types.size()) + " plug-ins, expected one";
        return nullptr;
    }
    return std::make_unique<juce::PluginDescription>(*types[0]);
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin(double rate)
{
    juce::String error;
    const auto description = describePlugin(error);
    if (description == nullptr)
    {
        ADD_FAILURE() << error;
        return nullptr;
    }
    juce::VST3PluginFormat format;
    // On failure the instance is still returned as null after the reported failure, so callers
    // must check it.
    auto instance = format.createInstanceFromDescription(*description, rate, kMaxBlock, error);
    if (instance == nullptr)
        ADD_FAILURE() << "cannot instantiate: " << error;
    return instance;
}

Session::Session(juce::AudioPluginInstance& pluginToRun, const double sampleRate) : plugin(pluginToRun)
{
    transport.rate = sampleRate;
    plugin.setPlayHead(&transport);
    plugin.setRateAndBufferSizeDetails(sampleRate, kMaxBlock);
    plugin.prepareToPlay(sampleRate, kMaxBlock);
    // At least two channels even if the plug-in reports fewer; channelEnergy gets one slot per
    // buffer channel.
    buffer.setSize(std::max(2, plugin.getTotalNumOutputChannels()), kMaxBlock);
    channelEnergy.assign(static_cast<std::size_t>(buffer.getNumChannels()), 0.0);
}

Session::~Session()
{
    plugin.releaseResources();
    plugin.setPlayHead(nullptr);
}

void Session::process(const int numSamples)
{
    // avoidReallocating reuses the storage sized in the constructor for any block up to kMaxBlock.
    buffer.setSize(buffer.getNumChannels(), numSamples, false, false, true);
    // The buffer is cleared each block so output left from the previous block is not counted
    // again.
    buffer.clear();
    midi.clear();
    plugin.processBlock(buffer, midi);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (const auto sample : std::span(buffer.getReadPointer(channel), static_cast<size_t>(numSamples)))
        {
            if (!std::isfinite(sample))
                ++nonFinite;
            else if (isDenormal(sample))
                ++denormals;
            else
            {
                peak = std::max(peak, std::abs(sample));
                channelEnergy[static_cast<std::size_t>(channel)] += static_cast<double>(sample) * sample;
            }
        }

    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        // Log Drum shares the kick's note, so it travels on channel 11.
        if (message.isNoteOnOrOff() && message.getChannel() != 10 && message.getChannel() != 11)
            ++offChannel10;
        if (message.isNoteOn())
        {
            ++noteOns;
            if (!transport.playing)
                ++noteOnsWhileStopped;
            // A note's beat is the block's start beat plus its offset: at 44100 Hz and 150 bpm,
            // sample 441 lies 441 × 150 / 2646000 = 0.025 beats in.
            notes.push_back({transport.ppq + metadata.samplePosition * beatsPerSample(), message.getNoteNumber(),
                             message.getVelocity()});
        }
        else if (message.isNoteOff())
        {
            ++noteOffs;
        }
    }

    // Samples always advance; the beat advances only while playing.
    transport.samples += numSamples;
    if (transport.playing)
        transport.ppq += numSamples * beatsPerSample();
}

void Session::playUntil(const double endPpq, const int maxLoopCycles)
{
    transport.playing = true;
    int cycles = 0;
    while (transport.ppq < endPpq)
    {
        int size = kBlockSizes[nextBlock++ % kBlockSizes.size()];
        if (transport.looping && transport.ppq + size * beatsPerSample() >= transport.loopEnd)
        {
            const auto untilEnd =
                static_cast<int>(std::ceil((transport.loopEnd - transport.ppq) / beatsPerSample() - 1e-9));
            if (untilEnd > 0)
                process(untilEnd);
            // The overshoot past loopEnd is kept: ending at 8.00003 with a 4–8 loop wraps to
            // 4.00003.
            transport.ppq = transport.loopStart + (transport.ppq - transport.loopEnd);
            // With the default of 0 the first wrap already returns; the block size drawn for that
            // wrap is skipped.
            if (++cycles >= maxLoopCycles)
                return;
            continue;
        }
        process(size);
    }
}

void Session::stopFor(const int blocks)
{
    transport.playing = false;
    for (int block = 0; block < blocks; ++block)
        process(kBlockSizes[nextBlock++ % kBlockSizes.size()]);
}

std::vector<Note> Session::notesBetween(const double from, const double to) const
{
    std::vector<Note> result;
    // Half-open range: a note exactly at `to` belongs to the next range.
    for (const auto& n : notes)
        if (n.ppq >= from && n.ppq < to)
            result.push_back(n);
    return result;
}

::testing::AssertionResult sentTheSameNotes(const std::vector<Note>& expected, const std::vector<Note>& actual,
                                            const double shift, const double tolerance)
{
    // One-way check: extra notes in `actual` pass, and one actual note may match several expected
    // ones.
    for (const auto& e : expected)
    {
        const auto found = std::any_of(actual.begin(), actual.end(),
                                       [&](const Note& a) {
                                           return a.note == e.note && a.velocity == e.velocity &&
                                                  std::abs(a.ppq - (e.ppq + shift)) <= tolerance;
                                       });
        if (!found)
            return ::testing::AssertionFailure()
                   << "note " << e.note << " (velocity " << e.velocity << ") at beat " << e.ppq + shift
                   << " is missing; " << actual.size() << " notes were sent there";
    }
    return ::testing::AssertionSuccess();
}
} // namespace garvo::vst3host
