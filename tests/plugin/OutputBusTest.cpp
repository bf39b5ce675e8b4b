#include "kit/OutputGroups.h"
#include "plugin/PatternControls.h"
#include "plugin/PluginEditor.h"
#include "support/DrumTreeFixture.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

// The group outputs as hosts use them: turned on or off through the bus layout, connected or not
// (LV2), and what a producer hears on each of them.
namespace garvo
{
namespace
{
using juce::AudioChannelSet;

constexpr int kBlock = 512;
constexpr int kNumBuses = 1 + kNumOutputGroups;

TEST(OutputBuses, TheMainOutputAndEveryGroupOutputInBusOrder)
{
    GarvoRhythmProcessor processor;
    ASSERT_EQ(processor.getBusCount(false), kNumBuses);
    EXPECT_EQ(processor.getBusCount(true), 0);
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
    EXPECT_TRUE(processor.getBus(false, 0)->isEnabled());
    const char* names[] = {"Kick", "Snare & Clap", "Hats", "Toms", "Percussion", "Cymbals", "Log Drum"};
    for (int group = 0; group < kNumOutputGroups; ++group)
    {
        const auto* bus = processor.getBus(false, group + 1);
        EXPECT_EQ(bus->getName(), names[group]);
        EXPECT_FALSE(bus->isEnabled()) << names[group] << " must be off until a host turns it on";
        EXPECT_EQ(bus->getDefaultLayout(), AudioChannelSet::stereo()) << names[group];
    }
    EXPECT_EQ(processor.getTotalNumOutputChannels(), 2);
}

TEST(OutputBuses, LayoutsTheProcessorAccepts)
{
    const auto layoutOf = [](AudioChannelSet main, AudioChannelSet groups, int numBuses = kNumBuses)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add(main);
        for (int bus = 1; bus < numBuses; ++bus)
            layout.outputBuses.add(bus == 3 ? groups : AudioChannelSet::disabled());
        return layout;
    };
    const struct
    {
        const char* what;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    } cases[] = {
        {"main alone", layoutOf(AudioChannelSet::stereo(), AudioChannelSet::disabled()), true},
        {"mono main", layoutOf(AudioChannelSet::mono(), AudioChannelSet::disabled()), true},
        {"a stereo group output", layoutOf(AudioChannelSet::stereo(), AudioChannelSet::stereo()), true},
        {"a mono group output", layoutOf(AudioChannelSet::stereo(), AudioChannelSet::mono()), true},
        {"a surround group output", layoutOf(AudioChannelSet::stereo(), AudioChannelSet::create5point1()), false},
        {"no main output", layoutOf(AudioChannelSet::disabled(), AudioChannelSet::stereo()), false},
        {"an output too many", layoutOf(AudioChannelSet::stereo(), AudioChannelSet::stereo(), kNumBuses + 1), false},
    };
    GarvoRhythmProcessor processor;
    for (const auto& c : cases)
        EXPECT_EQ(processor.checkBusesLayoutSupported(c.layout), c.accepted) << c.what;

    auto everyOutput = layoutOf(AudioChannelSet::stereo(), AudioChannelSet::stereo());
    for (auto& bus : everyOutput.outputBuses)
        bus = AudioChannelSet::stereo();
    ASSERT_TRUE(processor.setBusesLayout(everyOutput));
    EXPECT_EQ(processor.getTotalNumOutputChannels(), 2 * kNumBuses);
}

// One element of every group, each with a pad of its own steady level, played from incoming MIDI
// at its own sample.
struct Note
{
    Element element;
    int channel;
    int note;
    int sample;
};
const Note kNotes[] = {
    {Element::Kick, 10, 36, 10},      {Element::Snare, 10, 38, 40},  {Element::Closed_Hat, 10, 42, 70},
    {Element::Low_Tom, 10, 41, 100},  {Element::Conga, 10, 62, 130}, {Element::Crash, 10, 49, 160},
    {Element::Log_Drum, 11, 60, 190},
};

class GroupRouting : public ::testing::Test
{
protected:
    // A processor with every group output on whose bit is set in `groupsOn`, told by the host that
    // the ones in `connected` have a port to go to.
    static std::unique_ptr<GarvoRhythmProcessor> makeProcessor(std::uint32_t groupsOn, std::uint32_t connected = ~0u)
    {
        auto processor = std::make_unique<GarvoRhythmProcessor>();
        auto layout = processor->getBusesLayout();
        for (int group = 0; group < kNumOutputGroups; ++group)
            layout.outputBuses.getReference(group + 1) =
                (groupsOn & (1u << group)) != 0 ? AudioChannelSet::stereo() : AudioChannelSet::disabled();
        EXPECT_TRUE(processor->setBusesLayout(layout));
        processor->prepareToPlay(44100.0, kBlock);
        KitTable table{};
        for (int element = 0; element < kNumElements; ++element)
            table[static_cast<std::size_t>(element)][0] = test::makeSteadyPad(0.01f * static_cast<float>(element + 1));
        processor->getKit().installLibrary({{table}, {"House"}});
        processor->getKit().selectKitByName("House");
        processor->publishPattern(Pattern{});
        processor->setConnectedOutputBuses(connected << 1 | 1u); // the main output is bus 0
        return processor;
    }

