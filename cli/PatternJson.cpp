/*
 * Prints a Pattern as one line of compact JSON, the form PatternFile reads back. patternJson
 * writes the genre, tempo, bars and seed, then one object per lane in the iteration order of
 * pattern.hits, each holding its hits with seven members apiece. quoted escapes strings,
 * formatDouble keeps reals recognisable as reals, and appendMembers places the commas between
 * values already formatted as JSON.
 */
#include "cli/PatternJson.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <utility>

namespace garvo::cli
{
namespace
{
std::string quoted(const std::string& text)
{
    std::string out;
    out += '"';
    for (const char character : text)
    {
        if (character == '"' || character == '\\')
        {
            out += '\\';
            out += character;
        }
        else if (static_cast<unsigned char>(character) < 0x20)
        {
            std::array<char, 8> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\u%04x", static_cast<unsigned>(character));
            out += escaped.data();
        }
        else
            out += character;
    }
    out += '"';
    return out;
}

// Keys are written without escaping, so only the fixed literal keys of this file are passed.
void appendKey(std::string& out, const char* key)
{
    out += '"';
    out += key;
    out += "\":";
}

// An object's members, comma-separated, each value already written as JSON.
void appendMembers(std::string& out, std::initializer_list<std::pair<const char*, std::string>> members)
{
    bool first = true;
    for (const auto& [key, value] : members)
    {
        if (!first)
            out += ',';
        first = false;
        appendKey(out, key);
        out += value;
    }
}
} // namespace

// to_chars gives the shortest text that reads back as the same double. ".0" is added when the text
// has no point, no exponent and no n (as in inf or nan), so 120 prints as "120.0" and 0.5 stays
// "0.5".
std::string formatDouble(double value)
{
    std::array<char, 32> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string text(buffer.data(), error == std::errc{} ? end : buffer.data());
    if (text.find_first_of(".en") == std::string::npos)
        text += ".0";
    return text;
}

std::string patternJson(const Pattern& pattern)
{
    std::string out;
    out.reserve(128 + pattern.hits.size() * 32 * 96);
    out += '{';
    appendMembers(out, {{"genre", quoted(pattern.genre)},
                        {"tempo", formatDouble(pattern.tempo)},
                        {"bars", std::to_string(pattern.bars)},
                        {"seed", std::to_string(pattern.seed)}});
    out += ',';
    appendKey(out, "lanes");
    out += '[';
    bool firstLane = true;
    // An empty lane is still printed, with "hits":[], and the reader keeps it as an empty lane.
    for (const auto& [element, hits] : pattern.hits)
    {
        if (!firstLane)
            out += ',';
        firstLane = false;
        out += '{';
        appendMembers(out, {{"element", quoted(elementName(element))}});
        out += ',';
        appendKey(out, "hits");
        out += '[';
        for (std::size_t index = 0; index < hits.size(); ++index)
        {
            const Hit& hit = hits[index];
            if (index > 0)
                out += ',';
            out += '{';
            appendMembers(out, {{"bar", std::to_string(hit.bar)},
                                {"step", std::to_string(hit.step)},
                                {"velocity", std::to_string(hit.velocity)},
                                {"offsetMs", formatDouble(hit.offsetMs)},
                                {"note", std::to_string(hit.note)},
                                {"choked", hit.choked ? "true" : "false"},
                                {"flamIndex", std::to_string(hit.flamIndex)}});
            out += '}';
        }
        out += "]}";
    }
    out += "]}";
    return out;
}
} // namespace garvo::cli
