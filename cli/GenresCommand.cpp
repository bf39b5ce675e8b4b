/*
 * Runs the genres command, which prints the genre table in index order or, with --names, only the
 * names. It takes at most one argument: --names, --help or nothing.
 */
#include "cli/Commands.h"
#include "rhythm/GenreDNA.h"

#include <iostream>

namespace garvo::cli
{
namespace
{
constexpr const char* kUsage = "usage: garvo-rhythm genres [--names]\n"
                               "  Lists the genres in the app's order, one tab-separated line each: index (the\n"
                               "  \"genre\" parameter's value), name, tempo, swing, anchor element, kit folder.\n"
                               "  --names   the names alone, one per line, for scripts\n";
} // namespace

int runGenres(const juce::StringArray& args)
{
    // Only a lone --names counts; together with any other argument it is refused below.
    const bool namesOnly = args.size() == 1 && args[0] == "--names";
    if (args.size() == 1 && args[0] == "--help")
    {
        std::cout << kUsage;
        return kExitOk;
    }
    // Any other argument, or more than one, is a usage error naming the first argument.
    if (!args.isEmpty() && !namesOnly)
    {
        std::cerr << "garvo-rhythm genres: unexpected argument '" << args[0] << "'\n" << kUsage;
        return kExitUsage;
    }
    const auto names = genreNames();
    if (namesOnly)
    {
        for (const auto& name : names)
            std::cout << name << "\n";
        return kExitOk;
    }
    std::cout << "index\tname\ttempo\tswing\tanchor\tkit folder\n";
    // The printed index is the value the genre parameter takes for that row, as the usage text
    // says.
    for (std::size_t index = 0; index < names.size(); ++index)
    {
        const auto& genre = genreAt(static_cast<int>(index));
        // Swing is printed with one decimal place.
        std::cout << index << "\t" << genre.name << "\t" << genre.tempo << "\t" << juce::String(genre.swing, 1) << "\t"
                  << elementName(genre.anchor) << "\t" << kitFolderForGenre(genre.name) << "\n";
    }
    return kExitOk;
}
} // namespace garvo::cli
