/*
 * Checks the CLI's numeric pattern options against the shared parameter table, so the command line
 * and the plug-in cannot drift apart. numericOptionRows picks the table rows that have a
 * command-line flag and are not choices, and each test walks those rows. One test feeds each range
 * end through parsePatternOptions into a GarvoRhythmProcessor and reads every pattern-making
 * parameter back by ID. Another steps one margin past each end and expects the refusal text. The
 * last finds each row's line in the help text.
 */
#include "cli/PatternOptions.h"
#include "plugin/ParameterLayout.h"
#include "plugin/ParameterTable.h"
#include "plugin/PluginProcessor.h"

#include <array>
#include <charconv>
#include <gtest/gtest.h>
#include <sstream>

namespace
{
using garvo::parameters::Kind;
using garvo::parameters::kTable;

// The numeric rows the command line takes as pattern options.
std::vector<const garvo::parameters::Parameter*> numericOptionRows()
{
    // Rows are kept as pointers so a test can tell the chosen row apart from other kTable entries
    // by address.
    std::vector<const garvo::parameters::Parameter*> rows;
    for (const auto& row : kTable)
        if (row.commandLine.flag != nullptr && row.kind != Kind::choice)
            rows.push_back(&row);
    return rows;
}

// The shortest text that reads back as the same float.
juce::String plain(float value)
{
    std::array<char, 64> text{};
    // With std::chars_format::fixed and no precision, to_chars writes the shortest digits that
    // read back exactly, so 0.6f prints as "0.6" rather than "0.600000".
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed).ptr;
    // to_chars writes no terminating null, so the length comes from the end pointer it returns.
    return juce::String(text.data(), static_cast<size_t>(end - text.data()));
}

// Both ends of every range are accepted, and each lands in the generation value that the
// processor gives to the parameter of the same ID: the CLI and the plug-in read the same setting.
TEST(PatternOptionsTable, EveryRangeEndReachesTheParameterOfItsRow)
{
    // Pinning the count makes this fail if a row gains or loses a flag, rather than quietly
    // testing fewer options.
    ASSERT_EQ(numericOptionRows().size(), 5u);
    for (const auto* row : numericOptionRows())
        for (const auto end : {row->minimum, row->maximum})
        {
            std::ostringstream errors;
            // Only the one flag is given, so every other setting must arrive at its default.
            juce::StringArray args{row->commandLine.flag, plain(end)};
            const auto parsed = garvo::cli::parsePatternOptions(args, "pattern", errors);
            ASSERT_TRUE(parsed) << errors.str();
            GarvoRhythmProcessor processor;
            processor.setGenerationParameters(parsed->options.settings);
            for (const auto& other : kTable)
            {
                // Only rows marked makesNewPattern are compared: the chosen row must hold the
                // range end and every other row its defaultValue.
                if (other.makesNewPattern)
                {
                    EXPECT_EQ(processor.getParameterTree().getRawParameterValue(other.id)->load(),
                              &other == row ? end : other.defaultValue)
                        << row->commandLine.flag << " " << end << ": " << other.id;
                }
            }
        }
}

TEST(PatternOptionsTable, ValuesJustOutsideARangeAreRefusedWithTheRange)
{
    for (const auto* row : numericOptionRows())
    {
        const auto wholeNumber = row->kind == Kind::wholeNumber;
        // Whole-number rows step out by 1 (for example bars 0 or 9), and other rows by their own
        // step.
        const auto margin = wholeNumber ? 1.0f : row->step;
        // Only the text up to "(got '" is matched, because the echoed value differs from case to
        // case.
        const auto expected = juce::String(row->commandLine.flag) + " must be a " +
                              (wholeNumber ? "whole number" : "number") + " from " + plain(row->minimum) + " to " +
                              plain(row->maximum) + " (got '";
        for (const auto outside : {row->minimum - margin, row->maximum + margin})
        {
            std::ostringstream errors;
            EXPECT_FALSE(garvo::cli::parsePatternOptions({row->commandLine.flag, plain(outside)}, "pattern", errors));
            EXPECT_TRUE(juce::String(errors.str()).contains(expected)) << errors.str();
        }
    }
}

TEST(PatternOptionsTable, TheHelpGivesEveryOptionsRangeAndDefault)
{
    const juce::String help(garvo::cli::patternOptionsHelp());
    for (const auto* row : numericOptionRows())
    {
        // Takes the help line that starts with two spaces and the flag followed by a space, cut at
        // the newline. The trailing space stops a flag from matching a longer flag that begins
        // with it.
        const auto line = help.fromFirstOccurrenceOf(juce::String("  ") + row->commandLine.flag + " ", false, false)
                              .upToFirstOccurrenceOf("\n", false, false);
        EXPECT_TRUE(line.contains(plain(row->minimum) + " to " + plain(row->maximum))) << line;
        EXPECT_TRUE(line.endsWith("(default " + plain(row->defaultValue) + ")")) << line;
    }
    // Genre is a choice row, so it is not in numericOptionRows; its default is checked on its own
    // as the first genre name, in quotes.
    EXPECT_TRUE(help.contains("(default \"" + garvo::parameters::choiceNames(garvo::parameters::ChoiceList::genres)[0] +
                              "\")"));
}
} // namespace
