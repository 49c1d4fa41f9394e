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

    lookAheadLine.recreate (2, lookAheadSamples);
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

inline double Limiter::pushWindowMaximum (double magnitude, double& prefix, int& position) noexcept
{
    const int j = position;
    blockMagnitudes[(size_t) j] = magnitude;
    prefix = j == 0 ? magnitude : std::max (prefix, magnitude);
    const double windowMaximum = std::max (suffixMaxima[(size_t) j + 1], prefix);

    if (j + 1 < lookAheadSamples)
    {
        position = j + 1;
    }
    else
    {
        // The block is complete: it becomes the previous block of the next windows.
        double m = 0.0;
        for (int i = lookAheadSamples - 1; i >= 0; --i)
        {
            m = std::max (blockMagnitudes[(size_t) i], m);
            suffixMaxima[(size_t) i] = m;
        }
        position = 0;
    }
    return windowMaximum;
}

void Limiter::process (int n, const double* in0, const double* in1, const Settings* settings, int settingsStep,
                       double* out0, double* out1, double* gains) noexcept
{
    // The running state is carried in locals through the run.
    double env = envelope, sum = historySum, prefix = prefixMaximum;
    int sinceResum = samplesSinceResum, position = blockPosition;

    for (int i = 0; i < n; ++i)
    {
        const Settings& s = settings[i * settingsStep];

        // The bypass switches input gain and make-up by its target, at once; the gain itself
        // glides out with the bypass's current value.
        const bool bypassed = s.bypassed;
        const double inputGain = bypassed ? 1.0 : s.inputGain;
        const double s0 = in0[i] * inputGain;
        const double s1 = in1[i] * inputGain;
        lookAheadLine.push (0, s0);
        lookAheadLine.push (1, s1);

        // Largest magnitude of both channels over the look-ahead window, never below the ceiling.
        const double ceiling = s.ceiling;
        const double windowMaximum = pushWindowMaximum (std::max (std::abs (s0), std::abs (s1)), prefix, position);
        const double peak = std::max (ceiling, windowMaximum);

        const double leaving = peakHistory.push (0, peak);
        if (++sinceResum >= lookAheadSamples)
        {
            const double* newest = peakHistory.newest (0);
            double resum = 0.0;
            for (int k = 0; k < lookAheadSamples; ++k)
                resum += newest[-k];
            sum = resum;
            sinceResum = 0;
        }
        else
        {
            sum = (sum + peak) - leaving;
        }
        const double mean = inverseLookAhead * sum;

        // Rises with the mean at once, falls with the release.
        env = std::max (mean, env + (mean - env) * release);

        const double gain = ceiling / env;
        const double mixedGain = (1.0 - gain) * s.bypass + gain;
        const double q = mixedGain * (bypassed ? 1.0 : s.makeUp);
        gains[i] = mixedGain;

        // The sample leaving the window was inside every one of the last lookAheadSamples maxima.
        out0[i] = tailDelay.push (0, *lookAheadLine.oldest (0) * q);
        out1[i] = tailDelay.push (1, *lookAheadLine.oldest (1) * q);
    }

    envelope = env;
    historySum = sum;
    prefixMaximum = prefix;
    samplesSinceResum = sinceResum;
    blockPosition = position;
}
} // namespace SLV
