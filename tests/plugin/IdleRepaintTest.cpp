// An editor with nothing to show anew repaints nothing: whatever state it is in, once a tick has
// drawn what changed, the next ticks ask for no repaint at all.

#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "plugin/PointerPolls.h"
#include "support/EditorTestSupport.h"
#include "support/WrapperProcessor.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

namespace garvo
{
namespace
{
using Wrapper = juce::AudioProcessor::WrapperType;

void playBlock(GarvoRhythmProcessor& processor)
{
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
}

TEST(IdleRepaintTest, OnceDrawnATickRepaintsNothingUntilSomethingChanges)
{
    struct Row
    {
        const char* what;
        Wrapper wrapper;
        // Brings the processor and the editor into the state, before the first tick.
        std::function<void(GarvoRhythmProcessor&, GarvoRhythmEditor&)> enter;
        // What happens between ticks in that state without changing what is shown.
        std::function<void(GarvoRhythmProcessor&)> between;
    };
    const auto nothing = [](GarvoRhythmProcessor&) {};
    const Row rows[] = {
        {"a plug-in, stopped", Wrapper::wrapperType_VST3,
         [](GarvoRhythmProcessor& processor, GarvoRhythmEditor&) { processor.prepareToPlay(44100.0, 512); },
         [](GarvoRhythmProcessor& processor) { playBlock(processor); }},
        {"the standalone app without a device, notice shown", Wrapper::wrapperType_Standalone,
         [](GarvoRhythmProcessor&, GarvoRhythmEditor&) {}, nothing},
        {"playing, within one step", Wrapper::wrapperType_Standalone,
         [](GarvoRhythmProcessor& processor, GarvoRhythmEditor&)
         {
             processor.prepareToPlay(44100.0, 512);
             processor.togglePlaying();
             playBlock(processor);
         },
         nothing},
        {"an export's status line gone", Wrapper::wrapperType_Standalone,
         [](GarvoRhythmProcessor& processor, GarvoRhythmEditor& editor)
         {
             processor.prepareToPlay(44100.0, 512);
             editor.exportStatusDurationMs = 0;
             editor.exportFolder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                       .getNonexistentChildFile("garvo-idle-export", "");
             test::clickButton(editor.getExportMidiButton());
             editor.exportFolder.deleteRecursively();
         },
         nothing},
    };
    for (const auto& row : rows)
    {
        const auto processor = test::makeProcessorFor(row.wrapper);
        GarvoRhythmEditor editor(*processor);
        row.enter(*processor, editor);
        auto& repaints = test::recordRepaints(editor);
        editor.tick(); // draws whatever entering the state changed
        test::renderComponent(editor);
        for (int tick = 0; tick < 3; ++tick)
        {
            repaints.areas.clear();
            row.between(*processor);
            editor.tick();
            EXPECT_TRUE(repaints.areas.empty())
                << row.what << ", tick " << tick << ": repainted " << repaints.areas.front().toString();
        }
        editor.setCachedComponentImage(nullptr);
    }
}

// The tick wakes as the audio crosses into the next step, not up to 50 ms later, and never more
// often than a few milliseconds apart; stopped, it keeps to 50 ms.
TEST(IdleRepaintTest, TheTickWakesWhenTheNextStepBegins)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    struct Row
    {
        std::optional<double> beat;
        double tempo;
        int delayMs;
    };
    const Row rows[] = {
        {std::nullopt, 120.0, 50}, // stopped
        {nan, 120.0, 50},          // no reading to go by
        {0.5, 0.0, 50},            // no tempo to go by
        {0.0, 120.0, 50},          // a step lasts 125 ms: the 50 ms tick comes first
        {0.24, 120.0, 7},          // 5 ms left of the step, plus the margin
        {0.2, 174.0, 19},          // 17.2 ms left at 174 beats per minute
        {7.999, 120.0, 5},         // the step ends now: not sooner than 5 ms
        {1.1, 60.0, 50},           // 150 ms left
        {1.2, 60.0, 50},           // 50 ms left plus the margin
        {1.22, 60.0, 32},          // 30 ms left
    };
    for (const auto& row : rows)
        EXPECT_EQ(GarvoRhythmEditor::nextTickDelayMs(row.beat, row.tempo), row.delayMs)
            << (row.beat.has_value() ? *row.beat : -1.0) << " at " << row.tempo;
}

// While the pointer is away from the process's windows, JUCE's two pointer polls rest, and the
// tooltips' poll comes back with the pointer.
TEST(IdleRepaintTest, PointerPollsRestWhileThePointerIsAway)
{
    juce::Component parent;
    juce::TooltipWindow tooltips(&parent, 700);
    juce::TextEditor field; // a global mouse listener: the desktop polls for it
    PointerPolls polls(tooltips);
    auto& tooltipPoll = (juce::Timer&)tooltips;
    auto& desktopPoll = (juce::Timer&)juce::Desktop::getInstance();
    ASSERT_TRUE(tooltipPoll.isTimerRunning());
    ASSERT_TRUE(desktopPoll.isTimerRunning());

    const struct
    {
        bool pointerOver;
        bool tooltipPolls;
        bool desktopPolls;
    } steps[] = {{true, true, true}, {false, false, false}, {false, false, false}, {true, true, false}};
    for (const auto& step : steps)
    {
        polls.update(step.pointerOver);
        EXPECT_EQ(tooltipPoll.isTimerRunning(), step.tooltipPolls) << step.pointerOver;
        EXPECT_EQ(desktopPoll.isTimerRunning(), step.desktopPolls) << step.pointerOver;
    }
}
} // namespace
} // namespace garvo
