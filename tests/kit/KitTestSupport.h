/*
 * Test helpers for the kit tests. RawWav and writeRawWav write 32-bit float WAV files byte by
 * byte, and their header fields can claim channel counts or data sizes the file does not hold.
 * renderKit renders a sampler into a fresh, cleared buffer. Spectrum turns a whole sound into a
 * power spectrum with an FFT and answers questions about energy balance, centroid and peak
 * frequency.
 */
#pragma once

#include "kit/KitSampler.h"
#include "support/DrumTreeFixture.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <juce_audio_formats/juce_audio_formats.h>
#include <optional>
#include <vector>

namespace garvo::test
{
// A WAV file built byte by byte, so a test can also write headers no encoder would: absurd
// rates, thousands of channels or a data chunk that claims far more than the file holds.
struct RawWav
{
    // Each inner vector is one channel. The frame count is taken from the first channel, so every
    // other channel must be at least that long.
    std::vector<std::vector<float>> channels{{0.0f}};
    std::uint32_t sampleRate = 44100;
    std::optional<std::uint16_t> claimedChannels;  // overrides the channel count in the header
    std::optional<std::uint32_t> claimedDataBytes; // overrides the data chunk size in the header
};

// Appends the lowest numBytes bytes of value, least significant first; for example 0x0102 over two
// bytes gives 02 01.
inline void putLE(std::vector<unsigned char>& bytes, std::uint32_t value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        bytes.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xffu));
}

// 32-bit float samples, interleaved; they read back exactly.
inline void writeRawWav(const juce::File& file, const RawWav& wav)
{
    const auto numChannels = static_cast<std::uint32_t>(wav.channels.size());
    const auto headerChannels = wav.claimedChannels.value_or(static_cast<std::uint16_t>(numChannels));
    // The data bytes written follow the real channels and frames. Only the header fields take the
    // claimed values.
    const auto frames = static_cast<std::uint32_t>(wav.channels.front().size());
    const auto dataBytes = frames * numChannels * 4u;
    std::vector<unsigned char> bytes;
    const auto tag = [&bytes](const char* text)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>(text[i]));
    };
    tag("RIFF");
    // The RIFF size counts everything after this field: 4 bytes of WAVE, the 24-byte fmt chunk and
    // the 8-byte data header make 36, plus the data. Two channels of three frames give 24 data
    // bytes and a size of 60.
    putLE(bytes, 36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    putLE(bytes, 16, 4);
    putLE(bytes, 3, 2); // IEEE float
    putLE(bytes, headerChannels, 2);
    putLE(bytes, wav.sampleRate, 4);
    // The byte rate and block align use the header's channel count, so they stay consistent with a
    // claimed count even when it differs from the real one.
    putLE(bytes, wav.sampleRate * headerChannels * 4u, 4);
    putLE(bytes, headerChannels * 4u, 2);
    putLE(bytes, 32, 2);
    tag("data");
    putLE(bytes, wav.claimedDataBytes.value_or(dataBytes), 4);
    for (std::uint32_t frame = 0; frame < frames; ++frame)
        for (const auto& channel : wav.channels)
        {
            std::uint32_t word = 0;
            // memcpy takes the float's bit pattern without a type-punning cast, and putLE then
            // writes it little-endian.
            std::memcpy(&word, &channel[frame], 4);
            putLE(bytes, word, 4);
        }
    file.getParentDirectory().createDirectory();
    file.replaceWithData(bytes.data(), bytes.size());
}

// The buffer is cleared first because render adds into it rather than overwriting.
inline juce::AudioBuffer<float> renderKit(KitSampler& kit, int numSamples, int numChannels = 1)
{
    juce::AudioBuffer<float> buffer(numChannels, numSamples);
    buffer.clear();
    kit.render(buffer, 0, numSamples);
    return buffer;
}

