/*
 * Runs processing at a reduced rate. Full-rate blocks are gathered into per-channel buffers and
 * decimated by 2, 4 or 8. After processing, the reduced output is interpolated back up and handed
 * out one block per call. The counters gathered and handedOut pick the block slot, and reset
 * clears them together with every buffer and filter history. At most two channels are handled.
 */
#include "ReducedRateRunner.h"

#include <algorithm>
#include <iterator>
#include <cstring>

int ReducedRateRunner::factorForRate (float sampleRate) noexcept
{
    // 96 kHz gives 2, 192 kHz gives 4, 384 kHz gives 8, and anything under 88.2 kHz gives 1.
    return sampleRate >= 352800.0f ? 8 : sampleRate >= 176400.0f ? 4 : sampleRate >= 88200.0f ? 2 : 1;
}

void ReducedRateRunner::setFactor (int newFactor) noexcept
{
    // Any other value falls back to 1; reset follows so that no history from the old factor is
    // carried over.
    factor = (newFactor == 2 || newFactor == 4 || newFactor == 8) ? newFactor : 1;
    reset();
}

void ReducedRateRunner::reset() noexcept
{
    gathered = 0;
    handedOut = 0;
    for (int ch = 0; ch < 2; ++ch)
    {
        reducedInput[ch].clear();
        reducedOutput[ch].clear();
        std::fill (std::begin (fullRateInput[ch]), std::end (fullRateInput[ch]), 0.0f);
        std::fill (std::begin (fullRateOutput[ch]), std::end (fullRateOutput[ch]), 0.0f);
        decimators[ch].reset();
        interpolators[ch].reset();
        firstHalvings[ch].reset();
        lastDoublings[ch].reset();
    }
}

void ReducedRateRunner::gather (const AudioBlock* input, int inputs) noexcept
{
    // Only the first two inputs are copied, into the block slot given by gathered.
    for (int ch = 0; ch < std::min (inputs, 2); ++ch)
        std::memcpy (fullRateInput[ch] + gathered * blockSize, input[ch].data(), sizeof (float) * blockSize);
}

void ReducedRateRunner::decimate (int inputs) noexcept
{
    for (int ch = 0; ch < std::min (inputs, 2); ++ch)
    {
        float* reduced = reducedInput[ch].data();
        if (factor == 8)
        {
            // Halved in four pieces (the FIR history runs on), then quartered.
            alignas (16) float halved[4 * blockSize];
            for (int piece = 0; piece < 4; ++piece)
                firstHalvings[ch].decimate2x (halved + piece * blockSize, fullRateInput[ch] + piece * 2 * blockSize);
            decimators[ch].decimate4x (reduced, halved);
        }
        else if (factor == 4)
            decimators[ch].decimate4x (reduced, fullRateInput[ch]);
        else
            decimators[ch].decimate2x (reduced, fullRateInput[ch]);
    }
}

void ReducedRateRunner::interpolate (int outputs) noexcept
{
    for (int ch = 0; ch < std::min (outputs, 2); ++ch)
    {
        const float* reduced = reducedOutput[ch].data();
        if (factor == 8)
        {
            alignas (16) float quadrupled[4 * blockSize];
            // The reverse of decimate: one reduced block becomes four, and then eight full-rate
            // blocks.
            interpolators[ch].upsample4x (quadrupled, reduced);
            lastDoublings[ch].upsample2x (fullRateOutput[ch], quadrupled, 4 * blockSize);
        }
        else if (factor == 4)
            interpolators[ch].upsample4x (fullRateOutput[ch], reduced);
        else
            interpolators[ch].upsample2x (fullRateOutput[ch], reduced, blockSize);
    }
}

void ReducedRateRunner::handOut (AudioBlock* output, int outputs) noexcept
{
    for (int ch = 0; ch < std::min (outputs, 2); ++ch)
        output[ch].copySamplesFrom (fullRateOutput[ch] + handedOut * blockSize);
    // One block per call; the counter is shared by both channels.
    ++handedOut;
}
