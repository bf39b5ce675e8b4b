// Restores thousands of damaged states into the built LV2 plug-in through lilv, as an LV2 host
// opening a damaged session would. JUCE's LV2 wrapper keeps the plug-in's state in one string
// property, "<number of bytes>.<base 64>"; the cases damage that number (negative, huge, not a
// number), the characters after it, the plug-in's own part inside (the damage the VST3 fuzzer
// uses), and the property's type, and add a program index of any value. After each one the
// plug-in plays a few blocks with the host's transport rolling, and then:
//   - every sample that comes out is finite;
//   - the state it saves holds the ten parameters and one set of variations and nothing else, is
//     at most 4 KB, comes out the same when saved again, and again after lilv restores it.
// Cases run in worker processes (StateFuzzDriver.h), so a case that crashes or hangs the plug-in
// is reported by its number and damage and the run goes on.
//
//   garvo_lv2_state_fuzz --bundle DIR [--uri URI] [--cases N] [--seed N] [--case-timeout S] [--runner CMD]

#include "Lv2UridMap.h"
#include "StateDamage.h"
#include "StateFuzzDriver.h"

#include <array>
#include <cmath>
#include <deque>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace
{
using garvo::fuzz::Bytes;
using garvo::fuzz::Damaged;
using garvo::fuzz::PartDamage;
using garvo::fuzz::Rng;

constexpr double kRate = 48000.0;
constexpr std::uint32_t kBlock = 512;
constexpr std::size_t kAtomBytes = 1 << 16;
constexpr std::size_t kMaxSavedBytes = 4096;

using garvo::lv2host::UridMap;

// A state property as the plug-in stored it.
struct Stored
{
    std::uint32_t type = 0;
    std::string value;
};

class Lv2Host
{
public:
    Lv2Host(const std::string& bundle, const std::string& uri) : pluginUri(uri)
    {
        world = lilv_world_new();
        LilvNode* bundleNode = lilv_new_file_uri(world, nullptr, (bundle + "/").c_str());
        lilv_world_load_bundle(world, bundleNode);
        lilv_node_free(bundleNode);
        if (pluginUri.empty())
        {
            // The one plug-in the bundle describes.
            const LilvPlugins* plugins = lilv_world_get_all_plugins(world);
            if (lilv_plugins_size(plugins) == 1)
            {
                plugin = lilv_plugins_get(plugins, lilv_plugins_begin(plugins));
                pluginUri = lilv_node_as_uri(lilv_plugin_get_uri(plugin));
            }
            return;
        }
        LilvNode* uriNode = lilv_new_uri(world, uri.c_str());
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uriNode);
        lilv_node_free(uriNode);
    }

    ~Lv2Host()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
        lilv_world_free(world);
    }

    Lv2Host(const Lv2Host&) = delete;
    Lv2Host& operator=(const Lv2Host&) = delete;

    std::string start()
    {
        if (plugin == nullptr)
            return "lilv does not find " + (pluginUri.empty() ? "one plug-in in the bundle" : pluginUri);
        stateKey = urids.map((pluginUri + ":StateString").c_str());
        atomString = urids.map(LV2_ATOM__String);
        maxBlock = static_cast<std::int32_t>(kBlock);
        options = {{LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t),
                    urids.map(LV2_ATOM__Int), &maxBlock},
                   {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__minBlockLength), sizeof(std::int32_t),
                    urids.map(LV2_ATOM__Int), &minBlock},
                   {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_PARAMETERS__sampleRate), sizeof(float),
                    urids.map(LV2_ATOM__Float), &sampleRate},
                   {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        featureStorage = {{LV2_URID__map, &urids.mapFeature},
                          {LV2_URID__unmap, &urids.unmapFeature},
                          {LV2_OPTIONS__options, options.data()},
                          {LV2_BUF_SIZE__boundedBlockLength, nullptr}};
        for (auto& feature : featureStorage)
            features.push_back(&feature);
        features.push_back(nullptr);

        instance = lilv_plugin_instantiate(plugin, kRate, features.data());
        if (instance == nullptr)
            return "the plug-in does not instantiate";
        stateInterface =
            static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance, LV2_STATE__interface));
        if (stateInterface == nullptr)
            return "the plug-in has no state interface";
        connectPorts();
        lilv_instance_activate(instance);
        return {};
    }

    // Restores a state given as the Turtle of its properties, as a host reads it from a session.
    std::string restore(const std::string& properties)
    {
        const auto turtle = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                            "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                            "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                            "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n"
                            "<urn:garvo:fuzz> a pset:Preset ;\n    lv2:appliesTo <" +
                            pluginUri + "> ;\n    state:state [\n" + properties + "\n    ] .\n";
        LilvState* state = lilv_state_new_from_string(world, &urids.mapFeature, turtle.c_str());
        if (state == nullptr)
            return "lilv cannot read the state the fuzzer wrote";
        lilv_state_restore(state, instance, nullptr, nullptr, 0, features.data());
        lilv_state_free(state);
        return {};
    }

    std::string restoreStateString(const std::string& text) { return restore(stateProperty(text)); }

    std::string stateProperty(const std::string& text) const
    {
        return "        <" + pluginUri + ":StateString> \"" + turtleEscaped(text) + "\"";
    }

    std::optional<Stored> save()
    {
        std::map<std::uint32_t, Stored> stored;
        const auto status = stateInterface->save(
            lilv_instance_get_handle(instance),
            [](LV2_State_Handle handle, std::uint32_t key, const void* value, std::size_t size, std::uint32_t type,
               std::uint32_t)
            {
                (*static_cast<std::map<std::uint32_t, Stored>*>(handle))[key] =
                    Stored{type, std::string(static_cast<const char*>(value), size)};
                return LV2_STATE_SUCCESS;
            },
            &stored, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
        const auto found = stored.find(stateKey);
        if (status != LV2_STATE_SUCCESS || found == stored.end())
            return std::nullopt;
        return found->second;
    }

    // What is wrong with the audio of a few blocks played with the host's transport rolling.
    std::string play(int blocks)
    {
        for (int block = 0; block < blocks; ++block)
        {
            writeTransport();
            auto* out = reinterpret_cast<LV2_Atom*>(atomOut.data());
            out->size = static_cast<std::uint32_t>(kAtomBytes - sizeof(LV2_Atom));
            out->type = 0;
            lilv_instance_run(instance, kBlock);
            for (const auto& channel : audio)
                for (const auto sample : channel)
                    if (!std::isfinite(sample))
                        return "a sample that is not finite in block " + std::to_string(block);
            frame += kBlock;
        }
        return {};
    }

    std::uint32_t stringType() const { return atomString; }
    const std::string& uri() const { return pluginUri; }

private:
    static std::string turtleEscaped(const std::string& text)
    {
        std::string escaped;
        for (const auto c : text)
        {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\')
                escaped += std::string("\\") + c;
            else if (byte >= 0x20 && byte < 0x7f)
                escaped += c;
            else
            {
                char code[8];
                std::snprintf(code, sizeof code, "\\u%04X", byte);
                escaped += code;
            }
        }
        return escaped;
    }

    void connectPorts()
    {
        LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
        LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
        LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
        const auto numPorts = lilv_plugin_get_num_ports(plugin);
        controls.resize(numPorts, 0.0f);
        audio.reserve(numPorts);
        for (std::uint32_t index = 0; index < numPorts; ++index)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
            const auto input = lilv_port_is_a(plugin, port, inputClass);
            if (lilv_port_is_a(plugin, port, audioClass))
            {
                audio.emplace_back(kBlock, 0.0f);
                lilv_instance_connect_port(instance, index, audio.back().data());
            }
            else if (lilv_port_is_a(plugin, port, atomClass))
                lilv_instance_connect_port(instance, index, input ? atomIn.data() : atomOut.data());
            else
            {
                LilvNode* defaultValue = nullptr;
                lilv_port_get_range(plugin, port, &defaultValue, nullptr, nullptr);
                if (defaultValue != nullptr)
                    controls[index] = lilv_node_as_float(defaultValue);
                lilv_node_free(defaultValue);
                lilv_instance_connect_port(instance, index, &controls[index]);
            }
        }
        lilv_node_free(audioClass);
        lilv_node_free(atomClass);
        lilv_node_free(inputClass);
    }

    void writeTransport()
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &urids.mapFeature);
        lv2_atom_forge_set_buffer(&forge, atomIn.data(), atomIn.size());
        LV2_Atom_Forge_Frame sequence, object;
        lv2_atom_forge_sequence_head(&forge, &sequence, 0);
        lv2_atom_forge_frame_time(&forge, 0);
        lv2_atom_forge_object(&forge, &object, 0, urids.map(LV2_TIME__Position));
        const auto beat = static_cast<double>(frame) * 120.0 / (60.0 * kRate);
        lv2_atom_forge_key(&forge, urids.map(LV2_TIME__frame));
        lv2_atom_forge_long(&forge, frame);
        lv2_atom_forge_key(&forge, urids.map(LV2_TIME__speed));
        lv2_atom_forge_float(&forge, 1.0f);
        lv2_atom_forge_key(&forge, urids.map(LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float(&forge, 120.0f);
        lv2_atom_forge_key(&forge, urids.map(LV2_TIME__beat));
        lv2_atom_forge_double(&forge, beat);
        lv2_atom_forge_key(&forge, urids.map(LV2_TIME__bar));
        lv2_atom_forge_long(&forge, static_cast<std::int64_t>(beat / 4.0));
        lv2_atom_forge_key(&forge, urids.map(LV2_TIME__beatsPerBar));
        lv2_atom_forge_float(&forge, 4.0f);
        lv2_atom_forge_key(&forge, urids.map(LV2_TIME__beatUnit));
        lv2_atom_forge_int(&forge, 4);
        lv2_atom_forge_pop(&forge, &object);
        lv2_atom_forge_pop(&forge, &sequence);
    }

    std::string pluginUri;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    const LV2_State_Interface* stateInterface = nullptr;
    UridMap urids;
    LV2_URID stateKey = 0, atomString = 0;
    std::int32_t maxBlock = 0, minBlock = 1;
    float sampleRate = static_cast<float>(kRate);
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureStorage;
    std::vector<const LV2_Feature*> features;
    std::vector<std::vector<float>> audio;
    std::vector<float> controls;
    alignas(8) std::array<std::uint8_t, kAtomBytes> atomIn{};
    alignas(8) std::array<std::uint8_t, kAtomBytes> atomOut{};
    std::int64_t frame = 0;
};

