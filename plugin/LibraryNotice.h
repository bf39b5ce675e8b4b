#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <optional>
#include <utility>

class GarvoRhythmProcessor;

// The red strip under the editor's header that says why the kit is silent: no drum library where
// the search looks, or (in the standalone app) no audio output open. It says "not found" only
// when the search really finds nothing, since that sends the user off to reinstall.
//
// Threads: the message thread only; so is every method below.
class LibraryNotice : public juce::Label
{
public:
    enum class Kind
    {
        none,
        libraryMissing,
        noAudioOutput,
    };

    // What the notice is decided from.
    struct Facts
    {
        bool standalone = false;    // the standalone app, where "Options" picks the audio device
        bool audioRunning = false;  // a device or host has prepared the processor
        bool libraryLoaded = false; // the kit holds at least one kit
        bool libraryFound = false;  // the library search finds a folder
    };
    [[nodiscard]] static Kind kindFor(const Facts& facts) noexcept;
    [[nodiscard]] static juce::String textFor(Kind kind);

    LibraryNotice();

    // Brings the notice up to date with the processor. In the standalone app with no audio device
    // running it first loads the library (once), so the lanes and the exports use the real kits.
    // Cheap while nothing changes: the disk is searched only when the kit or the audio state did.
    void update(GarvoRhythmProcessor& processor);
    [[nodiscard]] Kind getKind() const noexcept { return kind; }

private:
    Kind kind = Kind::none;
    bool loadTried = false;
    // The audio and library state the notice was last decided for.
    std::optional<std::pair<bool, bool>> decidedFor;
};
