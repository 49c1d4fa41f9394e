// The look-ahead limiter on its own and inside the chain.

#include "DspTestSupport.h"
#include "Limiter.h"
#include "SmoothedValueSlots.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace SLV;
using namespace SLV::Test;

namespace
{
/** The limiter written the plain way: the whole window scanned and summed every sample, on
    each sample's level relative to the ceiling it arrived with. The running maximum and sum of
    the real one must stay within 1e-9 of full scale of it. With absolute set it follows the
    absolute levels instead, each window maximum floored at the current ceiling and the gain
    ceiling / envelope: the same gain while the ceiling holds still. */
class PlainLimiter
{
public:
    // The rate must give a window of at least one sample, since process() takes remainders by la.
    explicit PlainLimiter (double rate, bool absoluteLevels = false) : absolute (absoluteLevels)
    {
        // The look-ahead window is 3 ms, cut to whole samples and capped at 1152: 132 samples at
        // 44.1 kHz, 144 at 48 kHz, and 1152 at 384 kHz.
        la = std::min ((int) (0.003 * rate), 1152);
        for (int c = 0; c < 2; ++c)
        {
            look[c].assign ((size_t) la, 0.0);
            level[c].assign ((size_t) la, 0.0);
            // A sample waits la - 1 steps in look and then a full turn of tail, so the total delay
            // is (la - 1) + (1153 - la) = 1152 at every rate. At 48 kHz that is 143 + 1009.
            tail[c].assign ((size_t) (1153 - la), 0.0);
        }
        // The history starts at zero, so the mean is too low until la samples have arrived. That
        // start-up dip is not heard, because look gives out zeros until then.
        history.assign ((size_t) la, 0.0);
    }

    /** Relative to the ceiling, or absolute with absoluteLevels. */
    double envelope = 1.0;
    // The share of the distance to the mean covered per sample while the envelope falls. At 1.0
    // the envelope equals the mean, with no release lag.
    double release = 1.0;

    /** The gain before the bypass mix. */
    double gain (double ceiling) const { return (absolute ? ceiling : 1.0) / envelope; }

