// The per-sample chain as a whole: latency and null tests, block independence, sample types,
// guards against bad input, and the start-up after a resetting prepare.

#include "DspTestSupport.h"
#include "SmoothedValueSlots.h"

#include <gtest/gtest.h>
#include <limits>
#if defined(__SSE2__) || defined(__x86_64__)
 #include <xmmintrin.h>
#endif

using namespace SLV;
using namespace SLV::Test;
namespace P = SLV::Parameters;

namespace
{
const double everyRate[] { 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 };

/** Three tones well inside the band every rate passes flat. */
Stereo<double> music (size_t n, double rate)
{
    // The peaks add up to at most 0.3 + 0.25 + 0.2 = 0.75 on the left and 0.2 + 0.3 + 0.1 = 0.6 on
    // the right, so the sum stays below full scale. The levels and signs differ between the
    // channels, so swapped or mixed channels show up as a difference.
    auto s = sine (n, rate, 97.0, 0.3, -0.2);
    const auto mid = sine (n, rate, 1003.0, 0.25, 0.3);
    const auto high = sine (n, rate, 5011.0, 0.2, 0.1);
    for (size_t i = 0; i < n; ++i)
    {
        s.left[i] += mid.left[i] + high.left[i];
        s.right[i] += mid.right[i] + high.right[i];
    }
    return s;
}

// Compares a[i] with b[i - shift], so shift is the number of samples by which a lags behind b. The
// index is unsigned: from must be at least shift, or i - shift wraps around. A from at or past the
// end of a compares nothing and gives 0.
double largestDifference (const Stereo<double>& a, const Stereo<double>& b, size_t from, size_t shift = 0)
{
    double worst = 0.0;
    for (size_t i = from; i < a.size(); ++i)
        for (int c = 0; c < 2; ++c)
            worst = std::max (worst, std::abs (a[c][i] - b[c][i - shift]));
    return worst;
}
} // namespace

TEST (Processing, NeutralChainIsTheInputDelayed2689AtEveryRate)
{
    // The delay is the same number of samples at each rate, so its length in time shrinks from
    // about 61 ms at 44.1 kHz to 7 ms at 384 kHz.
    for (double rate : everyRate)
        for (float mode : { 0.0f, 1.0f })
            for (float midSide : { 0.0f, 1.0f })
            {
                SCOPED_TRACE (testing::Message() << rate << (mode > 0.5f ? " FIR" : " IIR") << (midSide > 0.5f ? " M/S" : " L/R"));
                // A fresh engine for each combination, so neither filter state nor a glide from
                // the previous mode reaches this one.
                auto dsp = makePreparedDsp (rate);
                bypassDynamics (*dsp);
                set (*dsp, P::eqMode, mode);
                set (*dsp, P::pathMode, midSide);
                const auto in = music ((size_t) (rate * 0.5), rate);
                const auto out = run (*dsp, in);
                // The flat FIR is flat to 0.001 dB in the audible band, the biquads far closer.
                const double tolerance = mode > 0.5f ? 2.0e-4 : 1.0e-5;
                // The first 0.1 s is left out. Even at 44.1 kHz that is 4410 samples, more than
                // the 2689 of the shift, so the index into the input cannot wrap. The FIR
                // tolerance follows from 0.001 dB being a factor of about 1.000115: on a peak of
                // 0.75 that is an error of some 8.6e-5, inside 2.0e-4.
                EXPECT_LE (largestDifference (out, in, (size_t) (rate * 0.1), 2689), tolerance);
            }
}

TEST (Processing, PowerOffSettlesOnTheHostBypassOutput)
{
    for (double rate : everyRate)
    {
        SCOPED_TRACE (rate);
        const auto in = music ((size_t) (rate * 2.0), rate);

        // Both engines get the same settings and the same 0.3 s lead-in before the compared run.
        // What the latency still holds when that run begins therefore comes from equal input, and
        // the difference left over is the fading wet share.
        auto off = makePreparedDsp (rate);
        setBusy (*off);
        run (*off, music ((size_t) (rate * 0.3), rate)); // "Power" goes off mid-signal
        set (*off, P::power, 0.0f);
        const auto a = run (*off, in);

        auto bypassed = makePreparedDsp (rate);
        setBusy (*bypassed);
        run (*bypassed, music ((size_t) (rate * 0.3), rate), 512, true);
        const auto b = run (*bypassed, in, 512, true);

        // The wet share decays by e every 50 ms: after 1.5 s it is below e^-30.
        EXPECT_LE (largestDifference (a, b, (size_t) (rate * 1.5)), 1.0e-12);
        // Without this check the test would also pass if the busy settings did nothing: it proves
        // that there was a wet signal to fade out.
        EXPECT_GT (largestDifference (a, b, 0), 1.0e-3) << "the wet chain was audible at first";
    }
}

