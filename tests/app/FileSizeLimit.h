#pragma once

// A disk that fills up, for any user: no file of this process may grow past a size for as long as the limit lives.

#include <csignal>
#include <sys/resource.h>

namespace belvarion::test
{

/** For as long as this lives, no file of this process may grow past `bytes`: a write past it stops short and the
    next one fails (EFBIG), as a disk that fills up in the middle of a write does; the signal the system raises for
    it is ignored meanwhile. `ok` tells whether the limit is in force. */
struct FileSizeLimit
{
    explicit FileSizeLimit (rlim_t bytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        ::getrlimit (RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        ok = ::setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }

    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
    bool ok = false;
};

} // namespace belvarion::test
