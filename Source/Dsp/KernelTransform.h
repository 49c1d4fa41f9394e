#pragma once

#include "Variants.h"

#include <complex>
#include <cstdint>
#include <vector>

namespace SLV
{
/** The transform behind the linear-phase kernels: the process-wide tables of transform
    factors and the real inverse transform of a half spectrum, tap by tap or all at once.

    The tables for the three transform sizes (1024, 2048, 4096) are the only state shared
    between instances. They are created together on the first call of createTables (or of any
    function here), which is safe when several threads make that first call at once; after that
    they are only read. Prepare calls createTables, so the audio thread never creates them.
*/
struct KernelTransform
{
    static constexpr int smallestSize = 1024;
    static constexpr int largestSize = 4096;

    /** Creates the tables of all three sizes if they do not exist yet. Any thread. */
    static void createTables();

    /** The table of N factors W[i] = 2 e^(j 2 pi i / N), or nullptr when N is not one of the
        three sizes. Any thread; creates the tables on first use. */
    static const std::complex<double>* factors (int N) noexcept;

    /** cos and sin of w_k = 2 pi k / N and of 2 w_k for the bins k = 0..N/2, as split arrays,
        taken from the table of factors (so equal to W[k] / 2 and W[2k mod N] / 2). */
    struct BinAngles
    {
        const double* cos1;
        const double* sin1;
        const double* cos2;
        const double* sin2;
    };

    /** The bin angles for N, or all nullptr when N is not one of the three sizes. Any thread. */
    static BinAngles binAngles (int N) noexcept;

    /** Tap 0 <= tap < N of the real inverse transform of a half spectrum, unwindowed:
        (Re X[0] + 2 sum_{k=1}^{N/2-1} Re (X[k] e^(-j 2 pi k tap / N))) / N, with N the number
        of bins. The imaginary part of bin 0 and the bins from N/2 up are not used. */
    static double firTapFromHalfSpectrum (const std::vector<std::complex<double>>& spectrum, int tap) noexcept;

    /** The same taps for the half spectrum |X[k]| e^(+j 2 pi k centre / N) given by its
        magnitudes[0..N/2-1]: the kernel even about tap centre, (x_0 + 2 sum_{k=1}^{N/2-1}
        x_k cos (2 pi k (tap - centre) / N)) / N for the taps 0..numTaps-1. The taps from the
        centre up come from a real even transform, which runs as one complex transform of N/4
        points; the taps below the centre are their mirror images.
        centre <= numTaps - 1 - centre <= N/2;
        scratch must hold N/2 values. N must be one of the three sizes. Allocates nothing.
        Runs the given variant of the loops. */
    static void magnitudesToKernel (const double* magnitudes, int N, int centre, double* taps, int numTaps,
                                    double* scratch, Variant variant) noexcept;
};
} // namespace SLV
