#pragma once

// Presses with a real pointer for end-to-end tests: the X server's own pointer and keyboard are moved and pressed
// through its XTEST extension, so the program under test gets the same motion, press and release events a player's
// mouse makes, routed by the server to whatever window and child are really under the pointer. Calling a
// component's mouseDown directly skips all of that and cannot see a press that something else takes.
//
// Where to press comes from the program itself: in self-test mode SIGUSR1 makes it log the screen rectangle of
// every control that shows (app/QaControlMap.h); `ControlsOnScreen` asks and reads the answer.

#include "tests/support/ChildRunner.h"
#include "tests/support/TestEnvironment.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <optional>
#include <vector>

namespace belvarion::test
{

class RealPointer
{
public:
    /** True when the server DISPLAY names takes pointer events through XTEST. */
    static bool available();
    /** Why a test that needs it is skipped. */
    static juce::String unavailableReason();

    /** Moves the pointer to a screen point; true once the server has it there. */
    static bool moveTo (juce::Point<int> screen);

    /** Moves to a screen point, rests there `restMs` (the way a hand stops before it presses, and long enough for
        the program to see the pointer arrive), then presses and releases the left button. The server hands the
        program the motion before the press in any case; the rest only has to outlast the program's reading of it. */
    static bool click (juce::Point<int> screen, int restMs = 30);

    /** Presses and releases the left button where the pointer is, as briefly as a tap. */
    static bool clickHere();

    /** Presses, or releases, the left button where the pointer is. */
    static bool press();
    static bool release();

    /** Presses and releases a key by its X name ("3", "Escape"). */
    static bool typeKey (const char* keyName);

    /** Before a test ends the X server it presses on: the connection to it is let go without a word, so that the
        server's end does not end the test. */
    static void letGoOfTheServer();
};

/** One control of the started workstation as it reported it. */
struct ScreenControl
{
    juce::String text, id;
    juce::Rectangle<int> bounds;   // its visible part, in screen pixels
    bool holdsKeys = false;        // it has the keyboard focus
};

/** The controls the started workstation shows, asked for with SIGUSR1. Every other line it logs meanwhile is added
    to `otherLines` (when given), so a test loses none of them. */
class ControlsOnScreen
{
public:
    explicit ControlsOnScreen (ChildRunner& workstation, juce::StringArray* otherLines = nullptr)
        : app (workstation), other (otherLines) {}

    /** How long the waits below rest between two questions: an answer costs the program a walk over its
        components, so they do not ask back to back, but a control that shows is seen within a frame or two. */
    static constexpr int pollMs = 25;

    /** The controls showing now; empty when no answer came within `timeoutMs`. */
    std::vector<ScreenControl> now (int timeoutMs = waitBoundMs);

    /** Waits until a control for which `matches` is true shows; asks again every `pollMs`. */
    std::optional<ScreenControl> waitForMatch (const std::function<bool (const ScreenControl&)>& matches,
                                               int timeoutMs = waitBoundMs);

    /** Waits until a control with this text (or, when `text` is empty, this component ID) shows. */
    std::optional<ScreenControl> waitFor (const juce::String& text, const juce::String& id = {}, int timeoutMs = waitBoundMs);

    /** Waits until the stage notice ("stageToast") shows a text that starts with `prefix`; its whole text, or empty
        on time-out. */
    juce::String noticeStartingWith (const juce::String& prefix, int timeoutMs = waitBoundMs);

    /** Waits until no control with this text shows any more; false when one still does after `timeoutMs` (or no
        answer came to tell). */
    bool waitUntilGone (const juce::String& text, int timeoutMs = waitBoundMs);

    /** Asks the workstation to draw what its windows were asked to draw so far (SIGUSR2) and waits until it says
        that is on the screen; false when no answer came within `timeoutMs`. */
    bool waitUntilDrawn (int timeoutMs = waitBoundMs);

    /** Waits for the control and presses its centre with the real pointer. */
    bool click (const juce::String& text, const juce::String& id = {}, int timeoutMs = waitBoundMs);

    /** Reads the workstation's lines until one contains `text` (kept with the other lines); false on time-out. */
    bool waitForLine (const juce::String& text, int timeoutMs = waitBoundMs);

private:
    /** The controls of one answer; nothing when no answer came within `timeoutMs`. */
    std::optional<std::vector<ScreenControl>> answer (int timeoutMs);
    void keep (const juce::String& line);

    ChildRunner& app;
    juce::StringArray* other;
};

} // namespace belvarion::test

/** Skips an end-to-end click check with a clear message when the server takes no XTEST events. */
#define BELVARION_SKIP_WITHOUT_REAL_POINTER()                                                                          \
    if (! belvarion::test::RealPointer::available())                                                                   \
        GTEST_SKIP() << belvarion::test::RealPointer::unavailableReason()