    // One stereo sample per call. The new sample goes into the window first, the gain is worked
    // out from the window including it, and that gain is applied to the sample leaving look, la -
    // 1 steps older. Swapping these steps would let a peak leave before the gain has come down for
    // it.
    void process (const double in[2], double out[2], const double* cur, const double* tgt)
    {
        // The switch follows the bypass's target, so input gain and make-up drop to 1 at once,
        // while the mix further down follows the gliding current value.
        const bool bypassed = tgt[limiterBypass] > 0.5;
        const double gin = bypassed ? 1.0 : cur[limiterInputGain];
        const double ceiling = cur[limiterCeiling];
        for (int c = 0; c < 2; ++c)
        {
            const double s = in[c] * gin;
            look[c][(size_t) (n % la)] = s;
            // A relative level of 1 means at or under the ceiling, so quiet samples never ask for
            // a gain above 1. A sample of 1.0 under a ceiling of 0.5 is stored as 2 and later
            // gives a gain of 0.5. Dividing on arrival ties each sample to its own ceiling, even
            // if the ceiling moves while it waits.
            level[c][(size_t) (n % la)] = absolute ? std::abs (s) : std::max (1.0, std::abs (s) / ceiling);
        }
        double pk = absolute ? ceiling : 1.0;
        for (int k = 0; k < la; ++k)
        {
            // In the first samples n - k is negative and so is its C++ remainder; adding la brings
            // it back into range. With n = 0, k = 1 and la = 144 this reads slot 143, which still
            // holds zero.
            const auto idx = (size_t) (((n - k) % la + la) % la);
            pk = std::max (pk, level[0][idx]);
            pk = std::max (pk, level[1][idx]);
        }
        // Stored before the sum below, which must include this sample's maximum.
        history[(size_t) (n % la)] = pk;
        // A peak holds the window maximum for la samples, so the mean of the last la maxima climbs
        // to it in equal steps and arrives just as the peak leaves look.
        double sum = 0.0;
        for (int k = 0; k < la; ++k)
            sum += history[(size_t) (((n - k) % la + la) % la)];
        const double mean = (1.0 / la) * sum;
        // A rising mean is taken over at once, a falling one is approached by the release share.
        // From envelope 2 towards mean 1 with release 0.1 the next value is 1.9. The envelope
        // never goes below the mean, which is what keeps peaks under the ceiling.
        envelope = std::max (mean, envelope + (mean - envelope) * release);
        const double g = gain (ceiling);
        // Blends from the limiter's gain to exactly 1 as the bypass glides from 0 to 1: a gain of
        // 0.5 with the bypass half way gives 0.75.
        const double a = (1.0 - g) * cur[limiterBypass] + g;
        const double q = a * (bypassed ? 1.0 : cur[outputMakeUp]);
        // The slot of sample n - (la - 1), the next one to be overwritten. With a window of one
        // sample it is the sample just written.
        const auto oldest = (size_t) ((n - (la - 1)) % la + la) % (size_t) la;
        const auto tl = tail[0].size();
        for (int c = 0; c < 2; ++c)
        {
            const double d = n - (la - 1) >= 0 ? look[c][oldest] : 0.0;
            // Reading the slot before writing it makes the delay equal to the ring's whole length.
            // Samples enter the ring with gain and make-up already applied, so later changes of
            // the settings no longer reach them.
            out[c] = tail[c][(size_t) (n % (int64_t) tl)];
            tail[c][(size_t) (n % (int64_t) tl)] = d * q;
        }
        ++n;
    }

private:
    // Fixed at construction, because stored levels, history and envelope are all on the scale it
    // selects.
    bool absolute;
    int la = 1;
    // Counts samples since construction. Every ring position is derived from it, so it moves on
    // only at the end of process().
    int64_t n = 0;
    // Per channel: look holds the samples after input gain, level their levels, tail the finished
    // output. The single history is shared, as both channels get one gain.
    std::vector<double> look[2], level[2], history, tail[2];
};

// A pair of value arrays as the limiter's process() takes them, with current equal to target so
// that nothing glides. Slots not named in the constructor stay zero.
struct Settings
{
    double current[numSmoothedValues] {};
    double target[numSmoothedValues] {};

    Settings (double inputGain, double ceiling, double makeUp, double bypass = 0.0)
    {
        current[limiterInputGain] = target[limiterInputGain] = inputGain;
        current[limiterCeiling] = target[limiterCeiling] = ceiling;
        current[outputMakeUp] = target[outputMakeUp] = makeUp;
        current[limiterBypass] = target[limiterBypass] = bypass;
    }
};

/** Random samples with sparse loud spikes. */
Stereo<double> impulsive (size_t n, uint32_t seed)
{
    // Each index has a chance of 1 in 401 of a spike, put on one channel only, with a size of up
    // to 4 either way against a noise bed of 0.3. The spike generator gets its own seed, apart
    // from the one given to the noise.
    auto s = noise (n, 0.3, seed);
    std::mt19937 generator (seed + 7);
    std::uniform_int_distribution<int> place (0, 400);
    std::uniform_real_distribution<double> size (-4.0, 4.0);
    for (size_t i = 0; i < n; ++i)
        if (place (generator) == 0)
            (generator() % 2 ? s.left : s.right)[i] = size (generator);
    return s;
}

// The windows at these rates are 132, 144, 288, 576 and 1152 samples, the last one exactly at the
// cap.
const double everyRate[] { 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 };
} // namespace

