// Painting the lane grid: panel, rows, lane controls and tools, step cells and the playhead (the
// hits are in LaneGridHits.cpp). A paint reads the published pattern once and draws only what
// meets the area being repainted, so a moving playhead costs two columns, not the whole grid.

#include "plugin/GarvoColours.h"
#include "plugin/GarvoLookAndFeel.h"
#include "plugin/GarvoPaint.h"
#include "plugin/LaneGrid.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
using GarvoColours::withAlphaByte;
} // namespace

void LaneGrid::paint(juce::Graphics& g)
{
    using namespace GarvoColours;
    const auto width = static_cast<float>(getWidth());
    const auto height = static_cast<float>(getHeight());

    garvo::paint::drawRecessedPanel(g, getWidth(), getHeight(), 0x59);

    // The published pattern itself: painting copies nothing and takes no lock.
    const auto published = processor.currentPattern();
    const auto& pattern = *published;
    const auto layout = layoutFor(pattern);
    if (layout.lanes.empty())
        return;

    g.setFont(GarvoLookAndFeel::brandFont(9.5f, true));
    g.setColour(withAlphaByte(textMuted, 0xb2));
    // Every beat is numbered where the numbers fit; on narrower grids every second beat, or
    // only the first beat of each bar.
    const auto beatWidth = 4.0f * layout.stepWidth;
    const auto beatsPerNumber = beatWidth >= 14.0f ? 1 : (beatWidth >= 7.0f ? 2 : 4);
    for (int step = 0; step < layout.steps; step += 4 * beatsPerNumber)
        g.drawText(
            juce::String(step / 4 + 1),
            juce::Rectangle<float>(layout.stepX(step), 12.0f, beatWidth * static_cast<float>(beatsPerNumber), 16.0f),
            juce::Justification::centredLeft, false);

    if (width - 18.0f > 18.0f)
    {
        g.setColour(withAlphaByte(accentDeep, 0x66));
        g.fillRect(18.0f, std::floor(layout.rowTop) - 3.0f, width - 36.0f, 1.0f);
    }
    if (height - 12.0f > layout.rowTop - 2.0f)
    {
        // One rule between the lane controls and the steps, one between the steps and the tools.
        g.setColour(withAlphaByte(accentDeep, isEditMode() ? 0x99 : 0x47));
        for (const auto x : {kStepsLeft - 3.0f, layout.stepsRight + 3.0f})
            g.fillRect(x, layout.rowTop - 2.0f, 1.0f, height - 12.0f - (layout.rowTop - 2.0f));
    }

    paintRowBands(g, layout);
    const auto clip = g.getClipBounds().toFloat();
    const auto rows = static_cast<int>(layout.lanes.size());
    for (int row = 0; row < rows; ++row)
    {
        const auto span = layout.rowSpan(row, width);
        if (!span.intersects(clip))
            continue;
        if (clip.getX() < kStepsLeft)
            paintRowControls(g, layout, row);
        if (clip.getRight() > layout.stepsRight)
            paintLaneTools(g, layout, row);
    }
    // Rows never overlap, so drawing every row's cells before every row's hits looks the same as
    // row by row, and lets thousands of cells go through the renderer as three shapes.
    paintStepCells(g, layout);
    paintAllHits(g, pattern, layout);
    paintPlayhead(g, layout);
    paintStepCursor(g, layout);
    paintVelocityReadout(g, pattern, layout);
}

namespace
{
// One row of step cells with its top at `top`.
void drawCellRow(juce::Graphics& g, const LaneGrid::Layout& layout, float top)
{
    juce::Path beatCells;
    juce::Path otherCells;
    juce::Path outlines;
    // An outline of thickness t is the ring between the shape grown and shrunk by t / 2.
    outlines.setUsingNonZeroWinding(false);
    constexpr float corner = 2.5f;
    constexpr float halfLine = 0.3f;
    for (int step = 0; step < layout.steps; ++step)
    {
        const juce::Rectangle<float> cell(layout.stepX(step) + 1.5f, top + 3.0f, layout.stepWidth - 3.0f,
                                          layout.rowHeight - 6.0f);
        if (cell.isEmpty())
            continue;
        (step % 4 == 0 ? beatCells : otherCells).addRoundedRectangle(cell, corner);
        outlines.addRoundedRectangle(cell.expanded(halfLine), corner + halfLine);
        outlines.addRoundedRectangle(cell.reduced(halfLine), corner - halfLine);
    }
    g.setColour(GarvoColours::panelLight);
    g.fillPath(beatCells);
    g.setColour(GarvoColours::panel);
    g.fillPath(otherCells);
    g.setColour(withAlphaByte(juce::Colours::black, 0x59));
    g.fillPath(outlines);
}
} // namespace

