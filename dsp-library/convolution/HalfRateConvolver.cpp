/*
 * Sends each 32-sample block straight through the partitioned convolver or, at half rate, through
 * decimation to 16 samples, convolution and 2x upsampling.
 */
#include "dsp-library/convolution/HalfRateConvolver.h"

void HalfRateConvolver::process (float* out, const float* in) noexcept
{
    if (halfRate)
    {
        alignas (16) float reduced[16];
        decimator.decimate2xHalfBlock (reduced, in);
        partitioned.process (scratch, reduced);
        interpolator.upsample2x (out, scratch, 16);
    }
    else
    {
        partitioned.process (out, in);
    }
}

void HalfRateConvolver::reset() noexcept
{
    partitioned.reset();
    interpolator.reset();
    decimator.reset();
}
