// Blocks as a host runs them: a rolling, jumping and stopping transport, every parameter and
// control input moving, MIDI sent in; and the checks on everything that comes out of each one.

#include "Lv2LifecycleFailure.h"
#include "Lv2LifecycleHost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <lv2/atom/util.h>
#include <thread>

namespace garvo::lv2lifecycle
{
namespace
{
constexpr uint8_t kInputMidiChannel = 0;  // MIDI sent in on channel 1 must come out unchanged
constexpr uint8_t kPluginMidiChannel = 9; // the plug-in plays on channel 10 (Log Drum on 11)
} // namespace

// Forges one time:Position object from the host transport in 4/4 using beats = frame / rate × bpm
// / 60. For example, frame 96000 at 48000 Hz and 120 bpm gives 4 beats, so bar 1 and barBeat 0.
// Speed is 1 while rolling and 0 when stopped.
void Lv2Host::writePosition(LV2_Atom_Forge& forge, std::mt19937& random)
{
    const double beats = static_cast<double>(transport.frame) / transport.sampleRate * transport.bpm / 60.0;
    const double bar = std::floor(beats / 4.0);
    // The position is stamped at frame 0, so it applies from the start of the block.
    lv2_atom_forge_frame_time(&forge, 0);
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object(&forge, &frame, 0, uris.timePosition);
    lv2_atom_forge_key(&forge, uris.timeFrame);
    lv2_atom_forge_long(&forge, transport.frame);
    lv2_atom_forge_key(&forge, uris.timeSpeed);
    lv2_atom_forge_float(&forge, transport.rolling ? 1.0f : 0.0f);
    lv2_atom_forge_key(&forge, uris.timeBar);
    lv2_atom_forge_long(&forge, static_cast<int64_t>(bar));
    lv2_atom_forge_key(&forge, uris.timeBarBeat);
    lv2_atom_forge_float(&forge, static_cast<float>(beats - bar * 4.0));
    // The absolute beat is included in only about half the positions, so the plug-in sees
    // positions both with and without it.
    if (random() % 2 == 0)
    {
        lv2_atom_forge_key(&forge, uris.timeBeat);
        lv2_atom_forge_double(&forge, beats);
    }
    lv2_atom_forge_key(&forge, uris.timeBeatUnit);
    lv2_atom_forge_int(&forge, 4);
    lv2_atom_forge_key(&forge, uris.timeBeatsPerBar);
    lv2_atom_forge_float(&forge, 4.0f);
    lv2_atom_forge_key(&forge, uris.timeBeatsPerMinute);
    lv2_atom_forge_float(&forge, static_cast<float>(transport.bpm));
    lv2_atom_forge_pop(&forge, &frame);
}

// Fills atomInputBuffer with one frame-timed sequence for the next block. It holds an optional
// position, then one patch:Set per parameter when automating, then sometimes one to three MIDI
// messages. midiSent returns how many MIDI messages went in, for checkOutput to compare.
void Lv2Host::writeInput(uint32_t frames, std::mt19937& random, int& midiSent)
{
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &urids.mapFeature);
    // The forge writes only into atomInputBuffer and is bounded by kAtomBufferBytes.
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(atomInputBuffer.data()), kAtomBufferBytes);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head(&forge, &sequence, uris.atomFrameTime);

    // A position is always sent after a transport change, and otherwise in about one block in
    // four.
    if (transport.changed || random() % 4 == 0)
        writePosition(forge, random);
    // Cleared here so the next block sends a position again only after another change or by
    // chance.
    transport.changed = false;

    // Every parameter moves in every block, somewhere in its range, sometimes to an end of it.
    for (const auto& parameter : parameters)
    {
        // With automation off the loop ends at its first parameter, so no patch:Set events are
        // written.
        if (!automate)
            break;
        float value = std::uniform_real_distribution<float>(parameter.minimum, parameter.maximum)(random);
        // About one value in sixteen is pinned to the minimum and another one in sixteen to the
        // maximum.
        if (const auto pick = random() % 16; pick == 0)
            value = parameter.minimum;
        else if (pick == 1)
            value = parameter.maximum;
        // Every parameter change is stamped at frame 0, ahead of any MIDI in the block.
        lv2_atom_forge_frame_time(&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object(&forge, &object, 0, uris.patchSet);
        lv2_atom_forge_key(&forge, uris.patchProperty);
        lv2_atom_forge_urid(&forge, parameter.urid);
        lv2_atom_forge_key(&forge, uris.patchValue);
        lv2_atom_forge_float(&forge, value);
        lv2_atom_forge_pop(&forge, &object);
    }

    // Now and then a few notes on channel 1, which the plug-in passes through.
    midiSent = 0;
    if (automate && random() % 4 == 0)
    {
        // One to three event times, each below frames. They are sorted because sequence events
        // must not go backwards in time.
        std::vector<uint32_t> times(1 + random() % 3);
        for (auto& time : times)
            time = static_cast<uint32_t>(random() % frames);
        std::sort(times.begin(), times.end());
        for (const auto time : times)
        {
            // A note-on or note-off on channel 1. The velocity is between 1 and 127, so no note-on
            // carries velocity zero.
            const auto status = static_cast<uint8_t>((random() % 2 == 0 ? 0x90 : 0x80) | kInputMidiChannel);
            const uint8_t message[3]{status, static_cast<uint8_t>(random() % 128),
                                     static_cast<uint8_t>(1 + random() % 127)};
            lv2_atom_forge_frame_time(&forge, time);
            lv2_atom_forge_atom(&forge, sizeof(message), uris.midiEvent);
            lv2_atom_forge_write(&forge, message, sizeof(message));
            ++midiSent;
        }
    }
    lv2_atom_forge_pop(&forge, &sequence);
    // An offset of zero means nothing was written, and one past kAtomBufferBytes means the
    // sequence overran its buffer.
    if (forge.offset == 0 || forge.offset > kAtomBufferBytes)
        fail("the input sequence does not fit its buffer");
}

