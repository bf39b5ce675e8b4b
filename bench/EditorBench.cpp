#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <array>
#include <benchmark/benchmark.h>
#include <functional>

namespace
{
// The heaviest grid the editor shows: all twenty lanes over eight bars, a hit on every other step.
garvo::Pattern busiestPattern()
{
    garvo::Pattern pattern;
    pattern.bars = 8;
    pattern.genre = "Amapiano";
    for (int element = 0; element < garvo::kNumElements; ++element)
    {
        auto& lane = pattern.hits[garvo::elementFromIndex(element)];
        for (int step = 0; step < pattern.bars * garvo::kStepsPerBar; step += 2)
        {
            garvo::Hit hit;
            hit.bar = step / garvo::kStepsPerBar;
            hit.step = step % garvo::kStepsPerBar;
            hit.velocity = 40 + (step * 7 + element * 13) % 88;
            hit.choked = element == static_cast<int>(garvo::Element::Open_Hat) && step % 8 == 2;
            lane.push_back(hit);
        }
    }
    return pattern;
}

// The editor in a window as the standalone app and the hosts hold it: the window's peer paints the
// parent, which paints the editor from the editor's kept picture.
struct EditorInWindow
{
    EditorInWindow()
    {
        processor.publishPattern(busiestPattern());
        processor.setLaneMuted(garvo::Element::Rim, true);
        window.setSize(GarvoRhythmEditor::kInitialWidth, GarvoRhythmEditor::kInitialHeight);
        window.addAndMakeVisible(editor);
        editor.setTopLeftPosition(0, 0);
        editor.tick();
        // The knob filmstrips are decoded on the first paint only; measure the steady state.
        paint(window.getLocalBounds());
    }

    // One paint of `area`, as a window repaint of that area does, into a software image.
    void paint(juce::Rectangle<int> area)
    {
        juce::Graphics g(canvas);
        g.reduceClipRegion(area);
        window.paintEntireComponent(g, true);
    }

    GarvoRhythmProcessor processor;
    juce::Component window;
    GarvoRhythmEditor editor{processor};
    juce::Image canvas{juce::Image::ARGB, GarvoRhythmEditor::kInitialWidth, GarvoRhythmEditor::kInitialHeight, true,
                       juce::SoftwareImageType()};
};

// The whole window painted again with nothing changed in it: uncovered, moved, or asked by the
// system.
void BM_EditorFullPaint(benchmark::State& state)
{
    EditorInWindow setup;
    for (auto _ : state)
    {
        setup.paint(setup.window.getLocalBounds());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EditorFullPaint)->Unit(benchmark::kMillisecond);

// Everything drawn from nothing, with no picture kept anywhere: the first paint, or one after a
// resize or a change of zoom.
void BM_EditorPaintFromScratch(benchmark::State& state)
{
    EditorInWindow setup;
    const std::function<void(juce::Component&)> forget = [&forget](juce::Component& component)
    {
        component.setCachedComponentImage(nullptr);
        for (auto* child : component.getChildren())
            forget(*child);
    };
    forget(setup.editor);
    for (auto _ : state)
    {
        setup.paint(setup.window.getLocalBounds());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EditorPaintFromScratch)->Unit(benchmark::kMillisecond);

// A new pattern: the timer's tick finds it and repaints the lane grid, the window paints that.
void BM_EditorPaintAfterNewPattern(benchmark::State& state)
{
    EditorInWindow setup;
    auto other = busiestPattern();
    other.hits.erase(garvo::Element::Kick);
    const std::array patterns{busiestPattern(), other};
    size_t next = 0;
    for (auto _ : state)
    {
        setup.processor.publishPattern(garvo::Pattern(patterns[next]));
        next = 1 - next;
        setup.editor.tick();
        setup.paint(setup.editor.getLaneGrid().getBoundsInParent());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EditorPaintAfterNewPattern)->Unit(benchmark::kMillisecond);

// One step of the playhead while playing: the column it leaves and the one it enters.
void BM_EditorPlayheadStep(benchmark::State& state)
{
    EditorInWindow setup;
    auto& grid = setup.editor.getLaneGrid();
    const auto steps = grid.currentLayout().steps;
    int step = 0;
    for (auto _ : state)
    {
        const auto left = grid.playheadColumnArea(step);
        step = (step + 1) % steps;
        grid.setPlayheadBeat(step / 4.0);
        const auto entered = grid.playheadColumnArea(step);
        setup.paint(left.getUnion(entered) + grid.getPosition());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EditorPlayheadStep)->Unit(benchmark::kMicrosecond);

// The lane grid drawn from nothing (its kept picture bypassed), as after a new pattern.
void BM_LaneGridPaint(benchmark::State& state)
{
    GarvoRhythmProcessor processor;
    processor.publishPattern(busiestPattern());
    LaneGrid grid(processor);
    grid.setSize(856, 524);
    juce::Image canvas(juce::Image::ARGB, grid.getWidth(), grid.getHeight(), true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g(canvas);
        grid.paintEntireComponent(g, true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LaneGridPaint)->Unit(benchmark::kMillisecond);
} // namespace
