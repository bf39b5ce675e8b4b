/*
 * Turns the JSON text of a pattern file into a RegeneratedPattern, or into one message naming the
 * first thing that is wrong. readPatternFile checks the path and size and loads the bytes.
 * parsePatternText runs the JSON parser and hands the tree to a PatternReader, which walks the
 * root, each lane and each hit in a fixed order and fills the pattern as it goes. Every check
 * writes its refusal into the reader's single message, which keeps only the first, and returns
 * false or nullopt so each caller stops at once. kitGenreFor finds the kit genre from the genre
 * text.
 */
#include "cli/PatternFile.h"

#include "cli/StrictJson.h"
#include "plugin/ParameterTable.h"
#include "rhythm/GenreDNA.h"
#include "rhythm/Morph.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <system_error>

namespace garvo::cli
{
namespace
{
// The file's bars and seed are bounded by these rows of the parameter table, cast to int in read,
// so the file's ranges follow the table.
constexpr const auto& kBarsRow = parameters::row(paramId::bars);
constexpr const auto& kSeedRow = parameters::row(paramId::seed);
using json::Value;

constexpr std::string_view kMorphSuffix = " morph";

// The kit that sounds a pattern of this genre name: the genre's own, or a morph's dominant corner.
std::optional<std::string> kitGenreFor(const std::string& genre)
{
    const auto names = genreNames();
    if (std::find(names.begin(), names.end(), genre) != names.end())
        return genre;
    // A name such as "X morph", with X in kMorphCorners, yields X; " morph" alone leaves an empty
    // corner, which is not found, so the result is nullopt.
    if (genre.ends_with(kMorphSuffix))
    {
        const auto corner = genre.substr(0, genre.size() - kMorphSuffix.size());
        if (std::find(kMorphCorners.begin(), kMorphCorners.end(), corner) != kMorphCorners.end())
            return corner;
    }
    return std::nullopt;
}

// Comma-joins the field names for a refusal: {"element", "hits"} gives "element, hits", and an
// empty list gives an empty string.
std::string joined(std::initializer_list<const char*> names)
{
    std::string text;
    for (const auto* name : names)
        text += (text.empty() ? "" : ", ") + std::string(name);
    return text;
}

// Walks the parsed file; the first refusal stops the walk and is kept as the message.
class PatternReader
{
public:
    std::optional<RegeneratedPattern> read(const Value& root)
    {
        RegeneratedPattern built;
        auto& pattern = built.pattern;
        // The root's path is empty, so its refusals carry the bare field as path, e.g. "tempo: is
        // missing". Once this check passes, all five members exist, so the member() results below
        // are dereferenced without null checks.
        if (!expectObject(root, "", "the file", {"genre", "tempo", "bars", "seed", "lanes"}))
            return std::nullopt;
        const auto* genre = root.member("genre");
        if (!expectKind(*genre, "genre", Value::Kind::string))
            return std::nullopt;
        const auto kitGenre = kitGenreFor(genre->text);
        if (!kitGenre)
            return refuse("genre", "'" + genre->text +
                                       "' is not a genre (see garvo-rhythm genres), nor a corner genre's morph such as "
                                       "'Amapiano morph'");
        pattern.genre = genre->text;
        built.kitGenre = *kitGenre;

        // bars must be read before the lanes because every hit's bar is bounded by pattern.bars;
        // the || chain stops at the first failing field, whose message is already kept.
        if (!readReal(*root.member("tempo"), "tempo", kMinFileTempo, kMaxFileTempo, pattern.tempo) ||
            !readInteger(*root.member("bars"), "bars", static_cast<int>(kBarsRow.minimum),
                         static_cast<int>(kBarsRow.maximum), pattern.bars) ||
            !readInteger(*root.member("seed"), "seed", static_cast<int>(kSeedRow.minimum),
                         static_cast<int>(kSeedRow.maximum), pattern.seed))
            return std::nullopt;

        const auto& lanes = *root.member("lanes");
        if (!expectKind(lanes, "lanes", Value::Kind::array))
            return std::nullopt;
        // Lanes are read in file order, and the first bad lane ends the read.
        for (std::size_t index = 0; index < lanes.items.size(); ++index)
            if (!readLane(lanes.items[index], "lanes[" + std::to_string(index) + "]", pattern))
                return std::nullopt;
        return built;
    }

