// The building blocks of VectorKernels.h, written once for both sets:
// included by VectorKernelsBaseline.cpp and VectorKernelsAvx2.cpp, which
// define KERNEL_NAMESPACE, KERNEL_WIDTH (lanes per vector) and KERNEL_FMA.
// The rule they keep, and what they share with the fused passes kept
// beside their callers: KernelPrimitives.inl.

#include "engine/dsp/KernelPrimitives.inl"

namespace KERNEL_NAMESPACE
{
namespace
{
    // Kept out of allpass, whose usual block then needs no stack frame.
    __attribute__ ((noinline)) void allpassInPieces (float* b, int mask, int r, int w, float g, const float* in,
                                                     float* out)
    {
        runLine<true> (b, mask, r, w, g, in, out);
    }

    void allpass (float* b, int mask, int r, int w, float g, const float* in, float* out)
    {
        // Most blocks lie in one piece: then without runLine's spans.
        const LineBlock line { b, mask, r, w, g };
        if (! allpassRunsVectors (line))
            return allpassInPieces (b, mask, r, w, g, in, out);
        for (int k = 0; k < blockSize; k += W)
            store (out + k, allpassVector (line, k, load (in + k)));
    }

    void comb (float* b, int mask, int r, int w, float g, const float* in, float* out)
    {
        runLine<false> (b, mask, r, w, g, in, out);
    }

    void tap (float* out, const float* b, int mask, int start, float g, bool overwrite)
    {
        if (start + blockSize <= mask + 1)
        {
            const float* src = b + start;
            if (overwrite)
                for (int k = 0; k < blockSize; k += W)
                    store (out + k, load (src + k) * g);
            else
                for (int k = 0; k < blockSize; k += W)
                    store (out + k, load (out + k) + load (src + k) * g);
            return;
        }

        for (int k = 0; k < blockSize; ++k)
        {
            const float s = b[(start + k) & mask];
            out[k] = overwrite ? s * g : out[k] + s * g;
        }
    }

    void taps (float* out, const TapRead* t, int count, bool overwrite)
    {
        constexpr int V = blockSize / W;
        alignas (64) float scratch[blockSize];
        vf acc[V];
        int i = 0;

        if (overwrite)
        {
            if (count == 0)
                return;
            const float* src = tapSamples (t[0].buffer, t[0].mask, t[0].start, scratch);
            for (int v = 0; v < V; ++v)
                acc[v] = load (src + v * W) * t[0].gain;
            i = 1;
        }
        else
        {
            for (int v = 0; v < V; ++v)
                acc[v] = load (out + v * W);
        }

        for (; i < count; ++i)
        {
            const float* src = tapSamples (t[i].buffer, t[i].mask, t[i].start, scratch);
            const float g = t[i].gain;
            for (int v = 0; v < V; ++v)
                acc[v] = acc[v] + load (src + v * W) * g;
        }

        for (int v = 0; v < V; ++v)
            store (out + v * W, acc[v]);
    }

    // The modulated allpass's input: a block.
    struct PlainInput
    {
        const float* in;
        vf vector (int k) const noexcept { return load (in + k); }
        float sample (int k) const noexcept { return in[k]; }
    };

    std::int32_t modulatedAllpass (float* b, int mask, int r, int w, std::int32_t offset, std::int32_t step,
                                   float g, const float* in, float* out)
    {
        return modulatedAllpassOf (b, mask, r, w, offset, step, g, PlainInput { in }, out);
    }

    std::int32_t modulatedTap (float* out, const float* b, int mask, int base, std::int32_t start,
                               std::int32_t step, float g)
    {
        const auto after = (std::int32_t) ((std::uint32_t) start + (std::uint32_t) blockSize * (std::uint32_t) step);

        // The whole block at one integer part, away from the wrap, as in
        // the modulated allpass.
        {
            const auto last = (std::int32_t) ((std::uint32_t) start + (std::uint32_t) (blockSize - 1) * (std::uint32_t) step);
            const int first = start >> 16;
            const int p = (base - first) & mask;
            if (first == (last >> 16) && p >= 2 && p + blockSize <= mask)
            {
                vi offsets = start + laneIndices() * step;
                const std::int32_t stride = (std::int32_t) ((std::uint32_t) W * (std::uint32_t) step);
                const float* s = b + p;
                for (int k = 0; k < blockSize; k += W)
                {
                    const vf fraction = __builtin_convertvector (offsets & 0xffff, vf) * (1.0f / 65536.0f);
                    store (out + k, load (out + k) + cubic (load (s + k + 1), load (s + k), load (s + k - 1), load (s + k - 2), fraction) * g);
                    offsets += stride;
                }
                return after;
            }
        }

        for (int k = 0; k < blockSize; k += W)
        {
            const auto reads = cubicReads (start, step, k);
            const int first = reads.integer[0];
            const int p = (base + k - first) & mask;

            if (first == reads.integer[W - 1] && p >= 2 && p + W <= mask)
            {
                const float* s = b + p;
                store (out + k, load (out + k) + cubic (load (s + 1), load (s), load (s - 1), load (s - 2), reads.fraction) * g);
                continue;
            }

            for (int l = 0; l < W; ++l)
            {
                const int pl = (base + k + l - reads.integer[l]) & mask;
                out[k + l] += cubic (b[(pl + 1) & mask], b[pl], b[(pl - 1) & mask], b[(pl - 2) & mask],
                                     reads.fraction[l]) * g;
            }
        }

        return after;
    }

    void biquad (const float* c, float* s, const float* in, float* out)
    {
        const float b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];
        float x1 = s[0], x2 = s[1], y1 = s[2], y2 = s[3];

        for (int i = 0; i < blockSize; ++i)
        {
            const float x = in[i];
            const float y = secondOrderStep (x, x1, x2, y1, y2, b0, b1, b2, a1, a2);
            out[i] = y;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
        }

        s[0] = x1;
        s[1] = x2;
        s[2] = y1;
        s[3] = y2;
    }

