/*
 * The entry point of the garvo-rhythm command-line tool. It picks a command by the first argument
 * from the kCommands table and passes the remaining arguments, decoded as UTF-8, to that command's
 * run function. --version and --help are answered without starting JUCE. A known command runs
 * inside a scoped JUCE GUI initialiser that lasts until it returns, and its return value becomes
 * the process exit status.
 */
#include "cli/Commands.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <iostream>

namespace garvo::cli
{
// Each is defined in its command's own file and listed in kCommands below.
int runMakeLibrary(const juce::StringArray& args);
int runLibrary(const juce::StringArray& args);
int runMidiCommand(const juce::StringArray& args);
int runWavCommand(const juce::StringArray& args);
int runKitCommand(const juce::StringArray& args);
int runPatternCommand(const juce::StringArray& args);
int runSnapshotCommand(const juce::StringArray& args);
int runBounce(const juce::StringArray& args);
int runGenres(const juce::StringArray& args);
int runPack(const juce::StringArray& args);

namespace
{
// Commands are added here as they are built; each lives in its own file.
constexpr auto kCommands = std::to_array<Command>({
    {"make-library", "synthesise the factory drum library into a folder", runMakeLibrary},
    {"library", "show the drum library that is found and its kits", runLibrary},
    {"midi", "write the pattern as a Standard MIDI File, like \"Export MIDI\" or a lane drag-out", runMidiCommand},
    {"wav", "render the pattern to a WAV file, like \"Export Audio\" or a lane drag-out", runWavCommand},
    {"kit", "write what \"Export Kit\" writes into a folder", runKitCommand},
    {"pack", "write a sample pack: many genres, seeds and lengths as MIDI, WAV and stems", runPack},
    {"genres", "list the thirty genres with their tempo, swing, anchor and kit (--names: names only)", runGenres},
    {"pattern", "print the pattern for the given values as one line of JSON", runPatternCommand},
    {"bounce", "play the pattern through the real processor and write its audio and MIDI", runBounce},
    {"snapshot", "draw the editor offscreen with the given pattern and write it as PNG", runSnapshotCommand},
});

// Commands are listed in table order, which is the order of the help output.
void printUsage(std::ostream& out)
{
    out << "usage: garvo-rhythm <command> [options]\n       garvo-rhythm --version\n\ncommands:\n";
    for (const auto& command : kCommands)
        out << "  " << command.name << "  " << command.synopsis << "\n";
}
} // namespace
} // namespace garvo::cli

int main(int argc, char** argv)
{
    using namespace garvo::cli;
    // No command at all is a usage error; the usage goes to stderr, not stdout.
    if (argc < 2)
    {
        printUsage(std::cerr);
        return kExitUsage;
    }
    const juce::String name(argv[1]);
    if (name == "--version")
    {
        // GARVO_VERSION comes from the project's version in the top-level CMakeLists.txt.
        std::cout << "GARVO RHYTHM " << GARVO_VERSION << "\n";
        return kExitOk;
    }
    // "help" without dashes is accepted too; help on purpose goes to stdout with kExitOk.
    if (name == "--help" || name == "help")
    {
        printUsage(std::cout);
        return kExitOk;
    }
    juce::StringArray args;
    // Arguments after the command name are decoded as UTF-8, so non-ASCII paths and names arrive
    // intact.
    for (int i = 2; i < argc; ++i)
        args.add(juce::String(juce::CharPointer_UTF8(argv[i])));

    // A linear match on the exact name; the initialiser is built only for a known command and torn
    // down when run returns.
    for (const auto& command : kCommands)
        if (name == command.name)
        {
            // Offscreen rendering, fonts and the processor need JUCE's singletons.
            const juce::ScopedJuceInitialiser_GUI juceInitialiser;
            return command.run(args);
        }

    // Any other first argument, including an unknown option, ends up here.
    std::cerr << "garvo-rhythm: unknown command '" << name << "'\n";
    printUsage(std::cerr);
    return kExitUsage;
}
