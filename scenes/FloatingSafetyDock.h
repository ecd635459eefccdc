#pragma once

// A second stage-safety dock in a small window of its own, for the moments when another window of the program (the
// plug-in page, a box, a file chooser, a floating plug-in editor) lies over the main window's dock: it stands at
// the same place on the screen, or where the main window puts it so as to cover none of that window's controls,
// drawn at the main window's scale, above those windows, so PANIC and "Soltar notas" are always in sight and
// reachable. A press on it hands the keys back (to the box that holds the input, else to
// the main window) so the player's keys keep working. Message thread only.

#include "scenes/StageSafetyDock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The native handles of the program's modal windows that have windows of their own and show, newest first, each
    once: a modal panel inside another window leaves that window's place alone. Message thread. */
std::vector<void*> modalWindowsNewestFirst();

class FloatingSafetyDock : public juce::Component,
                           private juce::Timer
{
public:
    /** `keysOwner`: the window the keys go back to after a press when no box holds the input. */
    explicit FloatingSafetyDock (juce::Component& keysOwner);
    ~FloatingSafetyDock() override;

    std::function<void()> onPanic;
    std::function<void()> onReleaseNotes;
    /** Raises this window's native window over its siblings (the framework's own "to front" only asks a window
        manager, and there may be none). */
    std::function<void (void* nativeHandle)> raiseNativeWindow;
    /** Stacks the given windows (native handles), in their order, under this one's window on the display, where
        they are not so already, leaving this one where it is. */
    std::function<void (void* nativeHandle, const std::vector<void*>& below)> stackUnder;
    /** Whether a press or a release of a pointer button the display has sent waits, not read yet by the framework
        (the display is asked; no answer counts as none). */
    std::function<bool()> buttonEventWaiting;

    /** Shows the dock over `screenArea` (screen pixels), laid out at `size` (the main window's dock's own size) and
        drawn at `scale`, in front of the program's other windows; an empty area hides it. */
    void showAt (juce::Rectangle<int> screenArea, juce::Point<int> size, float scale);
    void hide();

    StageSafetyDock& dock() noexcept { return inner; }

private:
    void acted();
    /** Each time this window comes to the front, the framework brings the open modal windows back in front too, and
        with two or more it stacks each older one over the newer one on the display. */
    void broughtToFront() override;
    /** The modal windows of their own, newest first, stacked under this one in that order on the display. */
    void keepModalWindowsInOrder();
    /** A window of its own outside the window manager's frames, taking no keys: it only floats and is pressed. */
    static constexpr int windowFlags = juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses;
    /** In front, both in the framework's order of windows and on the display. */
    void raise();
    /** A window that shows and stays (not a menu, a tooltip or a call-out) comes after this one in the framework's
        order of windows, where the one later takes a press over both. */
    bool aWindowComesAfter() const;
    /** What a look at the modal windows that stay on top did. */
    struct LetGo
    {
        bool someWait = false, someWent = false;
    };

    /** The modal windows (boxes, choosers, the plug-in page) no longer stay on top, as soon as no press can be on its
        way to one: the pointer resting over one is no press. */
    LetGo letModalWindowsGoOfStayingOnTop();
    /** Whether a press may be on its way to a window now: one was read and its release not yet, a button is held on
        the display, or a press or a release the display has sent is still unread. */
    bool aPressMayBeOnItsWay() const;
    /** Looks again, soon, at a modal window that waited. */
    void timerCallback() override;
    static constexpr int lookAgainMs = 20;

    juce::Component& owner;
    StageSafetyDock inner;
    juce::Rectangle<int> shownAt;
    juce::Point<int> shownSize;
    float shownScale = 0.0f;
    /** What the display had when this window was last raised: a window opened or closed since raises it again. */
    int windowsWhenRaised = -1;
    juce::Component* modalWhenRaised = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatingSafetyDock)
};
