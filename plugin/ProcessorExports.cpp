#include "export/MidiFileWriter.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>

// What the exports take from the live instance: the published pattern and a copy of the sound.
std::vector<unsigned char> GarvoRhythmProcessor::exportFullKitMidi() const
{
    return garvo::fullKitMidiBytes(*currentPattern());
}

std::vector<unsigned char> GarvoRhythmProcessor::exportElementMidi(garvo::Element element) const
{
    return garvo::elementMidiBytes(*currentPattern(), element);
}

garvo::KitSnapshot GarvoRhythmProcessor::liveKitSnapshot() const
{
    const std::scoped_lock lock(regenerationLock);
    garvo::KitSnapshot snapshot;
    // The name of the kit that plays, so the export's own library load selects the same one.
    if (const auto library = kit.library(); !library->kitNames.empty())
    {
        const int last = static_cast<int>(library->kitNames.size()) - 1;
        snapshot.kitFolder =
            library->kitNames[static_cast<std::size_t>(std::clamp(kit.getSelectedKitIndex(), 0, last))];
    }
    else
        snapshot.kitFolder = requestedKitFolder;
    for (int index = 0; index < garvo::kNumElements; ++index)
    {
        const auto slot = static_cast<std::size_t>(index);
        const auto element = garvo::elementFromIndex(index);
        snapshot.variations[slot] = kit.getVariation(element);
        snapshot.userPads[slot] = kit.getUserPad(element);
    }
    snapshot.decayScale = currentDecayScale();
    snapshot.pitchSemitones = currentKitPitch();
    return snapshot;
}
