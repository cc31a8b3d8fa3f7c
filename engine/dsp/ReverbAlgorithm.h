#pragma once

#include "engine/dsp/AudioBlock.h"
#include "engine/dsp/ParameterDescriptor.h"

#include <cstddef>
#include <vector>

class DelayLine;

// Abstract base of every reverb algorithm. The engine prepares, resets, feeds
// and parameterises an algorithm without knowing its type.
//
// Threads: the engine calls every operation that changes state (prepare,
// reset, setTempo, process and the applying form of the value setters) on the
// audio thread. The query-only and convert-only forms of the setters change
// nothing and may be called from any thread.
class ReverbAlgorithm
{
public:
    ReverbAlgorithm() noexcept = default;
    virtual ~ReverbAlgorithm();

    ReverbAlgorithm (const ReverbAlgorithm&) = delete;
    ReverbAlgorithm& operator= (const ReverbAlgorithm&) = delete;

    virtual void reset() = 0;

    // Called by the engine while this algorithm is silent (at the bottom of
    // its switch fade, when it takes over or takes up a loaded state): ends
    // any rebuild fade at once, with the network built for the present
    // values, and clears the signal state, so that nothing the values did to
    // the running network is ever heard.
    virtual void restart();
    virtual void prepare (float sampleRate, int numInputs, int numOutputs);
    virtual const ParameterDescriptor* getParameterInfo (ParameterTableInfo* info);

    // Converts with the row's curve; unless convertOnly, applies the user value.
    // Returns the user value.
    virtual float setParameterNormalValue (int index, float normalValue, int convertOnly);

    // Clamps to the row's range; unless queryOnly, applies the clamped value.
    // Returns the normal value (-1 when the algorithm has no such row).
    virtual float setParameterUserValue (int index, float userValue, int queryOnly);

    virtual void setTempo (float bpm);

    // Produces one 32-sample block: output and input each point at a stereo
    // pair (an array of two blocks). The engine passes flag 0.
    virtual void process (AudioBlock* output, const AudioBlock* input, int flag) = 0;

    virtual float getMeterLevel (int index);

    // Turning an algorithm off resets it; the same flag again does nothing.
    virtual void setActive (int flag);

    // Four dry gains (left-to-left, left-to-right, right-to-left, right-to-right)
    // that replace the engine's dry pans while this algorithm is current; only
    // the source-position reverb has them.
    virtual const float* getDryMatrix() const noexcept { return nullptr; }

    int isActive() const noexcept { return active; }
    int getNumParameters() const noexcept { return parameterCount; }
    const ParameterDescriptor* getParameterTable() const noexcept { return parameterTable; }

    // Row index of a parameter name, or -1.
    int findParameter (const char* name) const noexcept;

    // Delay-line memory lent by an engine. An algorithm built inside a
    // DelayLineCollector has lines without memory of their own; its engine
    // hands them over here once, then lends them one arena while the
    // algorithm runs and takes it back when another one takes over. The
    // lines keep their positions and delays without memory, so parameters
    // and reset still apply; only process needs the memory.
    void setBorrowedLines (std::vector<DelayLine*> lines);

    // Floats the borrowed lines need (each at a 64-byte boundary); 0 when the
    // algorithm owns its memory.
    std::size_t borrowedLineFloats() const noexcept;

    // Audio thread; no allocation. zeroed holds borrowedLineFloats() zeros.
    void lendLineMemory (float* zeroed) noexcept;
    void takeBackLineMemory() noexcept;

    // Audio thread, before a host block: hints the memory at what the next
    // samples (at the reverb's rate) will read (DelayLine::prefetch). By
    // default every borrowed line's delayed read; algorithms that read taps
    // add those, and algorithms that keep their lines' places elsewhere
    // while they run hand them to the lines first.
    virtual void prefetch (int samples) noexcept;

protected:
    // Derived classes with a static table hand it over once in their constructor;
    // the setters above then follow the table, and applyParameter does the rest.
    void setParameterTable (const ParameterDescriptor* table, int count) noexcept
    {
        parameterTable = table;
        parameterCount = count;
    }

    // Called on the audio thread with a clamped user value and its normal value.
    virtual void applyParameter (int index, float userValue, float normalValue);

    // For a setActive that only stores the flag (no reset).
    void storeActiveFlag (int flag) noexcept { active = flag; }

private:
    std::vector<DelayLine*> borrowedLines;
    int active = 1;
    const ParameterDescriptor* parameterTable = nullptr;
    int parameterCount = 0;
};
