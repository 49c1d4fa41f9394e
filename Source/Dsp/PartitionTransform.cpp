#include "PartitionTransform.h"

#include "Variants.h"

#include <cmath>
#include <cstring>

namespace SLV
{
void PartitionTransform::setPartitionSize (int newB)
{
    B = newB;
    M = 2 * B;
    variant = VariantChoice::chosen();
    cosTable.resize ((size_t) M);
    sinTable.resize ((size_t) M);
    for (int i = 0; i < M; ++i)
    {
        const double theta = 6.283185307179586 * i / M;
        cosTable[(size_t) i] = std::cos (theta);
        sinTable[(size_t) i] = std::sin (theta);
    }
    zr.assign ((size_t) B, 0.0);
    zi.assign ((size_t) B, 0.0);
    fourier.setSize (B);
}

namespace
{
// The steps around the B-point transform run four bins at a time where the compiler offers
// vectors; bin B - k is read as a reversed run of four, so no step needs a branch per bin.
#if SLV_HAS_QUADS
/** p[3], p[2], p[1], p[0]: the run of four that ends at p + 3, reversed. */
SLV_ALWAYS_INLINE Quad loadReversed (const double* p) noexcept
{
    const Quad q = loadQuad (p);
    return __builtin_shufflevector (q, q, 3, 2, 1, 0);
}
#endif

struct Tables
{
    const double* cosT;
    const double* sinT;
    int B;
};

/** Even samples of the frame as real part, odd samples as imaginary part. */
SLV_ALWAYS_INLINE void packFrameBody (const double* x, int B, double* zr, double* zi) noexcept
{
    int n = 0;
#if SLV_HAS_QUADS
    for (; n + 4 <= B; n += 4)
    {
        const Quad a = loadQuad (x + 2 * n), b = loadQuad (x + 2 * n + 4);
        storeQuad (zr + n, __builtin_shufflevector (a, b, 0, 2, 4, 6));
        storeQuad (zi + n, __builtin_shufflevector (a, b, 1, 3, 5, 7));
    }
#endif
    for (; n < B; ++n)
    {
        zr[n] = x[2 * n];
        zi[n] = x[2 * n + 1];
    }
}

/** packFrameBody for a frame whose last B samples are zero: the partition's B samples fill the first
    B/2 points, and the points after them are zero. */
SLV_ALWAYS_INLINE void packPartitionBody (const double* x, int B, double* zr, double* zi) noexcept
{
    const int half = B / 2;
    int n = 0;
#if SLV_HAS_QUADS
    const Quad zero {};
    for (; n + 4 <= half; n += 4)
    {
        const Quad a = loadQuad (x + 2 * n), b = loadQuad (x + 2 * n + 4);
        storeQuad (zr + n, __builtin_shufflevector (a, b, 0, 2, 4, 6));
        storeQuad (zi + n, __builtin_shufflevector (a, b, 1, 3, 5, 7));
        storeQuad (zr + half + n, zero);
        storeQuad (zi + half + n, zero);
    }
#endif
    for (; n < half; ++n)
    {
        zr[n] = x[2 * n];
        zi[n] = x[2 * n + 1];
        zr[half + n] = zi[half + n] = 0.0;
    }
}

/** X[k] = E[k] + e^(-j 2 pi k / 2B) O[k] for the bins 0..B, with E = (Z[k] + conj Z[B-k]) / 2
    and O = (Z[k] - conj Z[B-k]) / 2j; bins 0 and B read Z[0] for both. */
template <Variant v>
SLV_ALWAYS_INLINE void unpackForwardBody (const double* zr, const double* zi, Tables t, double* re, double* im) noexcept
{
    const int B = t.B;
    const auto bin = [&] (int k, int a, int b) SLV_LAMBDA_INLINE
    {
        const double zkr = zr[a], zki = zi[a];
        const double zcr = zr[b], zci = -zi[b];
        // E's parts enter the sums fused, as (Z[k] + conj Z[B-k]) x 1/2.
        const double orr = 0.5 * (zki - zci), oi = -0.5 * (zkr - zcr);
        const double wr = t.cosT[k], wi = -t.sinT[k];
        re[k] = multiplyAdd<v> (0.5, zkr + zcr, multiplySubtract<v> (orr, wr, oi * wi));
        im[k] = multiplyAdd<v> (0.5, zki + zci, multiplyAdd<v> (orr, wi, oi * wr));
    };
    bin (0, 0, 0);
    int k = 1;
#if SLV_HAS_QUADS
    const Quad half = { 0.5, 0.5, 0.5, 0.5 };
    const auto quad = [&] (int j) SLV_LAMBDA_INLINE
    {
        const Quad zkr = loadQuad (zr + j), zki = loadQuad (zi + j);
        const Quad zcr = loadReversed (zr + B - j - 3), zci = -loadReversed (zi + B - j - 3);
        const Quad orr = half * (zki - zci), oi = -half * (zkr - zcr);
        const Quad wr = loadQuad (t.cosT + j), wi = -loadQuad (t.sinT + j);
        storeQuad (re + j, multiplyAdd<v> (zkr + zcr, half, multiplySubtract<v> (orr, wr, oi * wi)));
        storeQuad (im + j, multiplyAdd<v> (zki + zci, half, multiplyAdd<v> (orr, wi, oi * wr)));
    };
    for (; k + 4 <= B; k += 4)
        quad (k);
    // The bins left before bin B as the last four: those before them come out as they are.
    if (k < B && B >= 8)
    {
        quad (B - 4);
        k = B;
    }
#endif
    for (; k < B; ++k)
        bin (k, k, B - k);
    bin (B, 0, 0);
}

/** E[k] = (X[k] + conj X[B-k]) / 2 and O[k] = (X[k] - conj X[B-k]) e^(+j 2 pi k / 2B) / 2,
    packed as E + jO, for k = 0..B-1. */
template <Variant v>
SLV_ALWAYS_INLINE void packInverseBody (const double* re, const double* im, Tables t, double* zr, double* zi) noexcept
{
    const int B = t.B;
    int k = 0;
#if SLV_HAS_QUADS
    const Quad half = { 0.5, 0.5, 0.5, 0.5 };
    for (; k + 4 <= B; k += 4)
    {
        const Quad xr = loadQuad (re + k), xi = loadQuad (im + k);
        const Quad cr = loadReversed (re + B - k - 3), ci = -loadReversed (im + B - k - 3);
        // E's parts enter the sums fused, as (X[k] + conj X[B-k]) x 1/2.
        const Quad dr = half * (xr - cr), di = half * (xi - ci);
        const Quad wr = loadQuad (t.cosT + k), wi = loadQuad (t.sinT + k);
        const Quad orr = multiplySubtract<v> (dr, wr, di * wi), oi = multiplyAdd<v> (dr, wi, di * wr);
        storeQuad (zr + k, multiplySubtract<v> (xr + cr, half, oi));
        storeQuad (zi + k, multiplyAdd<v> (xi + ci, half, orr));
    }
#endif
    for (; k < B; ++k)
    {
        const double xr = re[k], xi = im[k];
        const double cr = re[B - k], ci = -im[B - k];
        const double dr = 0.5 * (xr - cr), di = 0.5 * (xi - ci);
        const double wr = t.cosT[k], wi = t.sinT[k];
        const double orr = multiplySubtract<v> (dr, wr, di * wi), oi = multiplyAdd<v> (dr, wi, di * wr);
        zr[k] = multiplySubtract<v> (0.5, xr + cr, oi);
        zi[k] = multiplyAdd<v> (0.5, xi + ci, orr);
    }
}

/** The frame's last B samples: even ones from the real parts, odd ones from the imaginary
    parts of points B/2..B-1, scaled by 1/B. */
SLV_ALWAYS_INLINE void unpackInverseBody (const double* zr, const double* zi, int B, double* y) noexcept
{
    const double scale = 1.0 / B;
    int n = B / 2;
#if SLV_HAS_QUADS
    const Quad s = { scale, scale, scale, scale };
    for (; n + 4 <= B; n += 4)
    {
        const Quad a = loadQuad (zr + n) * s, b = loadQuad (zi + n) * s;
        storeQuad (y + 2 * n - B, __builtin_shufflevector (a, b, 0, 4, 1, 5));
        storeQuad (y + 2 * n - B + 4, __builtin_shufflevector (a, b, 2, 6, 3, 7));
    }
#endif
    for (; n < B; ++n)
    {
        y[2 * n - B] = zr[n] * scale;
        y[2 * n + 1 - B] = zi[n] * scale;
    }
}

using UnpackForward = Variants<unpackForwardBody<Variant::portable>, unpackForwardBody<Variant::wide>>;
using PackInverse = Variants<packInverseBody<Variant::portable>, packInverseBody<Variant::wide>>;
} // namespace

void PartitionTransform::forward (const double* x, double* re, double* im) noexcept
{
    // Even samples as real part, odd samples as imaginary part of one B-point transform Z,
    // then the half spectrum of the real frame from Z.
    Variants<packFrameBody>::call (variant, x, B, zr.data(), zi.data());
    fourier.forward (zr.data(), zi.data());
    UnpackForward::call (variant, zr.data(), zi.data(), { cosTable.data(), sinTable.data(), B }, re, im);
}

void PartitionTransform::forwardPadded (const double* partition, double* re, double* im) noexcept
{
    Variants<packPartitionBody>::call (variant, partition, B, zr.data(), zi.data());
    fourier.forward (zr.data(), zi.data());
    UnpackForward::call (variant, zr.data(), zi.data(), { cosTable.data(), sinTable.data(), B }, re, im);
}

void PartitionTransform::inverseTail (const double* re, const double* im, double* y) noexcept
{
    // The transforms of the even and odd samples packed as one complex spectrum; one inverse
    // B-point transform gives them as its real and imaginary parts.
    PackInverse::call (variant, re, im, { cosTable.data(), sinTable.data(), B }, zr.data(), zi.data());
    fourier.inverse (zr.data(), zi.data());
    Variants<unpackInverseBody>::call (variant, zr.data(), zi.data(), B, y);
}
} // namespace SLV
