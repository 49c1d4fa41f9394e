#include "Limiter.h"

#include "SmoothedValueSlots.h"
#include "WideVectors.h"

#include <algorithm>
#include <cmath>

namespace SLV
{
void Limiter::prepare (double sampleRate)
{
    // About 3 ms, at most 1152 samples (from 384 kHz on), and never empty, so that the mean
    // below always has a sample to divide by.
    const double wanted = std::floor (0.003 * sampleRate);
    lookAheadSamples = wanted >= (double) delaySamples ? delaySamples : std::max (1, (int) wanted);
    inverseLookAhead = 1.0 / (double) lookAheadSamples;

    lookAheadLine.recreate (2, lookAheadSamples - 1);
    peakHistory.assign ((size_t) lookAheadSamples, 0.0);
    tailDelay.recreate (2, delaySamples + 1 - lookAheadSamples);
    blockMagnitudes.assign ((size_t) lookAheadSamples, 0.0);
    suffixMaxima.assign ((size_t) lookAheadSamples + 1, 0.0);
    clear();
}

void Limiter::clear() noexcept
{
    lookAheadLine.clear();
    tailDelay.clear();
    // Levels are never below 1, so 0 stands for the cleared samples before the first.
    std::fill (blockMagnitudes.begin(), blockMagnitudes.end(), 0.0);
    std::fill (suffixMaxima.begin(), suffixMaxima.end(), 0.0);
    std::fill (peakHistory.begin(), peakHistory.end(), 0.0);
    prefixMaximum = 0.0;
    blockPosition = 0;
    historySum = 0.0;
}

void Limiter::process (int n, const double* in0, const double* in1, const SettingsRun& settings, double* out0,
                       double* out1, double* gains) noexcept
{
    for (int start = 0; start < n; start += chunkLength)
    {
        const int m = std::min (chunkLength, n - start);
        // Settings that hold for the whole run make the passes over a piece plain vector loops.
        if (settings.steady)
        {
            processPiece<true> (m, in0 + start, in1 + start, settings, out0 + start, out1 + start, gains + start);
        }
        else
        {
            const SettingsRun ofPiece { settings.inputGain + start, settings.ceiling + start, settings.makeUp + start,
                                        settings.bypass + start, settings.bypassed, false };
            processPiece<false> (m, in0 + start, in1 + start, ofPiece, out0 + start, out1 + start, gains + start);
        }
    }
}

template <bool steady>
void Limiter::processPiece (int n, const double* in0, const double* in1, const SettingsRun& settings, double* out0,
                            double* out1, double* gains) noexcept
{
    auto& p = piece;
    constexpr int settingsStep = steady ? 0 : 1;
    const bool bypassed = settings.bypassed;

    // The bypass switches input gain and make-up by its target, at once; the gain itself
    // glides out with the bypass's current value. Each sample's level is measured against
    // the ceiling it arrives with, so a ceiling that moves later cannot make the maxima of
    // earlier samples reduce the gain, and the gain of 1 / envelope keeps every sample under
    // the ceiling it came in under.
    const double* const inputGains = settings.inputGain;
    const double* const ceilings = settings.ceiling;
    const double firstInputGain = bypassed ? 1.0 : inputGains[0], firstCeiling = ceilings[0];
    for (int i = 0; i < n; ++i)
    {
        const double inputGain = steady ? firstInputGain : (bypassed ? 1.0 : inputGains[i]);
        const double ceiling = steady ? firstCeiling : ceilings[i];
        const double s0 = in0[i] * inputGain;
        const double s1 = in1[i] * inputGain;
        p.scaled[0][i] = s0;
        p.scaled[1][i] = s1;
        p.level[i] = std::max (1.0, std::max (std::abs (s0), std::abs (s1)) / ceiling);
    }
    // The sample leaving the window was inside every one of the last lookAheadSamples maxima.
    lookAheadLine.pushBlock (0, n, p.scaled[0], p.delayed[0]);
    lookAheadLine.pushBlock (1, n, p.scaled[1], p.delayed[1]);

    // Sample by sample from here to the gain: the largest level of both channels over the
    // look-ahead window (never below 1), the mean of those peaks over the window,
    // the envelope that rises with it at once and falls with the release, and the gain. The
    // envelope's chain from sample to sample is the limiter's longest; the rest of each sample
    // waits on nothing of the sample before, so it runs in the chain's shadow rather than in
    // passes of its own. Worked through in stretches that end where a block of the window
    // maximum completes. Everything the loop reads but never writes is in locals, as its
    // stores could otherwise alias it and have it loaded again for every sample.
    double prefix = prefixMaximum, env = envelope, sum = historySum;
    int position = blockPosition;
    const int length = lookAheadSamples;
    const double inverseLength = inverseLookAhead, releaseCoefficient = release;
    double* const block = blockMagnitudes.data();
    double* const history = peakHistory.data();
    const double* const suffix = suffixMaxima.data();
    const double firstBypass = settings.bypass[0];
    const double firstMakeUp = bypassed ? 1.0 : settings.makeUp[0];
    for (int start = 0; start < n;)
    {
        const int end = std::min (n, start + length - position);
        const int last = end - start + position;
        // Sample i of the stretch sits at j = i + position in the window's block, as the
        // history does; the stretch's arrays are read at j - position, never through a pointer
        // moved before their start.
        const double* const level = p.level + start;
        const double* const delayed0 = p.delayed[0] + start;
        const double* const delayed1 = p.delayed[1] + start;
        double* const limited0 = p.limited[0] + start;
        double* const limited1 = p.limited[1] + start;
        double* const gain = gains + start;
        const double* const bypassOfStretch = settings.bypass + (steady ? 0 : start);
        const double* const makeUpOfStretch = settings.makeUp + (steady ? 0 : start);
        // One sample at position j; a block's first sample starts its maximum afresh, and its
        // last one re-sums the history.
        const auto limitSample = [&] (int j, bool blockStart, bool resums) SLV_LAMBDA_INLINE
        {
            const int i = j - position;
            const double bypass = steady ? firstBypass : bypassOfStretch[i];
            const double m = level[i];
            block[j] = m;
            prefix = blockStart ? m : std::max (prefix, m);
            const double peak = std::max (suffix[j + 1], prefix);
            const double leaving = history[j];
            history[j] = peak;

            if (resums)
            {
                // The newest peak first, back to the oldest.
                double resum = 0.0;
                for (int k = length - 1; k >= 0; --k)
                    resum += history[k];
                sum = resum;
            }
            else
            {
                sum = (sum + peak) - leaving;
            }
            const double mean = inverseLength * sum;
            env = std::max (mean, env + (mean - env) * releaseCoefficient);

            const double g = 1.0 / env;
            const double mixedGain = (1.0 - g) * bypass + g;
            const double q = mixedGain * (steady ? firstMakeUp : (bypassed ? 1.0 : makeUpOfStretch[i]));
            gain[i] = mixedGain;
            limited0[i] = delayed0[i] * q;
            limited1[i] = delayed1[i] * q;
        };

        int j = position;
        if (j == 0)
        {
            limitSample (0, true, length == 1);
            ++j;
        }
        const int plainEnd = last == length ? length - 1 : last;
        for (; j < plainEnd; ++j)
            limitSample (j, false, false);
        if (j < last)
            limitSample (j, false, true);

        if (last == length)
        {
            // The block is complete: it becomes the previous block of the next windows.
            double m = 0.0;
            for (int i = length - 1; i >= 0; --i)
            {
                m = std::max (block[i], m);
                suffixMaxima[(size_t) i] = m;
            }
            position = 0;
        }
        else
        {
            position = last;
        }
        start = end;
    }
    prefixMaximum = prefix;
    blockPosition = position;
    envelope = env;
    latestCeiling = settings.ceiling[(n - 1) * settingsStep];
    historySum = sum;

    tailDelay.pushBlock (0, n, p.limited[0], out0);
    tailDelay.pushBlock (1, n, p.limited[1], out1);
}
} // namespace SLV
