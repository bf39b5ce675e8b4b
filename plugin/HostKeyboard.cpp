/*
 * Walks every descendant so a click never takes keyboard focus, except on a text editor.
 */
#include "plugin/HostKeyboard.h"

namespace garvo
{
void leaveKeyboardWithHost(juce::Component& root)
{
    if (dynamic_cast<juce::TextEditor*>(&root) == nullptr)
        root.setMouseClickGrabsKeyboardFocus(false);
    for (auto* child : root.getChildren())
        leaveKeyboardWithHost(*child);
}
} // namespace garvo
