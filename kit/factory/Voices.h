#pragma once

#include "kit/factory/SynthBlocks.h"
#include "kit/factory/Voicings.h"

#include <vector>

// The raw sound of each drum, before it is trimmed, freed of DC and levelled. Pure functions of
// their arguments and the noise: any thread, each with its own Noise.
namespace garvo::factory::synth
{
[[nodiscard]] std::vector<double> makeKick(const KickShape& shape, const VariationShape& variation, Noise& noise);
[[nodiscard]] std::vector<double> makeSnare(const SnareShape& shape, const VariationShape& variation, Noise& noise);
[[nodiscard]] std::vector<double> makeClap(const ClapShape& shape, const VariationShape& variation, Noise& noise);
[[nodiscard]] std::vector<double> makeHat(const HatShape& shape, const VariationShape& variation, bool open,
                                          Noise& noise);
// Tuned percussion: variation picks one of five instruments, all tuned to kPercFundamentalHz.
[[nodiscard]] std::vector<double> makePerc(const PercShape& shape, int variation, Noise& noise);
} // namespace garvo::factory::synth
