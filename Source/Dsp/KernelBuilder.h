#pragma once

#include "EqBandDesign.h"
#include "KernelTransform.h"
#include "PartitionedTail.h"

#include <atomic>
#include <complex>
#include <cstdint>
#include <thread>
#include <vector>

namespace SLV
{
/** The lock of a path's target and build state: one bit of a word that the kernel builder
    shares between its paths, taken by one atomic compare-exchange and given back by one atomic
    and. The kernel steps on the audio thread only try the locks, once per run of steps (a
    sample, or the samples of a chunk of the chain), and take both paths' bits with one exchange
    while both are free; a design that finds its bit taken yields until it is free, which the
    audio thread makes it again after one run (the steps of a chunk pass at most one partition's
    end per path). Meets the standard Lockable requirements, so std::lock_guard and
    std::scoped_lock take it.
*/
class SpectrumLock
{
public:
    SpectrumLock() = default;

    /** Takes the lock if it is free; never waits. Any thread. */
    bool try_lock() noexcept
    {
        auto seen = word->load (std::memory_order_relaxed);
        while ((seen & bit) == 0)
            if (word->compare_exchange_weak (seen, seen | bit, std::memory_order_acquire, std::memory_order_relaxed))
                return true;
        return false;
    }

    /** Takes the lock, yielding while another thread holds it. Never on the audio thread's
        kernel step. */
    void lock() noexcept
    {
        while (! try_lock())
            std::this_thread::yield();
    }

    /** Gives the lock back; only its holder calls this. */
    void unlock() noexcept { word->fetch_and (~bit, std::memory_order_release); }

private:
    friend class KernelBuilder;
    std::atomic<uint32_t>* word = nullptr;
    uint32_t bit = 0;

    SpectrumLock (const SpectrumLock&) = delete;
    SpectrumLock& operator= (const SpectrumLock&) = delete;
};

/** The linear-phase kernels of the two equaliser paths, designed by frequency sampling and
    rebuilt one tap per path and sample.

    Each path has a target spectrum (the product of its five band responses as magnitudes with
    the linear phase of the kernel's centre), a pending kernel under construction and the active
    kernel that the convolution uses. A build copies tap m of the windowed inverse transform of
    the current target spectrum into the pending kernel at each step and, after the last tap,
    makes the pending kernel active in the same step. The inverse transform is computed once
    per spectrum (at the first step after it changed), so a step costs a copy.

    The target is kept as its magnitudes at the bins 0..N/2 only: with the phase fixed by the
    centre, the kernel is even about its centre and its taps are a cosine transform of the
    magnitudes. Each band's squared magnitude stays cached, and so does the product of the bands
    before the one designed last, so a knob that moves costs one band's evaluation and the
    product with the bands after it.

    A design that arrives while a build has already copied taps of the earlier spectrum lets
    that build finish and go live on its schedule, and then starts one more full build at once,
    so the kernel that stays live is exactly the design of the current settings rather than a
    mix of two spectra that is neither response and not linear-phase.

    Threads: setSizes and restartBuilds run while no audio runs; setBand runs in the parameter
    push (audio thread) or at construction and prepare, and waits for the path's lock;
    advance runs on the audio thread, one step per sample, and only tries the locks.
*/
class KernelBuilder
{
public:
    static constexpr int numPaths = 2;
    static constexpr int maxTaps = 3073;

    KernelBuilder();

    /** Sets the tap count (firLength) and transform size, resets both kernels to a unit impulse
        at the centre tap and computes the window. Message thread, never during audio. */
    void setSizes (int firLength, int transformSize);

    /** Restarts both builds from tap 0 with the current spectra. Never during audio. */
    void restartBuilds() noexcept;

    /** Records a band's new coefficients and rewrites the path's target spectrum from all five
        bands; the build then follows the new spectrum. Waits for the path's lock. */
    void setBand (int path, int band, const BandCoefficients& coefficients) noexcept;

    /** One build step per path: the next tap, and the swap when it was the last. Tries each
        path's lock and skips that path for this sample when the lock is held. Audio thread. */
    void advance() noexcept { advance (1); }

    /** The same as that many single steps, with each lock tried once for all of them (a path
        whose lock is held skips them all). Audio thread. */
    void advance (int steps) noexcept;

    /** How many steps from here swap no kernel in: the steps before the one that copies a
        pending kernel's last tap (the largest int while no build runs). */
    int stepsBeforeSwap() const noexcept;

    /** The kernel the convolution uses, taps 0..firLength-1. */
    const double* activeKernel (int path) const noexcept { return paths[path].active.data(); }

    /** The first partitionSize() taps of the active kernel in reverse order, so the direct part
        of the convolution reads them forward alongside the history from oldest to newest;
        element partitionSize() is the last tap when it stands apart from the partitions
        (PartitionedTail::Layout::lastTapApart), else 0. */
    const double* reversedActiveHead (int path) const noexcept { return paths[path].activeHeadReversed.data(); }

