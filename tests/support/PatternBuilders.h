#pragma once

#include "rhythm/Vocabulary.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

// Hand-made patterns for the renderer tests, written hit by hit.
namespace garvo::test
{
// Any thread. One hit on a step, at full velocity unless said otherwise.
inline Hit hitAt(int bar, int step, double offsetMs = 0.0, int velocity = 127)
{
    Hit hit;
    hit.bar = bar;
    hit.step = step;
    hit.offsetMs = offsetMs;
    hit.velocity = velocity;
    return hit;
}

// Any thread. A pattern of exactly these hits; the genre picks the kit a render plays.
inline Pattern patternWith(double tempo, int bars, std::map<Element, std::vector<Hit>> hits,
                           std::string genre = "House")
{
    Pattern pattern;
    pattern.tempo = tempo;
    pattern.bars = bars;
    pattern.genre = std::move(genre);
    pattern.hits = std::move(hits);
    return pattern;
}
} // namespace garvo::test
