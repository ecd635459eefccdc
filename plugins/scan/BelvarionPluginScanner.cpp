/*
 * Examines plug-in candidates in child processes, so that a crash or hang there ends as a report
 * and not as the end of the host. Each candidate first passes checks that load no plug-in code,
 * then goes through one child per phase: discovery and validation for most formats, inventory and
 * one validation per class for VST3. Every attempt yields an outcome, from which the report, the
 * inconclusive flag and the return value are derived. A child that cannot be reaped blocks further
 * launches by the same scanner. A registry shared by the process finds the scanner belonging to a
 * list.
 */
#include "plugins/scan/BelvarionPluginScanner.h"
#include "plugins/scan/PluginRoles.h"
#include "files/RegularFiles.h"

namespace BelvarionPluginScan
{

namespace
{
    juce::String singleLine (const juce::XmlElement& e)
    {
        return e.toString (juce::XmlElement::TextFormat().singleLine());
    }

    void copyDescription (juce::XmlElement& e, const juce::PluginDescription* d)
    {
        // Without a description, whatever identity the worker's own result carries is left as it
        // is.
        if (d == nullptr)
            return;

        e.setAttribute ("name", d->name);
        e.setAttribute ("manufacturer", d->manufacturerName);
        e.setAttribute ("version", d->version);
        e.setAttribute ("category", d->category);
    }
}

namespace
{
    /** Which coordinator serves which list. A list owns its coordinator, so an entry lives exactly as long as the
        coordinator that made it. */
    struct CoordinatorRegistry
    {
        // Guards byList, which scanners reach from their constructor-independent calls and from
        // their destructor, possibly on different threads.
        std::mutex lock;
        std::map<const juce::KnownPluginList*, BelvarionPluginScanner*> byList;
    };

    // The function-local static is built on first use, and C++ makes that initialisation
    // thread-safe.
    CoordinatorRegistry& coordinatorRegistry()
    {
        static CoordinatorRegistry registry;
        return registry;
    }

    // The map is keyed by list, so a scanner has to be sought among the values. The lock is taken
    // and released here; callers must not hold it, since std::mutex is not recursive.
    void forgetCoordinator (BelvarionPluginScanner* scanner)
    {
        auto& r = coordinatorRegistry();
        const std::lock_guard<std::mutex> held (r.lock);

        for (auto it = r.byList.begin(); it != r.byList.end();)
            it = it->second == scanner ? r.byList.erase (it) : std::next (it);
    }
}

BelvarionPluginScanner::BelvarionPluginScanner() = default;

BelvarionPluginScanner::~BelvarionPluginScanner()
{
    forgetCoordinator (this);
}

void BelvarionPluginScanner::setKnownList (juce::KnownPluginList* list)
{
    // Dropping the old entry first keeps a scanner registered for one list at most. Passing null
    // therefore only unregisters it. This call must finish before the lock below is taken.
    forgetCoordinator (this);
    knownList = list;

    if (list != nullptr)
    {
        auto& r = coordinatorRegistry();
        const std::lock_guard<std::mutex> held (r.lock);
        r.byList[list] = this;
    }
}

// Null when no scanner is registered for the list. The lock covers the lookup only, so the caller
// depends on the list, and with it the scanner, staying alive while the pointer is used.
BelvarionPluginScanner* BelvarionPluginScanner::installedOn (const juce::KnownPluginList& list)
{
    auto& r = coordinatorRegistry();
    const std::lock_guard<std::mutex> held (r.lock);
    const auto it = r.byList.find (&list);
    return it != r.byList.end() ? it->second : nullptr;
}

// The environment is read again on each call. The first variable is accepted from 100 to 300000
// and ignored otherwise; its limit of six digits keeps the conversion within an int. The second is
// forced into 10000 to 300000, with 120000 as the default.
int BelvarionPluginScanner::timeoutForPluginMs()
{
    // Tests of what a time-out does, not of how long it takes, run with a short deadline of their own.
    if (const auto qa = juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_PLUGIN_SCAN_TIMEOUT_MS", {}).trim();
        qa.isNotEmpty() && qa.length() <= 6 && qa.containsOnly ("0123456789"))
        if (const int qaMs = qa.getIntValue(); qaMs >= 100 && qaMs <= 300000)
            return qaMs;

    const auto text = juce::SystemStats::getEnvironmentVariable ("BELVARION_PLUGIN_SCAN_TIMEOUT_MS", {}).trim();
    // Leading digits only, like the C library's reading of a number; anything else is 0.
    const auto value = text.initialSectionContainingOnly ("-0123456789").getLargeIntValue();

    // "45000ms" gives 45000, "5000" is raised to 10000, and "900000" is lowered to 300000. An
    // unset, zero, negative or non-numeric value ends here with the default.
    if (value <= 0)
        return 120000;

    if (value <= 10000)
        return 10000;

    if (value >= 300000)
        return 300000;

    return (int) value;
}

bool BelvarionPluginScanner::consumeLastScanWasInconclusive()
{
    // Reading and clearing are one atomic step, so an inconclusive result noted by the scan thread
    // at the same moment is not lost between the two.
    return lastScanInconclusive.exchange (false);
}

std::map<juce::String, juce::String> BelvarionPluginScanner::takeCandidateProblems()
{
    const std::lock_guard<std::mutex> held (problemsLock);
    // The caller receives the collected problems and the map is left empty, all under the lock, so
    // each problem is handed out once.
    return std::exchange (candidateProblems, {});
}

void BelvarionPluginScanner::appendReport (const juce::XmlElement& report)
{
    reportWriter.appendPlugin (report);

    // The first report that yields a reason decides what the player is told; later reports of the
    // same candidate do not replace it. The field is cleared when the next candidate begins.
    if (candidateProblem.isEmpty())
        candidateProblem = motivoDaFalha (report);
}

void BelvarionPluginScanner::scanFinished()
{
    // The summary carries the format of the candidate examined last, or an empty name when none
    // was examined.
    reportWriter.appendSummary (lastFormatName);
    juce::Logger::writeToLog ("PLUGIN_SCAN finished format=" + lastFormatName + " report="
                              + reportWriter.getFile().getFullPathName());
}

ScanRequest BelvarionPluginScanner::makeRequest (int phase, const juce::String& format, const juce::String& path,
                                                 const EnvironmentReport& environment) const
{
    ScanRequest r;
    r.phase = phase;
    // Every request gets its own token, under which the crash stack is later looked up. The
    // payload and the class index stay unset here and are filled in by the phases that need them.
    r.token = makeScanToken();
    r.format = format;
    r.path = path;
    r.environment = singleLine (*environmentToXml (environment));
    return r;
}

//==============================================================================
BelvarionPluginScanner::PhaseAttempt BelvarionPluginScanner::runPhase (const ScanRequest& request)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    PhaseAttempt attempt;

