// The editor at every size: one layout scaled as a whole, pictures drawn from the resolution the
// screen needs, switches whose text never touches their dot, and a zoom that the plug-in's state
// keeps.

#include "plugin/EditorScale.h"
#include "plugin/GarvoLookAndFeel.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "support/EditorTestSupport.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace garvo
{
namespace
{
using Rect = juce::Rectangle<int>;

class EditorScalingTest : public ::testing::Test
{
protected:
    // Where a component lies in the editor's own coordinates.
    Rect inEditor(const juce::Component& component)
    {
        return editor.getLocalArea(&component, component.getLocalBounds());
    }

    GarvoRhythmProcessor processor;
    GarvoRhythmEditor editor{processor};
};

TEST_F(EditorScalingTest, EveryZoomShowsTheSameLayoutScaledAsAWhole)
{
    struct Row
    {
        int percent;
        juce::Point<int> size;
    };
    const Row rows[] = {{75, {915, 570}}, {100, {1220, 760}}, {150, {1830, 1140}}, {200, {2440, 1520}}};
    for (const auto& row : rows)
    {
        // Chosen in the header's zoom menu, as a user does.
        editor.getZoomSelector().setSelectedId(row.percent, juce::sendNotificationSync);
        EXPECT_EQ(editor.getWidth(), row.size.x) << row.percent;
        EXPECT_EQ(editor.getHeight(), row.size.y) << row.percent;
        EXPECT_EQ(editor.getZoomSelector().getText(), juce::String(row.percent) + " %");

        const auto zoom = static_cast<float>(row.percent) / 100.0f;
        const std::pair<juce::Component*, Rect> controls[] = {
            {&editor.getMorphPad(), {20, 218, 306, 278}},
            {&editor.getLaneGrid(), {344, 68, 856, 524}},
            {&editor.getAudioButton(), {906, 631, 134, 36}},
            {&editor.getKnob(4), {467, 623, 101, 87}},
            {&editor.getZoomSelector(), GarvoRhythmEditor::kZoomSelectorArea},
        };
        for (const auto& [control, layoutArea] : controls)
        {
            // The same place in the layout at every size...
            EXPECT_EQ(control->getBounds(), layoutArea) << row.percent;
            // ...and on screen that place times the zoom, to the pixel.
            const auto expected = layoutArea.toFloat() * zoom;
            const auto shown = inEditor(*control);
            EXPECT_NEAR(shown.getX(), expected.getX(), 1.0) << row.percent << " " << shown.toString();
            EXPECT_NEAR(shown.getY(), expected.getY(), 1.0) << row.percent << " " << shown.toString();
            EXPECT_NEAR(shown.getRight(), expected.getRight(), 1.0) << row.percent << " " << shown.toString();
            EXPECT_NEAR(shown.getBottom(), expected.getBottom(), 1.0) << row.percent << " " << shown.toString();
        }
    }
}

TEST_F(EditorScalingTest, ASizeBetweenTheChoicesShowsItsOwnPercentageAndAHostsOddSizeLeavesAMargin)
{
    editor.setBoundsConstrained({0, 0, 1380, 760});
    EXPECT_EQ(editor.getWidth(), 1380);
    EXPECT_EQ(editor.getHeight(), 860);
    EXPECT_EQ(editor.getZoomSelector().getText(), "113 %");
    EXPECT_EQ(editor.getZoomSelector().getSelectedId(), 0);

    // A host that forces a wider size than the aspect ratio: the layout fits the height and is
    // centred, and the margins show the background instead of anything cut off.
    editor.setSize(1400, 760);
    EXPECT_EQ(inEditor(editor.getContent()), Rect(90, 0, 1220, 760));
    const auto image = test::renderComponent(editor);
    EXPECT_TRUE(test::coloursClose(image.getPixelAt(40, 400), GarvoColours::bgBottom, 0));
    EXPECT_TRUE(test::coloursClose(image.getPixelAt(1370, 700), GarvoColours::bgBottom, 0));
}

// Which columns of a picture differ between two renderings of the same component.
std::vector<int> differingColumns(const juce::Image& a, const juce::Image& b)
{
    std::vector<int> columns;
    for (int x = 0; x < a.getWidth(); ++x)
        for (int y = 0; y < a.getHeight(); ++y)
            if (!test::coloursClose(a.getPixelAt(x, y), b.getPixelAt(x, y), 8))
            {
                columns.push_back(x);
                break;
            }
    return columns;
}

TEST_F(EditorScalingTest, SwitchTextsNeverTouchTheirDotsAtAnyZoom)
{
    struct Row
    {
        juce::Button* button;
        bool on;
        const char* text;
    };
    const Row rows[] = {
        {&editor.getAudioButton(), true, "AUDIO ON"},     {&editor.getAudioButton(), false, "AUDIO OFF"},
        {&editor.getPatternButton(), true, "PATTERN ON"}, {&editor.getPatternButton(), false, "PATTERN OFF"},
        {&editor.getLoopButton(), true, "LOOP"},          {&editor.getLoopButton(), false, "LOOP"},
    };
    for (const auto zoom : {0.75f, 1.0f, 1.5f, 2.0f})
        for (const auto& row : rows)
        {
            auto& button = *row.button;
            button.setToggleState(row.on, juce::dontSendNotification);
            const auto render = [&](const juce::String& text, bool isSwitch)
            {
                button.setButtonText(text);
                button.setClickingTogglesState(isSwitch);
                return button.createComponentSnapshot(button.getLocalBounds(), true, zoom);
            };
            // The dot alone: a switch against a plain button; the text alone: with and without it.
            const auto dot = differingColumns(render({}, true), render({}, false));
            const auto text = differingColumns(render(row.text, true), render({}, true));
            ASSERT_FALSE(dot.empty() || text.empty()) << row.text;
            EXPECT_LT(dot.back() + 1, text.front()) << row.text << " at " << zoom << ": the dot ends at " << dot.back()
                                                    << ", the text starts at " << text.front();
            EXPECT_LT(text.back(), juce::roundToInt(static_cast<float>(button.getWidth()) * zoom)) << row.text;
        }
}

// The knob's picture is opaque inside its metal rim; compare there, away from the well and arc.
constexpr float kOpaqueShare = 0.8f;

TEST_F(EditorScalingTest, ADoubleSizeSnapshotDrawsFromTheDoubleSizePicturesAndIsNoEnlargedOne)
{
    auto& knob = editor.getKnob(0);
    const auto snapshot = editor.createComponentSnapshot(editor.getLocalBounds(), true, 2.0f);
    ASSERT_EQ(snapshot.getWidth(), 2440);
    ASSERT_EQ(snapshot.getHeight(), 1520);

    // The knob's frame as the look-and-feel places it, drawn from a given strip at twice the size.
    const auto area = inEditor(knob).toFloat().reduced(4.0f);
    const auto radius = 0.94f * std::min(area.getWidth(), area.getHeight()) / 2.0f;
    const auto centre = area.getCentre();
    const auto drawFrame = [&](const juce::Image& strip)
    {
        juce::Image picture(juce::Image::ARGB, snapshot.getWidth(), snapshot.getHeight(), true);
        juce::Graphics g(picture);
        g.addTransform(juce::AffineTransform::scale(2.0f));
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        const auto frameSize = strip.getWidth();
        const auto frame = strip.getClippedImage(
            {0,
             GarvoLookAndFeel::knobFrameIndex(static_cast<float>(knob.valueToProportionOfLength(knob.getValue()))) *
                 frameSize,
             frameSize, frameSize});
        g.drawImageTransformed(frame, juce::AffineTransform::scale(2.0f * radius / static_cast<float>(frameSize))
                                          .translated(centre.x - radius, centre.y - radius));
        return picture;
    };
    const auto sharp = drawFrame(GarvoLookAndFeel::knobFilmstrip(true, true));
    // The single-size picture, and a whole single-size snapshot enlarged, as a blurry editor would be.
    const auto fromSingle = drawFrame(GarvoLookAndFeel::knobFilmstrip(true, false));
    const auto enlarged = editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f)
                              .rescaled(2440, 1520, juce::Graphics::highResamplingQuality);

    // Pixels of the knob's opaque face, in the double-size pictures.
    std::vector<juce::Point<int>> face;
    for (int y = 0; y < snapshot.getHeight(); ++y)
        for (int x = 0; x < snapshot.getWidth(); ++x)
            if (juce::Point<float>((static_cast<float>(x) + 0.5f) / 2.0f, (static_cast<float>(y) + 0.5f) / 2.0f)
                    .getDistanceFrom(centre) < kOpaqueShare * radius * 0.455f / 0.5f)
                face.emplace_back(x, y);
    ASSERT_GT(face.size(), 5000u);

    int differing = 0;
    for (const auto& at : face)
        if (!test::coloursClose(snapshot.getPixelAt(at.x, at.y), sharp.getPixelAt(at.x, at.y), 6))
            ++differing;
    EXPECT_LE(differing, static_cast<int>(face.size()) / 200) << "of " << face.size() << " knob pixels";

    // Sharpness: the squared steps between neighbouring pixels. A blur spreads a step over more
    // pixels, and smaller steps add up to less.
    const auto sharpness = [&face](const juce::Image& image)
    {
        double sum = 0.0;
        for (const auto& at : face)
        {
            const auto here = image.getPixelAt(at.x, at.y).getBrightness();
            const auto right = image.getPixelAt(at.x + 1, at.y).getBrightness();
            const auto below = image.getPixelAt(at.x, at.y + 1).getBrightness();
            sum += (right - here) * (right - here) + (below - here) * (below - here);
        }
        return sum;
    };
    const auto drawn = sharpness(snapshot);
    EXPECT_GT(drawn, 1.3 * sharpness(fromSingle)) << "the single-size picture would be as sharp";
    EXPECT_GT(drawn, 1.3 * sharpness(enlarged)) << "an enlarged snapshot would be as sharp";

    // The wordmark, from its double-size picture one to one: every solid pixel of it shows in the
    // same colour, with no smoothed edge running through the strokes.
    const auto& wordmark = GarvoLookAndFeel::wordmark(true);
    std::vector<juce::Colour> solid;
    for (int y = 0; y < wordmark.getHeight(); ++y)
        for (int x = 0; x < wordmark.getWidth(); ++x)
            if (wordmark.getPixelAt(x, y).getAlpha() == 255)
                solid.push_back(snapshot.getPixelAt(36 + x, 40 + y));
    ASSERT_GT(solid.size(), 1000u);
    const auto brightest =
        std::max_element(solid.begin(), solid.end(), [](auto a, auto b) { return a.getRed() < b.getRed(); })->getRed();
    EXPECT_GT(brightest, 150);
    EXPECT_EQ(std::count_if(solid.begin(), solid.end(), [brightest](auto c) { return c.getRed() < brightest - 4; }), 0);
}

TEST_F(EditorScalingTest, AHostsDisplayScaleAndTheZoomMultiplyAndBothDrawFromTheDoubleSizePictures)
{
    // The editor at 100 % drawn at twice its size: the picture both ways must give.
    const auto reference = editor.createComponentSnapshot(editor.getLocalBounds(), true, 2.0f);
    const auto knob = inEditor(editor.getKnob(0)).toFloat().reduced(4.0f) * 2.0f;
    const auto faceRadius = 0.7f * std::min(knob.getWidth(), knob.getHeight()) / 2.0f;

    struct Row
    {
        float hostScale; // what a host on a high-density display gives through setScaleFactor
        double zoom;
    };
    for (const auto& row : {Row{2.0f, 1.0}, Row{1.0f, 2.0}})
    {
        GarvoRhythmProcessor hosted;
        GarvoRhythmEditor scaled(hosted);
        juce::Component hostWindow;
        hostWindow.addAndMakeVisible(scaled);
        scaled.setScaleFactor(row.hostScale);
        scaled.setZoom(row.zoom);
        hostWindow.setSize(2440, 1520);
        // The host sizes its window from the editor's bounds through its transform.
        EXPECT_EQ(hostWindow.getLocalArea(&scaled, scaled.getLocalBounds()), Rect(0, 0, 2440, 1520)) << row.zoom;

        const auto shown = test::renderComponent(hostWindow);
        const auto [face, differing] = test::compareKnobFace(shown, {}, reference, knob, faceRadius, 6);
        EXPECT_GT(face, 5000);
        EXPECT_LE(differing, face / 200) << "host scale " << row.hostScale << ", zoom " << row.zoom;
        hostWindow.removeChildComponent(&scaled);
    }
}

// A state saved by a processor whose editor showed this zoom.
juce::MemoryBlock stateAtZoom(double zoom)
{
    GarvoRhythmProcessor processor;
    {
        GarvoRhythmEditor editor(processor);
        editor.setZoom(zoom);
    }
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    return state;
}

TEST(EditorZoomState, TheZoomTravelsWithTheStateAndTheEditorOpensAtIt)
{
    const std::pair<double, juce::Point<int>> rows[] = {
        {1.5, {1830, 1140}}, {0.75, {915, 570}}, {2.0, {2440, 1520}}, {1.0, {1220, 760}}};
    for (const auto& [zoom, size] : rows)
    {
        const auto state = stateAtZoom(zoom);
        GarvoRhythmProcessor restored;
        restored.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        GarvoRhythmEditor editor(restored);
        EXPECT_EQ(editor.getWidth(), size.x) << zoom;
        EXPECT_EQ(editor.getHeight(), size.y) << zoom;
    }

    // At 100 % the state is the same, byte for byte, as one from an instance whose editor never opened.
    juce::MemoryBlock untouched;
    GarvoRhythmProcessor().getStateInformation(untouched);
    EXPECT_EQ(stateAtZoom(1.0), untouched);
    EXPECT_NE(stateAtZoom(1.25), untouched);
}

TEST(EditorZoomState, ASavedZoomThatCannotBeOneOpensAt100PercentAndOneOutsideTheRangeIsClamped)
{
    juce::MemoryBlock fresh;
    GarvoRhythmProcessor().getStateInformation(fresh);
    const std::pair<const char*, double> rows[] = {
        {"1.25", 1.25}, {"7", 2.0}, {"0.1", 0.75}, {"0", 1.0}, {"-2", 1.0}, {"nan", 1.0}, {"inf", 1.0}, {"wide", 1.0},
    };
    for (const auto& [text, expected] : rows)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary(fresh.getData(), static_cast<int>(fresh.getSize()));
        ASSERT_NE(xml, nullptr);
        xml->setAttribute(editorScale::kZoomProperty, text);
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary(*xml, state);

        GarvoRhythmProcessor restored;
        restored.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        GarvoRhythmEditor editor(restored);
        EXPECT_NEAR(editor.getZoom(), expected, 1.0e-3) << text;
    }
}
} // namespace
} // namespace garvo
