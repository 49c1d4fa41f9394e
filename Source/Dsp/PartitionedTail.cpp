#include "PartitionedTail.h"

#include "Variants.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

namespace SLV
{
namespace
{
/** sr + j si += (a + j b)(c + j d): the one form of a product in the sums of products, so that
    a sum gives the same result whichever pass computes it. */
template <Variant v, typename T>
SLV_ALWAYS_INLINE void accumulateProduct (T& sr, T& si, T a, T b, T c, T d) noexcept
{
    sr += multiplySubtract<v> (a, c, b * d);
    si += multiplyAdd<v> (a, d, b * c);
}

/** Bins from..to-1 of twoPartitionBody one at a time: the whole pass without vectors, and the bins a
    vector loop leaves over. Spectrum r of the line is slot newest - r, counted on from the last
    slot below slot 0. */
template <Variant v>
SLV_ALWAYS_INLINE void twoPartitionBins (double* accRe, double* accIm, double* aheadRe, double* aheadIm, const double* xr,
                                   const double* xi, int newest, const double* hr, const double* hi, int count, int n,
                                   int from, int to) noexcept
{
    const size_t stride = (size_t) n;
    for (int k = from; k < to; ++k)
    {
        double tr = 0.0, ti = 0.0, ar = 0.0, ai = 0.0;
        int slot = newest;
        for (int r = 0; r < count; ++r)
        {
            const size_t x = (size_t) slot * stride + (size_t) k, h = (size_t) r * stride + (size_t) k;
            if (r >= 1)
                accumulateProduct<v> (tr, ti, xr[x], xi[x], hr[h], hi[h]);
            if (r + 1 < count)
                accumulateProduct<v> (ar, ai, xr[x], xi[x], hr[h + stride], hi[h + stride]);
            slot = slot == 0 ? count - 1 : slot - 1;
        }
        const size_t x = (size_t) newest * stride + (size_t) k;
        accumulateProduct<v> (tr, ti, xr[x], xi[x], hr[k], hi[k]);
        accRe[k] = tr;
        accIm[k] = ti;
        aheadRe[k] = ar;
        aheadIm[k] = ai;
    }
}

#if SLV_HAS_QUADS
/** Bins k..k+4Q-1 of twoPartitionBody, summed over the whole line in registers (count >= 2). The ring
    of slots is walked as its two stretches of falling slots, and the first and last spectra,
    which take only one of the two products, stand outside the loops, so the loops carry no
    branch. Imaginary parts are addressed from the real parts' pointers. */
template <int Q, Variant v>
SLV_ALWAYS_INLINE void twoPartitionQuads (double* accRe, double* accIm, double* aheadRe, double* aheadIm, const double* xr,
                                    const double* xi, int newest, const double* hr, const double* hi, int count, int n,
                                    int k) noexcept
{
    const ptrdiff_t lineIm = xi - xr, kernelIm = hi - hr;
    const size_t stride = (size_t) n;
    const double* const x0 = xr + (size_t) newest * stride + (size_t) k;
    const double* h = hr + stride + (size_t) k; // at spectrum r, h_(r+1)
    constexpr auto vectors = (size_t) Q;
    Quad tr[vectors] {}, ti[vectors] {}, ar[vectors] {}, ai[vectors] {}, gr[vectors], gi[vectors];

    // r = 0: the next partition's product only; h_1 stays for spectrum 1's own product.
    for (int q = 0; q < Q; ++q)
    {
        gr[q] = loadQuad (h + 4 * q);
        gi[q] = loadQuad (h + kernelIm + 4 * q);
        accumulateProduct<v> (ar[q], ai[q], loadQuad (x0 + 4 * q), loadQuad (x0 + lineIm + 4 * q), gr[q], gi[q]);
    }
    const auto both = [&] (const double* x) SLV_LAMBDA_INLINE
    {
        h += stride;
        for (int q = 0; q < Q; ++q)
        {
            const Quad a = loadQuad (x + 4 * q), b = loadQuad (x + lineIm + 4 * q);
            accumulateProduct<v> (tr[q], ti[q], a, b, gr[q], gi[q]); // h_r, read as h_(r+1) one step before
            gr[q] = loadQuad (h + 4 * q);
            gi[q] = loadQuad (h + kernelIm + 4 * q);
            accumulateProduct<v> (ar[q], ai[q], a, b, gr[q], gi[q]);
        }
    };
    // r = 1..count-2: slots newest - 1 down to 0, then from the last slot down.
    const int first = std::min (newest, count - 2);
    const double* x = x0;
    for (const double* end = x0 - (size_t) first * stride; x != end;)
        both (x -= stride);
    x = xr + (size_t) count * stride + (size_t) k;
    for (const double* end = x - (size_t) (count - 2 - first) * stride; x != end;)
        both (x -= stride);

    // r = count - 1: this partition's product only; then the newest spectrum's, last, as completeAhead
    // adds it.
    x = xr + (size_t) (newest + 1 == count ? 0 : newest + 1) * stride + (size_t) k;
    for (int q = 0; q < Q; ++q)
    {
        accumulateProduct<v> (tr[q], ti[q], loadQuad (x + 4 * q), loadQuad (x + lineIm + 4 * q), gr[q], gi[q]);
        accumulateProduct<v> (tr[q], ti[q], loadQuad (x0 + 4 * q), loadQuad (x0 + lineIm + 4 * q),
                           loadQuad (hr + k + 4 * q), loadQuad (hi + k + 4 * q));
        storeQuad (accRe + k + 4 * q, tr[q]);
        storeQuad (accIm + k + 4 * q, ti[q]);
        storeQuad (aheadRe + k + 4 * q, ar[q]);
        storeQuad (aheadIm + k + 4 * q, ai[q]);
    }
}
#endif

/** One pass over the line for this partition and the next: with x_r the count history spectra
    newest first (xr, xi hold the ring of slots, newest the slot of x_0) and h_r the kernel
    spectra, acc = (sum over r >= 1 of x_r h_r) + x_0 h_0, this partition's whole sum, and ahead =
    sum over r of x_r h_(r+1), r + 1 < count (the next partition's but its newest spectrum's product:
    its line will hold the same spectra one place further back). Both are summed in the order
    of r, so ahead is bit for bit what the next partition would sum itself, and the next partition adds its
    newest product last as acc does here. Every history and kernel spectrum is read once for
    both, which halves what the products fetch from memory over two partitions. Q is the number of
    vectors of four bins summed at once. */
template <int Q, Variant v>
SLV_ALWAYS_INLINE void twoPartitionBody (double* accRe, double* accIm, double* aheadRe, double* aheadIm, const double* xr,
                                   const double* xi, int newest, const double* hr, const double* hi, int count,
                                   int n) noexcept
{
    int k = 0;
#if SLV_HAS_QUADS
    if (count >= 2 && n >= 4)
    {
        for (; k + 4 * Q <= n; k += 4 * Q)
            twoPartitionQuads<Q, v> (accRe, accIm, aheadRe, aheadIm, xr, xi, newest, hr, hi, count, n, k);
        for (; k + 4 <= n; k += 4)
            twoPartitionQuads<1, v> (accRe, accIm, aheadRe, aheadIm, xr, xi, newest, hr, hi, count, n, k);
        // The bins left over as the last four: those before them come out as they already are.
        if (k < n)
            twoPartitionQuads<1, v> (accRe, accIm, aheadRe, aheadIm, xr, xi, newest, hr, hi, count, n, n - 4);
        k = n;
    }
#endif
    twoPartitionBins<v> (accRe, accIm, aheadRe, aheadIm, xr, xi, newest, hr, hi, count, n, k, n);
}

/** acc = older + x h for n bins: a partition's whole sum from the part of its older spectra and the
    product of its newest spectrum x with the first kernel spectrum h. acc is none of the
    others. */
template <Variant v>
SLV_ALWAYS_INLINE void completeAheadBody (double* SLV_RESTRICT accRe, double* SLV_RESTRICT accIm, const double* olderRe,
                                          const double* olderIm, const double* xr, const double* xi, const double* hr,
                                          const double* hi, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        double sr = olderRe[k], si = olderIm[k];
        accumulateProduct<v> (sr, si, xr[k], xi[k], hr[k], hi[k]);
        accRe[k] = sr;
        accIm[k] = si;
    }
}

/** tail[t] += last x[t] for t = from..to-1. */
template <Variant v>
SLV_ALWAYS_INLINE void addLastTapBody (double* SLV_RESTRICT tail, const double* x, double last, int from, int to) noexcept
{
    for (int t = from; t < to; ++t)
        tail[t] = multiplyAdd<v> (last, x[t], tail[t]);
}

} // namespace

