#pragma once

#include "kit/Pad.h"

#include <juce_core/juce_core.h>

namespace garvo
{
// Decodes a user's own sample file into a one-channel pad of at most ten seconds. Null for a
// missing file, a folder, a file no basic format reads, an implausible header or a file that
// decodes to no samples: in every such case the element keeps the sound it had.
// Each call decodes afresh: a user sample belongs to the instance that loaded it, and is never
// shared through the process-wide PadCache as library pads are.
PadPtr decodeUserSampleFile(const juce::File& file);
} // namespace garvo
