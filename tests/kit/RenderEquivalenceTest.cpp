/*
 * Checks that KitSampler::render, called in blocks of uneven sizes, gives bit-identical samples
 * and final voice states to renderReference, a plain loop over samples and voices. The voices are
 * injected with restoreVoices, with a mix of pad lengths, speeds, start positions, envelopes and
 * decays. Among them are voices that end at once or end partway through the render.
 */
#include "kit/KitSampler.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace garvo
{
namespace
{
// Uniform noise in [-1, 1). The generator is seeded with a fixed value, so every run builds the
// same pads.
PadPtr noisePad(int length, juce::Random& random)
{
    auto pad = std::make_shared<Pad>();
    pad->audio.setSize(1, length);
    for (int i = 0; i < length; ++i)
        pad->audio.setSample(0, i, random.nextFloat() * 2.0f - 1.0f);
    return pad;
}

// The mix written the plain way: every output sample walks every voice in index order.
void renderReference(std::array<KitSampler::Voice, kNumVoices>& voices, std::vector<float>& out)
{
    for (auto& sample : out)
    {
        float sum = 0.0f;
        for (auto& voice : voices)
        {
            if (!voice.active)
                continue;
            const auto length = voice.pad != nullptr ? voice.pad->length() : 0;
            // A pad shorter than two samples, or a position at or past its last sample, ends the
            // voice before it adds anything.
            if (length < 2 || voice.position >= length - 1)
            {
                voice.active = false;
                continue;
            }
            const auto* s = voice.pad->audio.getReadPointer(0);
            const auto j = static_cast<int>(voice.position);
            const auto f = static_cast<float>(voice.position - j);
            // Linear interpolation between s[j] and s[j + 1] by the fractional part of the
            // position, then scaled by the envelope and the velocity gain.
            const auto value = (s[j] + (s[j + 1] - s[j]) * f) * voice.envelope * voice.velocityGain;
            voice.position += voice.increment;
            voice.envelope *= voice.decayPerSample;
            // The value computed for this sample still counts even when the envelope falls below
            // the threshold here.
            if (voice.envelope < 0.0008f)
                voice.active = false;
            // Summing in voice index order matters: float addition is not associative, so a
            // bit-exact match needs the same order.
            sum += value;
        }
        sample += std::tanh(sum);
    }
}

TEST(RenderEquivalence, BlockedMixMatchesThePlainPerSampleMixToTheBit)
{
    juce::Random random(42);
    KitSampler kit;
    kit.setSampleRate(48000.0);
    const std::vector<PadPtr> pads{noisePad(2, random), noisePad(300, random), noisePad(5000, random),
                                   noisePad(60000, random)};
    const double increments[] = {1.0, 0.91875, 1.0, 0.5, 1.0, 2.3784, 1.0, 0.25};
    const float decays[] = {0.99999f, 0.999f, 0.98f, 0.9999f};
    std::array<KitSampler::Voice, kNumVoices> states{};
    for (int v = 0; v < kNumVoices; ++v)
    {
        auto& voice = states[static_cast<size_t>(v)];
        // Every seventh voice, starting at voice 3, begins inactive and must stay silent.
        voice.active = v % 7 != 3;
        voice.pad = pads[static_cast<size_t>(v) % pads.size()];
        voice.increment = increments[v % 8];
        // Positions v × 3.25 pass the end of short pads. Voice 4 reads the two-sample pad at
        // position 13, so it ends on the first sample without sounding.
        voice.position = v % 5 == 0 ? 0.0 : v * 3.25;
        voice.envelope = 1.0f - 0.02f * static_cast<float>(v);
        voice.decayPerSample = decays[v % 4];
        // renderReference never reads this field. The match therefore shows that the envelope
        // still equals the per-sample product however render uses it.
        voice.decayPerMixBlock = std::pow(static_cast<double>(voice.decayPerSample), 256);
        voice.velocityGain = 0.05f + 0.03f * static_cast<float>(v);
    }
    kit.restoreVoices(states);
    // A copy of the restored state, so the reference loop starts from exactly the voices the
    // sampler holds.
    auto referenceVoices = kit.getVoices();

    constexpr int total = 20000;
    juce::AudioBuffer<float> buffer(1, total);
    buffer.clear();
    // Odd block sizes so blocks end at awkward places relative to the mix blocks.
    for (int start = 0, block = 1; start < total; start += block, block = block * 3 % 1000 + 17)
        kit.render(buffer, start, std::min(block, total - start));

    std::vector<float> expected(total, 0.0f);
    renderReference(referenceVoices, expected);

    for (int i = 0; i < total; ++i)
        ASSERT_EQ(buffer.getSample(0, i), expected[static_cast<size_t>(i)]) << "sample " << i;
    for (int v = 0; v < kNumVoices; ++v)
    {
        // Activity and envelope must also match after the last sample, not just the audio.
        EXPECT_EQ(kit.getVoices()[static_cast<size_t>(v)].active, referenceVoices[static_cast<size_t>(v)].active) << v;
        EXPECT_EQ(kit.getVoices()[static_cast<size_t>(v)].envelope, referenceVoices[static_cast<size_t>(v)].envelope)
            << v;
    }
}
} // namespace
} // namespace garvo
