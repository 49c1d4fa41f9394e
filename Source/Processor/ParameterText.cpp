#include "ParameterText.h"

#include <cmath>
#include <cstdint>

namespace SLV
{
namespace
{
/** Digits of n (not negative), padded with zeros to minDigits, with a decimal point before the
    last `decimals` digits. */
juce::String fixedPoint (int64_t n, int minDigits, int decimals)
{
    auto digits = juce::String (n);

    if (digits.length() < minDigits)
        digits = juce::String::repeatedString ("0", minDigits - digits.length()) + digits;

    return digits.substring (0, digits.length() - decimals) + "." + digits.substring (digits.length() - decimals);
}

/** The time texts: at least four digits, three decimals, the first five characters kept. */
juce::String timeText (double thousandths)
{
    const auto n = (int64_t) std::round (thousandths);
    return fixedPoint (n < 0 ? 0 : n, 4, 3).substring (0, 5);
}

/** The leading number of a text; a text that reads as not a number counts as no number. */
float leadingNumber (const juce::String& text)
{
    const auto t = text.getFloatValue();
    return std::isnan (t) ? 0.0f : t;
}

/** A value to show: not a number shows as 0, since converting it to the integer digits is
    undefined. Hosts may hand any float to a text function. */
float shownValue (float value) noexcept
{
    return std::isnan (value) ? 0.0f : value;
}
} // namespace

juce::String LinearValueToText::operator() (float value, int) const
{
    value = shownValue (value);
    const auto x = (float) ((double) minValue + (double) value * ((double) maxValue - (double) minValue));
    const auto n = (int32_t) std::round ((double) x * 100.0);

    auto text = fixedPoint (n < 0 ? -(int64_t) n : (int64_t) n, 3, 2);

    if (n < 0)
        text = "-" + text;

    if (text.length() >= 5)
        text = text.substring (0, 5);

    return text + unit;
}

float LinearTextToValue::operator() (const juce::String& text) const
{
    const auto t = leadingNumber (text);
    return (float) (((double) t - (double) minValue) / ((double) maxValue - (double) minValue));
}

juce::String attackTimeToText (float value, int)
{
    const float milliseconds = std::pow (10.0f, shownValue (value) * 3.0f - 1.0f);
    return timeText ((double) milliseconds * 1000.0);
}

juce::String releaseTimeToText (float value, int)
{
    const float t = std::pow (10.0f, 2.0f * shownValue (value));
    const float seconds = t * 0.02f + 1.1920929e-7f;
    return timeText ((double) seconds * 1000.0);
}

float attackTimeFromText (const juce::String& text)
{
    auto t = leadingNumber (text);

    if (! (t >= 0.1f))
        t = 0.1f;
    else if (t > 100.0f)
        t = 100.0f;

    return (std::log10 (t) + 1.0f) / 3.0f;
}

float releaseTimeFromText (const juce::String& text)
{
    const auto t = leadingNumber (text);
    float q;

    if (! (t >= 0.02f))
        q = 1.0f;
    else if (t > 2.0f)
        q = 100.0f;
    else
        q = t / 0.02f;

    return std::log10 (q) * 0.5f;
}
} // namespace SLV
