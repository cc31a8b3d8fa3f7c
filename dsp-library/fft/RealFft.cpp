#include "dsp-library/fft/RealFft.h"

#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <algorithm>

// The passes work on two complex values per SSE register: lanes 0 and 2 hold
// real parts, lanes 1 and 3 imaginary parts.
namespace
{
    inline __m128 signMask (bool realLanes) noexcept
    {
        const int s = (int) 0x80000000u;
        return realLanes ? _mm_castsi128_ps (_mm_set_epi32 (0, s, 0, s))
                         : _mm_castsi128_ps (_mm_set_epi32 (s, 0, s, 0));
    }

    inline __m128 swapParts (__m128 v) noexcept { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1)); }

    // A pair of twiddles prepared for multiplication: the real parts in both
    // lanes of each value, and the imaginary parts with the real lanes negated.
    struct Twiddle
    {
        __m128 re, im;

        Twiddle() noexcept = default;
        explicit Twiddle (__m128 w) noexcept
            : re (_mm_shuffle_ps (w, w, _MM_SHUFFLE (2, 2, 0, 0))),
              im (_mm_xor_ps (_mm_shuffle_ps (w, w, _MM_SHUFFLE (3, 3, 1, 1)), signMask (true)))
        {
        }

        __m128 times (__m128 v) const noexcept
        {
            return _mm_add_ps (_mm_mul_ps (v, re), _mm_mul_ps (swapParts (v), im));
        }
    };

    // i * v
    inline __m128 timesI (__m128 v) noexcept { return _mm_xor_ps (swapParts (v), signMask (true)); }
    inline __m128 conjugate (__m128 v) noexcept { return _mm_xor_ps (v, signMask (false)); }

    inline __m128 load (const float* p) noexcept { return _mm_loadu_ps (p); }
    inline void store (float* p, __m128 v) noexcept { _mm_storeu_ps (p, v); }

    // Twiddles of two complex values j0 and j1 of the table.
    inline __m128 loadTwiddlePair (const float* w, int j0, int j1) noexcept
    {
        return _mm_setr_ps (w[2 * j0], w[2 * j0 + 1], w[2 * j1], w[2 * j1 + 1]);
    }

    // One radix-4 decimation-in-time butterfly on two neighbouring columns.
    // After the bit reversal the second quarter carries w^2, the third w.
    inline void butterfly4 (float* p0, float* p1, float* p2, float* p3,
                            const Twiddle& w1, const Twiddle& w2, const Twiddle& w3) noexcept
    {
        const __m128 a = load (p0);
        const __m128 b = w2.times (load (p1));
        const __m128 c = w1.times (load (p2));
        const __m128 d = w3.times (load (p3));
        const __m128 s = _mm_add_ps (a, b);
        const __m128 t = _mm_sub_ps (a, b);
        const __m128 u = _mm_add_ps (c, d);
        const __m128 v = timesI (_mm_sub_ps (c, d));
        store (p0, _mm_add_ps (s, u));
        store (p1, _mm_add_ps (t, v));
        store (p2, _mm_sub_ps (s, u));
        store (p3, _mm_sub_ps (t, v));
    }

    // Radix-4 with unit twiddles over groups of four complex values.
    void radix4Unit (float* a, int floats) noexcept
    {
        for (int j = 0; j < floats; j += 8)
        {
            const __m128 v0 = load (a + j);      // x0 x1
            const __m128 v1 = load (a + j + 4);  // x2 x3
            const __m128 p = _mm_movelh_ps (v0, v1);   // x0 x2
            const __m128 q = _mm_movehl_ps (v1, v0);   // x1 x3
            const __m128 s = _mm_add_ps (p, q);        // x0+x1, x2+x3
            const __m128 d = timesI (_mm_sub_ps (p, q)); // i(x0-x1), i(x2-x3)
            const __m128 lo = _mm_movelh_ps (s, _mm_sub_ps (p, q)); // x0+x1, x0-x1
            const __m128 hi = _mm_movehl_ps (d, s);                  // x2+x3, i(x2-x3)
            store (a + j, _mm_add_ps (lo, hi));
            store (a + j + 4, _mm_sub_ps (lo, hi));
        }
    }

    // Radix-4 pass combining transforms of h complex values into 4h.
    // Short spans: each pair of columns keeps its twiddles in registers and
    // walks every block, a short stride apart. Long spans: the columns go in
    // chunks whose twiddles are made once and kept, so that every chunk walks
    // the blocks in order in whole cache lines, rather than striding through
    // the whole array at a power-of-two distance once per column.
    template <bool adjoint>
    void radix4Walk (int m, int h, float* a, const float* w) noexcept;

    void radix4Pass (int m, int h, float* a, const float* w) noexcept { radix4Walk<false> (m, h, a, w); }

    // Closing radix-2 pass over m complex values: pairs m/2 apart, twiddle
    // e^(2 pi i q / m), which is i times a table entry for the upper half of q.
    void radix2Closing (int m, float* a, const float* w) noexcept
    {
        const int h = m / 2;
        if (h == 1)
        {
            const float x0r = a[0], x0i = a[1], x1r = a[2], x1i = a[3];
            a[0] = x0r + x1r;
            a[1] = x0i + x1i;
            a[2] = x0r - x1r;
            a[3] = x0i - x1i;
            return;
        }

        const int quarter = m / 4;
        for (int q = 0; q < h; q += 2)
        {
            const bool upper = q >= quarter;
            const Twiddle tw (load (w + 2 * (upper ? q - quarter : q)));
            const __m128 u = load (a + 2 * q);
            __m128 v = tw.times (load (a + 2 * (q + h)));
            if (upper)
                v = timesI (v);
            store (a + 2 * q, _mm_add_ps (u, v));
            store (a + 2 * (q + h), _mm_sub_ps (u, v));
        }
    }

    // The last pass, entered with transforms of l/2 complex values done:
    // radix 4 when 4l = n, radix 2 otherwise.
    void closingPass (int n, int l, float* a, const float* w) noexcept
    {
        const int m = n / 2;
        if (4 * l == n)
        {
            if (l == 2)
                radix4Unit (a, n);
            else
                radix4Pass (m, m / 4, a, w);
        }
        else
        {
            radix2Closing (m, a, w);
        }
    }

    // Pass `step` of the forward complex transform; true when it was the closing one.
    bool forwardPass (int n, float* a, const float* w, int step) noexcept
    {
        if (n <= 8)
        {
            if (step == 0)
                closingPass (n, 2, a, w);
            return true;
        }
        if (step == 0)
        {
            RealFft::cft1st (n, a, w);
            return false;
        }
        if (step > 15)
            return true;
        const int l = 2 << (2 * step);
        if (l >= n)
            return true; // past the end: nothing left to do
        if (4 * l < n)
        {
            RealFft::cftmdl (n, l, a, w);
            return false;
        }
        closingPass (n, l, a, w);
        return true;
    }

    // The inverse runs the adjoints of the forward passes in reverse order
    // (decimation in frequency): the inverse transform with the e^(-i)
    // kernel is the conjugate transpose of the forward one, so it needs no
    // conjugation, its first pass can share a walk with the real split, and
    // its output comes bit-reversed, for the bit reversal to finish.
    inline __m128 timesMinusI (__m128 v) noexcept { return _mm_xor_ps (swapParts (v), signMask (false)); }

    // The adjoint butterfly, with the conjugated twiddles.
    inline void adjointButterfly4 (float* p0, float* p1, float* p2, float* p3,
                                   const Twiddle& w1, const Twiddle& w2, const Twiddle& w3) noexcept
    {
        const __m128 z0 = load (p0), z1 = load (p1), z2 = load (p2), z3 = load (p3);
        const __m128 s = _mm_add_ps (z0, z2);
        const __m128 t = _mm_sub_ps (z0, z2);
        const __m128 u = _mm_add_ps (z1, z3);
        const __m128 iv = timesI (_mm_sub_ps (z1, z3));
        store (p0, _mm_add_ps (s, u));
        store (p1, w2.times (_mm_sub_ps (s, u)));
        store (p2, w1.times (_mm_sub_ps (t, iv)));
        store (p3, w3.times (_mm_add_ps (t, iv)));
    }

    void adjointRadix4Unit (float* a, int floats) noexcept
    {
        for (int j = 0; j < floats; j += 8)
        {
            const __m128 v0 = load (a + j);      // z0 z1
            const __m128 v1 = load (a + j + 4);  // z2 z3
            const __m128 s = _mm_add_ps (v0, v1);  // z0+z2, z1+z3
            const __m128 t = _mm_sub_ps (v0, v1);  // z0-z2, z1-z3
            const __m128 lo = _mm_movelh_ps (s, t);                  // z0+z2, z0-z2
            const __m128 hi = _mm_movehl_ps (timesMinusI (t), s);    // z1+z3, -i(z1-z3)
            const __m128 p = _mm_add_ps (lo, hi);  // out 0, out 2
            const __m128 q = _mm_sub_ps (lo, hi);  // out 1, out 3
            store (a + j, _mm_movelh_ps (p, q));
            store (a + j + 4, _mm_movehl_ps (q, p));
        }
    }

    template <bool adjoint>
    __m128 twiddlePair (const float* w, int first, int second) noexcept
    {
        const __m128 pair = loadTwiddlePair (w, first, second);
        return adjoint ? conjugate (pair) : pair;
    }

    template <bool adjoint>
    void butterfly4Of (float* x0, float* x1, float* x2, float* x3, const Twiddle& w1, const Twiddle& w2, const Twiddle& w3) noexcept
    {
        if constexpr (adjoint)
            adjointButterfly4 (x0, x1, x2, x3, w1, w2, w3);
        else
            butterfly4 (x0, x1, x2, x3, w1, w2, w3);
    }

    // The adjoint pass (for the inverse) is the same walk with conjugated
    // twiddles and the adjoint butterfly.
    template <bool adjoint>
    void radix4Walk (int m, int h, float* a, const float* w) noexcept
    {
        const int tableStride = m / (4 * h);
        constexpr int shortSpan = 16;
        if (h <= shortSpan)
        {
            for (int q = 0; q < h; q += 2)
            {
                const __m128 first = twiddlePair<adjoint> (w, q * tableStride, (q + 1) * tableStride);
                const Twiddle w1 (first);
                const __m128 second = w1.times (first);
                const Twiddle w2 (second);
                const Twiddle w3 (w1.times (second));
                for (int b = 2 * q; b < 2 * m; b += 8 * h)
                    butterfly4Of<adjoint> (a + b, a + b + 2 * h, a + b + 4 * h, a + b + 6 * h, w1, w2, w3);
            }
            return;
        }

        constexpr int chunkPairs = 16;
        Twiddle w1[chunkPairs], w2[chunkPairs], w3[chunkPairs];
        for (int q0 = 0; q0 < h; q0 += 2 * chunkPairs)
        {
            const int pairs = std::min (chunkPairs, (h - q0) / 2);
            for (int p = 0; p < pairs; ++p)
            {
                const int q = q0 + 2 * p;
                const __m128 first = twiddlePair<adjoint> (w, q * tableStride, (q + 1) * tableStride);
                w1[p] = Twiddle (first);
                const __m128 second = w1[p].times (first);
                w2[p] = Twiddle (second);
                w3[p] = Twiddle (w1[p].times (second));
            }
            for (int b = 2 * q0; b < 2 * m; b += 8 * h)
                for (int p = 0; p < pairs; ++p)
                {
                    float* x = a + b + 4 * p;
                    butterfly4Of<adjoint> (x, x + 2 * h, x + 4 * h, x + 6 * h, w1[p], w2[p], w3[p]);
                }
        }
    }

    void adjointRadix4Pass (int m, int h, float* a, const float* w) noexcept { radix4Walk<true> (m, h, a, w); }

    // Adjoint of the closing radix-2 pass: sum, and difference times conj (W^q).
    void adjointRadix2 (int m, float* a, const float* w) noexcept
    {
        const int h = m / 2;
        if (h == 1)
        {
            const float x0r = a[0], x0i = a[1], x1r = a[2], x1i = a[3];
            a[0] = x0r + x1r;
            a[1] = x0i + x1i;
            a[2] = x0r - x1r;
            a[3] = x0i - x1i;
            return;
        }

        const int quarter = m / 4;
        for (int q = 0; q < h; q += 2)
        {
            const bool upper = q >= quarter;
            const Twiddle tw (conjugate (load (w + 2 * (upper ? q - quarter : q))));
            const __m128 z = load (a + 2 * q);
            const __m128 y = load (a + 2 * (q + h));
            __m128 d = tw.times (_mm_sub_ps (z, y));
            if (upper)
                d = timesMinusI (d);
            store (a + 2 * q, _mm_add_ps (z, y));
            store (a + 2 * (q + h), d);
        }
    }

    // Pass `step` of the inverse complex transform; true when it was the last.
    bool inversePass (int n, float* a, const float* w, int step) noexcept
    {
        const int m = n / 2;
        const int steps = RealFft::stepCount (n);
        if (step < 0 || step >= steps)
            return true;
        if (step == 0)
        {
            if (n <= 8)
            {
                if (n == 8)
                    adjointRadix4Unit (a, n);
                else
                    adjointRadix2 (m, a, w);
                return true;
            }
            const int closingL = 2 << (2 * (steps - 1));
            if (4 * closingL == n)
                adjointRadix4Pass (m, m / 4, a, w);
            else
                adjointRadix2 (m, a, w);
            return false;
        }
        if (step == steps - 1)
        {
            adjointRadix4Unit (a, n);
            return true;
        }
        const int l = 2 << (2 * (steps - 1 - step));
        adjointRadix4Pass (m, l / 2, a, w);
        return false;
    }

    int log2Of (int n) noexcept
    {
        int p = 0;
        while ((1 << p) < n)
            ++p;
        return p;
    }

    // The bit reversals of the lower half of the index bits, for the
    // permutation of n/2 complex values.
    void makeReversalTable (int n, int* table) noexcept
    {
        const int lowBits = log2Of (n / 2) / 2;
        for (int k = 0; k < (1 << lowBits); ++k)
        {
            int rev = 0;
            for (int b = 0; b < lowBits; ++b)
                rev |= ((k >> b) & 1) << (lowBits - 1 - b);
            table[k] = rev;
        }
    }

    // ip holds the table of makeReversalTable, made with the other tables,
    // so that a transform only reads ip and w.
    template <bool conjugateValues>
    void bitReverse (int n, const int* ip, float* a) noexcept
    {
        const int m = n / 2;
        const int p = log2Of (m);
        const int r = 1 << (p / 2);

        auto swapValues = [a] (int j, int k) noexcept
        {
            double x, y;
            std::memcpy (&x, a + 2 * j, sizeof x);
            std::memcpy (&y, a + 2 * k, sizeof y);
            std::memcpy (a + 2 * j, &y, sizeof y);
            std::memcpy (a + 2 * k, &x, sizeof x);
        };

        // Index = high bits, (middle bit when p is odd), low bits; reversing
        // swaps and reverses the two halves and keeps the middle bit: (hi, lo)
        // goes with (rev lo, rev hi).
        const int middleCount = (p & 1) != 0 ? 2 : 1;
        const int highStride = r * middleCount;
        constexpr int cacheFriendlyFrom = 4096; // complex values: 32 KB and more
        if (m < cacheFriendlyFrom)
        {
            // Each pair once: (hi, rev L) with L > hi against (L, rev hi).
            for (int mid = 0; mid < middleCount; ++mid)
                for (int column = 0; column < r; ++column)
                {
                    const int hi = ip[column];
                    const int rowBase = hi * highStride + mid * r;
                    for (int row = hi + 1; row < r; ++row)
                        swapValues (rowBase + ip[row], row * highStride + mid * r + column);
                }
        }
        else
        {
            // Large arrays: eight neighbouring low values k = (row, c .. c+7),
            // one cache line, against their partners (rev c .. rev (c+7),
            // rev row); each pair swapped once, from its lower index. Walking
            // a whole column at a power-of-two stride would keep missing the
            // cache.
            constexpr int group = 8;
            for (int mid = 0; mid < middleCount; ++mid)
                for (int c0 = 0; c0 < r; c0 += group)
                    for (int row = 0; row < r; ++row)
                    {
                        const int kBase = row * highStride + mid * r;
                        const int jColumn = mid * r + ip[row];
                        for (int c = c0; c < c0 + group; ++c)
                        {
                            const int j = ip[c] * highStride + jColumn;
                            const int k = kBase + c;
                            if (j < k)
                                swapValues (j, k);
                        }
                    }
        }

        if (conjugateValues)
            for (int j = 1; j < n; j += 2)
                a[j] = -a[j];
    }

    void ensureTables (int n, int* ip, float* w) noexcept
    {
        const int quarter = n / 4;
        if (ip[0] != quarter)
            RealFft::makewt (quarter, ip, w);
        if (ip[1] != quarter)
            RealFft::makect (quarter, ip, w + quarter);
    }
}

