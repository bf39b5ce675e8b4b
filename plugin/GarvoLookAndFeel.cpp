/*
 * Gives the interface's JUCE controls the palette's look. The constructor maps JUCE colour ids to
 * GarvoColours, and the draw overrides paint buttons, combo boxes, text fields, rotary knobs,
 * tooltips and value bubbles from gradients and thin rounded outlines. The fonts the overrides
 * return or draw with all come from brandFont. A knob draws one frame of a filmstrip chosen by
 * knob size and display resolution, and falls back to a vector knob when that image is invalid.
 * Tooltip sizing and tooltip painting build their text with the same layout helper.
 */
#include "plugin/GarvoLookAndFeel.h"

#include "plugin/GarvoPaint.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
// Each call makes a fresh path that holds only this arc, started as a new sub-path, so the track
// and the value arc can be stroked separately with rounded ends.
juce::Path arcPath(float cx, float cy, float radius, float fromAngle, float toAngle)
{
    juce::Path arc;
    arc.addCentredArc(cx, cy, radius, radius, 0.0f, fromAngle, toAngle, true);
    return arc;
}

// Takes a centre and radius, where fillEllipse wants a bounding box.
void fillCircle(juce::Graphics& g, float cx, float cy, float radius)
{
    g.fillEllipse(cx - radius, cy - radius, radius * 2.0f, radius * 2.0f);
}

// The sunken well that combo boxes and text editors share, filling a width x height component;
// returns the well's outline so a caller can draw on its edge.
juce::Rectangle<float> fillFieldWell(juce::Graphics& g, int width, int height)
{
    using namespace GarvoColours;
    // Inset half a pixel, so that a 1-pixel stroke along this rectangle stays inside the
    // component.
    const auto r =
        juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)).reduced(0.5f);
    g.setGradientFill(
        juce::ColourGradient(panelLight, r.getCentreX(), r.getY(), slot, r.getCentreX(), r.getBottom(), false));
    g.fillRoundedRectangle(r, 5.0f);
    // A faint inner rim 1.2 pixels in lights the edge of the well; callers draw the outer outline
    // themselves.
    g.setColour(goldHi.withAlpha(static_cast<juce::uint8>(0x1a)));
    garvo::paint::outlineRoundedRectangle(g, r.reduced(1.2f), 4.0f, 0.8f);
    return r;
}
} // namespace

// Colours are set once here; drawTooltip, drawBubble and drawTextEditorOutline read some of them
// back through findColour, so changing an entry here changes those drawings too.
GarvoLookAndFeel::GarvoLookAndFeel()
{
    using namespace GarvoColours;
    setColour(juce::ResizableWindow::backgroundColourId, bgBottom);
    setColour(juce::Label::textColourId, textWarm);
    setColour(juce::DocumentWindow::textColourId, textWarm);
    setColour(juce::ComboBox::backgroundColourId, panelLight);
    setColour(juce::ComboBox::textColourId, textWarm);
    setColour(juce::ComboBox::outlineColourId, accentDeep);
    setColour(juce::ComboBox::arrowColourId, accent);
    setColour(juce::PopupMenu::backgroundColourId, panel);
    setColour(juce::PopupMenu::textColourId, textWarm);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, accentDeep);
    setColour(juce::PopupMenu::highlightedTextColourId, textWarm);
    setColour(juce::TextButton::buttonColourId, panelLight);
    setColour(juce::TextButton::textColourOffId, textMuted);
    setColour(juce::TextButton::textColourOnId, accent);
    setColour(juce::TextEditor::backgroundColourId, panelLight);
    setColour(juce::TextEditor::textColourId, textWarm);
    // 0xb2 is 178 of 255, so the selection is about 70 % opaque.
    setColour(juce::TextEditor::highlightColourId, withAlphaByte(accentDeep, 0xb2));
    setColour(juce::TextEditor::highlightedTextColourId, textWarm);
    setColour(juce::TextEditor::outlineColourId, accentDeep);
    setColour(juce::TextEditor::focusedOutlineColourId, accent);
    setColour(juce::CaretComponent::caretColourId, accent);
    setColour(juce::TooltipWindow::backgroundColourId, panel);
    setColour(juce::TooltipWindow::textColourId, textWarm);
    setColour(juce::TooltipWindow::outlineColourId, accentDeep);
    setColour(juce::BubbleComponent::backgroundColourId, panel);
    setColour(juce::BubbleComponent::outlineColourId, accentDeep);
}

