#include "files/DiskSyncs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <unistd.h>

namespace belvarion::files
{

namespace
{
    // Microseconds. A flush that ends while the watch restarts may land on either side: either answer is a real
    // flush of this disk.
    std::atomic<int64_t> lastSyncUs { 0 };
    std::atomic<int64_t> slowestSinceWatchUs { 0 };
    std::atomic<int64_t> lastBeforeWatchUs { 0 };

    void record (int64_t us)
    {
        lastSyncUs.store (us);
        auto slowest = slowestSinceWatchUs.load();

        while (us > slowest && ! slowestSinceWatchUs.compare_exchange_weak (slowest, us))
        {
        }
    }
}

int syncToDisk (int fd)
{
    const auto started = std::chrono::steady_clock::now();
    int error = 0;

    while (::fsync (fd) != 0)
    {
        if (errno != EINTR)
        {
            error = errno;
            break;
        }
    }

    record (std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now() - started).count());
    return error;
}

void restartSyncWatch()
{
    lastBeforeWatchUs.store (lastSyncUs.load());
    slowestSinceWatchUs.store (0);
}

double slowestRecentSyncMs()
{
    const auto since = slowestSinceWatchUs.load();
    return (double) (since > 0 ? since : lastBeforeWatchUs.load()) / 1000.0;
}

} // namespace belvarion::files
