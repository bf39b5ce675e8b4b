/*
 * Tests GarvoLookAndFeel from two sides: through JUCE widgets it is attached to (colour IDs, label
 * fonts, rendered sliders and buttons, tooltip bounds), and through its static helpers (knob frame
 * index, filmstrip and wordmark images, brand font, inset panel). Rendered checks draw a component
 * with test::renderComponent, or draw into a juce::Image through a Graphics, then sample chosen
 * pixels and compare them with GarvoColours within a small tolerance. Tests that attach the
 * look-and-feel to a widget follow the same order: attach, size, render, then detach with
 * setLookAndFeel(nullptr). pointerAngle and untoggledFace are helpers that work out expected
 * values independently of the drawing code.
 */
#include "plugin/GarvoColours.h"
#include "plugin/GarvoLookAndFeel.h"
#include "support/EditorTestSupport.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace garvo
{
namespace
{
TEST(LookAndFeel, SetsThePaletteOnTheStandardWidgets)
{
    using namespace GarvoColours;
    const GarvoLookAndFeel lookAndFeel;
    // Each row pairs a JUCE colour ID with the palette entry findColour must return. On a failure,
    // std::hex prints the ID in hexadecimal, which is how JUCE writes these IDs.
    const std::vector<std::pair<int, juce::Colour>> rows{
        {juce::ResizableWindow::backgroundColourId, bgBottom},
        {juce::Label::textColourId, textWarm},
        {juce::DocumentWindow::textColourId, textWarm},
        {juce::ComboBox::backgroundColourId, panelLight},
        {juce::ComboBox::textColourId, textWarm},
        {juce::ComboBox::outlineColourId, accentDeep},
        {juce::ComboBox::arrowColourId, accent},
        {juce::PopupMenu::backgroundColourId, panel},
        {juce::PopupMenu::textColourId, textWarm},
        {juce::PopupMenu::highlightedBackgroundColourId, accentDeep},
        {juce::PopupMenu::highlightedTextColourId, textWarm},
        {juce::TextButton::buttonColourId, panelLight},
        {juce::TextButton::textColourOffId, textMuted},
        {juce::TextButton::textColourOnId, accent},
        {juce::TextEditor::textColourId, textWarm},
        {juce::TextEditor::outlineColourId, accentDeep},
        {juce::TextEditor::focusedOutlineColourId, accent},
        {juce::CaretComponent::caretColourId, accent},
        {juce::TooltipWindow::backgroundColourId, panel},
        {juce::TooltipWindow::textColourId, textWarm},
        {juce::TooltipWindow::outlineColourId, accentDeep},
        {juce::BubbleComponent::backgroundColourId, panel},
        {juce::BubbleComponent::outlineColourId, accentDeep},
    };
    for (const auto& [id, colour] : rows)
        EXPECT_EQ(lookAndFeel.findColour(id), colour) << std::hex << id;
}

TEST(LookAndFeel, EveryLabelUsesThePlainBrandFont)
{
    GarvoLookAndFeel lookAndFeel;
    juce::Label label;
    // The label asks for 20-point bold, but getLabelFont returns 13-point plain default
    // sans-serif, so a label's own font height and weight never reach the screen.
    label.setFont(juce::Font(20.0f, juce::Font::bold));
    const auto font = lookAndFeel.getLabelFont(label);
    EXPECT_FLOAT_EQ(font.getHeight(), 13.0f);
    EXPECT_FALSE(font.isBold());
    EXPECT_EQ(font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());

    // Unlike getLabelFont, brandFont keeps the height and weight it is asked for.
    const auto bold = GarvoLookAndFeel::brandFont(11.0f, true);
    EXPECT_TRUE(bold.isBold());
    EXPECT_FLOAT_EQ(bold.getHeight(), 11.0f);
}

TEST(LookAndFeel, KnobFrameRoundsHalvesAwayFromZeroAndClamps)
{
    // A proportion maps to one of 128 frames as round(p * 127), clamped to 0..127. For example,
    // 0.5 gives 63.5 and rounds up to 64, 0.25 gives 31.75 and becomes 32, 0.003 gives 0.381 and
    // becomes 0, and -0.3 and 1.7 clamp to 0 and 127. The 10.5 / 127 row lands on a half, so it
    // checks that halves round away from zero, to 11.
    const std::vector<std::pair<float, int>> rows{
        {0.0f, 0}, {0.003f, 0}, {0.5f, 64}, {1.0f, 127}, {-0.3f, 0}, {1.7f, 127}, {0.25f, 32}, {10.5f / 127.0f, 11},
    };
    for (const auto& [proportion, frame] : rows)
        EXPECT_EQ(GarvoLookAndFeel::knobFrameIndex(proportion), frame) << proportion;
}

// The direction of the white pointer in one frame, in degrees clockwise from straight up.
double pointerAngle(const juce::Image& strip, int frame)
{
    const auto size = strip.getWidth();
    const auto centre = size / 2.0;
    // The centroid of the near-white pixels inside the inner disc marks the side the pointer is
    // on.
    double sumX = 0.0, sumY = 0.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const auto dx = x + 0.5 - centre;
            const auto dy = y + 0.5 - centre;
            if (std::hypot(dx, dy) > 0.37 * size) // the rim's metal can be as bright as the pointer
                continue;
            // Frames are stacked vertically, each size pixels tall, so frame n starts at row n *
            // size.
            const auto pixel = strip.getPixelAt(x, frame * size + y);
            if (pixel.getRed() > 225 && pixel.getGreen() > 225 && pixel.getBlue() > 225)
            {
                sumX += dx;
                sumY += dy;
            }
        }
    // Image y grows downward, so a pointer straight up gives a negative sumY, and atan2(sumX,
    // -sumY) returns 0 for it. A pointer to the right returns +90, so the result runs clockwise
    // from up.
    return juce::radiansToDegrees(std::atan2(sumX, -sumY));
}

TEST(LookAndFeel, FilmstripsHold128FramesPointingAcrossThreeQuartersOfATurn)
{
    struct Row
    {
        bool large;
        bool doubleResolution;
        int size;
    };
    // Large knobs are 76 pixels square and small ones 60, each with a doubled version for high
    // resolution.
    for (const auto& row : {Row{true, false, 76}, Row{true, true, 152}, Row{false, false, 60}, Row{false, true, 120}})
    {
        const auto& strip = GarvoLookAndFeel::knobFilmstrip(row.large, row.doubleResolution);
        ASSERT_TRUE(strip.isValid());
        EXPECT_EQ(strip.getWidth(), row.size);
        EXPECT_EQ(strip.getHeight(), row.size * 128);
        EXPECT_EQ(strip.getPixelAt(0, 0).getAlpha(), 0) << "transparent corners";
        // The centre of the last frame, at row 127 * size + size / 2, must be fully opaque.
        EXPECT_EQ(strip.getPixelAt(row.size / 2, row.size * 127 + row.size / 2).getAlpha(), 255);
        // The expected angle steps 270 / 127 degrees per frame, from -135 at frame 0 to +135 at
        // frame 127. Frame 64, for example, should point at about +1.06 degrees, within a
        // tolerance of 1.5.
        for (const int frame : {0, 32, 64, 100, 127})
            EXPECT_NEAR(pointerAngle(strip, frame), -135.0 + frame * 270.0 / 127.0, 1.5)
                << row.size << " frame " << frame;
    }
}

TEST(LookAndFeel, WordmarkIsWhiteOnTransparent)
{
    struct Row
    {
        bool doubleResolution;
        int width;
        int height;
    };
    for (const auto& row : {Row{false, 150, 28}, Row{true, 300, 56}})
    {
        const auto& logo = GarvoLookAndFeel::wordmark(row.doubleResolution);
        ASSERT_TRUE(logo.isValid());
        EXPECT_EQ(logo.getWidth(), row.width);
        EXPECT_EQ(logo.getHeight(), row.height);
        int opaque = 0;
        for (int y = 0; y < logo.getHeight(); ++y)
            for (int x = 0; x < logo.getWidth(); ++x)
            {
                const auto pixel = logo.getPixelAt(x, y);
                // Only fully opaque pixels must be white; partly transparent edge pixels are not
                // checked.
                if (pixel.getAlpha() == 255)
                {
                    ++opaque;
                    EXPECT_EQ(pixel, juce::Colours::white);
                }
            }
        // The letters' solid strokes cover about a quarter of the picture.
        EXPECT_GT(opaque, row.width * row.height / 6) << row.width;
        EXPECT_EQ(logo.getPixelAt(0, 0).getAlpha(), 0);
    }
}

class KnobRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        slider.setLookAndFeel(&lookAndFeel);
        slider.setSliderStyle(juce::Slider::RotaryVerticalDrag);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        // The rotary arc runs from 1.2π to 2.8π, a sweep of 1.6π. Setting the last argument to
        // true makes dragging stop at the ends.
        slider.setRotaryParameters(juce::MathConstants<float>::pi * 1.2f, juce::MathConstants<float>::pi * 2.8f, true);
        slider.setRange(0.0, 1.0);
        slider.setSize(101, 87);
    }
    void TearDown() override { slider.setLookAndFeel(nullptr); }

    // Counts the pixels within tolerance 40 of the gold accent in a fresh render of the slider.
    // More than 20 of them is taken to mean the value arc is drawn.
    int goldPixels()
    {
        const auto image = test::renderComponent(slider);
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (test::coloursClose(image.getPixelAt(x, y), GarvoColours::accent, 40))
                    ++count;
        return count;
    }

    GarvoLookAndFeel lookAndFeel;
    juce::Slider slider;
};

