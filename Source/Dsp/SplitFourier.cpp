#include "SplitFourier.h"

#include "Variants.h"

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
constexpr double rootHalf = 0.70710678118654752440;

/** The first two stages as one pass of four points: their factors are 1 and -j. */
SLV_ALWAYS_INLINE void firstFours (double* re, double* im, int n) noexcept
{
    for (int a = 0; a < n; a += 4)
    {
        double* r = re + a;
        double* i = im + a;
        const double s0r = r[0] + r[1], s0i = i[0] + i[1], d0r = r[0] - r[1], d0i = i[0] - i[1];
        const double s1r = r[2] + r[3], s1i = i[2] + i[3], d1r = r[2] - r[3], d1i = i[2] - i[3];
        r[0] = s0r + s1r;
        i[0] = s0i + s1i;
        r[2] = s0r - s1r;
        i[2] = s0i - s1i;
        r[1] = d0r + d1i;
        i[1] = d0i - d1r;
        r[3] = d0r - d1i;
        i[3] = d0i + d1r;
    }
}

#if SLV_HAS_QUADS
/** Four runs of four points, one run per vector. */
struct Rows
{
    Quad r0, r1, r2, r3;
};

/** One part (real or imaginary, as `imaginary` says) of the four-point transforms down the
    columns of x, transposed: row c of the result holds the four outputs of column c. `other` is
    the other part, which the product by -j takes its values from. */
SLV_ALWAYS_INLINE Rows fourPointColumns (const Rows& x, bool imaginary, const Rows& other) noexcept
{
    // d13 times -j: the real part takes d13's imaginary part, the imaginary part minus its real.
    const Quad s02 = x.r0 + x.r2, d02 = x.r0 - x.r2, s13 = x.r1 + x.r3;
    const Quad jd13 = imaginary ? other.r3 - other.r1 : other.r1 - other.r3;
    const Quad z0 = s02 + s13, z2 = s02 - s13, z1 = d02 + jd13, z3 = d02 - jd13;
    const Quad t0 = __builtin_shufflevector (z0, z1, 0, 4, 2, 6), t1 = __builtin_shufflevector (z0, z1, 1, 5, 3, 7);
    const Quad t2 = __builtin_shufflevector (z2, z3, 0, 4, 2, 6), t3 = __builtin_shufflevector (z2, z3, 1, 5, 3, 7);
    return { __builtin_shufflevector (t0, t2, 0, 1, 4, 5), __builtin_shufflevector (t1, t3, 0, 1, 4, 5),
             __builtin_shufflevector (t0, t2, 2, 3, 6, 7), __builtin_shufflevector (t1, t3, 2, 3, 6, 7) };
}

SLV_ALWAYS_INLINE Rows loadRows (const double* p, int stride) noexcept
{
    return { loadQuad (p), loadQuad (p + stride), loadQuad (p + 2 * stride), loadQuad (p + 3 * stride) };
}

/** Writes the transposed outputs of lanes 0, 1, 2, 3 to the rows 0, 2, 1, 3: the top two bits
    of the index are the low two of the source reversed. */
SLV_ALWAYS_INLINE void storeRows (double* p, int stride, const Rows& c) noexcept
{
    storeQuad (p, c.r0);
    storeQuad (p + stride, c.r2);
    storeQuad (p + 2 * stride, c.r1);
    storeQuad (p + 3 * stride, c.r3);
}

/** The bit reversal and the first two stages as one pass, from sixteen points up. Seen as four
    rows of n/4, a run of four at offset o in each row (sixteen points) goes, bit reversed, to
    the runs at offset o' (o's middle bits reversed) of the four rows, transposed; so each pair
    of offsets (o, o') is loaded, transformed down its columns and stored at the other's place. */
SLV_ALWAYS_INLINE void reverseWithFirstFours (double* re, double* im, int n, const int32_t* pairs,
                                              int numPairs) noexcept
{
    const int stride = n / 4;
    // Middle bits that read the same reversed come first: those blocks go back to their own
    // place. There are 2^ceil(m / 2) of them for m middle bits.
    int middle = 0;
    while ((16 << middle) < n)
        ++middle;
    const int numSelf = 2 << ((middle + 1) / 2);
    for (int s = 0; s < numSelf; s += 2)
    {
        const int a = pairs[s];
        const Rows ar = loadRows (re + a, stride), ai = loadRows (im + a, stride);
        const Rows xr = fourPointColumns (ar, false, ai), xi = fourPointColumns (ai, true, ar);
        storeRows (re + a, stride, xr);
        storeRows (im + a, stride, xi);
    }
    for (int s = numSelf; s < numPairs; s += 2)
    {
        const int a = pairs[s], b = pairs[s + 1];
        const Rows ar = loadRows (re + a, stride), ai = loadRows (im + a, stride);
        const Rows br = loadRows (re + b, stride), bi = loadRows (im + b, stride);
        const Rows xr = fourPointColumns (ar, false, ai), xi = fourPointColumns (ai, true, ar);
        const Rows yr = fourPointColumns (br, false, bi), yi = fourPointColumns (bi, true, br);
        storeRows (re + b, stride, xr);
        storeRows (im + b, stride, xi);
        storeRows (re + a, stride, yr);
        storeRows (im + a, stride, yi);
    }
}
#endif

