// The application in a real window: the built standalone app runs on a private X server (Xvfb),
// the test clicks and types the way a user does (xdotool), takes screenshots (ImageMagick's
// import) and checks what the window shows, then asks the app to quit and expects a clean exit.
// Every wait is bounded, so a stuck app fails the test instead of hanging the run.

#include "plugin/GarvoColours.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "support/DrumTreeFixture.h"
#include "support/EditorTestSupport.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <optional>
#include <sys/types.h>
#include <unistd.h>

namespace garvo
{
namespace
{
constexpr int kEditorWidth = 1220;
constexpr int kEditorHeight = 760;
const juce::Point<int> kPlayButtonCentre{622 + 67, 631 + 18};

juce::File findOnPath(const juce::String& program)
{
    const auto* path = std::getenv("PATH");
    for (const auto& folder : juce::StringArray::fromTokens(path != nullptr ? path : "/usr/bin:/bin", ":", ""))
        if (const auto candidate = juce::File(folder).getChildFile(program); candidate.existsAsFile())
            return candidate;
    return {};
}

juce::File standaloneApp()
{
    const auto* binaryDir = std::getenv("GARVO_BINARY_DIR");
    const auto root = binaryDir != nullptr ? juce::File(binaryDir) : juce::File::getCurrentWorkingDirectory();
    for (const auto* config : {"Release", "RelWithDebInfo", "Debug", "MinSizeRel"})
        if (const auto app = root.getChildFile("GarvoRhythm_artefacts")
                                 .getChildFile(config)
                                 .getChildFile("Standalone")
                                 .getChildFile("GARVO RHYTHM");
            app.existsAsFile())
            return app;
    return {};
}

// A child process that is killed if the test leaves before it ended.
class ScopedProcess
{
public:
    bool start(const juce::StringArray& command, int streams = 0) { return process.start(command, streams); }
    bool isRunning() const { return process.isRunning(); }
    bool waitForExit(int milliseconds) { return process.waitForProcessToFinish(milliseconds); }
    juce::uint32 exitCode() { return process.getExitCode(); }
    juce::String output() { return process.readAllProcessOutput(); }
    ~ScopedProcess()
    {
        if (process.isRunning())
        {
            process.kill();
            process.waitForProcessToFinish(5000);
        }
    }

private:
    juce::ChildProcess process;
};

struct RunResult
{
    bool finished = false;
    juce::uint32 exitCode = 1;
    juce::String output;
};

// Runs a short helper (xdotool, import) against the private display, at most `timeoutMs` long.
RunResult runOnDisplay(const juce::String& display, juce::StringArray command, int timeoutMs = 10000)
{
    command.insert(0, "DISPLAY=" + display);
    command.insert(0, "/usr/bin/env");
    ScopedProcess process;
    RunResult result;
    if (!process.start(command, juce::ChildProcess::wantStdOut))
        return result;
    result.finished = process.waitForExit(timeoutMs);
    if (result.finished)
    {
        result.exitCode = process.exitCode();
        result.output = process.output();
    }
    return result;
}

template <typename Condition> bool waitUntil(int timeoutMs, Condition condition)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        if (condition())
            return true;
        juce::Thread::sleep(100);
    }
    return condition();
}

class StandaloneWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app = standaloneApp();
        xvfb = findOnPath("Xvfb");
        const auto missing = app == juce::File()                     ? "the standalone app (build it first)"
                             : xvfb == juce::File()                  ? "Xvfb"
                             : findOnPath("xdotool") == juce::File() ? "xdotool"
                             : findOnPath("import") == juce::File()  ? "import (ImageMagick)"
                                                                     : nullptr;
        if (missing != nullptr)
        {
            // `make test` installs the tools and builds the app; elsewhere the check is skipped.
            if (std::getenv("CI") != nullptr)
                FAIL() << "missing " << missing;
            GTEST_SKIP() << "missing " << missing;
        }
        ASSERT_TRUE(startServer()) << "Xvfb did not start";
    }

    bool startServer()
    {
        // A display number of our own: parallel test runs each pick a free one.
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            const auto number = 200 + (static_cast<int>(::getpid()) + attempt * 37) % 700;
            if (juce::File("/tmp/.X" + juce::String(number) + "-lock").exists())
                continue;
            display = ":" + juce::String(number);
            server = std::make_unique<ScopedProcess>();
            if (!server->start({xvfb.getFullPathName(), display, "-screen", "0", "1400x900x24", "-nolisten", "tcp"}))
                continue;
            const juce::File socket("/tmp/.X11-unix/X" + juce::String(number));
            if (waitUntil(10000, [&] { return socket.exists() || !server->isRunning(); }) && server->isRunning())
                return true;
        }
        return false;
    }

    juce::Image screenshot(const juce::String& name)
    {
        const auto file = home / (name + ".png");
        const auto result = runOnDisplay(display, {"import", "-window", "root", file.getFullPathName()});
        EXPECT_TRUE(result.finished && result.exitCode == 0) << "screenshot " << name;
        return juce::ImageFileFormat::loadFrom(file);
    }

    // Starts the app and waits for its window; the editor's top left corner on the screen goes
    // to `editorOrigin`.
    void openApp()
    {
        ASSERT_TRUE(running.start({"/usr/bin/env", "DISPLAY=" + display, "HOME=" + home.get().getFullPathName(),
                                   "XDG_CONFIG_HOME=" + (home / ".config").getFullPathName(), app.getFullPathName()}));
        ASSERT_TRUE(waitUntil(30000,
                              [&]
                              {
                                  const auto found = runOnDisplay(
                                      display, {"xdotool", "search", "--onlyvisible", "--name", "^GARVO RHYTHM$"});
                                  window = found.output.trim().upToFirstOccurrenceOf("\n", false, false);
                                  return window.isNotEmpty() || !running.isRunning();
                              }) &&
                    window.isNotEmpty())
            << "no window named GARVO RHYTHM appeared";
        EXPECT_EQ(runOnDisplay(display, {"xdotool", "getwindowname", window}).output.trim(), "GARVO RHYTHM");

        // The editor fills the window below its title bar, inside an equal border on three sides.
        juce::StringPairArray geometry;
        ASSERT_TRUE(
            waitUntil(10000,
                      [&]
                      {
                          geometry = {};
                          for (const auto& line : juce::StringArray::fromLines(
                                   runOnDisplay(display, {"xdotool", "getwindowgeometry", "--shell", window}).output))
                              if (line.contains("="))
                                  geometry.set(line.upToFirstOccurrenceOf("=", false, false),
                                               line.fromFirstOccurrenceOf("=", false, false));
                          return geometry["WIDTH"].getIntValue() >= kEditorWidth &&
                                 geometry["HEIGHT"].getIntValue() >= kEditorHeight;
                      }))
            << "the window is smaller than the editor: " << geometry.getDescription();
        const auto border = (geometry["WIDTH"].getIntValue() - kEditorWidth) / 2;
        editorOrigin = {geometry["X"].getIntValue() + border,
                        geometry["Y"].getIntValue() + geometry["HEIGHT"].getIntValue() - border - kEditorHeight};
        // The first frames reach the screen late in slow builds (sanitizers): wait until the
        // editor's header shows and two screenshots in a row agree, so later checks compare
        // drawn frames, never an empty window.
        const juce::Rectangle<int> editorArea(kEditorWidth, kEditorHeight);
        juce::Image shot;
        const auto drawn = waitUntil(60000,
                                     [&]
                                     {
                                         auto next = screenshot("opening");
                                         const auto settled = shot.isValid() && next.isValid() &&
                                                              headerIsDrawn(next) &&
                                                              changedPixels(shot, next, editorArea) == 0;
                                         shot = next;
                                         return settled;
                                     });
        ASSERT_TRUE(drawn) << "the editor never finished drawing";
    }

    // The header's gold rule under a dark band: the editor, not an empty window.
    bool headerIsDrawn(const juce::Image& shot) const
    {
        const auto rule = shot.getPixelAt(editorOrigin.x + 600, editorOrigin.y + 67);
        return rule.getRed() > rule.getBlue() + 20;
    }

    // Quits as the desktop asks a program to: the app saves its settings and exits by itself.
    void quitApp()
    {
        const auto pid = runOnDisplay(display, {"xdotool", "getwindowpid", window}).output.trim().getIntValue();
        ASSERT_GT(pid, 0);
        ::kill(static_cast<pid_t>(pid), SIGINT);
        ASSERT_TRUE(running.waitForExit(15000)) << "the app did not quit";
        EXPECT_EQ(running.exitCode(), 0u);
    }

    // Runs xdotool on the app's display and expects it to succeed.
    void xdotool(juce::StringArray arguments)
    {
        arguments.insert(0, "xdotool");
        const auto result = runOnDisplay(display, arguments);
        EXPECT_TRUE(result.finished && result.exitCode == 0) << arguments.joinIntoString(" ");
    }

    void clickEditorAt(juce::Point<int> at)
    {
        const auto onScreen = editorOrigin + at;
        xdotool({"mousemove", "--sync", juce::String(onScreen.x), juce::String(onScreen.y), "click", "1"});
        juce::Thread::sleep(200);
    }

    void moveEditorPointerTo(juce::Point<int> at)
    {
        const auto onScreen = editorOrigin + at;
        xdotool({"mousemove", "--sync", juce::String(onScreen.x), juce::String(onScreen.y)});
    }

    // A screenshot once the app has acted on the last input and finished drawing: `area` of the
    // editor no longer looks as in `before`, and two screenshots in a row agree. Bounded, so an
    // app that never reacts fails the checks that follow instead of hanging.
    juce::Image screenshotAfterChange(const juce::String& name, const juce::Image& before, juce::Rectangle<int> area,
                                      int tolerance)
    {
        const juce::Rectangle<int> editorArea(kEditorWidth, kEditorHeight);
        auto shot = screenshot(name);
        waitUntil(15000,
                  [&]
                  {
                      shot = screenshot(name);
                      return changedPixels(before, shot, area, tolerance) > 0;
                  });
        waitUntil(5000,
                  [&]
                  {
                      auto next = screenshot(name);
                      const auto still = changedPixels(shot, next, editorArea) == 0;
                      shot = next;
                      return still;
                  });
        return shot;
    }

    // How many pixels of an area of the editor differ between two screenshots by more than
    // `tolerance` in some colour channel.
    int changedPixels(const juce::Image& before, const juce::Image& after, juce::Rectangle<int> area,
                      int tolerance = 0) const
    {
        int changed = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (!test::coloursClose(before.getPixelAt(editorOrigin.x + x, editorOrigin.y + y),
                                        after.getPixelAt(editorOrigin.x + x, editorOrigin.y + y), tolerance))
                    ++changed;
        return changed;
    }

    juce::File app;
    juce::File xvfb;
    juce::String display;
    std::unique_ptr<ScopedProcess> server;
    // The app's settings go to a home of its own, not the user's.
    test::ScopedTempFolder home{"garvo-window-home"};
    // Declared last, so the app goes before its display and its home.
    ScopedProcess running;
    juce::String window;
    juce::Point<int> editorOrigin;
};

