/*
 * Holds one process-wide callback and hands it an event for each reported host call. Setting and
 * clearing change the slot and its atomic flag under one lock; report tests the flag, copies the
 * callback under the lock and calls the copy after releasing it. ScopedCall builds on report to
 * send a begin event and its one matching end event.
 */
#include "plugins/scan/PluginHostDiagnostics.h"

#include <atomic>
#include <limits>

namespace juce
{

namespace
{
    CriticalSection& callbackLock()
    {
        static CriticalSection lock;
        return lock;
    }

    std::function<void (const PluginHostDiagnostics::Event&)>& callbackSlot()
    {
        static std::function<void (const PluginHostDiagnostics::Event&)> callback;
        return callback;
    }

    std::atomic<bool> callbackEnabled { false };
}

void PluginHostDiagnostics::setCallback (std::function<void (const Event&)> callback)
{
    // Declared outside the locked block, so the previous callback's captures are destroyed after
    // the lock is released.
    std::function<void (const Event&)> old;
    {
        const ScopedLock sl (callbackLock());
        old = std::move (callbackSlot());
        callbackSlot() = std::move (callback);
        callbackEnabled = (bool) callbackSlot();
    }
}

void PluginHostDiagnostics::clearCallback()
{
    std::function<void (const Event&)> old;
    {
        const ScopedLock sl (callbackLock());
        callbackEnabled = false;
        old = std::move (callbackSlot());
        callbackSlot() = nullptr;
    }
}

bool PluginHostDiagnostics::isEnabled() noexcept
{
    return callbackEnabled.load();
}

void PluginHostDiagnostics::report (EventKind kind, const char* stage, const char* call, bool success, long long code,
                                    bool critical, long long elapsedMs, const String& detail)
{
    if (! isEnabled())
        return;

    std::function<void (const Event&)> copy;
    {
        const ScopedLock sl (callbackLock());
        copy = callbackSlot();
    }

    // The callback may have been cleared between the flag test and the copy.
    if (! copy)
        return;

    Event e;
    e.kind = kind;
    e.stage = String::fromUTF8 (stage != nullptr ? stage : "");
    e.call = String::fromUTF8 (call != nullptr ? call : "");
    e.detail = detail;
    e.code = (int64) code;
    e.elapsedMs = (int64) elapsedMs;
    e.success = success;
    e.critical = critical;
    copy (e);
}

PluginHostDiagnostics::ScopedCall::ScopedCall (const char* s, const char* c, bool isCritical, const String& detail)
    : stage (s), call (c), startMs (Time::getMillisecondCounter()), enabled (isEnabled()), critical (isCritical)
{
    if (enabled)
        report (EventKind::begin, stage, call, true, 0, critical, 0, detail);
}

PluginHostDiagnostics::ScopedCall::~ScopedCall()
{
    // The lowest long long is the code of a scope left without finish(). The elapsed time is cast
    // back to uint32 so that a wrapped counter still counts right: start 4294967290 and now 10
    // give 16 ms.
    if (enabled && ! finished)
        report (EventKind::end, stage, call, false, std::numeric_limits<long long>::min(), critical,
                (long long) (uint32) (Time::getMillisecondCounter() - startMs), unwoundDetail);
}

void PluginHostDiagnostics::ScopedCall::finish (bool success, long long code, const String& detail)
{
    if (finished)
        return;

    // Set before reporting, so a callback that throws here does not make the destructor send a
    // second end event.
    finished = true;

    if (enabled)
        report (EventKind::end, stage, call, success, code, critical,
                (long long) (uint32) (Time::getMillisecondCounter() - startMs), detail);
}

} // namespace juce
