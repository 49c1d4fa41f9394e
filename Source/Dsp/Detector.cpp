#include "Detector.h"

#include "ChunkLength.h"
#include "Variants.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace SLV
{
namespace
{
/** 20 / ln(10): 20 log10(x) = ln(x) x this. */
constexpr double naturalLogToDb = 8.685889638065035;

/** ln(10) / 20: 10^(dB / 20) = e^(dB x this). */
constexpr double dbToNaturalLog = 0.11512925464970229;

#if defined(__GNUC__)
// The lane helpers below are always inlined, so no vector crosses a call between code built
// for different processors.
#pragma GCC diagnostic ignored "-Wpsabi"

// Four gains at a time in the compiler's vector types: the same arithmetic on every lane,
// so a gain never depends on where in a batch it falls. Compiled in both variants.
using GainLanes = double __attribute__ ((vector_size (32)));
using Bits = uint64_t __attribute__ ((vector_size (32)));
using Mask = int64_t __attribute__ ((vector_size (32)));

#define SLV_LANES_INLINE inline __attribute__ ((always_inline))

SLV_LANES_INLINE GainLanes splat (double v) noexcept { return GainLanes { v, v, v, v }; }

SLV_LANES_INLINE GainLanes load (const double* p) noexcept
{
    GainLanes v;
    __builtin_memcpy (&v, p, sizeof v);
    return v;
}

SLV_LANES_INLINE void store (double* p, GainLanes v) noexcept { __builtin_memcpy (p, &v, sizeof v); }

SLV_LANES_INLINE GainLanes choose (Mask m, GainLanes a, GainLanes b) noexcept { return m ? a : b; }

constexpr double ln2High = 6.93147180369123816490e-01; // n x this is exact for |n| < 2^11
constexpr double ln2Low = 1.90821492927058770002e-10;
constexpr double roundingShift = 6755399441055744.0;   // 1.5 x 2^52: adding it rounds to an integer

/** e^r for |r| <= ln 2 / 2, as 1 + r + r^2 q(r) with q of degree 9 fitted to (e^r - 1 - r) / r^2
    at the Chebyshev points of the interval: within 1.6e-17 of e^r relative before rounding
    (checked against long double over the whole interval), so within about one unit in the
    last place after it. Pairs of terms first, so the steps do not wait on each other one by
    one. */
template <Variant v>
SLV_LANES_INLINE GainLanes expReduced (GainLanes r) noexcept
{
    const GainLanes r2 = r * r, r4 = r2 * r2;
    const GainLanes a0 = multiplyAdd<v> (r, splat (0.16666666666666669), splat (0.5000000000000001));
    const GainLanes a1 = multiplyAdd<v> (r, splat (0.008333333333330065), splat (0.041666666666624164));
    const GainLanes a2 = multiplyAdd<v> (r, splat (0.00019841269863040545), splat (0.0013888888917196719));
    const GainLanes a3 = multiplyAdd<v> (r, splat (2.7557268480310024e-06), splat (2.4801521322368692e-05));
    const GainLanes a4 = multiplyAdd<v> (r, splat (2.5100375832561234e-08), splat (2.7620075879983367e-07));
    const GainLanes b0 = multiplyAdd<v> (a1, r2, a0), b1 = multiplyAdd<v> (a3, r2, a2);
    const GainLanes q = multiplyAdd<v> (multiplyAdd<v> (a4, r4, b1), r4, b0);
    return multiplyAdd<v> (r2, q, 1.0 + r);
}

/** x = n ln 2 + r with |r| <= ln 2 / 2; returns r and leaves n + 1.5 x 2^52 in shifted, whose
    low bits hold n. */
template <Variant v>
SLV_LANES_INLINE GainLanes reduceExp (GainLanes x, GainLanes& shifted) noexcept
{
    shifted = multiplyAdd<v> (x, splat (1.4426950408889634), splat (roundingShift));
    const GainLanes n = shifted - roundingShift;
    const GainLanes r = negativeMultiplyAdd<v> (n, splat (ln2High), x);
    return negativeMultiplyAdd<v> (n, splat (ln2Low), r);
}

/** e^x for |x| <= 708 (or a non-number, which stays one), to about one unit in the last
    place: 2^n in one step. */
template <Variant v>
SLV_LANES_INLINE GainLanes expNear (GainLanes x) noexcept
{
    GainLanes shifted;
    const GainLanes p = expReduced<v> (reduceExp<v> (x, shifted));
    const Bits integer = (Bits) shifted - (Bits) splat (roundingShift);
    return p * (GainLanes) ((integer + 1023u) << 52);
}

/** Set in the lanes where expNear serves: within +-708 (every gain but those of absurd
    levels) 2^n is a normal number. Clear for non-numbers. */
SLV_LANES_INLINE Mask nearLanes (GainLanes x) noexcept
{
    const GainLanes magnitude = (GainLanes) ((Bits) x & 0x7FFFFFFFFFFFFFFFu);
    return magnitude <= 708.0;
}

/** e^x to about one unit in the last place. Far outside the range of doubles it gives 0 or
    infinity, and a non-number stays one. */
template <Variant v>
SLV_LANES_INLINE GainLanes expLanes (GainLanes x) noexcept
{
    // Beyond +-708, 2^n comes in two halves, so that |n| up to 1443 stays within the exponent
    // range and a result below the normal range comes out right.
    const Mask near = nearLanes (x);
    if ((near[0] & near[1] & near[2] & near[3]) != 0)
        return expNear<v> (x);

    x = choose (x < -1000.0, splat (-1000.0), x);
    x = choose (x > 1000.0, splat (1000.0), x);

    GainLanes shifted;
    const GainLanes p = expReduced<v> (reduceExp<v> (x, shifted));
    const Bits integer = (Bits) shifted - (Bits) splat (roundingShift) + 2048u;
    const Bits half = (integer >> 1) - 1024u;
    const Bits rest = integer - 2048u - half;
    const GainLanes scale1 = (GainLanes) ((half + 1023u) << 52);
    const GainLanes scale2 = (GainLanes) ((rest + 1023u) << 52);
    return p * scale1 * scale2;
}

/** ln(m) + e ln 2 for m within [sqrt(2)/2, sqrt(2)), given f = m - 1: 2 atanh(s) with
    s = f / (2 + f), the classic series. */
template <Variant v>
SLV_LANES_INLINE GainLanes logReduced (GainLanes f, GainLanes e) noexcept
{
    const GainLanes s = f / (f + 2.0);
    const GainLanes z = s * s;
    const GainLanes w = z * z;
    // rSum = w (p0 + w (p1 + w p2)) + z (q0 + w (q1 + w (q2 + w q3))), innermost first.
    const GainLanes t1Inner = multiplyAdd<v> (w, splat (1.531383769920937332e-01), splat (2.222219843214978396e-01));
    const GainLanes t1Factor = multiplyAdd<v> (w, t1Inner, splat (3.999999999940941908e-01));
    const GainLanes t2Inner = multiplyAdd<v> (w, splat (1.479819860511658591e-01), splat (1.818357216161805012e-01));
    const GainLanes t2Middle = multiplyAdd<v> (w, t2Inner, splat (2.857142874366239149e-01));
    const GainLanes t2 = z * multiplyAdd<v> (w, t2Middle, splat (6.666666666666735130e-01));
    const GainLanes rSum = multiplyAdd<v> (w, t1Factor, t2);
    // f^2 / 2 as f x (f / 2), fused into each sum it enters.
    const GainLanes halfF = f * 0.5;
    const GainLanes inner = multiplyAdd<v> (s, multiplyAdd<v> (f, halfF, rSum), e * ln2Low);
    return multiplySubtract<v> (e, splat (ln2High), multiplySubtract<v> (f, halfF, inner) - f);
}

/** ln x to about one unit in the last place for positive normal x; infinity and non-numbers
    pass through unchanged. x = 2^e m with m within [sqrt(2)/2, sqrt(2)). */
template <Variant v>
SLV_LANES_INLINE GainLanes logLanes (GainLanes x) noexcept
{
    const Bits bits = (Bits) x;
    Bits exponent = bits >> 52;
    GainLanes m = (GainLanes) ((bits & 0x000FFFFFFFFFFFFFu) | 0x3FF0000000000000u);
    const Mask large = m > 1.4142135623730951;
    m = choose (large, m * 0.5, m);
    exponent = exponent - (Bits) large; // large is -1 where set
    // The exponent as a double without a 64-bit integer conversion: placed in the low bits of
    // the rounding shift and taken out again.
    const GainLanes e = (GainLanes) ((Bits) splat (roundingShift) + exponent - 1023u) - roundingShift;
    return choose (x <= std::numeric_limits<double>::max(), logReduced<v> (m - 1.0, e), x);
}

/** ln(1 + t) for t within [0, 1] (a non-number stays one), to about one unit in the last
    place relative even for tiny t: 1 + t is never rounded. Below sqrt(2) - 1, f = t itself;
    above, (1 + t) / 2 - 1 = (t - 1) / 2, exact but for the last bit between 0.414 and 0.5. */
template <Variant v>
SLV_LANES_INLINE GainLanes log1pUnit (GainLanes t) noexcept
{
    const Mask large = t > 0.41421356237309503;
    const GainLanes f = choose (large, (t - 1.0) * 0.5, t);
    const GainLanes e = (GainLanes) ((Bits) large & (Bits) splat (1.0));
    return logReduced<v> (f, e);
}

/** The natural logarithm of envelopes floored at the detectors' floor; a non-number stays one.
    The level in dB is this x naturalLogToDb. */
template <Variant v>
SLV_LANES_INLINE GainLanes logLevelLanes (GainLanes env) noexcept
{
    return logLanes<v> (choose (env < Detector::floorLevel, splat (Detector::floorLevel), env));
}

/* The gains of a run of at most chunkLength envelopes (a whole number of groups of four).

    The gain is 10^(scale x ln(1 + e^u) / 20), the soft knee turned into a gain, with u the
    level's distance to the threshold over 2 and |scale| <= 20. The knee is taken as
    max(u, 0) + ln(1 + e^-|u|): the exponential then stays within [e^-40, 1] (beyond 40 the
    second term is below a unit in the last place of u, so an absurdly loud but finite input
    gives the knee u itself and never 0 x infinity), and the logarithm is of 1 + t with t
    within [0, 1], whose exponent is known without looking at its bits. Far on the quiet side
    of the knee (u < -40) the gain is exactly 1. A non-number stays one.

    Each of the four steps (level, e^-|u|, the knee's logarithm, the gain's exponential) runs
    over the whole run before the next: a single gain is a long chain of steps that wait on
    each other, while the same step of different gains does not wait at all. */

template <bool compressor, Variant v>
SLV_LANES_INLINE void gainRun (int n, const double* env, const double* amount, const double* threshold, double* gains) noexcept
{
    alignas (32) double u[chunkLength], x[chunkLength], y[chunkLength];

    Mask beyondKnee = Mask { -1, -1, -1, -1 }; // every lane set
    for (int i = 0; i < n; i += 4)
    {
        // The level in dB minus the threshold, or the other way round, in one fused step.
        const GainLanes logLevel = logLevelLanes<v> (load (env + i));
        const GainLanes t = load (threshold + i);
        const GainLanes ui = (compressor ? multiplySubtract<v> (logLevel, splat (naturalLogToDb), t)
                                         : negativeMultiplyAdd<v> (logLevel, splat (naturalLogToDb), t))
                           * 0.5;
        store (u + i, ui);
        beyondKnee &= ui < -40.0;
    }

    // A run wholly beyond the knee's reach (a compressor in a quiet passage or silence) has
    // every gain exactly 1, and the rest of the steps would only confirm it.
    if ((beyondKnee[0] & beyondKnee[1] & beyondKnee[2] & beyondKnee[3]) != 0)
    {
        std::fill_n (gains, n, 1.0);
        return;
    }

    for (int i = 0; i < n; i += 4)
    {
        GainLanes bounded = (GainLanes) ((Bits) load (u + i) | 0x8000000000000000u); // -|u|
        bounded = choose (bounded < -40.0, splat (-40.0), bounded);
        store (x + i, expNear<v> (bounded));
    }

    for (int i = 0; i < n; i += 4)
    {
        const GainLanes ui = load (u + i);
        const GainLanes knee = choose (ui > 0.0, ui, splat (0.0)) + log1pUnit<v> (load (x + i));
        const GainLanes scale = compressor ? 2.0 * load (amount + i) : -2.0 * load (amount + i);
        store (y + i, scale * knee * dbToNaturalLog);
    }

    // Last the gains' exponentials, then the exact shortcuts.
    for (int i = 0; i < n; i += 4)
    {
        GainLanes gain = expLanes<v> (load (y + i));
        gain = choose (load (u + i) < -40.0, splat (1.0), gain);
        if (compressor) // 1:1 never reduces
            gain = choose (load (amount + i) == 0.0, splat (1.0), gain);
        store (gains + i, gain);
    }
}

/** True when a compressor is at 1:1 for the whole run (the default, and often the case for
    a whole run): every gain is then exactly 1. Looks at whole groups of four; a slope in the
    padding only costs the run being computed, whose gains at 1:1 are exactly 1 anyway. */
SLV_LANES_INLINE bool atOneToOne (int n, const double* slope) noexcept
{
    Mask sloped = Mask { 0, 0, 0, 0 };
    for (int k = 0; k < n; k += 4)
        sloped |= load (slope + k) != 0.0;
    return (sloped[0] | sloped[1] | sloped[2] | sloped[3]) == 0;
}

template <bool compressor, Variant v>
SLV_LANES_INLINE void gainBatches (int n, const double* env, const double* a, const double* b, double* gains) noexcept
{
    for (int start = 0; start < n; start += chunkLength)
    {
        const int length = std::min (chunkLength, n - start);

        if (compressor && atOneToOne (length, a + start))
            std::fill_n (gains + start, length, 1.0);
        else
            gainRun<compressor, v> (length, env + start, a + start, b + start, gains + start);
    }
}

template <bool compressor>
void gains (Variant v, int n, const double* env, const double* a, const double* b, double* out) noexcept
{
    Variants<gainBatches<compressor, Variant::portable>, gainBatches<compressor, Variant::wide>>::call (v, n, env, a, b, out);
}

#else // compilers without vector types: the same formulas one gain at a time

double gainFromKnee (double u, double scale) noexcept
{
    if (u < -40.0)
        return 1.0;
    double knee;
    if (u > 40.0)
        knee = u;
    else
    {
        const double x = std::exp (u);
        knee = x < 1.0e-8 ? x : std::log (1.0 + x);
    }
    const double y = scale * knee * dbToNaturalLog;
    if (std::abs (y) < 1.0e-5)
        return 1.0 + y * (1.0 + y * (0.5 + y * (1.0 / 6.0)));
    return std::exp (y);
}

double levelOf (double env) noexcept { return naturalLogToDb * std::log (env < Detector::floorLevel ? Detector::floorLevel : env); }

template <bool compressor>
void gains (Variant, int n, const double* env, const double* a, const double* b, double* out) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        if (compressor)
            out[i] = a[i] == 0.0 ? 1.0 : gainFromKnee ((levelOf (env[i]) - b[i]) * 0.5, 2.0 * a[i]);
        else
            out[i] = gainFromKnee ((b[i] - levelOf (env[i])) * 0.5, -2.0 * a[i]);
    }
}
#endif
} // namespace

void Detector::expanderGains (int n, const double* env, const double* ratio, const double* thresholdDb, double* out,
                              Variant v) noexcept
{
    gains<false> (v, n, env, ratio, thresholdDb, out);
}

void Detector::compressorGains (int n, const double* env, const double* slope, const double* thresholdDb, double* out,
                                Variant v) noexcept
{
    gains<true> (v, n, env, slope, thresholdDb, out);
}

double Detector::expanderGain (double env, double ratio, double thresholdDb, Variant v) noexcept
{
    double e[gainBatch], r[gainBatch], t[gainBatch], g[gainBatch];
    std::fill_n (e, gainBatch, env);
    std::fill_n (r, gainBatch, ratio);
    std::fill_n (t, gainBatch, thresholdDb);
    expanderGains (1, e, r, t, g, v);
    return g[0];
}

double Detector::compressorGain (double env, double slope, double thresholdDb, Variant v) noexcept
{
    double e[gainBatch], s[gainBatch], t[gainBatch], g[gainBatch];
    std::fill_n (e, gainBatch, env);
    std::fill_n (s, gainBatch, slope);
    std::fill_n (t, gainBatch, thresholdDb);
    compressorGains (1, e, s, t, g, v);
    return g[0];
}
} // namespace SLV
