/*
 * Feeds the processor saved states that are empty, malformed, out of range, deeply nested,
 * entity-expanding or randomly mutated. It checks that each state is either refused whole or
 * loaded with its values kept in range, and that the processor still makes patterns and sound
 * afterwards. snapshotOf captures parameter values and element variations so a refused block can
 * be compared before and after. wrap builds a binary block with a chosen magic and declared length
 * around XML text, and expectWorking regenerates a pattern and renders one audio block.
 */
#include "support/ProcessorHarness.h"

#include <cmath>
#include <gtest/gtest.h>

namespace garvo
{
namespace
{
// Parameter values in the order getParameters returns them, plus each element's variation,
// compared member by member through the defaulted equality.
struct Snapshot
{
    std::vector<float> parameters;
    std::array<int, kNumElements> variations{};

    bool operator==(const Snapshot&) const = default;
};

// Reads each parameter's normalised value through getValue and each element's variation from the
// kit.
Snapshot snapshotOf(GarvoRhythmProcessor& processor)
{
    Snapshot snapshot;
    for (auto* parameter : processor.getParameters())
        snapshot.parameters.push_back(parameter->getValue());
    for (int element = 0; element < kNumElements; ++element)
        snapshot.variations[static_cast<size_t>(element)] = processor.getKit().getVariation(elementFromIndex(element));
    return snapshot;
}

// Lays out a state block: four magic bytes, the declared length written with writeInt, the text,
// then a zero byte. declaredLength is cast to int, and every value the tests pass fits.
juce::MemoryBlock wrap(const char* magic, juce::int64 declaredLength, const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.write(magic, 4);
    out.writeInt(static_cast<int>(declaredLength));
    out << text;
    out.writeByte(0);
    return out.getMemoryBlock();
}

// The processor must still make patterns and sound after whatever it was given.
void expectWorking(GarvoRhythmProcessor& processor, const char* what)
{
    // Checks a fresh regeneration: bars within 1 to 8, a finite tempo, finite parameter values and
    // variations in [0, kNumVariations).
    processor.regeneratePattern();
    const auto pattern = processor.getCurrentPatternCopy();
    EXPECT_GE(pattern.bars, 1) << what;
    EXPECT_LE(pattern.bars, 8) << what;
    EXPECT_TRUE(std::isfinite(pattern.tempo)) << what;
    for (auto* parameter : processor.getParameters())
        EXPECT_TRUE(std::isfinite(parameter->getValue())) << what;
    for (int index = 0; index < kNumElements; ++index)
    {
        const auto variation = processor.getKit().getVariation(elementFromIndex(index));
        EXPECT_GE(variation, 0) << what;
        EXPECT_LT(variation, kNumVariations) << what;
    }
    // One stereo block of 256 samples must render without NaN or infinity.
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    EXPECT_TRUE(std::isfinite(buffer.getMagnitude(0, 256))) << what;
}

TEST(HostileState, BrokenBlocksRestoreNothing)
{
    // A well-formed state that would set the seed to 9. Every row damages how it is packed, so the
    // seed must stay at 77.
    const juce::String valid = R"(<?xml version="1.0"?><PARAMETERS><PARAM id="seed" value="9"/></PARAMETERS>)";
    struct Row
    {
        const char* what;
        juce::MemoryBlock block;
    };
    // Each row breaks the block differently: no bytes, a header with no text, another magic, a
    // declared length of zero or below zero, XML cut after 40 characters, broken XML, a root other
    // than PARAMETERS, and plain text.
    const Row rows[] = {
        {"empty", {}},
        {"eight bytes", juce::MemoryBlock("VC2!\x10\0\0\0", 8)},
        {"wrong magic", wrap("VC3!", valid.length(), valid)},
        {"zero length", wrap("VC2!", 0, valid)},
        {"negative length", wrap("VC2!", -5, valid)},
        {"truncated xml", wrap("VC2!", 40, valid.substring(0, 40))},
        {"invalid xml", wrap("VC2!", 20, "<PARAMETERS><PARAM </")},
        {"wrong root", wrap("VC2!", 28, "<SETTINGS seed=\"9\"/>        ")},
        {"text only", wrap("VC2!", 11, "hello world")},
    };
    for (const auto& row : rows)
    {
        // Each row gets its own processor with seed 77 and the clap on variation 3, so any partly
        // applied restore would show in the snapshot.
        GarvoRhythmProcessor processor;
        test::setParameter(processor, "seed", 77.0f);
        processor.getKit().setVariation(Element::Clap, 3);
        const auto before = snapshotOf(processor);
        processor.setStateInformation(row.block.getData(), static_cast<int>(row.block.getSize()));
        EXPECT_EQ(snapshotOf(processor), before) << row.what;
        expectWorking(processor, row.what);
    }
}

TEST(HostileState, HugeDeclaredLengthReadsOnlyWhatIsThere)
{
    const juce::String text = R"(<PARAMETERS><PARAM id="seed" value="9"/></PARAMETERS>)";
    GarvoRhythmProcessor processor;
    // The declared length claims far more bytes than the block holds, yet seed 9 is still read
    // from the text that is there.
    const auto block = wrap("VC2!", 0x7fffffff, text);
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    EXPECT_FLOAT_EQ(processor.getParameterTree().getRawParameterValue("seed")->load(), 9.0f);
    expectWorking(processor, "huge length");
}

TEST(HostileState, OutOfRangeAndNonNumericValuesAreKeptInRange)
{
    const char* xml = R"(<PARAMETERS>
        <PARAM id="genre" value="1e30"/><PARAM id="seed" value="-5"/><PARAM id="density" value="nan"/>
        <PARAM id="swing" value="inf"/><PARAM id="looseness" value="-inf"/><PARAM id="bars" value="99"/>
        <PARAM id="kit" value="banana"/><PARAM id="outGain" value="1000"/><PARAM id="kitPitch" value="-1000"/>
        <PARAM id="audioOn" value="7"/><PARAM id="unknown" value="3"/>
        <elementVariations e0="nan" e1="1e12" e2="-1e12" e3="x" e4="2.7"/></PARAMETERS>)";
    GarvoRhythmProcessor processor;
    juce::MemoryBlock block;
    // Every parameter here is out of range, non-numeric, non-finite or unknown, and so are the
    // variations. Afterwards the processor must still work, with bars="99" clamped to 8.
    juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(xml), block);
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    expectWorking(processor, "out of range values");
    EXPECT_EQ(processor.getCurrentPatternCopy().bars, 8);
}

