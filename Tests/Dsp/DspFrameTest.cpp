// Construction, prepare, sizes, the latency budget and the host bypass.

#include "DspTestSupport.h"
#include "SampleRate.h"
#include "SmoothedValueSlots.h"

#include <gtest/gtest.h>
#include <limits>

using namespace SLV;
using namespace SLV::Test;

namespace
{
// Rates for the tests that push audio through the whole processor. They cover all three filter
// lengths in sizeTable, and 384000 is the extreme at which the limiter tail shrinks to a single
// sample.
const double everyRate[] { 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 };

// Expected sizes for one rate. The centre is (firLength - 1) / 2, so 769 taps give 384, and the
// transform is the next power of two above the length.
struct SizeCase
{
    double rate;
    int firLength, transformSize, firCentre, lookAhead, limiterTail;
};

// The rows at 50000/50001 and 100000/100001 pin both sides of each length switch: the limit itself
// still takes the shorter filter. The look-ahead is 3 ms in whole samples (44100 * 0.003 = 132.3,
// held as 132), and the tail is 1153 minus the look-ahead, so 1153 - 132 = 1021.
const SizeCase sizeTable[] {
    { 44100.0, 769, 1024, 384, 132, 1021 },
    { 48000.0, 769, 1024, 384, 144, 1009 },
    { 50000.0, 769, 1024, 384, 150, 1003 },
    { 50001.0, 1537, 2048, 768, 150, 1003 },
    { 96000.0, 1537, 2048, 768, 288, 865 },
    { 100000.0, 1537, 2048, 768, 300, 853 },
    { 100001.0, 3073, 4096, 1536, 300, 853 },
    { 192000.0, 3073, 4096, 1536, 576, 577 },
    { 384000.0, 3073, 4096, 1536, 1152, 1 },
};

/** Index of the largest magnitude of a channel. */
size_t peakPosition (const std::vector<double>& x)
{
    size_t best = 0;
    // The strict comparison keeps the first of equal peaks. An empty channel skips the loop and
    // gives 0.
    for (size_t i = 1; i < x.size(); ++i)
        if (std::abs (x[i]) > std::abs (x[best]))
            best = i;
    return best;
}
} // namespace

TEST (DspFrame, SizesFollowTheSampleRate)
{
    for (const auto& c : sizeTable)
    {
        auto dsp = makePreparedDsp (c.rate);
        SCOPED_TRACE (c.rate);
        EXPECT_EQ (dsp->getFirLength(), c.firLength);
        EXPECT_EQ (dsp->getTransformSize(), c.transformSize);
        EXPECT_EQ (dsp->getFirCentre(), c.firCentre);
        EXPECT_EQ (dsp->getLookAheadSamples(), c.lookAhead);
        EXPECT_EQ (dsp->getLimiterTailLength(), c.limiterTail);
        // The dry delay does not follow the rate, unlike the sizes above. It has to equal the
        // reported latency or bypassed audio would shift against processed audio.
        EXPECT_EQ (dsp->getDryDelayLength(), 2689);
        // The filter stage and the limiter together make up the whole latency.
        EXPECT_EQ ((c.lookAhead - 1) + c.limiterTail, 1152);
        EXPECT_EQ (dsp->latencySamples, 2689);
    }
}

TEST (DspFrame, ConstructionSetsLatencyAndDefaultTargets)
{
    // Deliberately not prepared: the latency and the default targets must already be readable
    // after construction.
    auto dsp = makeDsp();
    EXPECT_EQ (dsp->latencySamples, 2689);
    EXPECT_TRUE (dsp->isPowerOn());
    EXPECT_EQ (dsp->getSmoothedTarget (wetMix), 1.0);
    EXPECT_EQ (dsp->getSmoothedTarget (firAmount), 1.0);
    EXPECT_EQ (dsp->getSmoothedTarget (expanderThreshold), -60.0);
    EXPECT_EQ (dsp->getSmoothedTarget (limiterCeiling), 1.0);
}

TEST (DspFrame, ImpulseLeavesExactly2689SamplesLaterAtEveryRate)
{
    for (double rate : everyRate)
    {
        SCOPED_TRACE (rate);
        // The delayed impulse lands at 1000 + 2689 = 3689, well inside the 8192 samples.
        const size_t n = 8192, at = 1000;
        Stereo<double> impulse (n);
        // Different sizes and signs per channel make swapped or duplicated channels show up.
        impulse.left[at] = 0.5;
        impulse.right[at] = -0.25;

        // The host bypass hands out exactly the delayed input.
        auto bypassed = makePreparedDsp (rate);
        const auto b = run (*bypassed, impulse, 512, true);
        for (size_t i = 0; i < n; ++i)
        {
            ASSERT_EQ (b.left[i], i == at + 2689 ? 0.5 : 0.0) << i;
            ASSERT_EQ (b.right[i], i == at + 2689 ? -0.25 : 0.0) << i;
        }

        // The processed impulse peaks at the same place, in both equaliser modes.
        for (float mode : { 0.0f, 1.0f })
        {
            // A new processor for each mode, so that no filter history or smoothing from the
            // previous mode reaches this measurement.
            auto dsp = makePreparedDsp (rate);
            set (*dsp, Parameters::eqMode, mode);
            const auto p = run (*dsp, impulse);
            EXPECT_EQ (peakPosition (p.left), at + 2689) << "mode " << mode;
            EXPECT_EQ (peakPosition (p.right), at + 2689) << "mode " << mode;
            // Both tolerances are 0.1 % of the impulse height. Unlike the bypass, the processed
            // path is not expected to be bit exact.
            EXPECT_NEAR (p.left[at + 2689], 0.5, 0.5e-3);
            EXPECT_NEAR (p.right[at + 2689], -0.25, 0.25e-3);
            // The longest filter, 3073 taps, reaches 1536 samples ahead of its centre, so its
            // first output can fall at 3689 - 1536 = 2153. The loop stops at 2152, and everything
            // before that must be exactly zero.
            for (size_t i = 0; i < at + 2689 - 1537; ++i)
                ASSERT_EQ (p.left[i], 0.0) << i;
        }
    }
}