/** The third stage after firstFours: pairs i with i + 4 in each run of eight, factors
    e^(-j 2 pi i / 8) for i = 0..3. */
template <Variant v>
SLV_ALWAYS_INLINE void thirdStage (double* re, double* im, int n) noexcept
{
#if SLV_HAS_QUADS
    const Quad wr = { 1.0, rootHalf, 0.0, -rootHalf }, wi = { 0.0, -rootHalf, -1.0, -rootHalf };
    for (int a = 0; a < n; a += 8)
    {
        const Quad br = loadQuad (re + a + 4), bi = loadQuad (im + a + 4);
        const Quad vr = multiplySubtract<v> (br, wr, bi * wi), vi = multiplyAdd<v> (br, wi, bi * wr);
        const Quad ar = loadQuad (re + a), ai = loadQuad (im + a);
        storeQuad (re + a, ar + vr);
        storeQuad (im + a, ai + vi);
        storeQuad (re + a + 4, ar - vr);
        storeQuad (im + a + 4, ai - vi);
    }
#else
    const double wr[4] = { 1.0, rootHalf, 0.0, -rootHalf }, wi[4] = { 0.0, -rootHalf, -1.0, -rootHalf };
    for (int a = 0; a < n; a += 8)
        for (int i = 0; i < 4; ++i)
        {
            const double br = re[a + 4 + i], bi = im[a + 4 + i];
            const double vr = multiplySubtract<v> (br, wr[i], bi * wi[i]), vi = multiplyAdd<v> (br, wi[i], bi * wr[i]);
            re[a + 4 + i] = re[a + i] - vr;
            im[a + 4 + i] = im[a + i] - vi;
            re[a + i] += vr;
            im[a + i] += vi;
        }
#endif
}

/** One radix-4 stage over a run of 4q points whose quarters hold the transforms of the inputs
    0, 2, 1 and 3 mod 4 (the bit-reversed order): with w = e^(-j 2 pi / 4q), b_r = w^(r k) A_r and
    X[k + p q] = sum_r b_r (-j)^(r p). The factors w^k, w^2k, w^3k come four k at a time as
    runs of re, im, re, im, re, im, in the order this loop reads them. */
#if SLV_HAS_QUADS
/** Two doubles in one vector: the baseline's SSE2 register, so that a radix-4 step there keeps
    its sixteen live values in registers (as Quads they would take two each). */
typedef double Pair __attribute__ ((vector_size (16)));

