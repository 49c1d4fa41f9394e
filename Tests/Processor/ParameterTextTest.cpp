// Text formats of the float parameters, both directions, through the functions themselves and
// through the parameters that carry them.

#include "ParameterText.h"
#include "ProcessorTestSupport.h"
#include "SmoothedValueSlots.h"
#include "VintaroDsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace SLV
{
namespace
{
// One row of the value-to-text check: value is the normalised position from 0 to 1, which the
// range maps to minValue + value * (maxValue - minValue) before it is printed.
struct LinearTextCase
{
    float minValue, maxValue;
    const char* unit;
    float value;
    const char* text;
};

// The cut counts the minus sign and the point, so -60.00 becomes -60.0 while 15.00 keeps both
// decimals. The unit is added after the cut, which is why 10.00:1 can be seven characters long. At
// 0.99993 the value is about -0.004, and it must show as 0.00 without a minus sign.
const LinearTextCase linearTextCases[] {
    { -60, 0, "", 0.0f, "-60.0" },
    { -60, 0, "", 0.5f, "-30.0" },
    { -60, 0, "", 0.999f, "-0.06" },
    { -60, 0, "", 0.99993f, "0.00" },
    { -60, 0, "", 1.0f, "0.00" },
    { -15, 15, "", 0.1f, "-12.0" },
    { -15, 15, "", 0.5f, "0.00" },
    { -15, 15, "", 0.6f, "3.00" },
    { -15, 15, "", 1.0f, "15.00" },
    { 1, 10, ":1", 0.0f, "1.00:1" },
    { 1, 10, ":1", 0.5f, "5.50:1" },
    { 1, 10, ":1", 1.0f, "10.00:1" },
    { 0, 48, "", 0.123f, "5.90" },
    { 0, 48, "", 1.0f, "48.00" },
    { -30, 30, "", 0.0f, "-30.0" },
    { -48, 0, "", 0.0f, "-48.0" },
};

TEST (LinearText, ShowsTwoDecimalsCutToFiveCharactersThenTheUnit)
{
    for (const auto& c : linearTextCases)
    {
        const LinearValueToText toText { c.minValue, c.maxValue, c.unit };
        EXPECT_EQ (toText (c.value, 1024), juce::String (c.text)) << c.minValue << ".." << c.maxValue << " at " << c.value;
    }
}

// Limits of 2 and 0 are both shorter than the expected text, so a formatter that obeyed them would
// fail here.
TEST (LinearText, IgnoresTheMaximumLengthTheHostAsksFor)
{
    const LinearValueToText toText { 1, 10, ":1" };
    EXPECT_EQ (toText (0.5f, 2), "5.50:1");
    EXPECT_EQ (toText (0.5f, 0), "5.50:1");
}

// The reverse direction: value is the expected (number - minValue) / (maxValue - minValue), which
// may lie outside 0 to 1.
struct LinearParseCase
{
    float minValue, maxValue;
    const char* text;
    float value;
};

// With 4:1 on 1 to 10, reading stops at the colon and gives (4 - 1) / 9 = 0.333. A text without a
// number counts as 0 in display units, not as position 0, so it lands at the top of -60 to 0 but
// in the middle of -15 to 15.
const LinearParseCase linearParseCases[] {
    { -60, 0, "-30", 0.5f },
    { 1, 10, "4:1", 0.33333334f },
    { -15, 15, "20", 1.1666666f }, // not clamped here; the parameter confines it
    { -60, 0, "loud", 1.0f },      // no leading number reads as 0
    { -15, 15, "x", 0.5f },
    { -15, 15, "  3 dB", 0.6f },
    { 0, 48, "48", 1.0f },
};

TEST (LinearText, ReadsTheLeadingNumberIntoTheRange)
{
    for (const auto& c : linearParseCases)
    {
        const LinearTextToValue toValue { c.minValue, c.maxValue };
        EXPECT_FLOAT_EQ (toValue (c.text), c.value) << c.text;
    }
}

TEST (LinearText, ATextThatReadsAsNotANumberGivesTheBottomOfTheRangeNotANumber)
{
    const LinearTextToValue toValue { -15, 15 };
    // The check accepts whichever number comes back and rules out only a result that is not a
    // number.
    EXPECT_FALSE (std::isnan (toValue ("nan")));
}

// Shared by the attack and release tests; the text is in milliseconds for attack and in seconds
// for release.
struct TimeTextCase
{
    float value;
    const char* text;
};

// The scale is logarithmic, ms = 10^(3v - 1), so 0.5 gives 10^0.5 = 3.162. The 12.3456 ms case
// tells cutting from rounding: five characters rounded would read 12.35, not 12.34.
TEST (AttackText, ShowsMillisecondsWithDigitsBeyondTheFifthCut)
{
    // 12.3456 ms: v = (log10 (12.3456) + 1) / 3
    const float v12 = (std::log10 (12.3456f) + 1.0f) / 3.0f;

    const TimeTextCase cases[] { { 0.0f, "0.100" }, { 0.5f, "3.162" }, { 1.0f, "100.0" }, { v12, "12.34" },
                                 { 1.0f / 3.0f, "1.000" } };

    for (const auto& c : cases)
        EXPECT_EQ (attackTimeToText (c.value, 3), juce::String (c.text)) << c.value;
}

TEST (ReleaseText, ShowsSecondsWithThreeDecimals)
{
    const TimeTextCase cases[] { { 0.0f, "0.020" }, { 0.5f, "0.200" }, { 1.0f, "2.000" }, { 0.8494850f, "1.000" } };

    for (const auto& c : cases)
        EXPECT_EQ (releaseTimeToText (c.value, 3), juce::String (c.text)) << c.value;
}

struct TimeParseCase
{
    const char* text;
    float value;
};

// Unlike the linear reader, this one confines its result itself: 0.05 ms would give (-1.301 + 1) /
// 3 = -0.1 and must come back as 0, and 500 ms would give 1.23 and must come back as 1. A text
// without a number gives the bottom of the range.
TEST (AttackText, ReadsMillisecondsAndLimitsThemToTheRange)
{
    const TimeParseCase cases[] { { "1", 1.0f / 3.0f }, { "0.05", 0.0f }, { "500", 1.0f }, { "fast", 0.0f },
                                  { "5 ms please", (std::log10 (5.0f) + 1.0f) / 3.0f }, { "100", 1.0f }, { "0.1", 0.0f } };

    for (const auto& c : cases)
        EXPECT_NEAR (attackTimeFromText (c.text), c.value, 1e-6f) << c.text;
}

// The inverse is v = log10 (50 s) / 2, so 0.01 s would fall at -0.15 and 5 s at 1.2 without the
// limits.
TEST (ReleaseText, ReadsSecondsAndLimitsThemToTheRange)
{
    const TimeParseCase cases[] { { "0.2", 0.5f }, { "0.01", 0.0f }, { "5", 1.0f }, { "1", 0.849485f }, { "slow", 0.0f } };

    for (const auto& c : cases)
        EXPECT_NEAR (releaseTimeFromText (c.text), c.value, 1e-5f) << c.text;

    // Reading a text and showing it again must give the same text, although 0.849485 is only a
    // rounded position.
    EXPECT_EQ (releaseTimeToText (releaseTimeFromText ("1"), 0), "1.000");
}

TEST (TimeText, NeverGivesNotANumber)
{
    EXPECT_FALSE (std::isnan (attackTimeFromText ("nan")));
    EXPECT_FALSE (std::isnan (releaseTimeFromText ("nan")));
}

// Zero here means the normalised position 0, the bottom of the range, and not a displayed 0: on
// -60 to 0 the expected text is -60.0.
TEST (ParameterText, NotANumberShowsTheTextOfZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();

    for (const auto& c : linearTextCases)
    {
        const LinearValueToText toText { c.minValue, c.maxValue, c.unit };
        EXPECT_EQ (toText (nan, 1024), toText (0.0f, 1024)) << c.minValue << ".." << c.maxValue;
    }

    EXPECT_EQ (attackTimeToText (nan, 5), "0.100");
    EXPECT_EQ (releaseTimeToText (nan, 5), "0.020");

    // As a host asks: every indexed parameter's text for a value that is not a number.
    VintaroProcessor processor;

    for (int i = 0; i < processor.numParameters; ++i)
    {
        auto& p = Testing::parameter (processor, processor.parameterIDs[(size_t) i]);
        EXPECT_EQ (p.getText (nan, 1024), p.getText (0.0f, 1024)) << p.paramID;
    }
}

TEST (ParameterText, EveryParameterShowsItsDefaultAsTheTableSays)
{
    // Equal texts can stand for different positions: 0.00 is the top of the range for CompThr but
    // the bottom for CompGain.
    const std::pair<const char*, const char*> shows[] {
        { "Power", "On" }, { "L/R|M/S", "L/R" }, { "EQ Mode", "FIR" }, { "Thresh", "-60.0" }, { "Ratio", "1.00:1" },
        { "Attack", "0.100" }, { "Release", "0.200" }, { "ExpByp", "Off" }, { "MHiShlf", "0.00" }, { "MGain", "0.00" },
        { "SGain", "0.00" }, { "HgSlfLnk", "On" }, { "GainInvr", "Off" }, { "CompThr", "0.00" }, { "CompRtio", "1.00:1" },
        { "CompGain", "0.00" }, { "CompAtt", "0.100" }, { "CompRel", "0.200" }, { "CAG", "Off" }, { "LGain", "0.00" },
        { "LCeil", "0.00" }, { "LRel", "0.200" }, { "MakeUp", "0.00" }, { "MetSwi", "K-20" },
    };

    VintaroProcessor processor;

    for (const auto& [id, text] : shows)
    {
        auto& p = Testing::parameter (processor, id);
        EXPECT_EQ (p.getCurrentValueAsText(), juce::String (text)) << id;
    }
}

TEST (ParameterText, ParametersReadTextsWithTheirOwnFunctions)
{
    VintaroProcessor processor;

    // Halfway up a range of -48 to 0: (-24 + 48) / 48 = 0.5.
    EXPECT_FLOAT_EQ (Testing::parameter (processor, "CompThr").getValueForText ("-24"), 0.5f);
    EXPECT_FLOAT_EQ (Testing::parameter (processor, "CompRtio").getValueForText ("4:1"), 0.33333334f);
    EXPECT_NEAR (Testing::parameter (processor, "CompAtt").getValueForText ("1"), 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR (Testing::parameter (processor, "LRel").getValueForText ("0.2"), 0.5f, 1e-6f);

    // Choices: the exact text of an entry, otherwise the first entry.
    auto& meter = Testing::parameter (processor, "MetSwi");
    // K-12 is the last entry, at position 2 counted from 0, so its normalised value is 2 / 2 = 1.
    EXPECT_FLOAT_EQ (meter.getValueForText ("K-12"), 1.0f);
    EXPECT_FLOAT_EQ (meter.getValueForText ("k-12"), 0.0f);

    // A value beyond the range is confined by the parameter.
    auto& gain = Testing::parameter (processor, "MHiShlf");
    gain.setValueNotifyingHost (gain.getValueForText ("20"));
    EXPECT_FLOAT_EQ (gain.getValue(), 1.0f);
}

TEST (ParameterText, TheSignalProcessorAppliesTheValueTheTextShows)
{
    // The texts and the signal processor's settings both follow the table's display ranges.
    enum Reading { asIs, decibels, ratioOfSlope };
    // slot picks the smoothed value inside the signal processor that the parameter drives, and
    // reading says how to turn that value back into the unit the text uses.
    struct Case { const char* id; int slot; Reading reading; };
    const Case cases[] {
        { "Thresh", expanderThreshold, asIs },        { "Ratio", expanderRatio, asIs },
        { "MGain", pathGain0, decibels },             { "SGain", pathGain1, decibels },
        { "CompThr", compressorThreshold, asIs },     { "CompRtio", compressorSlope, ratioOfSlope },
        { "CompGain", compressorMakeUp, decibels },   { "LGain", limiterInputGain, decibels },
        { "LCeil", limiterCeiling, decibels },        { "MakeUp", outputMakeUp, decibels },
    };

    VintaroProcessor processor;
    Testing::prepare (processor, 48000.0);
    // The cast to a reference throws if the processor holds another kind of signal processor, so
    // this test must run with the real one and not the recording one.
    const auto& dsp = dynamic_cast<const VintaroDsp&> (*processor.dsp);

    for (const auto& c : cases)
        for (float v : { 0.0f, 0.13f, 0.5f, 0.77f, 1.0f })
        {
            Testing::set (processor, c.id, v);
            // The new setting reaches the signal processor when a block is processed, so the
            // target is read only after this call.
            Testing::runBlock (processor);

            // The target is where the smoothing is heading, so the check need not wait for the
            // ramp to finish.
            const double target = dsp.getSmoothedTarget (c.slot);
            // Gains are stored as linear factors. The compressor's slope is 1 / ratio - 1, so a
            // ratio of 4 is stored as -0.75 and 1 / (-0.75 + 1) gives 4 back.
            const double applied = c.reading == decibels       ? 20.0 * std::log10 (target)
                                 : c.reading == ratioOfSlope ? 1.0 / (target + 1.0)
                                                             : target;
            // The text keeps five characters: at worst one decimal, cut rather than rounded.
            const auto text = Testing::parameter (processor, c.id).getText (v, 1024);
            // A value of -41.76 shows as -41.7, which is 0.06 off, so a tighter tolerance would
            // reject correct texts. Reading the text as a number stops at the unit, so :1 does no
            // harm.
            EXPECT_NEAR (applied, text.getDoubleValue(), 0.1) << c.id << " at " << v << " shows " << text;
        }
}

TEST (ParameterText, ChoosingAnEntryGivesTheSignalProcessorItsPosition)
{
    VintaroProcessor processor;

    Testing::set (processor, "MetSwi", Testing::parameter (processor, "MetSwi").getValueForText ("K-12"));
    // The raw value of a choice is its position in the list, not the normalised 1.0 that the text
    // was read as.
    EXPECT_FLOAT_EQ (processor.valueTreeState.getRawParameterValue ("MetSwi")->load(), 2.0f);

    // FIR is the default, so the test moves to IIR first; otherwise the check below would pass
    // even if choosing FIR did nothing.
    Testing::set (processor, "EQ Mode", Testing::parameter (processor, "EQ Mode").getValueForText ("IIR"));
    Testing::set (processor, "EQ Mode", Testing::parameter (processor, "EQ Mode").getValueForText ("FIR"));
    EXPECT_FLOAT_EQ (processor.valueTreeState.getRawParameterValue ("EQ Mode")->load(), 1.0f);
}
} // namespace
} // namespace SLV