int RealFft::workAreaSize (int n) noexcept
{
    return 2 + (1 << (log2Of (n / 2) / 2));
}

int RealFft::stepCount (int n) noexcept
{
    if (n <= 8)
        return 1;
    int steps = 2; // first and closing passes
    for (int l = 8; 4 * l < n; l *= 4)
        ++steps;
    return steps;
}

void RealFft::makewt (int nw, int* ip, float* w) noexcept
{
    ip[0] = nw;
    makeReversalTable (4 * nw, ip + 2);
    const int m = 2 * nw;
    const double pi = 3.14159265358979323846;
    for (int j = 0; j < nw / 2; ++j)
    {
        const double angle = 2.0 * pi * j / m;
        w[2 * j] = (float) std::cos (angle);
        w[2 * j + 1] = (float) std::sin (angle);
    }
}

void RealFft::makect (int nc, int* ip, float* c) noexcept
{
    ip[1] = nc;
    const double pi = 3.14159265358979323846;
    for (int j = 1; j < nc; ++j)
        c[j] = (float) (0.5 * std::cos (pi * j / (2.0 * nc)));
    if (nc > 0)
        c[0] = (float) std::cos (pi / 4.0);
}

void RealFft::bitrv2 (int n, const int* ip, float* a) noexcept { bitReverse<false> (n, ip, a); }
void RealFft::bitrv2conj (int n, const int* ip, float* a) noexcept { bitReverse<true> (n, ip, a); }

