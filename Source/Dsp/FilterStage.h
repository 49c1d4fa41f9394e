#pragma once

#include "DelayLine.h"

namespace SLV
{
/** The equaliser's filter stage: each path runs through the linear-phase FIR and through five
    cascaded biquads from one shared input history, both 1537 samples behind the stage's input,
    and the FIR share (the smoothed EQ mode) crossfades between them.

    prepare runs while no audio runs; clear and process on the audio thread.
*/
class FilterStage
{
public:
    /** The stage's delay in samples at every rate. */
    static constexpr int stageDelay = 1537;

    FilterStage() = default;

    /** Re-dimensions the history (firLength samples) and the alignment delay in front of it
        (1537 - centre samples) for numPaths paths. */
    void prepare (int firLength, int numPaths);

    /** Clears both lines and the biquad states. */
    void clear() noexcept;

    /** One sample of both paths. current and target are the smoothed values' arrays (FIR share,
        band coefficients, path gains); reversedKernels[c] holds path c's active kernel in
        reverse tap order. */
    void process (const double in[2], double out[2], const double* current, const double* target,
                  const double* const reversedKernels[2]) noexcept;

    /** The history sample pushed k samples before the newest of path c. */
    double history (int path, int k) const noexcept { return *(firHistory.newest (path) - k); }

    /** Sum of the kernel taps times the history, newest first; a forward run over both. */
    static double convolve (const double* reversedKernel, const double* oldestFirst, int length) noexcept;

private:
    DelayLine firAlignDelay, firHistory;
    double biquadState[2][5][2] {};
    int firLength = 0;
    int firCentre = 0;
    int numPaths = 0;

    FilterStage (const FilterStage&) = delete;
    FilterStage& operator= (const FilterStage&) = delete;
};
} // namespace SLV
