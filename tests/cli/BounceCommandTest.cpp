/*
 * Runs the bounce command in process and checks what it writes. Its MIDI output is read back as
 * tick-stamped note-ons, and its file bytes and WAV levels are compared across runs that should or
 * should not agree.
 */
#include "ToolRunner.h"
#include "cli/PatternJson.h"
#include "rhythm/GenreDNA.h"
#include "rhythm/GrooveShape.h"
#include "support/DrumTreeFixture.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <vector>

// The bounce plays through the real processor: a pattern file or re-rolls must reach playback
// there, not only the pattern the command line prints.
namespace garvo::cli
{
// Declared here so that runInProcess can call it like a command-line entry point.
int runBounce(const juce::StringArray& args);

namespace
{
// A note-on as read back from a MIDI file, with JUCE's one-based channel, so the drums' zero-based
// channel 9 reads as 10.
struct NoteOn
{
    int tick;
    int channel;
    int note;
    int velocity;
    bool operator==(const NoteOn&) const = default;
};

// GoogleTest calls this to print a NoteOn when a comparison fails.
void PrintTo(const NoteOn& n, std::ostream* out)
{
    *out << "{tick " << n.tick << ", channel " << n.channel << ", note " << n.note << ", velocity " << n.velocity
         << "}";
}

// Expects a file with exactly one track and returns its note-ons in track order. tempo is written
// only when a tempo event is found; otherwise it keeps the caller's value.
std::vector<NoteOn> noteOnsIn(const juce::File& file, double& tempo)
{
    juce::FileInputStream stream(file);
    juce::MidiFile midi;
    if (!stream.openedOk() || !midi.readFrom(stream) || midi.getNumTracks() != 1)
    {
        ADD_FAILURE() << "not a MIDI file: " << file.getFullPathName();
        return {};
    }
    std::vector<NoteOn> notes;
    for (const auto* event : *midi.getTrack(0))
    {
        const auto& message = event->message;
        if (message.isTempoMetaEvent())
            tempo = 60.0 / message.getTempoSecondsPerQuarterNote();
        if (message.isNoteOn())
            notes.push_back({static_cast<int>(message.getTimeStamp()), message.getChannel(), message.getNoteNumber(),
                             message.getVelocity()});
    }
    return notes;
}

class BounceCommandTest : public ::testing::Test
{
protected:
    test::ScopedTempFolder folder{"garvo-bounce"};
};

TEST_F(BounceCommandTest, PlaysAPatternFileAsItIsOnItsOwnClock)
{
    // Hand-written: far fewer notes than any genre generates, at a tempo no genre has, with a
    // hit half a step late.
    const auto file = folder / "hand.json";
    ASSERT_TRUE(test::writeBytes(
        file, R"({"genre":"House","tempo":120.0,"bars":1,"seed":1,"lanes":[{"element":"Kick","hits":[)"
              R"({"bar":0,"step":0,"velocity":100,"offsetMs":0.0,"note":36,"choked":false,"flamIndex":0},)"
              R"({"bar":0,"step":8,"velocity":60,"offsetMs":0.0,"note":36,"choked":false,"flamIndex":0}]},)"
              R"({"element":"Snare","hits":[{"bar":0,"step":4,"velocity":90,"offsetMs":62.5,"note":38,)"
              R"("choked":false,"flamIndex":0}]}]})"));
    const auto midi = folder / "hand.mid";
    // Two seconds at 120 BPM: the one bar once.
    const auto result =
        test::runInProcess(runBounce, {"--pattern", file.getFullPathName(), "--rate", "48000", "--block", "100",
                                       "--seconds", "2", "--midi-out", midi.getFullPathName()});
    ASSERT_EQ(result.exitCode, kExitOk) << result.output;
    // At 480 ticks per quarter, as the 60-tick offset implies, step 4 is one beat (480 ticks, plus
    // 60 for the offset, giving 540) and step 8 is two beats (960 ticks).
    double tempo = 0.0;
    const auto notes = noteOnsIn(midi, tempo);
    EXPECT_DOUBLE_EQ(tempo, 120.0);
    // 62.5 ms at 120 BPM is an eighth of a beat: 60 ticks.
    EXPECT_EQ(notes, (std::vector<NoteOn>{{0, 10, 36, 100}, {540, 10, 38, 90}, {960, 10, 36, 60}}));
}

TEST_F(BounceCommandTest, PlaysRerollsAndTheFileOfAReroll)
{
    // The file is built in process from the same genre, seed and two kick rerolls as the first
    // bounce below, so both bounces should play the same pattern.
    GenerationSettings settings{.seed = 5};
    const auto names = genreNames();
    // A name that is not found would give the count of names as the index.
    settings.genreIndex = static_cast<int>(std::find(names.begin(), names.end(), "UK Garage") - names.begin());
    GrooveShape shape;
    shape.lane(Element::Kick).rerolls = 2;
    const auto file = folder / "rerolled.json";
    ASSERT_TRUE(test::writeBytes(file, patternJson(buildShapedPattern(settings, {}, shape).pattern)));

    // Each bounce adds four seconds and its own MIDI file, then returns that file's bytes. A
    // failed run is only recorded, so the later comparisons still run.
    const auto bounce = [this](juce::StringArray args, const char* name)
    {
        const auto midi = folder / name;
        args.addArray({"--seconds", "4", "--midi-out", midi.getFullPathName()});
        const auto result = test::runInProcess(runBounce, args);
        EXPECT_EQ(result.exitCode, kExitOk) << args.joinIntoString(" ") << "\n" << result.output;
        return test::contentsOf(midi);
    };
    const auto rerolled = bounce({"--genre", "UK Garage", "--seed", "5", "--reroll", "Kick=2"}, "rerolled.mid");
    const auto fromFile = bounce({"--pattern", file.getFullPathName()}, "file.mid");
    const auto plain = bounce({"--genre", "UK Garage", "--seed", "5"}, "plain.mid");
    EXPECT_FALSE(rerolled.empty());
    EXPECT_EQ(fromFile, rerolled);
    // The plain bounce must differ from the rerolled one, which shows that rerolls reach playback.
    EXPECT_NE(plain, rerolled);
}
// Reads the whole file into a buffer with all its channels. On failure it records the failure and
// returns an empty buffer.
juce::AudioBuffer<float> readWav(const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    juce::AudioBuffer<float> audio;
    if (reader == nullptr)
    {
        ADD_FAILURE() << "not a WAV file: " << file.getFullPathName();
        return audio;
    }
    audio.setSize(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// A groove's MIDI, recorded from the plug-in and played back into it with the pattern off, sounds
// the groove again: the same notes reach the kit, each within the MIDI file's tick of its place.
TEST_F(BounceCommandTest, PlaysARecordedGrooveBackThroughTheKit)
{
    const auto recorded = folder / "groove.mid";
    const auto original = folder / "groove.wav";
    const auto replayed = folder / "replayed.wav";
    const auto replayedMidi = folder / "replayed.mid";
    // Both runs share genre, seed, bars and length, so the two renders cover the same span.
    const juce::StringArray common{"--genre", "Amapiano", "--seed", "3", "--bars", "2", "--seconds", "4"};
    auto first = common;
    first.addArray({"--midi-out", recorded.getFullPathName(), "--wav-out", original.getFullPathName()});
    ASSERT_EQ(test::runInProcess(runBounce, first).exitCode, kExitOk);
    auto second = common;
    // The second run feeds back the first run's MIDI with the pattern off, so the only notes the
    // kit can receive are the recorded ones.
    second.addArray({"--midi-in", recorded.getFullPathName(), "--pattern-off", "--wav-out", replayed.getFullPathName(),
                     "--midi-out", replayedMidi.getFullPathName()});
    const auto result = test::runInProcess(runBounce, second);
    ASSERT_EQ(result.exitCode, kExitOk) << result.output;

    double tempo = 0.0;
    const auto played = noteOnsIn(recorded, tempo);
    EXPECT_EQ(noteOnsIn(replayedMidi, tempo), played) << "only the incoming notes, passed through";
    // One-based channel 11 is the drum channel plus the Log Drum's offset of one.
    EXPECT_TRUE(std::any_of(played.begin(), played.end(), [](const NoteOn& n) { return n.channel == 11; }))
        << "the groove's log drums travel on their own channel";

    const auto a = readWav(original);
    const auto b = readWav(replayed);
    ASSERT_EQ(a.getNumSamples(), b.getNumSamples());
    // The level compared is the RMS of channel 0 over the whole render, in decibels.
    const auto levelDb = [](const juce::AudioBuffer<float>& audio)
    { return juce::Decibels::gainToDecibels(audio.getRMSLevel(0, 0, audio.getNumSamples())); };
    // Without this floor, two silent renders would also pass the level comparison below.
    EXPECT_GT(levelDb(a), -40.0f);
    EXPECT_NEAR(levelDb(b), levelDb(a), 0.5f) << "every drum of the groove sounds again";

    // With the pattern off and nothing coming in, the kit stays silent.
    const auto silent = folder / "silent.wav";
    auto third = common;
    third.addArray({"--pattern-off", "--wav-out", silent.getFullPathName()});
    ASSERT_EQ(test::runInProcess(runBounce, third).exitCode, kExitOk);
    EXPECT_EQ(readWav(silent).getMagnitude(0, 0, a.getNumSamples()), 0.0f);

    const auto broken = folder / "broken.mid";
    // The bytes begin like a MIDI header but are not a readable file, and the command must reject
    // them as a usage error.
    ASSERT_TRUE(test::writeBytes(broken, "MThd but not really"));
    auto fourth = common;
    fourth.addArray({"--midi-in", broken.getFullPathName()});
    EXPECT_EQ(test::runInProcess(runBounce, fourth).exitCode, kExitUsage);
}
} // namespace
} // namespace garvo::cli
