/*
 * Checks buildShapedPattern against buildPattern. An empty shape must leave the pattern unchanged.
 * A re-roll must change only its own lane and be repeatable for a given count. Open-hat choke
 * flags must follow the final closed hats. A locked lane must keep its stored hits through changed
 * settings, morphing and a shorter then longer bar count. settingsFor builds settings from a genre
 * name, and with copies settings and applies one change to them.
 */
#include "rhythm/GrooveShape.h"

#include "rhythm/GenreDNA.h"

#include <gtest/gtest.h>

namespace garvo
{
namespace
{
int genreIndexOf(const std::string& name)
{
    const auto& names = genreNames();
    // A name that is not in the list yields names.size(), which is one past the last valid index.
    return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
}

GenerationSettings settingsFor(const std::string& genre, int seed = 7, int bars = 2)
{
    GenerationSettings settings;
    settings.genreIndex = genreIndexOf(genre);
    settings.seed = seed;
    settings.bars = bars;
    return settings;
}

// The settings one change away from `base`.
template <typename Change> GenerationSettings with(GenerationSettings settings, Change change)
{
    // The settings are taken by value, so the base passed in stays unchanged for the other cases.
    change(settings);
    return settings;
}

TEST(GrooveShape, AnEmptyShapeLeavesThePipelinesPatternAsItIs)
{
    for (const auto* genre : {"Amapiano", "Tech House", "Trap", "Drum & Bass"})
        for (const bool morphing : {false, true})
        {
            const auto settings = settingsFor(genre, 123, 4);
            const MorphState morph{morphing, 0.3f, 0.8f};
            // Both builds get the same settings and morph, so any difference can only come from
            // the shape.
            EXPECT_EQ(buildShapedPattern(settings, morph, {}).pattern, buildPattern(settings, morph).pattern) << genre;
        }
}

// A re-roll gives its lane a different lane, the same one every time for the same count, and
// leaves every other lane bit for bit alone.
TEST(GrooveShape, ARerollChangesOnlyItsLaneAndIsDeterministic)
{
    const struct
    {
        const char* genre;
        Element element;
    } cases[] = {
        {"Amapiano", Element::Log_Drum}, {"Tech House", Element::Closed_Hat}, {"Tech House", Element::Open_Hat},
        {"Trap", Element::Closed_Hat},   {"UK Garage", Element::Snare},       {"Afro House", Element::Conga},
    };
    for (const auto& c : cases)
    {
        const auto settings = settingsFor(c.genre);
        const auto plain = buildPattern(settings, {}).pattern;
        // Guards the at() calls below, which would throw for a lane the genre never produced.
        ASSERT_TRUE(plain.hits.contains(c.element)) << c.genre << " has no " << elementName(c.element);

        GrooveShape shape;
        shape.lane(c.element).rerolls = 1;
        const auto once = buildShapedPattern(settings, {}, shape).pattern;
        EXPECT_NE(once.hits.at(c.element), plain.hits.at(c.element)) << c.genre << " " << elementName(c.element);
        EXPECT_EQ(buildShapedPattern(settings, {}, shape).pattern, once) << "the same count, the same lane";
        // The re-rolled lane inside the full pattern must equal rerolledLane computed alone for
        // the same count.
        EXPECT_EQ(once.hits.at(c.element), rerolledLane(settings, {}, c.element, 1));

        shape.lane(c.element).rerolls = 2;
        // A different count gives a different lane, so the count is part of what decides the lane.
        EXPECT_NE(buildShapedPattern(settings, {}, shape).pattern.hits.at(c.element), once.hits.at(c.element));

        for (const auto& [element, lane] : plain.hits)
        {
            if (element == c.element)
                continue;
            // A closed-hat re-roll may change which open hats are marked choked. The open-hat lane
            // is therefore compared with every choked flag cleared.
            if (element == Element::Open_Hat && c.element == Element::Closed_Hat)
            {
                // The open hats keep their hits; only which of them the closed hats choke follows.
                auto withoutChoke = [](std::vector<Hit> hits)
                {
                    for (auto& hit : hits)
                        hit.choked = false;
                    return hits;
                };
                EXPECT_EQ(withoutChoke(once.hits.at(element)), withoutChoke(lane)) << c.genre;
                continue;
            }
            EXPECT_EQ(once.hits.at(element), lane) << c.genre << " " << elementName(element);
        }
    }
}

TEST(GrooveShape, TheOpenHatChokeFollowsTheCombinedClosedHats)
{
    const auto settings = settingsFor("Tech House", 3);
    GrooveShape shape;
    shape.lane(Element::Closed_Hat).rerolls = 1;
    const auto pattern = buildShapedPattern(settings, {}, shape).pattern;
    const auto& closed = pattern.hits.at(Element::Closed_Hat);
    for (const auto& hit : pattern.hits.at(Element::Open_Hat))
    {
        const auto followed =
            std::any_of(closed.begin(), closed.end(),
                        [&hit](const Hit& c) { return c.bar == hit.bar && c.step == ((hit.step + 1) & 15); });
        EXPECT_EQ(hit.choked, followed) << "bar " << hit.bar << " step " << hit.step;
    }
}

// A locked lane keeps its hits through every kind of regeneration, and keeps the hits beyond a
// shorter bar count for when the bars grow again.
TEST(GrooveShape, ALockedLaneKeepsItsHitsThroughEveryRegeneration)
{
    const auto base = settingsFor("Amapiano", 5, 4);
    GrooveShape shape;
    auto& kick = shape.lane(Element::Kick);
    kick.locked = true;
    kick.keptHits = buildPattern(base, {}).pattern.hits.at(Element::Kick);
    // The kept hits are the base kick lane plus one extra hit. Equality below therefore shows they
    // come from the shape and not from a fresh generation.
    kick.keptHits.push_back({3, 3, 77, 1.5, 36});

    const struct
    {
        const char* what;
        GenerationSettings settings;
        MorphState morph;
    } changes[] = {
        {"seed", with(base, [](GenerationSettings& s) { s.seed = 999; }), {}},
        {"density", with(base, [](GenerationSettings& s) { s.density = 0.1f; }), {}},
        {"swing", with(base, [](GenerationSettings& s) { s.swing = 64.0f; }), {}},
        {"looseness", with(base, [](GenerationSettings& s) { s.looseness = 1.0f; }), {}},
        {"genre", with(base, [](GenerationSettings& s) { s.genreIndex = genreIndexOf("Trap"); }), {}},
        {"morph", base, {true, 0.9f, 0.9f}},
    };
    for (const auto& change : changes)
    {
        const auto pattern = buildShapedPattern(change.settings, change.morph, shape).pattern;
        EXPECT_EQ(pattern.hits.at(Element::Kick), kick.keptHits) << change.what;
        // Each change must still alter the rest of the pattern, so an unchanged kick lane cannot
        // come from nothing having changed.
        EXPECT_NE(pattern, buildShapedPattern(base, {}, shape).pattern) << change.what << " must change the rest";
    }

    auto shorter = base;
    shorter.bars = 2;
    const auto shortened = buildShapedPattern(shorter, {}, shape).pattern;
    // At two bars the kick lane keeps only hits whose bar is below 2, and it must not come out
    // empty.
    EXPECT_FALSE(shortened.hits.at(Element::Kick).empty());
    for (const auto& hit : shortened.hits.at(Element::Kick))
        EXPECT_LT(hit.bar, 2);
    // Building at fewer bars does not trim the shape's kept hits, so all of them return at four
    // bars.
    EXPECT_EQ(buildShapedPattern(base, {}, shape).pattern.hits.at(Element::Kick), kick.keptHits)
        << "the bars grow again and the kept hits are back";
}
} // namespace
} // namespace garvo