TEST (DspFrame, SamePrepareKeepsSettingsButClearsTheAudioState)
{
    auto dsp = makePreparedDsp (48000.0);
    set (*dsp, Parameters::limCeiling, 0.5f);
    set (*dsp, Parameters::mGain, 0.25f);
    // The targets are read back instead of written as numbers, so the test does not depend on how
    // a parameter maps to its gain.
    const double ceiling = dsp->getSmoothedTarget (limiterCeiling);
    const double gain = dsp->getSmoothedTarget (pathGain0);

    auto tone = sine (4096, 48000.0, 440.0, 0.5, 0.5);
    // The output is not needed. The run leaves audio in the delay line, the envelope and the
    // meters, which gives the next prepare something to clear.
    run (*dsp, tone);

    // A further prepare with the same arguments: targets kept, current values on them.
    dsp->prepare (48000.0, 512, 2, 2);
    EXPECT_EQ (dsp->getSmoothedTarget (limiterCeiling), ceiling);
    EXPECT_EQ (dsp->getSmoothedCurrent (limiterCeiling), ceiling);
    EXPECT_EQ (dsp->getSmoothedCurrent (pathGain0), gain);
    // The envelope restarts on the kept ceiling, not on the default of 1.0.
    EXPECT_EQ (dsp->getLimiterEnvelope(), ceiling);

    // Meters read empty, correlation and balance centred.
    auto fresh = makePreparedDsp (48000.0);
    // Comparing with an unused processor covers all meter keys; the fixed values below also catch
    // both processors being wrong in the same way.
    for (int key = 0; key < numMeterKeys; ++key)
        EXPECT_EQ (dsp->getMeterValue (key), fresh->getMeterValue (key)) << key;
    EXPECT_LE (dsp->getMeterValue (outputPeakLeft), 0.0);
    EXPECT_EQ (dsp->getMeterValue (correlation), 0.5);
    EXPECT_EQ (dsp->getMeterValue (balance), 0.5);
    EXPECT_EQ (dsp->getMeterValue (compressorGainReduction), 0.0);

    // The dry line restarts from silence.
    Stereo<double> silence (2689);
    const auto out = run (*dsp, silence, 512, true);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ (out.left[i], 0.0);
}

TEST (DspFrame, ChangedBlockSizeOrRateResetsToDefaultsButOneUlpDoesNot)
{
    auto dsp = makePreparedDsp (48000.0);
    set (*dsp, Parameters::limCeiling, 0.5f);

    dsp->prepare (std::nextafter (48000.0, 1.0e9), 512, 2, 2);
    // 1.0 is the default target, so any other value means the earlier ceiling setting survived.
    EXPECT_NE (dsp->getSmoothedTarget (limiterCeiling), 1.0) << "a rate one ulp away is the same rate";

    dsp->prepare (48000.0, 256, 2, 2);
    EXPECT_EQ (dsp->getSmoothedTarget (limiterCeiling), 1.0);

    // The reset above wiped the setting. Without setting it again, the check after the rate change
    // would pass even if nothing were reset.
    set (*dsp, Parameters::limCeiling, 0.5f);
    dsp->prepare (44100.0, 256, 2, 2);
    EXPECT_EQ (dsp->getSmoothedTarget (limiterCeiling), 1.0);
    EXPECT_EQ (dsp->getLookAheadSamples(), 132);

    // A rate that is not a number never counts as the same: it resets every time.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // This call resets in any case, since the previous rate was 44100. The second call with the
    // same arguments is the one under test.
    dsp->prepare (nan, 256, 2, 2);
    set (*dsp, Parameters::limCeiling, 0.5f);
    dsp->prepare (nan, 256, 2, 2);
    EXPECT_EQ (dsp->getSmoothedTarget (limiterCeiling), 1.0);
}

