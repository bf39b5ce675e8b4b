#pragma once

#include <cstddef>

namespace garvo::test
{
// Counts the calls the calling thread makes, while a watch is active, to anything that can block
// on another thread: mutexes (lock and trylock), read-write locks, condition variables and
// semaphores. The counting replaces those functions for the whole test program.
class ScopedLockWatch
{
public:
    ScopedLockWatch();
    ~ScopedLockWatch();
    ScopedLockWatch(const ScopedLockWatch&) = delete;
    ScopedLockWatch& operator=(const ScopedLockWatch&) = delete;

    [[nodiscard]] std::size_t count() const;
};
} // namespace garvo::test