// Values no parameter can mean: not finite, or beyond what a float holds ("1e308" becomes infinity
// as a float). The framework would clamp them to the end of the range; an "inf" output gain would
// then open the project at +24 dB. They count as missing, the rest of the state still loads, and
// finite values outside the range are still clamped.
TEST(HostileState, ValuesThatCannotBeMeantCountAsMissing)
{
    struct Row
    {
        const char* value;
        float expectedGain;
        float expectedSwing;
    };
    // Each row loads the same value into outGain and swing and lists what each must hold
    // afterwards. "3e38" is finite as a float and clamps to the top of each range, 24 and 65.
    // "-1e30" clamps to the bottom, -24 and 50, and "30" gives 24 and 50. Non-finite rows and
    // those past float range, such as "3.5e38", count as missing and leave 0 and 54.
    const Row rows[] = {
        {"inf", 0.0f, 54.0f},    {"-inf", 0.0f, 54.0f},   {"+inf", 0.0f, 54.0f},  {"nan", 0.0f, 54.0f},
        {"1e308", 0.0f, 54.0f},  {"-1e308", 0.0f, 54.0f}, {"1e999", 0.0f, 54.0f}, {"-1e999", 0.0f, 54.0f},
        {"3.5e38", 0.0f, 54.0f}, {"3e38", 24.0f, 65.0f},  {"1e30", 24.0f, 65.0f}, {"-1e30", -24.0f, 50.0f},
        {"30", 24.0f, 50.0f},
    };
    for (const auto& row : rows)
    {
        const auto xml = juce::String(R"(<PARAMETERS><PARAM id="outGain" value=")") + row.value +
                         R"("/><PARAM id="swing" value=")" + row.value +
                         R"("/><PARAM id="seed" value="9"/></PARAMETERS>)";
        GarvoRhythmProcessor processor;
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(xml), block);
        processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        EXPECT_FLOAT_EQ(processor.getParameterTree().getRawParameterValue("outGain")->load(), row.expectedGain)
            << row.value;
        EXPECT_FLOAT_EQ(processor.getParameterTree().getRawParameterValue("swing")->load(), row.expectedSwing)
            << row.value;
        // The seed beside them loads in every row, so only the bad values are skipped, not the
        // whole state.
        EXPECT_FLOAT_EQ(processor.getParameterTree().getRawParameterValue("seed")->load(), 9.0f) << row.value;
    }
}

