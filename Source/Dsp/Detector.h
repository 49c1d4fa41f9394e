#pragma once

#include "Variants.h"

#include <algorithm>
#include <cmath>


namespace SLV
{
/** Peak envelope of a stereo pair for the expander and the compressor: one-pole attack while
    the larger magnitude of both channels rises above the envelope, one-pole release otherwise,
    and the soft-knee gain computers that turn the envelope into a gain. Audio thread only.

    The gain computers cost the chain most of its time outside the filters (a logarithm for
    the level, an exponential and a logarithm for the knee and an exponential for the gain),
    so they come in a form that computes the gains of a run of envelopes together, in vector
    arithmetic with its own logarithm and exponential (each to about one unit in the last
    place); the single-gain forms give exactly what the run gives for the same values. */
class Detector
{
public:
    /** Lowest level the detectors and meters see: 2^-52, about -313 dB. */
    static constexpr double floorLevel = 2.220446049250313e-16;

    /** Sets the attack and release coefficients (each 1 - exp(-1 / (time x rate))). */
    void setAttack (double coefficient) noexcept { attack = coefficient; }
    void setRelease (double coefficient) noexcept { release = coefficient; }

    /** Clears the envelope to silence. */
    void reset() noexcept { envelope = 0.0; }

    /** The envelope and the coefficients as a loop over a run keeps them: in registers, where
        the detector's own members would go through memory at every step (a store to any array
        of doubles might change them). Taken with follower(), stepped with follow, handed back
        with keep; the steps are exactly those of Detector::follow. */
    class Follower
    {
    public:
        /** Follows a level (levelOf a pair); returns the new envelope. Equal values take the
            release. */
        double follow (double level) noexcept
        {
            const double k = level > envelope ? attack : release;
            envelope = (level - envelope) * k + envelope;
            return envelope;
        }

    private:
        friend class Detector;
        double envelope, attack, release;
    };

    Follower follower() const noexcept
    {
        Follower f;
        f.envelope = envelope;
        f.attack = attack;
        f.release = release;
        return f;
    }

    void keep (const Follower& f) noexcept
    {
        envelope = f.envelope;
    }

    /** What the detectors follow: the larger magnitude of the two samples. Written so that a
        loop over a run of pairs runs as vector code. */
    static double levelOf (double x0, double x1) noexcept
    {
        const double a0 = std::abs (x0), a1 = std::abs (x1);
        return a1 < a0 ? a0 : a1;
    }

    /** Follows the larger magnitude of the two samples; returns the new envelope. Equal
        values take the release. */
    double follow (double x0, double x1) noexcept
    {
        auto f = follower();
        const double e = f.follow (levelOf (x0, x1));
        keep (f);
        return e;
    }

    double getEnvelope() const noexcept { return envelope; }

    /** Expander gain (linear): ratio x the soft knee -2 ln(1 + e^((threshold - level) / 2)) in
        dB, with the level 20 log10 of the envelope floored at floorLevel. The ratio scales the
        whole knee, so a ratio of 1 still lowers a level far under the threshold by its
        distance to it. Computed in variant v, as expanderGains would. */
    static double expanderGain (double env, double ratio, double thresholdDb, Variant v) noexcept;

    /** Compressor gain (linear): slope (1/R - 1) x the soft knee 2 ln(1 + e^((level -
        threshold) / 2)) in dB. A slope of 0 (1:1) gives exactly 1. */
    static double compressorGain (double env, double slope, double thresholdDb, Variant v) noexcept;

    /** The expander gains of n envelopes, each with its own ratio and threshold: the same as
        expanderGain for each, computed several at a time. The arrays must hold n rounded up to
        a multiple of gainBatch elements; the extra gains are computed from whatever finite or
        not the arrays hold there and mean nothing. Runs variant v, the one the caller chose
        when it was prepared. */
    static void expanderGains (int n, const double* env, const double* ratio, const double* thresholdDb, double* gains,
                               Variant v) noexcept;

    /** The compressor gains of n envelopes, each with its own slope and threshold; as above. */
    static void compressorGains (int n, const double* env, const double* slope, const double* thresholdDb, double* gains,
                                 Variant v) noexcept;

    /** The gains are computed in groups of this many; see expanderGains for the arrays. */
    static constexpr int gainBatch = 4;

private:
    double envelope = 0.0;
    double attack = 1.0;
    double release = 1.0;
};
} // namespace SLV
