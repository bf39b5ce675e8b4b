/*
 * Reads the pattern options out of a command's arguments and prints their help lines.
 * parsePatternOptions runs a one-shot Parser that sorts each argument either into the options or
 * into the pass-through remaining list, and writes each value into GenerationSettings, MorphState
 * or GrooveShape. The Parser checks the combinations once every argument is seen, and only then
 * loads a --pattern file. Every usage error is written to the error stream with the command's
 * prefix and ends the parse with no result. patternFor turns the options into a pattern, and
 * patternOptionsHelp lists the options from the same parameter table the parser looks flags up in.
 */
#include "cli/PatternOptions.h"

#include "cli/CommandOptions.h"
#include "cli/PatternFile.h"
#include "plugin/ParameterLayout.h"
#include "rhythm/GenreDNA.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

namespace garvo::cli
{
// The whole text must be the number: "1.5x", " 2" or "" are malformed, not truncated.
std::optional<double> parseReal(const std::string& text)
{
    // from_chars takes no leading + or whitespace, so "+1" is malformed too; "inf" and "nan" parse
    // but are refused by isfinite.
    double value = 0.0;
    const auto* const end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || last != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> parseInteger(const std::string& text)
{
    // An integer beyond int's range, e.g. "99999999999", is a from_chars range error and so
    // malformed; "-3" parses and is left to the caller's range check.
    int value = 0;
    const auto* const end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || last != end)
        return std::nullopt;
    return value;
}

namespace
{
// A plain parameter value as the help and the messages write it: the shortest text that reads
// back as the same float, without an exponent ("0.6", "54", "999999").
std::string plainNumber(float value)
{
    // On a conversion error the result is an empty string.
    std::array<char, 64> text{};
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    return error == std::errc{} ? std::string(text.data(), end) : std::string{};
}

// The field of the generation values that a parameter row of the table stands for.
int* wholeNumberSetting(GenerationSettings& settings, std::string_view id) noexcept
{
    if (id == paramId::seed)
        return &settings.seed;
    if (id == paramId::bars)
        return &settings.bars;
    // Rows other than seed and bars give nullptr, which readSetting takes as the sign to try
    // numberSetting.
    return nullptr;
}

float* numberSetting(GenerationSettings& settings, std::string_view id) noexcept
{
    if (id == paramId::density)
        return &settings.density;
    if (id == paramId::swing)
        return &settings.swing;
    if (id == paramId::looseness)
        return &settings.looseness;
    return nullptr;
}

// One line of the help: the flag and its value, then the parameter's range and default.
std::string optionHelpLine(const parameters::Parameter& row)
{
    constexpr std::size_t kDescriptionColumn = 20;
    auto line = std::string("  ") + row.commandLine.flag + " " + row.commandLine.valueName;
    // The flag and value name are padded to column 20 with at least one space: a 10-character
    // start is padded to 20, and a 25-character one gets a single space.
    line.resize(std::max(line.size() + 1, kDescriptionColumn), ' ');
    if (row.commandLine.meaning != nullptr)
    {
        // A choice row prints its meaning and names its default, using the default value as an
        // index into the choice names.
        const auto names = parameters::choiceNames(row.choices);
        line += std::string(row.commandLine.meaning) + " (default \"" +
                names[static_cast<int>(row.defaultValue)].toStdString() + "\")";
    }
    else
    {
        line += plainNumber(row.minimum) + " to " + plainNumber(row.maximum);
        if (row.commandLine.unit != nullptr)
            line += std::string(" ") + row.commandLine.unit;
        line += " (default " + plainNumber(row.defaultValue) + ")";
    }
    return line + "\n";
}

class Parser
{
public:
    Parser(const char* commandName, std::ostream& errorStream, PatternSource patternSource)
        : command(commandName), errors(errorStream), source(patternSource)
    {
    }

