#include "support/ProcessorHarness.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <vector>

// Drives the real processor the way hosts do (fresh PPQ readings derived from the host's sample
// counter, accumulated PPQ, frame-only reports between which the transport must be followed, the
// own transport) with every block size a host may use, and checks what a producer would hear:
// every hit exactly once per pass, at its sample, each note lasting its full length.
namespace garvo
{
namespace
{
using test::makeHit;

enum class PpqSource
{
    derivedPerBlock, // ppq = samplePosition × bpm / (60 × rate), fresh every block
    accumulated,     // the host adds each block's length in beats to its last reading
    frameOnly,       // a report with the sample frame only when the transport changes, then nothing
    ownTransport,    // no host transport: the play button's own
};

const char* nameOf(PpqSource source)
{
    switch (source)
    {
    case PpqSource::derivedPerBlock:
        return "derived";
    case PpqSource::accumulated:
        return "accumulated";
    case PpqSource::frameOnly:
        return "frame-only";
    case PpqSource::ownTransport:
        return "own";
    }
    return "?";
}

// One stretch of continuous transport: it starts at `startBeat` and runs for `numSamples` at
// `bpm`. A new segment is a jump (relocation, loop, tempo change) that the host reports.
struct Segment
{
    double startBeat;
    double bpm;
    std::int64_t numSamples;
};

class ScriptedPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return report; }
    juce::Optional<PositionInfo> report;
};

struct Note
{
    std::int64_t sample;
    int status;
    int note;
};

// A one-bar groove with hits on the grid (which land on block boundaries whenever a block size
// divides the samples per step), early and late hits, and a clap pushed before the loop start.
Pattern grooveAt(double tempo)
{
    Pattern pattern;
    pattern.tempo = tempo;
    pattern.bars = 1;
    pattern.genre = "Test";
    pattern.hits[Element::Kick] = {makeHit(0, 0, 110, 0.0, 36), makeHit(0, 4, 100, 0.0, 36),
                                   makeHit(0, 8, 100, 0.0, 36), makeHit(0, 12, 100, 0.0, 36)};
    pattern.hits[Element::Snare] = {makeHit(0, 4, 90, -12.5, 38), makeHit(0, 12, 95, 3.0, 38)};
    pattern.hits[Element::Clap] = {makeHit(0, 0, 80, -20.0, 39)};
    pattern.hits[Element::Rim] = {makeHit(0, 15, 70, 30.0, 37)};
    pattern.hits[Element::Closed_Hat] = {makeHit(0, 2, 60, 0.0, 42), makeHit(0, 6, 61, 0.0, 42),
                                         makeHit(0, 10, 62, 0.0, 42), makeHit(0, 14, 63, 7.3, 42)};
    return pattern;
}

// Where every hit of `pattern` should sound on the sample timeline made of `segments`.
std::vector<Note> expectedNoteOns(const Pattern& pattern, const std::vector<Segment>& segments, double rate,
                                  bool ownTransport)
{
    std::vector<Note> expected;
    std::int64_t segmentStart = 0;
    const auto loop = pattern.bars * 4.0;
    for (const auto& segment : segments)
    {
        const auto perSample = segment.bpm / (60.0 * rate);
        const auto from = segment.startBeat;
        const auto to = from + static_cast<double>(segment.numSamples) * perSample;
        for (const auto& [element, lane] : pattern.hits)
            for (const auto& hit : lane)
            {
                const auto beat = hitBeat(hit, ownTransport ? pattern.tempo : segment.bpm);
                for (auto pass = std::floor((from - beat) / loop) - 1; beat + pass * loop < to + loop; ++pass)
                    if (const auto at = beat + pass * loop; at >= from - 0.5 * perSample && at < to - 0.5 * perSample)
                        expected.push_back(
                            {segmentStart + static_cast<std::int64_t>(std::floor((at - from) / perSample + 0.5)), 0x99,
                             hit.note});
            }
        segmentStart += segment.numSamples;
    }
    std::sort(expected.begin(), expected.end(), [](const Note& a, const Note& b) { return a.sample < b.sample; });
    return expected;
}

