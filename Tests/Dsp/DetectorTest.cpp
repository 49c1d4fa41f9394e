#include "Detector.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

using SLV::Detector;

namespace
{
// The variant a chain prepared now would take (the portable run forces the portable one).
SLV::Variant chosenVariant() { return SLV::VariantChoice::chosen(); }

// The gain computers written exactly as the soft-knee curves read.
double plainLevel (double env) { return 20.0 * std::log10 (std::max (env, 2.220446049250313e-16)); }

double plainExpander (double env, double ratio, double threshold)
{
    const double g = ratio * (-2.0 * std::log (1.0 + std::exp ((threshold - plainLevel (env)) * 0.5)));
    return std::pow (10.0, g / 20.0);
}

double plainCompressor (double env, double slope, double threshold)
{
    const double g = slope * 2.0 * std::log (1.0 + std::exp ((plainLevel (env) - threshold) * 0.5));
    return std::pow (10.0, g / 20.0);
}
} // namespace

TEST (Detector, GainComputersFollowThePlainSoftKneeCurves)
{
    double worst = 0.0;
    for (double levelDb = -330.0; levelDb <= 60.0; levelDb += 0.37)
    {
        const double env = std::pow (10.0, levelDb / 20.0);
        for (double ratio : { 1.0, 2.5, 10.0 })
            for (double threshold : { -60.0, -31.3, 0.0 })
            {
                const double expected = plainExpander (env, ratio, threshold);
                const double got = Detector::expanderGain (env, ratio, threshold, chosenVariant());
                ASSERT_NEAR (got, expected, 1.0e-12 * expected) << levelDb << " dB, 1:" << ratio << " at " << threshold;
                worst = std::max (worst, std::abs (got - expected) / expected);
            }
        for (double slope : { -0.9, -0.5, -0.1 })
            for (double threshold : { -48.0, -24.0, 0.0 })
            {
                const double expected = plainCompressor (env, slope, threshold);
                const double got = Detector::compressorGain (env, slope, threshold, chosenVariant());
                ASSERT_NEAR (got, expected, 1.0e-12 * expected) << levelDb << " dB, slope " << slope << " at " << threshold;
            }
    }
    EXPECT_LT (worst, 1.0e-12);
}

TEST (Detector, EnvelopeAttacksOnTheLargerChannelAndReleasesOtherwise)
{
    Detector d;
    d.setAttack (0.5);
    d.setRelease (0.25);
    EXPECT_EQ (d.follow (0.2, -0.8), 0.4);   // the larger magnitude, attack
    EXPECT_EQ (d.follow (0.4, 0.0), 0.4);    // equal: release, no change
    EXPECT_DOUBLE_EQ (d.follow (0.0, 0.0), 0.3); // release
    EXPECT_EQ (Detector::compressorGain (d.getEnvelope(), 0.0, -60.0, chosenVariant()), 1.0) << "1:1 never reduces";
    // Finite but absurdly loud levels give a finite gain.
    EXPECT_TRUE (std::isfinite (Detector::compressorGain (1.0e300, -0.5, 0.0, chosenVariant())));
    EXPECT_TRUE (std::isfinite (Detector::expanderGain (1.0e300, 10.0, -60.0, chosenVariant())));
}

