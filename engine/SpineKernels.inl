// The spine's fused passes (SpineKernels.h), written once for both sets on
// the kernels' shared primitives; built by the set files of this folder.
#include "engine/dsp/KernelPrimitives.inl"
#include "engine/SpineKernels.h"

#include <type_traits>

namespace KERNEL_NAMESPACE
{
namespace
{
    // The engine's spine. The gate's sums must not depend on the set: the
    // fast set puts the left channel in the low half of a vector and the
    // right in the high half, so that each lane sums the same samples in the
    // same order as the baseline's four lanes, and keeps its products apart
    // from its sums (no fused multiply-add).
    inline vf unfused (vf v) noexcept
    {
        asm ("" : "+x" (v));
        return v;
    }

    // A vector read just after the kernels before stored it four samples at
    // a time: four at a time too, so that each load takes its samples
    // straight from the store before it, which a load across two stores
    // cannot.
    inline vf loadAsStored (const float* p) noexcept
    {
#if KERNEL_FMA
        if constexpr (W == 8)
            return (vf) _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_load_ps (p)), _mm_load_ps (p + 4), 1);
#endif
        return load (p);
    }

#if KERNEL_FMA
    // Each channel's peak from a vector of its magnitudes' maxima: left's
    // halves beside right's, then each half's maximum in its lane 0.
    inline void pairPeaks (__m256 left, __m256 right, float* peaks) noexcept
    {
        __m256 m = _mm256_max_ps (_mm256_permute2f128_ps (left, right, 0x20), _mm256_permute2f128_ps (left, right, 0x31));
        m = _mm256_max_ps (m, _mm256_permute_ps (m, 0xb1));
        m = _mm256_max_ps (m, _mm256_permute_ps (m, 0x4e));
        peaks[0] = _mm256_cvtss_f32 (m);
        peaks[1] = _mm_cvtss_f32 (_mm256_extractf128_ps (m, 1));
    }
