// The fast chain against the plain one: long random signals with the settings moving between
// blocks of random length must give the same output, gain-reduction values and meters.

#include "DspTestSupport.h"
#include "PlainChain.h"

#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <sstream>

using namespace SLV;
using namespace SLV::Test;
namespace P = SLV::Parameters;

namespace
{
/** Noise whose level wanders between silence and well over full scale, with stretches of
    exact silence and, with outliers, sparse clicks and a few non-finite samples. */
Stereo<double> wanderingNoise (size_t n, uint32_t seed, bool outliers = true)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<double> unit (-1.0, 1.0);
    std::uniform_real_distribution<double> levelDb (-100.0, 12.0);
    std::uniform_int_distribution<int> rare (0, 30000);
    Stereo<double> s (n);
    double level = 0.1, goal = 0.1, width = 1.0;
    for (size_t i = 0; i < n; ++i)
    {
        if (i % 4096 == 0)
        {
            goal = rare (generator) < 3000 ? 0.0 : std::pow (10.0, levelDb (generator) / 20.0);
            width = unit (generator); // from one channel alone to anti-phase
        }
        level += (goal - level) * 0.001;
        const double common = unit (generator);
        s.left[i] = level * (0.7 * common + 0.3 * unit (generator));
        s.right[i] = level * width * (0.7 * common + 0.3 * unit (generator));
        if (goal == 0.0 && level < 1.0e-6)
            s.left[i] = s.right[i] = 0.0;
        const int r = outliers ? rare (generator) : 3;
        if (r == 0)
            s.left[i] = 3.0 * unit (generator);
        else if (r == 1)
            s.right[i] = std::numeric_limits<double>::quiet_NaN();
        else if (r == 2)
            s.left[i] = -std::numeric_limits<double>::infinity();
    }
    return s;
}

/** The parameters the moves pick from; switches get 0 or 1, the rest any value. */
struct Move
{
    int index;
    bool isSwitch;
};

const Move moves[] {
    { P::expThreshold, false }, { P::expRatio, false }, { P::expAttack, false }, { P::expRelease, false },
    { P::expBypass, true }, { P::compThreshold, false }, { P::compRatio, false }, { P::compGain, false },
    { P::compAttack, false }, { P::compRelease, false }, { P::compAutoGain, true }, { P::compBypass, true },
    { P::limGain, false }, { P::limCeiling, false }, { P::limRelease, false }, { P::makeUp, false },
    { P::limBypass, true }, { P::power, true }, { P::pathMode, true }, { P::midSolo, true }, { P::sideSolo, true },
    { P::mGain, false }, { P::sGain, false }, { P::mMidBand, false }, { P::sHiShelf, false }, { P::mLoBandBypass, true },
    { P::eqMode, true },
};
} // namespace

