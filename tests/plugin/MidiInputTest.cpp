#include "export/MidiFileWriter.h"
#include "kit/DrumLibrary.h"
#include "support/DrumTreeFixture.h"
#include "support/ProcessorHarness.h"
#include "support/SmfReader.h"

#include <cmath>
#include <gtest/gtest.h>

// The kit played from incoming MIDI, the way a DAW plays back a recorded or exported groove, and
// the channel rule that keeps Log Drum apart from the kick on the same General MIDI note.
namespace garvo
{
namespace
{
using test::makeHit;

constexpr int kBlock = 512;

class MidiInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.prepareToPlay(44100.0, kBlock);
        // One kit whose pads differ per element and variation, so the voice tells what played.
        KitTable table{};
        for (int element = 0; element < kNumElements; ++element)
            for (int variation = 0; variation < kNumVariations; ++variation)
                table[static_cast<std::size_t>(element)][static_cast<std::size_t>(variation)] = test::makeSteadyPad(
                    0.01f * static_cast<float>(element + 1) + 0.001f * static_cast<float>(variation));
        pads = table;
        processor.getKit().installLibrary({{table}, {"House"}});
        processor.getKit().selectKitByName("House");
        Pattern empty;
        processor.publishPattern(std::move(empty));
    }

    // Plays one block with the given incoming MIDI; returns the MIDI that left the processor.
    juce::MidiBuffer play(const juce::MidiBuffer& incoming)
    {
        midi = incoming;
        processor.processBlock(buffer, midi);
        return midi;
    }

    const KitSampler::Voice* newestVoice() const
    {
        const KitSampler::Voice* newest = nullptr;
        for (const auto& voice : processor.getKit().getVoices())
            if (voice.active && (newest == nullptr || voice.startSerial > newest->startSerial))
                newest = &voice;
        return newest;
    }

    GarvoRhythmProcessor processor;
    KitTable pads{};
    juce::AudioBuffer<float> buffer{2, kBlock};
    juce::MidiBuffer midi;
};

TEST_F(MidiInput, NoteOnsPlayTheirElementAtTheirSampleWithVariationVelocityAndMute)
{
    const struct
    {
        const char* what;
        int channel; // one-based, as MIDI messages name them
        int note;
        Element element;
        int variation;
        bool muted;
    } cases[] = {
        {"kick", 10, 36, Element::Kick, 0, false},
        {"snare, third variation", 10, 38, Element::Snare, 2, false},
        {"closed hat", 10, 42, Element::Closed_Hat, 4, false},
        {"log drum on channel 11 at any note", 11, 72, Element::Log_Drum, 1, false},
        {"muted clap", 10, 39, Element::Clap, 0, true},
    };
    for (const auto& c : cases)
    {
        processor.getKit().allNotesOff();
        // Elements without a folder of their own play from the "Perc" row, with its variation.
        const auto row =
            *drumTreeFolderForElement(c.element) != '\0' ? elementIndex(c.element) : elementIndex(Element::Perc_1);
        processor.getKit().setVariation(elementFromIndex(row), c.variation);
        processor.setLaneMuted(c.element, c.muted);
        juce::MidiBuffer incoming;
        incoming.addEvent(juce::MidiMessage::noteOn(c.channel, c.note, static_cast<juce::uint8>(64)), 100);
        const auto out = play(incoming);

        EXPECT_EQ(out.getNumEvents(), 1) << c.what << ": incoming MIDI passes through, nothing added";
        EXPECT_EQ(buffer.getMagnitude(0, 0, 100), 0.0f) << c.what;
        if (c.muted)
        {
            EXPECT_EQ(buffer.getMagnitude(0, 0, kBlock), 0.0f) << c.what;
            processor.setLaneMuted(c.element, false);
            continue;
        }
        const auto* voice = newestVoice();
        ASSERT_NE(voice, nullptr) << c.what;
        EXPECT_EQ(voice->pad, pads[static_cast<std::size_t>(row)][static_cast<std::size_t>(c.variation)]) << c.what;
        EXPECT_FLOAT_EQ(voice->velocityGain, 64.0f / 127.0f) << c.what;
        EXPECT_GT(buffer.getMagnitude(0, 100, 1), 0.0f) << c.what << ": sounds from its own sample";
        if (c.element == Element::Log_Drum)
        {
            EXPECT_NEAR(voice->increment, std::exp2((72 - 60) / 12.0), 1e-12) << "tuned by the note";
        }
    }
}

