#pragma once

#include "BiquadPair.h"
#include "ChunkLength.h"
#include "PartitionedTail.h"
#include "Variants.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace SLV
{
/** The equaliser's filter stage: each path runs through the linear-phase FIR and through five
    cascaded biquads from one shared input history, both 1537 samples behind the stage's input,
    and the FIR share (the smoothed EQ mode) crossfades between them.

    The FIR is the plain sum over every tap of the kernel times the history, computed in two
    parts with the same result: the partitioned tail (PartitionedTail) gives, once per partition
    of B samples, the contribution of every sample before the current partition for its B
    outputs; each sample then adds the direct head (DirectHead.h), the taps that reach samples
    of the current partition: 1 to B of them, B/2 on average.

    The history is kept in both modes, so the FIR can come back at any sample.

    The biquads of both paths run side by side (BiquadPair).

    prepare runs while no audio runs; clear and process on the audio thread.
*/
class FilterStage
{
public:
    /** The stage's delay in samples at every rate. */
    static constexpr int stageDelay = 1537;

    FilterStage() = default;

    /** Re-dimensions the history (firLength samples) with the alignment delay in front of it
        (1537 - centre samples) and the partition line, for numPaths paths. */
    void prepare (int firLength, int numPaths);

    /** Clears both lines, the partition line and the biquad states. */
    void clear() noexcept;

    /** One sample of both paths. current and target are the smoothed values' arrays (FIR share,
        band coefficients, path gains). */
    void process (const double in[2], double out[2], const double* current, const double* target,
                  const FirKernelView kernels[2]) noexcept
    {
        processEntry (*this, in, out, current, target, kernels);
    }

    /** n samples of both paths at once, as n calls of process would give them, for settings
        (FIR share, band coefficients, path gains) and kernels that stay the same for all n.
        in[p] and out[p] hold path p's n samples. */
    void processRun (int n, const double* const in[2], double* const out[2], const double* current,
                     const double* target, const FirKernelView kernels[2]) noexcept
    {
        processRunEntry (*this, n, in, out, current, target, kernels);
    }

    /** The history sample pushed k samples before the newest of path c. */
    double history (int path, int k) const noexcept { return *(historyNewest (path) - k); }

private:
    /** A path count P of the bodies below that stands for numPaths, known only at run time. */
    static constexpr int pathsAtRunTime = -1;

    /** The number of paths: P, or numPaths when P is pathsAtRunTime. */
    template <int P>
    int pathCount() const noexcept { return P == pathsAtRunTime ? numPaths : P; }

    /** The body of process for P paths (see pathCount) and partitions of Bc (B when Bc is 0). */
    template <Variant v, int P, int Bc>
    inline void step (const double in[2], double out[2], const double* current, const double* target,
                      const FirKernelView kernels[2]) noexcept;

    /** The part of a sample before the head's sum: a new partition's work, the push, and the
        tail's spectra when they are due; newest receives the paths' newest samples. True while
        the FIR is in use. */
    template <int P>
    inline bool enterSample (const double in[2], const double* newest[2], const double* current, const double* target,
                             const FirKernelView kernels[2]) noexcept;

    /** The part of step before the cascades: the history, the FIR's sum and the cascades' input. */
    template <Variant v, int P, int Bc>
    inline void stepFir (const double in[2], double fir[2], double iirIn[2], const double* current,
                         const double* target, const FirKernelView kernels[2]) noexcept;

    /** The FIR share's crossfade and the path gains. */
    template <Variant v, int P>
    inline void mixPaths (const double fir[2], const double iir[2], const double* current, double out[2]) const noexcept;

    /** stepFir over a run of n samples, at most a chunk, with the same results; every array
        holds one path's samples. */
    template <Variant v>
    inline void runFirs (int n, const double* const in[2], double (*fir)[chunkLength], double (*iirIn)[chunkLength],
                         const double* current, const double* target, const FirKernelView kernels[2]) noexcept;
    template <Variant v>
    inline void runBody (int n, const double* const in[2], double* const out[2], const double* current,
                         const double* target, const FirKernelView kernels[2]) noexcept;
    /** The bodies of process and processRun, compiled in both variants. */
    template <Variant v>
    inline void processBody (const double in[2], double out[2], const double* current, const double* target,
                             const FirKernelView kernels[2]) noexcept;
    template <Variant v>
    inline void processRunBody (int n, const double* const in[2], double* const out[2], const double* current,
                                const double* target, const FirKernelView kernels[2]) noexcept;

    /** Pushes one sample of every path; newest receives the paths' newest history samples. */
    template <int P>
    inline void pushPaths (const double in[2], const double* newest[2]) noexcept;
    /** Pushes n samples of every path, oldest first; in[p] holds path p's. */
    inline void pushPathRun (int n, const double* const in[2]) noexcept;

    /** The newest sample of a path's history: the input alignDelay samples back. */
    const double* historyNewest (int path) const noexcept
    {
        return lineStorage.data() + (std::size_t) path * (std::size_t) (2 * lineLength) + lineNewest + lineLength - alignDelay;
    }

    // The variant prepare chose, as entries into its code.
    void (*processEntry) (FilterStage&, const double*, double*, const double*, const double*,
                          const FirKernelView*) noexcept = nullptr;
    void (*processRunEntry) (FilterStage&, int, const double* const*, double* const*, const double*, const double*,
                             const FirKernelView*) noexcept = nullptr;

    /** The input lines of the paths: the alignment delay (1537 - centre samples) and, behind it,
        the firLength samples of history that meet the kernel (or, for a short kernel, enough that
        a run's pushes ahead leave the centre in reach), so one push per path serves both. Each
        sample is stored twice, lineLength samples apart, so that a path's lineLength newest
        samples always lie contiguous (as in a DelayLine); path c's line starts at
        c * 2 lineLength. The paths are always pushed together, so they share one position:
        lineNewest is where the newest sample was written. */
    std::vector<double> lineStorage;
    int lineLength = 0;
    int lineNewest = 0;
    int alignDelay = 0;
    BiquadPair biquads;
    int firLength = 0;
    int firCentre = 0;
    int numPaths = 0;
    int B = 0; ///< the tail's partition size
    PartitionedTail tail;

    FilterStage (const FilterStage&) = delete;
    FilterStage& operator= (const FilterStage&) = delete;
};
} // namespace SLV
