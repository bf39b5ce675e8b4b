// Painting the hits of the lane grid: every bar with its velocity's height and its lane's
// gradient, and the number a velocity drag is setting.

#include "plugin/GarvoColours.h"
#include "plugin/GarvoLookAndFeel.h"
#include "plugin/GarvoPaint.h"
#include "plugin/LaneGrid.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace
{
using GarvoColours::withAlphaByte;
using GarvoColours::withOpacity;
} // namespace

namespace
{
struct HitBar
{
    juce::Rectangle<float> area;
    float opacity = 1.0f;
};

// How tall a hit's bar stands in a row of the given height: 30 % at velocity 1, all of the row
// but a margin at 127.
float barHeightFor(int velocity, float rowHeight)
{
    const auto level = 0.3f + 0.7f * static_cast<float>(std::clamp(velocity, 1, 127) - 1) / 126.0f;
    return level * (rowHeight - 8.0f);
}

// Where a hit's bar stands in its row and how opaque it is; nothing for hits outside the pattern.
std::optional<HitBar> hitBar(const garvo::Hit& hit, const LaneGrid::Layout& layout, float rowTop, bool muted)
{
    const auto step = hit.bar * garvo::kStepsPerBar + hit.step;
    if (step < 0 || step >= layout.steps)
        return std::nullopt;
    const auto barHeight = barHeightFor(hit.velocity, layout.rowHeight);
    const auto barBottom = rowTop + layout.rowHeight - 4.0f;
    // Two pixels of room on each side, less on steps so narrow (eight bars in a small window)
    // that the bar would vanish.
    const auto inset = std::min(2.0f, 0.2f * layout.stepWidth);
    return HitBar{{layout.stepX(step) + inset, barBottom - barHeight, layout.stepWidth - 2.0f * inset, barHeight},
                  muted ? 0.25f : (hit.choked ? 0.55f : 1.0f)};
}

bool hasSharedSteps(const std::vector<garvo::Hit>& hits, int steps)
{
    std::vector<bool> used(static_cast<size_t>(steps), false);
    for (const auto& hit : hits)
    {
        const auto step = hit.bar * garvo::kStepsPerBar + hit.step;
        if (step < 0 || step >= steps)
            continue;
        if (used[static_cast<size_t>(step)])
            return true;
        used[static_cast<size_t>(step)] = true;
    }
    return false;
}
} // namespace

void LaneGrid::paintAllHits(juce::Graphics& g, const garvo::Pattern& pattern, const Layout& layout) const
{
    // Each bar has a vertical gradient of its own. Filling 1280 small gradient shapes one by one
    // is most of a busy grid's paint time, so the gradients are written into one picture, a
    // column band per bar, and every bar of every lane is filled from it as a single shape.
    // Bars on distinct steps never overlap, so the result is the same as drawing them in turn;
    // a lane with two hits on one step (a flam) is drawn hit by hit to keep their stacking.
    const auto width = getWidth();
    const auto height = getHeight();
    if (width <= 0 || height <= 0)
        return;
    // Never cleared: the bars' outline only ever covers pixels that this paint's gradients were
    // written to, so what earlier paints left elsewhere is never read.
    if (hitShades.getWidth() != width || hitShades.getHeight() != height)
        hitShades = juce::Image(juce::Image::ARGB, width, height, false);
    auto& shades = hitShades;
    // Bars outside the repainted area are neither shaded nor filled.
    const auto clip = g.getClipBounds().toFloat().expanded(1.0f);
    // One shape per lane: small shapes keep the renderer's scan tables small.
    std::vector<juce::Path> bars(layout.lanes.size());
    std::array<juce::Path, 2> caps; // full and choked opacity; muted lanes have none
    std::vector<int> laneByLane;
    {
        const juce::Image::BitmapData pixels(shades, juce::Image::BitmapData::readWrite);
        for (int row = 0; row < static_cast<int>(layout.lanes.size()); ++row)
        {
            if (!layout.rowSpan(row, static_cast<float>(width)).intersects(clip))
                continue;
            const auto element = layout.lanes[static_cast<size_t>(row)];
            const auto lane = pattern.hits.find(element);
            if (lane == pattern.hits.end())
                continue;
            if (hasSharedSteps(lane->second, layout.steps))
            {
                laneByLane.push_back(row);
                continue;
            }
            const auto colour = laneColour(row);
            const auto top = colour.brighter(0.25f);
            const auto bottom = colour.darker(0.25f);
            const auto muted = processor.isLaneMuted(element);
            for (const auto& hit : lane->second)
            {
                const auto bar = hitBar(hit, layout, layout.rowY(row), muted);
                if (!bar || !bar->area.intersects(clip))
                    continue;
                const auto& area = bar->area;
                // One pixel wider than the bar on each side, so smoothing at its edges only
                // ever reads the bar's own colours.
                const auto x0 = std::max(static_cast<int>(std::floor(area.getX())) - 1, 0);
                const auto x1 = std::min(static_cast<int>(std::ceil(area.getRight())) + 1, width);
                const auto y0 = std::max(static_cast<int>(std::floor(area.getY())) - 1, 0);
                const auto y1 = std::min(static_cast<int>(std::ceil(area.getBottom())) + 1, height);
                const auto from = withOpacity(top, bar->opacity);
                const auto to = withOpacity(bottom, bar->opacity);
                for (int y = y0; y < y1; ++y)
                {
                    const auto position = std::clamp(
                        (static_cast<float>(y) + 0.5f - area.getY()) / std::max(area.getHeight(), 1e-3f), 0.0f, 1.0f);
                    const auto shade = from.interpolatedWith(to, position).getPixelARGB();
                    for (int x = x0; x < x1; ++x)
                        *reinterpret_cast<juce::PixelARGB*>(pixels.getPixelPointer(x, y)) = shade;
                }
                bars[static_cast<size_t>(row)].addRoundedRectangle(area, 2.5f);
                if (area.getHeight() > 4.0f && !muted)
                    caps[bar->opacity < 1.0f ? 1 : 0].addRoundedRectangle(area.getX(), area.getY(), area.getWidth(),
                                                                          1.6f, 1.0f);
            }
        }
    }
    g.setFillType(juce::FillType(shades, {}));
    for (const auto& laneBars : bars)
        if (!laneBars.isEmpty())
            g.fillPath(laneBars);
    constexpr std::array<float, 2> capOpacity{1.0f, 0.55f};
    for (size_t index = 0; index < caps.size(); ++index)
    {
        g.setColour(withOpacity(GarvoColours::goldHi, capOpacity[index] * 0.35f));
        g.fillPath(caps[index]);
    }
    for (const auto row : laneByLane)
        paintHits(g, pattern, layout, row);
}

