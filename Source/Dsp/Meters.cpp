/*
 * Turns runs of samples and gains into decaying peaks, recovering gain holds, running mean
 * squares, a correlation and a balance, and converts these to display readings. prepare derives
 * the coefficients and factor tables that the runs rely on, so it has to come before them. Peaks
 * and holds are not stepped sample by sample: each sample is weighted by a tabulated power for its
 * distance from the run's end, which lets the vector variants take samples in groups. The working
 * state reaches the getters only through publish, which copies it to atomics, so a run stays
 * invisible to them until then.
 */
#include "Meters.h"

#include "Variants.h"

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif
#if SLV_HAS_WIDE_VARIANT
 #include <immintrin.h>
#endif

namespace SLV
{
// Sets the coefficients and tables for a rate but leaves the running peaks, averages and holds as
// they are; clear resets those.
void Meters::prepare (double sampleRate) noexcept
{
    variant = VariantChoice::chosen();

    // The 0.3 s and 0.9 s times are single-precision constants.
    const double peakTime = (double) 0.3f;
    // The float constants differ from 0.3 and 0.9 around the eighth digit, so writing them as
    // plain doubles would shift every coefficient derived from them slightly.
    const double recoveryTime = (double) 0.9f;
    // A peak left alone falls to 1/e, about 0.37, in 0.3 s. At 48 kHz that is 14400 samples, each
    // multiplying by about 0.99993.
    peakDecay = std::exp (-1.0 / (peakTime * sampleRate));
    // A factor just above 1, as a held gain recovers by growing. At 48 kHz it is about 1 +
    // 1/43200, so over 0.9 s a hold rises by a factor of about e, or 8.7 dB.
    gainRecovery = (1.0 - std::exp (-1.0 / (recoveryTime * sampleRate))) + 1.0;
    // The averages move by this fraction of the distance to each new value, so after 0.3 s of a
    // constant input about 63 % of a step is covered.
    rmsCoefficient = 1.0 - std::exp (-1.0 / (peakTime * sampleRate));
    correlationCoefficient = rmsCoefficient;
    balanceCoefficient = 1.0 - std::exp (-1.0 / (0.5 * sampleRate));

    // The factors over k samples, as products of k single factors.
    decayPowers[0] = 1.0;
    // Runs up to and including chunkLength, as a full chunk ages the value carried into it by
    // chunkLength samples.
    for (int k = 1; k <= chunkLength; ++k)
        decayPowers[k] = decayPowers[k - 1] * peakDecay;
    recoveryPowers[0] = 1.0;
    for (int k = 1; k <= chunkLength; ++k)
        recoveryPowers[k] = recoveryPowers[k - 1] * gainRecovery;
    // Factors from a sample to the end of its run, stored so that the last entry is 1. A run of n
    // samples reads the last n entries: for n = 3 these are the powers 2, 1 and 0, whatever the
    // chunk length.
    for (int i = 0; i < chunkLength; ++i)
    {
        decayToEnd[i] = decayPowers[chunkLength - 1 - i];
        recoveryToEnd[i] = recoveryPowers[chunkLength - 1 - i];
    }
}

// Returns the measurements to silence and the gains to 1, meaning no reduction, then publishes, so
// that readers do not keep the old values until the next run. Coefficients and tables stay valid.
void Meters::clear() noexcept
{
    for (auto& pair : peaks)
        pair[0] = pair[1] = 0.0;
    meanSquare[0] = meanSquare[1] = 0.0;
    values[expGain] = values[compGain] = values[compGainHeld] = 1.0;
    values[limGain] = values[limGainHeld] = 1.0;
    values[corr] = values[bal] = 0.0;
    publish();
}

namespace
{
#if defined(__SSE2__)
    /** Magnitudes of a pair. */
    inline __m128d magnitude (__m128d a) noexcept { return _mm_andnot_pd (_mm_set1_pd (-0.0), a); }

    /** The larger and smaller of the two lanes of a pair. */
    inline double largerLane (__m128d a) noexcept { return _mm_cvtsd_f64 (_mm_max_sd (a, _mm_unpackhi_pd (a, a))); }
    inline double smallerLane (__m128d a) noexcept { return _mm_cvtsd_f64 (_mm_min_sd (a, _mm_unpackhi_pd (a, a))); }
#endif

