#include "export/OfflineRenderer.h"

#include "kit/DrumLibrary.h"
#include "kit/TriggeredRender.h"
#include "rhythm/GenreDNA.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <juce_audio_formats/juce_audio_formats.h>
#include <memory>

namespace garvo
{
namespace
{
// Truncates toward zero into [0, limit]; a non-finite value counts as 0.
int truncateToSamples(double value, int limit) noexcept
{
    if (!std::isfinite(value) || value <= 0.0)
        return 0;
    return static_cast<int>(std::min(std::trunc(value), static_cast<double>(limit)));
}

// Appends the triggers of one pass of the pattern that starts at `passStart`.
void appendPassEvents(std::vector<KitTrigger>& events, const Pattern& pattern, double samplesPerStep,
                      const std::set<Element>* laneFilter, double passStart)
{
    for (const auto& [element, hits] : pattern.hits)
    {
        if (laneFilter != nullptr && !laneFilter->contains(element))
            continue;
        for (const auto& hit : hits)
        {
            const double position = passStart + static_cast<double>(hitGridStep(hit)) * samplesPerStep +
                                    hitOffsetSeconds(hit) * kRenderSampleRate;
            events.push_back(
                {truncateToSamples(position, INT_MAX), element, hit.note, static_cast<float>(hit.velocity) / 127.0f});
        }
    }
}

void sortByStart(std::vector<KitTrigger>& events)
{
    // Ties need no stable order: voices that start on the same sample sum to the same signal.
    std::sort(events.begin(), events.end(),
              [](const KitTrigger& a, const KitTrigger& b) { return a.sampleOffset < b.sampleOffset; });
}

// The latest a hit may sound before its step, in samples: how far a later pass reaches back.
double earliestLeadSamples(const Pattern& pattern, const std::set<Element>* laneFilter) noexcept
{
    double lead = 0.0;
    for (const auto& [element, hits] : pattern.hits)
        if (laneFilter == nullptr || laneFilter->contains(element))
            for (const auto& hit : hits)
                if (std::isfinite(hit.offsetMs))
                    lead = std::max(lead, -hitOffsetSeconds(hit) * kRenderSampleRate);
    return lead;
}

// A loop is the steady state of continuous playback, taken from a render of several passes, each
// starting a whole loop length after the last so the file repeats seamlessly: enough passes
// before the one kept for every voice to ring for at least the one-shot tail, and enough after it
// for hits that sound early to reach back into it.
void renderLoop(const Pattern& pattern, KitSampler& kit, juce::AudioBuffer<float>& buffer,
                const std::set<Element>* laneFilter, const RenderLength& length)
{
    const int loop = length.loopSamples;
    const int passesBefore = std::max(1, (kRenderTailSamples + loop - 1) / loop);
    const double lead = std::min(earliestLeadSamples(pattern, laneFilter), static_cast<double>(INT_MAX / 2));
    const int passesAfter = static_cast<int>(std::ceil(lead / loop));
    const juce::int64 kept = static_cast<juce::int64>(passesBefore) * loop;
    buffer.setSize(2, loop, false, false, false);
    // A pattern without bars has no loop to play, and one longer than a render can be would wrap
    // the positions: both give a silent loop.
    if (length.patternSamples <= 0 || kept + loop > INT_MAX)
    {
        buffer.clear();
        return;
    }

    std::vector<KitTrigger> events;
    for (int pass = 0; pass <= passesBefore + passesAfter; ++pass)
        appendPassEvents(events, pattern, length.samplesPerStep, laneFilter, static_cast<double>(pass) * loop);
    sortByStart(events);

    const int rendered = static_cast<int>(kept) + loop;
    juce::AudioBuffer<float> passes(2, rendered);
    passes.clear();
    kit.allNotesOff();
    renderTriggered(kit, passes, events, rendered);

    for (int channel = 0; channel < 2; ++channel)
        buffer.copyFrom(channel, 0, passes, channel, static_cast<int>(kept), loop);
}

juce::StringPairArray loopMetadata(const Pattern& pattern, const RenderLength& length)
{
    juce::StringPairArray metadata;
    // acid: a stretchable loop (not a one-shot) of this many beats of 4/4 at this tempo.
    metadata.set(juce::WavAudioFormat::acidOneShot, "0");
    metadata.set(juce::WavAudioFormat::acidStretch, "1");
    metadata.set(juce::WavAudioFormat::acidBeats, juce::String(std::max(1, pattern.bars) * 4));
    metadata.set(juce::WavAudioFormat::acidNumerator, "4");
    metadata.set(juce::WavAudioFormat::acidDenominator, "4");
    metadata.set(juce::WavAudioFormat::acidTempo, juce::String(length.beatsPerMinute));
    // smpl: one forward loop, played forever, from the first sample to the last (inclusive).
    metadata.set("SamplePeriod", juce::String(static_cast<int>(std::lround(1.0e9 / kRenderSampleRate))));
    metadata.set("MidiUnityNote", "60");
    metadata.set("NumSampleLoops", "1");
    metadata.set("Loop0Identifier", "0");
    metadata.set("Loop0Type", "0");
    metadata.set("Loop0Start", "0");
    metadata.set("Loop0End", juce::String(length.loopSamples - 1));
    metadata.set("Loop0PlayCount", "0");
    return metadata;
}

std::vector<unsigned char> encodeWav(const juce::AudioBuffer<float>& buffer, double sampleRate,
                                     const juce::StringPairArray& metadata)
{
    juce::MemoryBlock block;
    {
        juce::WavAudioFormat format;
        auto stream = std::make_unique<juce::MemoryOutputStream>(block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
            stream.get(), sampleRate, juce::AudioChannelSet::canonicalChannelSet(buffer.getNumChannels()), 24, metadata,
            0));
        if (writer == nullptr)
            return {};
        stream.release(); // the writer owns the stream now
        if (buffer.getNumSamples() > 0)
            writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
        // Destroying the writer completes the header and trims the block to the bytes written.
    }
    const auto* bytes = static_cast<const unsigned char*>(block.getData());
    return {bytes, bytes + block.getSize()};
}
} // namespace