    // After one child could not be reaped, no further child is started. The attempt comes back
    // marked as not reaped, which callers report as a host error and count as inconclusive, not as
    // a fault of the plug-in.
    if (childUnreaped.load())
    {
        attempt.reaped = false;
        return attempt;
    }

    // The per-plug-in deadline holds for everything this thread waits on: the child's start and the request's send
    // included.
    const auto timeout = timeoutForPluginMs();
    // With a deadline of 120000 and 1500 ms spent, 118500 remain. The result can fall to zero or
    // below, so the waits that use it are given at least 1 ms.
    const auto remainingMs = [&] { return timeout - (int) std::lround (juce::Time::getMillisecondCounterHiRes() - start); };
    ScannerSuperprocess child (workerExecutable, juce::jmax (1, remainingMs()));

    // When the launch failed, the outcome keeps its initial value and the code goes straight to
    // the reaping below.
    if (child.launched)
    {
        if (! child.sendMessageToWorker (serialiseRequest (request), juce::jmax (1, remainingMs())))
        {
            // A send that used up the remaining time counts as a time-out, and one that failed
            // earlier as a send failure. Both are inconclusive, but their reports differ.
            attempt.outcome = remainingMs() <= 0 ? PhaseAttempt::timedOut : PhaseAttempt::sendFailed;
            attempt.elapsedMs = (int) std::lround (juce::Time::getMillisecondCounterHiRes() - start);
        }
        else
        {
            if (stopWanted())
            {
                attempt.outcome = PhaseAttempt::cancelled;
            }
            else
            {
                for (;;)
                {
                    // Checked on each round before the child is asked, so a child that stays alive
                    // without answering cannot hold the scan beyond the deadline.
                    if (std::lround (juce::Time::getMillisecondCounterHiRes() - start) >= timeout)
                    {
                        attempt.outcome = PhaseAttempt::timedOut;
                        break;
                    }

                    auto response = child.getResponse();

                    if (response.status == ScannerSuperprocess::Response::pending)
                    {
                        // Cancelling is considered only while no answer is there; a reply that has
                        // already arrived is still used.
                        if (stopWanted())
                        {
                            attempt.outcome = PhaseAttempt::cancelled;
                            break;
                        }

                        continue;
                    }

                    if (response.status == ScannerSuperprocess::Response::lost)
                    {
                        attempt.outcome = PhaseAttempt::childLost;
                        break;
                    }

                    attempt.outcome = PhaseAttempt::replied;
                    attempt.result = std::move (response.result);
                    break;
                }
            }

            attempt.elapsedMs = (int) std::lround (juce::Time::getMillisecondCounterHiRes() - start);
            // Progress is collected before the child is terminated. It tells the report which
            // stage and call the plug-in was in, and whether a VST3 audio class had been reached.
            attempt.progress = child.takeProgress();

            if (attempt.outcome == PhaseAttempt::childLost)
                attempt.crashStack = readCrashStack (request.token);
        }
    }

