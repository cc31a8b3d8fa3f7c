#pragma once

// The reverberation time of a response, as every test measures it:
// Schroeder's backward-integrated energy decay curve, a least-squares line
// through it between two levels (T20, -5 to -25 dB, unless asked otherwise),
// extrapolated to a fall of 60 dB.

#include <cmath>
#include <cstddef>
#include <vector>

namespace decaytime
{
// Per-sample energy of one signal, or of two summed.
template <typename Sample>
std::vector<double> energyOf (const std::vector<Sample>& x)
{
    std::vector<double> e (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        e[i] = (double) x[i] * (double) x[i];
    return e;
}

template <typename Sample>
std::vector<double> energyOf (const std::vector<Sample>& left, const std::vector<Sample>& right)
{
    auto e = energyOf (left);
    for (size_t i = 0; i < e.size() && i < right.size(); ++i)
        e[i] += (double) right[i] * (double) right[i];
    return e;
}

// The energy decay curve from sample `start` on, in dB relative to the
// energy from there (the first point is 0 dB). Silence gives -300 dB.
inline std::vector<double> energyDecayCurve (const std::vector<double>& energy, size_t start = 0)
{
    std::vector<double> curve (energy.size() > start ? energy.size() - start : 0);
    double remaining = 0.0;
    for (size_t i = energy.size(); i-- > start;)
    {
        remaining += energy[i];
        curve[i - start] = remaining;
    }

    const double total = curve.empty() ? 0.0 : curve[0];
    for (auto& level : curve)
        level = total > 0.0 ? 10.0 * std::log10 (level / total + 1e-300) : -300.0;
    return curve;
}

// Seconds for a 60 dB fall, from the curve's slope between fromDb and toDb;
// 0 when the curve never falls below toDb or fewer than two points lie between.
inline double reverberationTime (const std::vector<double>& curveDb, double sampleRate,
                                 double fromDb = -5.0, double toDb = -25.0)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    bool reached = false;

    for (size_t i = 0; i < curveDb.size(); ++i)
    {
        const double level = curveDb[i];
        if (level > fromDb)
            continue;
        if (level < toDb)
        {
            reached = true;
            break;
        }

        const double t = (double) i / sampleRate;
        sx += t;
        sy += level;
        sxx += t * t;
        sxy += t * level;
        ++n;
    }

    if (! reached || n < 2)
        return 0.0;

    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return -60.0 / slope;
}

// The usual call: the reverberation time of per-sample energies from `start` on.
inline double decayTime (const std::vector<double>& energy, double sampleRate,
                         double fromDb = -5.0, double toDb = -25.0, size_t start = 0)
{
    return reverberationTime (energyDecayCurve (energy, start), sampleRate, fromDb, toDb);
}
} // namespace decaytime
