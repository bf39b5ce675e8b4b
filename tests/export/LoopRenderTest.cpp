#include "export/ExportActions.h"
#include "export/OfflineRenderer.h"
#include "support/DrumTreeFixture.h"
#include "support/PatternBuilders.h"

#include <cmath>
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <set>

// Loop renders: exactly one loop long, sounding like the steady state of continuous playback,
// and marked with tempo and loop points for DAWs and samplers.
namespace garvo
{
namespace
{
using test::sameAudio;

using test::hitAt;
using test::patternWith;

// The same pattern played `passes` times in a row as one longer pattern: what continuous
// playback sounds like, built without the loop code.
Pattern repeated(const Pattern& pattern, int passes)
{
    auto longer = pattern;
    longer.bars = pattern.bars * passes;
    for (auto& [element, hits] : longer.hits)
    {
        const auto once = hits;
        for (int pass = 1; pass < passes; ++pass)
            for (auto hit : once)
            {
                hit.bar += pass * pattern.bars;
                hits.push_back(hit);
            }
    }
    return longer;
}

juce::AudioBuffer<float> slice(const juce::AudioBuffer<float>& buffer, int start, int length)
{
    juce::AudioBuffer<float> part(buffer.getNumChannels(), length);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        part.copyFrom(channel, 0, buffer, channel, start, length);
    return part;
}

std::unique_ptr<juce::AudioFormatReader> readerOf(const std::vector<unsigned char>& bytes)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader>(
        wav.createReaderFor(new juce::MemoryInputStream(bytes.data(), bytes.size(), false), true));
}

bool containsChunk(const std::vector<unsigned char>& bytes, const char* id)
{
    return std::search(bytes.begin(), bytes.end(), id, id + 4) != bytes.end();
}

// A "House" kit whose open hat rings for 1.5 s and whose other sounds are short, so a hit near
// the loop end rings on into the next pass.
class LoopRender : public ::testing::Test
{
protected:
    LoopRender()
    {
        const auto& root = library.get();
        test::addDrumSample(root, "House", "Kick", "kick.wav", 0.4f, 3000);
        test::addDrumSample(root, "House", "Snare", "snare.wav", 0.3f, 8000);
        test::addDrumSample(root, "House", "Open Hat", "open.wav", 0.2f, 66150);
        test::addDrumSample(root, "House", "Closed Hat", "hat.wav", 0.25f, 30000);
        sounds.libraryRoot = root;
    }

    juce::AudioBuffer<float> render(const Pattern& pattern, RenderMode mode,
                                    const std::set<Element>* lanes = nullptr) const
    {
        juce::AudioBuffer<float> buffer;
        renderPatternToBuffer(pattern, buffer, lanes, sounds, mode);
        return buffer;
    }

    test::ScopedTempFolder library{"garvo-loop-library"};
    KitSnapshot sounds;
};

TEST_F(LoopRender, IsExactlyOneLoopLongAtTheSamplesOfThePatternLength)
{
    const struct
    {
        double tempo;
        int bars;
    } cases[] = {{125.0, 1}, {120.0, 2}, {174.0, 8}, {93.5, 3}, {999.0, 1}, {20.0, 1}};
    for (const auto& c : cases)
    {
        const auto pattern = patternWith(c.tempo, c.bars, {{Element::Kick, {hitAt(0, 0)}}});
        const auto exact = c.bars * 4 * 60.0 / c.tempo * kRenderSampleRate;
        const auto buffer = render(pattern, RenderMode::loop);
        EXPECT_EQ(buffer.getNumSamples(), renderLengthFor(pattern).patternSamples) << c.tempo << " BPM";
        EXPECT_NEAR(buffer.getNumSamples(), std::floor(exact), 1.0) << c.tempo << " BPM";
        EXPECT_EQ(buffer.getNumChannels(), 2);
        const auto reader = readerOf(renderPatternWav(pattern, nullptr, sounds, RenderMode::loop));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->lengthInSamples, buffer.getNumSamples()) << c.tempo << " BPM";
    }

    // A pattern without bars has no loop: one silent sample.
    const auto none = render(patternWith(125.0, 0, {{Element::Kick, {hitAt(0, 0)}}}), RenderMode::loop);
    EXPECT_EQ(none.getNumSamples(), 1);
    EXPECT_EQ(none.getMagnitude(0, 1), 0.0f);
}