    // Each path that created the child object comes through here, including a normal reply, so no
    // child is left running on purpose. A failure sets a flag that this function tests on its next
    // call.
    attempt.reaped = child.terminateAndReap();

    if (! attempt.reaped)
        childUnreaped = true;

    return attempt;
}

void BelvarionPluginScanner::noteInconclusiveAttempt (const PhaseAttempt& a)
{
    // A crash with a reaped child and a cancelled scan are not inconclusive: the first is a
    // finding about the plug-in, the second the user's choice. Time-outs, launch or send failures,
    // empty replies and unreaped children say nothing final.
    const bool inconclusive = a.outcome == PhaseAttempt::timedOut || a.outcome == PhaseAttempt::launchFailed
                           || a.outcome == PhaseAttempt::sendFailed
                           || (a.outcome == PhaseAttempt::replied
                                && (a.result == nullptr || a.result->getStringAttribute ("status") == "host_internal_error"))
                           || ! a.reaped;

    // The flag is only raised here, never lowered, so a later good attempt does not hide an
    // earlier inconclusive one.
    if (inconclusive)
        lastScanInconclusive = true;
}

void BelvarionPluginScanner::setReportFailure (juce::XmlElement& e, const juce::String& status, const juce::String& stage,
                                               const juce::String& code, const juce::String& message,
                                               const juce::String& call)
{
    // All five attributes are written each time, so a later call fully replaces an earlier
    // diagnosis and leaves no mixture of the two.
    e.setAttribute ("status", status);
    e.setAttribute ("failureStage", stage);
    e.setAttribute ("failureCall", call);
    e.setAttribute ("errorCode", code);
    e.setAttribute ("errorMessage", message);
}

std::unique_ptr<juce::XmlElement> BelvarionPluginScanner::reportForAttempt (const ScanRequest& request,
                                                                            const PhaseAttempt& attempt,
                                                                            const EnvironmentReport& environment,
                                                                            const juce::PluginDescription* description)
{
    std::unique_ptr<juce::XmlElement> e;

    if (attempt.result != nullptr)
    {
        // Works on a copy, because callers still read the status and child elements of the
        // attempt's own result after the report is made.
        e = std::make_unique<juce::XmlElement> (*attempt.result);
    }
    else
    {
        e = std::make_unique<juce::XmlElement> ("PLUGIN_REPORT");
        e->setAttribute ("token", request.token);
        e->setAttribute ("phase", phaseName (request.phase));
        e->setAttribute ("format", request.format);
        e->setAttribute ("path", request.path);
    }

    // The worker's result may carry another tag, so the name is set for both branches.
    e->setTagName ("PLUGIN_REPORT");
    e->setAttribute ("elapsedMs", attempt.elapsedMs);

    if (request.classIndex >= 0)
        e->setAttribute ("classIndex", request.classIndex);

    environment.writeTo (*e);
    // Comes after the worker's attributes were copied, so a given description overrides the name,
    // maker, version and category found there.
    copyDescription (*e, description);

    const auto& p = attempt.progress;

    switch (attempt.outcome)
    {
        // A reply with a result keeps the status the worker wrote, whether success or failure.
        // Only an empty reply is turned into a host error.
        case PhaseAttempt::replied:
            if (attempt.result == nullptr)
                setReportFailure (*e, "host_internal_error", "protocol", "empty_result", "worker returned no XML result", {});
            break;

        case PhaseAttempt::childLost:
            // The last stage and call the child announced locate the crash. A child that announced
            // nothing is reported as lost during worker startup.
            setReportFailure (*e, "crash", p.stage.isNotEmpty() ? p.stage : juce::String ("worker_startup"),
                              p.code.isNotEmpty() ? p.code : juce::String ("child_connection_lost"),
                              "scanner child terminated while inside plugin code", p.call);
            e->setAttribute ("stack", attempt.crashStack.isNotEmpty()
                                          ? attempt.crashStack
                                          : juce::String ("stack unavailable; worker crashed before a stack could be captured"));
            break;

        case PhaseAttempt::timedOut:
            setReportFailure (*e, "timeout", p.stage.isNotEmpty() ? p.stage : juce::String ("worker_startup"),
                              "timeout_" + juce::String (timeoutForPluginMs()) + "ms",
                              "plugin did not return before the per-plugin deadline", p.call);
            e->setAttribute ("stack", "unavailable: process was alive but unresponsive");
            break;

        case PhaseAttempt::cancelled:
            setReportFailure (*e, "cancelled", "cancelled", "user_cancelled", "scan cancelled by user", {});
            break;

        case PhaseAttempt::sendFailed:
            setReportFailure (*e, "host_internal_error", "ipc", "request_send_failed",
                              "Belvarion could not send the scan request to its child", {});
            break;

        default:
            setReportFailure (*e, "host_internal_error", "worker_startup", "child_launch_failed",
                              "Belvarion could not launch its scanner subprocess", {});
            break;
    }

    // Placed after the switch so that it wins over the outcome: a time-out whose child could not
    // be reaped ends as "child_reap_failed". The stack text set for the time-out remains.
    if (! attempt.reaped)
        setReportFailure (*e, "host_internal_error", "worker_shutdown", "child_reap_failed",
                          "scanner child could not be terminated and reaped", {});

    for (auto* event : attempt.progress.events)
    {
        // The report takes ownership of the copy, while the original event stays with the attempt.
        auto* copy = new juce::XmlElement (*event);
        copy->setTagName ("EVENT");
        e->addChildElement (copy);
    }

    juce::Logger::writeToLog ("PLUGIN_SCAN result status=" + e->getStringAttribute ("status")
                              + " format=" + e->getStringAttribute ("format")
                              + " name=\"" + e->getStringAttribute ("name") + "\""
                              + " stage=" + e->getStringAttribute ("failureStage")
                              + " call=\"" + e->getStringAttribute ("failureCall") + "\""
                              + " code=" + e->getStringAttribute ("errorCode")
                              + " elapsedMs=" + juce::String (attempt.elapsedMs));
    return e;
}

