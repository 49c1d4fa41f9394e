#pragma once

#include "DelayLine.h"
#include "KernelPartitions.h"

#include <cstdint>
#include <vector>

namespace SLV
{
/** What the filter stage needs of one path's active kernel. */
struct FirKernelView
{
    const double* reversedHead;  ///< the first B taps in reverse order
    const double* partitionsRe;  ///< half spectra of the kernel's partitions
    const double* partitionsIm;
    uint32_t generation;         ///< changes whenever the active kernel changes
};

/** The equaliser's filter stage: each path runs through the linear-phase FIR and through five
    cascaded biquads from one shared input history, both 1537 samples behind the stage's input,
    and the FIR share (the smoothed EQ mode) crossfades between them.

    The FIR is the plain sum over every tap of the kernel times the history, computed in two
    parts with the same result: the first B taps directly each sample, the rest once per B
    samples by overlap-save over a line of partition spectra of the history. The history's
    spectra are taken every B samples in both modes, so the FIR can come back at any sample.

    prepare runs while no audio runs; clear and process on the audio thread.
*/
class FilterStage
{
public:
    /** The stage's delay in samples at every rate. */
    static constexpr int stageDelay = 1537;

    FilterStage() = default;

    /** Re-dimensions the history (firLength samples), the alignment delay in front of it
        (1537 - centre samples) and the partition line, for numPaths paths. */
    void prepare (int firLength, int numPaths);

    /** Clears both lines, the partition line and the biquad states. */
    void clear() noexcept;

    /** One sample of both paths. current and target are the smoothed values' arrays (FIR share,
        band coefficients, path gains). */
    void process (const double in[2], double out[2], const double* current, const double* target,
                  const FirKernelView kernels[2]) noexcept;

    /** The history sample pushed k samples before the newest of path c. */
    double history (int path, int k) const noexcept { return *(firHistory.newest (path) - k); }

    /** Sum of the kernel taps times the history, newest first; a forward run over both. */
    static double convolve (const double* reversedKernel, const double* oldestFirst, int length) noexcept;

private:
    void takeHistorySpectra() noexcept;
    void computeTails (const FirKernelView kernels[2]) noexcept;

    double (*dotProduct) (const double*, const double*, int) noexcept = convolve;
    void (*multiplyAccumulate) (double*, double*, const double*, const double*, const double*, const double*, int) noexcept = nullptr;

    DelayLine firAlignDelay, firHistory;
    double biquadState[2][5][2] {};
    int firLength = 0;
    int firCentre = 0;
    int numPaths = 0;

    // Partitioned part of the FIR.
    PartitionTransform transform;
    int B = 0, numBins = 0, numTailPartitions = 0;
    int phase = 0;                          ///< samples since the history's spectra were taken
    int newestSpectrum = 0;                 ///< slot of the newest history spectrum
    std::vector<double> historyRe[2], historyIm[2]; ///< numTailPartitions slots of numBins
    std::vector<double> sumRe, sumIm;
    std::vector<double> tail[2];            ///< the partitioned part for the B samples of this block
    bool tailValid = false;
    uint32_t tailGeneration[2] {};

    FilterStage (const FilterStage&) = delete;
    FilterStage& operator= (const FilterStage&) = delete;
};
} // namespace SLV
