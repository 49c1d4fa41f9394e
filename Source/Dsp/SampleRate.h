#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace SLV
{
/** True when two sample rates count as the same rate.

    The processor and the signal processor must agree on this: if only one of them saw a
    change, the signal processor would reset its settings to defaults without the processor
    pushing the user's settings back. Rates within one double epsilon (relative) are the same;
    non-finite rates compare exactly, so a rate that is not a number is never the same.
*/
inline bool isSameSampleRate (double a, double b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<double>::min()
        || difference <= std::numeric_limits<double>::epsilon() * std::max (std::abs (a), std::abs (b));
}

/** Lowest rate the processing is defined for: below it the limiter's look-ahead would be empty. */
constexpr double minimumSampleRate = 1000.0 / 3.0;
} // namespace SLV
