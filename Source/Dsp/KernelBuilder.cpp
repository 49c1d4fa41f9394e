#include "KernelBuilder.h"

#include "Variants.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <mutex>


namespace SLV
{
namespace
{
/** |H(e^(j w_k))|^2 of one section for the bins 0..bins-1: plain vertical arithmetic over split
    tables, so that it runs as vector code, divisions included. */
template <Variant v>
SLV_ALWAYS_INLINE void bandMagnitudeBody (const BandCoefficients& c, const KernelTransform::BinAngles& a, int bins,
                                          double* SLV_RESTRICT mag) noexcept
{
    const double b0 = c.b0(), b1 = c.b1(), b2 = c.b2(), a1 = c.a1(), a2 = c.a2();
    const double* SLV_RESTRICT c1 = a.cos1;
    const double* SLV_RESTRICT s1 = a.sin1;
    const double* SLV_RESTRICT c2 = a.cos2;
    const double* SLV_RESTRICT s2 = a.sin2;
    for (int k = 0; k < bins; ++k)
    {
        const double nr = multiplyAdd<v> (b2, c2[k], multiplyAdd<v> (b1, c1[k], b0));
        const double ni = multiplyAdd<v> (b1, s1[k], b2 * s2[k]);
        const double dr = multiplyAdd<v> (a2, c2[k], multiplyAdd<v> (a1, c1[k], 1.0));
        const double di = multiplyAdd<v> (a1, s1[k], a2 * s2[k]);
        mag[k] = multiplyAdd<v> (nr, nr, ni * ni) / multiplyAdd<v> (dr, dr, di * di);
    }
}

/** The product of the squared magnitudes of the bands before `band`, for bins 0..bins-1, in
    band order (band >= 2; the one band before band 1 is its own product). */
SLV_ALWAYS_INLINE void prefixMagnitudeBody (const double* const* bandMagnitudes, int band, int bins,
                                            double* SLV_RESTRICT out) noexcept
{
    const double* SLV_RESTRICT m0 = bandMagnitudes[0];
    const double* SLV_RESTRICT m1 = bandMagnitudes[1];
    for (int k = 0; k < bins; ++k)
        out[k] = m0[k] * m1[k];
    for (int b = 2; b < band; ++b)
    {
        const double* SLV_RESTRICT m = bandMagnitudes[b];
        for (int k = 0; k < bins; ++k)
            out[k] *= m[k];
    }
}

/** Band `band`'s |H|^2 into mag, then |P|^2 into path: the product of the five bands in band
    order, (((m0 m1) m2) m3) m4, with the bands before this one taken from their product
    prefix. The same operations in the same order as a full product, so the target does not
    depend on which band moved last. */
template <int band, Variant v>
SLV_ALWAYS_INLINE void designedMagnitudeBody (const BandCoefficients& c, const KernelTransform::BinAngles& a,
                                              const double* SLV_RESTRICT prefix, const double* const* bandMagnitudes,
                                              int bins, double* SLV_RESTRICT mag, double* SLV_RESTRICT path) noexcept
{
    bandMagnitudeBody<v> (c, a, bins, mag);
    constexpr int last = EqBandDesign::numBands - 1;
    const double* SLV_RESTRICT s1 = bandMagnitudes[std::min (band + 1, last)];
    const double* SLV_RESTRICT s2 = bandMagnitudes[std::min (band + 2, last)];
    const double* SLV_RESTRICT s3 = bandMagnitudes[std::min (band + 3, last)];
    const double* SLV_RESTRICT s4 = bandMagnitudes[std::min (band + 4, last)];
    for (int k = 0; k < bins; ++k)
    {
        double x = band == 0 ? mag[k] : prefix[k] * mag[k];
        if (band + 1 <= last)
            x = x * s1[k];
        if (band + 2 <= last)
            x = x * s2[k];
        if (band + 3 <= last)
            x = x * s3[k];
        if (band + 4 <= last)
            x = x * s4[k];
        path[k] = x;
    }
}

template <int band, Variant v>
SLV_ALWAYS_INLINE void designedMagnitudeOf (const BandCoefficients& c, const KernelTransform::BinAngles& a,
                                            const double* prefix, const double* const* bandMagnitudes, int bins,
                                            double* mag, double* path) noexcept
{
    designedMagnitudeBody<band, v> (c, a, prefix, bandMagnitudes, bins, mag, path);
    // The library is built without errno for mathematical functions, so these roots vectorise.
    for (int k = 0; k < bins; ++k)
        path[k] = std::sqrt (path[k]);
}

static_assert (EqBandDesign::numBands == 5, "one product body per band");

template <Variant v>
SLV_ALWAYS_INLINE void designedMagnitude (int band, const BandCoefficients& c, const KernelTransform::BinAngles& a,
                                          const double* prefix, const double* const* bandMagnitudes, int bins,
                                          double* mag, double* path) noexcept
{
    switch (band)
    {
        case 0: designedMagnitudeOf<0, v> (c, a, prefix, bandMagnitudes, bins, mag, path); break;
        case 1: designedMagnitudeOf<1, v> (c, a, prefix, bandMagnitudes, bins, mag, path); break;
        case 2: designedMagnitudeOf<2, v> (c, a, prefix, bandMagnitudes, bins, mag, path); break;
        case 3: designedMagnitudeOf<3, v> (c, a, prefix, bandMagnitudes, bins, mag, path); break;
        default: designedMagnitudeOf<4, v> (c, a, prefix, bandMagnitudes, bins, mag, path); break;
    }
}
} // namespace

KernelBuilder::KernelBuilder()
{
    for (int i = 0; i < numPaths; ++i)
    {
        paths[i].lock.word = &lockBits;
        paths[i].lock.bit = 1u << i;
    }

    KernelTransform::createTables();

    // Everything is sized for the largest transform once, so later prepares only re-fill.
    for (auto& p : paths)
    {
        p.magnitude.assign ((size_t) KernelTransform::largestSize / 2 + 1, 1.0);
        p.shownSpectrum.reserve ((size_t) KernelTransform::largestSize);
        p.designed.assign ((size_t) maxTaps, 0.0);
        for (auto& m : p.bandMagnitude)
            m.assign ((size_t) KernelTransform::largestSize / 2 + 1, 1.0);
        p.prefixMagnitude.assign ((size_t) KernelTransform::largestSize / 2 + 1, 1.0);
        p.pending.assign ((size_t) maxTaps, 0.0);
        p.active.assign ((size_t) maxTaps, 0.0);
        p.activeHeadReversed.assign ((size_t) PartitionTransform::maxPartitionSize + 1, 0.0);
        const auto mostSpectra = (size_t) PartitionedTail::Layout::mostSpectrumValues (maxTaps);
        for (auto* v : { &p.pendingPartRe, &p.pendingPartIm, &p.activePartRe, &p.activePartIm })
            v->assign (mostSpectra, 0.0);
        for (auto* v : { &p.previousPartRe, &p.previousPartIm })
            v->assign ((size_t) PartitionTransform::maxPartitionSize + 1, 0.0);
    }
    partitionFrame.assign ((size_t) (2 * PartitionTransform::maxPartitionSize), 0.0);
    for (auto* v : { &partitionRe, &partitionIm, &previousRe, &previousIm })
        v->assign ((size_t) PartitionTransform::maxPartitionSize + 1, 0.0);

    kernelWindow.assign ((size_t) maxTaps, 0.0);
    phaseRe.reserve ((size_t) KernelTransform::largestSize / 2 + 1);
    phaseIm.reserve ((size_t) KernelTransform::largestSize / 2 + 1);
    computePhase();
    scratch.assign ((size_t) KernelTransform::largestSize / 2, 0.0);
}

void KernelBuilder::setSizes (int firLength, int newTransformSize)
{
    KernelTransform::createTables();

    variant = VariantChoice::chosen();
    kernelTapCount = std::clamp (firLength, 1, maxTaps);
    transformSize = newTransformSize;
    centre = (kernelTapCount - 1) / 2;
    partitions.setPartitionSize (PartitionedTail::Layout::partitionSizeFor (kernelTapCount));
    partitionedTapCount = PartitionedTail::Layout::partitionedTaps (kernelTapCount, partitions.partitionSize());
    partitionCount = PartitionedTail::Layout::numPartitions (partitionedTapCount, partitions.partitionSize());

    computePhase();

    for (auto& p : paths)
    {
        // The target follows the bands already set, evaluated at the new bins.
        for (auto& valid : p.bandMagnitudeValid)
            valid = false;
        p.prefixBand = Path::noPrefix;
        rewriteMagnitude (p, 0);
        p.designStale = true;
        p.changedDuringBuild = false;
        p.buildPosition = 0;
        resetKernels (p);
    }

    computeWindow (kernelTapCount, kernelWindow.data());
}

void KernelBuilder::computePhase()
{
    // The linear phase of the centre, W[k centre mod N] for the bins 0..N/2; only the target
    // spectrum shown to checks uses it.
    phaseRe.clear();
    phaseIm.clear();
    if (const auto* W = KernelTransform::factors (transformSize))
        for (int k = 0; k <= transformSize / 2; ++k)
        {
            const auto w = W[(size_t) (((uint32_t) k * (uint32_t) centre) & (uint32_t) (transformSize - 1))];
            phaseRe.push_back (w.real());
            phaseIm.push_back (w.imag());
        }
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
    p.activeHeadReversed[(size_t) partitions.partitionSize()] = partitionedTapCount < kernelTapCount ? p.active[(size_t) (kernelTapCount - 1)] : 0.0;
    ++p.generation;
}

void KernelBuilder::transformPartition (const double* taps, int partition, double* re, double* im) noexcept
{
    assert (partition >= 0 && partition < partitionCount);
    const int B = partitions.partitionSize();
    const int first = partition * B;
    // A whole partition of taps goes to the transform where it lies.
    if (first + B <= partitionedTapCount)
    {
        partitions.forwardPadded (taps + first, re, im);
        return;
    }
    for (int i = 0; i < B; ++i)
        partitionFrame[(size_t) i] = first + i < partitionedTapCount ? taps[first + i] : 0.0;
    for (int i = B; i < 2 * B; ++i)
        partitionFrame[(size_t) i] = 0.0;
    partitions.forward (partitionFrame.data(), re, im);
}

void KernelBuilder::completePartition (const double* taps, int q, double* waitingRe, double* waitingIm,
                                      double* spectraRe, double* spectraIm) noexcept
{
    // H_q into the scratch, then G_q = H_(q-1) + (-1)^k H_q; after the last partition also
    // G_count = H_(count-1). H_q waits in waitingRe and waitingIm for the next partition.
    const int bins = partitions.numBins();
    transformPartition (taps, q, partitionRe.data(), partitionIm.data());
    if (q >= 1)
    {
        double* SLV_RESTRICT gr = spectraRe + (size_t) ((q - 1) * bins);
        double* SLV_RESTRICT gi = spectraIm + (size_t) ((q - 1) * bins);
        const double* SLV_RESTRICT hr = partitionRe.data();
        const double* SLV_RESTRICT hi = partitionIm.data();
        // (-1)^k H_q as a sum at the even bins and a difference at the odd ones: the same values.
        int k = 0;
        for (; k + 2 <= bins; k += 2)
        {
            gr[k] = waitingRe[k] + hr[k];
            gi[k] = waitingIm[k] + hi[k];
            gr[k + 1] = waitingRe[k + 1] - hr[k + 1];
            gi[k + 1] = waitingIm[k + 1] - hi[k + 1];
        }
        if (k < bins)
        {
            gr[k] = waitingRe[k] + hr[k];
            gi[k] = waitingIm[k] + hi[k];
        }
    }
    if (q + 1 == partitionCount)
    {
        std::copy_n (partitionRe.begin(), bins, spectraRe + (size_t) (q * bins));
        std::copy_n (partitionIm.begin(), bins, spectraIm + (size_t) (q * bins));
    }
    else
    {
        std::copy_n (partitionRe.begin(), bins, waitingRe);
        std::copy_n (partitionIm.begin(), bins, waitingIm);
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
    const std::lock_guard<SpectrumLock> hold (p.lock);

    p.bands[band] = coefficients;
    p.bandMagnitudeValid[band] = false;
    rewriteMagnitude (p, band);

    if (p.rebuildPending && p.buildPosition > 0)
        p.changedDuringBuild = true;
    p.rebuildPending = true;
    p.designStale = true;
}

void KernelBuilder::updateBandMagnitude (Path& p, int band) noexcept
{
    const auto angles = KernelTransform::binAngles (transformSize);
    if (angles.cos1 == nullptr)
        return;
    using BandMagnitude = Variants<bandMagnitudeBody<Variant::portable>, bandMagnitudeBody<Variant::wide>>;
    BandMagnitude::call (variant, p.bands[band], angles, transformSize / 2 + 1, p.bandMagnitude[band].data());
    p.bandMagnitudeValid[band] = true;
}

void KernelBuilder::rewriteMagnitude (Path& p, int band) noexcept
{
    const auto angles = KernelTransform::binAngles (transformSize);
    if (angles.cos1 == nullptr)
        return;

    // The bands before this one change only through their own designs, which take the prefix
    // over; so the prefix stays valid while this band moves alone.
    for (int b = 0; b < EqBandDesign::numBands; ++b)
        if (b != band && ! p.bandMagnitudeValid[b])
        {
            updateBandMagnitude (p, b);
            p.prefixBand = Path::noPrefix;
        }

    const int bins = transformSize / 2 + 1;
    const double* bands[EqBandDesign::numBands];
    for (int b = 0; b < EqBandDesign::numBands; ++b)
        bands[b] = p.bandMagnitude[b].data();

    if (band >= 2 && p.prefixBand != band)
        Variants<prefixMagnitudeBody>::call (variant, bands, band, bins, p.prefixMagnitude.data());
    p.prefixBand = band;
    const double* prefix = band == 1 ? bands[0] : p.prefixMagnitude.data();

    Variants<designedMagnitude<Variant::portable>, designedMagnitude<Variant::wide>>::call (
        variant, band, p.bands[band], angles, prefix, bands, bins, p.bandMagnitude[band].data(), p.magnitude.data());
    p.bandMagnitudeValid[band] = true;
}

const std::vector<std::complex<double>>& KernelBuilder::targetSpectrum (int path) const noexcept
{
    // Bin k = |P(w_k)| e^(+j w_k centre); real coefficients make bin N - k the conjugate of
    // bin k. The capacity was reserved for the largest size, so this allocates nothing.
    const auto& p = paths[path];
    auto& X = p.shownSpectrum;
    const int N = transformSize;
    const int half = N / 2;
    X.assign ((size_t) N, {});
    if ((int) phaseRe.size() != half + 1)
        return X;
    for (int k = 0; k <= half; ++k)
    {
        const double m = 0.5 * p.magnitude[(size_t) k];
        X[(size_t) k] = { phaseRe[(size_t) k] * m, phaseIm[(size_t) k] * m };
    }
    for (int k = 1; k < half; ++k)
        X[(size_t) (N - k)] = std::conj (X[(size_t) k]);
    return X;
}

int KernelBuilder::stepsBeforeSwap() const noexcept
{
    // A build swaps at the step that copies its last tap; an idle path never does.
    int steps = std::numeric_limits<int>::max();
    for (const auto& p : paths)
        if (p.rebuildPending.load (std::memory_order_relaxed))
            steps = std::min (steps, std::max (kernelTapCount - 1 - p.buildPosition, 0));
    return steps;
}

void KernelBuilder::advance (int steps) noexcept
{
    // An idle path has nothing to do, whether or not its lock could be had; a design that is
    // setting the flag on another thread at this moment holds the lock anyway. While no lock is
    // held anywhere (always, but for checks), one exchange takes both paths' locks, and as no
    // other thread can change the bits while all of them are this thread's, one store gives
    // them back.
    bool anyPending = false;
    for (auto& p : paths)
        anyPending = anyPending || p.rebuildPending.load (std::memory_order_relaxed);
    if (! anyPending || steps < 1)
        return;
    uint32_t none = 0;
    const bool holdsAll = lockBits.compare_exchange_strong (none, allLockBits, std::memory_order_acquire,
                                                            std::memory_order_relaxed);

    // B is a power of two: a mask finds a partition's last tap without a division. A last tap
    // that stands apart ends no partition.
    const int B = partitions.partitionSize();
    for (auto& p : paths)
    {
        if (! p.rebuildPending.load (std::memory_order_relaxed))
            continue;
        if (! holdsAll && ! p.lock.try_lock())
            continue;

        // The steps copy the taps a stretch at a time: up to the end of the partition the next
        // tap lies in, of the kernel or of the steps, whichever comes first.
        for (int left = steps; left > 0 && p.rebuildPending && kernelTapCount > 0;)
        {
            if (p.designStale)
            {
                KernelTransform::magnitudesToKernel (p.magnitude.data(), transformSize, centre, p.designed.data(),
                                                     kernelTapCount, scratch.data(), variant);
                p.designStale = false;
            }

            const int m = p.buildPosition;
            int end = std::min (m + left, kernelTapCount);
            if (m < partitionedTapCount)
                end = std::min (end, std::min ((m & ~(B - 1)) + B, partitionedTapCount));
            double* const SLV_RESTRICT pending = p.pending.data();
            const double* const SLV_RESTRICT window = kernelWindow.data();
            const double* const SLV_RESTRICT designed = p.designed.data();
            for (int tap = m; tap < end; ++tap)
                pending[tap] = window[tap] * designed[tap];
            p.buildPosition = end;
            left -= end - m;

            const int last = end - 1;
            if (last < partitionedTapCount && ((end & (B - 1)) == 0 || end == partitionedTapCount))
                completePartition (p.pending.data(), last / B, p.previousPartRe.data(), p.previousPartIm.data(),
                                   p.pendingPartRe.data(), p.pendingPartIm.data());

            if (end >= kernelTapCount)
            {
                p.rebuildPending = false;
                p.buildPosition = 0;
                // The completed kernel trades places with the live one instead of being copied
                // over it: the next build writes every tap before it reads any.
                std::swap (p.pending, p.active);
                makeActive (p, p.active.data(), kernelTapCount);
                std::swap (p.pendingPartRe, p.activePartRe);
                std::swap (p.pendingPartIm, p.activePartIm);

                if (p.changedDuringBuild)
                {
                    p.changedDuringBuild = false;
                    p.rebuildPending = true;
                }
            }
        }

        if (! holdsAll)
            p.lock.unlock();
    }

    if (holdsAll)
        lockBits.store (0, std::memory_order_release);
}

void KernelBuilder::computeWindow (int L, double* w)
{
    constexpr double pi = 3.141592653589793;
    constexpr double twoPi = 6.283185307179586;
    // A Dolph-Chebyshev window of 72 dB side-lobe attenuation: the ratio of main lobe to side
    // lobes is R = 10^(72/20), the Chebyshev argument spans acosh R over the L - 1 intervals,
    // and s = 2/R weighs the sum against the centre's 1.
    constexpr double sideLobeRatio = 3981.0717055349733;           // R
    constexpr double acoshSideLobeRatio = 8.982453499564576;       // acosh R
    constexpr double twiceInverseSideLobeRatio = 0.0005023772863019159; // 2 / R
    static_assert (twiceInverseSideLobeRatio * sideLobeRatio > 1.9999999 && twiceInverseSideLobeRatio * sideLobeRatio < 2.0000001);
    const double c = 0.5 * (L - 1);
    const double x0 = std::cosh (acoshSideLobeRatio / (L - 1));
    constexpr double s = twiceInverseSideLobeRatio;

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