std::unique_ptr<juce::XmlElement> BelvarionPluginScanner::makePolicySkipReport (const juce::String& formatName,
                                                                                const juce::String& path)
{
    auto e = std::make_unique<juce::XmlElement> ("PLUGIN_REPORT");
    e->setAttribute ("token", makeScanToken());
    e->setAttribute ("phase", "preflight");
    e->setAttribute ("format", formatName);
    e->setAttribute ("path", path);
    // Has a status of its own, so that an intentional skip can be told apart from a failure. No
    // environment is collected for it.
    setReportFailure (*e, "skipped_system_component", "discovery", "host_policy_system_component",
                      "non-musical Apple system Audio Unit intentionally skipped", {});
    e->setAttribute ("architecture", "Apple system component");
    e->setAttribute ("initializationTimeMs", "0");
    e->setAttribute ("totalTimeMs", "0");
    e->setAttribute ("stack", "not applicable: plugin code was not loaded");
    return e;
}

std::unique_ptr<juce::XmlElement> BelvarionPluginScanner::makeArchitectureReport (const juce::String& formatName,
                                                                                  const juce::String& path,
                                                                                  const juce::PluginDescription* description,
                                                                                  const EnvironmentReport& env)
{
    auto e = std::make_unique<juce::XmlElement> ("PLUGIN_REPORT");
    e->setAttribute ("token", makeScanToken());
    e->setAttribute ("phase", "preflight");
    e->setAttribute ("format", formatName);
    e->setAttribute ("path", path);
    env.writeTo (*e);
    copyDescription (*e, description);
    // For an arm64 plug-in in a native x86_64 process the message reads "plugin architecture arm64
    // cannot load in process x86_64 (native)", provided the environment uses those names.
    setReportFailure (*e, "architecture_incompatible", "preflight", "architecture_mismatch",
                      "plugin architecture " + env.architecture + " cannot load in process " + env.processArchitecture
                          + (env.rosetta ? " (Rosetta)" : " (native)"), {});
    e->setAttribute ("initializationTimeMs", "0");
    e->setAttribute ("totalTimeMs", "0");
    e->setAttribute ("stack", "not applicable: rejected before loading");
    return e;
}

namespace
{
    const char* kindName (belvarion::files::FileKind kind)
    {
        using belvarion::files::FileKind;

        switch (kind)
        {
            case FileKind::missing: return "missing";
            case FileKind::regular: return "regular file";
            case FileKind::folder:  return "folder";
            case FileKind::fifo:    return "fifo";
            case FileKind::device:  return "device";
            case FileKind::socket:  return "socket";
            // "other" leaves the switch and shares the "unreadable" text with any value not
            // listed.
            case FileKind::other:   break;
        }

        return "unreadable";
    }
}

