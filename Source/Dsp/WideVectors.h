#pragma once

#include <cassert>
#include <cstring>

namespace SLV
{
// The hot loops are written once and compiled twice on x86-64 with GCC or Clang outside Windows:
// for the baseline processor and for one with AVX2 and FMA, chosen when the owning object is
// prepared (Variants.h). (A plain run-time choice rather than the linker's resolver functions,
// which run before sanitizer run-times are ready.) Elsewhere the portable build serves.

#if defined(__GNUC__) || defined(__clang__)
  #define SLV_ALWAYS_INLINE inline __attribute__ ((always_inline))
  #define SLV_RESTRICT __restrict
  // A lambda is a function of its own: left as a call (an unoptimised build), its body would be
  // built for the baseline processor inside a wide variant, passing vectors by the wrong
  // convention and rounding without fused multiply-adds. Lambdas in hot loops say this.
  #define SLV_LAMBDA_INLINE __attribute__ ((always_inline))
  // Takes every call the compiler can see into the function, also those that a template of the
  // baseline target makes to a wide helper (which it could not take in itself).
  #define SLV_FLATTEN __attribute__ ((flatten))
#else
  #define SLV_ALWAYS_INLINE inline
  #define SLV_RESTRICT
  #define SLV_LAMBDA_INLINE
  #define SLV_FLATTEN
#endif

// A condition the code relies on: checked in debug builds, and in release builds left to the
// compiler to assume (where that saves a test in a hot loop).
#if ! defined(NDEBUG)
  #define SLV_ASSUME(condition) assert (condition)
#elif defined(__GNUC__) || defined(__clang__)
  #define SLV_ASSUME(condition) \
      do { if (! (condition)) __builtin_unreachable(); } while (false)
#else
  #define SLV_ASSUME(condition) do {} while (false)
#endif

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && ! defined(_WIN32)
  #define SLV_HAS_WIDE_VARIANT 1
  #define SLV_WIDE_TARGET __attribute__ ((target ("avx2,fma")))
#else
  #define SLV_HAS_WIDE_VARIANT 0
  #define SLV_WIDE_TARGET
#endif
#if defined(__GNUC__) || defined(__clang__)
  #define SLV_HAS_QUADS 1
  // The vectors only pass between functions that are always inlined, so the warning about their
  // calling convention without AVX does not apply.
  #pragma GCC diagnostic ignored "-Wpsabi"

/** Four doubles in one vector: one AVX register in the wide variant, two SSE2 registers in the
    baseline. */
typedef double Quad __attribute__ ((vector_size (32)));

/** Loads and stores go through memcpy, as the arrays need no particular alignment. They are
    always inlined: called as functions (an unoptimised build), they would pass the 32-byte
    vectors by the plain ABI to and from a caller compiled for the wide target. */
SLV_ALWAYS_INLINE Quad loadQuad (const double* p) noexcept
{
    Quad q;
    std::memcpy (&q, p, sizeof (q));
    return q;
}

SLV_ALWAYS_INLINE void storeQuad (double* p, Quad q) noexcept { std::memcpy (p, &q, sizeof (q)); }
#else
  #define SLV_HAS_QUADS 0
#endif
} // namespace SLV
