/*
 * Runs one scanner worker as a child process, talks to it over a named pipe and turns what comes
 * back into progress, a single result or a lost state. A reader thread and a ping thread feed
 * state guarded by lock, while the driving thread polls getResponse and takeProgress; writeLock
 * separately serialises writes to the pipe. The expected order is construct, check launched, send
 * one request, poll, then terminateAndReap. The candidate search at the end drives that whole
 * cycle in one blocking call, and its asynchronous wrapper runs a search on a background thread
 * and hands the outcome over through shared state.
 */
#include "plugins/scan/ScannerSuperprocess.h"

#include <chrono>

namespace BelvarionPluginScan
{

namespace
{
    // The framework's child-process message format, spoken by its worker class on the other side.
    constexpr juce::uint32 magicHeader = 0x712baf04;
    constexpr const char* startMessage = "__ipc_st";
    constexpr const char* killMessage = "__ipc_k_";
    constexpr const char* pingMessage = "__ipc_p_";
    // Must equal the length of the three texts above, which are eight characters each, because
    // they are sent and compared by this size without their terminating zero.
    constexpr size_t specialMessageSize = 8;

    // The size is tested first, so a longer message that merely begins with the ping text is still
    // treated as a real one.
    bool isPing (const juce::MemoryBlock& m)
    {
        return m.getSize() == specialMessageSize && m.matches (pingMessage, specialMessageSize);
    }

    juce::String attr (const juce::XmlElement& e, const char* name)
    {
        return e.getStringAttribute (name);
    }
}

std::atomic<bool> ScannerSuperprocess::failNextReapForTest { false };

// Reads frames made of two little-endian 32-bit words, magic and body length, followed by the
// body. A short read, a wrong magic or an oversized length ends the loop, since the stream has no
// way to find the next frame boundary again.
class ScannerSuperprocess::ReaderThread : public juce::Thread
{
public:
    explicit ReaderThread (ScannerSuperprocess& o) : juce::Thread ("Belvarion scan channel"), owner (o) {}

    void run() override
    {
        while (! threadShouldExit())
        {
            juce::uint32 header[2] = {};

            // A timeout of -1 waits indefinitely, so an idle reader leaves this call when
            // closeChannel closes the pipe, not when its exit flag is set.
            if (owner.pipe->read (header, (int) sizeof (header), -1) != (int) sizeof (header))
                break;

            if (juce::ByteOrder::swapIfBigEndian (header[0]) != magicHeader)
                break;

            const auto size = (juce::uint32) juce::ByteOrder::swapIfBigEndian (header[1]);

            // The length comes from a process that runs plug-in code: never allocate what it asks blindly.
            if (size > (juce::uint32) maxMessageBytes)
                break;

            // An empty frame is skipped before lastHeardMs is updated, so it does not count as a
            // sign of life.
            if (size == 0)
                continue;

            juce::MemoryBlock message ((size_t) size, false);

            // Once a header has arrived its body must follow within 15 seconds; a frame cut off
            // halfway therefore cannot hold the reader forever.
            if (owner.pipe->read (message.getData(), (int) size, pingTimeoutMs) != (int) size)
                break;

            // Updated before the ping test, so pings and real messages both reset the silence that
            // PingThread measures.
            owner.lastHeardMs = juce::Time::getMillisecondCounter();

            if (! isPing (message))
                owner.handleMessageFromWorker (message);
        }

        // A loop that ended because closeChannel asked for it is a normal shutdown and is not
        // reported as a loss.
        if (! threadShouldExit())
            owner.handleConnectionLost();
    }

private:
    ScannerSuperprocess& owner;
};

// Sends a ping about once a second and declares the connection lost after more than 15 seconds of
// silence or when a ping cannot be written within a second. It covers a worker that is still
// running but no longer answers, which checking the process alone would not show.
class ScannerSuperprocess::PingThread : public juce::Thread
{
public:
    explicit PingThread (ScannerSuperprocess& o) : juce::Thread ("Belvarion scan ping"), owner (o) {}