std::unique_ptr<juce::XmlElement> BelvarionPluginScanner::makeUnusableBundleReport (const juce::String& formatName,
                                                                                    const juce::String& path,
                                                                                    const EnvironmentReport& env)
{
    using belvarion::files::FileKind;

    // A null result means there is no objection and the worker may go on. Identifiers that are not
    // absolute paths cannot be judged on disk and pass.
    if (! juce::File::isAbsolutePath (path))
        return nullptr;

    const juce::File bundle (path);
    const auto kind = belvarion::files::kindOf (bundle);
    juce::String code, message;
    auto refusedKind = kind;

    if (kind == FileKind::missing || kind == FileKind::other)
    {
        code = "vst3_bundle_unreachable";
        message = "VST3 bundle path leads nowhere (" + juce::String (kindName (kind)) + ": a broken link or a loop of links)";
    }
    else if (kind == FileKind::fifo || kind == FileKind::device || kind == FileKind::socket)
    {
        code = "vst3_bundle_not_regular";
        message = "VST3 bundle is neither a folder nor a regular file (" + juce::String (kindName (kind)) + ")";
    }
    else if (kind == FileKind::folder)
    {
        // For "/p/Echo.vst3", with "x86_64" as the architecture name, this is
        // "/p/Echo.vst3/Contents/x86_64-linux/Echo.so". The module's name is derived from the
        // bundle's, so a module named differently counts as missing and goes to the worker.
        const auto module = bundle.getChildFile ("Contents").getChildFile (processArchitectureName() + "-linux")
                                  .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
        const auto moduleKind = belvarion::files::kindOf (module);

        // A bundle without its module is left to the worker, which reports it as any module without a factory.
        if (moduleKind == FileKind::missing || moduleKind == FileKind::regular)
            return nullptr;

        // From here the report names the module's kind, since the bundle itself is an ordinary
        // folder.
        refusedKind = moduleKind;
        code = "vst3_module_not_regular";
        message = "VST3 module " + module.getRelativePathFrom (bundle) + " is not a regular file ("
                  + kindName (moduleKind) + ")";
    }
    else
    {
        // What is left is a bundle that is a single regular file, which the worker may examine.
        return nullptr;
    }

    auto e = std::make_unique<juce::XmlElement> ("PLUGIN_REPORT");
    e->setAttribute ("token", makeScanToken());
    e->setAttribute ("phase", "preflight");
    e->setAttribute ("format", formatName);
    e->setAttribute ("path", path);
    env.writeTo (*e);
    setReportFailure (*e, "initialization_failure", "preflight", code, message, {});
    e->setAttribute ("fileKind", kindName (refusedKind));
    e->setAttribute ("initializationTimeMs", "0");
    e->setAttribute ("totalTimeMs", "0");
    e->setAttribute ("stack", "not applicable: rejected before loading");
    return e;
}

//==============================================================================
EnvironmentReport BelvarionPluginScanner::getEnvironment (const juce::String& path,
                                                          const juce::PluginDescription* description)
{
    // An existing path is cached under the path alone, so each of its descriptions shares the
    // environment collected first. An identifier that is no existing file adds name and maker to
    // the key, because only the description can then tell entries apart.
    const bool exists = juce::File::isAbsolutePath (path) && juce::File (path).exists();
    const auto key = (description == nullptr || exists) ? path
                                                        : path + "|" + description->name + "|" + description->manufacturerName;

    if (auto it = environmentCache.find (key); it != environmentCache.end())
        return it->second;

    auto env = collectEnvironment (path, description);
    environmentCache[key] = env;
    return env;
}

bool BelvarionPluginScanner::reachedVST3AudioClass (const PhaseAttempt& attempt)
{
    // Both strings must equal what the worker sends with its progress events; a change on one side
    // alone would make each audio class look unreached.
    for (auto* e : attempt.progress.events)
        if (e->getStringAttribute ("stage") == "discovery_class" && e->getStringAttribute ("call") == "VST3 audio class selected")
            return true;

    return false;
}

bool BelvarionPluginScanner::descriptionBelongsToCandidate (const juce::String& descriptionPath,
                                                            const juce::String& candidatePath)
{
    if (descriptionPath == candidatePath)
        return true;

    // A description may name a file within the bundle: "/p/Echo.vst3/Contents/a.so" belongs to the
    // folder "/p/Echo.vst3", but "/p/Other.vst3" does not. This keeps a reply from entering a
    // plug-in under a foreign path.
    const juce::File candidate (candidatePath);
    return juce::File::isAbsolutePath (candidatePath) && juce::File::isAbsolutePath (descriptionPath)
        && candidate.isDirectory() && juce::File (descriptionPath).isAChildOf (candidate);
}

