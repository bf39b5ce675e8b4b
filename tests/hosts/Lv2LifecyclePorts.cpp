// The plug-in as lilv describes it: its bundle, the ports the host connects and the parameters
// it automates, with the ranges the checks hold the plug-in to.

#include "Lv2LifecycleFailure.h"
#include "Lv2LifecycleHost.h"

#include <cmath>
#include <lv2/core/lv2.h>

namespace garvo::lv2lifecycle
{
// Loads the bundle into a fresh lilv world and finds the plug-in by its URI. A missing or invalid
// plug-in fails the run before any port or parameter is read.
Lv2Host::Lv2Host(const std::string& bundleDir, const std::string& uri) : uris(urids)
{
    world = lilv_world_new();
    auto bundlePath = bundleDir;
    // lilv takes a bundle's URI only with a trailing slash. "build/x.lv2" becomes "build/x.lv2/",
    // and an empty path becomes "/".
    if (bundlePath.empty() || bundlePath.back() != '/')
        bundlePath += '/';
    LilvNode* bundle = lilv_new_file_uri(world, nullptr, bundlePath.c_str());
    lilv_world_load_bundle(world, bundle);
    lilv_node_free(bundle);

    LilvNode* wanted = lilv_new_uri(world, uri.c_str());
    // Returns null when no plug-in in the world has the wanted URI. That case is caught just
    // below.
    plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), wanted);
    lilv_node_free(wanted);
    if (plugin == nullptr)
        fail("the bundle " + bundleDir + " has no plug-in " + uri);
    if (!lilv_plugin_verify(plugin))
        fail("lilv finds the plug-in's description invalid");
    findPorts();
    findParameters();
}

Lv2Host::~Lv2Host()
{
    lilv_world_free(world);
}

// Sorts every port by index into the lists connectPorts uses. The order of the tests decides the
// outcome: an audio input matches no branch and fails the run, like any CV or other port kind.
// Every control output lands in otherOutputs.
void Lv2Host::findPorts()
{
    // Kept here because the state code writes this URI into the Turtle it builds and into the
    // StateString key.
    pluginUri = lilv_node_as_uri(lilv_plugin_get_uri(plugin));
    LilvNode* inputPort = lilv_new_uri(world, LV2_CORE__InputPort);
    LilvNode* audioPort = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* controlPort = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* atomPort = lilv_new_uri(world, LV2_ATOM__AtomPort);

    for (uint32_t index = 0; index < lilv_plugin_get_num_ports(plugin); ++index)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
        const bool input = lilv_port_is_a(plugin, port, inputPort);
        const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
        if (lilv_port_is_a(plugin, port, audioPort) && !input)
            audioOutputs.push_back(index);
        else if (lilv_port_is_a(plugin, port, atomPort))
            (input ? atomInput : atomOutput) = index;
        else if (lilv_port_is_a(plugin, port, controlPort) && input)
        {
            LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
            // The three nodes are new and owned by the caller, hence the frees below.
            lilv_port_get_range(plugin, port, &defaultValue, &minimum, &maximum);
            if (defaultValue == nullptr || minimum == nullptr || maximum == nullptr)
                fail("control input " + symbol + " has no default, minimum or maximum");
            // The default fills both of the last two fields, so the port starts at its default.
            const auto initial = lilv_node_as_float(defaultValue);
            controlInputs.push_back(
                {index, symbol, lilv_node_as_float(minimum), lilv_node_as_float(maximum), initial, initial});
            lilv_node_free(defaultValue);
            lilv_node_free(minimum);
            lilv_node_free(maximum);
        }
        else if (lilv_port_is_a(plugin, port, controlPort))
            otherOutputs.push_back(index);
        else
            fail("port " + symbol + " is of a kind this host does not offer");
    }
    for (auto* node : {inputPort, audioPort, controlPort, atomPort})
        lilv_node_free(node);

    // UINT32_MAX marks an atom direction for which no port was found.
    if (audioOutputs.empty() || atomInput == UINT32_MAX || atomOutput == UINT32_MAX)
        fail("the plug-in needs audio outputs and an atom input and output");
}

// Takes every patch:writable property the plug-in's URI carries and reads its lv2:minimum and
// lv2:maximum from the world. It maps the URI to a URID and rejects a missing or empty range.
void Lv2Host::findParameters()
{
    LilvNode* writable = lilv_new_uri(world, LV2_PATCH__writable);
    LilvNode* minimumKey = lilv_new_uri(world, LV2_CORE__minimum);
    LilvNode* maximumKey = lilv_new_uri(world, LV2_CORE__maximum);
    LilvNodes* found = lilv_world_find_nodes(world, lilv_plugin_get_uri(plugin), writable, nullptr);
    LILV_FOREACH(nodes, i, found)
    {
        const LilvNode* node = lilv_nodes_get(found, i);
        // lilv_world_get returns a new node or null. Both nodes are freed after the parameter is
        // stored.
        LilvNode* minimum = lilv_world_get(world, node, minimumKey, nullptr);
        LilvNode* maximum = lilv_world_get(world, node, maximumKey, nullptr);
        const std::string uri = lilv_node_as_uri(node);
        if (minimum == nullptr || maximum == nullptr)
            fail("parameter " + uri + " has no minimum or maximum");
        Parameter parameter{uri, urids.map(uri.c_str()), lilv_node_as_float(minimum), lilv_node_as_float(maximum)};
        // The negated comparison also rejects NaN bounds. A range of 1 to 1 fails here.
        if (!(parameter.minimum < parameter.maximum))
            fail("parameter " + uri + " has an empty range");
        parameters.push_back(parameter);
        lilv_node_free(minimum);
        lilv_node_free(maximum);
    }
    lilv_nodes_free(found);
    for (auto* node : {writable, minimumKey, maximumKey})
        lilv_node_free(node);
    if (parameters.empty())
        fail("the plug-in describes no writable parameters");
}

// assign replaces every audio buffer, so pointers an earlier instance was given no longer hold,
// and each instance must be connected again. The plug-in keeps pointers into controlInputs, so
// that vector must not grow after this. Every control output shares the one otherOutputValue.
void Lv2Host::connectPorts(LilvInstance* instance)
{
    audioBuffers.assign(audioOutputs.size(), std::vector<float>(maxBlockLength));
    for (std::size_t i = 0; i < audioOutputs.size(); ++i)
        lilv_instance_connect_port(instance, audioOutputs[i], audioBuffers[i].data());
    lilv_instance_connect_port(instance, atomInput, atomInputBuffer.data());
    lilv_instance_connect_port(instance, atomOutput, atomOutputBuffer.data());
    for (auto& control : controlInputs)
        lilv_instance_connect_port(instance, control.index, &control.value);
    for (const auto index : otherOutputs)
        lilv_instance_connect_port(instance, index, &otherOutputValue);
}

bool Lv2Host::withinRange(double value, const Parameter& parameter) const
{
    // The plug-in converts values to and from its normalised range in single precision.
    const double slack = 1e-6 * (parameter.maximum - parameter.minimum);
    return std::isfinite(value) && value >= parameter.minimum - slack && value <= parameter.maximum + slack;
}
} // namespace garvo::lv2lifecycle
