#pragma once

#include "rhythm/Pipeline.h"
#include "rhythm/Vocabulary.h"

#include <array>
#include <vector>

namespace garvo
{
// What the producer has done to one lane on top of what the generator makes of it.
struct LaneShape
{
    // A locked lane keeps `keptHits` through every regeneration (seed, density, swing, looseness,
    // genre, morph). Hits beyond the pattern's bars are kept for when the bars grow again.
    bool locked = false;
    // Edited by hand; an edited lane is always locked.
    bool edited = false;
    std::vector<Hit> keptHits;
    // 0: the generated lane. N > 0: the N-th different lane generated for it from the same recipe
    // and settings.
    int rerolls = 0;

    bool operator==(const LaneShape&) const = default;
};

// Locks, re-rolls and hand edits of every lane. An empty shape leaves the pipeline's pattern bit
// for bit as it is.
struct GrooveShape
{
    std::array<LaneShape, kNumElements> lanes{};

    [[nodiscard]] bool isEmpty() const noexcept;
    [[nodiscard]] LaneShape& lane(Element element) noexcept;
    [[nodiscard]] const LaneShape& lane(Element element) const noexcept;

    bool operator==(const GrooveShape&) const = default;
};

// The largest re-roll count a shape may hold: far more than anyone clicks, small enough that a
// damaged state or file cannot make a regeneration slow.
inline constexpr int kMaxRerolls = 9999;

// The lane `element` gets at re-roll count `rerolls` (>= 1): the lane of the pattern the pipeline
// builds from the same settings with a seed derived from the seed, the element and the count,
// skipping candidates equal to the generated lane. Deterministic on every machine.
[[nodiscard]] std::vector<Hit> rerolledLane(const GenerationSettings& settings, const MorphState& morph,
                                            Element element, int rerolls);

// The one way a shaped pattern is built: the pipeline's pattern, with re-rolled lanes replaced,
// locked lanes kept (their hits within the pattern's bars), and the open hats choked again by the
// closed hats of the combined pattern.
[[nodiscard]] RegeneratedPattern buildShapedPattern(const GenerationSettings& settings, const MorphState& morph,
                                                    const GrooveShape& shape);
} // namespace garvo
