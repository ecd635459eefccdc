#include "app/CloseBound.h"
#include "app/BootRecovery.h"
#include "app/QaMilliseconds.h"
#include "files/DiskSyncs.h"
#include "files/RegularFiles.h"
#include "files/SettingsSave.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace belvarion::closing
{

namespace
{
    /** Who ends the process once its close began: nobody yet, the close itself in the ordinary way, the watch when
        the time ran out, or the message thread at once. */
    enum class Ender
    {
        nobody,
        ordinaryEnd,
        watch,
        atOnce
    };

    struct Close
    {
        std::atomic<bool> begun { false };
        double startMs = 0.0;
        int boundMs = closeBoundMs;

        std::mutex lock;   // what follows
        juce::StringArray unwritten;
        juce::String underWay;
        EndNow endNow;
        std::thread watcher;
        std::condition_variable wake;
        bool stopWatching = false;

        // Held for good by whoever ends the process out of the ordinary way.
        std::mutex ending;
        Ender ender = Ender::nobody;
    };

    Close& theClose()
    {
        static Close close;
        return close;
    }

    double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

    /** What the end of the close needs: the notice of what was not written, through a temporary and two flushes
        (none when the time is up), and a moment for the rest. */
    double reserveMs() { return 2.0 * files::slowestRecentSyncMs() + 1000.0; }

    double msLeft (const Close& close) { return close.startMs + close.boundMs - nowMs(); }

    [[noreturn]] void waitForTheEnd()
    {
        for (;;)
            std::this_thread::sleep_for (std::chrono::hours (1));
    }

    [[noreturn]] void runTheEnd (Close& close)
    {
        EndNow endNow;
        {
            const std::lock_guard<std::mutex> l (close.lock);
            endNow = close.endNow;
        }

        const auto unwritten = leftUnwritten (true);

        if (endNow != nullptr)
            endNow (unwritten);

        ::_exit (0);
    }

    void watchTheTime (Close& close)
    {
        std::unique_lock<std::mutex> l (close.lock);

        while (! close.stopWatching)
        {
            close.wake.wait_for (l, std::chrono::milliseconds (50));

            if (close.stopWatching || msLeft (close) > reserveMs())
                continue;

            l.unlock();
            close.ending.lock();

            if (close.ender != Ender::nobody)
            {
                close.ending.unlock();
                return;
            }

            close.ender = Ender::watch;
            const auto waitingOn = leftUnwritten (true);
            juce::Logger::writeToLog ("SHUTDOWN: o fechamento chegou ao limite de " + juce::String (close.boundMs / 1000)
                                      + " s; encerrando sem esperar"
                                      + (waitingOn.isEmpty() ? juce::String() : " (falta gravar: " + waitingOn.joinIntoString (", ") + ")"));
            runTheEnd (close);
        }
    }
}

void begin (int boundMs)
{
    auto& close = theClose();
    const std::lock_guard<std::mutex> l (close.lock);

    if (close.begun.load())
        return;

    // Read only once `begun` says they are set.
    close.startMs = nowMs();
    close.boundMs = boundMs;
    files::restartSyncWatch();
    close.begun.store (true);
}

bool begun()
{
    return theClose().begun.load();
}

bool roomFor (const juce::String& what, const char* logName, int syncs)
{
    auto& close = theClose();

    if (! close.begun.load())
        return true;

    const auto slowest = files::slowestRecentSyncMs();
    const auto left = msLeft (close);

    if (syncs * slowest + reserveMs() <= left)
        return true;

    juce::Logger::writeToLog ("SHUTDOWN: " + juce::String (logName) + " nao gravado(s): nao cabe no limite do fechamento (restam "
                              + juce::String (juce::roundToInt (juce::jmax (0.0, left))) + " ms; o disco leva "
                              + juce::String (juce::roundToInt (slowest)) + " ms por sincronizacao)");

    const std::lock_guard<std::mutex> l (close.lock);
    close.unwritten.addIfNotAlreadyThere (what);
    return false;
}

void underWay (const juce::String& what)
{
    auto& close = theClose();
    const std::lock_guard<std::mutex> l (close.lock);
    close.underWay = what;
}

juce::StringArray leftUnwritten (bool includingUnderWay)
{
    auto& close = theClose();
    const std::lock_guard<std::mutex> l (close.lock);
    auto all = close.unwritten;

    if (includingUnderWay && close.underWay.isNotEmpty())
        all.addIfNotAlreadyThere (close.underWay);

    return all;
}

void watch (EndNow endNow)
{
    auto& close = theClose();
    const std::lock_guard<std::mutex> l (close.lock);
    close.endNow = std::move (endNow);

    if (! close.watcher.joinable())
    {
        close.stopWatching = false;
        close.watcher = std::thread ([&close] { watchTheTime (close); });
    }
}

void endAtOnce()
{
    auto& close = theClose();
    close.ending.lock();

    // The watch's thread is ending the process already.
    if (close.ender == Ender::watch || close.ender == Ender::atOnce)
    {
        close.ending.unlock();
        waitForTheEnd();
    }

    close.ender = Ender::atOnce;
    runTheEnd (close);
}

void settle()
{
    auto& close = theClose();

    {
        // Blocks for good when the watch is ending the process.
        const std::lock_guard<std::mutex> l (close.ending);

        if (close.ender == Ender::nobody)
            close.ender = Ender::ordinaryEnd;
    }

    std::thread watcher;

    {
        const std::lock_guard<std::mutex> l (close.lock);
        close.stopWatching = true;
        watcher = std::move (close.watcher);
    }

    close.wake.notify_all();

    if (watcher.joinable())
        watcher.join();
}

namespace
{
    struct Writer
    {
        const void* owner = nullptr;
        std::function<void()> writes;
    };

    Writer& theWriter()
    {
        static Writer writer;
        return writer;
    }
}

void setWriter (const void* owner, std::function<void()> writes)
{
    theWriter() = { owner, std::move (writes) };
}

void clearWriter (const void* owner)
{
    if (theWriter().owner == owner)
        theWriter() = {};
}

void runWriter()
{
    // A copy: the writes may end the component that set them.
    if (const auto writes = theWriter().writes)
        writes();
}

void forget()
{
    settle();
    auto& close = theClose();

    {
        const std::lock_guard<std::mutex> l (close.ending);
        close.ender = Ender::nobody;
    }

    const std::lock_guard<std::mutex> l (close.lock);
    close.begun.store (false);
    close.unwritten.clear();
    close.underWay.clear();
    close.endNow = nullptr;
    close.stopWatching = false;
}

} // namespace belvarion::closing

