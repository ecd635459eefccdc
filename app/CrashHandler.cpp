#include "app/CrashHandler.h"

#include <atomic>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    // Read by the handler on whichever thread crashes: a lock-free atomic is safe to read inside a signal handler.
    std::atomic<int> crashDescriptor { -1 };
    static_assert (std::atomic<int>::is_always_lock_free);

    void writeAll (int fd, const char* text, size_t length) noexcept
    {
        while (length > 0)
        {
            const auto n = ::write (fd, text, length);

            if (n <= 0)
                return;

            text += n;
            length -= (size_t) n;
        }
    }

    void onFatalSignal (void*)
    {
        static const char line[] = "CRASH: excecao nao tratada; pilha:\n";
        const int stored = crashDescriptor.load();
        const int fd = stored >= 0 ? stored : STDERR_FILENO;
        writeAll (fd, line, sizeof (line) - 1);

        void* frames[64];
        const int count = ::backtrace (frames, 64);
        ::backtrace_symbols_fd (frames, count, fd);
    }
}

void belvarionInstallCrashHandler (const juce::File& logFile)
{
    if (logFile == juce::File())
        crashDescriptor.store (STDOUT_FILENO);
    else
        crashDescriptor.store (::open (logFile.getFullPathName().toRawUTF8(),
                                       O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644));   // a FIFO never waits

    // The first backtrace() call may load the unwinder and allocate; do it now, not inside the handler.
    void* warmUp[4];
    ::backtrace (warmUp, 4);

    juce::SystemStats::setApplicationCrashHandler (onFatalSignal);
}
