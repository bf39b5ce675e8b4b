#pragma once

#include "export/KitSnapshot.h"
#include "export/OfflineRenderer.h"
#include "kit/KitSampler.h"
#include "kit/SnapshotSlot.h"
#include "plugin/GrooveStateCodec.h"
#include "plugin/OutputPortConnections.h"
#include "plugin/PatternPlayer.h"
#include "rhythm/GrooveHistory.h"
#include "rhythm/GrooveShape.h"
#include "rhythm/Pipeline.h"
#include "rhythm/PlaybackPattern.h"
#include "rhythm/Vocabulary.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

// The processor is the host's side of the plug-in: the AudioProcessor overrides are here and in
// PluginProcessor.cpp, and each other job has a file of its own:
//   ProcessorParameters.cpp   the parameter table's values, read and set
//   ProcessorRegeneration.cpp building and publishing patterns, the message thread's work
//   PatternPlayer.h/.cpp      the transport and the hits of each audio block
//   ProcessorOutput.cpp       output buses, the kit's render into them, the output gain
//   ProcessorState.cpp        saving and restoring the state
//   ProcessorGroove.cpp       locks, re-rolls, hand edits and undo
//   ProcessorExports.cpp      what the exports take from the live instance
//
// Threads. The audio thread runs processBlock only. The message thread runs every regeneration,
// kit loading, the editor and the exports. A host may call the constructor, the destructor,
// prepareToPlay, setStateInformation and parameter changes from threads of its own: those hand
// anything that touches the pattern or the kit to the message thread.
class GarvoRhythmProcessor : public juce::AudioProcessor,
                             public garvo::OutputPortConnections,
                             private juce::AudioProcessorValueTreeState::Listener,
                             private juce::AsyncUpdater,
                             private juce::Timer
{
public:
    // Any thread; the first pattern is built before the constructor returns.
    GarvoRhythmProcessor();
    // Any thread: when it is not the message thread, waits for the message thread to let go.
    ~GarvoRhythmProcessor() override;

    // Any thread.
    const juce::String getName() const override;
    // A host thread, with the audio thread stopped: loads the library and builds the pattern
    // before it returns.
    void prepareToPlay(double newSampleRate, int maximumBlockSize) override;
    // A host thread, with the audio thread stopped.
    void releaseResources() override;
    // Audio thread; real-time safe: no allocation, no lock.
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    // Any thread.
    double getTailLengthSeconds() const override;
    // Any thread.
    bool acceptsMidi() const override;
    // Any thread.
    bool producesMidi() const override;
    // Any thread.
    bool isMidiEffect() const override;
    // Message thread.
    juce::AudioProcessorEditor* createEditor() override;
    // Any thread.
    bool hasEditor() const override;
    // Any thread. One program, which does nothing.
    int getNumPrograms() override;
    // Any thread.
    int getCurrentProgram() override;
    // Any thread.
    void setCurrentProgram(int index) override;
    // Any thread.
    const juce::String getProgramName(int index) override;
    // Any thread.
    void changeProgramName(int index, const juce::String& newName) override;
    // Any thread but the audio thread (hosts save from threads of their own).
    void getStateInformation(juce::MemoryBlock& destData) override;
    // Any thread but the audio thread: the restored pattern is built before it returns.
    void setStateInformation(const void* data, int sizeInBytes) override;
    // Any thread. The main output, mono or stereo, and any of the group outputs, off, mono or stereo.
    bool isBusesLayoutSupported(const BusesLayout& layout) const override;
    // Audio thread, before processBlock: hosts that connect ports one by one (the LV2 wrapper) say
    // which output buses have somewhere to go; a group whose output is on but unconnected stays in
    // the main output and costs nothing. Bit b stands for output bus b.
    void setConnectedOutputBuses(std::uint32_t busMask) noexcept override
    {
        connectedGroupOutputs.store(busMask >> 1, std::memory_order_relaxed);
    }
    // True in hosts that have every output on and no way to turn one off (LV2): there the group
    // outputs carry their groups only while the editor's switch says so. Any thread.
    [[nodiscard]] bool groupOutputsNeedASwitch() const noexcept { return wrapperType == wrapperType_LV2; }
    // Message thread; saved with the state.
    void switchGroupOutputs(bool on) noexcept { groupOutputsSwitch = on; }
    // Any thread.
    [[nodiscard]] bool areGroupOutputsSwitchedOn() const noexcept { return groupOutputsSwitch.load(); }
    // Message thread; saved with the state. The editor's "LOOP" toggle: audio exports are loops.
    void setExportsAreLoops(bool loops) noexcept { loopExports = loops; }
    // Any thread.
    [[nodiscard]] bool areExportsLoops() const noexcept { return loopExports.load(); }
    // Any thread. How Export Audio, Export Kit and the WAV drag-out render.
    [[nodiscard]] garvo::RenderMode exportRenderMode() const noexcept
    {
        return areExportsLoops() ? garvo::RenderMode::loop : garvo::RenderMode::oneShot;
    }

    // Message thread. A copy of the published pattern.
    [[nodiscard]] garvo::Pattern getCurrentPatternCopy() const;
    // Message thread. The published pattern itself, shared: nothing is copied.
    [[nodiscard]] std::shared_ptr<const garvo::Pattern> currentPattern() const;
    // Message thread. Builds a new pattern from the parameters and publishes it.
    void regeneratePattern();
    // Message thread. Hands a finished pattern to playback, the lane grid and the exports.
    void publishPattern(garvo::Pattern&& fresh);
    // Message thread.
    void setMorphPosition(float x, float y);
    // Message thread. Starts the own transport from the pattern's first step, or stops it.
    bool togglePlaying();

    // Message thread. Standard MIDI File bytes of the current pattern, every lane on its General
    // MIDI note.
    [[nodiscard]] std::vector<unsigned char> exportFullKitMidi() const;
    // Message thread. Standard MIDI File bytes of one lane, on note 60.
    [[nodiscard]] std::vector<unsigned char> exportElementMidi(garvo::Element element) const;
    // Message thread. A read-only copy of what live playback sounds like (selected kit,
    // variations, user samples, kit character, pitch), so that audio exports match it without
    // touching the live kit.
    [[nodiscard]] garvo::KitSnapshot liveKitSnapshot() const;

    // Message thread. Sets a parameter as a host or an attachment does, from its plain value.
    void setPlainParameterValue(const char* parameterId, float plainValue);
    // Message thread. Sets the six generation parameters at once; choosing the genre ends morph
    // mode as usual.
    void setGenerationParameters(const garvo::GenerationSettings& settings);

    // Any thread. The generation values as the parameters hold them now, converted for the
    // pattern pipeline.
    [[nodiscard]] garvo::GenerationSettings currentGenerationSettings() const;
    // Message thread.
    [[nodiscard]] garvo::MorphState currentMorphState() const;
    // Any thread.
    bool isMorphing() const noexcept { return morphActive.load(); }
    // Message thread.
    float getMorphX() const noexcept { return morphX; }
    // Message thread.
    float getMorphY() const noexcept { return morphY; }
    // Any thread. With the pattern off, the generated pattern neither sounds nor sends MIDI, so a
    // MIDI clip in the host can play the kit alone. On by default; saved with the state.
    void setPatternEnabled(bool enabled) noexcept { patternEnabled = enabled; }
    // Any thread.
    [[nodiscard]] bool isPatternEnabled() const noexcept { return patternEnabled.load(); }

    // Any thread. Where the own transport is, in beats.
    double getInternalPpq() const noexcept { return player.ownTransportBeat(); }
    // Any thread. Where in the loop playback is, in beats from the loop start, as of the last
    // audio block; nothing while neither the host nor the own transport plays.
    [[nodiscard]] std::optional<double> getPlayheadBeat() const noexcept { return player.playheadBeat(); }
    // Message thread. The tempo the pattern plays at: the host's while the host plays, else the
    // pattern's own.
    [[nodiscard]] double getPlayingTempo() const noexcept;

    // Message thread: loading kits, variations and user samples. The audio thread plays it
    // through processBlock only.
    garvo::KitSampler& getKit() noexcept { return kit; }
    // Any thread, for what the kit lets any thread read.
    const garvo::KitSampler& getKit() const noexcept { return kit; }

    // Message thread. Replaces an element's sound by the user's own audio file. A file that
    // cannot be used leaves the element's sound as it was.
    void loadUserSampleFile(garvo::Element element, const juce::File& file);

    // Shaping the groove: locks, re-rolls and hand edits of lanes, with undo. Every call that
    // changes the groove is one undo step and republishes the pattern at once.
    // Message thread.
    [[nodiscard]] const garvo::GrooveShape& getGrooveShape() const noexcept { return grooveShape; }
    // Message thread. Replaces the whole shape without an undo step (state restore, tests).
    void setGrooveShape(garvo::GrooveShape shape);
    // Message thread.
    void setLaneLocked(garvo::Element element, bool locked);
    // Message thread.
    void rerollLane(garvo::Element element);
    // Message thread. Adds a hit at the step when it has none, removes the step's hits otherwise.
    // Locks the lane.
    void toggleStep(garvo::Element element, int bar, int step);
    // Message thread. Sets the velocity (1 to 127) of the step's hits. A drag calls it with
    // `startsGesture` on its first move only, so the whole drag is one undo step.
    void setStepVelocity(garvo::Element element, int bar, int step, int velocity, bool startsGesture);
    // Message thread. "Regenerate": a new random seed, one undo step.
    void regenerateWithNewSeed();
    // Message thread. Sets the seed as the user typed it, one undo step. Values outside the seed
    // parameter's range are refused.
    [[nodiscard]] bool applySeed(int seed);
    // Message thread.
    bool undo();
    // Message thread.
    bool redo();
    // Message thread.
    [[nodiscard]] bool canUndo() const noexcept { return history.canUndo(); }
    // Message thread.
    [[nodiscard]] bool canRedo() const noexcept { return history.canRedo(); }

    // Message thread. Runs what other threads have asked of the message thread (a restored groove,
    // a regeneration) now instead of at the next timer tick, and frees retired snapshots.
    void runPendingMessageThreadWork();
    // Message thread. For the standalone app while no audio device runs, when prepareToPlay never
    // comes: loads the drum library as prepareToPlay would, so the lanes show the real kits and the
    // exports sound as they will. Does nothing when a library is loaded or none is found.
    void loadLibraryWithoutAudio();
    // Any thread. Whether a device or host has prepared the processor and not released it since.
    [[nodiscard]] bool isPreparedToPlay() const noexcept { return preparedToPlay.load(); }

    // The parameters and the tree their values and the editor's zoom are kept in. Message thread
    // for attachments and listeners; the raw values may be read on any thread.
    [[nodiscard]] juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return apvts; }
    // Any thread, as above.
    [[nodiscard]] const juce::AudioProcessorValueTreeState& getParameterTree() const noexcept { return apvts; }

    // Any thread; the layout the processor is built with, one parameter per row of the parameter
    // table (plugin/ParameterTable.h).
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Any thread. Whether the own transport's Play switch is on.
    [[nodiscard]] bool isOwnTransportPlaying() const noexcept { return playing.load(); }
    // Message thread (the editor, the command line, tests). A muted lane is silent in the kit and
    // still sends its MIDI; the audio thread reads the switch every block.
    void setLaneMuted(garvo::Element element, bool isMuted) noexcept { muted[muteSlot(element)].store(isMuted); }
    // Any thread.
    [[nodiscard]] bool isLaneMuted(garvo::Element element) const noexcept { return muted[muteSlot(element)].load(); }

