#pragma once

#include "rhythm/GrooveShape.h"

#include <juce_data_structures/juce_data_structures.h>

// The groove shape and the playback switches inside the saved state. States saved before either
// existed carry neither child and load exactly as before. Message thread or any thread that
// saves and restores states; plain functions without state.
namespace garvo::state
{
inline constexpr const char* kGrooveTag = "grooveShape";
inline constexpr const char* kOptionsTag = "playbackOptions";

// Only lanes with a lock, an edit or a re-roll are written, in element order.
[[nodiscard]] juce::ValueTree grooveShapeTree(const GrooveShape& shape);
// Whatever a damaged or hostile state holds: unknown elements and malformed hits are left out,
// counts are clamped, a lane named twice is read once; never more than a bounded number of hits.
[[nodiscard]] GrooveShape grooveShapeFrom(const juce::XmlElement& tree);

// The switches of an instance that are not host parameters.
struct PlaybackOptions
{
    bool patternEnabled = true;
    // LV2 only: the group outputs carry their groups (hosts there cannot turn outputs on).
    bool groupOutputs = false;
    // Audio exports (Export Audio, Export Kit, the WAV drag-out) are loops: one loop long, with
    // the tails that ring past the end wrapped to the start.
    bool loopExports = false;

    bool operator==(const PlaybackOptions&) const = default;
};

// Holds only the switches that differ from a fresh instance.
[[nodiscard]] juce::ValueTree optionsTree(const PlaybackOptions& options);
// The switches a state asks for; each one missing or malformed keeps its fresh value.
[[nodiscard]] PlaybackOptions playbackOptionsFrom(const juce::XmlElement* options);
} // namespace garvo::state