struct HostRun
{
    double rate;
    int blockSize; // 0: random sizes from 1 to 1024, changing every block
    PpqSource source;
    std::vector<Segment> segments;
    std::uint32_t randomSeed = 1;
};

struct Played
{
    std::vector<Note> events;
    std::int64_t endSample = 0;
};

// Prepares the processor, publishes the pattern, plays the segments through it, then stops the
// transport for one block.
Played play(GarvoRhythmProcessor& processor, const Pattern& pattern, const HostRun& run)
{
    ScriptedPlayHead head;
    processor.setPlayHead(run.source == PpqSource::ownTransport ? nullptr : &head);
    processor.prepareToPlay(run.rate, run.blockSize > 0 ? run.blockSize : 1024);
    processor.publishPattern(Pattern(pattern));
    if (run.source == PpqSource::ownTransport)
        processor.togglePlaying();

    std::mt19937 random(run.randomSeed);
    std::uniform_int_distribution<int> randomSize(1, 1024);
    juce::AudioBuffer<float> buffer(2, 4096);
    juce::MidiBuffer midi;
    midi.ensureSize(2048); // what JUCE's VST3 wrapper gives

    Played played;
    std::int64_t sample = 0;
    const auto collect = [&](std::int64_t blockStart)
    {
        for (const auto metadata : midi)
            played.events.push_back({blockStart + metadata.samplePosition, metadata.data[0], metadata.data[1]});
    };

    for (const auto& segment : run.segments)
    {
        const auto perSample = segment.bpm / (60.0 * run.rate);
        double accumulatedPpq = segment.startBeat;
        for (std::int64_t done = 0; done < segment.numSamples;)
        {
            const auto size = static_cast<int>(std::min<std::int64_t>(
                run.blockSize > 0 ? run.blockSize : randomSize(random), segment.numSamples - done));
            juce::AudioPlayHead::PositionInfo info;
            info.setIsPlaying(true);
            info.setBpm(segment.bpm);
            info.setTimeInSamples(sample);
            switch (run.source)
            {
            case PpqSource::derivedPerBlock:
                info.setPpqPosition(segment.startBeat + static_cast<double>(done) * perSample);
                head.report = info;
                break;
            case PpqSource::accumulated:
                info.setPpqPosition(accumulatedPpq);
                head.report = info;
                break;
            case PpqSource::frameOnly:
                // The frame places beat 0 at sample 0, as an LV2 host's frame does.
                info.setTimeInSamples(static_cast<std::int64_t>(std::llround(segment.startBeat / perSample)) + done);
                head.report = done == 0 ? juce::Optional<juce::AudioPlayHead::PositionInfo>(info)
                                        : juce::Optional<juce::AudioPlayHead::PositionInfo>();
                break;
            case PpqSource::ownTransport:
                break;
            }
            buffer.setSize(2, size, false, false, true);
            midi.clear();
            processor.processBlock(buffer, midi);
            collect(sample);
            accumulatedPpq += size * perSample;
            done += size;
            sample += size;
        }
    }

    // The transport stops: whatever still sounds ends in this block.
    played.endSample = sample;
    juce::AudioPlayHead::PositionInfo stopped;
    stopped.setIsPlaying(false);
    head.report = stopped;
    if (run.source == PpqSource::ownTransport)
        processor.togglePlaying();
    buffer.setSize(2, 64, false, false, true);
    midi.clear();
    processor.processBlock(buffer, midi);
    collect(sample);
    processor.setPlayHead(nullptr);
    return played;
}

