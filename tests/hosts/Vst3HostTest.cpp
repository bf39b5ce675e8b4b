// The VST3 host tests (Vst3Host*Test.cpp) load the built VST3 bundle with JUCE's own VST3 host and
// drive it as a DAW would: several sample rates, odd and even block sizes, a transport that plays,
// loops, jumps and stops, a state round trip and the editor. The plug-in is reached only through
// the VST3 interfaces, like any other host does. This file: what the bundle describes, and the
// group outputs a host turns on.

#include "Vst3HostSession.h"

#include <algorithm>
#include <vector>

namespace
{
using namespace garvo::vst3host;

TEST(Vst3Host, TheBundleDescribesOneStereoInstrument)
{
    juce::String error;
    const auto description = describePlugin(error);
    ASSERT_NE(description, nullptr) << error;
    EXPECT_EQ(description->name, "GARVO RHYTHM");
    EXPECT_EQ(description->manufacturerName, "GARVO Audio");
    EXPECT_EQ(description->version, "1.3.0");
    EXPECT_TRUE(description->isInstrument);
    EXPECT_EQ(description->numInputChannels, 0);
    EXPECT_EQ(description->numOutputChannels, 2);

    const auto plugin = loadPlugin();
    ASSERT_NE(plugin, nullptr);
    EXPECT_TRUE(plugin->acceptsMidi());
    EXPECT_TRUE(plugin->producesMidi());
    EXPECT_EQ(plugin->getTotalNumOutputChannels(), 2);
}

// A host turns group outputs on through the VST3 bus activation: each group then sounds on its
// own output and leaves the main one; the MIDI the plug-in sends does not change.
TEST(Vst3Host, GroupOutputsTheHostTurnsOnCarryTheirGroupsAlone)
{
    const auto plugin = loadPlugin();
    ASSERT_NE(plugin, nullptr);
    const char* names[] = {"Output", "Kick", "Snare & Clap", "Hats", "Toms", "Percussion", "Cymbals", "Log Drum"};
    ASSERT_EQ(plugin->getBusCount(false), 8);
    for (int bus = 0; bus < 8; ++bus)
        EXPECT_EQ(plugin->getBus(false, bus)->getName(), names[bus]);

    const auto kick = 1;
    const auto logDrum = 7;
    const struct
    {
        const char* what;
        std::vector<int> busesOn;
    } cases[] = {
        {"main only", {}},
        {"the kick's output", {kick}},
        {"every output", {1, 2, 3, 4, 5, 6, 7}},
    };
    int mainOnlyNotes = -1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto layout = plugin->getBusesLayout();
        for (int bus = 1; bus < 8; ++bus)
            layout.outputBuses.getReference(bus) = std::find(c.busesOn.begin(), c.busesOn.end(), bus) != c.busesOn.end()
                                                       ? juce::AudioChannelSet::stereo()
                                                       : juce::AudioChannelSet::disabled();
        ASSERT_TRUE(plugin->setBusesLayout(layout));
        ASSERT_EQ(plugin->getTotalNumOutputChannels(), 2 + 2 * static_cast<int>(c.busesOn.size()));

        Session session(*plugin, 44100.0);
        session.transport.ppq = 0.0;
        session.playUntil(kLoopBeats);
        EXPECT_EQ(session.nonFinite, 0);
        const auto energyOfBus = [&](int index)
        {
            const auto first = plugin->getChannelIndexInProcessBlockBuffer(false, index, 0);
            return session.channelEnergy[static_cast<std::size_t>(first)] +
                   session.channelEnergy[static_cast<std::size_t>(first + 1)];
        };
        if (c.busesOn.size() == 7)
        {
            EXPECT_EQ(energyOfBus(0), 0.0) << "every group has its own output: nothing is left for the main one";
        }
        else
        {
            EXPECT_GT(energyOfBus(0), 0.0);
        }
        for (const auto bus : c.busesOn)
        {
            if (bus == kick || bus == logDrum) // both play in the default groove
            {
                EXPECT_GT(energyOfBus(bus), 0.0) << names[bus];
            }
        }
        if (mainOnlyNotes < 0)
            mainOnlyNotes = session.noteOns;
        EXPECT_EQ(session.noteOns, mainOnlyNotes) << "the outputs change no MIDI";
    }
}
} // namespace
