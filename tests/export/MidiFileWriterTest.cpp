/*
 * Checks the Standard MIDI File bytes that the export writer produces, mostly by parsing them back
 * with the test SMF reader into notes that carry a tick, status, note number and velocity. The
 * cases pin the exact bytes of a one-kick file and the variable-length and big-endian encoders.
 * They cover how a hit's bar, step and millisecond offset become a tick at 480 ticks per quarter,
 * and the order of simultaneous and unsorted events. They also cover clamping of velocity, note
 * number and tempo, and the single-element export.
 */
#include "export/MidiFileWriter.h"

#include "support/PatternBuilders.h"
#include "support/SmfReader.h"

#include <cmath>
#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <limits>

namespace garvo
{
namespace
{
using Bytes = std::vector<unsigned char>;
using test::hitAt;
using test::patternWith;

// Reports a parse failure once here and still returns an empty track, so the caller's checks fail
// instead of reading an empty optional.
test::SmfTrack read(const Bytes& bytes)
{
    const auto track = test::readSmf(bytes);
    EXPECT_TRUE(track.has_value()) << "not a well-formed single-track file";
    return track.value_or(test::SmfTrack{});
}

TEST(MidiFileWriter, OneKickFullKitIsTheExactSixtyNineByteFile)
{
    const auto pattern = patternWith(120.0, 2, {{Element::Kick, {hitAt(0, 0, 0.0, 100)}}});
    const Bytes expected{0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x01, 0xE0,
                         0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x2F, 0x00, 0xFF, 0x03, 0x10, 'F',  'u',
                         'l',  'l',  ' ',  'K',  'i',  't',  ' ',  '(',  'H',  'o',  'u',  's',  'e',  ')',
                         0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18,
                         0x08, 0x00, 0x90, 0x24, 0x64, 0x5A, 0x80, 0x24, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    ASSERT_EQ(expected.size(), 69u);
    EXPECT_EQ(fullKitMidiBytes(pattern), expected);
}

TEST(MidiFileWriter, VariableLengthQuantities)
{
    const struct
    {
        unsigned int value;
        Bytes bytes;
    } cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {200, {0x81, 0x48}},
        {7680, {0xBC, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
        {0xFFFFFFFF, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    // Each byte carries seven bits and has its high bit set on all but the last: 200 is 1 x 128 +
    // 72, hence 0x81 0x48, and a full 32-bit value needs five bytes.
    for (const auto& c : cases)
    {
        Bytes out{0xAA}; // appends, never overwrites
        appendVlq(out, c.value);
        Bytes expected{0xAA};
        expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(out, expected) << "value " << c.value;
    }
    Bytes be;
    // Big-endian: most significant byte first.
    appendU32be(be, 0x01020304);
    EXPECT_EQ(be, (Bytes{1, 2, 3, 4}));
}

TEST(MidiFileWriter, NoteTicksFollowGridOffsetAndRounding)
{
    const struct
    {
        double tempo;
        int bar, step;
        double offsetMs;
        int expectedOn;
    } cases[] = {
        {120.0, 0, 0, -30.0, 0},     // before the start: clamped to tick 0
        {125.0, 0, 1, 10.0, 130},    // 125 x 10 x 480 / 60000 = 10 ticks late
        {120.0, 1, 4, 0.0, 2400},    // bar 1 step 4
        {120.0, 0, 1, 1.5625, 122},  // +1.5 ticks rounds away from zero
        {120.0, 0, 1, -1.5625, 118}, // -1.5 ticks rounds away from zero
        {120.0, 0, 1, 1.5, 121},     // +1.44 ticks rounds down
        {120.0, 7, 15, 20.0, 15259}, // last step of 8 bars plus 19.2 ticks
    };
    // At 120 BPM a quarter is 500 ms and 480 ticks, so a step is 120 ticks and 1 ms is 0.96 ticks;
    // 1.5625 ms is exactly 1.5 ticks, and bar 7 step 15 is 13440 + 1800 = 15240 ticks before the
    // offset is added.
    for (const auto& c : cases)
    {
        const auto track =
            read(fullKitMidiBytes(patternWith(c.tempo, 2, {{Element::Snare, {hitAt(c.bar, c.step, c.offsetMs, 90)}}})));
        // Each hit gives a note-on and a note-off 90 ticks later, the fixed length the second
        // check expects.
        ASSERT_EQ(track.notes.size(), 2u);
        EXPECT_EQ(track.notes[0], (test::SmfNote{c.expectedOn, 0x90, 38, 90})) << "offset " << c.offsetMs;
        EXPECT_EQ(track.notes[1], (test::SmfNote{c.expectedOn + 90, 0x80, 38, 0})) << "offset " << c.offsetMs;
    }
}

// A note in the file starts on the tick nearest to the beat at which playback sounds the hit, so a
// dragged-out lane lines up with what the producer heard.
TEST(MidiFileWriter, NotesStartWherePlaybackPlaysTheHit)
{
    const struct
    {
        double tempo;
        int bar, step;
        double offsetMs;
    } cases[] = {
        {97.0, 3, 7, 13.3},     {174.0, 6, 2, -21.7},  {60.0, 0, 9, 250.0},
        {999.0, 7, 15, -900.0}, {20.0, 1, 0, -1000.0}, {133.5, 2, 11, 0.37},
    };
    for (const auto& c : cases)
    {
        const auto hit = hitAt(c.bar, c.step, c.offsetMs, 90);
        const auto track = read(fullKitMidiBytes(patternWith(c.tempo, 2, {{Element::Snare, {hit}}})));
        ASSERT_EQ(track.notes.size(), 2u);
        // The expected tick comes from hitBeat, the beat at which the hit sounds, times the ticks
        // per quarter and rounded to the nearest tick, so the writer must agree with it even for
        // large negative offsets and extreme tempos.
        const auto beat = hitBeat(hit, c.tempo);
        EXPECT_EQ(track.notes[0].tick, static_cast<int>(std::llround(beat * kTicksPerQuarter)))
            << "tempo " << c.tempo << ", offset " << c.offsetMs << " ms, beat " << beat;
    }
}

TEST(MidiFileWriter, NoteOffPrecedesNoteOnOnTheSameTick)
{
    // The later hit is stored first (lanes need not be sorted) and starts exactly where the
    // earlier one ends: 93.75 ms at 120 BPM is 90 ticks.
    const auto pattern = patternWith(120.0, 2, {{Element::Kick, {hitAt(0, 0, 93.75, 80), hitAt(0, 0, 0.0, 100)}}});
    const auto track = read(fullKitMidiBytes(pattern));
    const std::vector<test::SmfNote> expected{
        {0, 0x90, 36, 100}, {90, 0x80, 36, 0}, {90, 0x90, 36, 80}, {180, 0x80, 36, 0}};
    EXPECT_EQ(track.notes, expected);
}

TEST(MidiFileWriter, EventsComeOutInTimeOrderWhateverTheStoredOrder)
{
    // Stored backwards, and far enough apart that the ticks need more than 16 bits.
    const auto pattern = patternWith(
        120.0, 2,
        {{Element::Clap,
          {hitAt(40, 0, 0.0, 100), hitAt(1, 8, -1.0, 90), hitAt(0, 0, 0.0, 100), hitAt(600, 3, 0.0, 100)}}});
    const auto track = read(fullKitMidiBytes(pattern));
    std::vector<int> ticks;
    for (const auto& note : track.notes)
        ticks.push_back(note.tick);
    // At 120 BPM, bar 1 step 8 less 0.96 ticks is 2880 - 0.96, which rounds to 2879; bar 40 is
    // 76800 ticks and bar 600 step 3 is 1152000 + 360.
    EXPECT_EQ(ticks, (std::vector<int>{0, 90, 2879, 2969, 76800, 76890, 1152360, 1152450}));
}

TEST(MidiFileWriter, EqualEventsKeepLaneSelectionOrder)
{
    const auto pattern =
        patternWith(120.0, 2, {{Element::Kick, {hitAt(0, 0, 0.0, 100)}}, {Element::Snare, {hitAt(0, 0, 0.0, 100)}}});
    // The lane list puts Snare first, so at tick 0 the snare's note-on comes before the kick's,
    // and at tick 90 the snare's note-off is also first.
    const auto snareFirst = read(wrapSmf(buildTrack(pattern, {{Element::Snare, 38}, {Element::Kick, 36}}, "t")));
    ASSERT_EQ(snareFirst.notes.size(), 4u);
    EXPECT_EQ(snareFirst.notes[0].note, 38);
    EXPECT_EQ(snareFirst.notes[1].note, 36);
    EXPECT_EQ(snareFirst.notes[2], (test::SmfNote{90, 0x80, 38, 0}));
}

TEST(MidiFileWriter, ClampsVelocityNoteAndShortensChokedHats)
{
    auto choked = hitAt(0, 2, 0.0, 0);
    choked.choked = true;
    const auto pattern = patternWith(120.0, 2, {{Element::Open_Hat, {choked, hitAt(1, 0, 0.0, 200)}}});
    // Note 300 is clamped to 127; velocity 0 becomes 1 and 200 becomes 127, and the choked hat
    // lasts 24 ticks instead of the usual 90.
    const auto high = read(wrapSmf(buildTrack(pattern, {{Element::Open_Hat, 300}}, "hat")));
    const std::vector<test::SmfNote> expected{
        {240, 0x90, 127, 1}, {264, 0x80, 127, 0}, {1920, 0x90, 127, 127}, {2010, 0x80, 127, 0}};
    EXPECT_EQ(high.notes, expected);
    const auto low = read(wrapSmf(buildTrack(pattern, {{Element::Open_Hat, -4}}, "hat")));
    EXPECT_EQ(low.notes.front().note, 0);
}

TEST(MidiFileWriter, ElementExportWritesNoteSixtyUnderTheElementName)
{
    const auto pattern = patternWith(
        124.0, 2,
        {{Element::Kick, {hitAt(0, 0, 0.0, 100)}}, {Element::Snare, {hitAt(0, 4, 0.0, 100), hitAt(0, 12, 0.0, 100)}}});
    const auto snare = read(elementMidiBytes(pattern, Element::Snare));
    EXPECT_EQ(snare.name, "Snare");
    ASSERT_EQ(snare.notes.size(), 4u);
    for (const auto& note : snare.notes)
        EXPECT_EQ(note.note, 60);
    // Step 4 is one quarter, 480 ticks, whatever the tempo.
    EXPECT_EQ(snare.notes[0].tick, 480);

    // Index 25 is expected to give an element named "Unknown" with no hits; Ride has no hits in
    // this pattern, so both files hold only meta events.
    const auto unknown = read(elementMidiBytes(pattern, elementFromIndex(25)));
    EXPECT_EQ(unknown.name, "Unknown");
    EXPECT_TRUE(unknown.notes.empty());
    EXPECT_TRUE(read(elementMidiBytes(pattern, Element::Ride)).notes.empty());
}

TEST(MidiFileWriter, EmptyPatternIsAValidFileWithOnlyTheMetaEvents)
{
    const auto bytes = fullKitMidiBytes(patternWith(128.0, 2, {}, "Tech House"));
    const auto track = read(bytes);
    EXPECT_EQ(track.division, 480);
    EXPECT_EQ(track.name, "Full Kit (Tech House)");
    // 60,000,000 / 128 BPM = 468750 microseconds per quarter.
    EXPECT_EQ(track.microsecondsPerQuarter, 468750u);
    // 4/4 in the meta event's form: the denominator as a power of two, then 24 MIDI clocks per
    // click and eight 32nd notes per quarter.
    EXPECT_EQ(track.timeSignature, (std::vector<std::uint8_t>{4, 2, 24, 8}));
    EXPECT_TRUE(track.notes.empty());
    EXPECT_TRUE(track.endOfTrack);

    // JUCE's own reader accepts it too.
    juce::MemoryInputStream in(bytes.data(), bytes.size(), false);
    juce::MidiFile midiFile;
    EXPECT_TRUE(midiFile.readFrom(in));
    EXPECT_EQ(midiFile.getNumTracks(), 1);
}

TEST(MidiFileWriter, TempoBelowWhatThreeBytesHoldIsClampedNotWrapped)
{
    const struct
    {
        double tempo;
        std::uint32_t micros;
    } cases[] = {
        {120.0, 500000},  {240.0, 250000},
        {3.6, 16666667},  // still fits
        {3.5, 0xFFFFFF},  // 17142857 would wrap to 365641 (about 164 BPM)
        {1.0, 0xFFFFFF},  // 60000000 would wrap to 9231744
        {0.25, 0xFFFFFF}, // read as 1 BPM, then clamped
        {0.0, 0xFFFFFF},  {std::numeric_limits<double>::quiet_NaN(), 0xFFFFFF},
    };
    for (const auto& c : cases)
    {
        // The tempo meta event stores microseconds per quarter in three bytes, so 60,000,000 /
        // tempo is capped at 0xFFFFFF; zero and NaN also give the cap.
        EXPECT_EQ(microsecondsPerQuarter(c.tempo), c.micros) << "tempo " << c.tempo;
        EXPECT_EQ(read(fullKitMidiBytes(patternWith(c.tempo, 2, {}))).microsecondsPerQuarter, c.micros)
            << "tempo " << c.tempo;
    }
}
} // namespace
} // namespace garvo
