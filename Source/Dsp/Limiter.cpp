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

double Limiter::pushWindowMaximum (double magnitude) noexcept
{
    const int j = blockPosition;
    blockMagnitudes[(size_t) j] = magnitude;
    prefixMaximum = j == 0 ? magnitude : std::max (prefixMaximum, magnitude);
    const double windowMaximum = std::max (suffixMaxima[(size_t) j + 1], prefixMaximum);

    if (j + 1 < lookAheadSamples)
    {
        blockPosition = j + 1;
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
        blockPosition = 0;
    }
    return windowMaximum;
}

double Limiter::process (const double in[2], double out[2], const Settings& settings) noexcept
{
    // The bypass switches input gain and make-up by its target, at once; the gain itself
    // glides out with the bypass's current value.
    const bool bypassed = settings.bypassed;
    const double inputGain = bypassed ? 1.0 : settings.inputGain;
    const double s0 = in[0] * inputGain;
    const double s1 = in[1] * inputGain;
    lookAheadLine.push (0, s0);
    lookAheadLine.push (1, s1);

    // Largest magnitude of both channels over the look-ahead window, never below the ceiling.
    const double ceiling = settings.ceiling;
    const double windowMaximum = pushWindowMaximum (std::max (std::abs (s0), std::abs (s1)));
    const double peak = std::max (ceiling, windowMaximum);

    const double leaving = peakHistory.push (0, peak);
    if (++samplesSinceResum >= lookAheadSamples)
    {
        const double* newest = peakHistory.newest (0);
        double sum = 0.0;
        for (int k = 0; k < lookAheadSamples; ++k)
            sum += newest[-k];
        historySum = sum;
        samplesSinceResum = 0;
    }
    else
    {
        historySum = (historySum + peak) - leaving;
    }
    const double mean = inverseLookAhead * historySum;

    // Rises with the mean at once, falls with the release.
    envelope = std::max (mean, envelope + (mean - envelope) * release);

    const double gain = ceiling / envelope;
    const double mixedGain = (1.0 - gain) * settings.bypass + gain;
    const double q = mixedGain * (bypassed ? 1.0 : settings.makeUp);

    // The sample leaving the window was inside every one of the last lookAheadSamples maxima.
    out[0] = tailDelay.push (0, *lookAheadLine.oldest (0) * q);
    out[1] = tailDelay.push (1, *lookAheadLine.oldest (1) * q);
    return mixedGain;
}
} // namespace SLV
