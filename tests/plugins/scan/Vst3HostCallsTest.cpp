#include "ScanTestSupport.h"
#include "plugins/scan/Vst3ClassReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace BelvarionPluginScan;
using belvarion::test::FixtureFault;
using belvarion::test::InProcessWorker;
using belvarion::test::ScanHarness;
using belvarion::test::fixture;
using belvarion::test::phaseRequest;
using belvarion::test::recordFor;

namespace
{
    struct HostCall
    {
        const char* stage;
        const char* call;
    };

    /** Every call into a VST3 plug-in that the fixtures can misbehave in, in the order the worker makes them (the
        effect fixture has one audio input bus and one audio output bus). */
    const HostCall pluginCalls[] = {
        { "creation", "VST3 IPluginFactory::createInstance(IComponent)" },
        { "initialize", "VST3 IComponent::initialize" },
        { "creation", "VST3 IPluginFactory::createInstance(IEditController)" },
        { "initialize", "VST3 IEditController::initialize" },
        { "activate", "VST3 IAudioProcessor::setupProcessing" },
        { "activate", "VST3 IAudioProcessor::setBusArrangements" },
        { "activate", "VST3 IComponent::activateBus(input)" },
        { "activate", "VST3 IComponent::activateBus(output)" },
        { "activate", "VST3 IComponent::setActive(true)" },
        { "activate", "VST3 IAudioProcessor::setProcessing(true)" },
        { "unload", "VST3 IAudioProcessor::setProcessing(false)" },
        { "unload", "VST3 IComponent::setActive(false)" },
        { "unload", "VST3 IEditController::terminate" },
        { "unload", "VST3 IComponent::terminate" },
        { "unload", "VST3 module exit" },
    };

    int audioClassIndex (const juce::File& bundle)
    {
        const auto path = bundle.getFullPathName();

        for (int i = 0; i < Vst3::getNumClassesForFile (path); ++i)
        {
            juce::OwnedArray<juce::PluginDescription> found;
            Vst3::findTypeForFileAtClassIndex (found, path, i);

            if (! found.isEmpty())
                return i;
        }

        return -1;
    }

    struct ScanOutcome
    {
        bool nothingFound = false;
        juce::var record;
    };

    /** Scans the effect fixture through scanner children, as the plug-in manager does: whether it found nothing,
        and the record of its audio class's validation. */
    ScanOutcome scanEffectAlone (ScanHarness& h)
    {
        juce::OwnedArray<juce::PluginDescription> results;
        h.scanner->findPluginTypesFor (h.vst3, results, fixture ("Effect").getFullPathName());
        return { results.isEmpty(), recordFor (h.records(), fixture ("Effect"), "vst3_class_validation") };
    }

    /** The same scan, expecting it to find nothing: the record. */
    juce::var scanEffect (ScanHarness& h)
    {
        const auto outcome = scanEffectAlone (h);
        EXPECT_TRUE (outcome.nothingFound);
        return outcome.record;
    }

