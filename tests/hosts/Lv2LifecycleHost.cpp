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

#include "Lv2LifecycleHost.h"

#include "Lv2LifecycleFailure.h"
#include "Lv2LifecycleStateText.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <string>
#include <unistd.h>

namespace garvo::lv2lifecycle
{
namespace
{
constexpr std::array<double, 3> kSampleRates{44100.0, 48000.0, 96000.0};
constexpr std::array<uint32_t, 4> kMaxBlockLengths{512, 64, 1024, 4096};

int parseInt(const char* text, const char* option)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > std::numeric_limits<int>::max())
        fail(std::string("bad value for ") + option + ": " + text);
    return static_cast<int>(value);
}
} // namespace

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
} // namespace garvo::lv2lifecycle

int main(int argc, char** argv)
{
    using namespace garvo::lv2lifecycle;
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
