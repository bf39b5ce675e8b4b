/*
 * Runs the midi, wav and kit export commands, which differ only in the options they accept and in
 * what they write. Each command's CommandShape drives both its help text and which options
 * RequestParser's kindOf recognises. runExport handles --help, parses the pattern options and then
 * the command's own options into an ExportRequest, rebuilds the pattern, and hands both to the
 * command's body. Bodies that make audio first settle on a drum library through soundFor. Every
 * write then goes through writeOneFile or exportKitInto, and reportFailures turns their failures
 * into messages and an exit status.
 */
#include "cli/CommandOptions.h"
#include "cli/Commands.h"
#include "cli/KitCharacterOption.h"
#include "cli/LibraryChoice.h"
#include "cli/PatternOptions.h"
#include "export/ExportActions.h"
#include "export/KitSnapshot.h"
#include "export/MidiFileWriter.h"
#include "export/OfflineRenderer.h"
#include "kit/DrumLibrary.h"
#include "kit/KitSampler.h"
#include "kit/UserSample.h"
#include "rhythm/GenreDNA.h"

#include <cmath>
#include <iostream>
#include <optional>
#include <set>
#include <string>

namespace garvo::cli
{
namespace
{
// What each command accepts beyond the pattern options.
struct CommandShape
{
    // The command word, used in the usage line and as the prefix of every error message.
    const char* name;
    const char* synopsis;
    // Whether --lane is recognised; together with takesSound it decides whether the help prints an
    // options section at all.
    bool takesLane;
    bool takesSound;
    // The placeholder printed after --out in the help, padded to 12 columns so its meaning lines
    // up with the other options.
    const char* outArgument;
    const char* outMeaning;
};

// midi takes no sound options, so --kit-character, --loop and the others are reported as unknown
// options.
constexpr CommandShape kMidiShape{.name = "midi",
                                  .synopsis = "[pattern options] [--lane ELEMENT] --out FILE",
                                  .takesLane = true,
                                  .takesSound = false,
                                  .outArgument = "FILE",
                                  .outMeaning = "the MIDI file to write"};
// wav takes both kinds: --lane renders only that element, and the sound options shape the render.
constexpr CommandShape kWavShape{.name = "wav",
                                 .synopsis = "[pattern options] [--lane ELEMENT] [sound options] --out FILE",
                                 .takesLane = true,
                                 .takesSound = true,
                                 .outArgument = "FILE",
                                 .outMeaning = "the WAV file to write"};
// kit has no --lane because it writes every lane itself, so --lane is an unknown option here.
constexpr CommandShape kKitShape{.name = "kit",
                                 .synopsis = "[pattern options] [sound options] --out DIR",
                                 .takesLane = false,
                                 .takesSound = true,
                                 .outArgument = "DIR",
                                 .outMeaning = "the folder to write MIX.wav, pattern.mid and one WAV per lane into"};

// Everything read from the command line, filled by RequestParser::parse and then only read by the
// command bodies.
struct ExportRequest
{
    PatternOptions pattern;
    // Empty means the whole kit.
    std::optional<Element> lane;
    KitSnapshot sound;  // everything but the library and the kit folder
    juce::File library; // empty: search for it as the app does
    juce::File out;
    // Set to loop only by --loop.
    RenderMode mode = RenderMode::oneShot;
    bool allowSilent = false;
};

void printHelp(const CommandShape& shape, std::ostream& out)
{
    // The pattern options' help comes from the shared parser, so it matches what
    // parsePatternOptions accepts for these commands.
    out << "usage: garvo-rhythm " << shape.name << " " << shape.synopsis << "\n\npattern options:\n"
        << patternOptionsHelp(PatternSource::generatedOrFile);
    if (shape.takesLane || shape.takesSound)
        out << "\noptions:\n";
    if (shape.takesLane)
        out << "  --lane ELEMENT    only this lane (\"Closed_Hat\" or \"Closed Hat\", any case)\n";
    if (shape.takesSound)
        out << "  --kit-character C " << kitCharacterNameList() << " (or 0 to " << kKitCharacters.size() - 1
            << "; default " << kKitCharacters.front().name
            << ")\n"
               "  --pitch SEMITONES kit pitch, -"
            << static_cast<int>(kMaxKitPitchSemitones) << " to " << static_cast<int>(kMaxKitPitchSemitones)
            << " (default 0)\n"
               "  --variation ELEMENT=N   sample variation 0 to 4 of an element (repeatable)\n"
               "  --sample ELEMENT=FILE   the element plays this audio file instead (repeatable)\n"
               "  --library DIR     the drum library to use instead of searching for it\n"
               "  --loop            exactly one loop long, what rings past the end heard at the start,\n"
               "                    with tempo and loop points for DAWs and samplers\n"
               "  --allow-silent    without a drum library, write silent audio instead of failing\n";
    // "--out " plus 12 padded characters is 18 columns, the same as "--lane ELEMENT    ", so the
    // meanings line up.
    out << "  --out " << juce::String(shape.outArgument).paddedRight(' ', 12) << shape.outMeaning << "\n";
}

// Reads a command's arguments in two passes: the shared pattern parser takes its options first,
// then readCommandOptions walks what is left using this command's kindOf and apply. Each read
// method prints its own usage error through fail and returns false, which stops the walk.
class RequestParser
{
public:
    explicit RequestParser(const CommandShape& commandShape) : shape(commandShape) {}

