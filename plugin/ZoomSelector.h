#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

// The header's zoom menu: the editor's size as a share of its layout size, 75 % to 200 %. A size
// dragged to between the choices shows as its own percentage.
//
// Threads: the message thread only.
class ZoomSelector : public juce::ComboBox
{
public:
    ZoomSelector();

    // Shows the zoom the editor has now, without calling `onZoomChosen`.
    void showZoom(double zoom);
    // Called with the zoom the user picked (0.75 to 2).
    std::function<void(double zoom)> onZoomChosen;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZoomSelector)
};