void RealFft::cft1st (int n, float* a, const float*) noexcept
{
    radix4Unit (a, n);
}

void RealFft::cftmdl (int n, int l, float* a, const float* w) noexcept
{
    radix4Pass (n / 2, l / 2, a, w);
}

bool RealFft::cftfsubStep (int n, float* a, const float* w, int step) noexcept
{
    return forwardPass (n, a, w, step);
}

bool RealFft::cftbsubStep (int n, float* a, const float* w, int step) noexcept
{
    return inversePass (n, a, w, step);
}

void RealFft::cftfsub (int n, float* a, const float* w) noexcept
{
    for (int step = 0; ! cftfsubStep (n, a, w, step); ++step)
    {
    }
}

void RealFft::cftbsub (int n, float* a, const float* w) noexcept
{
    for (int step = 0; ! cftbsubStep (n, a, w, step); ++step)
    {
    }
}

// With Z the half-length transform and c = (1 + i e^(i theta)) / 2,
// theta = 2 pi k / n: Y[k] = Z[k] - c D and Y[m-k] = Z[m-k] + conj (c D),
// D = Z[k] - conj (Z[m-k]). Bin 0 is the caller's; bin m/2 stays as it is.
// The inverse split is the same with conj (c) in place of c.
namespace
{
    // Two bins k, k+1 (zk) against m-k, m-k-1 (high, in memory order), with
    // the coefficients of c from cr = 1/2 - sin and ci = cos (halved tables).
    // The inverse may scale its input on the way in.
    template <bool inverse, bool scaled>
    inline void splitPair (float* lowPair, float* highPair, __m128 halfSines, __m128 halfCosines, __m128 scale) noexcept
    {
        __m128 zk = load (lowPair);
        __m128 high = load (highPair);
        if (scaled)
        {
            zk = _mm_mul_ps (zk, scale);
            high = _mm_mul_ps (high, scale);
        }
        const __m128 zmk = _mm_shuffle_ps (high, high, _MM_SHUFFLE (1, 0, 3, 2));
        Twiddle coefficient;
        coefficient.re = _mm_sub_ps (_mm_set1_ps (0.5f), halfSines);
        coefficient.im = _mm_xor_ps (halfCosines, signMask (! inverse));
        const __m128 t = coefficient.times (_mm_sub_ps (zk, conjugate (zmk)));
        const __m128 newHigh = _mm_add_ps (zmk, conjugate (t));
        store (lowPair, _mm_sub_ps (zk, t));
        store (highPair, _mm_shuffle_ps (newHigh, newHigh, _MM_SHUFFLE (1, 0, 3, 2)));
    }