void PartitionedTail::prepare (int newFirLength, int newNumPaths)
{
    firLength = newFirLength;
    numPaths = newNumPaths;
    const Variant variant = VariantChoice::chosen();
    twoPartitions = Variants<twoPartitionBody<1, Variant::portable>, twoPartitionBody<2, Variant::wide>>::entry (variant);
    completeAhead = Variants<completeAheadBody<Variant::portable>, completeAheadBody<Variant::wide>>::entry (variant);
    addLastTap = Variants<addLastTapBody<Variant::portable>, addLastTapBody<Variant::wide>>::entry (variant);

    B = Layout::partitionSizeFor (firLength);
    transform.setPartitionSize (B);
    numBins = B + 1;
    numSpectra = Layout::numPartitions (Layout::partitionedTaps (firLength, B), B);
    lastTapApart = Layout::lastTapApart (firLength, B);
    for (int c = 0; c < 2; ++c)
    {
        historyRe[c].assign ((size_t) (numSpectra * numBins), 0.0);
        historyIm[c].assign ((size_t) (numSpectra * numBins), 0.0);
        tails[c].assign ((size_t) B, 0.0);
        aheadRe[c].assign ((size_t) numBins, 0.0);
        aheadIm[c].assign ((size_t) numBins, 0.0);
    }
    frame.assign ((size_t) (2 * B), 0.0);
    sumRe.assign ((size_t) numBins, 0.0);
    sumIm.assign ((size_t) numBins, 0.0);
    clear();
}

