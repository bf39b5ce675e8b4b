/*
 * Replaces the pthread lock, condition-wait and semaphore-wait functions for the whole program
 * with wrappers that first call noteLock and then forward to the next definition of the same name
 * found through dynamic lookup. The pointers to those real functions are resolved once into a
 * function-local static, which is forced during static initialisation. ScopedLockWatch works only
 * through two thread-local variables. Its constructor zeroes the thread's count and sets watching,
 * count reads the total, and the destructor clears watching. Only calls made on the thread that
 * created the watch are counted, and an inner watch resets the count and ends an outer one.
 */
#include "LockCounter.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

namespace
{
// Per-thread state, so a watch on one thread never counts locks taken by another.
thread_local bool watching = false;
thread_local std::size_t threadCount = 0;

void noteLock() noexcept
{
    if (watching)
        ++threadCount;
}

// The real functions, looked up before main so that no lookup happens inside a watch.
template <typename Function> Function next(const char* name, const char* version = nullptr)
{
    // With a version given, that versioned symbol is tried first, and the plain lookup is the
    // fallback if it is absent.
    void* symbol = version != nullptr ? dlvsym(RTLD_NEXT, name, version) : dlsym(RTLD_NEXT, name);
    if (symbol == nullptr)
        symbol = dlsym(RTLD_NEXT, name);
    return reinterpret_cast<Function>(symbol);
}

struct RealFunctions
{
    int (*mutexLock)(pthread_mutex_t*) = next<decltype(mutexLock)>("pthread_mutex_lock");
    int (*mutexTrylock)(pthread_mutex_t*) = next<decltype(mutexTrylock)>("pthread_mutex_trylock");
    int (*rwRdlock)(pthread_rwlock_t*) = next<decltype(rwRdlock)>("pthread_rwlock_rdlock");
    int (*rwWrlock)(pthread_rwlock_t*) = next<decltype(rwWrlock)>("pthread_rwlock_wrlock");
    int (*rwTryrdlock)(pthread_rwlock_t*) = next<decltype(rwTryrdlock)>("pthread_rwlock_tryrdlock");
    int (*rwTrywrlock)(pthread_rwlock_t*) = next<decltype(rwTrywrlock)>("pthread_rwlock_trywrlock");
    // Both condition-variable functions ask for a named symbol version. next falls back to the
    // default symbol when that version is not found.
    int (*condWait)(pthread_cond_t*, pthread_mutex_t*) = next<decltype(condWait)>("pthread_cond_wait", "GLIBC_2.3.2");
    int (*condTimedwait)(pthread_cond_t*, pthread_mutex_t*,
                         const timespec*) = next<decltype(condTimedwait)>("pthread_cond_timedwait", "GLIBC_2.3.2");
    int (*semWait)(sem_t*) = next<decltype(semWait)>("sem_wait");
    int (*semTimedwait)(sem_t*, const timespec*) = next<decltype(semTimedwait)>("sem_timedwait");
};

const RealFunctions& real()
{
    // The static is initialised once even if several threads call real() first, and it is never
    // destroyed before later lock calls.
    static const RealFunctions functions;
    return functions;
}

// Resolves the real functions while the program starts, outside any watch.
[[maybe_unused]] const RealFunctions& resolvedAtStart = real();
} // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    // The call is counted before it is forwarded, so a trylock that fails or a wait that times out
    // still counts.
    noteLock();
    return real().mutexLock(mutex);
}

extern "C" int pthread_mutex_trylock(pthread_mutex_t* mutex)
{
    noteLock();
    return real().mutexTrylock(mutex);
}

extern "C" int pthread_rwlock_rdlock(pthread_rwlock_t* lock)
{
    noteLock();
    return real().rwRdlock(lock);
}

extern "C" int pthread_rwlock_wrlock(pthread_rwlock_t* lock)
{
    noteLock();
    return real().rwWrlock(lock);
}

extern "C" int pthread_rwlock_tryrdlock(pthread_rwlock_t* lock)
{
    noteLock();
    return real().rwTryrdlock(lock);
}

extern "C" int pthread_rwlock_trywrlock(pthread_rwlock_t* lock)
{
    noteLock();
    return real().rwTrywrlock(lock);
}

extern "C" int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex)
{
    noteLock();
    return real().condWait(condition, mutex);
}

extern "C" int pthread_cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* until)
{
    noteLock();
    return real().condTimedwait(condition, mutex, until);
}

extern "C" int sem_wait(sem_t* semaphore)
{
    noteLock();
    return real().semWait(semaphore);
}

extern "C" int sem_timedwait(sem_t* semaphore, const timespec* until)
{
    noteLock();
    return real().semTimedwait(semaphore, until);
}

namespace garvo::test
{
ScopedLockWatch::ScopedLockWatch()
{
    // The count is reset before counting starts, so a new watch never reports calls from an
    // earlier watch on this thread.
    threadCount = 0;
    watching = true;
}

ScopedLockWatch::~ScopedLockWatch()
{
    watching = false;
}

std::size_t ScopedLockWatch::count() const
{
    return threadCount;
}
} // namespace garvo::test
