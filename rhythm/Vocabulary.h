#pragma once

#include <juce_core/juce_core.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace garvo
{
// The order is fixed: element values index mute flags, variations, user samples and note tables.
enum class Element : int
{
    Kick = 0,
    Snare,
    Clap,
    Rim,
    Closed_Hat,
    Open_Hat,
    Low_Tom,
    Mid_Tom,
    High_Tom,
    Shaker,
    Conga,
    Cowbell,
    Tambourine,
    Timbale,
    Cuica,
    Crash,
    Ride,
    Log_Drum,
    Perc_1,
    Perc_2
};

inline constexpr int kNumElements = 20;
inline constexpr int kStepsPerBar = 16;

struct Hit
{
    int step = 0;
    int bar = 0;
    int velocity = 100;
    double offsetMs = 0.0;
    int note = 36;
    bool choked = false;
    int flamIndex = 0;

    bool operator==(const Hit&) const = default;
};

struct Pattern
{
    double tempo = 120.0;
    int bars = 1;
    std::string genre;
    int seed = 0;
    std::map<Element, std::vector<Hit>> hits;

    bool operator==(const Pattern&) const = default;
};

const char* elementName(Element element) noexcept;
juce::String elementDisplayName(Element element);
int midiNoteFor(Element element) noexcept;
bool isTunedElement(Element element) noexcept;
// Accepts the element name ("Closed_Hat") or its display name ("Closed Hat"), in any case.
std::optional<Element> elementFromName(const juce::String& name);

// Log Drum hits share the kick's General MIDI note 36, so they travel on the channel after the
// one the other drums use (live: channel 11 after 10; in a MIDI file: 2 after 1), at their own
// tuned note; every other element keeps the drums' channel.
constexpr int midiChannelOffsetFor(Element element) noexcept
{
    return element == Element::Log_Drum ? 1 : 0;
}
// The element an incoming note on the drum channel plays: the one with that General MIDI note,
// Log Drum aside (it is played on its own channel); nothing for a note no element uses.
std::optional<Element> elementForDrumNote(int note) noexcept;

constexpr Element elementFromIndex(int index) noexcept
{
    return static_cast<Element>(index);
}
constexpr int elementIndex(Element element) noexcept
{
    return static_cast<int>(element);
}

// Where a hit sits in time is its place on the step grid plus its offset. Every clock that
// places hits (playback beats, MIDI ticks, rendered samples) takes the two parts from the
// functions below and scales each to its own unit, so the clocks cannot disagree on the rule;
// each keeps its own rounding of the sum.

// The hit's grid position in steps from the start of the pattern. Any thread.
// 64-bit so that no bar number can overflow it.
constexpr long long hitGridStep(const Hit& hit) noexcept
{
    return static_cast<long long>(hit.bar) * kStepsPerBar + hit.step;
}

// The hit's offset converted at the given tempo into a unit of which `unitsPerBeat` make one
// quarter-note beat (1 for beats, a MIDI file's ticks per quarter for ticks). Any thread.
constexpr double hitOffsetIn(const Hit& hit, double tempo, double unitsPerBeat) noexcept
{
    return hit.offsetMs * tempo * unitsPerBeat / 60000.0;
}

// The hit's offset in seconds, for clocks that count time rather than beats: at any tempo this
// is the same moment as hitOffsetIn(hit, tempo, 1.0) beats at that tempo. Any thread.
constexpr double hitOffsetSeconds(const Hit& hit) noexcept
{
    return hit.offsetMs / 1000.0;
}

// The one rule for where a hit sits in time: its grid position plus its offset converted at
// the given tempo, in quarter-note beats from the start of the pattern. Any thread.
constexpr double hitBeat(const Hit& hit, double tempo) noexcept
{
    return static_cast<double>(hitGridStep(hit)) / 4.0 + hitOffsetIn(hit, tempo, 1.0);
}
} // namespace garvo
