// Built against the earlier revision's engine sources (see CMakeLists.txt):
// only these functions leave the library.
#include "bench/BaselineEngine.h"

#include "AudioBlock.h"
#include "ReverbEngine.h"

// Only functions marked with this macro stay visible from the library, which is built with every
// other symbol hidden.
#define SOLAVIN2_BASELINE_EXPORT extern "C" __attribute__ ((visibility ("default")))

// The caller owns the engine and releases it with solavin2BaselineDestroy.
SOLAVIN2_BASELINE_EXPORT void* solavin2BaselineCreate() { return new ReverbEngine(); }
SOLAVIN2_BASELINE_EXPORT void* solavin2BaselineCreateWithoutReverb()
{
#ifdef SOLAVIN2_BASELINE_HAS_FACTORY
    return new ReverbEngine ([] (int) -> std::unique_ptr<ReverbAlgorithm> { return nullptr; });
#else
    return nullptr;
#endif
}

// Takes a pointer from either create function; deleting null does nothing.
SOLAVIN2_BASELINE_EXPORT void solavin2BaselineDestroy (void* engine) { delete static_cast<ReverbEngine*> (engine); }

SOLAVIN2_BASELINE_EXPORT void solavin2BaselinePrepare (void* engine, float sampleRate, int numInputs, int numOutputs)
{
    static_cast<ReverbEngine*> (engine)->prepare (sampleRate, numInputs, numOutputs);
}

SOLAVIN2_BASELINE_EXPORT void solavin2BaselineSelect (void* engine, int reverbType)
{
    static_cast<ReverbEngine*> (engine)->selectReverbType (reverbType);
}

SOLAVIN2_BASELINE_EXPORT float solavin2BaselineSetUserValue (void* engine, int sectionId, int index, float userValue)
{
    return static_cast<ReverbEngine*> (engine)->setParameterUserValue (sectionId, index, userValue, 0);
}

SOLAVIN2_BASELINE_EXPORT float solavin2BaselineSetNormalValue (void* engine, int sectionId, int index, float normalValue)
{
    return static_cast<ReverbEngine*> (engine)->setParameterNormalValue (sectionId, index, normalValue, 0);
}

SOLAVIN2_BASELINE_EXPORT void solavin2BaselineProcess (void* engine, float* const* outputs, const float* const* inputs, int numSamples)
{
    static_cast<ReverbEngine*> (engine)->process (outputs, inputs, numSamples);
}

// Seeds the noise inside this library only. Today's engine keeps its own state, so the two engines
// are seeded separately.
SOLAVIN2_BASELINE_EXPORT void solavin2BaselineSetNoiseSeed (unsigned seed) { setNoiseSeed (seed); }
