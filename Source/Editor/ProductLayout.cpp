/*
 * Describes the panel as a compile-time table of 78 elements and turns output meter values into
 * label text. Small constexpr helpers fill in the sizes and picture names that elements of one
 * kind share, so a table row gives little more than a position and a parameter index or meter key.
 * Callers read the finished table through one accessor. The level formatter works apart from the
 * table: it maps a 0..1 display value back to decibels and measures the text as LevelLabel lays it
 * out, so the chosen precision matches what is drawn.
 */
#include "ProductLayout.h"

#include "Meters.h"
#include "ParameterTable.h"
#include "Parts/LevelLabel.h"

#include <cmath>

namespace SLV::ProductLayout
{
namespace
{
namespace P = Parameters;

// Element keeps just the pointer to a picture name, so names must be string literals or other text
// that lives as long as the table.
constexpr auto red = "SwitchRed_png";
constexpr auto yellow = "SwitchYellow_png";

// The colour comes before the index here, but Element stores the index first, so the arguments
// swap places in the initialiser.
constexpr Element toggle (int x, int y, const char* colour, int index)
{
    return { Kind::toggle, x, y, 12, 12, index, colour };
}

// The null stands in the background picture's slot, which keeps the caption in its own field;
// Element is filled by position.
constexpr Element knob (const char* strip, int x, int y, const char* caption, int index)
{
    return { Kind::knob, x, y, 72, 91, index, strip, nullptr, caption };
}

// The fixed top of 25 and height of 500 align all vertical meters, which end at y = 525, ten
// pixels above the value labels. The index of -1 means that no parameter is attached.
constexpr Element bar (int key, int x, int width, const char* fill, const char* back, bool fromTop = false)
{
    return { Kind::verticalMeter, x, 25, width, 500, -1, fill, back, nullptr, key, fromTop };
}

constexpr Element stagePeak (int key, int x) { return bar (key, x, 5, "MeterSPeakOn_png", "MeterSPeakOff_png"); }
// Gain reduction is lit from the top, so a larger value reaches further down.
constexpr Element reduction (int key, int x) { return bar (key, x, 5, "MeterSGROn_png", "MeterSGROff_png", true); }

// The key must be that of the output meter whose level the label shows, since position alone does
// not link the two.
constexpr Element label (int x, int key)
{
    return { Kind::valueLabel, x, 535, 25, 15, -1, nullptr, nullptr, nullptr, key };
}

/** One equaliser row: first-path knob, its bypass, the row's link, the second path's bypass
    and knob. */
#define SLV_EQ_ROW(y, caption, firstGain, firstBypass, secondGain, secondBypass, link, linkOffset) \
    knob ("KnobEQ_png", 214, y, caption, firstGain),                                               \
    toggle (309, (y) + 30, red, firstBypass),                                                      \
    toggle (324, (y) + 30 + (linkOffset), yellow, link),                                           \
    toggle (339, (y) + 30, red, secondBypass),                                                     \
    knob ("KnobEQ_png", 374, y, caption, secondGain)

// Order matters because it is also the creation and painting order. A surplus row fails to
// compile, but a missing one leaves a zero-sized toggle without a parameter at the end, so change
// numElements together with the rows. In the "Gain" row the offset of -10 lifts the link switch to
// y = 549, leaving room for the invert switch at 569 in the same column.
constexpr std::array<Element, numElements> table { {
    // 1-9: power and the expander
    toggle (50, 634, red, P::power),
    knob ("KnobExp_png", 39, 29, "Thresh", P::expThreshold),
    knob ("KnobExp_png", 39, 164, "Ratio", P::expRatio),
    knob ("KnobExp_png", 39, 299, "Attack", P::expAttack),
    knob ("KnobExp_png", 39, 429, "Release", P::expRelease),
    toggle (50, 549, red, P::expBypass),
    stagePeak (expanderLeft, 135),
    stagePeak (expanderRight, 145),
    reduction (expanderGainReduction, 165),
    // 10-39: the equaliser rows, top to bottom
    SLV_EQ_ROW (29, "HiSh", P::mHiShelf, P::mHiShelfBypass, P::sHiShelf, P::sHiShelfBypass, P::hiShelfLink, 0),
    SLV_EQ_ROW (129, "High", P::mHiBand, P::mHiBandBypass, P::sHiBand, P::sHiBandBypass, P::hiBandLink, 0),
    SLV_EQ_ROW (229, "Mid", P::mMidBand, P::mMidBandBypass, P::sMidBand, P::sMidBandBypass, P::midBandLink, 0),
    SLV_EQ_ROW (329, "Low", P::mLoBand, P::mLoBandBypass, P::sLoBand, P::sLoBandBypass, P::loBandLink, 0),
    SLV_EQ_ROW (429, "LowSh", P::mLowShelf, P::mLowShelfBypass, P::sLowShelf, P::sLowShelfBypass, P::lowShelfLink, 0),
    SLV_EQ_ROW (529, "Gain", P::mGain, P::mGainBypass, P::sGain, P::sGainBypass, P::gainLink, -10),
    // 40-48: the equaliser's other switches and its meters
    toggle (324, 569, yellow, P::gainInvert),
    toggle (245, 629, red, P::midBypass),
    toggle (245, 649, yellow, P::midSolo),
    toggle (405, 629, red, P::sideBypass),
    toggle (405, 649, yellow, P::sideSolo),
    toggle (310, 629, red, P::pathMode),
    toggle (340, 629, yellow, P::eqMode),
    stagePeak (equaliserLeft, 475),
    stagePeak (equaliserRight, 485),
    // 49-58: the compressor
    knob ("KnobComp_png", 529, 29, "Thresh", P::compThreshold),
    knob ("KnobComp_png", 529, 129, "Ratio", P::compRatio),
    knob ("KnobComp_png", 529, 229, "Attack", P::compAttack),
    knob ("KnobComp_png", 529, 329, "Release", P::compRelease),
    knob ("KnobComp_png", 529, 429, "Gain", P::compGain),
    toggle (540, 544, yellow, P::compAutoGain),
    toggle (540, 564, red, P::compBypass),
    stagePeak (compressorLeft, 625),
    stagePeak (compressorRight, 635),
    reduction (compressorGainReduction, 655),
    // 59-66: the limiter
    knob ("KnobLim_png", 699, 29, "Gain", P::limGain),
    knob ("KnobLim_png", 699, 164, "Ceil", P::limCeiling),
    knob ("KnobLim_png", 699, 299, "Release", P::limRelease),
    knob ("KnobLim_png", 699, 429, "MakeUp", P::makeUp),
    toggle (710, 544, red, P::limBypass),
    stagePeak (limiterLeft, 795),
    stagePeak (limiterRight, 805),
    reduction (limiterGainReduction, 825),
    // 67-78: the output section
    { Kind::dropDown, 875, 560, 120, 15, P::meterScale },
    bar (outputPeakLeft, 890, 10, "MeterMPeakOn_png", "MeterMPeakOff_png"),
    bar (outputPeakRight, 970, 10, "MeterMPeakOn_png", "MeterMPeakOff_png"),
    bar (outputRmsLeft, 905, 20, "MeterLMainOn_png", "MeterLMainOff_png"),
    bar (outputRmsRight, 945, 20, "MeterLMainOn_png", "MeterLMainOff_png"),
    { Kind::horizontalMeter, 880, 605, 110, 15, -1, "MeterPointBal_png", "MeterPointOff_png", nullptr, balance, false, 1 },
    { Kind::meterScale, 925, 21, 20, 510, -1, "MeterScale_png" },
    { Kind::horizontalMeter, 880, 625, 110, 15, -1, "MeterPointCorr_png", "MeterPointOff_png", nullptr, correlation, false, 3 },
    // Each value label shows the meter it stands under: at 940 the RMS right meter
    // (945 to 965), at 970 the peak right meter (970 to 980).
    label (875, outputPeakLeft),
    label (905, outputRmsLeft),
    label (940, outputRmsRight),
    label (970, outputPeakRight),
} };

#undef SLV_EQ_ROW
} // namespace

// The reference stays valid for the whole run, as the table has static storage.
const std::array<Element, numElements>& elements()
{
    return table;
}

// The negated comparison also catches a value that is not a number, and the finite check stops
// infinity, so both give "--".
juce::String formatOutputLevel (double displayValue, const juce::Font& font, int availableWidth)
{
    // The display value is (level in dB + 48) / 48; at or below 0 the meter shows nothing.
    if (! (displayValue > 0.0) || ! std::isfinite (displayValue))
        return "--";

    // Undoes the meter scaling: 0.75 gives 36 - 48 = -12 dB. Values above 1 are capped at 0 dB, so
    // the text never shows a positive level.
    const auto decibels = juce::jmin (0.0, 48.0 * displayValue - 48.0);
    juce::String text;

    // Tries "-12.0" first and falls back to "-12" when that is too wide.
    for (int decimals = 1; decimals >= 0; --decimals)
    {
        // The framework writes every needed digit for 0 decimals, so whole decibels are rounded here.
        text = decimals > 0 ? juce::String (decibels, decimals) : juce::String (juce::roundToInt (decibels));

        // A level just below zero, such as -0.02 dB, rounds to "-0.0"; dropping the sign leaves
        // "0.0".
        if (text == "-0.0" || text == "-0")
            text = text.substring (1);

        // Measured with the label's own width rule, because a leading minus takes a different
        // advance there than the font's hyphen.
        if (LevelLabel::textWidth (font, text) <= (float) availableWidth)
            break;
    }

    // If even the whole-decibel text is too wide, it is still returned, so the width is a
    // preference and not a guarantee.
    return text;
}
} // namespace SLV::ProductLayout
