/*
 * A square pad that holds a puck position in 0 to 1 on both axes. Mouse presses and drags set the
 * position and pass it to onChange. The pad paints a recessed panel with a glow, a centre cross,
 * the four corner names, the puck and a readout. The readout is the dominant corner's share as a
 * whole percent plus that corner's name. cornerWeights and dominantCorner pass straight through to
 * the garvo morph functions, and the same readout text is what a screen reader gets as the pad's
 * value.
 */
#include "plugin/MorphPad.h"

#include "plugin/GarvoColours.h"
#include "plugin/GarvoLookAndFeel.h"
#include "plugin/GarvoPaint.h"
#include "rhythm/Morph.h"

#include <algorithm>
#include <cmath>

namespace
{
using GarvoColours::withAlphaByte;

constexpr float kInset = 6.0f;

juce::String cornerName(int corner)
{
    // The callers in this file pass only corners 0 to 3.
    return garvo::kMorphCorners[static_cast<size_t>(corner)];
}

void fillCircle(juce::Graphics& g, juce::Point<float> centre, float diameter)
{
    g.fillEllipse(juce::Rectangle<float>(diameter, diameter).withCentre(centre));
}

// A screen reader reads the pad's readout, for example "25%  Amapiano", as its value.
class MorphReadout final : public juce::AccessibilityTextValueInterface
{
public:
    explicit MorphReadout(const MorphPad& padToRead) : pad(padToRead) {}
    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return pad.readoutText(); }
    // The value is read-only, so a screen reader's attempt to set it is ignored.
    void setValueAsString(const juce::String&) override {}

private:
    const MorphPad& pad;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> MorphPad::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler>(
        *this, juce::AccessibilityRole::group, juce::AccessibilityActions{},
        juce::AccessibilityHandler::Interfaces{std::make_unique<MorphReadout>(*this)});
}

MorphPad::MorphPad()
{
    setTitle("Groove morph pad");
}
MorphPad::~MorphPad() = default;

std::array<float, 4> MorphPad::cornerWeights(float x, float y) noexcept
{
    return garvo::morphCornerWeights(x, y);
}

MorphPad::Dominant MorphPad::dominantCorner(float x, float y) noexcept
{
    const auto weights = cornerWeights(x, y);
    const auto corner = garvo::dominantMorphCorner(weights);
    return {corner, weights[static_cast<size_t>(corner)]};
}

juce::String MorphPad::readoutText() const
{
    const auto dominant = dominantCorner(puckX, puckY);
    // Truncates rather than rounds: a weight of 0.999 reads "99%". Two spaces separate the percent
    // from the name.
    return juce::String(static_cast<int>(dominant.weight * 100.0f)) + "%  " + cornerName(dominant.corner);
}

void MorphPad::mouseDown(const juce::MouseEvent& event)
{
    // A press moves the puck at once, exactly as a drag would.
    mouseDrag(event);
}

void MorphPad::mouseDrag(const juce::MouseEvent& event)
{
    // Guards the divisions below against a zero size.
    if (getWidth() <= 0 || getHeight() <= 0)
        return; // no area, no position
    // Positions outside the pad pin to its edges: at width 200, x = 250 gives 1.25, which clamps
    // to 1.
    const auto x = std::clamp(event.position.x / static_cast<float>(getWidth()), 0.0f, 1.0f);
    const auto y = std::clamp(event.position.y / static_cast<float>(getHeight()), 0.0f, 1.0f);
    puckX = x;
    puckY = y;
    if (onChange)
        onChange(x, y);
    repaint();
}

