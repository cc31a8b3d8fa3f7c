#pragma once

// A C interface to the engine of an earlier revision, built into a library of
// its own with every other symbol hidden, so that the benchmarks can run it
// beside today's engine in one process and quote speed as a ratio measured
// side by side. The functions mirror ReverbEngine's.
extern "C"
{
    void* solavin2BaselineCreate();
    // Every algorithm slot empty (the engine's own path alone); null when the
    // baseline cannot build one.
    void* solavin2BaselineCreateWithoutReverb();
    void solavin2BaselineDestroy (void* engine);
    void solavin2BaselinePrepare (void* engine, float sampleRate, int numInputs, int numOutputs);
    void solavin2BaselineSelect (void* engine, int reverbType);
    float solavin2BaselineSetUserValue (void* engine, int sectionId, int index, float userValue);
    float solavin2BaselineSetNormalValue (void* engine, int sectionId, int index, float normalValue);
    void solavin2BaselineProcess (void* engine, float* const* outputs, const float* const* inputs, int numSamples);
    void solavin2BaselineSetNoiseSeed (unsigned seed);
}
