/*
 * Synthesizes each element's raw one-shot as doubles at kRate, unnormalized, for finish to shape.
 * A variation shape moves the pitch by semitones and scales the decay times. Its tone moves the
 * sweep, click, filter centres and burst spacing. Each buffer's length is the element's longest
 * decay times kTailTimeConstants, plus any hold or burst lead-in. The caller's Noise is drawn once
 * per sample whether or not the noise is audible. The output therefore depends on the seed and on
 * the exact sequence of draws.
 */
#include "kit/factory/Voices.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace garvo::factory::synth
{
namespace
{
double pitchFactor(const VariationShape& shape) noexcept
{
    // Semitones to a frequency ratio: +12 gives 2, −12 gives 0.5, +7 gives about 1.498.
    return std::exp2(shape.semitones / 12.0);
}
} // namespace

std::vector<double> makeKick(const KickShape& shape, const VariationShape& variation, Noise& noise)
{
    const auto pitch = pitchFactor(variation);
    const auto startHz = shape.startHz * pitch;
    const auto endHz = shape.endHz * pitch;
    // Higher tone shortens the pitch sweep: tone 1 leaves 80% of it.
    const auto sweep = shape.sweepSeconds * (1.0 - 0.2 * variation.tone);
    const auto decaySeconds = shape.decaySeconds * variation.decay;
    // The click level doubles for each unit of tone.
    const auto click = shape.click * std::exp2(variation.tone);

    // The body is held for holdSeconds, then decays over 8.5 time constants. A hold of 0.01 s and
    // a decay of 0.2 s give 1.71 s.
    std::vector<double> out(samplesFor(shape.holdSeconds + kTailTimeConstants * decaySeconds));
    Sine body;
    Decay sweepDecay(sweep);
    Decay bodyDecay(decaySeconds);
    Decay clickDecay(0.0025);
    Biquad clickFilter(Biquad::Kind::highPass, 1500.0, 0.7);
    const auto holdSamples = static_cast<std::size_t>(shape.holdSeconds * kRate);
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        // sweepDecay starts at 1, so the first sample sounds at startHz and the pitch glides
        // toward endHz.
        const auto hz = endHz + (startHz - endHz) * sweepDecay.next();
        // bodyDecay is only advanced once the hold ends, so the decay starts from full level
        // there, not at sample 0.
        const auto level = i < holdSamples ? 1.0 : bodyDecay.next();
        const auto clickValue = click * clickFilter.process(noise.next()) * clickDecay.next();
        // A drive of 1 or less passes the sum through unclipped.
        out[i] = softClip(body.next(hz) * level + clickValue, shape.drive);
    }
    return out;
}

std::vector<double> makeSnare(const SnareShape& shape, const VariationShape& variation, Noise& noise)
{
    const auto pitch = pitchFactor(variation);
    const auto toneSeconds = shape.toneSeconds * variation.decay;
    const auto noiseSeconds = shape.noiseSeconds * variation.decay;
    const auto noiseHz = shape.noiseHz * std::exp2(0.5 * variation.tone);

    // The buffer is sized by whichever of tone and noise decays more slowly.
    std::vector<double> out(samplesFor(kTailTimeConstants * std::max(toneSeconds, noiseSeconds)));
    Sine low;
    Sine high;
    Decay bendDecay(0.006);
    Decay toneDecay(toneSeconds);
    Decay noiseDecay(noiseSeconds);
    Biquad band(Biquad::Kind::bandPass, noiseHz, shape.noiseQ);
    Biquad sizzle(Biquad::Kind::highPass, 6000.0, 0.7);
    const auto toneLevel = 1.0 - shape.noiseLevel;
    // Band-passed noise is much quieter than a sine of the same peak; this evens the mix out.
    const auto noiseLevel = 2.5 * shape.noiseLevel;
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        // The pitch starts 60% sharp and falls back with a 6 ms time constant.
        const auto hz = shape.toneHz * pitch * (1.0 + 0.6 * bendDecay.next());
        // A second sine at 1.47 times the pitch, at half level, thickens the shell tone.
        const auto tone = (low.next(hz) + 0.5 * high.next(hz * 1.47)) * toneDecay.next();
        const auto white = noise.next();
        // One white sample feeds both the band and the sizzle filters.
        const auto rattle = (band.process(white) + 0.25 * sizzle.process(white)) * noiseDecay.next();
        // A noiseLevel of 0.3 gives the tone 0.7 and the rattle 0.75.
        out[i] = softClip(toneLevel * tone + noiseLevel * rattle, shape.drive);
    }
    return out;
}

