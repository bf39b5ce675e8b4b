/*
 * Turns pack settings into a list of items and writes each item's files. planPack crosses every
 * genre, bar count and seed, builds and shapes each pattern at once, and names the item from the
 * pattern's tempo. relativePathsOf derives every output path from that name, and both packCsv and
 * writePackItem use it, so the CSV rows and the files on disk agree. writePackItem creates the
 * genre folder, then writes the MIDI file, the full WAV and one WAV per lane with hits, checking
 * the stop flag before each file. Decoded kits come from a DecodedKitCache shared by all items,
 * and a file already holding the same bytes is kept.
 */
#include "cli/PackPlan.h"

#include "export/MidiFileWriter.h"
#include "kit/KitSampler.h"
#include "rhythm/GenreDNA.h"
#include "rhythm/GrooveShape.h"

#include <cmath>
#include <memory>
#include <sstream>

namespace garvo::cli
{
namespace
{
juce::String utf8(const std::string& text)
{
    // Genre names arrive as UTF-8 std::string, so they are decoded explicitly rather than read as
    // plain chars.
    return juce::String(juce::CharPointer_UTF8(text.c_str()));
}

juce::String numberText(double value)
{
    // Two decimals at most, without trailing zeros: 0.6, 54, 0.35.
    auto text = juce::String(value, 2);
    // The guard keeps trailing zeros of a whole number without a point from being stripped. With a
    // point, 54.00 loses its zeros to "54.", then the point to "54"; 0.60 becomes "0.6".
    if (text.containsChar('.'))
        text = text.trimCharactersAtEnd("0").trimCharactersAtEnd(".");
    return text;
}

std::string csvField(const juce::String& text)
{
    const auto raw = text.toStdString();
    // Fields without a comma, quote, CR or LF pass through unquoted.
    if (raw.find_first_of(",\"\r\n") == std::string::npos)
        return raw;
    std::string quoted = "\"";
    for (const char c : raw)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// The re-rolls as "Kick=2;Snare=1", in element order; empty without any.
juce::String rerollText(const GrooveShape& shape)
{
    juce::StringArray parts;
    // Walking the indices fixes the element order, and lanes with zero re-rolls are left out.
    for (int index = 0; index < kNumElements; ++index)
    {
        const auto element = elementFromIndex(index);
        if (const int count = shape.lane(element).rerolls; count > 0)
            parts.add(juce::String(elementName(element)) + "=" + juce::String(count));
    }
    return parts.joinIntoString(";");
}

std::vector<unsigned char> contentsOf(const juce::File& file)
{
    juce::MemoryBlock block;
    // A missing or unreadable file yields an empty vector, which never equals the non-empty bytes
    // writeOrKeep compares it with, so the file gets written.
    if (!file.existsAsFile() || !file.loadFileAsData(block))
        return {};
    const auto* data = static_cast<const unsigned char*>(block.getData());
    return {data, data + block.getSize()};
}

// Writes `bytes` unless the file already holds exactly them.
void writeOrKeep(ItemOutcome& outcome, const juce::File& target, const std::vector<unsigned char>& bytes)
{
    // Empty bytes mean encoding produced nothing; this counts as a failure instead of leaving an
    // empty file behind.
    if (bytes.empty())
    {
        outcome.failures.push_back({target, "nothing could be encoded"});
        return;
    }
    // The size check comes first so a file of a different size is never read in full.
    if (target.getSize() == static_cast<juce::int64>(bytes.size()) && contentsOf(target) == bytes)
    {
        ++outcome.unchanged;
        return;
    }
    if (auto failure = writeFileAtomically(target, bytes, WriteSync::leaveToSystem))
        outcome.failures.push_back(std::move(*failure));
    else
        ++outcome.written;
}

bool makeFolder(ItemOutcome& outcome, const juce::File& folder)
{
    // An existing folder counts as success whatever createDirectory reports, because the result is
    // judged by isDirectory.
    const auto created = folder.createDirectory();
    if (folder.isDirectory())
        return true;
    outcome.failures.push_back(
        {folder, created.failed() ? created.getErrorMessage() : juce::String("the folder could not be created")});
    return false;
}
} // namespace

juce::String tempoText(double tempo)
{
    return numberText(tempo);
}

std::vector<PackItem> planPack(const PackSettings& settings)
{
    const auto names = genreNames();
    std::vector<PackItem> items;
    // The reserve covers exactly one item per genre, bar count and seed combination.
    items.reserve(settings.genreIndices.size() * settings.bars.size() * settings.seeds.size());
    // Genre outermost, then bars, then seed: this nesting is the row order of pack.csv.
    for (const int genre : settings.genreIndices)
        for (const int bars : settings.bars)
            for (const int seed : settings.seeds)
            {
                PackItem item;
                item.settings = settings.pattern.settings;
                item.settings.genreIndex = genre;
                item.settings.bars = bars;
                item.settings.seed = seed;
                // The pattern is built here, at plan time, because the item's name needs the built
                // pattern's tempo.
                item.built = buildShapedPattern(item.settings, {}, settings.pattern.shape);
                // at() throws std::out_of_range for a genre index outside the list of names.
                item.genreName = utf8(names.at(static_cast<std::size_t>(genre)));
                // For a tempo of 93.5, 4 bars and seed 12 this gives "<genre> 93.5 BPM 4 bars seed
                // 12".
                item.baseName = item.genreName + " " + tempoText(item.built.pattern.tempo) + " BPM " +
                                juce::String(bars) + " bars seed " + juce::String(seed);
                items.push_back(std::move(item));
            }
    return items;
}

ItemPaths relativePathsOf(const PackItem& item, const PackFormats& formats)
{
    // The stems entry has no extension because it names a folder that holds one WAV per lane.
    const auto stem = item.genreName + "/" + item.baseName;
    return {formats.midi ? stem + ".mid" : juce::String(), formats.wav ? stem + ".wav" : juce::String(),
            formats.stems ? stem : juce::String()};
}

std::string packCsv(const std::vector<PackItem>& items, const PackSettings& settings)
{
    std::ostringstream csv;
    csv << "genre,tempo,bars,seed,density,swing,looseness,reroll,loop,midi,wav,stems\n";
    const auto& shared = settings.pattern.settings;
    // The re-rolls and the loop flag are the same for every row, so they are worked out once.
    const auto rerolls = csvField(rerollText(settings.pattern.shape));
    const char* loop = settings.mode == RenderMode::loop ? "yes" : "no";
    for (const auto& item : items)
    {
        const auto paths = relativePathsOf(item, settings.formats);
        // Tempo, bars and seed come from each item; density, swing and looseness are the shared
        // values.
        csv << csvField(item.genreName) << "," << tempoText(item.built.pattern.tempo) << "," << item.settings.bars
            << "," << item.settings.seed << "," << numberText(shared.density) << "," << numberText(shared.swing) << ","
            << numberText(shared.looseness) << "," << rerolls << "," << loop << "," << csvField(paths.midi) << ","
            << csvField(paths.wav) << "," << csvField(paths.stems) << "\n";
    }
    return csv.str();
}

std::shared_ptr<const KitLibrary> DecodedKitCache::kitFor(const Pattern& pattern, const KitSnapshot& sound)
{
    {
        const std::lock_guard guard(lock);
        // Fast path: a kit already in the map is returned without decoding.
        if (const auto found = kits.find(sound.kitFolder); found != kits.end())
            return found->second;
    }
    // Decoded outside the lock so other kits go on meanwhile; two threads decoding the same kit
    // at once get the same sounds, and the first one stays.
    auto decoded = decodeRenderKit(pattern, sound);
    const std::lock_guard guard(lock);
    // try_emplace leaves an entry another thread inserted meanwhile and returns that one, so every
    // caller ends up with the same shared kit and a second decoding is dropped.
    return kits.try_emplace(sound.kitFolder, std::move(decoded)).first->second;
}

ItemOutcome writePackItem(const PackItem& item, const PackSettings& settings, const juce::File& packFolder,
                          DecodedKitCache& kits, const std::atomic<bool>& stop)
{
    ItemOutcome outcome;
    const auto paths = relativePathsOf(item, settings.formats);
    const auto& pattern = item.built.pattern;
    // If the genre folder is missing, no file can be written, so the item ends with only that
    // failure.
    if (!makeFolder(outcome, packFolder.getChildFile(item.genreName)))
        return outcome;

    // The lambda both records and returns the flag, so outcome.interrupted holds the result of the
    // last check.
    const auto interrupted = [&] { return outcome.interrupted = stop.load(std::memory_order_relaxed); };
    if (settings.formats.midi)
    {
        if (interrupted())
            return outcome;
        writeOrKeep(outcome, packFolder.getChildFile(paths.midi), fullKitMidiBytes(pattern));
    }
    // A MIDI-only pack returns here and never decodes a kit.
    if (!settings.formats.needsAudio())
        return outcome;

    // One private kit for every render of the item, playing the genre's kit as the pack decoded
    // it once. Each render starts with every voice silent, so it sounds as a fresh kit would.
    KitSnapshot sound;
    sound.libraryRoot = settings.library;
    sound.kitFolder = kitFolderForGenre(item.built.kitGenre);
    const auto kit = std::make_unique<KitSampler>();
    // With an empty library path, no kit is fetched or prepared, and renders use the sampler as it
    // was constructed.
    if (settings.library != juce::File())
    {
        sound.decodedKit = kits.kitFor(pattern, sound);
        prepareRenderKit(*kit, pattern, sound);
    }
    // One buffer is reused by the full render and by every stem render.
    juce::AudioBuffer<float> buffer;

    if (settings.formats.wav)
    {
        if (interrupted())
            return outcome;
        renderPatternWithKit(pattern, *kit, buffer, nullptr, settings.mode);
        writeOrKeep(outcome, packFolder.getChildFile(paths.wav), renderToWavBytes(buffer, pattern, settings.mode));
    }
    if (settings.formats.stems)
    {
        const auto folder = packFolder.getChildFile(paths.stems);
        // The stop check comes before the stems folder is created, so an interrupted item leaves
        // no empty folder.
        if (interrupted() || !makeFolder(outcome, folder))
            return outcome;
        // Only lanes with at least one hit get a stem file.
        for (const auto element : lanesWithHits(pattern))
        {
            if (interrupted())
                return outcome;
            // A one-element set limits the render to that lane, while the full WAV passes nullptr
            // to render all lanes.
            const std::set<Element> lane{element};
            renderPatternWithKit(pattern, *kit, buffer, &lane, settings.mode);
            writeOrKeep(outcome, folder.getChildFile(laneDragFileName(element, true)),
                        renderToWavBytes(buffer, pattern, settings.mode));
        }
    }
    return outcome;
}
} // namespace garvo::cli