RenderLength renderLengthFor(const Pattern& pattern) noexcept
{
    // The negated comparison also renders a NaN tempo at the slowest tempo.
    const double bpm = !(pattern.tempo >= 1.0) ? 1.0 : pattern.tempo;
    RenderLength length;
    length.beatsPerMinute = bpm;
    length.samplesPerStep = 60.0 / bpm * 0.25 * kRenderSampleRate;
    const double patternSamples = static_cast<double>(pattern.bars) * kStepsPerBar * length.samplesPerStep;
    length.patternSamples = truncateToSamples(patternSamples, INT_MAX - kRenderTailSamples);
    length.totalSamples = std::max(1, length.patternSamples + kRenderTailSamples);
    length.loopSamples = std::max(1, length.patternSamples);
    return length;
}

int prepareRenderKit(KitSampler& kit, const Pattern& pattern, const KitSnapshot& snapshot)
{
    kit.setSampleRate(kRenderSampleRate);
    // Only the kit that plays is decoded: the same sound as loading the whole library and
    // selecting it, at a twelfth of the cost.
    const auto kitName =
        snapshot.kitFolder.isNotEmpty() ? snapshot.kitFolder : juce::String(kitFolderForGenre(pattern.genre));
    int loaded = 0;
    if (snapshot.decodedKit != nullptr)
    {
        kit.installLibrary(*snapshot.decodedKit);
        for (const auto& table : snapshot.decodedKit->kits)
            for (const auto& row : table)
                loaded += static_cast<int>(
                    std::count_if(row.begin(), row.end(), [](const PadPtr& pad) { return pad != nullptr; }));
    }
    else
    {
        const auto root = snapshot.libraryRoot.getFullPathName().isEmpty() ? findDrumTreeDir() : snapshot.libraryRoot;
        loaded = kit.loadSelectedKit(root, kitName);
    }
    if (loaded > 0)
        kit.selectKitByName(kitName);
    for (int index = 0; index < kNumElements; ++index)
    {
        const auto slot = static_cast<std::size_t>(index);
        const auto element = elementFromIndex(index);
        kit.setVariation(element, snapshot.variations[slot]);
        kit.setUserPad(element, snapshot.userPads[slot]);
    }
    kit.setDecayScale(snapshot.decayScale);
    kit.setPitchSemitones(std::clamp(snapshot.pitchSemitones, -kMaxKitPitchSemitones, kMaxKitPitchSemitones));
    return loaded;
}

std::shared_ptr<const KitLibrary> decodeRenderKit(const Pattern& pattern, const KitSnapshot& snapshot)
{
    auto plain = snapshot;
    plain.decodedKit = nullptr;
    const auto kit = std::make_unique<KitSampler>();
    prepareRenderKit(*kit, pattern, plain);
    return kit->library();
}

void renderPatternWithKit(const Pattern& pattern, KitSampler& kit, juce::AudioBuffer<float>& buffer,
                          const std::set<Element>* laneFilter, RenderMode mode)
{
    const auto length = renderLengthFor(pattern);
    if (mode == RenderMode::loop)
    {
        renderLoop(pattern, kit, buffer, laneFilter, length);
        return;
    }
    const int total = length.totalSamples;
    buffer.setSize(2, total, false, false, false);
    buffer.clear();
    kit.allNotesOff();

    std::vector<KitTrigger> events;
    appendPassEvents(events, pattern, length.samplesPerStep, laneFilter, 0.0);
    sortByStart(events);
    renderTriggered(kit, buffer, events, total);
}

void renderPatternToBuffer(const Pattern& pattern, juce::AudioBuffer<float>& buffer,
                           const std::set<Element>* laneFilter, const KitSnapshot& snapshot, RenderMode mode)
{
    // A private kit per render: exports never touch the kit that live playback uses.
    const auto kit = std::make_unique<KitSampler>();
    prepareRenderKit(*kit, pattern, snapshot);
    renderPatternWithKit(pattern, *kit, buffer, laneFilter, mode);
}

std::vector<unsigned char> bufferToWavBytes(const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    return encodeWav(buffer, sampleRate, {});
}

std::vector<unsigned char> loopBufferToWavBytes(const juce::AudioBuffer<float>& buffer, const Pattern& pattern)
{
    return encodeWav(buffer, kRenderSampleRate, loopMetadata(pattern, renderLengthFor(pattern)));
}

std::vector<unsigned char> renderPatternWav(const Pattern& pattern, const std::set<Element>* laneFilter,
                                            const KitSnapshot& snapshot, RenderMode mode)
{
    juce::AudioBuffer<float> buffer;
    renderPatternToBuffer(pattern, buffer, laneFilter, snapshot, mode);
    return renderToWavBytes(buffer, pattern, mode);
}

std::vector<unsigned char> renderToWavBytes(const juce::AudioBuffer<float>& buffer, const Pattern& pattern,
                                            RenderMode mode)
{
    return mode == RenderMode::loop ? loopBufferToWavBytes(buffer, pattern) : bufferToWavBytes(buffer);
}

std::vector<unsigned char> renderElementWav(const Pattern& pattern, Element element, const KitSnapshot& snapshot,
                                            RenderMode mode)
{
    const std::set<Element> lane{element};
    return renderPatternWav(pattern, &lane, snapshot, mode);
}
} // namespace garvo