std::string base64Of(const Bytes& bytes)
{
    return juce::MemoryBlock(bytes.data(), bytes.size()).toBase64Encoding().toStdString();
}

// A case is the Turtle of the state's properties and what was done to it.
struct Case
{
    std::string properties;
    std::string what;
};

Case makeCase(std::uint64_t seed, int index, const Lv2Host& host, const std::string& validXml)
{
    Rng rng(seed, index);
    constexpr int partKinds = static_cast<int>(PartDamage::count);
    const auto kind = index % (partKinds + 3);

    if (kind < partKinds)
    {
        const auto damaged = garvo::fuzz::damagePluginPart(rng, validXml, static_cast<PartDamage>(kind));
        return {host.stateProperty(base64Of(damaged.bytes)), damaged.what};
    }

    const auto valid = base64Of(garvo::fuzz::wrapXml(validXml));
    const auto dot = valid.find('.');
    const auto count = valid.substr(0, dot);
    const auto payload = valid.substr(dot + 1);
    if (kind == partKinds)
    {
        const auto wrong = rng.pick(std::vector<std::string>{
            "-1", "-5", "-2147483648", "2147483647", "4294967295", "4294967296", "99999999999999999999", "2000000000",
            "", "abc", "0", " 12", "+7", "1e9", std::to_string(std::stoul(count) + 1),
            std::to_string(std::stoul(count) * 4), std::to_string(rng.next())});
        return {host.stateProperty(wrong + "." + payload), "byte count " + (wrong.empty() ? "missing" : wrong)};
    }
    if (kind == partKinds + 1)
    {
        std::string text = valid;
        std::string what;
        switch (rng.between(0, 5))
        {
        case 0:
            text = payload;
            what = "no byte count";
            break;
        case 1:
            text.resize(static_cast<std::size_t>(rng.between(0, static_cast<long>(text.size()))));
            what = "text cut off at " + std::to_string(text.size());
            break;
        case 2:
            for (auto changes = rng.between(1, 20); changes > 0; --changes)
                text[static_cast<std::size_t>(rng.between(0, static_cast<long>(text.size()) - 1))] =
                    static_cast<char>(rng.between(1, 255));
            what = "characters changed";
            break;
        case 3:
            text = count + "." + payload + std::string(static_cast<std::size_t>(rng.between(1, 1 << 20)), 'A');
            what = "characters appended";
            break;
        case 4:
            text.clear();
            for (auto size = rng.between(0, 4000); size > 0; --size)
                text += static_cast<char>(rng.between(1, 255));
            what = "random text";
            break;
        default:
            text = count + "." + count + "." + payload;
            what = "two dots";
            break;
        }
        return {host.stateProperty(text), what};
    }
    // The property's type, or a program index instead of a state.
    const auto& uri = host.uri();
    switch (rng.between(0, 4))
    {
    case 0:
        return {"        <" + uri + ":StateString> \"" + std::to_string(rng.between(-100, 100)) + "\"^^xsd:int",
                "state string stored as an int"};
    case 1:
        return {"        <" + uri + ":StateString> \"" + base64Of(garvo::fuzz::wrapXml(validXml)) + "\"@en",
                "state string with a language"};
    case 2:
        return {"        <" + uri + ":StateString> \"AAECAwQ=\"^^xsd:base64Binary", "state string stored as bytes"};
    case 3:
    {
        const auto program = rng.pick(std::vector<long>{-1, 0, 1, 7, 2147483647, -2147483647});
        return {"        <" + uri + ":Program> \"" + std::to_string(program) + "\"^^xsd:int",
                "program index " + std::to_string(program)};
    }
    default:
        return {"        <" + uri + ":Unknown> \"1\"", "no state string"};
    }
}

