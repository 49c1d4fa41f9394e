#pragma once

#include "Variants.h"

#include <cassert>
#include <cstring>

namespace SLV
{
/** The FIR's direct head: for an output at phase p of its partition (p samples of the
    partition before it), the taps 0..p that meet samples of the current partition. The rest of
    the kernel comes from the partitioned tail. Written for inlining into the filter stage's
    bodies, which build it once per variant. */
namespace DirectHead
{
#if SLV_HAS_QUADS
/** The head's sum, in the one order that the sample-by-sample way and the four-outputs way
    both keep, so that runs of samples give bit for bit what single samples give. With the head
    reversed (r[j] the tap B - 1 - j) and x[j] the history sample that tap meets, the sum runs
    over j from B - 1 - phase to B - 1 in eight partial sums, one per class of j mod 8, each from
    +0.0 in ascending j (the oldest sample first) with one multiply-add per term, fused in the
    wide variant; then partial i and i + 4 are added, and the four results as (0 + 1) + (2 + 3).
    B is a multiple of 8 (64 or 128), so the blocks of eight from j = 0 never leave the head.

    Terms before the first (the taps beyond the phase) are masked to +0.0 in both factors, bit
    by bit, so they leave a partial sum at +0.0 whatever the history holds, exactly as if they
    were not there: every masked or skipped term comes before any term that counts.

    The order has two bodies: taps in the lanes for one output (headSums, a sample's step) and
    outputs in the lanes for four (headSumsOfFour, a run). Either alone is slower where the other
    is used: a run whose outputs each reduce across lanes costs about 11 % on a steady FIR block,
    and a single output in eight scalar chains doubles a step's instructions with a knob moving. */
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
template <Variant v, int P>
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
    a0 = multiplyAdd<v> (keepLanes (loadQuad (r0 + j0), keep0), keepLanes (loadQuad (x0 + j0), keep0), a0);
    b0 = multiplyAdd<v> (keepLanes (loadQuad (r0 + j0 + 4), keep1), keepLanes (loadQuad (x0 + j0 + 4), keep1), b0);
    if (P == 2)
    {
        a1 = multiplyAdd<v> (keepLanes (loadQuad (r1 + j0), keep0), keepLanes (loadQuad (x1 + j0), keep0), a1);
        b1 = multiplyAdd<v> (keepLanes (loadQuad (r1 + j0 + 4), keep1), keepLanes (loadQuad (x1 + j0 + 4), keep1), b1);
    }
    const auto block = [&] (int j) SLV_LAMBDA_INLINE
    {
        a0 = multiplyAdd<v> (loadQuad (r0 + j), loadQuad (x0 + j), a0);
        b0 = multiplyAdd<v> (loadQuad (r0 + j + 4), loadQuad (x0 + j + 4), b0);
        if (P == 2)
        {
            a1 = multiplyAdd<v> (loadQuad (r1 + j), loadQuad (x1 + j), a1);
            b1 = multiplyAdd<v> (loadQuad (r1 + j + 4), loadQuad (x1 + j + 4), b1);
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

/** Partials i0 to i0 + 3 of the head's sums for the outputs at p0 to p0 + 3 of one path, lanes
    being outputs, so that a tap is broadcast once for four outputs and no sum is reduced across
    lanes. x points B - 1 before the newest sample of the output at p0; the later outputs' newest
    samples follow it. Lane l takes taps 0 to p0 + l. o is 4 when p0 is a multiple of 8, else 0;
    jTop = B - 4 - p0 - o is the block of eight that holds the outputs' oldest terms (its offsets
    o to o + 2 count from lanes 3, 2 and 1 on, those before o for no lane). */
template <Variant v, int o, int i0>
SLV_ALWAYS_INLINE void headPartials (const double* r, const double* x, int B, int jTop, Quad* aOut) noexcept
{
    static constexpr Mask fromLane[3] { { 0, 0, 0, on }, { 0, 0, on, on }, { 0, on, on, on } };
    Quad a[4] {};

    int j = jTop;
    for (int q = 0; q < 4; ++q)
    {
        const int i = i0 + q;
        if (i < o)
            continue;
        const Quad h = broadcastQuad (r[j + i]);
        const Quad x4 = loadQuad (x + j + i);
        if (i - o < 3)
            a[q] = multiplyAdd<v> (keepLanes (h, fromLane[i - o]), keepLanes (x4, fromLane[i - o]), a[q]);
        else
            a[q] = multiplyAdd<v> (h, x4, a[q]);
    }
    for (j += 8; j < B; j += 8)
        for (int q = 0; q < 4; ++q)
        {
            const int i = i0 + q;
            a[q] = multiplyAdd<v> (broadcastQuad (r[j + i]), loadQuad (x + j + i), a[q]);
        }
    for (int q = 0; q < 4; ++q)
        aOut[q] = a[q];
}

/** The head's sums, as headSums gives each, plus the tail's values, for the outputs at p0 to
    p0 + 3 of one path (p0 a multiple of 4) into out[0..3]. Half the partials at a time, so that
    the sums and the vectors they share stay in registers. */
template <Variant v>
SLV_ALWAYS_INLINE void headSumsOfFour (const double* r, const double* x, int B, int p0, const double* tail, double* out) noexcept
{
    assert (p0 % 4 == 0 && p0 >= 0 && p0 + 3 < B);
    Quad a[8];
    if ((p0 & 4) == 0)
    {
        headPartials<v, 4, 0> (r, x, B, B - 8 - p0, a);
        headPartials<v, 4, 4> (r, x, B, B - 8 - p0, a + 4);
    }
    else
    {
        headPartials<v, 0, 0> (r, x, B, B - 4 - p0, a);
        headPartials<v, 0, 4> (r, x, B, B - 4 - p0, a + 4);
    }
    const Quad s0 = a[0] + a[4], s1 = a[1] + a[5], s2 = a[2] + a[6], s3 = a[3] + a[7];
    storeQuad (out, ((s0 + s1) + (s2 + s3)) + loadQuad (tail));
}

#else
/** The head's sums in the order the vector variant keeps (see there). */
template <Variant v, int P>
SLV_ALWAYS_INLINE void headSums (const double* const* r, const double* const* x, int B, int p, double* sums) noexcept
{
    for (int c = 0; c < P; ++c)
    {
        double acc[8] {};
        for (int j = B - 1 - p; j < B; ++j)
            acc[j & 7] = multiplyAdd<v> (r[c][j], x[c][j], acc[j & 7]);
        sums[c] = ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
    }
}

template <Variant v>
SLV_ALWAYS_INLINE void headSumsOfFour (const double* r, const double* x, int B, int p0, const double* tail, double* out) noexcept
{
    for (int l = 0; l < 4; ++l)
    {
        const double* xl = x + l;
        headSums<v, 1> (&r, &xl, B, p0 + l, out + l);
        out[l] += tail[l];
    }
}
#endif
} // namespace DirectHead
} // namespace SLV
