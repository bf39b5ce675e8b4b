/*
 * Drives runSnapshotCommand in-process. The fixture's run appends --out with a temporary PNG path,
 * checks the exit code and loads the image back. The tests check the picture's size, sample pixel
 * colours at fixed editor positions, and compare the file bytes of pictures made with a re-roll.
 * They also check the usage and failure exit codes.
 */
#include "ToolRunner.h"
#include "cli/Commands.h"
#include "cli/PatternJson.h"
#include "plugin/GarvoColours.h"
#include "rhythm/GrooveShape.h"
#include "support/DrumTreeFixture.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace garvo::cli
{
// Declared locally so the test can call the command directly, without starting the tool.
int runSnapshotCommand(const juce::StringArray& args);

namespace
{
class SnapshotCommandTest : public ::testing::Test
{
protected:
    // Callers pass only the options under test; the output path is always added last.
    juce::Image run(juce::StringArray args, int expectedExit = kExitOk)
    {
        args.addArray({"--out", out.getFullPathName()});
        EXPECT_EQ(runSnapshotCommand(args), expectedExit) << args.joinIntoString(" ");
        return juce::ImageFileFormat::loadFrom(out);
    }

    test::ScopedTempFolder folder{"garvo-snapshot"};
    juce::File out = folder / "editor.png";
};

TEST_F(SnapshotCommandTest, WritesTheEditorAtTheRequestedSize)
{
    // With no options the editor is drawn at 1220 by 760.
    const auto initial = run({});
    ASSERT_TRUE(initial.isValid());
    EXPECT_EQ(initial.getWidth(), 1220);
    EXPECT_EQ(initial.getHeight(), 760);
    // The header's gold rule runs across the top of the picture.
    EXPECT_GT(initial.getPixelAt(600, 67).getRed(), initial.getPixelAt(600, 67).getBlue() + 20);

    const auto smallest = run({"--width", "960", "--height", "600", "--bars", "8"});
    ASSERT_TRUE(smallest.isValid());
    EXPECT_EQ(smallest.getWidth(), 960);
    EXPECT_EQ(smallest.getHeight(), 600);
}

TEST_F(SnapshotCommandTest, ShowsMutedLanesAndTheMorphPuck)
{
    // The first row's mute dot: filled purple when audible, hollow when muted.
    const juce::Point<int> dot{344 + 22, 68 + 34 + 23};
    const auto audible = run({});
    const auto muted = run({"--mute", "kick"});
    ASSERT_TRUE(audible.isValid() && muted.isValid());
    EXPECT_TRUE(audible.getPixelAt(dot.x, dot.y).getBlue() > 200)
        << audible.getPixelAt(dot.x, dot.y).toDisplayString(true);
    // A muted lane's dot is hollow, so the background there reads as dark.
    EXPECT_LT(muted.getPixelAt(dot.x, dot.y).getBrightness(), 0.2f);

    // --morph 1,0 puts the puck in the pad's top right corner: (20 + 6 + 294, 218 + 6).
    const auto morphed = run({"--morph", "1,0"});
    ASSERT_TRUE(morphed.isValid());
    const auto puck = morphed.getPixelAt(320, 224);
    EXPECT_TRUE(puck.getRed() > 200 && puck.getGreen() > 140 && puck.getBlue() < 120) << puck.toDisplayString(true);
    // The pad's centre must not carry the puck's colour, which shows the puck moved to the corner.
    const auto centre = morphed.getPixelAt(20 + 153, 218 + 139);
    EXPECT_LT(centre.getRed(), 200);
}

TEST_F(SnapshotCommandTest, DrawsRerollsAndTheFileOfAReroll)
{
    GrooveShape shape;
    shape.lane(Element::Kick).rerolls = 1;
    const auto file = folder / "rerolled.json";
    // The file is built in-process with buildShapedPattern from seed 3, 2 bars and one kick
    // re-roll, so loading it with --pattern must draw the same picture as --reroll Kick=1.
    ASSERT_TRUE(test::writeBytes(file, patternJson(buildShapedPattern({.seed = 3, .bars = 2}, {}, shape).pattern)));

    // Compares the PNG bytes rather than decoded images, so any pixel difference shows.
    const auto picture = [this](const juce::StringArray& args)
    {
        run(args);
        return test::contentsOf(out);
    };
    const auto rerolled = picture({"--seed", "3", "--reroll", "Kick=1"});
    const auto fromFile = picture({"--pattern", file.getFullPathName()});
    const auto plain = picture({"--seed", "3"});
    EXPECT_FALSE(rerolled.empty());
    EXPECT_EQ(fromFile, rerolled);
    EXPECT_NE(plain, rerolled);
}

TEST_F(SnapshotCommandTest, RejectsWrongOptionsAndReportsUnwritableFiles)
{
    // Each set is refused as a usage error. The empty set is refused too, because only calls that
    // give --out succeed here.
    const juce::StringArray usageErrors[] = {
        {"--width", "914", "--out", "x.png"},
        {"--height", "1521", "--out", "x.png"},
        {"--mute", "Cymbal", "--out", "x.png"},
        {"--width"},
        {"--frobnicate", "1", "--out", "x.png"},
        {"--seed", "0", "--out", "x.png"},
        {},
    };
    for (const auto& args : usageErrors)
        EXPECT_EQ(runSnapshotCommand(args), kExitUsage) << args.joinIntoString(" ");

    // A plain file where a folder is needed makes the output path unwritable, which is a failure
    // rather than a usage error.
    const auto blocker = folder / "file";
    blocker.replaceWithText("x");
    EXPECT_EQ(runSnapshotCommand({"--out", blocker.getChildFile("editor.png").getFullPathName()}), kExitFailure);
}
} // namespace
} // namespace garvo::cli
