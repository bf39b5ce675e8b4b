#pragma once

#include "cli/Commands.h"

#include <iostream>
#include <optional>

namespace garvo::cli
{
// The arguments of a command that takes nothing but --help and one OPTION VALUE pair.
struct SingleOptionArgs
{
    std::optional<int> exitStatus;     // set: the command is done (help printed, or a usage error)
    std::optional<juce::String> value; // the option's value, the last one given; unset when not given
};

// Any thread. Prints the usage for --help, or the unexpected argument and the usage on stderr, as
// `garvo-rhythm COMMAND` does for anything it does not take.
[[nodiscard]] inline SingleOptionArgs readSingleOption(const juce::StringArray& args, const char* command,
                                                       const char* option, const char* usage)
{
    SingleOptionArgs result;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--help")
        {
            std::cout << usage;
            result.exitStatus = kExitOk;
            return result;
        }
        if (args[i] == option && i + 1 < args.size())
        {
            result.value = args[++i];
            continue;
        }
        std::cerr << "garvo-rhythm " << command << ": unexpected argument '" << args[i] << "'\n" << usage;
        result.exitStatus = kExitUsage;
        return result;
    }
    return result;
}
} // namespace garvo::cli