    template <bool inverse, bool scaled = false>
    void splitRealSpectrum (int n, float* a, int nc, const float* c, float scaleFactor = 1.0f) noexcept
    {
        const int m = n / 2;
        const int stride = 4 * nc / n;
        const __m128 scale = _mm_set1_ps (scaleFactor);
        int k = 1;
        if (stride == 1)
        {
            // Four bins a time: c[k .. k+3] and c[nc-k-3 .. nc-k] in one load each.
            for (; k + 3 < m / 2; k += 4)
            {
                const __m128 cosines = _mm_loadu_ps (c + k);
                const __m128 reversed = _mm_loadu_ps (c + nc - k - 3);
                const __m128 sines = _mm_shuffle_ps (reversed, reversed, _MM_SHUFFLE (0, 1, 2, 3));
                splitPair<inverse, scaled> (a + 2 * k, a + n - 2 * k - 2,
                                            _mm_unpacklo_ps (sines, sines), _mm_unpacklo_ps (cosines, cosines), scale);
                splitPair<inverse, scaled> (a + 2 * k + 4, a + n - 2 * k - 6,
                                            _mm_unpackhi_ps (sines, sines), _mm_unpackhi_ps (cosines, cosines), scale);
            }
        }
        for (; k + 1 < m / 2; k += 2)
        {
            const __m128 cosines = _mm_setr_ps (c[k * stride], c[k * stride], c[(k + 1) * stride], c[(k + 1) * stride]);
            const __m128 sines = _mm_setr_ps (c[nc - k * stride], c[nc - k * stride],
                                              c[nc - (k + 1) * stride], c[nc - (k + 1) * stride]);
            splitPair<inverse, scaled> (a + 2 * k, a + n - 2 * k - 2, sines, cosines, scale);
        }
        for (; k < m / 2; ++k)
        {
            const int j = 2 * k, jj = n - 2 * k;
            const float s = scaled ? scaleFactor : 1.0f;
            const float zr = scaled ? a[j] * s : a[j], zi = scaled ? a[j + 1] * s : a[j + 1];
            const float mr = scaled ? a[jj] * s : a[jj], mi = scaled ? a[jj + 1] * s : a[jj + 1];
            const float cr = 0.5f - c[nc - k * stride];
            const float ci = inverse ? -c[k * stride] : c[k * stride];
            const float dr = zr - mr;
            const float di = zi + mi;
            const float tr = cr * dr - ci * di;
            const float ti = cr * di + ci * dr;
            a[j] = zr - tr;
            a[j + 1] = zi - ti;
            a[jj] = mr + tr;
            a[jj + 1] = mi - ti;
        }
    }
}