TEST (Processing, BlockSplittingIsBitIdentical)
{
    const double rate = 48000.0;
    const auto in = noise (6000, 0.8, 21);
    // Both engines are prepared for 6000 samples, although most runs use smaller blocks, so the
    // split of the input is the one thing that differs between them.
    auto whole = makePreparedDsp (rate, 6000);
    setBusy (*whole);
    const auto expected = run (*whole, in, 6000);

    // Apart from 3000 and 1, the sizes do not divide 6000 and end on a short block: 7 leaves 1
    // sample, 512 leaves 368 and 4096 leaves 1904.
    for (int blockSize : { 3000, 1, 7, 512, 4096 })
    {
        SCOPED_TRACE (blockSize);
        auto dsp = makePreparedDsp (rate, 6000);
        setBusy (*dsp);
        const auto out = run (*dsp, in, blockSize);
        for (size_t i = 0; i < in.size(); ++i)
        {
            ASSERT_EQ (out.left[i], expected.left[i]) << i;
            ASSERT_EQ (out.right[i], expected.right[i]) << i;
        }
        // Read after the last block of each run, so a meter that moved once per block instead of
        // once per sample would end on another value.
        for (int key = 0; key < numMeterKeys; ++key)
            EXPECT_EQ (dsp->getMeterValue (key), whole->getMeterValue (key)) << key;
    }
}

TEST (Processing, SingleAndDoublePrecisionAgree)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto source = noise (8000, 0.9, 4);
        Stereo<float> narrow (source.size());
        Stereo<double> wide (source.size());
        // Both inputs take the value already rounded to float. Had the double input kept the full
        // source, the engines would start from different numbers and exact equality could not
        // hold.
        for (size_t i = 0; i < source.size(); ++i)
            for (int c = 0; c < 2; ++c)
                wide[c][i] = narrow[c][i] = (float) source[c][i];

        auto a = makePreparedDsp (rate);
        auto b = makePreparedDsp (rate);
        setBusy (*a);
        setBusy (*b);
        // Exact equality with the rounded double result leaves room for one rounding of the
        // finished sample, but not for filter or gain arithmetic carried out in float.
        const auto outFloat = run (*a, narrow, 333);
        const auto outDouble = run (*b, wide, 333);
        for (size_t i = 0; i < source.size(); ++i)
        {
            ASSERT_EQ (outFloat.left[i], (float) outDouble.left[i]) << i;
            ASSERT_EQ (outFloat.right[i], (float) outDouble.right[i]) << i;
        }

        // The same two engines carry on, so the bypass path is compared with the history of the
        // processed run still inside it.
        const auto bypassFloat = run (*a, narrow, 333, true);
        const auto bypassDouble = run (*b, wide, 333, true);
        for (size_t i = 0; i < source.size(); ++i)
            ASSERT_EQ (bypassFloat.left[i], (float) bypassDouble.left[i]) << i;
    }
}

TEST (Processing, NonFiniteInputCountsAsSilence)
{
    const double rate = 48000.0;
    const double bad[] { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity() };
    auto in = music (48000, rate);
    auto zeroed = in;
    for (size_t i = 5000; i < 5100; ++i)
    {
        // The channel changes with period 2 and the bad value with period 3, so over six samples
        // NaN and both infinities reach both channels. Sample 5000 puts minus infinity on the
        // left, 5001 puts NaN on the right. The other channel keeps its music, so the guard has to
        // work per channel and not drop the whole frame.
        in[(int) (i % 2)][i] = bad[i % 3];
        zeroed[(int) (i % 2)][i] = 0.0;
    }

    for (bool hostBypass : { false, true })
    {
        SCOPED_TRACE (hostBypass ? "host bypass" : "processing");
        auto dsp = makePreparedDsp (rate);
        auto reference = makePreparedDsp (rate);
        setBusy (*dsp);
        setBusy (*reference);
        const auto out = run (*dsp, in, 512, hostBypass);
        // The comparison runs for 42900 samples past the last bad one. Anything a bad value left
        // in a filter, an envelope or a delay would break the exact equality there.
        const auto expected = run (*reference, zeroed, 512, hostBypass);
        for (size_t i = 0; i < in.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << i;
            ASSERT_EQ (out.left[i], expected.left[i]) << i;
            ASSERT_EQ (out.right[i], expected.right[i]) << i;
        }
        for (int key = 0; key < numMeterKeys; ++key)
            EXPECT_TRUE (std::isfinite (dsp->getMeterValue (key))) << key;
        for (int index = 0; index < 3; ++index)
            EXPECT_TRUE (std::isfinite (dsp->getOutputValue (index))) << index;
    }
}

