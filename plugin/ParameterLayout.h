#pragma once

#include "plugin/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace garvo::parameters
{
// The names of a choice list, in choice order. Any thread.
[[nodiscard]] juce::StringArray choiceNames(ChoiceList list);

// The parameters hosts see: one per row of kTable, in table order. Any thread.
[[nodiscard]] juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
} // namespace garvo::parameters
