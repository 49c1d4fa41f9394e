#include "SplitFourier.h"

#include "WideVectors.h"

#include <cmath>
#include <utility>

namespace SLV
{
namespace
{
/** One butterfly stage's run of `half` pairs with the factors w = wr + sign j wi:
    a += w b, b = a - w b (a before the update). */
SLV_ALWAYS_INLINE void butterflies (double* SLV_RESTRICT ar, double* SLV_RESTRICT ai, double* SLV_RESTRICT br,
                                    double* SLV_RESTRICT bi, const double* SLV_RESTRICT wr,
                                    const double* SLV_RESTRICT wi, double sign, int half) noexcept
{
    for (int i = 0; i < half; ++i)
    {
        const double fr = wr[i], fi = sign * wi[i];
        const double vr = br[i] * fr - bi[i] * fi;
        const double vi = br[i] * fi + bi[i] * fr;
        br[i] = ar[i] - vr;
        bi[i] = ai[i] - vi;
        ar[i] += vr;
        ai[i] += vi;
    }
}

SLV_ALWAYS_INLINE void transformBody (int n, const int32_t* swaps, int numSwaps, const double* wr, const double* wi,
                                      double* re, double* im, double sign) noexcept
{
    for (int s = 0; s < numSwaps; s += 2)
    {
        const int a = swaps[s], b = swaps[s + 1];
        std::swap (re[a], re[b]);
        std::swap (im[a], im[b]);
    }

    if (n >= 4)
    {
        // The first two stages as one pass of four points: their factors are 1 and -+j, so
        // they need no products.
        for (int a = 0; a < n; a += 4)
        {
            const double s0r = re[a] + re[a + 1], s0i = im[a] + im[a + 1];
            const double d0r = re[a] - re[a + 1], d0i = im[a] - im[a + 1];
            const double s1r = re[a + 2] + re[a + 3], s1i = im[a + 2] + im[a + 3];
            const double d1r = re[a + 2] - re[a + 3], d1i = im[a + 2] - im[a + 3];
            // d1 times e^(sign j pi / 2) = sign j.
            const double vr = -sign * d1i, vi = sign * d1r;
            re[a] = s0r + s1r;
            im[a] = s0i + s1i;
            re[a + 2] = s0r - s1r;
            im[a + 2] = s0i - s1i;
            re[a + 1] = d0r + vr;
            im[a + 1] = d0i + vi;
            re[a + 3] = d0r - vr;
            im[a + 3] = d0i - vi;
        }
    }
    else if (n == 2)
    {
        const double br = re[1], bi = im[1];
        re[1] = re[0] - br;
        im[1] = im[0] - bi;
        re[0] += br;
        im[0] += bi;
    }

    for (int half = 4; half < n; half <<= 1)
    {
        for (int start = 0; start < n; start += 2 * half)
            butterflies (re + start, im + start, re + start + half, im + start + half, wr, wi, sign, half);
        wr += half;
        wi += half;
    }
}
} // namespace

void SplitFourier::setSize (int newSize)
{
    n = newSize;
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;

    swaps.clear();
    for (int i = 0; i < n; ++i)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        if (r > i)
        {
            swaps.push_back (i);
            swaps.push_back (r);
        }
    }

    factorRe.clear();
    factorIm.clear();
    for (int half = 4; half < n; half <<= 1)
        for (int i = 0; i < half; ++i)
        {
            const double theta = 6.283185307179586 * i / (2 * half);
            factorRe.push_back (std::cos (theta));
            factorIm.push_back (std::sin (theta));
        }

    run = hasWideVectors() ? runWide : runBaseline;
}

void SplitFourier::runBaseline (const SplitFourier& f, double* re, double* im, double sign) noexcept
{
    transformBody (f.n, f.swaps.data(), (int) f.swaps.size(), f.factorRe.data(), f.factorIm.data(), re, im, sign);
}

#if SLV_HAS_WIDE_VARIANT
SLV_WIDE_TARGET void SplitFourier::runWide (const SplitFourier& f, double* re, double* im, double sign) noexcept
{
    transformBody (f.n, f.swaps.data(), (int) f.swaps.size(), f.factorRe.data(), f.factorIm.data(), re, im, sign);
}
#else
void SplitFourier::runWide (const SplitFourier& f, double* re, double* im, double sign) noexcept
{
    runBaseline (f, re, im, sign);
}
#endif
} // namespace SLV