TEST_F(MidiInput, OtherMessagesAndChannelsPlayNothing)
{
    juce::MidiBuffer incoming;
    incoming.addEvent(juce::MidiMessage::noteOn(1, 36, static_cast<juce::uint8>(100)), 10);  // not the drum channel
    incoming.addEvent(juce::MidiMessage::noteOn(10, 60, static_cast<juce::uint8>(100)), 20); // no element's note
    incoming.addEvent(juce::MidiMessage::noteOff(10, 36), 30);
    incoming.addEvent(juce::MidiMessage::controllerEvent(10, 7, 100), 40);
    const auto out = play(incoming);
    EXPECT_EQ(out.getNumEvents(), 4);
    EXPECT_EQ(newestVoice(), nullptr);
}

TEST_F(MidiInput, WithThePatternOffOnlyIncomingNotesPlay)
{
    Pattern pattern;
    pattern.bars = 1;
    pattern.hits[Element::Kick] = {makeHit(0, 0)};
    processor.publishPattern(std::move(pattern));
    processor.togglePlaying();
    processor.setPatternEnabled(false);

    juce::MidiBuffer incoming;
    incoming.addEvent(juce::MidiMessage::noteOn(10, 38, static_cast<juce::uint8>(90)), 200);
    const auto out = play(incoming);
    EXPECT_EQ(out.getNumEvents(), 1) << "no generated note-on";
    EXPECT_EQ(buffer.getMagnitude(0, 0, 200), 0.0f) << "the generated kick at sample 0 stays silent";
    ASSERT_NE(newestVoice(), nullptr);
    EXPECT_EQ(newestVoice()->pad, pads[static_cast<std::size_t>(elementIndex(Element::Snare))][0]);

    processor.setPatternEnabled(true);
    processor.togglePlaying();
    processor.togglePlaying();
    EXPECT_EQ(play({}).getNumEvents(), 1) << "the pattern plays again";
}

// Log Drum and the kick share General MIDI note 36: live, Log Drum goes out on channel 11 at its
// hit's note, and in the full-kit file on channel 2, so a DAW can tell them apart.
TEST_F(MidiInput, LogDrumTravelsOnItsOwnChannel)
{
    Pattern pattern;
    pattern.bars = 1;
    pattern.tempo = 120.0;
    pattern.hits[Element::Kick] = {makeHit(0, 0, 100, 0.0, 36)};
    pattern.hits[Element::Log_Drum] = {makeHit(0, 0, 90, 0.0, 43)};
    processor.publishPattern(Pattern(pattern));
    processor.togglePlaying();
    int kicks = 0;
    int logDrums = 0;
    for (const auto metadata : play({}))
    {
        const auto message = metadata.getMessage();
        if (!message.isNoteOn())
            continue;
        kicks += message.getChannel() == 10 && message.getNoteNumber() == 36 ? 1 : 0;
        logDrums += message.getChannel() == 11 && message.getNoteNumber() == 43 ? 1 : 0;
    }
    EXPECT_EQ(kicks, 1);
    EXPECT_EQ(logDrums, 1);

    const auto file = test::readSmf(fullKitMidiBytes(pattern));
    ASSERT_TRUE(file.has_value());
    int fileKicks = 0;
    int fileLogDrums = 0;
    for (const auto& event : file->notes)
    {
        fileKicks += event.status == 0x90 && event.note == 36 ? 1 : 0;
        fileLogDrums += event.status == 0x91 && event.note == 43 ? 1 : 0;
    }
    EXPECT_EQ(fileKicks, 1);
    EXPECT_EQ(fileLogDrums, 1);
}
} // namespace
} // namespace garvo