void LaneGrid::paintStepCells(juce::Graphics& g, const Layout& layout) const
{
    // Every row holds the same cells; only its top differs. So one row is drawn into a picture
    // and stamped onto each row, once per quarter-pixel position a row top can take, which
    // keeps a full eight-bar grid of twenty lanes (2560 cells) within a fraction of the paint
    // time. Compositing a stamp gives the same pixels as drawing its cells in place. The stamps
    // depend on the geometry alone, never on the pattern, so they are kept until it changes.
    const auto scale = std::max(g.getInternalContext().getPhysicalPixelScaleFactor(), 0.01f);
    // The stamp holds only the cells: from just left of the step grid to just right of it, and
    // from 2 pixels below the row top (the cells begin 3 below it) to 1 above the row bottom.
    const auto stampLeft = std::floor((kStepsLeft - 2.0f) * scale);
    const auto stampTop = std::floor(2.0f * scale);
    const auto stampWidth = static_cast<int>(std::ceil((layout.stepsRight + 2.0f) * scale) - stampLeft);
    const auto stampHeight = static_cast<int>(std::ceil((layout.rowHeight - 2.0f) * scale));
    if (stampWidth <= 0 || stampHeight <= 0)
        return;

    if (cellStamps.width != stampWidth || cellStamps.steps != layout.steps ||
        cellStamps.rowHeight != layout.rowHeight || cellStamps.scale != scale)
        cellStamps = {stampWidth, layout.steps, layout.rowHeight, scale, {}};
    auto& stamps = cellStamps.images;
    const auto clip = g.getClipBounds().toFloat();
    for (int row = 0; row < static_cast<int>(layout.lanes.size()); ++row)
    {
        if (!layout.rowSpan(row, static_cast<float>(getWidth())).intersects(clip))
            continue;
        const auto physicalTop = layout.rowY(row) * scale;
        auto pixelTop = std::floor(physicalTop);
        auto offset = static_cast<int>(std::lround((physicalTop - pixelTop) * kSubPixelSteps));
        if (offset == kSubPixelSteps)
        {
            pixelTop += 1.0f;
            offset = 0;
        }
        auto& stamp = stamps[static_cast<size_t>(offset)];
        if (!stamp.isValid())
        {
            stamp = juce::Image(juce::Image::ARGB, stampWidth, stampHeight, true);
            juce::Graphics stampGraphics(stamp);
            stampGraphics.addTransform(juce::AffineTransform::scale(scale).translated(-stampLeft, -stampTop));
            drawCellRow(stampGraphics, layout, static_cast<float>(offset) / (kSubPixelSteps * scale));
        }
        g.drawImageTransformed(stamp,
                               juce::AffineTransform::translation(stampLeft, pixelTop + stampTop).scaled(1.0f / scale));
    }
}

void LaneGrid::paintRowBands(juce::Graphics& g, const Layout& layout) const
{
    using namespace GarvoColours;
    const auto width = static_cast<float>(getWidth());
    for (int row = 0; row < static_cast<int>(layout.lanes.size()); ++row)
    {
        const auto y = layout.rowY(row);
        if (row % 2 == 1)
        {
            g.setColour(withAlphaByte(juce::Colours::white, 0x04));
            g.fillRect(16.0f, y, width - 32.0f, layout.rowHeight);
        }
        const juce::Rectangle<float> band(16.0f, y + 1.0f, width - 32.0f, layout.rowHeight - 2.0f);
        if (row == hoverRow)
        {
            g.setColour(withAlphaByte(accentGlow, 0x14));
            g.fillRoundedRectangle(band, 4.0f);
        }
        if (row == dropRow)
        {
            g.setColour(withAlphaByte(accent, 0x29));
            g.fillRoundedRectangle(band, 4.0f);
        }
    }
}

