#pragma once

#if defined(__SSE2__) || defined(_M_X64) || defined(__x86_64__)
 #include <xmmintrin.h>
 #define SLV_FLUSH_DENORMALS_SSE 1
#endif

namespace SLV
{
/** Flushes subnormal numbers to zero (inputs and results) while it exists and restores the
    previous floating-point mode when it goes.

    Smoothed values gliding to 0, envelopes in silence and filter states would otherwise sink
    into subnormals, which cost many times the normal time per operation on common processors.
*/
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals() noexcept
    {
#if SLV_FLUSH_DENORMALS_SSE
        saved = _mm_getcsr();
        _mm_setcsr (saved | flushToZero | denormalsAreZero);
#elif defined(__aarch64__)
        unsigned long fpcr;
        __asm__ __volatile__ ("mrs %0, fpcr" : "=r"(fpcr));
        saved = fpcr;
        fpcr |= (1ul << 24);
        __asm__ __volatile__ ("msr fpcr, %0" : : "r"(fpcr));
#endif
    }

    ~ScopedFlushDenormals() noexcept
    {
#if SLV_FLUSH_DENORMALS_SSE
        _mm_setcsr (saved);
#elif defined(__aarch64__)
        __asm__ __volatile__ ("msr fpcr, %0" : : "r"(saved));
#endif
    }

    ScopedFlushDenormals (const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator= (const ScopedFlushDenormals&) = delete;

private:
#if SLV_FLUSH_DENORMALS_SSE
    static constexpr unsigned int flushToZero = 0x8000;
    static constexpr unsigned int denormalsAreZero = 0x0040;
    unsigned int saved = 0;
#elif defined(__aarch64__)
    unsigned long saved = 0;
#endif
};
} // namespace SLV
