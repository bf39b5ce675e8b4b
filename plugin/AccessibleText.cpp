/*
 * Walks the whole component tree depth first, copying each control's tooltip into its accessible
 * description when that description is still empty.
 */
#include "plugin/AccessibleText.h"

namespace garvo
{
void describeControlsFromTooltips(juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* tips = dynamic_cast<juce::SettableTooltipClient*>(child);
            tips != nullptr && child->getDescription().isEmpty() && tips->getTooltip().isNotEmpty())
            child->setDescription(tips->getTooltip());
        describeControlsFromTooltips(*child);
    }
}
} // namespace garvo