    /** A worker command for one harness whose children run with the fixture fault `spec`: the test worker, started
        with the variable set. Scans made at the same time each get their own fault this way, where a variable of
        this process would be shared by all of them. */
    juce::File workerWithFault (const ScanHarness& h, const juce::String& spec)
    {
        const auto script = h.reportFolder.getSiblingFile (h.reportFolder.getFileName() + "-worker.sh");
        script.replaceWithText ("#!/bin/sh\nBELVARION_FIXTURE_FAULT='" + spec + "' exec '" BELVARION_SCAN_TEST_WORKER "' \"$@\"\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        return script;
    }
}

TEST (Vst3HostCalls, AGoodPluginGoesThroughEveryCallInItsOwnScopeInTheHostsOrder)
{
    InProcessWorker w;
    const auto bundle = fixture ("Effect");
    const auto index = audioClassIndex (bundle);
    ASSERT_GE (index, 0);

    const auto& result = w.run (phaseRequest (phaseVst3ClassValidation, bundle, index));
    EXPECT_EQ (result.getStringAttribute ("status"), "loaded_success") << result.toString();

    juce::StringArray begun, ended, failedCritical;

    for (auto* e : w.sent)
    {
        const auto stage = e->getStringAttribute ("stage");

        if (! e->hasTagName ("PROGRESS") || stage == "factory" || stage == "discovery_class")
            continue;

        const auto name = stage + " | " + e->getStringAttribute ("call");
        const auto event = e->getStringAttribute ("event");
        (event == "begin" ? begun : ended).add (name);

        if (event == "end" && e->getStringAttribute ("success") == "0" && e->getStringAttribute ("critical") == "1")
            failedCritical.add (name);

        if (e->getStringAttribute ("call") == "VST3 IComponent::activateBus(input)")
        {
            EXPECT_EQ (e->getStringAttribute ("detail"), "0");   // a bus call names its bus
        }
    }

    // The worker's own calls, then the framework's operations that make the same calls again and decide the
    // result, then the worker leaves the module.
    const juce::StringArray expected {
        "creation | VST3 IPluginFactory::createInstance(IComponent)",
        "initialize | VST3 IComponent::initialize",
        "creation | VST3 IPluginFactory::createInstance(IEditController)",
        "initialize | VST3 IEditController::initialize",
        "initialize | VST3 IConnectionPoint::connect",
        "activate | VST3 IAudioProcessor::setupProcessing",
        "activate | VST3 IAudioProcessor::setBusArrangements",
        "activate | VST3 IComponent::activateBus(input)",
        "activate | VST3 IComponent::activateBus(output)",
        "activate | VST3 IComponent::setActive(true)",
        "activate | VST3 IAudioProcessor::setProcessing(true)",
        "unload | VST3 IAudioProcessor::setProcessing(false)",
        "unload | VST3 IComponent::setActive(false)",
        "unload | VST3 IConnectionPoint::disconnect",
        "unload | VST3 IEditController::terminate",
        "unload | VST3 IComponent::terminate",
        "creation | AudioPluginFormat::createInstanceFromDescription",
        "activate | AudioProcessor::prepareToPlay(48000,512)",
        "description | AudioPluginInstance::fillInPluginDescription",
        "unload | AudioProcessor::releaseResources",
        "unload | AudioPluginInstance destructor",
        "unload | VST3 module exit",
    };
    EXPECT_EQ (begun.joinIntoString ("\n"), expected.joinIntoString ("\n"));
    EXPECT_EQ (ended.joinIntoString ("\n"), expected.joinIntoString ("\n"));   // no call is left open
    EXPECT_TRUE (failedCritical.isEmpty()) << failedCritical.joinIntoString ("\n");

    // The module was left, and the next request enters it again.
    const auto& again = w.run (phaseRequest (phaseVst3ClassValidation, bundle, index));
    EXPECT_EQ (again.getStringAttribute ("status"), "loaded_success");
    EXPECT_EQ (w.sent.getFirst()->getStringAttribute ("call"), "VST3 load module");
}

TEST (Vst3HostCalls, AFailingCriticalCallIsNamedByTheResultAndAFailingOtherCallChangesNothing)
{
    struct Case { const char* call; const char* status; const char* stage; const char* code; };
    const Case cases[] = {
        // The plug-in cannot be created: the framework, which would make the same call, is not asked.
        { "VST3 IPluginFactory::createInstance(IComponent)", "initialization_failure", "creation", "-1" },
        { "VST3 IComponent::initialize", "initialization_failure", "initialize", "1" },
        { "VST3 IPluginFactory::createInstance(IEditController)", "initialization_failure", "creation", "-1" },
        // The framework creates it, but a call it needs reported failure.
        { "VST3 IEditController::initialize", "initialization_failure", "initialize", "1" },
        { "VST3 IAudioProcessor::setupProcessing", "plugin_internal_error", "activate", "1" },
        { "VST3 IComponent::setActive(true)", "plugin_internal_error", "activate", "1" },
        { "VST3 IAudioProcessor::setProcessing(true)", "plugin_internal_error", "activate", "1" },
        // Calls whose failure leaves the plug-in usable.
        { "VST3 IAudioProcessor::setBusArrangements", "loaded_success", "none", "0" },
        { "VST3 IComponent::activateBus(input)", "loaded_success", "none", "0" },
        { "VST3 IComponent::activateBus(output)", "loaded_success", "none", "0" },
        { "VST3 IAudioProcessor::setProcessing(false)", "loaded_success", "none", "0" },
        { "VST3 IComponent::setActive(false)", "loaded_success", "none", "0" },
        { "VST3 IEditController::terminate", "loaded_success", "none", "0" },
        { "VST3 IComponent::terminate", "loaded_success", "none", "0" },
        { "VST3 module exit", "loaded_success", "none", "0" },
    };

    InProcessWorker w;
    const auto bundle = fixture ("Effect");
    const auto index = audioClassIndex (bundle);
    ASSERT_GE (index, 0);

    for (auto& c : cases)
    {
        const FixtureFault fault (juce::String ("fail:") + c.call);
        const auto& r = w.run (phaseRequest (phaseVst3ClassValidation, bundle, index));
        const bool failed = juce::String (c.status) != "loaded_success";
        EXPECT_EQ (r.getStringAttribute ("status"), c.status) << c.call;
        EXPECT_EQ (r.getStringAttribute ("failureStage"), c.stage) << c.call;
        EXPECT_EQ (r.getStringAttribute ("failureCall"), failed ? c.call : "") << c.call;
        EXPECT_EQ (r.getStringAttribute ("errorCode"), c.code) << c.call;
        EXPECT_EQ (r.hasAttribute ("stack"), failed) << c.call;
    }
}

TEST (Vst3HostCalls, ACrashInAnyCallIsNamedByTheCrashFileAndTheScanReport)
{
    for (auto& c : pluginCalls)
    {
        ScanHarness h;
        const FixtureFault fault (juce::String ("crash:") + c.call);
        const auto record = scanEffect (h);

        EXPECT_EQ (record["status"].toString(), "crash") << c.call;
        EXPECT_EQ (record["failureStage"].toString(), c.stage) << c.call;
        EXPECT_EQ (record["failureCall"].toString(), c.call);

        const auto crashFile = h.reportFolder.getChildFile (record["token"].toString() + ".crash.txt").loadFileAsString();
        EXPECT_TRUE (crashFile.startsWith (juce::String ("signal=11\nstage=") + c.stage + "\ncall=" + c.call + "\nstack:\n"))
            << c.call << "\n" << crashFile;
        EXPECT_EQ (record["stack"].toString(), crashFile) << c.call;
        EXPECT_TRUE (ScanHarness::noZombie()) << c.call;
    }
}

TEST (Vst3HostCalls, APluginThatMisbehavesWhenAskedForAnEditorViewPassesItsScan)
{
    // Many plug-ins build their view only for a window it is attached to and crash or hang when asked without one. A
    // scan opens no window: the view is first asked for when a player opens the editor.
    for (auto* action : { "crash", "hang", "fail" })
    {
        ScanHarness h;
        h.shortenDeadline();
        const FixtureFault fault (juce::String (action) + ":VST3 IEditController::createView");
        const auto outcome = scanEffectAlone (h);

        EXPECT_FALSE (outcome.nothingFound) << action;
        EXPECT_EQ (outcome.record["status"].toString(), "loaded_success") << action;
        EXPECT_EQ (h.log.countContaining ("createView"), 0) << action;
        EXPECT_EQ (h.log.countContaining ("stage=createEditor"), 0) << action;
        EXPECT_TRUE (ScanHarness::noZombie()) << action;
    }
}

TEST (Vst3HostCalls, AHangInAnyCallIsNamedByTheScanReport)
{
    // Each hang waits out the scan deadline, so the calls are scanned side by side, each on a thread of its own, its
    // fault in its own worker command. The scanner is made for one scan at a time: a scan starts only once the one
    // before it hangs in its call, so no two start their children together, and the variables every harness sets
    // (the same for all) are set before any scan starts.
    std::vector<std::unique_ptr<ScanHarness>> harnesses;

    for (auto& c : pluginCalls)
    {
        harnesses.push_back (std::make_unique<ScanHarness>());
        harnesses.back()->shortenDeadline();
        harnesses.back()->scanner->setWorkerExecutable (workerWithFault (*harnesses.back(), juce::String ("hang:") + c.call));
    }

    // Each harness installs its logger over the one before: the last one hears every scan.
    const auto& log = harnesses.back()->log;
    std::vector<ScanOutcome> outcomes (harnesses.size());
    std::vector<std::thread> scans;

    for (size_t i = 0; i < harnesses.size(); ++i)
    {
        scans.emplace_back ([&, i] { outcomes[i] = scanEffectAlone (*harnesses[i]); });
        const auto begun = juce::String ("call=\"") + pluginCalls[i].call + "\" event=begin";
        const auto giveUp = juce::Time::getMillisecondCounter() + (juce::uint32) (2 * ScanHarness::shortDeadlineMs);

        while (log.countContaining (begun) == 0 && juce::Time::getMillisecondCounter() < giveUp)
            juce::Thread::sleep (5);
    }

    for (auto& t : scans)
        t.join();

    for (size_t i = 0; i < harnesses.size(); ++i)
    {
        const auto& c = pluginCalls[i];
        const auto& record = outcomes[i].record;
        EXPECT_TRUE (outcomes[i].nothingFound) << c.call;
        EXPECT_EQ (record["status"].toString(), "timeout") << c.call;
        EXPECT_EQ (record["failureStage"].toString(), c.stage) << c.call;
        EXPECT_EQ (record["failureCall"].toString(), c.call);
    }

    // Every child of every scan was reaped (asked only now: waiting for any child would take another scan's).
    EXPECT_TRUE (ScanHarness::noZombie());

    // Each harness puts back the logger it found: the last one first.
    while (! harnesses.empty())
        harnesses.pop_back();
}