GarvoLookAndFeel::~GarvoLookAndFeel() = default;

// Static, so the file's tooltip helper can use the same face; the family is always the platform's
// default sans-serif, and bold only picks the style.
juce::Font GarvoLookAndFeel::brandFont(float height, bool bold)
{
    return juce::Font(juce::Font::getDefaultSansSerifFontName(), height, bold ? juce::Font::bold : juce::Font::plain);
}

void GarvoLookAndFeel::drawInsetPanel(juce::Graphics& g, juce::Rectangle<float> area)
{
    using namespace GarvoColours;
    // One corner radius serves the shadow, the fill and both outlines, so their curves line up.
    constexpr auto corner = kInsetPanelCorner;

    {
        // The opaque body hides the shadow everywhere but along its lower edge and corners.
        const juce::Graphics::ScopedSaveState state(g);
        // Cuts out the body's full-height middle, between the corner radii, and everything above
        // its bottom corner band; the shadow then paints only in the two lower corner squares and
        // in the strip below the body.
        g.excludeClipRegion(garvo::paint::largestIntegerWithin(area.reduced(corner, 0.0f)));
        g.excludeClipRegion(garvo::paint::largestIntegerWithin(area.withTrimmedBottom(corner)));
        g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x66)));
        g.fillRoundedRectangle(area.translated(0.0f, 1.5f), corner);
    }

    // Body: panelLight at the top, fading to a slightly darkened panel at the bottom.
    garvo::paint::fillVerticalGradient(g, area, corner, panelLight, area.getY(), panel.darker(0.15f), area.getBottom());

    // The highlight rim covers only the top half: the height drops by half the panel's height,
    // never below zero. A 100-pixel panel gives 98.8 − 50 = 48.8 pixels.
    auto upper = area.reduced(0.6f);
    upper.setHeight(std::max(0.0f, upper.getHeight() - area.getHeight() / 2.0f));
    g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(0x08)));
    garvo::paint::outlineRoundedRectangle(g, upper, corner, 1.0f);

    g.setColour(accentDeep.withAlpha(static_cast<juce::uint8>(0x59)));
    garvo::paint::outlineRoundedRectangle(g, area.reduced(0.5f), corner, 1.0f);
}

// Maps a knob's 0 to 1 position to a filmstrip frame, with the first frame at 0 and the last at 1.
int GarvoLookAndFeel::knobFrameIndex(float proportion) noexcept
{
    // Halves round away from zero, so the middle of the range lands on the frame pointing straight up.
    const auto index = std::lround(proportion * static_cast<float>(kKnobFrames - 1));
    // The clamp turns positions outside 0 to 1 into the first or last frame.
    return static_cast<int>(std::clamp(index, 0L, static_cast<long>(kKnobFrames - 1)));
}

