/*
 * Draws the plugin editor offscreen and saves it as a PNG. The arguments are read in two passes:
 * parsePatternOptions takes the pattern options, and readCommandOptions reads what remains through
 * the kindOf and apply lambdas into a SnapshotRequest. runSnapshotCommand then sets up a real
 * processor from that request before it builds the editor at the requested size. If the pattern
 * has a morph position, a synthetic click on the morph pad moves the processor there. Only then is
 * the pattern regenerated and published, the editor drawn at the chosen scale, and the image
 * written to the --out file.
 */
#include "cli/CommandOptions.h"
#include "cli/Commands.h"
#include "cli/PatternOptions.h"
#include "cli/ProcessorPattern.h"
#include "plugin/ParameterIds.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <iostream>
#include <optional>
#include <vector>

namespace garvo::cli
{
namespace
{
// The command name used in usage errors and passed to both option parsers.
constexpr const char* kName = "snapshot";
// --scale bounds, both inclusive, matching the 0.5 to 4 in the help text and the refusal message.
constexpr double kMinScale = 0.5;
constexpr double kMaxScale = 4.0;

// One parsed command line. The defaults are the editor's initial size, scale 1, no muted lanes and
// no library folder.
struct SnapshotRequest
{
    PatternOptions pattern;
    int width = GarvoRhythmEditor::kInitialWidth;
    int height = GarvoRhythmEditor::kInitialHeight;
    // Picture pixels per editor pixel, as a high-density screen shows the editor.
    float scale = 1.0f;
    // Each --mute adds one entry in the order given, so naming an element twice mutes it twice.
    std::vector<Element> muted;
    juce::File library; // empty: found as the app finds it
    // Filled by readCommandOptions, which receives it as its last argument.
    juce::File out;
};

void printHelp(std::ostream& out)
{
    out << "usage: garvo-rhythm snapshot [pattern options | --pattern FILE] [--width W] [--height H] [--scale S] "
           "[--mute ELEMENT]... [--library DIR] --out FILE.png\n\n"
           "Draws the editor offscreen, with the real processor holding the pattern of the options, and\n"
           "writes the picture as PNG.\n\npattern options:\n"
        << patternOptionsHelp(PatternSource::generatedOrFile)
        << "\noptions:\n"
           "  --width W         editor width, 915 to 2440 (default 1220)\n"
           "  --height H        editor height, 570 to 1520 (default 760)\n"
           "  --scale S         picture pixels per editor pixel, 0.5 to 4, as on a high-density screen\n"
           "                    (default 1; --scale 2 draws the 1220 x 760 editor as 2440 x 1520)\n"
           "  --mute ELEMENT    show this lane muted (repeatable; \"Closed_Hat\" or \"Closed Hat\")\n"
           "  --library DIR     the drum library to load instead of searching for it\n"
           "  --out FILE.png    the picture to write\n";
}

// Returns nullopt_t so a caller returning any std::optional can write `return fail(...)` after the
// message is printed.
std::nullopt_t fail(const std::string& message)
{
    printUsageError(kName, message);
    return std::nullopt;
}

// Both bounds are inclusive. For example, with minimum 915 and value "900", the check fails and
// the message ends "from 915 to 2440 (got '900')" if the maximum is 2440.
std::optional<int> readSize(const juce::String& option, const juce::String& value, int minimum, int maximum)
{
    const auto parsed = parseInteger(value.toStdString());
    if (!parsed || *parsed < minimum || *parsed > maximum)
        return fail(option.toStdString() + " must be a whole number from " + std::to_string(minimum) + " to " +
                    std::to_string(maximum) + " (got '" + value.toStdString() + "')");
    return parsed;
}

std::optional<SnapshotRequest> parseRequest(const juce::StringArray& args)
{
    // Pattern options are taken first; only the arguments they leave in `remaining` reach
    // readCommandOptions below.
    auto parsedPattern = parsePatternOptions(args, kName, std::cerr, PatternSource::generatedOrFile);
    if (!parsedPattern)
        return std::nullopt;
    SnapshotRequest request;
    request.pattern = parsedPattern->options;

    // Tells readCommandOptions which options take a value; every other option is marked unknown.
    const auto kindOf = [](const juce::String& option)
    {
        const bool known = option == "--width" || option == "--height" || option == "--scale" || option == "--mute" ||
                           option == "--library";
        return known ? OptionKind::withValue : OptionKind::unknown;
    };
    // Prints the message and returns false, so apply can stop option reading in a single return
    // statement.
    const auto refuse = [](const std::string& message)
    {
        fail(message);
        return false;
    };
    // Returns false at the first bad value. A repeated --width, --height, --scale or --library
    // keeps the last value given, while --mute accumulates.
    const auto apply = [&request, &refuse](const juce::String& option, const juce::String& value)
    {
        if (option == "--width" || option == "--height")
        {
            const auto isWidth = option == "--width";
            const auto size =
                isWidth ? readSize(option, value, GarvoRhythmEditor::kMinWidth, GarvoRhythmEditor::kMaxWidth)
                        : readSize(option, value, GarvoRhythmEditor::kMinHeight, GarvoRhythmEditor::kMaxHeight);
            if (!size)
                return false;
            (isWidth ? request.width : request.height) = *size;
        }
        else if (option == "--scale")
        {
            const auto scale = parseReal(value.toStdString());
            // 0.5 and 4 pass; 0.49 or "two" is refused.
            if (!scale || *scale < kMinScale || *scale > kMaxScale)
                return refuse("--scale must be a number from 0.5 to 4 (got '" + value.toStdString() + "')");
            // Stored as float because createComponentSnapshot takes its scale as a float.
            request.scale = static_cast<float>(*scale);
        }
        else if (option == "--mute")
        {
            const auto element = elementFromName(value);
            if (!element)
                return refuse("unknown element '" + value.toStdString() + "'");
            request.muted.push_back(*element);
        }
        else
        {
            // Any option that reaches this branch is --library, since kindOf lets no other option
            // through as withValue.
            request.library = fileFromArgument(value);
            // The folder is checked while arguments are read, so a missing library is reported as
            // a usage error before any drawing.
            if (!request.library.isDirectory())
                return refuse("--library: no folder at " + request.library.getFullPathName().toStdString());
        }
        return true;
    };
    if (!readCommandOptions(parsedPattern->remaining, kName, kindOf, apply, request.out))
        return std::nullopt;
    return request;
}

// Brings the processor to the state the options describe, as a producer would: the knobs first,
// then the library as the audio device start loads it, then the morph pad.
void prepareProcessor(GarvoRhythmProcessor& processor, const SnapshotRequest& request)
{
    processor.setGenerationParameters(processorSettingsFor(request.pattern));
    applyGrooveShape(processor, request.pattern);

    // An empty File compares equal to juce::File(). Then prepareToPlay at 44.1 kHz with 512-sample
    // blocks does the library search; a given folder is loaded straight into the kit and
    // prepareToPlay is not called.
    if (request.library == juce::File())
        processor.prepareToPlay(44100.0, 512);
    else
        processor.getKit().loadGenreDrumTree(request.library);

    // Mutes are applied last, after the library load.
    for (const auto element : request.muted)
        processor.setLaneMuted(element, true);
}
} // namespace

int runSnapshotCommand(const juce::StringArray& args)
{
    // --help anywhere wins before parsing, so "--width x --help" prints help and exits with
    // kExitOk.
    if (args.contains("--help"))
    {
        printHelp(std::cout);
        return kExitOk;
    }
    const auto request = parseRequest(args);
    if (!request)
        return kExitUsage;

    // The processor is fully prepared before the editor is built, so the editor starts from that
    // state.
    GarvoRhythmProcessor processor;
    prepareProcessor(processor, *request);
    GarvoRhythmEditor editor(processor);
    // The size is set before the morph click because the puck position below is scaled by the
    // pad's current width and height.
    editor.setSize(request->width, request->height);

    if (request->pattern.morph.active)
    {
        // A click on the pad puts the puck there and morphs the processor, as the mouse would.
        auto& pad = editor.getMorphPad();
        // Morph x and y are fractions of the pad. For example, x 0.25 on a pad 400 pixels wide
        // lands at 100.
        const juce::Point<float> at(request->pattern.morph.x * static_cast<float>(pad.getWidth()),
                                    request->pattern.morph.y * static_cast<float>(pad.getHeight()));
        const auto now = juce::Time::getCurrentTime();
        // A single left-button press from the main mouse source, with the pad as both event and
        // originating component and a click count of 1.
        pad.mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at,
                                       juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f,
                                       0.0f, 0.0f, &pad, &pad, now, at, now, 1, false));
    }
    // Parameter changes ask for an asynchronous update that no message loop will deliver here.
    processor.regeneratePattern();
    // Called after regeneration so it sees the regenerated pattern.
    publishPatternFile(processor, request->pattern);

    // Drawn at the scale itself, not enlarged afterwards: vectors, text and the 2x pictures stay sharp.
    const auto image = editor.createComponentSnapshot(editor.getLocalBounds(), true, request->scale);
    const auto& out = request->out;
    // Creates the folder chain if it is missing; an existing folder is left as it is.
    out.getParentDirectory().createDirectory();
    // juce::FileOutputStream appends to an existing file, so an old picture is deleted first or
    // the PNG bytes would follow it.
    out.deleteFile();
    juce::FileOutputStream stream(out);
    juce::PNGImageFormat png;
    if (!stream.openedOk() || !png.writeImageToStream(image, stream))
    {
        std::cerr << "garvo-rhythm snapshot: could not write " << out.getFullPathName() << ": "
                  << stream.getStatus().getErrorMessage() << "\n";
        return kExitFailure;
    }
    // Reports the image's pixel size, which is the editor size times the scale: 1220 x 760 at
    // --scale 2 prints 2440 x 1520.
    std::cout << "Wrote " << out.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    return kExitOk;
}
} // namespace garvo::cli
