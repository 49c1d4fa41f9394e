#pragma once

#include "ChunkLength.h"
#include "DelayLine.h"
#include "SmoothedValueSlots.h"

#include <cstdint>
#include <vector>

namespace SLV
{
/** The stereo-linked look-ahead peak limiter: an input gain, a look-ahead of about 3 ms, a
    gain from the mean of the window maxima, and a make-up after it. Its output is its input
    delayed by exactly delaySamples (1152) at every rate, its share of the latency budget.

    It works on each sample's level relative to the ceiling that sample arrives with,
    max(1, |s| / ceiling), so its envelope is relative too and its gain is 1 / envelope: a
    ceiling that moves while earlier samples are still in the window neither dips nor lifts
    the signal, and no sample leaves above the ceiling it entered with (times the make-up).

    prepare runs on the message thread; process on the audio thread, over each run of samples
    in order.
*/
class Limiter
{
public:
    /** The limiter's delay at every sample rate. */
    static constexpr int delaySamples = 1152;

    /** Sizes the look-ahead for the rate (at least one sample) and clears the state. */
    void prepare (double sampleRate);

    /** Clears the delay lines, the window state and the envelope. */
    void clear() noexcept;

    /** Sets the release coefficient, 1 - exp(-1 / (time x rate)). */
    void setRelease (double coefficient) noexcept { release = coefficient; }

    /** Sets the gain envelope to value (linear, absolute) for a ceiling of ceiling, which
        getEnvelope then measures against until the next sample; the signal processor starts
        it at the ceiling. */
    void setEnvelope (double value, double ceiling) noexcept
    {
        envelope = value / ceiling;
        latestCeiling = ceiling;
    }

    /** The gain envelope in absolute units: relative to the latest sample's ceiling, times it. */
    double getEnvelope() const noexcept { return envelope * latestCeiling; }

    /** The smoothed values one sample of the limiter reads. */
    struct Settings
    {
        double inputGain, ceiling, makeUp, bypass; ///< current values
        bool bypassed;                              ///< the bypass's target is on
    };

    /** The same over a run of samples, one array per value: sample i reads element i of each,
        or, while steady, element 0 of each. The bypass's target holds for the whole run, as
        targets change only between blocks. */
    struct SettingsRun
    {
        const double* inputGain;
        const double* ceiling;
        const double* makeUp;
        const double* bypass;
        bool bypassed;
        bool steady;
    };

    /** Limits a run of n stereo samples: in0/in1 to out0/out1, and the limiter's gain after
        its bypass mix for each sample to gains, for the meters. */
    void process (int n, const double* in0, const double* in1, const SettingsRun& settings, double* out0,
                  double* out1, double* gains) noexcept;

    /** Limits one stereo sample. Returns the limiter's gain after its bypass mix, for the meters. */
    double process (const double in[2], double out[2], const Settings& s) noexcept
    {
        double gain;
        process (1, in, in + 1, { &s.inputGain, &s.ceiling, &s.makeUp, &s.bypass, s.bypassed, true }, out, out + 1,
                 &gain);
        return gain;
    }

    /** The same, reading the settings from the smoothed values' arrays. */
    double process (const double in[2], double out[2], const double* current, const double* target) noexcept
    {
        return process (in, out, settingsOf (current, target));
    }

    /** The settings of one sample from the smoothed values' current and target arrays. */
    static Settings settingsOf (const double* current, const double* target) noexcept
    {
        return { current[limiterInputGain], current[limiterCeiling], current[outputMakeUp], current[limiterBypass],
                 target[limiterBypass] > 0.5 };
    }

    int getLookAheadSamples() const noexcept { return lookAheadSamples; }
    int getTailLength() const noexcept { return tailDelay.getLength(); }

private:
    /** A piece of the run, at most a chunk long, so that the steps that do not depend on the
        previous sample run over a whole piece at a time; settings as in process, its arrays
        starting at the piece's first sample. */
    template <bool steady>
    void processPiece (int n, const double* in0, const double* in1, const SettingsRun& settings, double* out0,
                       double* out1, double* gains) noexcept;

    int lookAheadSamples = 1;
    double inverseLookAhead = 1.0;

    // The scaled input waits lookAheadSamples - 1 samples for the gain of the window it ends,
    // then the tail delay makes up the rest of delaySamples.
    DelayLine lookAheadLine, tailDelay;

    // Running window maximum over blocks of lookAheadSamples: the maxima of the previous
    // block from each position to its end, and the maximum of the current block so far. A
    // window is the end of the previous block and the start of the current one, so its
    // maximum is the larger of the two, with no search and no data-dependent branch.
    std::vector<double> blockMagnitudes; // the current block's magnitudes
    std::vector<double> suffixMaxima;    // lookAheadSamples + 1 entries, the last one 0
    double prefixMaximum = 0.0;
    int blockPosition = 0;

    // The window maxima of the last lookAheadSamples samples and their running sum, re-summed
    // from scratch once per window length so that rounding cannot accumulate. The history
    // turns over with the blocks above: the peak of the sample at blockPosition replaces the
    // one of lookAheadSamples samples before it in the same place, and the re-sum falls on
    // each block's last sample, when the history holds the window in order.
    std::vector<double> peakHistory;
    double historySum = 0.0;

    /** One piece's values from one step to the next. */
    struct Piece
    {
        alignas (32) double scaled[2][chunkLength];  // input times input gain
        alignas (32) double delayed[2][chunkLength]; // scaled input leaving the look-ahead
        alignas (32) double level[chunkLength];      // larger level of both channels, relative to the ceiling
        alignas (32) double limited[2][chunkLength]; // entering the tail delay
    };
    Piece piece {};

    double envelope = 1.0;      // relative to the ceiling
    double latestCeiling = 1.0; // of the latest sample, for getEnvelope
    double release = 1.0;
};
} // namespace SLV