    /** The active kernel's partition spectra, laid out as PartitionedTail::Layout says. */
    const double* activePartitionsRe (int path) const noexcept { return paths[path].activePartRe.data(); }
    const double* activePartitionsIm (int path) const noexcept { return paths[path].activePartIm.data(); }
    int partitionSize() const noexcept { return partitions.partitionSize(); }
    int numPartitions() const noexcept { return partitionCount; }

    /** Counts every change of a path's active kernel, so the convolution notices a swap. */
    uint32_t kernelGeneration (int path) const noexcept { return paths[path].generation; }

    /** Makes the given taps (at most firLength) the active kernel at once, leaving the build as
        it is. For checks of the convolution. */
    void placeActiveKernel (int path, const double* taps, int numTaps) noexcept;

    /** The window, taps 0..firLength-1. */
    const double* window() const noexcept { return kernelWindow.data(); }

    /** The path's target spectrum, transformSize bins, formed from its magnitudes when called.
        Read it only while no design or build step can run; for checks. */
    const std::vector<std::complex<double>>& targetSpectrum (int path) const noexcept;

    bool isRebuildPending (int path) const noexcept { return paths[path].rebuildPending.load (std::memory_order_relaxed); }
    int buildPosition (int path) const noexcept { return paths[path].buildPosition; }
    int tapCount() const noexcept { return kernelTapCount; }

    /** The lock guarding a path's spectrum and build state. */
    SpectrumLock& spectrumLock (int path) noexcept { return paths[path].lock; }

    /** A 72 dB Dolph-Chebyshev window of length points, 1 at its centre, into out[0..length-1]. */
    static void computeWindow (int length, double* out);

private:
    struct Path
    {
        SpectrumLock lock;
        std::vector<double> magnitude;  ///< |P| at bins 0..N/2, the target the build transforms
        mutable std::vector<std::complex<double>> shownSpectrum; ///< targetSpectrum's result
        /** Written only under the lock; atomic so the kernel step can pass an idle path by
            without touching the lock. */
        std::atomic<bool> rebuildPending { false };
        int buildPosition = 0;

        /** The spectrum changed while a build had already copied taps of the earlier one: the
            kernel that build makes live mixes both, so one more full build follows its swap. */
        bool changedDuringBuild = false;

        /** The unwindowed inverse transform of the target, valid unless designStale. */
        std::vector<double> designed;
        bool designStale = true;

        BandCoefficients bands[EqBandDesign::numBands];
        std::vector<double> bandMagnitude[EqBandDesign::numBands]; ///< |H|^2 at bins 0..N/2
        bool bandMagnitudeValid[EqBandDesign::numBands] {};

        /** The product of the squared magnitudes of the bands before prefixBand, in band order,
            valid while prefixBand >= 2 (noPrefix: none). */
        std::vector<double> prefixMagnitude;
        static constexpr int noPrefix = -1;
        int prefixBand = noPrefix;

        std::vector<double> pending, active, activeHeadReversed;

        /** Convolution spectra of both kernels; a pending partition is transformed as soon
            as the build has copied its last tap, so a swap costs no transforms. The previous
            partition's half spectrum waits in previousPart until the next one joins it. */
        std::vector<double> pendingPartRe, pendingPartIm, activePartRe, activePartIm;
        std::vector<double> previousPartRe, previousPartIm;
        uint32_t generation = 0;
    };

    void computePhase();
    void resetKernels (Path& p) noexcept;
    void makeActive (Path& p, const double* taps, int numTaps) noexcept;
    void updateBandMagnitude (Path& p, int band) noexcept;
    void rewriteMagnitude (Path& p, int band) noexcept;
    void transformPartition (const double* taps, int partition, double* re, double* im) noexcept;
    void completePartition (const double* taps, int partition, double* waitingRe, double* waitingIm,
                            double* spectraRe, double* spectraIm) noexcept;
    void transformAllActivePartitions (Path& p) noexcept;

    /** The bits of both paths' locks; see SpectrumLock. */
    std::atomic<uint32_t> lockBits { 0 };
    static constexpr uint32_t allLockBits = (1u << numPaths) - 1u;

    Path paths[numPaths];
    std::vector<double> kernelWindow;
    std::vector<double> scratch;            ///< the transform's work space, N/2 values
    std::vector<double> phaseRe, phaseIm;   ///< 2 e^(j w_k centre) at bins 0..N/2
    PartitionTransform partitions;
    std::vector<double> partitionFrame, partitionRe, partitionIm, previousRe, previousIm;
    int partitionCount = 0;
    int partitionedTapCount = 0;
    int kernelTapCount = 0;
    int transformSize = KernelTransform::largestSize;
    Variant variant = VariantChoice::chosen(); // the loops' variant, chosen again by setSizes
    int centre = 0;

    KernelBuilder (const KernelBuilder&) = delete;
    KernelBuilder& operator= (const KernelBuilder&) = delete;
};
} // namespace SLV
