/*
 * Tests user samples loaded onto drum elements through the processor. A loaded sample keeps at
 * most ten seconds, is mixed to one channel, and keeps the file's own rate. AIFF decodes as well
 * as WAV. Every unusable file or out-of-range element leaves the current pads as they were. The
 * UserSamples fixture owns a temporary folder and a processor, and `userPad` reads an element's
 * current pad pointer. The tests compare these pointers to show whether a pad object was replaced.
 * The last test checks that a sounding voice keeps its old pad while the next note takes the new
 * one.
 */
#include "kit/UserSample.h"

#include "kit/KitSampler.h"
#include "kit/KitTestSupport.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

namespace garvo
{
namespace
{
using test::RawWav;
using test::ScopedTempFolder;
using test::writeRawWav;

// A mono 16-bit AIFF file of `length` samples, silent but for `firstSample` at the start.
void writeMonoAiff(const juce::File& file, double sampleRate, int length, float firstSample = 0.0f)
{
    juce::AiffAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format.createWriterFor(file.createOutputStream().release(), sampleRate, 1, 16, {}, 0));
    // A failed ASSERT here only returns from this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_NE(writer, nullptr);
    juce::AudioBuffer<float> audio(1, length);
    audio.clear();
    audio.setSample(0, 0, firstSample);
    // The file is finished when `writer` is destroyed at the end of the scope.
    writer->writeFromAudioSampleBuffer(audio, 0, length);
}

class UserSamples : public ::testing::Test
{
protected:
    // Null when the element has no user pad.
    PadPtr userPad(Element element) { return processor.getKit().getUserPad(element); }

    ScopedTempFolder temp;
    GarvoRhythmProcessor processor;
};

TEST_F(UserSamples, KeepsTheFirstTenSecondsMixedToOneChannel)
{
    RawWav longStereo;
    longStereo.sampleRate = 22050;
    // Thirty seconds at 22050 Hz, with the left channel at 0.25 and the right at -0.75.
    longStereo.channels = {std::vector<float>(30 * 22050, 0.25f), std::vector<float>(30 * 22050, -0.75f)};
    writeRawWav(temp / "long.wav", longStereo);
    processor.loadUserSampleFile(Element::Snare, temp / "long.wav");

    const auto pad = userPad(Element::Snare);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->audio.getNumChannels(), 1);
    // Ten seconds at the file's rate: 10 × 22050 = 220500 samples are kept out of 661500.
    EXPECT_EQ(pad->length(), 10 * 22050);
    EXPECT_EQ(pad->sampleRate, 22050.0);
    // The two channels are averaged: (0.25 + -0.75) / 2 = -0.25.
    EXPECT_FLOAT_EQ(pad->audio.getSample(0, 0), -0.25f);
}

TEST_F(UserSamples, OtherFormatsTheBasicReadersKnowWork)
{
    const auto aiff = temp / "tone.aiff";
    ASSERT_NO_FATAL_FAILURE(writeMonoAiff(aiff, 48000.0, 480, 0.5f));
    processor.loadUserSampleFile(Element::Cowbell, aiff);
    const auto pad = userPad(Element::Cowbell);
    ASSERT_NE(pad, nullptr);
    // 480 samples at 48000 Hz is 10 ms, well under the cap, so the whole file is kept.
    EXPECT_EQ(pad->length(), 480);
    EXPECT_EQ(pad->sampleRate, 48000.0);
}

