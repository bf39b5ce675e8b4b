// An editor with nothing to show anew repaints nothing: whatever state it is in, once a tick has
// drawn what changed, the next ticks ask for no repaint at all.

#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "support/EditorTestSupport.h"
#include "support/WrapperProcessor.h"

#include <functional>
#include <gtest/gtest.h>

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
} // namespace
} // namespace garvo