void PartitionedTail::clear() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        std::fill (historyRe[c].begin(), historyRe[c].end(), 0.0);
        std::fill (historyIm[c].begin(), historyIm[c].end(), 0.0);
        std::fill (tails[c].begin(), tails[c].end(), 0.0);
    }
    samplesIn = 0;
    newestSpectrum = 0;
    tailValid = false;
    spectraCurrent = false;
    aheadValid = aheadThisPartition = false;
}

void PartitionedTail::partitionSpectrum (const double* const newest[2], int slot, int newestOffset) noexcept
{
    // The partition of B history samples whose newest was pushed newestOffset samples before
    // the newest, zero-padded to 2B. Samples older than the history meet no tap of the kernel
    // and count as zero.
    assert (slot >= 0 && slot < numSpectra && newestOffset >= 0);
    const auto offset = (size_t) (slot * numBins);
    for (int c = 0; c < numPaths; ++c)
    {
        double* re = historyRe[c].data() + offset;
        double* im = historyIm[c].data() + offset;
        if (newestOffset + B <= firLength)
        {
            // The partition lies in the history as it is, so it needs no frame of its own.
            transform.forwardPadded (newest[c] - (newestOffset + B - 1), re, im);
            continue;
        }
        for (int i = 0; i < B; ++i)
        {
            const int k = newestOffset + (B - 1 - i);
            frame[(size_t) i] = k < firLength ? *(newest[c] - k) : 0.0;
        }
        transform.forward (frame.data(), re, im);
    }
}

void PartitionedTail::takeHistorySpectra (const double* const newest[2]) noexcept
{
    // The partition that has just ended, before the current sample is pushed.
    newestSpectrum = newestSpectrum + 1 == numSpectra ? 0 : newestSpectrum + 1;
    partitionSpectrum (newest, newestSpectrum, 0);
}

void PartitionedTail::rebuildHistorySpectra (const double* const newest[2]) noexcept
{
    // Every partition of the line from the history, after the current sample has been pushed:
    // partition j - r ended samplesIn + 1 + (r - 1) B samples before the newest.
    int slot = newestSpectrum;
    for (int r = 1; r <= numSpectra; ++r)
    {
        partitionSpectrum (newest, slot, samplesIn + 1 + (r - 1) * B);
        slot = slot == 0 ? numSpectra - 1 : slot - 1;
    }
}

void PartitionedTail::computeTails (const double* const newest[2], const FirKernelView kernels[2]) noexcept
{
    // The part of partition j's outputs that comes from samples before partition j: the spectra
    // of partitions j - 1, j - 2, ... times the kernel's spectra, transformed back; the last B
    // samples of the frame are the outputs. A full pass also leaves the next partition's sum but
    // for its newest spectrum; the next partition, if it follows with the same kernels and line,
    // adds only that.
    bool ahead = aheadThisPartition;
    for (int c = 0; c < numPaths; ++c)
        ahead = ahead && aheadGeneration[c] == kernels[c].generation;
    aheadThisPartition = false;
    const auto newestSlot = (size_t) (newestSpectrum * numBins);
    for (int c = 0; c < numPaths; ++c)
    {
        // The sum of products is always the older spectra's part plus the newest's, summed the
        // same way whether the older part was left by the previous partition or is summed now,
        // so the result does not depend on the partitions before.
        if (ahead)
            completeAhead (sumRe.data(), sumIm.data(), aheadRe[c].data(), aheadIm[c].data(),
                           historyRe[c].data() + newestSlot, historyIm[c].data() + newestSlot, kernels[c].partitionsRe,
                           kernels[c].partitionsIm, numBins);
        else
            twoPartitions (sumRe.data(), sumIm.data(), aheadRe[c].data(), aheadIm[c].data(), historyRe[c].data(),
                           historyIm[c].data(), newestSpectrum, kernels[c].partitionsRe, kernels[c].partitionsIm,
                           numSpectra, numBins);
        tailGeneration[c] = kernels[c].generation;
        transform.inverseTail (sumRe.data(), sumIm.data(), tails[c].data());

        // The last tap, when it stands apart, meets only samples before the partition (it lies
        // at least B taps back), so it joins the tail for the outputs still ahead: output t
        // reads the sample firLength - 1 before it.
        if (lastTapApart)
        {
            const double* x = newest[c] - (firLength - 1) - samplesIn;
            addLastTap (tails[c].data(), x, kernels[c].reversedHead[B], samplesIn, B);
        }
    }
    tailValid = true;
    aheadValid = ! ahead;
    for (int c = 0; c < numPaths; ++c)
        aheadGeneration[c] = kernels[c].generation;
}
} // namespace SLV