    void firstOrder (const float* c, float* s, float* io)
    {
        const float b0 = c[0], b1 = c[1], a1 = c[2];
        float x1 = s[0], y1 = s[1];

        for (int i = 0; i < blockSize; ++i)
        {
            const float x = io[i];
            const float y = firstOrderStep (x, x1, y1, b0, b1, a1);
            io[i] = y;
            x1 = x;
            y1 = y;
        }

        s[0] = x1;
        s[1] = y1;
    }

    //==========================================================================
    // Filter lanes: each group of W lanes is turned sample-major four samples
    // at a time (a 4 x 4 tile per W / 4 lanes), runs through every section
    // of its chain with the values and the state in registers, and is turned
    // back, so nothing goes through memory between sections.

    // Lanes of a and b picked by mask (0-3 from a, 4-7 from b). Clang has no
    // two-operand shuffle with a mask variable; with the constant masks used
    // here it folds the loop into the same shuffles.
    inline v4 shuffle (v4 a, v4 b, v4i mask) noexcept
    {
#if defined(__clang__)
        v4 picked;
        for (int k = 0; k < 4; ++k)
            picked[k] = mask[k] < 4 ? a[mask[k] & 3] : b[mask[k] & 3];
        return picked;
#else
        return __builtin_shuffle (a, b, mask);
#endif
    }

    inline void transpose4 (v4& r0, v4& r1, v4& r2, v4& r3) noexcept
    {
        const v4i low = { 0, 4, 1, 5 }, high = { 2, 6, 3, 7 }, first = { 0, 1, 4, 5 }, second = { 2, 3, 6, 7 };
        const v4 t0 = shuffle (r0, r1, low), t1 = shuffle (r2, r3, low);
        const v4 t2 = shuffle (r0, r1, high), t3 = shuffle (r2, r3, high);
        r0 = shuffle (t0, t1, first);
        r1 = shuffle (t0, t1, second);
        r2 = shuffle (t2, t3, first);
        r3 = shuffle (t2, t3, second);
    }

    // A unity section passes the samples; its state follows them.
    inline void passUnity (float (*st)[FilterLanes::maxLanes], float* const* blocks, int lanes) noexcept
    {
        for (int lane = 0; lane < lanes; ++lane)
        {
            st[0][lane] = st[2][lane] = blocks[lane][blockSize - 1];
            st[1][lane] = st[3][lane] = blocks[lane][blockSize - 2];
        }
    }

    //==========================================================================
    // A stereo pair's section: two lanes, each with its own design
    // (PairDesign) and state.
    struct PairState
    {
        float x1[2], x2[2], y1[2], y2[2];
    };

    // Sample by sample, both lanes in turn, so that the two recursions overlap.
    template <bool secondOrder>
    void pairPlain (const PairDesign& d, PairState& st, const float* const* in, float* const* out, int count) noexcept
    {
        // Local copies: the outputs' stores cannot be taken to change them.
        const float lb0 = d.b0[0], lb1 = d.b1[0], lb2 = d.b2[0], la1 = d.a1[0], la2 = d.a2[0];
        const float rb0 = d.b0[1], rb1 = d.b1[1], rb2 = d.b2[1], ra1 = d.a1[1], ra2 = d.a2[1];
        float lx1 = st.x1[0], lx2 = st.x2[0], ly1 = st.y1[0], ly2 = st.y2[0];
        float rx1 = st.x1[1], rx2 = st.x2[1], ry1 = st.y1[1], ry2 = st.y2[1];
        for (int n = 0; n < count; ++n)
        {
            const float lx = in[0][n], rx = in[1][n];
            float ly, ry;
            if constexpr (secondOrder)
            {
                ly = secondOrderStep (lx, lx1, lx2, ly1, ly2, lb0, lb1, lb2, la1, la2);
                ry = secondOrderStep (rx, rx1, rx2, ry1, ry2, rb0, rb1, rb2, ra1, ra2);
            }
            else
            {
                (void) lb2; (void) la2; (void) rb2; (void) ra2;
                ly = firstOrderStep (lx, lx1, ly1, lb0, lb1, la1);
                ry = firstOrderStep (rx, rx1, ry1, rb0, rb1, ra1);
            }
            out[0][n] = ly;
            out[1][n] = ry;
            lx2 = lx1; lx1 = lx; ly2 = ly1; ly1 = ly;
            rx2 = rx1; rx1 = rx; ry2 = ry1; ry1 = ry;
        }
        st.x1[0] = lx1; st.x2[0] = lx2; st.y1[0] = ly1; st.y2[0] = ly2;
        st.x1[1] = rx1; st.x2[1] = rx2; st.y1[1] = ry1; st.y2[1] = ry2;
    }

#if KERNEL_FMA
    // count samples of both lanes in steps of four; x and y hold the last
    // inputs and outputs in lanes 3 (and 2) of each half, and are left so.
    template <bool secondOrder>
    inline void stepLoop (const float (*form)[8], __m256& x, __m256& y, const float* const* in, float* const* out,
                          int count) noexcept
    {
        const __m256 b0 = _mm256_loadu_ps (form[0]), b1 = _mm256_loadu_ps (form[1]), b2 = _mm256_loadu_ps (form[2]);
        const __m256 h0 = _mm256_loadu_ps (form[3]), h1 = _mm256_loadu_ps (form[4]);
        const __m256 h2 = _mm256_loadu_ps (form[5]), h3 = _mm256_loadu_ps (form[6]);
        const __m256 g1 = _mm256_loadu_ps (form[7]), g2 = _mm256_loadu_ps (form[8]);
        const float* const inLeft = in[0];
        const float* const inRight = in[1];
        float* const outLeft = out[0];
        float* const outRight = out[1];

        int n = 0;
        if constexpr (! secondOrder)
        {
            for (; n + 8 <= count; n += 8)
            {
                const __m256 xa = _mm256_set_m128 (_mm_loadu_ps (inRight + n), _mm_loadu_ps (inLeft + n));
                const __m256 xb = _mm256_set_m128 (_mm_loadu_ps (inRight + n + 4), _mm_loadu_ps (inLeft + n + 4));
                const __m256 va = _mm256_fmadd_ps (b1, delayed<1> (xa, x), _mm256_mul_ps (b0, xa));
                const __m256 vb = _mm256_fmadd_ps (b1, delayed<1> (xb, xa), _mm256_mul_ps (b0, xb));
                x = xb;

                __m256 ra = _mm256_fmadd_ps (h0, shiftedIn<1> (va), va);
                __m256 rb = _mm256_fmadd_ps (h0, shiftedIn<1> (vb), vb);
                ra = _mm256_fmadd_ps (h1, shiftedIn<2> (ra), ra);
                rb = _mm256_fmadd_ps (h1, shiftedIn<2> (rb), rb);
                // The second step's rest carries on the first's.
                rb = _mm256_fmadd_ps (g1, spread<3> (ra), rb);

                const __m256 last = spread<3> (y);
                const __m256 ya = _mm256_fmadd_ps (g1, last, ra);
                y = _mm256_fmadd_ps (g2, last, rb);

                _mm_storeu_ps (outLeft + n, _mm256_castps256_ps128 (ya));
                _mm_storeu_ps (outRight + n, _mm256_extractf128_ps (ya, 1));
                _mm_storeu_ps (outLeft + n + 4, _mm256_castps256_ps128 (y));
                _mm_storeu_ps (outRight + n + 4, _mm256_extractf128_ps (y, 1));
            }
        }

        for (; n < count; n += 4)
        {
            const __m256 x0 = _mm256_set_m128 (_mm_loadu_ps (inRight + n), _mm_loadu_ps (inLeft + n));
            __m256 v = _mm256_mul_ps (b0, x0);
            v = _mm256_fmadd_ps (b1, delayed<1> (x0, x), v);
            if (secondOrder)
                v = _mm256_fmadd_ps (b2, delayed<2> (x0, x), v);
            x = x0;

            __m256 rest;
            if constexpr (secondOrder)
            {
                rest = _mm256_mul_ps (h0, spread<0> (v));
                rest = _mm256_fmadd_ps (h1, spread<1> (v), rest);
                rest = _mm256_fmadd_ps (h2, spread<2> (v), rest);
                rest = _mm256_fmadd_ps (h3, spread<3> (v), rest);
                rest = _mm256_fmadd_ps (g2, spread<2> (y), rest);
            }
            else
            {
                (void) h2; (void) h3;
                rest = _mm256_fmadd_ps (h0, shiftedIn<1> (v), v);
                rest = _mm256_fmadd_ps (h1, shiftedIn<2> (rest), rest);
            }
            y = _mm256_fmadd_ps (g1, spread<3> (y), rest);

            _mm_storeu_ps (outLeft + n, _mm256_castps256_ps128 (y));
            _mm_storeu_ps (outRight + n, _mm256_extractf128_ps (y, 1));
        }
    }

