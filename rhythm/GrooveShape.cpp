#include "rhythm/GrooveShape.h"

#include <algorithm>
#include <cstdint>

namespace garvo
{
namespace
{
// How many derived seeds a re-roll tries before it settles for a lane equal to the generated one
// (an element whose recipe leaves the generator no choice).
constexpr int kRerollAttempts = 16;

// A seed for re-roll `rerolls` of `element`, mixed from the settings' seed with integer hashing
// only, so that every machine derives the same one. Stays inside the seed range 1 to 999999.
int derivedSeed(int seed, Element element, int rerolls, int attempt)
{
    auto h = static_cast<std::uint32_t>(seed) * 0x9E3779B1u;
    h ^= static_cast<std::uint32_t>(elementIndex(element) + 1) * 0x85EBCA77u;
    h ^= static_cast<std::uint32_t>(rerolls) * 0xC2B2AE3Du;
    h ^= static_cast<std::uint32_t>(attempt) * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return 1 + static_cast<int>(h % 999999u);
}

std::vector<Hit> laneOf(const Pattern& pattern, Element element)
{
    const auto lane = pattern.hits.find(element);
    return lane != pattern.hits.end() ? lane->second : std::vector<Hit>{};
}

// The humanizer's cross-lane rule: an open hat followed on the next step by a closed hat is choked.
void chokeOpenHats(Pattern& pattern)
{
    const auto open = pattern.hits.find(Element::Open_Hat);
    if (open == pattern.hits.end())
        return;
    const auto closed = laneOf(pattern, Element::Closed_Hat);
    for (auto& hit : open->second)
        hit.choked = std::any_of(closed.begin(), closed.end(),
                                 [&hit](const Hit& c)
                                 { return c.bar == hit.bar && c.step == ((hit.step + 1) & (kStepsPerBar - 1)); });
}
} // namespace

bool GrooveShape::isEmpty() const noexcept
{
    return std::all_of(lanes.begin(), lanes.end(), [](const LaneShape& l) { return !l.locked && l.rerolls == 0; });
}

LaneShape& GrooveShape::lane(Element element) noexcept
{
    return lanes[static_cast<std::size_t>(std::clamp(elementIndex(element), 0, kNumElements - 1))];
}

const LaneShape& GrooveShape::lane(Element element) const noexcept
{
    return lanes[static_cast<std::size_t>(std::clamp(elementIndex(element), 0, kNumElements - 1))];
}

namespace
{
std::vector<Hit> rerollOf(const std::vector<Hit>& generated, const GenerationSettings& settings,
                          const MorphState& morph, Element element, int rerolls)
{
    std::vector<Hit> candidate;
    for (int attempt = 0; attempt < kRerollAttempts; ++attempt)
    {
        auto derived = settings;
        derived.seed = derivedSeed(settings.seed, element, std::clamp(rerolls, 1, kMaxRerolls), attempt);
        candidate = laneOf(buildPattern(derived, morph).pattern, element);
        if (candidate != generated)
            break;
    }
    return candidate;
}
} // namespace

std::vector<Hit> rerolledLane(const GenerationSettings& settings, const MorphState& morph, Element element, int rerolls)
{
    return rerollOf(laneOf(buildPattern(settings, morph).pattern, element), settings, morph, element, rerolls);
}

RegeneratedPattern buildShapedPattern(const GenerationSettings& settings, const MorphState& morph,
                                      const GrooveShape& shape)
{
    auto built = buildPattern(settings, morph);
    if (shape.isEmpty())
        return built;

    auto& pattern = built.pattern;
    for (int index = 0; index < kNumElements; ++index)
    {
        const auto element = elementFromIndex(index);
        const auto& lane = shape.lane(element);
        if (lane.locked)
        {
            auto& hits = pattern.hits[element];
            hits.clear();
            for (const auto& hit : lane.keptHits)
                if (hit.bar < pattern.bars)
                    hits.push_back(hit);
        }
        else if (lane.rerolls > 0 && pattern.hits.contains(element))
        {
            pattern.hits[element] = rerollOf(pattern.hits[element], settings, morph, element, lane.rerolls);
        }
    }
    chokeOpenHats(pattern);
    return built;
}
} // namespace garvo