TEST (Detector, BatchedGainsFollowThePlainCurvesWithEveryLaneOnItsOwnSettings)
{
    // Every lane with its own envelope, ratio or slope and threshold, as while settings glide.
    std::mt19937 generator (9);
    std::uniform_real_distribution<double> levelDb (-330.0, 60.0), unit (0.0, 1.0);
    constexpr int n = 203; // not a whole number of batches
    constexpr int padded = (n + Detector::gainBatch - 1) / Detector::gainBatch * Detector::gainBatch;
    std::vector<double> env (padded), ratio (padded), slope (padded), threshold (padded), expander (padded), compressor (padded);
    for (int i = 0; i < padded; ++i)
    {
        env[(size_t) i] = std::pow (10.0, levelDb (generator) / 20.0);
        ratio[(size_t) i] = 1.0 + 9.0 * unit (generator);
        slope[(size_t) i] = i % 7 == 0 ? 0.0 : 1.0 / ratio[(size_t) i] - 1.0;
        threshold[(size_t) i] = -60.0 * unit (generator);
    }
    Detector::expanderGains (n, env.data(), ratio.data(), threshold.data(), expander.data(), chosenVariant());
    Detector::compressorGains (n, env.data(), slope.data(), threshold.data(), compressor.data(), chosenVariant());
    for (size_t i = 0; i < (size_t) n; ++i)
    {
        const double e = plainExpander (env[i], ratio[i], threshold[i]);
        const double c = plainCompressor (env[i], slope[i], threshold[i]);
        ASSERT_NEAR (expander[i], e, 1.0e-12 * e) << i;
        ASSERT_NEAR (compressor[i], c, 1.0e-12 * c) << i;
        // The same gain wherever it falls in a batch.
        ASSERT_EQ (expander[i], Detector::expanderGain (env[i], ratio[i], threshold[i], chosenVariant())) << i;
        ASSERT_EQ (compressor[i], Detector::compressorGain (env[i], slope[i], threshold[i], chosenVariant())) << i;
    }
    EXPECT_EQ (compressor[0], 1.0) << "a slope of 0 gives exactly 1";
}

TEST (Detector, GainComputersAtTheEdges)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { const char* name; double env, expected; bool compressor; };
    const Case cases[] {
        { "silence sits at the floor (-313 dB), far under the expander's threshold", 0.0,
          plainExpander (2.220446049250313e-16, 2.0, -40.0), false },
        { "silence does not compress", 0.0, 1.0, true },
        { "an infinite level is far above the expander's threshold", inf, 1.0, false },
        { "an infinite level compresses to nothing", inf, 0.0, true },
        // There the knee is its far-side asymptote: slope x (level - threshold), -3020 dB.
        { "an absurd finite level compresses to almost nothing, not to a non-number", 1.0e300,
          std::pow (10.0, -0.5 * (6000.0 + 40.0) / 20.0), true },
    };
    for (const auto& c : cases)
    {
        const double got = c.compressor ? Detector::compressorGain (c.env, -0.5, -40.0, chosenVariant()) : Detector::expanderGain (c.env, 2.0, -40.0, chosenVariant());
        EXPECT_NEAR (got, c.expected, 1.0e-12 * c.expected) << c.name;
    }
    EXPECT_TRUE (std::isnan (Detector::expanderGain (nan, 2.0, -40.0, chosenVariant()))) << "a non-number is not hidden";
    EXPECT_TRUE (std::isnan (Detector::compressorGain (nan, -0.5, -40.0, chosenVariant())));
}

