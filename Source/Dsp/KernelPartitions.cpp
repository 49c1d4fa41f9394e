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
}

void PartitionTransform::transform (bool inverse) noexcept
{
    // Radix-2 transform of B points; its factors e^(-+j 2 pi i / len) sit at i * M / len in
    // the tables of M = 2B points.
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

    const double sign = inverse ? 1.0 : -1.0;
    for (int len = 2; len <= B; len <<= 1)
    {
        const int half = len / 2;
        const int step = M / len;
        for (int start = 0; start < B; start += len)
            for (int i = 0; i < half; ++i)
            {
                const double wr = cosTable[(size_t) (i * step)];
                const double wi = sign * sinTable[(size_t) (i * step)];
                const int a = start + i, b = a + half;
                const double vr = re[b] * wr - im[b] * wi;
                const double vi = re[b] * wi + im[b] * wr;
                re[b] = re[a] - vr;
                im[b] = im[a] - vi;
                re[a] += vr;
                im[a] += vi;
            }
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
