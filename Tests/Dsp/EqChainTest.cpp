// The equaliser measured through the whole signal processor's process, at its place in the chain.
#include "EqTestHarness.h"
#include "ParameterTable.h"
#include "VintaroDsp.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{
namespace P = SLV::Parameters;

SLV::BaseProcessor& unusedOwner()
{
    // The signal processor keeps the reference to its owner but never uses it.
    alignas (64) static unsigned char storage[64] {};
    return *reinterpret_cast<SLV::BaseProcessor*> (storage);
}

/** Left-channel impulse response of the whole processor, scaled back from a quiet impulse that
    stays clear of the compressor and the limiter. */
std::vector<double> chainResponse (double fs, bool fir, float midBand, int length)
{
    auto dsp = std::make_unique<SLV::VintaroDsp> (unusedOwner());
    dsp->prepare (fs, 512, 2, 2);
    dsp->setParameter (P::eqMode, fir ? 1.0f : 0.0f);
    // The expander's soft knee lowers quiet signals even at ratio 1; it is not under test here.
    dsp->setParameter (P::expBypass, 1.0f);
    dsp->setParameter (P::mMidBand, midBand);

    std::vector<double> left (4096, 0.0), right (4096, 0.0);
    double* channels[2] { left.data(), right.data() };
    dsp->process (4096, channels, channels); // the kernels are built by now

    const double amplitude = 0.01;
    std::vector<double> h;
    while ((int) h.size() < length)
    {
        std::fill (left.begin(), left.end(), 0.0);
        std::fill (right.begin(), right.end(), 0.0);
        if (h.empty())
            left[0] = amplitude;
        dsp->process (4096, channels, channels);
        for (double x : left)
            h.push_back (x / amplitude);
    }
    h.resize ((size_t) length);
    return h;
}
} // namespace

TEST (EqChain, PeakAt1500HzFirFollowsIirAndBothKeepTheLatency)
{
    const double fs = 44100.0;
    const auto hf = chainResponse (fs, true, 1.0f, 2689 + 8192);
    const auto hi = chainResponse (fs, false, 1.0f, 2689 + 8192);

    EXPECT_NEAR (EqTest::gainDb (hi, 1500.0, fs), 15.0, 0.01);
    EXPECT_NEAR (EqTest::gainDb (hf, 1500.0, fs), 15.0, 0.12);
    for (double f = 20.0; f <= 20000.0; f *= 1.05)
        EXPECT_NEAR (EqTest::gainDb (hf, f, fs), EqTest::gainDb (hi, f, fs), 0.12) << f << " Hz";

    // The IIR's response starts at the latency; the FIR's is centred on it.
    for (size_t n = 0; n < 2689; ++n)
        ASSERT_EQ (hi[n], 0.0) << n;
    EXPECT_NE (hi[2689], 0.0);
    for (size_t d = 1; d <= 384; ++d)
        ASSERT_NEAR (hf[2689 - d], hf[2689 + d], 1.0e-9) << d;
}

TEST (EqChain, FlatDefaultsPassTheInputDelayedByTheLatency)
{
    for (bool fir : { true, false })
    {
        SCOPED_TRACE (fir ? "FIR" : "IIR");
        const auto h = chainResponse (48000.0, fir, 0.5f, 2689 + 2048);
        for (double f = 20.0; f <= 20000.0; f *= 1.1)
            EXPECT_NEAR (EqTest::gainDb (h, f, 48000.0), 0.0, 0.001) << f << " Hz";
        size_t peak = 0;
        for (size_t n = 0; n < h.size(); ++n)
            if (std::abs (h[n]) > std::abs (h[peak]))
                peak = n;
        EXPECT_EQ (peak, 2689u);
    }
}
