/*
 * Renders the whole editor with a drum library loaded and a two-bar pattern holding one kick hit,
 * then checks fixed pixels against colours rebuilt here from GarvoColours. The background is a
 * vertical gradient over the full 760 pixels, with a faint glow over its top 220 rows. The header
 * is its own gradient over 68 rows, with overlays for its top edge, gold rule and shadow. The
 * kick's bar is judged by colour range and shading.
 */
#include "EditorTestFixture.h"
#include "plugin/GarvoColours.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace garvo
{
namespace
{
using test::EditorTest;
using test::makeHit;

// Paint checks on the whole window, where the colours are fixed.
TEST_F(EditorTest, SnapshotShowsBackgroundHeaderEdgesAndHitBars)
{
    loadLibrary();
    editor.tick(); // hides the banner that would cover the header's lower edge
    Pattern pattern;
    pattern.bars = 2;
    pattern.hits[Element::Kick] = {makeHit(0, 0, 127)};
    // The pattern is moved into the processor before rendering, so the lane grid draws this kick
    // rather than the default pattern.
    processor.publishPattern(std::move(pattern));

    const auto image = test::renderComponent(editor);
    using namespace GarvoColours;
    const auto at = [&image](int x, int y) { return image.getPixelAt(x, y); };
    const auto gradientAt = [](juce::Colour top, juce::Colour bottom, float height, int y)
    {
        // Samples at the pixel's centre: row 67 of a 68-high header reads position 67.5 / 68 ≈
        // 0.993, just above the gradient's end.
        return juce::ColourGradient(top, 0.0f, 0.0f, bottom, 0.0f, height, false)
            .getColourAtPosition((static_cast<float>(y) + 0.5f) / height);
    };
    const auto background = [&](int y)
    {
        auto colour = gradientAt(bgTop, bgBottom, 760.0f, y);
        // The glow fades from alpha 0x0d to 0 over rows 0 to 219, so only the shadow row (68) of
        // the rows checked gets it.
        if (y < 220)
            colour = colour.overlaidWith(gradientAt(accentGlow.withAlpha(static_cast<juce::uint8>(0x0d)),
                                                    accentGlow.withAlpha(static_cast<juce::uint8>(0)), 220.0f, y));
        return colour;
    };
    const auto header = [&](int y) { return gradientAt(panel.brighter(0.06f), panel.darker(0.25f), 68.0f, y); };

    struct Row
    {
        const char* what;
        juce::Point<int> at;
        juce::Colour expected;
    };
    const Row rows[] = {
        {"background below the morph pad", {100, 560}, background(560)},
        {"background at the bottom", {600, 750}, background(750)},
        {"header top edge",
         {600, 0},
         header(0).overlaidWith(juce::Colours::white.withAlpha(static_cast<juce::uint8>(0x0a)))},
        {"header gold rule", {600, 67}, header(67).overlaidWith(accentDeep.withAlpha(static_cast<juce::uint8>(0xb2)))},
        {"header shadow",
         {600, 68},
         background(68).overlaidWith(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x99)))},
        {"header band", {600, 40}, header(40)},
    };
    // A tolerance of 2 per channel absorbs rounding in the gradients and alpha blending.
    for (const auto& row : rows)
        EXPECT_TRUE(test::coloursClose(at(row.at.x, row.at.y), row.expected, 2))
            << row.what << ": " << at(row.at.x, row.at.y).toDisplayString(true) << " instead of "
            << row.expected.toDisplayString(true);

    // The kick's bar in the first row: purple, lighter at its top than at its foot.
    const auto grid = editor.getLaneGrid().getBounds();
    const auto barX = grid.getX() + 172;
    const auto top = at(barX, grid.getY() + 42);
    const auto foot = at(barX, grid.getY() + 74);
    for (const auto& pixel : {top, foot})
        EXPECT_TRUE(pixel.getBlue() > 180 && pixel.getGreen() < 140 && pixel.getRed() > 130)
            << pixel.toDisplayString(true);
    // A lighter top than foot shows the bar is shaded, not flat.
    EXPECT_GT(top.getBrightness(), foot.getBrightness());
}
} // namespace
} // namespace garvo