namespace
{
    // Scalar split of one bin pair (k, m-k), given Z[k] and Z[m-k].
    inline void splitScalar (float& zr, float& zi, float& mr, float& mi, float halfSine, float halfCosine) noexcept
    {
        const float cr = 0.5f - halfSine, ci = halfCosine;
        const float dr = zr - mr, di = zi + mi;
        const float tr = cr * dr - ci * di, ti = cr * di + ci * dr;
        zr -= tr;
        zi -= ti;
        mr += tr;
        mi -= ti;
    }

    inline void splitVector (__m128& low, __m128& high, __m128 halfSines, __m128 halfCosines) noexcept
    {
        Twiddle coefficient;
        coefficient.re = _mm_sub_ps (_mm_set1_ps (0.5f), halfSines);
        coefficient.im = _mm_xor_ps (halfCosines, signMask (true));
        const __m128 t = coefficient.times (_mm_sub_ps (low, conjugate (high)));
        low = _mm_sub_ps (low, t);
        high = _mm_add_ps (high, conjugate (t));
    }

    inline __m128 reversedPair (__m128 v) noexcept { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 0, 3, 2)); }

    // The forward transform's closing radix-2 pass and the real split in one
    // walk over the data: columns q = k and q = m/2 - k of the radix-2 pass
    // give Z at k, m/2+k, m/2-k and m-k, which are the split's pairs
    // (k, m-k) and (m/2-k, m/2+k). The twiddle of m/2 - k is -conj (W^k), and
    // the split's sine and cosine of m/2 - k are the cosine and sine of k.
    // Same operations on every value as the two passes would do.
    void closeRadix2AndSplit (int n, float* a, const float* w, const float* c) noexcept
    {
        const int m = n / 2, h = m / 2, quarter = m / 4, nc = n / 4;
        if (m < 8)
        {
            radix2Closing (m, a, w);
            RealFft::rftfsub (n, a, nc, c);
            return;
        }

        // q = 0: twiddle 1; bin 0 is the caller's and bin m/2 stays as it is.
        {
            const float xr = a[0], xi = a[1], yr = a[2 * h], yi = a[2 * h + 1];
            a[0] = xr + yr;
            a[1] = xi + yi;
            a[2 * h] = xr - yr;
            a[2 * h + 1] = xi - yi;
        }

        int k = 1;
        for (; k + 1 < quarter; k += 2)
        {
            const Twiddle wk (load (w + 2 * k));
            const Twiddle wMirror (_mm_xor_ps (load (w + 2 * k), signMask (true)));
            float* pk = a + 2 * k;
            float* pkh = a + 2 * (k + h);
            float* phk = a + 2 * (h - k - 1);
            float* pmk = a + 2 * (m - k - 1);

            const __m128 xk = load (pk);
            const __m128 vk = wk.times (load (pkh));
            const __m128 xhk = reversedPair (load (phk));
            const __m128 vhk = wMirror.times (reversedPair (load (pmk)));
            __m128 zk = _mm_add_ps (xk, vk), zkh = _mm_sub_ps (xk, vk);
            __m128 zhk = _mm_add_ps (xhk, vhk), zmk = _mm_sub_ps (xhk, vhk);

            const __m128 cosines = _mm_setr_ps (c[k], c[k], c[k + 1], c[k + 1]);
            const __m128 sines = _mm_setr_ps (c[nc - k], c[nc - k], c[nc - k - 1], c[nc - k - 1]);
            splitVector (zk, zmk, sines, cosines);
            splitVector (zhk, zkh, cosines, sines);

            store (pk, zk);
            store (pkh, zkh);
            store (phk, reversedPair (zhk));
            store (pmk, reversedPair (zmk));
        }

        for (; k <= quarter; ++k)
        {
            // Columns k and m/2 - k (the same column at k = m/4).
            const float wr = k < quarter ? w[2 * k] : 0.0f;
            const float wi = k < quarter ? w[2 * k + 1] : 1.0f;
            float* x0 = a + 2 * k;
            float* x1 = a + 2 * (k + h);
            const float vr = wr * x1[0] - wi * x1[1], vi = wr * x1[1] + wi * x1[0];
            float zkr = x0[0] + vr, zki = x0[1] + vi, zkhr = x0[0] - vr, zkhi = x0[1] - vi;
            if (k == quarter)
            {
                splitScalar (zkr, zki, zkhr, zkhi, c[nc - k], c[k]);
                x0[0] = zkr;
                x0[1] = zki;
                x1[0] = zkhr;
                x1[1] = zkhi;
                break;
            }
            float* y0 = a + 2 * (h - k);
            float* y1 = a + 2 * (m - k);
            const float mr = -wr, mi = wi; // -conj (W^k)
            const float ur = mr * y1[0] - mi * y1[1], ui = mr * y1[1] + mi * y1[0];
            float zhkr = y0[0] + ur, zhki = y0[1] + ui, zmkr = y0[0] - ur, zmki = y0[1] - ui;
            splitScalar (zkr, zki, zmkr, zmki, c[nc - k], c[k]);
            splitScalar (zhkr, zhki, zkhr, zkhi, c[k], c[nc - k]);
            x0[0] = zkr;
            x0[1] = zki;
            x1[0] = zkhr;
            x1[1] = zkhi;
            y0[0] = zhkr;
            y0[1] = zhki;
            y1[0] = zmkr;
            y1[1] = zmki;
        }
    }
}

