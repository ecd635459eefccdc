/*
 * Replaces the program's allocator and mutex-lock entry points so that a test can count how often
 * its own thread reaches them. Apart from free, which is only passed on, a replacement first adds
 * to a thread-local counter if the thread is armed, then forwards the call. RealtimeTrap arms its
 * thread and remembers the counters as they stood, so its results are differences and the counters
 * are never reset.
 */
#include "tests/soundfont/SoundFontRealtimeTrap.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

extern "C"
{
    // glibc's own names for the allocator. Calling them directly avoids a dlsym lookup, which may
    // itself allocate and so come back into the replacement.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void __libc_free (void*);
    void* __libc_memalign (size_t, size_t);
}

namespace
{
    thread_local bool armed = false;
    thread_local int allocationCount = 0;
    thread_local int lockCount = 0;

    inline void noteAllocation() noexcept
    {
        if (armed)
            ++allocationCount;
    }

    inline void noteLock() noexcept
    {
        if (armed)
            ++lockCount;
    }

    // The real entry points, found on first use. No function-local statics here: their guards lock a mutex.
    template <typename Fn>
    Fn next (std::atomic<Fn>& cache, const char* name)
    {
        // Two threads may both find the cache empty; each looks up the same symbol and stores the
        // same address, so the race needs no lock.
        auto fn = cache.load (std::memory_order_acquire);

        if (fn == nullptr)
        {
            fn = reinterpret_cast<Fn> (::dlsym (RTLD_NEXT, name));
            cache.store (fn, std::memory_order_release);
        }

        return fn;
    }

    using PthreadLock = int (*) (pthread_mutex_t*);
    using GMutexLock = void (*) (void*);

    std::atomic<PthreadLock> realPthreadLock { nullptr };
    std::atomic<GMutexLock> realGMutexLock { nullptr };
    std::atomic<GMutexLock> realGRecMutexLock { nullptr };
}

extern "C"
{
    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, size_t size)
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void free (void* p)
    {
        __libc_free (p);
    }

    void* memalign (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        noteAllocation();

        // A power of two shares no bit with the number below it: 32 & 31 is 0, while 24 & 23 is 16
        // and is refused. On either failure *out stays untouched.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        void* p = __libc_memalign (alignment, size);

        if (p == nullptr)
            return ENOMEM;

        *out = p;
        return 0;
    }

    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        noteLock();
        return next (realPthreadLock, "pthread_mutex_lock") (m);
    }

    void g_mutex_lock (void* m)
    {
        noteLock();
        next (realGMutexLock, "g_mutex_lock") (m);
    }

    void g_rec_mutex_lock (void* m)
    {
        noteLock();
        next (realGRecMutexLock, "g_rec_mutex_lock") (m);
    }
}

namespace belvarion::test::soundfont
{

RealtimeTrap::RealtimeTrap() : allocationStart (allocationCount), lockStart (lockCount), wasArmed (armed)
{
    armed = true;
}

RealtimeTrap::~RealtimeTrap()
{
    // Restoring the earlier state, not false, lets traps nest: the outer one goes on counting, and
    // its totals include what the inner one saw.
    armed = wasArmed;
}

int RealtimeTrap::allocations() const { return allocationCount - allocationStart; }
int RealtimeTrap::locks() const { return lockCount - lockStart; }

} // namespace belvarion::test::soundfont