TEST (Processing, SilenceAfterMusicLeavesNoSubnormalsAndTheCallersModeIsRestored)
{
    const double rate = 44100.0;
    // With "Power" off the output is the delayed input plus a wet share that decays towards zero,
    // so small values arrive by another route than through the running chain.
    for (float power : { 1.0f, 0.0f })
    {
        SCOPED_TRACE (power);
        auto dsp = makePreparedDsp (rate);
        setBusy (*dsp);
        set (*dsp, P::power, power);
        run (*dsp, music (20000, rate));

#if defined(__SSE2__) || defined(__x86_64__)
        // The whole control register is compared, with its rounding, flush-to-zero and
        // denormals-are-zero bits. A process call that left its own mode switched on would change
        // the arithmetic of the host's code on this thread.
        const unsigned int before = _mm_getcsr();
#endif
        // Decaying tails and tiny inputs, subnormal ones included.
        Stereo<double> quiet ((size_t) (rate * 20));
        // 1.0e-310 lies below the smallest normal double, about 2.2e-308, so the input itself is
        // subnormal, here on the left channel in one sample out of 97.
        for (size_t i = 0; i < quiet.size(); i += 97)
            quiet.left[i] = 1.0e-310;
        const auto out = run (*dsp, quiet);
#if defined(__SSE2__) || defined(__x86_64__)
        EXPECT_EQ (_mm_getcsr(), before);
#endif
        size_t subnormals = 0;
        for (size_t i = 0; i < out.size(); ++i)
            subnormals += (size_t) isSubnormal (out.left[i]) + (size_t) isSubnormal (out.right[i]);
        EXPECT_EQ (subnormals, 0u);

        // The float path needs its own check: a value such as 1.0e-40 is a normal double but a
        // subnormal float, so narrowing the output can create subnormals that the double run above
        // cannot show.
        Stereo<float> quietFloat ((size_t) rate);
        quietFloat.left[0] = 1.0e-40f;
        const auto outFloat = run (*dsp, quietFloat);
        for (size_t i = 0; i < outFloat.size(); ++i)
            ASSERT_FALSE (isSubnormal (outFloat.left[i]) || isSubnormal (outFloat.right[i])) << i;
    }
}

