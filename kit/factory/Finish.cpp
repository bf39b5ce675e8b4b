#include "kit/factory/Finish.h"

#include "kit/factory/SynthBlocks.h"

#include <algorithm>
#include <cmath>
#include <juce_core/juce_core.h>
#include <numeric>

namespace garvo::factory::synth
{
namespace
{
constexpr double kTrimLevel = 3.1622776601683794e-4; // -70 dB relative to the peak
constexpr int kFadeInSamples = 13;                   // 0.3 ms: no step at the first sample
constexpr double kMaxFadeOutSeconds = 0.05;
} // namespace

std::vector<float> finish(std::vector<double> raw, double peakDb)
{
    for (int i = 0; i < kFadeInSamples && i < static_cast<int>(raw.size()); ++i)
    {
        const auto w = std::sin(0.5 * juce::MathConstants<double>::pi * (i + 1) / (kFadeInSamples + 1));
        raw[static_cast<std::size_t>(i)] *= w * w;
    }

    // One-pole DC blocker at about 10 Hz.
    const auto pole = 1.0 - kTwoPi * 10.0 / kRate;
    double previousIn = 0.0;
    double previousOut = 0.0;
    for (auto& x : raw)
    {
        const auto y = x - previousIn + pole * previousOut;
        previousIn = x;
        previousOut = y;
        x = y;
    }

    const auto peakOf = [](const std::vector<double>& s)
    { return std::accumulate(s.begin(), s.end(), 0.0, [](double m, double x) { return std::max(m, std::abs(x)); }); };
    const auto rawPeak = peakOf(raw);
    if (rawPeak <= 0.0)
        return {};

    auto length = raw.size();
    while (length > 1 && std::abs(raw[length - 1]) < rawPeak * kTrimLevel)
        --length;
    length = std::min(raw.size(), length + static_cast<std::size_t>(0.005 * kRate));
    raw.resize(length);

    const auto fade = std::min(length / 3, static_cast<std::size_t>(kMaxFadeOutSeconds * kRate));
    for (std::size_t i = 0; i < fade; ++i)
    {
        // Reaches exactly zero on the last sample.
        const auto w =
            std::cos(0.5 * juce::MathConstants<double>::pi * static_cast<double>(i + 1) / static_cast<double>(fade));
        raw[length - fade + i] *= w * w;
    }
    raw[length - 1] = 0.0;

    // What DC the blocker left is removed with a Hann-shaped offset, which keeps both ends at
    // their values and is far below hearing.
    const auto mean = std::accumulate(raw.begin(), raw.end(), 0.0) / static_cast<double>(length);
    if (length > 2)
    {
        const auto span = static_cast<double>(length - 1);
        const auto hannSum = 0.5 * span; // sum of sin^2(pi n / span) for n = 0 .. span
        for (std::size_t i = 0; i < length; ++i)
        {
            const auto s = std::sin(juce::MathConstants<double>::pi * static_cast<double>(i) / span);
            raw[i] -= mean * static_cast<double>(length) * s * s / hannSum;
        }
    }

    const auto gain = std::pow(10.0, peakDb / 20.0) / peakOf(raw);
    std::vector<float> out(length);
    std::transform(raw.begin(), raw.end(), out.begin(), [gain](double x) { return static_cast<float>(x * gain); });
    return out;
}
} // namespace garvo::factory::synth
