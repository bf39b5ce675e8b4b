#include "plugin/ParameterIds.h"
#include "plugin/ParameterLayout.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>

// The parameters' values as the processor reads and sets them; plugin/ParameterTable.h says what
// the parameters are.
namespace
{
namespace id = garvo::paramId;
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout GarvoRhythmProcessor::createParameterLayout()
{
    return garvo::parameters::createLayout();
}

void GarvoRhythmProcessor::setPlainParameterValue(const char* parameterId, float plainValue)
{
    if (auto* parameter = apvts.getParameter(parameterId))
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
}

void GarvoRhythmProcessor::setGenerationParameters(const garvo::GenerationSettings& settings)
{
    setPlainParameterValue(id::genre, static_cast<float>(settings.genreIndex));
    setPlainParameterValue(id::seed, static_cast<float>(settings.seed));
    setPlainParameterValue(id::density, settings.density);
    setPlainParameterValue(id::swing, settings.swing);
    setPlainParameterValue(id::looseness, settings.looseness);
    setPlainParameterValue(id::bars, static_cast<float>(settings.bars));
}

float GarvoRhythmProcessor::currentDecayScale() const noexcept
{
    return garvo::decayScaleForKitCharacter(values.kitCharacter->load());
}

float GarvoRhythmProcessor::currentKitPitch() const noexcept
{
    return std::clamp(values.kitPitch->load(), -garvo::kMaxKitPitchSemitones, garvo::kMaxKitPitchSemitones);
}

garvo::GenerationSettings GarvoRhythmProcessor::currentGenerationSettings() const
{
    garvo::GenerationSettings settings;
    settings.genreIndex = static_cast<int>(values.genre->load());
    settings.seed = std::max(1, static_cast<int>(values.seed->load()));
    settings.density = values.density->load();
    settings.swing = values.swing->load();
    settings.looseness = values.looseness->load();
    settings.bars = std::max(1, static_cast<int>(values.bars->load()));
    return settings;
}

garvo::MorphState GarvoRhythmProcessor::currentMorphState() const
{
    return {morphActive.load(), morphX, morphY};
}

void GarvoRhythmProcessor::setMorphPosition(float x, float y)
{
    morphX = std::clamp(x, 0.0f, 1.0f);
    morphY = std::clamp(y, 0.0f, 1.0f);
    morphActive = true;
    triggerAsyncUpdate();
}

void GarvoRhythmProcessor::parameterChanged(const juce::String& parameterID, float)
{
    if (parameterID == id::genre)
        morphActive = false;
    // Host automation arrives here on the audio thread inside the host's process call, and state
    // restores on threads of the host's choosing: those only leave a note for the message
    // thread's timer. Bursts of changes coalesce into one regeneration either way.
    if (isOnMessageThread())
        triggerAsyncUpdate();
    else
        regenerationRequested = true;
}