    template <bool secondOrder>
    void runSteps (const float (*form)[8], PairState& st, const float* const* in, float* const* out, int count) noexcept
    {
        // Lane 3 of each half holds the last input or output, lane 2 the one before.
        __m256 x = _mm256_setr_ps (0.0f, 0.0f, secondOrder ? st.x2[0] : 0.0f, st.x1[0],
                                   0.0f, 0.0f, secondOrder ? st.x2[1] : 0.0f, st.x1[1]);
        __m256 y = _mm256_setr_ps (0.0f, 0.0f, secondOrder ? st.y2[0] : 0.0f, st.y1[0],
                                   0.0f, 0.0f, secondOrder ? st.y2[1] : 0.0f, st.y1[1]);
        stepLoop<secondOrder> (form, x, y, in, out, count);

        alignas (32) float lastX[8], lastY[8];
        _mm256_store_ps (lastX, x);
        _mm256_store_ps (lastY, y);
        for (int lane = 0; lane < 2; ++lane)
        {
            st.x1[lane] = lastX[4 * lane + 3];
            st.y1[lane] = lastY[4 * lane + 3];
            if (secondOrder)
            {
                st.x2[lane] = lastX[4 * lane + 2];
                st.y2[lane] = lastY[4 * lane + 2];
            }
        }
    }

    // The same on the first two lanes of a FilterLanes section's state
    // ([x1, x2, y1, y2][lane]); a first-order section keeps x1 and y1 only.
    template <bool secondOrder>
    void runStepsOnLanes (const float (*form)[8], float (*st)[FilterLanes::maxLanes], int firstLane,
                          float* const* blocks) noexcept
    {
        float* const x1Row = st[0] + firstLane;
        float* const x2Row = st[1] + firstLane;
        float* const y1Row = st[2] + firstLane;
        float* const y2Row = st[3] + firstLane;
        // Lanes 2 and 3 of each half from x2, x1 (or y2, y1) of its lane.
        const __m128 x12 = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (x1Row)));
        const __m128 y12 = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (y1Row)));
        const __m128 x22 = secondOrder ? _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (x2Row))) : _mm_setzero_ps();
        const __m128 y22 = secondOrder ? _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (y2Row))) : _mm_setzero_ps();
        // (x2 L, x1 L, x2 R, x1 R) into lanes 2, 3 of each half.
        const __m128 xs = _mm_unpacklo_ps (x22, x12), ys = _mm_unpacklo_ps (y22, y12);
        __m256 x = _mm256_set_m128 (_mm_movehl_ps (xs, xs), xs);
        __m256 y = _mm256_set_m128 (_mm_movehl_ps (ys, ys), ys);
        x = _mm256_castsi256_ps (_mm256_slli_si256 (_mm256_castps_si256 (x), 8));
        y = _mm256_castsi256_ps (_mm256_slli_si256 (_mm256_castps_si256 (y), 8));

        stepLoop<secondOrder> (form, x, y, blocks, blocks, blockSize);

        // Lanes 3 and 7, then 2 and 6, side by side.
        const __m256i lastTwo = _mm256_setr_epi32 (3, 7, 2, 6, 3, 7, 2, 6);
        const __m128 xl = _mm256_castps256_ps128 (_mm256_permutevar8x32_ps (x, lastTwo));
        const __m128 yl = _mm256_castps256_ps128 (_mm256_permutevar8x32_ps (y, lastTwo));
        _mm_storel_pi (reinterpret_cast<__m64*> (x1Row), xl);
        _mm_storel_pi (reinterpret_cast<__m64*> (y1Row), yl);
        if (secondOrder)
        {
            _mm_storeh_pi (reinterpret_cast<__m64*> (x2Row), xl);
            _mm_storeh_pi (reinterpret_cast<__m64*> (y2Row), yl);
        }
    }
