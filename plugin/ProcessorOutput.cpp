#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <cmath>

// The output side of the processor: its buses, the kit's render into them and the output gain.
namespace
{
float decibelsToGain(float decibels) noexcept
{
    return std::pow(10.0f, decibels * 0.05f);
}
} // namespace

// The main "Output" carries the whole kit; the group outputs after it are off until a host turns
// them on.
juce::AudioProcessor::BusesProperties GarvoRhythmProcessor::kitOutputBuses()
{
    auto buses = BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true);
    for (const auto* name : garvo::kOutputGroupNames)
        buses = buses.withOutput(name, juce::AudioChannelSet::stereo(), false);
    return buses;
}

bool GarvoRhythmProcessor::isBusesLayoutSupported(const BusesLayout& layout) const
{
    const auto monoOrStereo = [](const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::stereo() || set == juce::AudioChannelSet::mono(); };
    if (layout.outputBuses.isEmpty() || layout.outputBuses.size() > 1 + garvo::kNumOutputGroups ||
        !monoOrStereo(layout.outputBuses.getReference(0)))
        return false;
    return std::all_of(layout.outputBuses.begin() + 1, layout.outputBuses.end(),
                       [&](const juce::AudioChannelSet& set) { return set.isDisabled() || monoOrStereo(set); });
}

std::optional<juce::AudioBuffer<float>> GarvoRhythmProcessor::outputView(juce::AudioBuffer<float>& buffer,
                                                                         int bus) const noexcept
{
    if (bus >= getBusCount(false))
        return std::nullopt;
    const auto numChannels = getChannelCountOfBus(false, bus);
    const auto first = getChannelIndexInProcessBlockBuffer(false, bus, 0);
    if (numChannels == 0 || first < 0 || first + numChannels > buffer.getNumChannels())
        return std::nullopt;
    return juce::AudioBuffer<float>(buffer.getArrayOfWritePointers() + first, numChannels, buffer.getNumSamples());
}

void GarvoRhythmProcessor::renderKit(juce::AudioBuffer<float>& buffer,
                                     std::span<const garvo::KitTrigger> triggers) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    // Views of the host's buffer, one per output; they refer to its channels and allocate
    // nothing. A buffer too small for the layout gets the whole kit in what it has.
    auto mainView = outputView(buffer, 0);
    std::array<std::optional<juce::AudioBuffer<float>>, garvo::kNumOutputGroups> groupViews;
    garvo::KitOutputs outputs{mainView.has_value() ? &*mainView : &buffer, {}};
    // Hosts that cannot turn outputs on (LV2) leave it to the switch in the editor.
    const auto connected = !groupOutputsNeedASwitch() || groupOutputsSwitch.load(std::memory_order_relaxed)
                               ? connectedGroupOutputs.load(std::memory_order_relaxed)
                               : 0u;
    for (int group = 0; group < garvo::kNumOutputGroups && mainView.has_value(); ++group)
    {
        const auto index = static_cast<std::size_t>(group);
        if ((connected & (1u << group)) == 0)
            continue;
        groupViews[index] = outputView(buffer, group + 1);
        if (groupViews[index].has_value())
            outputs.groups[index] = &*groupViews[index];
    }
    garvo::renderTriggered(kit, outputs, triggers, numSamples);
}

void GarvoRhythmProcessor::applyOutputGain(juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    outputGain.setTargetValue(decibelsToGain(values.outGain->load()));
    if (outputGain.isSmoothing())
    {
        for (int sample = 0; sample < numSamples; ++sample)
        {
            const auto gain = outputGain.getNextValue();
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                buffer.setSample(channel, sample, buffer.getSample(channel, sample) * gain);
        }
    }
    else if (const auto gain = outputGain.getTargetValue(); gain != 1.0f)
    {
        buffer.applyGain(gain);
    }
}

void GarvoRhythmProcessor::resetOutputGain(double rate) noexcept
{
    outputGain.reset(static_cast<int>(std::floor(rate * 0.02)));
    outputGain.setCurrentAndTargetValue(decibelsToGain(values.outGain->load()));
}
