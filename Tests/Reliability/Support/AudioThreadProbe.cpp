#include "AudioThreadProbe.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <dlfcn.h>
#include <pthread.h>

// Plain thread-local counters: no constructor, so touching them never allocates and works
// from inside the allocator itself.
namespace
{
thread_local long allocations = 0;
thread_local long deallocations = 0;
thread_local long waitingLocks = 0;
bool heapCountingActive = false;
} // namespace

#if defined(__SANITIZE_ADDRESS__)
 #define VINTARO_PROBE_ASAN 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define VINTARO_PROBE_ASAN 1
 #endif
#endif

//==============================================================================
// The heap. Under AddressSanitizer its allocator owns malloc, so the counters hang on its
// allocation hooks; otherwise malloc and friends are replaced here and forward to the C
// library's own allocator.
#if VINTARO_PROBE_ASAN
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                         void (*) (const volatile void*));
namespace
{
void onMalloc (const volatile void*, std::size_t) { ++allocations; }
void onFree (const volatile void*) { ++deallocations; }

struct HookInstaller
{
    HookInstaller() { heapCountingActive = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree) != 0; }
} hookInstaller;
} // namespace

namespace
{
void* allocate (std::size_t size) noexcept { return std::malloc (size == 0 ? 1 : size); }
void release (void* p) noexcept { std::free (p); }
void* allocateAligned (std::size_t size, std::size_t alignment) noexcept
{
    void* p = nullptr;
    return posix_memalign (&p, alignment < sizeof (void*) ? sizeof (void*) : alignment, size == 0 ? 1 : size) == 0 ? p : nullptr;
}
} // namespace
#else
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size)
{
    ++allocations;
    return __libc_malloc (size);
}

void* calloc (std::size_t n, std::size_t size)
{
    ++allocations;
    return __libc_calloc (n, size);
}

void* realloc (void* p, std::size_t size)
{
    ++allocations;
    return __libc_realloc (p, size);
}

void free (void* p)
{
    if (p != nullptr)
        ++deallocations;
    __libc_free (p);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    ++allocations;
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : 12; // ENOMEM
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    ++allocations;
    return __libc_memalign (alignment, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    ++allocations;
    return __libc_memalign (alignment, size);
}
}

namespace
{
struct CountingOn
{
    CountingOn() { heapCountingActive = true; }
} countingOn;

// operator new counts once by itself; it goes to the C library directly so that one
// allocation is not counted twice.
void* allocate (std::size_t size) noexcept
{
    ++allocations;
    return __libc_malloc (size == 0 ? 1 : size);
}
void release (void* p) noexcept
{
    if (p != nullptr)
        ++deallocations;
    __libc_free (p);
}
void* allocateAligned (std::size_t size, std::size_t alignment) noexcept
{
    ++allocations;
    return __libc_memalign (alignment < sizeof (void*) ? sizeof (void*) : alignment, size == 0 ? 1 : size);
}
} // namespace
#endif

//==============================================================================
// The replaced global operator new and delete, every form.
void* operator new (std::size_t size)
{
    if (auto* p = allocate (size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a)
{
    if (auto* p = allocateAligned (size, (std::size_t) a))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size, std::align_val_t a) { return operator new (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocateAligned (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocateAligned (size, (std::size_t) a); }

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

//==============================================================================
// Blocking lock calls. std::mutex, the framework's CriticalSection and most else end here;
// try-lock calls are not counted, since they never wait.
// The next definition of each call (the C library's, or a sanitizer's interceptor in front of
// it), found on first use. Plain atomics, not function-local statics: a static's guard could
// itself take a lock.
namespace
{
template <typename Function>
Function nextDefinition (std::atomic<Function>& cache, const char* name) noexcept
{
    auto f = cache.load (std::memory_order_acquire);
    if (f == nullptr)
    {
        f = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
        cache.store (f, std::memory_order_release);
    }
    return f;
}

using MutexLock = int (*) (pthread_mutex_t*);
using RwLock = int (*) (pthread_rwlock_t*);
std::atomic<MutexLock> nextMutexLock { nullptr };
std::atomic<RwLock> nextReadLock { nullptr }, nextWriteLock { nullptr };
} // namespace

extern "C"
{
int pthread_mutex_lock (pthread_mutex_t* m)
{
    ++waitingLocks;
    return nextDefinition (nextMutexLock, "pthread_mutex_lock") (m);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    ++waitingLocks;
    return nextDefinition (nextReadLock, "pthread_rwlock_rdlock") (l);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    ++waitingLocks;
    return nextDefinition (nextWriteLock, "pthread_rwlock_wrlock") (l);
}
}

namespace SLV::Reliability
{
ThreadActivity currentThreadActivity() noexcept { return { allocations, deallocations, waitingLocks }; }
bool isHeapCountingActive() noexcept { return heapCountingActive; }
} // namespace SLV::Reliability
