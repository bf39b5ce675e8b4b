#pragma once

#include "rhythm/GrooveShape.h"

#include <juce_data_structures/juce_data_structures.h>

// The groove shape and the pattern switch inside the saved state. States saved before either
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

[[nodiscard]] juce::ValueTree optionsTree(bool patternEnabled);
// The pattern switch a state asks for; on when the child or its value is missing or malformed.
[[nodiscard]] bool patternEnabledFrom(const juce::XmlElement* options);
} // namespace garvo::state
