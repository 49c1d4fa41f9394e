#include "EqBandDesign.h"
#include "EqTestHarness.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>

using SLV::EqBandDesign;
using namespace EqTest;

namespace
{
void expectSignificant (double actual, double expected, const char* what)
{
    EXPECT_NEAR (actual, expected, 5.0e-7 * std::abs (expected) + 1.0e-12) << what;
}

// Response in dB, evaluated in long double: near DC at high rates the sections' sums cancel
// so far that double evaluation alone would blur the comparison.
double responseDb (const double* c, double w)
{
    using L = long double;
    const std::complex<L> z1 = std::polar ((L) 1, (L) -w), z2 = std::polar ((L) 1, (L) (-2.0 * w));
    const auto h = ((L) c[0] + (L) c[1] * z1 + (L) c[3] * z2) / ((L) 1 + (L) c[2] * z1 + (L) c[4] * z2);
    return (double) (20.0L * std::log10 (std::abs (h)));
}

// Roots of 1 + p z^-1 + q z^-2, that is of z^2 + p z + q.
void roots (double p, double q, std::complex<double>& r1, std::complex<double>& r2)
{
    const auto d = std::sqrt (std::complex<double> (p * p - 4.0 * q, 0.0));
    r1 = (-p + d) * 0.5;
    r2 = (-p - d) * 0.5;
}
} // namespace

TEST (EqBandDesign, ReferenceCoefficientsAt48k)
{
    const double boost[5][5] {
        { 3.036326, -2.532168, 0.0, 0.6311145, 0.1352721 },
        { 1.555027, -1.634565, -1.489989, 0.3805435, 0.7909938 },
        { 1.183713, -1.905812, -1.887518, 0.7590661, 0.9244852 },
        { 1.054695, -1.974982, -1.973280, 0.9237153, 0.9767081 },
        { 1.006616, -1.990277, -1.990383, 0.9839194, 0.9904290 },
    };
    for (int band = 0; band < 5; ++band)
    {
        const auto c = EqBandDesign::design (band, false, 1.0f, 48000.0);
        for (int j = 0; j < 5; ++j)
        {
            SCOPED_TRACE (testing::Message() << "band " << band << " coefficient " << j);
            if (band == 0 && j == 2)
                EXPECT_LT (std::abs (c.c[j]), 1.0e-12); // tan of exactly a quarter turn
            else
                expectSignificant (c.c[j], boost[band][j], "value 1");
        }
    }

    const double cut[5] { 0.8447993, -1.594574, -1.610029, 0.7810044, 0.6412585 };
    const auto c = EqBandDesign::design (2, false, 0.0f, 48000.0);
    for (int j = 0; j < 5; ++j)
        expectSignificant (c.c[j], cut[j], "band 2 value 0");
}

TEST (EqBandDesign, EveryBandValueAndRateIsStableMinimumPhaseAndCutInvertsBoost)
{
    const double rates[] { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0,
                           96000.0, 176400.0, 192000.0, 352800.0, 384000.0 };
    for (double fs : rates)
        for (int band = 0; band < 5; ++band)
            for (int step = 0; step <= 32; ++step)
            {
                // Steps of 1/32 are exact in single precision, so v and 1 - v are mirror gains.
                const float v = (float) step / 32.0f;
                SCOPED_TRACE (testing::Message() << fs << " Hz, band " << band << ", value " << v);
                const auto c = EqBandDesign::design (band, false, v, fs);

                for (double x : c.c)
                    ASSERT_TRUE (std::isfinite (x));

                std::complex<double> r1, r2;
                roots (c.a1(), c.a2(), r1, r2);
                EXPECT_LT (std::abs (r1), 1.0);
                EXPECT_LT (std::abs (r2), 1.0);
                roots (c.b1() / c.b0(), c.b2() / c.b0(), r1, r2);
                EXPECT_LT (std::abs (r1), 1.0);
                EXPECT_LT (std::abs (r2), 1.0);

                // At 0 dB nothing is inverted: the peaks' residual boost stays (checked below).
                if (step == 16)
                    continue;
                const auto mirror = EqBandDesign::design (band, false, 1.0f - v, fs);
                for (double f = 10.0; f < 0.5 * fs; f *= 1.1)
                {
                    const double w = 2.0 * pi * f / fs;
                    const double up = responseDb (c.c, w);
                    const double down = responseDb (mirror.c, w);
                    // The inverse is exact up to the rounding of its five coefficients, which the low
                    // shelf's near-cancelling sums at high rates magnify to about 1e-9 dB.
                    ASSERT_NEAR (up, -down, 1.0e-8) << f << " Hz";
                }
            }
}

TEST (EqBandDesign, FlatAndBypassedBands)
{
    for (double fs : { 44100.0, 96000.0, 192000.0 })
        for (int band = 0; band < 5; ++band)
        {
            SCOPED_TRACE (testing::Message() << fs << " Hz, band " << band);
            const auto bypassed = EqBandDesign::design (band, true, 1.0f, fs);
            const auto flat = EqBandDesign::design (band, false, 0.5f, fs);
            for (int j = 0; j < 5; ++j)
                EXPECT_EQ (bypassed.c[j], flat.c[j]);

            // Shelves are an exact identity; peaks keep the residual boost of their guard.
            const double w0 = 2.0 * pi * EqBandDesign::bandFrequencies[band] / fs;
            const double atF0 = 20.0 * std::log10 (std::abs (sectionResponse (flat.c, w0)));
            if (band == 0 || band == 4)
            {
                EXPECT_NEAR (flat.b0(), 1.0, 1.0e-12);
                EXPECT_NEAR (flat.b1(), flat.a1(), 1.0e-12);
                EXPECT_NEAR (flat.b2(), flat.a2(), 1.0e-12);
            }
            else
            {
                EXPECT_NEAR (atF0, 8.7e-6, 0.1e-6);
            }
        }
}

TEST (EqBandDesign, NoRateGivesAnIdentitySection)
{
    for (int band = 0; band < 5; ++band)
    {
        const auto c = EqBandDesign::design (band, false, 1.0f, 0.0);
        EXPECT_EQ (c.b0(), 1.0);
        EXPECT_EQ (c.b1(), 0.0);
        EXPECT_EQ (c.a1(), 0.0);
        EXPECT_EQ (c.b2(), 0.0);
        EXPECT_EQ (c.a2(), 0.0);
    }
}
