// A state saved by one instance and restored into another brings back its parameters and pattern.

#include "Vst3HostSession.h"

#include <vector>

namespace
{
using namespace garvo::vst3host;

// Sets a parameter by its display name through its normalised value, as a host's automation does.
void setParameter(juce::AudioPluginInstance& plugin, const juce::String& name, const float normalised)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName(64) == name)
        {
            parameter->setValueNotifyingHost(normalised);
            return;
        }
    ADD_FAILURE() << "no parameter named " << name;
}

// The note-ons of one loop at 48 kHz from a freshly prepared transport at beat 0.
std::vector<Note> oneLoop(juce::AudioPluginInstance& plugin)
{
    Session session(plugin, 48000.0);
    session.playUntil(kLoopBeats);
    return session.notes;
}

bool sameNotes(const std::vector<Note>& a, const std::vector<Note>& b)
{
    return a.size() == b.size() && sentTheSameNotes(a, b, 0.0, 1.0e-6);
}

TEST(Vst3Host, StateRoundTripRestoresParametersAndPattern)
{
    const auto original = loadPlugin(48000.0);
    ASSERT_NE(original, nullptr);
    const auto defaultLoop = oneLoop(*original);

    // Values the parameters hold exactly, so the restored ones can be compared as they are.
    setParameter(*original, "Seed", (777.0f - 1.0f) / (999999.0f - 1.0f));
    setParameter(*original, "Genre", 7.0f / 29.0f);
    setParameter(*original, "Density", 0.9f);
    setParameter(*original, "Output", 0.4f);
    // The changes travel to the plug-in with the next processed block.
    oneLoop(*original);

    juce::MemoryBlock state;
    original->getStateInformation(state);
    ASSERT_GT(state.getSize(), 0u);

    const auto restored = loadPlugin(48000.0);
    ASSERT_NE(restored, nullptr);
    restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));

    const auto originalParameters = original->getParameters();
    const auto restoredParameters = restored->getParameters();
    ASSERT_EQ(originalParameters.size(), restoredParameters.size());
    for (int i = 0; i < originalParameters.size(); ++i)
        EXPECT_NEAR(originalParameters[i]->getValue(), restoredParameters[i]->getValue(), 1.0e-6)
            << originalParameters[i]->getName(64);

    const auto restoredLoop = oneLoop(*restored);
    EXPECT_FALSE(sameNotes(restoredLoop, defaultLoop)) << "the restored instance plays the default pattern";
    // The original rebuilds its pattern on its own message thread after the changes; once it has,
    // both play the same notes.
    bool same = false;
    for (int attempt = 0; attempt < 100 && !same; ++attempt)
    {
        same = sameNotes(oneLoop(*original), restoredLoop);
        if (!same)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }
    EXPECT_TRUE(same) << "the restored instance plays another pattern than the original";
}
} // namespace