void LaneGrid::paintHits(juce::Graphics& g, const garvo::Pattern& pattern, const Layout& layout, int row) const
{
    const auto element = layout.lanes[static_cast<size_t>(row)];
    const auto colour = laneColour(row);
    const auto muted = processor.isLaneMuted(element);
    const auto y = layout.rowY(row);
    const auto& goldHi = GarvoColours::goldHi;

    const auto lane = pattern.hits.find(element);
    if (lane == pattern.hits.end())
        return;
    const auto top = colour.brighter(0.25f);
    const auto bottom = colour.darker(0.25f);

    // The thin gold caps are collected and filled together, which is what makes a busy lane
    // cheap to draw. Bars on distinct steps never overlap, so the order only matters when a
    // step holds a second hit (a flam): the caps so far are drawn before that bar.
    juce::Path caps;
    float capOpacity = 1.0f;
    std::vector<bool> stepUsed(static_cast<size_t>(layout.steps), false);
    const auto drawCaps = [&]
    {
        if (caps.isEmpty())
            return;
        g.setColour(withOpacity(goldHi, capOpacity * 0.35f));
        g.fillPath(caps);
        caps.clear();
    };

    for (const auto& hit : lane->second)
    {
        const auto bar = hitBar(hit, layout, y, muted);
        if (!bar)
            continue;
        const auto step = static_cast<size_t>(hit.bar * garvo::kStepsPerBar + hit.step);
        if (stepUsed[step] || bar->opacity != capOpacity)
            drawCaps();
        stepUsed[step] = true;
        capOpacity = bar->opacity;

        const auto& area = bar->area;
        g.setGradientFill(juce::ColourGradient(withOpacity(top, bar->opacity), area.getCentreX(), area.getY(),
                                               withOpacity(bottom, bar->opacity), area.getCentreX(), area.getBottom(),
                                               false));
        g.fillRoundedRectangle(area, 2.5f);
        if (area.getHeight() > 4.0f && !muted)
            caps.addRoundedRectangle(area.getX(), area.getY(), area.getWidth(), 1.6f, 1.0f);
    }
    drawCaps();
}

void LaneGrid::paintVelocityReadout(juce::Graphics& g, const garvo::Pattern& pattern, const Layout& layout) const
{
    const auto velocity = getDraggedVelocity();
    if (!velocity.has_value())
        return;
    const auto& gesture = *editGesture;
    const auto row =
        static_cast<int>(std::find(layout.lanes.begin(), layout.lanes.end(), gesture.element) - layout.lanes.begin());
    if (!layout.isRow(row) || !pattern.hits.contains(gesture.element))
        return;
    using namespace GarvoColours;
    const auto step = gesture.bar * garvo::kStepsPerBar + gesture.step;
    const auto barTop = layout.rowY(row) + layout.rowHeight - 4.0f - barHeightFor(*velocity, layout.rowHeight);
    // Just above the bar, kept inside the grid.
    auto tag = juce::Rectangle<float>(30.0f, 16.0f)
                   .withCentre({layout.stepX(step) + layout.stepWidth / 2.0f, barTop - 11.0f})
                   .constrainedWithin(getLocalBounds().toFloat().reduced(4.0f));
    g.setColour(withAlphaByte(panel, 0xf2));
    g.fillRoundedRectangle(tag, 4.0f);
    g.setColour(accent);
    garvo::paint::outlineRoundedRectangle(g, tag, 4.0f, 1.0f);
    g.setFont(GarvoLookAndFeel::brandFont(11.0f, true));
    g.drawText(juce::String(*velocity), tag.toNearestInt(), juce::Justification::centred, false);
}
