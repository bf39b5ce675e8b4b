#pragma once

#include "plugin/ParameterTable.h"
#include "rhythm/GrooveShape.h"
#include "rhythm/Pipeline.h"

#include <iosfwd>
#include <juce_core/juce_core.h>
#include <optional>
#include <string>

namespace garvo::cli
{
// The pattern a command works on, described exactly as the processor's generation values and
// groove shape are, so a command builds it with garvo::buildShapedPattern and gets what the
// plug-in would publish; or the pattern of a file, used as it is.
struct PatternOptions
{
    // Without options, a fresh instance's values: the parameters' defaults.
    GenerationSettings settings = parameters::defaultGenerationSettings();
    MorphState morph;  // active only with --morph
    GrooveShape shape; // the re-roll counts of --reroll; empty without it
    // --pattern FILE: this pattern instead of a generated one. Never together with the values above.
    std::optional<RegeneratedPattern> file;
};

// Whether a command may take its pattern from a file instead of generating it.
enum class PatternSource
{
    generated,
    generatedOrFile
};

// The pattern the options describe: the file's, or the one generated and shaped from the values.
RegeneratedPattern patternFor(const PatternOptions& options);

struct ParsedPatternOptions
{
    PatternOptions options;
    // Every argument the parser does not know, in the original order, for the command to read.
    juce::StringArray remaining;
};

// Strict number parsing for option values: the whole text must be the number, so "1.5x", " 2"
// or "" are malformed rather than truncated.
std::optional<double> parseReal(const std::string& text);
std::optional<int> parseInteger(const std::string& text);

// The option lines for a command's --help text, one option per line, indented by two spaces.
std::string patternOptionsHelp(PatternSource source = PatternSource::generated);

// Reads the pattern options (--genre NAME | --morph X,Y, --seed, --density, --swing, --looseness,
// --bars, --reroll ELEMENT=N, and with PatternSource::generatedOrFile --pattern FILE) out of a
// command's arguments. A wrong value, or a pattern file together with any generation option, is a
// usage error: it prints "garvo-rhythm <command>: <what is wrong>" to `errors` and returns nothing,
// and the command then exits with kExitUsage.
std::optional<ParsedPatternOptions> parsePatternOptions(const juce::StringArray& args, const char* commandName,
                                                        std::ostream& errors,
                                                        PatternSource source = PatternSource::generated);
} // namespace garvo::cli
