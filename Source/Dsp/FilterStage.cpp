#include "FilterStage.h"

#include "SmoothedValues.h"

#include <algorithm>

namespace SLV
{
void FilterStage::prepare (int newFirLength, int newNumPaths)
{
    firLength = newFirLength;
    firCentre = (firLength - 1) / 2;
    numPaths = std::clamp (newNumPaths, 0, 2);
    firHistory.recreate (numPaths, firLength);
    firAlignDelay.recreate (numPaths, stageDelay - firCentre);
    clear();
}

void FilterStage::clear() noexcept
{
    firHistory.clear();
    firAlignDelay.clear();
    for (auto& path : biquadState)
        for (auto& band : path)
            band[0] = band[1] = 0.0;
}

double FilterStage::convolve (const double* r, const double* x, int n) noexcept
{
    // Eight independent sums let the compiler keep the products in vector registers.
    double s[8] {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int j = 0; j < 8; ++j)
            s[j] += r[i + j] * x[i + j];
    for (; i < n; ++i)
        s[0] += r[i] * x[i];
    return ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
}

void FilterStage::process (const double in[2], double out[2], const double* current, const double* target,
                           const double* const reversedKernels[2]) noexcept
{
    double aligned[2] {};
    for (int c = 0; c < numPaths; ++c)
        aligned[c] = firAlignDelay.push (c, in[c]);

    // Past a negligible FIR share the convolution is skipped; the history keeps running so the
    // FIR can come back without a warm-up.
    const double amount = current[firAmount];
    const bool runFir = target[firAmount] == 1.0 || amount > 0.000001;

    double fir[2] {};
    for (int c = 0; c < numPaths; ++c)
    {
        firHistory.push (c, aligned[c]);
        fir[c] = runFir ? convolve (reversedKernels[c], firHistory.oldest (c), firLength) : aligned[c];
    }

    for (int c = 0; c < numPaths; ++c)
    {
        // The IIR reads the history at the kernel's centre, so both ways share one delay.
        double x = *(firHistory.newest (c) - firCentre);
        for (int b = 0; b < 5; ++b)
        {
            const double* k = current + eqCoefficientSlot (c, b, 0);
            double* s = biquadState[c][b];
            const double y = k[0] * x + s[0];
            s[0] = k[1] * x - k[2] * y + s[1];
            s[1] = k[3] * x - k[4] * y;
            x = y;
        }
        const double gain = current[c == 0 ? pathGain0 : pathGain1];
        out[c] = ((fir[c] - x) * amount + x) * gain;
    }
}
} // namespace SLV
