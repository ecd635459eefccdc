/*
 * Runs the scan requests that a coordinator process sends and answers each with a SCAN_RESULT
 * element. Messages are queued as they arrive and taken one at a time on the message thread; a
 * request runs there, or on its own thread when the format needs the message thread free during
 * creation. While it runs, a diagnostics callback sends each host-call event, passes its stage and
 * call to CrashCapture and keeps the last critical failure, which later names the cause in the
 * result. During validation an empty status attribute means "not decided yet", and the order is
 * create, activate, release, destroy, leave the module.
 */
#include "plugins/scan/PluginScannerSubprocess.h"
#include "plugins/scan/CrashCapture.h"
#include "plugins/scan/PluginRoles.h"
#include "plugins/scan/Vst3ClassReader.h"
#include "plugins/scan/Vst3HostCalls.h"

namespace BelvarionPluginScan
{

using Diag = juce::PluginHostDiagnostics;

// Runs one request away from the message thread. It keeps its own copy of the request, because the
// one it is made from is a local of the message loop, which returns once the thread has started.
// The worker is held by reference and must outlive the thread.
class PluginScannerSubprocess::RequestThread : public juce::Thread
{
public:
    RequestThread (PluginScannerSubprocess& w, ScanRequest r) : juce::Thread ("Belvarion AU scan"), worker (w), request (std::move (r)) {}
    ~RequestThread() override { stopThread (1000); }
    void run() override { worker.executeAndSend (request); }

private:
    PluginScannerSubprocess& worker;
    ScanRequest request;
};

PluginScannerSubprocess::PluginScannerSubprocess()
{
    CrashCapture::install();
}

PluginScannerSubprocess::~PluginScannerSubprocess()
{
    // The order matters: first no new request may start, then the callback, which holds a raw
    // pointer to this object, is removed, and last the request thread is given up to a second to
    // end while the members it uses still exist.
    cancelPendingUpdate();
    Diag::clearCallback();
    requestThread.reset();
}

// The call can come from a background thread, so the message is only stored here and worked on in
// handleAsyncUpdate() on the message thread. Empty messages are dropped without an answer.
void PluginScannerSubprocess::handleMessageFromCoordinator (const juce::MemoryBlock& message)
{
    if (message.getSize() == 0)
        return;

    {
        const std::lock_guard<std::mutex> l (queueLock);
        incomingMessages.push_back (message);
    }

    // Several triggers may merge into one callback, which is why handleAsyncUpdate() loops over
    // the queue and does not take just one message.
    triggerAsyncUpdate();
}

void PluginScannerSubprocess::handleConnectionLost()
{
    juce::JUCEApplicationBase::quit();
}

// Builds the part the answers share, echoing the request's token and fields so that an answer can
// be matched to its request. No status is set: validate() relies on its absence to see that
// nothing has been decided.
std::unique_ptr<juce::XmlElement> PluginScannerSubprocess::makeBaseResult (const ScanRequest& request)
{
    auto e = std::make_unique<juce::XmlElement> ("SCAN_RESULT");
    e->setAttribute ("protocol", protocolVersion);
    e->setAttribute ("token", request.token);
    e->setAttribute ("phase", phaseName (request.phase));
    e->setAttribute ("format", request.format);
    e->setAttribute ("path", request.path);

    if (request.classIndex >= 0)
        e->setAttribute ("classIndex", request.classIndex);

    // Copied after the attributes above, so an environment attribute of the same name replaces one
    // of them. Text that does not parse or has another tag adds nothing.
    if (auto env = parseScanXml (request.environment))
        if (env->hasTagName ("ENVIRONMENT"))
            for (int i = 0; i < env->getNumAttributes(); ++i)
                e->setAttribute (env->getAttributeName (i), env->getAttributeValue (i));

    return e;
}

void PluginScannerSubprocess::setFailure (juce::XmlElement& e, const juce::String& status, const juce::String& stage,
                                          const juce::String& code, const juce::String& message,
                                          const juce::String& call)
{
    e.setAttribute ("status", status);
    e.setAttribute ("failureStage", stage);
    e.setAttribute ("failureCall", call);
    e.setAttribute ("errorCode", code);
    e.setAttribute ("errorMessage", message);
}

// Events can arrive on any thread, so the caller gets its own copy to read without the lock. Null
// means that no critical failure has been recorded for this request.
std::unique_ptr<juce::XmlElement> PluginScannerSubprocess::copyLastFailureEvent()
{
    const std::lock_guard<std::mutex> l (eventLock);
    return lastFailureEvent != nullptr ? std::make_unique<juce::XmlElement> (*lastFailureEvent) : nullptr;
}

// Prefers the recorded event because it names the stage and call that failed; the caller's
// defaults, its message included, are used when there is none.
void PluginScannerSubprocess::setFailureFromLastEvent (juce::XmlElement& e, const juce::String& status,
                                                       const juce::String& defaultStage,
                                                       const juce::String& defaultCode,
                                                       const juce::String& defaultMessage)
{
    if (auto last = copyLastFailureEvent())
        setFailure (e, status, last->getStringAttribute ("stage"), last->getStringAttribute ("code"),
                    last->getStringAttribute ("detail"), last->getStringAttribute ("call"));
    else
        setFailure (e, status, defaultStage, defaultCode, defaultMessage);
}

bool PluginScannerSubprocess::sendXml (const juce::XmlElement& element)
{
    if (sendOverride)
    {
        sendOverride (element);
        return true;
    }

    return sendMessageToCoordinator (replyMessage (element));
}

void PluginScannerSubprocess::beginDiagnostics (const ScanRequest& request)
{
    CrashCapture::setTarget (request.token);
    CrashCapture::setActive ("worker_startup", "request accepted");

    {
        // Cleared before the new callback is installed, so a failure of the previous request is
        // not blamed on this one.
        const std::lock_guard<std::mutex> l (eventLock);
        lastFailureEvent.reset();
    }

    // The request is captured by value, since the callback outlives the caller's reference when
    // the request runs on its own thread.
    Diag::setCallback ([this, request] (const Diag::Event& event)
    {
        // Done first: a begin event is reported before the host call is made, so the stage and
        // call are already set if that call crashes.
        CrashCapture::setActive (event.stage, event.call);
        auto element = diagnosticEventToXml (event, request);

        // Only a failed end of a critical call is kept, and a later one replaces an earlier one. A
        // call left by an exception counts as well, since the scope's destructor reports it as
        // failed.
        if (event.kind == Diag::EventKind::end && ! event.success && event.critical)
        {
            const std::lock_guard<std::mutex> l (eventLock);
            lastFailureEvent = std::make_unique<juce::XmlElement> (*element);
        }

        sendXml (*element);
    });
}

// Runs before the result goes out, so that scopes opened afterwards send nothing for a request
// that is already answered.
void PluginScannerSubprocess::finishDiagnostics()
{
    Diag::clearCallback();
    CrashCapture::setActive ("idle", "none");
}

juce::AudioPluginFormat* PluginScannerSubprocess::findFormat (const juce::String& name)
{
    for (auto* f : formatManager.getFormats())
        if (f->getName() == name)
            return f;

    return nullptr;
}

void PluginScannerSubprocess::handleAsyncUpdate()
{
    for (;;)
    {
        juce::MemoryBlock block;
        {
            const std::lock_guard<std::mutex> l (queueLock);

            if (incomingMessages.empty())
                return;

            block = std::move (incomingMessages.front());
            incomingMessages.pop_front();
        }

        ScanRequest request;
        juce::String rejection;

        // Diagnostics are not running yet, so this path has none to finish. The result echoes
        // whatever fields the request holds at this point.
        if (! deserialiseRequest (block, request, rejection))
        {
            auto result = makeBaseResult (request);
            setFailure (*result, "host_internal_error", "protocol", "invalid_request", rejection);
            sendXml (*result);
            continue;
        }

        beginDiagnostics (request);

        // Registered with the first valid request and not in the constructor, so that a crash or
        // an empty format list is reported against a request. The flag lets later requests skip
        // it.
        if (! formatsRegistered)
        {
            Diag::ScopedCall scope ("factory", "host addDefaultFormatsToManager", true, {});
            formatManager.addDefaultFormats();
            formatsRegistered = true;
            scope.finish (formatManager.getNumFormats() > 0, formatManager.getNumFormats(), {});
        }

        auto* format = findFormat (request.format);

        if (format == nullptr)
        {
            auto result = makeBaseResult (request);
            setFailure (*result, "host_internal_error", "factory", "format_not_registered",
                        "format not registered in scanner worker");
            finishDiagnostics();
            sendXml (*result);
            continue;
        }

        juce::PluginDescription requested;
        requested.fileOrIdentifier = request.path;

        if (auto xml = parseScanXml (request.payload))
            requested.loadFromXml (*xml);

        // Such a format finishes creating its instance through the message thread, so waiting for
        // it on that thread would block it. Enumeration creates no instance and stays here.
        if (request.phase != phaseEnumeration && format->requiresUnblockedMessageThreadDuringCreation (requested))
        {
            requestThread.reset();
            requestThread = std::make_unique<RequestThread> (*this, request);

            if (! requestThread->startThread())
            {
                auto result = makeBaseResult (request);
                setFailure (*result, "host_internal_error", "worker_startup", "thread_start_failed",
                            "could not start asynchronous AU scan thread");
                finishDiagnostics();
                sendXml (*result);
            }

            // Returns instead of continuing so that the message thread goes back to dispatching;
            // the request thread sends the result itself from executeAndSend().
            return;
        }

        executeAndSend (request);
    }
}

void PluginScannerSubprocess::executeAndSend (const ScanRequest& request)
{
    std::unique_ptr<juce::XmlElement> result;
    auto* format = findFormat (request.format);

    if (format == nullptr)
    {
        result = makeBaseResult (request);
        setFailure (*result, "host_internal_error", "factory", "format_not_registered",
                    "format disappeared from scanner worker");
    }
    else
    {
        // result is assigned when a phase returns, so after a throw nothing half-built is left in
        // it and the handlers start from a new base result.
        try
        {
            switch (request.phase)
            {
                case phaseDiscovery:           result = discover (request, *format); break;
                case phaseValidation:          result = validate (request, *format); break;
                case phaseVst3Inventory:       result = inventoryVST3 (request, *format); break;
                case phaseVst3ClassValidation: result = validateVST3Class (request, *format); break;
                default:                       result = enumerate (request, *format); break;
            }
        }
        catch (const std::exception& e)
        {
            // Unwinding has already run the destructors of open scopes, so a critical call that
            // threw is on record as a failure event and names the result. The exception's own text
            // is used when no critical failure was recorded.
            result = makeBaseResult (request);
            setFailureFromLastEvent (*result, "plugin_internal_error", "unknown", "cpp_exception",
                                     juce::String::fromUTF8 (e.what()));
            result->setAttribute ("stack", juce::SystemStats::getStackBacktrace());
        }
        catch (...)
        {
            result = makeBaseResult (request);
            setFailureFromLastEvent (*result, "plugin_internal_error", "unknown", "unknown_exception",
                                     "plugin threw a non-standard exception");
            result->setAttribute ("stack", juce::SystemStats::getStackBacktrace());
        }
    }

    finishDiagnostics();
    sendXml (*result);
}

std::unique_ptr<juce::XmlElement> PluginScannerSubprocess::enumerate (const ScanRequest& request,
                                                                      juce::AudioPluginFormat& format)
{
    auto result = makeBaseResult (request);
    auto xml = parseScanXml (request.payload);

    if (xml == nullptr || ! xml->hasTagName ("SEARCH_PATHS"))
    {
        setFailure (*result, "host_internal_error", "enumeration", "invalid_paths", "Invalid plugin search paths");
        return result;
    }

    juce::FileSearchPath searchPath;

    for (auto* p : xml->getChildWithTagNameIterator ("PATH"))
    {
        const auto value = p->getStringAttribute ("value");

        // Relative paths and folders that do not exist are left out silently; the absolute test
        // comes first because juce::File expects an absolute path.
        if (juce::File::isAbsolutePath (value) && juce::File (value).isDirectory())
            searchPath.add (juce::File (value));
    }

    // Drops repeated folders and folders inside another one, whose plug-ins the recursive search
    // below would find twice: "/P" and "/P/Sub" leave "/P".
    searchPath.removeRedundantPaths();

    Diag::ScopedCall scope ("enumeration", "AudioPluginFormat::searchPathsForPlugins", true, {});
    const auto found = format.searchPathsForPlugins (searchPath, true, true);
    scope.finish (true, found.size(), {});

    auto* candidates = result->createNewChildElement ("CANDIDATES");

    for (auto& id : found)
        candidates->createNewChildElement ("CANDIDATE")->setAttribute ("id", id);

    // A bundle the player put there that the format's search passes over (a broken link, a FIFO) is still a
    // candidate: its scan refuses it and says why.
    if (dynamic_cast<juce::VST3PluginFormat*> (&format) != nullptr)
        for (auto& id : Vst3::unusableBundleEntries (searchPath))
            if (! found.contains (id))
                candidates->createNewChildElement ("CANDIDATE")->setAttribute ("id", id);

    result->setAttribute ("status", "enumerated");
    return result;
}

// Asks the format for the descriptions at one path. An empty answer is a failure, which the scope
// below reports as a failed critical call, so the result takes its stage, call and detail from
// that event.
std::unique_ptr<juce::XmlElement> PluginScannerSubprocess::discover (const ScanRequest& request,
                                                                     juce::AudioPluginFormat& format)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto result = makeBaseResult (request);
    juce::OwnedArray<juce::PluginDescription> found;
    {
        Diag::ScopedCall scope ("discovery", "AudioPluginFormat::findAllTypesForFile", true, request.path);
        format.findAllTypesForFile (found, request.path);
        scope.finish (! found.isEmpty(), found.size(),
                      found.isEmpty() ? juce::String ("no PluginDescription returned")
                                      : juce::String (found.size()) + " description(s)");
    }

