#pragma once

#include "rhythm/Vocabulary.h"

#include <array>
#include <cstdint>
#include <juce_audio_basics/juce_audio_basics.h>

namespace garvo
{
// The kit's auxiliary outputs: each carries one group of instruments, so a producer can give the
// kick, the hats or the log drum a mixer channel of their own. A group whose output is off stays
// in the main mix.
enum class OutputGroup : std::uint8_t
{
    Kick = 0,
    Snare_And_Clap,
    Hats,
    Toms,
    Percussion,
    Cymbals,
    Log_Drum
};

inline constexpr int kNumOutputGroups = 7;

// The names hosts show for the outputs, in bus order after the main "Output".
inline constexpr std::array<const char*, kNumOutputGroups> kOutputGroupNames{
    "Kick", "Snare & Clap", "Hats", "Toms", "Percussion", "Cymbals", "Log Drum"};

constexpr OutputGroup outputGroupFor(Element element) noexcept
{
    switch (element)
    {
    case Element::Kick:
        return OutputGroup::Kick;
    case Element::Snare:
    case Element::Clap:
    case Element::Rim:
        return OutputGroup::Snare_And_Clap;
    case Element::Closed_Hat:
    case Element::Open_Hat:
    case Element::Shaker:
    case Element::Tambourine:
        return OutputGroup::Hats;
    case Element::Low_Tom:
    case Element::Mid_Tom:
    case Element::High_Tom:
        return OutputGroup::Toms;
    case Element::Crash:
    case Element::Ride:
        return OutputGroup::Cymbals;
    case Element::Log_Drum:
        return OutputGroup::Log_Drum;
    case Element::Conga:
    case Element::Cowbell:
    case Element::Timbale:
    case Element::Cuica:
    case Element::Perc_1:
    case Element::Perc_2:
        break;
    }
    return OutputGroup::Percussion;
}

constexpr int outputGroupIndex(OutputGroup group) noexcept
{
    return static_cast<int>(group);
}

// Where the kit renders: the main output, and for each group an output of its own or none
// (then the group plays in the main output). Each output gets its own soft clipper.
struct KitOutputs
{
    juce::AudioBuffer<float>* main = nullptr;
    std::array<juce::AudioBuffer<float>*, kNumOutputGroups> groups{};
};
} // namespace garvo
