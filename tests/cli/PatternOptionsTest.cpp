/*
 * Tests parsePatternOptions directly. It checks what the parser fills in with no arguments and how
 * it reads each generation option. It checks that words it does not know come back in remaining,
 * in their original order. It also checks how --morph values are clamped, how --reroll counts land
 * in the groove shape, and the message each bad value writes to the errors stream.
 */
#include "cli/PatternOptions.h"

#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace
{
using garvo::cli::parsePatternOptions;

// Builds a juce::StringArray from C strings so that cases, and the expected remaining list, can be
// written as brace lists.
juce::StringArray argsOf(const std::vector<const char*>& words)
{
    juce::StringArray args;
    for (const auto* word : words)
        args.add(word);
    return args;
}

TEST(PatternOptions, DefaultsAreTheProcessorsDefaults)
{
    std::ostringstream errors;
    // With no arguments every field takes its default, and nothing is written to errors.
    const auto parsed = parsePatternOptions({}, "pattern", errors);
    ASSERT_TRUE(parsed);
    const auto& settings = parsed->options.settings;
    EXPECT_EQ(settings.genreIndex, 0);
    EXPECT_EQ(settings.seed, 1);
    EXPECT_EQ(settings.density, 0.6f);
    EXPECT_EQ(settings.swing, 54.0f);
    EXPECT_EQ(settings.looseness, 0.4f);
    EXPECT_EQ(settings.bars, 2);
    EXPECT_FALSE(parsed->options.morph.active);
    EXPECT_TRUE(parsed->options.shape.isEmpty());
    EXPECT_FALSE(parsed->options.file);
    EXPECT_TRUE(errors.str().empty());
}

TEST(PatternOptions, ReadsEveryOptionAndHandsBackTheRestInOrder)
{
    std::ostringstream errors;
    // --raw, --out and the value after --out are not pattern options, so they must come back
    // untouched in remaining.
    const auto parsed =
        parsePatternOptions(argsOf({"--raw", "--genre", "Drum & Bass", "--seed", "999999", "--out", "x.mid",
                                    "--density", "0.35", "--swing", "65", "--looseness", "0", "--bars", "8"}),
                            "midi", errors);
    ASSERT_TRUE(parsed) << errors.str();
    const auto& settings = parsed->options.settings;
    // The genre name is looked up in the genre list, and the index is that name's position there.
    EXPECT_EQ(settings.genreIndex, 7);
    EXPECT_EQ(settings.seed, 999999);
    // Used as given, not snapped to the knob's interval.
    EXPECT_EQ(settings.density, 0.35f);
    EXPECT_EQ(settings.swing, 65.0f);
    EXPECT_EQ(settings.looseness, 0.0f);
    EXPECT_EQ(settings.bars, 8);
    EXPECT_EQ(parsed->remaining, argsOf({"--raw", "--out", "x.mid"}));
}

TEST(PatternOptions, MorphCoordinatesAreClamped)
{
    struct Case
    {
        const char* value;
        float x, y;
    };
    // Each coordinate is clamped to 0..1 on its own: -0.3 becomes 0, 1.4 becomes 1, 2 becomes 1
    // and -1 becomes 0.
    for (const auto& c : std::vector<Case>{{"0.25,0.75", 0.25f, 0.75f}, {"-0.3,1.4", 0.0f, 1.0f}, {"2,-1", 1.0f, 0.0f}})
    {
        std::ostringstream errors;
        const auto parsed = parsePatternOptions(argsOf({"--morph", c.value}), "pattern", errors);
        ASSERT_TRUE(parsed) << c.value;
        EXPECT_TRUE(parsed->options.morph.active);
        EXPECT_EQ(parsed->options.morph.x, c.x) << c.value;
        EXPECT_EQ(parsed->options.morph.y, c.y) << c.value;
    }
}

TEST(PatternOptions, BadValuesAreUsageErrorsWithAMessage)
{
    struct Case
    {
        std::vector<const char*> args;
        const char* expectedText;
    };
    // Seed 0 and 1000000 fall just outside 1..999999. "1.5", "12abc" and "0.5x" show that the
    // whole text must be a number. "nan" and "inf" are refused. A missing value, --genre with
    // --morph, and malformed --reroll text are usage errors too.
    const std::vector<Case> cases{
        {{"--genre", "trap"}, "unknown genre 'trap'"},
        {{"--genre", ""}, "unknown genre"},
        {{"--seed", "0"}, "--seed must be a whole number from 1 to 999999"},
        {{"--seed", "1000000"}, "--seed"},
        {{"--seed", "1.5"}, "--seed"},
        {{"--seed", "12abc"}, "--seed"},
        {{"--bars", "9"}, "--bars must be a whole number from 1 to 8"},
        {{"--bars", "0"}, "--bars"},
        {{"--density", "1.01"}, "--density must be a number from 0 to 1"},
        {{"--density", "-0.1"}, "--density"},
        {{"--density", "nan"}, "--density"},
        {{"--density", "0.5x"}, "--density"},
        {{"--swing", "49.9"}, "--swing must be a number from 50 to 65"},
        {{"--swing", "inf"}, "--swing"},
        {{"--looseness", "abc"}, "--looseness"},
        {{"--morph", "0.5"}, "--morph needs two numbers"},
        {{"--morph", "0.5,y"}, "--morph"},
        {{"--bars"}, "--bars needs a value"},
        {{"--genre", "Trap", "--morph", "0,0"}, "cannot be used together"},
        {{"--reroll", "Kick"}, "--reroll needs ELEMENT=N (got 'Kick')"},
        {{"--reroll", "=1"}, "--reroll needs ELEMENT=N"},
        {{"--reroll", "Kick="}, "--reroll needs ELEMENT=N"},
        {{"--reroll", "Cymbal=1"}, "--reroll: unknown element 'Cymbal'; the elements are:\n  Kick\n  Snare\n"},
        {{"--reroll", "Kick=-1"}, "--reroll must give a whole number of re-rolls from 0 to 9999 (got 'Kick=-1')"},
        {{"--reroll", "Kick=x"}, "--reroll must give a whole number"},
        {{"--reroll", "Kick=1.5"}, "--reroll must give a whole number"},
        {{"--reroll", "Kick=10000"}, "--reroll must give a whole number"},
        {{"--reroll"}, "--reroll needs a value"},
    };
    for (const auto& c : cases)
    {
        std::ostringstream errors;
        EXPECT_FALSE(parsePatternOptions(argsOf(c.args), "pattern", errors)) << c.expectedText;
        EXPECT_NE(errors.str().find(c.expectedText), std::string::npos) << errors.str();
        // rfind at position 0 checks that the message starts with the tool name and the command
        // name passed as the second argument.
        EXPECT_EQ(errors.str().rfind("garvo-rhythm pattern: ", 0), 0u) << errors.str();
    }
}

TEST(PatternOptions, RerollCountsGoIntoTheGrooveShape)
{
    std::ostringstream errors;
    // Element names match whatever their case ("kick", "SNARE"). Snare's later count of 0 replaces
    // its 4, and 9999 is the highest count accepted.
    const auto parsed = parsePatternOptions(argsOf({"--reroll", "kick=2", "--reroll", "Closed Hat=9999", "--reroll",
                                                    "Snare=4", "--reroll", "SNARE=0", "--out", "x.mid"}),
                                            "midi", errors);
    ASSERT_TRUE(parsed) << errors.str();
    const auto& shape = parsed->options.shape;
    for (int index = 0; index < garvo::kNumElements; ++index)
    {
        const auto element = garvo::elementFromIndex(index);
        // The last count given for an element is the one that counts.
        const int expected = element == garvo::Element::Kick ? 2 : element == garvo::Element::Closed_Hat ? 9999 : 0;
        EXPECT_EQ(shape.lane(element).rerolls, expected) << garvo::elementName(element);
        // A re-roll count never locks a lane.
        EXPECT_FALSE(shape.lane(element).locked);
    }
    // Each --reroll and its value are consumed, leaving only --out x.mid.
    EXPECT_EQ(parsed->remaining, argsOf({"--out", "x.mid"}));
}

TEST(PatternOptions, AnUnknownGenreListsTheValidNames)
{
    std::ostringstream errors;
    EXPECT_FALSE(parsePatternOptions(argsOf({"--genre", "Polka"}), "pattern", errors));
    // Each valid genre name is listed on its own line, indented by two spaces.
    for (const auto* name : {"Amapiano", "Drum & Bass", "Modern Reggaeton", "Gqom"})
        EXPECT_NE(errors.str().find(std::string("  ") + name + "\n"), std::string::npos) << name;
}
} // namespace