void RealFft::rftfsub (int n, float* a, int nc, const float* c) noexcept
{
    splitRealSpectrum<false> (n, a, nc, c);
}

void RealFft::rftbsub (int n, float* a, int nc, const float* c) noexcept
{
    splitRealSpectrum<true> (n, a, nc, c);
}

namespace
{
    // Rotates each pair (a[j], a[n-j]) by the angle pi j / (2n), read from
    // the half-cosines at j nc / n and (nc - j nc / n); the sine form takes
    // the pair the other way round.
    template <bool sine>
    void cosineSinePreTwiddle (int n, float* a, int nc, const float* c) noexcept
    {
        const int m = n / 2;
        const int stride = nc / n;
        for (int j = 1, kk = stride; j < m; ++j, kk += stride)
        {
            const int k = n - j;
            const float cr = c[kk] - c[nc - kk];
            const float ci = c[kk] + c[nc - kk];
            if (sine)
            {
                const float x = ci * a[k] - cr * a[j];
                a[k] = cr * a[k] + ci * a[j];
                a[j] = x;
            }
            else
            {
                const float x = ci * a[j] - cr * a[k];
                a[j] = cr * a[j] + ci * a[k];
                a[k] = x;
            }
        }
        a[m] *= c[0];
    }
}

void RealFft::dctsub (int n, float* a, int nc, const float* c) noexcept
{
    cosineSinePreTwiddle<false> (n, a, nc, c);
}