TEST (Processing, FirstBlockAfterAResettingPrepareStartsOnThePushedValues)
{
    for (double rate : { 44100.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        // A session opening with "MGain" at -30 dB must not start 30 dB too loud, and a
        // ceiling of -6 dB must not start with extra reduction.
        auto dsp = makePreparedDsp (rate);
        // These values are pushed after prepare and before the first block. They have to be the
        // starting point of the smoothed values, not the end of a glide from the defaults.
        set (*dsp, P::eqMode, 0.0f);
        set (*dsp, P::mGain, 0.0f);
        set (*dsp, P::sGain, 0.0f);
        set (*dsp, P::limCeiling, 0.8f);
        set (*dsp, P::expBypass, 1.0f);
        const double quiet = std::pow (10.0, -30.0 / 20.0);

        const size_t n = (size_t) (rate * 0.2);
        const auto in = sine (n, rate, 1000.0, 0.9, 0.9);
        const auto out = run (*dsp, in);
        // The envelope sits exactly at the ceiling after the run. The sine reaches 0.9 * 0.0316,
        // about 0.028, far below the ceiling of about 0.5, so the limiter has no reason to move.
        EXPECT_NEAR (dsp->getLimiterEnvelope(), dsp->getSmoothedTarget (limiterCeiling), 1.0e-12);
        EXPECT_NEAR (dsp->getSmoothedTarget (limiterCeiling), std::pow (10.0, -6.0 / 20.0), 1.0e-6);
        // The tolerance is relative to the quiet level. An absolute 1.0e-5 would be about 0.03 %
        // of this signal and would hide a small gain error at the start.
        for (size_t i = 2689; i < n; ++i)
            ASSERT_NEAR (out.left[i], in.left[i - 2689] * quiet, 1.0e-5 * quiet) << i;

        // Later changes glide: 10 ms after "MGain" goes to 0 dB the gain is on its way.
        set (*dsp, P::mGain, 0.5f);
        set (*dsp, P::sGain, 0.5f);
        // A push moves the target and not the current value, which waits for process to step it.
        // Hence the exact comparison with the old gain.
        EXPECT_EQ (dsp->getSmoothedCurrent (pathGain0), quiet);
        // 10 ms is a fifth of the 50 ms time constant, so the glide covers 1 - e^-0.2, about 18 %
        // of the way: from 0.032 to about 0.21, between the two limits below.
        run (*dsp, Stereo<double> ((size_t) (rate * 0.01)));
        const double halfway = dsp->getSmoothedCurrent (pathGain0);
        EXPECT_GT (halfway, quiet * 1.5);
        EXPECT_LT (halfway, 0.5);
    }
}

TEST (Processing, ChainStartsOnPushedValuesAlsoWhenTheFirstBlockIsBypassed)
{
    auto dsp = makePreparedDsp (48000.0);
    set (*dsp, P::makeUp, 1.0f);
    // A glide with a 50 ms time constant would be at most about 2.6 % of the way after 64 samples
    // at 48 kHz. Equality therefore needs a jump, and the bypassed call has to make it.
    run (*dsp, Stereo<double> (64), 64, true);
    EXPECT_EQ (dsp->getSmoothedCurrent (outputMakeUp), dsp->getSmoothedTarget (outputMakeUp));
}

namespace
{
/** One run of the extreme-sample cases: a -18 dBFS sine with one sample on the left set to
    spike (none when spike is 0) at 0.5 s, through the busy settings with every release at
    its minimum, in the given precision. Checks that every output sample, meter value and
    gain-reduction value stays finite, and returns the output. */
template <typename Sample>
Stereo<Sample> runWithSpike (double rate, bool iir, bool powerOn, double spike)
{
    auto dsp = makePreparedDsp (rate);
    setBusy (*dsp);
    set (*dsp, P::limRelease, 0.0f);
    set (*dsp, P::expRelease, 0.0f);
    set (*dsp, P::compRelease, 0.0f);
    set (*dsp, P::eqMode, iir ? 0.0f : 1.0f);
    set (*dsp, P::power, powerOn ? 1.0f : 0.0f);

    const auto tone = sine ((size_t) (rate * 4.0), rate, 1000.0, 0.125, 0.125);
    Stereo<Sample> io (tone.size());
    for (size_t i = 0; i < tone.size(); ++i)
    {
        io.left[i] = (Sample) tone.left[i];
        io.right[i] = (Sample) tone.right[i];
    }
    // At 48 kHz this is sample 24000, which falls in the block starting at 23552, at offset 448.
    // The spike thus sits inside a block with ordinary samples on either side.
    if (spike != 0.0)
        io.left[(size_t) (rate * 0.5)] = (Sample) spike;

    // The blocks are processed here and not through run, because the values have to be checked
    // after each block. The first bad value ends the run: ADD_FAILURE does not leave the function,
    // and the ASSERT macros need a function that returns void.
    for (size_t start = 0; start < io.size(); start += 512)
    {
        const int n = (int) std::min ((size_t) 512, io.size() - start);
        Sample* channels[2] { io.left.data() + start, io.right.data() + start };
        // Input and output are the same buffers, so this also covers processing in place, and io
        // holds the output when the loop ends.
        dsp->process (n, channels, channels);
        for (int i = 0; i < n; ++i)
            if (! std::isfinite ((double) channels[0][i]) || ! std::isfinite ((double) channels[1][i]))
            {
                ADD_FAILURE() << "output sample " << start + (size_t) i << " is not finite";
                return io;
            }
        for (int key = 0; key < numMeterKeys; ++key)
            if (! std::isfinite (dsp->getMeterValue (key)) && start > 0)
            {
                ADD_FAILURE() << "meter " << key << " after sample " << start << " is not finite";
                return io;
            }
        for (int index = 0; index < 3; ++index)
            if (! std::isfinite (dsp->getOutputValue (index)))
            {
                ADD_FAILURE() << "output value " << index << " after sample " << start << " is not finite";
                return io;
            }
    }
    return io;
}

// Makes three runs that differ in one sample: the spike, the input bound with the spike's sign,
// and no spike. The first two must match exactly over their whole length, and the first must come
// back to the third.
template <typename Sample>
void checkExtremeSample (double rate, bool iir, bool powerOn, double spike)
{
    const double bound = spike > 0.0 ? VintaroDsp::inputBound : -VintaroDsp::inputBound;
    const auto out = runWithSpike<Sample> (rate, iir, powerOn, spike);
    const auto held = runWithSpike<Sample> (rate, iir, powerOn, bound);
    const auto clean = runWithSpike<Sample> (rate, iir, powerOn, 0.0);

    // The sample is taken as the bound itself.
    for (size_t i = 0; i < out.size(); ++i)
    {
        ASSERT_EQ (out.left[i], held.left[i]) << i;
        ASSERT_EQ (out.right[i], held.right[i]) << i;
    }

    // And 3 s later the releases have brought the output back to the clean run's, within
    // 0.1 dB of its level.
    const size_t from = (size_t) (rate * 3.5);
    double peak = 0.0, worst = 0.0;
    for (size_t i = from; i < out.size(); ++i)
        for (int c = 0; c < 2; ++c)
        {
            peak = std::max (peak, std::abs ((double) clean[c][i]));
            worst = std::max (worst, std::abs ((double) out[c][i] - (double) clean[c][i]));
        }
    // The tolerance below scales with this peak, so a muted output has to be ruled out first. 0.1
    // dB is a factor of about 1.0116, which allows a difference of 1.16 % of the peak.
    EXPECT_GT (peak, 0.01);
    EXPECT_LE (worst, (std::pow (10.0, 0.1 / 20.0) - 1.0) * peak);
}
} // namespace

TEST (Processing, HugeFiniteSamplesAreHeldAtTheBoundAndTheChainRecovers)
{
    // A single sample near the largest double used to turn every later output into a
    // non-number until the next prepare, with "Power" off too.
    constexpr double largestDouble = std::numeric_limits<double>::max();
    constexpr double largestFloat = std::numeric_limits<float>::max();
    for (bool iir : { false, true })
        for (bool powerOn : { true, false })
        {
            SCOPED_TRACE (testing::Message() << (iir ? "IIR" : "FIR") << (powerOn ? ", power on" : ", power off"));
            // Each value costs three runs of 4 s. With four combinations of mode and power and six
            // values each, the test makes 72 runs.
            for (double spike : { largestDouble, -largestDouble, largestFloat, -largestFloat })
            {
                SCOPED_TRACE (testing::Message() << "64-bit, " << spike);
                checkExtremeSample<double> (48000.0, iir, powerOn, spike);
            }
            // The largest double has no counterpart in float, so the 32-bit runs stop at the
            // largest float.
            for (double spike : { largestFloat, -largestFloat })
            {
                SCOPED_TRACE (testing::Message() << "32-bit, " << spike);
                checkExtremeSample<float> (48000.0, iir, powerOn, spike);
            }
        }
}

TEST (Processing, ThirtyTwoBitOutputStaysFiniteAtTheLargestGain)
{
    // The limiter out of the way, the path gain and the compressor's make-up at their
    // largest and a band boosted: the largest float in must still come out finite.
    auto dsp = makePreparedDsp (48000.0);
    set (*dsp, P::limBypass, 1.0f);
    set (*dsp, P::mGain, 1.0f);
    set (*dsp, P::sGain, 1.0f);
    set (*dsp, P::compGain, 1.0f);
    set (*dsp, P::mMidBand, 1.0f);
    Stereo<float> in (48000);
    // A full-size sample comes every 97 samples and the sign alternates: sample 0 is negative, 97
    // positive, 194 negative. Both ends of the float range are thereby driven through the gains.
    for (size_t i = 0; i < in.size(); i += 97)
        in.left[i] = in.right[i] = (i / 97) % 2 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
    // A double has ample room above the largest float, so even a finite result can turn into
    // infinity when it is narrowed for the output. That step is what this run loads.
    const auto out = run (*dsp, in);
    for (size_t i = 0; i < out.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (out.left[i])) << i;
        ASSERT_TRUE (std::isfinite (out.right[i])) << i;
    }
    for (int key = 0; key < numMeterKeys; ++key)
        EXPECT_TRUE (std::isfinite (dsp->getMeterValue (key))) << key;
}
