// The definitions behind support/AllocationCounter.h. Each test suite builds only the files of
// its own folder, so a suite that counts allocations compiles this file by including it from
// there, exactly once per program.
#include "support/AllocationCounter.h"

#include <cstdlib>

// How allocations are seen depends on the build. A sanitizer owns malloc and its relatives
// itself, so a program built with one cannot replace them (its replacement would bypass the
// sanitizer's allocator and the sanitizer would reject or miss the memory); instead the
// sanitizer reports every allocation and free to hooks installed through its own interface.
// Without a sanitizer nothing reports allocations, so malloc and its relatives are replaced and
// forward to glibc's allocator. Either way operator new is counted through the allocation that
// backs it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GARVO_COUNT_THROUGH_SANITIZER_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GARVO_COUNT_THROUGH_SANITIZER_HOOKS 1
#endif
#endif

namespace
{
thread_local bool counting = false;
thread_local std::size_t allocationCount = 0;
thread_local std::size_t freeCount = 0;

void noteAllocation() noexcept
{
    if (counting)
        ++allocationCount;
}

void noteFree(const volatile void* pointer) noexcept
{
    if (counting && pointer != nullptr)
        ++freeCount;
}
} // namespace

#ifdef GARVO_COUNT_THROUGH_SANITIZER_HOOKS
// The sanitizers' allocator interface (the header is not installed with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                         void (*freeHook)(const volatile void*));

namespace
{
void onSanitizerMalloc(const volatile void*, std::size_t) noexcept
{
    noteAllocation();
}

// Installed before main, so no counter can start before the hooks are in place. ThreadSanitizer's
// hooks miss memory taken straight from posix_memalign or aligned_alloc (though not its free);
// AddressSanitizer's see everything.
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(onSanitizerMalloc, noteFree);
} // namespace
#else
// glibc's own allocator entry points, which the replacements below forward to.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void* __libc_memalign(std::size_t, std::size_t);
extern "C" void __libc_free(void*);

// Everything, including operator new and JUCE's HeapBlock, ends up in these.
extern "C" void* malloc(std::size_t size)
{
    noteAllocation();
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* pointer, std::size_t size)
{
    noteAllocation();
    return __libc_realloc(pointer, size);
}

extern "C" void free(void* pointer)
{
    noteFree(pointer);
    __libc_free(pointer);
}

extern "C" int posix_memalign(void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    *result = __libc_memalign(alignment, size);
    return *result != nullptr ? 0 : 12;
}

extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}
#endif

namespace garvo::test
{
ScopedAllocationCounter::ScopedAllocationCounter() noexcept
{
    allocationCount = 0;
    freeCount = 0;
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    counting = false;
}

std::size_t ScopedAllocationCounter::allocations() const noexcept
{
    return allocationCount;
}

std::size_t ScopedAllocationCounter::frees() const noexcept
{
    return freeCount;
}
} // namespace garvo::test