// Every expected note-on exactly once, within a sample of its place; every note-off exactly the
// note length after its note-on, or at the stop. Returns a description of the first fault.
std::string judge(const Played& played, const std::vector<Note>& expected, int noteLength)
{
    std::vector<Note> ons;
    for (const auto& event : played.events)
        if ((event.status & 0xf0) == 0x90)
            ons.push_back(event);
    std::ostringstream fault;
    if (ons.size() != expected.size())
    {
        fault << ons.size() << " note-ons where " << expected.size() << " were due";
        return fault.str();
    }
    for (std::size_t k = 0; k < ons.size(); ++k)
        if (ons[k].note != expected[k].note || std::abs(ons[k].sample - expected[k].sample) > 1)
        {
            fault << "note-on " << k << ": note " << ons[k].note << " at " << ons[k].sample << ", expected note "
                  << expected[k].note << " at " << expected[k].sample;
            return fault.str();
        }

    for (std::size_t k = 0; k < played.events.size(); ++k)
    {
        const auto& on = played.events[k];
        if ((on.status & 0xf0) != 0x90)
            continue;
        if (on.status != 0x99)
            return "a note-on off channel 10";
        const auto off =
            std::find_if(played.events.begin() + static_cast<std::ptrdiff_t>(k) + 1, played.events.end(),
                         [&on](const Note& e) { return e.note == on.note && (e.status == 0x89 || e.status == 0x99); });
        if (off == played.events.end() || off->status != 0x89)
        {
            fault << "note " << on.note << " at " << on.sample << " has no note-off before its next note-on";
            return fault.str();
        }
        // A note ends after its length, when the transport stops, or when its note starts again.
        const auto next = std::find_if(off, played.events.end(),
                                       [&on](const Note& e) { return e.note == on.note && e.status == 0x99; });
        const auto due = std::min(
            {on.sample + noteLength, played.endSample, next != played.events.end() ? next->sample : played.endSample});
        if (off->sample != due)
        {
            fault << "note " << on.note << " at " << on.sample << " ends at " << off->sample << ", not " << due;
            return fault.str();
        }
    }
    return {};
}

std::string describe(const HostRun& run, double tempo)
{
    std::ostringstream text;
    text << run.rate << " Hz, block " << (run.blockSize > 0 ? std::to_string(run.blockSize) : "random") << ", " << tempo
         << " BPM, " << nameOf(run.source);
    return text.str();
}

TEST(TransportMatrix, EveryHitOncePerPassAtItsSampleWithWholeNotes)
{
    GarvoRhythmProcessor processor;
    test::setParameter(processor, "audioOn", 0.0f); // the sound is not judged here, only time
    const double rates[] = {44100.0, 48000.0, 88200.0, 96000.0};
    const int blockSizes[] = {1, 32, 64, 441, 512, 1024, 4096, 0};
    const double tempos[] = {60.0, 93.5, 120.0, 128.0, 140.0, 174.0, 200.0};
    const PpqSource sources[] = {PpqSource::derivedPerBlock, PpqSource::accumulated, PpqSource::frameOnly,
                                 PpqSource::ownTransport};

    int runs = 0;
    for (const auto tempo : tempos)
    {
        const auto pattern = grooveAt(tempo);
        for (const auto rate : rates)
            for (const auto blockSize : blockSizes)
                for (const auto source : sources)
                {
                    // Over two loop boundaries; single-sample blocks play just over one.
                    const auto beats = blockSize == 1 ? 4.6 : 8.6;
                    const auto samples = static_cast<std::int64_t>(beats * 60.0 / tempo * rate);
                    const HostRun run{
                        rate, blockSize, source, {{0.0, tempo, samples}}, static_cast<std::uint32_t>(++runs)};
                    const auto played = play(processor, pattern, run);
                    const auto expected =
                        expectedNoteOns(pattern, run.segments, rate, source == PpqSource::ownTransport);
                    const auto noteLength = std::max(1, static_cast<int>(0.04 / (tempo / (60.0 * rate))));
                    const auto fault = judge(played, expected, noteLength);
                    ASSERT_TRUE(fault.empty()) << describe(run, tempo) << ": " << fault;
                }
    }
}

