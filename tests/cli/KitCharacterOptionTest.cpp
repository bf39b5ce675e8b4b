/*
 * Checks how a --kit-character argument becomes a kit character index. The table of spellings
 * pairs each argument with the index it must give, or with nullopt where it must be refused. One
 * test runs that table straight through kitCharacterFromArgument. Another reads back every name in
 * kKitCharacters and expects its own position. The last test runs the wav and bounce commands in
 * process, so the parser and both commands must agree on every spelling.
 */
#include "cli/KitCharacterOption.h"

#include "ToolRunner.h"
#include "support/DrumTreeFixture.h"

#include <gtest/gtest.h>
#include <optional>

namespace garvo::cli
{
int runBounce(const juce::StringArray& args);
int runWavCommand(const juce::StringArray& args);

namespace
{
// One row of the table: the raw argument text and the index it reads as, or nullopt where the
// argument must be refused.
struct Spelling
{
    const char* argument;
    std::optional<std::size_t> character;
};

// Names in any letter case and the choice numbers are characters; nothing else is, not even a
// name with a space around it or a number written another way.
const Spelling kSpellings[] = {
    {"Clean", 0},
    {"clean", 0},
    {"CLEAN", 0},
    {"Punchy", 1},
    {"pUNCHY", 1},
    {"Warm", 2},
    {"warm", 2},
    {"Lo-fi", 3},
    {"lo-fi", 3},
    {"LO-FI", 3},
    {"0", 0},
    {"1", 1},
    {"2", 2},
    {"3", 3},
    {"", std::nullopt},
    {"Lofi", std::nullopt},
    {"Lo fi", std::nullopt},
    {" Clean", std::nullopt},
    {"Clean ", std::nullopt},
    {"4", std::nullopt},
    {"-1", std::nullopt},
    {"00", std::nullopt},
    {"1.0", std::nullopt},
    {"Shiny", std::nullopt},
};

TEST(KitCharacterOption, ReadsNamesInAnyCaseAndChoiceNumbers)
{
    for (const auto& spelling : kSpellings)
        EXPECT_EQ(kitCharacterFromArgument(spelling.argument), spelling.character) << "'" << spelling.argument << "'";
}

TEST(KitCharacterOption, EveryCharacterIsReadBackFromItsOwnName)
{
    // The index is compared as a size_t, the optional's value type, so each name must map to
    // exactly its position from 0 to size minus one.
    for (std::size_t index = 0; index < kKitCharacters.size(); ++index)
        EXPECT_EQ(kitCharacterFromArgument(kKitCharacters[index].name), index) << kKitCharacters[index].name;
}

// The two commands that take --kit-character accept and refuse the same spellings.
TEST(KitCharacterOption, WavAndBounceReadTheOptionAlike)
{
    const test::ScopedTempFolder folder{"garvo-kit-character"};
    const auto out = (folder / "out.wav").getFullPathName();
    for (const auto& spelling : kSpellings)
    {
        // One verdict per spelling serves both commands, so a spelling that one command accepts
        // and the other refuses fails here.
        const auto expected = spelling.character ? kExitOk : kExitUsage;
        const auto wav = test::runInProcess(
            runWavCommand, {"--bars", "1", "--allow-silent", "--kit-character", spelling.argument, "--out", out});
        EXPECT_EQ(wav.exitCode, expected) << "wav '" << spelling.argument << "'\n" << wav.output;
        // bounce takes --seconds and --wav-out where wav takes --bars and --out; both runs are
        // pointed at the same output path in the one temporary folder.
        const auto bounce = test::runInProcess(
            runBounce, {"--seconds", "0.05", "--allow-silent", "--kit-character", spelling.argument, "--wav-out", out});
        EXPECT_EQ(bounce.exitCode, expected) << "bounce '" << spelling.argument << "'\n" << bounce.output;
    }
}
} // namespace
} // namespace garvo::cli
