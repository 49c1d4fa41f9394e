#include "Detector.h"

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
// so a gain never depends on where in a batch it falls. Compiled once for the baseline
// processor and once for processors with AVX2 and FMA, chosen on first use.
using Lanes = double __attribute__ ((vector_size (32)));
using Bits = uint64_t __attribute__ ((vector_size (32)));
using Mask = int64_t __attribute__ ((vector_size (32)));

#define SLV_LANES_INLINE inline __attribute__ ((always_inline))

SLV_LANES_INLINE Lanes splat (double v) noexcept { return Lanes { v, v, v, v }; }

SLV_LANES_INLINE Lanes load (const double* p) noexcept
{
    Lanes v;
    __builtin_memcpy (&v, p, sizeof v);
    return v;
}

SLV_LANES_INLINE void store (double* p, Lanes v) noexcept { __builtin_memcpy (p, &v, sizeof v); }

SLV_LANES_INLINE Lanes choose (Mask m, Lanes a, Lanes b) noexcept { return m ? a : b; }

constexpr double ln2High = 6.93147180369123816490e-01; // n x this is exact for |n| < 2^11
constexpr double ln2Low = 1.90821492927058770002e-10;
constexpr double roundingShift = 6755399441055744.0;   // 1.5 x 2^52: adding it rounds to an integer

/** e^x to about one unit in the last place. Far outside the range of doubles it gives 0 or
    infinity, and a non-number stays one. */
SLV_LANES_INLINE Lanes expLanes (Lanes x) noexcept
{
    x = choose (x < -1000.0, splat (-1000.0), x);
    x = choose (x > 1000.0, splat (1000.0), x);

    // x = n ln 2 + r with |r| <= ln 2 / 2; e^r from its Taylor series, exact to double.
    const Lanes shifted = x * 1.4426950408889634 + roundingShift;
    const Lanes n = shifted - roundingShift;
    Lanes r = x - n * ln2High;
    r = r - n * ln2Low;

    // The series in Estrin's order, pairs of terms first, so the steps do not wait on each
    // other one by one.
    const Lanes r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const Lanes q0 = 1.0 + r, q1 = 0.5 + r * (1.0 / 6.0), q2 = 1.0 / 24.0 + r * (1.0 / 120.0);
    const Lanes q3 = 1.0 / 720.0 + r * (1.0 / 5040.0), q4 = 1.0 / 40320.0 + r * (1.0 / 362880.0);
    const Lanes q5 = 1.0 / 3628800.0 + r * (1.0 / 39916800.0), q6 = 1.0 / 479001600.0 + r * (1.0 / 6227020800.0);
    const Lanes s0 = q0 + q1 * r2, s1 = q2 + q3 * r2, s2 = q4 + q5 * r2;
    const Lanes p = (s0 + s1 * r4) + (s2 + q6 * r4) * r8;

    // 2^n in two halves, so that |n| up to 1443 stays within the exponent range.
    const Bits integer = (Bits) shifted - (Bits) splat (roundingShift) + 2048u;
    const Bits half = (integer >> 1) - 1024u;
    const Bits rest = integer - 2048u - half;
    const Lanes scale1 = (Lanes) ((half + 1023u) << 52);
    const Lanes scale2 = (Lanes) ((rest + 1023u) << 52);
    return p * scale1 * scale2;
}

/** ln x to about one unit in the last place for positive normal x; infinity and non-numbers
    pass through unchanged. The reduction and the series are the classic ones: x = 2^e m with
    m within [sqrt(2)/2, sqrt(2)), then 2 atanh(s) with s = f / (2 + f), f = m - 1. */
SLV_LANES_INLINE Lanes logLanes (Lanes x) noexcept
{
    const Bits bits = (Bits) x;
    Bits exponent = bits >> 52;
    Lanes m = (Lanes) ((bits & 0x000FFFFFFFFFFFFFu) | 0x3FF0000000000000u);
    const Mask large = m > 1.4142135623730951;
    m = choose (large, m * 0.5, m);
    exponent = exponent - (Bits) large; // large is -1 where set
    // The exponent as a double without a 64-bit integer conversion: placed in the low bits of
    // the rounding shift and taken out again.
    const Lanes e = (Lanes) ((Bits) splat (roundingShift) + exponent - 1023u) - roundingShift;

    const Lanes f = m - 1.0;
    const Lanes s = f / (f + 2.0);
    const Lanes z = s * s;
    const Lanes w = z * z;
    const Lanes t1 = w * (3.999999999940941908e-01 + w * (2.222219843214978396e-01 + w * 1.531383769920937332e-01));
    const Lanes t2 = z * (6.666666666666735130e-01
                          + w * (2.857142874366239149e-01 + w * (1.818357216161805012e-01 + w * 1.479819860511658591e-01)));
    const Lanes rSum = t2 + t1;
    const Lanes halfSquare = 0.5 * f * f;
    const Lanes result = e * ln2High - ((halfSquare - (s * (halfSquare + rSum) + e * ln2Low)) - f);
    return choose (x <= std::numeric_limits<double>::max(), result, x);
}

/** The level in dB of envelopes floored at the detectors' floor; a non-number stays one. */
SLV_LANES_INLINE Lanes levelLanes (Lanes env) noexcept
{
    return naturalLogToDb * logLanes (choose (env < Detector::floorLevel, splat (Detector::floorLevel), env));
}

