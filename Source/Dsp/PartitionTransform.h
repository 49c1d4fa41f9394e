#pragma once

#include "SplitFourier.h"

#include <vector>

namespace SLV
{
/** The transform behind the partitioned convolution of the FIR: a real frame of 2B samples to
    its half spectrum (bins 0..B, real and imaginary parts apart so that products over many
    partitions vectorise) and back, each through one complex transform of B points.

    setPartitionSize allocates and runs while no audio runs; the transforms allocate nothing.
*/
class PartitionTransform
{
public:
    /** Largest partition the convolution uses. */
    static constexpr int maxPartitionSize = 128;

    /** Sets B (a power of two, 2 to maxPartitionSize); frames have 2B samples. */
    void setPartitionSize (int B);

    int partitionSize() const noexcept { return B; }
    int numBins() const noexcept { return B + 1; }

    /** Half spectrum (bins 0..B) of a real frame of 2B samples. */
    void forward (const double* frame, double* re, double* im) noexcept;

    /** The same for a frame of the B samples of partition followed by B zeros, without the frame. */
    void forwardPadded (const double* partition, double* re, double* im) noexcept;

    /** Inverse transform of the half spectrum of a real frame; writes only the frame's last B
        samples, which is what overlap-save keeps. */
    void inverseTail (const double* re, const double* im, double* lastHalf) noexcept;

private:
    int B = 0, M = 0;
    Variant variant = Variant::portable; // chosen by setPartitionSize
    std::vector<double> cosTable, sinTable, zr, zi; // tables of 2B points, work of B points
    SplitFourier fourier;                            // the B-point complex transform
};
} // namespace SLV
