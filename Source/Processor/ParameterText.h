#pragma once

// Text functions of the float parameters. Every function holds only copies of its constants,
// so hosts and editors may call them on any thread at the same time. A value that is not a
// number shows the text of the value 0; a text whose number reads as not a number reads as 0.

#include <JuceHeader.h>

namespace SLV
{
/** Shows a 0..1 value as minimum + value x (maximum - minimum) with two decimals, cut to five
    characters, followed directly by the unit. The maximum length asked for is ignored. */
struct LinearValueToText
{
    float minValue;
    float maxValue;
    juce::String unit;

    juce::String operator() (float value, int maximumLength) const;
};

/** Reads the leading number of a text in the display range back to 0..1; not clamped, the
    parameter's range confines the result. */
struct LinearTextToValue
{
    float minValue;
    float maxValue;

    float operator() (const juce::String& text) const;
};

/** Attack time 10^(3v - 1) ms (0.1 to 100 ms), five characters, digits beyond cut. */
juce::String attackTimeToText (float value, int maximumLength);

/** Release time 0.02 x 10^(2v) s (0.020 to 2.000 s), five characters. */
juce::String releaseTimeToText (float value, int maximumLength);

/** Milliseconds to 0..1; outside 0.1..100 ms (or no number) gives the nearer end. */
float attackTimeFromText (const juce::String& text);

/** Seconds to 0..1; outside 0.02..2 s (or no number) gives the nearer end. */
float releaseTimeFromText (const juce::String& text);
} // namespace SLV
