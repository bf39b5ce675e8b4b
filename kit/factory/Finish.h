#pragma once

#include <vector>

namespace garvo::factory::synth
{
// Shapes raw synthesis into a finished one-shot: a short fade-in, no DC, the tail trimmed where
// it has decayed by 70 dB and faded to exact silence, peak at peakDb dBFS. Empty when the raw
// sound is silent. Any thread.
[[nodiscard]] std::vector<float> finish(std::vector<double> raw, double peakDb);
} // namespace garvo::factory::synth
