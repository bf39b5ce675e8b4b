#include "plugin/EditorScale.h"
#include "plugin/GrooveStateCodec.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace
{
constexpr const char* kVariationsTag = "elementVariations";
constexpr const char* kParameterTag = "PARAM";
// AudioProcessor::copyXmlToBinary's tag, "VC2!" read as a little-endian number.
constexpr juce::uint32 kWrappedXmlMagic = 0x21324356;
// A saved state is about 600 bytes of XML with a dozen elements, two levels deep. The framework's XML
// parser recurses once per nesting level without a limit, and each level needs a '<' of its own,
// so capping the '<' characters caps the recursion whatever the markup looks like. A document type
// declaration could define entities that expand into more markup; this plug-in never writes one.
// The shaped groove's kept hits make the largest states: twenty fully edited eight-bar lanes are
// about half a megabyte.
constexpr int kMaxStateBytes = 1024 * 1024;
constexpr std::ptrdiff_t kMaxMarkupTags = 256;

// The XML of a binary-wrapped state, or nothing when the block cannot be a state of this plug-in.
std::unique_ptr<juce::XmlElement> parseWrappedXml(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || sizeInBytes > kMaxStateBytes)
        return nullptr;
    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != kWrappedXmlMagic)
        return nullptr;
    const auto declaredLength = static_cast<int>(juce::ByteOrder::littleEndianInt(bytes + 4));
    if (declaredLength <= 0)
        return nullptr;

    // A copy that ends in a zero: decoding a character cut off at the end of the block would read
    // past it. The parser stops at the first zero, and so does everything here.
    const std::string copy(bytes + 8, static_cast<size_t>(std::min(sizeInBytes - 8, declaredLength)));
    const std::string_view text(copy.c_str());
    if (std::count(text.begin(), text.end(), '<') > kMaxMarkupTags || text.find("<!DOCTYPE") != text.npos)
        return nullptr;
    // Decoded with a length: String's constructor from a bare UTF-8 pointer measures the text one way
    // and copies it another, and overruns its buffer on malformed UTF-8 such as an overlong zero.
    return juce::parseXML(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
}

std::vector<const juce::RangedAudioParameter*> parametersOf(juce::AudioProcessor& processor)
{
    std::vector<const juce::RangedAudioParameter*> parameters;
    for (const auto* parameter : processor.getParameters())
        if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(parameter))
            parameters.push_back(ranged);
    // The order the framework itself gives a fresh tree, so a state saved before the tree was
    // rebuilt here reads the same bytes as one saved now.
    std::sort(parameters.begin(), parameters.end(),
              [](const auto* a, const auto* b) { return a->paramID.compare(b->paramID) < 0; });
    return parameters;
}

const juce::XmlElement* firstEntryFor(const juce::XmlElement& xml, const juce::String& parameterId)
{
    for (const auto* child : xml.getChildIterator())
        if (child->hasTagName(kParameterTag) && child->getStringAttribute("id") == parameterId)
            return child;
    return nullptr;
}

// The parameter tree a loaded state stands for: one entry per known parameter, from the first
// entry the state has for it. An entry without a value a parameter can hold is left out, and the
// parameter keeps its value as if the state had none: the framework clamps what it is given, so
// "inf" (or "1e308", infinite as a float) would otherwise set the parameter to its maximum, and
// "nan" would poison every later conversion. Anything else the state carries stays behind.
juce::ValueTree parameterTreeFrom(const juce::XmlElement& xml, const juce::Identifier& type,
                                  const std::vector<const juce::RangedAudioParameter*>& parameters)
{
    juce::ValueTree tree(type);
    for (const auto* parameter : parameters)
    {
        const auto* entry = firstEntryFor(xml, parameter->paramID);
        if (entry == nullptr || !entry->hasAttribute("value"))
            continue;
        const auto value = entry->getDoubleAttribute("value");
        if (!(std::abs(value) <= std::numeric_limits<float>::max()))
            continue;
        juce::ValueTree child(kParameterTag);
        child.setProperty("id", parameter->paramID, nullptr);
        child.setProperty("value", static_cast<float>(value), nullptr);
        tree.appendChild(child, nullptr);
    }
    return tree;
}
} // namespace

void GarvoRhythmProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    // Written from the parameters and the kit alone, never from the tree a state was loaded into:
    // nothing a loaded state carried in is saved again, and the same settings always give the same
    // bytes, of the same size.
    juce::ValueTree state(apvts.state.getType());
    for (const auto* parameter : parametersOf(*this))
    {
        juce::ValueTree child(kParameterTag);
        child.setProperty("id", parameter->paramID, nullptr);
        child.setProperty("value", apvts.getRawParameterValue(parameter->paramID)->load(), nullptr);
        state.appendChild(child, nullptr);
    }
    juce::ValueTree variations(kVariationsTag);
    for (int element = 0; element < garvo::kNumElements; ++element)
        variations.setProperty("e" + juce::String(element), kit.getVariation(garvo::elementFromIndex(element)),
                               nullptr);
    state.appendChild(variations, nullptr);
    // Only what differs from a fresh instance, so that a state of an unshaped groove is the same
    // as before grooves could be shaped.
    if (const auto shape = grooveShapeForSaving(); !shape.isEmpty())
        state.appendChild(garvo::state::grooveShapeTree(shape), nullptr);
    if (const garvo::state::PlaybackOptions options{isPatternEnabled(), areGroupOutputsSwitchedOn(), areExportsLoops()};
        options != garvo::state::PlaybackOptions{})
        state.appendChild(garvo::state::optionsTree(options), nullptr);
    // The editor's zoom, which the tree holds only when it is not 100 %.
    if (apvts.state.hasProperty(garvo::editorScale::kZoomProperty))
        state.setProperty(garvo::editorScale::kZoomProperty, garvo::editorScale::zoomIn(apvts.state), nullptr);
    if (const auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void GarvoRhythmProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (const auto xml = parseWrappedXml(data, sizeInBytes);
        xml != nullptr && xml->getTagName().equalsIgnoreCase(apvts.state.getType().toString()))
    {
        auto restored = parameterTreeFrom(*xml, apvts.state.getType(), parametersOf(*this));
        // The zoom the editor opens at next; a value that cannot be one leaves it at 100 %.
        if (const auto zoom = garvo::editorScale::validZoom(xml->getDoubleAttribute(garvo::editorScale::kZoomProperty));
            zoom && *zoom != 1.0)
            restored.setProperty(garvo::editorScale::kZoomProperty, *zoom, nullptr);
        apvts.replaceState(restored);
        if (const auto* variations = xml->getChildByName(kVariationsTag))
            for (int element = 0; element < garvo::kNumElements; ++element)
                kit.setVariation(garvo::elementFromIndex(element),
                                 std::clamp(variations->getIntAttribute("e" + juce::String(element), 0), 0,
                                            garvo::kNumVariations - 1));
        const auto* groove = xml->getChildByName(garvo::state::kGrooveTag);
        restoreGroove(groove != nullptr ? garvo::state::grooveShapeFrom(*groove) : garvo::GrooveShape{},
                      garvo::state::playbackOptionsFrom(xml->getChildByName(garvo::state::kOptionsTag)));
    }
    afterStateRestored();
}

void GarvoRhythmProcessor::afterStateRestored()
{
    // A restored state plays the saved genre's pattern, never a morph the instance was in.
    morphActive = false;
    regenerateOnThisThread();
}

void GarvoRhythmProcessor::restoreGroove(garvo::GrooveShape shape, const garvo::state::PlaybackOptions& options)
{
    patternEnabled = options.patternEnabled;
    groupOutputsSwitch = options.groupOutputs;
    loopExports = options.loopExports;
    const std::scoped_lock lock(grooveExchangeLock);
    restoredGrooveShape = std::move(shape);
}

void GarvoRhythmProcessor::applyRestoredGroove()
{
    std::optional<garvo::GrooveShape> restored;
    {
        const std::scoped_lock lock(grooveExchangeLock);
        restored.swap(restoredGrooveShape);
    }
    if (!restored)
        return;
    const std::scoped_lock lock(regenerationLock);
    grooveShape = std::move(*restored);
    // The history belonged to the groove the state replaced.
    history.clear();
}

garvo::GrooveShape GarvoRhythmProcessor::grooveShapeForSaving() const
{
    const std::scoped_lock lock(grooveExchangeLock);
    return savedGrooveShape;
}
