/*
 * Renders a block in runs that end at each trigger's offset, so every note-on lands on its exact
 * sample. The buffer overload wraps the buffer as a KitOutputs with no group outputs and hands
 * over to the other overload.
 */
#include "kit/TriggeredRender.h"

namespace garvo
{
void renderTriggered(KitSampler& kit, const KitOutputs& outputs, std::span<const KitTrigger> sorted,
                     int numSamples) noexcept
{
    int cursor = 0;
    for (const auto& trigger : sorted)
    {
        // The triggers are sorted, so every trigger after this one is past the end too.
        if (trigger.sampleOffset >= numSamples)
            break;
        // Triggers at the same offset render nothing between them. With offsets 0 and 100 in a
        // 256-sample block, the order is note-on, render 0–99, note-on, render 100–255.
        if (trigger.sampleOffset > cursor)
        {
            kit.render(outputs, cursor, trigger.sampleOffset - cursor);
            cursor = trigger.sampleOffset;
        }
        kit.noteOnElement(trigger.element, trigger.note, trigger.velocity);
    }
    if (cursor < numSamples)
        kit.render(outputs, cursor, numSamples - cursor);
}

void renderTriggered(KitSampler& kit, juce::AudioBuffer<float>& buffer, std::span<const KitTrigger> sorted,
                     int numSamples) noexcept
{
    renderTriggered(kit, KitOutputs{&buffer, {}}, sorted, numSamples);
}
} // namespace garvo