int BelvarionPluginScanner::removeStaleDescriptions (juce::KnownPluginList& list, const juce::String& formatName,
                                                     const juce::String& path)
{
    const juce::File scanned (juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File());
    // Descriptions inside a folder are matched for VST3 only. Other formats need an identical
    // identifier, so scanning a folder does not drop their neighbours.
    const bool bundleFolder = formatName == "VST3" && scanned != juce::File() && scanned.isDirectory();
    int removed = 0;

    // getTypes returns a copy, so removing from the list does not disturb the loop.
    for (const auto& type : list.getTypes())
    {
        if (type.pluginFormatName != formatName)
            continue;

        const bool samePath = type.fileOrIdentifier == path;
        const bool insideBundle = bundleFolder && juce::File::isAbsolutePath (type.fileOrIdentifier)
                                  && juce::File (type.fileOrIdentifier).isAChildOf (scanned);

        if (samePath || insideBundle)
        {
            // The list coalesces its change messages, so listeners hear of the removals once.
            list.removeType (type);
            ++removed;
        }
    }

    return removed;
}

// JUCE's known-plug-in list blacklists a candidate when its custom scanner returns false, so false
// is kept for candidates that crashed and gave nothing usable. Skipped, cancelled and inconclusive
// candidates return true and can be scanned again.
bool BelvarionPluginScanner::findPluginTypesFor (juce::AudioPluginFormat& format,
                                                 juce::OwnedArray<juce::PluginDescription>& results,
                                                 const juce::String& identifier)
{
    // The array may already hold results of earlier candidates, so "gave nothing" is judged by
    // growth and not by emptiness.
    const int before = results.size();
    candidateProblem.clear();
    candidateSkippedByPolicy = false;

    const bool keep = examineCandidate (format, results, identifier);

    // A player who sees the scan's end box learns why each bundle gave nothing, not only that it did.
    if (results.size() == before && ! candidateSkippedByPolicy && ! stopWanted())
    {
        const std::lock_guard<std::mutex> held (problemsLock);
        // The fallback text covers a candidate whose reports gave no reason, such as a module in
        // which each class was skipped.
        candidateProblems[identifier] = candidateProblem.isNotEmpty()
                                            ? candidateProblem
                                            : juce::String::fromUTF8 ("nenhuma classe de áudio no módulo");
    }

    return keep;
}

