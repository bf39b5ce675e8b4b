#include "kit/FactoryLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// The library's files are written by this encoder rather than by the one the audio exports use
// (juce::WavAudioFormat): that one puts a 60-byte JUNK chunk before "fmt " and reaches 24 bits by
// way of a rounded 32-bit value that is then truncated, which changes the last bit of about half
// of the samples. The shipped library must keep its bytes, so it keeps its plain 44-byte header
// and its rounding to the nearest 24-bit step.
namespace garvo::factory
{
namespace
{
void putLittleEndian(std::vector<unsigned char>& bytes, std::uint32_t value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        bytes.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xffu));
}

void putTag(std::vector<unsigned char>& bytes, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<unsigned char>(tag[i]));
}
} // namespace

std::vector<unsigned char> encodeWav(const std::vector<float>& samples)
{
    constexpr std::uint32_t bytesPerSample = kBitsPerSample / 8;
    const auto dataBytes = static_cast<std::uint32_t>(samples.size()) * bytesPerSample;
    const auto padByte = dataBytes & 1u; // chunks are word-aligned
    std::vector<unsigned char> bytes;
    bytes.reserve(44 + dataBytes + padByte);

    putTag(bytes, "RIFF");
    putLittleEndian(bytes, 36 + dataBytes + padByte, 4);
    putTag(bytes, "WAVE");
    putTag(bytes, "fmt ");
    putLittleEndian(bytes, 16, 4);
    putLittleEndian(bytes, 1, 2); // PCM
    putLittleEndian(bytes, 1, 2); // mono
    putLittleEndian(bytes, kSampleRate, 4);
    putLittleEndian(bytes, kSampleRate * bytesPerSample, 4);
    putLittleEndian(bytes, bytesPerSample, 2);
    putLittleEndian(bytes, kBitsPerSample, 2);
    putTag(bytes, "data");
    putLittleEndian(bytes, dataBytes, 4);

    constexpr double fullScale = 8388607.0;
    for (const auto sample : samples)
    {
        const auto value = std::clamp(std::lround(static_cast<double>(sample) * fullScale), -8388608L, 8388607L);
        putLittleEndian(bytes, static_cast<std::uint32_t>(value), 3);
    }
    if (padByte != 0)
        bytes.push_back(0);
    return bytes;
}
} // namespace garvo::factory
