#pragma once

// Heap accounting for the processor benchmarks. This binary replaces the global operator new
// and delete so that it can say how much memory an instance keeps and whether the audio
// thread allocates; the figures cover everything that goes through operator new.

#include <cstdint>

namespace SLV::Bench
{
/** Bytes currently held through operator new, over all threads (usable sizes). */
int64_t heapBytesLive() noexcept;

/** Number of operator new calls made by the calling thread so far. */
int64_t heapAllocationsOnThisThread() noexcept;

/** Bytes the C allocator reports as in use (everything, malloc included), over all arenas. */
int64_t mallocBytesInUse() noexcept;
} // namespace SLV::Bench
