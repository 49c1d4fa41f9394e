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

    // The updates below take a run of consecutive samples, oldest first, so each level and
    // average is carried from sample to sample in a register rather than through memory.

    /** Peaks of one stage: taken at once, then decaying by about 29 dB per second. */
    void stagePeaks (int stage, int n, const double* s0, const double* s1) noexcept
    {
        auto* p = peaks[stage];
        double p0 = p[0], p1 = p[1];
        for (int i = 0; i < n; ++i)
        {
            p0 = std::max (std::max (std::abs (s0[i]), floorLevel), p0 * peakDecay);
            p1 = std::max (std::max (std::abs (s1[i]), floorLevel), p1 * peakDecay);
        }
        p[0] = p0;
        p[1] = p1;
    }

    /** The expander detector's gain of the latest sample (before its bypass mix). */
    void expanderGain (double g) noexcept { values[expGain] = g; }

    /** The compressor detector's gains; the held display recovers slowly. */
    void compressorGains (int n, const double* g) noexcept { heldGains (n, g, compGain, compGainHeld); }

    /** The limiter's gains after its bypass mix; the held display recovers slowly. */
    void limiterGains (int n, const double* g) noexcept { heldGains (n, g, limGain, limGainHeld); }

    /** The final output pairs: peaks, mean squares, then correlation and balance. */
    void output (int n, const double* out0, const double* out1) noexcept
    {
        auto* p = peaks[numStages];
        double p0 = p[0], p1 = p[1], m0 = meanSquare[0], m1 = meanSquare[1];
        double c = values[corr], b = values[bal];
        for (int i = 0; i < n; ++i)
        {
            const double a0 = std::max (std::abs (out0[i]), floorLevel);
            const double a1 = std::max (std::abs (out1[i]), floorLevel);
            p0 = std::max (a0, p0 * peakDecay);
            p1 = std::max (a1, p1 * peakDecay);
            m0 = (a0 * a0 - m0) * rmsCoefficient + m0;
            m1 = (a1 * a1 - m1) * rmsCoefficient + m1;

            // The sign of the sample product, smoothed; near silence it shrinks towards 0.
            const double product = std::abs (out0[i]) * std::abs (out1[i]);
            const double k = product > floorLevel ? 1.0 / product : 4503599627370496.0;
            const double sign = out1[i] * (k * out0[i]);
            c = (sign - c) * correlationCoefficient + c;

            const double difference = (std::sqrt (m1) - std::sqrt (m0)) * 10.0;
            b = (difference - b) * balanceCoefficient + b;
        }
        p[0] = p0;
        p[1] = p1;
        meanSquare[0] = m0;
        meanSquare[1] = m1;
        values[corr] = c;
        values[bal] = b;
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

    void heldGains (int n, const double* g, int latest, int held) noexcept
    {
        double h = values[held];
        for (int i = 0; i < n; ++i)
            h = std::min (g[i], h * gainRecovery);
        values[latest] = g[n - 1];
        values[held] = h;
    }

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