TEST (DspFrame, RatesBelowTheDefinedRangeOrNotANumberAreHeldAtTheLowestRate)
{
    // At 333 Hz, 3 ms is 0.999 samples, just short of the one sample of look-ahead that the checks
    // below require.
    const double rates[] { 0.0, 1.0, 100.0, 333.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() };
    for (double rate : rates)
    {
        SCOPED_TRACE (rate);
        auto dsp = makePreparedDsp (rate, 64);
        // A comparison with NaN is false, so this also fails if the rate passes through as NaN.
        EXPECT_GE (dsp->getProcessingRate(), minimumSampleRate);
        EXPECT_GE (dsp->getLookAheadSamples(), 1);
        EXPECT_GE (dsp->getLimiterTailLength(), 1);
        EXPECT_EQ ((dsp->getLookAheadSamples() - 1) + dsp->getLimiterTailLength(), 1152);
        EXPECT_TRUE (std::isfinite (dsp->getSmoothingCoefficient()));

        // The compressor is set to work on loud noise so that its gain calculation runs with the
        // coefficients derived from the odd rate.
        set (*dsp, Parameters::compRatio, 1.0f);
        set (*dsp, Parameters::compThreshold, 0.5f);
        auto out = run (*dsp, noise (6000, 0.9), 64);
        for (size_t i = 0; i < out.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << i;
        }
        for (int key = 0; key < numMeterKeys; ++key)
            EXPECT_FALSE (std::isnan (dsp->getMeterValue (key))) << key;
    }
}

TEST (DspFrame, OtherChannelCountsNeverTouchBuffersBeyondThePreparedOnes)
{
    struct Case { int inputs, outputs, active; };
    // The active count is the smallest of inputs, outputs and 2: 3 in and 2 out give 2, while 0 in
    // and 2 out give 0.
    const Case cases[] { { 1, 1, 1 }, { 1, 2, 1 }, { 2, 1, 1 }, { 0, 2, 0 }, { 6, 6, 2 }, { 3, 2, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.inputs << " in, " << c.outputs << " out");
        auto dsp = makeDsp();
        dsp->prepare (48000.0, 256, c.inputs, c.outputs);
        EXPECT_EQ (dsp->getNumActiveChannels(), c.active);

        // Only as many channel pointers as prepared: a read or write past them would crash or
        // be caught by the sanitizers.
        const size_t n = 4000;
        // At least one buffer exists even with no active channel, so the last branch can check
        // that it was left alone.
        std::vector<std::vector<double>> buffers ((size_t) std::max (c.active, 1), std::vector<double> (n, 0.0));
        for (auto& b : buffers)
            b[10] = 0.5;
        std::vector<double*> pointers;
        for (int ch = 0; ch < c.active; ++ch)
            pointers.push_back (buffers[(size_t) ch].data());
        pointers.push_back (nullptr);

        for (size_t start = 0; start < n; start += 256)
        {
            const int len = (int) std::min<size_t> (256, n - start);
            std::vector<double*> offset;
            for (int ch = 0; ch < c.active; ++ch)
                offset.push_back (pointers[(size_t) ch] + start);
            // The null entry sits directly behind the last active channel, where an access one
            // channel too far would hit it.
            offset.push_back (nullptr);
            dsp->processBypassed (len, offset.data(), offset.data());
        }
        if (c.active > 0)
        {
            EXPECT_EQ (buffers[0][10 + 2689], 0.5);
            // Processing is in place, so the impulse's old position now holds the silence that
            // came out of the delay line.
            EXPECT_EQ (buffers[0][10], 0.0);
        }
        else
        {
            EXPECT_EQ (buffers[0][10], 0.5) << "nothing prepared, nothing touched";
        }
    }
}

TEST (DspFrame, HostBypassKeepsTheChainRunningSoUnbypassingPlaysNoStaleAudio)
{
    for (double rate : everyRate)
    {
        SCOPED_TRACE (rate);
        // 16384 is 32 whole blocks of 512, so the switch falls on a block boundary.
        const size_t n = 32768, switchAt = 16384;
        auto signal = noise (n, 0.7, 3);

        // The reference is never bypassed. It gets the same settings, input and block size, so any
        // difference after the switch comes from the bypassed half.
        auto reference = makePreparedDsp (rate);
        set (*reference, Parameters::compRatio, 0.5f);
        set (*reference, Parameters::compThreshold, 0.6f);
        const auto expected = run (*reference, signal);

        auto dsp = makePreparedDsp (rate);
        set (*dsp, Parameters::compRatio, 0.5f);
        set (*dsp, Parameters::compThreshold, 0.6f);
        Stereo<double> out = signal;
        for (size_t start = 0; start < n; start += 512)
        {
            double* ch[2] { out.left.data() + start, out.right.data() + start };
            if (start < switchAt)
                dsp->processBypassed (512, ch, ch);
            else
                dsp->process (512, ch, ch);
        }

        for (size_t i = 0; i < switchAt; ++i)
            ASSERT_EQ (out.left[i], i >= 2689 ? signal.left[i - 2689] : 0.0) << i;
        // Output 16384 stems from input 13695, which arrived during the bypass. Exact equality
        // from the first sample on therefore needs the delays, filters and compressor state to
        // have advanced just as in normal processing.
        for (size_t i = switchAt; i < n; ++i)
        {
            ASSERT_EQ (out.left[i], expected.left[i]) << i;
            ASSERT_EQ (out.right[i], expected.right[i]) << i;
        }
    }
}
