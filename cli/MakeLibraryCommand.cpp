/*
 * Runs make-library, which synthesises the factory drum library into the folder given by --out, on
 * up to four threads, and reports how many files it wrote.
 */
#include "cli/CommandOptions.h"
#include "cli/Commands.h"
#include "cli/SingleOptionArgs.h"
#include "kit/FactoryLibrary.h"

#include <algorithm>
#include <iostream>
#include <thread>

namespace garvo::cli
{
namespace
{
constexpr const char* kUsage = "usage: garvo-rhythm make-library --out DIR\n"
                               "  Synthesises the factory drum library (12 kits, 360 WAV files) into DIR.\n";
}

int runMakeLibrary(const juce::StringArray& args)
{
    const auto parsed = readSingleOption(args, "make-library", "--out", kUsage);
    if (parsed.exitStatus)
        return *parsed.exitStatus;
    // An absent --out and an empty one end up the same here and are both usage errors.
    const auto outPath = parsed.value.value_or(juce::String());
    if (outPath.isEmpty())
    {
        std::cerr << "garvo-rhythm make-library: --out DIR is required\n" << kUsage;
        return kExitUsage;
    }

    const auto root = fileFromArgument(outPath);
    // Only an existing file is refused; an existing folder is written into.
    if (root.existsAsFile())
    {
        std::cerr << "garvo-rhythm make-library: " << root.getFullPathName() << " is a file, not a folder\n";
        return kExitFailure;
    }
    // hardware_concurrency may report 0; the clamp makes that 1 and caps larger machines at 4
    // threads.
    const auto threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    const auto result = factory::writeLibrary(root, threads);
    // A non-empty error is a failure, and then the file count is not printed.
    if (result.error.isNotEmpty())
    {
        std::cerr << "garvo-rhythm make-library: " << result.error << "\n";
        return kExitFailure;
    }
    std::cout << "wrote " << result.filesWritten << " files to " << root.getFullPathName() << "\n";
    return kExitOk;
}
} // namespace garvo::cli
