#pragma once

#include <cstdint>
#include <vector>

namespace SLV
{
/** A complex discrete Fourier transform of a power-of-two size on split arrays (real parts in
    one array, imaginary parts in another), in place and unscaled.

    The split layout lets every butterfly stage from eight points up run as plain vector
    arithmetic over contiguous runs; each stage reads its own factors in order from a table
    made once in setSize, so no index arithmetic or trigonometry runs per transform.

    setSize allocates and runs while no audio runs; the transforms allocate nothing, change no
    member and may run on any thread at once.
*/
class SplitFourier
{
public:
    /** Sets the size n (a power of two, at least 1) and computes the tables. */
    void setSize (int n);

    int size() const noexcept { return n; }

    /** X[k] = sum_i x[i] e^(-j 2 pi k i / n), in place. */
    void forward (double* re, double* im) const noexcept { run (*this, re, im, -1.0); }

    /** x[i] = sum_k X[k] e^(+j 2 pi k i / n), in place, without the 1/n. */
    void inverse (double* re, double* im) const noexcept { run (*this, re, im, 1.0); }

private:
    static void runBaseline (const SplitFourier&, double* re, double* im, double sign) noexcept;
    static void runWide (const SplitFourier&, double* re, double* im, double sign) noexcept;

    int n = 0;
    std::vector<int32_t> swaps;             ///< pairs of indices that the bit reversal exchanges
    std::vector<double> factorRe, factorIm; ///< cos and sin of 2 pi i / len, stages from len 8 up
    void (*run) (const SplitFourier&, double*, double*, double) noexcept = runBaseline;
};
} // namespace SLV
