#include "FilterStage.h"

#include "SmoothedValues.h"
#include "Variants.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>

namespace SLV
{
namespace
{
#if defined(__GNUC__) || defined(__clang__)
/** Path 0 and path 1 side by side, so that both biquad cascades run as one. */
typedef double Lanes __attribute__ ((vector_size (16)));
#else
struct Lanes
{
    double v[2];
    double operator[] (int i) const noexcept { return v[i]; }
    friend Lanes operator+ (Lanes a, Lanes b) noexcept { return { { a.v[0] + b.v[0], a.v[1] + b.v[1] } }; }
    friend Lanes operator- (Lanes a, Lanes b) noexcept { return { { a.v[0] - b.v[0], a.v[1] - b.v[1] } }; }
    friend Lanes operator* (Lanes a, Lanes b) noexcept { return { { a.v[0] * b.v[0], a.v[1] * b.v[1] } }; }
};
#endif

SLV_ALWAYS_INLINE Lanes lanes (double a, double b) noexcept { return Lanes { a, b }; }

/** One transposed direct-form-II section of both paths; k holds b0, b1, a1, b2, a2. */
SLV_ALWAYS_INLINE Lanes biquadSection (const Lanes* k, Lanes x, Lanes& s1, Lanes& s2) noexcept
{
    const Lanes y = k[0] * x + s1;
    s1 = k[1] * x - k[2] * y + s2;
    s2 = k[3] * x - k[4] * y;
    return y;
}

/** The coefficients of band b of both paths side by side (b0, b1, a1, b2, a2 as k[0] to k[4])
    from the smoothed values. The first four of each path come as one run of four, paired by
    shuffles rather than gathered one value at a time. */
SLV_ALWAYS_INLINE void bandLanes (const double* current, int b, Lanes* k) noexcept
{
    const double* k0 = current + eqCoefficientSlot (0, b, 0);
    const double* k1 = current + eqCoefficientSlot (1, b, 0);
#if SLV_HAS_QUADS
    const Quad p = loadQuad (k0), q = loadQuad (k1);
    const Quad even = __builtin_shufflevector (p, q, 0, 4, 2, 6), odd = __builtin_shufflevector (p, q, 1, 5, 3, 7);
    k[0] = __builtin_shufflevector (even, even, 0, 1);
    k[1] = __builtin_shufflevector (odd, odd, 0, 1);
    k[2] = __builtin_shufflevector (even, even, 2, 3);
    k[3] = __builtin_shufflevector (odd, odd, 2, 3);
#else
    for (int j = 0; j < 4; ++j)
        k[j] = lanes (k0[j], k1[j]);
#endif
    k[4] = lanes (k0[4], k1[4]);
}

#if SLV_HAS_QUADS
SLV_ALWAYS_INLINE double dotProductBody (const double* r, const double* x, int n) noexcept
{
    // Two independent vector sums hide the latency of the multiply-adds.
    Quad s0 {}, s1 {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        s0 += loadQuad (r + i) * loadQuad (x + i);
        s1 += loadQuad (r + i + 4) * loadQuad (x + i + 4);
    }
    if (i + 4 <= n)
    {
        s0 += loadQuad (r + i) * loadQuad (x + i);
        i += 4;
    }
    double rest = 0.0;
    for (; i < n; ++i)
        rest += r[i] * x[i];
    const Quad s = s0 + s1;
    return ((s[0] + s[1]) + (s[2] + s[3])) + rest;
}

/** The head's sum, in the one order that the sample-by-sample way and the four-outputs way
    both keep, so that runs of samples give bit for bit what single samples give. With the head
    reversed (r[j] the tap B - 1 - j) and x[j] the history sample that tap meets, the sum runs
    over j from B - 1 - phase to B - 1 in eight partial sums, one per class of j mod 8, each from
    +0.0 in ascending j (the oldest sample first) with one multiply-add per term, fused in the
    wide variant; then partial i and i + 4 are added, and the four results as (0 + 1) + (2 + 3).
    B is a multiple of 8 (64 or 128), so the blocks of eight from j = 0 never leave the head.

    Terms before the first (the taps beyond the phase) are masked to +0.0 in both factors, bit
    by bit, so they leave a partial sum at +0.0 whatever the history holds, exactly as if they
    were not there: every masked or skipped term comes before any term that counts. */
typedef long long Mask __attribute__ ((vector_size (32)));
static constexpr long long on = -1;

SLV_ALWAYS_INLINE Quad keepLanes (Quad q, Mask keep) noexcept { return (Quad) ((Mask) q & keep); }

SLV_ALWAYS_INLINE Quad broadcastQuad (double v) noexcept { return Quad { v, v, v, v }; }

SLV_ALWAYS_INLINE double sumOfPartials (Quad low, Quad high) noexcept
{
    const Quad s = low + high;
    return (s[0] + s[1]) + (s[2] + s[3]);
}

/** sumOfPartials of two paths at once, the additions pairwise across the two. */
SLV_ALWAYS_INLINE void sumsOfPartials (Quad low0, Quad high0, Quad low1, Quad high1, double sums[2]) noexcept
{
    typedef double Pair __attribute__ ((vector_size (16)));
    const Quad s = low0 + high0, t = low1 + high1;
    const Quad h = __builtin_shufflevector (s, t, 0, 4, 2, 6) + __builtin_shufflevector (s, t, 1, 5, 3, 7);
    const Pair sum = __builtin_shufflevector (h, h, 0, 1) + __builtin_shufflevector (h, h, 2, 3);
    sums[0] = sum[0];
    sums[1] = sum[1];
}

/** The head's sums for the outputs at phase p of P paths at once (1 or 2), with r[c] the
    reversed head and x[c] the sample B - 1 before the newest: two vector sums per path. */
template <int P>
SLV_ALWAYS_INLINE void headSums (const double* const* r, const double* const* x, int B, int p, double* sums) noexcept
{
    // The first block of eight starts up to seven terms early, where the masks keep them out.
    alignas (32) static constexpr long long window[15] { 0, 0, 0, 0, 0, 0, 0, on, on, on, on, on, on, on, on };
    assert (p >= 0 && p < B && B % 8 == 0);
    const int from = B - 1 - p;
    const int j0 = from & ~7;
    Mask keep0, keep1;
    std::memcpy (&keep0, window + 7 - (from - j0), sizeof (keep0));
    std::memcpy (&keep1, window + 11 - (from - j0), sizeof (keep1));

    // Path 1 only when P is 2; the sums as named values rather than an array, so that they stay
    // in registers across the blocks.
    const double* const r0 = r[0];
    const double* const x0 = x[0];
    const double* const r1 = r[P - 1];
    const double* const x1 = x[P - 1];
    Quad a0 {}, b0 {}, a1 {}, b1 {};
    a0 += keepLanes (loadQuad (r0 + j0), keep0) * keepLanes (loadQuad (x0 + j0), keep0);
    b0 += keepLanes (loadQuad (r0 + j0 + 4), keep1) * keepLanes (loadQuad (x0 + j0 + 4), keep1);
    if (P == 2)
    {
        a1 += keepLanes (loadQuad (r1 + j0), keep0) * keepLanes (loadQuad (x1 + j0), keep0);
        b1 += keepLanes (loadQuad (r1 + j0 + 4), keep1) * keepLanes (loadQuad (x1 + j0 + 4), keep1);
    }
    const auto block = [&] (int j) SLV_LAMBDA_INLINE
    {
        a0 += loadQuad (r0 + j) * loadQuad (x0 + j);
        b0 += loadQuad (r0 + j + 4) * loadQuad (x0 + j + 4);
        if (P == 2)
        {
            a1 += loadQuad (r1 + j) * loadQuad (x1 + j);
            b1 += loadQuad (r1 + j + 4) * loadQuad (x1 + j + 4);
        }
    };
    // The later blocks in ascending order as a loop would take them, but entered at the first
    // one due, so that no count is kept and no branch taken per block: a sample's head costs
    // its products and little else.
    if (B == 128)
        switch ((unsigned) (B - 8 - j0) / 8u)
        {
            case 15: block (8); [[fallthrough]];
            case 14: block (16); [[fallthrough]];
            case 13: block (24); [[fallthrough]];
            case 12: block (32); [[fallthrough]];
            case 11: block (40); [[fallthrough]];
            case 10: block (48); [[fallthrough]];
            case 9: block (56); [[fallthrough]];
            case 8: block (64); [[fallthrough]];
            case 7: block (72); [[fallthrough]];
            case 6: block (80); [[fallthrough]];
            case 5: block (88); [[fallthrough]];
            case 4: block (96); [[fallthrough]];
            case 3: block (104); [[fallthrough]];
            case 2: block (112); [[fallthrough]];
            case 1: block (120); [[fallthrough]];
            case 0: break;
            default: SLV_ASSUME (false); // j0 lies in 0..120
        }
    else
        for (int j = j0 + 8; j < B; j += 8)
            block (j);
    if (P == 2)
        sumsOfPartials (a0, b0, a1, b1, sums);
    else
        sums[0] = sumOfPartials (a0, b0);
}

/** The head's sums for four outputs of one path at once, at phases p0 to p0 + 3 (p0 a multiple
    of 4), as headSums gives each, plus the tail's four values: the lanes are the outputs, so a
    tap is broadcast once for all four and no sum is reduced across lanes. x points B - 1 before
    the newest sample of the output at p0; the later outputs' newest samples follow it. Lane l
    takes taps 0 to p0 + l. */
SLV_ALWAYS_INLINE void headSumsOfFour (const double* r, const double* x, int B, int p0, const double* tail,
                                       double* out) noexcept
{
    static constexpr Mask fromLane1 { 0, on, on, on }, fromLane2 { 0, 0, on, on }, fromLane3 { 0, 0, 0, on };
    assert (p0 % 4 == 0 && p0 >= 0 && p0 + 3 < B);
    Quad acc[8] {};
    const auto add = [&] (int i, int j) SLV_LAMBDA_INLINE { acc[i] += broadcastQuad (r[j]) * loadQuad (x + j); };
    const auto addMasked = [&] (int i, int j, Mask keep) SLV_LAMBDA_INLINE
    { acc[i] += keepLanes (broadcastQuad (r[j]), keep) * keepLanes (loadQuad (x + j), keep); };

    // The block of eight that holds the oldest term of lane 3: its taps beyond p0 + 3 count for
    // no lane and are left out, taps p0 + 3, p0 + 2 and p0 + 1 count from lanes 3, 2 and 1 on.
    int j;
    if ((p0 & 4) == 0)
    {
        j = B - 8 - p0;
        addMasked (4, j + 4, fromLane3);
        addMasked (5, j + 5, fromLane2);
        addMasked (6, j + 6, fromLane1);
        add (7, j + 7);
    }
    else
    {
        j = B - 4 - p0;
        addMasked (0, j, fromLane3);
        addMasked (1, j + 1, fromLane2);
        addMasked (2, j + 2, fromLane1);
        for (int i = 3; i < 8; ++i)
            add (i, j + i);
    }
    for (j += 8; j < B; j += 8)
        for (int i = 0; i < 8; ++i)
            add (i, j + i);

    const Quad s0 = acc[0] + acc[4], s1 = acc[1] + acc[5], s2 = acc[2] + acc[6], s3 = acc[3] + acc[7];
    storeQuad (out, ((s0 + s1) + (s2 + s3)) + loadQuad (tail));
}

/** One half of headSumsOfEight: partials i0 to i0 + 3 of the outputs at p0 to p0 + 3 (a) and
    at p0 + 8 to p0 + 11 (c). o is 4 when p0 is a multiple of 8, else 0; jTop = B - 4 - p0 - o is
    the block of eight that holds the first outputs' oldest terms, and the block before it holds
    the later outputs' oldest. */
template <int o, int i0>
SLV_ALWAYS_INLINE void headPartialsOfEight (const double* r, const double* x, int B, int jTop, Quad* aOut,
                                            Quad* cOut) noexcept
{
    static constexpr Mask fromLane[3] { { 0, 0, 0, on }, { 0, 0, on, on }, { 0, on, on, on } };
    const double* const xc = x + 8;
    Quad a[4] {}, c[4] {}, v[4] {};

    // The later outputs' oldest block: offsets o to o + 2 count from lanes 3, 2 and 1 on, the
    // offsets before o for no lane.
    int j = jTop - 8;
    for (int q = 0; q < 4; ++q)
    {
        const int i = i0 + q;
        if (i < o)
            continue;
        v[q] = loadQuad (xc + j + i);
        if (i - o < 3)
            c[q] += keepLanes (broadcastQuad (r[j + i]), fromLane[i - o]) * keepLanes (v[q], fromLane[i - o]);
        else
            c[q] += broadcastQuad (r[j + i]) * v[q];
    }

    // From here on, what the later outputs meet at a tap, the first ones meet at the same tap a
    // block later: each history vector is loaded once for both, each tap broadcast once.
    j = jTop;
    for (int q = 0; q < 4; ++q)
    {
        const int i = i0 + q;
        const Quad h = broadcastQuad (r[j + i]);
        if (i >= o)
        {
            if (i - o < 3)
                a[q] += keepLanes (h, fromLane[i - o]) * keepLanes (v[q], fromLane[i - o]);
            else
                a[q] += h * v[q];
        }
        v[q] = loadQuad (xc + j + i);
        c[q] += h * v[q];
    }
    for (j += 8; j < B; j += 8)
        for (int q = 0; q < 4; ++q)
        {
            const int i = i0 + q;
            const Quad h = broadcastQuad (r[j + i]);
            a[q] += h * v[q];
            v[q] = loadQuad (xc + j + i);
            c[q] += h * v[q];
        }
    for (int q = 0; q < 4; ++q)
    {
        aOut[q] = a[q];
        cOut[q] = c[q];
    }
}

/** headSumsOfFour for the outputs at p0 to p0 + 3 and at p0 + 8 to p0 + 11 at once (p0 a
    multiple of 4, p0 + 11 < B), into out[0..3] and out[4..7]. Half the partials at a time, so
    that the sums and the vectors they share stay in registers. */
SLV_ALWAYS_INLINE void headSumsOfEight (const double* r, const double* x, int B, int p0, const double* tail,
                                        double* out) noexcept
{
    assert (p0 % 4 == 0 && p0 >= 0 && p0 + 11 < B);
    Quad a[8], c[8];
    if ((p0 & 4) == 0)
    {
        headPartialsOfEight<4, 0> (r, x, B, B - 8 - p0, a, c);
        headPartialsOfEight<4, 4> (r, x, B, B - 8 - p0, a + 4, c + 4);
    }
    else
    {
        headPartialsOfEight<0, 0> (r, x, B, B - 4 - p0, a, c);
        headPartialsOfEight<0, 4> (r, x, B, B - 4 - p0, a + 4, c + 4);
    }
    const auto sum = [] (const Quad* acc) SLV_LAMBDA_INLINE
    {
        const Quad s0 = acc[0] + acc[4], s1 = acc[1] + acc[5], s2 = acc[2] + acc[6], s3 = acc[3] + acc[7];
        return (s0 + s1) + (s2 + s3);
    };
    storeQuad (out, sum (a) + loadQuad (tail));
    storeQuad (out + 4, sum (c) + loadQuad (tail + 8));
}

#else
SLV_ALWAYS_INLINE double dotProductBody (const double* r, const double* x, int n) noexcept
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += r[i] * x[i];
    return s;
}

/** The head's sums in the order the vector variant keeps (see there). */
template <int P>
SLV_ALWAYS_INLINE void headSums (const double* const* r, const double* const* x, int B, int p, double* sums) noexcept
{
    for (int c = 0; c < P; ++c)
    {
        double acc[8] {};
        for (int j = B - 1 - p; j < B; ++j)
            acc[j & 7] += r[c][j] * x[c][j];
        sums[c] = ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
    }
}

SLV_ALWAYS_INLINE void headSumsOfFour (const double* r, const double* x, int B, int p0, const double* tail,
                                       double* out) noexcept
{
    for (int l = 0; l < 4; ++l)
    {
        const double* xl = x + l;
        headSums<1> (&r, &xl, B, p0 + l, out + l);
        out[l] += tail[l];
    }
}

SLV_ALWAYS_INLINE void headSumsOfEight (const double* r, const double* x, int B, int p0, const double* tail,
                                        double* out) noexcept
{
    headSumsOfFour (r, x, B, p0, tail, out);
    headSumsOfFour (r, x + 8, B, p0 + 8, tail + 8, out + 4);
}
#endif

/** sr + j si += (a + j b)(c + j d): the one form of a product in the sums of products, so that
    a sum gives the same result whichever pass computes it. */
template <typename T>
SLV_ALWAYS_INLINE void accumulateProduct (T& sr, T& si, T a, T b, T c, T d) noexcept
{
    sr += a * c - b * d;
    si += a * d + b * c;
}

/** Bins from..to-1 of twoRunBody one at a time: the whole pass without vectors, and the bins a
    vector loop leaves over. Spectrum r of the line is slot newest - r, counted on from the last
    slot below slot 0. */
SLV_ALWAYS_INLINE void twoRunBins (double* accRe, double* accIm, double* aheadRe, double* aheadIm, const double* xr,
                                   const double* xi, int newest, const double* hr, const double* hi, int count, int n,
                                   int from, int to) noexcept
{
    const size_t stride = (size_t) n;
    for (int k = from; k < to; ++k)
    {
        double tr = 0.0, ti = 0.0, ar = 0.0, ai = 0.0;
        int slot = newest;
        for (int r = 0; r < count; ++r)
        {
            const size_t x = (size_t) slot * stride + (size_t) k, h = (size_t) r * stride + (size_t) k;
            if (r >= 1)
                accumulateProduct (tr, ti, xr[x], xi[x], hr[h], hi[h]);
            if (r + 1 < count)
                accumulateProduct (ar, ai, xr[x], xi[x], hr[h + stride], hi[h + stride]);
            slot = slot == 0 ? count - 1 : slot - 1;
        }
        const size_t x = (size_t) newest * stride + (size_t) k;
        accumulateProduct (tr, ti, xr[x], xi[x], hr[k], hi[k]);
        accRe[k] = tr;
        accIm[k] = ti;
        aheadRe[k] = ar;
        aheadIm[k] = ai;
    }
}

#if SLV_HAS_QUADS
/** Bins k..k+4Q-1 of twoRunBody, summed over the whole line in registers (count >= 2). The ring
    of slots is walked as its two stretches of falling slots, and the first and last spectra,
    which take only one of the two products, stand outside the loops, so the loops carry no
    branch. Imaginary parts are addressed from the real parts' pointers. */
template <int Q>
SLV_ALWAYS_INLINE void twoRunQuads (double* accRe, double* accIm, double* aheadRe, double* aheadIm, const double* xr,
                                    const double* xi, int newest, const double* hr, const double* hi, int count, int n,
                                    int k) noexcept
{
    const ptrdiff_t lineIm = xi - xr, kernelIm = hi - hr;
    const size_t stride = (size_t) n;
    const double* const x0 = xr + (size_t) newest * stride + (size_t) k;
    const double* h = hr + stride + (size_t) k; // at spectrum r, h_(r+1)
    constexpr auto vectors = (size_t) Q;
    Quad tr[vectors] {}, ti[vectors] {}, ar[vectors] {}, ai[vectors] {}, gr[vectors], gi[vectors];

    // r = 0: the next run's product only; h_1 stays for spectrum 1's own product.
    for (int q = 0; q < Q; ++q)
    {
        gr[q] = loadQuad (h + 4 * q);
        gi[q] = loadQuad (h + kernelIm + 4 * q);
        accumulateProduct (ar[q], ai[q], loadQuad (x0 + 4 * q), loadQuad (x0 + lineIm + 4 * q), gr[q], gi[q]);
    }
    const auto both = [&] (const double* x) SLV_LAMBDA_INLINE
    {
        h += stride;
        for (int q = 0; q < Q; ++q)
        {
            const Quad a = loadQuad (x + 4 * q), b = loadQuad (x + lineIm + 4 * q);
            accumulateProduct (tr[q], ti[q], a, b, gr[q], gi[q]); // h_r, read as h_(r+1) one step before
            gr[q] = loadQuad (h + 4 * q);
            gi[q] = loadQuad (h + kernelIm + 4 * q);
            accumulateProduct (ar[q], ai[q], a, b, gr[q], gi[q]);
        }
    };
    // r = 1..count-2: slots newest - 1 down to 0, then from the last slot down.
    const int first = std::min (newest, count - 2);
    const double* x = x0;
    for (const double* end = x0 - (size_t) first * stride; x != end;)
        both (x -= stride);
    x = xr + (size_t) count * stride + (size_t) k;
    for (const double* end = x - (size_t) (count - 2 - first) * stride; x != end;)
        both (x -= stride);

    // r = count - 1: this run's product only; then the newest spectrum's, last, as completeAhead
    // adds it.
    x = xr + (size_t) (newest + 1 == count ? 0 : newest + 1) * stride + (size_t) k;
    for (int q = 0; q < Q; ++q)
    {
        accumulateProduct (tr[q], ti[q], loadQuad (x + 4 * q), loadQuad (x + lineIm + 4 * q), gr[q], gi[q]);
        accumulateProduct (tr[q], ti[q], loadQuad (x0 + 4 * q), loadQuad (x0 + lineIm + 4 * q),
                           loadQuad (hr + k + 4 * q), loadQuad (hi + k + 4 * q));
        storeQuad (accRe + k + 4 * q, tr[q]);
        storeQuad (accIm + k + 4 * q, ti[q]);
        storeQuad (aheadRe + k + 4 * q, ar[q]);
        storeQuad (aheadIm + k + 4 * q, ai[q]);
    }
}
#endif

/** One pass over the line for this run and the next: with x_r the count history spectra
    newest first (xr, xi hold the ring of slots, newest the slot of x_0) and h_r the kernel
    spectra, acc = (sum over r >= 1 of x_r h_r) + x_0 h_0, this run's whole sum, and ahead =
    sum over r of x_r h_(r+1), r + 1 < count (the next run's but its newest spectrum's product:
    its line will hold the same spectra one place further back). Both are summed in the order
    of r, so ahead is bit for bit what the next run would sum itself, and the next run adds its
    newest product last as acc does here. Every history and kernel spectrum is read once for
    both, which halves what the products fetch from memory over two runs. Q is the number of
    vectors of four bins summed at once. */
template <int Q>
SLV_ALWAYS_INLINE void twoRunBody (double* accRe, double* accIm, double* aheadRe, double* aheadIm, const double* xr,
                                   const double* xi, int newest, const double* hr, const double* hi, int count,
                                   int n) noexcept
{
    int k = 0;
#if SLV_HAS_QUADS
    if (count >= 2 && n >= 4)
    {
        for (; k + 4 * Q <= n; k += 4 * Q)
            twoRunQuads<Q> (accRe, accIm, aheadRe, aheadIm, xr, xi, newest, hr, hi, count, n, k);
        for (; k + 4 <= n; k += 4)
            twoRunQuads<1> (accRe, accIm, aheadRe, aheadIm, xr, xi, newest, hr, hi, count, n, k);
        // The bins left over as the last four: those before them come out as they already are.
        if (k < n)
            twoRunQuads<1> (accRe, accIm, aheadRe, aheadIm, xr, xi, newest, hr, hi, count, n, n - 4);
        k = n;
    }
#endif
    twoRunBins (accRe, accIm, aheadRe, aheadIm, xr, xi, newest, hr, hi, count, n, k, n);
}

/** acc = older + x h for n bins: a run's whole sum from the part of its older spectra and the
    product of its newest spectrum x with the first kernel spectrum h. acc is none of the
    others. */
SLV_ALWAYS_INLINE void completeAheadBody (double* accRe, double* accIm, const double* olderRe, const double* olderIm,
                                          const double* xr, const double* xi, const double* hr, const double* hi, int n) noexcept
{
    int k = 0;
#if SLV_HAS_QUADS
    const auto quad = [&] (int j) SLV_LAMBDA_INLINE
    {
        Quad sr = loadQuad (olderRe + j), si = loadQuad (olderIm + j);
        accumulateProduct (sr, si, loadQuad (xr + j), loadQuad (xi + j), loadQuad (hr + j), loadQuad (hi + j));
        storeQuad (accRe + j, sr);
        storeQuad (accIm + j, si);
    };
    for (; k + 4 <= n; k += 4)
        quad (k);
    // The bins left over as the last four, as in twoRunBody.
    if (k < n && n >= 4)
    {
        quad (n - 4);
        k = n;
    }
#endif
    for (; k < n; ++k)
    {
        double sr = olderRe[k], si = olderIm[k];
        accumulateProduct (sr, si, xr[k], xi[k], hr[k], hi[k]);
        accRe[k] = sr;
        accIm[k] = si;
    }
}

/** tail[t] += last x[t] for t = from..to-1. */
SLV_ALWAYS_INLINE void addLastTapBody (double* tail, const double* x, double last, int from, int to) noexcept
{
    int t = from;
#if SLV_HAS_QUADS
    const Quad tap { last, last, last, last };
    for (; t + 8 <= to; t += 8)
    {
        storeQuad (tail + t, loadQuad (tail + t) + tap * loadQuad (x + t));
        storeQuad (tail + t + 4, loadQuad (tail + t + 4) + tap * loadQuad (x + t + 4));
    }
    for (; t + 4 <= to; t += 4)
        storeQuad (tail + t, loadQuad (tail + t) + tap * loadQuad (x + t));
#endif
    for (; t < to; ++t)
        tail[t] += last * x[t];
}

} // namespace