    const std::string& message() const noexcept { return refusal; }

private:
    // Only the first refusal is stored; later calls leave it unchanged. Returning nullopt_t lets a
    // function returning an optional write "return refuse(...)".
    std::nullopt_t refuse(const std::string& path, const std::string& what)
    {
        if (refusal.empty())
            refusal = path.empty() ? what : path + ": " + what;
        return std::nullopt;
    }

    bool expectKind(const Value& value, const std::string& path, Value::Kind kind)
    {
        if (value.kind == kind)
            return true;
        refuse(path, std::string("must be ") + json::describe(kind) + ", not " + json::describe(value.kind));
        return false;
    }

    // An object with exactly these members: a misspelt or missing one is named.
    bool expectObject(const Value& value, const std::string& path, const char* what,
                      std::initializer_list<const char*> fields)
    {
        // Unknown keys are checked before missing ones, so a misspelt "tempp" is reported as not a
        // field rather than tempo as missing. The order of members in the file does not matter.
        if (value.kind != Value::Kind::object)
        {
            refuse(path, std::string(what) + " must be a JSON object, not " + json::describe(value.kind));
            return false;
        }
        for (const auto& key : value.keys)
            if (std::none_of(fields.begin(), fields.end(), [&key](const char* field) { return key == field; }))
            {
                refuse(path.empty() ? key : path + "." + key,
                       std::string("is not a field of ") + what + " (the fields are " + joined(fields) + ")");
                return false;
            }
        for (const auto* field : fields)
            if (value.member(field) == nullptr)
            {
                refuse(path.empty() ? field : path + "." + field, "is missing");
                return false;
            }
        return true;
    }

    // The JSON number text is read again with from_chars and must be consumed whole; a literal
    // such as 1e999 gives a range error and is refused here instead of becoming infinity.
    std::optional<double> numberOf(const Value& value, const std::string& path)
    {
        if (!expectKind(value, path, Value::Kind::number))
            return std::nullopt;
        double number = 0.0;
        const auto* const end = value.text.data() + value.text.size();
        const auto [last, error] = std::from_chars(value.text.data(), end, number);
        if (error != std::errc{} || last != end || !std::isfinite(number))
            return refuse(path, value.text + " is too large or too small to be read");
        return number;
    }

    // Both bounds print as whole numbers; a double bound is cut to long long, so the tempo range
    // reads "20 to 999".
    template <typename Number> static std::string rangeText(Number low, Number high)
    {
        const auto text = [](Number n)
        {
            if constexpr (std::is_integral_v<Number>)
                return std::to_string(n);
            else
                return std::to_string(static_cast<long long>(n));
        };
        return text(low) + " to " + text(high);
    }

    bool readInteger(const Value& value, const std::string& path, int low, int high, int& target,
                     const std::string& context = {})
    {
        const auto number = numberOf(value, path);
        if (!number)
            return false;
        // A number is whole when it equals its floor, so 3.0 and 3e0 are accepted as 3 while 3.5
        // is refused. The range check comes before the cast, so the cast only sees values within
        // int.
        if (std::floor(*number) != *number)
        {
            refuse(path, value.text + " is not a whole number");
            return false;
        }
        if (*number < low || *number > high)
        {
            refuse(path, value.text + " is outside " + rangeText(low, high) + context);
            return false;
        }
        target = static_cast<int>(*number);
        return true;
    }

    bool readReal(const Value& value, const std::string& path, double low, double high, double& target)
    {
        const auto number = numberOf(value, path);
        if (!number)
            return false;
        if (*number < low || *number > high)
        {
            refuse(path, value.text + " is outside " + rangeText(low, high));
            return false;
        }
        target = *number;
        return true;
    }