    void run() override
    {
        while (! threadShouldExit())
        {
            const auto silentFor = juce::Time::getMillisecondCounter() - owner.lastHeardMs.load();

            if (silentFor > (juce::uint32) pingTimeoutMs
                 || ! owner.writeMessage ({ pingMessage, specialMessageSize }, 1000))
            {
                if (! threadShouldExit())
                    owner.handleConnectionLost();

                return;
            }

            // closeChannel calls notify to cut this pause short.
            wait (1000);
        }
    }

private:
    ScannerSuperprocess& owner;
};

// Leaves launched false when the pipe or the process could not be created; there is then no child,
// and terminateAndReap returns true at once.
ScannerSuperprocess::ScannerSuperprocess (const juce::File& workerExecutable, int startTimeoutMs)
{
    const auto exe = workerExecutable == juce::File()
                         ? juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                         : workerExecutable;
    // The random suffix keeps searches or scans that run at the same time from sharing a pipe.
    const auto pipeName = "belvarion-scan-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());

    pipe = std::make_unique<juce::NamedPipe>();

    // The pipe has to exist before the child starts, because the child receives its name on the
    // command line.
    if (! pipe->createNewPipe (pipeName, true))
    {
        pipe.reset();
        return;
    }

    child = std::make_unique<juce::ChildProcess>();

    // Stream flags of 0 leave the child's output uncaptured, so it cannot block on an output pipe
    // that nobody reads.
    if (! child->start (juce::StringArray { exe.getFullPathName(),
                                            "--" + juce::String (workerCommandLineId) + ":" + pipeName }, 0))
    {
        child.reset();
        closeChannel();
        return;
    }

    // Set before the threads start; from its initial 0 the first silence check would measure the
    // system's whole uptime and report a loss.
    lastHeardMs = juce::Time::getMillisecondCounter();
    reader = std::make_unique<ReaderThread> (*this);
    reader->startThread();

    // The worker's end of the pipe exists once it has started; the first write waits for it.
    if (! writeMessage ({ startMessage, specialMessageSize }, juce::jlimit (1, pingTimeoutMs, startTimeoutMs)))
    {
        handleConnectionLost();
        launched = true;   // a child exists and must be reaped; the request send will fail
        return;
    }

    pinger = std::make_unique<PingThread> (*this);
    pinger->startThread();
    launched = true;
}

ScannerSuperprocess::~ScannerSuperprocess()
{
    terminateAndReap();
    closeChannel();
}

// Called from both the driving thread and the ping thread. Header and body go out in one write
// under writeLock, so two frames cannot interleave; an 8-byte ping, for example, is a single
// 16-byte write. A partial write counts as failure.
bool ScannerSuperprocess::writeMessage (const juce::MemoryBlock& message, int timeoutMs)
{
    const std::lock_guard<std::mutex> l (writeLock);

    if (pipe == nullptr)
        return false;

    const juce::uint32 header[2] = { juce::ByteOrder::swapIfBigEndian (magicHeader),
                                     juce::ByteOrder::swapIfBigEndian ((juce::uint32) message.getSize()) };
    juce::MemoryBlock framed (sizeof (header) + message.getSize());
    framed.copyFrom (header, 0, sizeof (header));
    framed.copyFrom (message.getData(), sizeof (header), message.getSize());
    return pipe->write (framed.getData(), (int) framed.getSize(), timeoutMs) == (int) framed.getSize();
}

bool ScannerSuperprocess::sendMessageToWorker (const juce::MemoryBlock& message, int timeoutMs)
{
    {
        const std::lock_guard<std::mutex> l (lock);

        if (connectionLost)
            return false;
    }

    return writeMessage (message, juce::jlimit (1, pingTimeoutMs, timeoutMs));
}

// Runs on the reader thread. PROGRESS elements are queued; anything else, including a reply that
// does not parse, becomes the result, so a received response can carry a null result and callers
// must check for it.
void ScannerSuperprocess::handleMessageFromWorker (const juce::MemoryBlock& message)
{
    auto xml = parseReply (message);

    if (xml != nullptr && xml->hasTagName ("PROGRESS"))
    {
        auto line = "PLUGIN_SCAN token=" + attr (*xml, "token") + " phase=" + attr (*xml, "phase")
                  + " stage=" + attr (*xml, "stage") + " call=\"" + attr (*xml, "call") + "\""
                  + " event=" + attr (*xml, "event") + " success=" + attr (*xml, "success")
                  + " code=" + attr (*xml, "code") + " elapsedMs=" + attr (*xml, "elapsedMs");

        if (attr (*xml, "detail").isNotEmpty())
            line << " detail=\"" << attr (*xml, "detail") << "\"";

        juce::Logger::writeToLog (line);

        // Taken after the logging, so that writing the line does not hold up the driving thread.
        const std::lock_guard<std::mutex> l (lock);

        // A child that floods us with events is no longer trusted; it is treated as lost.
        if (++progressCount > maxProgressEvents)
        {
            connectionLost = true;
            wakeUp.notify_one();
            return;
        }

        lastStage = attr (*xml, "stage");
        lastCall = attr (*xml, "call");
        lastEvent = attr (*xml, "event");
        lastCode = attr (*xml, "code");
        // The queue takes ownership of the element. No wake-up is sent, so progress is picked up
        // at the caller's next poll.
        progressEvents.add (xml.release());
        return;
    }

    const std::lock_guard<std::mutex> l (lock);
    result = std::move (xml);
    resultReady = true;
    wakeUp.notify_one();
}

// Reached from either channel thread or from the constructor. The flag is not cleared again, so
// repeated calls are harmless and a lost child stays lost.
void ScannerSuperprocess::handleConnectionLost()
{
    const std::lock_guard<std::mutex> l (lock);
    connectionLost = true;
    wakeUp.notify_one();
}

ScannerSuperprocess::Response ScannerSuperprocess::getResponse()
{
    Response response;
    // Fixed once outside the loop, so a spurious wake-up does not extend the 50 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (50);
    std::unique_lock<std::mutex> l (lock);

    for (;;)
    {
        if (resultReady)
            break;

        if (connectionLost)
        {
            response.status = Response::lost;
            return response;
        }

        if (wakeUp.wait_until (l, deadline) == std::cv_status::timeout)
        {
            if (resultReady)
                break;

            if (connectionLost)
            {
                response.status = Response::lost;
                return response;
            }

            // The lock is released while the operating system is asked about the process, so the
            // reader can store a result in the meantime.
            l.unlock();
            const bool running = isWorkerProcessRunning();
            l.lock();

            // A result that came in while we looked still counts.
            if (resultReady)
                break;

            response.status = running ? Response::pending : Response::lost;
            return response;
        }
    }

    // A loss outranks a stored result: once the channel is marked lost, the response is lost even
    // if resultReady is set.
    if (connectionLost)
    {
        response.status = Response::lost;
        return response;
    }

    resultReady = false;
    response.status = Response::received;
    response.result = std::move (result);
    return response;
}

// The swap empties the queue, but the last stage, call, event and code remain, so a caller still
// learns which call the child was last in when no new events arrived.
ScannerSuperprocess::Progress ScannerSuperprocess::takeProgress()
{
    Progress p;
    const std::lock_guard<std::mutex> l (lock);
    p.events.swapWith (progressEvents);
    p.stage = lastStage;
    p.call = lastCall;
    p.event = lastEvent;
    p.code = lastCode;
    return p;
}

bool ScannerSuperprocess::isWorkerProcessRunning()
{
    return child != nullptr && child->isRunning();
}

// The order matters. Both threads are told to exit first, so that the closing pipe is not taken
// for a loss; closing it then releases a blocked read. The pipe object is destroyed after both
// threads have stopped, because the reader uses it without a lock. A second call finds null
// pointers and does nothing.
void ScannerSuperprocess::closeChannel()
{
    if (pinger != nullptr)
    {
        pinger->signalThreadShouldExit();
        pinger->notify();
    }

    if (reader != nullptr)
        reader->signalThreadShouldExit();

    if (pipe != nullptr)
        pipe->close();

    if (pinger != nullptr)
        pinger->stopThread (3000);

    if (reader != nullptr)
        reader->stopThread (3000);

    pinger.reset();
    reader.reset();

    const std::lock_guard<std::mutex> l (writeLock);
    pipe.reset();
}

// Escalates from a kill message, sent while the channel is still open, through a grace period to a
// forced kill. Returns true when there is no child left; on false the child object is kept.
bool ScannerSuperprocess::killWorkerProcessAndWait (int graceMs, int killWaitMs)
{
    if (pipe != nullptr)
    {
        if (isWorkerProcessRunning())
            writeMessage ({ killMessage, specialMessageSize }, 200);

        closeChannel();
    }

    if (child == nullptr)
        return true;

    if (child->waitForProcessToFinish (juce::jmax (0, graceMs)))
    {
        child.reset();
        return true;
    }

    // A kill can fail because the process ended just before it, hence the second test.
    if (child->kill() || ! child->isRunning())
    {
        if (child->waitForProcessToFinish (juce::jmax (0, killWaitMs)))
        {
            child.reset();
            return true;
        }
    }

    return false;
}

bool ScannerSuperprocess::terminateAndReap()
{
    if (terminated)
        return terminatedCleanly;

    terminated = true;
    terminatedCleanly = killWorkerProcessAndWait (500, 2000);

    // The exchange consumes the flag, so a single termination is affected.
    if (failNextReapForTest.exchange (false))
        terminatedCleanly = false;

    if (! terminatedCleanly)
        juce::Logger::writeToLog ("PLUGIN_SCAN child_reap_failed after forced termination");

    return terminatedCleanly;
}

//==============================================================================
CandidateSearchResult searchPluginCandidates (const juce::String& formatName, const juce::FileSearchPath& searchPath,
                                              const std::atomic<bool>& cancelled, int timeoutMs,
                                              const juce::File& workerExecutable)
{
    CandidateSearchResult out;

    if (cancelled.load())
        return out;

    ScanRequest request;
    request.phase = phaseEnumeration;
    request.token = makeScanToken();
    request.format = formatName;
    request.path = "candidate-search";
    juce::StringArray folders;

    for (int i = 0; i < searchPath.getNumPaths(); ++i)
        folders.add (searchPath[i].getFullPathName());

    request.payload = makeSearchPathsElement (folders)->toString();

    // Started before the child is launched, so launch time counts: with a limit of 30000 ms and a
    // launch of 5000 ms, 25000 ms remain for sending and polling.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    ScannerSuperprocess child (workerExecutable);

    if (! child.launched || ! child.sendMessageToWorker (serialiseRequest (request)))
    {
        out.error = "Nao foi possivel iniciar a busca de " + formatName + ".";
    }
    else
    {
        while (! cancelled.load())
        {
            if (juce::Time::getMillisecondCounterHiRes() - start >= (double) timeoutMs)
            {
                out.error = "A busca de " + formatName + " excedeu o tempo limite. Tente novamente.";
                break;
            }

            auto response = child.getResponse();

            if (response.status == ScannerSuperprocess::Response::pending)
                continue;

            if (response.status == ScannerSuperprocess::Response::lost)
            {
                out.error = "O processo de busca de " + formatName + " foi interrompido.";
                break;
            }

            const auto* r = response.result.get();
            const auto* list = r != nullptr ? r->getChildByName ("CANDIDATES") : nullptr;

            // The reply must match this request's token, format, phase and protocol and contain a
            // CANDIDATES element; an empty list is a valid answer, while a null or mismatched
            // reply is an error.
            if (r != nullptr && r->hasTagName ("SCAN_RESULT") && r->getIntAttribute ("protocol", 0) == protocolVersion
                 && r->getStringAttribute ("token") == request.token && r->getStringAttribute ("format") == formatName
                 && r->getStringAttribute ("phase") == "enumeration" && r->getStringAttribute ("status") == "enumerated"
                 && list != nullptr)
            {
                for (auto* c : list->getChildWithTagNameIterator ("CANDIDATE"))
                    out.candidates.addIfNotAlreadyThere (c->getStringAttribute ("id"));
            }
            else
            {
                out.error = "Resposta invalida na busca de " + formatName + ".";
            }

            break;
        }
    }

    // Runs on every path past the launch, including cancellation, and a failed reap replaces any
    // earlier error.
    if (! child.terminateAndReap())
        out.error = "Nao foi possivel encerrar o processo de busca de " + formatName + ".";

    // Partial lists are not handed out. A cancelled search normally returns no candidates and no
    // error, so the caller has to look at its own flag to tell it from an empty one.
    if (out.error.isNotEmpty() || cancelled.load())
        out.candidates.clear();

    out.candidates.removeEmptyStrings (true);
    return out;
}

AsyncCandidateSearch::AsyncCandidateSearch (SearchFunction searchFunction) : state (std::make_shared<State>())
{
    // The thread captures the shared state and not this object, so the owner may be destroyed
    // while a search is still running.
    const bool started = juce::Thread::launch ([s = state, fn = std::move (searchFunction)]
    {
        std::optional<CandidateSearchResult> r;

        if (! s->cancelled.load())
        {
            // An exception must not escape the thread function, so it is turned into a result with
            // an error text.
            try
            {
                r = fn (s->cancelled);
            }
            catch (const std::exception& e)
            {
                r = CandidateSearchResult { {}, juce::String::fromUTF8 (e.what()) };
            }
            catch (...)
            {
                r = CandidateSearchResult { {}, "Falha ao procurar plugins." };
            }
        }

        const std::lock_guard<std::mutex> l (s->mutex);

        // Checked again because cancellation may have come during the search; the result is then
        // dropped.
        if (! s->cancelled.load() && r.has_value())
            s->result = std::move (r);
    });

    // With no thread to deliver anything, the error is stored here so that polling still ends with
    // an answer.
    if (! started)
    {
        const std::lock_guard<std::mutex> l (state->mutex);
        state->result = CandidateSearchResult { {}, "Nao foi possivel iniciar a busca." };
    }
}

AsyncCandidateSearch::~AsyncCandidateSearch()
{
    // Signals without waiting, so the destroying thread is not blocked while the search winds
    // down.
    state->cancelled.exchange (true);
}

std::optional<CandidateSearchResult> AsyncCandidateSearch::takeResult()
{
    const std::lock_guard<std::mutex> l (state->mutex);

    if (state->cancelled.load() || ! state->result.has_value())
        return std::nullopt;

    auto r = std::move (state->result);
    // A moved-from optional still has a value, so without the reset the next call would return an
    // empty result instead of nothing.
    state->result.reset();
    return r;
}

// Without enabled folders, one format must both support scanning and match the name, ignoring
// case.
bool podeIniciarBusca (juce::AudioPluginFormatManager& formatManager, int enabledFolderCount)
{
    if (enabledFolderCount > 0)
        return true;

    for (auto* f : formatManager.getFormats())
        if (f->canScanForPlugins() && f->getName().containsIgnoreCase ("AudioUnit"))
            return true;

    return false;
}

} // namespace BelvarionPluginScan
