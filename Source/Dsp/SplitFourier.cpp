#include "SplitFourier.h"

#include "WideVectors.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace SLV
{
namespace
{
#if defined(__GNUC__) || defined(__clang__)
  #pragma GCC diagnostic ignored "-Wpsabi"
#endif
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

/** Stages `half` and 2 half over one run of 4 half points: the first pairs i with i + half and
    i + 2 half with i + 3 half (factors f = w1[i]), the second pairs i with i + 2 half (factor
    g = w2[i]) and i + half with i + 3 half (factor g sign j, the table's entry i + half). */
SLV_ALWAYS_INLINE void twoStages (double* re, double* im, const double* w1r, const double* w1i, const double* w2r,
                                  const double* w2i, double sign, int half) noexcept
{
#if SLV_HAS_QUADS
    // Four points at a time (half is a multiple of four).
    const Quad sg = { sign, sign, sign, sign };
    for (int i = 0; i < half; i += 4)
    {
        const int i1 = i + half, i2 = i + 2 * half, i3 = i + 3 * half;
        const Quad fr = loadQuad (w1r + i), fi = sg * loadQuad (w1i + i);
        const Quad x1r = loadQuad (re + i1), x1i = loadQuad (im + i1), x3r = loadQuad (re + i3), x3i = loadQuad (im + i3);
        const Quad t1r = x1r * fr - x1i * fi, t1i = x1r * fi + x1i * fr;
        const Quad t3r = x3r * fr - x3i * fi, t3i = x3r * fi + x3i * fr;
        const Quad x0r = loadQuad (re + i), x0i = loadQuad (im + i), x2r = loadQuad (re + i2), x2i = loadQuad (im + i2);
        const Quad a0r = x0r + t1r, a0i = x0i + t1i, a1r = x0r - t1r, a1i = x0i - t1i;
        const Quad a2r = x2r + t3r, a2i = x2i + t3i, a3r = x2r - t3r, a3i = x2i - t3i;

        const Quad gr = loadQuad (w2r + i), gi = sg * loadQuad (w2i + i);
        const Quad u2r = a2r * gr - a2i * gi, u2i = a2r * gi + a2i * gr;
        const Quad vr = a3r * gr - a3i * gi, vi = a3r * gi + a3i * gr;
        const Quad u3r = -(sg * vi), u3i = sg * vr; // times sign j

        storeQuad (re + i, a0r + u2r);
        storeQuad (im + i, a0i + u2i);
        storeQuad (re + i2, a0r - u2r);
        storeQuad (im + i2, a0i - u2i);
        storeQuad (re + i1, a1r + u3r);
        storeQuad (im + i1, a1i + u3i);
        storeQuad (re + i3, a1r - u3r);
        storeQuad (im + i3, a1i - u3i);
    }
#else
    for (int i = 0; i < half; ++i)
    {
        const int i1 = i + half, i2 = i + 2 * half, i3 = i + 3 * half;
        const double fr = w1r[i], fi = sign * w1i[i];
        const double t1r = re[i1] * fr - im[i1] * fi, t1i = re[i1] * fi + im[i1] * fr;
        const double t3r = re[i3] * fr - im[i3] * fi, t3i = re[i3] * fi + im[i3] * fr;
        const double a0r = re[i] + t1r, a0i = im[i] + t1i, a1r = re[i] - t1r, a1i = im[i] - t1i;
        const double a2r = re[i2] + t3r, a2i = im[i2] + t3i, a3r = re[i2] - t3r, a3i = im[i2] - t3i;
        const double gr = w2r[i], gi = sign * w2i[i];
        const double u2r = a2r * gr - a2i * gi, u2i = a2r * gi + a2i * gr;
        const double vr = a3r * gr - a3i * gi, vi = a3r * gi + a3i * gr;
        const double u3r = -sign * vi, u3i = sign * vr; // times sign j
        re[i] = a0r + u2r;
        im[i] = a0i + u2i;
        re[i2] = a0r - u2r;
        im[i2] = a0i - u2i;
        re[i1] = a1r + u3r;
        im[i1] = a1i + u3i;
        re[i3] = a1r - u3r;
        im[i3] = a1i - u3i;
    }
#endif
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

    // The stages from eight points up, two at a time where two are left: one pass over the
    // data instead of two. The table holds stage `half`'s factors from offset half - 4.
    int half = 4;
    for (; 4 * half <= n; half *= 4)
        for (int start = 0; start < n; start += 4 * half)
            twoStages (re + start, im + start, wr + (half - 4), wi + (half - 4), wr + (2 * half - 4),
                       wi + (2 * half - 4), sign, half);
    if (half < n)
        for (int start = 0; start < n; start += 2 * half)
            butterflies (re + start, im + start, re + start + half, im + start + half, wr + (half - 4),
                         wi + (half - 4), sign, half);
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
