/*
 * Pins down a tolerant sample-rate comparison: 48000 equals itself and the next double above it,
 * while 44100 or 0 against 48000, and NaN even against itself, count as different.
 */
#include "SampleRate.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST (SampleRate, OneUlpAwayIsTheSameRateNotANumberNever)
{
    const double rate = 48000.0;
    EXPECT_TRUE (SLV::isSameSampleRate (rate, rate));
    EXPECT_TRUE (SLV::isSameSampleRate (rate, std::nextafter (rate, 1.0e9)));
    EXPECT_FALSE (SLV::isSameSampleRate (44100.0, 48000.0));
    EXPECT_FALSE (SLV::isSameSampleRate (0.0, 48000.0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE (SLV::isSameSampleRate (nan, nan));
    EXPECT_FALSE (SLV::isSameSampleRate (nan, rate));
}
