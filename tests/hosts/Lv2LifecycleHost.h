// The lifecycle host's view of the plug-in: the URIDs it speaks, the ports and parameters lilv
// finds in the bundle, and the host that puts one instance after another through its life. The
// members are defined by job: Lv2LifecyclePorts.cpp (the bundle, ports and parameters),
// Lv2LifecycleBlocks.cpp (running blocks and checking what comes out), Lv2LifecycleState.cpp
// (saving and restoring states) and Lv2LifecycleHost.cpp (one cycle).

#pragma once

#include "Lv2UridMap.h"

#include <cstddef>
#include <cstdint>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>
#include <random>
#include <string>
#include <vector>

namespace garvo::lv2lifecycle
{
inline constexpr std::size_t kAtomBufferBytes = 1 << 16;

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
    // Main thread: loads the bundle and finds the plug-in's ports and parameters.
    Lv2Host(const std::string& bundleDir, const std::string& uri);
    ~Lv2Host();

    Lv2Host(const Lv2Host&) = delete;
    Lv2Host& operator=(const Lv2Host&) = delete;

    // Main thread.
    [[nodiscard]] std::size_t parameterCount() const { return parameters.size(); }
    [[nodiscard]] std::size_t controlInputCount() const { return controlInputs.size(); }

    // Main thread, which is the host's audio and control thread alike: one instance's whole life.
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
    // Set on the main thread before the first cycle.
    double listenSeconds = 20.0;
};
} // namespace garvo::lv2lifecycle
