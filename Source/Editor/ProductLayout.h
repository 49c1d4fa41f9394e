#pragma once

#include <JuceHeader.h>

#include <array>

namespace SLV
{
/** The product panel as data: every element the product editor adds, in the order in which it
    creates them (and so their painting order). Coordinates are the editor's own pixels. */
namespace ProductLayout
{
    enum class Kind
    {
        toggle,            ///< a 12 x 12 two-frame switch
        knob,              ///< a 72 x 91 film-strip knob with its value box
        verticalMeter,
        horizontalMeter,
        dropDown,          ///< the meter-scale choice
        meterScale,        ///< the K-scale picture between the RMS meters
        valueLabel         ///< the level text under an output meter
    };

    struct Element
    {
        Kind kind;
        int x, y, width, height;
        int parameterIndex = -1;              ///< controls: the parameter they are attached to
        const char* image = nullptr;          ///< film strip, switch strip, meter fill or indicator
        const char* backgroundImage = nullptr;///< meters: the unlit picture
        const char* caption = nullptr;        ///< knobs
        int meterKey = -1;                    ///< meters, and the meter a value label shows
        bool fillFromTop = false;             ///< gain-reduction meters
        int indicatorFrames = 1;              ///< horizontal meters

        juce::Rectangle<int> getBounds() const noexcept { return { x, y, width, height }; }
    };

    constexpr int numElements = 78;

    /** The 78 elements in creation order. */
    const std::array<Element, numElements>& elements();

    /** Text of an output level label for a meter display value (0 at -48 dB, 1 at 0 dB): the
        level in dB with as many decimals (one or none) as fit the width in the font as a
        LevelLabel lays it out, and "--" at or below the bottom of the meter's range. */
    juce::String formatOutputLevel (double displayValue, const juce::Font& font, int availableWidth);
} // namespace ProductLayout
} // namespace SLV
