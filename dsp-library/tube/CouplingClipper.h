#pragma once

#include "dsp-library/dynamics/Waveshaper.h"

// A clipping stage behind a coupling capacitor: the input drives a divider
// R2 / (R + R2) through the capacitor, the divided voltage is limited by the
// waveshaper's quadratic knees (limits 200 and -110, knees from 90 and -60,
// in volts), and the current through R charges the capacitor (trapezoidal
// integration), so that heavy clipping shifts the bias the way a grid
// coupling capacitor does. Defaults: 44.1 kHz, R 22 k, C 4.7 uF, R2 220 k.
class CouplingClipper : public Waveshaper
{
public:
    CouplingClipper() noexcept;

    void setSampleRate (float rate) noexcept;
    void configure (float r, float c, float r2) noexcept;
    void reset() noexcept { capacitor = previousCurrent = 0.0f; }

    // The buffer operation: count samples in place.
    void process (float* samples, int count) noexcept override;
    using Waveshaper::process;

    float getDivider() const noexcept { return divider; }
    float getIntegrationFactor() const noexcept { return factor; }
    float getCapacitorVoltage() const noexcept { return capacitor; }

private:
    float sampleRate = 44100.0f;
    float resistance = 22000.0f, capacitance = 4.7e-6f;
    float divider = 0.90909094f;
    float factor = 0.0f;
    float capacitor = 0.0f, previousCurrent = 0.0f;
};
