#pragma once

#include "engine/dsp/ReverbAlgorithm.h"

#include <memory>

// Factories for the effect's four classic reverbs as plain algorithms, for
// hosts of several algorithms (the multi-algorithm container) and for callers
// outside the effect, and for the spring reverb (the wet-only flag 0) and its
// engine. Each returns null when the heap is exhausted.
std::unique_ptr<ReverbAlgorithm> createHallReverb();
std::unique_ptr<ReverbAlgorithm> createPlateReverb();
std::unique_ptr<ReverbAlgorithm> createRoomReverb();
std::unique_ptr<ReverbAlgorithm> createInverseReverb();
std::unique_ptr<ReverbAlgorithm> createSpringReverb();
std::unique_ptr<ReverbAlgorithm> createSpringReverbEngine();