// Three limiters get the same samples: the real one, the relative reference and the absolute one.
// The real output is held against the bound and against both references.
TEST (Limiter, NoOutputExceedsCeilingTimesMakeUpAndTheRunningWindowMatchesThePlainOne)
{
    for (double rate : everyRate)
        for (int signalKind = 0; signalKind < 2; ++signalKind)
        {
            SCOPED_TRACE (testing::Message() << rate << (signalKind == 0 ? " random" : " impulsive"));
            // The release is given as a share per sample for a time constant of 50 ms; at 48 kHz
            // that is about 0.000417.
            const double ceiling = 0.501187, makeUp = 1.7, release = 1.0 - std::exp (-1.0 / (0.05 * rate));
            Settings s (2.0, ceiling, makeUp);
            Limiter limiter;
            limiter.prepare (rate);
            limiter.setRelease (release);
            limiter.setEnvelope (ceiling, ceiling);
            PlainLimiter plain (rate), absolute (rate, true);
            plain.release = absolute.release = release;
            // All must start from a gain of 1. The relative reference does so with its default
            // envelope of 1, while the absolute one divides the ceiling by its envelope and so
            // needs the ceiling here.
            absolute.envelope = ceiling;

            // With the input gain of 2 both signals go well over the ceiling, so the limiter works
            // through most of the run.
            const auto signal = signalKind == 0 ? noise (40000, 1.5, 11) : impulsive (40000, 5);
            double largest = 0.0, worstDifference = 0.0, worstFromAbsolute = 0.0;
            for (size_t i = 0; i < signal.size(); ++i)
            {
                const double in[2] { signal.left[i], signal.right[i] };
                double out[2], ref[2], abs[2];
                limiter.process (in, out, s.current, s.target);
                plain.process (in, ref, s.current, s.target);
                absolute.process (in, abs, s.current, s.target);
                largest = std::max ({ largest, std::abs (out[0]), std::abs (out[1]) });
                worstDifference = std::max ({ worstDifference, std::abs (out[0] - ref[0]), std::abs (out[1] - ref[1]) });
                worstFromAbsolute = std::max ({ worstFromAbsolute, std::abs (out[0] - abs[0]), std::abs (out[1] - abs[1]) });
            }
            EXPECT_LE (largest, ceiling * makeUp * (1.0 + 1.0e-12));
            // Without a lower limit, a limiter that turned everything down too far, or gave
            // silence, would pass the check above.
            EXPECT_GT (largest, ceiling * makeUp * 0.9) << "the limiter should reach its ceiling";
            EXPECT_LE (worstDifference, 1.0e-9);
            // Under a ceiling that holds still, levels relative to it give the gain that
            // absolute levels give, up to rounding.
            EXPECT_LE (worstFromAbsolute, 1.0e-12 * ceiling * makeUp);
        }
}

// The comparisons are exact, with no tolerance: under the ceiling the gain has to be 1 to the last
// bit, since even a rounding error in the running sum would show in the output.
TEST (Limiter, DelaysBy1152AtEveryRateWithGainExactlyOneUnderTheCeiling)
{
    for (double rate : everyRate)
    {
        SCOPED_TRACE (rate);
        Settings s (1.0, 1.0, 1.0);
        Limiter limiter;
        limiter.prepare (rate);
        limiter.setRelease (1.0 - std::exp (-1.0 / (0.2 * rate)));
        limiter.setEnvelope (1.0, 1.0);

        // Both amplitudes are under the ceiling of 1, and the opposite signs and different sizes
        // would show up swapped channels.
        const auto tone = sine (12000, rate, 997.0, 0.9, -0.6);
        for (size_t i = 0; i < tone.size(); ++i)
        {
            const double in[2] { tone.left[i], tone.right[i] };
            double out[2];
            const double gain = limiter.process (in, out, s.current, s.target);
            // The check on i also keeps the unsigned index from wrapping below zero during the
            // first 1152 samples, where silence is expected.
            const double expectedLeft = i >= 1152 ? tone.left[i - 1152] : 0.0;
            const double expectedRight = i >= 1152 ? tone.right[i - 1152] : 0.0;
            ASSERT_EQ (out[0], expectedLeft) << i;
            ASSERT_EQ (out[1], expectedRight) << i;
            // The gain is checked only once the window has filled, as a window that is still
            // filling may give another value; the output is checked from the first sample on.
            if (i >= (size_t) limiter.getLookAheadSamples())
            {
                ASSERT_EQ (gain, 1.0) << i;
            }
        }
    }
}