TEST (ChainEquivalence, TenSecondsOfMovingSettingsMatchThePlainChain)
{
    struct Case
    {
        const char* name;
        double rate;
        bool busyStart, iir;
        uint32_t seed;
    };
    const Case cases[] {
        { "busy settings, FIR, 48 kHz", 48000.0, true, false, 3 },
        { "busy settings, IIR, 48 kHz", 48000.0, true, true, 4 },
        { "defaults, 44.1 kHz", 44100.0, false, false, 5 },
        { "busy settings, IIR, 192 kHz", 192000.0, true, true, 6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // 3 s at 192 kHz is 576,000 samples, near the 480,000 of 10 s at 48 kHz, so the cases do
        // similar amounts of work.
        const auto seconds = c.rate > 100000.0 ? 3.0 : 10.0;
        auto dsp = makePreparedDsp (c.rate);
        PlainChain plain (c.rate, *dsp);
        // Every setting goes through here so that both chains get the same value. The plain chain
        // is handed dsp after dsp has taken the value; the other order would show it the earlier
        // state.
        const auto push = [&] (int index, float v) {
            dsp->setParameter (index, v);
            plain.setParameter (index, v, *dsp);
        };
        if (c.busyStart)
            forEachBusySetting (push);
        // Pushed after the busy settings, so the case's equaliser mode holds whatever they chose.
        if (c.iir)
            push (P::eqMode, 0.0f);

        const auto input = wanderingNoise ((size_t) (seconds * c.rate), c.seed);
        auto fast = input, reference = input;
        std::mt19937 generator (c.seed + 100);
        std::uniform_int_distribution<int> blockLength (1, 512);
        std::uniform_int_distribution<int> moveCount (0, 3);
        // Both ends of this distribution are inclusive, hence the - 1; without it a pick could
        // index past the table.
        std::uniform_int_distribution<int> pick (0, (int) std::size (moves) - 1);
        std::uniform_real_distribution<float> value (0.0f, 1.0f);

        double worst = 0.0, worstOutputValue = 0.0, worstMeter = 0.0;
        size_t start = 0;
        while (start < input.size())
        {
            // Settings move between blocks, often several at once; the equaliser mode rarely,
            // so both modes get long stretches.
            for (int k = moveCount (generator); k > 0; --k)
            {
                const auto& m = moves[(size_t) pick (generator)];
                // A rejected pick still uses up its move. With 27 entries and one pick in eight
                // kept, the mode is pushed about once in 216 moves, or roughly every 144 blocks at
                // 1.5 moves each.
                if (m.index == P::eqMode && generator() % 8 != 0)
                    continue;
                push (m.index, m.isSwitch ? (value (generator) < 0.5f ? 0.0f : 1.0f) : value (generator));
            }

            // The last block is cut to what remains. The loop condition leaves at least one
            // sample, so n is never 0.
            const int n = (int) std::min ((size_t) blockLength (generator), input.size() - start);
            double* f[2] { fast.left.data() + start, fast.right.data() + start };
            double* r[2] { reference.left.data() + start, reference.right.data() + start };
            dsp->process (n, f, f);
            plain.process (n, r);
            for (int i = 0; i < n; ++i)
                for (int ch = 0; ch < 2; ++ch)
                {
                    const double d = std::abs (f[ch][i] - r[ch][i]);
                    // Written as d <= limit so that a non-number fails at once. The std::max below
                    // would drop it, because a comparison with NaN is false and keeps the old
                    // worst.
                    ASSERT_TRUE (d <= 1.0e-9) << "sample " << start + (size_t) i << " channel " << ch << ": "
                                              << f[ch][i] << " against " << r[ch][i];
                    worst = std::max (worst, d);
                }
            for (int index = 0; index < 3; ++index)
                worstOutputValue = std::max (worstOutputValue, std::abs (dsp->getOutputValue (index) - plain.outputValue (index)));
            for (int key = 0; key < numMeterKeys; ++key)
            {
                const double a = dsp->getMeterValue (key), b = plain.meterValue (key);
                // Equal infinities count as a match and are skipped, since their difference would
                // be NaN. Opposite infinities, or one against a finite value, give an infinite
                // difference and fail the final check.
                if (! (std::isinf (a) && a == b))
                    worstMeter = std::max (worstMeter, std::abs (a - b));
            }
            start += (size_t) n;
        }
        EXPECT_LE (worst, 1.0e-9);
        EXPECT_LE (worstOutputValue, 1.0e-9);
        // Meter values are narrowed to single precision, so a last-bit difference of the state
        // may show as one single-precision step.
        EXPECT_LE (worstMeter, 1.0e-6);
    }
}

TEST (ChainEquivalence, TheWideAndThePortableVariantsAgreeWithinRounding)
{
    // The variants may round differently (the wide one fuses multiplies with adds in the
    // filter stage, the detectors and the kernel design), but over a long run with moving
    // settings they must stay within the bound of full scale of each other, or of the level
    // itself where the make-up gains carry the output above full scale. The bound is 1e-12
    // where the filters are well conditioned; at high rates the low bands' poles lie so close
    // to 1 that a last-bit difference in the cascades' recursion grows by orders of magnitude
    // while a band glides: there the cascades' own rounding reaches about 1e-9, and two ways of
    // rounding agree no closer than that (the plain references hold the fast chain to 1e-9 for
    // the same reason). Where the processor has no wide variant both sides run the portable one.
    struct Case
    {
        const char* name;
        double rate;
        bool iir;
        uint32_t seed;
        double bound;
    };
    const Case cases[] {
        { "FIR, 48 kHz", 48000.0, false, 13, 1.0e-12 },
        { "IIR, 44.1 kHz", 44100.0, true, 14, 1.0e-11 },
        { "FIR, 96 kHz", 96000.0, false, 15, 1.0e-11 },
        { "FIR, 192 kHz", 192000.0, false, 16, 1.0e-10 },
        { "IIR, 192 kHz", 192000.0, true, 16, 2.0e-9 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto chosen = makePreparedDsp (c.rate);
        std::unique_ptr<VintaroDsp> portable;
        {
            const PortableVariants forced;
            portable = makePreparedDsp (c.rate);
        }
        const auto push = [&] (int index, float v) {
            chosen->setParameter (index, v);
            portable->setParameter (index, v);
        };
        forEachBusySetting (push);
        if (c.iir)
            push (P::eqMode, 0.0f);

        // No outliers: a sample at the input bound leaves rounding differences of its own size
        // ringing in the filters, far above those of any signal near full scale.
        const auto input = wanderingNoise ((size_t) ((c.rate > 100000.0 ? 2.0 : 5.0) * c.rate), c.seed, false);
        auto a = input, b = input;
        std::mt19937 generator (c.seed + 100);
        std::uniform_int_distribution<int> blockLength (1, 512);
        std::uniform_int_distribution<int> pick (0, (int) std::size (moves) - 1);
        std::uniform_real_distribution<float> value (0.0f, 1.0f);
        double worst = 0.0;
        for (size_t start = 0; start < input.size();)
        {
            if (generator() % 4 == 0)
            {
                const auto& m = moves[(size_t) pick (generator)];
                if (m.index != P::eqMode)
                    push (m.index, m.isSwitch ? (value (generator) < 0.5f ? 0.0f : 1.0f) : value (generator));
            }
            const int n = (int) std::min ((size_t) blockLength (generator), input.size() - start);
            double* pa[2] { a.left.data() + start, a.right.data() + start };
            double* pb[2] { b.left.data() + start, b.right.data() + start };
            chosen->process (n, pa, pa);
            portable->process (n, pb, pb);
            for (int i = 0; i < n; ++i)
                for (int ch = 0; ch < 2; ++ch)
                {
                    const double d = std::abs (pa[ch][i] - pb[ch][i]) / std::max (1.0, std::abs (pb[ch][i]));
                    ASSERT_TRUE (d <= c.bound) << "sample " << start + (size_t) i << " channel " << ch << ": "
                                               << pa[ch][i] << " against " << pb[ch][i];
                    worst = std::max (worst, d);
                }
            for (int index = 0; index < 3; ++index)
                ASSERT_NEAR (chosen->getOutputValue (index), portable->getOutputValue (index), c.bound);
            start += (size_t) n;
        }
        std::ostringstream figure;
        figure << worst;
        RecordProperty (c.name, figure.str());
    }
}
