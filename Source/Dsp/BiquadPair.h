#pragma once

#include "SmoothedValueSlots.h"
#include "Variants.h"

#include <cstring>

namespace SLV
{
/** The five cascaded biquads of both equaliser paths, run side by side in one pair of lanes
    with the smoothed band coefficients. Each section is a transposed direct form II. Written for
    inlining into the filter stage's bodies, which build it once per variant. */
class BiquadPair
{
public:
    static constexpr int numBands = 5;

    void clear() noexcept { std::memset (state, 0, sizeof (state)); }

    /** One sample of both paths through the five bands with the current coefficients. */
    template <Variant v>
    SLV_ALWAYS_INLINE void process (const double in[2], double out[2], const double* current) noexcept
    {
        PathLanes x = lanes (in[0], in[1]);
        for (int b = 0; b < numBands; ++b)
        {
            PathLanes s1, s2, k[5];
            std::memcpy (&s1, state[b][0], sizeof (s1));
            std::memcpy (&s2, state[b][1], sizeof (s2));
            bandLanes (current, b, k);
            x = section<v> (k, x, s1, s2);
            std::memcpy (state[b][0], &s1, sizeof (s1));
            std::memcpy (state[b][1], &s2, sizeof (s2));
        }
        out[0] = x[0];
        out[1] = x[1];
    }

    /** n samples of both paths (in[p] and out[p] path p's), for coefficients that stay the same
        for all n: the coefficients and states are held in registers rather than fetched every
        sample, and the paths go into the lanes only inside the loop. */
    template <Variant v>
    SLV_ALWAYS_INLINE void processRun (int n, const double* const in[2], double* const out[2], const double* current) noexcept
    {
        PathLanes k[numBands][5], s1[numBands], s2[numBands];
        for (int b = 0; b < numBands; ++b)
        {
            bandLanes (current, b, k[b]);
            std::memcpy (&s1[b], state[b][0], sizeof (s1[b]));
            std::memcpy (&s2[b], state[b][1], sizeof (s2[b]));
        }
        const double* const in0 = in[0];
        const double* const in1 = in[1];
        double* const out0 = out[0];
        double* const out1 = out[1];
        for (int i = 0; i < n; ++i)
        {
            PathLanes x = lanes (in0[i], in1[i]);
            for (int b = 0; b < numBands; ++b)
                x = section<v> (k[b], x, s1[b], s2[b]);
            out0[i] = x[0];
            out1[i] = x[1];
        }
        for (int b = 0; b < numBands; ++b)
        {
            std::memcpy (state[b][0], &s1[b], sizeof (s1[b]));
            std::memcpy (state[b][1], &s2[b], sizeof (s2[b]));
        }
    }

private:
#if defined(__GNUC__) || defined(__clang__)
    /** Path 0 and path 1 side by side, so that both cascades run as one. */
    typedef double PathLanes __attribute__ ((vector_size (16)));
#else
    struct PathLanes
    {
        double v[2];
        double operator[] (int i) const noexcept { return v[i]; }
        friend PathLanes operator+ (PathLanes a, PathLanes b) noexcept { return { { a.v[0] + b.v[0], a.v[1] + b.v[1] } }; }
        friend PathLanes operator- (PathLanes a, PathLanes b) noexcept { return { { a.v[0] - b.v[0], a.v[1] - b.v[1] } }; }
        friend PathLanes operator* (PathLanes a, PathLanes b) noexcept { return { { a.v[0] * b.v[0], a.v[1] * b.v[1] } }; }
    };
#endif

    static SLV_ALWAYS_INLINE PathLanes lanes (double a, double b) noexcept { return PathLanes { a, b }; }

    /** One section of both paths; k holds b0, b1, a1, b2, a2. */
    template <Variant v>
    static SLV_ALWAYS_INLINE PathLanes section (const PathLanes* k, PathLanes x, PathLanes& s1, PathLanes& s2) noexcept
    {
        // The coefficients second, where the fused operations can read them from memory.
        const PathLanes y = multiplyAdd<v> (x, k[0], s1);
        s1 = multiplySubtract<v> (x, k[1], y * k[2]) + s2;
        s2 = multiplySubtract<v> (x, k[3], y * k[4]);
        return y;
    }

    /** The coefficients of band b of both paths side by side (b0, b1, a1, b2, a2 as k[0] to
        k[4]) from the smoothed values. The first four of each path come as one run of four,
        paired by shuffles rather than gathered one value at a time. */
    static SLV_ALWAYS_INLINE void bandLanes (const double* current, int b, PathLanes* k) noexcept
    {
        const double* k0 = current + eqCoefficientSlot (0, b, 0);
        const double* k1 = current + eqCoefficientSlot (1, b, 0);
#if SLV_HAS_QUADS
        const Quad p = loadQuad (k0), q = loadQuad (k1);
        const Quad even = __builtin_shufflevector (p, q, 0, 4, 2, 6), odd = __builtin_shufflevector (p, q, 1, 5, 3, 7);
        k[0] = __builtin_shufflevector (even, even, 0, 1);
        k[1] = __builtin_shufflevector (odd, odd, 0, 1);
        k[2] = __builtin_shufflevector (even, even, 2, 3);
        k[3] = __builtin_shufflevector (odd, odd, 2, 3);
#else
        for (int j = 0; j < 4; ++j)
            k[j] = lanes (k0[j], k1[j]);
#endif
        k[4] = lanes (k0[4], k1[4]);
    }

    /** Transposed direct-form-II states s1 and s2 per band, path 0 and path 1 side by side. */
    double state[numBands][2][2] {};
};
} // namespace SLV
