/*
 * Converts between JUCE's base-64 text and bytes, and between XML and JUCE's XML blob, and quotes
 * text for Turtle. Each function works only on its argument. Reading a saved state runs
 * juceBase64Decode, then xmlOfJuceBlob. Writing one runs juceXmlBlob, juceBase64Encode, then
 * turtleString.
 */
#include "Lv2LifecycleStateText.h"

#include "Lv2LifecycleFailure.h"

#include <cstdint>

namespace garvo::lv2lifecycle
{
namespace
{
constexpr uint32_t kJuceXmlMagic = 0x21324356;
const std::string kJuceBase64Table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
} // namespace

std::string juceBase64Encode(const std::string& bytes)
{
    // Three bytes give "3." and four characters (24 bits). Two bytes give three characters, the
    // last carrying only four bits.
    std::string text = std::to_string(bytes.size()) + ".";
    const auto bits = bytes.size() * 8;
    for (std::size_t start = 0; start < bits; start += 6)
    {
        unsigned value = 0;
        for (std::size_t bit = 0; bit < 6 && start + bit < bits; ++bit)
        {
            const auto byte = static_cast<unsigned char>(bytes[(start + bit) / 8]);
            // Bits are read from each byte lowest first and fill each character's value from its
            // lowest bit.
            value |= ((byte >> ((start + bit) % 8)) & 1u) << bit;
        }
        text += kJuceBase64Table[value];
    }
    return text;
}

std::string juceBase64Decode(const std::string& text)
{
    const auto dot = text.find('.');
    if (dot == std::string::npos)
        fail("a saved state is not in JUCE's base-64 form: " + text.substr(0, 80));
    // A count that is not a number makes std::stoul throw.
    std::string bytes(std::stoul(text.substr(0, dot)), '\0');
    std::size_t bit = 0;
    for (const auto c : text.substr(dot + 1))
    {
        const auto value = kJuceBase64Table.find(c);
        if (value == std::string::npos)
            fail(std::string("a saved state holds a character outside JUCE's base-64 table: ") + c);
        // Bits past the declared byte count are dropped, so extra characters are ignored and too
        // few leave zero bytes.
        for (std::size_t b = 0; b < 6 && (bit + b) / 8 < bytes.size(); ++b)
            if ((value >> b) & 1u)
                bytes[(bit + b) / 8] = static_cast<char>(bytes[(bit + b) / 8] | (1 << ((bit + b) % 8)));
        bit += 6;
    }
    return bytes;
}

std::string juceXmlBlob(const std::string& xml)
{
    std::string blob(8, '\0');
    const auto length = static_cast<uint32_t>(xml.size());
    for (int i = 0; i < 4; ++i)
    {
        blob[static_cast<std::size_t>(i)] = static_cast<char>((kJuceXmlMagic >> (8 * i)) & 0xff);
        blob[static_cast<std::size_t>(4 + i)] = static_cast<char>((length >> (8 * i)) & 0xff);
    }
    // The trailing NUL is not counted in the length field.
    return blob + xml + '\0';
}

std::string xmlOfJuceBlob(const std::string& blob)
{
    // Nine bytes is the header plus the NUL of an empty text.
    if (blob.size() < 9 || blob.compare(0, 4, juceXmlBlob("").substr(0, 4)) != 0)
        fail("a saved state is not JUCE's XML blob");
    // Reads up to the first NUL. The length field is not consulted.
    return std::string(blob.c_str() + 8);
}

std::string turtleString(const std::string& text)
{
    std::string quoted = "\"";
    for (const auto c : text)
    {
        // Only quotes and backslashes are escaped. Newlines pass through as they are.
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}
} // namespace garvo::lv2lifecycle