// The framework's XML parser recurses once per nesting level and expands entities without a limit.
// Hosts may restore a state on a thread of their own, whose stack can be small: such states are
// refused before they are parsed.
TEST(HostileState, DeepOrEntityDefiningStatesAreRefusedEvenOnASmallStack)
{
    // Builds PARAMETERS with depth copies of open and of close, followed by a seed parameter. An
    // empty close leaves every element unclosed.
    const auto nested = [](const char* open, const char* close, int depth)
    {
        return "<PARAMETERS>" + juce::String::repeatedString(open, depth) + juce::String::repeatedString(close, depth) +
               R"(<PARAM id="seed" value="9"/></PARAMETERS>)";
    };
    // Five entities, each ten references to the one before. a is 10 characters, so e would expand
    // to 100000.
    const juce::String laughs =
        R"(<!DOCTYPE PARAMETERS [<!ENTITY a "xxxxxxxxxx">)"
        R"(<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">)"
        R"(<!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;"><!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">]>)";
    struct Row
    {
        const char* what;
        juce::String xml;
    };
    const Row rows[] = {
        {"nested 8000 deep", nested("<a>", "</a>", 8000)},
        {"nested 20000 deep, never closed", nested("<a>", "", 20000)},
        {"parameters nested in parameters", nested(R"(<PARAM id="seed" value="9">)", "</PARAM>", 1500)},
        {"an entity defined by itself",
         R"(<!DOCTYPE PARAMETERS [<!ENTITY a "&a;">]><PARAMETERS><PARAM id="seed" value="&a;"/></PARAMETERS>)"},
        {"entities that multiply", laughs + R"(<PARAMETERS><PARAM id="seed" value="&e;"/></PARAMETERS>)"},
    };
    for (const auto& row : rows)
    {
        GarvoRhythmProcessor processor;
        test::setParameter(processor, "seed", 77.0f);
        // Builds the block by hand: a header integer, the UTF-8 byte length of the XML, the text,
        // then a zero byte.
        juce::MemoryOutputStream text;
        text.writeInt(0x21324356);
        text.writeInt(static_cast<int>(row.xml.getNumBytesAsUTF8()));
        text << row.xml;
        text.writeByte(0);
        const auto block = text.getMemoryBlock();

        // Runs setStateInformation on a thread with a 256 KiB stack. The thread holds references
        // to the processor and block, both of which live for the whole loop iteration.
        struct Restore final : juce::Thread
        {
            Restore(GarvoRhythmProcessor& p, const juce::MemoryBlock& b)
                : juce::Thread("restore", 256 * 1024), processor(p), state(b)
            {
            }
            void run() override { processor.setStateInformation(state.getData(), static_cast<int>(state.getSize())); }
            GarvoRhythmProcessor& processor;
            const juce::MemoryBlock& state;
        } restore(processor, block);
        ASSERT_TRUE(restore.startThread()) << row.what;
        // The restore must end within ten seconds and leave the seed at 77, refused rather than
        // partly applied.
        EXPECT_TRUE(restore.waitForThreadToExit(10000)) << row.what;
        EXPECT_FLOAT_EQ(processor.getParameterTree().getRawParameterValue("seed")->load(), 77.0f) << row.what;
        expectWorking(processor, row.what);
    }
}

TEST(HostileState, RandomAndMutatedBlocksNeverBreakTheProcessor)
{
    GarvoRhythmProcessor source;
    source.getKit().setVariation(Element::Closed_Hat, 2);
    juce::MemoryBlock valid;
    source.getStateInformation(valid);

    GarvoRhythmProcessor processor;
    // The fixed seed makes every run produce the same sequence of blocks.
    juce::Random random(20261211);
    for (int round = 0; round < 3000; ++round)
    {
        juce::MemoryBlock block;
        // Every third round is up to 199 random bytes. About half of those that hold at least four
        // bytes begin with the expected magic.
        if (round % 3 == 0)
        {
            block.setSize(static_cast<size_t>(random.nextInt(200)));
            random.fillBitsRandomly(block.getData(), block.getSize());
            if (block.getSize() >= 4 && random.nextBool())
                block.copyFrom("VC2!", 0, 4);
        }
        else
        {
            // The other rounds mutate a valid saved state: 1 to 8 bytes are set to random values.
            // One round in four is also cut to a random shorter length, which may be zero.
            block = valid;
            auto* bytes = static_cast<juce::uint8*>(block.getData());
            for (int flips = 1 + random.nextInt(8); flips > 0; --flips)
                bytes[random.nextInt(static_cast<int>(block.getSize()))] =
                    static_cast<juce::uint8>(random.nextInt(256));
            if (random.nextInt(4) == 0)
                block.setSize(static_cast<size_t>(random.nextInt(static_cast<int>(block.getSize()))));
        }
        // The same processor takes all 3000 blocks, so whatever one block leaves behind meets the
        // next. It is checked every hundredth round and once at the end.
        processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        if (round % 100 == 0)
            expectWorking(processor, "mutated block");
    }
    expectWorking(processor, "after all rounds");
}
} // namespace
} // namespace garvo