void FilterStage::prepare (int newFirLength, int newNumPaths)
{
    firLength = newFirLength;
    firCentre = (firLength - 1) / 2;
    numPaths = std::clamp (newNumPaths, 0, 2);
    alignDelay = stageDelay - firCentre;
    // A run pushes up to maxRun samples before it reads the cascades' input at the centre for
    // the first of them, which every kernel here leaves within firLength samples anyway.
    lineLength = alignDelay + std::max (firLength, firCentre + maxRun);
    lineStorage.assign ((size_t) numPaths * (size_t) (2 * lineLength), 0.0);

    const Variant variant = VariantChoice::chosen();
    processEntry = Variants<&FilterStage::processBody, &FilterStage::processBody>::entry (variant);
    processRunEntry = Variants<&FilterStage::processRunBody, &FilterStage::processRunBody>::entry (variant);
    twoRuns = Variants<twoRunBody<1>, twoRunBody<2>>::entry (variant);
    completeAhead = Variants<completeAheadBody>::entry (variant);
    addLastTap = Variants<addLastTapBody>::entry (variant);

    B = PartitionTransform::partitionSizeFor (firLength);
    transform.setPartitionSize (B);
    numBins = B + 1;
    numSpectra = PartitionTransform::numPartitions (PartitionTransform::partitionedTaps (firLength, B), B);
    lastTapApart = PartitionTransform::lastTapApart (firLength, B);
    for (int c = 0; c < 2; ++c)
    {
        historyRe[c].assign ((size_t) (numSpectra * numBins), 0.0);
        historyIm[c].assign ((size_t) (numSpectra * numBins), 0.0);
        tail[c].assign ((size_t) B, 0.0);
        aheadRe[c].assign ((size_t) numBins, 0.0);
        aheadIm[c].assign ((size_t) numBins, 0.0);
    }
    frame.assign ((size_t) (2 * B), 0.0);
    sumRe.assign ((size_t) numBins, 0.0);
    sumIm.assign ((size_t) numBins, 0.0);
    clear();
}

