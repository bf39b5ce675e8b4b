/*
 * Checks that ScopedAllocationCounter sees each way of getting heap memory and of giving it back,
 * and that it counts only on its own thread and only from its own construction. Each Kind pairs an
 * allocating function with a releasing one, and the two share the global escaped pointer, so a
 * release must follow its own allocate. The first test runs each half under its own counter, so
 * one counter sees just the allocation and the other just the release. The second test uses an
 * atomic stage to make another thread allocate while a counter is live.
 */
#include "support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <thread>

namespace garvo::test
{
namespace
{
// Where each allocation goes, so the compiler cannot drop an allocation it can see is unused.
void* volatile escaped = nullptr;

// An alignment of 64 exceeds the usual default new alignment, so new goes through the aligned
// operator new overload, a separate path the counter must also catch.
struct alignas(64) OverAligned
{
    char bytes[64];
};

struct Kind
{
    const char* name;
    // Neither function takes arguments; the pointer passes through escaped, so each release frees
    // what the allocate just before it stored.
    void (*allocate)();
    void (*release)();
};

const Kind kKinds[] = {
    {"malloc", [] { escaped = std::malloc(24); }, [] { std::free(escaped); }},
    {"calloc", [] { escaped = std::calloc(3, 8); }, [] { std::free(escaped); }},
    {"realloc of nothing", [] { escaped = std::realloc(nullptr, 24); }, [] { std::free(escaped); }},
    {"new", [] { escaped = new int(7); }, [] { delete static_cast<int*>(escaped); }},
    {"new[]", [] { escaped = new int[5]; }, [] { delete[] static_cast<int*>(escaped); }},
    {"over-aligned new", [] { escaped = new OverAligned; }, [] { delete static_cast<OverAligned*>(escaped); }},
    {"nothrow new", [] { escaped = new (std::nothrow) int(7); }, [] { delete static_cast<int*>(escaped); }},
#ifndef __SANITIZE_THREAD__ // ThreadSanitizer reports these allocations to no hook
    {"aligned_alloc", [] { escaped = std::aligned_alloc(64, 128); }, [] { std::free(escaped); }},
    {"posix_memalign",
     []
     {
         void* memory = nullptr;
         // posix_memalign reports failure by its return value, not by a null pointer; on failure
         // escaped becomes null, and the later free of null does nothing.
         escaped = posix_memalign(&memory, 64, 128) == 0 ? memory : nullptr;
     },
     [] { std::free(escaped); }},
#endif
};

TEST(AllocationCounter, SeesEveryKindOfAllocationAndItsRelease)
{
    for (const auto& kind : kKinds)
    {
        // Index 0 holds the counts seen while allocating, index 1 those seen while releasing; each
        // counter is read before it leaves its scope.
        std::size_t allocated[2]{};
        std::size_t freed[2]{};
        {
            const ScopedAllocationCounter counter;
            kind.allocate();
            allocated[0] = counter.allocations();
            freed[0] = counter.frees();
        }
        {
            // A fresh counter starts at zero, so this one sees only the release, which is expected
            // to be exactly one free and no allocation.
            const ScopedAllocationCounter counter;
            kind.release();
            allocated[1] = counter.allocations();
            freed[1] = counter.frees();
        }
        EXPECT_EQ(allocated[0], 1u) << kind.name;
        EXPECT_EQ(freed[0], 0u) << kind.name;
        EXPECT_EQ(allocated[1], 0u) << kind.name;
        EXPECT_EQ(freed[1], 1u) << kind.name;
    }
}

TEST(AllocationCounter, CountsNothingOutsideItsScopeNorOnOtherThreads)
{
    // 0 means the other thread waits, 1 means the counter is live and the other thread may
    // allocate, and 2 means it has already freed.
    std::atomic<int> stage{0};
    std::thread other(
        [&stage]
        {
            while (stage.load() != 1)
                std::this_thread::yield();
            std::free(std::malloc(32));
            stage.store(2);
        });
    // The values start at 1, so a passing zero can only come from reading the counter.
    std::size_t allocated = 1;
    std::size_t freed = 1;
    {
        const ScopedAllocationCounter counter;
        stage.store(1);
        while (stage.load() != 2)
            std::this_thread::yield();
        // These are read only after stage 2, when the other thread's malloc and free are done, so
        // any counting across threads would show here.
        allocated = counter.allocations();
        freed = counter.frees();
    }
    other.join();
    EXPECT_EQ(allocated, 0u);
    EXPECT_EQ(freed, 0u);

    // A later counter starts from zero, whatever happened since the last one.
    std::free(std::malloc(32));
    const ScopedAllocationCounter counter;
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
}
} // namespace
} // namespace garvo::test