    bool readLane(const Value& lane, const std::string& indexPath, Pattern& pattern)
    {
        if (!expectObject(lane, indexPath, "a lane", {"element", "hits"}))
            return false;
        const auto& name = *lane.member("element");
        if (!expectKind(name, indexPath + ".element", Value::Kind::string))
            return false;
        // The name goes through a UTF-8 juce::String because elementFromName takes a juce::String.
        const auto element = elementFromName(juce::String(juce::CharPointer_UTF8(name.text.c_str())));
        if (!element)
        {
            refuse(indexPath + ".element", "'" + name.text + "' is not an element (Kick, Snare, Closed_Hat, ...)");
            return false;
        }
        // A duplicate is caught before operator[] below, so the first lane for an element keeps
        // its hits.
        if (pattern.hits.contains(*element))
        {
            refuse(indexPath + ".element", std::string("a second lane for ") + elementName(*element));
            return false;
        }
        // From here on the lane is named after its element, as a reader of the file looks for it.
        const auto lanePath = std::string("lanes.") + elementName(*element);
        const auto& hits = *lane.member("hits");
        if (!expectKind(hits, lanePath + ".hits", Value::Kind::array))
            return false;
        // An empty lane stays as printed, so that the file reads back to the very same pattern.
        auto& laneHits = pattern.hits[*element];
        for (std::size_t index = 0; index < hits.items.size(); ++index)
        {
            Hit hit;
            // Hit paths use the element name and the hit's index, so the fourth hit of a Kick lane
            // is reported as lanes.Kick[3], whatever the lane's position in the array.
            if (!readHit(hits.items[index], lanePath + "[" + std::to_string(index) + "]", pattern.bars, hit))
                return false;
            laneHits.push_back(hit);
        }
        return true;
    }

    bool readHit(const Value& value, const std::string& path, int bars, Hit& hit)
    {
        // The && chain checks the fields in a fixed order and stops at the first refusal. For
        // example, with bars 2 a bar of 5 gives "5 is outside 0 to 1 (the pattern has 2 bars)".
        if (!expectObject(value, path, "a hit", {"bar", "step", "velocity", "offsetMs", "note", "choked", "flamIndex"}))
            return false;
        const auto& choked = *value.member("choked");
        // flamIndex: 0 for a main hit, 1 or 2 for the humanizer's extra clap strokes.
        const bool ok = readInteger(*value.member("bar"), path + ".bar", 0, bars - 1, hit.bar,
                                    " (the pattern has " + std::to_string(bars) + (bars == 1 ? " bar)" : " bars)")) &&
                        readInteger(*value.member("step"), path + ".step", 0, kStepsPerBar - 1, hit.step) &&
                        readInteger(*value.member("velocity"), path + ".velocity", 1, 127, hit.velocity) &&
                        readReal(*value.member("offsetMs"), path + ".offsetMs", -kMaxFileOffsetMs, kMaxFileOffsetMs,
                                 hit.offsetMs) &&
                        readInteger(*value.member("note"), path + ".note", 0, 127, hit.note) &&
                        expectKind(choked, path + ".choked", Value::Kind::boolean) &&
                        readInteger(*value.member("flamIndex"), path + ".flamIndex", 0, 2, hit.flamIndex);
        // choked is copied even when ok is false, but readLane then returns before the hit is
        // pushed, so only ok decides.
        hit.choked = choked.boolean;
        return ok;
    }

    std::string refusal;
};
} // namespace

std::variant<RegeneratedPattern, std::string> parsePatternText(std::string_view text)
{
    // A syntax error is reported with the parser's line and column and never reaches the reader;
    // otherwise the variant holds a Value, so the get below cannot throw.
    auto parsed = json::parse(text);
    if (const auto* error = std::get_if<json::SyntaxError>(&parsed))
        return "not valid JSON: line " + std::to_string(error->line) + ", column " + std::to_string(error->column) +
               ": " + error->message;
    PatternReader reader;
    // On success the pattern is moved out; on failure the reader's first refusal is the whole
    // message.
    if (auto pattern = reader.read(std::get<Value>(parsed)))
        return std::move(*pattern);
    return reader.message();
}

std::variant<RegeneratedPattern, std::string> readPatternFile(const juce::File& file)
{
    // The folder check comes first so that a folder is not reported as missing. The size is
    // checked before loading, so an oversized file is never read into memory; the limit prints as
    // 16 MB. The messages name no file, so the caller prefixes one.
    if (file.isDirectory())
        return std::string("is a folder, not a pattern file");
    if (!file.existsAsFile())
        return std::string("no such file");
    if (file.getSize() > kMaxPatternFileBytes)
        return "is larger than " + std::to_string(kMaxPatternFileBytes / (1024 * 1024)) +
               " MB, far more than any pattern";
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
        return std::string("cannot be read");
    // The text is a view over the loaded block, which stays alive until parsePatternText returns.
    return parsePatternText({static_cast<const char*>(bytes.getData()), bytes.getSize()});
}
} // namespace garvo::cli