    /** Square roots of a pair of mean squares (never negative). */
    struct RootPair
    {
        double r0, r1;
    };

    // Takes both roots with one instruction where SSE2 is there. Only the running mean squares are
    // passed in, which start at 0 and move towards squares, so no root of a negative number
    // arises.
    inline RootPair rootsOf (double m0, double m1) noexcept
    {
#if defined(__SSE2__)
        // _mm_set_pd takes the high lane first, so m0 sits in the low lane and comes out as r0.
        const __m128d r = _mm_sqrt_pd (_mm_set_pd (m1, m0));
        return { _mm_cvtsd_f64 (r), _mm_cvtsd_f64 (_mm_unpackhi_pd (r, r)) };
#else
        return { std::sqrt (m0), std::sqrt (m1) };
#endif
    }

    // Levels are never negative numbers and never non-numbers, so the order of the
    // comparisons does not matter: each variant may take the samples in its own groups.

    /** What the passes leave to their last few samples, one at a time. */
    inline double largestFrom (double largest, int i, int n, const double* factors, const double* s) noexcept
    {
        for (; i < n; ++i)
            largest = std::max (largest, std::abs (s[i]) * factors[i]);
        return largest;
    }

    // The counterpart for held gains. Like largestFrom it continues at index i, so samples and
    // factors stay paired after a vector loop, and it returns the starting value unchanged when no
    // samples are left.
    inline double smallestFrom (double smallest, int i, int n, const double* factors, const double* g) noexcept
    {
        for (; i < n; ++i)
            smallest = std::min (smallest, g[i] * factors[i]);
        return smallest;
    }

    // Writes each sample's floored squares and the sign of the channels' product, the inputs of
    // outputRun's averages. The vector versions use the same operations in the same grouping, so a
    // sample's terms do not depend on which loop handles it.
    inline void outputTermsFrom (int i, int n, const double* out0, const double* out1, double* square0, double* square1,
                                 double* sign) noexcept
    {
        for (; i < n; ++i)
        {
            // Only the squares use the floor. It keeps the mean squares above 0 once a run has
            // been measured, so that their logarithm is finite.
            const double a0 = std::max (std::abs (out0[i]), Meters::floorLevel);
            const double a1 = std::max (std::abs (out1[i]), Meters::floorLevel);
            square0[i] = a0 * a0;
            square1[i] = a1 * a1;
            const double product = std::abs (out0[i]) * std::abs (out1[i]);
            // Dividing by the product's magnitude leaves +1 or -1: for 0.5 and -0.25, if 0.125 is
            // above the floor, k is 8 and the result is -0.25 * (8 * 0.5) = -1. At or below the
            // floor the fixed factor avoids a division by zero, and a silent channel gives 0.
            const double k = product > Meters::floorLevel ? 1.0 / product : 4503599627370496.0;
            sign[i] = out1[i] * (k * out0[i]);
        }
    }

    // Finds the largest weighted magnitude of each channel. The search starts at the floor, which
    // is not weighted, so neither result is ever below floorLevel, even for an empty run.
    SLV_ALWAYS_INLINE void largestPairPortable (int n, const double* factors, const double* s0, const double* s1, double* largest) noexcept
    {
        int i = 0;
        double l0 = Meters::floorLevel, l1 = Meters::floorLevel;
#if defined(__SSE2__)
        // Two accumulators per channel keep four independent chains of maxima, so successive
        // groups wait less on each other.
        __m128d a0 = _mm_set1_pd (Meters::floorLevel), b0 = a0, a1 = a0, b1 = a0;
        for (; i + 4 <= n; i += 4)
        {
            const __m128d f = _mm_loadu_pd (factors + i), g = _mm_loadu_pd (factors + i + 2);
            a0 = _mm_max_pd (a0, _mm_mul_pd (magnitude (_mm_loadu_pd (s0 + i)), f));
            b0 = _mm_max_pd (b0, _mm_mul_pd (magnitude (_mm_loadu_pd (s0 + i + 2)), g));
            a1 = _mm_max_pd (a1, _mm_mul_pd (magnitude (_mm_loadu_pd (s1 + i)), f));
            b1 = _mm_max_pd (b1, _mm_mul_pd (magnitude (_mm_loadu_pd (s1 + i + 2)), g));
        }
        l0 = largerLane (_mm_max_pd (a0, b0));
        l1 = largerLane (_mm_max_pd (a1, b1));
#endif
        // The rest begins where the vector loop stopped: with n = 10 it took samples 0 to 7,
        // leaving 8 and 9. Without SSE2, i is still 0 and this does all the work.
        largest[0] = largestFrom (l0, i, n, factors, s0);
        largest[1] = largestFrom (l1, i, n, factors, s1);
    }

