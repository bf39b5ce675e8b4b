#pragma once

#include "export/KitSnapshot.h"

#include <cstddef>
#include <juce_core/juce_core.h>
#include <optional>

namespace garvo::cli
{
// The kit character that --kit-character names, as its index in kKitCharacters: its name in any
// letter case ("Lo-fi", "lo-fi", "LO-FI") or its choice number ("0" to "3"). Every command that
// takes the option reads it with this one rule. Any thread.
[[nodiscard]] inline std::optional<std::size_t> kitCharacterFromArgument(const juce::String& value)
{
    for (std::size_t index = 0; index < kKitCharacters.size(); ++index)
        if (value.equalsIgnoreCase(kKitCharacters[index].name) || value == juce::String(static_cast<int>(index)))
            return index;
    return std::nullopt;
}

// The characters' names for help and error messages, in choice order: "Clean, Punchy, Warm or
// Lo-fi" by default, "Clean|Punchy|Warm|Lo-fi" with "|" for both separators. Any thread.
[[nodiscard]] inline juce::String kitCharacterNameList(const char* separator = ", ", const char* lastSeparator = " or ")
{
    juce::String list;
    for (std::size_t index = 0; index < kKitCharacters.size(); ++index)
    {
        if (index > 0)
            list << (index + 1 == kKitCharacters.size() ? lastSeparator : separator);
        list << kKitCharacters[index].name;
    }
    return list;
}
} // namespace garvo::cli
