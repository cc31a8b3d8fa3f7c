/*
 * Each call filters the new full-rate samples with a biquad anti-alias low-pass into buffer, just
 * after the history kept from the previous call. A vector kernel then evaluates the symmetric FIR
 * only at the kept output positions, and the newest history-length samples shift to the front for
 * the next call. The 4x FIR has 2 x 32 = 64 taps and needs 63 samples of history; the 2x FIR has 2
 * x 12 = 24 taps and needs 23. The pair versions run both channels' anti-alias filters through one
 * biquadPair kernel, then each lane's FIR and shift as in the single calls.
 */
#include "engine/dsp/Decimator.h"

#include "engine/dsp/Prewarp.h"
#include "engine/dsp/VectorKernels.h"

#include <algorithm>

namespace
{
    // Half of each symmetric FIR: c[0] weighs the outermost pair, the last
    // entry the two centre samples.
    constexpr float fir4x[32] = {
        -0.00107292319f, 0.0282201841f, -0.096933648f, 0.155695826f, -0.175795376f, 0.172210187f,
        -0.142937198f, 0.118501328f, -0.0993257463f, 0.0705786869f, -0.0651437119f, 0.0500169247f,
        -0.0343113467f, 0.0423484966f, -0.0205603261f, 0.0225820895f, -0.0286872853f, 0.00244127144f,
        -0.0267601684f, 0.0122266682f, 0.00261362782f, 0.0332330093f, 0.0130276131f, 0.0110717444f,
        -0.0276119336f, -0.0384209156f, -0.0481393225f, -0.0122966208f, 0.0415396467f, 0.120765358f,
        0.188838288f, 0.231995195f
    };

    constexpr float fir2x[12] = {
        -0.0187299997f, -0.0031490149f, 0.0174518004f, 0.0144873299f, -0.0321813785f, -0.0165504906f,
        0.0404154882f, 0.0360760018f, -0.0702800006f, -0.0729678124f, 0.158350706f, 0.435319394f
    };
}

Decimator::Decimator() noexcept
{
    // Both low-passes put their corner at 24 kHz for the rate they are designed
    // for, and keep it proportional to the rate at any other.
    antiAlias4x.setSampleRate (176400.0f);
    antiAlias4x.setLowPass (prewarpedFrequency (24000.0f, 176400.0f), 1.42f);
    antiAlias2x.setSampleRate (88200.0f);
    antiAlias2x.setLowPass (prewarpedFrequency (24000.0f, 88200.0f), 1.2f);
}

void Decimator::reset() noexcept
{
    // history4x is the larger history, so this also clears the 23 samples the 2x path reads.
    std::fill (buffer, buffer + history4x, 0.0f);
    antiAlias4x.reset();
    antiAlias2x.reset();
}

void Decimator::decimate4x (float* out, const float* in) noexcept
{
    // Four 32-sample blocks fill buffer[63..190] behind the 63 history samples.
    float* const fresh = buffer + history4x;
    for (int b = 0; b < 4; ++b)
        antiAlias4x.process (fresh + 32 * b, in + 32 * b);

    // Four partial sums per output (coefficients h = 0, 1, 2, 3 mod 4),
    // added at the end: (p0 + p1) + (p2 + p3).
    vectorKernels().decimate4xFir (out, buffer, fir4x);

    // buffer[128..190], the newest 63 filtered samples, become the history for the next call.
    std::copy (buffer + 128, buffer + 128 + history4x, buffer);
}

void Decimator::decimate2xFrom (float* out, const float* in, int numInputs) noexcept
{
    float* const fresh = buffer + history2x;
    // numInputs must be a multiple of 32, since the filter processes whole 32-sample blocks.
    for (int b = 0; b < numInputs; b += 32)
        antiAlias2x.process (fresh + b, in + b);

    // Each output uses two inputs: 64 inputs give 32 outputs, and 32 give 16.
    vectorKernels().decimate2xFir (out, buffer, fir2x, numInputs / 2);

    // With numInputs = 32, buffer[32..54] moves to buffer[0..22], so two half-block calls keep the
    // same history as one 64-sample call.
    std::copy (buffer + numInputs, buffer + numInputs + history2x, buffer);
}

void Decimator::decimate2x (float* out, const float* in) noexcept
{
    decimate2xFrom (out, in, 64);
}

void Decimator::decimate2xHalfBlock (float* out, const float* in) noexcept
{
    decimate2xFrom (out, in, 32);
}

void Decimator::antiAliasPair (Decimator* pair, BiquadFilter Decimator::* filter, PairStepCache Decimator::* steps,
                               int history, int blocks, const float* const* in) noexcept
{
    // The member pointers select the 2x or 4x filter and its step cache, so one routine serves
    // both factors.
    BiquadFilter& left = pair[0].*filter;
    BiquadFilter& right = pair[1].*filter;
    const float* coefficients[2] = { left.coefficientArray(), right.coefficientArray() };
    float* states[2] = { left.stateArray(), right.stateArray() };
    float* fresh[2] = { pair[0].buffer + history, pair[1].buffer + history };
    // The step cache lives in pair[0] only, so the same pair must always be passed in the same
    // order.
    vectorKernels().biquadPair (coefficients, states, in, fresh, blocks * BiquadFilter::blockSize, &(pair[0].*steps));
}

void Decimator::decimate4x (Decimator* pair, float* const* out, const float* const* in) noexcept
{
    antiAliasPair (pair, &Decimator::antiAlias4x, &Decimator::antiAlias4xSteps, history4x, 4, in);
    for (int lane = 0; lane < 2; ++lane)
    {
        vectorKernels().decimate4xFir (out[lane], pair[lane].buffer, fir4x);
        std::copy (pair[lane].buffer + 128, pair[lane].buffer + 128 + history4x, pair[lane].buffer);
    }
}

void Decimator::decimate2x (Decimator* pair, float* const* out, const float* const* in) noexcept
{
    antiAliasPair (pair, &Decimator::antiAlias2x, &Decimator::antiAlias2xSteps, history2x, 2, in);
    for (int lane = 0; lane < 2; ++lane)
    {
        // Each lane gets 32 outputs from its 64 filtered inputs. buffer[64..86] then becomes that
        // lane's history.
        vectorKernels().decimate2xFir (out[lane], pair[lane].buffer, fir2x, 32);
        std::copy (pair[lane].buffer + 64, pair[lane].buffer + 64 + history2x, pair[lane].buffer);
    }
}