TEST (Limiter, BothChannelsShareOneGain)
{
    const double rate = 48000.0;
    Settings s (1.0, 0.5, 1.0);
    Limiter limiter;
    limiter.prepare (rate);
    limiter.setRelease (1.0 - std::exp (-1.0 / (0.2 * rate)));
    limiter.setEnvelope (0.5, 0.5);

    // A loud click on the left, a quiet steady level on the right.
    const size_t n = 6000, click = 3000;
    double lowestRight = 1.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double in[2] { i == click ? 1.0 : 0.1, 0.1 };
        double out[2];
        limiter.process (in, out, s.current, s.target);
        // The 200 extra samples are longer than the 144-sample window at 48 kHz, so start-up is
        // over before anything is compared.
        if (i >= 1152 + 200)
        {
            const size_t source = i - 1152;
            // Away from the click both inputs are 0.1, so any difference between the outputs would
            // mean separate gains. The click itself must come out at the ceiling, 1.0 x 0.5.
            if (source != click)
                ASSERT_DOUBLE_EQ (out[0], out[1]) << i;
            else
                ASSERT_NEAR (out[0], 0.5, 1.0e-12);
            lowestRight = std::min (lowestRight, out[1]);
        }
    }
    // The gain of 0.5 that the click needs also falls on the right channel at the same moment: 0.1
    // x 0.5 = 0.05.
    EXPECT_NEAR (lowestRight, 0.05, 1.0e-9) << "the right channel is lowered by the left's peak";
}

TEST (Limiter, SingleClickRisesLinearlyAheadOfThePeakAndStaysUnderTheCeiling)
{
    const double rate = 44100.0, ceiling = std::pow (10.0, -6.0 / 20.0);
    Settings s (1.0, ceiling, 1.0);
    Limiter limiter;
    limiter.prepare (rate);
    limiter.setRelease (1.0 - std::exp (-1.0 / (0.2 * rate)));
    limiter.setEnvelope (ceiling, ceiling);
    // 132 samples here. The click at 2000 comes long after the window has filled, so the envelope
    // has settled at the ceiling before it rises.
    const int la = limiter.getLookAheadSamples();

    const size_t click = 2000;
    std::vector<double> envelope;
    double largest = 0.0;
    for (size_t i = 0; i < 6000; ++i)
    {
        const double in[2] { i == click ? 1.0 : 0.0, 0.0 };
        double out[2];
        limiter.process (in, out, s.current, s.target);
        envelope.push_back (limiter.getEnvelope());
        largest = std::max (largest, std::abs (out[0]));
    }
    EXPECT_NEAR (largest, ceiling, 1.0e-12);
    // The envelope climbs in equal steps from the ceiling to 1 over the look-ahead.
    for (int k = 1; k < la; ++k)
        EXPECT_NEAR (envelope[click + (size_t) k] - envelope[click + (size_t) k - 1], (1.0 - ceiling) / la, 1.0e-12) << k;
    // The peak value is reached at sample 2131, the last one on which the click is still in the
    // window.
    EXPECT_NEAR (envelope[click + (size_t) la - 1], 1.0, 1.0e-12);
    // One sample later the click has left the window, so the mean starts to fall and the envelope
    // follows it at the slow release rate.
    EXPECT_LT (envelope.back(), envelope[click + (size_t) la]) << "then releases";
}