    auto* list = result->createNewChildElement ("DESCRIPTIONS");

    for (auto* d : found)
        list->addChildElement (d->createXml().release());

    result->setAttribute ("descriptionCount", found.size());
    result->setAttribute ("totalTimeMs", (int) std::lround (juce::Time::getMillisecondCounterHiRes() - start));

    if (! found.isEmpty())
    {
        result->setAttribute ("status", "discovered");
        result->setAttribute ("failureStage", "none");
        result->setAttribute ("errorCode", "0");
        result->setAttribute ("errorMessage", "");
    }
    else
    {
        setFailureFromLastEvent (*result, "plugin_internal_error", "discovery", "no_descriptions",
                                 "plugin factory returned no descriptions");
    }

    return result;
}

// Takes one described plug-in through its life: decode, create, activate, unload, leave the
// module. A step that fails sets the status, and loaded_success is written only if no step has set
// one before.
std::unique_ptr<juce::XmlElement> PluginScannerSubprocess::validate (const ScanRequest& request,
                                                                     juce::AudioPluginFormat& format)
{
    const auto phaseStart = juce::Time::getMillisecondCounterHiRes();
    auto result = makeBaseResult (request);
    juce::PluginDescription description;
    auto xml = parseScanXml (request.payload);

    if (xml == nullptr || ! description.loadFromXml (*xml))
    {
        setFailure (*result, "host_internal_error", "protocol", "invalid_description",
                    "worker could not decode PluginDescription");
        return result;
    }

    // Set before the plug-in is touched, so a failed result also says which plug-in it was about.
    result->setAttribute ("name", description.name);
    result->setAttribute ("manufacturer", description.manufacturerName);
    result->setAttribute ("version", description.version);
    result->setAttribute ("category", description.category);

    // A VST3 plug-in first goes through every host call of its life made one by one, each in its own scope, so that
    // a crash, hang or throw names the very call; the framework's hosting then makes the same calls inside its few
    // large operations below, which decide the result as for any other format. The worker leaves the module last.
    const bool ownVst3Calls = dynamic_cast<juce::VST3PluginFormat*> (&format) != nullptr;
    auto ownCalls = Vst3::HostCallsOutcome::notRun;

    if (ownVst3Calls)
        ownCalls = Vst3::runHostCalls (description, request.phase == phaseVst3ClassValidation ? request.classIndex : -1,
                                       48000.0, 512);

    // Taken after the separate VST3 calls, so initializationTimeMs leaves them out while
    // totalTimeMs counts them: phase start at 0, creation at 200 and end at 500 ms give 300 and
    // 500.
    const auto creationStart = juce::Time::getMillisecondCounterHiRes();
    // Every return below must call this first. For VST3 it also leaves the module, so it has to
    // come after the instance is gone.
    const auto leaveModuleAndAddTimings = [&]
    {
        if (ownVst3Calls)
            Vst3::exitModule (description.fileOrIdentifier);

        const auto now = juce::Time::getMillisecondCounterHiRes();
        result->setAttribute ("initializationTimeMs", (int) std::lround (now - creationStart));
        result->setAttribute ("totalTimeMs", (int) std::lround (now - phaseStart));
    };

    if (ownCalls == Vst3::HostCallsOutcome::notCreated)
    {
        // The framework's creation would make the same failing call again and name only itself.
        setFailureFromLastEvent (*result, "initialization_failure", "initialize", "instance_null",
                                 "plugin instance was not created");
        result->setAttribute ("stack", juce::SystemStats::getStackBacktrace());
        leaveModuleAndAddTimings();
        return result;
    }

    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    {
        Diag::ScopedCall scope ("creation", "AudioPluginFormat::createInstanceFromDescription", true, description.name);
        instance = formatManager.createPluginInstance (description, 48000.0, 512, error);
        scope.finish (instance != nullptr, instance != nullptr ? 0 : -1, error);
    }

    if (instance == nullptr)
    {
        setFailureFromLastEvent (*result, "initialization_failure", "initialize", "instance_null",
                                 error.isNotEmpty() ? error : juce::String ("plugin instance was not created"));
        result->setAttribute ("stack", juce::SystemStats::getStackBacktrace());
        leaveModuleAndAddTimings();
        return result;
    }

    // An instance can exist although a creation step reported a critical failure. Setting the
    // status now makes runMessageThreadStep() return before activation.
    if (auto last = copyLastFailureEvent())
    {
        const auto stage = last->getStringAttribute ("stage");

        if (stage == "creation" || stage == "initialize")
            setFailureFromLastEvent (*result, "initialization_failure", "initialize", "internal_initialize_failed",
                                     "plugin reported an initialization failure");
    }

    bool stepOk = false;
    bool dispatched = true;

    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        stepOk = runMessageThreadStep (*instance, request, description, *result);
    }
    else
    {
        // callFunctionOnMessageThread() takes a plain function pointer, so everything the step
        // needs goes through this struct. Pointers to locals are enough because the call blocks
        // until the step has run.
        struct Context { PluginScannerSubprocess* self; juce::AudioPluginInstance* instance; const ScanRequest* request;
                         const juce::PluginDescription* description; juce::XmlElement* result; bool ok; };
        Context ctx { this, instance.get(), &request, &description, result.get(), false };
        const auto r = juce::MessageManager::getInstance()->callFunctionOnMessageThread ([] (void* p) -> void*
        {
            auto* c = static_cast<Context*> (p);
            c->ok = c->self->runMessageThreadStep (*c->instance, *c->request, *c->description, *c->result);
            return p;
        }, &ctx);
        // The function returns its own non-null argument, so null means that it was not run. That
        // sets a host error, which the status test below leaves alone.
        dispatched = r != nullptr;
        stepOk = ctx.ok;

        if (! dispatched)
            setFailure (*result, "host_internal_error", "message_thread", "callSync_failed",
                        "could not dispatch activation/editor validation");
    }

    if (result->getStringAttribute ("status").isEmpty())
    {
        if (stepOk)
            setFailure (*result, "loaded_success", "none", "0", {});
        else
            setFailureFromLastEvent (*result, "plugin_internal_error", "validation", "validation_failed",
                                     "activation or editor validation failed");
    }

    if (result->getStringAttribute ("status") != "loaded_success")
        result->setAttribute ("stack", juce::SystemStats::getStackBacktrace());

    {
        // The instance must go while its module is still loaded, so it is destroyed here and not
        // at the end of the function. The scope is not critical: trouble in unloading is reported
        // but does not become the last failure.
        Diag::ScopedCall scope ("unload", "AudioPluginInstance destructor", false, description.name);
        instance.reset();
        scope.finish (true, 0, description.name);
    }

    leaveModuleAndAddTimings();
    return result;
}

