#include "KernelTransform.h"

#include "SplitFourier.h"

#include <cmath>

namespace SLV
{
namespace
{
struct SizeTables
{
    int size = 0;
    std::vector<std::complex<double>> w;   // W[i] = 2 e^(j 2 pi i / size)
    SplitFourier half;                     // the complex transform of size/2
    std::vector<double> cos1, sin1, cos2, sin2; // bin angles 0..size/2, from w
};

struct Tables
{
    SizeTables sizes[3];

    Tables()
    {
        for (int s = 0; s < 3; ++s)
        {
            auto& t = sizes[s];
            t.size = KernelTransform::smallestSize << s;
            t.w.resize ((size_t) t.size);
            for (int i = 0; i < t.size; ++i)
            {
                const double theta = (double) i * 6.283185307179586 / (double) t.size;
                t.w[(size_t) i] = std::complex<double> (2.0 * std::cos (theta), 2.0 * std::sin (theta));
            }

            t.half.setSize (t.size / 2);

            for (int k = 0; k <= t.size / 2; ++k)
            {
                const auto w1 = t.w[(size_t) k] * 0.5;
                const auto w2 = t.w[(size_t) ((2 * k) & (t.size - 1))] * 0.5;
                t.cos1.push_back (w1.real());
                t.sin1.push_back (w1.imag());
                t.cos2.push_back (w2.real());
                t.sin2.push_back (w2.imag());
            }
        }
    }
};

// A function-local static: the language makes its construction happen exactly once, also when
// two instances on two audio threads get here first at the same moment.
const Tables& tables()
{
    static const Tables t;
    return t;
}

const SizeTables* tablesFor (int N) noexcept
{
    for (const auto& t : tables().sizes)
        if (t.size == N)
            return &t;
    return nullptr;
}
} // namespace

void KernelTransform::createTables() { (void) tables(); }

const std::complex<double>* KernelTransform::factors (int N) noexcept
{
    const auto* t = tablesFor (N);
    return t != nullptr ? t->w.data() : nullptr;
}

KernelTransform::BinAngles KernelTransform::binAngles (int N) noexcept
{
    const auto* t = tablesFor (N);
    if (t == nullptr)
        return { nullptr, nullptr, nullptr, nullptr };
    return { t->cos1.data(), t->sin1.data(), t->cos2.data(), t->sin2.data() };
}

double KernelTransform::firTapFromHalfSpectrum (const std::vector<std::complex<double>>& X, int tap) noexcept
{
    const int N = (int) X.size();
    if (N == 0)
        return 0.0;

    double sum = X[0].real();
    if (N < 4)
        return sum / N;

    const auto* W = factors (N);
    const int half = N / 2;
    const uint32_t mask = (uint32_t) N - 1u;
    uint32_t km = 0;

    for (int k = 1; k < half; ++k)
    {
        km += (uint32_t) tap;
        const uint32_t idx = km & mask;
        if (W != nullptr)
        {
            sum += X[(size_t) k].real() * W[idx].real() + X[(size_t) k].imag() * W[idx].imag();
        }
        else
        {
            // Sizes without a table are outside the equaliser's use; computed in place, no memory.
            const double theta = (double) idx * 6.283185307179586 / (double) N;
            sum += X[(size_t) k].real() * 2.0 * std::cos (theta) + X[(size_t) k].imag() * 2.0 * std::sin (theta);
        }
    }
    return sum / N;
}

void KernelTransform::halfSpectrumToKernel (const std::complex<double>* X, int N, double* taps, int numTaps,
                                            std::complex<double>* scratch) noexcept
{
    // With Y[0] = Re X[0] / 2, Y[k] = X[k] for 0 < k < N/2 and Y = 0 above, tap m is
    // (2/N) Re sum_k Y[k] e^(-j 2 pi k m / N). Even taps are a transform of size N/2 of Y,
    // odd taps one of Y[k] e^(-j 2 pi k / N). Both outputs are only needed as real parts, so each
    // input is made conjugate-symmetric (its transform then is real) and the two are packed as
    // real and imaginary part of one transform of size N/2.
    const auto* t = tablesFor (N);
    if (t == nullptr)
        return;

    // Plain arithmetic on interleaved pairs; std::complex products would check every result
    // for infinities. The scratch of N/2 complex values holds the split real and imaginary
    // parts of the transform's input.
    const double* x = reinterpret_cast<const double*> (X);
    const int half = N / 2;
    double* zr = reinterpret_cast<double*> (scratch);
    double* zi = zr + half;
    // e^(-j 2 pi k / N) = cos1[k] - j sin1[k].
    const double* c1 = t->cos1.data();
    const double* s1 = t->sin1.data();

    // Bin 0 pairs with itself: y(0) = Re X[0] / 2, real, and its shifted value is real too.
    zr[0] = 0.5 * x[0];
    zi[0] = 0.5 * x[0];

    // Bins k and mk = N/2 - k (both 1..N/2-1), without branches so the loop stays tight.
    for (int k = 1; k < half; ++k)
    {
        const int mk = half - k;
        const double ykr = x[2 * k], yki = x[2 * k + 1];
        const double ymr = x[2 * mk], ymi = x[2 * mk + 1];
        const double ckr = c1[k], cki = -s1[k];
        const double cmr = c1[mk], cmi = -s1[mk];
        const double skr = ykr * ckr - yki * cki, ski = ykr * cki + yki * ckr;
        const double smr = ymr * cmr - ymi * cmi, smi = ymr * cmi + ymi * cmr;
        // even = (y(k) + conj y(mk)) / 2, odd = (s(k) + conj s(mk)) / 2, packed as even + j odd.
        const double er = 0.5 * (ykr + ymr), ei = 0.5 * (yki - ymi);
        const double orr = 0.5 * (skr + smr), oi = 0.5 * (ski - smi);
        zr[k] = er - oi;
        zi[k] = ei + orr;
    }

    // The transform of size N/2 with the kernel's sign, e^(-j...).
    t->half.forward (zr, zi);

    // Even taps are the real parts, odd taps the imaginary parts.
    const double scale = 2.0 / N;
    for (int i = 0; 2 * i < numTaps; ++i)
        taps[2 * i] = scale * zr[i];
    for (int i = 0; 2 * i + 1 < numTaps; ++i)
        taps[2 * i + 1] = scale * zi[i];
}
} // namespace SLV
