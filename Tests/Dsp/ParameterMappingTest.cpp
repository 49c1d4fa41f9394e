// Parameter values to settings: switch thresholds, the bypass and make-up rules, matrices,
// and independence from the order of the pushes.

#include "DspTestSupport.h"
#include "SmoothedValueSlots.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <utility>

using namespace SLV;
using namespace SLV::Test;
namespace P = SLV::Parameters;

namespace
{
using Push = std::pair<int, float>;

// Compares bit for bit, so two push sequences must end in the same arithmetic, not merely in close
// values. Only targets are compared; how far the current values have glided plays no part.
void expectSameTargets (const VintaroDsp& a, const VintaroDsp& b)
{
    for (int slot = 0; slot < numSmoothedValues; ++slot)
        EXPECT_EQ (a.getSmoothedTarget (slot), b.getSmoothedTarget (slot)) << "slot " << slot;
    EXPECT_EQ (a.isPowerOn(), b.isPowerOn());
}

// Keeps the list order and repeated indices, so an index pushed twice passes through its earlier
// value first.
void push (VintaroDsp& dsp, const std::vector<Push>& pushes)
{
    for (const auto& [index, value] : pushes)
        dsp.setParameter (index, value);
}

/** The final value of every index a sequence touches, pushed once each in index order, as
    the processor does after a resetting prepare. */
std::vector<Push> finalValues (const std::vector<Push>& pushes)
{
    // Searching from the end meets the last push of an index first, and the break drops the older
    // ones: midBypass pushed as 1 and then 0 gives a single entry of 0. An index the sequence
    // leaves alone gets no entry and stays at its default.
    std::vector<Push> last;
    for (int index = 0; index < P::numParameters; ++index)
        for (auto it = pushes.rbegin(); it != pushes.rend(); ++it)
            if (it->first == index)
            {
                last.push_back (*it);
                break;
            }
    return last;
}

// Raw control values, as setParameter takes them. Together they give the 18 dB of make-up checked
// further down: 24 x (1 - 1/4).
const float ratio4 = linearValue (P::compRatio, 4.0);
const float threshold24 = linearValue (P::compThreshold, -24.0);
} // namespace

TEST (ParameterMapping, DefaultsEqualPushingEveryDefault)
{
    auto fresh = makePreparedDsp (48000.0);
    auto pushed = makePreparedDsp (48000.0);
    for (int index = 0; index < P::numParameters; ++index)
        pushed->setParameter (index, P::defaultRawValue (index));
    expectSameTargets (*fresh, *pushed);

    // The targets do not show what lies outside the smoothed slots, such as the detectors' time
    // coefficients, so the same noise goes through both instances and must come out identical.
    const auto in = noise (4000, 0.5);
    const auto a = run (*fresh, in);
    const auto b = run (*pushed, in);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}

