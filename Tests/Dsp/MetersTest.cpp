// Meter keys and gain-reduction output values.

#include "ChunkLength.h"
#include "DspTestSupport.h"
#include "Meters.h"

#include <gtest/gtest.h>

namespace SLV
{
/** Lets the tests read the audio thread's values before they are narrowed for display. */
struct MetersVariants
{
    // Valid up to stage index Meters::numStages, where the output meter's pair lies after those of
    // the stages.
    static double peak (const Meters& m, int stage, int channel) noexcept { return m.peaks[stage][channel]; }

    static double compressorHold (const Meters& m) noexcept { return m.values[Meters::compGainHeld]; }

    // Flattens the meters into one list for comparing two instances: the peak pairs first, then
    // the two mean squares, then the values. The value number in a failure message counts in this
    // order, so a stage's peak is at 2 x stage + channel.
    static std::vector<double> state (const Meters& m)
    {
        std::vector<double> s;
        for (const auto& pair : m.peaks)
            s.insert (s.end(), pair, pair + 2);
        s.insert (s.end(), m.meanSquare, m.meanSquare + 2);
        s.insert (s.end(), m.values, m.values + Meters::numValues);
        return s;
    }
};
} // namespace SLV

using namespace SLV;
using namespace SLV::Test;
namespace P = SLV::Parameters;

namespace
{
// Shared by the tests that run at one rate; those that need other rates name their own.
constexpr double rate = 48000.0;

Stereo<double> steady (size_t n, double left, double right)
{
    Stereo<double> s (n);
    std::fill (s.left.begin(), s.left.end(), left);
    std::fill (s.right.begin(), s.right.end(), right);
    return s;
}
} // namespace