    SLV_ALWAYS_INLINE double smallestProductPortable (int n, const double* factors, const double* g, double smallest) noexcept
    {
        int i = 0;
#if defined(__SSE2__)
        // Both accumulators may start from the same value, as taking a minimum with it twice
        // changes nothing.
        __m128d a = _mm_set1_pd (smallest), b = a;
        for (; i + 4 <= n; i += 4)
        {
            a = _mm_min_pd (a, _mm_mul_pd (_mm_loadu_pd (g + i), _mm_loadu_pd (factors + i)));
            b = _mm_min_pd (b, _mm_mul_pd (_mm_loadu_pd (g + i + 2), _mm_loadu_pd (factors + i + 2)));
        }
        smallest = smallerLane (_mm_min_pd (a, b));
#endif
        return smallestFrom (smallest, i, n, factors, g);
    }

    SLV_ALWAYS_INLINE void outputTermsPortable (int n, const double* out0, const double* out1, double* square0, double* square1,
                              double* sign) noexcept
    {
        int i = 0;
#if defined(__SSE2__)
        const __m128d floor = _mm_set1_pd (Meters::floorLevel), unity = _mm_set1_pd (1.0),
                      silent = _mm_set1_pd (4503599627370496.0);
        for (; i + 2 <= n; i += 2)
        {
            const __m128d x0 = _mm_loadu_pd (out0 + i), x1 = _mm_loadu_pd (out1 + i);
            const __m128d m0 = magnitude (x0), m1 = magnitude (x1);
            const __m128d a0 = _mm_max_pd (m0, floor), a1 = _mm_max_pd (m1, floor);
            _mm_storeu_pd (square0 + i, _mm_mul_pd (a0, a0));
            _mm_storeu_pd (square1 + i, _mm_mul_pd (a1, a1));
            // The sign of the sample product; near silence it shrinks towards 0.
            const __m128d product = _mm_mul_pd (m0, m1);
            const __m128d audible = _mm_cmpgt_pd (product, floor);
            // The division runs in both lanes, even where the product is 0. The mask then discards
            // that quotient and puts the fixed factor in its place, matching the scalar choice
            // without a branch.
            const __m128d k = _mm_or_pd (_mm_and_pd (audible, _mm_div_pd (unity, product)), _mm_andnot_pd (audible, silent));
            _mm_storeu_pd (sign + i, _mm_mul_pd (x1, _mm_mul_pd (k, x0)));
        }
#endif
        outputTermsFrom (i, n, out0, out1, square0, square1, sign);
    }

#if SLV_HAS_WIDE_VARIANT
    // Only products, comparisons and one quotient: nothing the wide target could contract, so
    // every value is the portable one's. (The averages, whose steps add to products, stay in
    // portable code.)
    SLV_WIDE_TARGET inline __m256d magnitudeWide (__m256d a) noexcept { return _mm256_andnot_pd (_mm256_set1_pd (-0.0), a); }

    // Folds four lanes into two, lane by lane, by maximum or minimum; largerLane or smallerLane
    // then finishes the reduction.
    SLV_WIDE_TARGET inline __m128d halvesWide (__m256d a, bool larger) noexcept
    {
        const __m128d low = _mm256_castpd256_pd128 (a), high = _mm256_extractf128_pd (a, 1);
        return larger ? _mm_max_pd (low, high) : _mm_min_pd (low, high);
    }