    std::optional<ExportRequest> parse(const juce::StringArray& args)
    {
        // What the pattern parser did not consume is kept in remaining and read in the second
        // pass.
        auto parsedPattern = parsePatternOptions(args, shape.name, std::cerr, PatternSource::generatedOrFile);
        if (!parsedPattern)
            return std::nullopt;
        ExportRequest request;
        request.pattern = parsedPattern->options;

        const auto kindOf = [this](const juce::String& option)
        {
            // Flags are known only for commands that take sound options, so "midi --loop" is an
            // unknown option.
            if (shape.takesSound && (option == "--loop" || option == "--allow-silent"))
                return OptionKind::flag;
            const bool known =
                (shape.takesLane && option == "--lane") ||
                (shape.takesSound && (option == "--kit-character" || option == "--pitch" || option == "--variation" ||
                                      option == "--sample" || option == "--library"));
            return known ? OptionKind::withValue : OptionKind::unknown;
        };
        // apply is only called for options kindOf marked known, so the final else can only be
        // --library.
        const auto apply = [this, &request](const juce::String& option, const juce::String& value)
        {
            if (option == "--loop")
                request.mode = RenderMode::loop;
            else if (option == "--allow-silent")
                request.allowSilent = true;
            else if (option == "--lane")
                return readElement(value, request.lane);
            else if (option == "--kit-character")
                return readCharacter(value, request.sound.decayScale);
            else if (option == "--pitch")
                return readPitch(value, request.sound.pitchSemitones);
            else if (option == "--variation")
                return readVariation(value, request.sound);
            else if (option == "--sample")
                return readSample(value, request.sound);
            else
                return readLibrary(value, request.library);
            // Reached only by the two flags, which cannot fail.
            return true;
        };
        if (!readCommandOptions(parsedPattern->remaining, shape.name, kindOf, apply, request.out))
            return std::nullopt;
        return request;
    }

private:
    // Returns nullopt so it can end methods returning an optional; the bool methods ignore the
    // result and return false themselves.
    std::nullopt_t fail(const std::string& message) const
    {
        printUsageError(shape.name, message);
        return std::nullopt;
    }

    bool readElement(const juce::String& value, std::optional<Element>& element) const
    {
        // On a bad name element is left empty, but the false return ends parsing, so that empty
        // value is never used.
        element = elementFromName(value);
        if (element)
            return true;
        fail("unknown element '" + value.toStdString() + "'; the elements are:");
        // The error lists every element by index so the user sees which names are accepted.
        for (int index = 0; index < kNumElements; ++index)
            std::cerr << "  " << elementName(elementFromIndex(index)) << "\n";
        return false;
    }