void FilterStage::clear() noexcept
{
    std::fill (lineStorage.begin(), lineStorage.end(), 0.0);
    lineNewest = lineLength - 1; // the first push writes position 0
    std::memset (biquadState, 0, sizeof (biquadState));

    for (int c = 0; c < 2; ++c)
    {
        std::fill (historyRe[c].begin(), historyRe[c].end(), 0.0);
        std::fill (historyIm[c].begin(), historyIm[c].end(), 0.0);
        std::fill (tail[c].begin(), tail[c].end(), 0.0);
    }
    phase = 0;
    newestSpectrum = 0;
    tailValid = false;
    spectraCurrent = false;
    aheadValid = aheadThisRun = false;
}

double FilterStage::convolve (const double* r, const double* x, int n) noexcept
{
    return dotProductBody (r, x, n);
}

void FilterStage::runSpectrum (int slot, int newestOffset) noexcept
{
    // The run of B history samples whose newest was pushed newestOffset samples before the
    // newest, zero-padded to 2B. Samples older than the history meet no tap of the kernel and
    // count as zero.
    const auto offset = (size_t) (slot * numBins);
    for (int c = 0; c < numPaths; ++c)
    {
        const double* newest = historyNewest (c);
        double* re = historyRe[c].data() + offset;
        double* im = historyIm[c].data() + offset;
        if (newestOffset + B <= firLength)
        {
            // The run lies in the history as it is, so it needs no frame of its own.
            transform.forwardPadded (newest - (newestOffset + B - 1), re, im);
            continue;
        }
        for (int i = 0; i < B; ++i)
        {
            const int k = newestOffset + (B - 1 - i);
            frame[(size_t) i] = k < firLength ? *(newest - k) : 0.0;
        }
        transform.forward (frame.data(), re, im);
    }
}

