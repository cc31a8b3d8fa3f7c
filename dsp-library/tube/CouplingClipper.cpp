/*
 * Runs the coupling-capacitor clipper one sample at a time: the input minus the capacitor's
 * voltage is divided and shaped, and the current left across R is integrated into the capacitor
 * with the trapezoidal rule, using the factor 0.5 / (rate C) that both setSampleRate and configure
 * keep in step.
 */
#include "dsp-library/tube/CouplingClipper.h"

CouplingClipper::CouplingClipper() noexcept
{
    Waveshaper::configure (quadraticKnees, 200.0f, -110.0f, 90.0f, -60.0f);
    // The factor field starts at 0, so this call is what lets the capacitor charge at all; the
    // divider becomes 220 k / 242 k, about 0.909.
    configure (22000.0f, 4.7e-6f, 220000.0f);
}

void CouplingClipper::setSampleRate (float rate) noexcept
{
    sampleRate = rate;
    // At 44.1 kHz and 4.7 uF the factor is 0.5 / (44100 x 4.7e-6), about 2.41.
    factor = 0.5f / (sampleRate * capacitance);
}

void CouplingClipper::configure (float r, float c, float r2) noexcept
{
    resistance = r;
    capacitance = c;
    divider = r2 / (r + r2);
    factor = 0.5f / (sampleRate * capacitance);
}

void CouplingClipper::process (float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        const float b = shape (divider * (x - capacitor));
        const float current = (x - capacitor - b) / resistance;
        // Trapezoidal step: the mean of the last two currents times 1 / (rate C), so each sample's
        // current is counted in two steps.
        capacitor += (previousCurrent + current) * factor;
        previousCurrent = current;
        samples[i] = b;
    }
}
