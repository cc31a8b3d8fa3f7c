#pragma once

#include "engine/dsp/AudioBlock.h"
#include "engine/dsp/Decimator.h"
#include "engine/dsp/Interpolator.h"

// Runs a process of 32-sample blocks at a half, a quarter or an eighth of
// the host rate, the way the engine runs its reverbs: at a half from
// 88.2 kHz, a quarter from 176.4 kHz and an eighth from 352.8 kHz, so that a
// unit whose lines are sized for rates below 88.2 kHz sounds the same at
// every host rate. It gathers that many full-rate blocks, decimates them into
// one block (a stereo pair's decimators side by side, which the fast kernels
// round a little differently from one channel alone), runs the process once,
// interpolates its output back and hands it out one block at a time. The
// output is later by the gathered blocks (factor - 1 blocks) and the
// filters' delays.
//
// Plain value embedded in its owner; no allocation. Audio thread only.
class ReducedRateRunner
{
public:
    static constexpr int blockSize = AudioBlock::size;
    static constexpr int maxFactor = 8;

    // The rates from which each factor applies.
    static constexpr float halfRateFrom = 88200.0f;
    static constexpr float quarterRateFrom = 176400.0f;
    static constexpr float eighthRateFrom = 352800.0f;

    // 1, 2, 4 or 8 for a host rate, at most largest.
    static int factorForRate (float sampleRate, int largest = maxFactor) noexcept;

    // 2, 4 or 8 (anything else runs at the full rate); clears the history.
    void setFactor (int factor) noexcept;
    int getFactor() const noexcept { return factor; }

    // Silence in the gathered input, the filters and the output to hand out.
    void reset() noexcept;

    // One full-rate block: inputs channels of the input pair are gathered and
    // outputs channels of the output pair written (each 0..2). Every factor
    // blocks, run (AudioBlock* outputPair, const AudioBlock* inputPair) gets
    // one reduced-rate block.
    template <typename Run>
    void process (AudioBlock* output, const AudioBlock* input, int inputs, int outputs, Run&& run)
    {
        if (factor == 1)
        {
            run (output, input);
            return;
        }

        float* blocks[2] = {};
        step (input, inputs, outputs, run, blocks);
        for (int ch = 0; ch < clampChannels (outputs); ++ch)
            output[ch].copySamplesFrom (blocks[ch]);
    }

    // process at a reduced rate without the copy: blocks[ch] gets where this
    // block's output lies, which the caller may change in place until the
    // next call. Only for factors 2, 4 and 8.
    template <typename Run>
    void step (const AudioBlock* input, int inputs, int outputs, Run&& run, float** blocks)
    {
        gather (input, inputs);
        if (++gathered == factor)
        {
            gathered = 0;
            handedOut = 0;
            decimate (inputs);
            run (reducedOutput, static_cast<const AudioBlock*> (reducedInput));
            interpolate (outputs);
        }
        for (int ch = 0; ch < clampChannels (outputs); ++ch)
            blocks[ch] = fullRateOutput[ch] + handedOut * blockSize;
        ++handedOut;
    }

private:
    static int clampChannels (int channels) noexcept { return channels < 0 ? 0 : channels > 2 ? 2 : channels; }

    void gather (const AudioBlock* input, int inputs) noexcept;
    void decimate (int inputs) noexcept;
    void interpolate (int outputs) noexcept;

    int factor = 1;
    int gathered = 0;
    int handedOut = 0;
    AudioBlock reducedInput[2];
    AudioBlock reducedOutput[2];
    alignas (16) float fullRateInput[2][maxFactor * blockSize] = {};
    alignas (16) float fullRateOutput[2][maxFactor * blockSize] = {};
    Decimator decimators[2];
    Interpolator interpolators[2];
    // At an eighth: a first halving before the quarter and a last doubling after it.
    Decimator firstHalvings[2];
    Interpolator lastDoublings[2];
};