TEST_F(KnobRenderTest, ValueArcAppearsOnlyAboveTheThresholdAndWhileEnabled)
{
    struct Row
    {
        double value;
        bool enabled;
        bool arc;
    };
    // The rows run in order on the same slider. A value of 0.003 is above zero but still draws no
    // arc, and the last row keeps 0.5 and only disables the slider.
    const Row rows[] = {
        {0.0, true, false}, {0.003, true, false}, {0.5, true, true}, {1.0, true, true}, {0.5, false, false},
    };
    for (const auto& row : rows)
    {
        slider.setValue(row.value);
        slider.setEnabled(row.enabled);
        EXPECT_EQ(goldPixels() > 20, row.arc) << row.value << (row.enabled ? " enabled" : " disabled");
    }
}

TEST_F(KnobRenderTest, DisabledKnobIsDimmed)
{
    slider.setValue(0.5);
    const auto centre = [this]
    {
        const auto image = test::renderComponent(slider);
        return image.getPixelAt(50, 12); // on the metal rim above the centre
    };
    const auto enabled = centre();
    slider.setEnabled(false);
    const auto disabled = centre();
    // Disabling the knob must lower the rim's brightness by more than 0.1.
    EXPECT_LT(disabled.getBrightness(), enabled.getBrightness() - 0.1f);
}

