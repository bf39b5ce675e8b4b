/*
 * Runs the snapshot command at several --scale values. Accepted scales multiply the default 1220
 * by 760 size: 2 gives 2440 by 1520 and 0.5 gives 610 by 380. Refused scales exit with the usage
 * code.
 */
#include "cli/Commands.h"
#include "support/DrumTreeFixture.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace garvo::cli
{
int runSnapshotCommand(const juce::StringArray& args);

namespace
{
TEST(SnapshotScale, DrawsTheEditorAtTheScaleAskedAndRefusesOthers)
{
    const test::ScopedTempFolder folder{"garvo-snapshot-scale"};
    const auto out = folder / "editor.png";
    struct Row
    {
        const char* scale;
        int exitCode;
        int width;
        int height;
    };
    const Row rows[] = {
        {"2", kExitOk, 2440, 1520}, {"1.5", kExitOk, 1830, 1140}, {"0.5", kExitOk, 610, 380},
        {"5", kExitUsage, 0, 0},    {"0", kExitUsage, 0, 0},      {"2x", kExitUsage, 0, 0},
    };
    for (const auto& row : rows)
    {
        // Deleting the file first means a refused run leaves nothing to load, and a failed load
        // reports a 0 by 0 image.
        out.deleteFile();
        EXPECT_EQ(runSnapshotCommand({"--scale", row.scale, "--out", out.getFullPathName()}), row.exitCode)
            << row.scale;
        const auto image = juce::ImageFileFormat::loadFrom(out);
        EXPECT_EQ(image.getWidth(), row.width) << row.scale;
        EXPECT_EQ(image.getHeight(), row.height) << row.scale;
    }
}
} // namespace
} // namespace garvo::cli
