#include "KernelPartitions.h"

#include <cmath>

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
    zr.assign ((size_t) B, 0.0);
    zi.assign ((size_t) B, 0.0);
    fourier.setSize (B);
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
    fourier.forward (zr.data(), zi.data());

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
    fourier.inverse (zr.data(), zi.data());

    const double scale = 1.0 / B;
    for (int n = B / 2; n < B; ++n)
    {
        y[2 * n - B] = zr[(size_t) n] * scale;
        y[2 * n + 1 - B] = zi[(size_t) n] * scale;
    }
}
} // namespace SLV
