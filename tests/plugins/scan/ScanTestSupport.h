#pragma once

#include "plugins/scan/BelvarionPluginScanner.h"
#include "plugins/scan/PluginScannerSubprocess.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestEnvironment.h"

#include <sys/wait.h>

namespace belvarion::test
{

/** A coordinator that starts the test worker and writes its report into a fresh folder. */
struct ScanHarness
{
    explicit ScanHarness (const juce::String& fakeMode = {})
    {
        setEnv ("BELVARION_PLUGIN_SCAN_REPORT_DIR", reportFolder.getFullPathName());
        setEnv ("BELVARION_FAKE_SCAN_WORKER", fakeMode);
        setEnv ("BELVARION_PLUGIN_SCAN_TIMEOUT_MS", "10000");
        scanner = std::make_unique<BelvarionPluginScan::BelvarionPluginScanner>();
        scanner->setWorkerExecutable (juce::File (BELVARION_SCAN_TEST_WORKER));
    }

    ~ScanHarness()
    {
        setEnv ("BELVARION_PLUGIN_SCAN_REPORT_DIR", {});
        setEnv ("BELVARION_FAKE_SCAN_WORKER", {});
        setEnv ("BELVARION_PLUGIN_SCAN_TIMEOUT_MS", {});
        setEnv ("BELVARION_QA_PLUGIN_SCAN_TIMEOUT_MS", {});
    }

    /** A deadline for tests of what a time-out does: far above what a working fixture's phase takes (tens of
        milliseconds), far below the user's floor of ten seconds that a hanging one would otherwise wait out. */
    static constexpr int shortDeadlineMs = 2000;
    void shortenDeadline() { setEnv ("BELVARION_QA_PLUGIN_SCAN_TIMEOUT_MS", juce::String (shortDeadlineMs)); }

    /** The report's records in file order. */
    juce::Array<juce::var> records() const
    {
        juce::Array<juce::var> out;

        for (auto& line : juce::StringArray::fromLines (scanner->getReportWriter().getFile().loadFileAsString()))
            if (line.isNotEmpty())
                out.add (juce::JSON::parse (line));

        return out;
    }

    juce::StringArray logLines (const juce::String& prefix) const
    {
        juce::StringArray out;

        for (auto& l : log.all())
            if (l.startsWith (prefix))
                out.add (l);

        return out;
    }

    /** A folder that looks like a VST3 bundle without any code, for the scripted worker. */
    juce::File fakeBundle (const juce::String& name = "Fake.vst3")
    {
        auto f = reportFolder.getSiblingFile (reportFolder.getFileName() + "-plugins").getChildFile (name);
        f.createDirectory();
        return f;
    }

    /** No child of this process is left unreaped. */
    static bool noZombie()
    {
        int status = 0;
        return ::waitpid (-1, &status, WNOHANG) <= 0;
    }

    juce::File reportFolder = freshFolder ("scan-report");
    LogCapture log;
    std::unique_ptr<BelvarionPluginScan::BelvarionPluginScanner> scanner;
    juce::VST3PluginFormat vst3;
};

inline juce::File fixtureFolder() { return juce::File (BELVARION_SCAN_FIXTURE_DIR); }
inline juce::File fixture (const char* name) { return fixtureFolder().getChildFile (juce::String ("Fixture") + name + ".vst3"); }

/** The last record of a bundle's phase, leaving out the skipped controller class. */
inline juce::var recordFor (const juce::Array<juce::var>& records, const juce::File& bundle, const char* phase)
{
    juce::var last;

    for (auto& r : records)
        if (r["path"].toString() == bundle.getFullPathName() && r["phase"].toString() == phase
             && r["status"].toString() != "class_skipped")
            last = r;

    return last;
}

inline BelvarionPluginScan::ScanRequest phaseRequest (int phase, const juce::File& bundle, int classIndex = -1)
{
    BelvarionPluginScan::ScanRequest r;
    r.phase = phase;
    r.token = BelvarionPluginScan::makeScanToken();
    r.format = "VST3";
    r.path = bundle.getFullPathName();
    r.classIndex = classIndex;
    return r;
}

/** Runs requests through a worker in this process and keeps what it sent, in order. */
struct InProcessWorker
{
    InProcessWorker() { worker.sendOverride = [this] (const juce::XmlElement& e) { sent.add (new juce::XmlElement (e)); }; }

    const juce::XmlElement& run (const BelvarionPluginScan::ScanRequest& request)
    {
        sent.clear();
        worker.handleMessageFromCoordinator (BelvarionPluginScan::serialiseRequest (request));
        worker.handleAsyncUpdate();
        return *sent.getLast();
    }

    void runRaw (const juce::MemoryBlock& block)
    {
        worker.handleMessageFromCoordinator (block);
    }

    BelvarionPluginScan::PluginScannerSubprocess worker;
    juce::OwnedArray<juce::XmlElement> sent;
};

/** Makes every fixture plug-in loaded while it lives misbehave in one host call ("<crash|hang|fail>:<call>"), in this
    process and in the scanner children it starts. */
struct FixtureFault
{
    explicit FixtureFault (const juce::String& spec) { setEnv ("BELVARION_FIXTURE_FAULT", spec); }
    ~FixtureFault() { setEnv ("BELVARION_FIXTURE_FAULT", {}); }
};

} // namespace belvarion::test