std::vector<double> makeClap(const ClapShape& shape, const VariationShape& variation, Noise& noise)
{
    const auto centreHz = shape.centreHz * pitchFactor(variation);
    const auto spacing = shape.spacingSeconds * (1.0 - 0.15 * variation.tone);
    const auto tailSeconds = shape.tailSeconds * variation.decay;
    // Start time of the last burst: 4 bursts spaced 0.01 s apart put it at 0.03 s.
    const auto lastBurst = spacing * (shape.bursts - 1);

    std::vector<double> out(samplesFor(lastBurst + kTailTimeConstants * tailSeconds));
    Biquad band(Biquad::Kind::bandPass, centreHz, shape.q * (1.0 + 0.2 * variation.tone));
    // The room tail is wider in band than the hand strokes, so it dies away smoothly instead
    // of fluttering like narrow-band noise.
    Biquad roomBand(Biquad::Kind::bandPass, centreHz * 1.2, 0.45);
    Biquad air(Biquad::Kind::highPass, 3000.0, 0.7);
    // Each hand stroke dies with a fixed 3.5 ms time constant, whatever the variation.
    const auto burstFactor = std::exp(-1.0 / (0.0035 * kRate));
    const auto tailFactor = std::exp(-1.0 / (tailSeconds * kRate));
    double burstLevel = 0.0;
    double tailLevel = 0.0;
    int burstsStarted = 0;
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        const auto t = secondsAt(i);
        // A burst starts once t reaches spacing × bursts started. Three bursts at 0.01 s start at
        // 0, 0.01 and 0.02 s, and the room tail starts at 0.7 with the last one.
        if (burstsStarted < shape.bursts && t >= spacing * burstsStarted)
        {
            burstLevel = 1.0;
            ++burstsStarted;
            if (burstsStarted == shape.bursts)
                tailLevel = 0.7;
        }
        const auto white = noise.next();
        const auto strokes = band.process(white) * burstLevel;
        const auto room = 0.8 * roomBand.process(white) * tailLevel;
        out[i] = strokes + room + 0.06 * air.process(white) * (burstLevel + tailLevel);
        // The levels fall after the sample is written, so each burst's first sample plays at full
        // level.
        burstLevel *= burstFactor;
        tailLevel *= tailFactor;
    }
    return out;
}

std::vector<double> makeHat(const HatShape& shape, const VariationShape& variation, bool open, Noise& noise)
{
    // The six pitches of the classic analogue cymbal circuit; square waves this close together
    // beat against each other into a metallic cluster.
    constexpr std::array<double, 6> kMetalHz{205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    // One factor moves all six oscillators together, keeping their ratios and so the cluster's
    // character.
    const auto scale = shape.metalScale * pitchFactor(variation);
    const auto decaySeconds = (open ? shape.openSeconds : shape.closedSeconds) * variation.decay;
    const auto cutoff = shape.highPassHz * std::exp2(0.3 * variation.tone);

    std::vector<double> out(samplesFor(kTailTimeConstants * decaySeconds));
    std::array<double, 6> phases{};
    Biquad band(Biquad::Kind::bandPass, 10000.0 * std::exp2(0.3 * variation.tone), 0.6);
    Biquad highPassA(Biquad::Kind::highPass, cutoff, 0.7);
    Biquad highPassB(Biquad::Kind::highPass, cutoff, 0.7);
    Decay decay(decaySeconds);
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        double metal = 0.0;
        for (std::size_t k = 0; k < phases.size(); ++k)
        {
            // A phase below half a cycle gives +1, so each oscillator is a square wave. The sum
            // lies in [−6, 6] and is divided by 6 below.
            metal += phases[k] < 0.5 ? 1.0 : -1.0;
            phases[k] += kMetalHz[k] * scale / kRate;
            if (phases[k] >= 1.0)
                phases[k] -= 1.0;
        }
        // noiseMix crossfades between the metal cluster and white noise.
        const auto source = (1.0 - shape.noiseMix) * metal / 6.0 + shape.noiseMix * noise.next();
        // Half of a band around 10 kHz is added, then two high-passes in series give a steeper cut
        // below the cutoff.
        const auto filtered = highPassB.process(highPassA.process(source + 0.5 * band.process(source)));
        out[i] = filtered * decay.next();
    }
    return out;
}