// The face is built in layers: a gradient body, the on-state glow or the hover wash, an outline
// and inner rim, then the underline bar and the switch dot. Its colours come from the palette, not
// from the button's own colour ids.
void GarvoLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                            bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    using namespace GarvoColours;
    const auto width = static_cast<float>(button.getWidth());
    const auto height = static_cast<float>(button.getHeight());
    const auto bounds = button.getLocalBounds().toFloat();
    // Inset one pixel on each side to leave room for the rings that the on state draws outside r;
    // the max stops a tiny button from getting a negative size.
    const auto r = bounds.withSizeKeepingCentre(std::max(0.0f, bounds.getWidth() - 2.0f),
                                                std::max(0.0f, bounds.getHeight() - 2.0f));
    const auto on = button.getToggleState();
    constexpr auto corner = 4.0f;

    // A press darkens the bottom of the gradient down to the slot colour; the on state lifts its
    // top slightly.
    g.setGradientFill(juce::ColourGradient(on ? panelLight.brighter(0.05f) : panel, r.getCentreX(), r.getY(),
                                           shouldDrawButtonAsDown ? slot : panel.darker(0.2f), r.getCentreX(),
                                           r.getBottom(), false));
    g.fillRoundedRectangle(r, corner);

    juce::Colour outline;
    float outlineThickness = 0.0f;
    juce::uint8 highlightAlpha = 0;
    if (on)
    {
        // On: a gold wash over the face, then three overlapping rings 1.2, 0.8 and 0.4 pixels
        // outside it, with corner radii grown to match, form a soft glow.
        g.setColour(accent.withAlpha(static_cast<juce::uint8>(0x47)));
        g.fillRoundedRectangle(r, corner);
        g.setColour(accent.withAlpha(static_cast<juce::uint8>(0x2e)));
        garvo::paint::outlineRoundedRectangle(g, r.expanded(1.2f), 4.9f, 1.2f);
        g.setColour(accent.withAlpha(static_cast<juce::uint8>(0x1f)));
        garvo::paint::outlineRoundedRectangle(g, r.expanded(0.8f), 4.6f, 1.2f);
        g.setColour(accent.withAlpha(static_cast<juce::uint8>(0x0f)));
        garvo::paint::outlineRoundedRectangle(g, r.expanded(0.4f), 4.3f, 1.2f);
        outline = accent.withAlpha(static_cast<juce::uint8>(0xcc));
        outlineThickness = 1.2f;
        highlightAlpha = 0x2e;
    }
    else
    {
        if (shouldDrawButtonAsHighlighted)
        {
            g.setColour(goldHi.withAlpha(static_cast<juce::uint8>(0x1a)));
            g.fillRoundedRectangle(r, corner);
        }
        outline = juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x80));
        outlineThickness = 0.8f;
        highlightAlpha = 0x0f;
    }

    g.setColour(outline);
    garvo::paint::outlineRoundedRectangle(g, r, corner, outlineThickness);
    g.setColour(goldHi.withAlpha(highlightAlpha));
    garvo::paint::outlineRoundedRectangle(g, r.reduced(1.0f), 3.0f, 0.6f);

    // The bar is at most 2.4 pixels tall; a shorter button gives it its whole height.
    const auto barHeight = std::min(height, 2.4f);
    if (on)
    {
        g.setColour(accent);
        // The underline spans the middle 64 % of the width, starting 18 % in; a 100-pixel button
        // gives x 19 and width 64.
        g.fillRoundedRectangle(1.0f + 0.18f * width, 1.0f + height - barHeight + 0.4f, 0.64f * width,
                               std::max(0.0f, barHeight - 0.8f), 1.0f);
    }

    // Only buttons that toggle on click get the dot, at x 8 to 14. The on dot, gold with a
    // concentric 11-pixel halo, is centred in the space above the underline, so it sits half a bar
    // higher than the muted off dot.
    if (button.getClickingTogglesState())
    {
        if (on)
        {
            const auto y = (height - barHeight) / 2.0f - 2.0f;
            g.setColour(accent.withAlpha(static_cast<juce::uint8>(0x66)));
            g.fillEllipse(5.5f, y - 2.5f, 11.0f, 11.0f);
            g.setColour(accent);
            g.fillEllipse(8.0f, y, 6.0f, 6.0f);
        }
        else
        {
            const auto y = height / 2.0f - 2.0f;
            g.setColour(textMuted.withAlpha(static_cast<juce::uint8>(0x66)));
            g.fillEllipse(8.0f, y, 6.0f, 6.0f);
        }
    }
}

void GarvoLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto on = button.getToggleState();
    // A button that cannot be pressed now (undo with nothing to undo) reads as such.
    g.setColour(!button.isEnabled() ? GarvoColours::withAlphaByte(GarvoColours::textMuted, 0x80)
                : on                ? GarvoColours::accent
                                    : GarvoColours::textWarm);
    // Bold when on, so a toggled switch reads as selected by its weight as well as its colour.
    const auto font = brandFont(13.0f, on);
    g.setFont(font);
    // Centred on the face; on a switch too narrow for that, centred in the room right of its
    // indicator dot and the dot's glow, so the two never touch.
    const auto& text = button.getButtonText();
    const auto textWidth = font.getStringWidthFloat(text);
    auto area = button.getLocalBounds();
    // Example: a 60-pixel switch with a 40-pixel text leaves (60 − 40) / 2 = 10 pixels on each
    // side. If that is less than kSwitchDotRoom, the text is centred in what is left after
    // kSwitchDotRoom comes off the left.
    if (button.getClickingTogglesState() &&
        (static_cast<float>(area.getWidth()) - textWidth) / 2.0f < static_cast<float>(kSwitchDotRoom))
        area.removeFromLeft(kSwitchDotRoom);
    // A text a little too wide is narrowed rather than cut short.
    if (textWidth > static_cast<float>(area.getWidth()))
        g.drawFittedText(text, area, juce::Justification::centred, 1, 0.8f);
    else
        g.drawText(text, area, juce::Justification::centred, true);
}

// The label set by positionComboBoxText ends at width − 20, exactly where this arrow begins, so
// the text never runs under it.
void GarvoLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    using namespace GarvoColours;
    const auto r = fillFieldWell(g, width, height);
    g.setColour(accentDeep);
    garvo::paint::outlineRoundedRectangle(g, r, 5.0f, 1.0f);

    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    juce::Path arrow;
    // The arrow is 8 pixels wide and 5 tall, spans w − 20 to w − 12 with its tip at w − 16, and
    // sits just below the vertical centre.
    arrow.addTriangle(w - 20.0f, h / 2.0f - 2.0f, w - 12.0f, h / 2.0f - 2.0f, w - 16.0f, h / 2.0f + 3.0f);
    g.setColour(accent);
    g.fillPath(arrow);
}

juce::Font GarvoLookAndFeel::getComboBoxFont(juce::ComboBox&)
{
    return brandFont(13.0f, false);
}

void GarvoLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    label.setBounds(10, 0, box.getWidth() - 30, box.getHeight());
    label.setFont(brandFont(13.0f, false));
    label.setJustificationType(juce::Justification::centredLeft);
}

juce::Font GarvoLookAndFeel::getLabelFont(juce::Label&)
{
    return brandFont(13.0f, false);
}

void GarvoLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                        float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                        juce::Slider& slider)
{
    using namespace GarvoColours;
    const auto area = juce::Rectangle<int>(x, y, width, height).toFloat();
    // Everything is centred in the slider area shrunk by 4 pixels on each side; the radius is half
    // its smaller side.
    const auto inner =
        area.withSizeKeepingCentre(std::max(0.0f, area.getWidth() - 8.0f), std::max(0.0f, area.getHeight() - 8.0f));
    const auto cx = inner.getCentreX();
    const auto cy = inner.getCentreY();
    const auto radius = std::min(inner.getWidth(), inner.getHeight()) / 2.0f;
    // The position is interpolated between the rotary start and end angles, so 0.5 lands halfway
    // between them.
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    const auto enabled = slider.isEnabled();
    const auto hot = slider.isMouseButtonDown() || slider.isMouseOverOrDragging();
    const auto hotAndEnabled = hot && enabled;

    // Well.
    g.setGradientFill(juce::ColourGradient(slot, cx, cy - radius, panel.darker(0.15f), cx, cy + radius, false));
    fillCircle(g, cx, cy, radius);
    g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x8c)));
    garvo::paint::outlineEllipse(g, {cx - radius, cy - radius, radius * 2.0f, radius * 2.0f}, 1.2f);

    // Track and value arc.
    const juce::PathStrokeType arcStroke(3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour(slot.brighter(0.06f));
    g.strokePath(arcPath(cx, cy, radius - 2.0f, rotaryStartAngle, rotaryEndAngle), arcStroke);

    const auto q = std::clamp(sliderPosProportional, 0.0f, 1.0f);
    // The value arc is drawn only for an enabled knob above 0.4 % of its range. The clamped q sets
    // only its brightness; the arc itself follows the unclamped angle.
    if (enabled && q > 0.004f)
    {
        // Brightness grows with the value: 0.6 at the start and 1.0 at full, plus 0.2 under the
        // mouse. The wide stroke is capped at 0.98 alpha and the thin bright core at 0.85.
        const auto intensity = 0.6f + 0.4f * q + (hot ? 0.2f : 0.0f);
        const auto valueArc = arcPath(cx, cy, radius - 2.0f, rotaryStartAngle, angle);
        g.setColour(accent.withAlpha(std::min(intensity, 0.98f)));
        g.strokePath(valueArc, arcStroke);
        g.setColour(accent.brighter(0.5f).withAlpha(std::min(intensity, 0.85f)));
        g.strokePath(valueArc, juce::PathStrokeType(1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // knobRadius both picks the large or small filmstrip and sizes the drawn frame.
    const auto knobRadius = 0.94f * radius;

    if (hotAndEnabled)
    {
        // Four discs, 8 down to 2 pixels beyond the radius, overlap, so their small alphas add up
        // and the glow gets stronger toward the knob.
        constexpr std::array<std::pair<float, juce::uint8>, 4> glow{
            {{8.0f, 0x03}, {6.0f, 0x04}, {4.0f, 0x06}, {2.0f, 0x0b}}};
        for (const auto& [extra, alpha] : glow)
        {
            g.setColour(accent.withAlpha(alpha));
            fillCircle(g, cx, cy, radius + extra);
        }
    }

    // The second argument is whether wantsDoubleResolution holds for this Graphics context.
    const auto& strip = knobFilmstrip(knobRadius >= kLargeKnobMinRadius, wantsDoubleResolution(g));
    if (strip.isValid())
    {
        // Frames are stacked top to bottom, each as wide as the strip and one kKnobFrames-th of
        // its height; integer division drops any rows left over.
        const auto frameHeight = strip.getHeight() / kKnobFrames;
        const auto frame = strip.getClippedImage(
            {0, knobFrameIndex(sliderPosProportional) * frameHeight, strip.getWidth(), frameHeight});
        // The frame is scaled separately in x and y to fill a square of side 2 × knobRadius around
        // the centre; a disabled knob is drawn at 45 % opacity.
        const auto side = knobRadius * 2.0f;
        const juce::Graphics::ScopedSaveState state(g);
        g.setOpacity(enabled ? 1.0f : 0.45f);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.drawImageTransformed(frame, juce::AffineTransform::scale(side / static_cast<float>(frame.getWidth()),
                                                                   side / static_cast<float>(frame.getHeight()))
                                          .translated(cx - knobRadius, cy - knobRadius));
    }
    else
    {
        // Without the artwork a plain metal knob keeps the control usable.
        const auto bodyRadius = 0.66f * radius;
        g.setGradientFill(juce::ColourGradient(metalHi, cx, cy - bodyRadius, metalDeep, cx, cy + bodyRadius, false));
        fillCircle(g, cx, cy, bodyRadius);
        juce::Path pointer;
        // The pointer is a 3-pixel bar starting 2 pixels inside the rim and running 60 % of the
        // body radius inward. It is built pointing up, then rotated to the knob's angle about the
        // centre.
        pointer.addRoundedRectangle(-1.5f, 2.0f - bodyRadius, 3.0f, 0.6f * bodyRadius, 1.5f);
        g.setColour(accentGlow);
        g.fillPath(pointer, juce::AffineTransform::rotation(angle).translated(cx, cy));
        // Returning here leaves the fallback knob without the hover ring drawn below.
        return;
    }

    // A thin white ring 1.8 pixels outside the knob marks a hovered or dragged knob.
    if (hotAndEnabled)
    {
        g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(0x1a)));
        garvo::paint::outlineEllipse(
            g, juce::Rectangle<float>((knobRadius + 1.8f) * 2.0f, (knobRadius + 1.8f) * 2.0f).withCentre({cx, cy}),
            1.4f);
    }
}

void GarvoLookAndFeel::fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    // Fills the well only; its outline comes from drawTextEditorOutline.
    fillFieldWell(g, width, height);
}

void GarvoLookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // A read-only editor keeps the plain outline even when it has focus.
    const auto focused = editor.hasKeyboardFocus(true) && !editor.isReadOnly();
    const auto r =
        juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)).reduced(0.5f);
    g.setColour(
        editor.findColour(focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    // The focused outline is both brighter and thicker, 1.4 pixels against 1.
    garvo::paint::outlineRoundedRectangle(g, r, 5.0f, focused ? 1.4f : 1.0f);
}

namespace
{
juce::TextLayout tooltipLayout(const juce::String& text, juce::Colour colour)
{
    juce::AttributedString string;
    string.setJustification(juce::Justification::centredLeft);
    string.append(text, GarvoLookAndFeel::brandFont(13.0f, false), colour);
    juce::TextLayout layout;
    // Lines are wrapped within kTooltipMaxWidth and balanced in length rather than filled one
    // after another.
    layout.createLayoutWithBalancedLineLengths(string, GarvoLookAndFeel::kTooltipMaxWidth);
    return layout;
}

// The padding is added on each side when sizing and taken off again when drawing.
constexpr float kTooltipPaddingX = 10.0f;
constexpr float kTooltipPaddingY = 6.0f;
} // namespace

juce::Rectangle<int> GarvoLookAndFeel::getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                                        juce::Rectangle<int> parentArea)
{
    const auto layout = tooltipLayout(tipText, GarvoColours::textWarm);
    // Example: a layout 200.3 x 32 pixels gives a tooltip of ceil(220.3) x 44 = 221 x 44.
    const auto width = static_cast<int>(std::ceil(layout.getWidth() + 2.0f * kTooltipPaddingX));
    // Right of centre, the tooltip ends 12 pixels left of the pointer, otherwise it starts 24
    // pixels right of it. Below centre, it ends 6 pixels above the pointer, otherwise it starts 6
    // below. constrainedWithin then pulls it back inside parentArea.
    const auto height = static_cast<int>(std::ceil(layout.getHeight() + 2.0f * kTooltipPaddingY));
    // Beside the pointer, on the side of it with more room.
    return juce::Rectangle<int>(screenPos.x > parentArea.getCentreX() ? screenPos.x - (width + 12) : screenPos.x + 24,
                                screenPos.y > parentArea.getCentreY() ? screenPos.y - (height + 6) : screenPos.y + 6,
                                width, height)
        .constrainedWithin(parentArea);
}

void GarvoLookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    using namespace GarvoColours;
    // The tooltip window is opaque, so its corners are filled with the window's own background.
    const auto bounds = juce::Rectangle<float>(static_cast<float>(width), static_cast<float>(height));
    g.fillAll(bgBottom);
    g.setColour(findColour(juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle(bounds, 5.0f);
    g.setColour(findColour(juce::TooltipWindow::outlineColourId));
    garvo::paint::outlineRoundedRectangle(g, bounds.reduced(0.5f), 5.0f, 1.0f);
    // The text is laid out again and drawn inside the same padding that getTooltipBounds added, so
    // it fills the window that was sized for it.
    tooltipLayout(text, findColour(juce::TooltipWindow::textColourId))
        .draw(g, bounds.reduced(kTooltipPaddingX, kTooltipPaddingY));
}

void GarvoLookAndFeel::drawBubble(juce::Graphics& g, juce::BubbleComponent& bubble, const juce::Point<float>& tip,
                                  const juce::Rectangle<float>& body)
{
    juce::Path shape;
    // The body is inset half a pixel to hold the 1-pixel stroke. The allowed area is the body plus
    // a 1-pixel square at the tip, so the arrow can reach the tip. The arrow base is 12 pixels
    // wide at most, and never more than a third of the body's width.
    shape.addBubble(body.reduced(0.5f), body.getUnion(juce::Rectangle<float>(tip.x, tip.y, 1.0f, 1.0f)), tip, 5.0f,
                    std::min(12.0f, body.getWidth() / 3.0f));
    g.setColour(bubble.findColour(juce::BubbleComponent::backgroundColourId));
    g.fillPath(shape);
    g.setColour(bubble.findColour(juce::BubbleComponent::outlineColourId));
    g.strokePath(shape, juce::PathStrokeType(1.0f));
}

juce::Font GarvoLookAndFeel::getSliderPopupFont(juce::Slider&)
{
    // Value pop-ups use the bold face at the standard 13-point size.
    return brandFont(13.0f, true);
}

int GarvoLookAndFeel::getSliderPopupPlacement(juce::Slider&)
{
    // Value pop-ups always open above the slider.
    return juce::BubbleComponent::above;
}
