#pragma once

#include "plugin/GarvoColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The interface's look: palette colours on the standard widgets, gold-lit buttons, and rotary
// knobs drawn from the embedded filmstrips. It holds no state, so one instance may serve any
// number of components. Threads: the message thread, like the components it draws.
class GarvoLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr int kKnobFrames = 128;
    // The left part of a switch (a button that toggles on click) that its indicator dot and the
    // dot's glow take, with a pixel to spare: 5.5 + 11 + 1.
    static constexpr int kSwitchDotRoom = 18;
    static constexpr float kInsetPanelCorner = 10.0f;

    GarvoLookAndFeel();
    ~GarvoLookAndFeel() override;

    // Every text of the interface is set in the system's sans-serif face through this one rule.
    static juce::Font brandFont(float height, bool bold);

    // The raised, rounded panel behind groups of controls.
    static void drawInsetPanel(juce::Graphics& g, juce::Rectangle<float> area);

    // The filmstrip frame that shows a knob at this proportion of its range (0 to 1).
    static int knobFrameIndex(float proportion) noexcept;
    // Knobs with a radius of at least this draw from the large filmstrip, smaller ones from the small.
    static constexpr float kLargeKnobMinRadius = 30.0f;
    // Every picture comes at the size the editor shows it at 100 % and at twice that. The double
    // one is used wherever a logical pixel covers more than one pixel of the screen or image
    // being drawn: the editor's zoom, the display's scale factor and a snapshot's scale all
    // show in the graphics context's transform.
    [[nodiscard]] static bool wantsDoubleResolution(const juce::Graphics& g);
    // The decoded pictures, decoded on first use and kept for the life of the process; an invalid
    // image when the embedded picture cannot be decoded. Message thread, like all drawing.
    static const juce::Image& knobFilmstrip(bool large, bool doubleResolution);
    static const juce::Image& wordmark(bool doubleResolution);

    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;
    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont(juce::ComboBox& box) override;
    void positionComboBoxText(juce::ComboBox& box, juce::Label& label) override;
    juce::Font getLabelFont(juce::Label& label) override;
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    // Text fields share the selectors' face; the outline turns gold while the field has the keyboard.
    void fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    // Tooltips and the knobs' value popups: a dark panel with a gold rim, text in the brand font.
    static constexpr float kTooltipMaxWidth = 360.0f;
    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height) override;
    void drawBubble(juce::Graphics& g, juce::BubbleComponent& bubble, const juce::Point<float>& tip,
                    const juce::Rectangle<float>& body) override;
    juce::Font getSliderPopupFont(juce::Slider& slider) override;
    int getSliderPopupPlacement(juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GarvoLookAndFeel)
};
