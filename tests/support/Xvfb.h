#pragma once

#include <juce_core/juce_core.h>

namespace belvarion::test
{

/** What a test asks of its X server. Loading the server's OpenGL (the software renderer) costs about as much as
    starting the rest of it: only the tests that draw through OpenGL ask for it. */
enum class DisplayNeeds
{
    windows,
    openGL
};

/** Makes sure DISPLAY names a running X server: when it is unset, starts a private Xvfb (1920 x 1080, 24 bit) that
    lives until the test process ends, and sets DISPLAY. Returns false when no server could be started, or when
    OpenGL is asked of a server this process started without it (ctest runs each test in a process of its own). */
bool ensureDisplay (DisplayNeeds needs = DisplayNeeds::windows);

/** An X server of the test's own (1920 x 1080, 24 bit, without OpenGL), for a test that ends it under the program it
    serves, the way a desktop session ends. Ended with SIGTERM when it goes, unless the test ended it already. */
class OwnXServer
{
public:
    OwnXServer();
    ~OwnXServer();

    OwnXServer (const OwnXServer&) = delete;
    OwnXServer& operator= (const OwnXServer&) = delete;

    /** Its display name (":7"); empty when it could not be started. */
    juce::String display() const { return name; }

    /** Sends the server the signal and waits until it has ended. */
    void end (int signal);

private:
    int pid = -1;
    juce::String name;
};

} // namespace belvarion::test
