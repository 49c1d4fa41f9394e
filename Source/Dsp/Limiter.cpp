#include "Limiter.h"

#include "SmoothedValues.h"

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
    peakHistory.recreate (1, lookAheadSamples);
    tailDelay.recreate (2, delaySamples + 1 - lookAheadSamples);
    blockMagnitudes.assign ((size_t) lookAheadSamples, 0.0);
    suffixMaxima.assign ((size_t) lookAheadSamples + 1, 0.0);
    clear();
}

void Limiter::clear() noexcept
{
    lookAheadLine.clear();
    peakHistory.clear();
    tailDelay.clear();
    // Magnitudes are never negative, so 0 stands for the cleared samples before the first.
    std::fill (blockMagnitudes.begin(), blockMagnitudes.end(), 0.0);
    std::fill (suffixMaxima.begin(), suffixMaxima.end(), 0.0);
    prefixMaximum = 0.0;
    blockPosition = 0;
    historySum = 0.0;
    samplesSinceResum = 0;
}

void Limiter::process (int n, const double* in0, const double* in1, const Settings* settings, int settingsStep,
                       double* out0, double* out1, double* gains) noexcept
{
    for (int start = 0; start < n; start += pieceLength)
    {
        const int m = std::min (pieceLength, n - start);
        // Settings that hold for the whole run make the passes over a piece plain vector loops.
        if (settingsStep == 0)
            processPiece<true> (m, in0 + start, in1 + start, settings, out0 + start, out1 + start, gains + start);
        else
            processPiece<false> (m, in0 + start, in1 + start, settings + start, out0 + start, out1 + start, gains + start);
    }
}

template <bool steady>
void Limiter::processPiece (int n, const double* in0, const double* in1, const Settings* settings, double* out0,
                            double* out1, double* gains) noexcept
{
    auto& p = piece;
    constexpr int settingsStep = steady ? 0 : 1;

    // The bypass switches input gain and make-up by its target, at once; the gain itself
    // glides out with the bypass's current value.
    for (int i = 0; i < n; ++i)
    {
        const Settings& s = settings[i * settingsStep];
        const double inputGain = s.bypassed ? 1.0 : s.inputGain;
        const double s0 = in0[i] * inputGain;
        const double s1 = in1[i] * inputGain;
        p.scaled[0][i] = s0;
        p.scaled[1][i] = s1;
        p.magnitude[i] = std::max (std::abs (s0), std::abs (s1));
    }
    // The sample leaving the window was inside every one of the last lookAheadSamples maxima.
    lookAheadLine.pushBlock (0, n, p.scaled[0], p.delayed[0]);
    lookAheadLine.pushBlock (1, n, p.scaled[1], p.delayed[1]);

    // Largest magnitude of both channels over the look-ahead window, never below the ceiling.
    // Worked through in stretches that end where a block of the window maximum completes.
    double prefix = prefixMaximum;
    int position = blockPosition;
    double* const block = blockMagnitudes.data();
    const double* const suffix = suffixMaxima.data();
    for (int start = 0; start < n;)
    {
        const int end = std::min (n, start + lookAheadSamples - position);
        const double* const magnitude = p.magnitude + start - position;
        int j = position;
        if (j == 0)
        {
            prefix = magnitude[0];
            block[0] = prefix;
            p.peak[start] = std::max (settings[start * settingsStep].ceiling, std::max (suffix[1], prefix));
            j = 1;
        }
        const int last = end - start + position;
        for (; j < last; ++j)
        {
            const double m = magnitude[j];
            block[j] = m;
            prefix = std::max (prefix, m);
            const int i = j - position + start;
            p.peak[i] = std::max (settings[i * settingsStep].ceiling, std::max (suffix[j + 1], prefix));
        }
        if (last == lookAheadSamples)
        {
            // The block is complete: it becomes the previous block of the next windows.
            double m = 0.0;
            for (int i = lookAheadSamples - 1; i >= 0; --i)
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

    // The mean of the peaks over the window, and the envelope that rises with it at once and
    // falls with the release. The history is pushed up to each re-sum, so that the window
    // summed is the one of that sample.
    double env = envelope, sum = historySum;
    int sinceResum = samplesSinceResum;
    for (int start = 0; start < n;)
    {
        const int untilResum = lookAheadSamples - sinceResum;
        const bool resums = untilResum <= n - start;
        const int end = resums ? start + untilResum : n;
        peakHistory.pushBlock (0, end - start, p.peak + start, p.leaving + start);

        const int runningEnd = resums ? end - 1 : end;
        for (int i = start; i < runningEnd; ++i)
        {
            sum = (sum + p.peak[i]) - p.leaving[i];
            const double mean = inverseLookAhead * sum;
            env = std::max (mean, env + (mean - env) * release);
            p.envelope[i] = env;
        }
        if (resums)
        {
            const double* newest = peakHistory.newest (0);
            double resum = 0.0;
            for (int k = 0; k < lookAheadSamples; ++k)
                resum += newest[-k];
            sum = resum;
            const double mean = inverseLookAhead * sum;
            env = std::max (mean, env + (mean - env) * release);
            p.envelope[end - 1] = env;
            sinceResum = 0;
        }
        else
        {
            sinceResum += end - start;
        }
        start = end;
    }
    envelope = env;
    historySum = sum;
    samplesSinceResum = sinceResum;

    for (int i = 0; i < n; ++i)
    {
        const Settings& s = settings[i * settingsStep];
        const double gain = s.ceiling / p.envelope[i];
        const double mixedGain = (1.0 - gain) * s.bypass + gain;
        const double q = mixedGain * (s.bypassed ? 1.0 : s.makeUp);
        gains[i] = mixedGain;
        p.limited[0][i] = p.delayed[0][i] * q;
        p.limited[1][i] = p.delayed[1][i] * q;
    }
    tailDelay.pushBlock (0, n, p.limited[0], out0);
    tailDelay.pushBlock (1, n, p.limited[1], out1);
}
} // namespace SLV
