#pragma once

#include "kit/DrumLibrary.h"

#include <juce_core/juce_core.h>
#include <optional>
#include <string>

// How the commands that make audio settle on a drum library. Called on the main thread.
namespace garvo::cli
{
// The places a library search looks at, in search order, each named once (the program and the
// application are the same file for the command-line tool, so their walk up is one place).
juce::StringArray searchedPlaces(const DrumTreeSearchPlaces& places);

// The library a command renders with: `given` when it is set, else the one the app would find.
// Without either it prints "garvo-rhythm <command>: no drum library found" and where it looked,
// and returns nothing, so the command exits 1 instead of writing silence; with `allowSilent` it
// warns and returns the empty File, which renders silence.
std::optional<juce::File> libraryForAudio(const char* command, const juce::File& given, bool allowSilent);

// What is wrong with a folder given as --library DIR, in the words every command prints; nothing
// when it is a drum library.
[[nodiscard]] std::optional<std::string> notADrumLibrary(const juce::File& folder);
} // namespace garvo::cli