void LaneGrid::paintRowControls(juce::Graphics& g, const Layout& layout, int row) const
{
    using namespace GarvoColours;
    const auto element = layout.lanes[static_cast<size_t>(row)];
    const auto colour = laneColour(row);
    const auto muted = processor.isLaneMuted(element);
    const auto y = layout.rowY(row);
    const auto rowHeight = layout.rowHeight;

    const auto dot = muteDotAt(layout, row);
    if (muted)
    {
        g.setColour(withAlphaByte(textMuted, 0x80));
        garvo::paint::outlineEllipse(g, dot.reduced(1.0f), 1.4f);
    }
    else
    {
        g.setColour(withAlphaByte(colour, 0x59));
        g.fillEllipse(dot.expanded(2.0f));
        g.setColour(colour);
        g.fillEllipse(dot);
        g.setColour(withAlphaByte(goldHi, 0x80));
        g.fillEllipse(dot.getX() + 3.0f, dot.getY() + 2.5f, 3.0f, 2.5f);
    }

    const auto& kit = processor.getKit();
    const auto variationCount = kit.getElementVariationCount(element);
    const auto strip = variationStripAt(layout, row);
    const auto showsStrip = variationCount != 0 && !strip.isEmpty();

    g.setFont(GarvoLookAndFeel::brandFont(12.5f, false));
    g.setColour(muted ? withAlphaByte(textMuted, 0x80) : textWarm);
    g.drawText(
        garvo::elementDisplayName(element),
        juce::Rectangle<int>(38, static_cast<int>(y), 72, static_cast<int>(showsStrip ? rowHeight - 10.0f : rowHeight)),
        juce::Justification::centredLeft, true);

    if (showsStrip)
    {
        const auto selected = kit.getVariation(element);
        const auto segmentWidth = strip.getWidth() / static_cast<float>(variationCount);
        for (int index = 0; index < variationCount; ++index)
        {
            const juce::Rectangle<float> segment(strip.getX() + static_cast<float>(index) * segmentWidth, strip.getY(),
                                                 std::max(segmentWidth - 2.0f, 6.0f), strip.getHeight());
            const auto isSelected = index == selected;
            g.setColour(isSelected ? withAlphaByte(colour, muted ? 0x66 : 0xf2) : panel);
            g.fillRoundedRectangle(segment, 2.0f);
            g.setColour(isSelected ? withAlphaByte(goldHi, 0xd9) : withAlphaByte(accentDeep, 0x80));
            garvo::paint::outlineRoundedRectangle(g, segment, 2.0f, isSelected ? 1.1f : 0.7f);
            g.setColour(isSelected ? withAlphaByte(juce::Colours::black, 0xd9) : textMuted);
            g.setFont(juce::Font(7.5f, isSelected ? juce::Font::bold : juce::Font::plain));
            g.drawText(juce::String(index + 1), segment.toNearestInt(), juce::Justification::centred, false);
        }
    }

    const auto tag = loadTagAt(layout, row);
    const auto hovered = row == hoverRow;
    g.setColour(hovered ? panelLight : panel);
    g.fillRoundedRectangle(tag, 4.0f);
    g.setColour(withAlphaByte(hovered ? accent : accentDeep, 0xb2));
    garvo::paint::outlineRoundedRectangle(g, tag, 4.0f, 1.0f);
    g.setFont(GarvoLookAndFeel::brandFont(8.5f, true));
    g.setColour(hovered ? accent : textMuted);
    g.drawText("LOAD", tag.toNearestInt(), juce::Justification::centred, false);
}

