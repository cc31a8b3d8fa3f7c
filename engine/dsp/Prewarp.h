#pragma once

// The analog corner that the bilinear transform at sampleRate maps onto
// frequency: (fs / pi) tan (pi f / fs).
//
// Corners are held below 0.49 x the rate first: at and beyond half the rate
// the tangent turns negative, which would put a pole in the right half-plane.
// That happens whenever a corner set in Hz meets a low host or reduced rate.
float prewarpedFrequency (float frequency, float sampleRate) noexcept;
