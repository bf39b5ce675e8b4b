// What the VST3 host tests share: the built bundle loaded through JUCE's own VST3 hosting, and a
// session that plays a prepared instance block by block on a transport it drives, keeping every
// note the plug-in sends and what its audio was like.
//
// Everything here runs on the test's main thread, which is the message thread and also plays the
// audio, as a host's would one after the other.

#pragma once

#include <cstdint>
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <vector>

namespace garvo::vst3host
{
inline constexpr int kMaxBlock = 1024;
inline constexpr double kTempo = 150.0;
inline constexpr double kLoopBeats = 8.0; // the default pattern: two bars of four beats

// The only plug-in in the bundle GARVO_VST3_PLUGIN names, or null and why not.
std::unique_ptr<juce::PluginDescription> describePlugin(juce::String& error);
// An instance of it at `rate`, or null after a test failure that says why.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin(double rate = 44100.0);

// A note-on the plug-in sent, placed on the host's beat axis.
struct Note
{
    double ppq;
    int note;
    int velocity;
};

// The host's transport, as the plug-in sees it through the play head.
class HostTransport final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(playing);
        info.setBpm(bpm);
        if (reportsBeat)
            info.setPpqPosition(ppq);
        info.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
        info.setTimeInSamples(samples);
        info.setTimeInSeconds(static_cast<double>(samples) / rate);
        info.setIsLooping(looping);
        if (looping)
            info.setLoopPoints(juce::AudioPlayHead::LoopPoints{loopStart, loopEnd});
        return info;
    }

    double rate = 44100.0;
    bool reportsBeat = true; // false: only the sample position and the tempo, as Ardour 7 reports
    bool playing = false;
    double bpm = kTempo;
    double ppq = 0.0;
    std::int64_t samples = 0;
    bool looping = false;
    double loopStart = 0.0;
    double loopEnd = 0.0;
};

// Runs one prepared plug-in block by block and keeps what came out of it.
class Session
{
public:
    Session(juce::AudioPluginInstance& pluginToRun, double sampleRate);
    ~Session();

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    [[nodiscard]] double beatsPerSample() const { return transport.bpm / (60.0 * transport.rate); }

    void process(int numSamples);

    // Plays until the transport reaches `endPpq`; a looping transport jumps back at its loop end
    // in the middle of a block, as hosts that cut blocks at the loop boundary do.
    void playUntil(double endPpq, int maxLoopCycles = 0);

    void stopFor(int blocks);

    // Notes sent with the transport between two positions.
    [[nodiscard]] std::vector<Note> notesBetween(double from, double to) const;

    juce::AudioPluginInstance& plugin;
    HostTransport transport;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::size_t nextBlock = 0;

    std::vector<Note> notes;
    int noteOns = 0;
    int noteOffs = 0;
    int noteOnsWhileStopped = 0;
    int offChannel10 = 0;
    long nonFinite = 0;
    long denormals = 0;
    float peak = 0.0f;
    std::vector<double> channelEnergy; // the sum of squares of every output channel
};

// Every note of `expected`, moved by `shift` beats, was also sent in `actual`, at the same beat
// within a couple of samples, with the same note number and velocity.
[[nodiscard]] ::testing::AssertionResult
sentTheSameNotes(const std::vector<Note>& expected, const std::vector<Note>& actual, double shift, double tolerance);
} // namespace garvo::vst3host
