#pragma once

// The one definition of Vintaro's parameters: index, ID, kind, display range, default,
// meta flag and host position. The processor creates its parameters from it, the signal
// processor takes its defaults from it, and the programs and tests read it.

#include <array>
#include <cstddef>

namespace SLV::Parameters
{
/** How a parameter's value is stored and shown. */
enum class Kind
{
    Switch,      ///< choice of "Off" and "On"; value 0 or 1
    Choice,      ///< choice of its own list; value is the position
    Linear,      ///< 0..1, shown as minimum + value x (maximum - minimum) with two decimals
    AttackTime,  ///< 0..1, shown as milliseconds 10^(3v - 1)
    ReleaseTime  ///< 0..1, shown as seconds 0.02 x 10^(2v)
};

/** One indexed parameter. */
struct Info
{
    int index;
    const char* id;
    Kind kind;
    double minValue;        ///< display range: a linear parameter's ends, a time's shortest
    double maxValue;        ///< and longest (milliseconds for attacks, seconds for releases)
    const char* unit;       ///< appended to a linear parameter's text
    float defaultValue;     ///< normalised default; the choice position for switches and choices
    bool isMeta;
    int hostPosition;       ///< 1..59, the place in the host's parameter list
    std::array<const char*, 3> choices; ///< for switches and choices; unused entries are null
};

constexpr int numParameters = 56;
constexpr int capacity = 64;

namespace detail
{
constexpr std::array<const char*, 3> offOn { "Off", "On", nullptr };
constexpr std::array<const char*, 3> none { nullptr, nullptr, nullptr };
} // namespace detail

/** The 56 indexed parameters, in index order. */
constexpr std::array<Info, numParameters> table { {
    { 0, "Power", Kind::Switch, 0, 1, "", 1, false, 1, detail::offOn },
    { 1, "L/R|M/S", Kind::Choice, 0, 1, "", 0, true, 36, { "L/R", "M/S", nullptr } },
    { 2, "EQ Mode", Kind::Choice, 0, 1, "", 1, true, 37, { "IIR", "FIR", nullptr } },
    { 3, "Thresh", Kind::Linear, -60, 0, "", 0, false, 2, detail::none },
    { 4, "Ratio", Kind::Linear, 1, 10, ":1", 0, false, 3, detail::none },
    { 5, "Attack", Kind::AttackTime, 0.1, 100, "", 0, false, 4, detail::none },
    { 6, "Release", Kind::ReleaseTime, 0.02, 2, "", 0.5f, false, 5, detail::none },
    { 7, "ExpByp", Kind::Switch, 0, 1, "", 0, false, 6, detail::offOn },
    { 8, "MHiShlf", Kind::Linear, -15, 15, "", 0.5f, true, 7, detail::none },
    { 9, "MHiBand", Kind::Linear, -15, 15, "", 0.5f, true, 9, detail::none },
    { 10, "MMidBand", Kind::Linear, -15, 15, "", 0.5f, true, 11, detail::none },
    { 11, "MLoBand", Kind::Linear, -15, 15, "", 0.5f, true, 13, detail::none },
    { 12, "MLowShlf", Kind::Linear, -15, 15, "", 0.5f, true, 15, detail::none },
    { 13, "MGain", Kind::Linear, -30, 30, "", 0.5f, true, 17, detail::none },
    { 14, "MHiShByp", Kind::Switch, 0, 1, "", 0, true, 8, detail::offOn },
    { 15, "MHiBdByp", Kind::Switch, 0, 1, "", 0, true, 10, detail::offOn },
    { 16, "MMdBdByp", Kind::Switch, 0, 1, "", 0, true, 12, detail::offOn },
    { 17, "MLwBdByp", Kind::Switch, 0, 1, "", 0, true, 14, detail::offOn },
    { 18, "MLwShByp", Kind::Switch, 0, 1, "", 0, true, 16, detail::offOn },
    { 19, "MGainByp", Kind::Switch, 0, 1, "", 0, true, 18, detail::offOn },
    { 20, "MidByp", Kind::Switch, 0, 1, "", 0, false, 20, detail::offOn },
    { 21, "MidSolo", Kind::Switch, 0, 1, "", 0, false, 21, detail::offOn },
    { 22, "SHiShlf", Kind::Linear, -15, 15, "", 0.5f, true, 22, detail::none },
    { 23, "SHiBand", Kind::Linear, -15, 15, "", 0.5f, true, 24, detail::none },
    { 24, "SMidBand", Kind::Linear, -15, 15, "", 0.5f, true, 26, detail::none },
    { 25, "SLoBand", Kind::Linear, -15, 15, "", 0.5f, true, 28, detail::none },
    { 26, "SLowShlf", Kind::Linear, -15, 15, "", 0.5f, true, 30, detail::none },
    { 27, "SGain", Kind::Linear, -30, 30, "", 0.5f, true, 32, detail::none },
    { 28, "SHiShByp", Kind::Switch, 0, 1, "", 0, true, 23, detail::offOn },
    { 29, "SHiBdByp", Kind::Switch, 0, 1, "", 0, true, 25, detail::offOn },
    { 30, "SMdBdByp", Kind::Switch, 0, 1, "", 0, true, 27, detail::offOn },
    { 31, "SLwBdByp", Kind::Switch, 0, 1, "", 0, true, 29, detail::offOn },
    { 32, "SLwShByp", Kind::Switch, 0, 1, "", 0, true, 31, detail::offOn },
    { 33, "SGainByp", Kind::Switch, 0, 1, "", 0, true, 33, detail::offOn },
    { 34, "SideByp", Kind::Switch, 0, 1, "", 0, true, 34, detail::offOn },
    { 35, "SideSolo", Kind::Switch, 0, 1, "", 0, true, 35, detail::offOn },
    { 36, "HgSlfLnk", Kind::Switch, 0, 1, "", 1, false, 38, detail::offOn },
    { 37, "HgBndLnk", Kind::Switch, 0, 1, "", 1, false, 39, detail::offOn },
    { 38, "MdBndLnk", Kind::Switch, 0, 1, "", 1, false, 40, detail::offOn },
    { 39, "LwBndLnk", Kind::Switch, 0, 1, "", 1, false, 41, detail::offOn },
    { 40, "LwSlfLnk", Kind::Switch, 0, 1, "", 1, false, 42, detail::offOn },
    { 41, "GainLnk", Kind::Switch, 0, 1, "", 1, false, 43, detail::offOn },
    { 42, "GainInvr", Kind::Switch, 0, 1, "", 0, false, 19, detail::offOn },
    { 43, "CompThr", Kind::Linear, -48, 0, "", 1, false, 44, detail::none },
    { 44, "CompRtio", Kind::Linear, 1, 10, ":1", 0, false, 45, detail::none },
    { 45, "CompGain", Kind::Linear, 0, 48, "", 0, false, 46, detail::none },
    { 46, "CompAtt", Kind::AttackTime, 0.1, 100, "", 0, false, 47, detail::none },
    { 47, "CompRel", Kind::ReleaseTime, 0.02, 2, "", 0.5f, false, 48, detail::none },
    { 48, "CAG", Kind::Switch, 0, 1, "", 0, false, 49, detail::offOn },
    { 49, "CByp", Kind::Switch, 0, 1, "", 0, false, 50, detail::offOn },
    { 50, "LGain", Kind::Linear, 0, 48, "", 0, false, 51, detail::none },
    { 51, "LCeil", Kind::Linear, -30, 0, "", 1, false, 52, detail::none },
    { 52, "LRel", Kind::ReleaseTime, 0.02, 2, "", 0.5f, false, 53, detail::none },
    { 53, "MakeUp", Kind::Linear, 0, 30, "", 0, false, 54, detail::none },
    { 54, "LByp", Kind::Switch, 0, 1, "", 0, false, 55, detail::offOn },
    { 55, "MetSwi", Kind::Choice, 0, 1, "", 0, false, 56, { "K-20", "K-14", "K-12" } },
} };

/** Parameter indices by name, for code that refers to one parameter. */
enum Index : int
{
    power = 0, pathMode, eqMode, expThreshold, expRatio, expAttack, expRelease, expBypass,
    mHiShelf, mHiBand, mMidBand, mLoBand, mLowShelf, mGain,
    mHiShelfBypass, mHiBandBypass, mMidBandBypass, mLoBandBypass, mLowShelfBypass, mGainBypass,
    midBypass, midSolo,
    sHiShelf, sHiBand, sMidBand, sLoBand, sLowShelf, sGain,
    sHiShelfBypass, sHiBandBypass, sMidBandBypass, sLoBandBypass, sLowShelfBypass, sGainBypass,
    sideBypass, sideSolo,
    hiShelfLink, hiBandLink, midBandLink, loBandLink, lowShelfLink, gainLink, gainInvert,
    compThreshold, compRatio, compGain, compAttack, compRelease, compAutoGain, compBypass,
    limGain, limCeiling, limRelease, makeUp, limBypass, meterScale
};

/** Number of choices of a switch or choice parameter; 0 for float parameters. */
constexpr int numChoices (const Info& info) noexcept
{
    int n = 0;
    for (auto* c : info.choices)
        if (c != nullptr)
            ++n;
    return n;
}

/** The value the processor pushes for a parameter at its default: its own-range default. */
constexpr float defaultRawValue (int index) noexcept
{
    return index >= 0 && index < numParameters ? table[(size_t) index].defaultValue : 0.0f;
}

/** A linear parameter's display value (decibels or a ratio) for its 0..1 value:
    minimum + value x (maximum - minimum), in double. */
constexpr double displayValue (int index, float value) noexcept
{
    const auto& info = table[(size_t) index];
    return info.minValue + (double) value * (info.maxValue - info.minValue);
}

/** The whole decades a time parameter spans: its longest time is its shortest x 10^n, and
    its time is the shortest x 10^(n v). */
constexpr int timeDecades (int index) noexcept
{
    const auto& info = table[(size_t) index];
    int n = 0;
    for (double ratio = info.maxValue / info.minValue; ratio > 3.0; ratio /= 10.0)
        ++n;
    return n;
}

/** One output parameter that drives a host gain-reduction meter. */
struct OutputInfo
{
    int index;
    const char* id;
    bool isExpanderKind; ///< expander/gate meter category; otherwise compressor/limiter
    int hostPosition;
};

constexpr int numOutputParameters = 3;

constexpr std::array<OutputInfo, numOutputParameters> outputTable { {
    { 0, "GR Expander", true, 57 },
    { 1, "GR Compressor", false, 58 },
    { 2, "GR Limiter", false, 59 },
} };
} // namespace SLV::Parameters