#endif

#if KERNEL_FMA
    // A second-order section whose poles lie too near the unit circle for
    // the step form, but are real, is the feed-forward part followed by two
    // first-order all-pole sections, u = v + p u1 and y = u + q y1, whose
    // steps keep their precision at any radius. Its form: rows 0-2 the
    // feed-forward taps, then for p and for q (rows 3-6 and 7-10) the pole,
    // its square, and its powers k + 1 and k + 5 in lane k.
    inline bool realPoles (float a1, float a2, double& p, double& q) noexcept
    {
        const double discriminant = (double) a1 * a1 + 4.0 * a2;
        if (discriminant < 0.0)
            return false;
        const double root = __builtin_sqrt (discriminant);
        p = 0.5 * (a1 + root);
        q = 0.5 * (a1 - root);
        return __builtin_fabs (p) < 1.0 && __builtin_fabs (q) < 1.0;
    }

    bool deriveFactored (const PairDesign& d, float (*form)[8]) noexcept
    {
        double poles[2][2];
        for (int lane = 0; lane < 2; ++lane)
            if (! realPoles (d.a1[lane], d.a2[lane], poles[lane][0], poles[lane][1]))
                return false;

        for (int lane = 0; lane < 2; ++lane)
            for (int k = 0; k < 4; ++k)
            {
                float* const column = &form[0][4 * lane + k];
                column[0 * 8] = d.b0[lane];
                column[1 * 8] = d.b1[lane];
                column[2 * 8] = d.b2[lane];
                for (int which = 0; which < 2; ++which)
                {
                    const double pole = poles[lane][which];
                    double power = pole;
                    for (int j = 0; j < k; ++j)
                        power *= pole;
                    const double fourth = pole * pole * pole * pole;
                    float* const rows = column + (3 + 4 * which) * 8;
                    rows[0] = (float) pole;
                    rows[8] = (float) (pole * pole);
                    rows[16] = (float) power;
                    rows[24] = (float) (power * fourth);
                }
            }
        return true;
    }

    // count, a multiple of 8.
    void runFactored (const float (*form)[8], PairState& st, const float* const* in, float* const* out, int count) noexcept
    {
        FactoredPair pair (form, st.x1, st.x2, st.y1, st.y2);
        for (int n = 0; n < count; n += 8)
            pair.step (in[0] + n, in[1] + n, out[0] + n, out[1] + n);
        pair.finish (st.x1, st.x2, st.y1, st.y2);
    }
#endif

    // count, a multiple of 4, samples of each lane; out may equal in. A
    // cached step form (FilterLanes) saves deriving it at every block.
    template <bool secondOrder>
    void pairSection (const PairDesign& d, PairState& st, const float* const* in, float* const* out, int count,
                      PairStepCache* cache) noexcept
    {
#if KERNEL_FMA
        if (cache != nullptr)
        {
            if (cache->kind == PairStepCache::notDerived)
            {
                cache->kind = stepsSuit<secondOrder> (d) ? PairStepCache::derived : PairStepCache::runsPlain;
                if (cache->kind == PairStepCache::derived)
                    deriveSteps<secondOrder> (d, cache->form);
                else if (secondOrder && deriveFactored (d, cache->form))
                    cache->kind = PairStepCache::factored;
            }
            if (cache->kind == PairStepCache::derived)
            {
                runSteps<secondOrder> (cache->form, st, in, out, count);
                return;
            }
            if (cache->kind == PairStepCache::factored && count % 8 == 0)
            {
                runFactored (cache->form, st, in, out, count);
                return;
            }
        }
        else if (stepsSuit<secondOrder> (d))
        {
            alignas (32) float form[stepFormRows][8];
            deriveSteps<secondOrder> (d, form);
            runSteps<secondOrder> (form, st, in, out, count);
            return;
        }
#else
        (void) cache;
#endif
        pairPlain<secondOrder> (d, st, in, out, count);
    }

    void biquadPair (const float* const* c, float* const* s, const float* const* in, float* const* out, int count,
                     PairStepCache* cache)
    {
        PairDesign d;
        PairState st;
        for (int lane = 0; lane < 2; ++lane)
        {
            d.b0[lane] = c[lane][0]; d.b1[lane] = c[lane][1]; d.b2[lane] = c[lane][2];
            d.a1[lane] = c[lane][3]; d.a2[lane] = c[lane][4];
            st.x1[lane] = s[lane][0]; st.x2[lane] = s[lane][1]; st.y1[lane] = s[lane][2]; st.y2[lane] = s[lane][3];
        }
        pairSection<true> (d, st, in, out, count, cache);
        for (int lane = 0; lane < 2; ++lane)
        {
            s[lane][0] = st.x1[lane]; s[lane][1] = st.x2[lane]; s[lane][2] = st.y1[lane]; s[lane][3] = st.y2[lane];
        }
    }

    // One or two lanes (a stereo pair) gain nothing from turning the data
    // around: a pair runs as a pair section, a single lane on its own.
    void filterFewLanes (FilterLanes& f, float* const* blocks, int lanes)
    {
        for (int section = 0; section < f.numSections; ++section)
        {
            auto& st = f.state[section];
            if (f.unity[section])
            {
                passUnity (st, blocks, lanes);
                continue;
            }

            const auto& c = f.coefficients[section];
            const bool second = f.kinds[section] == FilterLanes::secondOrder;
#if KERNEL_FMA
            // A pair whose step form is at hand runs on the lanes' state as it lies.
            auto& cache = f.pairSteps[section];
            if (lanes == 2 && cache.kind == PairStepCache::derived)
            {
                if (second)
                    runStepsOnLanes<true> (cache.form, st, 0, blocks);
                else
                    runStepsOnLanes<false> (cache.form, st, 0, blocks);
                continue;
            }
#endif
            if (lanes == 2)
            {
                PairDesign d;
                PairState pair;
                for (int lane = 0; lane < 2; ++lane)
                {
                    d.b0[lane] = c[0][lane]; d.b1[lane] = c[1][lane]; d.b2[lane] = c[2][lane];
                    d.a1[lane] = c[3][lane]; d.a2[lane] = c[4][lane];
                    pair.x1[lane] = st[0][lane]; pair.x2[lane] = st[1][lane];
                    pair.y1[lane] = st[2][lane]; pair.y2[lane] = st[3][lane];
                }
                if (second)
                    pairSection<true> (d, pair, blocks, blocks, blockSize, &f.pairSteps[section]);
                else
                    pairSection<false> (d, pair, blocks, blocks, blockSize, &f.pairSteps[section]);

                // A first-order section keeps x1 and y1 only.
                for (int lane = 0; lane < 2; ++lane)
                {
                    st[0][lane] = pair.x1[lane];
                    st[2][lane] = pair.y1[lane];
                    if (second)
                    {
                        st[1][lane] = pair.x2[lane];
                        st[3][lane] = pair.y2[lane];
                    }
                }
            }
            else if (second)
            {
                const float coefficients[5] = { c[0][0], c[1][0], c[2][0], c[3][0], c[4][0] };
                float state[4] = { st[0][0], st[1][0], st[2][0], st[3][0] };
                biquad (coefficients, state, blocks[0], blocks[0]);
                for (int i = 0; i < 4; ++i)
                    st[i][0] = state[i];
            }
            else
            {
                const float coefficients[3] = { c[0][0], c[1][0], c[3][0] };
                float state[2] = { st[0][0], st[2][0] };
                firstOrder (coefficients, state, blocks[0]);
                st[0][0] = state[0];
                st[2][0] = state[1];
            }
        }
    }

