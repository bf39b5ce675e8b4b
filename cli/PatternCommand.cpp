/*
 * Implements the pattern subcommand. It parses the shared pattern options, accepts only --raw
 * among the remaining arguments, rejects --raw combined with re-rolls, and prints the resulting
 * pattern as one line of JSON on stdout. It returns kExitUsage for bad arguments and kExitOk
 * otherwise.
 */
#include "cli/Commands.h"
#include "cli/PatternJson.h"
#include "cli/PatternOptions.h"
#include "rhythm/Pipeline.h"

#include <iostream>

namespace garvo::cli
{
int runPatternCommand(const juce::StringArray& args)
{
    // Help is checked before parsing, so it works whatever other arguments are given.
    if (args.contains("--help") || args.contains("-h"))
    {
        std::cout << "usage: garvo-rhythm pattern [pattern options] [--raw]\n\n"
                     "Prints the pattern the plug-in would publish for these values as one line of JSON.\n\n"
                     "pattern options:\n"
                  << patternOptionsHelp()
                  << "\noptions:\n"
                     "  --raw             the pattern before humanizing (for a morph, the morph's pattern);\n"
                     "                    not with --reroll, whose lanes are humanized ones\n";
        return kExitOk;
    }
    const auto parsed = parsePatternOptions(args, "pattern", std::cerr);
    if (!parsed)
        return kExitUsage;

    bool raw = false;
    // Every leftover argument must be --raw; repeating it is harmless.
    for (const auto& argument : parsed->remaining)
    {
        if (argument != "--raw")
        {
            std::cerr << "garvo-rhythm pattern: unknown argument '" << argument
                      << "' (see garvo-rhythm pattern --help)\n";
            return kExitUsage;
        }
        raw = true;
    }

    const auto& options = parsed->options;
    // A non-empty shape means re-rolls were asked for, and those are only defined on humanized
    // lanes.
    if (raw && !options.shape.isEmpty())
    {
        std::cerr << "garvo-rhythm pattern: --raw and --reroll cannot be used together: a re-rolled lane is "
                     "humanized\n";
        return kExitUsage;
    }
    // The raw path passes the morph to buildRawPattern, so for a morph it prints the morph's
    // unhumanized pattern.
    const Pattern pattern =
        raw ? buildRawPattern(options.settings, options.morph).pattern : patternFor(options).pattern;
    std::cout << patternJson(pattern) << "\n";
    return kExitOk;
}
} // namespace garvo::cli
