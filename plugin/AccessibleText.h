#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace garvo
{
// Gives every control under `root` that has a tooltip but no accessible description its tooltip
// as the description, so a screen reader says what the mouse pointer would: one text, one place.
// Message thread.
void describeControlsFromTooltips(juce::Component& root);
} // namespace garvo