    SLV_WIDE_TARGET SLV_ALWAYS_INLINE void largestPairWide (int n, const double* factors, const double* s0, const double* s1, double* largest) noexcept
    {
        int i = 0;
        __m256d a0 = _mm256_set1_pd (Meters::floorLevel), b0 = a0, a1 = a0, b1 = a0;
        for (; i + 8 <= n; i += 8)
        {
            const __m256d f = _mm256_loadu_pd (factors + i), g = _mm256_loadu_pd (factors + i + 4);
            a0 = _mm256_max_pd (a0, _mm256_mul_pd (magnitudeWide (_mm256_loadu_pd (s0 + i)), f));
            b0 = _mm256_max_pd (b0, _mm256_mul_pd (magnitudeWide (_mm256_loadu_pd (s0 + i + 4)), g));
            a1 = _mm256_max_pd (a1, _mm256_mul_pd (magnitudeWide (_mm256_loadu_pd (s1 + i)), f));
            b1 = _mm256_max_pd (b1, _mm256_mul_pd (magnitudeWide (_mm256_loadu_pd (s1 + i + 4)), g));
        }
        // At most seven samples remain here, so one group of four is enough and up to three go to
        // the scalar rest: n = 15 splits into 8, 4 and 3.
        if (i + 4 <= n)
        {
            const __m256d f = _mm256_loadu_pd (factors + i);
            a0 = _mm256_max_pd (a0, _mm256_mul_pd (magnitudeWide (_mm256_loadu_pd (s0 + i)), f));
            a1 = _mm256_max_pd (a1, _mm256_mul_pd (magnitudeWide (_mm256_loadu_pd (s1 + i)), f));
            i += 4;
        }
        const double l0 = largerLane (halvesWide (_mm256_max_pd (a0, b0), true));
        const double l1 = largerLane (halvesWide (_mm256_max_pd (a1, b1), true));
        largest[0] = largestFrom (l0, i, n, factors, s0);
        largest[1] = largestFrom (l1, i, n, factors, s1);
    }

    SLV_WIDE_TARGET SLV_ALWAYS_INLINE double smallestProductWide (int n, const double* factors, const double* g, double smallest) noexcept
    {
        int i = 0;
        __m256d a = _mm256_set1_pd (smallest), b = a;
        for (; i + 8 <= n; i += 8)
        {
            a = _mm256_min_pd (a, _mm256_mul_pd (_mm256_loadu_pd (g + i), _mm256_loadu_pd (factors + i)));
            b = _mm256_min_pd (b, _mm256_mul_pd (_mm256_loadu_pd (g + i + 4), _mm256_loadu_pd (factors + i + 4)));
        }
        if (i + 4 <= n)
        {
            a = _mm256_min_pd (a, _mm256_mul_pd (_mm256_loadu_pd (g + i), _mm256_loadu_pd (factors + i)));
            i += 4;
        }
        return smallestFrom (smallerLane (halvesWide (_mm256_min_pd (a, b), false)), i, n, factors, g);
    }

