// The scanner worker the scan tests start: the real worker class, or a scripted stand-in chosen by
// BELVARION_FAKE_SCAN_WORKER, or a crash-capture check run on its own (argument "crash-self-test").

#include "plugins/scan/CrashCapture.h"
#include "plugins/scan/PluginScannerSubprocess.h"
#include "plugins/scan/ScannerSuperprocess.h"

#include <csignal>

namespace
{
using namespace BelvarionPluginScan;

/** Answers every request by a script: modes named by the environment variable. */
class FakeWorker : public juce::ChildProcessWorker
{
public:
    explicit FakeWorker (juce::String m) : mode (std::move (m)) {}

    // Ends the dispatch loop in main, so the child does not outlive a coordinator that has gone
    // away.
    void handleConnectionLost() override { juce::JUCEApplicationBase::quit(); }

    void handleMessageFromCoordinator (const juce::MemoryBlock& block) override
    {
        ScanRequest request;
        juce::String error;
        deserialiseRequest (block, request, error);
        // The mode "inventory:4097" splits into the kind "inventory" and the argument "4097".
        // Without a colon the whole mode is the kind and the argument is empty.
        const auto kind = mode.upToFirstOccurrenceOf (":", false, false);
        const auto arg = mode.fromFirstOccurrenceOf (":", false, false);

        // A test that must act while the coordinator waits for an answer learns from this file that it waits.
        if (const auto mark = juce::SystemStats::getEnvironmentVariable ("BELVARION_FAKE_SCAN_WORKER_MARK", {}); mark.isNotEmpty())
            juce::File (mark).create();

        // Comes after the mark file, so a test can tell a child that received the request and
        // keeps quiet from one that never started.
        if (kind == "silent")
            return;

        if (kind == "garbage")
        {
            const char text[] = "this is not xml";
            // One less than the array size leaves out the closing zero byte.
            sendMessageToCoordinator ({ text, sizeof (text) - 1 });
            return;
        }

        if (kind == "huge")
        {
            // Sixteen bytes over the largest message the coordinator accepts, all zero.
            juce::MemoryBlock big ((size_t) ScannerSuperprocess::maxMessageBytes + 16, true);
            sendMessageToCoordinator (big);
            return;
        }

        if (kind == "flood" || kind == "crash_after_progress")
        {
            juce::PluginHostDiagnostics::Event e;
            e.kind = juce::PluginHostDiagnostics::EventKind::begin;
            e.stage = "activate";
            e.call = "VST3 IComponent::setActive(true)";
            e.code = 42;
            // The flood goes five events past the limit, and a single event is enough to name the
            // call the child is about to die in. Neither kind sends a result afterwards.
            const auto count = kind == "flood" ? ScannerSuperprocess::maxProgressEvents + 5 : 1;

            for (int i = 0; i < count; ++i)
                sendMessageToCoordinator (replyMessage (*diagnosticEventToXml (e, request)));

            if (kind == "crash_after_progress")
            {
                // Gives the progress message time to reach the coordinator. Without the pause the
                // process could end first and the crash would have no last known call.
                juce::Thread::sleep (100);
                // Ends the process at once, with no destructors and no signal, so the crash
                // handler has nothing to catch.
                std::_Exit (134);
            }

            return;
        }

        // The remaining kinds start from the same base result as the real worker. A phase that no
        // branch below handles is answered with that result unchanged.
        auto result = PluginScannerSubprocess::makeBaseResult (request);

        if (kind == "generic" && request.phase == phaseDiscovery)
        {
            // Two descriptions, the second of which dies when it is validated.
            result->setAttribute ("status", "discovered");
            auto* list = result->createNewChildElement ("DESCRIPTIONS");

            for (auto name : { "Good", "Dies" })
            {
                juce::PluginDescription d;
                d.name = name;
                d.pluginFormatName = request.format;
                d.fileOrIdentifier = request.path;
                // The first letter serves as the identifier, which keeps the two descriptions
                // apart.
                d.uniqueId = name[0];
                // The list takes ownership of the element, hence the release.
                list->addChildElement (d.createXml().release());
            }

            list->createNewChildElement ("NOT_A_PLUGIN");
        }
        else if (kind == "generic" && request.phase == phaseValidation)
        {
            // The payload carries the description to validate, so its text tells which of the two
            // is meant. The child ends before it sends any result.
            if (request.payload.contains ("Dies"))
                std::_Exit (139);

            result->setAttribute ("status", "loaded_success");
        }
        else if (request.phase == phaseVst3Inventory)
        {
            result->setAttribute ("status", "inventoried");

            // "missing" leaves the attribute out altogether, which is a different case from a
            // count of zero. Other arguments pass unchecked, so 4097 and -1 reach the coordinator
            // as they are.
            if (arg != "missing")
                result->setAttribute ("classCount", arg.getIntValue());
        }
        else if (request.phase == phaseVst3ClassValidation)
        {
            // This kind and the next come before the test for class 0, because their inventory
            // holds one class and its index is 0; otherwise it would be skipped and never reach
            // the identity check.
            if (kind == "identity")
            {
                sendSelected (request);
                result->setAttribute ("status", "loaded_success");
                result->addChildElement (description (request, "/elsewhere/Other.vst3", "VST3").createXml().release());
            }
            else if (kind == "otherformat")
            {
                sendSelected (request);
                result->setAttribute ("status", "loaded_success");
                result->addChildElement (description (request, request.path, "AudioUnit").createXml().release());
            }
            else if (request.classIndex == 0)
            {
                // Class 0 plays the controller: no event and no description, only the status.
                result->setAttribute ("status", "class_skipped");
            }
            else
            {
                sendSelected (request);
                result->setAttribute ("status", "loaded_success");
                result->addChildElement (description (request, request.path, "VST3").createXml().release());
            }
        }

        sendMessageToCoordinator (replyMessage (*result));
    }

private:
    // Sent ahead of the result, as progress, so the record of a validated class holds exactly one
    // event, with the class index as its code.
    void sendSelected (const ScanRequest& request)
    {
        juce::PluginHostDiagnostics::Event e;
        e.stage = "discovery_class";
        e.call = "VST3 audio class selected";
        e.code = request.classIndex;
        sendMessageToCoordinator (replyMessage (*diagnosticEventToXml (e, request)));
    }

