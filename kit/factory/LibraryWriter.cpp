/*
 * Writes the whole factory library under root. It first creates every folder on one thread, so the
 * workers only write files. The sounds are then dealt round-robin to between 1 and 16 workers, the
 * calling thread being worker 0. Each worker keeps its own count and error slot, so nothing is
 * shared until the threads are joined and the results merged.
 */
#include "kit/FactoryLibrary.h"

#include <algorithm>
#include <numeric>
#include <thread>

namespace garvo::factory
{
WriteResult writeLibrary(const juce::File& root, int numThreads)
{
    const auto sounds = allSounds();
    for (const auto& sound : sounds)
    {
        const auto folder = root.getChildFile(relativePathOf(sound)).getParentDirectory();
        // The first folder that cannot be made stops everything before any file is written.
        if (!folder.isDirectory() && !folder.createDirectory().wasOk())
            return {0, "cannot create the folder " + folder.getFullPathName()};
    }

    // Each worker takes every n-th sound; the sounds do not depend on each other, so the result
    // is the same whatever the number of threads.
    const auto workerCount = static_cast<std::size_t>(std::clamp(numThreads, 1, 16));
    // 0 or fewer threads gives one worker, and 32 gives 16.
    std::vector<int> written(workerCount, 0);
    std::vector<juce::String> errors(workerCount);
    const auto work = [&](std::size_t worker)
    {
        for (auto index = worker; index < sounds.size(); index += workerCount)
        {
            const auto file = root.getChildFile(relativePathOf(sounds[index]));
            const auto bytes = encodeWav(synthesize(sounds[index]));
            // A failed write stops only this worker. The others go on, so a failed result can
            // still report files written.
            if (!file.replaceWithData(bytes.data(), bytes.size()))
            {
                errors[worker] = "cannot write " + file.getFullPathName();
                return;
            }
            ++written[worker];
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t worker = 1; worker < workerCount; ++worker)
        helpers.emplace_back(work, worker);
    work(0);
    for (auto& helper : helpers)
        helper.join();

    WriteResult result;
    result.filesWritten = std::accumulate(written.begin(), written.end(), 0);
    // When several workers fail, the error kept is that of the highest worker index.
    for (const auto& error : errors)
        if (error.isNotEmpty())
            result.error = error;
    return result;
}
} // namespace garvo::factory
