#pragma once

#include "cli/PatternOptions.h"

class GarvoRhythmProcessor;

namespace garvo::cli
{
// The generation values the processor is given for these options. For a pattern file: the genre
// whose kit sounds it (for a morph, the dominant corner), its seed and bars, the other values at
// their defaults, so the kit is chosen and the knobs read as a regeneration would have left them.
GenerationSettings processorSettingsFor(const PatternOptions& options);

// Message thread. Gives the processor the groove shape of the options (their --reroll counts),
// which regenerates at once. Without re-rolls nothing is done, so the processor stays as before.
void applyGrooveShape(GarvoRhythmProcessor& processor, const PatternOptions& options);

// Message thread. With --pattern, publishes the file's pattern in place of the generated one.
// Call it after the last step that regenerates (parameter changes, prepareToPlay, a morph): from
// then on nothing regenerates while a command runs, because the asynchronous updates that the
// parameter changes asked for are delivered only by a message loop, which the tool never runs,
// and the processor cancels them when it is destroyed.
void publishPatternFile(GarvoRhythmProcessor& processor, const PatternOptions& options);
} // namespace garvo::cli