    SLV_WIDE_TARGET SLV_ALWAYS_INLINE void outputTermsWide (int n, const double* out0, const double* out1, double* square0, double* square1,
                                          double* sign) noexcept
    {
        int i = 0;
        const __m256d floor = _mm256_set1_pd (Meters::floorLevel), unity = _mm256_set1_pd (1.0),
                      silent = _mm256_set1_pd (4503599627370496.0);
        for (; i + 4 <= n; i += 4)
        {
            const __m256d x0 = _mm256_loadu_pd (out0 + i), x1 = _mm256_loadu_pd (out1 + i);
            const __m256d m0 = magnitudeWide (x0), m1 = magnitudeWide (x1);
            const __m256d a0 = _mm256_max_pd (m0, floor), a1 = _mm256_max_pd (m1, floor);
            _mm256_storeu_pd (square0 + i, _mm256_mul_pd (a0, a0));
            _mm256_storeu_pd (square1 + i, _mm256_mul_pd (a1, a1));
            const __m256d product = _mm256_mul_pd (m0, m1);
            const __m256d audible = _mm256_cmp_pd (product, floor, _CMP_GT_OQ);
            // The blend takes the quotient where the comparison held and the fixed factor
            // elsewhere, so a quotient by 0 is never used.
            const __m256d k = _mm256_blendv_pd (silent, _mm256_div_pd (unity, product), audible);
            _mm256_storeu_pd (sign + i, _mm256_mul_pd (x1, _mm256_mul_pd (k, x0)));
        }
        outputTermsFrom (i, n, out0, out1, square0, square1, sign);
    }
#else
    // Without the wide variant both names refer to the same functions, so the Variants calls below
    // compile unchanged and either choice gives the portable code.
    constexpr auto largestPairWide = largestPairPortable;
    constexpr auto smallestProductWide = smallestProductPortable;
    constexpr auto outputTermsWide = outputTermsPortable;
#endif
} // namespace


// Equals, up to rounding, stepping peak = max(|s|, peak * decay) through the run. Unrolled for
// three samples, that is the largest of |s0| * d^2, |s1| * d, |s2| and the old peak * d^3. n must
// not exceed chunkLength, or the table pointer would start before the table.
void Meters::decayedPeaks (double* peak, int n, const double* s0, const double* s1) const noexcept
{
    double largest[2];
    Variants<largestPairPortable, largestPairWide>::call (variant, n, decayToEnd + chunkLength - n, s0, s1, largest);
    peak[0] = std::max (largest[0], peak[0] * decayPowers[n]);
    peak[1] = std::max (largest[1], peak[1] * decayPowers[n]);
}

// The same unrolling with a minimum: the hold drops at once to a lower gain and otherwise grows by
// the recovery factor per sample. The last sample's factor is 1, so after a non-empty run the hold
// never lies above the latest gain. n is limited to chunkLength here too.
double Meters::recoveredHold (double hold, int n, const double* g) const noexcept
{
    return Variants<smallestProductPortable, smallestProductWide>::call (variant, n, recoveryToEnd + chunkLength - n, g, hold * recoveryPowers[n]);
}

// Measures the final output: its peaks go to the extra row after the stages, and its averages
// continue from the run before. The scratch arrays hold one chunk, so a longer run has to be split
// by the caller.
void Meters::outputRun (int n, const double* out0, const double* out1) noexcept
{
    decayedPeaks (peaks[numStages], n, out0, out1);

    // What each sample adds, before the averages that carry from sample to sample.
    alignas (32) double square[2][chunkLength], sign[chunkLength];
    Variants<outputTermsPortable, outputTermsWide>::call (variant, n, out0, out1, square[0], square[1], sign);

    // The averages in one pass, so that their chains from sample to sample overlap.
    double m0 = meanSquare[0], m1 = meanSquare[1], c = values[corr], b = values[bal];
    for (int i = 0; i < n; ++i)
    {
        m0 = (square[0][i] - m0) * rmsCoefficient + m0;
        m1 = (square[1][i] - m1) * rmsCoefficient + m1;
        c = (sign[i] - c) * correlationCoefficient + c;
        // The roots come from the mean squares just updated, so balance is smoothed twice: by the
        // RMS average, then by its own. It is positive when the second channel is louder; roots of
        // 0.50 and 0.55 aim it at 0.5.
        const auto roots = rootsOf (m0, m1);
        const double difference = (roots.r1 - roots.r0) * 10.0;
        b = (difference - b) * balanceCoefficient + b;
    }
    meanSquare[0] = m0;
    meanSquare[1] = m1;
    values[corr] = c;
    values[bal] = b;
}

// Each value is a separate relaxed store, so a reader can see some values of this publication
// beside others of the previous one.
void Meters::publish() noexcept
{
    // The bound is inclusive because the output's peaks sit at index numStages.
    for (int s = 0; s <= numStages; ++s)
        for (int c = 0; c < 2; ++c)
            publishedPeaks[s][c].store (peaks[s][c], std::memory_order_relaxed);
    for (int c = 0; c < 2; ++c)
        publishedMeanSquare[c].store (meanSquare[c], std::memory_order_relaxed);
    for (int i = 0; i < numValues; ++i)
        publishedValues[i].store (values[i], std::memory_order_relaxed);
    // A separate load and store, not an atomic increment, so the count is exact only while one
    // thread at a time publishes. It is relaxed as well: seeing a new count does not guarantee
    // that the values stored before it are visible.
    publications.store (publications.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

namespace
{
    // Rounds to single precision while keeping the double type, so readings carry float
    // resolution.
    double narrowed (double x) noexcept { return (double) (float) x; }

    // Maps -48 dB to 0 and 0 dB to 1, so a level of 0.5, about -6 dB, reads about 0.875. Nothing
    // is clamped: louder levels read above 1, quieter ones below 0, and a level of 0 gives minus
    // infinity.
    double levelDisplay (double level) noexcept { return narrowed ((20.0 * std::log10 (level) + 48.0) / 48.0); }

    // 0 dB of reduction reads 0, 16 dB reads 1; the final + 1 in single precision.
    double smallReductionDisplay (double gain) noexcept
    {
        // For a gain of 0.5, about -6.02 dB, the product is 9.98 * -0.0625 = -0.624 and the
        // reading 0.376. Reductions beyond 16 dB read above 1.
        return (double) (1.0f + (float) ((20.0 * std::log10 (gain) + 16.0) * -0.0625));
    }
} // namespace

// Converts one published value to its meter's scale and returns 0 for an unknown key. It touches
// only the atomics, never the working state the runs change.
double Meters::getDisplayValue (int key) const noexcept
{
    const auto load = [] (const std::atomic<double>& a) { return a.load (std::memory_order_relaxed); };

    switch (key)
    {
        case expanderLeft:   return levelDisplay (load (publishedPeaks[afterExpander][0]));
        case expanderRight:  return levelDisplay (load (publishedPeaks[afterExpander][1]));
        case expanderGainReduction:
            // The expander's reduction spans 48 dB, not 16, and comes from its current gain, while
            // the compressor and limiter readings use the held ones.
            return (double) (1.0f - (float) ((20.0 * std::log10 (load (publishedValues[expGain])) + 48.0) / 48.0));
        case equaliserLeft:  return levelDisplay (load (publishedPeaks[afterEqualiser][0]));
        case equaliserRight: return levelDisplay (load (publishedPeaks[afterEqualiser][1]));
        case compressorLeft: return levelDisplay (load (publishedPeaks[afterCompressor][0]));
        case compressorRight: return levelDisplay (load (publishedPeaks[afterCompressor][1]));
        case compressorGainReduction: return smallReductionDisplay (load (publishedValues[compGainHeld]));
        case limiterLeft:    return levelDisplay (load (publishedPeaks[afterLimiter][0]));
        case limiterRight:   return levelDisplay (load (publishedPeaks[afterLimiter][1]));
        case limiterGainReduction: return smallReductionDisplay (load (publishedValues[limGainHeld]));
        case outputPeakLeft:  return levelDisplay (load (publishedPeaks[numStages][0]));
        case outputPeakRight: return levelDisplay (load (publishedPeaks[numStages][1]));
        // The factor is 10 because the value is a mean square: this equals 20 times the logarithm
        // of its root, so RMS and peak readings share one scale.
        case outputRmsLeft:  return narrowed ((10.0 * std::log10 (load (publishedMeanSquare[0])) + 48.0) / 48.0);
        case outputRmsRight: return narrowed ((10.0 * std::log10 (load (publishedMeanSquare[1])) + 48.0) / 48.0);
        case correlation:    return narrowed ((load (publishedValues[corr]) + 1.0) * 0.5);
        // Centres equal channels at 0.5. Root levels 0.1 apart, once settled, reach an end of the
        // 0 to 1 range, and larger differences go past it.
        case balance:        return narrowed ((load (publishedValues[bal]) + 1.0) * 0.5);
        default:             return 0.0;
    }
}

double Meters::getGainReduction (int index) const noexcept
{
    switch (index)
    {
        case 0: return 1.0 - publishedValues[expGain].load (std::memory_order_relaxed);
        case 1: return 1.0 - publishedValues[compGain].load (std::memory_order_relaxed);
        case 2: return 1.0 - publishedValues[limGain].load (std::memory_order_relaxed);
        default: return 0.0;
    }
}
} // namespace SLV
