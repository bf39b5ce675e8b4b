/*
 * Hands the parsed options to a GarvoRhythmProcessor: the generation values it is given, the
 * re-roll shape when there is one, and for --pattern the file's pattern, published over the
 * generated one.
 */
#include "cli/ProcessorPattern.h"

#include "plugin/PluginProcessor.h"
#include "rhythm/GenreDNA.h"

#include <algorithm>

namespace garvo::cli
{
GenerationSettings processorSettingsFor(const PatternOptions& options)
{
    if (!options.file)
        return options.settings;
    GenerationSettings settings;
    const auto names = genreNames();
    // The file reader only accepts genres whose kit genre is one of the names.
    const auto found = std::find(names.begin(), names.end(), options.file->kitGenre);
    // A kit genre missing from the names falls back to index 0.
    settings.genreIndex = found != names.end() ? static_cast<int>(found - names.begin()) : 0;
    settings.seed = options.file->pattern.seed;
    settings.bars = options.file->pattern.bars;
    return settings;
}

void applyGrooveShape(GarvoRhythmProcessor& processor, const PatternOptions& options)
{
    if (!options.shape.isEmpty())
        processor.setGrooveShape(options.shape);
}

void publishPatternFile(GarvoRhythmProcessor& processor, const PatternOptions& options)
{
    if (options.file)
        processor.publishPattern(Pattern(options.file->pattern));
}
} // namespace garvo::cli
