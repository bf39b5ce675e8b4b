#pragma once

// The application in a real window: the built standalone app runs on a private X server (Xvfb),
// a test clicks and types the way a user does (xdotool), takes screenshots (ImageMagick's
// import) and checks what the window shows, then asks the app to quit and expects a clean exit.
// Every wait is bounded, so a stuck app fails the test instead of hanging the run.

#include "plugin/GarvoColours.h"
#include "support/DrumTreeFixture.h"
#include "support/EditorTestSupport.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

namespace garvo::test
{
inline constexpr int kEditorWidth = 1220;
inline constexpr int kEditorHeight = 760;

inline juce::File findOnPath(const juce::String& program)
{
    const auto* path = std::getenv("PATH");
    for (const auto& folder : juce::StringArray::fromTokens(path != nullptr ? path : "/usr/bin:/bin", ":", ""))
        if (const auto candidate = juce::File(folder).getChildFile(program); candidate.existsAsFile())
            return candidate;
    return {};
}

// The build folder the tests run from.
inline juce::File binaryRoot()
{
    const auto* binaryDir = std::getenv("GARVO_BINARY_DIR");
    return binaryDir != nullptr ? juce::File(binaryDir) : juce::File::getCurrentWorkingDirectory();
}

inline juce::File standaloneApp()
{
    const auto root = binaryRoot();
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
inline RunResult runOnDisplay(const juce::String& display, juce::StringArray command, int timeoutMs = 10000)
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

    // A failed test keeps its screenshots (what the app showed at each step) where the run's
    // other outputs go, and says where.
    void TearDown() override
    {
        if (!HasFailure())
            return;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const auto kept =
            binaryRoot().getChildFile("Testing").getChildFile("window-screenshots").getChildFile(info->name());
        kept.deleteRecursively();
        kept.createDirectory();
        for (const auto& shot : home.get().findChildFiles(juce::File::findFiles, false, "*.png"))
            shot.copyFileTo(kept.getChildFile(shot.getFileName()));
        std::cout << "The screenshots of this test are in " << kept.getFullPathName() << "\n";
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
            if (!server->start({xvfb.getFullPathName(), display, "-screen", "0", screen, "-nolisten", "tcp"}))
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
        ASSERT_TRUE(waitUntil(10000,
                              [&]
                              {
                                  geometry = windowGeometry();
                                  return geometry["WIDTH"].getIntValue() >= kEditorWidth &&
                                         geometry["HEIGHT"].getIntValue() >= kEditorHeight;
                              }))
            << "the window is smaller than the editor: " << geometry.getDescription();
        locateEditor(geometry, 1);
        ASSERT_TRUE(screenshotOnceDrawn("opening", 1).isValid()) << "the editor never finished drawing";
    }

    // A screenshot once the editor, shown at `zoom`, has drawn its frame: frames reach the screen
    // late in slow builds (sanitizers) and after a resize, so wait until the header shows and two
    // screenshots in a row agree; later checks then compare drawn frames, never an empty window.
    // Bounded: an invalid image when that never happens.
    juce::Image screenshotOnceDrawn(const juce::String& name, int zoom)
    {
        const juce::Rectangle<int> editorArea(zoom * kEditorWidth, zoom * kEditorHeight);
        juce::Image shot;
        const auto drawn = waitUntil(60000,
                                     [&]
                                     {
                                         auto next = screenshot(name);
                                         const auto settled = shot.isValid() && next.isValid() &&
                                                              headerIsDrawn(next, zoom) &&
                                                              changedPixels(shot, next, editorArea) == 0;
                                         shot = next;
                                         return settled;
                                     });
        return drawn ? shot : juce::Image();
    }

    // Where the editor's top left lies on the screen: it fills the window below its title bar,
    // inside an equal border on three sides.
    void locateEditor(const juce::StringPairArray& geometry, int zoom)
    {
        const auto border = (geometry["WIDTH"].getIntValue() - zoom * kEditorWidth) / 2;
        editorOrigin = {geometry["X"].getIntValue() + border,
                        geometry["Y"].getIntValue() + geometry["HEIGHT"].getIntValue() - border - zoom * kEditorHeight};
    }

    // The window's X, Y, WIDTH and HEIGHT as xdotool reports them.
    juce::StringPairArray windowGeometry()
    {
        juce::StringPairArray geometry;
        for (const auto& line : juce::StringArray::fromLines(
                 runOnDisplay(display, {"xdotool", "getwindowgeometry", "--shell", window}).output))
            if (line.contains("="))
                geometry.set(line.upToFirstOccurrenceOf("=", false, false),
                             line.fromFirstOccurrenceOf("=", false, false));
        return geometry;
    }

    // The header's gold rule under a dark band: the editor, not an empty window.
    bool headerIsDrawn(const juce::Image& shot, int zoom = 1) const
    {
        const auto rule = shot.getPixelAt(editorOrigin.x + zoom * 600, editorOrigin.y + zoom * 67 + zoom - 1);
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

    // A screenshot once the app shows what `shows` looks for and has finished drawing: two
    // screenshots in a row agree. A slow app (a sanitizer build on a busy machine) can sit still
    // for a while half way through acting on an input, so "it changed, then held still" is not
    // enough; each step waits for the state it is about to check. Bounded: an app that never gets
    // there returns its last frame, and the checks that follow fail on it.
    template <typename Shows> juce::Image screenshotWhen(const juce::String& name, Shows shows)
    {
        const juce::Rectangle<int> editorArea(kEditorWidth, kEditorHeight);
        juce::Image shot;
        waitUntil(30000,
                  [&]
                  {
                      auto next = screenshot(name);
                      const auto done =
                          shot.isValid() && next.isValid() && shows(next) && changedPixels(shot, next, editorArea) == 0;
                      shot = next;
                      return done;
                  });
        return shot;
    }

    // A screenshot once `area` of the editor no longer looks as in `before` and the app has
    // finished drawing.
    juce::Image screenshotAfterChange(const juce::String& name, const juce::Image& before, juce::Rectangle<int> area,
                                      int tolerance)
    {
        return screenshotWhen(name, [&](const juce::Image& shot)
                              { return changedPixels(before, shot, area, tolerance) > 0; });
    }

    // How many pixels of an area of the editor differ between two screenshots by more than
    // `tolerance` in some colour channel.
    int changedPixels(const juce::Image& before, const juce::Image& after, juce::Rectangle<int> area,
                      int tolerance = 0) const
    {
        return differingPixels(before, area, after, area.getPosition(), tolerance);
    }

    // How many pixels differ between two areas of the same size in one screenshot, as above.
    int changedPixels(const juce::Image& shot, juce::Rectangle<int> area, juce::Rectangle<int> other,
                      int tolerance) const
    {
        return differingPixels(shot, area, shot, other.getPosition(), tolerance);
    }

    // Compares `area` of `first` with the area of the same size at `secondTopLeft` of `second`.
    int differingPixels(const juce::Image& first, juce::Rectangle<int> area, const juce::Image& second,
                        juce::Point<int> secondTopLeft, int tolerance) const
    {
        int changed = 0;
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                if (!test::coloursClose(
                        first.getPixelAt(editorOrigin.x + area.getX() + x, editorOrigin.y + area.getY() + y),
                        second.getPixelAt(editorOrigin.x + secondTopLeft.x + x, editorOrigin.y + secondTopLeft.y + y),
                        tolerance))
                    ++changed;
        return changed;
    }

    // How many pixels of an area of the editor show the accent colour (a lit lock, a lit button).
    int accentPixels(const juce::Image& shot, juce::Rectangle<int> area) const
    {
        int accent = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (test::coloursClose(shot.getPixelAt(editorOrigin.x + x, editorOrigin.y + y), GarvoColours::accent,
                                       40))
                    ++accent;
        return accent;
    }

    juce::File app;
    juce::File xvfb;
    // The private screen: room for the editor at 100 %, unless a test needs more.
    juce::String screen = "1400x900x24";
    juce::String display;
    std::unique_ptr<ScopedProcess> server;
    // The app's settings go to a home of its own, not the user's.
    test::ScopedTempFolder home{"garvo-window-home"};
    // Declared last, so the app goes before its display and its home.
    ScopedProcess running;
    juce::String window;
    juce::Point<int> editorOrigin;
};
} // namespace garvo::test
