#pragma once

#include <cstdint>

namespace SLV::Testing
{
/** Counts the heap allocations made on the constructing thread while it lives. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();

    int64_t count() const noexcept;

private:
    int64_t start;
};
} // namespace SLV::Testing
