/*
 * Settles which drum library the audio commands render with, and reports a missing or wrong one in
 * the same words for every command. libraryForAudio prefers a given folder, then the system
 * search, and otherwise prints each place it searched.
 */
#include "cli/LibraryChoice.h"

#include <iostream>

namespace garvo::cli
{
juce::StringArray searchedPlaces(const DrumTreeSearchPlaces& places)
{
    auto lines = describeDrumTreeSearch(places);
    // Two search places can name the same folder; removing exact duplicates, compared with case,
    // lists each once.
    lines.removeDuplicates(false);
    return lines;
}

std::optional<juce::File> libraryForAudio(const char* command, const juce::File& given, bool allowSilent)
{
    // A given folder is returned here without a check; the shown callers check it with
    // notADrumLibrary while parsing.
    if (given != juce::File())
        return given;
    const auto places = systemDrumTreeSearchPlaces();
    if (auto found = findDrumTreeDir(places); found != juce::File())
        return found;

    std::cerr << "garvo-rhythm " << command << ": no drum library found; looked in:\n";
    for (const auto& place : searchedPlaces(places))
        std::cerr << "  " << place << "\n";
    // Searched places are listed before this branch, so the user sees them whether or not silence
    // is allowed.
    if (allowSilent)
    {
        std::cerr << "garvo-rhythm " << command << ": --allow-silent: the audio is written silent\n";
        // The empty File is a value rather than nullopt, so callers go on and render silence.
        return juce::File();
    }
    std::cerr << "garvo-rhythm " << command
              << ": nothing written; run 'garvo-rhythm make-library', choose one with --library DIR, "
                 "or pass --allow-silent to write silent audio\n";
    return std::nullopt;
}
std::optional<std::string> notADrumLibrary(const juce::File& folder)
{
    if (looksLikeDrumTree(folder))
        return std::nullopt;
    return folder.getFullPathName().toStdString() +
           " is not a drum library: none of its kit folders has a \"Kick\" folder";
}
} // namespace garvo::cli
