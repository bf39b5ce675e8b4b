/*
 * These tests check the processor's export path. The full-kit and single-lane MIDI exports must
 * encode exactly the pattern the processor currently publishes. liveKitSnapshot must copy the live
 * kit's variations, user pads, character-derived decay and pitch, and rendering from that copy
 * must leave the live kit untouched. While morphing, the snapshot's kit folder must come from the
 * dominant corner's genre. Each test builds its own processor, so no state carries over between
 * them.
 */
#include "export/MidiFileWriter.h"
#include "export/OfflineRenderer.h"
#include "plugin/ParameterIds.h"
#include "plugin/PluginProcessor.h"
#include "rhythm/GenreDNA.h"
#include "support/DrumTreeFixture.h"
#include "support/JucePrinters.h"
#include "support/ProcessorHarness.h"
#include "support/SmfReader.h"

#include <gtest/gtest.h>

namespace garvo
{
namespace
{
// Indices into the snapshot's per-element arrays (variations, userPads), taken from the Element
// enum values.
constexpr auto kSnare = static_cast<std::size_t>(Element::Snare);
constexpr auto kClap = static_cast<std::size_t>(Element::Clap);

TEST(ProcessorExport, MidiExportsWriteThePublishedPattern)
{
    GarvoRhythmProcessor processor;
    const auto pattern = processor.getCurrentPatternCopy();
    ASSERT_FALSE(pattern.hits.empty());

    const auto full = processor.exportFullKitMidi();
    // Both sides are built from the same pattern copy, so the export must match byte for byte, not
    // just in content.
    EXPECT_EQ(full, fullKitMidiBytes(pattern));
    const auto track = test::readSmf(full);
    ASSERT_TRUE(track.has_value());
    EXPECT_EQ(track->name, "Full Kit (Amapiano)");

    // The ASSERT above guarantees at least one lane, so begin() is valid here.
    const auto lane = pattern.hits.begin()->first;
    const auto element = test::readSmf(processor.exportElementMidi(lane));
    ASSERT_TRUE(element.has_value());
    EXPECT_EQ(element->name, elementName(lane));
    // The element file holds two note entries per hit of that lane, so a lane with 8 hits must
    // read back as 16.
    EXPECT_EQ(element->notes.size(), 2 * pattern.hits.begin()->second.size());
}

TEST(ProcessorExport, SnapshotCopiesTheLiveSoundSettingsAndLeavesTheLiveKitAlone)
{
    GarvoRhythmProcessor processor;
    const auto plain = processor.liveKitSnapshot();
    EXPECT_EQ(plain.kitFolder, "Amapiano");
    EXPECT_EQ(plain.decayScale, 1.0f);
    EXPECT_EQ(plain.pitchSemitones, 0.0f);
    // On a fresh processor every element uses variation 0 and has no user pad.
    for (std::size_t i = 0; i < plain.variations.size(); ++i)
        EXPECT_TRUE(plain.variations[i] == 0 && plain.userPads[i] == nullptr);

    auto& kit = processor.getKit();
    const auto userClap = test::makeSteadyPad(0.6f);
    kit.setVariation(Element::Snare, 3);
    kit.setUserPad(Element::Clap, userClap);
    // These edits go through the live kit and parameters, which the next snapshot must reflect.
    test::setParameter(processor, paramId::kitCharacter, 2.0f); // "Warm"
    test::setParameter(processor, paramId::kitPitch, -7.0f);

    auto live = processor.liveKitSnapshot();
    EXPECT_EQ(live.variations[kSnare], 3);
    EXPECT_EQ(live.userPads[kClap], userClap); // the very same immutable sample
    // The character setting of 2 maps to this decay scale, and the test compares the float
    // exactly.
    EXPECT_EQ(live.decayScale, 1.45f);
    EXPECT_EQ(live.pitchSemitones, -7.0f);

    // Rendering from the snapshot changes nothing in the live kit.
    test::ScopedTempFolder library{"garvo-snapshot-library"};
    test::addDrumSample(library.get(), "Amapiano", "Snare", "s.wav", 0.3f, 441);
    // Only the snapshot copy points at the temporary library, which holds one snare sample.
    live.libraryRoot = library.get();
    juce::AudioBuffer<float> buffer;
    // The output buffer is discarded; only the side effects on the live kit matter here.
    renderPatternToBuffer(processor.getCurrentPatternCopy(), buffer, nullptr, live);
    EXPECT_EQ(kit.getVariation(Element::Snare), 3);
    EXPECT_EQ(kit.getUserPad(Element::Clap), userClap);
    // The live kit still has no library loaded, so the render's library root never reached it.
    EXPECT_FALSE(kit.hasKits());
}

TEST(ProcessorExport, MorphExportsUseTheDominantCornersKit)
{
    GarvoRhythmProcessor processor;
    processor.setMorphPosition(1.0f, 1.0f);
    // The morph position reaches the processor through pending updates, so they are flushed before
    // isMorphing is checked.
    test::deliverPendingUpdates();
    ASSERT_TRUE(processor.isMorphing());

    // The expected pattern is rebuilt from the same settings and morph state, and its kitGenre
    // names the dominant corner's kit.
    const auto expected = buildPattern(processor.currentGenerationSettings(), processor.currentMorphState());
    const juce::String cornerKit(kitFolderForGenre(expected.kitGenre));
    EXPECT_EQ(processor.liveKitSnapshot().kitFolder, cornerKit);
    // The morphed pattern's own genre names no kit, which is why the snapshot carries the kit.
    EXPECT_NE(cornerKit, juce::String(kitFolderForGenre(processor.getCurrentPatternCopy().genre)));
}
} // namespace
} // namespace garvo
