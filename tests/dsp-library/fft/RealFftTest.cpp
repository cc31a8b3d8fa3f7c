#include "dsp-library/fft/RealFft.h"
#include "dsp-library/fft/RealFftPlan.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>

#if SOLAVIN2_HAVE_FFTW
#include <fftw3.h>
#endif

namespace
{
    constexpr double pi = 3.14159265358979323846;

    using testsignals::noise;

    // R[k] and I[k] = sum x cos / sin (2 pi j k / n), in double, with the
    // angle reduced exactly so that large n keep full precision.
    void directBin (const std::vector<float>& x, int k, double& re, double& im)
    {
        const auto n = (long long) x.size();
        re = im = 0;
        for (long long j = 0; j < n; ++j)
        {
            const double angle = 2.0 * pi * (double) ((j * k) % n) / (double) n;
            re += x[(size_t) j] * std::cos (angle);
            im += x[(size_t) j] * std::sin (angle);
        }
    }

    // Packed value pair of bin k: (a[2k], a[2k+1]), or R[0] / R[n/2] for k 0 and n/2.
    double packedError (const std::vector<float>& spectrum, const std::vector<float>& x, int k)
    {
        const int n = (int) x.size();
        double re, im;
        directBin (x, k, re, im);
        if (k == 0)
            return std::abs (spectrum[0] - re);
        if (k == n / 2)
            return std::abs (spectrum[1] - re);
        return std::hypot (spectrum[(size_t) (2 * k)] - re, spectrum[(size_t) (2 * k + 1)] - im);
    }

    std::vector<float> forwardOf (const std::vector<float>& x)
    {
        const int n = (int) x.size();
        std::vector<float> a = x;
        std::vector<int> ip ((size_t) RealFft::workAreaSize (n));
        std::vector<float> w ((size_t) RealFft::tableSize (n));
        RealFft::rdft (n, 1, a.data(), ip.data(), w.data());
        return a;
    }

    // Bins where an error would show: the edges, both sides of n/4 and a spread.
    std::vector<int> binsToCheck (int n)
    {
        if (n <= 1024)
        {
            std::vector<int> all;
            for (int k = 0; k <= n / 2; ++k)
                all.push_back (k);
            return all;
        }
        std::vector<int> bins { 0, 1, 2, 3, n / 4 - 1, n / 4, n / 4 + 1, n / 2 - 2, n / 2 - 1, n / 2 };
        for (int k = 5; k < n / 2; k += n / 61)
            bins.push_back (k);
        return bins;
    }
}

// Every length against a double-precision direct transform with the positive
// sine sign; the error is measured against the RMS of a bin (sqrt (n/2) for
// uniform noise of variance 1/3, times sqrt of that variance).
TEST (RealFft, ForwardMatchesDirectTransformForEveryLength)
{
    for (int n = 4; n <= 65536; n *= 2)
    {
        SCOPED_TRACE (n);
        const auto x = noise (n, (unsigned) n);
        const auto spectrum = forwardOf (x);
        const double binRms = std::sqrt (n / 2.0 / 3.0);
        const double tolerance = 1.0e-6 * std::log2 ((double) n) * binRms;
        double worst = 0;
        for (int k : binsToCheck (n))
            worst = std::max (worst, packedError (spectrum, x, k));
        EXPECT_LT (worst, tolerance);
    }
}

TEST (RealFft, InverseUndoesForwardUpToTwoOverN)
{
    for (int n = 4; n <= 65536; n *= 2)
    {
        SCOPED_TRACE (n);
        const auto x = noise (n, 7u + (unsigned) n);
        RealFftPlan plan;
        ASSERT_TRUE (plan.build (n));
        AlignedBuffer<float> a (n);
        std::memcpy (a.data(), x.data(), sizeof (float) * (size_t) n);
        plan.forward (a.data());
        plan.inverseScaled (a.data());
        double worst = 0;
        for (int i = 0; i < n; ++i)
            worst = std::max (worst, (double) std::abs (a[i] - x[(size_t) i]));
        EXPECT_LT (worst, 2.0e-6 * std::log2 ((double) n));
    }
}

