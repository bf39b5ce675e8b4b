#pragma once

// The sampler's old header name, for sources that still include it; new code includes
// kit/KitSampler.h.
#include "kit/KitSampler.h"
