/*
 * Drives the processor block by block and reads back both the MIDI it emits and the audio it
 * renders. The Playback fixture prepares at 44.1 kHz with 512-sample blocks and gives every
 * element the same constant 0.5 pad, so a voice's start and level show directly in the buffer.
 * publish installs a pattern, and runBlock clears the MIDI buffer, processes one block and
 * flattens the result into MidiEvent rows. Tests that span several blocks add block times
 * blockSize to each event's sample to get absolute times. Tests that use a FakePlayHead detach it
 * before it goes out of scope.
 */
#include "support/ProcessorHarness.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace garvo
{
namespace
{
using test::FakePlayHead;
using test::makeHit;

// One MIDI message flattened for comparison; velocity is -1 when the message has no third byte.
struct MidiEvent
{
    int sample;
    juce::uint8 status;
    int note;
    int velocity;
};

std::vector<MidiEvent> eventsOf(const juce::MidiBuffer& midi)
{
    std::vector<MidiEvent> events;
    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;
        events.push_back({metadata.samplePosition, data[0], data[1], metadata.numBytes > 2 ? data[2] : -1});
    }
    return events;
}

// A pad that holds a constant level, so a voice's start and gain are easy to read in the output.
PadPtr constantPad(float level, int length = 44100)
{
    // Every sample holds the same level. The default length of 44100 is one second at the pad's
    // rate, long enough to outlast every block these tests run.
    auto pad = std::make_shared<Pad>();
    pad->audio.setSize(1, length);
    pad->audio.clear();
    for (int i = 0; i < length; ++i)
        pad->audio.setSample(0, i, level);
    pad->sampleRate = 44100.0;
    return pad;
}

class Playback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every element gets an identical pad, so any difference in level comes only from
        // velocity, gain or muting.
        processor.prepareToPlay(44100.0, blockSize);
        for (int index = 0; index < kNumElements; ++index)
            processor.getKit().setUserPad(elementFromIndex(index), constantPad(0.5f));
    }

    void publish(std::map<Element, std::vector<Hit>> hits, double tempo = 120.0, int bars = 1)
    {
        Pattern pattern;
        pattern.tempo = tempo;
        pattern.bars = bars;
        pattern.genre = "Test";
        pattern.hits = std::move(hits);
        processor.publishPattern(std::move(pattern));
    }

    std::vector<MidiEvent> runBlock(int numSamples = blockSize)
    {
        buffer.setSize(2, numSamples, false, false, true);
        // Clearing first means the events returned are only those the processor leaves in the
        // buffer after the block.
        midi.clear();
        processor.processBlock(buffer, midi);
        return eventsOf(midi);
    }

    static constexpr int blockSize = 512;
    GarvoRhythmProcessor processor;
    juce::AudioBuffer<float> buffer{2, blockSize};
    juce::MidiBuffer midi;
};

TEST_F(Playback, StoppingEndsTheSoundingNoteThenSendsNothingWhileVoicesRingOut)
{
    publish({{Element::Kick, {makeHit(0, 0)}}});
    processor.togglePlaying();
    runBlock();
    processor.togglePlaying();
    const auto events = runBlock();
    ASSERT_EQ(events.size(), 1u) << "the kick's note-off, due after the stop, is sent at once";
    // 0x89 is a note-off on MIDI channel 10, and 0x99 below is the matching note-on.
    EXPECT_EQ(events[0].status, 0x89);
    EXPECT_EQ(events[0].sample, 0);
    EXPECT_TRUE(runBlock().empty());
    // The note-off was sent and nothing follows it, yet the one-second pad is still sounding:
    // stopping ends the MIDI note but not the audio voice.
    EXPECT_GT(buffer.getMagnitude(0, 0, blockSize), 0.1f);
}

TEST_F(Playback, OwnTransportRunsAtThePatternTempo)
{
    // Two steps (half a beat) of a 174 BPM pattern at 44.1 kHz last 7603.45 samples: the hit on
    // step 2 sounds at the nearest sample, 7603.
    struct Row
    {
        double tempo;
        int expectedSample;
        int noteLength;
    };
    // A tempo of 0 is expected to play as 120 BPM. Note length scales with tempo: 882 samples at
    // 120 BPM and 882 × 120 / 174 ≈ 608 at 174 BPM.
    for (const auto& row : {Row{174.0, 7603, 608}, Row{120.0, 11025, 882}, Row{0.0, 11025, 882}})
    {
        publish({{Element::Snare, {makeHit(0, 2, 100, 0.0, 38)}}}, row.tempo);
        processor.togglePlaying();
        std::vector<MidiEvent> all;
        // 24 blocks cover 12288 samples, past the latest note-off at 11025 + 882 = 11907.
        for (int block = 0; block < 24; ++block)
            for (auto event : runBlock())
            {
                event.sample += block * blockSize;
                all.push_back(event);
            }
        // Stopping here lets the next row start again from the first step.
        processor.togglePlaying();
        ASSERT_EQ(all.size(), 2u) << row.tempo;
        EXPECT_EQ(all[0].status, 0x99);
        EXPECT_EQ(all[0].note, 38);
        EXPECT_EQ(all[0].velocity, 100);
        EXPECT_EQ(all[0].sample, row.expectedSample) << row.tempo;
        EXPECT_EQ(all[1].status, 0x89);
        // The note lasts its full length, across the block boundary.
        EXPECT_EQ(all[1].sample, row.expectedSample + row.noteLength) << row.tempo;
    }
}