// Runs on the message thread, directly or through the dispatch in validate(). Returns true when
// nothing has set a status, so false means that the cause is already in result.
bool PluginScannerSubprocess::runMessageThreadStep (juce::AudioPluginInstance& instance, const ScanRequest& request,
                                                    const juce::PluginDescription& requested,
                                                    juce::XmlElement& result)
{
    if (result.getStringAttribute ("status").isNotEmpty())
        return false;

    {
        Diag::ScopedCall scope ("activate", "AudioProcessor::prepareToPlay(48000,512)", true, requested.name);
        instance.prepareToPlay (48000.0, 512);
        scope.finish (true, 0, requested.name);
    }

    if (auto last = copyLastFailureEvent())
    {
        // prepareToPlay() returns no result, so a refusal is known through a failure event. The
        // stage is compared because the last event may stem from another step, which must not be
        // blamed on activation.
        if (last->getStringAttribute ("stage") == "activate")
        {
            setFailureFromLastEvent (result, "plugin_internal_error", "activate", "activation_failed",
                                     "plugin rejected activation");
            return false;
        }
    }

    // A scan creates no editor. A VST3 controller can only say whether it has one by making its view, which the
    // framework's hosting does when asked, and which crashes plug-ins that build their view only for a window: a VST3
    // plug-in is not asked, and what its editor is becomes known when a player opens it.
    if (instance.getPluginDescription().pluginFormatName != juce::VST3PluginFormat::getFormatName())
        result.setAttribute ("editorAdvertised", instance.hasEditor() ? "1" : "0");

    result.setAttribute ("editorValidation", "deferred_until_open");

    if (request.phase == phaseVst3ClassValidation)
    {
        Diag::ScopedCall scope ("description", "AudioPluginInstance::fillInPluginDescription", true, requested.name);
        juce::PluginDescription runtime;
        instance.fillInPluginDescription (runtime);
        RuntimePluginRoleEvidence evidence;
        evidence.acceptsMidi = instance.acceptsMidi();
        evidence.inputChannels = instance.getTotalNumInputChannels();
        evidence.outputChannels = instance.getTotalNumOutputChannels();
        // Kept to tell a changed role from other corrections: when just the inputs go from 0 to 2,
        // descriptionNormalised is "1" and instrumentRoleNormalised "0".
        const bool wasInstrument = runtime.isInstrument;
        const bool normalised = normalizarPapelDoPluginValidado (requested, runtime, evidence);
        result.setAttribute ("runtimeAcceptsMidi", evidence.acceptsMidi ? "1" : "0");
        result.setAttribute ("runtimeInputChannels", evidence.inputChannels);
        result.setAttribute ("runtimeOutputChannels", evidence.outputChannels);
        result.setAttribute ("descriptionNormalised", normalised ? "1" : "0");
        result.setAttribute ("instrumentRoleNormalised", runtime.isInstrument != wasInstrument ? "1" : "0");
        result.setAttribute ("isInstrument", runtime.isInstrument ? "1" : "0");
        // isDuplicateOf() compares the file identifier as well as the ids, so the requested path
        // is put in first and the comparison rests on the ids.
        runtime.fileOrIdentifier = requested.fileOrIdentifier;
        runtime.lastFileModTime = requested.lastFileModTime;
        // The format name is tested on its own because isDuplicateOf() does not look at it.
        const bool same = runtime.isDuplicateOf (requested) && runtime.pluginFormatName == requested.pluginFormatName;
        scope.finish (same, same ? 0 : -1, runtime.name);

        if (same)
            result.addChildElement (runtime.createXml().release());
        else
            setFailure (result, "host_internal_error", "description", "validated_identity_changed",
                        "plugin changed identity during validation");
    }

    {
        // Balances prepareToPlay() before validate() destroys the instance, also after an identity
        // mismatch.
        Diag::ScopedCall scope ("unload", "AudioProcessor::releaseResources", false, requested.name);
        instance.releaseResources();
        scope.finish (true, 0, requested.name);
    }

    return result.getStringAttribute ("status").isEmpty();
}

