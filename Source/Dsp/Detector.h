#pragma once

#include <algorithm>
#include <cmath>

namespace SLV
{
/** Peak envelope of a stereo pair for the expander and the compressor: one-pole attack while
    the larger magnitude of both channels rises above the envelope, one-pole release otherwise,
    and the soft-knee gain computers that turn the envelope into a gain. Audio thread only. */
class Detector
{
public:
    /** Lowest level the detectors and meters see: 2^-52, about -313 dB. */
    static constexpr double floorLevel = 2.220446049250313e-16;

    /** Sets the attack and release coefficients (each 1 - exp(-1 / (time x rate))). */
    void setAttack (double coefficient) noexcept { attack = coefficient; }
    void setRelease (double coefficient) noexcept { release = coefficient; }
    double getAttack() const noexcept { return attack; }
    double getRelease() const noexcept { return release; }

    /** Clears the envelope to silence. */
    void reset() noexcept { envelope = 0.0; }

    /** Follows the larger magnitude of the two samples; returns the new envelope. Equal
        values take the release. */
    double follow (double x0, double x1) noexcept
    {
        const double a0 = std::abs (x0), a1 = std::abs (x1);
        const double d = a1 < a0 ? a0 : a1;
        const double k = d > envelope ? attack : release;
        envelope = (d - envelope) * k + envelope;
        return envelope;
    }

    double getEnvelope() const noexcept { return envelope; }

    /** Level of an envelope in dB, floored at floorLevel. */
    static double levelDb (double env) noexcept { return naturalLogToDb * std::log (std::max (env, floorLevel)); }

    /** Expander gain (linear): ratio x the soft knee -2 ln(1 + e^((threshold - level) / 2)) in
        dB. The ratio scales the whole knee, so a ratio of 1 still lowers a level far under the
        threshold by its distance to it. */
    static double expanderGain (double env, double ratio, double thresholdDb) noexcept
    {
        return gainFromKnee ((thresholdDb - levelDb (env)) * 0.5, -2.0 * ratio);
    }

    /** Compressor gain (linear): slope (1/R - 1) x the soft knee 2 ln(1 + e^((level -
        threshold) / 2)) in dB. A slope of 0 (1:1) gives exactly 1. */
    static double compressorGain (double env, double slope, double thresholdDb) noexcept
    {
        if (slope == 0.0)
            return 1.0;
        return gainFromKnee ((levelDb (env) - thresholdDb) * 0.5, 2.0 * slope);
    }

private:
    /** 10^(scale x ln(1 + e^u) / 20), the soft knee turned into a gain, with |scale| <= 20.

        For large u the knee equals u to double precision, and taking u there keeps an
        absurdly loud but finite input from turning 0 x infinity into a non-number. Far on the
        quiet side of the knee (u < -40) the gain rounds to exactly 1; a little nearer, e^u is
        so small that ln(1 + e^u) is e^u itself (the next term is below 1e-16 of it) and the
        gain is 1 plus a tiny amount, whose series is exact to double precision. Elsewhere
        ln(1 + x) costs less than the library's log1p and loses at most 1e-15 dB. */
    static double gainFromKnee (double u, double scale) noexcept
    {
        if (u < -40.0)
            return 1.0;

        double knee;
        if (u > 40.0)
        {
            knee = u;
        }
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

    /** 20 / ln(10): 20 log10(x) = ln(x) x this. */
    static constexpr double naturalLogToDb = 8.685889638065035;

    /** ln(10) / 20: 10^(dB / 20) = e^(dB x this). */
    static constexpr double dbToNaturalLog = 0.11512925464970229;

    double envelope = 0.0;
    double attack = 1.0;
    double release = 1.0;
};
} // namespace SLV
