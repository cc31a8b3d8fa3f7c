#pragma once

// Radix-4 real FFT in single precision, and the same real transform cut into
// steps so that a long transform can be spread over several audio blocks.
//
// Conventions (n a power of two, at least 4; a holds n floats):
// - forward (isgn >= 0): R[k] = sum a[j] cos (2 pi j k / n) and
//   I[k] = sum a[j] sin (2 pi j k / n), packed in place as
//   a[0] = R[0], a[1] = R[n/2], a[2k] = R[k], a[2k+1] = I[k] for 0 < k < n/2.
//   The sine sign is positive, so the spectrum is the complex conjugate of the
//   usual DFT; products of two such spectra stay consistent.
// - inverse (isgn < 0): the inverse of that packing without scaling, so a
//   forward and an inverse transform multiply the data by n / 2.
// - ip: 2 + 2^floor(floor(log2 (n/2)) / 2) ints. ip[0] and ip[1] are the sizes
//   of the two table parts built so far (0 forces a rebuild); the rest is the
//   bit-reversal table, built with the twiddles.
// - w: n/2 floats. w[0 .. n/4) are complex twiddles e^(2 pi i j / (n/2)) for
//   j < n/8, w[n/4 .. n/2) is the half-cosine table of the real-to-complex step.
//   Tables serve exactly the length they were built for; rdft rebuilds them
//   when the length changes.
//
// Internally the n reals are n/2 complex values: a bit-reversal permutation,
// a first radix-4 pass with unit twiddles (cft1st), further radix-4 passes of
// span 4l floats for l = 8, 32, 128 ... while 4l < n (cftmdl), and a closing
// radix-4 pass when 4l = n or radix-2 pass otherwise; then the split into the
// real spectrum (rftfsub). The inverse runs the adjoints of those passes in
// reverse order (rftbsub, the closing pass's adjoint, ..., cft1st's adjoint,
// then the bit reversal), so it takes as many steps as the forward transform.
//
// Thread contract: plain functions. Once the tables are built (the first
// transform of a length, or makewt and makect), a transform only reads ip and
// w, so any number of threads may transform with one ip/w pair at once.
struct RealFft
{
    // Number of ints ip needs, and of floats w needs, for length n.
    static int workAreaSize (int n) noexcept;
    static int tableSize (int n) noexcept { return n / 2; }

    // Steps a staged transform of length n takes (6 for 4096 and 8192, 7 for
    // 16384 and 32768, 8 for 65536).
    static int stepCount (int n) noexcept;

    static void rdft (int n, int isgn, float* a, int* ip, float* w) noexcept;

    // One step of rdft. Returns true when this step finished the transform
    // (at step stepCount (n) - 1). Steps must run in order from 0; running
    // all of them gives exactly the result of rdft.
    static bool rdftStep (int n, int isgn, float* a, int* ip, float* w, int step) noexcept;

    // rdftStep of the inverse on the data times scale, the scaling done as
    // step 0 first reads each value: the same bits as scaling every value
    // first, one pass fewer.
    static bool rdftInverseStepScaled (int n, float* a, int* ip, float* w, int step, float scale) noexcept;

    // Tables: nw = n/4 twiddle floats, nc = n/4 half-cosines (rdft's own
    // sizes; the cosine and sine pre-twiddles below take nc = n or a multiple).
    // c[j] = cos (pi j / (2 nc)) / 2 for 0 < j < nc, and c[0] = cos (pi / 4),
    // which only the pre-twiddles read.
    static void makewt (int nw, int* ip, float* w) noexcept;
    static void makect (int nc, int* ip, float* c) noexcept;

    // Bit-reversal of the n/2 complex values with the table ip + 2 of a
    // caller's ip that makewt built for this n (pass ip + 2). The conjugating
    // form also negates every imaginary part.
    static void bitrv2 (int n, const int* ip, float* a) noexcept;
    static void bitrv2conj (int n, const int* ip, float* a) noexcept;

    // Complex transforms of n/2 values: forward with the e^(+i) kernel on
    // bit-reversed input; backward with the e^(-i) kernel on natural input,
    // leaving its output bit-reversed. Steps: the forward passes in the order
    // above, the backward ones in the reverse order.
    static void cftfsub (int n, float* a, const float* w) noexcept;
    static void cftbsub (int n, float* a, const float* w) noexcept;
    static bool cftfsubStep (int n, float* a, const float* w, int step) noexcept;
    static bool cftbsubStep (int n, float* a, const float* w, int step) noexcept;

    static void cft1st (int n, float* a, const float* w) noexcept;
    static void cftmdl (int n, int l, float* a, const float* w) noexcept;

    // Real spectrum from the half-length complex one, and back.
    static void rftfsub (int n, float* a, int nc, const float* c) noexcept;
    static void rftbsub (int n, float* a, int nc, const float* c) noexcept;

    // The pre-twiddles of the package's cosine and sine transforms of n
    // values (nothing here calls them; those transforms wrap rdft's passes
    // in butterflies of neighbouring values). For 0 < j < n/2, with
    // t = pi j / (2n), cr = (cos t - sin t) / 2 and ci = (cos t + sin t) / 2:
    //   dctsub: a[j], a[n-j] = cr a[j] + ci a[n-j], ci a[j] - cr a[n-j]
    //   dstsub: a[j], a[n-j] = ci a[n-j] - cr a[j], cr a[n-j] + ci a[j]
    // and a[n/2] times cos (pi / 4). c is a makect table of nc floats, nc a
    // multiple of n.
    static void dctsub (int n, float* a, int nc, const float* c) noexcept;
    static void dstsub (int n, float* a, int nc, const float* c) noexcept;
};