TEST (Limiter, InsideTheChainInputGainMakeUpAndBypass)
{
    const double rate = 48000.0;
    // limGain, makeUp and limBypass are parameter positions from 0 to 1, while amplitude and
    // expectedGain are linear factors.
    struct Case
    {
        const char* name;
        float limGain, makeUp, limBypass;
        double amplitude, expectedGain;
    };
    const Case cases[] {
        { "48 dB input gain on -60 dBFS", 1.0f, 0.0f, 0.0f, 0.001, std::pow (10.0, 48.0 / 20.0) },
        { "make-up 6 dB under the ceiling", 0.0f, 0.2f, 0.0f, 0.25, std::pow (10.0, 6.0 / 20.0) },
        { "bypass drops input gain and make-up", 1.0f, 1.0f, 1.0f, 0.9, 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto dsp = makePreparedDsp (rate);
        // The other stages are set so that the limiter's gains alone decide the output level,
        // which makes the expected gain a plain factor on the input.
        set (*dsp, Parameters::eqMode, 0.0f);
        set (*dsp, Parameters::expBypass, 1.0f);
        set (*dsp, Parameters::compBypass, 1.0f);
        set (*dsp, Parameters::limGain, c.limGain);
        set (*dsp, Parameters::makeUp, c.makeUp);
        set (*dsp, Parameters::limBypass, c.limBypass);
        const auto tone = sine (24000, rate, 1000.0, c.amplitude, c.amplitude);
        const auto out = run (*dsp, tone);
        // The first 12000 samples leave time for the settings to settle and keep i - 2689 from
        // wrapping. The chain delays by 2689 samples, of which 1152 are the limiter's. The
        // tolerance scales with the expected output level.
        for (size_t i = 12000; i < tone.size(); ++i)
            ASSERT_NEAR (out.left[i], tone.left[i - 2689] * c.expectedGain, 1.0e-5 * c.amplitude * c.expectedGain) << i;
        if (c.limBypass > 0.5f)
        {
            // Exactly zero, although the input gain and make-up positions are both at their
            // maximum.
            EXPECT_EQ (dsp->getMeterValue (limiterGainReduction), 0.0);
            EXPECT_EQ (dsp->getOutputValue (2), 0.0);
        }
    }
}

TEST (Limiter, ChainOutputNeverExceedsCeilingTimesMakeUp)
{
    for (double rate : everyRate)
        for (int signalKind = 0; signalKind < 2; ++signalKind)
        {
            SCOPED_TRACE (testing::Message() << rate << (signalKind == 0 ? " random" : " impulsive"));
            auto dsp = makePreparedDsp (rate);
            setBusy (*dsp);
            // The bound is read from the chain's own targets, so it follows whatever setBusy
            // chooses.
            const double ceiling = dsp->getSmoothedTarget (limiterCeiling);
            const double makeUp = dsp->getSmoothedTarget (outputMakeUp);
            // Half a second at each rate, and every output sample counts, including those from the
            // start.
            const auto out = run (*dsp, signalKind == 0 ? noise ((size_t) (rate * 0.5), 2.0, 17) : impulsive ((size_t) (rate * 0.5), 3));
            double largest = 0.0;
            for (size_t i = 0; i < out.size(); ++i)
                largest = std::max ({ largest, std::abs (out.left[i]), std::abs (out.right[i]) });
            EXPECT_LE (largest, ceiling * makeUp * (1.0 + 1.0e-12));
            EXPECT_GT (largest, ceiling * makeUp * 0.8);
        }
}

// The reference goes through a run sample by sample while its settings are recorded; the real
// limiter then gets the same settings as arrays in a single call. Both keep their state between
// runs, so an error at a run's edge carries on into later ones.
TEST (Limiter, RunsOfAnyLengthWithSettingsPerSampleMatchThePlainOne)
{
    // Down to the lowest rate, where the window is a single sample and the running sum is
    // re-summed every sample, and with runs longer and shorter than a window.
    struct Case
    {
        const char* name;
        double rate;
        bool settingsMove;
    };
    const Case cases[] {
        { "lowest rate, window of one sample", 1000.0 / 3.0, true },
        { "8 kHz, window of 24", 8000.0, true },
        { "22.05 kHz, window of 66", 22050.0, false },
        { "48 kHz", 48000.0, true },
        { "384 kHz, longest window", 384000.0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const double release = 1.0 - std::exp (-1.0 / (0.05 * c.rate));
        Limiter limiter;
        limiter.prepare (c.rate);
        limiter.setRelease (release);
        limiter.setEnvelope (0.5, 0.5);
        PlainLimiter plain (c.rate);
        plain.release = release;

        const auto signal = impulsive (30000, 21);
        std::mt19937 generator (23);
        std::uniform_int_distribution<int> runLength (1, 300);
        // Drawn once per run and compared with the run's length, so the bypass flips about once in
        // 4000 samples whether runs are short or long.
        std::uniform_int_distribution<int> bypassFlip (0, 4000);
        double target[numSmoothedValues] {};
        double current[numSmoothedValues] {};
        current[limiterInputGain] = target[limiterInputGain] = 1.5;
        current[limiterCeiling] = target[limiterCeiling] = 0.5;
        current[outputMakeUp] = target[outputMakeUp] = 1.2;

        std::vector<double> inputGains, ceilings, makeUps, bypasses;
        std::vector<double> out0, out1, gains;
        double worst = 0.0, worstGain = 0.0;
        for (size_t start = 0; start < signal.size();)
        {
            const int n = (int) std::min ((size_t) runLength (generator), signal.size() - start);
            for (auto* v : { &inputGains, &ceilings, &makeUps, &bypasses })
                v->clear();
            // The bypass's target is switched now and then between runs, as between blocks.
            if (c.settingsMove && bypassFlip (generator) < n)
                target[limiterBypass] = 1.0 - target[limiterBypass];
            // Read after the possible flip and fixed for the whole run, as the limiter takes one
            // switch per run but a mix value per sample.
            const bool bypassed = target[limiterBypass] > 0.5;
            std::vector<double> referenceGains;
            std::vector<double> reference0, reference1;
            for (int i = 0; i < n; ++i)
            {
                if (c.settingsMove)
                {
                    // Gliding settings, as the smoothing gives them.
                    const double t = (double) (start + (size_t) i);
                    // The targets swing between 0.5 and 2.5 for the input gain and between 0.2 and
                    // 0.8 for the ceiling. The current values cover 1 percent of the remaining
                    // distance per sample.
                    target[limiterInputGain] = 1.5 + std::sin (t * 0.001);
                    target[limiterCeiling] = 0.5 + 0.3 * std::sin (t * 0.0007);
                    for (int slot : { (int) limiterInputGain, (int) limiterCeiling, (int) outputMakeUp, (int) limiterBypass })
                        current[slot] += (target[slot] - current[slot]) * 0.01;
                }
                inputGains.push_back (current[limiterInputGain]);
                ceilings.push_back (current[limiterCeiling]);
                makeUps.push_back (current[outputMakeUp]);
                bypasses.push_back (current[limiterBypass]);
                const double in[2] { signal.left[start + (size_t) i], signal.right[start + (size_t) i] };
                double ref[2];
                plain.process (in, ref, current, target);
                reference0.push_back (ref[0]);
                reference1.push_back (ref[1]);
                // Taken after process(), when the envelope belongs to this sample. It repeats the
                // bypass mix but leaves out the make-up, as the gains the limiter reports do.
                const double g = plain.gain (current[limiterCeiling]);
                referenceGains.push_back ((1.0 - g) * current[limiterBypass] + g);
            }
            out0.assign ((size_t) n, 0.0);
            out1.assign ((size_t) n, 0.0);
            gains.assign ((size_t) n, 0.0);
            // The pointers are taken only after the vectors are filled, as a push_back may move
            // their storage. The last flag tells the limiter that the settings hold still during
            // the run.
            const Limiter::SettingsRun settings { inputGains.data(), ceilings.data(), makeUps.data(), bypasses.data(),
                                                  bypassed, ! c.settingsMove };
            limiter.process (n, signal.left.data() + start, signal.right.data() + start, settings, out0.data(),
                             out1.data(), gains.data());
            for (int i = 0; i < n; ++i)
            {
                worst = std::max ({ worst, std::abs (out0[(size_t) i] - reference0[(size_t) i]),
                                    std::abs (out1[(size_t) i] - reference1[(size_t) i]) });
                worstGain = std::max (worstGain, std::abs (gains[(size_t) i] - referenceGains[(size_t) i]));
            }
            start += (size_t) n;
        }
        EXPECT_LE (worst, 1.0e-9);
        EXPECT_LE (worstGain, 1.0e-9);
    }
}

TEST (Limiter, NoSampleLeavesAboveTheCeilingItEnteredWith)
{
    // The ceiling jumps and glides between 0 and -30 dB while loud material passes; each
    // sample must leave under make-up x the ceiling of the moment it entered, 1152 samples
    // earlier, also when the ceiling has risen since.
    for (double rate : { 44100.0, 96000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        const double makeUp = 1.3, release = 1.0 - std::exp (-1.0 / (0.02 * rate));
        Limiter limiter;
        limiter.prepare (rate);
        limiter.setRelease (release);
        limiter.setEnvelope (1.0, 1.0);

        const auto signal = impulsive ((size_t) (rate * 1.5), 31);
        std::mt19937 generator (37);
        // Each of the two events comes about once in 50 ms at any rate, as the range grows with
        // the rate.
        std::uniform_int_distribution<int> jump (0, (int) (rate * 0.05));
        std::uniform_real_distribution<double> ceilingDb (-30.0, 0.0);
        std::vector<double> ceilings (signal.size());
        double ceiling = 1.0, goal = 1.0;
        double worst = 0.0;
        for (size_t i = 0; i < signal.size(); ++i)
        {
            const int r = jump (generator);
            if (r == 0)
                ceiling = goal = std::pow (10.0, ceilingDb (generator) / 20.0); // a jump
            else if (r == 1)
                goal = std::pow (10.0, ceilingDb (generator) / 20.0); // a glide
            // After a jump goal equals ceiling, so this changes nothing; after a glide is chosen
            // it closes the gap with a time constant of 50 ms.
            ceiling += (goal - ceiling) * (1.0 - std::exp (-1.0 / (0.05 * rate)));
            ceilings[i] = ceiling;
            const Limiter::Settings settings { 1.0, ceiling, makeUp, 0.0, false };
            const double in[2] { signal.left[i], signal.right[i] };
            double out[2];
            limiter.process (in, out, settings);
            if (i >= (size_t) Limiter::delaySamples)
            {
                // The ceiling on entry counts, not the one on leaving. A sample that came in under
                // -30 dB, about 0.0316, must stay below 0.041 even if the ceiling is back at 0 dB
                // by now.
                const double bound = makeUp * ceilings[i - (size_t) Limiter::delaySamples];
                // A ratio puts loud and quiet moments on one scale. The bound cannot be zero, as
                // the ceiling stays between 0.0316 and 1.
                worst = std::max (worst, std::max (std::abs (out[0]), std::abs (out[1])) / bound);
            }
        }
        EXPECT_LE (worst, 1.0 + 1.0e-12);
        EXPECT_GT (worst, 0.9) << "the limiter should reach its ceiling";
    }
}

TEST (Limiter, AQuietSineIsLeftAloneWhileTheCeilingMoves)
{
    // A -40 dBFS sine stays under every ceiling from 0 to -30 dB, so moving the ceiling
    // between them must neither dip nor lift it: each 50 ms of the output against the same
    // run with the ceiling left at 0 dB.
    for (double rate : { 44100.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        // Both chains get the same tone and the same blocks, so the delay and any other effect of
        // the chain cancel out in the comparison.
        auto moved = makePreparedDsp (rate), still = makePreparedDsp (rate);
        const size_t blockSize = 512, window = (size_t) (0.05 * rate);
        const auto tone = sine ((size_t) (rate * 6.0), rate, 440.0, 0.01, 0.01);
        Stereo<double> a = tone, b = tone;
        for (size_t start = 0; start < tone.size(); start += blockSize)
        {
            // Down at 1 s, up at 2.5 s, down at 4 s, up at 5 s.
            const double t = (double) start / rate;
            // The time is that of the block's start, so a change takes effect at the first block
            // boundary at or after the moment named.
            const bool low = (t >= 1.0 && t < 2.5) || (t >= 4.0 && t < 5.0);
            set (*moved, Parameters::limCeiling, low ? 0.0f : 1.0f);
            const int n = (int) std::min (blockSize, tone.size() - start);
            double* pa[2] { a.left.data() + start, a.right.data() + start };
            double* pb[2] { b.left.data() + start, b.right.data() + start };
            moved->process (n, pa, pa);
            still->process (n, pb, pb);
        }
        double worst = 0.0;
        // Starting at 0.5 s skips the chain's delay and start-up, so the energy of the still run
        // is not zero in the division. A 50 ms window holds 22 whole periods of 440 Hz, which
        // keeps its energy steady.
        for (size_t start = (size_t) (0.5 * rate); start + window <= tone.size(); start += window)
        {
            double ea = 0.0, eb = 0.0;
            for (size_t i = start; i < start + window; ++i)
            {
                ea += a.left[i] * a.left[i];
                eb += b.left[i] * b.left[i];
            }
            // The absolute value catches both a dip and a lift. The limit of 0.2 dB allows an
            // energy ratio of about 1.047.
            worst = std::max (worst, std::abs (10.0 * std::log10 (ea / eb)));
        }
        EXPECT_LE (worst, 0.2) << "dB";
    }
}
