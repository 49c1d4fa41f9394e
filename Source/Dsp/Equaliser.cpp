#include "Equaliser.h"

#include "SmoothedValues.h"

namespace SLV
{
// Placeholder stage: every band is flat and the stage is a plain 1537-sample delay
// scaled by the path gains, until the real band design and kernels land.
Equaliser::Equaliser() = default;
Equaliser::~Equaliser() = default;

void Equaliser::prepareSizes (double fs, int numChannels)
{
    sampleRate = fs;
    numPaths = numChannels < 2 ? numChannels : 2;
    firLength = fs > 100000.0 ? 3073 : (fs > 50000.0 ? 1537 : 769);
    transformSize = fs > 100000.0 ? 4096 : (fs > 50000.0 ? 2048 : 1024);
    firCentre = (firLength - 1) / 2;
    firHistory.recreate (numPaths, firLength);
    firAlignDelay.recreate (numPaths, 1537 - firCentre);
}

void Equaliser::clearState() noexcept
{
    firHistory.clear();
    firAlignDelay.clear();
}

void Equaliser::designBand (int, int, bool, float, double* coefficientTargets) noexcept
{
    const double flat[5] { 1.0, 0.0, 0.0, 0.0, 0.0 };
    for (int j = 0; j < 5; ++j)
        coefficientTargets[j] = flat[j];
}

void Equaliser::advanceKernels() noexcept {}

void Equaliser::process (const double in[2], double out[2], const double* current, const double*) noexcept
{
    for (int c = 0; c < numPaths; ++c)
    {
        firHistory.push (c, firAlignDelay.push (c, in[c]));
        const double delayed = *(firHistory.newest (c) - firCentre);
        out[c] = delayed * current[c == 0 ? pathGain0 : pathGain1];
    }
}
} // namespace SLV
