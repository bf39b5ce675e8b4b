#pragma once

#include <cstddef>

namespace garvo::test
{
// Counts the heap allocations and frees the calling thread makes while a counter lives, so a test
// can show that an audio-thread call neither allocates nor frees memory. Every kind of allocation
// is seen: malloc and its relatives as well as every form of operator new, whose storage comes
// from them. Other threads' allocations are never counted.
//
// A suite that uses it compiles support/AllocationCounter.cpp once (see the include in its own
// folder): the counting takes over process-wide allocator entry points.
class ScopedAllocationCounter
{
public:
    // Starts counting from zero on the calling thread. The thread whose allocations are watched.
    ScopedAllocationCounter() noexcept;
    // Stops counting. The thread that created the counter.
    ~ScopedAllocationCounter();
    ScopedAllocationCounter(const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator=(const ScopedAllocationCounter&) = delete;

    // Allocations and frees (of non-null pointers) so far. The thread that created the counter.
    [[nodiscard]] std::size_t allocations() const noexcept;
    [[nodiscard]] std::size_t frees() const noexcept;
};
} // namespace garvo::test