void RealFft::dstsub (int n, float* a, int nc, const float* c) noexcept
{
    cosineSinePreTwiddle<true> (n, a, nc, c);
}

namespace
{
    inline void splitScalarInverse (float& zr, float& zi, float& mr, float& mi, float halfSine, float halfCosine) noexcept
    {
        splitScalar (zr, zi, mr, mi, halfSine, -halfCosine);
    }

    inline void splitVectorInverse (__m128& low, __m128& high, __m128 halfSines, __m128 halfCosines) noexcept
    {
        splitVector (low, high, halfSines, _mm_xor_ps (halfCosines, _mm_set1_ps (-0.0f)));
    }

    // The inverse real split and the first inverse pass (the adjoint of the
    // closing radix-2 pass) in one walk, the mirror of closeRadix2AndSplit:
    // the split's pairs (k, m-k) and (m/2-k, m/2+k) are the radix-2 columns
    // k and m/2-k. Values are scaled as they are read when asked to.
    template <bool scaled>
    void splitAndOpenRadix2 (int n, float* a, const float* w, const float* c, float scale) noexcept
    {
        const int m = n / 2, h = m / 2, quarter = m / 4, nc = n / 4;
        const __m128 factor = _mm_set1_ps (scale);
        auto read = [factor] (const float* p) noexcept { return scaled ? _mm_mul_ps (load (p), factor) : load (p); };
        auto readScalar = [scale] (float v) noexcept { return scaled ? v * scale : v; };

        // Column 0: Z[0] is already in place (scaled by the caller); Z[m/2] = Y[m/2].
        {
            const float zr = a[0], zi = a[1];
            const float yr = readScalar (a[2 * h]), yi = readScalar (a[2 * h + 1]);
            a[0] = zr + yr;
            a[1] = zi + yi;
            a[2 * h] = zr - yr;
            a[2 * h + 1] = zi - yi;
        }

        int k = 1;
        for (; k + 1 < quarter; k += 2)
        {
            float* pk = a + 2 * k;
            float* pkh = a + 2 * (k + h);
            float* phk = a + 2 * (h - k - 1);
            float* pmk = a + 2 * (m - k - 1);
            __m128 zk = read (pk), zkh = read (pkh);
            __m128 zhk = reversedPair (read (phk)), zmk = reversedPair (read (pmk));

            const __m128 cosines = _mm_setr_ps (c[k], c[k], c[k + 1], c[k + 1]);
            const __m128 sines = _mm_setr_ps (c[nc - k], c[nc - k], c[nc - k - 1], c[nc - k - 1]);
            splitVectorInverse (zk, zmk, sines, cosines);
            splitVectorInverse (zhk, zkh, cosines, sines);

            // Column k takes conj (W^k), column m/2 - k takes -W^k.
            const __m128 wk = load (w + 2 * k);
            const Twiddle conjugateTwiddle (conjugate (wk));
            const Twiddle mirrorTwiddle (_mm_xor_ps (wk, _mm_set1_ps (-0.0f)));
            store (pk, _mm_add_ps (zk, zkh));
            store (pkh, conjugateTwiddle.times (_mm_sub_ps (zk, zkh)));
            store (phk, reversedPair (_mm_add_ps (zhk, zmk)));
            store (pmk, reversedPair (mirrorTwiddle.times (_mm_sub_ps (zhk, zmk))));
        }

        for (; k <= quarter; ++k)
        {
            float* x0 = a + 2 * k;
            float* x1 = a + 2 * (k + h);
            float zkr = readScalar (x0[0]), zki = readScalar (x0[1]);
            float zkhr = readScalar (x1[0]), zkhi = readScalar (x1[1]);
            if (k == quarter)
            {
                // Pair (m/4, 3m/4) is column m/4, whose twiddle conj (i) = -i.
                splitScalarInverse (zkr, zki, zkhr, zkhi, c[nc - k], c[k]);
                const float dr = zkr - zkhr, di = zki - zkhi;
                x0[0] = zkr + zkhr;
                x0[1] = zki + zkhi;
                x1[0] = di;
                x1[1] = -dr;
                break;
            }
            float* y0 = a + 2 * (h - k);
            float* y1 = a + 2 * (m - k);
            float zhkr = readScalar (y0[0]), zhki = readScalar (y0[1]);
            float zmkr = readScalar (y1[0]), zmki = readScalar (y1[1]);
            splitScalarInverse (zkr, zki, zmkr, zmki, c[nc - k], c[k]);
            splitScalarInverse (zhkr, zhki, zkhr, zkhi, c[k], c[nc - k]);
            const float wr = w[2 * k], wi = w[2 * k + 1];
            const float dr = zkr - zkhr, di = zki - zkhi;
            x0[0] = zkr + zkhr;
            x0[1] = zki + zkhi;
            x1[0] = wr * dr + wi * di; // conj (W^k) (dr + i di)
            x1[1] = wr * di - wi * dr;
            const float er = zhkr - zmkr, ei = zhki - zmki;
            y0[0] = zhkr + zmkr;
            y0[1] = zhki + zmki;
            y1[0] = -(wr * er - wi * ei); // -W^k (er + i ei)
            y1[1] = -(wr * ei + wi * er);
        }
    }