namespace
{
// A padlock, closed or with its shackle lifted open, filling about the middle of `box`.
void drawPadlock(juce::Graphics& g, juce::Rectangle<float> box, bool closed)
{
    const auto side = box.getWidth();
    const auto centreX = box.getCentreX();
    const juce::Rectangle<float> body(centreX - 0.3f * side, box.getBottom() - 0.2f * side - 0.38f * side, 0.6f * side,
                                      0.38f * side);
    g.fillRoundedRectangle(body, std::max(1.0f, 0.08f * side));

    const auto radius = 0.18f * side;
    const auto lift = closed ? 0.0f : 0.12f * side;
    const auto arcCentreY = body.getY() - 0.14f * side - lift;
    juce::Path shackle;
    shackle.startNewSubPath(centreX - radius, body.getY() - lift);
    shackle.lineTo(centreX - radius, arcCentreY);
    shackle.addCentredArc(centreX, arcCentreY, radius, radius, 0.0f, -juce::MathConstants<float>::halfPi,
                          juce::MathConstants<float>::halfPi);
    // Open, the right leg stops short of the body.
    shackle.lineTo(centreX + radius, closed ? body.getY() : arcCentreY + 0.06f * side);
    g.strokePath(shackle, juce::PathStrokeType(std::max(1.2f, 0.1f * side), juce::PathStrokeType::curved,
                                               juce::PathStrokeType::rounded));
}

// Most of a circle ending in an arrowhead: "roll again".
void drawRerollArrow(juce::Graphics& g, juce::Rectangle<float> box)
{
    const auto side = box.getWidth();
    const auto centre = box.getCentre();
    const auto radius = 0.26f * side;
    // Angles run clockwise from twelve o'clock; the gap is at the upper right.
    constexpr auto from = 0.45f * juce::MathConstants<float>::pi;
    constexpr auto to = 1.85f * juce::MathConstants<float>::pi;
    juce::Path arc;
    arc.addCentredArc(centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.strokePath(arc, juce::PathStrokeType(std::max(1.2f, 0.1f * side), juce::PathStrokeType::curved,
                                           juce::PathStrokeType::rounded));

    // The arrowhead sits on the arc's end and points on along the circle.
    const juce::Point<float> end(centre.x + radius * std::sin(to), centre.y - radius * std::cos(to));
    const juce::Point<float> along(std::cos(to), std::sin(to));
    const juce::Point<float> outward(std::sin(to), -std::cos(to));
    const auto head = 0.24f * side;
    juce::Path arrow;
    arrow.addTriangle(end + along * head * 0.75f, end + outward * head * 0.6f - along * head * 0.25f,
                      end - outward * head * 0.6f - along * head * 0.25f);
    g.fillPath(arrow);
}
} // namespace

void LaneGrid::paintLaneTools(juce::Graphics& g, const Layout& layout, int row) const
{
    using namespace GarvoColours;
    const auto element = layout.lanes[static_cast<size_t>(row)];
    const auto locked = processor.getGrooveShape().lane(element).locked;
    const auto hovered = row == hoverRow;
    constexpr auto corner = 3.5f;

    const auto lock = lockToggleAt(layout, row);
    g.setColour(locked ? withAlphaByte(accent, 0x38) : panel);
    g.fillRoundedRectangle(lock, corner);
    g.setColour(locked ? withAlphaByte(accent, 0xcc) : withAlphaByte(hovered ? accent : accentDeep, 0x99));
    garvo::paint::outlineRoundedRectangle(g, lock, corner, locked ? 1.1f : 0.8f);
    g.setColour(locked ? accent : (hovered ? textWarm : textMuted));
    drawPadlock(g, lock, locked);

    const auto reroll = rerollButtonAt(layout, row);
    g.setColour(panel);
    g.fillRoundedRectangle(reroll, corner);
    g.setColour(withAlphaByte(hovered ? accent : accentDeep, 0x99));
    garvo::paint::outlineRoundedRectangle(g, reroll, corner, 0.8f);
    g.setColour(hovered ? textWarm : textMuted);
    drawRerollArrow(g, reroll);
}

void LaneGrid::paintPlayhead(juce::Graphics& g, const Layout& layout) const
{
    if (!playheadStep.has_value() || *playheadStep >= layout.steps)
        return;
    using namespace GarvoColours;
    const auto x = layout.stepX(*playheadStep);
    const auto rowsBottom = layout.rowY(static_cast<int>(layout.lanes.size()));
    // The step that sounds now is lit across every lane, with a marker under the beat numbers.
    const juce::Rectangle<float> column(x + 0.5f, layout.rowTop, std::max(layout.stepWidth - 1.0f, 1.0f),
                                        rowsBottom - layout.rowTop);
    g.setColour(withAlphaByte(accentGlow, 0x26));
    g.fillRoundedRectangle(column, 3.0f);
    g.setColour(withAlphaByte(accent, 0x8c));
    garvo::paint::outlineRoundedRectangle(g, column, 3.0f, 1.0f);

    const auto centreX = x + layout.stepWidth / 2.0f;
    const auto markerBottom = layout.rowTop - 3.0f;
    juce::Path marker;
    marker.addTriangle(centreX - 4.0f, markerBottom - 5.0f, centreX + 4.0f, markerBottom - 5.0f, centreX, markerBottom);
    g.setColour(accent);
    g.fillPath(marker);
}
