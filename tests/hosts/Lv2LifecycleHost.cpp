// An LV2 host of its own, built on lilv, that puts the built plug-in through the life a DAW gives
// it, many times over in one process. Each cycle instantiates the plug-in at 44.1, 48 or 96 kHz
// with one of several maximum block lengths, activates it, runs blocks of varying length while it
// changes every parameter (patch:Set messages on the control atom port) and every control input
// port from this thread, the host's, with the transport rolling, jumping and stopping; saves its
// state and restores it, restores states whose properties are damaged or odd, then deactivates and
// frees it. JUCE's LV2 wrapper meanwhile runs the plug-in's own message thread, which regenerates
// the pattern and selects the kit whenever a parameter or a state changes; a plug-in that lets
// the two threads share its objects carelessly corrupts its heap here, and the process dies.
//
// Checked on every block: every audio sample is written and finite; the output atom sequence fits
// its buffer, its events sit inside the block in time order, and it holds only MIDI, patch:Set and
// state-changed messages; each MIDI message is complete, the plug-in's own notes are on channel 10
// and the MIDI sent in comes out again; every parameter value the plug-in reports lies within the
// range it advertises. A saved state comes back unchanged through a restore, also after a damaged
// one, and a state edited by the host restores the values written into it. Every tenth instance
// first plays in real time, as a host would, until it sounds: it must find its drum library.
//
//   garvo_lv2_lifecycle_host --bundle DIR --uri URI [--cycles N] [--seed N] [--timeout SECONDS]
//                            [--listen-seconds SECONDS]
//
// The same seed gives the same blocks, values and states; only the threads' timing varies. On a
// crash or a hang it says in which cycle and during which step.