void FilterStage::takeHistorySpectra() noexcept
{
    // The run that has just ended, before the current sample is pushed.
    newestSpectrum = newestSpectrum + 1 == numSpectra ? 0 : newestSpectrum + 1;
    runSpectrum (newestSpectrum, 0);
}

void FilterStage::rebuildHistorySpectra() noexcept
{
    // Every run of the line from the history, after the current sample has been pushed: run
    // j - r ended phase + 1 + (r - 1) B samples before the newest.
    int slot = newestSpectrum;
    for (int r = 1; r <= numSpectra; ++r)
    {
        runSpectrum (slot, phase + 1 + (r - 1) * B);
        slot = slot == 0 ? numSpectra - 1 : slot - 1;
    }
}

void FilterStage::computeTails (const FirKernelView kernels[2]) noexcept
{
    // The part of run j's outputs that comes from samples before run j: the spectra of runs
    // j - 1, j - 2, ... times the kernel's spectra, transformed back; the last B samples of the
    // frame are the outputs. A full pass also leaves the next run's sum but for its newest
    // spectrum; the next run, if it follows with the same kernels and line, adds only that.
    bool ahead = aheadThisRun;
    for (int c = 0; c < numPaths; ++c)
        ahead = ahead && aheadGeneration[c] == kernels[c].generation;
    aheadThisRun = false;
    const auto newest = (size_t) (newestSpectrum * numBins);
    for (int c = 0; c < numPaths; ++c)
    {
        // The sum of products is always the older spectra's part plus the newest's, summed the
        // same way whether the older part was left by the previous run or is summed now, so the
        // result does not depend on the runs before.
        if (ahead)
            completeAhead (sumRe.data(), sumIm.data(), aheadRe[c].data(), aheadIm[c].data(),
                           historyRe[c].data() + newest, historyIm[c].data() + newest, kernels[c].partitionsRe,
                           kernels[c].partitionsIm, numBins);
        else
            twoRuns (sumRe.data(), sumIm.data(), aheadRe[c].data(), aheadIm[c].data(), historyRe[c].data(),
                     historyIm[c].data(), newestSpectrum, kernels[c].partitionsRe, kernels[c].partitionsIm,
                     numSpectra, numBins);
        tailGeneration[c] = kernels[c].generation;
        transform.inverseTail (sumRe.data(), sumIm.data(), tail[c].data());

        // The last tap, when it stands apart, meets only samples before the run (it lies at
        // least B taps back), so it joins the tail for the outputs still ahead: output t reads
        // the sample firLength - 1 before it.
        if (lastTapApart)
        {
            const double* x = historyNewest (c) - (firLength - 1) - phase;
            addLastTap (tail[c].data(), x, kernels[c].reversedHead[B], phase, B);
        }
    }
    tailValid = true;
    aheadValid = ! ahead;
    for (int c = 0; c < numPaths; ++c)
        aheadGeneration[c] = kernels[c].generation;
}