TEST_F(StandaloneWindowTest, OpensTheEditorReactsToPlayAndQuitsCleanly)
{
    openApp();
    if (HasFatalFailure())
        return;

    const auto before = screenshot("before");
    const auto play = editorOrigin + kPlayButtonCentre;
    const auto click = runOnDisplay(
        display, {"xdotool", "mousemove", "--sync", juce::String(play.x), juce::String(play.y), "click", "1"});
    ASSERT_TRUE(click.finished && click.exitCode == 0) << "xdotool could not click";
    const auto after = screenshotAfterChange("after", before, {622, 631, 134, 36}, 0);
    ASSERT_TRUE(before.isValid() && after.isValid());

    const auto at = [&after, this](int x, int y) { return after.getPixelAt(editorOrigin.x + x, editorOrigin.y + y); };
    // The header's gold rule and the dark band above it: the editor, not an empty window.
    EXPECT_GT(at(600, 67).getRed(), at(600, 67).getBlue() + 20) << at(600, 67).toDisplayString(true);
    EXPECT_LT(at(600, 40).getBrightness(), 0.15f);
    // The lane grid shows coloured bars: count strongly saturated pixels in it.
    int colourful = 0;
    for (int y = 120; y < 580; y += 2)
        for (int x = 510; x < 1190; x += 2)
            if (at(x, y).getSaturation() > 0.5f && at(x, y).getBrightness() > 0.5f)
                ++colourful;
    EXPECT_GT(colourful, 200) << "no hit bars in the lane grid";

    // The click changed the play button ("Play" became "Stop").
    EXPECT_GT(changedPixels(before, after, {622, 631, 134, 36}), 30) << "the play button did not react to the click";

    quitApp();
}