// Real jumps: the host loops, relocates, pre-rolls from before beat 0 and changes tempo. Each
// starts afresh from the reported position; nothing of the old position plays twice or hangs.
TEST(TransportMatrix, LoopsJumpsPreRollAndTempoChangesStartAfresh)
{
    constexpr double rate = 48000.0;
    const auto samplesFor = [](double beats, double bpm)
    { return static_cast<std::int64_t>(beats * 60.0 / bpm * rate); };
    const struct
    {
        const char* what;
        std::vector<Segment> segments;
    } cases[] = {
        {"a two-beat cycle played three times",
         {{2.0, 120.0, samplesFor(2, 120)}, {2.0, 120.0, samplesFor(2, 120)}, {2.0, 120.0, samplesFor(2, 120)}}},
        {"a loop of a whole bar around the pattern's end",
         {{3.0, 128.0, samplesFor(4, 128)}, {3.0, 128.0, samplesFor(4, 128)}}},
        {"relocation forward and back",
         {{0.0, 140.0, samplesFor(1.3, 140)},
          {17.75, 140.0, samplesFor(2.5, 140)},
          {1.0, 140.0, samplesFor(3.0, 140)}}},
        {"pre-roll from two beats before zero", {{-2.0, 120.0, samplesFor(6.5, 120)}}},
        {"tempo change with the position continuing",
         {{0.0, 120.0, samplesFor(2.0, 120)}, {2.0, 150.0, samplesFor(4.5, 150)}}},
    };
    const int blockSizes[] = {64, 441, 512, 0};
    const PpqSource sources[] = {PpqSource::derivedPerBlock, PpqSource::accumulated, PpqSource::frameOnly};

    GarvoRhythmProcessor processor;
    test::setParameter(processor, "audioOn", 0.0f);
    const auto pattern = grooveAt(120.0);
    for (const auto& c : cases)
        for (const auto blockSize : blockSizes)
            for (const auto source : sources)
            {
                // Jumps fall on block boundaries, where hosts report them.
                auto segments = c.segments;
                if (blockSize > 0)
                    for (auto& segment : segments)
                        segment.numSamples = (segment.numSamples + blockSize - 1) / blockSize * blockSize;
                const HostRun run{rate, blockSize, source, segments, 7};
                const auto played = play(processor, pattern, run);
                const auto expected = expectedNoteOns(pattern, segments, rate, false);
                // The note length follows the tempo of the block that sends the note; every case
                // here but the tempo change runs at one tempo.
                const auto noteLength = std::max(1, static_cast<int>(0.04 / (segments.back().bpm / (60.0 * rate))));
                std::vector<Note> ons;
                for (const auto& event : played.events)
                    if (event.status == 0x99)
                        ons.push_back(event);
                if (ons.size() != expected.size())
                    for (std::size_t k = 0; k < std::max(ons.size(), expected.size()); ++k)
                        std::cerr << (k < ons.size() ? ons[k].sample : -1) << " " << (k < ons.size() ? ons[k].note : -1)
                                  << " | " << (k < expected.size() ? expected[k].sample : -1) << " "
                                  << (k < expected.size() ? expected[k].note : -1) << "\n";
                ASSERT_EQ(ons.size(), expected.size()) << c.what << ", " << describe(run, segments[0].bpm);
                for (std::size_t k = 0; k < ons.size(); ++k)
                    ASSERT_LE(std::abs(ons[k].sample - expected[k].sample), 1)
                        << c.what << ", " << describe(run, segments[0].bpm) << ", note-on " << k;
                if (segments.front().bpm == segments.back().bpm)
                {
                    EXPECT_EQ(judge(played, expected, noteLength), "") << c.what << ", " << describe(run, 120.0);
                }
            }
}
} // namespace
} // namespace garvo