template <int P>
SLV_ALWAYS_INLINE void FilterStage::pushPaths (const double in[2], const double* newest[2]) noexcept
{
    const int np = pathCount<P>();
    const int L = lineLength;
    const int w = lineNewest + 1 == L ? 0 : lineNewest + 1;
    lineNewest = w;
    double* const low = lineStorage.data() + w;
    // Both paths without a loop: the compiler does not know that there are at most two.
    newest[0] = newest[1] = nullptr;
    if (np > 0)
    {
        low[0] = low[L] = in[0];
        newest[0] = low + (L - alignDelay);
    }
    if (np > 1)
    {
        low[2 * L] = low[3 * L] = in[1];
        newest[1] = low + (3 * L - alignDelay);
    }
}

SLV_ALWAYS_INLINE void FilterStage::pushPathRun (int n, const double (*in)[2]) noexcept
{
    const auto stride = (size_t) (2 * lineLength);
    while (n > 0)
    {
        // Up to the end of the lines, then on from their start.
        const int w = lineNewest + 1 == lineLength ? 0 : lineNewest + 1;
        const int m = std::min (n, lineLength - w);
        for (int c = 0; c < numPaths; ++c)
        {
            double* const low = lineStorage.data() + (size_t) c * stride + w;
            double* const high = low + lineLength;
            for (int i = 0; i < m; ++i)
            {
                const double x = in[i][c];
                low[i] = x;
                high[i] = x;
            }
        }
        lineNewest = w + m - 1;
        in += m;
        n -= m;
    }
}

