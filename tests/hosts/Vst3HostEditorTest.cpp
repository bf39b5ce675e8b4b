// The plug-in's window, opened through the host interface while the audio runs.

#include "Vst3HostSession.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace
{
using namespace garvo::vst3host;

TEST(Vst3Host, EditorOpensAndClosesTwice)
{
    if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no X display: run under Xvfb";

    const auto plugin = loadPlugin();
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->hasEditor());
    Session session(*plugin, 44100.0);

    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        EXPECT_GT(editor->getWidth(), 100);
        EXPECT_GT(editor->getHeight(), 100);
        editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible(true);
        // Let the plug-in's window come up and paint while audio keeps running.
        for (int step = 0; step < 10; ++step)
        {
            session.playUntil(session.transport.ppq + 0.5);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
        }
        EXPECT_TRUE(editor->isShowing());
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    }
    EXPECT_EQ(session.nonFinite, 0);
}
} // namespace