#if KERNEL_FMA
    // Three or four lanes as two pairs in step form, where every section
    // allows it (false, and nothing done, otherwise): shorter chains than
    // one lane per vector running sample by sample.
    bool filterAsPairs (FilterLanes& f, float* const* blocks, int lanes)
    {
        for (int section = 0; section < f.numSections; ++section)
            if (! f.unity[section]
                && ! (stepsAtHand (f, section, 0, f.pairSteps[section]) && stepsAtHand (f, section, 2, f.upperPairSteps[section])))
                return false;

        alignas (16) float spare[blockSize] = {};
        float* const pairs[2][2] = { { blocks[0], blocks[1] }, { blocks[2], lanes > 3 ? blocks[3] : spare } };
        for (int section = 0; section < f.numSections; ++section)
        {
            auto& st = f.state[section];
            if (f.unity[section])
            {
                passUnity (st, blocks, lanes);
                continue;
            }
            const PairStepCache* caches[2] = { &f.pairSteps[section], &f.upperPairSteps[section] };
            for (int pair = 0; pair < 2; ++pair)
            {
                if (f.kinds[section] == FilterLanes::secondOrder)
                    runStepsOnLanes<true> (caches[pair]->form, st, 2 * pair, pairs[pair]);
                else
                    runStepsOnLanes<false> (caches[pair]->form, st, 2 * pair, pairs[pair]);
            }
        }
        return true;
    }
#endif

#if KERNEL_FMA
    // Two 4 x 4 tiles turned at once, one in each 128-bit half. With each
    // row's halves loaded from (or stored to) two places, eight lanes by four
    // samples turn in 8 shuffles, half as many as in 4 x 4 tiles of their own.
    inline void transpose8Halves (__m256& r0, __m256& r1, __m256& r2, __m256& r3) noexcept
    {
        const __m256 t0 = _mm256_unpacklo_ps (r0, r1), t1 = _mm256_unpacklo_ps (r2, r3);
        const __m256 t2 = _mm256_unpackhi_ps (r0, r1), t3 = _mm256_unpackhi_ps (r2, r3);
        r0 = _mm256_shuffle_ps (t0, t1, 0x44);
        r1 = _mm256_shuffle_ps (t0, t1, 0xee);
        r2 = _mm256_shuffle_ps (t2, t3, 0x44);
        r3 = _mm256_shuffle_ps (t2, t3, 0xee);
    }

    inline __m256 loadHalves (const float* low, const float* high) noexcept
    {
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (low)), _mm_loadu_ps (high), 1);
    }