template <int P>
SLV_ALWAYS_INLINE bool FilterStage::enterSample (const double in[2], const double* newest[2], const double* current,
                                                 const double* target, const FirKernelView kernels[2]) noexcept
{
    const int np = pathCount<P>();
    // Past a negligible FIR share the convolution is skipped; the history keeps running so the
    // FIR can come back without a warm-up.
    const double amount = current[firAmount];
    const bool runFir = target[firAmount] == 1.0 || amount > 0.000001;

    if (phase == 0)
    {
        // A new run: the one that has just ended joins the line while the FIR runs.
        tailValid = false;
        aheadThisRun = aheadValid && runFir && spectraCurrent;
        aheadValid = false;
        if (runFir && spectraCurrent)
            takeHistorySpectra();
        else
        {
            if (runFir)
                newestSpectrum = newestSpectrum + 1 == numSpectra ? 0 : newestSpectrum + 1;
            spectraCurrent = false;
        }
    }

    pushPaths<P> (in, newest);

    if (runFir)
    {
        if (! spectraCurrent)
        {
            rebuildHistorySpectra();
            spectraCurrent = true;
            tailValid = false;
            aheadThisRun = false;
        }

        // A kernel that went live in this sample needs the run's tail again.
        bool stale = ! tailValid;
        if (np > 0)
            stale |= tailGeneration[0] != kernels[0].generation;
        if (np > 1)
            stale |= tailGeneration[1] != kernels[1].generation;
        if (stale)
            computeTails (kernels);
    }
    return runFir;
}