TEST_F(Playback, HostTransportPositionsHitsAndWrapsIntoTheLoop)
{
    FakePlayHead head;
    processor.setPlayHead(&head);
    // One bar loop at 120 BPM: 22050 samples per bar, 5512.5 per beat.
    publish({{Element::Kick, {makeHit(0, 0)}}, {Element::Clap, {makeHit(0, 0, 90, -20.0, 39)}}});
    // At 120 BPM one beat is 22050 samples, and ppq 4.0 is the loop boundary of this one-bar
    // pattern.
    const auto beatsPerSample = 120.0 / (44100.0 * 60.0);

    struct Row
    {
        const char* what;
        double ppq;
        int kickSample; // -1: not in this block
        int clapSample;
    };
    // Row 2: the boundary is 1000.25 samples away, so the kick falls outside the block, while the
    // clap, 882 samples early, lands at 118.25 and rounds to 118. Row 4: 400 is a multiple of 4,
    // so a loop boundary falls 10.25 samples in.
    const Row rows[] = {
        // Hits fall a quarter sample after a sample, so the nearest sample is plain.
        {"loop boundary inside the block", 4.0 - 100.25 * beatsPerSample, 100, -1},
        // 20 ms before the boundary at 120 BPM is 0.04 beats, 882 samples early.
        {"negative offset plays before the boundary", 4.0 - 1000.25 * beatsPerSample, -1, 118},
        {"pre-roll before beat 0", -100.25 * beatsPerSample, 100, -1},
        {"far along the timeline", 400.0 - 10.25 * beatsPerSample, 10, -1},
    };
    for (const auto& row : rows)
    {
        head.ppq = row.ppq;
        int kick = -1;
        int clap = -1;
        for (const auto& event : runBlock())
            if (event.status == 0x99)
                (event.note == 36 ? kick : clap) = event.sample;
        EXPECT_EQ(kick, row.kickSample) << row.what;
        EXPECT_EQ(clap, row.clapSample) << row.what;
    }
    processor.setPlayHead(nullptr);
}

TEST_F(Playback, StoppedHostFallsBackToTheOwnTransport)
{
    FakePlayHead head;
    // With the host stopped nothing plays until the processor's own transport is started, and it
    // then starts from sample 0.
    head.isPlaying = false;
    processor.setPlayHead(&head);
    publish({{Element::Kick, {makeHit(0, 0)}}});
    EXPECT_TRUE(runBlock().empty());
    processor.togglePlaying();
    const auto events = runBlock();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].status, 0x99);
    EXPECT_EQ(events[0].sample, 0);
    processor.setPlayHead(nullptr);
}

TEST_F(Playback, AHitOnTheLastSampleOfABlockKeepsItsWholeLength)
{
    FakePlayHead head;
    processor.setPlayHead(&head);
    publish({{Element::Kick, {makeHit(0, 0)}}});
    const auto beatsPerSample = 120.0 / (44100.0 * 60.0);
    std::vector<MidiEvent> all;
    for (int block = 0; block < 4; ++block)
    {
        // The block start moves 512 samples per block, as a running host's would, so the loop
        // boundary stays at sample 511.25 of block 0. The note-on lands on sample 511 and its
        // note-off at 511 + 882 = 1393, inside block 2.
        head.ppq = 4.0 - (blockSize - 0.75 - block * blockSize) * beatsPerSample;
        for (auto event : runBlock())
        {
            event.sample += block * blockSize;
            all.push_back(event);
        }
    }
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].status, 0x99);
    EXPECT_EQ(all[0].sample, blockSize - 1);
    EXPECT_EQ(all[1].status, 0x89);
    EXPECT_EQ(all[1].sample, blockSize - 1 + 882);
    processor.setPlayHead(nullptr);
}