#endif

    static_assert (W == 4 || (W == 8 && KERNEL_FMA), "filter lanes turn 4 or 8 lanes (8 with the AVX2 set)");

    // Samples n .. n + 3 of a group's W lanes (in[l]) into x[k], sample n + k
    // of every lane.
    inline void turnIn (const float* const* in, int n, vf* x) noexcept
    {
#if KERNEL_FMA
        __m256 r0 = loadHalves (in[0] + n, in[4] + n), r1 = loadHalves (in[1] + n, in[5] + n);
        __m256 r2 = loadHalves (in[2] + n, in[6] + n), r3 = loadHalves (in[3] + n, in[7] + n);
        transpose8Halves (r0, r1, r2, r3);
#else
        v4 r0 = load4 (in[0] + n), r1 = load4 (in[1] + n), r2 = load4 (in[2] + n), r3 = load4 (in[3] + n);
        transpose4 (r0, r1, r2, r3);
#endif
        x[0] = r0;
        x[1] = r1;
        x[2] = r2;
        x[3] = r3;
    }

    // The samples a chain's pass turns back at once: with AVX2 two tiles,
    // so that lanes 4 .. 7 are stored as whole vectors (a 128-bit store
    // of a vector's upper half costs more than a lane shuffle).
    constexpr int tileSamples = KERNEL_FMA ? 8 : 4;

    // The other way: x[k] into sample n + k of the first count lanes' out[l].
    inline void turnOut (vf (&x)[tileSamples], float* const* out, int count, int n) noexcept
    {
#if KERNEL_FMA
        __m256 a0 = x[0], a1 = x[1], a2 = x[2], a3 = x[3];
        __m256 b0 = x[4], b1 = x[5], b2 = x[6], b3 = x[7];
        transpose8Halves (a0, a1, a2, a3);
        transpose8Halves (b0, b1, b2, b3);
        const __m256 a[4] = { a0, a1, a2, a3 }, b[4] = { b0, b1, b2, b3 };
        for (int i = 0; i < 4; ++i)
        {
            if (i < count)
            {
                _mm_storeu_ps (out[i] + n, _mm256_castps256_ps128 (a[i]));
                _mm_storeu_ps (out[i] + n + 4, _mm256_castps256_ps128 (b[i]));
            }
            if (i + 4 < count)
                _mm256_storeu_ps (out[i + 4] + n, _mm256_permute2f128_ps (a[i], b[i], 0x31));
        }
#else
        v4 r0 = x[0], r1 = x[1], r2 = x[2], r3 = x[3];
        transpose4 (r0, r1, r2, r3);
        const v4 rows[4] = { r0, r1, r2, r3 };
        for (int i = 0; i < 4 && i < count; ++i)
            store4 (out[i] + n, rows[i]);
#endif
    }

    // One section of a chain in the tiles: its kind (noSection past the
    // chain's end), its W lanes' coefficients ([b0, b1, b2, a1, a2]) and
    // state ([x1, x2, y1, y2]; a first-order section keeps x1 and y1 only).
    constexpr int noSection = -1;

    template <int kind>
    struct TileSection
    {
        const float* c[5];
        float* s[4];
        vf x1, x2, y1, y2;

        TileSection (FilterLanes& f, int section, int lane) noexcept
        {
            if constexpr (kind != noSection)
            {
                for (int i = 0; i < 5; ++i)
                    c[i] = f.coefficients[section][i] + lane;
                for (int i = 0; i < 4; ++i)
                    s[i] = f.state[section][i] + lane;
                x1 = load (s[0]);
                y1 = load (s[2]);
                if constexpr (kind == FilterLanes::secondOrder)
                {
                    x2 = load (s[1]);
                    y2 = load (s[3]);
                }
            }
        }

        // The coefficients are read where they lie, as memory operands.
        vf step (vf x) noexcept
        {
            if constexpr (kind == FilterLanes::secondOrder)
            {
                const vf y = secondOrderStep (x, x1, x2, y1, y2, load (c[0]), load (c[1]), load (c[2]), load (c[3]), load (c[4]));
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                return y;
            }
            else if constexpr (kind == FilterLanes::firstOrder)
            {
                const vf y = firstOrderStep (x, x1, y1, load (c[0]), load (c[1]), load (c[3]));
                x1 = x;
                y1 = y;
                return y;
            }
            else
            {
                return x;
            }
        }

        void keep() const noexcept
        {
            if constexpr (kind != noSection)
            {
                store (s[0], x1);
                store (s[2], y1);
                if constexpr (kind == FilterLanes::secondOrder)
                {
                    store (s[1], x2);
                    store (s[3], y2);
                }
            }
        }
    };

    // Sections first .. first + 2 (those of the kinds given) over every
    // lane's block in place, one group of W lanes at a time; each sample
    // goes through all of them before the next, so their recursions
    // overlap. Lanes past the last one read silence and are not written.
    template <int kind0, int kind1 = noSection, int kind2 = noSection>
    void runChain (FilterLanes& f, float* const* blocks, int lanes, int first)
    {
        alignas (32) static const float silentBlock[blockSize] = {};
        for (int lane = 0; lane < lanes; lane += W)
        {
            // One set of pointers to read and write (the silent block is
            // only read: turnOut writes the first count lanes).
            const int count = lanes - lane;
            float* io[W];
            for (int l = 0; l < W; ++l)
                io[l] = l < count ? blocks[lane + l] : const_cast<float*> (silentBlock);

            TileSection<kind0> s0 (f, first, lane);
            TileSection<kind1> s1 (f, first + 1, lane);
            TileSection<kind2> s2 (f, first + 2, lane);
            for (int n = 0; n < blockSize; n += tileSamples)
            {
                vf x[tileSamples];
                for (int k = 0; k < tileSamples; k += 4)
                {
                    turnIn (io, n + k, x + k);
                    for (int i = k; i < k + 4; ++i)
                        x[i] = s2.step (s1.step (s0.step (x[i])));
                }
                turnOut (x, io, count, n);
            }
            s0.keep();
            s1.keep();
            s2.keep();
        }
    }

    void filterLanes (FilterLanes& f, float* const* blocks)
    {
        const int lanes = smallest (f.numLanes, FilterLanes::maxLanes);
        if (lanes <= 2)
        {
            if (lanes > 0)
                filterFewLanes (f, blocks, lanes);
            return;
        }
#if KERNEL_FMA
        if (lanes <= 4 && filterAsPairs (f, blocks, lanes))
            return;
#endif

        constexpr int second = FilterLanes::secondOrder, first = FilterLanes::firstOrder;
        bool anyUnity = false;
        for (int section = 0; section < f.numSections; ++section)
            anyUnity = anyUnity || f.unity[section];

        // The chains in use in one pass; any other, or one with a unity
        // section, a section at a time.
        if (! anyUnity && f.numSections == 3 && f.kinds[0] == second && f.kinds[1] == first && f.kinds[2] == first)
        {
            runChain<second, first, first> (f, blocks, lanes, 0);
            return;
        }

        for (int section = 0; section < f.numSections; ++section)
        {
            if (f.unity[section])
            {
                // The silent lanes of the last group follow their silence.
                passUnity (f.state[section], blocks, lanes);
                for (int lane = lanes; lane % W != 0; ++lane)
                    for (auto& row : f.state[section])
                        row[lane] = 0.0f;
            }
            else if (f.kinds[section] == second)
                runChain<second> (f, blocks, lanes, section);
            else
                runChain<first> (f, blocks, lanes, section);
        }
    }

    //==========================================================================
    // The decimators' FIRs. Output i of the 2x one is
    //     sum over h = 0 .. 11 of c[h] (x[2 i + h] + x[2 i + 23 - h]),
    // of the 4x one, with h = 4 j + l,
    //     (p0 + p1) + (p2 + p3), p_l = sum over j = 0 .. 7 of c[h] (x[4 i + h] + x[4 i + 63 - h]),
    // each sum from zero in that order. The history is first split into its
    // phases (every second or fourth sample), so that each term is a plain
    // load across W consecutive outputs, and the sums of several vectors of
    // outputs stay in registers, their chains side by side.

    // V vectors of outputs from first on, their sums in registers.
    template <int V>
    inline void decimate2xVectors (float* out, const float (*phases)[44], const float* c, int first) noexcept
    {
        vf acc[V];
        for (int v = 0; v < V; ++v)
            acc[v] = vf {};
#pragma GCC unroll 12
        for (int h = 0; h < 12; ++h)
        {
            // x[2 i + h] and x[2 i + 23 - h] lie in opposite phases.
            const float* near = phases[h & 1] + first + (h >> 1);
            const float* far = phases[1 - (h & 1)] + first + ((23 - h) >> 1);
            for (int v = 0; v < V; ++v)
                acc[v] = acc[v] + c[h] * (load (near + v * W) + load (far + v * W));
        }
        for (int v = 0; v < V; ++v)
            store (out + first + v * W, acc[v]);
    }

