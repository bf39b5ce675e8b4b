#pragma once

#include "plugin/LaneGrid.h"
#include "plugin/PluginProcessor.h"
#include "support/EditorTestSupport.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>
#include <map>
#include <utility>
#include <vector>

// The lane grid on its own, at its size in the editor's initial layout, over a real processor.
namespace garvo::test
{
// The grid at its size in the editor's initial layout.
constexpr int kGridWidth = 856;
constexpr int kGridHeight = 524;

class LaneGridTest : public ::testing::Test
{
protected:
    void SetUp() override { grid.setSize(kGridWidth, kGridHeight); }

    void publish(std::map<Element, std::vector<Hit>> lanes, int bars = 2)
    {
        Pattern pattern;
        pattern.bars = bars;
        pattern.genre = "Amapiano";
        pattern.hits = std::move(lanes);
        processor.publishPattern(std::move(pattern));
    }

    // A pattern with one hit on step 0 for each of the first `count` elements.
    void publishLanes(int count)
    {
        std::map<Element, std::vector<Hit>> lanes;
        for (int index = 0; index < count; ++index)
            lanes[elementFromIndex(index)] = {makeHit(0, 0)};
        publish(std::move(lanes));
    }

    juce::Point<float> centreOf(juce::Rectangle<float> area) const { return area.getCentre(); }

    GarvoRhythmProcessor processor;
    LaneGrid grid{processor};
};
} // namespace garvo::test
