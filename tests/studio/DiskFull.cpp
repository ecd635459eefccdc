#include "tests/studio/DiskFull.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
    // Written before `armed` is set and after it is cleared, so a writer that sees `armed` reads a finished set.
    char folderPrefix[1024] {};
    char fileSuffix[256] {};
    std::atomic<bool> armed { false };
    std::atomic<long long> budget { 0 };
    std::atomic<int> refused { 0 };

    ssize_t systemWrite (int fd, const void* data, size_t size)
    {
        return (ssize_t) ::syscall (SYS_write, fd, data, size);
    }

    /** True when the descriptor names a file under the armed folder with the armed name. No allocation: the writer
        may be any thread. */
    bool isChosenFile (int fd)
    {
        char link[64];
        std::snprintf (link, sizeof (link), "/proc/self/fd/%d", fd);
        char path[4096];
        const auto length = ::readlink (link, path, sizeof (path) - 1);

        if (length <= 0)
            return false;

        path[length] = 0;
        const auto prefixLength = std::strlen (folderPrefix);

        if (std::strncmp (path, folderPrefix, prefixLength) != 0)
            return false;

        const auto suffixLength = std::strlen (fileSuffix);
        return suffixLength == 0
               || ((size_t) length > suffixLength && std::strcmp (path + length - suffixLength, fileSuffix) == 0);
    }
}

extern "C" ssize_t write (int fd, const void* data, size_t size)
{
    if (! armed.load (std::memory_order_acquire) || ! isChosenFile (fd))
        return systemWrite (fd, data, size);

    // What still fits is written (as a file system does before it fills); then nothing more.
    const auto left = budget.load();
    const auto allowed = (size_t) std::max (0LL, std::min ((long long) size, left));

    if (allowed == 0)
    {
        ++refused;
        errno = ENOSPC;
        return -1;
    }

    const auto written = systemWrite (fd, data, allowed);

    if (written > 0)
        budget -= written;

    return written;
}

namespace belvarion::test::studio
{

DiskFull::DiskFull (const juce::File& folder, const juce::String& fileName, juce::int64 budgetBytes)
{
    const auto prefix = folder.getFullPathName() + "/";
    const auto suffix = fileName.isEmpty() ? juce::String() : "/" + fileName;
    std::strncpy (folderPrefix, prefix.toRawUTF8(), sizeof (folderPrefix) - 1);
    std::strncpy (fileSuffix, suffix.toRawUTF8(), sizeof (fileSuffix) - 1);
    budget = budgetBytes;
    refused = 0;
    armed.store (true, std::memory_order_release);
}

DiskFull::~DiskFull()
{
    armed.store (false, std::memory_order_release);
}

int DiskFull::refusedWrites() { return refused.load(); }

} // namespace belvarion::test::studio
