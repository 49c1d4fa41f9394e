#include "Detector.h"

#include <cmath>
#include <gtest/gtest.h>

using SLV::Detector;

namespace
{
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
                const double got = Detector::expanderGain (env, ratio, threshold);
                ASSERT_NEAR (got, expected, 1.0e-12 * expected) << levelDb << " dB, 1:" << ratio << " at " << threshold;
                worst = std::max (worst, std::abs (got - expected) / expected);
            }
        for (double slope : { -0.9, -0.5, -0.1 })
            for (double threshold : { -48.0, -24.0, 0.0 })
            {
                const double expected = plainCompressor (env, slope, threshold);
                const double got = Detector::compressorGain (env, slope, threshold);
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
    EXPECT_EQ (Detector::compressorGain (d.getEnvelope(), 0.0, -60.0), 1.0) << "1:1 never reduces";
    // Finite but absurdly loud levels give a finite gain.
    EXPECT_TRUE (std::isfinite (Detector::compressorGain (1.0e300, -0.5, 0.0)));
    EXPECT_TRUE (std::isfinite (Detector::expanderGain (1.0e300, 10.0, -60.0)));
}
