#include "ProductLayout.h"

#include "Parts/LevelLabel.h"

#include <cmath>

namespace SLV::ProductLayout
{
namespace
{
constexpr auto red = "SwitchRed_png";
constexpr auto yellow = "SwitchYellow_png";

constexpr Element toggle (int x, int y, const char* colour, int index)
{
    return { Kind::toggle, x, y, 12, 12, index, colour };
}

constexpr Element knob (const char* strip, int x, int y, const char* caption, int index)
{
    return { Kind::knob, x, y, 72, 91, index, strip, nullptr, caption };
}

constexpr Element bar (int key, int x, int width, const char* fill, const char* back, bool fromTop = false)
{
    return { Kind::verticalMeter, x, 25, width, 500, -1, fill, back, nullptr, key, fromTop };
}

constexpr Element stagePeak (int key, int x) { return bar (key, x, 5, "MeterSPeakOn_png", "MeterSPeakOff_png"); }
constexpr Element reduction (int key, int x) { return bar (key, x, 5, "MeterSGROn_png", "MeterSGROff_png", true); }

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

constexpr std::array<Element, numElements> table { {
    toggle (50, 634, red, 0),                                   // 1 Power
    knob ("KnobExp_png", 39, 29, "Thresh", 3),
    knob ("KnobExp_png", 39, 164, "Ratio", 4),
    knob ("KnobExp_png", 39, 299, "Attack", 5),
    knob ("KnobExp_png", 39, 429, "Release", 6),
    toggle (50, 549, red, 7),                                   // 6 ExpByp
    stagePeak (0, 135),
    stagePeak (1, 145),
    reduction (2, 165),
    SLV_EQ_ROW (29, "HiSh", 8, 14, 22, 28, 36, 0),              // 10-14
    SLV_EQ_ROW (129, "High", 9, 15, 23, 29, 37, 0),
    SLV_EQ_ROW (229, "Mid", 10, 16, 24, 30, 38, 0),
    SLV_EQ_ROW (329, "Low", 11, 17, 25, 31, 39, 0),
    SLV_EQ_ROW (429, "LowSh", 12, 18, 26, 32, 40, 0),
    SLV_EQ_ROW (529, "Gain", 13, 19, 27, 33, 41, -10),          // 35-39
    toggle (324, 569, yellow, 42),                              // 40 GainInvr
    toggle (245, 629, red, 20),
    toggle (245, 649, yellow, 21),
    toggle (405, 629, red, 34),
    toggle (405, 649, yellow, 35),
    toggle (310, 629, red, 1),                                  // 45 L/R|M/S
    toggle (340, 629, yellow, 2),                               // 46 EQ Mode
    stagePeak (3, 475),
    stagePeak (4, 485),
    knob ("KnobComp_png", 529, 29, "Thresh", 43),               // 49
    knob ("KnobComp_png", 529, 129, "Ratio", 44),
    knob ("KnobComp_png", 529, 229, "Attack", 46),
    knob ("KnobComp_png", 529, 329, "Release", 47),
    knob ("KnobComp_png", 529, 429, "Gain", 45),
    toggle (540, 544, yellow, 48),                              // 54 CAG
    toggle (540, 564, red, 49),
    stagePeak (5, 625),
    stagePeak (6, 635),
    reduction (7, 655),
    knob ("KnobLim_png", 699, 29, "Gain", 50),                  // 59
    knob ("KnobLim_png", 699, 164, "Ceil", 51),
    knob ("KnobLim_png", 699, 299, "Release", 52),
    knob ("KnobLim_png", 699, 429, "MakeUp", 53),
    toggle (710, 544, red, 54),                                 // 63 LByp
    stagePeak (8, 795),
    stagePeak (9, 805),
    reduction (10, 825),
    { Kind::dropDown, 875, 560, 120, 15, 55 },                  // 67 MetSwi
    bar (11, 890, 10, "MeterMPeakOn_png", "MeterMPeakOff_png"),
    bar (12, 970, 10, "MeterMPeakOn_png", "MeterMPeakOff_png"),
    bar (13, 905, 20, "MeterLMainOn_png", "MeterLMainOff_png"),
    bar (14, 945, 20, "MeterLMainOn_png", "MeterLMainOff_png"),
    { Kind::horizontalMeter, 880, 605, 110, 15, -1, "MeterPointBal_png", "MeterPointOff_png", nullptr, 16, false, 1 },
    { Kind::meterScale, 925, 21, 20, 510, -1, "MeterScale_png" },
    { Kind::horizontalMeter, 880, 625, 110, 15, -1, "MeterPointCorr_png", "MeterPointOff_png", nullptr, 15, false, 3 },
    // Each value label shows the meter it stands under: at 940 the RMS right meter
    // (945 to 965), at 970 the peak right meter (970 to 980).
    label (875, 11),                                            // 75
    label (905, 13),
    label (940, 14),
    label (970, 12),                                            // 78
} };

#undef SLV_EQ_ROW
} // namespace

const std::array<Element, numElements>& elements()
{
    return table;
}

juce::String formatOutputLevel (double displayValue, const juce::Font& font, int availableWidth)
{
    // The display value is (level in dB + 48) / 48; at or below 0 the meter shows nothing.
    if (! (displayValue > 0.0) || ! std::isfinite (displayValue))
        return "--";

    const auto decibels = juce::jmin (0.0, 48.0 * displayValue - 48.0);
    juce::String text;

    for (int decimals = 1; decimals >= 0; --decimals)
    {
        // The framework writes every needed digit for 0 decimals, so whole decibels are rounded here.
        text = decimals > 0 ? juce::String (decibels, decimals) : juce::String (juce::roundToInt (decibels));

        if (text == "-0.0" || text == "-0")
            text = text.substring (1);

        if (LevelLabel::textWidth (font, text) <= (float) availableWidth)
            break;
    }

    return text;
}
} // namespace SLV::ProductLayout