template <int P, int Bc>
SLV_ALWAYS_INLINE void FilterStage::stepFir (const double in[2], double fir[2], double iirIn[2], const double* current,
                                             const double* target, const FirKernelView kernels[2]) noexcept
{
    const int np = pathCount<P>();
    const int Bn = Bc > 0 ? Bc : B;
    const double* newest[2];
    const bool runFir = enterSample<P> (in, newest, current, target, kernels);

    fir[0] = fir[1] = 0.0;
    if (! runFir)
        for (int c = 0; c < np; ++c)
            fir[c] = *newest[c];
    else
    {
        // Taps 0..phase reach the samples of the current run; the tail holds the rest.
        const int t = phase;
        if (np == 2)
        {
            const double* r[2] { kernels[0].reversedHead, kernels[1].reversedHead };
            const double* x[2] { newest[0] - (Bn - 1), newest[1] - (Bn - 1) };
            double sums[2];
            headSums<2> (r, x, Bn, t, sums);
            fir[0] = sums[0] + tail[0][(size_t) t];
            fir[1] = sums[1] + tail[1][(size_t) t];
        }
        else if (np == 1)
        {
            const double* x = newest[0] - (Bn - 1);
            headSums<1> (&kernels[0].reversedHead, &x, Bn, t, fir);
            fir[0] += tail[0][(size_t) t];
        }
    }
    phase = phase + 1 == Bn ? 0 : phase + 1;

    // The IIR reads the history at the kernel's centre, so both ways share one delay.
    iirIn[0] = np > 0 ? *(newest[0] - firCentre) : 0.0;
    iirIn[1] = np > 1 ? *(newest[1] - firCentre) : 0.0;
}

