#pragma once

#include "ChunkLength.h"
#include "Variants.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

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
    publish() after every chunk of the chain (at most chunkLength samples), as relaxed atomic
    stores; the message thread's getDisplayValue loads each one by itself and takes no lock.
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
        for (int start = 0; start < n; start += chunkLength)
            decayedPeaks (peaks[stage], std::min (chunkLength, n - start), s0 + start, s1 + start);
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
        for (int start = 0; start < n; start += chunkLength)
            outputRun (std::min (chunkLength, n - start), out0 + start, out1 + start);
    }

    /** Hands every value to the message thread. Audio thread, after every chunk of
        the chain. */
    void publish() noexcept;

    /** How many times publish() has run since construction. Any thread. */
    uint64_t getPublicationCount() const noexcept { return publications.load (std::memory_order_relaxed); }

    /** The display value of a meter key (levels on 48 dB, the compressor's and limiter's gain
        reductions on 16 dB); 0 for unknown keys. Not gated by "Power". Any thread. */
    double getDisplayValue (int key) const noexcept;

    /** 1 - gain of the expander (0), compressor (1) or limiter (2); 0 for other indices. */
    double getGainReduction (int index) const noexcept;

    /** Lowest level the meters see: 2^-52, about -313 dB. */
    static constexpr double floorLevel = 2.220446049250313e-16;

private:

    enum Value : int { expGain = 0, compGain, compGainHeld, limGain, limGainHeld, corr, bal, numValues };

    /** The peaks of both channels after n samples (at most chunkLength): each sample decays by
        one factor per later sample, so a peak is the largest of the decayed samples and the
        decayed earlier peak, found with no sample waiting on the one before. Both channels in
        one pass, as they share the factors. */
    void decayedPeaks (double* peak, int n, const double* s0, const double* s1) const noexcept;

    void outputRun (int n, const double* out0, const double* out1) noexcept;

    /** The held display of a gain: it follows every dip at once and recovers by a factor per
        sample, so like a peak it is the smallest of the recovered gains of the run. */
    void heldGains (int n, const double* g, int latest, int held) noexcept
    {
        for (int start = 0; start < n; start += chunkLength)
            values[held] = recoveredHold (values[held], std::min (chunkLength, n - start), g + start);
        values[latest] = g[n - 1];
    }

    double recoveredHold (double hold, int n, const double* g) const noexcept;

    friend struct MetersVariants; // lets the tests read the audio thread's values

    /** The variant of the passes over a run (the largest of |s| x factors per channel, the
        smallest of g x factors, the floored squares and the sign of the channels' product),
        chosen by prepare. */
    Variant variant = Variant::portable;

    // Audio-thread state.
    double peaks[numStages + 1][2] {};
    double meanSquare[2] {};
    double values[numValues] {};

    double peakDecay = 0.0;
    // The updates work through runs of at most a chunk, for which the powers are kept.
    double decayPowers[chunkLength + 1] {};    // peakDecay^k
    double recoveryPowers[chunkLength + 1] {}; // gainRecovery^k
    // The same backwards, so that the factors of a run ending at the last entry are contiguous.
    double decayToEnd[chunkLength] {};         // peakDecay^(chunkLength - 1 - i)
    double recoveryToEnd[chunkLength] {};
    double gainRecovery = 1.0;
    double rmsCoefficient = 0.0;
    double correlationCoefficient = 0.0;
    double balanceCoefficient = 0.0;

    // What the message thread reads.
    std::atomic<double> publishedPeaks[numStages + 1][2] {};
    std::atomic<double> publishedMeanSquare[2] {};
    std::atomic<double> publishedValues[numValues] {};
    std::atomic<uint64_t> publications { 0 }; // written by the audio thread alone

    static_assert (std::atomic<double>::is_always_lock_free, "meter values must be lock-free");
};
} // namespace SLV
