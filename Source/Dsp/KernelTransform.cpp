#include "KernelTransform.h"

#include "SplitFourier.h"

#include <cmath>
#include <cstring>

namespace SLV
{
namespace
{
struct SizeTables
{
    int size = 0;
    std::vector<std::complex<double>> w;   // W[i] = 2 e^(j 2 pi i / size)
    SplitFourier quarter;                  // the complex transform of size/4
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

            t.quarter.setSize (t.size / 4);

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

/** The fold that turns the even transform of M + 1 magnitudes x (x_M taken as 0) into a real
    transform of size M: z_k = (x_k + x_(M-k)) / 2 - sin (pi k / M) (x_k - x_(M-k)), k = 0..M-1,
    even k into zr and odd k into zi (the packed input of the complex transform of size M/2).
    Returns x_0 + 2 sum_(k=1)^(M-1) x_k cos (pi k / M), the first odd output, which the
    transform of z only gives as differences. Eight bins at a time, x_(M-k) read as reversed runs. */
template <Variant v>
SLV_ALWAYS_INLINE double foldMagnitudesBody (const double* SLV_RESTRICT x, const double* SLV_RESTRICT c1,
                                             const double* SLV_RESTRICT s1, int M, double* SLV_RESTRICT zr,
                                             double* SLV_RESTRICT zi) noexcept
{
    // Bin 0 pairs with x_M = 0 and sin 0 = 0.
    zr[0] = 0.5 * x[0];
    double first = 0.0;
    int k = 1;
    const auto scalarBin = [&] (int bin) SLV_LAMBDA_INLINE
    {
        const double a = x[bin], b = x[M - bin];
        const double z = multiplySubtract<v> (0.5, a + b, s1[bin] * (a - b));
        if ((bin & 1) == 0)
            zr[bin / 2] = z;
        else
            zi[bin / 2] = z;
        first = multiplyAdd<v> (a, c1[bin], first);
    };
#if SLV_HAS_QUADS
    for (; k < 8 && k < M; ++k)
        scalarBin (k);
    const Quad h = { 0.5, 0.5, 0.5, 0.5 };
    Quad sum = { 0.0, 0.0, 0.0, 0.0 };
    for (; k + 8 <= M; k += 8)
    {
        const Quad a = loadQuad (x + k), b = loadQuad (x + k + 4);
        const Quad c = loadQuad (x + M - k - 7), d = loadQuad (x + M - k - 3);
        const Quad ra = __builtin_shufflevector (d, d, 3, 2, 1, 0), rb = __builtin_shufflevector (c, c, 3, 2, 1, 0);
        const Quad za = multiplySubtract<v> (a + ra, h, loadQuad (s1 + k) * (a - ra));
        const Quad zb = multiplySubtract<v> (b + rb, h, loadQuad (s1 + k + 4) * (b - rb));
        storeQuad (zr + k / 2, __builtin_shufflevector (za, zb, 0, 2, 4, 6));
        storeQuad (zi + k / 2, __builtin_shufflevector (za, zb, 1, 3, 5, 7));
        sum += multiplyAdd<v> (a, loadQuad (c1 + k), b * loadQuad (c1 + k + 4));
    }
    first += (sum[0] + sum[1]) + (sum[2] + sum[3]);
#endif
    for (; k < M; ++k)
        scalarBin (k);
    return x[0] + 2.0 * first;
}

/** From the complex transform W (size H = M/2, split) of the packed fold: for n = 0..H the real
    transform is Z_n = E_n - j e^(-j 2 pi n / M) O_n with E_n = (W_n + conj W_(H-n)) / 2 and
    O_n = (W_n - conj W_(H-n)) / 2; output 2n is 2 Re Z_n, and -2 Im Z_n is the step from
    output 2n - 1 to output 2n + 1. Writes scale 2 Re Z_n to out[2n] and -scale 2 Im Z_n to
    out[2n + 1] for every 2n + 1 < count, and out[2n] for 2n < count. */
template <Variant v>
SLV_ALWAYS_INLINE void unfoldBody (const double* SLV_RESTRICT wr, const double* SLV_RESTRICT wi,
                                   const double* SLV_RESTRICT c2, const double* SLV_RESTRICT s2, int H, double scale,
                                   int count, double* SLV_RESTRICT out) noexcept
{
    int n = 0;
    const auto scalarBin = [&] (int bin) SLV_LAMBDA_INLINE
    {
        const int m = (H - bin) & (H - 1);
        // E_n's real part enters re fused, as (W_n + W_(H-n)) x 1/2.
        const double ei = 0.5 * (wi[bin] - wi[m]);
        const double orr = 0.5 * (wr[bin] - wr[m]), oi = 0.5 * (wi[bin] + wi[m]);
        const double re = multiplyAdd<v> (c2[bin], oi, multiplySubtract<v> (0.5, wr[bin] + wr[m], s2[bin] * orr));
        const double im = negativeMultiplyAdd<v> (c2[bin], orr, negativeMultiplyAdd<v> (s2[bin], oi, ei));
        if (2 * bin < count)
            out[2 * bin] = 2.0 * scale * re;
        if (2 * bin + 1 < count)
            out[2 * bin + 1] = -2.0 * scale * im;
    };
    scalarBin (0);
    n = 1;
#if SLV_HAS_QUADS
    const Quad h = { 0.5, 0.5, 0.5, 0.5 };
    const Quad s = { 2.0 * scale, 2.0 * scale, 2.0 * scale, 2.0 * scale };
    // Bins n..n+3 pair with H-n-3..H-n, read as a reversed run; both inside 1..H-1.
    for (; n + 4 <= H && 2 * n + 8 <= count; n += 4)
    {
        const int m = H - n - 3;
        const Quad ar = loadQuad (wr + n), ai = loadQuad (wi + n);
        const Quad br0 = loadQuad (wr + m), bi0 = loadQuad (wi + m);
        const Quad br = __builtin_shufflevector (br0, br0, 3, 2, 1, 0), bi = __builtin_shufflevector (bi0, bi0, 3, 2, 1, 0);
        // E_n's parts enter re and im fused, as (W_n +- conj W_(H-n)) x 1/2.
        const Quad orr = h * (ar - br), oi = h * (ai + bi);
        const Quad cs = loadQuad (c2 + n), sn = loadQuad (s2 + n);
        const Quad re = s * multiplyAdd<v> (cs, oi, multiplySubtract<v> (ar + br, h, orr * sn));
        const Quad im = -s * negativeMultiplyAdd<v> (orr, cs, multiplySubtract<v> (ai - bi, h, oi * sn));
        storeQuad (out + 2 * n, __builtin_shufflevector (re, im, 0, 4, 1, 5));
        storeQuad (out + 2 * n + 4, __builtin_shufflevector (re, im, 2, 6, 3, 7));
    }
#endif
    for (; n <= H && 2 * n < count; ++n)
        scalarBin (n);
}

/** Turns the steps at the odd places of right = taps + centre (d = 1, 3, .. <= D) into their
    running sums from first, then mirrors taps centre + d to centre - d for d = 1..centre. The
    running sum is taken in four runs at once (each from zero, then moved by the sums before
    it), so it does not wait on one addition after another. */
SLV_ALWAYS_INLINE void finishTapsBody (double first, int D, int centre, double* SLV_RESTRICT taps) noexcept
{
    double* SLV_RESTRICT right = taps + centre;
    const int count = (D + 1) / 2; // odd places 2j + 1, j = 0..count-1
    const int run = count / 4;
    double offset = first;
    if (run > 0)
    {
        double sum[4] {};
        for (int j = 0; j < run; ++j)
            for (int r = 0; r < 4; ++r)
            {
                double& t = right[2 * (r * run + j) + 1];
                sum[r] += t;
                t = sum[r];
            }
        const double shift[4] { first, first + sum[0], (first + sum[0]) + sum[1], ((first + sum[0]) + sum[1]) + sum[2] };
        for (int j = 0; j < run; ++j)
            for (int r = 0; r < 4; ++r)
                right[2 * (r * run + j) + 1] += shift[r];
        offset = shift[3] + sum[3];
    }
    for (int j = 4 * run; j < count; ++j)
    {
        offset += right[2 * j + 1];
        right[2 * j + 1] = offset;
    }

    int d = 1;
#if SLV_HAS_QUADS
    for (; d + 4 <= centre + 1; d += 4)
    {
        const Quad q = loadQuad (right + d);
        storeQuad (taps + centre - d - 3, __builtin_shufflevector (q, q, 3, 2, 1, 0));
    }
#endif
    for (; d <= centre; ++d)
        taps[centre - d] = right[d];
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

void KernelTransform::magnitudesToKernel (const double* magnitudes, int N, int centre, double* taps, int numTaps,
                                          double* scratch, Variant variant) noexcept
{
    // Tap centre + d (and centre - d) is F_d / N with F_d = x_0 + 2 sum_(k=1)^(M-1) x_k cos (pi k d / M),
    // M = N/2: the even transform of the magnitudes x, bin M taken as 0. The fold makes it a
    // real transform of size M, which runs as one complex transform of size M/2: its real
    // parts are the even outputs, its imaginary parts the steps between the odd ones.
    const auto* t = tablesFor (N);
    const int D = numTaps - 1 - centre;
    if (t == nullptr || centre < 0 || centre > D || D > N / 2)
        return;

    const int M = N / 2;
    const int H = M / 2;
    double* zr = scratch;
    double* zi = scratch + H;
    using Fold = Variants<foldMagnitudesBody<Variant::portable>, foldMagnitudesBody<Variant::wide>>;
    using Unfold = Variants<unfoldBody<Variant::portable>, unfoldBody<Variant::wide>>;
    const double first = Fold::call (variant, magnitudes, t->cos1.data(), t->sin1.data(), M, zr, zi);
    t->quarter.forward (zr, zi);

    // Outputs d = 0..D to the right of the centre; the odd ones hold their steps until the sum.
    const double scale = 1.0 / N;
    double* right = taps + centre;
    Unfold::call (variant, zr, zi, t->cos2.data(), t->sin2.data(), H, scale, D + 1, right);
    Variants<finishTapsBody>::call (variant, scale * first, D, centre, taps);
}
} // namespace SLV