private:
    static BusesProperties kitOutputBuses();
    using PatternSlot = garvo::SnapshotSlot<garvo::PlaybackPattern>;

    [[nodiscard]] static std::size_t muteSlot(garvo::Element element) noexcept
    {
        return static_cast<std::size_t>(garvo::elementIndex(element));
    }

    // Reached through getParameterTree().
    juce::AudioProcessorValueTreeState apvts;
    // The own transport's Play switch. Written by the message thread (togglePlaying), read by the
    // audio thread.
    std::atomic<bool> playing{false};
    // The lane mutes, by element. Written by the message thread, read by the audio thread.
    std::array<std::atomic<bool>, garvo::kNumElements> muted{};

    // Any thread, the audio thread included: records the change and leaves the regeneration to
    // the message thread, without a lock or a message posted from the audio thread.
    void parameterChanged(const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;
    // Whatever thread constructs the processor: the message thread's first poll for work.
    void startPollingForWork();
    [[nodiscard]] bool isOnMessageThread() const noexcept;
    // Any thread but the audio thread: a host preparing or restoring on a thread of its own gets
    // its pattern (and library) before the call returns, serialised with the message thread.
    void regenerateOnThisThread();
    void buildAndPublishPattern();
    void loadLibraryOnce();
    // Called by setStateInformation once the restored values are in place.
    void afterStateRestored();

    // The kit settings of the "kit" and "kitPitch" parameters, shared by playback and exports.
    float currentDecayScale() const noexcept;
    float currentKitPitch() const noexcept;

    // Audio thread. A view of one output's channels in the host's buffer, when the buffer holds
    // them all.
    [[nodiscard]] std::optional<juce::AudioBuffer<float>> outputView(juce::AudioBuffer<float>& buffer,
                                                                     int bus) const noexcept;
    // Audio thread: the kit plays the block's triggers into the main and the group outputs.
    void renderKit(juce::AudioBuffer<float>& buffer, std::span<const garvo::KitTrigger> triggers) noexcept;
    // Audio thread: the "Output" parameter, smoothed over 20 ms.
    void applyOutputGain(juce::AudioBuffer<float>& buffer) noexcept;
    // prepareToPlay: the gain starts at the parameter's value, without a ramp.
    void resetOutputGain(double rate) noexcept;

    // The raw values of the parameters, looked up once.
    struct ParameterValues
    {
        std::atomic<float>* genre;
        std::atomic<float>* seed;
        std::atomic<float>* density;
        std::atomic<float>* swing;
        std::atomic<float>* looseness;
        std::atomic<float>* bars;
        std::atomic<float>* kitCharacter;
        std::atomic<float>* outGain;
        std::atomic<float>* kitPitch;
        std::atomic<float>* audioOn;
    };
    ParameterValues values{};

    std::atomic<bool> morphActive{false};
    float morphX = 0.5f;
    float morphY = 0.5f;
    std::atomic<bool> patternEnabled{true};
    PatternSlot patternSlot;
    garvo::KitSampler kit;
    garvo::PatternPlayer player{playing, muted};

    // Work other threads left for the message thread.
    std::atomic<bool> regenerationRequested{false};
    // Set by prepareToPlay, cleared by releaseResources: whether audio is running for the editor's notice.
    std::atomic<bool> preparedToPlay{false};
    std::atomic<juce::Thread::ThreadID> messageThreadId{nullptr};

    // Message thread.
    [[nodiscard]] garvo::GrooveState currentGrooveState() const;
    void restoreGrooveState(const garvo::GrooveState& state);
    // Makes the lane's shape hold its current hits, locked and edited, ready for a hand edit.
    garvo::LaneShape& laneForEditing(garvo::Element element);
    // Any thread: what a state restore found, handed to the message thread.
    void restoreGroove(garvo::GrooveShape shape, const garvo::state::PlaybackOptions& options);
    // Message thread: applies a restored groove, if one is waiting.
    void applyRestoredGroove();
    // Any thread: the shape as of the last regeneration, for saving states.
    [[nodiscard]] garvo::GrooveShape grooveShapeForSaving() const;
    // Guards the groove shape, the history and the requested kit folder: the message thread edits
    // them, host threads regenerate from them. Never taken by the audio thread.
    mutable std::recursive_mutex regenerationLock;
    std::mutex libraryLoadLock;
    garvo::GrooveShape grooveShape;
    garvo::GrooveHistory history;
    // Guards the two shapes below, which host threads saving or restoring states share with the
    // message thread (never the audio thread).
    mutable std::mutex grooveExchangeLock;
    garvo::GrooveShape savedGrooveShape;
    std::optional<garvo::GrooveShape> restoredGrooveShape;

    // Message thread. The kit folder the last regeneration asked for; exports use it while no
    // library is loaded.
    juce::String requestedKitFolder;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain{1.0f};
    std::atomic<std::uint32_t> connectedGroupOutputs{~0u};
    std::atomic<bool> groupOutputsSwitch{false};
    std::atomic<bool> loopExports{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GarvoRhythmProcessor)
};