    // Plays the notes whose element passes `plays` in the first of three blocks; returns every
    // output channel of the three blocks, one after the other.
    template <typename Plays> static juce::AudioBuffer<float> play(GarvoRhythmProcessor& processor, Plays plays)
    {
        const auto numChannels = processor.getTotalNumOutputChannels();
        juce::AudioBuffer<float> all(numChannels, 3 * kBlock);
        juce::AudioBuffer<float> block(numChannels, kBlock);
        for (int index = 0; index < 3; ++index)
        {
            juce::MidiBuffer midi;
            if (index == 0)
                for (const auto& note : kNotes)
                    if (plays(note.element))
                        midi.addEvent(juce::MidiMessage::noteOn(note.channel, note.note, 1.0f), note.sample);
            processor.processBlock(block, midi);
            for (int channel = 0; channel < numChannels; ++channel)
                all.copyFrom(channel, index * kBlock, block, channel, 0, kBlock);
        }
        return all;
    }

    static void expectSame(const juce::AudioBuffer<float>& actual, int actualChannel,
                           const juce::AudioBuffer<float>& expected, int expectedChannel, const std::string& what)
    {
        int differing = 0;
        for (int i = 0; i < actual.getNumSamples(); ++i)
            if (std::abs(actual.getSample(actualChannel, i) - expected.getSample(expectedChannel, i)) > 1.0e-6f)
                ++differing;
        EXPECT_EQ(differing, 0) << what;
    }
};

// Each group on its own output sounds there exactly as it would alone in the main output, and
// leaves the main output, which holds the other groups as they sound without it; a group whose
// output is off, or on but not connected, stays in the main output.
TEST_F(GroupRouting, AGroupSoundsOnlyOnItsOutputWhenItIsOnAndConnected)
{
    const auto bit = [](OutputGroup group) { return 1u << outputGroupIndex(group); };
    const struct
    {
        const char* what;
        std::uint32_t groupsOn;
        std::uint32_t connected;
    } cases[] = {
        {"kick alone", bit(OutputGroup::Kick), ~0u},
        {"hats and log drum", bit(OutputGroup::Hats) | bit(OutputGroup::Log_Drum), ~0u},
        {"every group", (1u << kNumOutputGroups) - 1, ~0u},
        {"every group, the kick's port unconnected", (1u << kNumOutputGroups) - 1, ~bit(OutputGroup::Kick)},
    };
    for (const auto& c : cases)
    {
        const auto routed = [&](Element element)
        {
            const auto group = bit(outputGroupFor(element));
            return (c.groupsOn & group) != 0 && (c.connected & group) != 0;
        };
        auto processor = makeProcessor(c.groupsOn, c.connected);
        const auto output = play(*processor, [](Element) { return true; });

        // The main output: what the unrouted groups play with no group output on.
        auto reference = makeProcessor(0);
        const auto mainAlone = play(*reference, [&](Element element) { return !routed(element); });
        for (int channel = 0; channel < 2; ++channel)
            expectSame(output, channel, mainAlone, channel, std::string(c.what) + ": main output");

        int busChannel = 2;
        for (int group = 0; group < kNumOutputGroups; ++group)
        {
            if ((c.groupsOn & (1u << group)) == 0)
                continue;
            const auto groupRouted = (c.connected & (1u << group)) != 0;
            auto alone = makeProcessor(0);
            const auto groupAlone = play(*alone, [&](Element element)
                                         { return groupRouted && outputGroupIndex(outputGroupFor(element)) == group; });
            for (int channel = 0; channel < 2; ++channel)
                expectSame(output, busChannel + channel, groupAlone, channel,
                           std::string(c.what) + ": " + kOutputGroupNames[static_cast<std::size_t>(group)]);
            EXPECT_EQ(output.getMagnitude(busChannel, 0, output.getNumSamples()) > 0.0f, groupRouted)
                << c.what << ": " << kOutputGroupNames[static_cast<std::size_t>(group)];
            busChannel += 2;
        }
    }
}

// LV2 hosts have every output on and connect every port they know; there the editor's switch
// decides, and a port left unconnected keeps its group in the main output.
TEST_F(GroupRouting, InLv2TheGroupsFollowTheSwitchAndTheConnectedPorts)
{
    const auto kickBus = 1u << 1;
    const struct
    {
        const char* what;
        bool switchedOn;
        std::uint32_t connectedBuses;
        bool kickOnItsOutput;
    } cases[] = {
        {"switch off", false, ~0u, false},
        {"switch on", true, ~0u, true},
        {"switch on, the kick's port unconnected", true, ~kickBus, false},
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_LV2);
        auto processor = makeProcessor((1u << kNumOutputGroups) - 1);
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        ASSERT_TRUE(processor->groupOutputsNeedASwitch());
        processor->switchGroupOutputs(c.switchedOn);
        processor->setConnectedOutputBuses(c.connectedBuses);
        const auto output = play(*processor, [](Element element) { return element == Element::Kick; });
        EXPECT_EQ(output.getMagnitude(2, 0, output.getNumSamples()) > 0.0f, c.kickOnItsOutput) << c.what;
        EXPECT_EQ(output.getMagnitude(0, 0, output.getNumSamples()) > 0.0f, !c.kickOnItsOutput) << c.what;
    }
    EXPECT_FALSE(makeProcessor(0)->groupOutputsNeedASwitch()) << "hosts that turn outputs on need no switch";
}

