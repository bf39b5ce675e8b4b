/*
 * Runs the plug-in for the state fuzzer through lilv. The constructor finds the plug-in, start()
 * instantiates it with map, unmap, block-length options and bounded-block length, connects every
 * port and activates it. After that restore() feeds Turtle state properties through lilv and
 * save() calls the plug-in's own state interface. play() runs blocks with a transport that rolls.
 * start() reports problems as text, and the other methods assume it succeeded.
 */
#include "Lv2StateFuzzHost.h"

#include <cmath>
#include <cstdio>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>
#include <lv2/time/time.h>
#include <map>

namespace garvo::lv2fuzz
{
// With no URI the bundle must describe exactly one plug-in; otherwise plugin stays null and
// start() reports it. A slash is always appended, even after an existing one.
Lv2Host::Lv2Host(const std::string& bundle, const std::string& uri) : pluginUri(uri)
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

Lv2Host::~Lv2Host()
{
    // Null when start() was not called or failed before instantiating.
    if (instance != nullptr)
    {
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }
    lilv_world_free(world);
}

std::string Lv2Host::start()
{
    if (plugin == nullptr)
        return "lilv does not find " + (pluginUri.empty() ? "one plug-in in the bundle" : pluginUri);
    stateKey = urids.map((pluginUri + ":StateString").c_str());
    atomString = urids.map(LV2_ATOM__String);
    maxBlock = static_cast<std::int32_t>(kBlock);
    // The options point at the members maxBlock, minBlock and sampleRate, which must outlive the
    // instance. The list ends with an all-zero entry.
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
    // features points into featureStorage, so that storage must not be resized afterwards. The
    // final null ends the list.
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
    // Ports are connected before activation.
    connectPorts();
    lilv_instance_activate(instance);
    return {};
}

// properties are spliced inside state:state's brackets, so they must be predicate-object pairs as
// stateProperty writes them. The state is freed right after it is restored.
std::string Lv2Host::restore(const std::string& properties)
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

std::string Lv2Host::restoreStateString(const std::string& text)
{
    return restore(stateProperty(text));
}

std::string Lv2Host::stateProperty(const std::string& text) const
{
    // A plain literal with no datatype, escaped by turtleEscaped.
    return "        <" + pluginUri + ":StateString> \"" + turtleEscaped(text) + "\"";
}

std::optional<Stored> Lv2Host::save()
{
    std::map<std::uint32_t, Stored> stored;
    // The callback captures nothing and stores each key's type and bytes in the map passed as the
    // handle; a repeated key keeps the last value. Only the StateString entry is returned, and a
    // failed save or a missing entry gives nullopt.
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

std::string Lv2Host::play(int blocks)
{
    for (int block = 0; block < blocks; ++block)
    {
        writeTransport();
        auto* out = reinterpret_cast<LV2_Atom*>(atomOut.data());
        // Before each run the output sequence's size is set to the buffer's capacity.
        out->size = static_cast<std::uint32_t>(kAtomBytes - sizeof(LV2_Atom));
        out->type = 0;
        lilv_instance_run(instance, kBlock);
        // Every audio buffer is checked, inputs included, since connectPorts gives every audio
        // port one.
        for (const auto& channel : audio)
            for (const auto sample : channel)
                if (!std::isfinite(sample))
                    return "a sample that is not finite in block " + std::to_string(block);
        // The frame counter moves on so the next block's position follows this one.
        frame += kBlock;
    }
    return {};
}

std::string Lv2Host::turtleEscaped(const std::string& text)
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

void Lv2Host::connectPorts()
{
    LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
    const auto numPorts = lilv_plugin_get_num_ports(plugin);
    // One control slot per port index, so &controls[index] stays fixed. The vector must not be
    // resized after this.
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

// Rewrites atomIn as a sequence holding one time:Position object at frame 0. It carries the frame,
// speed 1, 120 beats per minute and four beats to a bar. After 2 × kRate frames the beat is 4 and
// the bar is 1.
void Lv2Host::writeTransport()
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
} // namespace garvo::lv2fuzz
