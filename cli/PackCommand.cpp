/*
 * Runs the pack command, which writes every combination of the chosen genres, bar counts and seeds
 * as MIDI, WAV and stem files. parseRequest reads the pack's own options itself and collects the
 * rest for the shared pattern parser, then fills defaults and bounds the item count. runPack
 * settles on a library when audio is wanted, creates the folder, tunes the allocator and hands the
 * planned items to the pack runner. Afterwards it writes pack.csv for complete items unless the
 * run was interrupted, and exits with a usage, failure, interrupted or ok status.
 */
#include "cli/CommandOptions.h"
#include "cli/Commands.h"
#include "cli/LibraryChoice.h"
#include "cli/PackRunner.h"
#include "plugin/ParameterTable.h"
#include "rhythm/GenreDNA.h"

#include <algorithm>
#include <iostream>
#include <malloc.h>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace garvo::cli
{
namespace
{
// Seed and bar ranges come from the plugin's parameter table, so the command accepts the same
// ranges as the parameters.
constexpr const auto& kSeedRow = parameters::row(paramId::seed);
constexpr const auto& kBarsRow = parameters::row(paramId::bars);
// The limits are truncated to int because seeds are whole numbers.
constexpr int kMinSeed = static_cast<int>(kSeedRow.minimum);
constexpr int kMaxSeed = static_cast<int>(kSeedRow.maximum);

// "1 to 999999", from the parameter table.
std::string wholeRange(const parameters::Parameter& row)
{
    return std::to_string(static_cast<int>(row.minimum)) + " to " + std::to_string(static_cast<int>(row.maximum));
}

// Built at run time because the seed and bar ranges and defaults come from the parameter table.
std::string usage()
{
    return std::string(
               "usage: garvo-rhythm pack --out DIR [--genre NAME|all]... [--seeds LIST] [--bars B]...\n"
               "         [--density D] [--swing S] [--looseness L] [--reroll ELEMENT=N]...\n"
               "         [--formats mid,wav,stems] [--loop] [--jobs N] [--library DIR] [--allow-silent] [--quiet]\n"
               "Writes one item per genre, bar count and seed into DIR:\n"
               "  DIR/<Genre>/<Genre> <tempo> BPM <bars> bars seed <N>.mid and .wav, and a folder of that name\n"
               "  with one WAV per lane for stems; DIR/pack.csv lists every item with its settings and paths.\n"
               "Files already there with the same bytes are kept, so running the same command again finishes\n"
               "an interrupted pack. The same command writes the same bytes whatever --jobs is.\n"
               "  --genre NAME      a genre of 'garvo-rhythm genres', or all (repeatable; default Amapiano)\n"
               "  --seeds LIST      seeds ") +
           wholeRange(kSeedRow) + ": N, A-B, or a comma-separated list of both (default " +
           std::to_string(static_cast<int>(kSeedRow.defaultValue)) +
           ")\n"
           "  --seed N          the same as --seeds N\n"
           "  --bars B          " +
           wholeRange(kBarsRow) + " (repeatable; default " + std::to_string(static_cast<int>(kBarsRow.defaultValue)) +
           ")\n"
           "  --density, --swing, --looseness, --reroll   as for 'garvo-rhythm pattern', for every item\n"
           "  --formats LIST    any of mid, wav, stems, comma-separated (default mid,wav)\n"
           "  --loop            the audio as loops: one loop long, tails wrapped to the start, loop points\n"
           "  --jobs N          items rendered side by side, 1 to 256 (default: every core)\n"
           "  --library DIR     the drum library to use instead of searching for it\n"
           "  --allow-silent    without a drum library, write silent audio instead of failing\n"
           "  --quiet           no progress and no summary on stderr\n";
}

constexpr int kExitInterrupted = 130; // the shell's status for a program ended by Ctrl-C
// Caps both the seeds of one list and the product of genres, bar counts and seeds.
constexpr std::size_t kMaxItems = 100000;

// Returns kExitUsage, so callers can print and return another value in one statement, as in
// "return usageError(...), false;".
int usageError(const juce::String& message)
{
    std::cerr << "garvo-rhythm pack: " << message << "\n(see garvo-rhythm pack --help)\n";
    return kExitUsage;
}

// Keeps the first of repeated values, in the order given: an item is written once.
void dropRepeats(std::vector<int>& values)
{
    std::set<int> seen;
    // set::insert reports false for a value already seen, so [3, 1, 3] becomes [3, 1].
    std::erase_if(values, [&](int value) { return !seen.insert(value).second; });
}

// One value through the shared pattern-option parser, so --genre and --bars are checked and
// explained exactly as every other command checks them.
std::optional<GenerationSettings> readSharedOption(const juce::String& option, const juce::String& value)
{
    // A two-word list makes the shared parser check just this one option; callers read only the
    // field that option sets.
    const auto parsed = parsePatternOptions({option, value}, "pack", std::cerr);
    if (!parsed)
        return std::nullopt;
    return parsed->options.settings;
}

bool readSeeds(const juce::String& list, std::vector<int>& seeds)
{
    for (const auto& part : juce::StringArray::fromTokens(list, ",", ""))
    {
        // Searching from index 1 means a leading '-' never counts as the range dash, so "-5" is
        // read as one number.
        const int dash = part.indexOfChar(1, '-');
        const auto first = parseInteger((dash > 0 ? part.substring(0, dash) : part).toStdString());
        const auto last = dash > 0 ? parseInteger(part.substring(dash + 1).toStdString()) : first;
        // "10-3" fails because the first seed is above the last, and a range reaching past either
        // limit fails too.
        if (!first || !last || *first < kMinSeed || *last > kMaxSeed || *first > *last)
        {
            usageError(juce::String("--seeds takes seeds from ") + wholeRange(kSeedRow) +
                       " as N, A-B (A <= B) or a comma-separated list (got '" + list + "')");
            return false;
        }
        // Checked before expanding: last - first is one less than the range's size, so with no
        // seeds yet "1-100000" passes (99999) and "1-100001" fails (100000).
        if (seeds.size() + static_cast<std::size_t>(*last - *first) >= kMaxItems)
            return usageError("--seeds: more than " + juce::String(static_cast<int>(kMaxItems)) + " seeds"), false;
        for (int seed = *first; seed <= *last; ++seed)
            seeds.push_back(seed);
    }
    return true;
}

bool readFormats(const juce::String& list, PackFormats& formats)
{
    // The list replaces the default rather than adding to it: "--formats wav" alone turns MIDI
    // off, and a repeated --formats keeps only the last.
    formats = {false, false, false};
    const auto parts = juce::StringArray::fromTokens(list, ",", "");
    for (const auto& part : parts)
    {
        if (part == "mid" || part == "midi")
            formats.midi = true;
        else if (part == "wav")
            formats.wav = true;
        else if (part == "stems")
            formats.stems = true;
        else
            return usageError("--formats takes mid, wav and stems, comma-separated (got '" + list + "')"), false;
    }
    // A list with no parts prints a usage error and returns false; otherwise true.
    return !parts.isEmpty() || (usageError("--formats needs at least one format"), false);
}

struct PackRequest
{
    PackSettings settings;
    juce::File out;
    juce::File givenLibrary;
    // Replaced in parseRequest by the core count unless --jobs is given.
    int jobs = 1;
    bool allowSilent = false;
    bool quiet = false;
};

// Returns nothing after printing a usage error.
std::optional<PackRequest> parseRequest(const juce::StringArray& args)
{
    PackRequest request;
    // hardware_concurrency may report 0; max keeps the default at one job or more.
    request.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    juce::StringArray shared; // density, swing, looseness and re-rolls: the shared parser reads them
    bool outGiven = false;
    for (int index = 0; index < args.size(); ++index)
    {
        const auto& option = args[index];
        if (option == "--loop" || option == "--allow-silent" || option == "--quiet")
        {
            // The three flags take no value; for the other two the conditional picks which member
            // is set to true.
            if (option == "--loop")
                request.settings.mode = RenderMode::loop;
            else
                (option == "--quiet" ? request.quiet : request.allowSilent) = true;
            continue;
        }
        const bool ours = option == "--out" || option == "--genre" || option == "--seeds" || option == "--seed" ||
                          option == "--bars" || option == "--formats" || option == "--jobs" || option == "--library";
        if (!ours)
        {
            // These two are refused outright because a pack names its files by genre and seed.
            if (option == "--morph" || option == "--pattern")
                return usageError(option + " is not available: a pack's files are named by genre and seed"),
                       std::nullopt;
            // Anything not the pack's own is kept for the shared parser, which runs once after the
            // loop and reports what it does not know.
            shared.add(option);
            continue;
        }
        if (index + 1 >= args.size())
            return usageError(option + " needs a value"), std::nullopt;
        const auto& value = args[++index];
        // From here value is the option's argument; "--genre all", in any case, appends every
        // genre index in order, and repeats with named genres are dropped later.
        auto& settings = request.settings;
        if (option == "--out")
        {
            if (value.isEmpty())
                return usageError("--out needs a folder"), std::nullopt;
            request.out = fileFromArgument(value);
            outGiven = true;
        }
        else if (option == "--genre" && value.equalsIgnoreCase("all"))
            for (int genre = 0; genre < static_cast<int>(genreNames().size()); ++genre)
                settings.genreIndices.push_back(genre);
        else if (option == "--genre" || option == "--bars")
        {
            // --genre and --bars may repeat, each adding one value, and are checked exactly as the
            // pattern command checks them.
            const auto read = readSharedOption(option, value);
            if (!read)
                return std::nullopt;
            if (option == "--genre")
                settings.genreIndices.push_back(read->genreIndex);
            else
                settings.bars.push_back(read->bars);
        }
        else if (option == "--seeds" || option == "--seed")
        {
            // --seed and --seeds both append, so "--seed 3 --seeds 5-6" gives 3, 5 and 6.
            if (!readSeeds(value, settings.seeds))
                return std::nullopt;
        }
        else if (option == "--formats")
        {
            if (!readFormats(value, settings.formats))
                return std::nullopt;
        }
        else if (option == "--jobs")
        {
            const auto jobs = parseInteger(value.toStdString());
            if (!jobs || *jobs < 1 || *jobs > 256)
                return usageError("--jobs must be a whole number from 1 to 256 (got '" + value + "')"), std::nullopt;
            request.jobs = *jobs;
        }
        else
        {
            // The only option left in this chain is --library, checked now so a wrong folder is a
            // usage error.
            request.givenLibrary = fileFromArgument(value);
            if (const auto problem = notADrumLibrary(request.givenLibrary))
                return usageError(*problem), std::nullopt;
        }
    }
    if (!outGiven)
        return usageError("--out is required"), std::nullopt;
    // Because this runs after the loop, errors in the pack's own options are reported before
    // errors in the shared ones, whatever order they were typed in.
    const auto parsed = parsePatternOptions(shared, "pack", std::cerr);
    if (!parsed)
        return std::nullopt;
    if (!parsed->remaining.isEmpty())
        return usageError("unknown option '" + parsed->remaining[0] + "'"), std::nullopt;

    auto& settings = request.settings;
    settings.pattern = parsed->options;
    // Repeats are dropped before defaults and the limit, so "--seeds 1,1" is one item.
    dropRepeats(settings.genreIndices);
    dropRepeats(settings.bars);
    dropRepeats(settings.seeds);
    // Each empty list falls back to the value of a fresh GenerationSettings.
    const GenerationSettings defaults;
    if (settings.genreIndices.empty())
        settings.genreIndices.push_back(defaults.genreIndex);
    if (settings.bars.empty())
        settings.bars.push_back(defaults.bars);
    if (settings.seeds.empty())
        settings.seeds.push_back(defaults.seed);
    // The product is taken after deduplication; for example 3 genres, 4 bar counts and 10000 seeds
    // make 120000 items and fail.
    if (settings.genreIndices.size() * settings.bars.size() * settings.seeds.size() > kMaxItems)
        return usageError("more than " + juce::String(static_cast<int>(kMaxItems)) + " items in one pack"),
               std::nullopt;
    return request;
}

void reportSummary(const PackTotals& totals, std::size_t items, const juce::File& out)
{
    std::cerr << "pack: " << totals.itemsDone << " of " << items << " items, " << totals.written << " files written, "
              << totals.unchanged << " unchanged, " << totals.failures.size() << " failed, in "
              << juce::String(totals.seconds, 1) << " s: " << out.getFullPathName() << "\n";
}
} // namespace

int runPack(const juce::StringArray& args)
{
    // Help anywhere in the arguments wins, even over invalid options.
    if (args.contains("--help") || args.contains("-h"))
    {
        std::cout << usage();
        return kExitOk;
    }
    auto request = parseRequest(args);
    if (!request)
        return kExitUsage;
    auto& settings = request->settings;
    // A MIDI-only pack never looks for a library, so it runs without one.
    if (settings.formats.needsAudio())
    {
        const auto library = libraryForAudio("pack", request->givenLibrary, request->allowSilent);
        if (!library)
            return kExitFailure;
        settings.library = *library;
    }
    // The result only supplies the error text; success is judged by whether the folder exists
    // afterwards.
    const auto created = request->out.createDirectory();
    if (!request->out.isDirectory())
    {
        std::cerr << "garvo-rhythm pack: could not create " << request->out.getFullPathName() << ": "
                  << created.getErrorMessage() << "\n";
        return kExitFailure;
    }

    // Every item allocates and frees a few megabytes of render buffers and decoded samples. By
    // default glibc hands blocks that large back to the system at once, so each item would
    // fault fresh zeroed pages in again (a quarter of a pack's time); kept in the heap, the next
    // item reuses them.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);

    const auto items = planPack(settings);
    // stderr on a terminal gets a progress bar, a redirected stderr gets plain lines, and --quiet
    // gets neither.
    const auto style = request->quiet                 ? ProgressStyle::none
                       : ::isatty(STDERR_FILENO) != 0 ? ProgressStyle::bar
                                                      : ProgressStyle::lines;
    PackTotals totals;
    {
        // The block limits the ScopedInterruptFlag's lifetime to the runner's call.
        const ScopedInterruptFlag interrupt;
        // This runPack is the pack runner's overload taking the planned items, not this function
        // calling itself.
        totals = runPack(items, settings, request->out, request->jobs, interrupt.flag(), style, std::cerr);
    }
    for (const auto& failure : totals.failures)
        std::cerr << "garvo-rhythm pack: could not write " << failure.file.getFullPathName() << ": " << failure.reason
                  << "\n";
    // An interrupted run prints no summary and returns before the csv is written.
    if (totals.interrupted)
    {
        // pack.csv describes a whole pack: an interrupted one gets it when a re-run completes it.
        std::cerr << "garvo-rhythm pack: interrupted after " << totals.itemsDone << " of " << items.size()
                  << " items; every file written is complete, and the same command finishes the pack\n";
        return kExitInterrupted;
    }

    // The csv lists the items whose files are all in place; a failed item is left out.
    std::vector<PackItem> complete;
    // itemComplete is indexed like items, so the csv keeps the plan's order.
    for (std::size_t index = 0; index < items.size(); ++index)
        if (totals.itemComplete[index])
            complete.push_back(items[index]);
    const auto csv = packCsv(complete, settings);
    const auto csvFile = request->out.getChildFile("pack.csv");
    // The csv is written atomically like the items, and a failure here also makes the exit status
    // a failure.
    if (auto failure = writeFileAtomically(csvFile, {csv.begin(), csv.end()}))
    {
        std::cerr << "garvo-rhythm pack: could not write " << failure->file.getFullPathName() << ": " << failure->reason
                  << "\n";
        totals.failures.push_back(*failure);
    }
    if (!request->quiet)
        reportSummary(totals, items.size(), request->out);
    return totals.failures.empty() ? kExitOk : kExitFailure;
}
} // namespace garvo::cli