// Answers with the number of classes in the module's factory. A count of 0 is a success; a
// negative one means that no factory was available.
std::unique_ptr<juce::XmlElement> PluginScannerSubprocess::inventoryVST3 (const ScanRequest& request,
                                                                          juce::AudioPluginFormat& format)
{
    auto result = makeBaseResult (request);

    if (dynamic_cast<juce::VST3PluginFormat*> (&format) == nullptr)
    {
        setFailure (*result, "host_internal_error", "factory", "not_vst3_format",
                    "VST3 inventory requested for another format");
        return result;
    }

    int count;
    {
        Diag::ScopedCall scope ("inventory", "VST3 IPluginFactory::countClasses", true, request.path);
        count = Vst3::getNumClassesForFile (request.path);
        scope.finish (count >= 0, count, juce::String (count) + " factory class(es)");
    }

    if (count < 0)
    {
        setFailureFromLastEvent (*result, "initialization_failure", "inventory", "vst3_factory_unavailable",
                                 "VST3 module did not expose a plugin factory");
        return result;
    }

    result->setAttribute ("status", "inventoried");
    result->setAttribute ("failureStage", "none");
    result->setAttribute ("errorCode", "0");
    result->setAttribute ("errorMessage", "");
    result->setAttribute ("classCount", count);
    return result;
}

