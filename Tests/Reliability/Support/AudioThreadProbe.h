#pragma once

// Counts, per thread, what the audio thread must never do: take memory from the heap, give
// it back, or enter a lock that waits. Linked only into the real-time safety tests, which
// replace the global allocation functions and the blocking lock calls with counting ones.

namespace SLV::Reliability
{
struct ThreadActivity
{
    long allocations = 0;   ///< operator new / malloc / calloc / realloc / aligned allocation
    long deallocations = 0; ///< operator delete / free
    long waitingLocks = 0;  ///< pthread_mutex_lock, pthread_mutex_timedlock, rwlock rd/wr lock

    ThreadActivity operator- (const ThreadActivity& other) const noexcept
    {
        return { allocations - other.allocations, deallocations - other.deallocations,
                 waitingLocks - other.waitingLocks };
    }
};

/** The calling thread's totals since it started. */
ThreadActivity currentThreadActivity() noexcept;

/** True when the counters really see the heap (false would make every check vacuous). */
bool isHeapCountingActive() noexcept;

/** What the calling thread did between construction and finish(). */
class ScopedActivity
{
public:
    ScopedActivity() noexcept : start (currentThreadActivity()) {}
    ThreadActivity finish() const noexcept { return currentThreadActivity() - start; }

private:
    ThreadActivity start;
};
} // namespace SLV::Reliability