TEST_F(StandaloneWindowTest, ATypedSeedALockARegenerationAndAnUndo)
{
    // Where the controls are and what the app will show, from the same editor offscreen: the
    // pattern of a seed is the same in every process.
    GarvoRhythmProcessor offscreen;
    GarvoRhythmEditor layout(offscreen);
    const auto inEditor = [&layout](const juce::Component& component)
    { return layout.getLocalArea(&component, component.getLocalBounds()); };
    const auto seedField = inEditor(layout.getSeedField());
    const auto regenerate = layout.getRegenerateButton().getBounds().getCentre();
    const auto grid = layout.getLaneGrid().getBounds();
    ASSERT_TRUE(offscreen.applySeed(4242));
    const auto lock = layout.getLaneGrid().lockToggleAt(0).getSmallestIntegerContainer() + grid.getPosition();
    // A quiet spot in the header, where the pointer waits so that no hover or tooltip shows.
    const juce::Point<int> header{700, 40};
    // The window is drawn in many partial repaints, and the smoothed edges of a shape drawn
    // within different repaint areas may differ by a few levels. What these steps change (a
    // digit, a hit bar, a lit lock) differs by far more.
    constexpr int slack = 40;

    openApp();
    if (HasFatalFailure())
        return;

    const auto start = screenshot("start");
    clickEditorAt(seedField.getCentre());
    xdotool({"type", "--delay", "60", "4242"});
    xdotool({"key", "Return"});
    moveEditorPointerTo(header);
    const auto typed = screenshotAfterChange("typed", start, seedField, slack);
    EXPECT_GT(changedPixels(start, typed, seedField, slack), 20) << "the seed field does not show the typed seed";
    EXPECT_GT(changedPixels(start, typed, grid, slack), 500) << "the typed seed made no new pattern";

    clickEditorAt(lock.getCentre());
    moveEditorPointerTo(header);
    const auto locked = screenshotAfterChange("locked", typed, lock, slack);
    int gold = 0;
    for (int y = lock.getY(); y < lock.getBottom(); ++y)
        for (int x = lock.getX(); x < lock.getRight(); ++x)
            if (test::coloursClose(locked.getPixelAt(editorOrigin.x + x, editorOrigin.y + y), GarvoColours::accent, 40))
                ++gold;
    EXPECT_GT(gold, 10) << "the first lane's lock is not lit";

    clickEditorAt(regenerate);
    moveEditorPointerTo(header);
    const auto regenerated = screenshotAfterChange("regenerated", locked, seedField, slack);
    EXPECT_GT(changedPixels(locked, regenerated, seedField, slack), 20) << "Regenerate showed no new seed";
    EXPECT_GT(changedPixels(locked, regenerated, grid, slack), 500) << "Regenerate showed no new pattern";

    // Ctrl+Z takes the regeneration back: the typed seed, its pattern and the lock, as they were.
    xdotool({"key", "ctrl+z"});
    const auto undone = screenshotAfterChange("undone", regenerated, seedField, slack);
    EXPECT_EQ(changedPixels(locked, undone, seedField, slack), 0);
    EXPECT_EQ(changedPixels(locked, undone, grid, slack), 0);

    quitApp();
}
} // namespace
} // namespace garvo
