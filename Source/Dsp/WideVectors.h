#pragma once

namespace SLV
{
// The equaliser's hot loops are written once and compiled twice on x86-64 with GCC or Clang
// outside Windows: for the baseline processor and for one with AVX2 and FMA, chosen when the
// owning object is prepared. (A plain run-time choice rather than the linker's resolver
// functions, which run before sanitizer run-times are ready.) Elsewhere the baseline serves.

#if defined(__GNUC__) || defined(__clang__)
  #define SLV_ALWAYS_INLINE inline __attribute__ ((always_inline))
  #define SLV_RESTRICT __restrict
#else
  #define SLV_ALWAYS_INLINE inline
  #define SLV_RESTRICT
#endif

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && ! defined(_WIN32)
  #define SLV_HAS_WIDE_VARIANT 1
  #define SLV_WIDE_TARGET __attribute__ ((target ("avx2,fma")))

/** True when this processor runs the AVX2 and FMA variants. Any thread. */
inline bool hasWideVectors() noexcept
{
    static const bool wide = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return wide;
}
#else
  #define SLV_HAS_WIDE_VARIANT 0
  #define SLV_WIDE_TARGET

inline bool hasWideVectors() noexcept { return false; }
#endif
} // namespace SLV
