// The one interposition of every test executable: the C allocator, new and delete, and the POSIX and GLib mutex
// and condition entry points. Each call is handed on to the C library; while a trap is armed, calls made on a
// thread marked audio-side are counted.
//
// With them, the flushes to disk (CacheOnlyFlush.cpp), which this start-up links in.
//
// Under AddressSanitizer or ThreadSanitizer the sanitizer owns the allocator: the heap is then counted through its
// allocator hooks (which see malloc, calloc, realloc, the aligned forms, new and delete alike) and only the locks are
// interposed. (An instrumented malloc of our own would run before the thread sanitizer has started.)

#include "tests/support/AllocationTrap.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define BELVARION_TRAP_VIA_SANITIZER 1
 // The sanitizer runtime's hook entry point (GCC ships no header declaring it).
 extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, size_t),
                                                           void (*freeHook) (const volatile void*));
#else
 #define BELVARION_TRAP_VIA_SANITIZER 0
#endif

namespace
{
    std::atomic<int> armedTraps { 0 };
    std::atomic<int> allocationCount { 0 };
    std::atomic<int> freeCount { 0 };
    std::atomic<int> lockCount { 0 };

    // Set from BELVARION_TRAP_STOP at start-up: every counted call ("heap": every counted heap call) then raises
    // SIGTRAP, so that a debugger shows who made it. Read once, before any test runs: the hooks must not call getenv.
    std::atomic<bool> stopOnHeapCall { false };
    std::atomic<bool> stopOnLock { false };

    inline bool counting (const std::atomic<bool>& stop) noexcept
    {
        if (armedTraps.load (std::memory_order_relaxed) > 0 && belvarion::realtime::onAudioSide())
        {
            if (stop.load (std::memory_order_relaxed))
                ::raise (SIGTRAP);

            return true;
        }

        return false;
    }

    inline void noteAllocation() noexcept
    {
        if (counting (stopOnHeapCall))
            allocationCount.fetch_add (1, std::memory_order_relaxed);
    }

    inline void noteFree (const volatile void* p) noexcept
    {
        if (p != nullptr && counting (stopOnHeapCall))
            freeCount.fetch_add (1, std::memory_order_relaxed);
    }

    inline void noteLock() noexcept
    {
        if (counting (stopOnLock))
            lockCount.fetch_add (1, std::memory_order_relaxed);
    }

    // The one mutex a MutexTakes watches, and the thread whose takes of it count.
    std::atomic<const void*> watchedMutex { nullptr };
    std::atomic<pthread_t> watchedMutexThread {};
    std::atomic<int> watchedMutexTakes { 0 };

    inline void noteTake (const void* m) noexcept
    {
        if (m == watchedMutex.load (std::memory_order_relaxed)
            && pthread_equal (pthread_self(), watchedMutexThread.load (std::memory_order_relaxed)))
            watchedMutexTakes.fetch_add (1, std::memory_order_relaxed);
    }

    // The real entry points, found on first use (or at start-up). No function-local statics: their guards lock.
    template <typename Fn>
    Fn next (std::atomic<Fn>& cache, const char* name, const char* version = nullptr)
    {
        auto fn = cache.load (std::memory_order_acquire);

        if (fn == nullptr)
        {
            fn = reinterpret_cast<Fn> (version != nullptr ? ::dlvsym (RTLD_NEXT, name, version)
                                                          : ::dlsym (RTLD_NEXT, name));
            cache.store (fn, std::memory_order_release);
        }

        return fn;
    }

