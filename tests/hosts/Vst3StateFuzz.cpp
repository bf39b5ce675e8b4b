// Loads thousands of damaged component states into the built VST3 plug-in through JUCE's own VST3
// host, as a DAW opening a damaged project would: random bytes, bytes changed anywhere, cut or
// padded states, the size field of the section JUCE's wrapper appends set to anything, damaged
// private data in that section, values no parameter can hold, duplicated, unknown and deeply nested
// elements, entity definitions and wrong length fields. After each one the plug-in plays a few
// blocks, and then:
//   - every parameter is finite and inside its range, and every sample that comes out is finite;
//   - the state it saves holds the ten parameters and one set of variations and nothing else, is
//     at most 4 KB, comes out the same when saved again, and again after it is loaded back.
// Cases run in worker processes (StateFuzzDriver.h): a case that crashes or hangs the plug-in is
// reported by its number and damage, and the run goes on with the next case.
//
//   garvo_vst3_state_fuzz [--cases N] [--seed N] [--case-timeout S] [--runner CMD] [--memory-limit-mb N]
//
// The plug-in bundle comes from GARVO_VST3_PLUGIN.

#include "StateDamage.h"
#include "StateFuzzDriver.h"

#include <cmath>
#include <cstring>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <optional>

namespace
{
using garvo::fuzz::Bytes;
using garvo::fuzz::Damaged;
using garvo::fuzz::PartDamage;
using garvo::fuzz::Rng;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr std::size_t kMaxSavedBytes = 4096;
constexpr const char* kTrailerTag = "JUCEPrivateData";
constexpr std::size_t kTrailerTagSize = 15;

// JUCE's VST3 wrapper appends a section of its own to the plug-in's part of every state: a zero
// int64, its private data, the private data's size as an int64, and the tag.
struct ComponentState
{
    Bytes pluginPart;
    Bytes privateData;
};

Bytes withTrailer(const Bytes& part, const Bytes& privateData, std::optional<std::uint64_t> declaredSize = {})
{
    auto bytes = part;
    garvo::fuzz::appendLittleEndian(bytes, 0, 8);
    bytes.insert(bytes.end(), privateData.begin(), privateData.end());
    garvo::fuzz::appendLittleEndian(bytes, declaredSize.value_or(privateData.size()), 8);
    bytes.insert(bytes.end(), kTrailerTag, kTrailerTag + kTrailerTagSize);
    return bytes;
}

std::optional<ComponentState> splitComponentState(const Bytes& bytes)
{
    if (bytes.size() < kTrailerTagSize + 16 ||
        std::memcmp(bytes.data() + bytes.size() - kTrailerTagSize, kTrailerTag, kTrailerTagSize) != 0)
        return std::nullopt;
    const auto sizeAt = bytes.size() - kTrailerTagSize - 8;
    const auto privateSize = juce::ByteOrder::littleEndianInt64(bytes.data() + sizeAt);
    if (privateSize > sizeAt - 8)
        return std::nullopt;
    const auto privateAt = sizeAt - static_cast<std::size_t>(privateSize);
    return ComponentState{
        Bytes(bytes.begin(), bytes.begin() + static_cast<long>(privateAt - 8)),
        Bytes(bytes.begin() + static_cast<long>(privateAt), bytes.begin() + static_cast<long>(sizeAt))};
}

// JUCE's VST3 host keeps a plug-in's state as XML holding the component's state in base 64.
juce::MemoryBlock hostStateFor(const Bytes& component)
{
    juce::XmlElement xml("VST3PluginState");
    xml.createNewChildElement("IComponent")
        ->addTextElement(juce::MemoryBlock(component.data(), component.size()).toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(xml, block);
    return block;
}

std::optional<Bytes> componentStateOf(juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation(block);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
    if (xml == nullptr)
        return std::nullopt;
    const auto* component = xml->getChildByName("IComponent");
    juce::MemoryBlock bytes;
    if (component == nullptr || !bytes.fromBase64Encoding(component->getAllSubText()))
        return std::nullopt;
    const auto* data = static_cast<const std::uint8_t*>(bytes.getData());
    return Bytes(data, data + bytes.getSize());
}

void loadComponentState(juce::AudioPluginInstance& plugin, const Bytes& component)
{
    const auto block = hostStateFor(component);
    plugin.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

class PlayingTransport final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(true);
        info.setBpm(120.0);
        info.setPpqPosition(ppq);
        info.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
        info.setTimeInSamples(samples);
        info.setTimeInSeconds(static_cast<double>(samples) / kRate);
        return info;
    }

    double ppq = 0.0;
    std::int64_t samples = 0;
};

Bytes damagedPrivateData(Rng& rng, const Bytes& valid, std::string& what)
{
    // What ValueTree::writeToStream makes: the type, then counts and values behind compressed ints.
    Bytes tree(kTrailerTag, kTrailerTag + kTrailerTagSize);
    tree.push_back(0);
    const auto append = [&](std::initializer_list<int> bytes)
    {
        for (const auto b : bytes)
            tree.push_back(static_cast<std::uint8_t>(b));
    };
    const auto appendText = [&](const char* text) { tree.insert(tree.end(), text, text + std::strlen(text) + 1); };
    switch (rng.between(0, 6))
    {
    case 0:
    {
        Bytes bytes;
        for (auto size = rng.between(0, 300); size > 0; --size)
            bytes.push_back(rng.byte());
        what = "random private data";
        return bytes;
    }
    case 1:
    {
        auto bytes = valid;
        const auto at = static_cast<std::size_t>(rng.between(0, static_cast<long>(bytes.size()) - 1));
        bytes[at] = rng.byte();
        what = "private data byte " + std::to_string(at) + " changed";
        return bytes;
    }
    case 2:
        append({4, 0xff, 0xff, 0xff, 0x7f});
        what = "private data claiming 2^31 properties";
        return tree;
    case 3:
        append({0, 4, 0xff, 0xff, 0xff, 0x7f});
        appendText("child");
        append({0, 0});
        what = "private data claiming 2^31 children";
        return tree;
    case 4:
        append({1, 1});
        appendText("Bypass");
        append({1, 6, 7, 4, 0xff, 0xff, 0xff, 0x7f});
        what = "private data with an array of 2^31 values";
        return tree;
    case 5:
        append({0, 1, 1});
        for (auto level = rng.between(100, 3000); level > 0; --level)
        {
            appendText("a");
            append({0, 1, 1});
        }
        what = "private data nested thousands deep";
        return tree;
    default:
    {
        // The block the wrapper writes for a bypassed plug-in: the flag's marker is the last but one byte.
        auto bytes = valid;
        if (bytes.size() >= 2)
            bytes[bytes.size() - 2] = static_cast<std::uint8_t>(rng.oneIn(2) ? 2 : 3);
        what = "valid private data, bypass " +
               std::string(bytes.size() >= 2 && bytes[bytes.size() - 2] == 2 ? "on" : "off");
        return bytes;
    }
    }
}

Damaged makeCase(std::uint64_t seed, int index, const ComponentState& valid)
{
    Rng rng(seed, index);
    const auto validXml = garvo::fuzz::xmlTextOf(valid.pluginPart);
    const auto validBytes = withTrailer(valid.pluginPart, valid.privateData);
    constexpr int partKinds = static_cast<int>(PartDamage::count);
    const auto kind = index % (partKinds + 3);

    if (kind < partKinds)
    {
        auto damaged = garvo::fuzz::damagePluginPart(rng, validXml, static_cast<PartDamage>(kind));
        if (rng.oneIn(4))
        {
            damaged.what += ", without JUCE's section";
            return damaged;
        }
        return {withTrailer(damaged.bytes, valid.privateData), damaged.what};
    }
    if (kind == partKinds)
    {
        const auto total = static_cast<std::uint64_t>(validBytes.size());
        const auto real = static_cast<std::uint64_t>(valid.privateData.size());
        const auto declared = rng.pick(std::vector<std::uint64_t>{
            ~0ull, 1ull << 63, (1ull << 63) - 1, 0xffffffffull, 0x80000000ull, 0x7fffffffull, total, total - 30,
            total - 31, total - 32, real + 1, real - 1, real + 8, 0, rng.next(), rng.next() % (total + 64)});
        return {withTrailer(valid.pluginPart, valid.privateData, declared),
                "size field of JUCE's section " + std::to_string(declared) + " (private data " + std::to_string(real) +
                    ", state " + std::to_string(total) + ")"};
    }
    if (kind == partKinds + 1)
    {
        std::string what;
        const auto privateData = damagedPrivateData(rng, valid.privateData, what);
        return {withTrailer(valid.pluginPart, privateData), what};
    }
    // Damage anywhere in the whole state, JUCE's section included.
    Damaged damaged{validBytes, "whole state: bytes changed at"};
    if (rng.oneIn(3))
    {
        const auto keep = static_cast<std::size_t>(rng.between(0, static_cast<long>(validBytes.size()) - 1));
        damaged.bytes.erase(damaged.bytes.begin(), damaged.bytes.begin() + static_cast<long>(validBytes.size() - keep));
        return {damaged.bytes, "whole state: only the last " + std::to_string(keep) + " bytes"};
    }
    for (auto flips = rng.between(1, 8); flips > 0; --flips)
    {
        const auto at = static_cast<std::size_t>(rng.between(0, static_cast<long>(validBytes.size()) - 1));
        damaged.bytes[at] = rng.byte();
        damaged.what += " " + std::to_string(at);
    }
    return damaged;
}

class Worker
{
public:
    explicit Worker(juce::AudioPluginInstance& pluginToTest) : plugin(pluginToTest)
    {
        plugin.setPlayHead(&transport);
        plugin.setRateAndBufferSizeDetails(kRate, kBlock);
        plugin.prepareToPlay(kRate, kBlock);
        buffer.setSize(std::max(2, plugin.getTotalNumOutputChannels()), kBlock);
    }

