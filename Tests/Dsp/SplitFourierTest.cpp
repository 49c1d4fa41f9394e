/*
 * Checks an in-place complex Fourier transform, which keeps real and imaginary parts in separate
 * arrays, against the sum written out in full. A transform gets its size first and then runs
 * forward, with a negative exponent, or inverse, with a positive one; neither divides by the size.
 * The inputs are random signals with fixed seeds, and errors are measured against the largest
 * magnitude of the reference. Further tests reuse one object at changing sizes, compare two
 * variants of the code and share an object between threads.
 */
#include "DspTestSupport.h"
#include "SplitFourier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace
{
using SLV::SplitFourier;

// One complex signal. Both vectors must have the same length, since the size is read from re
// alone.
struct Signal
{
    std::vector<double> re, im;
};

/** The plain O(n^2) sum, in long double with factors taken from k i mod n. */
Signal plainTransform (const Signal& x, double sign)
{
    const size_t n = x.re.size();
    std::vector<long double> c (n), s (n);
    for (size_t i = 0; i < n; ++i)
    {
        const long double theta = 6.283185307179586476925286766559L * (long double) i / (long double) n;
        c[i] = std::cos (theta);
        // The sign sets the direction: -1 gives the factors of the forward transform, +1 those of
        // the inverse.
        s[i] = sign * std::sin (theta);
    }
    Signal y { std::vector<double> (n), std::vector<double> (n) };
    for (size_t k = 0; k < n; ++k)
    {
        long double sr = 0, si = 0;
        for (size_t i = 0; i < n; ++i)
        {
            // The factor repeats after n steps, so the table needs n entries and its angles stay
            // within one turn, where they are most accurate. For n = 8, k = 3 and i = 5 the
            // product 15 becomes entry 7.
            const size_t p = (k * i) % n;
            // The product of (re + i im) and (c + i s), split into its real and imaginary part.
            sr += x.re[i] * c[p] - x.im[i] * s[p];
            si += x.re[i] * s[p] + x.im[i] * c[p];
        }
        y.re[k] = (double) sr;
        y.im[k] = (double) si;
    }
    return y;
}

Signal randomSignal (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    Signal x { std::vector<double> (n), std::vector<double> (n) };
    for (size_t i = 0; i < n; ++i)
    {
        x.re[i] = u (rng);
        x.im[i] = u (rng);
    }
    return x;
}

/** The largest difference from the plain sum relative to the plain sum's largest magnitude. */
double relativeError (const Signal& got, const Signal& want)
{
    double peak = 0, err = 0;
    for (size_t k = 0; k < want.re.size(); ++k)
    {
        peak = std::max (peak, std::hypot (want.re[k], want.im[k]));
        err = std::max (err, std::hypot (got.re[k] - want.re[k], got.im[k] - want.im[k]));
    }
    // The worst error is set against the largest value of the whole result and not against its own
    // bin, so a bin that happens to be near zero does not blow up the ratio. The reference must
    // not be zero throughout.
    return err / peak;
}

std::vector<int> sizesUpTo4096()
{
    std::vector<int> sizes;
    for (int n = 1; n <= 4096; n *= 2)
        sizes.push_back (n);
    return sizes;
}

// Works in place: x is overwritten, so callers that still need the input pass a copy.
void run (const SplitFourier& f, Signal& x, double sign)
{
    if (sign < 0)
        f.forward (x.re.data(), x.im.data());
    else
        f.inverse (x.re.data(), x.im.data());
}

TEST (SplitFourier, BothDirectionsMatchThePlainSumAtEverySize)
{
    for (const int n : sizesUpTo4096())
        for (const double sign : { -1.0, 1.0 })
        {
            SplitFourier f;
            f.setSize (n);
            ASSERT_EQ (f.size(), n);

            // The seed differs for each size and direction: n = 4 uses 8 forward and 9 for the
            // inverse.
            const Signal x = randomSignal ((size_t) n, (unsigned) (n * 2 + (sign > 0)));
            const Signal want = plainTransform (x, sign);
            Signal got = x;
            run (f, got, sign);
            EXPECT_LT (relativeError (got, want), 1e-12)
                << SLV::Test::chosenVariantName() << ", n " << n << (sign < 0 ? ", forward" : ", inverse");
        }
}

TEST (SplitFourier, AResizedTransformMatchesTheSumAtItsNewSize)
{
    // Growing and shrinking one object: no table of an earlier size may be left in use.
    const std::vector<int> order { 64, 4096, 8, 1024, 2, 512, 1, 256, 32 };
    // The object lives across the whole list, so each setSize has to replace what the previous one
    // set up, for example when going from 4096 down to 8.
    SplitFourier f;
    for (const int n : order)
    {
        f.setSize (n);
        for (const double sign : { -1.0, 1.0 })
        {
            const Signal x = randomSignal ((size_t) n, (unsigned) (7 * n + (sign > 0)));
            Signal got = x;
            run (f, got, sign);
            EXPECT_LT (relativeError (got, plainTransform (x, sign)), 1e-12)
                << SLV::Test::chosenVariantName() << ", n " << n << (sign < 0 ? ", forward" : ", inverse");
        }
    }
}

TEST (SplitFourier, ARoundTripGivesBackTheInputTimesTheSize)
{
    // Forward then inverse over a long stretch of different inputs: n x within rounding, and
    // the two variants agree with each other to rounding as well.
    for (const int n : { 32, 64, 128, 256, 512, 1024 })
    {
        SplitFourier chosen, plain;
        chosen.setSize (n);
        {
            // The guard lasts for this setSize alone, and both objects transform after it is gone.
            // The comparison therefore rests on setSize fixing the variant, not on the later
            // calls.
            const SLV::Test::PortableVariants portable;
            plain.setSize (n);
        }
        for (unsigned seed = 0; seed < 20; ++seed)
        {
            const Signal x = randomSignal ((size_t) n, 1000 + seed);
            Signal a = x, b = x;
            chosen.forward (a.re.data(), a.im.data());
            plain.forward (b.re.data(), b.im.data());
            EXPECT_LT (relativeError (a, b), 1e-13) << "variants differ, n " << n << ", seed " << seed;
            // The input is the spectrum that the forward call left in a, so this completes the
            // round trip.
            chosen.inverse (a.re.data(), a.im.data());
            Signal scaled = x;
            for (size_t i = 0; i < (size_t) n; ++i)
            {
                // Neither direction scales, so the round trip multiplies by the size: with n = 32
                // an input of 0.5 comes back as 16.
                scaled.re[i] *= n;
                scaled.im[i] *= n;
            }
            EXPECT_LT (relativeError (a, scaled), 1e-13) << "round trip, n " << n << ", seed " << seed;
        }
    }
}
TEST (SplitFourier, OneObjectServesSeveralThreadsAtOnce)
{
    // The transforms keep nothing of a call in the object: threads sharing one give each the
    // result it gives alone.
    for (const int n : { 128, 1024 })
    {
        SplitFourier f;
        f.setSize (n);
        constexpr int numThreads = 4, rounds = 200;
        std::vector<Signal> inputs, alone;
        for (int t = 0; t < numThreads; ++t)
        {
            // Each thread has its own input, so a result mixed up with another thread's cannot
            // pass for the right one.
            inputs.push_back (randomSignal ((size_t) n, 500 + (unsigned) t));
            Signal y = inputs.back();
            f.forward (y.re.data(), y.im.data());
            alone.push_back (y);
        }
        // One counter per thread, allocated before the threads start. No two threads write the
        // same element, so no lock is needed.
        std::vector<int> mismatches (numThreads, 0);
        std::vector<std::thread> threads;
        // The index is captured by value because the loop moves on while the thread starts. The
        // rest is captured by reference and outlives the threads, as they are joined below.
        for (int t = 0; t < numThreads; ++t)
            threads.emplace_back ([&, t] {
                for (int r = 0; r < rounds; ++r)
                {
                    Signal y = inputs[(size_t) t];
                    f.forward (y.re.data(), y.im.data());
                    // The comparison is exact: the same code on the same input must give the same
                    // bits, however the threads interleave. Each differing round adds 1.
                    mismatches[(size_t) t] += y.re != alone[(size_t) t].re || y.im != alone[(size_t) t].im;
                }
            });
        // The counters may be read once the threads have ended, so the joins come before the
        // checks.
        for (auto& thread : threads)
            thread.join();
        for (int t = 0; t < numThreads; ++t)
            EXPECT_EQ (mismatches[(size_t) t], 0) << "n " << n << ", thread " << t;
    }
}
} // namespace
