/*
 * Converts the groove shape and the playback switches to and from children of the saved state.
 * Writing builds value trees with one child for each lane worth keeping, and packs a lane's kept
 * hits into one attribute: the hits are separated by semicolons and each hit's numbers by spaces.
 * Reading checks every attribute and number against fixed ranges and drops whatever fails, so a
 * bad value never fails the whole load. hitText writes the hit text and hitFrom reads it back, so
 * both must agree on the seven fields and their order.
 */
#include "plugin/GrooveStateCodec.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace garvo::state
{
namespace
{
constexpr const char* kLaneTag = "lane";
// Eight bars of sixteen steps with a few strokes each is far below this; a state asking for more
// is not one this plug-in wrote.
constexpr int kMaxHitsPerLane = 1024;
// Humanizing and swing move hits by tens of milliseconds; a second either way is already absurd.
constexpr double kMaxOffsetMs = 1000.0;
// This is the highest flam index a stored hit may carry; a hit with a larger index is malformed as
// a whole.
constexpr int kMaxFlamIndex = 8;

// Gives nothing when the attribute is missing, is not a plain run of digits and minus signs, or
// lies outside lowest to highest inclusive.
std::optional<int> integerIn(const juce::XmlElement& element, const char* name, int lowest, int highest)
{
    if (!element.hasAttribute(name))
        return std::nullopt;
    const auto text = element.getStringAttribute(name).trim();
    // Nine characters at most keep the number under a billion, inside an int, before the range
    // check.
    if (text.isEmpty() || !text.containsOnly("-0123456789") || text.length() > 9)
        return std::nullopt;
    const auto value = text.getIntValue();
    if (value < lowest || value > highest)
        return std::nullopt;
    return value;
}

// A hit as seven numbers: bar, step, velocity, offset in milliseconds (shortest text that reads
// back to the same double), note, choked (0 or 1), flam index. Hits are kept as one attribute per
// lane rather than an element each, so a fully edited pattern stays a small, flat document.
std::string hitText(const Hit& hit)
{
    // Thirty-two characters hold the shortest form of any double, so std::to_chars cannot run out
    // of room here.
    std::array<char, 32> offset{};
    const auto written = std::to_chars(offset.data(), offset.data() + offset.size(), hit.offsetMs);
    std::string text;
    // For example, bar 2, step 5, velocity 100, offset -3.5, note 36, not choked and flam 0 give
    // "2 5 100 -3.5 36 0 0".
    for (const auto value : {hit.bar, hit.step, hit.velocity})
    {
        text.append(std::to_string(value));
        text.push_back(' ');
    }
    text.append(offset.data(), written.ptr);
    for (const auto value : {hit.note, hit.choked ? 1 : 0, hit.flamIndex})
    {
        text.push_back(' ');
        text.append(std::to_string(value));
    }
    return text;
}

// The number must take up the whole field, so "12x" is malformed; from_chars also rejects a
// leading plus sign.
template <typename Number> std::optional<Number> numberIn(std::string_view text)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<Hit> hitFrom(std::string_view text)
{
    std::array<std::string_view, 7> fields;
    std::size_t count = 0;
    // Empty fields from runs of spaces are skipped, so "1  2" is two fields; an eighth field ends
    // the parse at once.
    while (!text.empty())
    {
        const auto space = text.find(' ');
        const auto field = text.substr(0, space);
        if (!field.empty())
        {
            if (count == fields.size())
                return std::nullopt;
            fields[count++] = field;
        }
        text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
    }
    if (count != fields.size())
        return std::nullopt;
    const auto bar = numberIn<int>(fields[0]);
    const auto step = numberIn<int>(fields[1]);
    const auto velocity = numberIn<int>(fields[2]);
    // from_chars also reads "inf" and "nan"; the isfinite check below turns them away.
    const auto offset = numberIn<double>(fields[3]);
    const auto note = numberIn<int>(fields[4]);
    const auto choked = numberIn<int>(fields[5]);
    const auto flam = numberIn<int>(fields[6]);
    // One field out of range rejects the whole hit; bars run from 0 to 7.
    if (!bar || *bar < 0 || *bar > 7 || !step || *step < 0 || *step >= kStepsPerBar || !velocity || *velocity < 1 ||
        *velocity > 127 || !offset || !std::isfinite(*offset) || std::abs(*offset) > kMaxOffsetMs || !note ||
        *note < 0 || *note > 127 || !choked || (*choked != 0 && *choked != 1) || !flam || *flam < 0 ||
        *flam > kMaxFlamIndex)
        return std::nullopt;
    Hit hit;
    hit.bar = *bar;
    hit.step = *step;
    hit.velocity = *velocity;
    hit.offsetMs = *offset;
    hit.note = *note;
    hit.choked = *choked == 1;
    hit.flamIndex = *flam;
    return hit;
}
} // namespace

juce::ValueTree grooveShapeTree(const GrooveShape& shape)
{
    juce::ValueTree tree(kGrooveTag);
    for (int index = 0; index < kNumElements; ++index)
    {
        const auto element = elementFromIndex(index);
        const auto& lane = shape.lane(element);
        // A lane that is neither locked nor re-rolled is left out and reads back as a fresh lane.
        if (!lane.locked && lane.rerolls == 0)
            continue;
        juce::ValueTree laneTree(kLaneTag);
        laneTree.setProperty("element", elementName(element), nullptr);
        laneTree.setProperty("locked", lane.locked ? 1 : 0, nullptr);
        laneTree.setProperty("edited", lane.edited ? 1 : 0, nullptr);
        laneTree.setProperty("rerolls", lane.rerolls, nullptr);
        // Hits are written only for a locked lane, which is also the only kind of lane whose hits
        // reading looks at.
        if (lane.locked)
        {
            std::string hits;
            for (const auto& hit : lane.keptHits)
            {
                if (!hits.empty())
                    hits.push_back(';');
                hits.append(hitText(hit));
            }
            laneTree.setProperty("hits", juce::String(hits), nullptr);
        }
        tree.appendChild(laneTree, nullptr);
    }
    return tree;
}

GrooveShape grooveShapeFrom(const juce::XmlElement& tree)
{
    GrooveShape shape;
    // Marks the elements already read, so the first child that names an element wins and any later
    // one is skipped.
    std::array<bool, kNumElements> seen{};
    for (const auto* laneXml : tree.getChildWithTagNameIterator(kLaneTag))
    {
        const auto element = elementFromName(laneXml->getStringAttribute("element"));
        if (!element || seen[static_cast<std::size_t>(elementIndex(*element))])
            continue;
        seen[static_cast<std::size_t>(elementIndex(*element))] = true;
        auto& lane = shape.lane(*element);
        // A missing, malformed or out-of-range count reads as zero; it is not clamped.
        lane.rerolls = integerIn(*laneXml, "rerolls", 0, kMaxRerolls).value_or(0);
        // Only exactly 1 locks the lane, and edited holds only on a locked lane.
        lane.locked = laneXml->getIntAttribute("locked", 0) == 1;
        lane.edited = lane.locked && laneXml->getIntAttribute("edited", 0) == 1;
        if (!lane.locked)
            continue;
        const auto text = laneXml->getStringAttribute("hits").toStdString();
        std::string_view rest(text);
        // The cap counts kept hits, not pieces, so skipped malformed pieces do not use it up; text
        // beyond 1024 kept hits is ignored.
        while (!rest.empty() && static_cast<int>(lane.keptHits.size()) < kMaxHitsPerLane)
        {
            const auto end = rest.find(';');
            if (const auto hit = hitFrom(rest.substr(0, end)))
                lane.keptHits.push_back(*hit);
            // A trailing or doubled semicolon gives an empty piece, which hitFrom rejects.
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        }
    }
    return shape;
}

juce::ValueTree optionsTree(const PlaybackOptions& options)
{
    // The options are compared with a default-constructed instance, so options that are all at
    // their fresh values give an empty child.
    const PlaybackOptions fresh;
    juce::ValueTree tree(kOptionsTag);
    if (options.patternEnabled != fresh.patternEnabled)
        tree.setProperty("pattern", options.patternEnabled ? 1 : 0, nullptr);
    if (options.groupOutputs != fresh.groupOutputs)
        tree.setProperty("groupOutputs", options.groupOutputs ? 1 : 0, nullptr);
    if (options.loopExports != fresh.loopExports)
        tree.setProperty("loopExports", options.loopExports ? 1 : 0, nullptr);
    return tree;
}

PlaybackOptions playbackOptionsFrom(const juce::XmlElement* options)
{
    PlaybackOptions result;
    if (options == nullptr)
        return result;
    // Only the trimmed text "0" or "1" counts; a missing attribute or text such as "true" keeps
    // the fresh value.
    const auto flag = [options](const char* name, bool fresh)
    {
        const auto text = options->getStringAttribute(name).trim();
        return text == "0" ? false : text == "1" ? true : fresh;
    };
    result.patternEnabled = flag("pattern", result.patternEnabled);
    result.groupOutputs = flag("groupOutputs", result.groupOutputs);
    result.loopExports = flag("loopExports", result.loopExports);
    return result;
}
} // namespace garvo::state
