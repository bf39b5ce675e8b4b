/*
 * Runs the library command: it takes the --library folder or finds the one the app would load,
 * loads it into a KitSampler, and prints each kit with its pad count per element folder. The
 * search is the same one the export commands use, so it shows what they would render with.
 */
#include "cli/CommandOptions.h"
#include "cli/Commands.h"
#include "cli/LibraryChoice.h"
#include "cli/SingleOptionArgs.h"
#include "kit/DrumLibrary.h"
#include "kit/KitSampler.h"

#include <iostream>

namespace garvo::cli
{
namespace
{
constexpr const char* kUsage = "usage: garvo-rhythm library [--library DIR]\n"
                               "  Shows the drum library the app would load (or DIR) and the pads of every kit.\n";

void printKits(const KitLibrary& library)
{
    // kitNames and kits share an index; each kit holds one row of pads per element.
    for (std::size_t k = 0; k < library.kits.size(); ++k)
    {
        std::cout << library.kitNames[k];
        const char* separator = ": ";
        for (const auto element : kElementsWithFolders)
        {
            const auto& row = library.kits[k][static_cast<std::size_t>(elementIndex(element))];
            // Empty slots hold null PadPtrs, so the count is of pads that loaded.
            const auto pads = std::count_if(row.begin(), row.end(), [](const PadPtr& pad) { return pad != nullptr; });
            // The first entry follows ": " and the rest ", ", giving a line such as "Kit: Kick 5,
            // Snare 5".
            std::cout << separator << drumTreeFolderForElement(element) << " " << pads;
            separator = ", ";
        }
        std::cout << "\n";
    }
}
} // namespace

int runLibrary(const juce::StringArray& args)
{
    const auto parsed = readSingleOption(args, "library", "--library", kUsage);
    if (parsed.exitStatus)
        return *parsed.exitStatus;
    // A --library folder is not checked with notADrumLibrary here; a folder with no usable kit is
    // caught after loading.
    const auto given = parsed.value ? fileFromArgument(*parsed.value) : juce::File();

    const auto places = systemDrumTreeSearchPlaces();
    // A given folder wins; only without one does the search run.
    const auto root = given != juce::File() ? given : findDrumTreeDir(places);
    if (root == juce::File())
    {
        std::cerr << "garvo-rhythm library: no drum library found; looked in:\n";
        for (const auto& place : searchedPlaces(places))
            std::cerr << "  " << place << "\n";
        return kExitFailure;
    }

    KitSampler kit;
    // pads is the number of pads loaded across all kits, printed in the summary line.
    const auto pads = kit.loadGenreDrumTree(root);
    std::cout << "library: " << root.getFullPathName() << (given != juce::File() ? " (given)" : " (found)") << "\n";
    // A folder that loads no kit is a failure, reported after the library line has already been
    // printed.
    if (!kit.hasKits())
    {
        std::cerr << "garvo-rhythm library: no kit folder with readable samples in it\n";
        return kExitFailure;
    }
    std::cout << kit.library()->kits.size() << " kits, " << pads << " pads, in load order:\n";
    printKits(*kit.library());
    return kExitOk;
}
} // namespace garvo::cli
