#pragma once

#include "kit/FactoryLibrary.h"
#include "rhythm/Random.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

// The building blocks the factory sounds are made of. Each object belongs to the one sound being
// made; any thread may use its own.
namespace garvo::factory::synth
{
inline constexpr double kRate = kSampleRate;
inline constexpr double kTwoPi = 6.283185307179586;
// Tails are generated until they are this far below the start, then faded to exact silence.
inline constexpr double kTailTimeConstants = 8.5;

// White noise in [-1, 1) from the rhythm core's xorshift, so the library depends on no library
// engine whose sequence could change between standard libraries. Any thread.
class Noise
{
public:
    explicit Noise(std::uint32_t seed) noexcept : random(seed != 0 ? seed : 0x9E3779B9u) {}

    // The symmetric value is a multiple of 2^-23 and exact in single precision, so widening it to
    // double loses nothing.
    [[nodiscard]] double next() noexcept { return static_cast<double>(random.nextSymmetric()); }

private:
    Xorshift32 random;
};

// Second-order filter from the audio-EQ cookbook, transposed direct form II. Any thread.
class Biquad
{
public:
    enum class Kind
    {
        lowPass,
        highPass,
        bandPass
    };

    Biquad(Kind kind, double hz, double q) noexcept
    {
        const auto w0 = kTwoPi * std::clamp(hz, 10.0, 0.45 * kRate) / kRate;
        const auto cosW0 = std::cos(w0);
        const auto alpha = std::sin(w0) / (2.0 * q);
        const auto a0 = 1.0 + alpha;
        switch (kind)
        {
        case Kind::lowPass:
            b0 = (1.0 - cosW0) / 2.0;
            b1 = 1.0 - cosW0;
            b2 = b0;
            break;
        case Kind::highPass:
            b0 = (1.0 + cosW0) / 2.0;
            b1 = -(1.0 + cosW0);
            b2 = b0;
            break;
        case Kind::bandPass:
            b0 = alpha;
            b1 = 0.0;
            b2 = -alpha;
            break;
        }
        b0 /= a0;
        b1 /= a0;
        b2 /= a0;
        a1 = -2.0 * cosW0 / a0;
        a2 = (1.0 - alpha) / a0;
    }

    [[nodiscard]] double process(double x) noexcept
    {
        const auto y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

private:
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;
};

// An exponential decay computed by repeated multiplication, which is much cheaper than exp()
// per sample. Any thread.
class Decay
{
public:
    explicit Decay(double timeConstantSeconds) noexcept
        : factor(std::exp(-1.0 / (std::max(timeConstantSeconds, 1.0e-4) * kRate)))
    {
    }

    [[nodiscard]] double next() noexcept
    {
        const auto current = level;
        level *= factor;
        return current;
    }

private:
    double level = 1.0;
    double factor;
};

// Any thread.
class Sine
{
public:
    [[nodiscard]] double next(double hz) noexcept
    {
        const auto value = std::sin(phase);
        phase += kTwoPi * hz / kRate;
        if (phase > kTwoPi)
            phase -= kTwoPi;
        return value;
    }

private:
    double phase = 0.0;
};

// Any thread.
[[nodiscard]] inline double softClip(double x, double drive) noexcept
{
    return drive > 1.0 ? std::tanh(drive * x) / std::tanh(drive) : x;
}

// Any thread.
[[nodiscard]] inline std::size_t samplesFor(double seconds) noexcept
{
    return static_cast<std::size_t>(std::ceil(std::max(seconds, 0.01) * kRate));
}

// Any thread.
[[nodiscard]] inline double secondsAt(std::size_t index) noexcept
{
    return static_cast<double>(index) / kRate;
}
} // namespace garvo::factory::synth
