#pragma once

#include <JuceHeader.h>

#include <array>

namespace SLV
{
/** One factory program: a name and a normalised value (0..1) per parameter index. */
struct Program
{
    static constexpr int capacity = 64;

    int index = 0;                       ///< the program's own slot in the processor's table
    juce::String name;                   ///< shown to the host and in the preset box
    std::array<float, capacity> values {}; ///< normalised value per parameter index
    int numValues = 0;                   ///< number of valid entries of values
};
} // namespace SLV