    ~Worker()
    {
        plugin.releaseResources();
        plugin.setPlayHead(nullptr);
    }

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // What is wrong after loading the state, or nothing.
    std::string run(const Bytes& damaged)
    {
        loadComponentState(plugin, damaged);

        for (auto* parameter : plugin.getParameters())
        {
            const auto value = parameter->getValue();
            if (!std::isfinite(value) || value < 0.0f || value > 1.0f)
                return "parameter " + parameter->getName(64).toStdString() + " holds " + std::to_string(value);
        }
        for (int block = 0; block < 4; ++block)
        {
            buffer.clear();
            midi.clear();
            plugin.processBlock(buffer, midi);
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int sample = 0; sample < kBlock; ++sample)
                    if (!std::isfinite(buffer.getSample(channel, sample)))
                        return "a sample that is not finite in block " + std::to_string(block);
            transport.samples += kBlock;
            transport.ppq += kBlock * 120.0 / (60.0 * kRate);
        }

        const auto saved = componentStateOf(plugin);
        if (!saved.has_value())
            return "the host cannot read the state the plug-in saves";
        if (saved->size() > kMaxSavedBytes)
            return "saves " + std::to_string(saved->size()) + " bytes";
        if (const auto canonical = isCanonical(*saved); !canonical.empty())
            return canonical;
        if (componentStateOf(plugin) != saved)
            return "saving twice gives two different states";
        loadComponentState(plugin, *saved);
        if (componentStateOf(plugin) != saved)
            return "the saved state comes back different after loading it";
        return {};
    }

private:
    static std::string isCanonical(const Bytes& saved)
    {
        const auto split = splitComponentState(saved);
        if (!split.has_value())
            return "the saved state has no valid section of JUCE's";
        const auto xml = juce::parseXML(juce::String(garvo::fuzz::xmlTextOf(split->pluginPart)));
        if (xml == nullptr)
            return "the saved state is not XML";
        int parameters = 0, variations = 0, others = 0;
        for (const auto* child : xml->getChildIterator())
        {
            if (child->hasTagName("PARAM"))
                ++parameters;
            else if (child->hasTagName("elementVariations"))
                ++variations;
            else
                ++others;
        }
        if (parameters != 10 || variations != 1 || others != 0 || xml->getNumAttributes() != 0)
            return "the saved state holds " + std::to_string(parameters) + " parameters, " +
                   std::to_string(variations) + " variation sets and " + std::to_string(others) + " other elements";
        return {};
    }

