#pragma once

#include "WideVectors.h"

#include <atomic>
#include <type_traits>

namespace SLV
{
/** The two builds of the hot loops: one for any x86-64 (or other) processor, one for AVX2 with
    fused multiply-adds. They agree within rounding, not to the bit; within one variant a block
    split never changes a result. */
enum class Variant
{
    portable,
    wide
};

namespace VariantChoice
{
#if SLV_HAS_WIDE_VARIANT
inline bool processorHasWide() noexcept
{
    static const bool wide = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return wide;
}
#else
inline bool processorHasWide() noexcept { return false; }
#endif

/** Set only by tests, so that the portable variant runs under the same tests on a processor that
    would choose the wide one. */
inline std::atomic<bool> portableForced { false };

/** The variant that an object prepared now runs: the wide one wherever the processor has it.
    Objects ask once, when prepared, and keep the answer. Any thread. */
inline Variant chosen() noexcept
{
    return processorHasWide() && ! portableForced.load (std::memory_order_relaxed) ? Variant::wide : Variant::portable;
}

/** For tests: makes every later prepare choose the portable variant (true) or the usual one. */
inline void forcePortable (bool force) noexcept { portableForced.store (force, std::memory_order_relaxed); }
} // namespace VariantChoice

/** Builds both variants from bodies written once: portable and wide are ordinary functions with
    the body's arguments (a member's object first), portable from portableBody and wide from
    wideBody (the same body unless a body is parameterised by its variant), wide compiled for AVX2
    with FMA and with every call inside it that the compiler can see taken in, so that the helpers
    it inlines are built for that processor too. The bodies are always inlined. entry picks the
    function for a variant; call calls it. */
template <auto portableBody, auto wideBody = portableBody>
struct Variants;

template <typename R, typename... A, R (*portableBody) (A...) noexcept, R (*wideBody) (A...) noexcept>
struct Variants<portableBody, wideBody>
{
    using Entry = R (*) (A...) noexcept;

    static R portable (A... a) noexcept { return portableBody (a...); }
    SLV_WIDE_TARGET SLV_FLATTEN static R wide (A... a) noexcept { return wideBody (a...); }
    static Entry entry (Variant v) noexcept { return v == Variant::wide ? wide : portable; }

    // A branch that always goes the same way costs less than a call through a pointer.
    SLV_ALWAYS_INLINE static R call (Variant v, A... a) noexcept { return v == Variant::wide ? wide (a...) : portable (a...); }
};

template <typename R, typename C, typename... A, R (C::*portableBody) (A...) noexcept, R (C::*wideBody) (A...) noexcept>
struct Variants<portableBody, wideBody>
{
    using Entry = R (*) (C&, A...) noexcept;

    static R portable (C& self, A... a) noexcept { return (self.*portableBody) (a...); }
    SLV_WIDE_TARGET SLV_FLATTEN static R wide (C& self, A... a) noexcept { return (self.*wideBody) (a...); }
    static Entry entry (Variant v) noexcept { return v == Variant::wide ? wide : portable; }

    SLV_ALWAYS_INLINE static R call (Variant v, C& self, A... a) noexcept
    {
        return v == Variant::wide ? wide (self, a...) : portable (self, a...);
    }
};

/** a x b + c as variant v computes it: rounded once, as a fused multiply-add, in the wide
    variant; rounded after the product and again after the sum in the portable one. The library
    is built without the compiler's own fusing, so the fused operations are exactly the ones
    written, and a body rounds the same wherever it is inlined (the single-sample and the run
    code of one stage give the same bits). For doubles and for the two- and four-lane vectors
    of doubles. multiplySubtract is a x b - c and negativeMultiplyAdd c - a x b, rounded alike.

    The wide variant's doubles use the compiler's fused builtin, which it also vectorises. Its
    vectors use the instruction itself where GCC optimises: the AVX intrinsics may only be called
    from functions built for that processor, and the bodies that call these are built for both;
    the builtin lane by lane gives the same bits but measured 10 to 16 % more instructions, as
    the compiler then judged the loops around it too large to unroll. Unoptimised GCC and Clang
    check the instruction's operands in the function that holds it, so they take the lanes. */
namespace FusedOperations
{
/** a x b + c, a x b - c and c - a x b. */
enum class Form
{
    add,
    subtract,
    negativeAdd
};

template <Form f, typename T>
SLV_ALWAYS_INLINE T unfused (T a, T b, T c) noexcept
{
    if constexpr (f == Form::add)
        return a * b + c;
    else if constexpr (f == Form::subtract)
        return a * b - c;
    else
        return c - a * b;
}

#if SLV_HAS_WIDE_VARIANT
template <Form f, typename T>
SLV_ALWAYS_INLINE T fused (T a, T b, T c) noexcept
{
  #if defined(__GNUC__) && ! defined(__clang__) && defined(__OPTIMIZE__)
    if constexpr (! std::is_same_v<T, double>)
    {
        // One instruction; b may come from memory.
        if constexpr (f == Form::add)
            asm ("vfmadd231pd %2, %1, %0" : "+x"(c) : "x"(a), "xm"(b));
        else if constexpr (f == Form::subtract)
            asm ("vfmsub231pd %2, %1, %0" : "+x"(c) : "x"(a), "xm"(b));
        else
            asm ("vfnmadd231pd %2, %1, %0" : "+x"(c) : "x"(a), "xm"(b));
        return c;
    }
  #endif
    // Negating a factor or the addend is exact, so every form is one a x b + c.
    if constexpr (f == Form::negativeAdd)
        a = -a;
    if constexpr (f == Form::subtract)
        c = -c;
    if constexpr (std::is_same_v<T, double>)
        return __builtin_fma (a, b, c);
    else
    {
        for (int i = 0; i < (int) (sizeof (T) / sizeof (double)); ++i)
            c[i] = __builtin_fma (a[i], b[i], c[i]);
        return c;
    }
}
#endif

template <Variant v, Form f, typename T>
SLV_ALWAYS_INLINE T operation (T a, T b, T c) noexcept
{
#if SLV_HAS_WIDE_VARIANT
    if constexpr (v == Variant::wide)
        return fused<f> (a, b, c);
#endif
    return unfused<f> (a, b, c);
}
} // namespace FusedOperations

template <Variant v, typename T>
SLV_ALWAYS_INLINE T multiplyAdd (T a, T b, T c) noexcept
{
    return FusedOperations::operation<v, FusedOperations::Form::add> (a, b, c);
}

template <Variant v, typename T>
SLV_ALWAYS_INLINE T multiplySubtract (T a, T b, T c) noexcept
{
    return FusedOperations::operation<v, FusedOperations::Form::subtract> (a, b, c);
}

template <Variant v, typename T>
SLV_ALWAYS_INLINE T negativeMultiplyAdd (T a, T b, T c) noexcept
{
    return FusedOperations::operation<v, FusedOperations::Form::negativeAdd> (a, b, c);
}
} // namespace SLV
