#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// JUCE polls the pointer whether or not it is anywhere near this process's windows: a tooltip
// window every 123 ms to time its tips, and the desktop every 100 ms for as long as any global
// mouse listener exists (every text editor and tooltip window is one) to fake mouse moves outside
// the windows. Each poll wakes JUCE's timer thread and the message thread and asks the X server
// where the pointer is, which is most of what an idle editor would cost. While the pointer is
// outside every window of the process neither poll has anything to find for this editor, so the
// editor pauses both, and the tooltips' poll resumes when the pointer comes back. The desktop's
// fake moves only serve listeners that follow the pointer outside the windows, and the editor has
// none; real mouse events inside the windows reach every listener without them.
//
// Threads: the message thread only.
class PointerPolls
{
public:
    explicit PointerPolls(juce::TooltipWindow& tooltipWindow) : tooltips(tooltipWindow) {}

    // Message thread. Called on every tick of the editor with where the pointer is now.
    void update(bool pointerIsOverAWindowOfOurs)
    {
        // Both timers are private bases; a C-style cast is the only way to name them.
        auto& tooltipPoll = (juce::Timer&)tooltips;
        auto& desktopPoll = (juce::Timer&)juce::Desktop::getInstance();
        if (pointerIsOverAWindowOfOurs)
        {
            if (!tooltipPoll.isTimerRunning())
                tooltipPoll.startTimer(kTooltipPollMs);
            return;
        }
        tooltipPoll.stopTimer();
        desktopPoll.stopTimer();
    }

    // Message thread. Whether the pointer is where the tooltips look for it, from the last
    // mouse event the process saw.
    [[nodiscard]] static bool pointerIsOverAWindowOfOurs()
    {
        return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() != nullptr;
    }

    // The interval the tooltip window polls at, as JUCE starts it.
    static constexpr int kTooltipPollMs = 123;

private:
    juce::TooltipWindow& tooltips;
};
