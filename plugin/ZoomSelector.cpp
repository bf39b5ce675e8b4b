/*
 * Fills the zoom menu from the editor scale's choices, with each item's ID being its percentage,
 * and passes a picked item to onZoomChosen as a zoom factor; showZoom shows the editor's zoom
 * without notifying, as plain text when no item matches.
 */
#include "plugin/ZoomSelector.h"

#include "plugin/EditorScale.h"

namespace
{
juce::String percentText(int percent)
{
    return juce::String(percent) + " %";
}
} // namespace

ZoomSelector::ZoomSelector() : juce::ComboBox("Zoom")
{
    // Each item's ID is its percentage.
    for (const auto percent : garvo::editorScale::kZoomChoices)
        addItem(percentText(percent), percent);
    setTitle("Zoom");
    setTooltip("Zoom: the window's size, from 75 % to 200 %; dragging its corner sets any size between");
    onChange = [this]
    {
        if (const auto percent = getSelectedId(); percent > 0 && onZoomChosen)
            onZoomChosen(percent / 100.0);
    };
}

void ZoomSelector::showZoom(double zoom)
{
    const auto percent = juce::roundToInt(zoom * 100.0);
    // A dragged size such as 1.234 rounds to 123, which has no item, so the menu shows the text
    // "123 %".
    if (indexOfItemId(percent) >= 0)
        setSelectedId(percent, juce::dontSendNotification);
    else
        setText(percentText(percent), juce::dontSendNotification);
}