    juce::AudioPluginInstance& plugin;
    PlayingTransport transport;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

std::unique_ptr<juce::AudioPluginInstance> loadPlugin(juce::String& error)
{
    const auto* path = std::getenv("GARVO_VST3_PLUGIN");
    if (path == nullptr)
    {
        error = "set GARVO_VST3_PLUGIN to the VST3 bundle";
        return nullptr;
    }
    // A File resolves the ".." in the path CTest gives, which the VST3 format does not.
    const auto bundle = juce::File(juce::CharPointer_UTF8(path)).getFullPathName();
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, bundle);
    if (types.size() != 1)
    {
        error = "no single plug-in in " + bundle;
        return nullptr;
    }
    return format.createInstanceFromDescription(*types[0], kRate, kBlock, error);
}

int runWorker(const garvo::fuzz::Options& options, long memoryLimitMb)
{
    garvo::fuzz::limitWorkerMemory(memoryLimitMb);
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    garvo::fuzz::Reporter report(options.reportFd);

    juce::String error;
    auto plugin = loadPlugin(error);
    if (plugin == nullptr)
    {
        std::fprintf(stderr, "cannot load the VST3 plug-in: %s\n", error.toRawUTF8());
        return 2;
    }
    Worker worker(*plugin);
    const auto valid = componentStateOf(*plugin);
    const auto split = valid.has_value() ? splitComponentState(*valid) : std::nullopt;
    if (!split.has_value())
    {
        std::fprintf(stderr, "the plug-in's own state has no section of JUCE's\n");
        return 2;
    }

    garvo::fuzz::runWorkerCases(
        options, report, [&](int index) { return makeCase(options.seed, index, *split); },
        [&](const auto& damaged) { return worker.run(damaged.bytes); });
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    auto options = garvo::fuzz::parseOptions(argc, argv);
    long memoryLimitMb = 4096;
    for (auto it = options.extra.begin(); it != options.extra.end(); ++it)
        if (*it == "--memory-limit-mb" && std::next(it) != options.extra.end())
            memoryLimitMb = std::atol(std::next(it)->c_str());
    if (!options.worker)
        return garvo::fuzz::runCases(argv[0], options, "VST3 state fuzz");

    // JUCE would otherwise connect to ":0", which may be another test's private X server.
    if (std::getenv("DISPLAY") == nullptr)
        setenv("DISPLAY", ":65535", 1);
    return runWorker(options, memoryLimitMb);
}