#include "Lv2UridMap.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <lilv/lilv.h>
#include <limits>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace
{
constexpr std::array<double, 3> kSampleRates{44100.0, 48000.0, 96000.0};
constexpr std::array<uint32_t, 4> kMaxBlockLengths{512, 64, 1024, 4096};
constexpr std::size_t kAtomBufferBytes = 1 << 16;
constexpr uint8_t kInputMidiChannel = 0;  // MIDI sent in on channel 1 must come out unchanged
constexpr uint8_t kPluginMidiChannel = 9; // the plug-in plays on channel 10 (Log Drum on 11)
constexpr uint32_t kJuceXmlMagic = 0x21324356;

// What the process is doing, for the message on a crash or a hang (read in a signal handler).
std::atomic<const char*> currentStep{"starting"};
std::atomic<int> currentCycle{-1};

void step(const char* what)
{
    currentStep.store(what);
}

void writeToStderr(const char* text)
{
    auto length = std::strlen(text);
    while (length > 0)
    {
        const auto written = ::write(STDERR_FILENO, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

// Async-signal-safe: only write(2) and stack buffers.
void reportWhere(const char* what)
{
    char cycle[16] = "?";
    if (auto value = currentCycle.load(); value >= 0)
    {
        char digits[16];
        int count = 0;
        do
        {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0 && count < 15);
        for (int i = 0; i < count; ++i)
            cycle[i] = digits[count - 1 - i];
        cycle[count] = '\0';
    }
    writeToStderr("garvo_lv2_lifecycle_host: ");
    writeToStderr(what);
    writeToStderr(" in cycle ");
    writeToStderr(cycle);
    writeToStderr(" while ");
    writeToStderr(currentStep.load());
    writeToStderr("\n");
}

void onFatalSignal(int signum)
{
    reportWhere(signum == SIGALRM ? "timed out" : "died of a signal");
    if (signum == SIGALRM)
        _exit(1);
    std::signal(signum, SIG_DFL);
    std::raise(signum);
}

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "FAIL (cycle %d, while %s): %s\n", currentCycle.load(), currentStep.load(), message.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

using garvo::lv2host::UridMap;

struct Uris
{
    explicit Uris(UridMap& urids)
        : atomChunk(urids.map(LV2_ATOM__Chunk)), atomDouble(urids.map(LV2_ATOM__Double)),
          atomFloat(urids.map(LV2_ATOM__Float)), atomFrameTime(urids.map(LV2_ATOM__frameTime)),
          atomInt(urids.map(LV2_ATOM__Int)), atomLong(urids.map(LV2_ATOM__Long)),
          atomObject(urids.map(LV2_ATOM__Object)), atomSequence(urids.map(LV2_ATOM__Sequence)),
          atomUrid(urids.map(LV2_ATOM__URID)), bufMaxBlockLength(urids.map(LV2_BUF_SIZE__maxBlockLength)),
          bufMinBlockLength(urids.map(LV2_BUF_SIZE__minBlockLength)),
          bufNominalBlockLength(urids.map(LV2_BUF_SIZE__nominalBlockLength)),
          bufSequenceSize(urids.map(LV2_BUF_SIZE__sequenceSize)), midiEvent(urids.map(LV2_MIDI__MidiEvent)),
          patchSet(urids.map(LV2_PATCH__Set)), patchProperty(urids.map(LV2_PATCH__property)),
          patchValue(urids.map(LV2_PATCH__value)), stateChanged(urids.map(LV2_STATE__StateChanged)),
          timePosition(urids.map(LV2_TIME__Position)), timeBar(urids.map(LV2_TIME__bar)),
          timeBarBeat(urids.map(LV2_TIME__barBeat)), timeBeat(urids.map(LV2_TIME__beat)),
          timeBeatUnit(urids.map(LV2_TIME__beatUnit)), timeBeatsPerBar(urids.map(LV2_TIME__beatsPerBar)),
          timeBeatsPerMinute(urids.map(LV2_TIME__beatsPerMinute)), timeFrame(urids.map(LV2_TIME__frame)),
          timeSpeed(urids.map(LV2_TIME__speed))
    {
    }

    LV2_URID atomChunk, atomDouble, atomFloat, atomFrameTime, atomInt, atomLong, atomObject, atomSequence, atomUrid;
    LV2_URID bufMaxBlockLength, bufMinBlockLength, bufNominalBlockLength, bufSequenceSize;
    LV2_URID midiEvent, patchSet, patchProperty, patchValue, stateChanged;
    LV2_URID timePosition, timeBar, timeBarBeat, timeBeat, timeBeatUnit, timeBeatsPerBar, timeBeatsPerMinute, timeFrame,
        timeSpeed;
};

//==============================================================================
// JUCE wraps a plug-in's state as its own XML blob (a magic number, the text length, the text)
// and hands it to the LV2 host as text in JUCE's own base-64 dialect: "<byte count>.<characters>",
// six bits per character, least significant bits first. The host needs both to read a saved
// state and to write damaged and edited ones.
const std::string kJuceBase64Table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

std::string juceBase64Encode(const std::string& bytes)
{
    std::string text = std::to_string(bytes.size()) + ".";
    const auto bits = bytes.size() * 8;
    for (std::size_t start = 0; start < bits; start += 6)
    {
        unsigned value = 0;
        for (std::size_t bit = 0; bit < 6 && start + bit < bits; ++bit)
        {
            const auto byte = static_cast<unsigned char>(bytes[(start + bit) / 8]);
            value |= ((byte >> ((start + bit) % 8)) & 1u) << bit;
        }
        text += kJuceBase64Table[value];
    }
    return text;
}

std::string juceBase64Decode(const std::string& text)
{
    const auto dot = text.find('.');
    if (dot == std::string::npos)
        fail("a saved state is not in JUCE's base-64 form: " + text.substr(0, 80));
    std::string bytes(std::stoul(text.substr(0, dot)), '\0');
    std::size_t bit = 0;
    for (const auto c : text.substr(dot + 1))
    {
        const auto value = kJuceBase64Table.find(c);
        if (value == std::string::npos)
            fail(std::string("a saved state holds a character outside JUCE's base-64 table: ") + c);
        for (std::size_t b = 0; b < 6 && (bit + b) / 8 < bytes.size(); ++b)
            if ((value >> b) & 1u)
                bytes[(bit + b) / 8] = static_cast<char>(bytes[(bit + b) / 8] | (1 << ((bit + b) % 8)));
        bit += 6;
    }
    return bytes;
}

std::string juceXmlBlob(const std::string& xml)
{
    std::string blob(8, '\0');
    const auto length = static_cast<uint32_t>(xml.size());
    for (int i = 0; i < 4; ++i)
    {
        blob[static_cast<std::size_t>(i)] = static_cast<char>((kJuceXmlMagic >> (8 * i)) & 0xff);
        blob[static_cast<std::size_t>(4 + i)] = static_cast<char>((length >> (8 * i)) & 0xff);
    }
    return blob + xml + '\0';
}

std::string xmlOfJuceBlob(const std::string& blob)
{
    if (blob.size() < 9 || blob.compare(0, 4, juceXmlBlob("").substr(0, 4)) != 0)
        fail("a saved state is not JUCE's XML blob");
    return std::string(blob.c_str() + 8);
}

std::string turtleString(const std::string& text)
{
    std::string quoted = "\"";
    for (const auto c : text)
    {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

//==============================================================================
struct Parameter
{
    std::string uri;
    LV2_URID urid = 0;
    float minimum = 0.0f;
    float maximum = 1.0f;
};

struct ControlPort
{
    uint32_t index = 0;
    std::string symbol;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;
    float value = 0.0f;
};

// A transport that rolls, now and then jumps or stops, and tells the plug-in where it is the way
// jalv and Ardour do: frame, speed, bar and beat within the bar, and sometimes the running beat.
struct Transport
{
    double sampleRate = 48000.0;
    double bpm = 120.0;
    int64_t frame = 0;
    bool rolling = true;
    bool changed = true;
};

struct CycleCounts
{
    long blocks = 0;
    long pluginNoteOns = 0;
    long audibleBlocks = 0;
    long restores = 0;
    double secondsToSound = 0.0;
};

class Lv2Host
{
public:
    Lv2Host(const std::string& bundleDir, const std::string& uri) : uris(urids)
    {
        world = lilv_world_new();
        auto bundlePath = bundleDir;
        if (bundlePath.empty() || bundlePath.back() != '/')
            bundlePath += '/';
        LilvNode* bundle = lilv_new_file_uri(world, nullptr, bundlePath.c_str());
        lilv_world_load_bundle(world, bundle);
        lilv_node_free(bundle);

        LilvNode* wanted = lilv_new_uri(world, uri.c_str());
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), wanted);
        lilv_node_free(wanted);
        if (plugin == nullptr)
            fail("the bundle " + bundleDir + " has no plug-in " + uri);
        if (!lilv_plugin_verify(plugin))
            fail("lilv finds the plug-in's description invalid");
        findPorts();
        findParameters();
    }

    ~Lv2Host() { lilv_world_free(world); }

    Lv2Host(const Lv2Host&) = delete;
    Lv2Host& operator=(const Lv2Host&) = delete;

    std::size_t parameterCount() const { return parameters.size(); }
    std::size_t controlInputCount() const { return controlInputs.size(); }

    CycleCounts runCycle(int cycle, std::mt19937& random);

private:
    void findPorts();
    void findParameters();
    void connectPorts(LilvInstance* instance);
    void runBlocks(LilvInstance* instance, int count, std::mt19937& random, CycleCounts& counts);
    double playUntilAudible(LilvInstance* instance, std::mt19937& random, CycleCounts& counts, double limitSeconds);
    void writeInput(uint32_t frames, std::mt19937& random, int& midiSent);
    void writePosition(LV2_Atom_Forge& forge, std::mt19937& random);
    void checkOutput(uint32_t frames, int midiSent, CycleCounts& counts);
    void checkObject(const LV2_Atom_Object& object);
    void checkMidi(const uint8_t* bytes, uint32_t size, int& midiReturned, CycleCounts& counts);

    LilvState* saveState(LilvInstance* instance);
    void restoreState(LilvInstance* instance, const LilvState* state, CycleCounts& counts);
    LilvState* stateFromTurtle(const std::string& stateProperties, const std::string& portValues);
    std::string turtleOf(const LilvState* state);
    std::string savedXml(const LilvState* state);
    const Parameter& parameterForId(const std::string& id) const;
    bool withinRange(double value, const Parameter& parameter) const;

    struct DamagedState
    {
        const char* name;
        std::string stateProperties; // Turtle inside state:state [ ... ]
        std::string portValues;      // Turtle lv2:port entries, may be empty
    };
    std::vector<DamagedState> damagedStates(const std::string& savedXmlText, int cycle, std::mt19937& random) const;
    std::string xmlAtMaximum(const std::string& xml) const;
    void checkSavedAtMaximum(const std::string& xml) const;

    UridMap urids;
    Uris uris;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    std::string pluginUri;
    std::vector<Parameter> parameters;
    std::vector<uint32_t> audioOutputs;
    std::vector<ControlPort> controlInputs;
    uint32_t atomInput = UINT32_MAX;
    uint32_t atomOutput = UINT32_MAX;
    std::vector<uint32_t> otherOutputs; // control outputs such as the latency port
    float otherOutputValue = 0.0f;

    std::vector<std::vector<float>> audioBuffers;
    std::vector<uint64_t> atomInputBuffer = std::vector<uint64_t>(kAtomBufferBytes / sizeof(uint64_t));
    std::vector<uint64_t> atomOutputBuffer = std::vector<uint64_t>(kAtomBufferBytes / sizeof(uint64_t));
    Transport transport;
    uint32_t maxBlockLength = 512;
    bool keepControlValues = false;
    bool automate = true; // whether blocks change parameters, control inputs, the transport and send MIDI

public:
    double listenSeconds = 20.0;
};

void Lv2Host::findPorts()
{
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
            lilv_port_get_range(plugin, port, &defaultValue, &minimum, &maximum);
            if (defaultValue == nullptr || minimum == nullptr || maximum == nullptr)
                fail("control input " + symbol + " has no default, minimum or maximum");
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

    if (audioOutputs.empty() || atomInput == UINT32_MAX || atomOutput == UINT32_MAX)
        fail("the plug-in needs audio outputs and an atom input and output");
}

void Lv2Host::findParameters()
{
    LilvNode* writable = lilv_new_uri(world, LV2_PATCH__writable);
    LilvNode* minimumKey = lilv_new_uri(world, LV2_CORE__minimum);
    LilvNode* maximumKey = lilv_new_uri(world, LV2_CORE__maximum);
    LilvNodes* found = lilv_world_find_nodes(world, lilv_plugin_get_uri(plugin), writable, nullptr);
    LILV_FOREACH(nodes, i, found)
    {
        const LilvNode* node = lilv_nodes_get(found, i);
        LilvNode* minimum = lilv_world_get(world, node, minimumKey, nullptr);
        LilvNode* maximum = lilv_world_get(world, node, maximumKey, nullptr);
        const std::string uri = lilv_node_as_uri(node);
        if (minimum == nullptr || maximum == nullptr)
            fail("parameter " + uri + " has no minimum or maximum");
        Parameter parameter{uri, urids.map(uri.c_str()), lilv_node_as_float(minimum), lilv_node_as_float(maximum)};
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

//==============================================================================
void Lv2Host::writePosition(LV2_Atom_Forge& forge, std::mt19937& random)
{
    const double beats = static_cast<double>(transport.frame) / transport.sampleRate * transport.bpm / 60.0;
    const double bar = std::floor(beats / 4.0);
    lv2_atom_forge_frame_time(&forge, 0);
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object(&forge, &frame, 0, uris.timePosition);
    lv2_atom_forge_key(&forge, uris.timeFrame);
    lv2_atom_forge_long(&forge, transport.frame);
    lv2_atom_forge_key(&forge, uris.timeSpeed);
    lv2_atom_forge_float(&forge, transport.rolling ? 1.0f : 0.0f);
    lv2_atom_forge_key(&forge, uris.timeBar);
    lv2_atom_forge_long(&forge, static_cast<int64_t>(bar));
    lv2_atom_forge_key(&forge, uris.timeBarBeat);
    lv2_atom_forge_float(&forge, static_cast<float>(beats - bar * 4.0));
    if (random() % 2 == 0)
    {
        lv2_atom_forge_key(&forge, uris.timeBeat);
        lv2_atom_forge_double(&forge, beats);
    }
    lv2_atom_forge_key(&forge, uris.timeBeatUnit);
    lv2_atom_forge_int(&forge, 4);
    lv2_atom_forge_key(&forge, uris.timeBeatsPerBar);
    lv2_atom_forge_float(&forge, 4.0f);
    lv2_atom_forge_key(&forge, uris.timeBeatsPerMinute);
    lv2_atom_forge_float(&forge, static_cast<float>(transport.bpm));
    lv2_atom_forge_pop(&forge, &frame);
}

void Lv2Host::writeInput(uint32_t frames, std::mt19937& random, int& midiSent)
{
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &urids.mapFeature);
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(atomInputBuffer.data()), kAtomBufferBytes);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head(&forge, &sequence, uris.atomFrameTime);

    if (transport.changed || random() % 4 == 0)
        writePosition(forge, random);
    transport.changed = false;

    // Every parameter moves in every block, somewhere in its range, sometimes to an end of it.
    for (const auto& parameter : parameters)
    {
        if (!automate)
            break;
        float value = std::uniform_real_distribution<float>(parameter.minimum, parameter.maximum)(random);
        if (const auto pick = random() % 16; pick == 0)
            value = parameter.minimum;
        else if (pick == 1)
            value = parameter.maximum;
        lv2_atom_forge_frame_time(&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object(&forge, &object, 0, uris.patchSet);
        lv2_atom_forge_key(&forge, uris.patchProperty);
        lv2_atom_forge_urid(&forge, parameter.urid);
        lv2_atom_forge_key(&forge, uris.patchValue);
        lv2_atom_forge_float(&forge, value);
        lv2_atom_forge_pop(&forge, &object);
    }

    // Now and then a few notes on channel 1, which the plug-in passes through.
    midiSent = 0;
    if (automate && random() % 4 == 0)
    {
        std::vector<uint32_t> times(1 + random() % 3);
        for (auto& time : times)
            time = static_cast<uint32_t>(random() % frames);
        std::sort(times.begin(), times.end());
        for (const auto time : times)
        {
            const auto status = static_cast<uint8_t>((random() % 2 == 0 ? 0x90 : 0x80) | kInputMidiChannel);
            const uint8_t message[3]{status, static_cast<uint8_t>(random() % 128),
                                     static_cast<uint8_t>(1 + random() % 127)};
            lv2_atom_forge_frame_time(&forge, time);
            lv2_atom_forge_atom(&forge, sizeof(message), uris.midiEvent);
            lv2_atom_forge_write(&forge, message, sizeof(message));
            ++midiSent;
        }
    }
    lv2_atom_forge_pop(&forge, &sequence);
    if (forge.offset == 0 || forge.offset > kAtomBufferBytes)
        fail("the input sequence does not fit its buffer");
}

void Lv2Host::runBlocks(LilvInstance* instance, int count, std::mt19937& random, CycleCounts& counts)
{
    for (int block = 0; block < count; ++block)
    {
        // A block of any length up to the maximum, often exactly the maximum.
        auto frames = random() % 3 == 0 ? maxBlockLength : 1 + static_cast<uint32_t>(random() % maxBlockLength);
        if (!automate)
            frames = maxBlockLength;
        else if (random() % 40 == 0)
        {
            transport.frame = static_cast<int64_t>(random() % static_cast<uint32_t>(transport.sampleRate * 20.0));
            transport.changed = true;
        }
        if (automate && random() % 60 == 0)
        {
            transport.rolling = !transport.rolling;
            transport.changed = true;
        }
        // The control inputs (enabled, free-wheeling) sit at their defaults most of the time and
        // take any value in their range now and then; the first block after a restore runs with
        // whatever values the state set.
        if (!keepControlValues)
            for (auto& control : controlInputs)
                control.value = automate && random() % 4 == 0
                                    ? std::uniform_real_distribution<float>(control.minimum, control.maximum)(random)
                                    : control.defaultValue;
        keepControlValues = false;

        int midiSent = 0;
        writeInput(frames, random, midiSent);
        auto* output = reinterpret_cast<LV2_Atom_Sequence*>(atomOutputBuffer.data());
        output->atom.type = uris.atomChunk;
        output->atom.size = static_cast<uint32_t>(kAtomBufferBytes - sizeof(LV2_Atom));
        // Samples the plug-in leaves unwritten stay NaN and fail the check below.
        for (auto& buffer : audioBuffers)
            std::fill(buffer.begin(), buffer.end(), std::numeric_limits<float>::quiet_NaN());

        lilv_instance_run(instance, frames);

        checkOutput(frames, midiSent, counts);
        if (transport.rolling)
            transport.frame += frames;
        ++counts.blocks;
    }
}

// Hosts play in real time, and the plug-in may load its drum library on its own thread after it
// has been instantiated. Blocks run here at the pace of the clock, with the parameters as they
// are and the transport rolling, until one of them sounds; returns how long that took.
double Lv2Host::playUntilAudible(LilvInstance* instance, std::mt19937& random, CycleCounts& counts, double limitSeconds)
{
    automate = false;
    transport.rolling = true;
    transport.changed = true;
    const auto start = std::chrono::steady_clock::now();
    const auto audibleBefore = counts.audibleBlocks;
    double played = 0.0;
    while (counts.audibleBlocks == audibleBefore)
    {
        if (played > limitSeconds)
            fail("the plug-in made no sound in " + std::to_string(played) + " s of playing in real time");
        runBlocks(instance, 1, random, counts);
        played += maxBlockLength / transport.sampleRate;
        std::this_thread::sleep_until(start + std::chrono::duration<double>(played));
    }
    automate = true;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Lv2Host::checkOutput(uint32_t frames, int midiSent, CycleCounts& counts)
{
    float peak = 0.0f;
    for (std::size_t port = 0; port < audioBuffers.size(); ++port)
        for (uint32_t i = 0; i < frames; ++i)
        {
            if (!std::isfinite(audioBuffers[port][i]))
                fail("audio output " + std::to_string(port) + " sample " + std::to_string(i) + " of a " +
                     std::to_string(frames) + "-sample block is " + std::to_string(audioBuffers[port][i]));
            peak = std::max(peak, std::fabs(audioBuffers[port][i]));
        }
    if (peak > 1e-4f)
        ++counts.audibleBlocks;

    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*>(atomOutputBuffer.data());
    if (sequence->atom.type != uris.atomSequence)
        fail("the atom output is not a sequence (type " + std::to_string(sequence->atom.type) + ")");
    if (sequence->atom.size < sizeof(LV2_Atom_Sequence_Body) ||
        sequence->atom.size > kAtomBufferBytes - sizeof(LV2_Atom))
        fail("the atom output sequence claims " + std::to_string(sequence->atom.size) + " bytes");
    if (sequence->body.unit != 0 && sequence->body.unit != uris.atomFrameTime)
        fail("the atom output sequence is not timed in frames");

    const auto* body = reinterpret_cast<const uint8_t*>(&sequence->body);
    const uint32_t end = sequence->atom.size;
    uint32_t offset = sizeof(LV2_Atom_Sequence_Body);
    int64_t lastFrame = 0;
    int midiReturned = 0;
    while (offset < end)
    {
        if (end - offset < sizeof(LV2_Atom_Event))
            fail("an event header runs past the end of the output sequence");
        const auto* event = reinterpret_cast<const LV2_Atom_Event*>(body + offset);
        if (event->body.size > end - offset - sizeof(LV2_Atom_Event))
            fail("an event of " + std::to_string(event->body.size) + " bytes runs past the end of the sequence");
        if (event->time.frames < 0 || event->time.frames >= static_cast<int64_t>(frames))
            fail("an event at frame " + std::to_string(event->time.frames) + " of a " + std::to_string(frames) +
                 "-frame block");
        if (event->time.frames < lastFrame)
            fail("events out of time order in the output sequence");
        lastFrame = event->time.frames;

        if (event->body.type == uris.midiEvent)
            checkMidi(reinterpret_cast<const uint8_t*>(event + 1), event->body.size, midiReturned, counts);
        else if (event->body.type == uris.atomObject && event->body.size >= sizeof(LV2_Atom_Object_Body))
            checkObject(*reinterpret_cast<const LV2_Atom_Object*>(&event->body));
        else
        {
            const char* type = urids.unmap(event->body.type);
            fail(std::string("an output event of type ") + (type != nullptr ? type : "(unmapped)"));
        }
        offset += static_cast<uint32_t>(lv2_atom_pad_size(sizeof(LV2_Atom_Event) + event->body.size));
    }
    if (midiReturned != midiSent)
        fail(std::to_string(midiSent) + " MIDI messages sent in on channel 1 but " + std::to_string(midiReturned) +
             " came out");
}

void Lv2Host::checkObject(const LV2_Atom_Object& object)
{
    if (object.body.otype == uris.stateChanged)
        return;
    if (object.body.otype != uris.patchSet)
    {
        const char* type = urids.unmap(object.body.otype);
        fail(std::string("an output object of type ") + (type != nullptr ? type : "(unmapped)"));
    }
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    lv2_atom_object_get(&object, uris.patchProperty, &property, uris.patchValue, &value, 0);
    if (property == nullptr || property->type != uris.atomUrid || value == nullptr || value->type != uris.atomFloat)
        fail("a patch:Set without a URID property and a float value");
    const auto urid = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
    const auto found = std::find_if(parameters.begin(), parameters.end(),
                                    [urid](const Parameter& parameter) { return parameter.urid == urid; });
    if (found == parameters.end())
        fail(std::string("the plug-in reports a parameter it does not advertise: ") + urids.unmap(urid));
    const auto reported = reinterpret_cast<const LV2_Atom_Float*>(value)->body;
    if (!withinRange(reported, *found))
        fail("the plug-in reports " + found->uri + " = " + std::to_string(reported) + ", outside [" +
             std::to_string(found->minimum) + ", " + std::to_string(found->maximum) + "]");
}

void Lv2Host::checkMidi(const uint8_t* bytes, uint32_t size, int& midiReturned, CycleCounts& counts)
{
    if (size == 0 || size > 3 || bytes[0] < 0x80 || bytes[0] >= 0xf0)
        fail("a MIDI event of " + std::to_string(size) + " bytes that is not one channel message");
    const auto kind = bytes[0] & 0xf0;
    const uint32_t expectedSize = kind == 0xc0 || kind == 0xd0 ? 2 : 3;
    if (size != expectedSize)
        fail("a MIDI message with status " + std::to_string(bytes[0]) + " in " + std::to_string(size) + " bytes");
    for (uint32_t i = 1; i < size; ++i)
        if (bytes[i] >= 0x80)
            fail("a MIDI data byte with the high bit set");
    const auto channel = bytes[0] & 0x0f;
    if (channel == kInputMidiChannel)
    {
        ++midiReturned;
        return;
    }
    // Log Drum shares the kick's note, so it travels on the channel after the drums'.
    if ((channel != kPluginMidiChannel && channel != kPluginMidiChannel + 1) || (kind != 0x90 && kind != 0x80))
        fail("the plug-in sends MIDI status " + std::to_string(bytes[0]) +
             "; it plays notes on channels 10 and 11 only");
    if (kind == 0x90 && bytes[2] > 0)
        ++counts.pluginNoteOns;
}

//==============================================================================
LilvState* Lv2Host::saveState(LilvInstance* instance)
{
    const LV2_Feature mapFeature{LV2_URID__map, &urids.mapFeature};
    const LV2_Feature unmapFeature{LV2_URID__unmap, &urids.unmapFeature};
    const LV2_Feature* features[]{&mapFeature, &unmapFeature, nullptr};
    auto getValue = [](const char* symbol, void* self, uint32_t* size, uint32_t* type) -> const void*
    {
        auto& host = *static_cast<Lv2Host*>(self);
        for (const auto& control : host.controlInputs)
            if (control.symbol == symbol)
            {
                *size = sizeof(float);
                *type = host.uris.atomFloat;
                return &control.value;
            }
        *size = 0;
        *type = 0;
        return nullptr;
    };
    LilvState* state =
        lilv_state_new_from_instance(plugin, instance, &urids.mapFeature, nullptr, nullptr, nullptr, nullptr, getValue,
                                     this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
    if (state == nullptr)
        fail("lilv could not save the plug-in's state");
    if (lilv_state_get_num_properties(state) == 0)
        fail("the plug-in saved a state without properties");
    return state;
}

void Lv2Host::restoreState(LilvInstance* instance, const LilvState* state, CycleCounts& counts)
{
    const LV2_Feature mapFeature{LV2_URID__map, &urids.mapFeature};
    const LV2_Feature unmapFeature{LV2_URID__unmap, &urids.unmapFeature};
    const LV2_Feature* features[]{&mapFeature, &unmapFeature, nullptr};
    // Port values are set as jalv sets them: whatever number the state holds, unclamped.
    auto setValue = [](const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
    {
        auto& host = *static_cast<Lv2Host*>(self);
        float number = 0.0f;
        if (type == host.uris.atomFloat && size == sizeof(float))
            std::memcpy(&number, value, sizeof(float));
        else if (type == host.uris.atomDouble && size == sizeof(double))
        {
            double wide = 0.0;
            std::memcpy(&wide, value, sizeof(double));
            number = static_cast<float>(wide);
        }
        else if (type == host.uris.atomInt && size == sizeof(int32_t))
        {
            int32_t whole = 0;
            std::memcpy(&whole, value, sizeof(int32_t));
            number = static_cast<float>(whole);
        }
        else
            return;
        for (auto& control : host.controlInputs)
            if (control.symbol == symbol)
                control.value = number;
    };
    lilv_state_restore(state, instance, setValue, this, 0, features);
    keepControlValues = true;
    ++counts.restores;
}

LilvState* Lv2Host::stateFromTurtle(const std::string& stateProperties, const std::string& portValues)
{
    const std::string turtle = "@prefix lv2: <" LV2_CORE_PREFIX "> .\n"
                               "@prefix pset: <" LV2_PRESETS_PREFIX "> .\n"
                               "@prefix state: <" LV2_STATE_PREFIX "> .\n"
                               "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n"
                               "<urn:garvo:test-state> a pset:Preset ;\n"
                               "    lv2:appliesTo <" +
                               pluginUri + "> ;\n" + portValues + "    state:state [ " + stateProperties + " ] .\n";
    LilvState* state = lilv_state_new_from_string(world, &urids.mapFeature, turtle.c_str());
    if (state == nullptr)
        fail("lilv could not read a state written by this host:\n" + turtle);
    return state;
}

std::string Lv2Host::turtleOf(const LilvState* state)
{
    char* text = lilv_state_to_string(world, &urids.mapFeature, &urids.unmapFeature, state, "urn:garvo:saved", nullptr);
    std::string result = text != nullptr ? text : "";
    lilv_free(text);
    return result;
}

// The XML inside a saved state: the state's one string literal, decoded.
std::string Lv2Host::savedXml(const LilvState* state)
{
    const auto turtle = turtleOf(state);
    static const std::regex literal(R"re(state:state \[\s*<[^>]*>\s*"([^"]*)")re");
    std::smatch match;
    if (!std::regex_search(turtle, match, literal))
        fail("the saved state holds no text property:\n" + turtle);
    return xmlOfJuceBlob(juceBase64Decode(match[1].str()));
}

const Parameter& Lv2Host::parameterForId(const std::string& id) const
{
    for (const auto& parameter : parameters)
        if (parameter.uri.size() > id.size() &&
            parameter.uri.compare(parameter.uri.size() - id.size(), id.size(), id) == 0 &&
            parameter.uri[parameter.uri.size() - id.size() - 1] == ':')
            return parameter;
    fail("the saved state holds a parameter \"" + id + "\" that the plug-in does not advertise");
}

// The saved XML with every parameter at the top of its advertised range and the element
// variations counting 0 to 4 across the elements.
std::string Lv2Host::xmlAtMaximum(const std::string& xml) const
{
    static const std::regex param(R"re(<PARAM id="([^"]+)" value="[^"]*"/>)re");
    std::string edited;
    auto position = xml.cbegin();
    int found = 0;
    for (std::sregex_iterator it(xml.begin(), xml.end(), param), done; it != done; ++it, ++found)
    {
        edited.append(position, (*it)[0].first);
        edited += "<PARAM id=\"" + (*it)[1].str() + "\" value=\"" +
                  std::to_string(parameterForId((*it)[1].str()).maximum) + "\"/>";
        position = (*it)[0].second;
    }
    edited.append(position, xml.cend());
    if (found != static_cast<int>(parameters.size()))
        fail("the saved state holds " + std::to_string(found) + " parameters; the plug-in advertises " +
             std::to_string(parameters.size()) + ":\n" + xml);
    static const std::regex variation(R"re(( e(\d+)=")[^"]*")re");
    std::string result;
    position = edited.cbegin();
    for (std::sregex_iterator it(edited.begin(), edited.end(), variation), done; it != done; ++it)
    {
        result.append(position, (*it)[0].first);
        result += (*it)[1].str() + std::to_string(std::stoi((*it)[2].str()) % 5) + "\"";
        position = (*it)[0].second;
    }
    result.append(position, edited.cend());
    return result;
}

// What the plug-in saves after it restored xmlAtMaximum's state: the same values, in whatever
// number format it writes.
void Lv2Host::checkSavedAtMaximum(const std::string& xml) const
{
    static const std::regex param(R"re(<PARAM id="([^"]+)" value="([^"]*)"/>)re");
    std::size_t found = 0;
    for (std::sregex_iterator it(xml.begin(), xml.end(), param), done; it != done; ++it, ++found)
    {
        const auto& parameter = parameterForId((*it)[1].str());
        const double value = std::strtod((*it)[2].str().c_str(), nullptr);
        if (std::fabs(value - parameter.maximum) > 1e-6 * (parameter.maximum - parameter.minimum))
            fail("a restored state set " + parameter.uri + " to its maximum " + std::to_string(parameter.maximum) +
                 ", but the plug-in then saves " + (*it)[2].str());
    }
    if (found != parameters.size())
        fail("after restoring a state with all " + std::to_string(parameters.size()) +
             " parameters the plug-in saves " + std::to_string(found) + ":\n" + xml);
    static const std::regex variation(R"re( e(\d+)="([^"]*)")re");
    found = 0;
    for (std::sregex_iterator it(xml.begin(), xml.end(), variation), done; it != done; ++it, ++found)
        if (std::strtol((*it)[2].str().c_str(), nullptr, 10) != std::stol((*it)[1].str()) % 5)
            fail("a restored state chose variation " + std::to_string(std::stol((*it)[1].str()) % 5) + " for element " +
                 (*it)[1].str() + ", but the plug-in then saves " + (*it)[2].str());
    if (found == 0)
        fail("the plug-in saves no element variations:\n" + xml);
}

std::vector<Lv2Host::DamagedState> Lv2Host::damagedStates(const std::string& xml, int cycle, std::mt19937& random) const
{
    const std::string key = "<" + pluginUri + ":StateString> ";
    const auto text = [&key](const std::string& value) { return key + turtleString(value); };

    // Every attribute but the parameter IDs replaced by something odd, a different one per cycle.
    static const std::array<const char*, 12> oddValues{"nan", "inf",        "-inf", "1e300", "-1e300", "",
                                                       "abc", "2147483648", "-0",   "1e-45", "0x7f",   " 3 "};
    static const std::regex attribute(R"re(( (\w+)=")([^"]*)")re");
    std::string oddXml;
    auto position = xml.cbegin();
    std::size_t next = static_cast<std::size_t>(cycle);
    for (std::sregex_iterator it(xml.begin(), xml.end(), attribute), done; it != done; ++it)
    {
        oddXml.append(position, (*it)[0].first);
        oddXml += (*it)[1].str();
        oddXml += (*it)[2].str() == "id" ? (*it)[3].str() : oddValues[next++ % oddValues.size()];
        oddXml += "\"";
        position = (*it)[0].second;
    }
    oddXml.append(position, xml.cend());

    static const std::regex root(R"re(<([A-Za-z_]\w*))re");
    std::smatch rootMatch;
    if (!std::regex_search(xml, rootMatch, root))
        fail("the saved state's XML has no element:\n" + xml);
    const auto rootName = rootMatch[1].str();

    std::string noise(64 + random() % 512, '\0');
    for (auto& byte : noise)
        byte = static_cast<char>(random() % 256);
    const auto blob = juceXmlBlob(xml);
    auto lyingLength = blob;
    lyingLength[4] = lyingLength[5] = lyingLength[6] = lyingLength[7] = '\xff';

    return {
        {"restoring a state whose text is not base-64", text("%%% not base-64 %%%"), ""},
        {"restoring a state with empty text", text(""), ""},
        {"restoring a state of random bytes", text(juceBase64Encode(noise)), ""},
        {"restoring a state cut in half", text(juceBase64Encode(blob.substr(0, blob.size() / 2))), ""},
        {"restoring a state whose length field is too large", text(juceBase64Encode(lyingLength)), ""},
        {"restoring a state with a foreign root element",
         text(juceBase64Encode(juceXmlBlob("<OTHER><PARAM id=\"genre\" value=\"3\"/></OTHER>"))), ""},
        {"restoring a state without parameters", text(juceBase64Encode(juceXmlBlob("<" + rootName + "/>"))), ""},
        {"restoring a state with odd values", text(juceBase64Encode(juceXmlBlob(oddXml))), ""},
        {"restoring a state whose text is an integer", key + "\"12\"^^xsd:int", ""},
        {"restoring a program number out of range", "<" + pluginUri + ":Program> \"99999\"^^xsd:int", ""},
        {"restoring a negative program number", "<" + pluginUri + ":Program> \"-1\"^^xsd:int", ""},
        {"restoring odd port values", text(juceBase64Encode(blob)),
         "    lv2:port [ lv2:symbol \"enabled\" ; pset:value \"NaN\"^^xsd:float ] ,\n"
         "        [ lv2:symbol \"freeWheeling\" ; pset:value 7.0 ] ;\n"},
    };
}

//==============================================================================
CycleCounts Lv2Host::runCycle(int cycle, std::mt19937& random)
{
    CycleCounts counts;
    const double sampleRate = kSampleRates[static_cast<std::size_t>(cycle) % kSampleRates.size()];
    maxBlockLength = kMaxBlockLengths[static_cast<std::size_t>(cycle / 3) % kMaxBlockLengths.size()];
    transport = Transport{sampleRate, 70.0 + static_cast<double>(random() % 110), 0, true, true};

    const auto sequenceSize = static_cast<int32_t>(kAtomBufferBytes);
    const auto maxBlock = static_cast<int32_t>(maxBlockLength);
    const int32_t minBlock = 1;
    const LV2_Options_Option options[]{
        {LV2_OPTIONS_INSTANCE, 0, uris.bufMinBlockLength, sizeof(int32_t), uris.atomInt, &minBlock},
        {LV2_OPTIONS_INSTANCE, 0, uris.bufMaxBlockLength, sizeof(int32_t), uris.atomInt, &maxBlock},
        {LV2_OPTIONS_INSTANCE, 0, uris.bufNominalBlockLength, sizeof(int32_t), uris.atomInt, &maxBlock},
        {LV2_OPTIONS_INSTANCE, 0, uris.bufSequenceSize, sizeof(int32_t), uris.atomInt, &sequenceSize},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    const LV2_Feature mapFeature{LV2_URID__map, &urids.mapFeature};
    const LV2_Feature unmapFeature{LV2_URID__unmap, &urids.unmapFeature};
    const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    const LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* features[]{&mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr};

    for (auto& control : controlInputs)
        control.value = control.defaultValue;

    step("instantiating");
    LilvInstance* instance = lilv_plugin_instantiate(plugin, sampleRate, features);
    if (instance == nullptr)
        fail("the plug-in did not instantiate at " + std::to_string(sampleRate) + " Hz");
    connectPorts(instance);
    step("activating");
    lilv_instance_activate(instance);

    if (cycle % 10 == 0)
    {
        step("playing in real time until the plug-in sounds");
        counts.secondsToSound = playUntilAudible(instance, random, counts, listenSeconds);
    }

    step("running blocks while every parameter changes");
    runBlocks(instance, 40, random, counts);

    step("saving the state");
    LilvState* saved = saveState(instance);
    const auto xml = savedXml(saved);
    step("running blocks after saving");
    runBlocks(instance, 20, random, counts);

    const auto expectRoundTrip = [&](const char* after)
    {
        step("restoring the saved state");
        restoreState(instance, saved, counts);
        LilvState* again = saveState(instance);
        if (!lilv_state_equals(saved, again))
            fail(std::string("a saved state does not come back unchanged through a restore ") + after + ":\nsaved:\n" +
                 turtleOf(saved) + "\nsaved again after the restore:\n" + turtleOf(again));
        lilv_state_free(again);
        runBlocks(instance, 2, random, counts);
    };
    expectRoundTrip("");

    // A host that restores states while it runs: every block changes every parameter, which
    // sets the plug-in's message thread to work, and the restore straight after changes them all
    // again from this thread.
    step("restoring the saved state between blocks");
    for (int burst = 0; burst < 100; ++burst)
    {
        runBlocks(instance, 1, random, counts);
        restoreState(instance, saved, counts);
    }

    step("restoring a state edited by the host");
    LilvState* edited = stateFromTurtle(
        "<" + pluginUri + ":StateString> " + turtleString(juceBase64Encode(juceXmlBlob(xmlAtMaximum(xml)))), "");
    restoreState(instance, edited, counts);
    lilv_state_free(edited);
    LilvState* after = saveState(instance);
    checkSavedAtMaximum(savedXml(after));
    lilv_state_free(after);
    runBlocks(instance, 4, random, counts);

    for (const auto& damaged : damagedStates(xml, cycle, random))
    {
        step(damaged.name);
        LilvState* state = stateFromTurtle(damaged.stateProperties, damaged.portValues);
        restoreState(instance, state, counts);
        lilv_state_free(state);
        step("running blocks after a damaged state");
        runBlocks(instance, 4, random, counts);
        expectRoundTrip("after a damaged one");
    }

    // The last block changes every parameter, so the plug-in's message thread is likely still
    // busy with the change while the instance is deactivated and freed.
    step("running the last blocks");
    runBlocks(instance, 10, random, counts);
    step("deactivating");
    lilv_instance_deactivate(instance);
    step("freeing the instance");
    lilv_instance_free(instance);
    lilv_state_free(saved);
    step("between cycles");
    return counts;
}

int parseInt(const char* text, const char* option)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > std::numeric_limits<int>::max())
        fail(std::string("bad value for ") + option + ": " + text);
    return static_cast<int>(value);
}
} // namespace

int main(int argc, char** argv)
{
    std::string bundle, uri;
    int cycles = 50;
    int seed = 1;
    int timeoutSeconds = 100;
    int listenSeconds = 20;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        if (option == "--bundle")
            bundle = argv[i + 1];
        else if (option == "--uri")
            uri = argv[i + 1];
        else if (option == "--cycles")
            cycles = parseInt(argv[i + 1], "--cycles");
        else if (option == "--seed")
            seed = parseInt(argv[i + 1], "--seed");
        else if (option == "--timeout")
            timeoutSeconds = parseInt(argv[i + 1], "--timeout");
        else if (option == "--listen-seconds")
            listenSeconds = parseInt(argv[i + 1], "--listen-seconds");
        else
            fail("unknown option " + option);
    }
    if (bundle.empty() || uri.empty() || argc % 2 == 0)
        fail("usage: garvo_lv2_lifecycle_host --bundle DIR --uri URI [--cycles N] [--seed N] [--timeout SECONDS] "
             "[--listen-seconds SECONDS]");

    for (const int signum : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGALRM})
        std::signal(signum, onFatalSignal);
    alarm(static_cast<unsigned>(timeoutSeconds));

    step("loading the bundle");
    Lv2Host host(bundle, uri);
    host.listenSeconds = listenSeconds;
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    long blocks = 0, noteOns = 0, audibleBlocks = 0, restores = 0;
    double slowestStart = 0.0;
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        currentCycle.store(cycle);
        const auto counts = host.runCycle(cycle, random);
        blocks += counts.blocks;
        noteOns += counts.pluginNoteOns;
        audibleBlocks += counts.audibleBlocks;
        restores += counts.restores;
        slowestStart = std::max(slowestStart, counts.secondsToSound);
    }
    currentCycle.store(-1);
    // The transport rolls through thousands of blocks; a plug-in that never plays a note in them
    // has stopped playing, and the checks on its MIDI above would pass without testing anything.
    if (cycles > 0 && noteOns == 0)
        fail("the plug-in played no note in " + std::to_string(blocks) + " blocks of rolling transport");
    std::printf("ok: %d cycles of instantiate, run, save, restore and free at 44.1/48/96 kHz (seed %d): %ld blocks "
                "with all %zu parameters and %zu control inputs changing, %ld state restores, %ld notes played, "
                "%ld blocks audible, sounding at the latest %.2f s after instantiation\n",
                cycles, seed, blocks, host.parameterCount(), host.controlInputCount(), restores, noteOns, audibleBlocks,
                slowestStart);
    return 0;
}
