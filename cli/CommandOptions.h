#pragma once

#include <functional>
#include <juce_core/juce_core.h>

namespace garvo::cli
{
// What a command takes after its pattern options: options with a value, flags without one.
enum class OptionKind
{
    unknown,
    flag,
    withValue
};

// Any thread. A path as the user typed it, resolved from the working folder.
[[nodiscard]] juce::File fileFromArgument(const juce::String& path);

// Any thread. Prints "garvo-rhythm COMMAND: MESSAGE" on stderr, the form of every usage error.
void printUsageError(const char* commandName, const std::string& message);

// Any thread. Reads a command's own options in order, with the same words for every command when
// something is wrong: an unknown option, an option without its value, an empty or missing --out.
// `apply` gets each known option other than --out (a flag with an empty value) and returns false
// once it has printed why the value is wrong. --out is required and lands in `out`. Returns false
// after a usage error.
[[nodiscard]] bool readCommandOptions(const juce::StringArray& options, const char* commandName,
                                      const std::function<OptionKind(const juce::String&)>& kindOf,
                                      const std::function<bool(const juce::String&, const juce::String&)>& apply,
                                      juce::File& out);
} // namespace garvo::cli
