#pragma once

#include <juce_core/juce_core.h>

#include <csignal>

namespace BelvarionPluginScan
{

/** The folder of the scan report and the crash files: "BELVARION_PLUGIN_SCAN_REPORT_DIR" (trimmed, one enclosing
    quote character removed at each end; a relative path is taken below the working folder), else "PluginScan"
    beside the application's log file. Created when missing (a failure is ignored). Any thread. */
juce::File getReportDirectory();

/** The scanner worker's last words. When a fatal signal arrives, the handler writes the signal, the stage and call of
    the last reported host call and a stack trace to "<token>.crash.txt" in the report folder, then lets the process
    die from the same signal. The handler allocates nothing and calls only async-signal-safe functions. */
struct CrashCapture
{
    /** Installs the handler for SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE and SIGTRAP (once, reset after use). The
        system's backtrace is called once here, so that its lazy library load never happens inside the handler.
        Message thread, before any request. */
    static void install();

    /** Points the crash file at the request's token (creates the report folder). Message thread. */
    static void setTarget (const juce::String& token);

    /** Any thread (plain buffers; the handler reads them without a lock). */
    static void setActive (const juce::String& stage, const juce::String& call);

    static void signalHandler (int signal, siginfo_t*, void*);

    /** Test seam: marks a handler as already running, so the next fatal signal takes the emergency exit. */
    static void markHandlingForTest();

    static constexpr int maxFrames = 96;
};

} // namespace BelvarionPluginScan
