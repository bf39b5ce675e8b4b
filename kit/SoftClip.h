#pragma once

#include <algorithm>
#include <cmath>

namespace garvo
{
// The kit's soft clipper, tanh of the voice sum, applied to each output on its own.

// The library's tanh: what the main output has always played, to the bit.
inline void softClip(float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        samples[i] = std::tanh(samples[i]);
}

// tanh to within 4e-7 (a few float steps), as a rational function the compiler turns into vector
// code: with eight outputs a block needs eight clippers, and the library's tanh alone would take
// most of the block's time. Beyond ±7.9 the result is ±1 in float anyway.
inline float fastTanh(float input) noexcept
{
    constexpr auto limit = 7.90531110763549805f;
    const auto x = std::max(-limit, std::min(input, limit));
    const auto x2 = x * x;
    auto p = -2.76076847742355e-16f;
    p = p * x2 + 2.00018790482477e-13f;
    p = p * x2 + -8.60467152213735e-11f;
    p = p * x2 + 5.12229709037114e-08f;
    p = p * x2 + 1.48572235717979e-05f;
    p = p * x2 + 6.37261928875436e-04f;
    p = p * x2 + 4.89352455891786e-03f;
    auto q = 1.19825839466702e-06f;
    q = q * x2 + 1.18534705686654e-04f;
    q = q * x2 + 2.26843463243900e-03f;
    q = q * x2 + 4.89352518554385e-03f;
    return x * p / q;
}

inline void fastSoftClip(float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        samples[i] = fastTanh(samples[i]);
}
} // namespace garvo
