#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace juce
{

/** The reporting hook around risky plug-in host calls. Only the scanner worker installs a callback; without one a
    call costs one flag read at the start and one at the end, and nothing is allocated.

    The framework's own hosting code cannot be changed, so its calls into a plug-in report only through the scope
    that the worker opens around the framework operation that makes them. For VST3 the worker first makes each of
    those calls itself, one scope per call (Vst3HostCalls.h), so that a crash, hang or throw is named by its call. */
class PluginHostDiagnostics
{
public:
    enum class EventKind { begin = 0, end = 1, info = 2 };

    struct Event
    {
        EventKind kind = EventKind::info;
        String stage, call, detail;
        int64 code = 0;
        int64 elapsedMs = 0;
        bool success = true;
        bool critical = false;
    };

    /** Any thread. The old callback is destroyed; an empty function turns reporting off. */
    static void setCallback (std::function<void (const Event&)> callback);
    /** Any thread. A report already past its flag test may still call the old callback once. */
    static void clearCallback();
    /** Any thread, lock-free. */
    static bool isEnabled() noexcept;

    /** Any thread. The callback runs outside the lock, on the reporting thread. */
    static void report (EventKind kind, const char* stage, const char* call, bool success, long long code,
                        bool critical, long long elapsedMs, const String& detail);

    /** Brackets one host call: a begin event now, one end event from finish() or, when the call is left without
        one (an exception, an early return), from the destructor. Whether it reports is decided at construction. */
    class ScopedCall
    {
    public:
        ScopedCall (const char* stage, const char* call, bool critical, const String& detail);
        ~ScopedCall();

        /** Only the first call reports. */
        void finish (bool success, long long code, const String& detail);

        static constexpr const char* unwoundDetail = "call unwound without reporting a result";

    private:
        const char* stage;
        const char* call;
        uint32 startMs;
        bool enabled;
        bool critical;
        bool finished = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedCall)
    };
};

} // namespace juce
