#pragma once

#include "plugin/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

namespace garvo::test
{
// A processor as the given wrapper creates it (the standalone app, a VST3 host ...), for the
// behaviour that depends on where the editor runs.
inline std::unique_ptr<GarvoRhythmProcessor> makeProcessorFor(juce::AudioProcessor::WrapperType wrapper)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(wrapper);
    auto processor = std::make_unique<GarvoRhythmProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}
} // namespace garvo::test