template <typename V>
SLV_ALWAYS_INLINE V load (const double* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

template <typename V>
SLV_ALWAYS_INLINE void store (double* p, V v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}
#endif

template <Variant v, typename V>
SLV_ALWAYS_INLINE void radix4 (double* re, double* im, const double* w, int q) noexcept
{
#if SLV_HAS_QUADS
    constexpr int lanes = (int) (sizeof (V) / sizeof (double));
    // Two runs of four per trip: the second's loads overlap the first's arithmetic.
#pragma GCC unroll 2
    for (int k0 = 0; k0 < q; k0 += 4, w += 24)
        for (int h = 0; h < 4; h += lanes)
        {
            const int k = k0 + h;
            const double* f = w + h;
            double *r0 = re + k, *r2 = r0 + q, *r1 = r2 + q, *r3 = r1 + q;
            double *i0 = im + k, *i2 = i0 + q, *i1 = i2 + q, *i3 = i1 + q;
            const V ar1 = load<V> (r1), ai1 = load<V> (i1), f1r = load<V> (f), f1i = load<V> (f + 4);
            const V b1r = multiplySubtract<v> (ar1, f1r, ai1 * f1i), b1i = multiplyAdd<v> (ar1, f1i, ai1 * f1r);
            const V ar3 = load<V> (r3), ai3 = load<V> (i3), f3r = load<V> (f + 16), f3i = load<V> (f + 20);
            const V b3r = multiplySubtract<v> (ar3, f3r, ai3 * f3i), b3i = multiplyAdd<v> (ar3, f3i, ai3 * f3r);
            const V ar2 = load<V> (r2), ai2 = load<V> (i2), f2r = load<V> (f + 8), f2i = load<V> (f + 12);
            const V b2r = multiplySubtract<v> (ar2, f2r, ai2 * f2i), b2i = multiplyAdd<v> (ar2, f2i, ai2 * f2r);
            const V b0r = load<V> (r0), b0i = load<V> (i0);
            const V s02r = b0r + b2r, s02i = b0i + b2i, d02r = b0r - b2r, d02i = b0i - b2i;
            const V s13r = b1r + b3r, s13i = b1i + b3i, d13r = b1r - b3r, d13i = b1i - b3i;
            store (r0, s02r + s13r);
            store (i0, s02i + s13i);
            store (r1, s02r - s13r); // X[k + 2q] sits where A_1 was
            store (i1, s02i - s13i);
            store (r2, d02r + d13i); // X[k + q] = d02 - j d13
            store (i2, d02i - d13r);
            store (r3, d02r - d13i); // X[k + 3q] = d02 + j d13
            store (i3, d02i + d13r);
        }
#else
    for (int k = 0; k < q; ++k)
    {
        const double* f = w + 24 * (k >> 2) + (k & 3);
        double *r0 = re + k, *r2 = r0 + q, *r1 = r2 + q, *r3 = r1 + q;
        double *i0 = im + k, *i2 = i0 + q, *i1 = i2 + q, *i3 = i1 + q;
        const double b1r = multiplySubtract<v> (*r1, f[0], *i1 * f[4]), b1i = multiplyAdd<v> (*r1, f[4], *i1 * f[0]);
        const double b2r = multiplySubtract<v> (*r2, f[8], *i2 * f[12]), b2i = multiplyAdd<v> (*r2, f[12], *i2 * f[8]);
        const double b3r = multiplySubtract<v> (*r3, f[16], *i3 * f[20]), b3i = multiplyAdd<v> (*r3, f[20], *i3 * f[16]);
        const double s02r = *r0 + b2r, s02i = *i0 + b2i, d02r = *r0 - b2r, d02i = *i0 - b2i;
        const double s13r = b1r + b3r, s13i = b1i + b3i, d13r = b1r - b3r, d13i = b1i - b3i;
        *r0 = s02r + s13r;
        *i0 = s02i + s13i;
        *r1 = s02r - s13r;
        *i1 = s02i - s13i;
        *r2 = d02r + d13i;
        *i2 = d02i - d13r;
        *r3 = d02r - d13i;
        *i3 = d02i + d13r;
    }
#endif
}

template <Variant v, typename V>
SLV_ALWAYS_INLINE void transformBody (int n, const int32_t* swaps, int numSwaps, const double* w, double* re,
                                      double* im) noexcept
{
#if SLV_HAS_QUADS
    if (n >= 16)
        reverseWithFirstFours (re, im, n, swaps, numSwaps);
    else
#endif
        for (int s = 0; s < numSwaps; s += 2)
        {
            const int a = swaps[s], b = swaps[s + 1];
            std::swap (re[a], re[b]);
            std::swap (im[a], im[b]);
        }

    if (n < 4)
    {
        if (n == 2)
        {
            const double br = re[1], bi = im[1];
            re[1] = re[0] - br;
            im[1] = im[0] - bi;
            re[0] += br;
            im[0] += bi;
        }
        return;
    }

    // Two stages are done; an odd number of stages takes one more on its own, so that every
    // later pass does two stages at once with three products per four points.
#if SLV_HAS_QUADS
    if (n < 16)
#endif
        firstFours (re, im, n);
    int q = 4;
    if ((n & 0x55555555) == 0)
    {
        thirdStage<v> (re, im, n);
        q = 8;
    }

    for (; q < n; q *= 4)
    {
        for (int start = 0; start < n; start += 4 * q)
            radix4<v, V> (re + start, im + start, w, q);
        w += 6 * q;
    }
}
#if SLV_HAS_QUADS
template <Variant v>
using LanesOf = std::conditional_t<v == Variant::wide, Quad, Pair>;
#else
template <Variant>
using LanesOf = double;
#endif

} // namespace

template <Variant v>
SLV_ALWAYS_INLINE void SplitFourier::transform (const SplitFourier& f, double* re, double* im) noexcept
{
    transformBody<v, LanesOf<v>> (f.n, f.swaps.data(), (int) f.swaps.size(), f.factors.data(), re, im);
}

void SplitFourier::setSize (int newSize)
{
    n = newSize;
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;

    swaps.clear();
#if SLV_HAS_QUADS
    if (n >= 16)
    {
        // Offsets of runs of four whose middle bits are each other's reverse, each pair once.
        // Those equal to their reverse first, as reverseWithFirstFours expects.
        const int middle = bits - 4;
        for (const bool self : { true, false })
            for (int p = 0; p < (1 << middle); ++p)
            {
                int r = 0;
                for (int b = 0; b < middle; ++b)
                    r |= ((p >> b) & 1) << (middle - 1 - b);
                if (self ? r == p : r > p)
                {
                    swaps.push_back (4 * p);
                    swaps.push_back (4 * r);
                }
            }
    }
    else
#endif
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

    // Per radix-4 stage of quarter q, for each run of four k: w^k, w^2k, w^3k with
    // w = e^(-j 2 pi / 4q), real parts then imaginary parts.
    factors.clear();
    for (int q = (bits % 2 == 1) ? 8 : 4; q < n; q *= 4)
        for (int k0 = 0; k0 < q; k0 += 4)
            for (int r = 1; r <= 3; ++r)
            {
                for (int k = k0; k < k0 + 4; ++k)
                    factors.push_back (std::cos (6.283185307179586 * (r * k) / (4 * q)));
                for (int k = k0; k < k0 + 4; ++k)
                    factors.push_back (-std::sin (6.283185307179586 * (r * k) / (4 * q)));
            }

    run = Variants<transform<Variant::portable>, transform<Variant::wide>>::entry (VariantChoice::chosen());
}

} // namespace SLV
