#pragma once

#include "engine/ReverbEngine.h"

#include <memory>

// The engines a benchmark can run: today's, and (when the build has one) the
// engine of an earlier revision, so that speed is quoted as a ratio measured
// side by side.
namespace bench
{
enum EngineKind
{
    todaysEngine = 0,
    baselineEngine = 1
};

class Engine
{
public:
    virtual ~Engine() = default;
    virtual void prepare (float sampleRate, int numInputs, int numOutputs) = 0;
    virtual void select (int reverbType) = 0;
    virtual void setUserValue (int sectionId, int index, float userValue) = 0;
    virtual void process (float* const* outputs, const float* const* inputs, int numSamples) = 0;
};

// Null when the kind is not in this build.
std::unique_ptr<Engine> createEngine (int kind);
// The same with every algorithm slot empty: the engine's own path alone.
std::unique_ptr<Engine> createEngineWithoutReverb (int kind);
bool hasBaseline() noexcept;
const char* baselineRevision() noexcept;
const char* engineName (int kind) noexcept;
} // namespace bench
