#include "KernelPartitions.h"

#include <cmath>
#include <utility>

namespace SLV
{
void PartitionTransform::setPartitionSize (int newB)
{
    B = newB;
    M = 2 * B;
    cosTable.resize ((size_t) M);
    sinTable.resize ((size_t) M);
    for (int i = 0; i < M; ++i)
    {
        const double theta = 6.283185307179586 * i / M;
        cosTable[(size_t) i] = std::cos (theta);
        sinTable[(size_t) i] = std::sin (theta);
    }
    int bits = 0;
    while ((1 << bits) < B)
        ++bits;
    bitReversal.resize ((size_t) B);
    for (int i = 0; i < B; ++i)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        bitReversal[(size_t) i] = r;
    }
    zr.assign ((size_t) B, 0.0);
    zi.assign ((size_t) B, 0.0);

    // Factors of the stages from 8 points up, each stage's run in order.
    stageCos.clear();
    stageSin.clear();
    for (int len = 8; len <= B; len <<= 1)
        for (int i = 0; i < len / 2; ++i)
        {
            stageCos.push_back (cosTable[(size_t) (i * (M / len))]);
            stageSin.push_back (sinTable[(size_t) (i * (M / len))]);
        }
}

void PartitionTransform::transform (bool inverse) noexcept
{
    // Radix-2 transform of B points. The first two stages need no products; every later stage
    // reads its factors e^(-+j 2 pi i / len) in order from stageCos and stageSin.
    double* re = zr.data();
    double* im = zi.data();
    for (int i = 0; i < B; ++i)
    {
        const int j = bitReversal[(size_t) i];
        if (j > i)
        {
            std::swap (re[i], re[j]);
            std::swap (im[i], im[j]);
        }
    }

    for (int a = 0; a + 1 < B; a += 2)
    {
        const double br = re[a + 1], bi = im[a + 1];
        re[a + 1] = re[a] - br;
        im[a + 1] = im[a] - bi;
        re[a] += br;
        im[a] += bi;
    }

    const double sign = inverse ? 1.0 : -1.0;
    if (B >= 4)
    {
        // Factors 1 and -j (forward) or +j (inverse).
        for (int a = 0; a < B; a += 4)
        {
            const double b0r = re[a + 2], b0i = im[a + 2];
            re[a + 2] = re[a] - b0r;
            im[a + 2] = im[a] - b0i;
            re[a] += b0r;
            im[a] += b0i;

            const double vr = -sign * im[a + 3], vi = sign * re[a + 3];
            re[a + 3] = re[a + 1] - vr;
            im[a + 3] = im[a + 1] - vi;
            re[a + 1] += vr;
            im[a + 1] += vi;
        }
    }

    const double* tc = stageCos.data();
    const double* ts = stageSin.data();
    for (int len = 8; len <= B; len <<= 1)
    {
        const int half = len / 2;
        for (int start = 0; start < B; start += len)
        {
            double* ar = re + start;
            double* ai = im + start;
            double* br = ar + half;
            double* bi = ai + half;
            for (int i = 0; i < half; ++i)
            {
                const double wr = tc[i], wi = sign * ts[i];
                const double vr = br[i] * wr - bi[i] * wi;
                const double vi = br[i] * wi + bi[i] * wr;
                br[i] = ar[i] - vr;
                bi[i] = ai[i] - vi;
                ar[i] += vr;
                ai[i] += vi;
            }
        }
        tc += half;
        ts += half;
    }
}

void PartitionTransform::forward (const double* x, double* re, double* im) noexcept
{
    // Even samples as real part, odd samples as imaginary part of one B-point transform Z;
    // then X[k] = E[k] + e^(-j 2 pi k / 2B) O[k], with E = (Z[k] + conj Z[B-k]) / 2 and
    // O = (Z[k] - conj Z[B-k]) / 2j the transforms of the even and the odd samples.
    for (int n = 0; n < B; ++n)
    {
        zr[(size_t) n] = x[2 * n];
        zi[(size_t) n] = x[2 * n + 1];
    }
    transform (false);

    for (int k = 0; k <= B; ++k)
    {
        const int a = k == B ? 0 : k;
        const int b = k == 0 ? 0 : B - k;
        const double zkr = zr[(size_t) a], zki = zi[(size_t) a];
        const double zcr = zr[(size_t) b], zci = -zi[(size_t) b];
        const double er = 0.5 * (zkr + zcr), ei = 0.5 * (zki + zci);
        const double orr = 0.5 * (zki - zci), oi = -0.5 * (zkr - zcr);
        const double wr = cosTable[(size_t) k], wi = -sinTable[(size_t) k];
        re[k] = er + (orr * wr - oi * wi);
        im[k] = ei + (orr * wi + oi * wr);
    }
}

void PartitionTransform::inverseTail (const double* re, const double* im, double* y) noexcept
{
    // E[k] = (X[k] + conj X[B-k]) / 2 and O[k] = (X[k] - conj X[B-k]) e^(+j 2 pi k / 2B) / 2
    // are the transforms of the even and odd samples; one inverse B-point transform of E + jO
    // gives them as its real and imaginary parts.
    for (int k = 0; k < B; ++k)
    {
        const double xr = re[k], xi = im[k];
        const double cr = re[B - k], ci = -im[B - k];
        const double er = 0.5 * (xr + cr), ei = 0.5 * (xi + ci);
        const double dr = 0.5 * (xr - cr), di = 0.5 * (xi - ci);
        const double wr = cosTable[(size_t) k], wi = sinTable[(size_t) k];
        const double orr = dr * wr - di * wi, oi = dr * wi + di * wr;
        zr[(size_t) k] = er - oi;
        zi[(size_t) k] = ei + orr;
    }
    transform (true);

    const double scale = 1.0 / B;
    for (int n = B / 2; n < B; ++n)
    {
        y[2 * n - B] = zr[(size_t) n] * scale;
        y[2 * n + 1 - B] = zi[(size_t) n] * scale;
    }
}
} // namespace SLV