#if KERNEL_FMA
    // Four outputs' eight-lane sums, each added across its lanes.
    inline __m128 sumAcross (__m256 s0, __m256 s1, __m256 s2, __m256 s3) noexcept
    {
        const __m256 pairs = _mm256_hadd_ps (_mm256_hadd_ps (s0, s1), _mm256_hadd_ps (s2, s3));
        return _mm_add_ps (_mm256_castps256_ps128 (pairs), _mm256_extractf128_ps (pairs, 1));
    }

    // Each output the dot product of TapVectors x 8 inputs, from history +
    // Step x (its index), with the taps; four outputs' sums side by side.
    template <int Step, int TapVectors>
    void firDotProducts (float* out, const float* history, const __m256 (&taps)[TapVectors], int count) noexcept
    {
        for (int i = 0; i < count; i += 4)
        {
            __m256 sums[4];
            for (int q = 0; q < 4; ++q)
            {
                const float* x = history + Step * (i + q);
                sums[q] = _mm256_mul_ps (taps[0], _mm256_loadu_ps (x));
                for (int t = 1; t < TapVectors; ++t)
                    sums[q] = _mm256_fmadd_ps (taps[t], _mm256_loadu_ps (x + 8 * t), sums[q]);
            }
            _mm_storeu_ps (out + i, sumAcross (sums[0], sums[1], sums[2], sums[3]));
        }
    }

    // The fast kernels, as their 4x FIR: each output the dot product of its
    // 24 inputs with the mirrored FIR, straight from the history.
    void decimate2xFir (float* out, const float* history, const float* c, int count)
    {
        const __m256 low = _mm256_loadu_ps (c), high = _mm256_loadu_ps (c + 4);
        const __m256 taps[3] = { low, _mm256_permutevar8x32_ps (high, _mm256_setr_epi32 (4, 5, 6, 7, 7, 6, 5, 4)),
                                 _mm256_permutevar8x32_ps (low, _mm256_setr_epi32 (7, 6, 5, 4, 3, 2, 1, 0)) };
        firDotProducts<2> (out, history, taps, count);
    }
#else
    void decimate2xFir (float* out, const float* history, const float* c, int count)
    {
        constexpr int maxCount = 32;
        alignas (64) float phases[2][44];
        const int length = 23 + 2 * smallest (count, maxCount);
        const v4i evens = { 0, 2, 4, 6 }, odds = { 1, 3, 5, 7 };
        int k = 0;
        for (; 2 * k + 8 <= length; k += 4)
        {
            const v4 low = load4 (history + 2 * k), high = load4 (history + 2 * k + 4);
            store4 (phases[0] + k, shuffle (low, high, evens));
            store4 (phases[1] + k, shuffle (low, high, odds));
        }
        for (; 2 * k < length; ++k)
        {
            phases[0][k] = history[2 * k];
            if (2 * k + 1 < length)
                phases[1][k] = history[2 * k + 1];
        }

        // Four vectors at a time: four sums side by side hide the latency
        // of each one's chain of twelve.
        int i = 0;
        for (; i + 4 * W <= count; i += 4 * W)
            decimate2xVectors<4> (out, phases, c, i);
        for (; i + 2 * W <= count; i += 2 * W)
            decimate2xVectors<2> (out, phases, c, i);
        for (; i + W <= count; i += W)
            decimate2xVectors<1> (out, phases, c, i);
        for (; i < count; ++i)
        {
            float sum = 0.0f;
            for (int h = 0; h < 12; ++h)
                sum = sum + c[h] * (phases[h & 1][i + (h >> 1)] + phases[1 - (h & 1)][i + ((23 - h) >> 1)]);
            out[i] = sum;
        }
    }
#endif

    // V vectors of outputs from first on: 4 V partial sums in registers.
    template <int V>
    inline void decimate4xVectors (float* out, const float (*phases)[48], const float* c, int first) noexcept
    {
        vf partial[4][V];
        for (int l = 0; l < 4; ++l)
            for (int v = 0; v < V; ++v)
                partial[l][v] = vf {};

#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j)
            for (int l = 0; l < 4; ++l)
            {
                // x[4 i + 4 j + l] and x[4 i + 63 - 4 j - l] = x[4 (i + 15 - j) + 3 - l].
                const float* near = phases[l] + first + j;
                const float* far = phases[3 - l] + first + 15 - j;
                const float g = c[4 * j + l];
                for (int v = 0; v < V; ++v)
                    partial[l][v] = partial[l][v] + g * (load (near + v * W) + load (far + v * W));
            }

        for (int v = 0; v < V; ++v)
            store (out + first + v * W, (partial[0][v] + partial[1][v]) + (partial[2][v] + partial[3][v]));
    }