// Describes the class at the requested index and, given exactly one description, hands over to
// validate(). No description at all is a failure if a critical call failed, and otherwise a
// skipped class.
std::unique_ptr<juce::XmlElement> PluginScannerSubprocess::validateVST3Class (const ScanRequest& request,
                                                                              juce::AudioPluginFormat& format)
{
    if (dynamic_cast<juce::VST3PluginFormat*> (&format) == nullptr)
    {
        auto result = makeBaseResult (request);
        setFailure (*result, "host_internal_error", "factory", "not_vst3_format",
                    "VST3 class validation requested for another format");
        return result;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    Vst3::findTypeForFileAtClassIndex (found, request.path, request.classIndex);

    if (found.size() == 1)
    {
        // validate() reads its description from the payload, so a copy of the request carries the
        // one just found. The phase and class index stay the same, which makes validate() check
        // the runtime identity too.
        auto copy = request;
        copy.payload = replyText (*found[0]->createXml());
        return validate (copy, format);
    }

    auto result = makeBaseResult (request);

    if (found.size() > 1)
    {
        setFailure (*result, "host_internal_error", "protocol", "multiple_descriptions_for_class",
                    "one VST3 factory class returned multiple descriptions");
    }
    else if (copyLastFailureEvent() != nullptr)
    {
        setFailureFromLastEvent (*result, "plugin_internal_error", "discovery_class", "class_metadata_failed",
                                 "VST3 factory did not describe this class");
    }
    else
    {
        // Not a failure: a VST3 factory also lists classes, such as edit controllers, that are not
        // plug-ins by themselves.
        result->setAttribute ("status", "class_skipped");
        result->setAttribute ("failureStage", "none");
        result->setAttribute ("errorCode", "0");
        result->setAttribute ("errorMessage", "");
    }

    return result;
}

} // namespace BelvarionPluginScan
