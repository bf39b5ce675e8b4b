/*
 * Tests how KitSampler::loadGenreDrumTree reads a folder tree of WAV files into its library of
 * kits. Fixtures are written into a temporary folder, either with addDrumSample, which fills each
 * file with one steady level, or with writeRawWav for hand-made headers. firstSample and rowLevels
 * then read the pads back from kits[kit][element][variation], so a test can tell which files
 * loaded and in what order. The cases cover the limit on variations and their order, kit ordering
 * and the dropping of empty kits, what a reload keeps, channel mixing, and limits on damaged
 * headers.
 */
#include "kit/KitSampler.h"
#include "kit/KitTestSupport.h"
#include "support/JucePrinters.h"

#include <gtest/gtest.h>

namespace garvo
{
namespace
{
using test::addDrumSample;
using test::RawWav;
using test::ScopedTempFolder;
using test::writeRawWav;

// Each fixture file has its own steady level, so a pad tells which file it came from.
float firstSample(const PadPtr& pad)
{
    // -1 marks a missing pad, since no level written by the fixtures here is negative.
    return pad != nullptr ? pad->audio.getSample(0, 0) : -1.0f;
}

std::vector<float> rowLevels(const KitSampler& kit, std::size_t kitIndex, Element element)
{
    std::vector<float> levels;
    // Rows are indexed by the element's position, so kits[k][0] is Kick and kits[k][18] is Perc,
    // matching the folder table.
    for (const auto& pad : kit.library()->kits[kitIndex][static_cast<std::size_t>(elementIndex(element))])
        if (pad != nullptr)
            levels.push_back(firstSample(pad));
    return levels;
}

TEST(KitSamplerLoad, FiveVariationsInPathOrderSkippingUnreadableAndHiddenFiles)
{
    ScopedTempFolder library;
    const auto folder = library / "House/Snare";
    // Seven candidates; "02" cannot be read and does not use up a slot; "07" is never reached.
    for (int i = 1; i <= 7; ++i)
        addDrumSample(library.get(), "House", "Snare", "Snare0" + juce::String(i) + ".wav",
                      0.1f * static_cast<float>(i), 16);
    // With Snare02 made into text, 01, 03, 04, 05 and 06 fill the five slots in name order, giving
    // 0.1 and 0.3 to 0.6; Snare07 at 0.7 is left out.
    folder.getChildFile("Snare02.wav").replaceWithText("not audio");
    addDrumSample(library.get(), "House", "Snare", "._Snare00.wav", 0.9f, 16); // resource-fork debris
    addDrumSample(library.get(), "House", "Snare", "Snare00.aif", 0.9f, 16);   // not a WAV name
    folder.getChildFile("sub").createDirectory();
    addDrumSample(library.get(), "House", "Snare", "sub/Snare00.wav", 0.9f, 16); // not searched
    addDrumSample(library.get(), "House", "Kick", "Kick.wav", 0.5f, 16);

    KitSampler kit;
    // The count is six: five snare pads plus the single kick.
    EXPECT_EQ(kit.loadGenreDrumTree(library.get()), 6);
    ASSERT_EQ(kit.library()->kits.size(), 1u);
    const std::vector<float> expected{0.1f, 0.3f, 0.4f, 0.5f, 0.6f};
    EXPECT_EQ(rowLevels(kit, 0, Element::Snare), expected);
}

TEST(KitSamplerLoad, KitsInCaseInsensitiveOrderAndKitsWithoutPadsDropped)
{
    ScopedTempFolder library;
    addDrumSample(library.get(), "house", "Kick", "k.wav", 0.1f, 16);
    addDrumSample(library.get(), "Bass", "Perc", "p.wav", 0.2f, 16);
    addDrumSample(library.get(), "afro", "Clap", "c.wav", 0.3f, 16);
    (library / "Empty/Kick").createDirectory();
    addDrumSample(library.get(), "Odd", "Rim", "r.wav", 0.4f, 16); // not an element folder
    (library / "loose.wav").replaceWithText("files in the root are ignored");

    KitSampler kit;
    // Three pads in three kits: Empty has no files, Odd has only a folder that is not an element,
    // and loose.wav lies in the root.
    EXPECT_EQ(kit.loadGenreDrumTree(library.get()), 3);
    // Sorted ignoring case, so "Bass" falls between "afro" and "house".
    EXPECT_EQ(kit.library()->kitNames, (std::vector<juce::String>{"afro", "Bass", "house"}));
    EXPECT_EQ(kit.library()->kits.size(), 3u);
}

TEST(KitSamplerLoad, ReplacesTheLibraryButLeavesSelectionsAndUserPads)
{
    ScopedTempFolder library;
    addDrumSample(library.get(), "House", "Kick", "k.wav", 0.1f, 16);
    KitSampler kit;
    // The selection, variation and user pad are all set before any library exists; the checks at
    // the end show that no load changes them.
    kit.selectKitIndex(3);
    kit.setVariation(Element::Clap, 4);
    kit.setUserPad(Element::Clap, test::makeSteadyPad(0.5f, 8));
    ASSERT_EQ(kit.loadGenreDrumTree(library.get()), 1);

    // The three unusable paths are an empty File, a missing folder, and a file in place of a
    // folder.
    for (const auto& unusable : {juce::File(), library / "missing", library / "House/Kick/k.wav"})
    {
        // A good library is loaded first, so each unusable path is seen replacing a loaded library
        // rather than an empty one.
        kit.loadGenreDrumTree(library.get());
        EXPECT_EQ(kit.loadGenreDrumTree(unusable), 0) << unusable.getFullPathName();
        EXPECT_FALSE(kit.hasKits());
        EXPECT_TRUE(kit.library()->kits.empty());
    }
    EXPECT_EQ(kit.getSelectedKitIndex(), 3);
    EXPECT_EQ(kit.getVariation(Element::Clap), 4);
    EXPECT_NE(kit.getUserPad(Element::Clap), nullptr);
}

TEST(KitSamplerLoad, MultiChannelFilesAreMixedToTheirMean)
{
    ScopedTempFolder library;
    RawWav stereo;
    stereo.channels = {{0.2f, -1.0f, 0.5f}, {0.6f, 1.0f, 0.0f}};
    stereo.sampleRate = 22050;
    // Mean per frame: (0.2 + 0.6) / 2 = 0.4, (-1 + 1) / 2 = 0, (0.5 + 0) / 2 = 0.25.
    writeRawWav(library / "House/Kick/stereo.wav", stereo);
    RawWav quad;
    quad.channels = {{0.4f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.8f}, {0.0f, 0.0f}};
    // Mean over four channels: 0.4 / 4 = 0.1 and 0.8 / 4 = 0.2.
    writeRawWav(library / "House/Perc/quad.wav", quad);

    KitSampler kit;
    ASSERT_EQ(kit.loadGenreDrumTree(library.get()), 2);
    // Kit 0, element 0 (Kick), variation 0.
    const auto& stereoPad = kit.library()->kits[0][0][0];
    ASSERT_EQ(stereoPad->audio.getNumChannels(), 1);
    ASSERT_EQ(stereoPad->length(), 3);
    EXPECT_FLOAT_EQ(stereoPad->audio.getSample(0, 0), 0.4f);
    EXPECT_FLOAT_EQ(stereoPad->audio.getSample(0, 1), 0.0f);
    EXPECT_FLOAT_EQ(stereoPad->audio.getSample(0, 2), 0.25f);
    // Together with the length of 3, this shows the pad keeps the file's own rate and its frames
    // unchanged.
    EXPECT_EQ(stereoPad->sampleRate, 22050.0);
    // Element 18 is Perc.
    const auto& quadPad = kit.library()->kits[0][18][0];
    EXPECT_FLOAT_EQ(quadPad->audio.getSample(0, 0), 0.1f);
    EXPECT_FLOAT_EQ(quadPad->audio.getSample(0, 1), 0.2f);
}

// Damaged headers must neither exhaust memory nor hang the loader; plausible extremes still load.
TEST(KitSamplerLoad, UntrustedHeadersAreBoundedOrSkipped)
{
    struct Case
    {
        const char* what;
        RawWav wav;
        int expectedLength; // 0: skipped
    };
    const auto tiny = std::vector<std::vector<float>>{{0.5f, 0.5f, 0.5f, 0.5f}};
    // From the case names, the third field of RawWav overrides the channel count and the fourth
    // the data size; 8 kHz and 384 kHz themselves still load.
    const std::vector<Case> cases{
        {"rate below 8 kHz", {tiny, 7999, {}, {}}, 0},
        {"rate above 384 kHz", {tiny, 384001, {}, {}}, 0},
        {"rate of 8 kHz", {tiny, 8000, {}, {}}, 4},
        {"rate of 384 kHz", {tiny, 384000, {}, {}}, 4},
        // The data chunk claims about a billion samples; only 30 seconds are allocated.
        {"claims a huge length", {tiny, 44100, {}, 0xfffffff0u}, 30 * 44100},
        // A frame of thousands of channels does not fit the format reader's block, and it would
        // spin for ever.
        {"claims 4000 channels", {tiny, 44100, std::uint16_t{4000}, 0xfffffff0u}, 0},
    };
    for (const auto& c : cases)
    {
        ScopedTempFolder library;
        addDrumSample(library.get(), "House", "Kick", "a.wav", 0.1f, 16);
        writeRawWav(library / "House/Kick/b.wav", c.wav);
        KitSampler kit;
        const auto loaded = kit.loadGenreDrumTree(library.get());
        // Two pads when b.wav loads, otherwise only a.wav's pad.
        EXPECT_EQ(loaded, c.expectedLength > 0 ? 2 : 1) << c.what;
        // b.wav sorts after a.wav, so it lands as variation 1 of the kick row; a null there means
        // it was skipped.
        const auto& pad = kit.library()->kits[0][0][1];
        EXPECT_EQ(pad != nullptr ? pad->length() : 0, c.expectedLength) << c.what;
    }
}
} // namespace
} // namespace garvo
