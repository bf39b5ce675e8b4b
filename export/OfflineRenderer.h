#pragma once

#include "export/KitSnapshot.h"
#include "kit/KitSampler.h"
#include "rhythm/Vocabulary.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <set>
#include <vector>

// Offline renders of a pattern and their WAV bytes. Every function here is pure apart from
// reading the drum library from disk: any thread may call it, and several threads may render at
// once, each with its own kit.

namespace garvo
{
inline constexpr double kRenderSampleRate = 44100.0;
// One second after the pattern's end, so that ringing sounds are not cut.
inline constexpr int kRenderTailSamples = 44100;

// How an audio export ends. A one-shot file is one pass of the pattern plus a one-second tail.
// A loop file is exactly one pass long and sounds like continuous playback: what rings past the
// loop end is heard at its start, so a DAW or sampler can repeat it without a click or a cut tail.
enum class RenderMode
{
    oneShot,
    loop
};

struct RenderLength
{
    double beatsPerMinute = 1.0; // the pattern's tempo, at least 1 BPM
    double samplesPerStep = 0.0; // a sixteenth at that tempo
    int patternSamples = 0;      // the pattern's exact length, truncated
    int totalSamples = 1;        // pattern plus tail: the length of every one-shot render of the pattern
    int loopSamples = 1;         // the pattern's length, at least one sample: the length of a loop render
};

RenderLength renderLengthFor(const Pattern& pattern) noexcept;

// Builds the private kit of one render: loads the kit that plays afresh (or installs the
// snapshot's decoded kit) and applies the snapshot. Returns the number of pads loaded.
int prepareRenderKit(KitSampler& kit, const Pattern& pattern, const KitSnapshot& snapshot);

// Decodes the kit that renders of `pattern` with `snapshot` play, to share as its decodedKit.
[[nodiscard]] std::shared_ptr<const KitLibrary> decodeRenderKit(const Pattern& pattern, const KitSnapshot& snapshot);

// Plays the pattern through a kit that is already prepared, into `buffer` (resized to two
// channels of the render length of `mode`). Only lanes in `laneFilter` sound when it is given.
void renderPatternWithKit(const Pattern& pattern, KitSampler& kit, juce::AudioBuffer<float>& buffer,
                          const std::set<Element>* laneFilter, RenderMode mode = RenderMode::oneShot);

// Renders the pattern offline at 44.1 kHz through a private kit built from `snapshot`.
void renderPatternToBuffer(const Pattern& pattern, juce::AudioBuffer<float>& buffer,
                           const std::set<Element>* laneFilter, const KitSnapshot& snapshot = {},
                           RenderMode mode = RenderMode::oneShot);

// The buffer as a 24-bit PCM WAV file (44.1 kHz unless told otherwise); empty when no WAV writer
// could be made.
[[nodiscard]] std::vector<unsigned char> bufferToWavBytes(const juce::AudioBuffer<float>& buffer,
                                                          double sampleRate = kRenderSampleRate);

// A loop render of `pattern` as WAV bytes that tell DAWs and samplers what it is: an "acid" chunk
// (the pattern's tempo, its beats, 4/4, a loop rather than a one-shot) and a "smpl" chunk with one
// forward loop over the whole file.
[[nodiscard]] std::vector<unsigned char> loopBufferToWavBytes(const juce::AudioBuffer<float>& buffer,
                                                              const Pattern& pattern);

// A render of `pattern` made in `mode` as the audio exports write it: one-shot as plain WAV,
// loop with its tempo and loop chunks.
[[nodiscard]] std::vector<unsigned char> renderToWavBytes(const juce::AudioBuffer<float>& buffer,
                                                          const Pattern& pattern, RenderMode mode);

// The pattern (only the lanes in `laneFilter` when given) rendered and encoded as the audio
// exports write it: one-shot as plain WAV, loop with its tempo and loop chunks.
[[nodiscard]] std::vector<unsigned char> renderPatternWav(const Pattern& pattern, const std::set<Element>* laneFilter,
                                                          const KitSnapshot& snapshot = {},
                                                          RenderMode mode = RenderMode::oneShot);

// One lane rendered alone, as WAV bytes of the render length of `mode`.
[[nodiscard]] std::vector<unsigned char> renderElementWav(const Pattern& pattern, Element element,
                                                          const KitSnapshot& snapshot = {},
                                                          RenderMode mode = RenderMode::oneShot);
} // namespace garvo