/** The gains of a run of at most runLength envelopes (a whole number of groups of four).

    The gain is 10^(scale x ln(1 + e^u) / 20), the soft knee turned into a gain, with u the
    level's distance to the threshold over 2 and |scale| <= 20. For large u the knee equals u
    to double precision, and taking u there keeps an absurdly loud but finite input from
    turning 0 x infinity into a non-number. Far on the quiet side of the knee (u < -40) the
    gain is exactly 1; a little nearer, e^u is so small that ln(1 + e^u) is e^u itself (the
    next term is below 1e-16 of it), and a gain of 1 plus a tiny amount is its series, exact
    to double precision. A non-number stays one.

    Each of the four steps (level, e^u, the knee's logarithm, the gain's exponential) runs
    over the whole run before the next: a single gain is a long chain of steps that wait on
    each other, while the same step of different gains does not wait at all. */
constexpr int runLength = 64;

template <bool compressor>
SLV_LANES_INLINE void gainRun (int n, const double* env, const double* amount, const double* threshold, double* gains) noexcept
{
    alignas (32) double u[runLength], x[runLength], y[runLength];

    Mask beyondKnee = Mask { -1, -1, -1, -1 }; // every lane set
    for (int i = 0; i < n; i += 4)
    {
        const Lanes level = levelLanes (load (env + i));
        const Lanes ui = (compressor ? level - load (threshold + i) : load (threshold + i) - level) * 0.5;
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
        Lanes bounded = load (u + i);
        bounded = choose (bounded < -40.0, splat (-40.0), bounded);
        bounded = choose (bounded > 40.0, splat (40.0), bounded);
        store (x + i, expLanes (bounded));
    }

    for (int i = 0; i < n; i += 4)
    {
        const Lanes ui = load (u + i), xi = load (x + i);
        const Lanes knee = choose (ui > 40.0, ui, choose (xi < 1.0e-8, xi, logLanes (1.0 + xi)));
        const Lanes scale = compressor ? 2.0 * load (amount + i) : -2.0 * load (amount + i);
        store (y + i, scale * knee * dbToNaturalLog);
    }

    for (int i = 0; i < n; i += 4)
    {
        const Lanes yi = load (y + i);
        const Lanes series = 1.0 + yi * (1.0 + yi * (0.5 + yi * (1.0 / 6.0)));
        const Lanes magnitude = choose (yi < 0.0, -yi, yi);
        Lanes gain = choose (magnitude < 1.0e-5, series, expLanes (yi));
        gain = choose (load (u + i) < -40.0, splat (1.0), gain);
        if (compressor) // 1:1 never reduces
            gain = choose (load (amount + i) == 0.0, splat (1.0), gain);
        store (gains + i, gain);
    }
}

/** True when a compressor is at 1:1 for the whole run (the default, and often the case for
    a whole run): every gain is then exactly 1. */
SLV_LANES_INLINE bool atOneToOne (int n, const double* slope) noexcept
{
    bool sloped = false;
    for (int k = 0; k < n; ++k)
        sloped |= slope[k] != 0.0;
    return ! sloped;
}

template <bool compressor>
SLV_LANES_INLINE void gainBatches (int n, const double* env, const double* a, const double* b, double* gains) noexcept
{
    for (int start = 0; start < n; start += runLength)
    {
        const int length = std::min (runLength, n - start);

        if (compressor && atOneToOne (length, a + start))
            std::fill_n (gains + start, length, 1.0);
        else
            gainRun<compressor> (length, env + start, a + start, b + start, gains + start);
    }
}

template <bool compressor>
void gainsBaseline (int n, const double* env, const double* a, const double* b, double* gains) noexcept
{
    gainBatches<compressor> (n, env, a, b, gains);
}

#if defined(__x86_64__) || defined(__i386__)
template <bool compressor>
__attribute__ ((target ("avx2,fma"))) void gainsWide (int n, const double* env, const double* a, const double* b, double* gains) noexcept
{
    gainBatches<compressor> (n, env, a, b, gains);
}

bool useWide() noexcept
{
    static const bool wide = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return wide;
}
#endif

template <bool compressor>
void gains (int n, const double* env, const double* a, const double* b, double* out) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    if (useWide())
        return gainsWide<compressor> (n, env, a, b, out);
#endif
    gainsBaseline<compressor> (n, env, a, b, out);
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
void gains (int n, const double* env, const double* a, const double* b, double* out) noexcept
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

void Detector::expanderGains (int n, const double* env, const double* ratio, const double* thresholdDb, double* out) noexcept
{
    gains<false> (n, env, ratio, thresholdDb, out);
}

void Detector::compressorGains (int n, const double* env, const double* slope, const double* thresholdDb, double* out) noexcept
{
    gains<true> (n, env, slope, thresholdDb, out);
}

double Detector::expanderGain (double env, double ratio, double thresholdDb) noexcept
{
    double e[gainBatch], r[gainBatch], t[gainBatch], g[gainBatch];
    std::fill_n (e, gainBatch, env);
    std::fill_n (r, gainBatch, ratio);
    std::fill_n (t, gainBatch, thresholdDb);
    expanderGains (1, e, r, t, g);
    return g[0];
}

double Detector::compressorGain (double env, double slope, double thresholdDb) noexcept
{
    double e[gainBatch], s[gainBatch], t[gainBatch], g[gainBatch];
    std::fill_n (e, gainBatch, env);
    std::fill_n (s, gainBatch, slope);
    std::fill_n (t, gainBatch, thresholdDb);
    compressorGains (1, e, s, t, g);
    return g[0];
}
} // namespace SLV
