#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>

namespace SLV
{
/** Names of the meter values the editor registers and polls, 0 to 16. */
enum MeterKey : int
{
    expanderLeft = 0,
    expanderRight,
    expanderGainReduction,
    equaliserLeft,
    equaliserRight,
    compressorLeft,
    compressorRight,
    compressorGainReduction,
    limiterLeft,
    limiterRight,
    limiterGainReduction,
    outputPeakLeft,
    outputPeakRight,
    outputRmsLeft,
    outputRmsRight,
    correlation,
    balance,
    numMeterKeys
};

/** The levels, gain reductions, correlation and balance measured sample by sample.

    The audio thread updates plain values in the per-sample calls and hands them over with
    publish() at the end of every block, as relaxed atomic stores; the message thread's
    getDisplayValue loads each one by itself and takes no lock.
*/
class Meters
{
public:
    /** The stages after which a peak pair is measured. */
    enum Stage : int { afterExpander = 0, afterEqualiser, afterCompressor, afterLimiter, numStages };

    Meters() noexcept { clear(); }

    /** Sets the decay, recovery and averaging coefficients for the rate. */
    void prepare (double sampleRate) noexcept;

    /** Levels, correlation and balance to 0, gains to 1; published at once. */
    void clear() noexcept;

    /** Peak of one stage: taken at once, then decaying by about 29 dB per second. */
    void stagePeaks (int stage, double s0, double s1) noexcept
    {
        auto* p = peaks[stage];
        p[0] = std::max (std::max (std::abs (s0), floorLevel), p[0] * peakDecay);
        p[1] = std::max (std::max (std::abs (s1), floorLevel), p[1] * peakDecay);
    }

    /** The expander detector's gain of this sample (before its bypass mix). */
    void expanderGain (double g) noexcept { values[expGain] = g; }

    /** The compressor detector's gain of this sample; the held display recovers slowly. */
    void compressorGain (double g) noexcept
    {
        values[compGain] = g;
        values[compGainHeld] = std::min (g, values[compGainHeld] * gainRecovery);
    }

    /** The limiter's gain of this sample after its bypass mix; the held display recovers slowly. */
    void limiterGain (double g) noexcept
    {
        values[limGain] = g;
        values[limGainHeld] = std::min (g, values[limGainHeld] * gainRecovery);
    }

    /** The final output pair: peaks, mean squares, then correlation and balance. */
    void output (double out0, double out1) noexcept
    {
        const double a0 = std::max (std::abs (out0), floorLevel);
        const double a1 = std::max (std::abs (out1), floorLevel);
        auto* p = peaks[numStages];
        p[0] = std::max (a0, p[0] * peakDecay);
        p[1] = std::max (a1, p[1] * peakDecay);
        meanSquare[0] = (a0 * a0 - meanSquare[0]) * rmsCoefficient + meanSquare[0];
        meanSquare[1] = (a1 * a1 - meanSquare[1]) * rmsCoefficient + meanSquare[1];

        // The sign of the sample product, smoothed; near silence it shrinks towards 0.
        const double product = std::abs (out0) * std::abs (out1);
        const double k = product > floorLevel ? 1.0 / product : 4503599627370496.0;
        const double sign = out1 * (k * out0);
        values[corr] = (sign - values[corr]) * correlationCoefficient + values[corr];

        const double difference = (std::sqrt (meanSquare[1]) - std::sqrt (meanSquare[0])) * 10.0;
        values[bal] = (difference - values[bal]) * balanceCoefficient + values[bal];
    }

    /** Hands every value to the message thread. Audio thread, once per block. */
    void publish() noexcept;

    /** The display value of a meter key (levels on 48 dB, the compressor's and limiter's gain
        reductions on 16 dB); 0 for unknown keys. Not gated by "Power". Any thread. */
    double getDisplayValue (int key) const noexcept;

    /** 1 - gain of the expander (0), compressor (1) or limiter (2); 0 for other indices. */
    double getGainReduction (int index) const noexcept;

    double getGainRecovery() const noexcept { return gainRecovery; }

private:
    static constexpr double floorLevel = 2.220446049250313e-16;

    enum Value : int { expGain = 0, compGain, compGainHeld, limGain, limGainHeld, corr, bal, numValues };

    // Audio-thread state.
    double peaks[numStages + 1][2] {};
    double meanSquare[2] {};
    double values[numValues] {};

    double peakDecay = 0.0;
    double gainRecovery = 1.0;
    double rmsCoefficient = 0.0;
    double correlationCoefficient = 0.0;
    double balanceCoefficient = 0.0;

    // What the message thread reads.
    std::atomic<double> publishedPeaks[numStages + 1][2] {};
    std::atomic<double> publishedMeanSquare[2] {};
    std::atomic<double> publishedValues[numValues] {};

    static_assert (std::atomic<double>::is_always_lock_free, "meter values must be lock-free");
};
} // namespace SLV
