/*
 * Implements the bounce command, which plays a pattern through the real processor on its own
 * transport and optionally writes the audio and the processor's MIDI output to files. runBounce
 * parses the shared pattern options, hands the leftover arguments to readBounceOptions, checks for
 * a drum library only when audio will be written, then calls runBounceWith. That function
 * configures the processor before prepareToPlay, publishes a pattern file only after preparing,
 * starts playback, and then loops over blocks. In each block it feeds the due incoming MIDI,
 * records the MIDI left in the buffer with absolute sample times, and streams the audio to a
 * WavSink that writes to a temporary file.
 */
#include "cli/CommandOptions.h"
#include "cli/Commands.h"
#include "cli/KitCharacterOption.h"
#include "cli/LibraryChoice.h"
#include "cli/PatternOptions.h"
#include "cli/ProcessorPattern.h"
#include "export/ExportActions.h"
#include "export/MidiFileWriter.h"
#include "plugin/ParameterIds.h"
#include "plugin/ParameterTable.h"
#include "plugin/PluginProcessor.h"

#include <cmath>
#include <iostream>
#include <juce_audio_formats/juce_audio_formats.h>
#include <optional>
#include <vector>

namespace garvo::cli
{
namespace
{
// The usage text after the kit characters' line.
constexpr const char* kBounceUsageAfterCharacters =
    "         [--pitch SEMITONES] [--gain DB] [--mute ELEMENT]... [--rate HZ] [--block N]\n"
    "         [--seconds S] [--wav-out FILE] [--midi-out FILE] [--midi-in FILE] [--pattern-off]\n"
    "Plays the pattern through the real processor, block by block, on its own transport.\n"
    "  --midi-in FILE   a Standard MIDI File played into the processor as a host would: notes on\n"
    "                   channel 10 play their drum, channel 11 the log drum\n"
    "  --pattern-off    the generated pattern stays silent (the kit plays --midi-in alone)\n"
    "  --allow-silent   without a drum library, write the silent audio instead of failing\n";

// The usage text; the kit characters are named from their table.
void printUsage(std::ostream& out)
{
    // The kit character names come from their table, so the usage line lists whatever characters
    // that table holds.
    out << "usage: garvo-rhythm bounce [pattern options | --pattern FILE] [--kit-character "
        << kitCharacterNameList("|", "|") << "]\n"
        << kBounceUsageAfterCharacters;
}

// Defaults used when an option is absent: 44.1 kHz, 512-sample blocks, 4 seconds, kit character 0,
// no pitch or gain change. An empty File means that output is not written.
struct BounceOptions
{
    // Stored as the integer value of the character that kitCharacterFromArgument returned, and
    // later set as a plain parameter value.
    int kitCharacter = 0;
    float pitch = 0.0f;
    float gainDb = 0.0f;
    // Filled by repeated --mute options; a duplicate element just mutes the same lane again.
    std::vector<Element> mutes;
    double rate = 44100.0;
    int blockSize = 512;
    double seconds = 4.0;
    juce::File wavOut;
    juce::File midiOut;
    // Incoming MIDI with its time in seconds from the start.
    std::vector<std::pair<double, juce::MidiMessage>> midiIn;
    bool patternOff = false;
    bool allowSilent = false;
};

// Every event of every track of a Standard MIDI File, by its time in seconds.
std::optional<std::vector<std::pair<double, juce::MidiMessage>>> readMidiIn(const juce::File& file)
{
    juce::FileInputStream stream(file);
    juce::MidiFile midiFile;
    // A negative time format is SMPTE timing in a Standard MIDI File, so only ticks-per-quarter
    // files are accepted. The tempo map then lets the tick timestamps be converted to seconds.
    if (!stream.openedOk() || !midiFile.readFrom(stream, true) || midiFile.getTimeFormat() <= 0)
        return std::nullopt;
    midiFile.convertTimestampTicksToSeconds();
    std::vector<std::pair<double, juce::MidiMessage>> events;
    // All tracks are merged into one list. Meta events are dropped, and so is any event whose
    // converted time is not finite.
    for (int track = 0; track < midiFile.getNumTracks(); ++track)
        for (const auto* event : *midiFile.getTrack(track))
            if (!event->message.isMetaEvent() && std::isfinite(event->message.getTimeStamp()))
                events.emplace_back(event->message.getTimeStamp(), event->message);
    // The sort is stable, so events at the same time keep their order: track by track, and file
    // order within each track.
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return events;
}

// A MIDI message the processor left in its buffer, with its sample position counted from the start
// of the bounce.
struct TimedMidi
{
    juce::int64 sample;
    juce::MidiMessage message;
};

// Returns kExitUsage so a caller can return it directly; readBounceOptions ignores the value and
// returns false instead.
int usageError(const juce::String& message)
{
    std::cerr << "garvo-rhythm bounce: " << message << "\n";
    printUsage(std::cerr);
    return kExitUsage;
}

// Both bounds are inclusive. On failure it prints only the range message, without the usage text.
std::optional<double> readNumber(const juce::String& option, const juce::String& text, double low, double high)
{
    const auto value = parseReal(text.toStdString());
    if (!value || *value < low || *value > high)
    {
        std::cerr << "garvo-rhythm bounce: " << option << " must be a number from " << low << " to " << high
                  << " (got '" << text << "')\n";
        return std::nullopt;
    }
    return value;
}

// Reads the bounce's own options; returns false after printing a usage error.
bool readBounceOptions(const juce::StringArray& args, BounceOptions& options)
{
    // The two flags take no value, and every other option consumes the next argument as its value.
    // A stray word before the last argument is therefore read as an option and rejected as unknown
    // further down.
    for (int index = 0; index < args.size(); ++index)
    {
        const auto& option = args[index];
        if (option == "--pattern-off" || option == "--allow-silent")
        {
            (option == "--pattern-off" ? options.patternOff : options.allowSilent) = true;
            continue;
        }
        // This catches a value-taking option at the end of the list, or a lone stray word at the
        // end.
        if (index + 1 >= args.size())
        {
            usageError(option.startsWith("--") ? option + " needs a value" : "unexpected argument '" + option + "'");
            return false;
        }
        const auto value = args[++index];
        if (option == "--kit-character")
        {
            const auto character = kitCharacterFromArgument(value);
            if (!character)
            {
                usageError("--kit-character must be " + kitCharacterNameList() + " (got '" + value + "')");
                return false;
            }
            options.kitCharacter = static_cast<int>(*character);
        }
        else if (option == "--mute")
        {
            const auto element = elementFromName(value);
            if (!element)
            {
                usageError("unknown element '" + value + "'");
                return false;
            }
            options.mutes.push_back(*element);
        }
        else if (option == "--wav-out")
            options.wavOut = fileFromArgument(value);
        else if (option == "--midi-in")
        {
            const auto file = fileFromArgument(value);
            // The file is read and parsed while the options are read. A later --midi-in replaces
            // the events of an earlier one.
            auto events = readMidiIn(file);
            if (!events)
            {
                usageError("--midi-in " + value + ": not a readable Standard MIDI File");
                return false;
            }
            options.midiIn = std::move(*events);
        }
        else if (option == "--midi-out")
            options.midiOut = fileFromArgument(value);
        else if (option == "--pitch" || option == "--gain")
        {
            // The ranges of the processor parameters the two options set.
            const auto& parameter =
                option == "--pitch" ? parameters::row(paramId::kitPitch) : parameters::row(paramId::outGain);
            // The limits come from the parameter table, so the command accepts exactly the range
            // the processor parameter has.
            const auto number = readNumber(option, value, parameter.minimum, parameter.maximum);
            if (!number)
                return false;
            (option == "--pitch" ? options.pitch : options.gainDb) = static_cast<float>(*number);
        }
        else if (option == "--rate")
        {
            const auto number = readNumber(option, value, 8000.0, 384000.0);
            if (!number)
                return false;
            options.rate = *number;
        }
        else if (option == "--block")
        {
            const auto number = parseInteger(value.toStdString());
            if (!number || *number < 1 || *number > 65536)
            {
                usageError("--block must be a whole number from 1 to 65536 (got '" + value + "')");
                return false;
            }
            options.blockSize = *number;
        }
        else if (option == "--seconds")
        {
            // For example, 4 seconds at 44100 Hz bounces ceil(4 × 44100) = 176400 samples.
            const auto number = readNumber(option, value, 0.001, 3600.0);
            if (!number)
                return false;
            options.seconds = *number;
        }
        else
        {
            usageError("unknown option '" + option + "'");
            return false;
        }
    }
    return true;
}

// Generation parameters go in first. Morph, groove shape and mutes follow, because the genre
// parameter they include would end a morph set earlier.
void configure(GarvoRhythmProcessor& processor, const PatternOptions& pattern, const BounceOptions& options)
{
    processor.setGenerationParameters(processorSettingsFor(pattern));
    processor.setPlainParameterValue(paramId::kitCharacter, static_cast<float>(options.kitCharacter));
    processor.setPlainParameterValue(paramId::kitPitch, options.pitch);
    processor.setPlainParameterValue(paramId::outGain, options.gainDb);
    // The genre parameter ends morph mode, so the pad position comes after it.
    if (pattern.morph.active)
        processor.setMorphPosition(pattern.morph.x, pattern.morph.y);
    applyGrooveShape(processor, pattern);
    for (const auto element : options.mutes)
        processor.setLaneMuted(element, true);
}

// Example conversion: sample 22050 at 44100 Hz and tempo 120 is 0.5 s, which is 1 beat, so it
// lands at kTicksPerQuarter ticks. Returns an empty vector if the file cannot be written to
// memory.
std::vector<unsigned char> midiFileBytes(const std::vector<TimedMidi>& events, double rate, double tempo)
{
    // Sample times become ticks at the pattern's tempo, the clock the own transport ran on.
    juce::MidiMessageSequence sequence;
    auto tempoEvent = juce::MidiMessage::tempoMetaEvent(static_cast<int>(microsecondsPerQuarter(tempo)));
    tempoEvent.setTimeStamp(0.0);
    sequence.addEvent(tempoEvent);
    for (const auto& [sample, message] : events)
    {
        auto timed = message;
        timed.setTimeStamp(std::round(static_cast<double>(sample) / rate * tempo / 60.0 * kTicksPerQuarter));
        sequence.addEvent(timed);
    }
    // Links each note-on to its note-off within the single track before the file is written as
    // format 0.
    sequence.updateMatchedPairs();
    juce::MidiFile file;
    file.setTicksPerQuarterNote(kTicksPerQuarter);
    file.addTrack(sequence);
    juce::MemoryOutputStream stream;
    if (!file.writeTo(stream, 0))
        return {};
    const auto* bytes = static_cast<const unsigned char*>(stream.getData());
    return {bytes, bytes + stream.getDataSize()};
}

// Streams the rendered blocks into a temporary file beside the target, renamed over it at the end.
class WavSink
{
public:
    // An empty target leaves both writer and error empty, so isWanted is false and finish
    // succeeds. If the writer is created it takes ownership of the stream, which is why the stream
    // is released; otherwise the unique_ptr deletes it.
    WavSink(const juce::File& target, double rate) : temporary(target)
    {
        if (target == juce::File())
            return;
        auto stream = std::make_unique<juce::FileOutputStream>(temporary.getFile());
        if (!stream->openedOk())
        {
            error = stream->getStatus().getErrorMessage();
            return;
        }
        juce::WavAudioFormat format;
        // Stereo 24-bit output at the bounce rate.
        writer.reset(format.createWriterFor(stream.get(), rate, juce::AudioChannelSet::stereo(), 24, {}, 0));
        if (writer != nullptr)
            stream.release();
        else
            error = "the WAV writer could not be created";
    }

