#pragma once

#include "cli/PackPlan.h"

#include <atomic>
#include <iosfwd>
#include <vector>

namespace garvo::cli
{
enum class ProgressStyle
{
    none,  // --quiet
    bar,   // stderr is a terminal: one line redrawn in place
    lines, // anything else: a plain line now and then
};

struct PackTotals
{
    int itemsDone = 0; // items finished, failed or not
    int written = 0;
    int unchanged = 0;
    std::vector<WriteFailure> failures; // in item order
    std::vector<bool> itemComplete;     // per item: every file of it is on disk as it should be
    bool interrupted = false;
    double seconds = 0.0;
};

// Raises `flag` on SIGINT while it lives, and puts the previous handler back when it goes. A
// second Ctrl-C ends the process at once. Create it on the main thread, one at a time.
class ScopedInterruptFlag
{
public:
    ScopedInterruptFlag();
    ~ScopedInterruptFlag();
    ScopedInterruptFlag(const ScopedInterruptFlag&) = delete;
    ScopedInterruptFlag& operator=(const ScopedInterruptFlag&) = delete;

    const std::atomic<bool>& flag() const noexcept;

private:
    struct Saved;
    std::unique_ptr<Saved> saved;
};

// Runs every item on `jobs` worker threads, each taking the next item not yet started, and
// reports progress to `progress` in `style` from the calling thread. Once `stop` is raised no
// item starts and running ones stop before their next file; files already written stay, and
// no partial file is left. Call from one thread; it returns when every worker has finished.
PackTotals runPack(const std::vector<PackItem>& items, const PackSettings& settings, const juce::File& packFolder,
                   int jobs, const std::atomic<bool>& stop, ProgressStyle style, std::ostream& progress);
} // namespace garvo::cli