void MorphPad::paint(juce::Graphics& g)
{
    using namespace GarvoColours;
    const auto width = static_cast<float>(getWidth());
    const auto height = static_cast<float>(getHeight());

    garvo::paint::drawRecessedPanel(g, getWidth(), getHeight(), 0x73);

    // The working area is inset by kInset on each side, and the puck's 0 to 1 maps onto it. For
    // example, a width of 112 gives an inner width of 100, so puckX 0.5 puts the centre at 6 + 50
    // = 56.
    const auto innerWidth = std::max(width - 2.0f * kInset, 0.0f);
    const auto innerHeight = std::max(height - 2.0f * kInset, 0.0f);
    const juce::Point<float> puck(kInset + puckX * innerWidth, kInset + puckY * innerHeight);

    // On a pad this small the rounded rectangle below would have a negative size, so the glow is
    // skipped.
    if (width > 4.0f && height > 4.0f)
    {
        // Beyond its radius the glow is fully transparent, so only the square around it is filled.
        const auto glowRadius = 0.55f * innerHeight;
        // Restores the clip and the fill when the block ends, so later drawing is not clipped to
        // the glow square.
        const juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(juce::Rectangle<float>(glowRadius * 2.0f + 2.0f, glowRadius * 2.0f + 2.0f)
                               .withCentre(puck)
                               .getSmallestIntegerContainer());
        // A radial gradient that fades from the puck to transparent at glowRadius, measured
        // horizontally.
        g.setGradientFill(juce::ColourGradient(withAlphaByte(accentGlow, 0x24), puck, withAlphaByte(accentGlow, 0),
                                               puck.translated(glowRadius, 0.0f), true));
        g.fillRoundedRectangle(2.0f, 2.0f, width - 4.0f, height - 4.0f, 9.0f);
    }

    g.setColour(withAlphaByte(juce::Colours::white, 0x0d));
    // The cross sits halfway across the working area, floored onto a whole pixel row or column.
    if (innerWidth > 0.0f)
        g.fillRect(kInset, std::floor(kInset + innerHeight / 2.0f), innerWidth, 1.0f);
    if (innerHeight > 0.0f)
        g.fillRect(std::floor(kInset + innerWidth / 2.0f), kInset, 1.0f, innerHeight);

    // Corner names sit 7 pixels inside the working area's corners.
    const auto a = static_cast<int>(std::lround(std::max(innerHeight - 14.0f, 0.0f)));
    const auto b = static_cast<int>(std::lround(std::max(innerWidth - 14.0f, 0.0f)));
    // Name boxes are at most 16 tall. Only the top-left name is also capped at 120 wide; the
    // others span b and rely on justification.
    const auto nameHeight = std::min(a, 16);
    const auto nameWidth = std::min(b, 120);
    g.setColour(textMuted);
    g.setFont(GarvoLookAndFeel::brandFont(11.0f, true));
    // The x and y of 13 are kInset plus the 7-pixel margin.
    g.drawText(cornerName(0), 13, 13, nameWidth, nameHeight, juce::Justification::topLeft, true);
    g.drawText(cornerName(1), 13, 13, b, nameHeight, juce::Justification::topRight, true);
    g.drawText(cornerName(2), 13, 13 + a - nameHeight, b, nameHeight, juce::Justification::bottomLeft, true);
    g.drawText(cornerName(3), 13, 13 + a - nameHeight, b, nameHeight, juce::Justification::bottomRight, true);

    // Rings run from largest to smallest, each painted over the last, so the glow builds up toward
    // the puck.
    constexpr std::array<std::pair<float, int>, 4> halo{{{42.0f, 0x3d}, {36.0f, 0x2e}, {30.0f, 0x1f}, {24.0f, 0x0f}}};
    for (const auto& [diameter, alpha] : halo)
    {
        g.setColour(withAlphaByte(accentGlow, alpha));
        fillCircle(g, puck, diameter);
    }

    g.setGradientFill(
        juce::ColourGradient(accent.brighter(0.2f), puck.x, puck.y - 9.0f, accentMid, puck.x, puck.y + 9.0f, false));
    fillCircle(g, puck, 18.0f);
    g.setColour(accentDeep);
    garvo::paint::outlineEllipse(g, juce::Rectangle<float>(18.0f, 18.0f).withCentre(puck), 1.2f);
    g.setColour(withAlphaByte(goldHi, 0xb2));
    g.fillEllipse(puck.x - 3.5f, puck.y - 4.5f, 4.0f, 3.0f);

    // The readout uses a bottom band at most 30 tall, of which the text gets 14 less. When a is
    // below 14, the text box has zero height.
    const auto readoutBand = std::min(a, 30);
    g.setColour(accent);
    g.setFont(GarvoLookAndFeel::brandFont(12.5f, true));
    g.drawText(readoutText(), 13, 13 + a - readoutBand, b, std::max(readoutBand - 14, 0), juce::Justification::centred,
               true);
}
