#pragma once

#include <functional>

namespace BelvarionDesktopUpdate
{

/** The desktop update gate run once at start-up. It calls `completion` exactly once on the message thread:
    true when the application must quit, false to go on starting. When a gate is already running it answers
    false at once, before returning. Message thread.

    The signed update policy is not fetched yet: the gate always answers "continue". */
void runStartupUpdateGate (std::function<void (bool mustQuit)> completion);

} // namespace BelvarionDesktopUpdate