    // GLib's entry points. The library may come in with one the programs open on first use, in that library's own
    // scope: RTLD_NEXT (the global scope) does not see it then, but the library is already mapped and can be asked.
    template <typename Fn>
    Fn nextInGlib (std::atomic<Fn>& cache, const char* name)
    {
        auto fn = next (cache, name);

        if (fn == nullptr)
        {
            // Held for the rest of the run: the entry point is kept.
            if (auto* glib = ::dlopen ("libglib-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD))
            {
                fn = reinterpret_cast<Fn> (::dlsym (glib, name));
                cache.store (fn, std::memory_order_release);
            }
        }

        return fn;
    }

    using MutexFn = int (*) (pthread_mutex_t*);
    using CondWaitFn = int (*) (pthread_cond_t*, pthread_mutex_t*);
    using CondTimedWaitFn = int (*) (pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
    using CondClockWaitFn = int (*) (pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*);
    using GMutexFn = void (*) (void*);
    using GTryFn = int (*) (void*);

    std::atomic<MutexFn> realMutexLock { nullptr };
    std::atomic<MutexFn> realMutexTryLock { nullptr };
    std::atomic<CondWaitFn> realCondWait { nullptr };
    std::atomic<CondTimedWaitFn> realCondTimedWait { nullptr };
    std::atomic<CondClockWaitFn> realCondClockWait { nullptr };
    std::atomic<GMutexFn> realGMutexLock { nullptr };
    std::atomic<GTryFn> realGMutexTryLock { nullptr };
    std::atomic<GMutexFn> realGRecMutexLock { nullptr };

    // The condition functions have two versions in the C library; the current one is what the headers bind to.
    constexpr const char* condVersion = "GLIBC_2.3.2";

   #if BELVARION_TRAP_VIA_SANITIZER
    void sanitizerMallocHook (const volatile void*, size_t) { noteAllocation(); }
    void sanitizerFreeHook (const volatile void* p) { noteFree (p); }
   #endif
}

#if ! BELVARION_TRAP_VIA_SANITIZER
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void __libc_free (void*);
    void* __libc_memalign (size_t, size_t);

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
        noteFree (p);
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

        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        void* p = __libc_memalign (alignment, size);

        if (p == nullptr)
            return ENOMEM;

        *out = p;
        return 0;
    }
}

namespace
{
    // new and delete count once, here, and go straight to the C library (not through the counted malloc).
    void* allocate (std::size_t size)
    {
        noteAllocation();

        if (auto* p = __libc_malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::size_t alignment)
    {
        noteAllocation();

        if (auto* p = __libc_memalign (alignment < sizeof (void*) ? sizeof (void*) : alignment, size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void release (void* p) noexcept
    {
        noteFree (p);
        __libc_free (p);
    }
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, (std::size_t) a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { try { return allocateAligned (size, (std::size_t) a); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { try { return allocateAligned (size, (std::size_t) a); } catch (...) { return nullptr; } }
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
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
#endif

// The thread sanitizer must see every lock and unlock through its own interceptors; locks taken past it would
// show as races on the data they guard. Under it the lock trap counts nothing.
#if ! defined(__SANITIZE_THREAD__)
extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        noteLock();
        noteTake (m);
        return next (realMutexLock, "pthread_mutex_lock") (m);
    }

    int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        noteLock();
        noteTake (m);
        return next (realMutexTryLock, "pthread_mutex_trylock") (m);
    }

    int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
    {
        noteLock();
        return next (realCondWait, "pthread_cond_wait", condVersion) (c, m);
    }

    int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
    {
        noteLock();
        return next (realCondTimedWait, "pthread_cond_timedwait", condVersion) (c, m, t);
    }

    int pthread_cond_clockwait (pthread_cond_t* c, pthread_mutex_t* m, clockid_t clock, const struct timespec* t)
    {
        noteLock();
        return next (realCondClockWait, "pthread_cond_clockwait") (c, m, clock, t);
    }

    void g_mutex_lock (void* m)
    {
        noteLock();
        nextInGlib (realGMutexLock, "g_mutex_lock") (m);
    }

    int g_mutex_trylock (void* m)
    {
        noteLock();
        return nextInGlib (realGMutexTryLock, "g_mutex_trylock") (m);
    }

    void g_rec_mutex_lock (void* m)
    {
        noteLock();
        nextInGlib (realGRecMutexLock, "g_rec_mutex_lock") (m);
    }
}
#endif

namespace belvarion::test
{

AllocationTrap::AllocationTrap()
    : allocationStart (allocationCount.load()), freeStart (freeCount.load()), lockStart (lockCount.load())
{
    armedTraps.fetch_add (1);
}

AllocationTrap::~AllocationTrap() { armedTraps.fetch_sub (1); }

int AllocationTrap::allocations() const { return allocationCount.load() - allocationStart; }
int AllocationTrap::frees() const { return freeCount.load() - freeStart; }
int AllocationTrap::count() const { return allocations() + frees(); }
int AllocationTrap::locks() const { return lockCount.load() - lockStart; }

bool heapTrapInterposed() { return ! BELVARION_TRAP_VIA_SANITIZER; }

MutexTakes::MutexTakes (const void* mutex)
{
    watchedMutex.store (nullptr);
    watchedMutexTakes.store (0);
    watchedMutexThread.store (pthread_self());
    watchedMutex.store (mutex);
}

MutexTakes::~MutexTakes() { watchedMutex.store (nullptr); }

int MutexTakes::count() const { return watchedMutexTakes.load(); }

bool lockTrapInterposed()
{
   #if defined(__SANITIZE_THREAD__)
    return false;
   #else
    return true;
   #endif
}

void installRealtimeTrap()
{
    keepCacheOnlyFlush();

    if (const char* stop = std::getenv ("BELVARION_TRAP_STOP"); stop != nullptr && *stop != 0 && *stop != '0')
    {
        stopOnHeapCall.store (true);
        stopOnLock.store (std::strcmp (stop, "heap") != 0);
    }

    next (realMutexLock, "pthread_mutex_lock");
    next (realMutexTryLock, "pthread_mutex_trylock");
    next (realCondWait, "pthread_cond_wait", condVersion);
    next (realCondTimedWait, "pthread_cond_timedwait", condVersion);
    next (realCondClockWait, "pthread_cond_clockwait");

   #if BELVARION_TRAP_VIA_SANITIZER
    __sanitizer_install_malloc_and_free_hooks (&sanitizerMallocHook, &sanitizerFreeHook);
   #endif
}

} // namespace belvarion::test