//==============================================================================
namespace
{
    constexpr int maxUnsavedLines = 16;
    constexpr int maxUnsavedLineLength = 200;
    constexpr int maxUnsavedFileBytes = 4096;

    /** A line as the notice may show it: no control characters, trimmed, within its length. */
    juce::String cleanLine (const juce::String& line)
    {
        juce::String kept;

        for (auto p = line.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p >= 0x20 && *p != 0x7f)
                kept += *p;

        return kept.trim().substring (0, maxUnsavedLineLength);
    }
}

juce::File belvarionUnsavedAtCloseFile()
{
    return belvarionBootMarkerFile().getSiblingFile ("shutdown-unsaved.txt");
}

juce::StringArray belvarionReadUnsavedAtClose()
{
    juce::MemoryBlock bytes;
    juce::StringArray lines;

    if (! belvarion::files::readRegularFile (belvarionUnsavedAtCloseFile(), maxUnsavedFileBytes, bytes))
        return lines;

    for (const auto& line : juce::StringArray::fromLines (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()),
                                                                                  (int) bytes.getSize())))
        if (const auto clean = cleanLine (line); clean.isNotEmpty() && lines.size() < maxUnsavedLines)
            lines.addIfNotAlreadyThere (clean);

    return lines;
}

bool belvarionRememberUnsavedAtClose (const juce::StringArray& unwritten, bool flushed)
{
    auto lines = belvarionReadUnsavedAtClose();

    for (const auto& line : unwritten)
        if (const auto clean = cleanLine (line); clean.isNotEmpty() && lines.size() < maxUnsavedLines)
            lines.addIfNotAlreadyThere (clean);

    const auto text = lines.joinIntoString ("\n") + "\n";
    const auto file = belvarionUnsavedAtCloseFile();
    file.getParentDirectory().createDirectory();
    const auto* bytes = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();
    return (flushed ? belvarion::settingssave::replaceWhole (file, bytes, size)
                    : belvarion::settingssave::replaceWholeUnflushed (file, bytes, size)).ok;
}