SLV_ALWAYS_INLINE void FilterStage::runFirs (int n, const double (*in)[2], double (*fir)[2], double (*iirIn)[2],
                                             const double* current, const double* target,
                                             const FirKernelView kernels[2]) noexcept
{
    assert (n >= 0 && n <= maxRun);
    // In pieces that end where a run of B ends, since a run's first sample takes the line's new
    // spectrum and the tails. Only a piece's first sample can have such work (the settings and
    // kernels stay the same for all n), so the rest of the piece goes into the history at once,
    // and the head's sums are taken several outputs at a time from there; the head reads at
    // most B - 1 samples behind the piece's newest, as a piece ends within its run of B.
    for (int i = 0; i < n;)
    {
        const int first = phase;
        const int m = std::min (n - i, B - first);
        const double* newest[2];
        const bool runFir = enterSample<-1> (in[i], newest, current, target, kernels);
        pushPathRun (m - 1, in + i + 1);
        phase = first + m == B ? 0 : first + m;

        for (int c = 0; c < 2; ++c)
        {
            if (c >= numPaths)
            {
                for (int s = 0; s < m; ++s)
                    fir[i + s][c] = iirIn[i + s][c] = 0.0;
                continue;
            }
            // The newest sample as the piece's first output sees it.
            const double* x0 = historyNewest (c) - (m - 1);
            for (int s = 0; s < m; ++s)
                iirIn[i + s][c] = x0[s - firCentre];
            if (! runFir)
            {
                for (int s = 0; s < m; ++s)
                    fir[i + s][c] = x0[s];
                continue;
            }

            const double* r = kernels[c].reversedHead;
            const double* const t = tail[c].data() + first;
            const auto one = [&] (int s) SLV_LAMBDA_INLINE
            {
                const double* x = x0 + s - (B - 1);
                double sum;
                headSums<1> (&r, &x, B, first + s, &sum);
                fir[i + s][c] = sum + t[s];
            };
            // Whole fours start at phases that are multiples of 4; sixteen outputs go as two pairs
            // of fours eight apart.
            int s = 0;
            for (const int lead = std::min (m, (-first) & 3); s < lead; ++s)
                one (s);
            for (; s + 16 <= m; s += 16)
                for (const int h : { 0, 4 })
                {
                    double eight[8];
                    headSumsOfEight (r, x0 + s + h - (B - 1), B, first + s + h, t + s + h, eight);
                    for (int l = 0; l < 4; ++l)
                    {
                        fir[i + s + h + l][c] = eight[l];
                        fir[i + s + h + 8 + l][c] = eight[4 + l];
                    }
                }
            for (; s + 4 <= m; s += 4)
            {
                double four[4];
                headSumsOfFour (r, x0 + s - (B - 1), B, first + s, t + s, four);
                for (int l = 0; l < 4; ++l)
                    fir[i + s + l][c] = four[l];
            }
            for (; s < m; ++s)
                one (s);
        }
        i += m;
    }
}

template <int P, int Bc>
SLV_ALWAYS_INLINE void FilterStage::step (const double in[2], double out[2], const double* current, const double* target,
                                          const FirKernelView kernels[2]) noexcept
{
    double fir[2], iirIn[2];
    stepFir<P, Bc> (in, fir, iirIn, current, target, kernels);

    Lanes x = lanes (iirIn[0], iirIn[1]);
    for (int b = 0; b < 5; ++b)
    {
        Lanes s1, s2, k[5];
        std::memcpy (&s1, biquadState[b][0], sizeof (s1));
        std::memcpy (&s2, biquadState[b][1], sizeof (s2));
        bandLanes (current, b, k);
        x = biquadSection (k, x, s1, s2);
        std::memcpy (biquadState[b][0], &s1, sizeof (s1));
        std::memcpy (biquadState[b][1], &s2, sizeof (s2));
    }
    const double iir[2] { x[0], x[1] };
    mixPaths<P> (fir, iir, current, out);
}

template <int P>
SLV_ALWAYS_INLINE void FilterStage::mixPaths (const double fir[2], const double iir[2], const double* current,
                                              double out[2]) const noexcept
{
    const double amount = current[firAmount];
    const double gain[2] { current[pathGain0], current[pathGain1] };
    for (int c = 0; c < pathCount<P>(); ++c)
        out[c] = ((fir[c] - iir[c]) * amount + iir[c]) * gain[c];
}

SLV_ALWAYS_INLINE void FilterStage::runBody (int n, const double (*in)[2], double (*out)[2], const double* current,
                                             const double* target, const FirKernelView kernels[2]) noexcept
{
    // The FIR and the history first; then the cascades over the whole run with their
    // coefficients and states held in registers rather than fetched every sample.
    double fir[maxRun][2], iirIn[maxRun][2];
    runFirs (n, in, fir, iirIn, current, target, kernels);

    Lanes k[5][5], s1[5], s2[5];
    for (int b = 0; b < 5; ++b)
    {
        bandLanes (current, b, k[b]);
        std::memcpy (&s1[b], biquadState[b][0], sizeof (s1[b]));
        std::memcpy (&s2[b], biquadState[b][1], sizeof (s2[b]));
    }
    for (int i = 0; i < n; ++i)
    {
        Lanes x = lanes (iirIn[i][0], iirIn[i][1]);
        for (int b = 0; b < 5; ++b)
            x = biquadSection (k[b], x, s1[b], s2[b]);
        const double iir[2] { x[0], x[1] };
        mixPaths<-1> (fir[i], iir, current, out[i]);
    }
    for (int b = 0; b < 5; ++b)
    {
        std::memcpy (biquadState[b][0], &s1[b], sizeof (s1[b]));
        std::memcpy (biquadState[b][1], &s2[b], sizeof (s2[b]));
    }
}

SLV_ALWAYS_INLINE void FilterStage::processBody (const double in[2], double out[2], const double* current,
                                                 const double* target, const FirKernelView kernels[2]) noexcept
{
    // Two paths and partitions of 128, the usual case, with both known to the compiler.
    if (numPaths == 2 && B == 128)
        step<2, 128> (in, out, current, target, kernels);
    else
        step<-1, 0> (in, out, current, target, kernels);
}

SLV_ALWAYS_INLINE void FilterStage::processRunBody (int n, const double (*in)[2], double (*out)[2], const double* current,
                                                    const double* target, const FirKernelView kernels[2]) noexcept
{
    for (int start = 0; start < n; start += maxRun)
        runBody (std::min (maxRun, n - start), in + start, out + start, current, target, kernels);
}
} // namespace SLV