    static juce::PluginDescription description (const ScanRequest& request, const juce::String& path,
                                                const juce::String& format)
    {
        juce::PluginDescription d;
        d.name = "Class " + juce::String (request.classIndex);
        d.pluginFormatName = format;
        d.fileOrIdentifier = path;
        // Class 1 gets 1001, so classes of one bundle never share an identifier.
        d.uniqueId = 1000 + request.classIndex;
        d.manufacturerName = "Fake";
        return d;
    }

    juce::String mode;
};

int crashSelfTest (const juce::String& what)
{
    // The handlers have to be in place before the signal is raised, or the default action would
    // end the process without a capture.
    CrashCapture::install();

    if (what == "second")
    {
        // Pretends that a crash is already being handled, so the signal below arrives as a second
        // one.
        CrashCapture::markHandlingForTest();
        std::raise (SIGSEGV);
        // Reached only if raise returns, so exit code 0 tells the caller that the signal did not
        // end the process.
        return 0;
    }

    if (what == "with-target")
    {
        // Gives the capture a target and a current call to report; without this argument the crash
        // happens with neither set.
        CrashCapture::setTarget ("selftest");
        CrashCapture::setActive ("activate", "VST3 IComponent::setActive(true)");
    }

    std::raise (SIGSEGV);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Runs before JUCE is initialised and needs no coordinator. With no arguments at all, args[0]
    // is an empty string and the check is skipped.
    if (args[0] == "crash-self-test")
        return crashSelfTest (args[1]);

    // Declared before either worker, so the message manager is still there when the worker is
    // destroyed.
    const juce::ScopedJuceInitialiser_GUI framework;
    // JUCE looks for its worker arguments in one string, so the separate arguments are joined
    // again.
    const auto commandLine = args.joinIntoString (" ");
    const auto mode = juce::SystemStats::getEnvironmentVariable ("BELVARION_FAKE_SCAN_WORKER", {});

    if (mode.isNotEmpty())
    {
        FakeWorker worker (mode);

        // Fails when the command line does not carry the scanner's id or the connection cannot be
        // made, as when the program is started by hand.
        if (! worker.initialiseFromCommandLine (commandLine, workerCommandLineId, 0))
            return 1;

        juce::MessageManager::getInstance()->runDispatchLoop();
        return 0;
    }

    PluginScannerSubprocess worker;

    if (! worker.initialiseFromCommandLine (commandLine, workerCommandLineId, 0))
        return 1;

    // Keeps the process alive to serve requests until something stops the loop.
    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
