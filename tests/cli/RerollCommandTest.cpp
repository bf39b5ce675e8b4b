/*
 * Runs the built garvo-rhythm tool through test::garvoRhythm and checks --reroll end to end.
 * printedPattern runs `pattern` and parses the printed text back into a Pattern with
 * parsePatternText. The first test compares each re-rolled lane with rerolledLane called on the
 * same settings, while every other lane must match the run without re-rolls. The second test
 * passes a bad --reroll to each generating command and expects exit code 2, that command's message
 * prefix, and no output file.
 */
#include "ToolRunner.h"
#include "cli/PatternFile.h"
#include "rhythm/GenreDNA.h"
#include "rhythm/GrooveShape.h"
#include "support/DrumTreeFixture.h"
#include "support/JucePrinters.h"

#include <gtest/gtest.h>
#include <variant>
#include <vector>

// --reroll end to end: what `pattern` prints with it, and that every command that generates
// takes and checks it the same way.
namespace garvo
{
namespace
{
// The exit code is checked, but parsing still runs. On a refusal the test fails and an empty
// Pattern is returned, so callers can go on comparing.
Pattern printedPattern(const juce::StringArray& args)
{
    juce::StringArray command{"pattern"};
    command.addArray(args);
    const auto result = test::garvoRhythm(command);
    EXPECT_EQ(result.exitCode, 0) << args.joinIntoString(" ") << "\n" << result.output;
    auto read = cli::parsePatternText(result.output.toStdString());
    if (const auto* refusal = std::get_if<std::string>(&read))
    {
        ADD_FAILURE() << *refusal;
        return {};
    }
    return std::get<RegeneratedPattern>(read).pattern;
}

// A lane missing from the hits map counts as empty, so it equals a lane with no hits.
std::vector<Hit> laneOf(const Pattern& pattern, Element element)
{
    const auto lane = pattern.hits.find(element);
    return lane != pattern.hits.end() ? lane->second : std::vector<Hit>{};
}

// A name that is not in the list yields names.size().
int genreIndexOf(const std::string& name)
{
    const auto names = genreNames();
    return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
}

TEST(RerollCommand, ReplacesOnlyTheNamedLanesWithTheirRerolls)
{
    struct Reroll
    {
        const char* argument;
        Element element;
        int count;
    };
    // Each case gives the CLI arguments together with the same settings and morph written as
    // structs, so the expected lane can be computed in-process with rerolledLane. Unnamed fields
    // keep their GenerationSettings defaults, just as options left off the command line do.
    const struct
    {
        juce::StringArray generation;
        GenerationSettings settings;
        MorphState morph;
        std::vector<Reroll> rerolls;
    } cases[] = {
        {{"--genre", "Trap", "--seed", "7"},
         {.genreIndex = genreIndexOf("Trap"), .seed = 7},
         {},
         {{"kick=1", Element::Kick, 1}}},
        {{"--genre", "UK Garage", "--seed", "12", "--bars", "4"},
         {.genreIndex = genreIndexOf("UK Garage"), .seed = 12, .bars = 4},
         {},
         {{"Closed Hat=3", Element::Closed_Hat, 3}}},
        {{"--morph", "0.2,0.7", "--seed", "5", "--density", "0.9"},
         {.seed = 5, .density = 0.9f},
         {.active = true, .x = 0.2f, .y = 0.7f},
         {{"Snare=2", Element::Snare, 2}, {"KICK=9999", Element::Kick, 9999}}},
    };
    for (const auto& c : cases)
    {
        const auto label = c.generation.joinIntoString(" ");
        auto args = c.generation;
        for (const auto& reroll : c.rerolls)
            args.addArray({"--reroll", reroll.argument});
        const auto plain = printedPattern(c.generation);
        const auto shaped = printedPattern(args);
        // A second run with the same arguments must print the same pattern, so re-rolls are
        // deterministic.
        EXPECT_EQ(printedPattern(args), shaped) << label << ": the same re-roll every time";

        bool closedHatsChanged = false;
        for (const auto& reroll : c.rerolls)
        {
            const auto lane = laneOf(shaped, reroll.element);
            EXPECT_EQ(lane, rerolledLane(c.settings, c.morph, reroll.element, reroll.count)) << label;
            // The re-roll must also differ from the generated lane for these seeds and counts, or
            // the check above would prove nothing.
            EXPECT_NE(lane, laneOf(plain, reroll.element)) << label;
            closedHatsChanged = closedHatsChanged || reroll.element == Element::Closed_Hat;
        }
        // Every lane not named in a --reroll must come out unchanged.
        for (int index = 0; index < kNumElements; ++index)
        {
            const auto element = elementFromIndex(index);
            const bool rerolled = std::any_of(c.rerolls.begin(), c.rerolls.end(),
                                              [element](const Reroll& r) { return r.element == element; });
            if (rerolled)
                continue;
            auto before = laneOf(plain, element);
            auto after = laneOf(shaped, element);
            // Open hats are choked by the closed hats that follow them, so only that may change.
            if (element == Element::Open_Hat && closedHatsChanged)
                for (auto* lane : {&before, &after})
                    for (auto& hit : *lane)
                        hit.choked = false;
            EXPECT_EQ(after, before) << label << ": " << elementName(element);
        }
        // Re-rolls leave the tempo and the genre as they were.
        EXPECT_EQ(shaped.tempo, plain.tempo);
        EXPECT_EQ(shaped.genre, plain.genre);
    }

    // A count of 0 is the generated lane: the very same output.
    const auto plain = test::garvoRhythm({"pattern", "--genre", "House", "--seed", "3"});
    const auto zero = test::garvoRhythm({"pattern", "--genre", "House", "--seed", "3", "--reroll", "Snare=0"});
    EXPECT_EQ(zero.exitCode, 0);
    EXPECT_EQ(zero.output, plain.output);
}

TEST(RerollCommand, EveryCommandThatGeneratesRefusesABadRerollAndWritesNothing)
{
    // The target sits in a temporary folder, and it must still not exist after each refused run.
    test::ScopedTempFolder folder{"garvo-reroll"};
    const auto target = (folder / "never.out").getFullPathName();
    // Every generating command gets the same bad values; bounce names its file with --wav-out
    // rather than --out.
    const juce::StringArray commands[] = {
        {"pattern"},
        {"midi", "--out", target},
        {"wav", "--out", target},
        {"kit", "--out", target},
        {"bounce", "--seconds", "0.1", "--wav-out", target},
        {"snapshot", "--out", target},
    };
    const struct
    {
        const char* value;
        const char* message;
    } badValues[] = {
        {"Kick=10000", "--reroll must give a whole number of re-rolls from 0 to 9999 (got 'Kick=10000')"},
        {"Cymbal=1", "--reroll: unknown element 'Cymbal'"},
    };
    for (const auto& command : commands)
        for (const auto& bad : badValues)
        {
            auto args = command;
            args.addArray({"--reroll", bad.value});
            const auto result = test::garvoRhythm(args);
            EXPECT_EQ(result.exitCode, 2) << args.joinIntoString(" ") << "\n" << result.output;
            // The message prefix carries the command's own name, command[0].
            EXPECT_TRUE(result.output.contains("garvo-rhythm " + command[0] + ": " + bad.message)) << result.output;
            EXPECT_FALSE(juce::File(target).exists()) << args.joinIntoString(" ");
        }
}
} // namespace
} // namespace garvo