TEST_F(Playback, MutedLanesStillSendMidiButMakeNoSound)
{
    publish({{Element::Kick, {makeHit(0, 0)}}});
    // Muting silences the lane's audio but still sends its note-on.
    processor.setLaneMuted(Element::Kick, true);
    processor.togglePlaying();
    EXPECT_EQ(runBlock().size(), 1u);
    EXPECT_EQ(buffer.getMagnitude(0, 0, blockSize), 0.0f);

    processor.setLaneMuted(Element::Kick, false);
    processor.togglePlaying();
    // Stopping and restarting with no block in between leaves both the pending note-off and the
    // new note-on for the next block.
    processor.togglePlaying();
    // The restart first ends the note still sounding from before, then plays the kick again.
    EXPECT_EQ(runBlock().size(), 2u);
    // The expected first sample is the pad level scaled by velocity 100/127 and passed through
    // tanh, and both channels carry the same value.
    EXPECT_NEAR(buffer.getSample(0, 0), std::tanh(0.5f * 100.0f / 127.0f), 1e-4f);
    EXPECT_NEAR(buffer.getSample(1, 0), buffer.getSample(0, 0), 1e-6f);
}

TEST_F(Playback, TriggersStartAtTheirExactSample)
{
    FakePlayHead head;
    processor.setPlayHead(&head);
    publish({{Element::Kick, {makeHit(0, 0)}}});
    const auto beatsPerSample = 120.0 / (44100.0 * 60.0);
    head.ppq = 4.0 - 300.25 * beatsPerSample;
    runBlock();
    EXPECT_EQ(buffer.getMagnitude(0, 0, 300), 0.0f);
    // The voice starts on sample 300, where the boundary falls at 300.25; 0.3 lies below the
    // expected level of about 0.375.
    EXPECT_GT(buffer.getSample(0, 300), 0.3f);
    processor.setPlayHead(nullptr);
}

TEST_F(Playback, OnlyTheFirst256UnmutedHitsOfABlockSoundButAllSendMidi)
{
    // 300 hits due in the first block: twenty lanes, each on its own note, of fifteen hits half a
    // millisecond (22 samples) apart.
    std::map<Element, std::vector<Hit>> hits;
    for (int element = 0; element < 20; ++element)
        for (int k = 0; k < 15; ++k)
            hits[elementFromIndex(element)].push_back(makeHit(0, 0, 100, 0.5 * k, 40 + element));
    publish(std::move(hits));
    processor.togglePlaying();
    // The difference in start serials counts the voices started during the block.
    const auto countBefore = processor.getKit().getLatestStartSerial();
    const auto events = runBlock();
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const MidiEvent& e) { return (e.status & 0xf0) == 0x90; }),
              300);
    EXPECT_EQ(processor.getKit().getLatestStartSerial() - countBefore, 256);
}

TEST_F(Playback, AudioSwitchOffCutsVoicesAndKeepsMidi)
{
    publish({{Element::Kick, {makeHit(0, 0)}}});
    processor.togglePlaying();
    runBlock();
    EXPECT_GT(buffer.getMagnitude(0, 0, blockSize), 0.1f);

    // Turning the audio switch off cuts the voice that is already sounding. The restart still
    // sends a note-off and a note-on, but the output stays silent.
    test::setParameter(processor, "audioOn", 0.0f);
    processor.togglePlaying();
    processor.togglePlaying();
    EXPECT_EQ(runBlock().size(), 2u);
    EXPECT_EQ(buffer.getMagnitude(0, 0, blockSize), 0.0f);

    test::setParameter(processor, "audioOn", 1.0f);
    runBlock();
    // The pattern's only hit is at step 0, so nothing new starts after the switch comes back on.
    EXPECT_EQ(buffer.getMagnitude(0, 0, blockSize), 0.0f) << "a cut voice does not come back";
}

TEST_F(Playback, OutputGainRampsOver20Milliseconds)
{
    // A sustained voice at a known level; then -6 dB ramps in over 882 samples.
    processor.getKit().noteOnElement(Element::Kick, 36, 1.0f);
    runBlock();
    const auto level = buffer.getSample(0, blockSize - 1);
    test::setParameter(processor, "outGain", -6.0f);
    std::vector<float> out;
    for (int block = 0; block < 3; ++block)
    {
        runBlock();
        for (int i = 0; i < blockSize; ++i)
            out.push_back(buffer.getSample(0, i));
    }
    // 100 samples into the 882-sample ramp the level is still above 90 percent. By samples 900 and
    // 1500 it has settled at the -6 dB gain of about 0.501.
    EXPECT_GT(out[100], level * 0.9f);
    EXPECT_NEAR(out[900] / level, 0.501f, 0.015f);
    EXPECT_NEAR(out[1500] / level, 0.501f, 0.015f);
}

TEST_F(Playback, IncomingMidiPassesThrough)
{
    publish({{Element::Kick, {makeHit(0, 0)}}});
    processor.togglePlaying();
    midi.clear();
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 100), 5);
    processor.processBlock(buffer, midi);
    int controllers = 0;
    for (const auto metadata : midi)
        controllers += metadata.getMessage().isController() ? 1 : 0;
    EXPECT_EQ(controllers, 1);
    // The kick's note-on is added to the incoming buffer, which still holds the host's controller
    // at sample 5.
    EXPECT_EQ(midi.getNumEvents(), 2) << "the controller and the kick's note-on";
}
} // namespace
} // namespace garvo