// Each block chooses a length, may jump or toggle the transport, and sets the control inputs. It
// then writes the input, fills the outputs with NaN, runs the plug-in and checks the output. The
// transport frame advances only while rolling.
void Lv2Host::runBlocks(LilvInstance* instance, int count, std::mt19937& random, CycleCounts& counts)
{
    for (int block = 0; block < count; ++block)
    {
        // A block of any length up to the maximum, often exactly the maximum.
        auto frames = random() % 3 == 0 ? maxBlockLength : 1 + static_cast<uint32_t>(random() % maxBlockLength);
        if (!automate)
            frames = maxBlockLength;
        else if (random() % 40 == 0)
        {
            // Jumps to any frame in the first 20 s; at 48000 Hz that is 0 to 959999.
            transport.frame = static_cast<int64_t>(random() % static_cast<uint32_t>(transport.sampleRate * 20.0));
            transport.changed = true;
        }
        if (automate && random() % 60 == 0)
        {
            // Rolling flips in about one automated block in sixty.
            transport.rolling = !transport.rolling;
            transport.changed = true;
        }
        // The control inputs (enabled, free-wheeling) sit at their defaults most of the time and
        // take any value in their range now and then; the first block after a restore runs with
        // whatever values the state set.
        if (!keepControlValues)
            for (auto& control : controlInputs)
                control.value = automate && random() % 4 == 0
                                    ? std::uniform_real_distribution<float>(control.minimum, control.maximum)(random)
                                    : control.defaultValue;
        // keepControlValues holds for a single block only.
        keepControlValues = false;

        int midiSent = 0;
        writeInput(frames, random, midiSent);
        auto* output = reinterpret_cast<LV2_Atom_Sequence*>(atomOutputBuffer.data());
        // The output header tells the plug-in how much space it may write: the buffer size minus
        // the atom header, typed as a chunk.
        output->atom.type = uris.atomChunk;
        output->atom.size = static_cast<uint32_t>(kAtomBufferBytes - sizeof(LV2_Atom));
        // Samples the plug-in leaves unwritten stay NaN and fail the check below.
        for (auto& buffer : audioBuffers)
            std::fill(buffer.begin(), buffer.end(), std::numeric_limits<float>::quiet_NaN());

        lilv_instance_run(instance, frames);

        // Checked before the frame advances, so events are judged against this block's length.
        checkOutput(frames, midiSent, counts);
        if (transport.rolling)
            transport.frame += frames;
        ++counts.blocks;
    }
}