// Every failure leaves the element's current sound in place; none of them clears it.
TEST_F(UserSamples, UnusableFilesChangeNothing)
{
    RawWav good;
    good.channels = {std::vector<float>(100, 0.5f)};
    writeRawWav(temp / "good.wav", good);
    (temp / "garbage.wav").replaceWithText("this is not audio");
    (temp / "folder.wav").createDirectory();
    RawWav empty;
    // One channel with no samples in it.
    empty.channels = {{}};
    writeRawWav(temp / "empty.wav", empty);
    RawWav slow = good;
    // The test expects both of these rates, 4000 Hz and 1000000 Hz, to be rejected.
    slow.sampleRate = 4000;
    writeRawWav(temp / "slow.wav", slow);
    RawWav fast = good;
    fast.sampleRate = 1000000;
    writeRawWav(temp / "fast.wav", fast);

    processor.loadUserSampleFile(Element::Clap, temp / "good.wav");
    const auto installed = userPad(Element::Clap);
    ASSERT_NE(installed, nullptr);

    // Covers an empty path, a missing file, a folder named like a WAV file, and a text file, as
    // well as the three bad WAV files.
    for (const auto& file : {juce::File(), temp / "missing.wav", temp / "folder.wav", temp / "garbage.wav",
                             temp / "empty.wav", temp / "slow.wav", temp / "fast.wav"})
    {
        processor.loadUserSampleFile(Element::Clap, file);
        // Comparing pointers proves the very same pad object stayed installed, not just equal
        // audio.
        EXPECT_EQ(userPad(Element::Clap), installed) << file.getFullPathName();
    }
    // Indices 20 and -1 are outside the element range; the loop below checks that neither call
    // installed a pad on any element.
    processor.loadUserSampleFile(elementFromIndex(20), temp / "good.wav");
    processor.loadUserSampleFile(elementFromIndex(-1), temp / "good.wav");
    for (int i = 0; i < kNumElements; ++i)
    {
        if (i != elementIndex(Element::Clap))
        {
            EXPECT_EQ(userPad(elementFromIndex(i)), nullptr) << i;
        }
    }
}

// A header can claim a rate so low that ten seconds round down to no sample at all; the old
// sound must stay rather than be cleared.
TEST_F(UserSamples, AFileThatDecodesToNoSamplesKeepsTheCurrentSound)
{
    const auto aiff = temp / "crawl.aiff";
    // At 0.05 Hz, ten seconds are 0.5 samples, which rounds to zero.
    ASSERT_NO_FATAL_FAILURE(writeMonoAiff(aiff, 0.05, 100));
    // A pad is installed directly, so there is a current sound that the failed load must keep.
    processor.getKit().setUserPad(Element::Kick, test::makeSteadyPad(0.5f));
    const auto installed = userPad(Element::Kick);
    processor.loadUserSampleFile(Element::Kick, aiff);
    EXPECT_EQ(userPad(Element::Kick), installed);
}

TEST_F(UserSamples, AHugeClaimedLengthIsCappedAtTenSeconds)
{
    RawWav liar;
    liar.channels = {std::vector<float>(16, 0.5f)};
    // The header claims close to 4 GB of data, while only 16 samples follow it.
    liar.claimedDataBytes = 0xfffffff0u;
    writeRawWav(temp / "liar.wav", liar);
    const auto pad = decodeUserSampleFile(temp / "liar.wav");
    ASSERT_NE(pad, nullptr);
    // 441000 is ten seconds at 44100 Hz, far short of what the header claims.
    EXPECT_EQ(pad->length(), 441000);
}

TEST_F(UserSamples, ReplacingKeepsTheSoundingVoiceOnTheOldSampleAndRepitchesTunedElements)
{
    RawWav first;
    first.channels = {std::vector<float>(4410, 0.3f)};
    writeRawWav(temp / "first.wav", first);
    RawWav second = first;
    second.channels = {std::vector<float>(4410, 0.6f)};
    writeRawWav(temp / "second.wav", second);

    auto& kit = processor.getKit();
    processor.loadUserSampleFile(Element::Low_Tom, temp / "first.wav");
    kit.noteOnElement(Element::Low_Tom, 41, 1.0f);
    const auto firstPad = kit.getVoices()[0].pad;
    // Note 41 plays 19 semitones down: 2^(-19/12) ≈ 0.335 source samples per output sample.
    EXPECT_NEAR(kit.getVoices()[0].increment, std::exp2(-19.0 / 12.0), 1e-12);

    processor.loadUserSampleFile(Element::Low_Tom, temp / "second.wav");
    // Voice 0 still holds the first pad after the replacement.
    EXPECT_EQ(kit.getVoices()[0].pad, firstPad);
    EXPECT_FLOAT_EQ(userPad(Element::Low_Tom)->audio.getSample(0, 0), 0.6f);
    kit.noteOnElement(Element::Low_Tom, 41, 1.0f);
    // The new note takes the next voice and the replacement pad.
    EXPECT_EQ(kit.getVoices()[1].pad, userPad(Element::Low_Tom));
}
} // namespace
} // namespace garvo