std::string checkSaved(Lv2Host& host)
{
    const auto saved = host.save();
    if (!saved.has_value() || saved->type != host.stringType())
        return "the plug-in saves no state string";
    juce::MemoryBlock block;
    if (!block.fromBase64Encoding(juce::String(saved->value.c_str())))
        return "the saved state string is not JUCE's base 64";
    if (block.getSize() > kMaxSavedBytes)
        return "saves " + std::to_string(block.getSize()) + " bytes";
    const auto* data = static_cast<const std::uint8_t*>(block.getData());
    const auto xml = juce::parseXML(juce::String(garvo::fuzz::xmlTextOf(Bytes(data, data + block.getSize()))));
    if (xml == nullptr)
        return "the saved state is not XML";
    int parameters = 0, variations = 0, others = 0;
    for (const auto* child : xml->getChildIterator())
        ++(child->hasTagName("PARAM") ? parameters : child->hasTagName("elementVariations") ? variations : others);
    if (parameters != 10 || variations != 1 || others != 0 || xml->getNumAttributes() != 0)
        return "the saved state holds " + std::to_string(parameters) + " parameters, " + std::to_string(variations) +
               " variation sets and " + std::to_string(others) + " other elements";

    const auto again = host.save();
    if (!again.has_value() || again->value != saved->value)
        return "saving twice gives two different states";
    if (const auto problem = host.restoreStateString(saved->value.c_str()); !problem.empty())
        return problem;
    const auto restored = host.save();
    if (!restored.has_value() || restored->value != saved->value)
        return "the saved state comes back different after lilv restores it";
    return {};
}