TEST_F(LoopRender, SoundsLikeContinuousPlaybackOnceItHasSettled)
{
    // At 125 and 105 BPM a sixteenth is a whole number of samples (5292, 6300), so every pass of
    // the longer pattern starts exactly a loop length after the last and the match is exact.
    const std::set<Element> openHatOnly{Element::Open_Hat};
    const struct
    {
        const char* name;
        Pattern pattern;
        const std::set<Element>* lanes;
        int passBefore; // passes of continuous playback before the one the loop must equal
    } cases[] = {
        // An open hat near the end rings 1.2 s into the next pass; a snare a little early on the
        // first step sounds at the end of the pass before; a clap late on the last step.
        {"ringing tail, early and late hits",
         patternWith(125.0, 1,
                     {{Element::Kick, {hitAt(0, 0), hitAt(0, 8)}},
                      {Element::Open_Hat, {hitAt(0, 14, 3.0, 100)}},
                      {Element::Snare, {hitAt(0, 0, -20.0), hitAt(0, 12)}},
                      {Element::Closed_Hat, {hitAt(0, 15, 12.0, 80)}}}),
         nullptr, 1},
        {"two bars, one lane of several",
         patternWith(
             105.0, 2,
             {{Element::Kick, {hitAt(0, 0), hitAt(1, 0)}}, {Element::Open_Hat, {hitAt(1, 15, 0.0, 90), hitAt(0, 6)}}}),
         &openHatOnly, 1},
        // A loop shorter than a second (at 420 BPM a sixteenth is 1575 samples) settles only
        // after more than one pass.
        {"a loop of 0.57 s",
         patternWith(420.0, 1,
                     {{Element::Closed_Hat, {hitAt(0, 0), hitAt(0, 10, -5.0)}}, {Element::Kick, {hitAt(0, 4)}}}),
         nullptr, 8},
    };
    for (const auto& c : cases)
    {
        const int length = renderLengthFor(c.pattern).patternSamples;
        const auto loop = render(c.pattern, RenderMode::loop, c.lanes);
        const auto continuous = render(repeated(c.pattern, c.passBefore + 2), RenderMode::oneShot, c.lanes);
        ASSERT_EQ(loop.getNumSamples(), length) << c.name;
        EXPECT_TRUE(sameAudio(loop, slice(continuous, c.passBefore * length, length))) << c.name;
        // The wrapped sound is really there: the loop's start differs from a lone first pass.
        const auto single = render(c.pattern, RenderMode::oneShot, c.lanes);
        EXPECT_FALSE(sameAudio(loop, slice(single, 0, length))) << c.name;
    }
}

TEST_F(LoopRender, CarriesTempoBeatsAndOneForwardLoopOverTheWholeFile)
{
    const struct
    {
        double tempo;
        int bars;
    } cases[] = {{125.0, 1}, {174.0, 4}, {93.5, 2}};
    for (const auto& c : cases)
    {
        const auto pattern = patternWith(c.tempo, c.bars, {{Element::Kick, {hitAt(0, 0)}}});
        const auto reader = readerOf(renderPatternWav(pattern, nullptr, sounds, RenderMode::loop));
        ASSERT_NE(reader, nullptr);
        const auto& meta = reader->metadataValues;
        const auto length = renderLengthFor(pattern).patternSamples;
        EXPECT_NEAR(meta[juce::WavAudioFormat::acidTempo].getDoubleValue(), c.tempo, 1e-3);
        EXPECT_EQ(meta[juce::WavAudioFormat::acidBeats].getIntValue(), c.bars * 4);
        EXPECT_EQ(meta[juce::WavAudioFormat::acidOneShot], "0") << "a loop, not a one-shot";
        EXPECT_EQ(meta[juce::WavAudioFormat::acidNumerator], "4");
        EXPECT_EQ(meta[juce::WavAudioFormat::acidDenominator], "4");
        EXPECT_EQ(meta["NumSampleLoops"], "1");
        EXPECT_EQ(meta["Loop0Type"], "0") << "forward";
        EXPECT_EQ(meta["Loop0Start"], "0");
        EXPECT_EQ(meta["Loop0End"], juce::String(length - 1)) << "the last sample of the file, inclusive";
        EXPECT_EQ(reader->lengthInSamples, length);
    }
}

TEST_F(LoopRender, OneShotFilesCarryNoLoopChunksAndKeepTheirTail)
{
    const auto pattern = patternWith(125.0, 1, {{Element::Open_Hat, {hitAt(0, 14)}}});
    const auto bytes = renderPatternWav(pattern, nullptr, sounds, RenderMode::oneShot);
    EXPECT_FALSE(containsChunk(bytes, "acid"));
    EXPECT_FALSE(containsChunk(bytes, "smpl"));
    const auto reader = readerOf(bytes);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->lengthInSamples, renderLengthFor(pattern).totalSamples);
    EXPECT_TRUE(containsChunk(renderPatternWav(pattern, nullptr, sounds, RenderMode::loop), "acid"));
}

TEST_F(LoopRender, ExportActionsWriteLoopsForAudioKitAndDragOut)
{
    test::ScopedTempFolder out{"garvo-loop-exports"};
    const auto pattern = patternWith(125.0, 1, {{Element::Kick, {hitAt(0, 0)}}, {Element::Open_Hat, {hitAt(0, 14)}}});
    const auto loopLength = renderLengthFor(pattern).patternSamples;
    const auto lengthOf = [](const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData(block);
        const auto* data = static_cast<const unsigned char*>(block.getData());
        const auto reader = readerOf({data, data + block.getSize()});
        return reader != nullptr ? reader->lengthInSamples : -1;
    };

    EXPECT_TRUE(exportAudio(out.get(), pattern, sounds, RenderMode::loop).succeeded());
    EXPECT_EQ(lengthOf(out / kPatternWavFileName), loopLength);
    const auto kit = exportKit(out.get(), pattern, sounds, RenderMode::loop);
    EXPECT_TRUE(kit.succeeded());
    for (const auto* name : {"MIX.wav", "Kick.wav", "Open_Hat.wav"})
        EXPECT_EQ(lengthOf(kit.folder.getChildFile(name)), loopLength) << name;
    const auto drag = exportLaneDragFile(out.get(), pattern, sounds, Element::Open_Hat, true, RenderMode::loop);
    ASSERT_EQ(drag.written.size(), 1u);
    EXPECT_EQ(lengthOf(drag.written.front()), loopLength);
}
} // namespace
} // namespace garvo
