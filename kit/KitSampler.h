#pragma once

#include "kit/OutputGroups.h"
#include "kit/Pad.h"
#include "kit/SnapshotSlot.h"
#include "rhythm/Vocabulary.h"

#include <array>
#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>
#include <memory>
#include <vector>

namespace garvo
{
inline constexpr int kNumVoices = 32;
inline constexpr int kNumVariations = 5;

using KitTable = std::array<std::array<PadPtr, kNumVariations>, kNumElements>;

// Every kit of a library, decoded; immutable once published to a KitSampler.
struct KitLibrary
{
    std::vector<KitTable> kits;
    std::vector<juce::String> kitNames;
};

// A replaced library is kept until no voice plays one of its pads any more, so the audio thread
// never drops the last reference to a sample.
struct LibraryPadsInUse
{
    bool operator()(const KitLibrary& library) const noexcept;
};

// The 32-voice sample player. Every kit of the library is decoded in advance; the audio path
// (noteOnElement, render, allNotesOff) allocates nothing, frees nothing and takes no lock: the
// library and the user samples reach it as published snapshots.
class KitSampler
{
public:
    struct Voice
    {
        bool active = false;
        float envelope = 1.0f;
        float decayPerSample = 1.0f;
        // decayPerSample raised to the mix block length: tells at a glance whether a voice can
        // fall silent within the next block.
        double decayPerMixBlock = 1.0;
        float velocityGain = 1.0f;
        int startSerial = 0;
        OutputGroup outputGroup = OutputGroup::Kick;
        PadPtr pad;
        double position = 0.0;
        double increment = 1.0;
    };

    KitSampler() = default;
    KitSampler(const KitSampler&) = delete;
    KitSampler& operator=(const KitSampler&) = delete;

    // Message thread. Replaces the whole library with the kits found below root; returns the
    // number of pads loaded. Playback goes on meanwhile with the previous library.
    int loadGenreDrumTree(const juce::File& root);
    // Message thread. Loads only the kit that a full load followed by selectKitByName(kitName)
    // would play, which is all an offline render needs; returns the pads loaded. Replaces the
    // library as loadGenreDrumTree does.
    int loadSelectedKit(const juce::File& root, const juce::String& kitName);
    // Message thread. Publishes a library built elsewhere (tests, tools).
    void installLibrary(KitLibrary library);
    // Message thread. The published library; never null.
    [[nodiscard]] std::shared_ptr<const KitLibrary> library() const;

    // Audio thread.
    void noteOnElement(Element element, int note, float velocity) noexcept;
    // Renders into every channel of `buffer`, all groups in one mix.
    void render(juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    // Renders each group into its own output where it has one, the rest into the main output;
    // every output is soft-clipped on its own. With no group output the main output is exactly
    // what render(buffer, …) writes.
    void render(const KitOutputs& outputs, int startSample, int numSamples) noexcept;
    void allNotesOff() noexcept;

    // Message thread.
    int getElementVariationCount(Element element) const noexcept;
    void selectKitByName(const juce::String& kitName) noexcept;
    // Any thread.
    bool hasKits() const noexcept { return numKits.load() > 0; }

    // Message thread. Installs a user sample for an element. The replaced pad is kept until no
    // voice can hold it any more, so the audio thread never drops its last reference.
    void setUserPad(Element element, PadPtr pad);
    // Message thread.
    PadPtr getUserPad(Element element) const noexcept;
    // Message thread. Frees the replaced pads and libraries that no voice plays any more.
    void releaseRetiredUserPads();
    std::size_t retiredUserPadCount() const noexcept;

    // The host's thread that prepares playback (or the message thread) while the audio is stopped,
    // or an offline render's thread before it renders. The rate the voices are rendered at.
    void setSampleRate(double newSampleRate) noexcept { sampleRate = newSampleRate; }
    // The thread that set it, or any thread while no other one sets it.
    [[nodiscard]] double getSampleRate() const noexcept { return sampleRate; }

    // Audio thread at the start of each block, or an offline render's thread: the kit character's
    // decay length (1 is the natural decay) and the kit pitch the next notes start with. Notes
    // already sounding keep what they started with.
    void setDecayScale(float newDecayScale) noexcept { decayScale = newDecayScale; }
    void setPitchSemitones(float newPitchSemitones) noexcept { pitchSemitones = newPitchSemitones; }

    // Message thread (or an offline render's thread for its own sampler). Which sample of its row
    // an element plays; a choice outside 0 to kNumVariations - 1 plays the nearest of those.
    // Elements without a row of their own play the "Perc" row with that row's choice.
    void setVariation(Element element, int variation) noexcept;
    // Any thread. What setVariation last stored, unclamped; 0 for an unknown element.
    [[nodiscard]] int getVariation(Element element) const noexcept;

    // Message thread. Plays the kit at this place of the library's load order; an index outside
    // the library plays the nearest kit.
    void selectKitIndex(int kitIndex) noexcept { currentKit.store(kitIndex); }
    // Any thread. What selectKitIndex or selectKitByName last stored, unclamped.
    [[nodiscard]] int getSelectedKitIndex() const noexcept { return currentKit.load(); }

    // The thread that plays the sampler, or any thread while none does (tests, benchmarks).
    [[nodiscard]] const std::array<Voice, kNumVoices>& getVoices() const noexcept { return voices; }
    // Tests and benchmarks only, while no thread plays the sampler: replaces every voice, so a
    // render can start from states (positions, rates, envelopes) that note-ons alone reach slowly.
    void restoreVoices(const std::array<Voice, kNumVoices>& states) noexcept { voices = states; }
    // The thread that plays the sampler, or any thread while none does. The start serial of the
    // latest note; it counts every note-on and wraps past INT_MAX.
    [[nodiscard]] int getLatestStartSerial() const noexcept { return noteCounter; }
    // Tests only, while no thread plays the sampler: the next note's start serial is serial + 1,
    // so a test can reach the counter's wrap-around without two billion notes.
    void continueStartSerialsFrom(int serial) noexcept { noteCounter = serial; }

private:
    PadPtr findPad(Element element) const noexcept;
    // Decodes one kit folder and appends it when it holds at least one sound; returns its pads.
    static int addKit(KitLibrary& library, juce::AudioFormatManager& formats, const juce::File& kitFolder);
    Voice& chooseVoice() noexcept;
    static void renderVoice(Voice& voice, float* mix, int numSamples) noexcept;

    SnapshotSlot<KitLibrary, LibraryPadsInUse> librarySlot;
    std::array<SnapshotSlot<Pad>, kNumElements> userPadSlots;
    std::atomic<int> numKits{0};

    // The playing thread's own; the setters above say when another thread may write them.
    double sampleRate = 44100.0;
    std::array<Voice, kNumVoices> voices{};
    int noteCounter = 0;
    float decayScale = 1.0f;
    float pitchSemitones = 0.0f;
    // The message thread chooses, the audio thread reads at each note-on.
    std::atomic<int> currentKit{0};
    std::array<std::atomic<int>, kNumElements> variations{};
};
} // namespace garvo