// A host that hands over fewer channels than the layout it agreed to still hears the whole kit: in
// the main output when it fits, else in every channel it gave; a group output cut short stays
// silent.
TEST_F(GroupRouting, ABufferShortOfTheLayoutGetsTheWholeKitInItsChannels)
{
    auto processor = makeProcessor((1u << kNumOutputGroups) - 1);
    for (const auto numChannels : {1, 2, 3})
    {
        juce::AudioBuffer<float> buffer(numChannels, kBlock);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(10, 36, 1.0f), 0);
        processor->processBlock(buffer, midi);
        for (int channel = 0; channel < numChannels; ++channel)
            EXPECT_EQ(buffer.getMagnitude(channel, 0, kBlock) > 0.0f, numChannels < 2 || channel < 2)
                << numChannels << " channels, channel " << channel;
    }
}

// The switch is in the editor where a host needs it, and only there.
TEST(GroupOutputsSwitch, ShownOnlyInLv2AndFollowsTheProcessor)
{
    for (const auto lv2 : {false, true})
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin(lv2 ? juce::AudioProcessor::wrapperType_LV2
                                                         : juce::AudioProcessor::wrapperType_VST3);
        GarvoRhythmProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        GarvoRhythmEditor editor(processor);
        auto& button = editor.getPatternControls().getGroupOutputsButton();
        EXPECT_EQ(button.isVisible(), lv2);
        EXPECT_FALSE(button.getToggleState());
        if (!lv2)
            continue;
        EXPECT_FALSE(button.getBounds().intersects(editor.getPatternButton().getBounds()));
        button.triggerClick(); // a click arrives as a message
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        EXPECT_TRUE(processor.areGroupOutputsSwitchedOn());
        processor.switchGroupOutputs(false); // as a restored state may
        editor.getPatternControls().refresh();
        EXPECT_FALSE(button.getToggleState());
    }
}

TEST_F(GroupRouting, TheOutputGainAppliesToEveryOutput)
{
    auto processor = makeProcessor(1u << outputGroupIndex(OutputGroup::Kick));
    test::setParameter(*processor, "outGain", -6.0f);
    processor->prepareToPlay(44100.0, kBlock); // settles the gain at once
    const auto output = play(*processor, [](Element element) { return element == Element::Kick; });
    auto reference = makeProcessor(0);
    const auto unity = play(*reference, [](Element element) { return element == Element::Kick; });
    const auto gain = juce::Decibels::decibelsToGain(-6.0f);
    EXPECT_NEAR(output.getMagnitude(2, 0, output.getNumSamples()),
                gain * unity.getMagnitude(0, 0, unity.getNumSamples()), 1.0e-6f);
    EXPECT_EQ(output.getMagnitude(0, 0, output.getNumSamples()), 0.0f);
}
} // namespace
} // namespace garvo