// The face colour of a button at pixel row y, as the look-and-feel fills it when untoggled and not pressed.
juce::Colour untoggledFace(int height, int y)
{
    // Rebuilds the vertical gradient expected for an untoggled face: panel at y = 1, fading to
    // panel.darker(0.2) at height - 1. Row y is sampled at its pixel centre over the height - 2
    // span, so for height 36 and y = 19 the position is (19.5 - 1) / 34, about 0.544.
    return juce::ColourGradient(GarvoColours::panel, 0.0f, 1.0f, GarvoColours::panel.darker(0.2f), 0.0f,
                                static_cast<float>(height) - 1.0f, false)
        .getColourAtPosition((static_cast<float>(y) + 0.5f - 1.0f) / (static_cast<float>(height) - 2.0f));
}

TEST(LookAndFeelButtons, OnlyTogglingButtonsShowTheIndicatorDot)
{
    GarvoLookAndFeel lookAndFeel;
    juce::TextButton push("Regenerate");
    juce::TextButton toggling("AUDIO OFF");
    toggling.setClickingTogglesState(true);
    juce::TextButton on("AUDIO ON");
    on.setClickingTogglesState(true);
    on.setToggleState(true, juce::dontSendNotification);
    for (auto* button : {&push, &toggling, &on})
    {
        button->setLookAndFeel(&lookAndFeel);
        button->setSize(134, 36);
    }

    // The dim dot of an untoggled button is centred at (11, 19) for a 36-pixel button.
    const auto dotPixel = [](juce::TextButton& button) { return test::renderComponent(button).getPixelAt(11, 19); };
    // The plain push button must show only the face at the dot position. The untoggled toggling
    // button must show textMuted at alpha 0x66 laid over that face, within a tolerance of 3.
    const auto face = untoggledFace(36, 19);
    EXPECT_TRUE(test::coloursClose(dotPixel(push), face, 3)) << dotPixel(push).toDisplayString(true);
    EXPECT_TRUE(test::coloursClose(
        dotPixel(toggling), face.overlaidWith(GarvoColours::textMuted.withAlpha(static_cast<juce::uint8>(0x66))), 3))
        << dotPixel(toggling).toDisplayString(true);
    // Switched on, the dot is gold and sits a little higher, and a gold bar runs along the foot.
    const auto onImage = test::renderComponent(on);
    // The dot of a button that is on is checked two rows higher, at y = 17. The bar is checked at
    // x = 67, the middle of the 134-pixel width, on y = 35, the last row of the 36-pixel height.
    EXPECT_TRUE(test::coloursClose(onImage.getPixelAt(11, 17), GarvoColours::accent, 10))
        << onImage.getPixelAt(11, 17).toDisplayString(true);
    EXPECT_TRUE(test::coloursClose(onImage.getPixelAt(67, 35), GarvoColours::accent, 10))
        << onImage.getPixelAt(67, 35).toDisplayString(true);

    for (auto* button : {&push, &toggling, &on})
        button->setLookAndFeel(nullptr);
}

