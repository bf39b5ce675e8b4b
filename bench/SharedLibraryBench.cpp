#include "kit/FactoryLibrary.h"
#include "kit/PadCache.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <unistd.h>

namespace
{
// The factory library in a temporary folder of its own, removed when the benchmarks end.
class TemporaryFactoryLibrary
{
public:
    TemporaryFactoryLibrary() { garvo::factory::writeLibrary(folder, 2); }
    ~TemporaryFactoryLibrary() { folder.deleteRecursively(); }
    TemporaryFactoryLibrary(const TemporaryFactoryLibrary&) = delete;
    TemporaryFactoryLibrary& operator=(const TemporaryFactoryLibrary&) = delete;

    const juce::File& get() const noexcept { return folder; }

private:
    juce::File folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("garvo-bench-shared", "");
};

// Resident memory of the process in megabytes. Freed heap memory is handed back to the system
// first, so the difference of two readings is what was allocated and touched in between, not
// what happened to fit into memory an earlier benchmark freed.
double residentMegabytes()
{
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    long long size = 0;
    long long resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1.0e6;
}

// Two instances of the plug-in in one process, as in a DAW session: the first has loaded the
// library, the second loads it (timed). The counters say how much resident memory the first
// instance's load added, and the most that the second's load and the whole second instance
// (construction and load) added in any iteration.
void BM_SecondInstanceLibraryLoad(benchmark::State& state)
{
    static const TemporaryFactoryLibrary library;
    GarvoRhythmProcessor first;
    const auto beforeFirst = residentMegabytes();
    const auto pads = first.getKit().loadGenreDrumTree(library.get());
    const auto firstLoadAdded = residentMegabytes() - beforeFirst;

    double secondLoadAdded = 0.0;
    double secondInstanceAdded = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto beforeInstance = residentMegabytes();
        auto second = std::make_unique<GarvoRhythmProcessor>();
        const auto beforeLoad = residentMegabytes();
        state.ResumeTiming();

        benchmark::DoNotOptimize(second->getKit().loadGenreDrumTree(library.get()));

        state.PauseTiming();
        const auto afterLoad = residentMegabytes();
        secondLoadAdded = std::max(secondLoadAdded, afterLoad - beforeLoad);
        secondInstanceAdded = std::max(secondInstanceAdded, afterLoad - beforeInstance);
        second.reset();
        state.ResumeTiming();
    }
    state.counters["pads"] = pads;
    state.counters["first_load_MB"] = firstLoadAdded;
    state.counters["second_load_MB"] = secondLoadAdded;
    state.counters["second_instance_MB"] = secondInstanceAdded;
    state.counters["shared_pads"] = static_cast<double>(garvo::PadCache::forProcess().livePadCount());
}
BENCHMARK(BM_SecondInstanceLibraryLoad)->Unit(benchmark::kMillisecond);
} // namespace
