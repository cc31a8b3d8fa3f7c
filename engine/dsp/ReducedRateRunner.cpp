/*
 * Implements the runner's buffering. gather copies each full-rate block into its slot, decimate
 * turns the factor gathered blocks into one reduced block per channel, and interpolate turns the
 * process's reduced output back into factor full-rate blocks for step to hand out. gathered and
 * handedOut index those slots, so they are cleared together with the buffers and filters in reset,
 * which setFactor also calls.
 */
#include "engine/dsp/ReducedRateRunner.h"

#include <algorithm>
#include <iterator>
#include <cstring>

namespace
{
    constexpr int halvingsPerEighth = 4; // an eighth: four halvings of two blocks, then a quarter
}

// Example: 96 kHz gives 2 and 192 kHz gives 4; with largest 2, 192 kHz gives 2, and a largest
// below 1 still gives 1.
int ReducedRateRunner::factorForRate (float sampleRate, int largest) noexcept
{
    const int factor = sampleRate >= eighthRateFrom ? 8 : sampleRate >= quarterRateFrom ? 4 : sampleRate >= halfRateFrom ? 2 : 1;
    return std::max (1, std::min (factor, largest));
}

void ReducedRateRunner::setFactor (int newFactor) noexcept
{
    // Any factor other than 2, 4 or 8 becomes 1, where process calls run directly; reset follows
    // so that no history from the old factor's slots is handed out.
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
        // With the output zeroed, the blocks handed out before the first run are silence.
        std::fill (std::begin (fullRateOutput[ch]), std::end (fullRateOutput[ch]), 0.0f);
        decimators[ch].reset();
        interpolators[ch].reset();
        firstHalvings[ch].reset();
        lastDoublings[ch].reset();
    }
}

void ReducedRateRunner::gather (const AudioBlock* input, int inputs) noexcept
{
    // Each block goes to slot gathered of its channel's buffer; channels at or above inputs keep
    // what they held.
    for (int ch = 0; ch < clampChannels (inputs); ++ch)
        std::memcpy (fullRateInput[ch] + gathered * blockSize, input[ch].data(), sizeof (float) * blockSize);
}

void ReducedRateRunner::decimate (int inputs) noexcept
{
    if (clampChannels (inputs) == 2)
    {
        // Both channels' anti-alias filters side by side; the same samples as one by one.
        float* reduced[2] = { reducedInput[0].data(), reducedInput[1].data() };
        if (factor == 8)
        {
            // Halved in pieces (the FIR history runs on), then quartered.
            alignas (16) float halved[2][halvingsPerEighth * blockSize];
            // At an eighth, each piece is 64 full-rate samples halved into 32, so four pieces fill
            // 128 halved samples, which the quarter then turns into one 32-sample block.
            for (int piece = 0; piece < halvingsPerEighth; ++piece)
            {
                float* halves[2] = { halved[0] + piece * blockSize, halved[1] + piece * blockSize };
                const float* pieces[2] = { fullRateInput[0] + piece * 2 * blockSize, fullRateInput[1] + piece * 2 * blockSize };
                Decimator::decimate2x (firstHalvings, halves, pieces);
            }
            const float* halves[2] = { halved[0], halved[1] };
            Decimator::decimate4x (decimators, reduced, halves);
        }
        else
        {
            const float* gatheredPair[2] = { fullRateInput[0], fullRateInput[1] };
            if (factor == 4)
                Decimator::decimate4x (decimators, reduced, gatheredPair);
            else
                Decimator::decimate2x (decimators, reduced, gatheredPair);
        }
        // The early return keeps the per-channel loop below from filtering the pair a second time.
        return;
    }

    for (int ch = 0; ch < clampChannels (inputs); ++ch)
    {
        float* reduced = reducedInput[ch].data();
        if (factor == 8)
        {
            alignas (16) float halved[halvingsPerEighth * blockSize];
            for (int piece = 0; piece < halvingsPerEighth; ++piece)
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
    for (int ch = 0; ch < clampChannels (outputs); ++ch)
    {
        const float* reduced = reducedOutput[ch].data();
        if (factor == 8)
        {
            alignas (16) float quadrupled[4 * blockSize];
            interpolators[ch].upsample4x (quadrupled, reduced);
            // The 128 quadrupled samples double to 256, the eight blocks that step hands out.
            lastDoublings[ch].upsample2x (fullRateOutput[ch], quadrupled, 4 * blockSize);
        }
        else if (factor == 4)
            interpolators[ch].upsample4x (fullRateOutput[ch], reduced);
        else
            interpolators[ch].upsample2x (fullRateOutput[ch], reduced, blockSize);
    }
}
