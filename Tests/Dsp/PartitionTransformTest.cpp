#include "PartitionTransform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
using SLV::PartitionTransform;

std::vector<double> randomSamples (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    std::vector<double> x (n);
    for (auto& v : x)
        v = u (rng);
    return x;
}

/** Bins 0..B of the plain sum over a real frame of 2B samples, in long double; the largest
    magnitude among them goes to peak. */
void plainHalfSpectrum (const std::vector<double>& frame, std::vector<double>& re, std::vector<double>& im, double& peak)
{
    const size_t m = frame.size(), bins = m / 2 + 1;
    re.assign (bins, 0.0);
    im.assign (bins, 0.0);
    peak = 0.0;
    for (size_t k = 0; k < bins; ++k)
    {
        long double sr = 0, si = 0;
        for (size_t i = 0; i < m; ++i)
        {
            const long double theta = 6.283185307179586476925286766559L * (long double) ((k * i) % m) / (long double) m;
            sr += frame[i] * std::cos (theta);
            si -= frame[i] * std::sin (theta);
        }
        re[k] = (double) sr;
        im[k] = (double) si;
        peak = std::max (peak, std::hypot (re[k], im[k]));
    }
}

TEST (PartitionTransform, HalfSpectraMatchThePlainSumAndTheInverseGivesBackTheFramesLastHalf)
{
    // Every partition size, with a whole frame of samples and with a run followed by zeros,
    // the second also through forwardPadded: it must give bit for bit what the zero-padded
    // frame gives, also after a transform of other samples has left its work behind.
    for (int B = 2; B <= PartitionTransform::maxPartitionSize; B *= 2)
        for (const bool padded : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "B " << B << (padded ? ", padded" : ", whole frame"));
            PartitionTransform t;
            t.setPartitionSize (B);
            const auto n = (size_t) B;
            std::vector<double> frame = randomSamples (2 * n, (unsigned) (B + padded));
            if (padded)
                std::fill (frame.begin() + B, frame.end(), 0.0);

            std::vector<double> re (n + 1), im (n + 1), wantRe, wantIm;
            double peak = 0.0;
            plainHalfSpectrum (frame, wantRe, wantIm, peak);
            t.forward (frame.data(), re.data(), im.data());
            double err = 0.0;
            for (size_t k = 0; k <= n; ++k)
                err = std::max (err, std::hypot (re[k] - wantRe[k], im[k] - wantIm[k]));
            EXPECT_LT (err, 1e-12 * peak);

            if (padded)
            {
                const std::vector<double> other = randomSamples (2 * n, 99u);
                std::vector<double> scratchRe (n + 1), scratchIm (n + 1), runRe (n + 1), runIm (n + 1);
                t.forward (other.data(), scratchRe.data(), scratchIm.data());
                t.forwardPadded (frame.data(), runRe.data(), runIm.data());
                for (size_t k = 0; k <= n; ++k)
                {
                    EXPECT_EQ (runRe[k], re[k]) << "bin " << k;
                    EXPECT_EQ (runIm[k], im[k]) << "bin " << k;
                }
            }

            std::vector<double> lastHalf (n);
            t.inverseTail (re.data(), im.data(), lastHalf.data());
            for (size_t i = 0; i < n; ++i)
                EXPECT_NEAR (lastHalf[i], frame[n + i], 1e-12) << "sample " << n + i;
        }
}
} // namespace
