/*
 * Runs the built tool for --version, genres, wav and kit with --loop, and library. The genres test
 * compares each tab-separated row with getGenre and kitFolderForGenre. The loop test renders the
 * same pattern in-process with renderPatternWav and compares the bytes. NoLibrary copies the
 * binary into an empty temporary folder and runs it through /usr/bin/env with HOME and
 * XDG_CONFIG_HOME pointing there, so the library search finds nothing.
 */
#include "ToolRunner.h"
#include "export/OfflineRenderer.h"
#include "kit/DrumLibrary.h"
#include "rhythm/GenreDNA.h"
#include "rhythm/Pipeline.h"
#include "support/DrumTreeFixture.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

// The tool's version, the genres table, loop renders from the command line, and what the audio
// commands do when there is no drum library.
namespace garvo
{
namespace
{
using test::contentsOf;
using test::factoryLibrary;
using test::garvoRhythm;

TEST(ToolInfo, VersionIsTheProductNameAndReleaseNumber)
{
    const auto result = garvoRhythm({"--version"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "GARVO RHYTHM 1.3.0\n");
}

TEST(ToolInfo, GenresTableHasAHeaderThenOneTabSeparatedRowPerGenreInDisplayOrder)
{
    const auto result = garvoRhythm({"genres"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // trimEnd drops the final newline, so no empty last line is counted.
    const auto lines = juce::StringArray::fromLines(result.output.trimEnd());
    const auto names = genreNames();
    // One header line, then one line per genre.
    ASSERT_EQ(lines.size(), static_cast<int>(names.size()) + 1);
    EXPECT_EQ(lines[0], "index\tname\ttempo\tswing\tanchor\tkit folder");
    for (std::size_t index = 0; index < names.size(); ++index)
    {
        // An empty quote-character string splits on tabs with no quoting.
        const auto fields = juce::StringArray::fromTokens(lines[static_cast<int>(index) + 1], "\t", "");
        const auto& genre = getGenre(names[index]);
        ASSERT_EQ(fields.size(), 6) << lines[static_cast<int>(index) + 1];
        EXPECT_EQ(fields[0], juce::String(static_cast<int>(index)));
        EXPECT_EQ(fields[1], juce::String(names[index]));
        EXPECT_EQ(fields[2].getIntValue(), genre.tempo) << names[index];
        EXPECT_FLOAT_EQ(fields[3].getFloatValue(), genre.swing) << names[index];
        EXPECT_EQ(fields[4], juce::String(elementName(genre.anchor))) << names[index];
        EXPECT_EQ(fields[5], juce::String(kitFolderForGenre(names[index]))) << names[index];
    }
    // An unknown option on genres is a usage error, exit code 2.
    EXPECT_EQ(garvoRhythm({"genres", "--everything"}).exitCode, 2);
}

TEST(ToolInfo, WavAndKitWithLoopWriteWhatALoopExportWrites)
{
    ASSERT_TRUE(looksLikeDrumTree(factoryLibrary())) << "the factory library is missing";
    test::ScopedTempFolder out{"garvo-cli-loop"};
    GenerationSettings settings;
    settings.seed = 5;
    settings.bars = 1;
    // These are the settings the command line below asks for: seed 5, 1 bar, no morph, and
    // defaults for the rest.
    const auto built = buildPattern(settings, {});
    KitSnapshot sound;
    sound.libraryRoot = factoryLibrary();
    sound.kitFolder = kitFolderForGenre(built.kitGenre);

    const auto wav = out / "loop.wav";
    auto result = garvoRhythm({"wav", "--seed", "5", "--bars", "1", "--loop", "--out", wav.getFullPathName()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const auto expected = renderPatternWav(built.pattern, nullptr, sound, RenderMode::loop);
    EXPECT_EQ(contentsOf(wav), expected);
    // Loop and one-shot renders must differ, so the equality above proves that --loop took effect.
    EXPECT_NE(expected, renderPatternWav(built.pattern, nullptr, sound, RenderMode::oneShot));

    result = garvoRhythm({"kit", "--seed", "5", "--bars", "1", "--loop", "--out", (out / "kit").getFullPathName()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // The kit's MIX.wav is the full loop, and each stem renders only its own element; Kick.wav
    // uses the set holding just Kick.
    EXPECT_EQ(contentsOf(out / "kit/MIX.wav"), expected);
    const std::set<Element> kick{Element::Kick};
    EXPECT_EQ(contentsOf(out / "kit/Kick.wav"), renderPatternWav(built.pattern, &kick, sound, RenderMode::loop));
}

// A copy of the binary far from the factory library, run with a home that has no library either.
class NoLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::binaryDir().getChildFile("garvo-rhythm").copyFileTo(binary));
        // The copy is given execute permission so env can run it.
        binary.setExecutePermission(true);
    }

    test::ToolRun run(const juce::StringArray& args) const
    {
        // env sets HOME and XDG_CONFIG_HOME for the child only, leaving the test process's own
        // environment alone.
        juce::StringArray command{"HOME=" + elsewhere.get().getFullPathName(),
                                  "XDG_CONFIG_HOME=" + elsewhere.get().getFullPathName(), binary.getFullPathName()};
        command.addArray(args);
        return test::runProgram(juce::File("/usr/bin/env"), command);
    }

    test::ScopedTempFolder elsewhere{"garvo-no-library"};
    const juce::File binary = elsewhere / "garvo-rhythm";
};

TEST_F(NoLibrary, AudioCommandsExitOneAndWriteNothing)
{
    const auto target = elsewhere / "out";
    const auto path = target.getFullPathName();
    const juce::StringArray cases[] = {
        {"wav", "--bars", "1", "--out", path},
        {"wav", "--lane", "Kick", "--loop", "--out", path},
        {"kit", "--bars", "1", "--out", path},
        {"bounce", "--seconds", "0.1", "--wav-out", path},
        {"pack", "--seeds", "1-2", "--bars", "1", "--out", path},
        {"pack", "--formats", "stems", "--out", path},
    };
    for (const auto& args : cases)
    {
        const auto result = run(args);
        EXPECT_EQ(result.exitCode, 1) << args.joinIntoString(" ") << "\n" << result.output;
        EXPECT_TRUE(result.output.contains("no drum library found")) << result.output;
        EXPECT_TRUE(result.output.contains("--allow-silent")) << "says how to go on anyway\n" << result.output;
        // Even pack, which would write a folder, must leave the target absent when it fails.
        EXPECT_FALSE(target.exists()) << args.joinIntoString(" ");
    }

    // MIDI needs no library, and --allow-silent writes the silent pack.
    EXPECT_EQ(run({"pack", "--formats", "mid", "--quiet", "--out", path}).exitCode, 0);
    EXPECT_TRUE(target.getChildFile("pack.csv").existsAsFile());
    EXPECT_EQ(run({"pack", "--allow-silent", "--quiet", "--out", path}).exitCode, 0);
    // The default pack starts with the first genre at seed 1 and 2 bars, which gives this file
    // name.
    EXPECT_TRUE(target.getChildFile("Amapiano").getChildFile("Amapiano 113 BPM 2 bars seed 1.wav").existsAsFile());
}

TEST_F(NoLibrary, LibraryNamesEveryPlaceItSearchedOnce)
{
    const auto result = run({"library"});
    EXPECT_EQ(result.exitCode, 1) << result.output;
    // The places searched are the output lines indented by two spaces.
    juce::StringArray places;
    for (const auto& line : juce::StringArray::fromLines(result.output))
        if (line.startsWith("  "))
            places.add(line.trim());
    EXPECT_GE(places.size(), 3) << result.output;
    auto unique = places;
    // removeDuplicates(false) compares case-sensitively, so equality means no place is named
    // twice.
    unique.removeDuplicates(false);
    EXPECT_EQ(places, unique) << result.output;
    // The search includes the walk up from the program's own location, so the copy's path must
    // appear.
    EXPECT_TRUE(result.output.contains(binary.getFullPathName())) << "the walk up from the program\n" << result.output;
}
} // namespace
} // namespace garvo
