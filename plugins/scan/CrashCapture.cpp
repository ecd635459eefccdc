/*
 * Keeps everything a crash record needs in fixed static buffers, so the fatal-signal handler only
 * has to copy bytes to a file descriptor. Normal code fills them beforehand: install registers the
 * handler, setTarget stores the output path and setActive the current stage and call. On a fatal
 * signal the handler writes these with a stack trace, restores the default action and raises the
 * signal again. The file is opened only at that moment, so a run without a crash creates none.
 */
#include "plugins/scan/CrashCapture.h"

#include <csignal>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BelvarionPluginScan
{

namespace
{
    volatile sig_atomic_t handlingSignal = 0;
    char crashPath[1024] = {};
    char activeStage[128] = {};
    char activeCall[256] = {};
    void* frames[CrashCapture::maxFrames];

    constexpr int fatalSignals[] = { SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE, SIGTRAP };

    void writeAll (int fd, const char* text, size_t length) noexcept
    {
        // write may accept only part of the data, so the loop resumes after the bytes taken; an
        // error or a zero return abandons the rest.
        while (length > 0)
        {
            const auto n = ::write (fd, text, length);

            if (n <= 0)
                return;

            text += n;
            length -= (size_t) n;
        }
    }

    void writeText (int fd, const char* text) noexcept
    {
        writeAll (fd, text, ::strlen (text));
    }

    void writeDecimal (int fd, int value) noexcept
    {
        char digits[16];
        int n = 0;
        auto v = (unsigned) (value < 0 ? -value : value);

        // Digits come out lowest first: -205 is stored as 5, 0, 2, then the minus sign, and copied
        // out reversed. The limit of 15 leaves one slot for the sign.
        do { digits[n++] = (char) ('0' + v % 10); v /= 10; } while (v != 0 && n < 15);

        if (value < 0)
            digits[n++] = '-';

        char out[16];

        for (int i = 0; i < n; ++i)
            out[i] = digits[n - 1 - i];

        writeAll (fd, out, (size_t) n);
    }
}

juce::File getReportDirectory()
{
    auto text = juce::SystemStats::getEnvironmentVariable ("BELVARION_PLUGIN_SCAN_REPORT_DIR", {}).trim();

    if (text.startsWithChar ('"') || text.startsWithChar ('\''))
        text = text.substring (1);

    // The two ends are checked independently, so the quotes need not match; a lone quote leaves
    // empty text and selects the default folder.
    if (text.endsWithChar ('"') || text.endsWithChar ('\''))
        text = text.dropLastCharacters (1);

    juce::File folder;

    if (text.isNotEmpty())
        folder = juce::File::getCurrentWorkingDirectory().getChildFile (text);
    else
        folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                     .getChildFile ("Belvarion").getChildFile ("PluginScan");

    if (! folder.isDirectory())
        folder.createDirectory();

    return folder;
}

void CrashCapture::install()
{
    // The first backtrace loads the unwinder library and allocates; do it now, never in the handler.
    (void) ::backtrace (frames, maxFrames);

    for (auto sig : fatalSignals)
    {
        struct sigaction action {};
        action.sa_sigaction = &CrashCapture::signalHandler;
        action.sa_flags = SA_SIGINFO | SA_RESETHAND;
        // With an empty mask, a different fatal signal can still interrupt the handler;
        // handlingSignal catches that case.
        sigemptyset (&action.sa_mask);
        ::sigaction (sig, &action, nullptr);
    }
}

void CrashCapture::setTarget (const juce::String& token)
{
    const auto path = getReportDirectory().getChildFile (token + ".crash.txt").getFullPathName();
    path.copyToUTF8 (crashPath, sizeof (crashPath));
}

void CrashCapture::setActive (const juce::String& stage, const juce::String& call)
{
    stage.copyToUTF8 (activeStage, sizeof (activeStage));
    call.copyToUTF8 (activeCall, sizeof (activeCall));
}

void CrashCapture::markHandlingForTest()
{
    handlingSignal = 1;
}

void CrashCapture::signalHandler (int sig, siginfo_t*, void*)
{
    // A second fatal signal during the handler ends the process at once, for example with status
    // 139 for signal 11.
    if (handlingSignal != 0)
        ::_exit (128 + sig);

    handlingSignal = 1;

    // Before setTarget has run there is no path, so no file is written, but the signal is still
    // raised again below.
    if (crashPath[0] != 0)
    {
        const int fd = ::open (crashPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

        if (fd >= 0)
        {
            // An existing file keeps its old mode on open; make it owner-only like a new one.
            ::fchmod (fd, 0600);
            writeText (fd, "signal=");
            writeDecimal (fd, sig);
            writeText (fd, "\nstage=");
            // The bounded length stops at the buffer's end even if the signal arrived while
            // setActive was copying.
            writeAll (fd, activeStage, ::strnlen (activeStage, sizeof (activeStage)));
            writeText (fd, "\ncall=");
            writeAll (fd, activeCall, ::strnlen (activeCall, sizeof (activeCall)));
            writeText (fd, "\nstack:\n");
            const int count = ::backtrace (frames, maxFrames);
            ::backtrace_symbols_fd (frames, count, fd);
            ::close (fd);
        }
    }

    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset (&action.sa_mask);
    ::sigaction (sig, &action, nullptr);
    ::raise (sig);
}

} // namespace BelvarionPluginScan
