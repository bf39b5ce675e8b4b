#include "kit/KitSampler.h"

#include "kit/SoftClip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace garvo
{
namespace
{
constexpr float kMinVelocityGain = 0.05f;
constexpr float kSilenceThreshold = 0.0008f;
constexpr double kBaseDecaySeconds = 4.0;
// Voices are mixed in blocks of this size on the stack before the soft clipper.
constexpr int kMixBlock = 256;
} // namespace

KitSampler::Voice& KitSampler::chooseVoice() noexcept
{
    for (auto& voice : voices)
        if (!voice.active)
            return voice;

    // All voices sound: the one started longest ago gives way, since its tail has decayed the
    // most. Ages are taken modulo 2^32 so the choice stays right when the counter wraps.
    const auto ageOf = [this](const Voice& voice)
    { return static_cast<std::uint32_t>(noteCounter) - static_cast<std::uint32_t>(voice.startSerial); };
    auto* oldest = &voices.front();
    for (auto& voice : voices)
        if (ageOf(voice) > ageOf(*oldest))
            oldest = &voice;
    return *oldest;
}

void KitSampler::noteOnElement(Element element, int note, float velocity) noexcept
{
    // The pad is looked up before a voice is touched: a hit with nothing to play must not cut
    // a sounding voice.
    auto pad = findPad(element);
    if (pad == nullptr)
        return;

    auto& voice = chooseVoice();
    const auto padRate = pad->sampleRate;
    voice.active = false;
    voice.envelope = 1.0f;
    voice.position = 0.0;
    voice.increment = 1.0;
    // Drops the voice's previous pad. That is never the last reference: a replaced pad or
    // library stays on its retire list until no voice holds any of its pads.
    voice.pad = std::move(pad);

    // The negated test also sends a NaN velocity to the quietest gain.
    voice.velocityGain = !(velocity >= kMinVelocityGain) ? kMinVelocityGain : std::min(velocity, 1.0f);
    noteCounter = static_cast<int>(static_cast<std::uint32_t>(noteCounter) + 1u);
    voice.startSerial = noteCounter;
    voice.outputGroup = outputGroupFor(element);

    auto semitones = static_cast<double>(pitchSemitones);
    if (isTunedElement(element))
        semitones += note - 60;
    const auto rateRatio = sampleRate > 0.0 ? padRate / sampleRate : 1.0;
    voice.increment = std::exp2(semitones / 12.0) * rateRatio;

    const auto decaySamples = std::max(1.0, sampleRate * static_cast<double>(decayScale) * kBaseDecaySeconds);
    voice.decayPerSample = static_cast<float>(std::exp(-1.0 / decaySamples));
    voice.decayPerMixBlock = std::pow(static_cast<double>(voice.decayPerSample), kMixBlock);
    voice.active = true;
}

void KitSampler::renderVoice(Voice& voice, float* mix, int numSamples) noexcept
{
    const auto* pad = voice.pad.get();
    const auto length = pad != nullptr ? pad->length() : 0;
    if (length < 2)
    {
        voice.active = false;
        return;
    }

    const auto* samples = pad->audio.getReadPointer(0);
    const auto lastIndex = static_cast<double>(length - 1);
    const auto increment = voice.increment;
    const auto decay = voice.decayPerSample;
    const auto gain = voice.velocityGain;
    auto position = voice.position;
    auto envelope = voice.envelope;
    auto active = true;

    for (int i = 0; i < numSamples; ++i)
    {
        if (position >= lastIndex)
        {
            active = false;
            break;
        }
        const auto index = static_cast<int>(position);
        const auto fraction = static_cast<float>(position - index);
        const auto a = samples[index];
        const auto b = samples[index + 1];
        mix[i] += (a + (b - a) * fraction) * envelope * gain;
        position += increment;
        envelope *= decay;
        if (envelope < kSilenceThreshold)
        {
            active = false;
            break;
        }
    }

    voice.position = position;
    voice.envelope = envelope;
    voice.active = active;
}

namespace
{
// True when neither end condition can trigger within the next `count` samples: the read position
// stays well before the last sample and the envelope well above the silence threshold. The
// margins cover the rounding of the running sums, so such a voice may skip both checks.
bool runsThroughBlock(const KitSampler::Voice& voice, int count) noexcept
{
    const auto* pad = voice.pad.get();
    if (pad == nullptr || pad->length() < 2 || !(voice.increment > 0.0))
        return false;
    const auto lastIndex = static_cast<double>(pad->length() - 1);
    const auto endPosition = voice.position + (count + 2) * voice.increment;
    const auto endEnvelope = voice.envelope * std::min(1.0, voice.decayPerMixBlock);
    return endPosition < lastIndex && endEnvelope > kSilenceThreshold * 1.01;
}

// A voice that reads its pad one sample per output sample from a whole-number position: the
// interpolation fraction is zero, so the value is the sample itself.
bool stepsWholeSamples(const KitSampler::Voice& voice) noexcept
{
    return voice.increment == 1.0 && voice.position == std::floor(voice.position);
}

// Mixes N voices that run through the whole block, sample by sample, so their position and
// envelope recurrences advance side by side instead of one long dependency chain per voice.
// Each voice computes exactly what the checked loop computes, and the sums are added in voice
// order, so the result is the same to the bit.
template <int N, bool wholeSamples>
void renderRunningVoices(KitSampler::Voice* const* group, float* mix, int count) noexcept
{
    const float* samples[N];
    double position[N];
    double increment[N];
    float envelope[N];
    float decay[N];
    float gain[N];
    for (int k = 0; k < N; ++k)
    {
        samples[k] = group[k]->pad->audio.getReadPointer(0);
        position[k] = group[k]->position;
        increment[k] = group[k]->increment;
        envelope[k] = group[k]->envelope;
        decay[k] = group[k]->decayPerSample;
        gain[k] = group[k]->velocityGain;
    }
    if constexpr (wholeSamples)
    {
        const float* start[N];
        for (int k = 0; k < N; ++k)
            start[k] = samples[k] + static_cast<int>(position[k]);
        for (int i = 0; i < count; ++i)
        {
            auto sum = mix[i];
            for (int k = 0; k < N; ++k)
            {
                sum += start[k][i] * envelope[k] * gain[k];
                envelope[k] *= decay[k];
            }
            mix[i] = sum;
        }
        for (int k = 0; k < N; ++k)
            position[k] += count;
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            auto sum = mix[i];
            for (int k = 0; k < N; ++k)
            {
                const auto index = static_cast<int>(position[k]);
                const auto fraction = static_cast<float>(position[k] - index);
                const auto a = samples[k][index];
                const auto b = samples[k][index + 1];
                sum += (a + (b - a) * fraction) * envelope[k] * gain[k];
                position[k] += increment[k];
                envelope[k] *= decay[k];
            }
            mix[i] = sum;
        }
    }
    for (int k = 0; k < N; ++k)
    {
        group[k]->position = position[k];
        group[k]->envelope = envelope[k];
    }
}

template <int N> void renderRunningGroup(KitSampler::Voice* const* group, float* mix, int count) noexcept
{
    if (std::all_of(group, group + N, [](const KitSampler::Voice* voice) { return stepsWholeSamples(*voice); }))
        renderRunningVoices<N, true>(group, mix, count);
    else
        renderRunningVoices<N, false>(group, mix, count);
}
} // namespace

