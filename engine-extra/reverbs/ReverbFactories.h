#pragma once

#include "ReverbAlgorithm.h"

#include <memory>

// Factories for the effect's four classic reverbs as plain algorithms, for
// hosts of several algorithms (the multi-algorithm container) and for callers
// outside the effect. Each returns null when the heap is exhausted.
std::unique_ptr<ReverbAlgorithm> createHallReverb();
std::unique_ptr<ReverbAlgorithm> createPlateReverb();
std::unique_ptr<ReverbAlgorithm> createRoomReverb();
std::unique_ptr<ReverbAlgorithm> createInverseReverb();