TEST (Detector, QuietRunsOfCompressorGainsGiveThePlainCurve)
{
    // Whole runs far under the threshold give exactly 1; runs just inside the knee's reach,
    // runs with one louder envelope and runs with a non-number must still be computed.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        double dbUnderThreshold;  // of every envelope
        int odd;                  // index of the odd one out, or -1
        double oddDbUnderThreshold;
        bool oddIsNan;
    };
    const Case cases[] {
        { "silence-like, 120 dB under", 120.0, -1, 0.0, false },
        { "just beyond the knee's reach, 80.02 dB under", 80.02, -1, 0.0, false },
        { "just within it, 79.99 dB under", 79.99, -1, 0.0, false },
        { "quiet but within reach, 30 dB under", 30.0, -1, 0.0, false },
        { "quiet run with one envelope near the threshold", 120.0, 37, 3.0, false },
        { "quiet run with the last envelope within reach", 120.0, 63, 79.0, false },
        { "quiet run with a non-number", 120.0, 5, 0.0, true },
    };
    constexpr int n = 64;
    for (const auto& c : cases)
        for (double threshold : { -48.0, -24.0, 0.0 })
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << threshold);
            std::vector<double> env (n), slope (n, -0.75), thresholds (n, threshold), gains (n);
            for (int i = 0; i < n; ++i)
            {
                const double db = i == c.odd ? c.oddDbUnderThreshold : c.dbUnderThreshold;
                env[(size_t) i] = std::pow (10.0, (threshold - db - 0.01 * i) / 20.0);
            }
            if (c.oddIsNan)
                env[(size_t) c.odd] = nan;
            Detector::compressorGains (n, env.data(), slope.data(), thresholds.data(), gains.data(), chosenVariant());
            for (int i = 0; i < n; ++i)
            {
                const double single = Detector::compressorGain (env[(size_t) i], slope[(size_t) i], threshold, chosenVariant());
                if (c.oddIsNan && i == c.odd)
                {
                    EXPECT_TRUE (std::isnan (gains[(size_t) i])) << "a non-number is not hidden";
                    continue;
                }
                const double expected = plainCompressor (env[(size_t) i], slope[(size_t) i], threshold);
                ASSERT_NEAR (gains[(size_t) i], expected, 1.0e-12 * expected) << i;
                ASSERT_EQ (gains[(size_t) i], single) << i;
                if (i != c.odd && c.dbUnderThreshold > 80.01)
                {
                    ASSERT_EQ (gains[(size_t) i], 1.0) << i;
                }
            }
        }
}

namespace
{
// The soft-knee gains in long double, from the floored envelope: references whose own
// rounding is far below the batched gains' errors.
long double referenceGain (double env, double amount, double threshold, bool compressor)
{
    const long double level = 20.0L * std::log10 ((long double) std::max (env, 2.220446049250313e-16));
    const long double u = (compressor ? level - threshold : threshold - level) * 0.5L;
    const long double knee = u > 0.0L ? u + std::log1p (std::exp (-u)) : std::log1p (std::exp (u));
    const long double scale = compressor ? 2.0L * amount : -2.0L * amount;
    return std::exp (scale * knee * (std::log (10.0L) / 20.0L));
}
} // namespace