int runWorker(const garvo::fuzz::Options& options, const std::string& bundle, const std::string& uri,
              long memoryLimitMb)
{
    garvo::fuzz::limitWorkerMemory(memoryLimitMb);
    garvo::fuzz::Reporter report(options.reportFd);
    Lv2Host host(bundle, uri);
    if (const auto problem = host.start(); !problem.empty())
    {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 2;
    }
    const auto valid = host.save();
    juce::MemoryBlock block;
    if (!valid.has_value() || !block.fromBase64Encoding(juce::String(valid->value.c_str())))
    {
        std::fprintf(stderr, "the plug-in's own state is not a state string\n");
        return 2;
    }
    const auto* data = static_cast<const std::uint8_t*>(block.getData());
    const auto validXml = garvo::fuzz::xmlTextOf(Bytes(data, data + block.getSize()));

    garvo::fuzz::runWorkerCases(
        options, report, [&](int index) { return makeCase(options.seed, index, host, validXml); },
        [&](const auto& damaged)
        {
            auto problem = host.restore(damaged.properties);
            if (problem.empty())
                problem = host.play(4);
            if (problem.empty())
                problem = checkSaved(host);
            return problem;
        });
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    auto options = garvo::fuzz::parseOptions(argc, argv);
    std::string bundle, uri;
    long memoryLimitMb = 4096;
    for (std::size_t i = 0; i + 1 < options.extra.size(); ++i)
    {
        if (options.extra[i] == "--bundle")
            bundle = options.extra[i + 1];
        else if (options.extra[i] == "--uri")
            uri = options.extra[i + 1];
        else if (options.extra[i] == "--memory-limit-mb")
            memoryLimitMb = std::atol(options.extra[i + 1].c_str());
    }
    if (bundle.empty())
    {
        std::fprintf(stderr, "usage: %s --bundle DIR [--uri URI] [--cases N] [--seed N]\n", argv[0]);
        return 2;
    }
    if (!options.worker)
        return garvo::fuzz::runCases(argv[0], options, "LV2 state fuzz");
    // The plug-in's JUCE would otherwise connect to ":0", which may be another test's X server.
    if (std::getenv("DISPLAY") == nullptr)
        setenv("DISPLAY", ":65535", 1);
    return runWorker(options, bundle, uri, memoryLimitMb);
}
