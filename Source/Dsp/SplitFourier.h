#pragma once

#include "Variants.h"

#include <cstdint>
#include <vector>

namespace SLV
{
/** A complex discrete Fourier transform of a power-of-two size on split arrays (real parts in
    one array, imaginary parts in another), in place and unscaled.

    The bit reversal and the first two stages (factors 1 and -j) run as one pass over blocks of
    sixteen points held in vector registers; an odd number of stages adds one pass with constant
    factors. Every later pass does two stages as one radix-4 step (three products per four
    points) as plain vector arithmetic over contiguous runs, reading its factors in order from a
    table made once in setSize, so no index arithmetic or trigonometry runs per transform. The
    inverse is the forward transform with the two arrays exchanged.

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
    void forward (double* re, double* im) const noexcept { run (*this, re, im); }

    /** x[i] = sum_k X[k] e^(+j 2 pi k i / n), in place, without the 1/n. */
    void inverse (double* re, double* im) const noexcept
    {
        // With the parts exchanged, x = re + j im reads as j conj (x); the forward transform of
        // that is j conj of the inverse transform of x, which the exchange reads back as it.
        run (*this, im, re);
    }

private:
    int n = 0;
    std::vector<int32_t> swaps; ///< pairs of indices (from 16 points up, of runs of four) the bit reversal exchanges
    std::vector<double> factors; ///< each radix-4 stage's factors, in the order its loop reads them
    /** The forward transform in variant v. */
    template <Variant v>
    static void transform (const SplitFourier&, double* re, double* im) noexcept;

    /** The forward transform in the variant chosen by setSize. */
    void (*run) (const SplitFourier&, double*, double*) noexcept = nullptr;
};
} // namespace SLV