TEST (Detector, BatchedGainsStayWithinTheirErrorBoundOverTheDetectorsWholeRange)
{
    // Envelopes from silence and the floor to far beyond full scale, every threshold and
    // ratio the controls reach, and each edge of the steps inside (the knee's centre, the
    // switch points of the approximations, the far quiet side). The bound is a few units in
    // the last place of the gain plus what rounding the level, the threshold and the gain's
    // exponent (up to hundreds in magnitude) to doubles costs: near the knee an
    // approximation off by more than about 5e-16 shows.
    std::vector<double> levels;
    for (double db = -330.0; db <= 140.0; db += 0.0713)
        levels.push_back (db);
    for (double db : { -313.0, -80.0, -40.0, -36.8, -24.0, -3.0103, 0.0, 0.01, 6.0, 120.0, 1000.0, 6000.0 })
        for (double offset : { -1.0e-9, 0.0, 1.0e-9 })
            levels.push_back (db + offset);

    struct Setting { double amount, threshold; };
    struct Case { const char* name; bool compressor; std::vector<Setting> settings; };
    const Case cases[] {
        { "expander", false, { { 1.0, -60.0 }, { 1.0, 0.0 }, { 2.8, -24.0 }, { 4.7, -41.3 }, { 10.0, -60.0 }, { 10.0, 0.0 } } },
        { "compressor", true, { { -0.1, -60.0 }, { -0.5, -24.0 }, { -0.75, 0.0 }, { -0.9, -60.0 }, { -0.9, 0.0 }, { -0.3, -12.7 } } },
    };
    constexpr int batch = 64;
    constexpr double unitsAllowed = 4.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        double worst = 0.0;
        for (const auto& s : c.settings)
            for (size_t start = 0; start < levels.size(); start += batch)
            {
                double env[batch], amount[batch], threshold[batch], gains[batch];
                const int n = (int) std::min<size_t> (batch, levels.size() - start);
                for (int i = 0; i < batch; ++i)
                {
                    const double db = levels[std::min (start + (size_t) i, levels.size() - 1)];
                    env[i] = db > 6000.0 ? 1.0e300 : std::pow (10.0, db / 20.0);
                    amount[i] = s.amount;
                    threshold[i] = s.threshold;
                }
                if (c.compressor)
                    Detector::compressorGains (n, env, amount, threshold, gains, chosenVariant());
                else
                    Detector::expanderGains (n, env, amount, threshold, gains, chosenVariant());
                for (int i = 0; i < n; ++i)
                {
                    const long double expected = referenceGain (env[i], s.amount, s.threshold, c.compressor);
                    // What rounding the inputs and the gain's exponent to doubles alone costs:
                    // units in the last place of the gain, of its exponent and of the level
                    // and threshold carried through the slope of the knee.
                    const double level = 20.0 * std::log10 (std::max (env[i], 2.220446049250313e-16));
                    const double carried = std::abs ((double) std::log (expected))
                                           + std::abs (s.amount) * 0.1151 * (std::abs (level) + std::abs (s.threshold));
                    const double bound = unitsAllowed * 1.1102230246251565e-16 * (1.0 + carried);
                    const double error = (double) std::abs ((gains[i] - expected) / expected);
                    ASSERT_LE (error, bound) << env[i] << " at " << s.threshold << ", amount " << s.amount;
                    worst = std::max (worst, error / bound * unitsAllowed);
                }
            }
        RecordProperty (std::string (c.name) + "WorstUnits", std::to_string (worst));
    }
}

TEST (Detector, BatchedGainsAtTheEdgesOfTheirInputs)
{
    // What each lane gives whatever its neighbours hold: silence, the floor, infinity,
    // non-numbers and the largest finite envelope, in one batch.
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const double env[] { 0.0, 2.220446049250313e-16, 1.0e-20, inf, nan, std::numeric_limits<double>::max(), 1.0, -nan };
    constexpr int n = (int) std::size (env);
    for (bool compressor : { false, true })
        for (double amount : compressor ? std::vector<double> { -0.9, -0.5, 0.0 } : std::vector<double> { 1.0, 10.0 })
        {
            SCOPED_TRACE (testing::Message() << (compressor ? "compressor " : "expander ") << amount);
            double amounts[n], thresholds[n], gains[n];
            std::fill_n (amounts, n, amount);
            std::fill_n (thresholds, n, -30.0);
            if (compressor)
                Detector::compressorGains (n, env, amounts, thresholds, gains, chosenVariant());
            else
                Detector::expanderGains (n, env, amounts, thresholds, gains, chosenVariant());
            for (int i = 0; i < n; ++i)
            {
                if (compressor && amount == 0.0)
                {
                    EXPECT_EQ (gains[i], 1.0) << i << ": 1:1 never reduces";
                    continue;
                }
                if (std::isnan (env[i]))
                {
                    EXPECT_TRUE (std::isnan (gains[i])) << i << ": a non-number is not hidden";
                    continue;
                }
                const double expected = (double) referenceGain (env[i], amount, -30.0, compressor);
                EXPECT_TRUE (gains[i] >= 0.0 && gains[i] <= 1.0) << i << ": " << gains[i];
                // The exponent of the gain is rounded to doubles: up to about 640 here.
                if (expected == 0.0)
                    EXPECT_EQ (gains[i], 0.0) << i;
                else
                    EXPECT_NEAR (gains[i], expected, 1.0e-15 * (1.0 + std::abs (std::log (expected))) * expected) << i;
            }
        }
}
