// The fixed cost of one scan phase attempt: launch a worker child, send one request, wait for its reply, end and
// reap the child. Every phase of every plug-in pays it once, so it bounds how fast a folder can be scanned.

#include "plugins/scan/BelvarionPluginScanner.h"

#include <benchmark/benchmark.h>

namespace
{
    /** The scanner logs every progress event; the benchmark's output keeps only its figures. */
    struct SilentLogger : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };

    void phaseAttempt (benchmark::State& state)
    {
        static juce::ScopedJuceInitialiser_GUI framework;
        static SilentLogger silent;
        juce::Logger::setCurrentLogger (&silent);
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("belvarion-bench-scan-" + juce::String (juce::Time::currentTimeMillis()));
        folder.getChildFile ("Empty.vst3").createDirectory();
        ::setenv ("BELVARION_PLUGIN_SCAN_REPORT_DIR", folder.getFullPathName().toRawUTF8(), 1);

        BelvarionPluginScan::BelvarionPluginScanner scanner;
        scanner.setWorkerExecutable (juce::File (BELVARION_BENCH_SCAN_WORKER));
        BelvarionPluginScan::ScanRequest request;
        request.phase = BelvarionPluginScan::phaseVst3Inventory;
        request.format = "VST3";
        request.path = folder.getChildFile ("Empty.vst3").getFullPathName();

        for (auto _ : state)
        {
            request.token = BelvarionPluginScan::makeScanToken();
            auto attempt = scanner.runPhase (request);

            if (attempt.outcome != BelvarionPluginScan::BelvarionPluginScanner::PhaseAttempt::replied)
                state.SkipWithError ("the worker did not reply");

            benchmark::DoNotOptimize (attempt.result);
        }

        folder.deleteRecursively();
        juce::Logger::setCurrentLogger (nullptr);
    }
}

BENCHMARK (phaseAttempt)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK_MAIN();
