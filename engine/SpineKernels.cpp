/*
 * Adds the left and right blockSumOfSquares to give one stereo block's energy.
 */
#include "engine/SpineKernels.h"

#include "engine/dsp/AudioBlock.h"

float pairEnergy (const float* left, const float* right) noexcept
{
    return blockSumOfSquares (left) + blockSumOfSquares (right);
}
