#pragma once

#include "rhythm/Pipeline.h"

#include <juce_core/juce_core.h>
#include <string>
#include <string_view>
#include <variant>

namespace garvo::cli
{
// Bounds a pattern file must keep beyond the vocabulary's own ranges. The slowest tempo keeps an
// eight-bar render to a few minutes of audio and inside what a MIDI tempo event can state; an
// offset of a second is far beyond any swing or timing scatter the humanizer makes.
inline constexpr double kMinFileTempo = 20.0;
inline constexpr double kMaxFileTempo = 999.0;
inline constexpr double kMaxFileOffsetMs = 1000.0;
// A full eight-bar pattern prints to well under a megabyte.
inline constexpr juce::int64 kMaxPatternFileBytes = 16 * 1024 * 1024;

// Reads a pattern as `garvo-rhythm pattern` prints it (see patternJson), also after hand edits.
// Every field is checked; the first one that is wrong is reported with its path and what is wrong
// with it, for example "lanes.Kick[3].velocity: 300 is outside 1 to 127". The kit genre is the
// pattern's genre, or for a morph ("UK Garage morph") its dominant corner, as a regeneration
// would choose it.
std::variant<RegeneratedPattern, std::string> parsePatternText(std::string_view text);

// The same for a file; one that cannot be read is refused with the reason.
std::variant<RegeneratedPattern, std::string> readPatternFile(const juce::File& file);
} // namespace garvo::cli