bool BelvarionPluginScanner::examineCandidate (juce::AudioPluginFormat& formatIn,
                                               juce::OwnedArray<juce::PluginDescription>& results,
                                               const juce::String& identifier)
{
    auto* format = &formatIn;

    // Wrappers may be nested, so they are peeled off until the real format is reached. The VST3
    // test below needs the real type.
    while (auto* prepared = dynamic_cast<PreparedPluginFormat*> (format))
        format = &prepared->getInner();

    const auto formatName = format->getName();
    lastFormatName = formatName;

    // Old entries go before the examination, so a plug-in that now fails does not stay listed from
    // an earlier scan. Successful ones come back through the results.
    if (knownList != nullptr)
        removeStaleDescriptions (*knownList, formatName, identifier);

    if (ehAudioUnitDeSistema (identifier))
    {
        // Keeps the caller from listing an intentional skip among the candidates that gave
        // nothing.
        candidateSkippedByPolicy = true;
        appendReport (*makePolicySkipReport (formatName, identifier));
        juce::Logger::writeToLog ("PLUGIN_SCAN skip_system_component path=" + identifier);
        return true;
    }

    const auto environment = getEnvironment (identifier, nullptr);

    if (! environment.architectureCompatible)
    {
        appendReport (*makeArchitectureReport (formatName, identifier, nullptr, environment));
        return true;
    }

    if (dynamic_cast<juce::VST3PluginFormat*> (format) != nullptr)
    {
        // No child is started for a bundle that could only make it wait or fail; the player is told why.
        if (auto refused = makeUnusableBundleReport (formatName, identifier, environment))
        {
            appendReport (*refused);
            juce::Logger::writeToLog ("PLUGIN_SCAN unusable_bundle path=" + identifier
                                      + " code=" + refused->getStringAttribute ("errorCode"));
            return true;
        }

        return findVST3PluginTypesFor (*format, results, identifier, environment);
    }

    // Discovery, then one validation per description.
    auto request = makeRequest (phaseDiscovery, formatName, identifier, environment);
    auto attempt = runPhase (request);
    noteInconclusiveAttempt (attempt);

    // A cancelled scan leaves no report. If the child could not be reaped, the code goes on
    // instead, so that this is reported.
    if (attempt.outcome == PhaseAttempt::cancelled && attempt.reaped)
        return true;

    if (attempt.outcome != PhaseAttempt::replied || ! attempt.reaped || attempt.result == nullptr
         || attempt.result->getStringAttribute ("status") != "discovered")
    {
        appendReport (*reportForAttempt (request, attempt, environment, nullptr));
        // False only for a crash whose child was properly reaped. A time-out, a host error or a
        // failure the worker itself reported returns true.
        return ! (attempt.outcome == PhaseAttempt::childLost && attempt.reaped);
    }

    auto* list = attempt.result->getChildByName ("DESCRIPTIONS");

    if (list == nullptr)
    {
        // The worker said "discovered" but sent no list. That is a protocol error on the host's
        // side, so the candidate is not blamed and its report is rewritten as a host error.
        lastScanInconclusive = true;
        auto report = reportForAttempt (request, attempt, environment, nullptr);
        setReportFailure (*report, "host_internal_error", "protocol", "missing_descriptions",
                          "discovery result omitted DESCRIPTIONS", {});
        appendReport (*report);
        return true;
    }

    int discovered = 0, validated = 0, fatal = 0, retryable = 0;

    for (auto* element : list->getChildIterator())
    {
        // Descriptions validated before the stop stay in the results.
        if (stopWanted())
            return true;

        juce::PluginDescription description;

        if (! description.loadFromXml (*element))
        {
            // An unreadable description counts as retryable, which also keeps crashes of its
            // siblings from condemning the candidate.
            lastScanInconclusive = true;
            ++retryable;
            continue;
        }

        ++discovered;
        const auto descEnv = getEnvironment (identifier, &description);

        if (! descEnv.architectureCompatible)
        {
            appendReport (*makeArchitectureReport (formatName, identifier, &description, descEnv));
            ++retryable;
            continue;
        }

        auto validation = makeRequest (phaseValidation, formatName, identifier, descEnv);
        // The element is passed on as discovered, so the new child validates exactly that
        // description without repeating the discovery.
        validation.payload = singleLine (*element);
        auto v = runPhase (validation);
        noteInconclusiveAttempt (v);

        if (v.outcome == PhaseAttempt::cancelled && v.reaped)
            return true;

        auto report = reportForAttempt (validation, v, descEnv, &description);
        appendReport (*report);

        if (report->getStringAttribute ("status") == "loaded_success")
        {
            // The array owns its entries, hence a heap copy of the local description.
            results.add (new juce::PluginDescription (description));
            ++validated;
        }
        else if (v.reaped && v.outcome == PhaseAttempt::childLost)
        {
            ++fatal;
        }
        else
        {
            ++retryable;
        }
    }

    juce::Logger::writeToLog ("PLUGIN_SCAN candidate_done format=" + formatName + " path=" + identifier
                              + " discovered=" + juce::String (discovered) + " validated=" + juce::String (validated)
                              + " fatal=" + juce::String (fatal) + " retryable_or_skipped=" + juce::String (retryable));
    // Two descriptions that both crash give validated 0, fatal 2, retryable 0 and return false. If
    // one times out instead, retryable is 1 and the result is true. An empty list also returns
    // true, as fatal is 0.
    return ! (validated == 0 && fatal >= 1 && retryable == 0);
}

