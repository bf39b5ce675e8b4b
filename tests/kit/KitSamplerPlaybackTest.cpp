/*
 * Checks how KitSampler plays its pads: how noteOnElement picks a pad and a voice and sets the
 * voice's increment, gain and decay, and how render interpolates, decays, sums and soft-clips the
 * voices into a buffer. Each test sets the sampler up through its setters, or through giveKit for
 * library kits, then starts notes and reads the outcome from getVoices or from the rendered
 * buffer. Later tests cover stealing voices from a full pool, note-ons that find no pad, and an
 * audio path that neither allocates nor frees while a user pad is swapped under a playing voice.
 */
#include "kit/KitSampler.h"
#include "kit/KitTestSupport.h"
#include "support/AllocationCounter.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>

namespace garvo
{
namespace
{
using test::makeSteadyPad;
using test::renderKit;

// Builds a one-channel pad from exact values, so a test knows every sample the voice will read and
// interpolate.
PadPtr padOf(std::vector<float> samples, double sampleRate = 44100.0)
{
    auto pad = std::make_shared<Pad>();
    pad->audio.setSize(1, static_cast<int>(samples.size()));
    for (std::size_t i = 0; i < samples.size(); ++i)
        pad->audio.setSample(0, static_cast<int>(i), samples[i]);
    pad->sampleRate = sampleRate;
    return pad;
}

// One kit named "House" whose rows hold the given pads, in variation order.
void giveKit(KitSampler& kit, const std::vector<std::pair<Element, std::vector<PadPtr>>>& rows,
             const juce::String& name = "House")
{
    // Starts with every slot empty, so only the rows and variations named in rows hold a pad.
    KitTable table{};
    for (const auto& [element, pads] : rows)
        for (std::size_t v = 0; v < pads.size(); ++v)
            table[static_cast<std::size_t>(elementIndex(element))][v] = pads[v];
    // Copies the installed library, appends one kit with its name at the same index, and installs
    // the copy. The first call therefore makes kit 0 and the next makes kit 1.
    auto library = *kit.library();
    library.kits.push_back(table);
    library.kitNames.push_back(name);
    kit.installLibrary(std::move(library));
}

int activeVoices(const KitSampler& kit)
{
    return static_cast<int>(std::count_if(kit.getVoices().begin(), kit.getVoices().end(),
                                          [](const KitSampler::Voice& v) { return v.active; }));
}

// Expected increments follow from the cases. With a 48 kHz kit and a 44.1 kHz pad, 44100 / 48000 =
// 0.91875. Tuned elements count semitones from note 60: Low_Tom at 41 is -19, Log_Drum at 36 is
// -24 (0.25) and Cuica at 78 is +18. Kit pitch adds on top, so -19 + 12 = -7. Untuned Snare and
// Clap ignore their note but still take the kit pitch. With a kit rate of 0 the pad's rate is not
// used.
TEST(KitSamplerPlayback, IncrementFromRatesPitchAndTuning)
{
    struct Case
    {
        const char* what;
        double kitRate;
        double padRate;
        Element element;
        int note;
        float pitch;
        double expected;
    };
    const std::vector<Case> cases{
        {"48 kHz kit, 44.1 kHz pad", 48000.0, 44100.0, Element::Kick, 36, 0.0f, 0.91875},
        {"untuned ignores its note", 44100.0, 44100.0, Element::Snare, 90, 0.0f, 1.0},
        {"Low_Tom 41 is 19 semitones down", 44100.0, 44100.0, Element::Low_Tom, 41, 0.0f, std::exp2(-19.0 / 12.0)},
        {"plus kit pitch 12", 44100.0, 44100.0, Element::Low_Tom, 41, 12.0f, std::exp2(-7.0 / 12.0)},
        {"Log_Drum two octaves down", 44100.0, 44100.0, Element::Log_Drum, 36, 0.0f, 0.25},
        {"Cuica 18 semitones up", 44100.0, 44100.0, Element::Cuica, 78, 0.0f, std::exp2(18.0 / 12.0)},
        {"kit pitch on untuned", 44100.0, 44100.0, Element::Clap, 39, -12.0f, 0.5},
        {"no kit rate: no rate ratio", 0.0, 22050.0, Element::Kick, 36, 0.0f, 1.0},
    };
    for (const auto& c : cases)
    {
        // A new sampler for each case, so the note always lands in voice 0.
        KitSampler kit;
        kit.setSampleRate(c.kitRate);
        kit.setPitchSemitones(c.pitch);
        kit.setUserPad(c.element, makeSteadyPad(0.5f, 64, c.padRate));
        kit.noteOnElement(c.element, c.note, 1.0f);
        EXPECT_NEAR(kit.getVoices()[0].increment, c.expected, 1e-12) << c.what;
    }
}

TEST(KitSamplerPlayback, VelocityGainAndDecayFactor)
{
    struct Case
    {
        float velocity;
        float expectedGain;
    };
    for (const auto& c : std::vector<Case>{{0.0f, 0.05f}, {0.5f, 0.5f}, {1.5f, 1.0f}, {std::nanf(""), 0.05f}})
    {
        KitSampler kit;
        kit.setUserPad(Element::Kick, makeSteadyPad(0.5f));
        kit.setDecayScale(0.5f);
        kit.noteOnElement(Element::Kick, 36, c.velocity);
        EXPECT_EQ(kit.getVoices()[0].velocityGain, c.expectedGain) << c.velocity;
        EXPECT_EQ(kit.getVoices()[0].decayPerSample, static_cast<float>(std::exp(-1.0 / (44100.0 * 2.0))));

        // Voice 0 is still active here, so the second hit goes to voice 1.
        kit.setDecayScale(0.0f); // the shortest decay: one sample
        kit.noteOnElement(Element::Kick, 36, 1.0f);
        EXPECT_EQ(kit.getVoices()[1].decayPerSample, static_cast<float>(std::exp(-1.0)));
    }
}

TEST(KitSamplerPlayback, InterpolatesDecaysAndSoftClips)
{
    KitSampler kit;
    kit.setUserPad(Element::Kick, padOf({0.0f, 0.8f, 0.4f, 0.4f, 0.4f}));
    // At increment 0.5 the read positions run 0, 0.5, 1, 1.5 … 3.5. The pad values 0, 0.8, 0.4
    // then interpolate to 0, 0.4, 0.8, 0.6, 0.4, 0.4, 0.4, 0.4.
    kit.setPitchSemitones(-12.0f); // half speed: every other output sample lies between two samples
    kit.noteOnElement(Element::Kick, 36, 0.5f);
    const auto decay = kit.getVoices()[0].decayPerSample;

    const auto out = renderKit(kit, 10, 2);
    const std::vector<float> padValues{0.0f, 0.4f, 0.8f, 0.6f, 0.4f, 0.4f, 0.4f, 0.4f};
    float envelope = 1.0f;
    for (int i = 0; i < 8; ++i)
    {
        // Each output sample is tanh(interpolated value × envelope × velocity gain 0.5). The
        // envelope is 1 for the first sample and is multiplied by the decay after each one.
        const auto expected = std::tanh(padValues[static_cast<std::size_t>(i)] * envelope * 0.5f);
        EXPECT_FLOAT_EQ(out.getSample(0, i), expected) << i;
        EXPECT_EQ(out.getSample(1, i), out.getSample(0, i)) << "every channel gets the same signal";
        envelope *= decay;
    }
    // The read position reached the last sample: the voice ends there.
    EXPECT_EQ(out.getSample(0, 8), 0.0f);
    EXPECT_FALSE(kit.getVoices()[0].active);
}

// Twenty voices at 0.5 and full velocity sum to 10 before the tanh. render adds that result to
// what the buffer already holds, here 0.25, and does not overwrite it.
TEST(KitSamplerPlayback, RenderAddsAndClipsTheSumWithTanh)
{
    KitSampler kit;
    kit.setUserPad(Element::Kick, makeSteadyPad(0.5f));
    for (int i = 0; i < 20; ++i)
        kit.noteOnElement(Element::Kick, 36, 1.0f);

    juce::AudioBuffer<float> buffer(1, 4);
    buffer.clear();
    buffer.setSample(0, 0, 0.25f);
    kit.render(buffer, 0, 1);
    EXPECT_FLOAT_EQ(buffer.getSample(0, 0), 0.25f + std::tanh(10.0f));
    kit.render(buffer, 2, 0); // nothing to do
    // Only sample 3 is inside the buffer. It still holds about twenty voices at envelopes near 1,
    // so tanh of the sum is close to 1.
    kit.render(buffer, 3, 5); // clamped to the buffer's end
    // Sample 2 lies between the two renders and is never written.
    EXPECT_EQ(buffer.getSample(0, 2), 0.0f);
    EXPECT_GT(buffer.getSample(0, 3), 0.99f);
}

TEST(KitSamplerPlayback, ShortPadsAndTheSilenceThreshold)
{
    struct Case
    {
        const char* what;
        int padLength;
        float decayScale;
        int expectedSoundingSamples;
    };
    // A voice whose position is at or past the pad's last sample ends before sounding. A
    // one-sample pad therefore never sounds, and a two-sample pad sounds only at position 0.
    const std::vector<Case> cases{
        {"one sample never sounds", 1, 1.0f, 0},
        {"two samples sound once", 2, 1.0f, 1},
        // e^-1 per sample: 0.0008 is crossed after the 8th sample, which still sounds.
        {"envelope threshold", 100, 0.0f, 8},
    };
    for (const auto& c : cases)
    {
        KitSampler kit;
        kit.setDecayScale(c.decayScale);
        kit.setUserPad(Element::Kick, makeSteadyPad(0.5f, c.padLength));
        kit.noteOnElement(Element::Kick, 36, 1.0f);
        // Sixteen samples is more than any case sounds, so a count that runs too long would show
        // up.
        const auto out = renderKit(kit, 16);
        int sounding = 0;
        for (int i = 0; i < 16; ++i)
            sounding += out.getSample(0, i) != 0.0f ? 1 : 0;
        EXPECT_EQ(sounding, c.expectedSoundingSamples) << c.what;
        EXPECT_FALSE(kit.getVoices()[0].active) << c.what;
    }
}

TEST(KitSamplerPlayback, PadChoiceFollowsKitRowAndVariation)
{
    KitSampler kit;
    const auto percA = makeSteadyPad(0.1f);
    const auto percB = makeSteadyPad(0.2f);
    const auto kick = makeSteadyPad(0.3f);
    const auto otherKick = makeSteadyPad(0.4f);
    // The Rim, Low_Tom and Conga cases all draw from the Perc_1 row and use Perc_1's variation,
    // not their own.
    giveKit(kit, {{Element::Perc_1, {percA, percB}}, {Element::Kick, {kick}}});
    giveKit(kit, {{Element::Kick, {otherKick}}}, "Pop");

    struct Case
    {
        const char* what;
        int currentKit;
        Element element;
        int rimVariation;
        int percVariation;
        PadPtr expected;
    };
    const std::vector<Case> cases{
        {"Rim plays the Perc row with the Perc_1 variation", 0, Element::Rim, 0, 1, percB},
        {"Low_Tom too", 0, Element::Low_Tom, 4, 0, percA},
        {"variation beyond the filled slots: nothing", 0, Element::Perc_1, 0, 3, nullptr},
        {"negative variation clamps to 0", 0, Element::Perc_1, 0, -2, percA},
        {"kit beyond the last plays the last", 9, Element::Kick, 0, 0, otherKick},
        {"negative kit plays the first", -3, Element::Kick, 0, 0, kick},
        {"no Perc row in that kit", 1, Element::Conga, 0, 0, nullptr},
    };
    for (const auto& c : cases)
    {
        // Clearing all voices makes voice 0 the one a successful note-on uses in each case.
        kit.allNotesOff();
        kit.selectKitIndex(c.currentKit);
        kit.setVariation(Element::Rim, c.rimVariation);
        kit.setVariation(Element::Perc_1, c.percVariation);
        // An unchanged startSerial on voice 0 shows that no voice was started when no pad is
        // found.
        const auto serialBefore = kit.getVoices()[0].startSerial;
        kit.noteOnElement(c.element, 60, 1.0f);
        if (c.expected != nullptr)
        {
            EXPECT_EQ(kit.getVoices()[0].pad, c.expected) << c.what;
            EXPECT_TRUE(kit.getVoices()[0].active) << c.what;
        }
        else
        {
            EXPECT_EQ(kit.getVoices()[0].startSerial, serialBefore) << c.what;
            EXPECT_FALSE(kit.getVoices()[0].active) << c.what;
        }
    }
}

// The count is the number of filled variation slots in the element's row of the current kit. Rim
// and Perc_2 report the Perc_1 row. A kit index past the end uses the last kit, and an element
// outside the table counts 0.
TEST(KitSamplerPlayback, VariationCountsFollowTheSameRow)
{
    KitSampler kit;
    EXPECT_EQ(kit.getElementVariationCount(Element::Kick), 0) << "no kits";
    giveKit(kit, {{Element::Perc_1, {makeSteadyPad(0.1f), makeSteadyPad(0.2f), makeSteadyPad(0.3f)}},
                  {Element::Kick, {makeSteadyPad(0.1f)}}});
    giveKit(kit, {{Element::Kick, {makeSteadyPad(0.1f), makeSteadyPad(0.2f)}}}, "Pop");
    kit.setUserPad(Element::Snare, makeSteadyPad(0.5f)); // user samples are not counted

    const std::vector<std::tuple<int, Element, int>> cases{
        {0, Element::Perc_1, 3}, {0, Element::Rim, 3},   {0, Element::Perc_2, 3},
        {0, Element::Kick, 1},   {0, Element::Snare, 0}, {0, elementFromIndex(20), 0},
        {1, Element::Kick, 2},   {5, Element::Kick, 2},  {1, Element::Rim, 0},
    };
    for (const auto& [currentKit, element, expected] : cases)
    {
        kit.selectKitIndex(currentKit);
        EXPECT_EQ(kit.getElementVariationCount(element), expected)
            << "kit " << currentKit << ", element " << elementIndex(element);
    }
}

TEST(KitSamplerPlayback, UserPadOverridesEveryKitAndVariation)
{
    KitSampler kit;
    const auto library = makeSteadyPad(0.1f);
    giveKit(kit, {{Element::Snare, {library, library}}});
    const auto user = makeSteadyPad(0.9f);
    kit.setUserPad(Element::Snare, user);
    kit.setVariation(Element::Snare, 1);
    kit.noteOnElement(Element::Snare, 38, 1.0f);
    EXPECT_EQ(kit.getVoices()[0].pad, user);
    // An element index outside the kit table finds neither a user pad nor a library pad.
    kit.noteOnElement(elementFromIndex(20), 38, 1.0f);
    EXPECT_EQ(activeVoices(kit), 1) << "an element beyond the table finds no pad";
}

// Stealing the newest voice would cut the freshest hit while old tails ring on.
TEST(KitSamplerPlayback, FullPoolStealsTheOldestVoiceEvenAcrossCounterWrap)
{
    // Starting at INT_MAX - 10, the serials of the first hits pass INT_MAX. The oldest voice has
    // to be found by a comparison that survives the wrap, not by the plain signed order.
    for (const auto counterStart : {0, INT_MAX - 10})
    {
        KitSampler kit;
        kit.continueStartSerialsFrom(counterStart);
        kit.setUserPad(Element::Kick, makeSteadyPad(0.1f));
        for (int i = 0; i < kNumVoices; ++i)
            kit.noteOnElement(Element::Kick, 36, 1.0f);
        ASSERT_EQ(activeVoices(kit), kNumVoices);
        const auto newestSerial = kit.getVoices()[31].startSerial;

        kit.noteOnElement(Element::Kick, 36, 1.0f);
        kit.noteOnElement(Element::Kick, 36, 1.0f);
        // The expected serial is added in unsigned arithmetic so that the wrap is defined. Voices
        // 0 and 1 held the two oldest hits, so they are the ones taken.
        EXPECT_EQ(kit.getVoices()[0].startSerial, static_cast<int>(static_cast<unsigned>(newestSerial) + 1u));
        EXPECT_EQ(kit.getVoices()[1].startSerial, static_cast<int>(static_cast<unsigned>(newestSerial) + 2u));
        EXPECT_EQ(kit.getVoices()[31].startSerial, newestSerial) << "the newest hit keeps sounding";
    }
}

TEST(KitSamplerPlayback, NoteOnWithoutAPadChangesNoVoice)
{
    KitSampler kit;
    kit.setUserPad(Element::Kick, makeSteadyPad(0.1f));
    for (int i = 0; i < kNumVoices; ++i)
        kit.noteOnElement(Element::Kick, 36, 1.0f);
    // Rendering first moves every position away from 0, so a voice that was restarted would show a
    // changed position.
    renderKit(kit, 10);
    const auto before = kit.getVoices();

    kit.noteOnElement(Element::Snare, 38, 1.0f);       // nothing loaded for it
    kit.noteOnElement(elementFromIndex(25), 38, 1.0f); // no such element
    for (std::size_t i = 0; i < kit.getVoices().size(); ++i)
    {
        EXPECT_TRUE(kit.getVoices()[i].active) << i;
        EXPECT_EQ(kit.getVoices()[i].startSerial, before[i].startSerial) << i;
        EXPECT_EQ(kit.getVoices()[i].position, before[i].position) << i;
    }
}

TEST(KitSamplerPlayback, AudioPathNeitherAllocatesNorFreesWhenAUserPadIsReplacedMidNote)
{
    KitSampler kit;
    giveKit(kit, {{Element::Kick, {makeSteadyPad(0.2f)}}});
    kit.setUserPad(Element::Snare, makeSteadyPad(0.5f));
    // A weak_ptr watches when the first pad dies without keeping it alive itself.
    const std::weak_ptr<const Pad> first = kit.getUserPad(Element::Snare);
    juce::AudioBuffer<float> buffer(2, 512);
    buffer.clear();
    long allocations = -1;
    long frees = -1;
    {
        // The counter only sees allocations made inside this scope: one note-on and one render on
        // a pad that is already loaded.
        const test::ScopedAllocationCounter counter;
        kit.noteOnElement(Element::Snare, 38, 1.0f);
        kit.render(buffer, 0, 512);
        allocations = counter.allocations();
    }
    EXPECT_EQ(allocations, 0);

    // The message thread replaces the sample while a voice still plays the first one.
    kit.setUserPad(Element::Snare, makeSteadyPad(0.6f));
    // The replaced pad is retired but still referenced by the playing voice, so releasing the
    // retired pads cannot free it yet.
    kit.releaseRetiredUserPads();
    EXPECT_FALSE(first.expired()) << "a voice still holds it";

    {
        // Every voice is reused, so the voice that held the first pad lets go of it here.
        const test::ScopedAllocationCounter counter;
        // Alternating Kick and Snare for twice the pool size reuses every voice, so the voice that
        // held the first pad moves to another pad.
        for (int i = 0; i < 2 * kNumVoices; ++i)
            kit.noteOnElement(i % 2 == 0 ? Element::Kick : Element::Snare, 36, 1.0f);
        kit.render(buffer, 0, 512);
        kit.allNotesOff();
        allocations = counter.allocations();
        frees = counter.frees();
    }
    EXPECT_EQ(allocations, 0);
    // No frees means the voice's let-go was not the last reference. The retired list still owns
    // the pad until releaseRetiredUserPads runs outside the audio path.
    EXPECT_EQ(frees, 0);
    EXPECT_FALSE(first.expired());
    kit.releaseRetiredUserPads();
    EXPECT_TRUE(first.expired()) << "released on the message thread once no voice holds it";
    EXPECT_EQ(kit.retiredUserPadCount(), 0u);
}
} // namespace
} // namespace garvo