void KitSampler::render(juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    render(KitOutputs{&buffer, {}}, startSample, numSamples);
}

void KitSampler::render(const KitOutputs& outputs, int startSample, int numSamples) noexcept
{
    if (outputs.main == nullptr)
        return;
    startSample = std::max(0, startSample);
    numSamples = std::min(numSamples, outputs.main->getNumSamples() - startSample);
    if (numSamples < 1)
        return;

    const auto anyGroupOutput =
        std::any_of(outputs.groups.begin(), outputs.groups.end(), [](const auto* output) { return output != nullptr; });

    std::array<float, kMixBlock> mix{};
    std::array<Voice*, kNumVoices> running{};
    // Where each voice sounds in this mix block: -1 is the main output, kSilent a voice at rest.
    constexpr int kSilent = kNumOutputGroups;
    std::array<int, kNumVoices> destinations{};
    for (int done = 0; done < numSamples; done += kMixBlock)
    {
        const auto count = std::min(kMixBlock, numSamples - done);
        std::uint32_t sounding = 0; // bit d + 1 for destination d
        for (std::size_t k = 0; k < voices.size(); ++k)
        {
            const auto group = outputGroupIndex(voices[k].outputGroup);
            destinations[k] = !voices[k].active                                            ? kSilent
                              : outputs.groups[static_cast<std::size_t>(group)] != nullptr ? group
                                                                                           : -1;
            sounding |= 1u << (destinations[k] + 1);
        }
        for (int destination = -1; destination < kNumOutputGroups; ++destination)
        {
            auto* const target = destination < 0 ? outputs.main : outputs.groups[static_cast<std::size_t>(destination)];
            if (target == nullptr || startSample + done + count > target->getNumSamples())
                continue;
            // An output without a sounding voice stays as it is; only the main output with no
            // group outputs always takes the full path, so its bits never depend on routing.
            if (anyGroupOutput && (sounding & (1u << (destination + 1))) == 0)
                continue;

            std::fill_n(mix.begin(), count, 0.0f);
            // Voices are mixed in index order; consecutive voices that run through the block go
            // together, the others take the checked path one by one.
            std::size_t numRunning = 0;
            const auto flushRunning = [&]
            {
                std::size_t k = 0;
                for (; k + 4 <= numRunning; k += 4)
                    renderRunningGroup<4>(running.data() + k, mix.data(), count);
                for (; k + 2 <= numRunning; k += 2)
                    renderRunningGroup<2>(running.data() + k, mix.data(), count);
                for (; k < numRunning; ++k)
                    renderRunningGroup<1>(running.data() + k, mix.data(), count);
                numRunning = 0;
            };
            for (std::size_t k = 0; k < voices.size(); ++k)
            {
                auto& voice = voices[k];
                if (destinations[k] != destination)
                    continue;
                if (runsThroughBlock(voice, count))
                {
                    running[numRunning++] = &voice;
                    continue;
                }
                flushRunning();
                renderVoice(voice, mix.data(), count);
            }
            flushRunning();

            // With group outputs on, every output takes the same vectorised clipper; without,
            // the main output keeps the library's tanh and so its exact bits.
            if (anyGroupOutput)
                fastSoftClip(mix.data(), count);
            else
                softClip(mix.data(), count);
            for (int channel = 0; channel < target->getNumChannels(); ++channel)
                juce::FloatVectorOperations::add(target->getWritePointer(channel, startSample + done), mix.data(),
                                                 count);
        }
    }
}

void KitSampler::allNotesOff() noexcept
{
    for (auto& voice : voices)
        voice.active = false;
}
} // namespace garvo