    bool isWanted() const { return writer != nullptr; }
    const juce::String& failure() const { return error; }

    // A failed write records an error but writing continues. The error then stops finish from
    // replacing the target.
    void write(const juce::AudioBuffer<float>& block)
    {
        if (writer != nullptr && !writer->writeFromAudioSampleBuffer(block, 0, block.getNumSamples()))
            error = "writing failed";
    }

    // Resetting the writer closes the temporary file before the rename. The target is overwritten
    // only if no open, write or flush error occurred.
    bool finish()
    {
        if (writer == nullptr)
            return error.isEmpty();
        const auto flushed = writer->flush();
        writer.reset();
        if (!flushed && error.isEmpty())
            error = "writing failed";
        return error.isEmpty() && temporary.overwriteTargetFileWithTemporary();
    }

private:
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::String error;
};

int runBounceWith(const PatternOptions& pattern, const BounceOptions& options)
{
    GarvoRhythmProcessor processor;
    // No inputs and two outputs at the requested rate and block size, set before preparing so the
    // processor is prepared with this layout.
    processor.setPlayConfigDetails(0, 2, options.rate, options.blockSize);
    configure(processor, pattern, options);
    processor.prepareToPlay(options.rate, options.blockSize);
    // Preparing regenerates (and selects the kit), so a file's pattern takes over only now.
    publishPatternFile(processor, pattern);
    processor.togglePlaying();
    processor.setPatternEnabled(!options.patternOff);

    WavSink wav(options.wavOut, options.rate);
    // Fails before rendering when a WAV was asked for but its file or writer could not be opened.
    if (options.wavOut != juce::File() && !wav.isWanted())
    {
        std::cerr << "garvo-rhythm bounce: could not write " << options.wavOut.getFullPathName() << ": "
                  << wav.failure() << "\n";
        return kExitFailure;
    }

    const auto totalSamples = static_cast<juce::int64>(std::ceil(options.seconds * options.rate));
    juce::AudioBuffer<float> buffer(2, options.blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize(64 * 1024);
    std::vector<TimedMidi> events;
    std::size_t nextIn = 0;
    for (juce::int64 start = 0; start < totalSamples; start += options.blockSize)
    {
        // Only the last block is shorter. With 176400 samples and 512-sample blocks that is 344
        // full blocks and a final one of 272.
        const auto length = static_cast<int>(std::min<juce::int64>(options.blockSize, totalSamples - start));
        // Resizing to the shorter last block avoids reallocating, and existing content is not
        // kept.
        buffer.setSize(2, length, false, false, true);
        midi.clear();
        // The incoming MIDI due in this block, at its sample, as a host hands it over.
        for (; nextIn < options.midiIn.size(); ++nextIn)
        {
            // Event times are rounded to the nearest sample. Anything due before this block's
            // start is clamped to position 0.
            const auto at = static_cast<juce::int64>(std::llround(options.midiIn[nextIn].first * options.rate));
            if (at >= start + length)
                break;
            midi.addEvent(options.midiIn[nextIn].second, static_cast<int>(std::max<juce::int64>(0, at - start)));
        }
        processor.processBlock(buffer, midi);
        // After processBlock the buffer holds the processor's outgoing MIDI, so each message is
        // stored at its absolute sample.
        for (const auto metadata : midi)
            events.push_back({start + metadata.samplePosition, metadata.getMessage()});
        wav.write(buffer);
    }

    // A WAV failure and a MIDI failure are each reported, and the summary line is still printed.
    // The note count halves the event count, assuming one on and one off per note.
    int status = kExitOk;
    if (!wav.finish())
    {
        std::cerr << "garvo-rhythm bounce: could not write " << options.wavOut.getFullPathName() << ": "
                  << wav.failure() << "\n";
        status = kExitFailure;
    }
    if (options.midiOut != juce::File())
    {
        // The tempo used for the tick conversion is the one of the pattern current at the end of
        // the bounce.
        const auto tempo = processor.getCurrentPatternCopy().tempo;
        if (const auto failure = writeFileAtomically(options.midiOut, midiFileBytes(events, options.rate, tempo)))
        {
            std::cerr << "garvo-rhythm bounce: could not write " << failure->file.getFullPathName() << ": "
                      << failure->reason << "\n";
            status = kExitFailure;
        }
    }
    std::cout << "bounced " << totalSamples << " samples at " << options.rate << " Hz, " << events.size() / 2
              << " notes\n";
    return status;
}
} // namespace

// --help anywhere in the arguments prints the bounce usage and the pattern options' help, and
// nothing is run.
int runBounce(const juce::StringArray& args)
{
    if (args.contains("--help"))
    {
        printUsage(std::cout);
        std::cout << patternOptionsHelp(PatternSource::generatedOrFile);
        return kExitOk;
    }
    const auto parsed = parsePatternOptions(args, "bounce", std::cerr, PatternSource::generatedOrFile);
    if (!parsed)
        return kExitUsage;
    BounceOptions options;
    if (!readBounceOptions(parsed->remaining, options))
        return kExitUsage;
    // The processor finds the library itself, the way the app does; it is only looked for here to
    // refuse writing audio that would be silent for want of one.
    if (options.wavOut != juce::File() && !libraryForAudio("bounce", {}, options.allowSilent))
        return kExitFailure;
    return runBounceWith(parsed->options, options);
}
} // namespace garvo::cli
