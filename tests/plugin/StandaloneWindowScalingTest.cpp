// The application in a real window resized to 200 %: the editor fills it and draws as sharp as
// the same editor drawn offscreen at twice its size.

#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "support/StandaloneWindowFixture.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace garvo
{
namespace
{
using test::kEditorHeight;
using test::kEditorWidth;
using test::waitUntil;

// A screen with room for the editor at 200 %.
class StandaloneWindowZoomTest : public test::StandaloneWindowTest
{
protected:
    void SetUp() override
    {
        screen = "2700x1800x24";
        test::StandaloneWindowTest::SetUp();
    }
};

TEST_F(StandaloneWindowZoomTest, AWindowResizedTo200PercentDrawsAsSharpAsTheEditorDrawnAtTwiceItsSize)
{
    // A fresh instance shows the same knobs in every process: the offscreen editor at twice its
    // size is the picture the window must show, pixel for pixel, where the first knob's face is.
    GarvoRhythmProcessor offscreen;
    GarvoRhythmEditor editor(offscreen);
    const auto expected = editor.createComponentSnapshot(editor.getLocalBounds(), true, 2.0f);
    const auto knob = editor.getKnob(0).getBounds().toFloat().reduced(4.0f) * 2.0f;
    const auto faceRadius = 0.7f * std::min(knob.getWidth(), knob.getHeight()) / 2.0f;

    openApp();
    if (HasFatalFailure())
        return;
    const auto before = windowGeometry();
    const auto width = juce::String(before["WIDTH"].getIntValue() + kEditorWidth);
    const auto height = juce::String(before["HEIGHT"].getIntValue() + kEditorHeight);
    // At the screen's top left, where the larger window fits. Without a window manager the app
    // answers each request with the bounds it then has, so the resize waits until the move has
    // arrived and the moved window has drawn; sent together, a slow build's answer to the move
    // would undo the resize.
    xdotool({"windowmove", window, "0", "0"});
    juce::StringPairArray geometry;
    ASSERT_TRUE(waitUntil(10000,
                          [&]
                          {
                              geometry = windowGeometry();
                              return geometry["X"] == "0";
                          }))
        << geometry.getDescription();
    locateEditor(geometry, 1);
    ASSERT_TRUE(screenshotOnceDrawn("moved", 1).isValid()) << "the moved window never drew";
    xdotool({"windowsize", window, width, height});
    ASSERT_TRUE(waitUntil(10000,
                          [&]
                          {
                              geometry = windowGeometry();
                              return geometry["X"] == "0" && geometry["WIDTH"] == width && geometry["HEIGHT"] == height;
                          }))
        << geometry.getDescription();
    locateEditor(geometry, 2);
    // The pointer rests in the header, away from anything that lights up under it.
    moveEditorPointerTo({1400, 80});
    // The header's gold rule, now at twice the depth, once the resized window has drawn.
    const auto shot = screenshotOnceDrawn("zoomed", 2);
    ASSERT_TRUE(shot.isValid()) << "the editor does not fill the window at 200 %";
    const auto rule = shot.getPixelAt(editorOrigin.x + 2400, editorOrigin.y + 135);
    EXPECT_GT(rule.getRed(), rule.getBlue() + 20) << "the editor does not fill the window at 200 %";

    const auto [face, differing] = test::compareKnobFace(shot, editorOrigin, expected, knob, faceRadius, 6);
    EXPECT_GT(face, 5000);
    EXPECT_LE(differing, face / 100) << "of " << face << " pixels of the knob's face";

    quitApp();
}
} // namespace
} // namespace garvo
