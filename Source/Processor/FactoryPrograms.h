#pragma once

// The six factory programs: their names, and a normalised value (0..1) per parameter index
// and program. The first program holds exactly the parameters' defaults.

#include "ParameterTable.h"

#include <array>

namespace SLV::FactoryPrograms
{
constexpr int numPrograms = 6;

/** Program names in index order. */
extern const std::array<const char*, numPrograms> names;

/** One row per parameter index, one column per program. */
extern const std::array<std::array<float, numPrograms>, Parameters::numParameters> values;

/** Value of one parameter in one program. */
inline float value (int program, int parameterIndex) noexcept
{
    return values[(size_t) parameterIndex][(size_t) program];
}
} // namespace SLV::FactoryPrograms