#endif

    // Each output's peak magnitude from its vector of maxima.
    inline void outputPeaks (vf left, vf right, float* peaks) noexcept
    {
#if KERNEL_FMA
        if constexpr (W == 8)
        {
            pairPeaks ((__m256) left, (__m256) right, peaks);
            return;
        }
#endif
        float l = left[0], r = right[0];
        for (int lane = 1; lane < W; ++lane)
        {
            l = left[lane] > l ? left[lane] : l;
            r = right[lane] > r ? right[lane] : r;
        }
        peaks[0] = l;
        peaks[1] = r;
    }

    // Lanes first .. first + 3 of v: their maximum and their sum, in the
    // order blockPeak and blockSumOfSquares take them.
    inline void reduceQuarter (vf peak, vf sum, int first, float& peakOut, float& sumOut) noexcept
    {
        float result = peak[first];
        for (int i = 1; i < 4; ++i)
            result = peak[first + i] > result ? peak[first + i] : result;
        peakOut = result;
        sumOut = sum[first] + sum[first + 1] + sum[first + 2] + sum[first + 3];
    }

    // The input pass's verdict from its reductions alone, with no compare
    // per sample: a sample beyond the limit raises its channel's peak
    // beyond it, and one that is not a number makes its sum of squares
    // one too (the peak's maximum may drop it, the sum keeps it).
    inline int beyondLimit (const float* peaks, const float* sums, float limit) noexcept
    {
        int beyond = 0;
        for (int ch = 0; ch < 2; ++ch)
            beyond |= ! (peaks[ch] <= limit) || sums[ch] != sums[ch] ? 1 << ch : 0;
        return beyond;
    }

    int spineInput (float* const* out, const float* const* host, const float* noise, float gain, float limit,
                    float* peaks, float* sums)
    {
#if KERNEL_FMA
        if constexpr (W == 8)
        {
            const float* const left = host[0];
            const float* const right = host[1];
            float* const outLeft = out[0];
            float* const outRight = out[1];
            const __m256 gv = _mm256_set1_ps (gain);
            const __m256 mask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
            __m256 leftPeak = _mm256_setzero_ps(), rightPeak = _mm256_setzero_ps(), sum = _mm256_setzero_ps();
            // Eight samples of each channel a vector; the squares go into
            // the sums as [left | right] quarters, in blockSumOfSquares's order.
            for (int i = 0; i < blockSize; i += 8)
            {
                const __m256 n = _mm256_loadu_ps (noise + i);
                const __m256 l = _mm256_mul_ps (_mm256_add_ps (_mm256_loadu_ps (left + i), n), gv);
                const __m256 r = _mm256_mul_ps (_mm256_add_ps (_mm256_loadu_ps (right + i), n), gv);
                _mm256_storeu_ps (outLeft + i, l);
                _mm256_storeu_ps (outRight + i, r);
                leftPeak = _mm256_max_ps (leftPeak, _mm256_and_ps (l, mask));
                rightPeak = _mm256_max_ps (rightPeak, _mm256_and_ps (r, mask));
                const __m256 ll = (__m256) unfused ((vf) _mm256_mul_ps (l, l));
                const __m256 rr = (__m256) unfused ((vf) _mm256_mul_ps (r, r));
                sum = _mm256_add_ps (sum, _mm256_permute2f128_ps (ll, rr, 0x20));
                sum = _mm256_add_ps (sum, _mm256_permute2f128_ps (ll, rr, 0x31));
            }
            pairPeaks (leftPeak, rightPeak, peaks);
            // Per half: ((l0 + l1) + l2) + l3, in lane 0.
            __m256 sumOf = _mm256_add_ps (sum, _mm256_permute_ps (sum, 1));
            sumOf = _mm256_add_ps (sumOf, _mm256_permute_ps (sum, 2));
            sumOf = _mm256_add_ps (sumOf, _mm256_permute_ps (sum, 3));
            sums[0] = _mm256_cvtss_f32 (sumOf);
            sums[1] = _mm_cvtss_f32 (_mm256_extractf128_ps (sumOf, 1));
            return beyondLimit (peaks, sums, limit);
        }
        else
#endif
        {
            const vi absMask = vi {} + 0x7fffffff;
            const vf g = vf {} + gain;
            vf peak[2] = {}, sum[2] = {};
            const float* const in[2] = { host[0], host[1] };
            float* const to[2] = { out[0], out[1] };
            for (int i = 0; i < blockSize; i += W)
                for (int ch = 0; ch < 2; ++ch)
                {
                    const vf x = (load (in[ch] + i) + load (noise + i)) * g;
                    store (to[ch] + i, x);
                    const vf magnitude = (vf) ((vi) x & absMask);
                    peak[ch] = peak[ch] > magnitude ? peak[ch] : magnitude;
                    sum[ch] = sum[ch] + x * x;
                }
            for (int ch = 0; ch < 2; ++ch)
                reduceQuarter (peak[ch], sum[ch], 0, peaks[ch], sums[ch]);
            return beyondLimit (peaks, sums, limit);
        }
    }

    void spineMix (float* const* out, const float* const* wet, const float* const* dry, const float* pan,
                   const float* dryGains, float wetGain, bool scaleWet, float* peaks)
    {
        const vf p0 = vf {} + pan[0], p1 = vf {} + pan[1], p2 = vf {} + pan[2], p3 = vf {} + pan[3];
        const vf d0 = vf {} + dryGains[0], d1 = vf {} + dryGains[1], d2 = vf {} + dryGains[2], d3 = vf {} + dryGains[3];
        const vf wg = vf {} + wetGain;
        const vi absMask = vi {} + 0x7fffffff;
        const float* const wetLeft = wet[0];
        const float* const wetRight = wet[1];
        const float* const dryLeft = dry[0];
        const float* const dryRight = dry[1];
        float* const outLeft = out[0];
        float* const outRight = out[1];
        vf leftPeak = {}, rightPeak = {};
        for (int i = 0; i < blockSize; i += W)
        {
            vf wl = loadAsStored (wetLeft + i), wr = loadAsStored (wetRight + i);
            if (scaleWet)
            {
                wl = wl * wg;
                wr = wr * wg;
            }
            const vf il = loadAsStored (dryLeft + i), ir = loadAsStored (dryRight + i);
            const vf left = wl * p0 + wr * p2 + il * d0 + ir * d2;
            const vf right = wl * p1 + wr * p3 + il * d1 + ir * d3;
            store (outLeft + i, left);
            store (outRight + i, right);
            const vf leftMagnitude = (vf) ((vi) left & absMask), rightMagnitude = (vf) ((vi) right & absMask);
            leftPeak = leftPeak > leftMagnitude ? leftPeak : leftMagnitude;
            rightPeak = rightPeak > rightMagnitude ? rightPeak : rightMagnitude;
        }
        outputPeaks (leftPeak, rightPeak, peaks);
    }

    // The mix of the source reverb's dry matrix: each wet channel to its own
    // output at the wet gain, the dry pair through the matrix, in the order
    // of the general block's passes (wet scaled, then each dry term added).
    void spineMatrixMix (float* const* out, const float* const* wet, const float* const* dry, const float* matrix,
                         float wetGain, float* peaks)
    {
        const vf wg = vf {} + wetGain;
        const vf fromLeft[2] = { vf {} + matrix[0], vf {} + matrix[1] };
        const vf fromRight[2] = { vf {} + matrix[2], vf {} + matrix[3] };
        const vi absMask = vi {} + 0x7fffffff;
        vf peak[2] = {};
        for (int i = 0; i < blockSize; i += W)
        {
            const vf il = load (dry[0] + i), ir = load (dry[1] + i);
            for (int ch = 0; ch < 2; ++ch)
            {
                const vf y = load (wet[ch] + i) * wg + il * fromLeft[ch] + ir * fromRight[ch];
                store (out[ch] + i, y);
                const vf magnitude = (vf) ((vi) y & absMask);
                peak[ch] = peak[ch] > magnitude ? peak[ch] : magnitude;
            }
        }
        outputPeaks (peak[0], peak[1], peaks);
    }

    bool spineLanesAndMix (FilterLanes& f, float* const* out, float* const* wet, const float* const* dry,
                           const float* pan, const float* dryGains, float wetGain, float runawayEnergy, float* peaks)
    {
#if KERNEL_FMA
        bool fused = f.numLanes == 2 && f.numSections >= 1 && ! f.unity[0] && f.kinds[0] == FilterLanes::firstOrder;
        for (int section = 1; section < f.numSections; ++section)
            fused = fused && f.unity[section];
        if (fused && stepsAtHand (f, 0, 0, f.pairSteps[0]))
        {
            const auto& form = f.pairSteps[0].form;
            const __m256 b0 = _mm256_loadu_ps (form[0]), b1 = _mm256_loadu_ps (form[1]);
            const __m256 h0 = _mm256_loadu_ps (form[3]), h1 = _mm256_loadu_ps (form[4]);
            const __m256 g1 = _mm256_loadu_ps (form[7]), g2 = _mm256_loadu_ps (form[8]);

            auto& st = f.state[0];
            __m256 x = _mm256_set_m128 (_mm_set1_ps (st[0][1]), _mm_set1_ps (st[0][0]));
            __m256 y = _mm256_set_m128 (_mm_set1_ps (st[2][1]), _mm_set1_ps (st[2][0]));

            // The mix takes each channel eight samples a vector, with its
            // gains spread: out[0] = w0 pan[0] + w1 pan[2] + d0 dry[0] + d1 dry[2],
            // the wet and the dry part summed apart. A dry matrix (no pans)
            // sends each wet channel to its own side alone.
            const bool panned = pan != nullptr;
            const __m256 wl0 = _mm256_set1_ps (panned ? wetGain * pan[0] : wetGain), wl1 = _mm256_set1_ps (panned ? wetGain * pan[2] : 0.0f);
            const __m256 wr0 = _mm256_set1_ps (panned ? wetGain * pan[1] : 0.0f), wr1 = _mm256_set1_ps (panned ? wetGain * pan[3] : wetGain);
            const __m256 dl0 = _mm256_set1_ps (dryGains[0]), dl1 = _mm256_set1_ps (dryGains[2]);
            const __m256 dr0 = _mm256_set1_ps (dryGains[1]), dr1 = _mm256_set1_ps (dryGains[3]);
            const __m256 absMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
            __m256 leftPeak = _mm256_setzero_ps(), rightPeak = _mm256_setzero_ps(), energy = _mm256_setzero_ps();

            const float* const wetLeft = wet[0];
            const float* const wetRight = wet[1];
            const float* const dryLeft = dry[0];
            const float* const dryRight = dry[1];
            float* const outLeft = out[0];
            float* const outRight = out[1];

            // The first-order pair's steps as in stepLoop, two at a time.
            auto pass = [&] (auto withPans) noexcept {
                for (int n = 0; n < blockSize; n += 8)
                {
                    // Four samples a load: a network may have stored its
                    // output four at a time, and a load across two stores
                    // waits for both to land.
                    const __m256 xa = _mm256_set_m128 (_mm_loadu_ps (wetRight + n), _mm_loadu_ps (wetLeft + n));
                    const __m256 xb = _mm256_set_m128 (_mm_loadu_ps (wetRight + n + 4), _mm_loadu_ps (wetLeft + n + 4));
                    // Each half's lanes sum as blockSumOfSquares's four do.
                    energy = _mm256_add_ps (energy, (__m256) unfused ((vf) _mm256_mul_ps (xa, xa)));
                    energy = _mm256_add_ps (energy, (__m256) unfused ((vf) _mm256_mul_ps (xb, xb)));
                    const __m256 va = _mm256_fmadd_ps (b1, delayed<1> (xa, x), _mm256_mul_ps (b0, xa));
                    const __m256 vb = _mm256_fmadd_ps (b1, delayed<1> (xb, xa), _mm256_mul_ps (b0, xb));
                    x = xb;

                    __m256 ra = _mm256_fmadd_ps (h0, shiftedIn<1> (va), va);
                    __m256 rb = _mm256_fmadd_ps (h0, shiftedIn<1> (vb), vb);
                    ra = _mm256_fmadd_ps (h1, shiftedIn<2> (ra), ra);
                    rb = _mm256_fmadd_ps (h1, shiftedIn<2> (rb), rb);
                    rb = _mm256_fmadd_ps (g1, spread<3> (ra), rb);

                    const __m256 last = spread<3> (y);
                    const __m256 ya = _mm256_fmadd_ps (g1, last, ra);
                    y = _mm256_fmadd_ps (g2, last, rb);

                    const __m256 l = _mm256_permute2f128_ps (ya, y, 0x20), r = _mm256_permute2f128_ps (ya, y, 0x31);
                    const __m256 dl = _mm256_loadu_ps (dryLeft + n), dr = _mm256_loadu_ps (dryRight + n);
                    const __m256 dryLeftPart = _mm256_fmadd_ps (dr, dl1, _mm256_mul_ps (dl, dl0));
                    const __m256 dryRightPart = _mm256_fmadd_ps (dr, dr1, _mm256_mul_ps (dl, dr0));
                    __m256 left, right;
                    if constexpr (decltype (withPans)::value)
                    {
                        left = _mm256_add_ps (_mm256_fmadd_ps (r, wl1, _mm256_mul_ps (l, wl0)), dryLeftPart);
                        right = _mm256_add_ps (_mm256_fmadd_ps (r, wr1, _mm256_mul_ps (l, wr0)), dryRightPart);
                    }
                    else
                    {
                        left = _mm256_fmadd_ps (l, wl0, dryLeftPart);
                        right = _mm256_fmadd_ps (r, wr1, dryRightPart);
                    }
                    _mm256_storeu_ps (outLeft + n, left);
                    _mm256_storeu_ps (outRight + n, right);
                    leftPeak = _mm256_max_ps (leftPeak, _mm256_and_ps (left, absMask));
                    rightPeak = _mm256_max_ps (rightPeak, _mm256_and_ps (right, absMask));
                }
            };
            if (panned)
                pass (std::true_type {});
            else
                pass (std::false_type {});

            // ((l0 + l1) + l2) + l3 per half, in lane 0; left's sum plus right's.
            __m256 sumOf = _mm256_add_ps (energy, _mm256_permute_ps (energy, 1));
            sumOf = _mm256_add_ps (sumOf, _mm256_permute_ps (energy, 2));
            sumOf = _mm256_add_ps (sumOf, _mm256_permute_ps (energy, 3));
            if (! (_mm256_cvtss_f32 (sumOf) + _mm_cvtss_f32 (_mm256_extractf128_ps (sumOf, 1)) < runawayEnergy))
                return false;

            // The shelf keeps x1 and y1; the unity sections after it hold its
            // last two outputs, as running them would leave them.
            const __m256i lastTwo = _mm256_setr_epi32 (3, 7, 2, 6, 3, 7, 2, 6);
            const __m128 xl = _mm256_castps256_ps128 (_mm256_permutevar8x32_ps (x, lastTwo));
            const __m128 yl = _mm256_castps256_ps128 (_mm256_permutevar8x32_ps (y, lastTwo));
            _mm_storel_pi (reinterpret_cast<__m64*> (st[0]), xl);
            _mm_storel_pi (reinterpret_cast<__m64*> (st[2]), yl);
            for (int section = 1; section < f.numSections; ++section)
            {
                auto& unity = f.state[section];
                _mm_storel_pi (reinterpret_cast<__m64*> (unity[0]), yl);
                _mm_storel_pi (reinterpret_cast<__m64*> (unity[2]), yl);
                _mm_storeh_pi (reinterpret_cast<__m64*> (unity[1]), yl);
                _mm_storeh_pi (reinterpret_cast<__m64*> (unity[3]), yl);
            }

            pairPeaks (leftPeak, rightPeak, peaks);
            return true;
        }
#endif
        if (! (pairEnergy (wet[0], wet[1]) < runawayEnergy))
            return false;
        kernelSet.filterLanes (f, wet);
        if (pan != nullptr)
            spineMix (out, wet, dry, pan, dryGains, wetGain, true, peaks);
        else
            spineMatrixMix (out, wet, dry, dryGains, wetGain, peaks);
        return true;
    }
}

const SpineKernels spineKernelSet = { spineInput, spineMix, spineLanesAndMix };
} // namespace KERNEL_NAMESPACE