#if KERNEL_FMA
    // The fast kernels take each output as the dot product of its 64 inputs
    // with the whole (mirrored) FIR, eight taps per fused multiply-add,
    // straight from the history: no phases to split. Four outputs' sums run
    // side by side and are added across their lanes at the end.
    void decimate4xFir (float* out, const float* history, const float* c)
    {
        const __m256i reversed = _mm256_setr_epi32 (7, 6, 5, 4, 3, 2, 1, 0);
        __m256 taps[8];
        for (int t = 0; t < 4; ++t)
        {
            taps[t] = _mm256_loadu_ps (c + 8 * t);
            taps[7 - t] = _mm256_permutevar8x32_ps (taps[t], reversed);
        }

        constexpr int outputs = 32;
        firDotProducts<4> (out, history, taps, outputs);
    }
#else
    void decimate4xFir (float* out, const float* history, const float* c)
    {
        constexpr int length = 63 + 128;
        alignas (64) float phases[4][48];
        int k = 0;
        for (; 4 * k + 16 <= length; k += 4)
        {
            v4 r0 = load4 (history + 4 * k), r1 = load4 (history + 4 * k + 4);
            v4 r2 = load4 (history + 4 * k + 8), r3 = load4 (history + 4 * k + 12);
            transpose4 (r0, r1, r2, r3);
            store4 (phases[0] + k, r0);
            store4 (phases[1] + k, r1);
            store4 (phases[2] + k, r2);
            store4 (phases[3] + k, r3);
        }
        for (; 4 * k < length; ++k)
            for (int m = 0; m < 4 && 4 * k + m < length; ++m)
                phases[m][k] = history[4 * k + m];

        // Two vectors at a time keep eight sums and their terms in registers.
        constexpr int outputs = 32;
        int i = 0;
        for (; i + 2 * W <= outputs; i += 2 * W)
            decimate4xVectors<2> (out, phases, c, i);
        for (; i + W <= outputs; i += W)
            decimate4xVectors<1> (out, phases, c, i);
    }
#endif

    //==========================================================================
    // The 4x interpolator: the cubic's value at t = 0, 1/4, 1/2 and 3/4
    // between each input and the next, W inputs at a time, turned into
    // output order four inputs (sixteen outputs) at a time.
    inline v4 quarter (vf v, int part) noexcept
    {
        v4 q;
        __builtin_memcpy (&q, reinterpret_cast<const float*> (&v) + 4 * part, sizeof q);
        return q;
    }

    void upsample4x (float* out, const float* s)
    {
        const v4i low = { 0, 4, 1, 5 }, high = { 2, 6, 3, 7 }, first = { 0, 1, 4, 5 }, second = { 2, 3, 6, 7 };
        for (int i = 0; i < blockSize; i += W)
        {
            const vf p0 = load (s + i), p1 = load (s + i + 1), p2 = load (s + i + 2), p3 = load (s + i + 3);
            const vf e = 0.5f * (3.0f * (p1 - p2) - p0 + p3);
            const vf f = p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3;
            const vf g = 0.5f * (p2 - p0);

            vf at[4];
            for (int k = 0; k < 4; ++k)
            {
                const float t = static_cast<float> (k) * 0.25f;
                at[k] = ((e * t + f) * t + g) * t + p1;
            }

            // at[k][l] is output 4 (i + l) + k.
#if KERNEL_FMA
            if constexpr (W == 8)
            {
                // The 4 x 8 turn in the 256-bit unit: pairs interleaved, then
                // quads, then the halves put in order.
                const __m256 t0 = _mm256_unpacklo_ps (at[0], at[1]), t1 = _mm256_unpacklo_ps (at[2], at[3]);
                const __m256 t2 = _mm256_unpackhi_ps (at[0], at[1]), t3 = _mm256_unpackhi_ps (at[2], at[3]);
                const __m256 u0 = _mm256_shuffle_ps (t0, t1, 0x44), u1 = _mm256_shuffle_ps (t0, t1, 0xee);
                const __m256 u2 = _mm256_shuffle_ps (t2, t3, 0x44), u3 = _mm256_shuffle_ps (t2, t3, 0xee);
                float* const o = out + 4 * i;
                _mm256_storeu_ps (o, _mm256_permute2f128_ps (u0, u1, 0x20));
                _mm256_storeu_ps (o + 8, _mm256_permute2f128_ps (u2, u3, 0x20));
                _mm256_storeu_ps (o + 16, _mm256_permute2f128_ps (u0, u1, 0x31));
                _mm256_storeu_ps (o + 24, _mm256_permute2f128_ps (u2, u3, 0x31));
                continue;
            }
#endif
            for (int part = 0; part < W / 4; ++part)
            {
                const v4 a0 = quarter (at[0], part), a1 = quarter (at[1], part);
                const v4 a2 = quarter (at[2], part), a3 = quarter (at[3], part);
                const v4 t0 = shuffle (a0, a1, low), t1 = shuffle (a2, a3, low);
                const v4 t2 = shuffle (a0, a1, high), t3 = shuffle (a2, a3, high);
                float* const o = out + 4 * (i + 4 * part);
                store4 (o, shuffle (t0, t1, first));
                store4 (o + 4, shuffle (t0, t1, second));
                store4 (o + 8, shuffle (t2, t3, first));
                store4 (o + 12, shuffle (t2, t3, second));
            }
        }
    }
}

// Declared in VectorKernels.h; the fused passes' sets call it too.
const VectorKernels kernelSet = {
    allpass, allpassChainBlock, comb, tap, taps, modulatedAllpass, modulatedTap, biquad, firstOrder, biquadPair, filterLanes,
    decimate4xFir, decimate2xFir, upsample4x
};
} // namespace KERNEL_NAMESPACE
