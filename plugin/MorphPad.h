#pragma once

#include <array>
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

// The two-dimensional pad that blends four corner genres. It only reports positions (0 to 1 on
// both axes, y growing downward); the editor hands them to the processor, which does the blend.
// Threads: the message thread only, like every component; so is every public method below.
class MorphPad : public juce::Component, public juce::SettableTooltipClient
{
public:
    struct Dominant
    {
        int corner = 0;      // 0 top left, 1 top right, 2 bottom left, 3 bottom right
        float weight = 0.0f; // that corner's share, 0.25 to 1
    };

    MorphPad();
    ~MorphPad() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // The corner shares at a position, in corner order: garvo::morphCornerWeights, the shares
    // the processor's morph blends by.
    static std::array<float, 4> cornerWeights(float x, float y) noexcept;
    // The corner with the largest share; ties go to the lower corner number.
    static Dominant dominantCorner(float x, float y) noexcept;
    // The readout under the puck, for example "25%  Amapiano".
    juce::String readoutText() const;

    float getPuckX() const noexcept { return puckX; }
    float getPuckY() const noexcept { return puckY; }

    std::function<void(float x, float y)> onChange;

private:
    float puckX = 0.5f;
    float puckY = 0.5f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MorphPad)
};