// Several parameters can share one target: a path gain depends on the gain, on its own bypass and
// on the path bypass. A push that merely edited the previous target, instead of working from the
// stored values, would fail the toggling cases.
TEST (ParameterMapping, ResultDependsOnlyOnTheValuesNotOnThePushOrder)
{
    struct Case { const char* name; std::vector<Push> pushes; };
    const Case cases[] {
        { "band bypass survives a path bypass toggle", { { P::mHiShelf, 0.9f }, { P::mHiShelfBypass, 1.0f }, { P::midBypass, 1.0f }, { P::midBypass, 0.0f } } },
        { "band bypass released after the path bypass", { { P::mHiShelf, 0.9f }, { P::mHiShelfBypass, 1.0f }, { P::midBypass, 1.0f }, { P::midBypass, 0.0f }, { P::mHiShelfBypass, 0.0f } } },
        { "band set while its path is bypassed", { { P::sideBypass, 1.0f }, { P::sLoBand, 0.2f }, { P::sLowShelf, 0.7f }, { P::sideBypass, 0.0f } } },
        { "gain bypass holds through a path bypass toggle", { { P::mGain, 0.1f }, { P::mGainBypass, 1.0f }, { P::midBypass, 1.0f }, { P::midBypass, 0.0f } } },
        { "side gain after its bypass", { { P::sGainBypass, 1.0f }, { P::sGain, 0.8f }, { P::sideBypass, 1.0f }, { P::sGainBypass, 0.0f }, { P::sideBypass, 0.0f } } },
        { "automatic make-up, threshold and ratio first", { { P::compThreshold, threshold24 }, { P::compRatio, ratio4 }, { P::compAutoGain, 1.0f }, { P::compGain, 0.7f } } },
        { "automatic make-up, switch first", { { P::compAutoGain, 1.0f }, { P::compGain, 0.7f }, { P::compThreshold, threshold24 }, { P::compRatio, ratio4 } } },
        { "automatic make-up switched off again", { { P::compGain, 0.7f }, { P::compAutoGain, 1.0f }, { P::compThreshold, threshold24 }, { P::compAutoGain, 0.0f } } },
        { "mid/side with both solos", { { P::pathMode, 1.0f }, { P::midSolo, 1.0f }, { P::sideSolo, 1.0f } } },
        { "solo before mid/side", { { P::sideSolo, 1.0f }, { P::pathMode, 1.0f } } },
        { "mid solo released", { { P::midSolo, 1.0f }, { P::pathMode, 1.0f }, { P::midSolo, 0.0f } } },
        { "everything busy", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto pushes = c.pushes;
        // The empty list marks the case that is built here. It repeats no index, so its three runs
        // differ in order alone.
        if (pushes.empty())
        {
            // The side bands mirror the mid ones, 0.35 against 0.65, so no band has the same
            // setting in both paths. The offsets rely on the five bands of a path having
            // consecutive indices.
            const float bands[] { 0.7f, 0.35f, 0.6f, 0.45f, 0.8f };
            for (int b = 0; b < 5; ++b)
                pushes.insert (pushes.end(), { { P::mHiShelf + b, bands[b] }, { P::sHiShelf + b, 1.0f - bands[b] } });
            pushes.insert (pushes.end(), { { P::pathMode, 1.0f }, { P::compAutoGain, 1.0f }, { P::compThreshold, threshold24 },
                                           { P::compRatio, ratio4 }, { P::mGain, 0.55f }, { P::limCeiling, 0.3f },
                                           { P::midBandLink, 0.0f }, { P::expRatio, 0.4f }, { P::sMidBandBypass, 1.0f } });
        }

        // A new instance for each order, so that no setting is left over from another run or case.
        auto inOrder = makePreparedDsp (48000.0);
        push (*inOrder, pushes);

        auto indexOrder = makePreparedDsp (48000.0);
        push (*indexOrder, finalValues (pushes));

        // Highest index first: a band bypass, which follows its band in index order, now arrives
        // before it.
        auto reversed = makePreparedDsp (48000.0);
        auto finals = finalValues (pushes);
        std::reverse (finals.begin(), finals.end());
        push (*reversed, finals);

        expectSameTargets (*inOrder, *indexOrder);
        expectSameTargets (*inOrder, *reversed);
    }
}

// One instance carries its settings through the blocks below, so their order matters: the
// threshold set for the make-up check is still in force at 1:1.
TEST (ParameterMapping, SwitchThresholdsAndExplicitRules)
{
    auto dsp = makePreparedDsp (48000.0);

    // "Power", "EQ Mode" and "LByp" switch above 0.5; every other switch from 0.5.
    set (*dsp, P::power, 0.5f);
    // 0.5 is the one value at which "above" and "from" give different answers.
    EXPECT_FALSE (dsp->isPowerOn());
    // A wet mix of 0 leaves just the delayed dry signal.
    EXPECT_EQ (dsp->getSmoothedTarget (wetMix), 0.0);
    set (*dsp, P::eqMode, 0.5f);
    EXPECT_EQ (dsp->getSmoothedTarget (firAmount), 0.0);
    set (*dsp, P::limBypass, 0.5f);
    EXPECT_EQ (dsp->getSmoothedTarget (limiterBypass), 0.0);
    set (*dsp, P::expBypass, 0.5f);
    EXPECT_EQ (dsp->getSmoothedTarget (expanderBypass), 1.0);
    set (*dsp, P::compBypass, 0.5f);
    EXPECT_EQ (dsp->getSmoothedTarget (compressorBypass), 1.0);

    // Gain bypass and path bypass keep the path gain at 1 throughout.
    set (*dsp, P::mGain, 0.0f);
    // Raw 0 is -30 dB, so a gain that slipped past the bypass could not pass for 1.
    set (*dsp, P::mGainBypass, 1.0f);
    for (float v : { 1.0f, 0.0f, 1.0f, 0.0f })
    {
        set (*dsp, P::midBypass, v);
        EXPECT_EQ (dsp->getSmoothedTarget (pathGain0), 1.0);
    }
    // The loop ended with the path bypass at 0, so releasing the gain bypass must bring back the
    // gain stored before it.
    set (*dsp, P::mGainBypass, 0.0f);
    EXPECT_NEAR (dB (dsp->getSmoothedTarget (pathGain0)), -30.0, 1.0e-9);

    // Automatic make-up: 18 dB at -24 dB and 4:1, whatever "CompGain" does meanwhile.
    set (*dsp, P::compAutoGain, 1.0f);
    set (*dsp, P::compThreshold, threshold24);
    set (*dsp, P::compRatio, ratio4);
    EXPECT_NEAR (dB (dsp->getSmoothedTarget (compressorMakeUp)), 18.0, 1.0e-5);
    set (*dsp, P::compGain, 0.25f);
    EXPECT_NEAR (dB (dsp->getSmoothedTarget (compressorMakeUp)), 18.0, 1.0e-5);
    // The gain pushed while the automatic make-up ruled was kept: its 0.25 now shows as 12 dB.
    set (*dsp, P::compAutoGain, 0.0f);
    EXPECT_NEAR (dB (dsp->getSmoothedTarget (compressorMakeUp)), 12.0, 1.0e-5);

    // 1:1 gives a slope of 0 and an automatic make-up of 0 dB.
    set (*dsp, P::compRatio, 0.0f);
    set (*dsp, P::compAutoGain, 1.0f);
    // The threshold is still -24 dB, but 24 x (1 - 1/1) is 0.
    EXPECT_EQ (dsp->getSmoothedTarget (compressorSlope), 0.0);
    EXPECT_EQ (dsp->getSmoothedTarget (compressorMakeUp), 1.0);

    // Mid/side: both solos behave like none; one solo sends that path to both outputs.
    set (*dsp, P::pathMode, 1.0f);
    set (*dsp, P::midSolo, 1.0f);
    // The first digit is the output, the second the path. Doubles near 0.7 lie about 1.1e-16
    // apart, so this tolerance admits no neighbouring value.
    EXPECT_NEAR (dsp->getSmoothedTarget (outputMatrix10), 0.7071067811865475, 1.0e-16);
    EXPECT_EQ (dsp->getSmoothedTarget (outputMatrix11), 0.0);
    set (*dsp, P::sideSolo, 1.0f);
    // With both solos the right output is again (mid - side) x 0.7071 and the left one the sum.
    EXPECT_EQ (dsp->getSmoothedTarget (outputMatrix11), -0.7071067811865475);
    EXPECT_EQ (dsp->getSmoothedTarget (outputMatrix01), 0.7071067811865475);

    // Indices outside 0..55 change nothing.
    auto reference = makePreparedDsp (48000.0);
    auto other = makePreparedDsp (48000.0);
    // -1 and 56 are the nearest neighbours of the valid range.
    for (int index : { -1, 56, 63, 64, 1000 })
        other->setParameter (index, 1.0f);
    expectSameTargets (*reference, *other);
}

TEST (ParameterMapping, MatrixChangesGlide)
{
    auto dsp = makePreparedDsp (48000.0);
    // The first block after a prepare may take its targets at once, as PlainChain does, so it has
    // to be over before the change.
    run (*dsp, Stereo<double> (512));
    set (*dsp, P::pathMode, 1.0f);
    run (*dsp, Stereo<double> (480)); // 10 ms
    // With a 50 ms time constant a value covers 1 - exp(-0.2), about 18 %, of its way in 10 ms:
    // near 0.13 on the way from 0 to 0.7071. A jump would break the upper limit, a standstill the
    // lower.
    const double current = dsp->getSmoothedCurrent (inputMatrix01);
    EXPECT_GT (current, 0.05);
    EXPECT_LT (current, 0.5);
}

TEST (ParameterMapping, SettingsOutsideTheSignalPathChangeNothingAudible)
{
    const auto in = noise (6000, 0.6, 9);
    auto reference = makePreparedDsp (48000.0);
    setBusy (*reference);
    const auto expected = run (*reference, in);

    auto dsp = makePreparedDsp (48000.0);
    setBusy (*dsp);
    for (int index : { P::hiShelfLink, P::hiBandLink, P::midBandLink, P::loBandLink, P::lowShelfLink, P::gainLink })
        set (*dsp, index, 0.0f);
    set (*dsp, P::gainInvert, 1.0f);
    set (*dsp, P::meterScale, 2.0f);
    const auto out = run (*dsp, in);
    EXPECT_EQ (out.left, expected.left);
    EXPECT_EQ (out.right, expected.right);
    for (int key = 0; key < numMeterKeys; ++key)
        EXPECT_EQ (dsp->getMeterValue (key), reference->getMeterValue (key)) << key;
}

TEST (ParameterMapping, TimeSettingsShapeTheDetectors)
{
    // A slower expander attack lets the onset of a burst through at a lower gain for longer.
    auto measureOnset = [] (float attack) {
        auto dsp = makePreparedDsp (48000.0);
        set (*dsp, P::eqMode, 0.0f);
        // Keeps the limiter's gain reduction from being taken for the expander's.
        set (*dsp, P::limBypass, 1.0f);
        set (*dsp, P::expThreshold, linearValue (P::expThreshold, -20.0));
        set (*dsp, P::expAttack, attack);
        Stereo<double> in (9000);
        std::fill (in.left.begin() + 3000, in.left.end(), 0.5);
        const auto out = run (*dsp, in);
        // The chain delays by 2689 samples, so the burst starts at 5689 in the output and this
        // reads sample 5737. Dividing by the burst's level leaves the gain.
        return out.left[3000 + 2689 + 48] / 0.5; // 1 ms into the burst
    };
    EXPECT_GT (measureOnset (0.0f), 0.99);      // 0.1 ms
    // After 1 ms a 100 ms attack has brought the envelope to about 1 % of 0.5, near -46 dB and
    // well under the -20 dB threshold.
    EXPECT_LT (measureOnset (1.0f), 0.1);       // 100 ms: still deep in the expander
}
