// The flushes to disk, in every test program and in the helper programs the crash tests start and kill.
//
// The program flushes every file it saves crash-safely (the framework's file streams flush with fsync), and a test
// saves hundreds of them; waiting for the disk each time is most of such a test's time.
// What a flush guards against, a power cut, no test makes: every test reads its files back through the system's
// cache, which holds the same bytes whether or not the flush reached the disk, and outlives a killed process.
// So for a file or a folder a flush answers what the C library answers there (success) without the disk's wait;
// any other descriptor (a pipe, a socket, a closed one) goes to the C library for its own answer.
// A test of a slow disk makes those flushes wait as long as it says (SlowFlushes.h).

#include "tests/support/SlowFlushes.h"

#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
    std::atomic<int> slowFlushMs { 0 };

    bool flushesOnlyCache (int fd)
    {
        // A descriptor opened only as a path cannot be flushed: the C library refuses it.
        const int flags = ::fcntl (fd, F_GETFL);
        struct stat st {};
        const bool cached = flags != -1 && (flags & O_PATH) == 0 && ::fstat (fd, &st) == 0
                            && (S_ISREG (st.st_mode) || S_ISDIR (st.st_mode));

        if (const int ms = slowFlushMs.load(); cached && ms > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (ms));

        return cached;
    }

    template <typename Fn>
    Fn nextFlush (const char* name)
    {
        return reinterpret_cast<Fn> (::dlsym (RTLD_NEXT, name));
    }
}

extern "C"
{
    int fsync (int fd)
    {
        if (flushesOnlyCache (fd))
            return 0;

        static const auto real = nextFlush<int (*) (int)> ("fsync");
        return real (fd);
    }

    int fdatasync (int fd)
    {
        if (flushesOnlyCache (fd))
            return 0;

        static const auto real = nextFlush<int (*) (int)> ("fdatasync");
        return real (fd);
    }
}

namespace belvarion::test
{

/** Called by the test programs' start-up (AllocationTrap.h), so that the linker takes this file from the support
    library; a helper program compiles it in with its own sources. */
void keepCacheOnlyFlush();
void keepCacheOnlyFlush() {}

SlowFlushes::SlowFlushes (int ms) { slowFlushMs.store (ms); }
SlowFlushes::~SlowFlushes() { slowFlushMs.store (0); }

} // namespace belvarion::test
