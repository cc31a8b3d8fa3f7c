#pragma once

#include "ReverbAlgorithm.h"

#include <memory>

// The reverb algorithm for a reverb type (0 hall, 1 plate, 2 room, 3 inverse,
// 4 small spaces, 5 large spaces, 6 source position), or null while that
// type has no implementation in this build. The engine runs an empty slot as
// "no algorithm": its wet path then carries the input.
std::unique_ptr<ReverbAlgorithm> createReverbAlgorithm (int reverbType);
