#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace garvo
{
// Inside a host the keyboard runs the host: space, the transport keys, its own undo. So a click
// on a control of the editor (or the editor itself) leaves the keyboard where it was; only a
// click into a text field, which is there to be typed into, takes it. Message thread.
void leaveKeyboardWithHost(juce::Component& root);
} // namespace garvo
