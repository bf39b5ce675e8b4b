#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

// The editor's face at its layout size: every control of the editor sits in it, laid out and
// painted in the layout's own coordinates, and the editor scales it as a whole. A child of the
// editor rather than the editor itself, because the host's display scale factor is the
// editor's own transform.
//
// Threads: the message thread only.
class ScaledContent : public juce::Component
{
public:
    // Set by the editor, which owns the controls and the drawing.
    std::function<void(juce::Graphics&)> paintFace;
    std::function<void()> layOut;

    void paint(juce::Graphics& g) override
    {
        if (paintFace)
            paintFace(g);
    }
    void resized() override
    {
        if (layOut)
            layOut();
    }
};
