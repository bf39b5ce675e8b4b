#pragma once

#include <array>
#include <cstdint>

namespace garvo
{
// Carries every sent note's note-off across blocks, so each note lasts its full length whatever
// the block size, and no note is ever left hanging or sent with zero length.
//
// The caller sends note-ons through noteOn() and finishes each block with endBlock(); the table
// calls `send(sampleOffset, status, note, velocity)` for every MIDI event to add, with offsets
// inside the current block. A note-on of a note that still sounds on the same channel first ends
// the sounding one; a second note-on of the same note on the same sample is merged into the first.
//
// Audio thread only: fixed-size tables, no allocation.
class NoteOffTable
{
public:
    // Sends the note-on at `sampleOffset` of the current block and schedules its note-off
    // `lengthSamples` later (at least one sample). Returns false when it was merged into a note-on
    // of the same note on the same sample.
    template <typename Send>
    bool noteOn(int channel, int note, int velocity, int sampleOffset, int lengthSamples, Send&& send)
    {
        const auto key = keyOf(channel, note);
        const auto now = blockStart + sampleOffset;
        auto& pending = table[key];
        if (pending.sounding)
        {
            if (pending.onAt == now)
                return false;
            sendOff(key, static_cast<int>(std::min(pending.offAt, now) - blockStart), send);
        }
        send(sampleOffset, 0x90 | channel, note & 0x7f, velocity);
        pending = {true, now, now + (lengthSamples < 1 ? 1 : lengthSamples)};
        active[numActive++] = static_cast<std::uint16_t>(key);
        return true;
    }

    // Sends the note-offs that fall due in this block of `numSamples` and moves on to the next one.
    template <typename Send> void endBlock(int numSamples, Send&& send)
    {
        const auto end = blockStart + numSamples;
        for (int k = numActive; --k >= 0;)
        {
            const auto key = active[static_cast<std::size_t>(k)];
            if (table[key].offAt < end)
                sendOff(key, static_cast<int>(table[key].offAt - blockStart), send);
        }
        blockStart = end;
    }

    // Ends every sounding note at `sampleOffset` of the current block (the transport stopped).
    template <typename Send> void releaseAll(int sampleOffset, Send&& send)
    {
        while (numActive > 0)
            sendOff(active[static_cast<std::size_t>(numActive - 1)], sampleOffset, send);
    }

    [[nodiscard]] int soundingNotes() const noexcept { return numActive; }

private:
    static constexpr int kChannels = 16;
    static constexpr int kNotes = 128;

    struct Pending
    {
        bool sounding = false;
        std::int64_t onAt = 0;
        std::int64_t offAt = 0;
    };

    static int keyOf(int channel, int note) noexcept { return (channel & 0x0f) * kNotes + (note & 0x7f); }

    template <typename Send> void sendOff(int key, int sampleOffset, Send&& send)
    {
        send(sampleOffset, 0x80 | (key / kNotes), key % kNotes, 0);
        table[static_cast<std::size_t>(key)].sounding = false;
        for (int k = 0; k < numActive; ++k)
            if (active[static_cast<std::size_t>(k)] == key)
            {
                active[static_cast<std::size_t>(k)] = active[static_cast<std::size_t>(numActive - 1)];
                --numActive;
                break;
            }
    }

    std::array<Pending, kChannels * kNotes> table{};
    std::array<std::uint16_t, kChannels * kNotes> active{};
    int numActive = 0;
    std::int64_t blockStart = 0;
};
} // namespace garvo