    // Step of the inverse real transform, on the data times scale when asked:
    // step 0 forms Z[0] from R[0] and R[n/2], splits, and runs the first
    // inverse pass (in one walk when that pass is radix 2); the last step
    // ends with the bit reversal.
    template <bool scaled>
    bool inverseRealStep (int n, float* a, int* ip, float* w, int step, float scale) noexcept
    {
        const int steps = RealFft::stepCount (n);
        if (step < 0 || step >= steps)
            return true;

        ensureTables (n, ip, w);
        const float* c = w + ip[0];
        bool finished;
        if (step == 0)
        {
            const int m = n / 2;
            const float a0 = scaled ? a[0] * scale : a[0];
            const float a1 = scaled ? a[1] * scale : a[1];
            a[1] = 0.5f * (a0 - a1);
            a[0] = a0 - a[1];
            const bool radix2Opening = n > 8 && (2 << (2 * (steps - 1))) * 4 != n;
            if (radix2Opening)
            {
                splitAndOpenRadix2<scaled> (n, a, w, c, scale);
                finished = false;
            }
            else
            {
                splitRealSpectrum<true, scaled> (n, a, ip[1], c, scale);
                if (scaled)
                {
                    a[m] *= scale;
                    a[m + 1] *= scale;
                }
                finished = inversePass (n, a, w, 0);
            }
        }
        else
        {
            finished = inversePass (n, a, w, step);
        }

        if (finished)
            RealFft::bitrv2 (n, ip + 2, a);
        return finished;
    }
}

bool RealFft::rdftStep (int n, int isgn, float* a, int* ip, float* w, int step) noexcept
{
    if (step < 0 || step >= stepCount (n))
        return true;

    ensureTables (n, ip, w);
    const int nw = ip[0];

    if (isgn >= 0)
    {
        if (step == 0)
            bitrv2 (n, ip + 2, a);
        const int last = stepCount (n) - 1;
        const bool radix2Close = n > 8 && (2 << (2 * last)) * 4 != n;
        if (step == last && radix2Close)
            closeRadix2AndSplit (n, a, w, w + nw);
        else if (! cftfsubStep (n, a, w, step))
            return false;
        else
            rftfsub (n, a, ip[1], w + nw);
        const float difference = a[0] - a[1];
        a[0] += a[1];
        a[1] = difference;
        return true;
    }

    return inverseRealStep<false> (n, a, ip, w, step, 1.0f);
}

bool RealFft::rdftInverseStepScaled (int n, float* a, int* ip, float* w, int step, float scale) noexcept
{
    return inverseRealStep<true> (n, a, ip, w, step, scale);
}

void RealFft::rdft (int n, int isgn, float* a, int* ip, float* w) noexcept
{
    for (int step = 0; ! rdftStep (n, isgn, a, ip, w, step); ++step)
    {
    }
}
