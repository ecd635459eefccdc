// A disk that turns slow while the program runs, for the end-to-end tests of a close: preloaded into the started
// workstation (LD_PRELOAD), it makes every flush of a file or a folder wait as long as the file named by
// BELVARION_TEST_SLOW_SYNC_FILE says (whole milliseconds) before the C library's own flush, the way a slow USB stick
// or SD card keeps a flush. Without that file a flush waits for nothing more than the disk. Each flush that waited
// is counted in BELVARION_TEST_SLOW_SYNC_FILE + ".count" (one byte appended per flush).

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
    /** The wait the test asks for now, in milliseconds; 0 without its file. */
    long askedDelayMs()
    {
        const char* path = std::getenv ("BELVARION_TEST_SLOW_SYNC_FILE");

        if (path == nullptr || *path == 0)
            return 0;

        const int fd = ::open (path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);

        if (fd < 0)
            return 0;

        char text[32] {};
        const auto got = ::read (fd, text, sizeof (text) - 1);
        ::close (fd);
        return got > 0 ? std::strtol (text, nullptr, 10) : 0;
    }

    void count()
    {
        const std::string path = std::string (std::getenv ("BELVARION_TEST_SLOW_SYNC_FILE")) + ".count";
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);

        if (fd >= 0)
        {
            [[maybe_unused]] const auto written = ::write (fd, "s", 1);
            ::close (fd);
        }
    }

    void waitLikeASlowDisk (int fd)
    {
        struct stat st {};

        if (::fstat (fd, &st) != 0 || ! (S_ISREG (st.st_mode) || S_ISDIR (st.st_mode)))
            return;

        const int saved = errno;

        if (const auto ms = askedDelayMs(); ms > 0)
        {
            count();
            std::this_thread::sleep_for (std::chrono::milliseconds (ms));
        }

        errno = saved;
    }

    template <typename Fn>
    Fn next (const char* name)
    {
        return reinterpret_cast<Fn> (::dlsym (RTLD_NEXT, name));
    }
}

extern "C"
{
    __attribute__ ((visibility ("default"))) int fsync (int fd)
    {
        static const auto real = next<int (*) (int)> ("fsync");
        waitLikeASlowDisk (fd);
        return real (fd);
    }

    __attribute__ ((visibility ("default"))) int fdatasync (int fd)
    {
        static const auto real = next<int (*) (int)> ("fdatasync");
        waitLikeASlowDisk (fd);
        return real (fd);
    }
}