juce::String belvarionUnsavedAtCloseNotice (const juce::StringArray& unwritten)
{
    if (unwritten.isEmpty())
        return {};

    auto list = unwritten[0];

    for (int i = 1; i < unwritten.size(); ++i)
        list << (i == unwritten.size() - 1 ? " e " : ", ") << unwritten[i];

    return juce::String::fromUTF8 ("O último fechamento passou do tempo e não gravou ") + list
           + juce::String::fromUTF8 (". Confira se está como você deixou.");
}

//==============================================================================
namespace
{
    /** The end of a close that cannot reach its ordinary one (its time is up, or its display is gone): the run's end
        is marked and logged, and the process ends here, without anything that would wait or touch a window. */
    [[noreturn]] void endTheRunNow (const juce::StringArray& unwritten)
    {
        // Nothing here waits for the disk: its notice has to outlast the process, not a power loss.
        belvarionMarkTheRunEnded (unwritten, false);
        juce::Logger::writeToLog ("Belvarion encerrado normalmente");
        std::fflush (nullptr);
        ::_exit (0);
    }
}

void belvarionBeginTheClose()
{
    // In self-test mode "BELVARION_QA_CLOSE_BOUND_MS" may shorten the bound (tests of what a close does when its time
    // runs out, not of the bound's length): its whole milliseconds from 5 s up to the product's bound.
    const bool selfTest = juce::SystemStats::getEnvironmentVariable ("BELVARION_SELFTEST", {}).isNotEmpty();
    belvarion::closing::begin (selfTest ? belvarion::qa::millisecondsWithin (
                                              juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_CLOSE_BOUND_MS", {}),
                                              5000, belvarion::closing::closeBoundMs)
                                        : belvarion::closing::closeBoundMs);
    belvarion::closing::watch ([] (const juce::StringArray& unwritten) { endTheRunNow (unwritten); });
}

void belvarionPromoteHealthyAudioSetupAtClose()
{
    const auto what = juce::String::fromUTF8 ("a cópia de segurança do setup de áudio");
    belvarion::closing::underWay (what);
    belvarionPromoteHealthyAudioSetup (belvarionSettingsFile(), [&what]
    {
        return belvarion::closing::roomFor (what, "promocao do setup de audio", belvarion::closing::settingsSyncs);
    });
    belvarion::closing::underWay ({});
}

void belvarionMarkTheRunEnded (const juce::StringArray& unwritten, bool flushed)
{
    if (! unwritten.isEmpty())
    {
        juce::Logger::writeToLog ("SHUTDOWN: nao gravado neste fechamento: " + unwritten.joinIntoString (", "));

        if (! belvarionRememberUnsavedAtClose (unwritten, flushed))
            juce::Logger::writeToLog ("SHUTDOWN: o aviso para a proxima abertura nao pode ser gravado");
    }

    belvarionBootMarkerFile().deleteFile();
    belvarionSetRecoveryStrikes (0);
}

void belvarionCloseWithoutTheDisplay()
{
    juce::Logger::writeToLog ("SHUTDOWN_REQUEST: conexao com a tela perdida");
    belvarionBeginTheClose();

    // A recording of the studio cannot be finished without its window; everything else is written as at any close.
    belvarion::closing::runWriter();
    belvarionPromoteHealthyAudioSetupAtClose();
    belvarion::closing::endAtOnce();
}