    bool readCharacter(const juce::String& value, float& decayScale) const
    {
        if (const auto character = kitCharacterFromArgument(value))
        {
            // Only the character's decay scale goes into the snapshot; the chosen index itself is
            // not kept.
            decayScale = kKitCharacters[*character].decayScale;
            return true;
        }
        fail("--kit-character must be " + kitCharacterNameList().toStdString() + " (got '" + value.toStdString() +
             "')");
        return false;
    }

    bool readPitch(const juce::String& value, float& pitch) const
    {
        const auto parsed = parseReal(value.toStdString());
        // The test uses the absolute value, so a number beyond kMaxKitPitchSemitones in either
        // direction fails, as does text that is not a number.
        if (!parsed || std::abs(*parsed) > kMaxKitPitchSemitones)
        {
            // The limit is shown as a whole number, dropping any fraction.
            const auto limit = std::to_string(static_cast<int>(kMaxKitPitchSemitones));
            fail("--pitch must be a number from -" + limit + " to " + limit + " (got '" + value.toStdString() + "')");
            return false;
        }
        pitch = static_cast<float>(*parsed);
        return true;
    }

    // ELEMENT=VALUE, split at the first '=' (a file name may contain more of them).
    std::optional<std::pair<Element, juce::String>> readAssignment(const char* option, const juce::String& value,
                                                                   const char* valueName) const
    {
        // indexOfChar gives -1 for no '=', so "equals <= 0" refuses both "Kick" and "=3"; the
        // second test refuses an empty value as in "Kick=".
        const int equals = value.indexOfChar('=');
        if (equals <= 0 || equals == value.length() - 1)
        {
            fail(std::string(option) + " needs ELEMENT=" + valueName + " (got '" + value.toStdString() + "')");
            return std::nullopt;
        }
        std::optional<Element> element;
        if (!readElement(value.substring(0, equals), element))
            return std::nullopt;
        // The value is everything after the first '=', so "Kick=a=b.wav" gives element Kick and
        // file "a=b.wav".
        return std::pair{*element, value.substring(equals + 1)};
    }

    bool readVariation(const juce::String& value, KitSnapshot& sound) const
    {
        const auto assignment = readAssignment("--variation", value, "N");
        if (!assignment)
            return false;
        const auto index = parseInteger(assignment->second.toStdString());
        if (!index || *index < 0 || *index >= kNumVariations)
        {
            fail("--variation must choose 0 to 4 (got '" + value.toStdString() + "')");
            return false;
        }
        // The element converts to its slot in the per-element array; a later --variation for the
        // same element overwrites this one.
        sound.variations[static_cast<std::size_t>(assignment->first)] = *index;
        return true;
    }

    bool readSample(const juce::String& value, KitSnapshot& sound) const
    {
        const auto assignment = readAssignment("--sample", value, "FILE");
        if (!assignment)
            return false;
        const auto file = fileFromArgument(assignment->second);
        // The file is decoded while parsing, so an unreadable file is a usage error before
        // anything is rendered.
        auto pad = decodeUserSampleFile(file);
        if (pad == nullptr)
        {
            fail("cannot read the audio file " + file.getFullPathName().toStdString());
            return false;
        }
        // A later --sample for the same element replaces this pad.
        sound.userPads[static_cast<std::size_t>(assignment->first)] = std::move(pad);
        return true;
    }

    bool readLibrary(const juce::String& value, juce::File& library) const
    {
        // library is assigned before the check, but a failure ends parsing so the rejected folder
        // is never used.
        library = fileFromArgument(value);
        if (const auto problem = notADrumLibrary(library))
        {
            fail(*problem);
            return false;
        }
        return true;
    }

