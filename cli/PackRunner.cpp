/*
 * Runs pack items on worker threads and reports progress from the calling thread. Workers claim
 * item indices from a shared atomic counter, store each outcome in that item's own slot, and count
 * finished items under a mutex. The caller waits on a condition variable that wakes when a worker
 * ends or a progress update is due, and prints through ProgressReport. After the workers are
 * joined, the outcomes are summed in item order into PackTotals. ScopedInterruptFlag installs a
 * SIGINT handler that sets a lock-free atomic, and runPack can read that atomic as its stop flag.
 */
#include "cli/PackRunner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>

namespace garvo::cli
{
namespace
{
// A signal handler may only touch a lock-free atomic.
std::atomic<bool> interruptRequested{false};
// Compile-time check that the store in the handler cannot take a lock.
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onInterrupt(int)
{
    interruptRequested.store(true);
}

using Clock = std::chrono::steady_clock;

juce::String timeText(double seconds)
{
    // Negative values clamp to zero and the rest round up: 125.2 s gives "2 min 6 s", and 59.5 s
    // gives "1 min 0 s".
    const auto whole = static_cast<int>(std::ceil(std::max(0.0, seconds)));
    return whole >= 60 ? juce::String(whole / 60) + " min " + juce::String(whole % 60) + " s"
                       : juce::String(whole) + " s";
}

class ProgressReport
{
public:
    ProgressReport(ProgressStyle reportStyle, std::ostream& output, int itemCount)
        : style(reportStyle), out(output), total(itemCount)
    {
    }

    // How long the caller may wait before the next update is due.
    std::chrono::milliseconds interval() const
    {
        // The lines style prints every 2 s, while the bar is redrawn every 100 ms.
        return style == ProgressStyle::lines ? std::chrono::milliseconds(2000) : std::chrono::milliseconds(100);
    }

    void update(int done, double elapsed)
    {
        if (style == ProgressStyle::none)
            return;
        // Example: 30 of 100 items done in 10 s gives 3 items/s and 70 / 3 = 23.3 s, shown as "24
        // s". Before any rate exists the time left is "?".
        const double rate = elapsed > 0.0 ? done / elapsed : 0.0;
        const auto left = rate > 0.0 ? timeText((total - done) / rate) : juce::String("?");
        const auto counts = juce::String(done) + "/" + juce::String(total) + " items, " + juce::String(rate, 1) +
                            " items/s, " + left + " left";
        if (style == ProgressStyle::lines)
        {
            out << "pack: " << counts << "\n" << std::flush;
            return;
        }
        constexpr int width = 30;
        // An empty pack draws a full bar and avoids dividing by zero; 5 of 20 items fills 5 * 30 /
        // 20 = 7 cells.
        const int filled = total > 0 ? done * width / total : width;
        // "\r" redraws over the same line, and the trailing spaces cover characters left by a
        // longer previous line.
        out << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
            << std::string(static_cast<std::size_t>(width - filled), '-') << "] " << counts << "   " << std::flush;
    }

    void finish()
    {
        // Only the bar leaves its line open, so only the bar needs a closing newline.
        if (style == ProgressStyle::bar)
            out << "\n" << std::flush;
    }

private:
    ProgressStyle style;
    std::ostream& out;
    int total;
};
} // namespace

struct ScopedInterruptFlag::Saved
{
    struct sigaction previous
    {
    };
};

ScopedInterruptFlag::ScopedInterruptFlag() : saved(std::make_unique<Saved>())
{
    // Clears any request left over from an earlier instance before the new handler is installed.
    interruptRequested.store(false);
    struct sigaction action
    {
    };
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // The first Ctrl-C asks for a clean stop; the handler then resets, so a second one ends the
    // process at once.
    action.sa_flags = SA_RESETHAND;
    // The handler in place until now is saved so the destructor can put it back.
    sigaction(SIGINT, &action, &saved->previous);
}

ScopedInterruptFlag::~ScopedInterruptFlag()
{
    sigaction(SIGINT, &saved->previous, nullptr);
}

const std::atomic<bool>& ScopedInterruptFlag::flag() const noexcept
{
    return interruptRequested;
}

PackTotals runPack(const std::vector<PackItem>& items, const PackSettings& settings, const juce::File& packFolder,
                   int jobs, const std::atomic<bool>& stop, ProgressStyle style, std::ostream& progress)
{
    const int count = static_cast<int>(items.size());
    // Only the worker that took an item writes its slot; an item never started keeps no outcome.
    std::vector<std::optional<ItemOutcome>> outcomes(items.size());
    std::atomic<int> nextItem{0};
    DecodedKitCache kits;
    std::mutex doneLock;
    std::condition_variable doneChanged;
    int done = 0;
    // At least one worker, and no more workers than items; with no items, the single worker exits
    // at once.
    int workersRunning = std::clamp(jobs, 1, std::max(1, count));

    const auto work = [&]
    {
        for (;;)
        {
            // fetch_add hands each index to exactly one worker. An index taken when stop is raised
            // is not run, so its slot stays empty.
            const int index = nextItem.fetch_add(1);
            if (index >= count || stop.load())
                break;
            const auto slot = static_cast<std::size_t>(index);
            outcomes[slot] = writePackItem(items[slot], settings, packFolder, kits, stop);
            // done is changed under the same mutex the caller waits with, so no notification is
            // missed.
            const std::lock_guard lock(doneLock);
            ++done;
            doneChanged.notify_all();
        }
        const std::lock_guard lock(doneLock);
        --workersRunning;
        doneChanged.notify_all();
    };

    const auto start = Clock::now();
    const auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    ProgressReport report(style, progress, count);
    {
        std::vector<std::jthread> workers;
        // Copied because workersRunning falls as workers exit during the loop.
        const int workerCount = workersRunning;
        for (int w = 0; w < workerCount; ++w)
            workers.emplace_back(work);

        std::unique_lock lock(doneLock);
        // Wakes when a worker ends or when the next progress update is due; the interrupt flag is
        // read by the workers themselves.
        while (workersRunning > 0)
        {
            // The predicate covers spurious wakeups, and the timeout still returns so progress is
            // printed at each interval.
            doneChanged.wait_for(lock, report.interval(), [&] { return workersRunning == 0; });
            const int doneNow = done;
            // The lock is released while printing so workers finishing items are not held up by
            // slow output.
            lock.unlock();
            report.update(doneNow, elapsed());
            lock.lock();
        }
    } // the workers are joined here

    PackTotals totals;
    totals.seconds = elapsed();
    totals.itemComplete.assign(items.size(), false);
    for (std::size_t index = 0; index < outcomes.size(); ++index)
    {
        // An item never started adds nothing and stays marked incomplete.
        if (!outcomes[index])
            continue;
        const auto& outcome = *outcomes[index];
        totals.written += outcome.written;
        totals.unchanged += outcome.unchanged;
        totals.failures.insert(totals.failures.end(), outcome.failures.begin(), outcome.failures.end());
        totals.itemComplete[index] = !outcome.interrupted && outcome.failures.empty();
        totals.interrupted = totals.interrupted || outcome.interrupted;
    }
    // done counts every item whose write returned, including interrupted or failed ones.
    totals.itemsDone = done;
    // A stop that left items unstarted marks the run interrupted even if no running item saw the
    // flag.
    totals.interrupted = totals.interrupted || (stop.load() && done < count);
    report.finish();
    return totals;
}
} // namespace garvo::cli