// Each case runs four seconds through a freshly prepared chain, so that slow averages settle and
// nothing carries over from the case before, and then reads one key.
TEST (Meters, KeyTable)
{
    struct Case
    {
        const char* name;
        Stereo<double> signal;
        bool powerOn;
        int key;
        double expected, tolerance;
    };
    const size_t n = (size_t) (rate * 4);
    // The amplitude of a sine whose RMS is 0.1, about 0.1414.
    const double rms01 = 0.1 * std::sqrt (2.0);
    // Level keys map -48 to 0 dB onto 0 to 1 by (dB + 48) / 48 and are not clamped below: -60 dB
    // gives -0.25, and a full sine's RMS of -3.01 dB gives 0.9373. Correlation and balance have
    // their middle at 0.5, with 0 for opposite channels or full left. The steady output cases run
    // with the power off, so the constant level reaches the output meter unchanged.
    const Case cases[] {
        { "full-scale sine, RMS left", sine (n, rate, 1000.0, 1.0, 1.0), true, outputRmsLeft, 0.9373, 0.0005 },
        { "full-scale sine, RMS right", sine (n, rate, 1000.0, 1.0, 1.0), true, outputRmsRight, 0.9373, 0.0005 },
        { "full-scale sine, peak left", sine (n, rate, 1000.0, 1.0, 1.0), true, outputPeakLeft, 1.0, 0.0005 },
        { "0 dBFS level, peak right", steady (n, 1.0, 1.0), false, outputPeakRight, 1.0, 1.0e-6 },
        { "-48 dBFS reads empty", steady (n, 0.0, std::pow (10.0, -48.0 / 20.0)), false, outputPeakRight, 0.0, 1.0e-6 },
        { "-60 dBFS reads below empty", steady (n, std::pow (10.0, -60.0 / 20.0), 0.0), false, outputPeakLeft, -0.25, 1.0e-6 },
        { "identical channels correlate", sine (n, rate, 440.0, 0.5, 0.5), true, correlation, 1.0, 0.001 },
        { "opposite channels anti-correlate", sine (n, rate, 440.0, 0.5, -0.5), true, correlation, 0.0, 0.001 },
        { "silence sits in the centre", Stereo<double> (n), true, correlation, 0.5, 1.0e-6 },
        { "right alone at RMS 0.1 is full right", sine (n, rate, 1000.0, 0.0, rms01), true, balance, 1.0, 0.01 },
        { "left alone at RMS 0.1 is full left", sine (n, rate, 1000.0, rms01, 0.0), true, balance, 0.0, 0.01 },
        { "equal channels are centred", sine (n, rate, 1000.0, 0.3, 0.3), true, balance, 0.5, 1.0e-6 },
        { "stage peak after the expander", steady (n, 0.5, 0.25), true, expanderRight, (dB (0.25) + 48.0) / 48.0, 1.0e-4 },
        { "no expander reduction far above the threshold", steady (n, 0.5, 0.25), true, expanderGainReduction, 0.0, 1.0e-6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto dsp = makePreparedDsp (rate);
        set (*dsp, P::eqMode, 0.0f);
        set (*dsp, P::power, c.powerOn ? 1.0f : 0.0f);
        run (*dsp, c.signal);
        EXPECT_NEAR (dsp->getMeterValue (c.key), c.expected, c.tolerance);
    }
}

TEST (Meters, PowerOffHidesTheStageKeysAndOutputsButNotTheOutputMeters)
{
    auto dsp = makePreparedDsp (rate);
    set (*dsp, P::compRatio, 1.0f);
    set (*dsp, P::compThreshold, 0.5f);
    set (*dsp, P::limCeiling, 0.5f);
    const auto tone = sine ((size_t) rate * 2, rate, 440.0, 0.9, 0.9);
    run (*dsp, tone);
    // Shows that there is a reduction to hide; otherwise the zeros after switching off would prove
    // nothing.
    EXPECT_GT (dsp->getMeterValue (compressorGainReduction), 0.1);
    EXPECT_GT (dsp->getOutputValue (1), 0.1);

    set (*dsp, P::power, 0.0f);
    run (*dsp, tone);
    // The keys from 0 up to limiterGainReduction are the stage keys; the loop relies on them being
    // consecutive.
    for (int key = 0; key <= limiterGainReduction; ++key)
        EXPECT_EQ (dsp->getMeterValue (key), 0.0) << key;
    for (int index = 0; index < 3; ++index)
        EXPECT_EQ (dsp->getOutputValue (index), 0.0) << index;
    // The output meters follow the dry signal: a 0.9 sine.
    EXPECT_NEAR (dsp->getMeterValue (outputPeakLeft), (dB (0.9) + 48.0) / 48.0, 1.0e-3);
    EXPECT_NEAR (dsp->getMeterValue (correlation), 1.0, 1.0e-3);

    // Keys and indices outside the tables read 0.
    set (*dsp, P::power, 1.0f);
    for (int key : { -1, 17, 1000 })
        EXPECT_EQ (dsp->getMeterValue (key), 0.0);
    for (int index : { -1, 3 })
        EXPECT_EQ (dsp->getOutputValue (index), 0.0);
}

// The rate follows from a recovery time constant of 0.9 s: the held gain grows by a factor e in
// that time, which is 8.686 dB / 0.9 s = 9.65 dB per second.
TEST (Meters, CompressorReductionRecoversAtAbout9Point65DbPerSecond)
{
    auto dsp = makePreparedDsp (rate);
    set (*dsp, P::eqMode, 0.0f);
    set (*dsp, P::limBypass, 1.0f);
    set (*dsp, P::compRatio, 1.0f);
    // linearValue turns the -30 dB into the parameter's position, which is what set() expects.
    set (*dsp, P::compThreshold, linearValue (P::compThreshold, -30.0));
    set (*dsp, P::compRelease, 0.0f); // 20 ms: the detector itself recovers much faster

    run (*dsp, steady ((size_t) rate, 0.1, 0.1)); // -20 dB, 10 dB over: about 9 dB of reduction
    const double held = dsp->getMeterValue (compressorGainReduction);
    // The output value is one minus the gain, so one minus it gives the gain back. A reduction of
    // 9 dB reads as 0.5625 on the key and about 0.645 on the output value.
    EXPECT_NEAR (held * 16.0, -dB (1.0 - dsp->getOutputValue (1)), 0.01) << "key 7 reads the reduction on 16 dB";

    // These 4800 samples flush the steady level out of the chain's delay, so the early reading is
    // taken when recovery is already under way.
    Stereo<double> silence ((size_t) (rate * 0.1));
    run (*dsp, silence);
    const double early = dsp->getMeterValue (compressorGainReduction);
    run (*dsp, Stereo<double> ((size_t) (rate * 0.4)));
    const double late = dsp->getMeterValue (compressorGainReduction);
    // Over 0.4 s the held reduction falls by about 3.9 dB. It started near 9 dB, so it does not
    // reach zero in between, which would flatten the measured slope.
    EXPECT_NEAR ((early - late) * 16.0 / 0.4, 9.65, 0.02);
    EXPECT_LT (dsp->getOutputValue (1), 1.0e-6) << "the output value does not hold";

    // Another second is enough for the rest of the reduction, and the reading must then end at
    // exactly zero.
    run (*dsp, Stereo<double> ((size_t) rate));
    EXPECT_EQ (dsp->getMeterValue (compressorGainReduction), 0.0);
}

TEST (Meters, BypassesAndTheDetectors)
{
    // key and output name the same reduction in its two forms, the held meter and the direct
    // output value.
    struct Case { const char* name; int bypassIndex; int key; int output; bool showsReduction; };
    const Case cases[] {
        { "compressor bypass still shows the detector", P::compBypass, compressorGainReduction, 1, true },
        { "limiter bypass shows no reduction", P::limBypass, limiterGainReduction, 2, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto dsp = makePreparedDsp (rate);
        set (*dsp, P::compRatio, 1.0f);
        set (*dsp, P::compThreshold, linearValue (P::compThreshold, -24.0));
        // Together with the 0.9 sine, the 12 dB of gain gives the limiter plenty to reduce, so a
        // zero reading can only come from the bypass.
        set (*dsp, P::limGain, linearValue (P::limGain, 12.0));
        set (*dsp, c.bypassIndex, 1.0f);
        run (*dsp, sine ((size_t) rate * 2, rate, 300.0, 0.9, 0.9));
        if (c.showsReduction)
        {
            EXPECT_GT (dsp->getMeterValue (c.key), 0.3);
            EXPECT_GT (dsp->getOutputValue (c.output), 0.3);
        }
        else
        {
            EXPECT_EQ (dsp->getMeterValue (c.key), 0.0);
            EXPECT_EQ (dsp->getOutputValue (c.output), 0.0);
        }
    }
}

TEST (Meters, RunsAgreeWithEveryVariantAndWithPlainPerSamplePeaks)
{
    // Runs of every length up to past two of the meters' own runs, over loud, quiet, silent and
    // near-floor stretches, with held gains dipping now and then: the chosen passes must agree
    // with the portable ones within rounding, and the peaks and holds must be those of a plain decay or
    // recovery sample by sample, up to the rounding of the factors' powers.
    for (const double sampleRate : { 44100.0, 192000.0 })
    {
        SCOPED_TRACE (sampleRate);
        Meters chosen, portable;
        chosen.prepare (sampleRate);
        {
            // The forcing object lives only in this block, around prepare(). Both meters are fed
            // in the same way afterwards, so they can differ only in what prepare() set up.
            const SLV::Test::PortableVariants forced;
            portable.prepare (sampleRate);
        }

        // The time constants are floats widened to double, which is not the same as writing 0.3.
        // The difference, a few parts in 10^8, would build up past the tolerance of 1e-13.
        const double decay = std::exp (-1.0 / ((double) 0.3f * sampleRate));
        // A factor slightly above 1 that the held gain is multiplied by on each sample, so it
        // climbs back towards 1.
        const double recovery = (1.0 - std::exp (-1.0 / ((double) 0.9f * sampleRate))) + 1.0;
        double plainPeak[Meters::numStages][2] {}, plainHold = 1.0;

        std::mt19937 random (1234);
        std::uniform_real_distribution<double> uniform (-1.0, 1.0);
        std::vector<double> s[Meters::numStages][2], g;
        for (int round = 0; round < 1500; ++round)
        {
            const int n = 1 + (int) (random() % 150);
            // Each round draws one scale for all stages. The 0.0 and 1.0e-15 rounds let the peaks
            // decay, and 4.0 goes beyond full scale.
            const double scales[] { 1.0, 0.01, 0.0, 1.0e-15, 4.0 };
            const double scale = scales[random() % 5];
            g.resize ((size_t) n);
            // About one gain in seven dips to somewhere between 0 and 1, the others stay at 1.
            for (auto& x : g)
                x = random() % 7 == 0 ? 0.5 + 0.5 * uniform (random) : 1.0;
            for (int stage = 0; stage < Meters::numStages; ++stage)
                for (auto& channel : s[stage])
                {
                    channel.resize ((size_t) n);
                    for (auto& x : channel)
                        x = scale * uniform (random);
                }

            for (Meters* m : { &chosen, &portable })
            {
                // The last stage is left out here, as its samples go in through output() below,
                // which keeps its peaks in a pair of their own.
                for (int stage = 0; stage < Meters::afterLimiter; ++stage)
                    m->stagePeaks (stage, n, s[stage][0].data(), s[stage][1].data());
                m->compressorGains (n, g.data());
                m->output (n, s[Meters::afterLimiter][0].data(), s[Meters::afterLimiter][1].data());
            }
            const auto a = MetersVariants::state (chosen), b = MetersVariants::state (portable);
            // The tolerance is absolute for values up to 1 and relative above, so values near zero
            // do not ask for impossible precision.
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_NEAR (a[i], b[i], 1.0e-12 * std::max (1.0, std::abs (b[i]))) << "round " << round << ", value " << i;

            for (int i = 0; i < n; ++i)
            {
                for (int stage = 0; stage < Meters::numStages; ++stage)
                    for (int c = 0; c < 2; ++c)
                        plainPeak[stage][c] = std::max (std::abs (s[stage][c][(size_t) i]), plainPeak[stage][c] * decay);
                // No clamp at 1 is needed: the gains never exceed 1, so the minimum keeps the hold
                // there too.
                plainHold = std::min (g[(size_t) i], plainHold * recovery);
            }
            for (int stage = 0; stage < Meters::numStages; ++stage)
                for (int c = 0; c < 2; ++c)
                {
                    // The output meter's peaks are the last pair.
                    const int index = stage == Meters::afterLimiter ? Meters::numStages : stage;
                    // The plain peak has no floor of its own. Applying it here gives the same
                    // result as flooring on every sample, because a floored peak decays below the
                    // floor and is raised to it again.
                    const double expected = std::max (plainPeak[stage][c], Meters::floorLevel);
                    ASSERT_NEAR (MetersVariants::peak (chosen, index, c), expected, 1.0e-13 * expected)
                        << "round " << round << ", stage " << stage << ", channel " << c;
                }
            ASSERT_NEAR (MetersVariants::compressorHold (chosen), plainHold, 1.0e-13) << "round " << round;
        }
    }
}

TEST (Meters, LongBlocksPublishAtLeastEvery64Samples)
{
    // The editor polls every 41 ms; with one hand-over per block, an 8192-sample block at
    // 44.1 kHz would show it a new value only every 186 ms.
    struct Case
    {
        const char* name;
        int blockLength;
        bool bypassed;
    };
    const Case cases[] {
        { "one 8192-sample block", 8192, false },
        { "one 8192-sample block, host bypass", 8192, true },
        { "a block that is not a whole number of runs", 1000, false },
        { "a single sample", 1, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto dsp = makePreparedDsp (44100.0, c.blockLength);
        const auto tone = sine ((size_t) c.blockLength, 44100.0, 440.0, 0.5, 0.5);
        // The count is compared as a difference, so publications made before the run do not
        // matter.
        const auto before = dsp->getMeterPublicationCount();
        run (*dsp, tone, c.blockLength, c.bypassed);
        // The length is rounded up to whole runs, so a last short run has to publish too. With
        // runs of 64, 8192 samples need at least 128 publications, 1000 need 16, and a single
        // sample needs one.
        EXPECT_GE (dsp->getMeterPublicationCount() - before, (uint64_t) ((c.blockLength + chunkLength - 1) / chunkLength));
    }
}
