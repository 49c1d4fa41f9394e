#pragma once

#include "EqBandDesign.h"
#include "FilterStage.h"
#include "KernelBuilder.h"

#include <algorithm>
#include <complex>
#include <mutex>
#include <vector>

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

    /** Re-dimensions everything that depends on the rate, for numChannels paths: FIR length,
        transform size and centre, the history and alignment lines, both kernels reset to a unit
        impulse at the centre, the window. Also creates the shared transform tables. */
    void prepareSizes (double sampleRate, int numChannels);

    /** Clears the audio state: delay lines, biquad states; restarts both kernel builds. */
    void clearState() noexcept;

    /** Designs one band of one path (flat while bypassed) from its 0..1 gain value, writes its
        five coefficients (b0, b1, a1, b2, a2) to coefficientTargets and refreshes the path's
        target spectrum. Takes the path's spectrum lock and waits for it. */
    void designBand (int path, int band, bool bypass, float value, double* coefficientTargets) noexcept;

    /** One tap per path of the pending kernels; swaps a completed kernel in. Never waits. */
    void advanceKernels() noexcept { kernels.advance(); }

    /** n samples of both paths (in[p] and out[p] hold path p's), as n rounds of advanceKernels,
        stepSettings() and process would give them; stepSettings moves the settings (current)
        on by one sample. The kernel steps
        go in runs that swap no kernel in before their last step, so a kernel that goes live
        still does so at its own sample. */
    template <typename StepSettings>
    void processSteps (int n, const double* const in[2], double* const out[2], const double* current,
                       const double* target, StepSettings&& stepSettings) noexcept
    {
        for (int i = 0; i < n;)
        {
            // The steps before a swap change nothing the filter stage reads, so they may all
            // come first; the swapping step itself comes right before its sample.
            const int quiet = std::min (n - i, kernels.stepsBeforeSwap());
            const int run = quiet > 0 ? quiet : 1;
            kernels.advance (run);
            refreshViews();
            for (const int end = i + run; i < end; ++i)
            {
                stepSettings();
                const double x[2] { in[0][i], in[1][i] };
                double y[2];
                stage.process (x, y, current, target, views);
                out[0][i] = y[0];
                out[1][i] = y[1];
            }
        }
    }

    /** Filters the two path samples. current and target are the smoothed values' arrays. */
    void process (const double in[2], double out[2], const double* current, const double* target) noexcept;

    /** True while neither path's kernel is being rebuilt. A build starts only from a design,
        so it stays true until the next one. */
    bool areKernelsSettled() const noexcept { return ! kernels.isRebuildPending (0) && ! kernels.isRebuildPending (1); }

    /** n samples of both paths (in[p] and out[p] hold path p's), as n pairs of advanceKernels
        and process would give them; only while the kernels are settled and the settings it
        reads (FIR share, band coefficients, path gains) stay the same for all n. */
    void processRun (int n, const double* const in[2], double* const out[2], const double* current,
                     const double* target) noexcept;

    /** The lock that guards a path's target spectrum and kernel build (lock, try_lock, unlock). */
    SpectrumLock& getSpectrumLock (int path) noexcept { return kernels.spectrumLock (path); }

    int getFirLength() const noexcept { return firLength; }
    int getFirCentre() const noexcept { return firCentre; }
    int getTransformSize() const noexcept { return transformSize; }

    // Views for checks of the kernels and the stage; not used by the processing.

    /** The kernel the convolution of a path uses, taps 0..firLength-1. */
    const double* getActiveKernel (int path) const noexcept { return kernels.activeKernel (path); }

    /** Makes the given taps the path's active kernel at once (the build goes on as it was). */
    void placeActiveKernel (int path, const double* taps, int numTaps) noexcept { kernels.placeActiveKernel (path, taps, numTaps); }

    /** The window of the kernel build, taps 0..firLength-1. */
    const double* getKernelWindow() const noexcept { return kernels.window(); }

    /** A path's target spectrum, transformSize bins. Same thread as the designs only. */
    const std::vector<std::complex<double>>& getTargetSpectrum (int path) const noexcept { return kernels.targetSpectrum (path); }

    bool isKernelRebuildPending (int path) const noexcept { return kernels.isRebuildPending (path); }
    int getKernelBuildPosition (int path) const noexcept { return kernels.buildPosition (path); }

    /** The history sample pushed k samples before the newest of a path. */
    double getHistorySample (int path, int k) const noexcept { return stage.history (path, k); }

private:
    double sampleRate = 0.0;
    int numPaths = 0;
    int firLength = KernelBuilder::maxTaps;
    int firCentre = 0;
    int transformSize = KernelTransform::largestSize;

    KernelBuilder kernels;
    FilterStage stage;
    FirKernelView views[2] {};   ///< what the stage reads of the active kernels, per generation

    void refreshViews() noexcept
    {
        // Every change of an active kernel (and of where its spectra live) counts a new
        // generation, so the views are looked up again only then.
        for (int p = 0; p < 2; ++p)
            if (views[p].generation != kernels.kernelGeneration (p) || views[p].reversedHead == nullptr)
                views[p] = { kernels.reversedActiveHead (p), kernels.activePartitionsRe (p),
                             kernels.activePartitionsIm (p), kernels.kernelGeneration (p) };
    }

    Equaliser (const Equaliser&) = delete;
    Equaliser& operator= (const Equaliser&) = delete;
};
} // namespace SLV