    const CommandShape& shape;
};

// runExport checks this before parsing, so help anywhere in the arguments wins over every other
// option, even an invalid one.
bool wantsHelp(const juce::StringArray& args)
{
    return args.contains("--help") || args.contains("-h");
}

// The sound the app would export for this state: the kit that live playback selects (for a
// morph, the dominant corner's), plus the chosen sound settings. Nothing when there is no library
// to render with and silence was not allowed.
std::optional<KitSnapshot> soundFor(const ExportRequest& request, const std::string& kitGenre,
                                    const CommandShape& shape)
{
    // libraryForAudio prints its own messages; with --allow-silent and no library it yields an
    // empty File, and the snapshot then renders silence.
    const auto library = libraryForAudio(shape.name, request.library, request.allowSilent);
    if (!library)
        return std::nullopt;
    auto sound = request.sound;
    // kitGenre comes from the rebuilt pattern, so the kit folder follows whatever genre patternFor
    // chose for this state.
    sound.kitFolder = juce::String(juce::CharPointer_UTF8(kitFolderForGenre(kitGenre)));
    sound.libraryRoot = *library;
    return sound;
}

int reportFailures(const ExportResult& result, const CommandShape& shape)
{
    for (const auto& failure : result.failures)
        std::cerr << "garvo-rhythm " << shape.name << ": could not write " << failure.file.getFullPathName() << ": "
                  << failure.reason << "\n";
    // Every failure is printed first; the exit status then follows result.succeeded().
    return result.succeeded() ? kExitOk : kExitFailure;
}

int writeOneFile(const juce::File& target, const std::vector<unsigned char>& bytes, const CommandShape& shape)
{
    // An empty byte vector means the encoder produced nothing; it is reported instead of being
    // written as an empty file.
    if (bytes.empty())
    {
        std::cerr << "garvo-rhythm " << shape.name << ": nothing could be encoded for " << target.getFullPathName()
                  << "\n";
        return kExitFailure;
    }
    ExportResult result;
    // A returned failure goes through reportFailures so its message has the same form as the kit
    // command's.
    if (auto failure = writeFileAtomically(target, bytes))
        result.failures.push_back(std::move(*failure));
    return reportFailures(result, shape);
}

// The flow all three commands share: help, parse, rebuild the pattern, then run the body, whose
// return value is the exit status. A parse failure gives kExitUsage after the parser has printed
// why.
template <typename Body> int runExport(const CommandShape& shape, const juce::StringArray& args, Body body)
{
    if (wantsHelp(args))
    {
        printHelp(shape, std::cout);
        return kExitOk;
    }
    const auto request = RequestParser(shape).parse(args);
    if (!request)
        return kExitUsage;
    return body(*request, patternFor(request->pattern));
}
} // namespace

int runMidiCommand(const juce::StringArray& args)
{
    return runExport(kMidiShape, args,
                     [](const ExportRequest& request, const RegeneratedPattern& built)
                     {
                         // With --lane only that element's notes are written; otherwise the whole
                         // kit's.
                         const auto bytes = request.lane ? elementMidiBytes(built.pattern, *request.lane)
                                                         : fullKitMidiBytes(built.pattern);
                         return writeOneFile(request.out, bytes, kMidiShape);
                     });
}

int runWavCommand(const juce::StringArray& args)
{
    return runExport(kWavShape, args,
                     [](const ExportRequest& request, const RegeneratedPattern& built)
                     {
                         const auto sound = soundFor(request, built.kitGenre, kWavShape);
                         if (!sound)
                             return kExitFailure;
                         // The set is always built, with Kick as a placeholder, but it is passed
                         // only when --lane was given; nullptr renders every lane.
                         const std::set<Element> lane{request.lane.value_or(Element::Kick)};
                         return writeOneFile(
                             request.out,
                             renderPatternWav(built.pattern, request.lane ? &lane : nullptr, *sound, request.mode),
                             kWavShape);
                     });
}

int runKitCommand(const juce::StringArray& args)
{
    return runExport(kKitShape, args,
                     [](const ExportRequest& request, const RegeneratedPattern& built)
                     {
                         const auto sound = soundFor(request, built.kitGenre, kKitShape);
                         if (!sound)
                             return kExitFailure;
                         // exportKitInto writes the mix, the MIDI file and the lane files into one
                         // folder, and reportFailures prints each failure it returns.
                         return reportFailures(exportKitInto(request.out, built.pattern, *sound, request.mode),
                                               kKitShape);
                     });
}
} // namespace garvo::cli
