/*
 * Routes every replaced form of operator new and delete through a few counting helpers on top of
 * malloc and posix_memalign. An allocation adds its usable size to a total shared by all threads
 * and one to a count private to its thread; a delete takes the size off again but leaves the count
 * alone. Callers learn what a piece of code did by reading a figure before and after it. The
 * allocator's own statistics are read separately and do not depend on these tallies.
 */
#include "HeapCounter.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace
{
// Atomic because a block may be freed on another thread than the one that allocated it. Relaxed
// order is enough for a plain sum, and constant initialisation makes it usable by allocations in
// static constructors.
std::atomic<int64_t> liveBytes { 0 };
thread_local int64_t allocationsOnThread = 0;

// malloc_usable_size is used on both sides, so every block is counted at the size that it
// really occupies and the live figure returns exactly to where it was after the matching delete.
void* countedAllocate (std::size_t size) noexcept
{
    // operator new must return a non-null pointer even for zero bytes, while malloc (0) may return
    // null.
    void* p = std::malloc (size == 0 ? 1 : size);
    if (p != nullptr)
    {
        liveBytes.fetch_add ((int64_t) malloc_usable_size (p), std::memory_order_relaxed);
        ++allocationsOnThread;
    }
    return p;
}

void* countedAllocateAligned (std::size_t size, std::align_val_t alignment) noexcept
{
    void* p = nullptr;
    auto align = (std::size_t) alignment;
    // posix_memalign accepts only multiples of the pointer size: an alignment of 4 becomes 8 on a
    // 64-bit system.
    if (align < sizeof (void*))
        align = sizeof (void*);
    if (posix_memalign (&p, align, size == 0 ? 1 : size) != 0)
        return nullptr;
    liveBytes.fetch_add ((int64_t) malloc_usable_size (p), std::memory_order_relaxed);
    ++allocationsOnThread;
    return p;
}

void countedFree (void* p) noexcept
{
    if (p == nullptr)
        return;
    // The size has to be read before the block is freed; afterwards the pointer may no longer be
    // queried.
    liveBytes.fetch_sub ((int64_t) malloc_usable_size (p), std::memory_order_relaxed);
    std::free (p);
}

// Turns a failed allocation into the exception that the plain forms promise; the nothrow forms
// call the counting helper directly and pass its null on.
void* allocateOrThrow (std::size_t size)
{
    if (void* p = countedAllocate (size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    if (void* p = countedAllocateAligned (size, alignment))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace SLV::Bench
{
int64_t heapBytesLive() noexcept { return liveBytes.load (std::memory_order_relaxed); }
int64_t heapAllocationsOnThisThread() noexcept { return allocationsOnThread; }

int64_t mallocBytesInUse() noexcept
{
    const auto info = mallinfo2();
    // Large blocks that the allocator maps separately are missing from uordblks, so hblkhd is
    // added.
    return (int64_t) (info.uordblks + info.hblkhd);
}
} // namespace SLV::Bench

// The forms belong together: a block from a new that was not replaced would be subtracted in
// countedFree without ever having been added.
void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return countedAllocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return countedAllocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return countedAllocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return countedAllocateAligned (size, a); }

void operator delete (void* p) noexcept { countedFree (p); }
void operator delete[] (void* p) noexcept { countedFree (p); }
// The size passed in is ignored, as the allocator's own figure is the one that was added.
void operator delete (void* p, std::size_t) noexcept { countedFree (p); }
void operator delete[] (void* p, std::size_t) noexcept { countedFree (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { countedFree (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { countedFree (p); }
// Memory from posix_memalign is released with free as well, so aligned blocks need no path of
// their own.
void operator delete (void* p, std::align_val_t) noexcept { countedFree (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { countedFree (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { countedFree (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { countedFree (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { countedFree (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { countedFree (p); }
