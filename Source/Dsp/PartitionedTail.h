#pragma once

#include "PartitionTransform.h"
#include "WideVectors.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace SLV
{
/** What the filter stage needs of one path's active kernel. */
struct FirKernelView
{
    const double* reversedHead;  ///< the first B taps in reverse order, then the last tap when it stands apart
    const double* partitionsRe;  ///< the kernel's partition spectra (PartitionedTail::Layout says how they lie)
    const double* partitionsIm;
    uint32_t generation;         ///< changes whenever the active kernel changes
};

/** The FIR's partitioned tail: for the B outputs of the current partition of the history, the
    part of the sum that comes from every sample before that partition (the whole kernel over
    them), by overlap-save over a line of spectra of the history's zero-padded partitions. The
    direct head adds the taps that reach the current partition.

    The products over the line are bound by how fast their bins come from memory, so one pass
    serves two partitions: it also sums the next partition's products but for its newest
    spectrum's, and the next partition, if nothing has changed, adds only that one. A kernel's
    last tap, which lies at least B taps back, joins the tail once per partition rather than
    taking a partition of its own.

    The line's spectra are taken only while the FIR is in use; when it comes back, the line is
    rebuilt at once from the history, which still holds every sample that meets a tap.

    prepare runs while no audio runs; everything else on the audio thread. */
class PartitionedTail
{
public:
    /** How a kernel of firLength taps is laid out in partitions of B taps: the kernel builder
        makes its spectra by it, the tail reads them by it.

        The spectra are numPartitions of numBins (B + 1) bins each, one after another. With H_q
        the half spectrum of kernel partition q (taps qB..qB+B-1 of the partitioned taps,
        zero-padded to 2B) and H_numPartitions = 0, spectrum r - 1 is
        G_r = H_(r-1) + (-1)^k H_r, r = 1..numPartitions: the history partition that ended r
        partitions ago reaches the current partition's outputs through kernel partition r - 1
        from its own frame and through kernel partition r from the next one. */
    struct Layout
    {
        /** Partition size B for a kernel of firLength taps: the size that makes the direct head
            and the partitioned tail cost least together. Measured over the kernels in use (769,
            1537 and 3073 taps), 128 is best or level for all three; only short kernels, where
            the head would be most of the work, take 64. */
        static int partitionSizeFor (int firLength) noexcept
        {
            return firLength > 512 ? longPartitionSize : shortPartitionSize;
        }
        static constexpr int shortPartitionSize = 64, longPartitionSize = 128;
        static_assert (longPartitionSize <= PartitionTransform::maxPartitionSize, "the transform takes every partition");

        /** Number of partitions of B taps that cover firLength taps. */
        static int numPartitions (int firLength, int B) noexcept { return (firLength + B - 1) / B; }

        /** Values in one part (re or im) of the spectra of a kernel of up to firLength taps,
            for either partition size that partitionSizeFor may choose. */
        static int mostSpectrumValues (int firLength) noexcept
        {
            return std::max (numPartitions (firLength, shortPartitionSize) * (shortPartitionSize + 1),
                             numPartitions (firLength, longPartitionSize) * (longPartitionSize + 1));
        }

        /** The taps the partitions hold for a kernel of firLength taps. Every kernel here has
            k B + 1 taps, so a partition for the last tap alone would cost as much as any other;
            that tap stands apart instead (one product per sample with the oldest history
            sample) whenever it lies beyond the direct head. */
        static int partitionedTaps (int firLength, int B) noexcept { return firLength - 1 >= B ? firLength - 1 : firLength; }

        /** True when the kernel's last tap is not in the partitions. */
        static bool lastTapApart (int firLength, int B) noexcept { return partitionedTaps (firLength, B) < firLength; }
    };

    /** Sizes the line for a kernel of firLength taps and numPaths paths (0 to 2), and clears. */
    void prepare (int firLength, int numPaths);

    /** Clears the line and the tails; the next sample starts a partition. */
    void clear() noexcept;

    int partitionSize() const noexcept { return B; }

    /** Samples of the current partition already pushed before this sample (0 to B - 1). */
    int phase() const noexcept { return samplesIn; }

    /** The first step of a sample, before it is pushed into the history: when it starts a
        partition, the one that has just ended joins the line while the FIR is in use. newest holds
        the paths' newest history samples. */
    SLV_ALWAYS_INLINE void startSample (bool convolving, const double* const newest[2]) noexcept
    {
        if (samplesIn != 0)
            return;
        tailValid = false;
        aheadThisPartition = aheadValid && convolving && spectraCurrent;
        aheadValid = false;
        if (convolving && spectraCurrent)
            takeHistorySpectra (newest);
        else
        {
            if (convolving)
                newestSpectrum = newestSpectrum + 1 == numSpectra ? 0 : newestSpectrum + 1;
            spectraCurrent = false;
        }
    }

    /** After the sample has been pushed, while the FIR is in use: brings the line and the tails up to
        date (a kernel that went live in this sample needs the tails again). */
    SLV_ALWAYS_INLINE void update (const double* const newest[2], const FirKernelView kernels[2], int np) noexcept
    {
        if (! spectraCurrent)
        {
            rebuildHistorySpectra (newest);
            spectraCurrent = true;
            tailValid = false;
            aheadThisPartition = false;
        }
        bool stale = ! tailValid;
        if (np > 0)
            stale |= tailGeneration[0] != kernels[0].generation;
        if (np > 1)
            stale |= tailGeneration[1] != kernels[1].generation;
        if (stale)
            computeTails (newest, kernels);
    }

    /** Moves on by m samples within the partition (m at most what is left of it). */
    void advance (int m) noexcept
    {
        samplesIn += m;
        if (samplesIn == B)
            samplesIn = 0;
    }

    /** The earlier samples' part of the current partition's B outputs of a path. */
    const double* tail (int path) const noexcept { return tails[path].data(); }

private:
    void takeHistorySpectra (const double* const newest[2]) noexcept;
    void rebuildHistorySpectra (const double* const newest[2]) noexcept;
    void partitionSpectrum (const double* const newest[2], int slot, int newestOffset) noexcept;
    void computeTails (const double* const newest[2], const FirKernelView kernels[2]) noexcept;

    // The variant prepare chose, as entries into its code.
    void (*addLastTap) (double*, const double*, double, int, int) noexcept = nullptr;
    void (*twoPartitions) (double*, double*, double*, double*, const double*, const double*, int, const double*,
                           const double*, int, int) noexcept = nullptr;
    void (*completeAhead) (double*, double*, const double*, const double*, const double*, const double*, const double*,
                           const double*, int) noexcept = nullptr;

    PartitionTransform transform;
    int firLength = 0, numPaths = 0;
    int B = 0, numBins = 0, numSpectra = 0;
    bool lastTapApart = false;              ///< the kernel's last tap is applied on its own
    int samplesIn = 0;                      ///< samples since the history's spectra were taken
    int newestSpectrum = 0;                 ///< slot of the newest history spectrum
    std::vector<double> historyRe[2], historyIm[2]; ///< numSpectra slots of numBins
    std::vector<double> frame;              ///< a zero-padded partition of B history samples
    std::vector<double> sumRe, sumIm;
    std::vector<double> tails[2];           ///< the earlier samples' part of this partition's B outputs
    bool tailValid = false;
    bool spectraCurrent = false;            ///< the line holds the partitions before the current one
    uint32_t tailGeneration[2] {};
    std::vector<double> aheadRe[2], aheadIm[2]; ///< the next partition's sum of products but its newest spectrum's
    bool aheadValid = false;                ///< ahead holds the next partition's part (set by a full pass)
    bool aheadThisPartition = false;        ///< the current partition may take its sum from ahead
    uint32_t aheadGeneration[2] {};
};
} // namespace SLV
