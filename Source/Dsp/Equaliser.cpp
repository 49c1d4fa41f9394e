/*
 * Connects the band designs to the kernels and the filter stage. A design goes two ways: its
 * coefficients to the caller's targets, and the same section into the path's kernel build. Before
 * filtering, the views of the active kernels are refreshed, so the stage never reads a kernel that
 * has been replaced. prepareSizes has to come first, as it sets the rate and sizes used by the
 * rest.
 */
#include "Equaliser.h"

#include <cassert>

namespace SLV
{
Equaliser::Equaliser() = default;
Equaliser::~Equaliser() = default;

void Equaliser::prepareSizes (double fs, int numChannels)
{
    sampleRate = fs;
    numPaths = numChannels < 2 ? (numChannels > 0 ? numChannels : 0) : 2;
    // Lengths are odd so that the centre is a whole tap: 48 kHz gives 769 taps, centre 384,
    // transform 1024.
    firLength = fs > 100000.0 ? 3073 : (fs > 50000.0 ? 1537 : 769);
    transformSize = fs > 100000.0 ? 4096 : (fs > 50000.0 ? 2048 : 1024);
    firCentre = (firLength - 1) / 2;

    kernels.setSizes (firLength, transformSize);
    stage.prepare (firLength, numPaths);
}

void Equaliser::clearState() noexcept
{
    stage.clear();
    kernels.restartBuilds();
}

void Equaliser::designBand (int path, int band, bool bypass, float value, double* coefficientTargets) noexcept
{
    // An index out of range leaves both the targets and the kernel build untouched.
    if (path < 0 || path >= KernelBuilder::numPaths || band < 0 || band >= EqBandDesign::numBands)
        return;

    const auto coefficients = EqBandDesign::design (band, bypass, value, sampleRate);
    for (int j = 0; j < 5; ++j)
        coefficientTargets[j] = coefficients.c[j];

    kernels.setBand (path, band, coefficients);
}

void Equaliser::process (const double in[2], double out[2], const double* current, const double* target) noexcept
{
    refreshViews();
    stage.process (in, out, current, target, views);
}

void Equaliser::processRun (int n, const double* const in[2], double* const out[2], const double* current,
                            const double* target) noexcept
{
    // With no build running, the kernel steps would do nothing and no kernel changes.
    assert (areKernelsSettled());
    refreshViews();
    stage.processRun (n, in, out, current, target, views);
}
} // namespace SLV