TEST(LookAndFeelButtons, AButtonThatCannotBePressedNowHasDimText)
{
    GarvoLookAndFeel lookAndFeel;
    juce::TextButton button("Undo");
    button.setLookAndFeel(&lookAndFeel);
    button.setSize(149, 28);
    // The brightest pixel of the face is a pixel of the text.
    const auto brightest = [&button]
    {
        const auto image = test::renderComponent(button);
        float best = 0.0f;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                best = std::max(best, image.getPixelAt(x, y).getBrightness());
        return best;
    };
    const auto enabled = brightest();
    button.setEnabled(false);
    // Taking the brightest pixel as the text, disabling must drop it below 60% of its enabled
    // value. The next check confirms that the enabled brightest pixel really is the text, close to
    // textWarm.
    EXPECT_LT(brightest(), enabled * 0.6f);
    EXPECT_GT(enabled, GarvoColours::textWarm.getBrightness() * 0.9f);
    button.setLookAndFeel(nullptr);
}

TEST(LookAndFeelTooltips, LongTipsWrapShortTipsFitOnOneLine)
{
    GarvoLookAndFeel lookAndFeel;
    const juce::Rectangle<int> screen(0, 0, 1920, 1080);
    // Both tips are placed for a pointer at (100, 100) on a 1920 by 1080 screen.
    const auto shortTip = lookAndFeel.getTooltipBounds("Mute Kick", {100, 100}, screen);
    const auto longTip = lookAndFeel.getTooltipBounds(
        juce::String::repeatedString("Lock Closed Hat: keep its hits when the seed, genre or knobs change. ", 3),
        {100, 100}, screen);
    const auto lineHeight = GarvoLookAndFeel::brandFont(13.0f, false).getHeight();
    EXPECT_LT(shortTip.getHeight(), 2.0f * lineHeight);
    EXPECT_GE(static_cast<float>(shortTip.getWidth()),
              GarvoLookAndFeel::brandFont(13.0f, false).getStringWidthFloat("Mute Kick"));
    // The long tip is about 210 characters. Its width may not exceed kTooltipMaxWidth plus 24
    // pixels, and its height must exceed 2.5 line heights, so it must wrap onto at least three
    // lines.
    EXPECT_LE(static_cast<float>(longTip.getWidth()), GarvoLookAndFeel::kTooltipMaxWidth + 24.0f);
    EXPECT_GT(longTip.getHeight(), static_cast<int>(2.5f * lineHeight));
    // Beside the pointer, never under it.
    EXPECT_FALSE(longTip.contains(juce::Point<int>(100, 100)));
}

TEST(LookAndFeelButtons, ZeroSizedControlsAndPanelsDrawWithoutTrouble)
{
    GarvoLookAndFeel lookAndFeel;
    juce::TextButton button("x");
    button.setClickingTogglesState(true);
    button.setToggleState(true, juce::dontSendNotification);
    juce::Slider slider(juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    juce::ComboBox box;
    // Every call below gets an empty rectangle or zero width and height. The test passes if none
    // of them crashes or asserts, and SUCCEED only records that.
    juce::Image canvas(juce::Image::ARGB, 4, 4, true);
    juce::Graphics g(canvas);
    lookAndFeel.drawButtonBackground(g, button, {}, true, true);
    lookAndFeel.drawButtonText(g, button, false, false);
    lookAndFeel.drawRotarySlider(g, 0, 0, 0, 0, 0.5f, 1.0f, 5.0f, slider);
    lookAndFeel.drawComboBox(g, 0, 0, false, 0, 0, 0, 0, box);
    GarvoLookAndFeel::drawInsetPanel(g, {});
    SUCCEED();
}

TEST(LookAndFeelPanels, InsetPanelIsLighterAtTheTopThanAtTheBottom)
{
    // The canvas is two rows taller than the 130-pixel panel, so the sample at row 126 lies inside
    // the panel and above the canvas edge.
    juce::Image canvas(juce::Image::ARGB, 200, 132, true);
    {
        juce::Graphics g(canvas);
        GarvoLookAndFeel::drawInsetPanel(g, {0.0f, 0.0f, 200.0f, 130.0f});
    }
    using namespace GarvoColours;
    // Near the top the panel is panelLight, and near the bottom it is panel.darker(0.15), so the
    // fill gets darker toward the foot.
    EXPECT_TRUE(test::coloursClose(canvas.getPixelAt(100, 3), panelLight, 3))
        << canvas.getPixelAt(100, 3).toDisplayString(true);
    EXPECT_TRUE(test::coloursClose(canvas.getPixelAt(100, 126), panel.darker(0.15f), 3))
        << canvas.getPixelAt(100, 126).toDisplayString(true);
    // The border: accentDeep at alpha 0x59 along the left edge.
    EXPECT_GT(canvas.getPixelAt(0, 65).getRed(), canvas.getPixelAt(0, 65).getBlue());
}
} // namespace
} // namespace garvo
