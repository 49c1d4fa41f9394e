// Expander and compressor gain curves, measured on steady signals through the whole chain.

#include "DspTestSupport.h"

#include <gtest/gtest.h>

using namespace SLV;
using namespace SLV::Test;
namespace P = SLV::Parameters;

namespace
{
/** Gain in dB that the chain applies to a steady level once everything has settled. */
double steadyGainDb (VintaroDsp& dsp, double levelDb, double rate = 48000.0)
{
    // Feeds half a second of constant level, 24000 samples at the default rate, which leaves ample
    // time after the chain's 2689 samples of latency. The rate only sets this length, so it has to
    // match the rate the chain was prepared with.
    const double x = std::pow (10.0, levelDb / 20.0);
    Stereo<double> in ((size_t) (rate * 0.5));
    std::fill (in.left.begin(), in.left.end(), x);
    std::fill (in.right.begin(), in.right.end(), -x);
    const auto out = run (dsp, in);
    const size_t last = out.size() - 1;
    // The right input is the left one negated, so equal gain on both channels must leave the
    // outputs mirrored.
    EXPECT_NEAR (out.left[last], -out.right[last], 1.0e-12 * x);
    // A gain still moving shows up against the sample 1000 earlier, about 21 ms at 48 kHz.
    EXPECT_NEAR (out.left[last], out.left[last - 1000], 1.0e-7 * std::abs (out.left[last])) << "not settled";
    // An inverted output would make the ratio negative and its logarithm NaN, which fails the
    // callers' comparisons too.
    return dB (out.left[last] / x);
}

std::unique_ptr<VintaroDsp> chainWithOnly (bool expander, bool compressor)
{
    auto dsp = makePreparedDsp (48000.0);
    set (*dsp, P::eqMode, 0.0f); // the biquads pass a steady level unchanged
    set (*dsp, P::expBypass, expander ? 0.0f : 1.0f);
    set (*dsp, P::compBypass, compressor ? 0.0f : 1.0f);
    set (*dsp, P::limBypass, 1.0f); // the onset's overshoot would otherwise take the limiter's release to settle
    return dsp;
}
} // namespace

TEST (Dynamics, ExpanderCurve)
{
    struct Case { double ratio, thresholdDb, levelDb, expectedDb, tolerance; };
    // The figures follow -2 * ratio * ln (1 + exp ((threshold - level) / 2)) dB. With ratio 10 and
    // a level 2 dB under the threshold that is -20 * ln (1 + e) = -26.27 dB.
    const Case cases[] {
        { 1.0, -20.0, -30.0, -10.01, 0.005 },   // a ratio of 1 still lowers a level under the threshold
        { 1.0, -20.0, -20.0, -1.386, 0.001 },   // at the threshold: 2 ln 2 dB
        { 10.0, -20.0, -22.0, -26.27, 0.005 },
        { 10.0, -20.0, -20.0, -13.86, 0.005 },
        { 1.0, -60.0, -6.0, 0.0, 1.0e-4 },      // far above the threshold
        { 4.0, -40.0, -50.0, -40.05, 0.01 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "1:" << c.ratio << " at " << c.thresholdDb << " dB, level " << c.levelDb);
        auto dsp = chainWithOnly (true, false);
        set (*dsp, P::expRatio, linearValue (P::expRatio, c.ratio));
        set (*dsp, P::expThreshold, linearValue (P::expThreshold, c.thresholdDb));
        EXPECT_NEAR (steadyGainDb (*dsp, c.levelDb), c.expectedDb, c.tolerance);
        // The output value is one minus the linear gain: -10.01 dB is a gain of about 0.316 and
        // reads 0.684. It is read after steadyGainDb, which does the processing.
        EXPECT_NEAR (dB (1.0 - dsp->getOutputValue (0)), c.expectedDb, c.tolerance);
    }
}

TEST (Dynamics, ExpanderBypassStillMetersTheDetector)
{
    auto dsp = chainWithOnly (false, false);
    set (*dsp, P::expThreshold, linearValue (P::expThreshold, -20.0));
    // No ratio is set here; the -10.01 dB expected below is the 1:1 figure for a level 10 dB under
    // the threshold.
    EXPECT_NEAR (steadyGainDb (*dsp, -30.0), 0.0, 1.0e-4);
    EXPECT_NEAR (dB (1.0 - dsp->getOutputValue (0)), -10.01, 0.005);
}

TEST (Dynamics, CompressorCurveAndMakeUp)
{
    struct Case
    {
        const char* name;
        double ratio, thresholdDb, levelDb;
        bool automatic;
        double manualGainDb;
        bool bypass;
        double expectedDb, expectedReductionDb, tolerance;
    };
    // The reduction is (1 - 1 / ratio) * 2 * ln (1 + exp ((level - threshold) / 2)) dB: 4:1 at 10
    // dB over gives 0.75 * 10.01 = 7.51. Automatic make-up is -threshold * (1 - 1 / ratio), here
    // 24 * 0.75 = 18 dB.
    const Case cases[] {
        { "4:1 above the threshold", 4.0, -24.0, -14.0, false, 0.0, false, -7.51, -7.51, 0.005 },
        { "4:1 at the threshold", 4.0, -24.0, -24.0, false, 0.0, false, -1.04, -1.04, 0.005 },
        { "4:1 far below", 4.0, -24.0, -50.0, false, 0.0, false, 0.0, 0.0, 1.0e-4 },
        { "10:1 well above", 10.0, -12.0, 0.0, false, 0.0, false, -10.804, -10.804, 0.005 },
        { "1:1 never reduces", 1.0, -48.0, -6.0, false, 0.0, false, 0.0, 0.0, 1.0e-9 },
        { "automatic make-up of 18 dB", 4.0, -24.0, -14.0, true, 0.0, false, 18.0 - 7.51, -7.51, 0.005 },
        { "automatic make-up ignores the manual gain", 4.0, -24.0, -14.0, true, 30.0, false, 18.0 - 7.51, -7.51, 0.005 },
        { "manual make-up", 4.0, -24.0, -14.0, false, 6.0, false, 6.0 - 7.51, -7.51, 0.005 },
        { "bypass removes gain and make-up", 4.0, -24.0, -14.0, false, 12.0, true, 0.0, -7.51, 1.0e-4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto dsp = chainWithOnly (false, ! c.bypass);
        set (*dsp, P::compGain, linearValue (P::compGain, c.manualGainDb));
        set (*dsp, P::compAutoGain, c.automatic ? 1.0f : 0.0f);
        set (*dsp, P::compRatio, linearValue (P::compRatio, c.ratio));
        set (*dsp, P::compThreshold, linearValue (P::compThreshold, c.thresholdDb));
        EXPECT_NEAR (steadyGainDb (*dsp, c.levelDb), c.expectedDb, c.tolerance);
        // The meter leaves make-up out: with 18 dB of it the chain gains 10.49 dB while this still
        // reads -7.51.
        EXPECT_NEAR (dB (1.0 - dsp->getOutputValue (1)), c.expectedReductionDb, c.tolerance);
    }
}
