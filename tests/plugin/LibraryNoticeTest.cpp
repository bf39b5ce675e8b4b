// The red notice under the header: "not found" only when no library is where the search looks;
// in the standalone app without an audio device the library loads anyway and the notice points
// to "Options" instead.

#include "plugin/LibraryNotice.h"

#include "kit/DrumLibrary.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "support/WrapperProcessor.h"

#include <gtest/gtest.h>

namespace garvo
{
namespace
{
using Kind = LibraryNotice::Kind;
using Wrapper = juce::AudioProcessor::WrapperType;

TEST(LibraryNoticeTest, SaysNotFoundOnlyWhenTheSearchFindsNothing)
{
    struct Row
    {
        const char* what;
        LibraryNotice::Facts facts;
        Kind expected;
    };
    // standalone, audio running, library loaded, library found
    const Row rows[] = {
        {"standalone, no device, library loaded for display", {true, false, true, true}, Kind::noAudioOutput},
        {"standalone, no device, no library anywhere", {true, false, false, false}, Kind::libraryMissing},
        {"standalone, device running, library loaded", {true, true, true, true}, Kind::none},
        {"standalone, device running, no library anywhere", {true, true, false, false}, Kind::libraryMissing},
        {"plug-in not yet prepared, library on disk", {false, false, false, true}, Kind::none},
        {"plug-in prepared, no library anywhere", {false, true, false, false}, Kind::libraryMissing},
        {"plug-in prepared, library loaded", {false, true, true, true}, Kind::none},
    };
    for (const auto& row : rows)
        EXPECT_EQ(LibraryNotice::kindFor(row.facts), row.expected) << row.what;

    EXPECT_EQ(LibraryNotice::textFor(Kind::libraryMissing),
              "Drum library not found. Please reinstall GARVO RHYTHM from garvo-audio.example so the built-in "
              "sounds load.");
    EXPECT_TRUE(LibraryNotice::textFor(Kind::noAudioOutput).contains("\"Options\""));
    EXPECT_TRUE(LibraryNotice::textFor(Kind::none).isEmpty());
}

class LibraryNoticeEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The build's own factory library, found beside the test program as the app finds it.
        ASSERT_NE(findDrumTreeDir(), juce::File()) << "no drum library found; build garvo_factory_drums";
    }
};

TEST_F(LibraryNoticeEditorTest, StandaloneWithoutADeviceLoadsTheLibraryAndPointsToOptions)
{
    const auto processor = test::makeProcessorFor(Wrapper::wrapperType_Standalone);
    ASSERT_FALSE(processor->getKit().hasKits());
    GarvoRhythmEditor editor(*processor);
    auto& notice = editor.getLibraryMessage();

    // Loaded for the lanes and the exports, with the genre's own kit selected.
    EXPECT_TRUE(processor->getKit().hasKits());
    EXPECT_GT(processor->getKit().getElementVariationCount(Element::Kick), 0);
    EXPECT_EQ(notice.getKind(), Kind::noAudioOutput);
    EXPECT_TRUE(notice.isVisible());
    EXPECT_EQ(notice.getText(), LibraryNotice::textFor(Kind::noAudioOutput));
    // In the place and style of the missing-library notice: over the top of the left column.
    EXPECT_TRUE(notice.getBounds().intersects(editor.getGenreSelector().getBounds()));
    const auto* parent = notice.getParentComponent();
    ASSERT_NE(parent, nullptr);
    EXPECT_GT(parent->getIndexOfChildComponent(&notice), parent->getIndexOfChildComponent(&editor.getGenreSelector()));
    EXPECT_GT(parent->getIndexOfChildComponent(&notice), parent->getIndexOfChildComponent(&editor.getLaneGrid()));

    // A device starts: the notice goes within a tick; it stops again: the notice is back.
    processor->prepareToPlay(48000.0, 256);
    editor.tick();
    EXPECT_FALSE(notice.isVisible());
    processor->releaseResources();
    editor.tick();
    EXPECT_EQ(notice.getKind(), Kind::noAudioOutput);
    EXPECT_TRUE(notice.isVisible());
}

TEST_F(LibraryNoticeEditorTest, APluginEditorNeverCallsAnInstalledLibraryMissing)
{
    for (const auto wrapper : {Wrapper::wrapperType_VST3, Wrapper::wrapperType_LV2, Wrapper::wrapperType_Undefined})
    {
        const auto processor = test::makeProcessorFor(wrapper);
        GarvoRhythmEditor editor(*processor);
        auto& notice = editor.getLibraryMessage();
        // The host's prepareToPlay loads the library; until then there is nothing to warn about.
        EXPECT_FALSE(processor->getKit().hasKits()) << wrapper;
        EXPECT_FALSE(notice.isVisible()) << wrapper;
        processor->prepareToPlay(44100.0, 512);
        editor.tick();
        EXPECT_TRUE(processor->getKit().hasKits()) << wrapper;
        EXPECT_EQ(notice.getKind(), Kind::none) << wrapper;
        EXPECT_FALSE(notice.isVisible()) << wrapper;
    }
}
} // namespace
} // namespace garvo
