#pragma once

#include "cli/PatternOptions.h"
#include "export/ExportActions.h"
#include "export/OfflineRenderer.h"

#include <atomic>
#include <juce_core/juce_core.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// What `garvo-rhythm pack` makes: one item per genre, bar count and seed, each written as
// "<Genre>/<Genre> <tempo> BPM <bars> bars seed <N>" plus an extension (or a folder of stems).
// Items are independent of each other and of the order they run in, so any number of threads
// may each run items from the same plan at once.
namespace garvo::cli
{
struct PackFormats
{
    bool midi = true;
    bool wav = true;
    bool stems = false;

    bool needsAudio() const noexcept { return wav || stems; }
};

// Everything an item is built from apart from its genre, bars and seed.
struct PackSettings
{
    std::vector<int> genreIndices; // display order positions, in the order given
    std::vector<int> bars;         // 1 to 8, in the order given
    std::vector<int> seeds;        // 1 to 999999, in the order given
    PatternOptions pattern;        // density, swing, looseness and re-rolls shared by every item
    PackFormats formats;
    RenderMode mode = RenderMode::oneShot;
    juce::File library; // the drum library every render loads; empty renders silence
};

struct PackItem
{
    GenerationSettings settings; // this item's genre, bars and seed on top of the shared values
    RegeneratedPattern built;    // the pattern, generated and shaped when the plan is made
    juce::String genreName;
    juce::String baseName; // "<Genre> <tempo> BPM <bars> bars seed <N>"
};

// The items in genre, then bars, then seed order (the order of pack.csv). Any thread; the
// functions below that take no cache or flag are pure, and any thread may call them too.
std::vector<PackItem> planPack(const PackSettings& settings);

// The tempo as names and pack.csv show it: "124", or "93.5" for a fractional tempo.
juce::String tempoText(double tempo);

// Paths of an item's outputs relative to the pack folder; empty for a format not written.
struct ItemPaths
{
    juce::String midi, wav, stems;
};
ItemPaths relativePathsOf(const PackItem& item, const PackFormats& formats);

// pack.csv: a header, then one row per item: genre, tempo, bars, seed, the shared settings and
// the relative paths. Fields with a comma, a quote or a line break are quoted.
std::string packCsv(const std::vector<PackItem>& items, const PackSettings& settings);

struct ItemOutcome
{
    int written = 0;   // files written
    int unchanged = 0; // files already there with exactly the bytes the item would write
    std::vector<WriteFailure> failures;
    bool interrupted = false; // `stop` was raised before every file of the item was done
};

// The decoded kits of a pack by kit folder: each is decoded once and shared by every item that
// plays it. Any thread.
class DecodedKitCache
{
public:
    std::shared_ptr<const KitLibrary> kitFor(const Pattern& pattern, const KitSnapshot& sound);

private:
    std::mutex lock;
    std::map<juce::String, std::shared_ptr<const KitLibrary>> kits;
};

// Writes one item's files into `packFolder`. An existing file with identical bytes is left as it
// is (a re-run resumes an interrupted pack); every other file is replaced atomically. `stop` is
// checked before each file. Any thread may call this.
ItemOutcome writePackItem(const PackItem& item, const PackSettings& settings, const juce::File& packFolder,
                          DecodedKitCache& kits, const std::atomic<bool>& stop);
} // namespace garvo::cli
