/*
 * Builds the factory library's sounds. allSounds lists every kit, element and variation.
 * synthesize picks that kit's voicing, the variation's shape and the mixer's peak level, then
 * seeds noise from the sound. It hands the element's raw synthesis to finish, which sets the peak.
 * relativePathOf names the file each sound is written to. The seed comes from the sound alone, so
 * the same SoundId always gives the same samples.
 */
#include "kit/FactoryLibrary.h"

#include "kit/DrumLibrary.h"
#include "kit/factory/Finish.h"
#include "kit/factory/SynthBlocks.h"
#include "kit/factory/Voices.h"
#include "kit/factory/Voicings.h"

#include <algorithm>
#include <cstdint>

namespace garvo::factory
{
namespace
{
// Wrapping unsigned 32-bit arithmetic. Kit 1, element index 2 and variation 3 start from 131 + 34
// + 3 = 168 before mixing.
std::uint32_t seedFor(const SoundId& sound) noexcept
{
    // A fixed mix of the sound's coordinates, so every file has its own noise.
    auto h = static_cast<std::uint32_t>(sound.kitIndex * 131 + elementIndex(sound.element) * 17 + sound.variation);
    // Shifts, xors and multiplies spread the start value's bits over the whole word. Noise itself
    // replaces a result of zero.
    h = (h ^ 61u) ^ (h >> 16);
    h *= 9u;
    h ^= h >> 4;
    h *= 0x27d4eb2du;
    h ^= h >> 15;
    return h;
}
} // namespace

std::vector<SoundId> allSounds()
{
    std::vector<SoundId> sounds;
    // Kit-major order, then element, then variation, so the count is kits × folder elements ×
    // variations.
    for (int kit = 0; kit < static_cast<int>(kKitNames.size()); ++kit)
        for (const auto element : kElementsWithFolders)
            for (int variation = 0; variation < kVariationsPerFolder; ++variation)
                sounds.push_back({kit, element, variation});
    return sounds;
}

double peakLevelDb(int kitIndex, Element element) noexcept
{
    // An out-of-range kit reads the nearest row: -1 reads row 0.
    const auto& levels =
        synth::kMixer[static_cast<std::size_t>(std::clamp(kitIndex, 0, static_cast<int>(synth::kMixer.size()) - 1))];
    switch (element)
    {
    case Element::Kick:
        return levels.kick;
    case Element::Snare:
        return levels.snare;
    case Element::Clap:
        return levels.clap;
    case Element::Closed_Hat:
        return levels.closedHat;
    case Element::Open_Hat:
        return levels.openHat;
    // Every element not listed, the tuned ones included, takes the perc level.
    default:
        return levels.perc;
    }
}

std::vector<float> synthesize(const SoundId& sound)
{
    // Clamped so the voicing, shape and models tables are always indexed in range. The noise seed
    // still uses the unclamped sound.
    const auto kitIndex = std::clamp(sound.kitIndex, 0, static_cast<int>(kKitNames.size()) - 1);
    const auto kit = static_cast<std::size_t>(kitIndex);
    const auto variation = std::clamp(sound.variation, 0, kVariationsPerFolder - 1);
    const auto& voicing = synth::kVoicings[kit];
    const auto& shape = synth::kVariationShapes[static_cast<std::size_t>(variation)];
    const auto peakDb = peakLevelDb(kitIndex, sound.element);
    synth::Noise noise(seedFor(sound));
    switch (sound.element)
    {
    case Element::Kick:
        return synth::finish(synth::makeKick(voicing.kick, shape, noise), peakDb);
    case Element::Snare:
        return synth::finish(synth::makeSnare(voicing.snare, shape, noise), peakDb);
    case Element::Clap:
        return synth::finish(synth::makeClap(voicing.clap, shape, noise), peakDb);
    case Element::Closed_Hat:
        return synth::finish(synth::makeHat(voicing.hat, shape, false, noise), peakDb);
    case Element::Open_Hat:
        return synth::finish(synth::makeHat(voicing.hat, shape, true, noise), peakDb);
    default:
        // Perc takes the variation index instead of the shape, because makePerc picks one of its
        // instrument models by it.
        return synth::finish(synth::makePerc(voicing.perc, variation, noise), peakDb);
    }
}

juce::String relativePathOf(const SoundId& sound)
{
    // Indexes kKitNames without clamping, so the sound's kit must be in range.
    const juce::String kit(kKitNames[static_cast<std::size_t>(sound.kitIndex)]);
    const juce::String folder(drumTreeFolderForElement(sound.element));
    // Variations are numbered from 1 in file names, e.g. "<kit>/<folder>/<kit> <folder> 1.wav" for
    // variation 0.
    return kit + "/" + folder + "/" + kit + " " + folder + " " + juce::String(sound.variation + 1) + ".wav";
}
} // namespace garvo::factory
