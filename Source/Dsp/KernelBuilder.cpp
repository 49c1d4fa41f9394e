#include "KernelBuilder.h"

#include <algorithm>
#include <cmath>

namespace SLV
{
KernelBuilder::KernelBuilder()
{
    KernelTransform::createTables();

    // Everything is sized for the largest transform once, so later prepares only re-fill.
    for (auto& p : paths)
    {
        p.spectrum.reserve ((size_t) KernelTransform::largestSize);
        p.spectrum.assign ((size_t) KernelTransform::largestSize, {});
        p.designed.assign ((size_t) maxTaps, 0.0);
        for (auto& m : p.bandMagnitude)
            m.assign ((size_t) KernelTransform::largestSize / 2 + 1, 1.0);
        p.pending.assign ((size_t) maxTaps, 0.0);
        p.active.assign ((size_t) maxTaps, 0.0);
        p.activeHeadReversed.assign ((size_t) PartitionTransform::maxPartitionSize, 0.0);
        const auto spectra = (size_t) (PartitionTransform::numPartitions (maxTaps, PartitionTransform::maxPartitionSize)
                                       * (PartitionTransform::maxPartitionSize + 1));
        const auto mostSpectra = std::max (spectra, (size_t) (PartitionTransform::numPartitions (maxTaps, 64) * 65));
        for (auto* v : { &p.pendingPartRe, &p.pendingPartIm, &p.activePartRe, &p.activePartIm })
            v->assign (mostSpectra, 0.0);
        for (auto* v : { &p.previousPartRe, &p.previousPartIm })
            v->assign ((size_t) PartitionTransform::maxPartitionSize + 1, 0.0);
    }
    partitionFrame.assign ((size_t) (2 * PartitionTransform::maxPartitionSize), 0.0);
    for (auto* v : { &partitionRe, &partitionIm, &previousRe, &previousIm })
        v->assign ((size_t) PartitionTransform::maxPartitionSize + 1, 0.0);

    kernelWindow.assign ((size_t) maxTaps, 0.0);
    scratch.assign ((size_t) KernelTransform::largestSize / 2, {});
}

void KernelBuilder::setSizes (int firLength, int newTransformSize)
{
    KernelTransform::createTables();

    kernelTapCount = std::clamp (firLength, 1, maxTaps);
    transformSize = newTransformSize;
    centre = (kernelTapCount - 1) / 2;
    partitions.setPartitionSize (PartitionTransform::partitionSizeFor (kernelTapCount));
    partitionCount = PartitionTransform::numPartitions (kernelTapCount, partitions.partitionSize());

    for (auto& p : paths)
    {
        p.spectrum.resize ((size_t) transformSize);
        for (auto& valid : p.bandMagnitudeValid)
            valid = false;
        p.designStale = true;
        p.changedDuringBuild = false;
        p.buildPosition = 0;
        resetKernels (p);
    }

    computeWindow (kernelTapCount, kernelWindow.data());
}

void KernelBuilder::resetKernels (Path& p) noexcept
{
    // Until the first build completes the kernel is a pure delay of the centre tap.
    std::fill (p.pending.begin(), p.pending.end(), 0.0);
    std::fill (p.active.begin(), p.active.end(), 0.0);
    p.pending[(size_t) centre] = 1.0;
    p.active[(size_t) centre] = 1.0;
    makeActive (p, p.active.data(), kernelTapCount);
    transformAllActivePartitions (p);
}

void KernelBuilder::restartBuilds() noexcept
{
    for (auto& p : paths)
    {
        p.rebuildPending = true;
        p.buildPosition = 0;
        p.changedDuringBuild = false;
    }
}

void KernelBuilder::makeActive (Path& p, const double* taps, int numTaps) noexcept
{
    if (taps != p.active.data())
        std::copy (taps, taps + numTaps, p.active.begin());
    const int head = std::min (partitions.partitionSize(), kernelTapCount);
    for (int i = 0; i < head; ++i)
        p.activeHeadReversed[(size_t) i] = p.active[(size_t) (head - 1 - i)];
    ++p.generation;
}

void KernelBuilder::transformPartition (const double* taps, int partition, double* re, double* im) noexcept
{
    const int B = partitions.partitionSize();
    const int first = partition * B;
    for (int i = 0; i < B; ++i)
        partitionFrame[(size_t) i] = first + i < kernelTapCount ? taps[first + i] : 0.0;
    for (int i = B; i < 2 * B; ++i)
        partitionFrame[(size_t) i] = 0.0;
    partitions.forward (partitionFrame.data(), re, im);
}

void KernelBuilder::completePartition (const double* taps, int q, double* previousRe, double* previousIm,
                                      double* spectraRe, double* spectraIm) noexcept
{
    // H_q into the scratch, then G_q = H_(q-1) + (-1)^k H_q; after the last partition also
    // G_count = H_(count-1). H_q waits in previous for the next partition.
    const int bins = partitions.numBins();
    transformPartition (taps, q, partitionRe.data(), partitionIm.data());
    if (q >= 1)
    {
        double* gr = spectraRe + (size_t) ((q - 1) * bins);
        double* gi = spectraIm + (size_t) ((q - 1) * bins);
        for (int k = 0; k < bins; ++k)
        {
            const double sign = (k & 1) == 0 ? 1.0 : -1.0;
            gr[k] = previousRe[k] + sign * partitionRe[(size_t) k];
            gi[k] = previousIm[k] + sign * partitionIm[(size_t) k];
        }
    }
    if (q + 1 == partitionCount)
    {
        std::copy_n (partitionRe.begin(), bins, spectraRe + (size_t) (q * bins));
        std::copy_n (partitionIm.begin(), bins, spectraIm + (size_t) (q * bins));
    }
    else
    {
        std::copy_n (partitionRe.begin(), bins, previousRe);
        std::copy_n (partitionIm.begin(), bins, previousIm);
    }
}

void KernelBuilder::transformAllActivePartitions (Path& p) noexcept
{
    for (int q = 0; q < partitionCount; ++q)
        completePartition (p.active.data(), q, previousRe.data(), previousIm.data(), p.activePartRe.data(),
                           p.activePartIm.data());
}

void KernelBuilder::placeActiveKernel (int path, const double* taps, int numTaps) noexcept
{
    auto& p = paths[path];
    const int n = std::clamp (numTaps, 0, kernelTapCount);
    std::fill (p.active.begin(), p.active.end(), 0.0);
    std::copy (taps, taps + n, p.active.begin());
    makeActive (p, p.active.data(), kernelTapCount);
    transformAllActivePartitions (p);
}

void KernelBuilder::setBand (int path, int band, const BandCoefficients& coefficients) noexcept
{
    auto& p = paths[path];
    const std::lock_guard<std::mutex> hold (p.lock);

    p.bands[band] = coefficients;
    p.bandMagnitudeValid[band] = false;
    rewriteSpectrum (p);

    if (p.rebuildPending && p.buildPosition > 0)
        p.changedDuringBuild = true;
    p.rebuildPending = true;
    p.designStale = true;
}

void KernelBuilder::updateBandMagnitude (Path& p, int band) noexcept
{
    const int N = (int) p.spectrum.size();
    const auto* W = KernelTransform::factors (N);
    const auto& c = p.bands[band];
    auto& mag = p.bandMagnitude[band];
    const int half = N / 2;
    const int mask = N - 1;

    for (int k = 0; k <= half; ++k)
    {
        // W holds 2 e^(j theta); the magnitude needs cos and sin of omega and 2 omega.
        const auto w1 = W[k] * 0.5;
        const auto w2 = W[(2 * k) & mask] * 0.5;
        const double nr = c.b0() + c.b1() * w1.real() + c.b2() * w2.real();
        const double ni = c.b1() * w1.imag() + c.b2() * w2.imag();
        const double dr = 1.0 + c.a1() * w1.real() + c.a2() * w2.real();
        const double di = c.a1() * w1.imag() + c.a2() * w2.imag();
        mag[(size_t) k] = std::sqrt ((nr * nr + ni * ni) / (dr * dr + di * di));
    }
    p.bandMagnitudeValid[band] = true;
}

void KernelBuilder::rewriteSpectrum (Path& p) noexcept
{
    const int N = (int) p.spectrum.size();
    const auto* W = KernelTransform::factors (N);
    if (W == nullptr)
        return;

    for (int b = 0; b < EqBandDesign::numBands; ++b)
        if (! p.bandMagnitudeValid[b])
            updateBandMagnitude (p, b);

    // Bin k = |P(w_k)| e^(+j w_k centre). Real coefficients make bin N - k the conjugate of bin
    // k, so only bins 0..N/2 are evaluated.
    const int half = N / 2;
    const uint32_t mask = (uint32_t) N - 1u;
    uint32_t phaseIndex = 0;
    for (int k = 0; k <= half; ++k)
    {
        double m = 1.0;
        for (int b = 0; b < EqBandDesign::numBands; ++b)
            m *= p.bandMagnitude[b][(size_t) k];
        const auto bin = W[phaseIndex & mask] * (0.5 * m);
        p.spectrum[(size_t) k] = bin;
        if (k > 0 && k < half)
            p.spectrum[(size_t) (N - k)] = std::conj (bin);
        phaseIndex += (uint32_t) centre;
    }
}

void KernelBuilder::advance() noexcept
{
    for (auto& p : paths)
    {
        // An idle path has nothing to do, whether or not its lock could be had; a design that
        // is setting the flag on another thread at this moment holds the lock anyway.
        if (! p.rebuildPending.load (std::memory_order_relaxed))
            continue;
        if (! p.lock.try_lock())
            continue;

        if (p.rebuildPending && kernelTapCount > 0)
        {
            if (p.designStale)
            {
                KernelTransform::halfSpectrumToKernel (p.spectrum.data(), (int) p.spectrum.size(),
                                                       p.designed.data(), kernelTapCount, scratch.data());
                p.designStale = false;
            }

            const int m = p.buildPosition;
            p.pending[(size_t) m] = kernelWindow[(size_t) m] * p.designed[(size_t) m];
            p.buildPosition = std::min (m + 1, kernelTapCount);

            const int B = partitions.partitionSize();
            if ((m + 1) % B == 0 || m + 1 >= kernelTapCount)
                completePartition (p.pending.data(), m / B, p.previousPartRe.data(), p.previousPartIm.data(),
                                   p.pendingPartRe.data(), p.pendingPartIm.data());

            if (m + 1 >= kernelTapCount)
            {
                p.rebuildPending = false;
                p.buildPosition = 0;
                makeActive (p, p.pending.data(), kernelTapCount);
                std::swap (p.pendingPartRe, p.activePartRe);
                std::swap (p.pendingPartIm, p.activePartIm);

                if (p.changedDuringBuild)
                {
                    p.changedDuringBuild = false;
                    p.rebuildPending = true;
                }
            }
        }

        p.lock.unlock();
    }
}

void KernelBuilder::computeWindow (int L, double* w)
{
    constexpr double pi = 3.141592653589793;
    constexpr double twoPi = 6.283185307179586;
    const double c = 0.5 * (L - 1);
    const double x0 = std::cosh (8.982453499564576 / (L - 1));
    constexpr double s = 0.0005023772863019159;

    if (L < 2)
    {
        for (int i = 0; i < L; ++i)
            w[i] = 1.0;
        return;
    }

    // The Chebyshev weights do not depend on the tap.
    std::vector<double> T;
    for (int k = 1; k <= c; ++k)
    {
        const double z = x0 * std::cos (pi * k / L);
        T.push_back (std::abs (z) <= 1.0 ? std::cos ((L - 1) * std::acos (z))
                                         : std::cosh ((L - 1) * std::log (z + std::sqrt (z * z - 1.0))));
    }

    double den = 0.0;
    for (double t : T)
        den += t;

    // (i - c) only changes sign between tap i and its mirror, so the window is computed for the
    // first half and mirrored; the mirrored values are identical, not just close.
    for (int i = 0; i <= (L - 1) / 2; ++i)
    {
        double num = 0.0;
        for (int k = 1; k <= (int) T.size(); ++k)
            num += T[(size_t) k - 1] * std::cos (k * ((i - c) * twoPi) / L);
        w[i] = (num * s + 1.0) / (den * s + 1.0);
        w[L - 1 - i] = w[i];
    }
}
} // namespace SLV