// Hosts play in real time, and the plug-in may load its drum library on its own thread after it
// has been instantiated. Blocks run here at the pace of the clock, with the parameters as they
// are and the transport rolling, until one of them sounds; returns how long that took.
double Lv2Host::playUntilAudible(LilvInstance* instance, std::mt19937& random, CycleCounts& counts, double limitSeconds)
{
    automate = false;
    transport.rolling = true;
    transport.changed = true;
    const auto start = std::chrono::steady_clock::now();
    const auto audibleBefore = counts.audibleBlocks;
    double played = 0.0;
    while (counts.audibleBlocks == audibleBefore)
    {
        if (played > limitSeconds)
            fail("the plug-in made no sound in " + std::to_string(played) + " s of playing in real time");
        runBlocks(instance, 1, random, counts);
        // Counts audio time played; a 512-frame block at 48000 Hz adds about 10.7 ms.
        played += maxBlockLength / transport.sampleRate;
        // Sleeping until start plus played keeps pace with the clock without accumulating drift
        // from each sleep.
        std::this_thread::sleep_until(start + std::chrono::duration<double>(played));
    }
    // Automation is switched back on before returning to the caller.
    automate = true;
    // Returns elapsed wall-clock time, which can exceed the audio time played.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every audio sample must be finite, and a block counts as audible when its peak exceeds 1e-4. The
// atom output is then walked event by event, checking bounds, timing and type. The number of
// channel-1 MIDI messages that came back must equal the number sent in.
void Lv2Host::checkOutput(uint32_t frames, int midiSent, CycleCounts& counts)
{
    float peak = 0.0f;
    for (std::size_t port = 0; port < audioBuffers.size(); ++port)
        for (uint32_t i = 0; i < frames; ++i)
        {
            if (!std::isfinite(audioBuffers[port][i]))
                fail("audio output " + std::to_string(port) + " sample " + std::to_string(i) + " of a " +
                     std::to_string(frames) + "-sample block is " + std::to_string(audioBuffers[port][i]));
            peak = std::max(peak, std::fabs(audioBuffers[port][i]));
        }
    if (peak > 1e-4f)
        ++counts.audibleBlocks;

    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*>(atomOutputBuffer.data());
    if (sequence->atom.type != uris.atomSequence)
        fail("the atom output is not a sequence (type " + std::to_string(sequence->atom.type) + ")");
    // The claimed size must hold at least the sequence body header and must not exceed the
    // capacity offered before the run.
    if (sequence->atom.size < sizeof(LV2_Atom_Sequence_Body) ||
        sequence->atom.size > kAtomBufferBytes - sizeof(LV2_Atom))
        fail("the atom output sequence claims " + std::to_string(sequence->atom.size) + " bytes");
    // A unit of 0 is accepted alongside frame time.
    if (sequence->body.unit != 0 && sequence->body.unit != uris.atomFrameTime)
        fail("the atom output sequence is not timed in frames");

    const auto* body = reinterpret_cast<const uint8_t*>(&sequence->body);
    const uint32_t end = sequence->atom.size;
    // Offsets are measured from the start of the body, past its header.
    uint32_t offset = sizeof(LV2_Atom_Sequence_Body);
    int64_t lastFrame = 0;
    int midiReturned = 0;
    while (offset < end)
    {
        if (end - offset < sizeof(LV2_Atom_Event))
            fail("an event header runs past the end of the output sequence");
        const auto* event = reinterpret_cast<const LV2_Atom_Event*>(body + offset);
        // The event's payload must fit in what remains of the sequence after its header.
        if (event->body.size > end - offset - sizeof(LV2_Atom_Event))
            fail("an event of " + std::to_string(event->body.size) + " bytes runs past the end of the sequence");
        if (event->time.frames < 0 || event->time.frames >= static_cast<int64_t>(frames))
            fail("an event at frame " + std::to_string(event->time.frames) + " of a " + std::to_string(frames) +
                 "-frame block");
        // Equal times are allowed; only going backwards fails.
        if (event->time.frames < lastFrame)
            fail("events out of time order in the output sequence");
        lastFrame = event->time.frames;

        if (event->body.type == uris.midiEvent)
            checkMidi(reinterpret_cast<const uint8_t*>(event + 1), event->body.size, midiReturned, counts);
        else if (event->body.type == uris.atomObject && event->body.size >= sizeof(LV2_Atom_Object_Body))
            checkObject(*reinterpret_cast<const LV2_Atom_Object*>(&event->body));
        else
        {
            const char* type = urids.unmap(event->body.type);
            fail(std::string("an output event of type ") + (type != nullptr ? type : "(unmapped)"));
        }
        // Advances by the padded event size; a 16-byte event header plus 3 MIDI bytes is 19,
        // padded to 24.
        offset += static_cast<uint32_t>(lv2_atom_pad_size(sizeof(LV2_Atom_Event) + event->body.size));
    }
    if (midiReturned != midiSent)
        fail(std::to_string(midiSent) + " MIDI messages sent in on channel 1 but " + std::to_string(midiReturned) +
             " came out");
}

// State-changed notifications pass. Any other object must be a patch:Set with a URID property
// naming an advertised parameter and a float value inside that parameter's range.
void Lv2Host::checkObject(const LV2_Atom_Object& object)
{
    if (object.body.otype == uris.stateChanged)
        return;
    if (object.body.otype != uris.patchSet)
    {
        const char* type = urids.unmap(object.body.otype);
        fail(std::string("an output object of type ") + (type != nullptr ? type : "(unmapped)"));
    }
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    // Each output pointer stays null when its key is absent from the object.
    lv2_atom_object_get(&object, uris.patchProperty, &property, uris.patchValue, &value, 0);
    if (property == nullptr || property->type != uris.atomUrid || value == nullptr || value->type != uris.atomFloat)
        fail("a patch:Set without a URID property and a float value");
    const auto urid = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
    const auto found = std::find_if(parameters.begin(), parameters.end(),
                                    [urid](const Parameter& parameter) { return parameter.urid == urid; });
    if (found == parameters.end())
        fail(std::string("the plug-in reports a parameter it does not advertise: ") + urids.unmap(urid));
    const auto reported = reinterpret_cast<const LV2_Atom_Float*>(value)->body;
    if (!withinRange(reported, *found))
        fail("the plug-in reports " + found->uri + " = " + std::to_string(reported) + ", outside [" +
             std::to_string(found->minimum) + ", " + std::to_string(found->maximum) + "]");
}

void Lv2Host::checkMidi(const uint8_t* bytes, uint32_t size, int& midiReturned, CycleCounts& counts)
{
    // Only channel voice messages are accepted; system messages and a leading data byte fail.
    if (size == 0 || size > 3 || bytes[0] < 0x80 || bytes[0] >= 0xf0)
        fail("a MIDI event of " + std::to_string(size) + " bytes that is not one channel message");
    const auto kind = bytes[0] & 0xf0;
    // Program change and channel pressure take two bytes; every other channel message takes three.
    const uint32_t expectedSize = kind == 0xc0 || kind == 0xd0 ? 2 : 3;
    if (size != expectedSize)
        fail("a MIDI message with status " + std::to_string(bytes[0]) + " in " + std::to_string(size) + " bytes");
    for (uint32_t i = 1; i < size; ++i)
        if (bytes[i] >= 0x80)
            fail("a MIDI data byte with the high bit set");
    const auto channel = bytes[0] & 0x0f;
    // Messages on the input channel are the ones sent in and passed through, so they are only
    // counted.
    if (channel == kInputMidiChannel)
    {
        ++midiReturned;
        return;
    }
    // Log Drum shares the kick's note, so it travels on the channel after the drums'.
    if ((channel != kPluginMidiChannel && channel != kPluginMidiChannel + 1) || (kind != 0x90 && kind != 0x80))
        fail("the plug-in sends MIDI status " + std::to_string(bytes[0]) +
             "; it plays notes on channels 10 and 11 only");
    // A note-on with velocity zero acts as a note-off, so it is not counted.
    if (kind == 0x90 && bytes[2] > 0)
        ++counts.pluginNoteOns;
}
} // namespace garvo::lv2lifecycle
