// Damaged versions of the plug-in's own part of a saved state (JUCE's binary-wrapped XML: "VC2!",
// the text length, the text, a zero), shared by the VST3 and LV2 state fuzzers. Each case is made
// from its number and the seed alone, so a worker that starts at case k makes the same cases as one
// that started at 0, and a reported case can be made again.

#pragma once

#include <algorithm>
#include <cstdint>
#include <juce_core/juce_core.h>
#include <random>
#include <string>
#include <vector>

namespace garvo::fuzz
{
using Bytes = std::vector<std::uint8_t>;

// Each case gets its own engine, seeded from the run's seed and the case number alone, so case k
// draws the same numbers whichever worker makes it; the unsigned multiply wraps modulo 2^64, so
// any seed is accepted.
class Rng
{
public:
    Rng(std::uint64_t seed, int index) : engine(seed * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(index)) {}

    std::uint64_t next() { return engine(); }
    // A whole number from lo to hi, both included.
    long between(long lo, long hi)
    {
        // Needs lo <= hi; the draw is taken modulo the width of the range and shifted up by lo.
        // For example, between(1, 4) maps engine() % 4, which is 0 to 3, onto 1 to 4.
        return lo + static_cast<long>(engine() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    // True when the draw from 1 to n lands on 1, which happens about once in n calls.
    bool oneIn(int n) { return between(1, n) == 1; }
    // `choices` must not be empty. The result is a reference into `choices`, so callers that pass
    // a temporary vector copy the result before the statement ends.
    template <typename T> const T& pick(const std::vector<T>& choices)
    {
        return choices[static_cast<std::size_t>(between(0, static_cast<long>(choices.size()) - 1))];
    }
    // Keeps only the low eight bits of a 64-bit draw.
    std::uint8_t byte() { return static_cast<std::uint8_t>(engine()); }

private:
    std::mt19937_64 engine;
};

// The bytes handed to the plug-in as its part of the state, and the text the driver reports for
// the case.
struct Damaged
{
    // May be longer or shorter than a valid part, and may even be empty.
    Bytes bytes;
    std::string what;
};

// Writes `size` bytes, lowest first. For example, 300 with size 4 becomes 2C 01 00 00, and bits
// above 8 * size are dropped.
inline void appendLittleEndian(Bytes& bytes, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// JUCE's binary-wrapped XML, with the length field it should have or the one given.
inline Bytes wrapXml(const std::string& text, std::int64_t declaredLength = -1)
{
    // The layout is the tag at offsets 0 to 3, the length at 4 to 7, the text from 8, and a
    // closing zero, so an intact part is the text's size plus 9 bytes.
    Bytes bytes{'V', 'C', '2', '!'};
    // A negative declaredLength means the text's real size is used. Any other value is written as
    // four bytes, so 0xffffffff is kept whole.
    appendLittleEndian(
        bytes, static_cast<std::uint64_t>(declaredLength < 0 ? static_cast<std::int64_t>(text.size()) : declaredLength),
        4);
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// The XML text of a valid plug-in part.
inline std::string xmlTextOf(const Bytes& part)
{
    // Nine bytes is the smallest a part can be: an eight-byte header and the closing zero.
    if (part.size() < 9)
        return {};
    const auto length = static_cast<std::size_t>(juce::ByteOrder::littleEndianInt(part.data() + 4));
    // The declared length is clamped to the bytes that follow the header. For example, a 20-byte
    // part declaring 100 gives the 12 bytes after the header, closing zero included.
    return std::string(reinterpret_cast<const char*>(part.data()) + 8, std::min(length, part.size() - 8));
}

inline std::string singleLine(const juce::XmlElement& xml)
{
    // Re-serializes an edited tree, and wrapXml then gives it a length field that matches the new
    // text.
    return xml.toString(juce::XmlElement::TextFormat().singleLine()).toStdString();
}

// These strings replace numeric attribute values as they stand; none of them is parsed here.
inline const std::vector<std::string>& hostileNumbers()
{
    static const std::vector<std::string> values{
        "inf",    "-inf",      "+inf",   "Infinity", "nan",     "-nan",  "NaN",  "1e308",
        "-1e308", "1e999",     "-1e999", "3.5e38",   "-3.5e38", "4e38",  "1e30", "-1e30",
        "3e38",   "1e-320",    "",       "banana",   "0x1p128", "  7  ", "1,5",  "99999999999999999999999",
        "-0",     "2147483648"};
    return values;
}

inline const std::vector<std::string>& parameterIds()
{
    // Looked up by parameterEntry as PARAM ids. An id that the valid state lacks makes its edit a
    // no-op.
    static const std::vector<std::string> ids{"genre", "seed", "density", "swing",    "looseness",
                                              "bars",  "kit",  "outGain", "kitPitch", "audioOn"};
    return ids;
}

inline juce::XmlElement* parameterEntry(juce::XmlElement& root, const std::string& id)
{
    // Searches only the root's direct children and returns the first PARAM whose id matches, or
    // nullptr when there is none.
    for (auto* child : root.getChildIterator())
        if (child->hasTagName("PARAM") && child->getStringAttribute("id") == juce::String(id))
            return child;
    return nullptr;
}

// Kinds of damage to the plug-in's part; the fuzzers add kinds of their own for their framing.
enum class PartDamage
{
    randomBytes,
    byteFlips,
    cuts,
    hostileValues,
    duplicates,
    deepNesting,
    entities,
    wrapperLength,
    // Gives the number of kinds and is not a damage itself; damagePluginPart's default branch
    // treats it like wrapperLength.
    count
};

// Every kind except randomBytes starts from the valid XML. The XML-editing kinds dereference the
// parse result without checking it, so validXml must parse.
inline Damaged damagePluginPart(Rng& rng, const std::string& validXml, PartDamage kind)
{
    const auto valid = wrapXml(validXml);
    switch (kind)
    {
    case PartDamage::randomBytes:
    {
        Damaged damaged{{}, "random bytes"};
        // A quarter of the cases stay short, at 0 to 40 bytes; the rest run to 3000.
        const auto size = rng.between(0, rng.oneIn(4) ? 40 : 3000);
        for (long i = 0; i < size; ++i)
            damaged.bytes.push_back(rng.byte());
        // The tag is written over the first four random bytes, and only when there are at least
        // four.
        if (damaged.bytes.size() >= 4 && rng.oneIn(2))
        {
            std::copy_n("VC2!", 4, damaged.bytes.begin());
            damaged.what += " behind the XML tag";
        }
        damaged.what += " (" + std::to_string(size) + ")";
        return damaged;
    }
    case PartDamage::byteFlips:
    {
        Damaged damaged{valid, "bytes changed at"};
        // Makes 1 to 12 overwrites anywhere in the wrapped part, header included. The same
        // position may be hit twice, and a new byte can equal the old one.
        for (auto flips = rng.between(1, 12); flips > 0; --flips)
        {
            const auto at = static_cast<std::size_t>(rng.between(0, static_cast<long>(valid.size()) - 1));
            damaged.bytes[at] = rng.byte();
            damaged.what += " " + std::to_string(at);
        }
        return damaged;
    }
    case PartDamage::cuts:
    {
        Damaged damaged{valid, {}};
        // Ranges up to and including the size, so a cut at the size keeps everything.
        const auto at = static_cast<std::size_t>(rng.between(0, static_cast<long>(valid.size())));
        switch (rng.between(0, 3))
        {
        case 0:
            damaged.bytes.resize(at);
            damaged.what = "cut off at " + std::to_string(at);
            break;
        case 1:
        {
            // Clamped to the bytes after `at`. When `at` equals the size the length is 0 and
            // nothing is removed.
            const auto length = std::min<std::size_t>(static_cast<std::size_t>(rng.between(1, 200)), valid.size() - at);
            damaged.bytes.erase(damaged.bytes.begin() + static_cast<long>(at),
                                damaged.bytes.begin() + static_cast<long>(at + length));
            damaged.what = std::to_string(length) + " bytes taken out at " + std::to_string(at);
            break;
        }
        case 2:
            // Appends 1 to 5000 bytes after the closing zero, while the length field still matches
            // the text.
            for (auto extra = rng.between(1, 5000); extra > 0; --extra)
                damaged.bytes.push_back(rng.byte());
            damaged.what = "random bytes appended";
            break;
        default:
            // The first byte of a multi-byte UTF-8 character as the last byte of the text, with no
            // zero after it: without JUCE's section behind it, the state ends right there.
            damaged.bytes = wrapXml(validXml + static_cast<char>(rng.pick(std::vector<int>{0xc3, 0xe2, 0xf0, 0xff})));
            // The length field counts the added lead byte, so only the missing zero and the broken
            // character differ from a valid part.
            damaged.bytes.pop_back();
            damaged.what = "a character cut off at the end";
            break;
        }
        return damaged;
    }
    case PartDamage::hostileValues:
    {
        auto xml = juce::parseXML(validXml);
        std::string what = "values";
        // Makes 1 to 4 edits. A repeated pick overwrites the earlier value, but both edits stay
        // listed in `what`.
        for (auto count = rng.between(1, 4); count > 0; --count)
        {
            const auto& value = rng.pick(hostileNumbers());
            // A quarter of the edits go to an attribute e0 to e19 of the first elementVariations
            // child. When there is no such child the draw is spent and nothing changes.
            if (rng.oneIn(4))
            {
                if (auto* variations = xml->getChildByName("elementVariations"))
                {
                    const auto attribute = "e" + std::to_string(rng.between(0, 19));
                    variations->setAttribute(juce::String(attribute), juce::String(value));
                    what += " " + attribute + "=" + value;
                }
                continue;
            }
            const auto& id = rng.pick(parameterIds());
            if (auto* entry = parameterEntry(*xml, id))
            {
                entry->setAttribute("value", juce::String(value));
                what += " " + id + "=" + value;
            }
        }
        return {wrapXml(singleLine(*xml)), what};
    }
    case PartDamage::duplicates:
    {
        auto xml = juce::parseXML(validXml);
        std::string what = "duplicated:";
        // Runs 1 to 3 rounds, and a kind may come up more than once.
        for (auto count = rng.between(1, 3); count > 0; --count)
        {
            switch (rng.between(0, 4))
            {
            case 0:
            {
                const auto copies = rng.between(1, 40);
                for (long copy = 0; copy < copies; ++copy)
                {
                    auto* variations = xml->createNewChildElement("elementVariations");
                    for (int element = 0; element < 20; ++element)
                        variations->setAttribute("e" + juce::String(element), static_cast<int>(rng.between(-2, 7)));
                }
                what += " " + std::to_string(copies) + " more variation sets";
                break;
            }
            case 1:
            {
                const auto& id = rng.pick(parameterIds());
                const auto copies = rng.between(1, 30);
                for (long copy = 0; copy < copies; ++copy)
                {
                    auto* entry = new juce::XmlElement("PARAM");
                    entry->setAttribute("id", juce::String(id));
                    entry->setAttribute("value", static_cast<double>(rng.between(-100, 100)) / 3.0);
                    // The position ranges from 0 to the child count inclusive, where the upper end
                    // means the last place; the root takes ownership of the new element.
                    xml->insertChildElement(entry, static_cast<int>(rng.between(0, xml->getNumChildElements())));
                }
                what += " " + std::to_string(copies) + " more " + id;
                break;
            }
            case 2:
            {
                const auto copies = rng.between(1, 50);
                // Every copy shares one length, so up to 50 × 20000 = 1,000,000 characters are
                // added.
                const auto length = static_cast<int>(rng.between(0, 20000));
                for (long copy = 0; copy < copies; ++copy)
                    xml->createNewChildElement("UNKNOWN")->setAttribute("junk",
                                                                        juce::String::repeatedString("x", length));
                what += " " + std::to_string(copies) + " unknown elements of " + std::to_string(length);
                break;
            }
            case 3:
            {
                xml->setAttribute("unknown", juce::String::repeatedString("y", static_cast<int>(rng.between(0, 5000))));
                auto* entry = xml->createNewChildElement("PARAM");
                entry->setAttribute("id", "noSuchParameter");
                entry->setAttribute("value", 1.0);
                // A PARAM that has a real parameter's id but no value attribute.
                xml->createNewChildElement("PARAM")->setAttribute("id", juce::String(rng.pick(parameterIds())));
                what += " unknown attributes and entries";
                break;
            }
            default:
            {
                // An element of another kind that carries a parameter's id.
                auto* other = new juce::XmlElement("elementVariations");
                other->setAttribute("id", juce::String(rng.pick(parameterIds())));
                other->setAttribute("value", 5.0);
                other->setAttribute("e0", 4);
                // Inserted as the first child, ahead of every real PARAM entry.
                xml->insertChildElement(other, 0);
                what += " variations carrying a parameter id";
                break;
            }
            }
        }
        return {wrapXml(singleLine(*xml)), what};
    }
    case PartDamage::deepNesting:
    {
        const auto depth = rng.pick(std::vector<long>{50, 250, 255, 300, 1000, 5000, 20000, 100000});
        const auto closed = rng.oneIn(2);
        const auto tag = rng.oneIn(2) ? std::string("<a>") : std::string("<PARAM id=\"seed\" value=\"5\">");
        std::string nested;
        nested.reserve(static_cast<std::size_t>(depth) * (tag.size() + 5));
        for (long level = 0; level < depth; ++level)
            nested += tag;
        if (closed)
            for (long level = 0; level < depth; ++level)
                nested += tag == "<a>" ? "</a>" : "</PARAM>";
        auto text = validXml;
        // The nest goes right after the '>' that ends the first "<PARAMETERS" tag. If that tag is
        // missing, both finds return npos, npos + 1 wraps to 0, and the nest is put at the very
        // start.
        const auto insertAt = text.find('>', text.find("<PARAMETERS")) + 1;
        text.insert(insertAt, nested);
        // Without the closing tags the document's elements stay unbalanced.
        return {wrapXml(text), std::to_string(depth) + " nested elements" + (closed ? "" : ", never closed")};
    }
    case PartDamage::entities:
    {
        const auto declaration = rng.pick(std::vector<std::string>{
            "<!DOCTYPE PARAMETERS [<!ENTITY a \"&a;\">]>",
            "<!DOCTYPE PARAMETERS [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]>",
            "<!DOCTYPE PARAMETERS [<!ENTITY a \"xxxxxxxxxx\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
            "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
            "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>",
            "<!DOCTYPE PARAMETERS [<!ENTITY a \"<a>&a;</a>\">]>", "<!DOCTYPE PARAMETERS SYSTEM \"/dev/zero\">"});
        auto text = validXml;
        const auto header = text.find("?>");
        // The declaration goes after the XML header's "?>", or at the very start when there is no
        // header.
        text.insert(header == std::string::npos ? 0 : header + 2, declaration);
        const auto entity = rng.pick(std::vector<std::string>{"&a;", "&b;", "&f;", "&zz;"});
        const auto value = text.find("value=\"");
        // The entity goes at the start of the first value attribute in the text, and nothing is
        // inserted when there is none.
        if (value != std::string::npos)
            text.insert(value + 7, entity);
        return {wrapXml(text), "a document type declaration, value " + entity};
    }
    default:
    {
        // Handles wrapperLength, and also count, which is not a damage of its own.
        const auto length = static_cast<std::int64_t>(validXml.size());
        // For a 1000-byte text the choices are 0, 1, 8, 500, 999, 1001, 2000 and the three values
        // at the 32-bit limits. All of them are non-negative, so wrapXml writes each one as given.
        const auto declared = rng.pick(std::vector<std::int64_t>{0, 1, 8, length / 2, length - 1, length + 1,
                                                                 length + 1000, 0x7fffffff, 0x80000000, 0xffffffff});
        return {wrapXml(validXml, declared), "text length field " + std::to_string(declared)};
    }
    }
}
} // namespace garvo::fuzz