// The staged transforms give the very same bits, and report the end exactly
// at their last step; the long lengths take the step counts the stages plan with.
TEST (RealFft, StagedTransformsAreBitIdenticalAndEndAtTheirLastStep)
{
    const std::pair<int, int> expectedSteps[] = { { 4096, 6 }, { 8192, 6 }, { 16384, 7 }, { 32768, 7 }, { 65536, 8 } };
    for (const auto& [n, steps] : expectedSteps)
        EXPECT_EQ (RealFft::stepCount (n), steps) << n;

    for (int n = 4; n <= 65536; n *= 2)
    {
        SCOPED_TRACE (n);
        RealFftPlan plan;
        ASSERT_TRUE (plan.build (n));
        const auto x = noise (n, 99u);
        for (int direction = 0; direction < 2; ++direction)
        {
            AlignedBuffer<float> whole (n), staged (n);
            std::memcpy (whole.data(), x.data(), sizeof (float) * (size_t) n);
            std::memcpy (staged.data(), x.data(), sizeof (float) * (size_t) n);
            int finishedAt = -1;
            for (int step = 0; step < plan.stepCount(); ++step)
            {
                const bool finished = direction == 0 ? plan.forwardStep (staged.data(), step)
                                                     : plan.inverseStep (staged.data(), step);
                if (finished)
                {
                    EXPECT_EQ (finishedAt, -1);
                    finishedAt = step;
                }
            }
            EXPECT_EQ (finishedAt, plan.stepCount() - 1);
            if (direction == 0)
                plan.forward (whole.data());
            else
                plan.inverseScaled (whole.data());
            EXPECT_EQ (std::memcmp (whole.data(), staged.data(), sizeof (float) * (size_t) n), 0);

            // The plan takes its 2/n in early; a power of two changes no bit.
            if (direction == 1)
            {
                std::vector<float> plain = x;
                std::vector<int> ip ((size_t) RealFft::workAreaSize (n));
                std::vector<float> w ((size_t) RealFft::tableSize (n));
                RealFft::rdft (n, -1, plain.data(), ip.data(), w.data());
                for (auto& v : plain)
                    v *= 2.0f / (float) n;
                EXPECT_EQ (std::memcmp (whole.data(), plain.data(), sizeof (float) * (size_t) n), 0);
            }
        }
    }
}

// Spectra multiplied in the packing and transformed back give the circular
// convolution; the real-bin pair takes plain real products.
TEST (RealFft, SpectrumProductIsCircularConvolution)
{
    const int n = 256;
    const auto x = noise (n, 1u), h = noise (n, 2u);
    RealFftPlan plan;
    ASSERT_TRUE (plan.build (n));
    AlignedBuffer<float> xs (n), hs (n), product (n), accumulated (n);
    std::memcpy (xs.data(), x.data(), sizeof (float) * n);
    std::memcpy (hs.data(), h.data(), sizeof (float) * n);
    plan.forward (xs.data());
    plan.forward (hs.data());
    spectrumMultiply (product.data(), xs.data(), hs.data(), n);
    spectrumMultiplyAdd (accumulated.data(), xs.data(), hs.data(), n / 2);
    spectrumMultiplyAdd (accumulated.data(), xs.data(), hs.data(), n / 2);
    plan.inverseScaled (product.data());
    plan.inverseScaled (accumulated.data());
    for (int i = 0; i < n; ++i)
    {
        double expected = 0;
        for (int j = 0; j < n; ++j)
            expected += (double) x[(size_t) j] * h[(size_t) ((i - j + n) % n)];
        EXPECT_NEAR (product[i], expected, 2.0e-5);
        EXPECT_NEAR (accumulated[i], 2.0 * expected, 4.0e-5);
    }

    // The range form takes bin 0 as one complex value.
    float out[4] = {}, outRange[4] = {};
    const float a[4] = { 2, 3, 1, 1 }, b[4] = { 5, 7, 1, 1 };
    spectrumMultiplyAdd (out, a, b, 1);
    spectrumMultiplyAddRange (outRange, a, b, 1);
    EXPECT_FLOAT_EQ (out[0], 10.0f);
    EXPECT_FLOAT_EQ (out[1], 21.0f);
    EXPECT_FLOAT_EQ (outRange[0], 2 * 5 - 3 * 7);
    EXPECT_FLOAT_EQ (outRange[1], 2 * 7 + 3 * 5);
}

