// Replaces the global allocation functions of the processor test program so that tests can
// count what a call allocates on its own thread.

#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Both counters are per thread, so allocations made on other threads while a test runs stay out of
// the count.
thread_local int64_t allocations = 0;
// A depth rather than a flag, so nested scopes keep counting until the outermost one ends.
thread_local int counting = 0;

void* allocate (std::size_t size)
{
    if (counting > 0)
        ++allocations;

    // malloc (0) may return null, which would look like exhausted memory here, so a request for
    // nothing asks for one byte.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The function is noexcept, so an escaping bad_alloc would end the program; null reports the
    // failure instead.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace SLV::Testing
{
// The running total is never reset, so each scope remembers where it began and count() returns the
// difference.
ScopedAllocationCounter::ScopedAllocationCounter() noexcept : start (allocations) { ++counting; }
ScopedAllocationCounter::~ScopedAllocationCounter() { --counting; }
int64_t ScopedAllocationCounter::count() const noexcept { return allocations - start; }
} // namespace SLV::Testing