    std::optional<ParsedPatternOptions> parse(const juce::StringArray& args)
    {
        ParsedPatternOptions parsed;
        bool genreGiven = false;
        juce::String firstGenerationOption;
        juce::String patternFile;
        for (int index = 0; index < args.size(); ++index)
        {
            const auto& option = args[index];
            // Any argument that is not a pattern option goes to remaining in its order for the
            // command to read. With PatternSource::generated, --pattern is one of these.
            if (!isPatternOption(option))
            {
                parsed.remaining.add(option);
                continue;
            }
            if (index + 1 >= args.size())
                return fail(option.toStdString() + " needs a value");
            // The value is always the next argument, even one that starts with --: "--seed --bars"
            // gives seed the text "--bars", which then fails as a number.
            const auto value = args[++index].toStdString();
            auto& settings = parsed.options.settings;
            // Every option but --pattern counts as a generation option, --reroll and --morph
            // included; the first one seen is named in the conflict message below.
            if (option != "--pattern" && firstGenerationOption.isEmpty())
                firstGenerationOption = option;

            // An option given twice keeps its later value, except --pattern, which is refused the
            // second time.
            bool ok = true;
            if (option == "--pattern")
            {
                if (patternFile.isNotEmpty())
                    return fail("--pattern can be given only once");
                if (value.empty())
                    return fail("--pattern needs a file");
                patternFile = args[index];
            }
            else if (option == "--genre")
            {
                genreGiven = true;
                ok = readGenre(value, settings.genreIndex);
            }
            else if (option == "--morph")
                ok = readMorph(value, parsed.options.morph);
            else if (option == "--reroll")
                ok = readReroll(args[index], parsed.options.shape);
            else
                ok = readSetting(*parameters::rowForFlag(option.toStdString()), value, settings);
            if (!ok)
                return std::nullopt;
        }
        // The conflicts are checked after the loop, so --genre and --morph are refused in either
        // order.
        if (genreGiven && parsed.options.morph.active)
            return fail("--genre and --morph cannot be used together");
        if (patternFile.isNotEmpty())
        {
            // The file holds the whole pattern: a generation value beside it would be silently ignored.
            if (firstGenerationOption.isNotEmpty())
                return fail("--pattern and " + firstGenerationOption.toStdString() +
                            " cannot be used together: the file holds the whole pattern");
            // The file is read only after every usage check has passed, so a wrong command line is
            // reported without touching the disk.
            if (!readPatternFileOption(patternFile, parsed.options.file))
                return std::nullopt;
        }
        return parsed;
    }

private:
    bool isPatternOption(const juce::String& option) const
    {
        return option == "--morph" || option == "--reroll" || parameters::rowForFlag(option.toStdString()) != nullptr ||
               (source == PatternSource::generatedOrFile && option == "--pattern");
    }

    std::nullopt_t fail(const std::string& message)
    {
        errors << "garvo-rhythm " << command << ": " << message << "\n";
        return std::nullopt;
    }

    bool readGenre(const std::string& value, int& genreIndex)
    {
        const auto names = genreNames();
        const auto found = std::find(names.begin(), names.end(), value);
        if (found != names.end())
        {
            genreIndex = static_cast<int>(found - names.begin());
            return true;
        }
        // The message line goes first, then each genre on its own line indented by two spaces.
        fail("unknown genre '" + value + "'; the genres are:");
        for (const auto& name : names)
            errors << "  " << name << "\n";
        return false;
    }

    bool readMorph(const std::string& value, MorphState& morph)
    {
        const auto comma = value.find(',');
        // Both parts must parse whole: "0.25,0.75" gives 0.25 and 0.75, "2,-1" is clamped to 1 and
        // 0, and "0.5,0.5,0.5" fails because its second part is "0.5,0.5".
        const auto x = comma == std::string::npos ? std::nullopt : parseReal(value.substr(0, comma));
        const auto y = comma == std::string::npos ? std::nullopt : parseReal(value.substr(comma + 1));
        if (!x || !y)
        {
            fail("--morph needs two numbers X,Y (got '" + value + "')");
            return false;
        }
        // The pad clamps its position the same way.
        morph.active = true;
        morph.x = std::clamp(static_cast<float>(*x), 0.0f, 1.0f);
        morph.y = std::clamp(static_cast<float>(*y), 0.0f, 1.0f);
        return true;
    }

