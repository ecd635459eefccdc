#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace belvarion::test
{

/** The DISPLAY value unit tests run with: a display that no X server serves, so nothing ever connects. */
constexpr const char* headlessDisplay = ":65431";

/** How long a test waits for the moment it checks (a started program's line or exit, a control that shows or goes,
    a window drawn, a server that answers, a child's answer): as long as a start of the program may take on two busy
    cores under the sanitizers. A wait ends as soon as its moment comes, so a passing test takes no longer for it;
    only a test that fails waits it out. A check that something does not happen keeps a short span of its own, after
    a sign that the program has done what would make it happen. */
constexpr int waitBoundMs = 30000;

/** The private folders every test process runs in. Before the framework starts, the test main points
    BELVARION_QA_SETTINGS_DIR, BELVARION_QA_DATA_DIR, HOME and XDG_CONFIG_HOME at fresh folders under one temporary
    root, so that no test ever touches the real user's files. */
juce::File qaRoot();
juce::File qaSettingsDir();
juce::File qaDataDir();
juce::File qaHomeDir();
juce::File qaConfigDir();

/** A fresh empty folder under the test root, removed with the root. */
juce::File freshFolder (const juce::String& name);

/** Runs the message loop of this (message) thread for `ms` milliseconds. */
void pumpMessages (int ms);

/** Runs the message loop until `done` returns true or `timeoutMs` passes; returns the last value of `done`. */
bool pumpUntil (const std::function<bool()>& done, int timeoutMs);

/** Runs the message loop until what is already posted to it has been handled: each of `rounds` rounds posts a marker
    behind whatever is queued and runs the loop until the marker comes up, so everything posted before it, and what
    that posted in turn within the rounds, has run. Timers, other threads and the X server are not waited for (see
    pumpPending for the last). */
void pumpPosted (int rounds = 4);

/** Runs the message loop until what is already on its way to this thread has been handled: every message posted
    before the call and whatever those post in turn, and, while a window is open, every event the X server sends
    back for the requests made so far (a round trip on the framework's own connection, repeated while the events
    lead to more). Where a test only needs a press, a click or a page's opening to have run its course, this ends as
    soon as it has instead of a fixed span later. Timers that have not fired yet are not waited for. */
void pumpPending();

/** Sets (or, with an empty value, removes) an environment variable of this process. */
void setEnv (const char* name, const juce::String& value);

} // namespace belvarion::test
