#pragma once

// Clicks measured as a listener hears them: a low sine explains nothing above
// a few kHz, so whatever a steep high-pass at 3 kHz lets through of a render
// fed with such a sine is a jump the sine does not explain.

#include <algorithm>
#include <cmath>

namespace clickmeasure
{
    constexpr double pi = 3.14159265358979323846;

    // A sine that starts with a raised-cosine fade of 50 ms, so that its own
    // onset leaves nothing above the corner (in the reverb's tail either).
    inline float softSine (int n, double rate, double frequency = 220.0, double amplitude = 0.5)
    {
        const double t = n / rate;
        const double onset = 0.05;
        const double envelope = t >= onset ? 1.0 : 0.5 - 0.5 * std::cos (pi * t / onset);
        return (float) (amplitude * envelope * std::sin (2.0 * pi * frequency * t));
    }

    // Fourth-order Butterworth high-pass (two biquads) with a running peak of
    // its output in dBFS.
    class HighFrequencyPeak
    {
    public:
        explicit HighFrequencyPeak (double rate, double corner = 3000.0)
        {
            const double qs[] = { 0.54119610, 1.30656296 };
            for (int s = 0; s < 2; ++s)
            {
                const double w = 2.0 * pi * corner / rate;
                const double alpha = std::sin (w) / (2.0 * qs[s]);
                const double c = std::cos (w);
                const double a0 = 1.0 + alpha;
                auto& st = stages[s];
                st.b0 = (1.0 + c) / 2.0 / a0;
                st.b1 = -(1.0 + c) / a0;
                st.b2 = st.b0;
                st.a1 = -2.0 * c / a0;
                st.a2 = (1.0 - alpha) / a0;
            }
        }

        // Filters one sample; counts its peak only when measuring.
        void push (float x, bool measure = true)
        {
            double y = x;
            for (auto& st : stages)
            {
                const double out = st.b0 * y + st.z1;
                st.z1 = st.b1 * y - st.a1 * out + st.z2;
                st.z2 = st.b2 * y - st.a2 * out;
                y = out;
            }
            if (measure)
                peak = std::max (peak, std::abs (y));
        }

        double peakDecibels() const { return 20.0 * std::log10 (std::max (peak, 1.0e-12)); }
        void resetPeak() { peak = 0.0; }

    private:
        struct Stage
        {
            double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
        };
        Stage stages[2];
        double peak = 0.0;
    };
}