// Tuned percussion: the fundamental is always middle C, because tuned elements are re-pitched
// by (note - 60) semitones; the five variations are different instruments around that pitch.
std::vector<double> makePerc(const PercShape& shape, int variation, Noise& noise)
{
    // Every perc sound starts at the same fundamental. Only the variation picks the instrument.
    constexpr auto f0 = kPercFundamentalHz;
    struct Partial
    {
        double ratio;
        double level;
        double seconds;
    };
    struct Model
    {
        std::array<Partial, 3> partials;
        double bend;  // pitch overshoot at the attack, as a fraction of the pitch
        double slap;  // level of a short noise slap
        double drive; // saturation, for the log drum's growl
    };
    const auto b = shape.brightness;
    // One model per variation, indexed by it, so the variation must lie in 0 to
    // kVariationsPerFolder − 1. Brightness scales the upper partials and slap, except the log
    // drum's second partial.
    const std::array<Model, kVariationsPerFolder> models{{
        // Marimba-like bar.
        {{{{1.0, 1.0, 0.30}, {3.93, 0.30 * b, 0.05}, {9.2, 0.08 * b, 0.015}}}, 0.0, 0.0, 1.0},
        // Conga-like skin with a slap.
        {{{{1.0, 1.0, 0.16}, {2.0, 0.20 * b, 0.05}, {3.1, 0.10 * b, 0.02}}}, 0.06, 0.35 * b, 1.0},
        // Wood block.
        {{{{1.0, 1.0, 0.07}, {2.72, 0.40 * b, 0.03}, {5.1, 0.15 * b, 0.01}}}, 0.0, 0.20, 1.0},
        // Bell.
        {{{{1.0, 1.0, 0.45}, {2.76, 0.35 * b, 0.20}, {5.4, 0.20 * b, 0.09}}}, 0.0, 0.0, 1.0},
        // Log drum: deep and round, with a little growl.
        {{{{1.0, 1.0, 0.35}, {2.0, 0.30, 0.10}, {3.0, 0.08 * b, 0.04}}}, 0.02, 0.0, 1.6},
    }};
    const auto& model = models[static_cast<std::size_t>(variation)];
    // The first partial has the longest time in every model (0.30, 0.16, 0.07, 0.45, 0.35 s), so
    // it alone sets the length.
    const auto longest = model.partials[0].seconds * shape.decay;

    std::vector<double> out(samplesFor(kTailTimeConstants * longest));
    std::array<Sine, 3> oscillators{};
    std::array<Decay, 3> decays{Decay(model.partials[0].seconds * shape.decay),
                                Decay(model.partials[1].seconds * shape.decay),
                                Decay(model.partials[2].seconds * shape.decay)};
    Decay bendDecay(0.012);
    Decay slapDecay(0.008);
    Biquad slapFilter(Biquad::Kind::bandPass, 1800.0, 1.0);
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        // A bend of 0.06 starts the conga 6% sharp, falling back with a 12 ms time constant.
        const auto hz = f0 * (1.0 + model.bend * bendDecay.next());
        double value = 0.0;
        for (std::size_t k = 0; k < oscillators.size(); ++k)
            value += model.partials[k].level * oscillators[k].next(hz * model.partials[k].ratio) * decays[k].next();
        // Noise is drawn even when slap is zero, as for the bar and the bell.
        value += model.slap * slapFilter.process(noise.next()) * slapDecay.next();
        // Only the log drum's drive of 1.6 saturates. Its curve still maps 1 to 1, because it
        // divides by tanh(1.6).
        out[i] = softClip(value, model.drive);
    }
    return out;
}
} // namespace garvo::factory::synth
