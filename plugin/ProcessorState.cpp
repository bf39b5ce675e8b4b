#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kVariationsTag = "elementVariations";

// The framework clamps restored values into each parameter's range, but a "nan" would pass
// through and poison every later conversion; such a parameter is treated as missing instead.
void dropNonNumericParameterValues(juce::XmlElement& state)
{
    for (auto* child = state.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->hasTagName("PARAM") && std::isnan(child->getDoubleAttribute("value")))
            state.removeChildElement(child, true);
        child = next;
    }
}
} // namespace

void GarvoRhythmProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    if (!state.isValid())
        return;
    juce::ValueTree variations(kVariationsTag);
    for (int element = 0; element < garvo::kNumElements; ++element)
        variations.setProperty("e" + juce::String(element), kit.variations[static_cast<size_t>(element)].load(),
                               nullptr);
    if (const auto existing = state.getChildWithName(kVariationsTag); existing.isValid())
        state.removeChild(existing, nullptr);
    state.appendChild(variations, nullptr);
    if (const auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void GarvoRhythmProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (const auto xml = getXmlFromBinary(data, sizeInBytes);
        xml != nullptr && xml->getTagName().equalsIgnoreCase(apvts.state.getType().toString()))
    {
        dropNonNumericParameterValues(*xml);
        apvts.replaceState(juce::ValueTree::fromXml(*xml));
        if (const auto variations = apvts.state.getChildWithName(kVariationsTag); variations.isValid())
            for (int element = 0; element < garvo::kNumElements; ++element)
                kit.variations[static_cast<size_t>(element)] =
                    std::clamp(static_cast<int>(variations.getProperty("e" + juce::String(element), 0)), 0,
                               garvo::kNumVariations - 1);
    }
    afterStateRestored();
}
