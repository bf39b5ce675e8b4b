#pragma once

#include "kit/Pad.h"
#include "rhythm/Vocabulary.h"

#include <array>
#include <juce_core/juce_core.h>
#include <memory>

namespace garvo
{
struct KitLibrary;

// A kit character: its name as the "kit" choice shows it, and the decay-time multiplier it sets.
struct KitCharacter
{
    const char* name;
    float decayScale;
};

// The kit characters in the order of the "kit" choice. The one table of them: the parameter,
// the editor, the command line and renders all read it.
inline constexpr std::array<KitCharacter, 4> kKitCharacters{{
    {"Clean", 1.0f},
    {"Punchy", 0.7f},
    {"Warm", 1.45f},
    {"Lo-fi", 0.9f},
}};

// The table's names and decay scales, each in choice order.
inline constexpr auto kKitCharacterNames = []
{
    std::array<const char*, kKitCharacters.size()> names{};
    for (std::size_t index = 0; index < names.size(); ++index)
        names[index] = kKitCharacters[index].name;
    return names;
}();
inline constexpr auto kKitCharacterDecayScales = []
{
    std::array<float, kKitCharacters.size()> scales{};
    for (std::size_t index = 0; index < scales.size(); ++index)
        scales[index] = kKitCharacters[index].decayScale;
    return scales;
}();
inline constexpr float kMaxKitPitchSemitones = 24.0f;

// The "kit" choice index (truncated, clamped to the four characters) to its decay scale.
float decayScaleForKitCharacter(float choiceIndex) noexcept;

// What an offline render should sound like: a read-only copy of the live sound settings, so
// that exported audio matches what the producer hears without touching the live kit. The
// defaults are the plain library sound: the genre's kit, variation 0, no user samples,
// "Clean" decay, no transposition.
struct KitSnapshot
{
    // The library the private kit loads; the empty File searches for it as live playback does.
    juce::File libraryRoot;
    // The kit folder that live playback selected; empty means the kit folder of the pattern's genre.
    juce::String kitFolder;
    std::array<int, kNumElements> variations{};
    // Shared immutable samples: the snapshot holds the same pads the live kit plays.
    std::array<PadPtr, kNumElements> userPads{};
    float decayScale = 1.0f;
    float pitchSemitones = 0.0f;
    // The kit already decoded (decodeRenderKit) for renders that share it, such as the items of
    // a pack; empty: each render decodes the kit folder itself. Immutable, so threads share it.
    std::shared_ptr<const KitLibrary> decodedKit;
};
} // namespace garvo
