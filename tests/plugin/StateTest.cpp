/*
 * Checks how the processor saves and restores its state: the byte layout of a saved block, a round
 * trip into a fresh instance, how element variations are clamped or kept, that the saved bytes are
 * the same whatever extras were loaded, and that blocks which do not parse change nothing.
 * saveState and stateFromXml build the blocks that each test hands to setStateInformation.
 * deliverPendingUpdates runs after parameter changes and loads, before the pattern is read, so
 * that those changes have reached it.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace garvo
{
namespace
{
using test::deliverPendingUpdates;
using test::setParameter;

juce::MemoryBlock saveState(GarvoRhythmProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

juce::MemoryBlock stateFromXml(const juce::String& xmlText)
{
    juce::MemoryBlock block;
    // parseXML's result is dereferenced unchecked, so every text passed here must be well-formed
    // XML; copyXmlToBinary wraps it in the same header and trailing zero that the layout test
    // expects of a saved state.
    juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(xmlText), block);
    return block;
}

TEST(State, IsWrappedXmlWithTheParametersAndTheVariationsLast)
{
    GarvoRhythmProcessor processor;
    processor.getKit().setVariation(Element::Rim, 2);
    const auto block = saveState(processor);
    const auto* bytes = static_cast<const juce::uint8*>(block.getData());
    ASSERT_GT(block.getSize(), 9u);
    // The first word is the fixed header value that getXmlFromBinary looks for when it reads the
    // block back.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes), 0x21324356u);
    // The length field counts only the text: the block size minus the 8 header bytes and the final
    // zero, so a 509-byte block stores 500.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), block.getSize() - 9);
    EXPECT_EQ(bytes[block.getSize() - 1], 0);

    const auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PARAMETERS");
    // The variations element is the eleventh and last child, after every other entry.
    EXPECT_EQ(xml->getNumChildElements(), 11);
    const auto* variations = xml->getChildElement(10);
    EXPECT_EQ(variations->getTagName(), "elementVariations");
    // There are 20 attributes, e0 to e19, one per element, with Rim at e3; reading e19 with a
    // default of -1 gives 0, so an element left alone is written out as 0, not left out.
    EXPECT_EQ(variations->getNumAttributes(), 20);
    EXPECT_EQ(variations->getIntAttribute("e3"), 2);
    EXPECT_EQ(variations->getIntAttribute("e19", -1), 0);
}

TEST(State, RoundTripInAFreshInstanceReproducesThePatternButNotTheMorph)
{
    GarvoRhythmProcessor original;
    setParameter(original, "genre", 12.0f);
    setParameter(original, "seed", 777.0f);
    setParameter(original, "density", 0.8f);
    setParameter(original, "swing", 61.0f);
    setParameter(original, "looseness", 0.9f);
    setParameter(original, "bars", 4.0f);
    original.getKit().setVariation(Element::Open_Hat, 4);
    deliverPendingUpdates();
    // The pattern is copied before the morph moves, so the restored pattern must match the
    // unmorphed one.
    const auto expected = original.getCurrentPatternCopy();
    original.setMorphPosition(0.9f, 0.9f);
    deliverPendingUpdates();

    const auto saved = saveState(original);
    EXPECT_EQ(saveState(original), saved) << "saving twice gives the same bytes";

    GarvoRhythmProcessor restored;
    restored.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    deliverPendingUpdates();
    // The morph position is not part of the state: a fresh instance loads the pattern but does not
    // morph.
    EXPECT_FALSE(restored.isMorphing());
    EXPECT_EQ(restored.getCurrentPatternCopy(), expected);
    EXPECT_EQ(restored.getKit().getVariation(Element::Open_Hat), 4);
    // Identical bytes after restoring show that the morph left nothing in the saved state.
    EXPECT_EQ(saveState(restored), saved);
}

TEST(State, VariationsAreClampedDefaultedOrLeftAloneWhenAbsent)
{
    struct Row
    {
        const char* what;
        const char* xml;
        int expectedRim;
        int expectedKick;
    };
    // Both lanes start at 3, so a row that restores nothing leaves 3; Kick is e0 and Rim is e3,
    // and e3="9" becomes 4, the largest variation accepted.
    const Row rows[] = {
        {"too large is clamped", R"(<PARAMETERS><elementVariations e0="1" e3="9"/></PARAMETERS>)", 4, 1},
        {"negative becomes 0", R"(<PARAMETERS><elementVariations e0="1" e3="-3"/></PARAMETERS>)", 0, 1},
        {"missing attribute becomes 0", R"(<PARAMETERS><elementVariations e3="2"/></PARAMETERS>)", 2, 0},
        {"no child keeps the current ones", R"(<PARAMETERS/>)", 3, 3},
        {"lower-case root is accepted", R"(<parameters><elementVariations e0="2" e3="1"/></parameters>)", 1, 2},
        {"another root restores nothing", R"(<OTHER><elementVariations e0="2" e3="1"/></OTHER>)", 3, 3},
    };
    for (const auto& row : rows)
    {
        GarvoRhythmProcessor processor;
        processor.getKit().setVariation(Element::Kick, 3);
        processor.getKit().setVariation(Element::Rim, 3);
        const auto block = stateFromXml(row.xml);
        processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        EXPECT_EQ(processor.getKit().getVariation(Element::Rim), row.expectedRim) << row.what;
        EXPECT_EQ(processor.getKit().getVariation(Element::Kick), row.expectedKick) << row.what;
    }
}

// What an instance saves comes from its parameters and its kit alone: whatever a loaded state
// carried besides them (repeated variation sets or parameters, unknown elements and attributes)
// is not saved again, the first entry for a parameter or the variations counts, and load and save
// cycles change nothing. Every row stands for seed 9 with the fourth element on variation 2.
TEST(State, SavesTheSameBytesAsAnInstanceSetByHandWhateverWasLoaded)
{
    GarvoRhythmProcessor reference;
    setParameter(reference, "seed", 9.0f);
    reference.getKit().setVariation(Element::Rim, 2);
    const auto expected = saveState(reference);

    // Each row's intended state is seed 9 with Rim (e3) on variation 2, matching the reference.
    const juce::String seed9 = R"(<PARAM id="seed" value="9"/>)";
    const juce::String variations = R"(<elementVariations e3="2"/>)";
    const auto junk = juce::String::repeatedString("x", 2000);
    struct Row
    {
        const char* what;
        juce::String xml;
    };
    // In the fifth row the variations element carries id="seed" value="5", and it must not be read
    // as the seed parameter, which stays 9.
    const Row rows[] = {
        {"plain", "<PARAMETERS>" + seed9 + variations + "</PARAMETERS>"},
        {"variation sets repeated with other values",
         "<PARAMETERS>" + seed9 + variations +
             juce::String::repeatedString(R"(<elementVariations e3="4" e0="1"/>)", 3) + "</PARAMETERS>"},
        {"a parameter repeated with another value",
         "<PARAMETERS>" + seed9 + R"(<PARAM id="seed" value="500"/>)" + variations + "</PARAMETERS>"},
        {"unknown elements, attributes and parameters",
         R"(<PARAMETERS junk=")" + junk + R"(">)" + seed9 + R"(<PARAM id="noSuchParameter" value="3"/>)" +
             juce::String::repeatedString(R"(<UNKNOWN junk=")" + junk + R"("/>)", 20) + variations + "</PARAMETERS>"},
        {"variations carrying a parameter's id",
         R"(<PARAMETERS><elementVariations id="seed" value="5" e3="2"/>)" + seed9 + "</PARAMETERS>"},
        {"lower-case root", "<parameters>" + seed9 + variations + "</parameters>"},
    };
    for (const auto& row : rows)
    {
        GarvoRhythmProcessor loaded;
        const auto state = stateFromXml(row.xml);
        loaded.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        const auto saved = saveState(loaded);
        EXPECT_EQ(saved, expected) << row.what;
        EXPECT_EQ(saveState(loaded), saved) << row.what << ": saving twice";
        // Three load and save cycles must not drift: any change would show up in the comparison
        // after the loop.
        for (int cycle = 0; cycle < 3; ++cycle)
        {
            const auto again = saveState(loaded);
            loaded.setStateInformation(again.getData(), static_cast<int>(again.getSize()));
        }
        EXPECT_EQ(saveState(loaded), expected) << row.what << ": after load and save cycles";
    }
}

TEST(State, GarbageRestoresNothingAndStillRegenerates)
{
    GarvoRhythmProcessor processor;
    setParameter(processor, "seed", 55.0f);
    deliverPendingUpdates();
    processor.getKit().setVariation(Element::Snare, 2);

    const auto good = saveState(processor);
    juce::MemoryBlock wrongMagic(good);
    // Flipping bits in the first byte breaks the header value, so the block is no longer
    // recognised as wrapped XML.
    static_cast<char*>(wrongMagic.getData())[0] ^= 0x55;
    // Only the 8 header bytes are kept, so no text follows the declared length.
    juce::MemoryBlock truncated(good.getData(), 8);
    // This block has a header, but its text is not XML, so parsing fails after the header is read.
    juce::MemoryBlock notXml("VC2!\x05\x00\x00\x00hello", 14);

    for (const auto* block : {&wrongMagic, &truncated, &notXml})
    {
        processor.setStateInformation(block->getData(), static_cast<int>(block->getSize()));
        // After each rejected block, the seed parameter, the Snare variation and the pattern built
        // from seed 55 must all be unchanged.
        EXPECT_FLOAT_EQ(processor.getParameterTree().getRawParameterValue("seed")->load(), 55.0f);
        EXPECT_EQ(processor.getKit().getVariation(Element::Snare), 2);
        EXPECT_EQ(processor.getCurrentPatternCopy().seed, 55);
    }
    // A null pointer with size 0 is one more load that must leave the pattern as it was.
    processor.setStateInformation(nullptr, 0);
    EXPECT_EQ(processor.getCurrentPatternCopy().seed, 55);
}
} // namespace
} // namespace garvo