// Uses one child to count the factory's classes and then a fresh one for each class, so a class
// that crashes does not take the others with it.
bool BelvarionPluginScanner::findVST3PluginTypesFor (juce::AudioPluginFormat& format,
                                                     juce::OwnedArray<juce::PluginDescription>& results,
                                                     const juce::String& path, const EnvironmentReport& environment)
{
    const auto formatName = format.getName();
    auto inventory = makeRequest (phaseVst3Inventory, formatName, path, environment);
    auto attempt = runPhase (inventory);
    noteInconclusiveAttempt (attempt);

    if (attempt.outcome == PhaseAttempt::cancelled && attempt.reaped)
        return true;

    if (attempt.outcome != PhaseAttempt::replied || ! attempt.reaped || attempt.result == nullptr
         || attempt.result->getStringAttribute ("status") != "inventoried")
    {
        appendReport (*reportForAttempt (inventory, attempt, environment, nullptr));
        return ! (attempt.outcome == PhaseAttempt::childLost && attempt.reaped);
    }

    const auto classCount = attempt.result->getIntAttribute ("classCount", -1);

    // A missing attribute reads as -1 and is refused here. The upper bound matters because each
    // class costs a child process of its own, with its own deadline.
    if (classCount < 0 || classCount > 4096)
    {
        lastScanInconclusive = true;
        auto report = reportForAttempt (inventory, attempt, environment, nullptr);
        setReportFailure (*report, "host_internal_error", "protocol", "invalid_vst3_class_count",
                          "VST3 factory returned an invalid class count", {});
        appendReport (*report);
        return true;
    }

    // The successful inventory is reported as well, ahead of the reports of its classes.
    appendReport (*reportForAttempt (inventory, attempt, environment, nullptr));
    CandidateValidationAccumulator acc (results);
    int audioClasses = 0;

    for (int i = 0; i < classCount; ++i)
    {
        if (stopWanted())
            return true;

        auto request = makeRequest (phaseVst3ClassValidation, formatName, path, environment);
        request.environment = inventory.environment;
        request.classIndex = i;
        auto a = runPhase (request);
        noteInconclusiveAttempt (a);

        if (a.outcome == PhaseAttempt::cancelled && a.reaped)
            return true;

        // Separates a crash within a selected audio class, which counts against the plug-in, from
        // one before any such class was selected. The latter is marked inconclusive and later
        // counted as retryable.
        const bool reached = reachedVST3AudioClass (a);
        bool accepted = false;
        juce::PluginDescription description;

        if (reached)
        {
            ++audioClasses;
        }
        else if (a.outcome == PhaseAttempt::childLost)
        {
            lastScanInconclusive = true;
        }

        // Only a child lost before reaching an audio class bypasses this block; each other attempt
        // may be a skip or a success.
        if (! (! reached && a.outcome == PhaseAttempt::childLost))
        {
            if (a.reaped && a.outcome == PhaseAttempt::replied && a.result != nullptr
                 && a.result->getStringAttribute ("status") == "class_skipped")
            {
                // A skipped class is reported but enters no counter. With three classes, two
                // skipped and one crashing, fatal is 1 and retryable 0, so the candidate still
                // returns false.
                appendReport (*reportForAttempt (request, a, environment, nullptr));
                continue;
            }

            if (a.reaped && a.outcome == PhaseAttempt::replied && a.result != nullptr
                 && a.result->getStringAttribute ("status") == "loaded_success")
            {
                // Success alone is not enough: the description must load, lie at or inside the
                // scanned path, and name the scanned format. Otherwise it stays out of the
                // results.
                if (auto* plugin = a.result->getChildByName ("PLUGIN"))
                    accepted = description.loadFromXml (*plugin)
                            && descriptionBelongsToCandidate (description.fileOrIdentifier, path)
                            && description.pluginFormatName == formatName;
            }
        }

        // A description that was not accepted is withheld, so its fields are not copied into the
        // report.
        auto report = reportForAttempt (request, a, environment, accepted ? &description : nullptr);

        // The worker claimed success but the description failed the checks above, so the success
        // status is overwritten and the scan is marked inconclusive.
        if (a.result != nullptr && a.result->getStringAttribute ("status") == "loaded_success" && ! accepted)
        {
            lastScanInconclusive = true;
            setReportFailure (*report, "host_internal_error", "protocol", "invalid_validated_description",
                              "validated VST3 class omitted or changed its identity", {});
        }

        appendReport (*report);

        // Each class that was not skipped lands in exactly one of three groups. An unreaped child
        // is never fatal, even when the plug-in crashed, because the host could not finish its own
        // part.
        if (accepted)
            acc.addLoaded (description);
        else if (reached && a.reaped && a.outcome == PhaseAttempt::childLost)
            ++acc.fatal;
        else
            ++acc.retryableOrSkipped;

        // Further classes would get no child anyway, since runPhase refuses to start one from now
        // on. This class was counted as retryable unless it was accepted, so the candidate returns
        // true.
        if (! a.reaped)
            break;
    }

    juce::Logger::writeToLog ("PLUGIN_SCAN candidate_done format=" + formatName + " path=" + path
                              + " factory_classes=" + juce::String (classCount) + " audio_classes=" + juce::String (audioClasses)
                              + " validated=" + juce::String (acc.validated) + " fatal=" + juce::String (acc.fatal)
                              + " retryable_or_skipped=" + juce::String (acc.retryableOrSkipped));
    // The same rule as for other formats: one validated or one retryable class is enough to keep
    // the candidate from being rejected.
    return ! (acc.validated == 0 && acc.fatal >= 1 && acc.retryableOrSkipped == 0);
}

} // namespace BelvarionPluginScan
