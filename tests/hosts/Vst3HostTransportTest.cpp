// The plug-in plays on the host's beat axis: stopped, playing, cycling, jumping, at every rate, and
// for a host that reports only its sample position.

#include "Vst3HostSession.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
using namespace garvo::vst3host;

// One instance is prepared again at each rate, as hosts do when the device changes.
TEST(Vst3Host, FollowsTheHostTransportCleanlyAtEveryRate)
{
    const auto plugin = loadPlugin();
    ASSERT_NE(plugin, nullptr);
    std::vector<Note> firstRateLoop;

    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE("sample rate " + std::to_string(rate));
        Session session(*plugin, rate);
        const double tolerance = 2.5 * session.beatsPerSample();

        session.stopFor(20);
        EXPECT_EQ(session.noteOns, 0) << "notes while the host is stopped";

        session.transport.ppq = 0.0;
        session.playUntil(2 * kLoopBeats);
        const auto firstPass = session.notesBetween(0.0, kLoopBeats);
        const auto secondPass = session.notesBetween(kLoopBeats, 2 * kLoopBeats);
        ASSERT_FALSE(firstPass.empty()) << "no note while the host plays";
        EXPECT_TRUE(sentTheSameNotes(firstPass, secondPass, kLoopBeats, tolerance)) << "the loop does not repeat";
        EXPECT_TRUE(sentTheSameNotes(secondPass, firstPass, -kLoopBeats, tolerance)) << "the loop does not repeat";
        EXPECT_GT(session.peak, 1.0e-3f) << "silent while the host plays: is the drum library found?";

        // A host cycle over beats 4 to 8, entered at beat 4: every cycle sends what the pass did.
        const auto beforeCycle = session.notes.size();
        session.transport.ppq = 4.0;
        session.transport.looping = true;
        session.transport.loopStart = 4.0;
        session.transport.loopEnd = 8.0;
        session.playUntil(1.0e9, 3);
        session.transport.looping = false;
        const std::vector<Note> cycled(session.notes.begin() + static_cast<long>(beforeCycle), session.notes.end());
        const auto notesPerCycle =
            std::count_if(firstPass.begin(), firstPass.end(), [](const Note& n) { return n.ppq >= 4.0; });
        EXPECT_EQ(static_cast<long>(cycled.size()), 3 * notesPerCycle);
        for (const auto& n : cycled)
            EXPECT_TRUE(n.ppq >= 4.0 - tolerance && n.ppq < 8.0 + tolerance) << "note outside the cycle at " << n.ppq;
        EXPECT_TRUE(sentTheSameNotes(cycled, firstPass, 0.0, tolerance)) << "a cycle sent notes the pass did not";

        // A jump into the middle of a bar, then one to a pre-roll before beat 0.
        const auto beforeJump = session.notes.size();
        session.transport.ppq = 13.37;
        session.playUntil(16.0);
        session.transport.ppq = -1.5;
        session.playUntil(0.0);
        const std::vector<Note> jumped(session.notes.begin() + static_cast<long>(beforeJump), session.notes.end());
        const std::vector<Note> afterJumpExpected = [&]
        {
            std::vector<Note> expected;
            for (const auto& n : secondPass)
                if (n.ppq >= 13.37 + tolerance)
                    expected.push_back(n);
            for (const auto& n : firstPass)
                if (n.ppq >= 6.5 + tolerance)
                    expected.push_back({n.ppq - kLoopBeats, n.note, n.velocity});
            return expected;
        }();
        EXPECT_TRUE(sentTheSameNotes(afterJumpExpected, jumped, 0.0, tolerance)) << "after a jump";

        // Stopped: no new note, and the sound dies away without leaving denormals behind.
        const auto onsBeforeStop = session.noteOns;
        session.stopFor(static_cast<int>(rate * 4.0 / 400.0));
        EXPECT_EQ(session.noteOns, onsBeforeStop);
        EXPECT_EQ(session.noteOnsWhileStopped, 0);

        EXPECT_EQ(session.nonFinite, 0) << "NaN or infinite samples left the plug-in";
        EXPECT_EQ(session.denormals, 0) << "denormal samples left the plug-in";
        EXPECT_EQ(session.offChannel10, 0) << "notes outside MIDI channels 10 and 11";
        EXPECT_EQ(session.noteOns, session.noteOffs) << "every note-on needs its note-off";

        // The pattern sits on the beat axis, whatever the rate.
        if (firstRateLoop.empty())
            firstRateLoop = firstPass;
        else
            EXPECT_TRUE(sentTheSameNotes(firstRateLoop, firstPass, 0.0, tolerance + 2.5 * kTempo / (60.0 * 44100.0)))
                << "the notes move with the sample rate";
    }
}

// Ardour 7 gives VST3 plug-ins the tempo and the sample position but no beat position; the pattern
// must play on the same beats as for a host that reports them.
TEST(Vst3Host, FollowsAHostThatReportsOnlyTheSamplePosition)
{
    const auto plugin = loadPlugin(48000.0);
    ASSERT_NE(plugin, nullptr);

    const auto play = [&](const bool reportsBeat)
    {
        Session session(*plugin, 48000.0);
        session.transport.reportsBeat = reportsBeat;
        session.playUntil(2 * kLoopBeats);
        // A relocation into the middle of a bar: the host moves its sample position there.
        session.transport.ppq = 13.37;
        session.transport.samples = static_cast<std::int64_t>(std::llround(13.37 * 60.0 / kTempo * 48000.0));
        session.playUntil(16.0);
        EXPECT_GT(session.peak, 1.0e-3f);
        return session.notes;
    };
    const auto withBeats = play(true);
    const auto withSamplesOnly = play(false);
    ASSERT_FALSE(withBeats.empty());
    const double tolerance = 2.5 * kTempo / (60.0 * 48000.0);
    EXPECT_EQ(withSamplesOnly.size(), withBeats.size());
    EXPECT_TRUE(sentTheSameNotes(withBeats, withSamplesOnly, 0.0, tolerance));
    EXPECT_TRUE(sentTheSameNotes(withSamplesOnly, withBeats, 0.0, tolerance));
}
} // namespace
