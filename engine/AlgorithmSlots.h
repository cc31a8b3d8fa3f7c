#pragma once

#include "engine/EffectSections.h"
#include "engine/dsp/ReverbAlgorithm.h"

#include <memory>

// The reverb algorithm for a reverb type (ReverbType), or null while that
// type has no implementation in this build. The engine runs an empty slot as
// "no algorithm": its wet path then carries the input.
std::unique_ptr<ReverbAlgorithm> createReverbAlgorithm (int reverbType);