// Power spectrum of a whole sound (zero-padded radix-2 FFT), for energy-balance and pitch checks.
class Spectrum
{
public:
    // The FFT length is the next power of two at or above the sample count, with zeros after the
    // sound. The power vector keeps bins 0 to size/2, up to Nyquist. For example, 1000 samples at
    // 44.1 kHz give size 1024, 513 bins and about 43.07 Hz per bin.
    Spectrum(const std::vector<float>& samples, double sampleRate) : rate(sampleRate)
    {
        std::size_t size = 1;
        while (size < samples.size())
            size <<= 1;
        std::vector<std::complex<double>> data(size);
        for (std::size_t i = 0; i < samples.size(); ++i)
            data[i] = samples[i];
        fft(data);
        power.resize(size / 2 + 1);
        for (std::size_t k = 0; k < power.size(); ++k)
            power[k] = std::norm(data[k]);
        binHz = rate / static_cast<double>(size);
    }

    // Fraction of total power in bins whose centre frequency lies below hz. It returns 0 for a
    // silent sound rather than dividing by zero.
    double energyFractionBelow(double hz) const
    {
        double below = 0.0;
        double total = 0.0;
        for (std::size_t k = 0; k < power.size(); ++k)
        {
            total += power[k];
            if (static_cast<double>(k) * binHz < hz)
                below += power[k];
        }
        return total > 0.0 ? below / total : 0.0;
    }

    // Power-weighted mean frequency of the bins, or 0 when there is no power.
    double centroidHz() const
    {
        double weighted = 0.0;
        double total = 0.0;
        for (std::size_t k = 0; k < power.size(); ++k)
        {
            weighted += static_cast<double>(k) * binHz * power[k];
            total += power[k];
        }
        return total > 0.0 ? weighted / total : 0.0;
    }

    // The frequency of the strongest bin between two frequencies, refined by a parabola.
    double peakHz(double fromHz, double toHz) const
    {
        // The search starts at bin 1 at the lowest and stops at size - 2, so the bins on both
        // sides of best always exist for the parabola.
        auto best = std::max<std::size_t>(1, static_cast<std::size_t>(fromHz / binHz));
        const auto last = std::min(power.size() - 2, static_cast<std::size_t>(toHz / binHz));
        for (auto k = best; k <= last; ++k)
            if (power[k] > power[best])
                best = k;
        // The parabola is fitted to log power; the 1e-30 keeps log away from zero power.
        const auto a = std::log(power[best - 1] + 1e-30);
        const auto b = std::log(power[best] + 1e-30);
        const auto c = std::log(power[best + 1] + 1e-30);
        const auto curvature = a - 2.0 * b + c;
        // The offset is the vertex of the parabola through the three points, used only when they
        // bend downward. For a = -1, b = 0 and c = -3, the curvature is -4 and the offset is
        // -0.25, toward the louder lower neighbour.
        const auto offset = curvature < 0.0 ? std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5) : 0.0;
        return (static_cast<double>(best) + offset) * binHz;
    }

private:
    // Iterative radix-2 transform in place, with a negative exponent. The length must be a power
    // of two.
    static void fft(std::vector<std::complex<double>>& data)
    {
        const auto n = data.size();
        // Bit-reversal permutation: j counts upward in reversed bit order, and swapping only when
        // i < j moves each pair once.
        for (std::size_t i = 1, j = 0; i < n; ++i)
        {
            auto bit = n >> 1;
            for (; (j & bit) != 0; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap(data[i], data[j]);
        }
        // Butterfly passes on sub-transforms of length 2, 4 … n. w steps through the twiddle
        // factors e^(-2πik/length).
        for (std::size_t length = 2; length <= n; length <<= 1)
        {
            const auto angle = -2.0 * juce::MathConstants<double>::pi / static_cast<double>(length);
            const std::complex<double> step(std::cos(angle), std::sin(angle));
            for (std::size_t start = 0; start < n; start += length)
            {
                std::complex<double> w(1.0);
                for (std::size_t k = 0; k < length / 2; ++k)
                {
                    const auto even = data[start + k];
                    const auto odd = data[start + k + length / 2] * w;
                    data[start + k] = even + odd;
                    data[start + k + length / 2] = even - odd;
                    w *= step;
                }
            }
        }
    }

    double rate;
    double binHz = 1.0;
    std::vector<double> power;
};
} // namespace garvo::test