namespace
{
    // The package's cosine and sine transforms, built around rdft with the
    // two pre-twiddles as the package builds them: dctsub or dstsub before
    // the forward transform's butterflies, after the inverse's. isgn < 0 is
    // the "-II" transform, isgn >= 0 the "-III" one.
    void cosineOrSineTransform (bool sine, int n, int isgn, float* a)
    {
        std::vector<int> ip ((size_t) RealFft::workAreaSize (n)), ipOfC (2);
        std::vector<float> w ((size_t) RealFft::tableSize (n)), c ((size_t) n);
        RealFft::makect (n, ipOfC.data(), c.data());
        const float sign = sine ? -1.0f : 1.0f;

        if (isgn < 0)
        {
            const float last = a[n - 1];
            for (int j = n - 2; j >= 2; j -= 2)
            {
                a[j + 1] = sign * a[j] - a[j - 1];
                a[j] += sign * a[j - 1];
            }
            const float first = a[0] + sign * last, second = a[0] - sign * last;
            // rdft's inverse begins by forming ((a0 + a1) / 2, (a0 - a1) / 2).
            a[0] = first + second;
            a[1] = first - second;
            RealFft::rdft (n, -1, a, ip.data(), w.data());
        }

        (sine ? RealFft::dstsub : RealFft::dctsub) (n, a, n, c.data());

        if (isgn >= 0)
        {
            RealFft::rdft (n, 1, a, ip.data(), w.data());
            const float difference = a[1];
            for (int j = 2; j < n; j += 2)
            {
                a[j - 1] = sign * a[j] - a[j + 1];
                a[j] += sign * a[j + 1];
            }
            a[n - 1] = sign * difference;
        }
    }
}

// dctsub and dstsub inside the four transforms they serve, against the
// direct sums in double:
//   DCT-II  C[k] = sum a[j] cos (pi (j + 1/2) k / n)
//   DCT-III C[k] = sum a[j] cos (pi j (k + 1/2) / n)
//   DST-II  S[k] = sum a[j] sin (pi (j + 1/2) k / n), k = 1..n, S[n] kept in a[0]
//   DST-III S[k] = sum A[j] sin (pi j (k + 1/2) / n), j = 1..n, A[n] = a[0]
TEST (RealFft, CosineAndSinePreTwiddlesGiveTheDirectTransforms)
{
    for (int n : { 4, 8, 16, 128, 1024 })
    {
        const auto x = noise (n, 11u * (unsigned) n);
        const auto direct = [&] (bool sine, int isgn, int k)
        {
            double sum = 0;
            for (int j = 0; j < n; ++j)
            {
                if (! sine)
                {
                    const double angle = isgn < 0 ? pi * (j + 0.5) * k / n : pi * j * (k + 0.5) / n;
                    sum += x[(size_t) j] * std::cos (angle);
                }
                else if (isgn < 0)
                    sum += x[(size_t) j] * std::sin (pi * (j + 0.5) * (k == 0 ? n : k) / n);
                else
                    sum += x[(size_t) j] * std::sin (pi * (j == 0 ? n : j) * (k + 0.5) / n);
            }
            return sum;
        };

        for (bool sine : { false, true })
            for (int isgn : { -1, 1 })
            {
                SCOPED_TRACE (::testing::Message() << "n " << n << (sine ? " sine" : " cosine") << " isgn " << isgn);
                auto a = x;
                cosineOrSineTransform (sine, n, isgn, a.data());
                const double tolerance = 2.0e-6 * std::log2 ((double) n) * std::sqrt (n / 3.0);
                double worst = 0;
                for (int k = 0; k < n; ++k)
                    worst = std::max (worst, std::abs (a[(size_t) k] - direct (sine, isgn, k)));
                EXPECT_LT (worst, tolerance);
            }
    }
}

#if SOLAVIN2_HAVE_FFTW
// The whole spectrum against a double-precision reference library: its r2c
// output has the usual negative sine sign, so the imaginary parts flip.
TEST (RealFft, ForwardMatchesReferenceLibraryOnEveryBin)
{
    for (int n = 4; n <= 65536; n *= 2)
    {
        SCOPED_TRACE (n);
        const auto x = noise (n, 3u * (unsigned) n);
        std::vector<double> in (x.begin(), x.end());
        std::vector<fftw_complex> out ((size_t) (n / 2 + 1));
        fftw_plan reference = fftw_plan_dft_r2c_1d (n, in.data(), out.data(), FFTW_ESTIMATE);
        fftw_execute (reference);
        fftw_destroy_plan (reference);

        const auto spectrum = forwardOf (x);
        const double tolerance = 1.0e-6 * std::log2 ((double) n) * std::sqrt (n / 2.0 / 3.0);
        double worst = std::max (std::abs (spectrum[0] - out[0][0]), std::abs (spectrum[1] - out[(size_t) n / 2][0]));
        for (int k = 1; k < n / 2; ++k)
            worst = std::max (worst, std::hypot (spectrum[(size_t) (2 * k)] - out[(size_t) k][0],
                                                 spectrum[(size_t) (2 * k + 1)] + out[(size_t) k][1]));
        EXPECT_LT (worst, tolerance);
    }
}
#endif
