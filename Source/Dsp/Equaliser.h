#pragma once

#include "DelayLine.h"

#include <mutex>

namespace SLV
{
/** The two-path equaliser: band design, the linear-phase kernels rebuilt a tap at a time, and
    the filter stage that runs the FIR and the biquad cascade from one shared history, both
    1537 samples behind the input at every rate.

    Sizes change only in prepareSizes (message thread, never while audio runs); designBand runs
    in the parameter push on the audio thread; advanceKernels and process run per sample.
*/
class Equaliser
{
public:
    Equaliser();
    ~Equaliser();

    /** Re-dimensions everything that depends on the rate, for numChannels paths. */
    void prepareSizes (double sampleRate, int numChannels);

    /** Clears the audio state: delay lines, biquad states; restarts both kernel builds. */
    void clearState() noexcept;

    /** Designs one band of one path (flat while bypassed) from its 0..1 gain value, writes its
        five coefficients (b0, b1, a1, b2, a2) to coefficientTargets and refreshes the path's
        target spectrum. Takes the path's spectrum lock and waits for it. */
    void designBand (int path, int band, bool bypass, float value, double* coefficientTargets) noexcept;

    /** One tap per path of the pending kernels; swaps a completed kernel in. Never waits. */
    void advanceKernels() noexcept;

    /** Filters the two path samples. current and target are the smoothed values' arrays. */
    void process (const double in[2], double out[2], const double* current, const double* target) noexcept;

    /** The lock that guards a path's target spectrum and kernel build. */
    std::mutex& getSpectrumLock (int path) noexcept { return spectrumLock[path]; }

    int getFirLength() const noexcept { return firLength; }
    int getFirCentre() const noexcept { return firCentre; }
    int getTransformSize() const noexcept { return transformSize; }

private:
    double sampleRate = 0.0;
    int numPaths = 0;
    int firLength = 769;
    int firCentre = 384;
    int transformSize = 1024;
    DelayLine firAlignDelay, firHistory;
    std::mutex spectrumLock[2];

    Equaliser (const Equaliser&) = delete;
    Equaliser& operator= (const Equaliser&) = delete;
};
} // namespace SLV