    // ELEMENT=N: the lane of that element is the N-th re-roll of the generated one.
    bool readReroll(const juce::String& value, GrooveShape& shape)
    {
        const int equals = value.indexOfChar('=');
        // indexOfChar gives -1 when there is no '=', so a missing '=' is refused along with one at
        // the very start or end, as in "=3" and "Kick=".
        if (equals <= 0 || equals == value.length() - 1)
        {
            fail("--reroll needs ELEMENT=N (got '" + value.toStdString() + "')");
            return false;
        }
        const auto element = elementFromName(value.substring(0, equals));
        if (!element)
        {
            fail("--reroll: unknown element '" + value.substring(0, equals).toStdString() + "'; the elements are:");
            for (int index = 0; index < kNumElements; ++index)
                errors << "  " << elementName(elementFromIndex(index)) << "\n";
            return false;
        }
        const auto count = parseInteger(value.substring(equals + 1).toStdString());
        // The count is parsed as an int, so a text beyond int's range fails to parse instead of
        // wrapping.
        if (!count || *count < 0 || *count > kMaxRerolls)
        {
            fail("--reroll must give a whole number of re-rolls from 0 to " + std::to_string(kMaxRerolls) + " (got '" +
                 value.toStdString() + "')");
            return false;
        }
        // A second --reroll for the same element replaces the earlier count, while other elements
        // keep theirs.
        shape.lane(*element).rerolls = *count;
        return true;
    }

    bool readPatternFileOption(const juce::String& path, std::optional<RegeneratedPattern>& target)
    {
        auto read = readPatternFile(fileFromArgument(path));
        if (auto* message = std::get_if<std::string>(&read))
        {
            // The reader's message is prefixed with the option and the path as given, e.g.
            // "--pattern p.json: no such file".
            fail("--pattern " + path.toStdString() + ": " + *message);
            return false;
        }
        target = std::move(std::get<RegeneratedPattern>(read));
        return true;
    }

    // A generation value of the parameter table, checked against the parameter's range as given;
    // only then is it narrowed to the parameter's type.
    bool readSetting(const parameters::Parameter& row, const std::string& value, GenerationSettings& settings)
    {
        const std::string flag = row.commandLine.flag;
        // The range text comes from the float limits. Whole-number rows compare against the limits
        // cast to int, while other values are compared as doubles against the row limits before
        // being narrowed to float.
        const auto range = plainNumber(row.minimum) + " to " + plainNumber(row.maximum);
        if (auto* const target = wholeNumberSetting(settings, row.id))
        {
            const auto parsed = parseInteger(value);
            if (!parsed || *parsed < static_cast<int>(row.minimum) || *parsed > static_cast<int>(row.maximum))
            {
                fail(flag + " must be a whole number from " + range + " (got '" + value + "')");
                return false;
            }
            *target = *parsed;
            return true;
        }
        auto* const target = numberSetting(settings, row.id);
        // A table row that is neither a whole-number nor a number setting asserts in debug builds
        // and is refused in all builds, so nothing is written through a null target.
        jassert(target != nullptr);
        const auto parsed = parseReal(value);
        if (!parsed || *parsed < row.minimum || *parsed > row.maximum || target == nullptr)
        {
            fail(flag + " must be a number from " + range + " (got '" + value + "')");
            return false;
        }
        *target = static_cast<float>(*parsed);
        return true;
    }

    const char* command;
    std::ostream& errors;
    PatternSource source;
};
} // namespace

RegeneratedPattern patternFor(const PatternOptions& options)
{
    // With a file, its pattern is returned as a copy and buildShapedPattern is not called, so the
    // settings, morph and shape play no part.
    if (options.file)
        return *options.file;
    return buildShapedPattern(options.settings, options.morph, options.shape);
}

std::string patternOptionsHelp(PatternSource source)
{
    std::string help;
    for (const auto& row : parameters::kTable)
    {
        // Rows without a command-line flag are left out; the rest follow the table's order.
        if (row.commandLine.flag == nullptr)
            continue;
        help += optionHelpLine(row);
        // --morph stands instead of --genre, so the two are listed together.
        if (std::string_view(row.id) == paramId::genre)
            help += "  --morph X,Y       blend the four corner genres at that pad position (0 to 1 each, clamped)\n";
    }
    help += "  --reroll ELEMENT=N   the N-th re-roll of that lane, 0 to " + std::to_string(kMaxRerolls) +
            " (0: as generated;\n"
            "                    repeatable; \"Closed_Hat\" or \"Closed Hat\", any case)\n";
    if (source == PatternSource::generatedOrFile)
        help += "  --pattern FILE    the pattern in FILE, as 'garvo-rhythm pattern' prints it, instead of\n"
                "                    generating one (not together with the options above)\n";
    return help;
}

std::optional<ParsedPatternOptions> parsePatternOptions(const juce::StringArray& args, const char* commandName,
                                                        std::ostream& errors, PatternSource source)
{
    // The Parser lives only for this call and writes each error to the caller's stream as soon as
    // it is found.
    return Parser(commandName, errors, source).parse(args);
}
} // namespace garvo::cli
