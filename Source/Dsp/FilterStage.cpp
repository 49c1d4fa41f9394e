#include "FilterStage.h"

#include "SmoothedValues.h"

#include <algorithm>

namespace SLV
{
namespace
{
// The two inner loops of the FIR, written once and compiled twice on x86-64 with GCC or Clang
// outside Windows: for the baseline processor and for one with AVX2 and FMA, chosen when the
// stage is prepared. (A plain run-time choice rather than the linker's resolver functions,
// which run before sanitizer run-times are ready.) Elsewhere the baseline loops serve.
#if defined(__GNUC__) || defined(__clang__)
  #define SLV_ALWAYS_INLINE inline __attribute__ ((always_inline))
#else
  #define SLV_ALWAYS_INLINE inline
#endif

SLV_ALWAYS_INLINE double dotProductBody (const double* r, const double* x, int n) noexcept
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

/** acc += x h over n complex bins held as separate real and imaginary arrays. */
SLV_ALWAYS_INLINE void multiplyAccumulateBody (double* accRe, double* accIm, const double* xr, const double* xi,
                                               const double* hr, const double* hi, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        accRe[k] += xr[k] * hr[k] - xi[k] * hi[k];
        accIm[k] += xr[k] * hi[k] + xi[k] * hr[k];
    }
}

double dotProductBaseline (const double* r, const double* x, int n) noexcept { return dotProductBody (r, x, n); }

void multiplyAccumulateBaseline (double* accRe, double* accIm, const double* xr, const double* xi, const double* hr,
                                 const double* hi, int n) noexcept
{
    multiplyAccumulateBody (accRe, accIm, xr, xi, hr, hi, n);
}

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && ! defined(_WIN32)
__attribute__ ((target ("avx2,fma"))) double dotProductWide (const double* r, const double* x, int n) noexcept
{
    return dotProductBody (r, x, n);
}

__attribute__ ((target ("avx2,fma"))) void multiplyAccumulateWide (double* accRe, double* accIm, const double* xr,
                                                                   const double* xi, const double* hr,
                                                                   const double* hi, int n) noexcept
{
    multiplyAccumulateBody (accRe, accIm, xr, xi, hr, hi, n);
}

bool hasWideVectors() noexcept
{
    static const bool wide = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return wide;
}
#else
constexpr auto dotProductWide = dotProductBaseline;
constexpr auto multiplyAccumulateWide = multiplyAccumulateBaseline;
bool hasWideVectors() noexcept { return false; }
#endif
} // namespace

void FilterStage::prepare (int newFirLength, int newNumPaths)
{
    firLength = newFirLength;
    firCentre = (firLength - 1) / 2;
    numPaths = std::clamp (newNumPaths, 0, 2);
    firHistory.recreate (numPaths, firLength);
    firAlignDelay.recreate (numPaths, stageDelay - firCentre);

    const bool wide = hasWideVectors();
    dotProduct = wide ? dotProductWide : dotProductBaseline;
    multiplyAccumulate = wide ? multiplyAccumulateWide : multiplyAccumulateBaseline;

    B = PartitionTransform::partitionSizeFor (firLength);
    transform.setPartitionSize (B);
    numBins = B + 1;
    numTailPartitions = std::max (0, PartitionTransform::numPartitions (firLength, B) - 1);
    for (int c = 0; c < 2; ++c)
    {
        historyRe[c].assign ((size_t) (std::max (1, numTailPartitions) * numBins), 0.0);
        historyIm[c].assign ((size_t) (std::max (1, numTailPartitions) * numBins), 0.0);
        tail[c].assign ((size_t) B, 0.0);
    }
    sumRe.assign ((size_t) numBins, 0.0);
    sumIm.assign ((size_t) numBins, 0.0);
    clear();
}

void FilterStage::clear() noexcept
{
    firHistory.clear();
    firAlignDelay.clear();
    for (auto& path : biquadState)
        for (auto& band : path)
            band[0] = band[1] = 0.0;

    for (int c = 0; c < 2; ++c)
    {
        std::fill (historyRe[c].begin(), historyRe[c].end(), 0.0);
        std::fill (historyIm[c].begin(), historyIm[c].end(), 0.0);
        std::fill (tail[c].begin(), tail[c].end(), 0.0);
    }
    phase = 0;
    newestSpectrum = 0;
    tailValid = false;
}

double FilterStage::convolve (const double* r, const double* x, int n) noexcept
{
    return dotProductBaseline (r, x, n);
}

void FilterStage::takeHistorySpectra() noexcept
{
    // The last 2B history samples, up to the one before the sample about to be pushed.
    if (numTailPartitions == 0)
        return;
    newestSpectrum = newestSpectrum + 1 == numTailPartitions ? 0 : newestSpectrum + 1;
    const auto offset = (size_t) (newestSpectrum * numBins);
    for (int c = 0; c < numPaths; ++c)
        transform.forward (firHistory.newest (c) - (2 * B - 1), historyRe[c].data() + offset, historyIm[c].data() + offset);
}

void FilterStage::computeTails (const FirKernelView kernels[2]) noexcept
{
    // Tail of block j: sum over partitions q >= 1 of the history spectrum of block j - q times
    // the kernel's partition q, transformed back; the last B samples are the block's tail.
    for (int c = 0; c < numPaths; ++c)
    {
        double* accRe = sumRe.data();
        double* accIm = sumIm.data();
        std::fill (accRe, accRe + numBins, 0.0);
        std::fill (accIm, accIm + numBins, 0.0);

        int slot = newestSpectrum;
        for (int q = 1; q <= numTailPartitions; ++q)
        {
            const double* xr = historyRe[c].data() + slot * numBins;
            const double* xi = historyIm[c].data() + slot * numBins;
            const double* hr = kernels[c].partitionsRe + q * numBins;
            const double* hi = kernels[c].partitionsIm + q * numBins;
            multiplyAccumulate (accRe, accIm, xr, xi, hr, hi, numBins);
            slot = slot == 0 ? numTailPartitions - 1 : slot - 1;
        }
        tailGeneration[c] = kernels[c].generation;
        transform.inverseTail (accRe, accIm, tail[c].data());
    }
    tailValid = true;
}

void FilterStage::process (const double in[2], double out[2], const double* current, const double* target,
                           const FirKernelView kernels[2]) noexcept
{
    double aligned[2] {};
    for (int c = 0; c < numPaths; ++c)
        aligned[c] = firAlignDelay.push (c, in[c]);

    if (phase == 0)
    {
        takeHistorySpectra();
        tailValid = false;
    }

    // Past a negligible FIR share the convolution is skipped; the history keeps running so the
    // FIR can come back without a warm-up.
    const double amount = current[firAmount];
    const bool runFir = target[firAmount] == 1.0 || amount > 0.000001;

    for (int c = 0; c < numPaths; ++c)
        firHistory.push (c, aligned[c]);

    double fir[2] { aligned[0], aligned[1] };
    if (runFir)
    {
        // A kernel that went live in this sample needs the block's tail again.
        bool stale = ! tailValid;
        for (int c = 0; c < numPaths; ++c)
            stale = stale || tailGeneration[c] != kernels[c].generation;
        if (stale)
            computeTails (kernels);

        const int head = std::min (B, firLength);
        for (int c = 0; c < numPaths; ++c)
            fir[c] = dotProduct (kernels[c].reversedHead, firHistory.newest (c) - (head - 1), head)
                     + tail[c][(size_t) phase];
    }
    phase = phase + 1 == B ? 0 : phase + 1;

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
