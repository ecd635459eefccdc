#pragma once

// The small always-visible dock with the two most urgent stage actions: PANIC and "Soltar notas". It floats over
// every page; clicks on its own background pass through to whatever lies below. Its 8 Hz timer lets the main
// window keep it placed while pages change.
//
// A player presses PANIC because something rings, whatever is open: while one of the program's boxes, choosers or
// modal pages holds the input, the framework hands a press on the dock to nobody but the desktop's mouse listeners.
// The dock listens there and acts on a press its own buttons took then, leaving the box open and in charge of
// everything else. Message thread only.

#include "scenes/SafetyDockParts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class StageSafetyDock : public juce::Component,
                        private juce::Timer
{
public:
    StageSafetyDock();
    ~StageSafetyDock() override;

    std::function<void()> onPanic;
    std::function<void()> onReleaseNotes;
    std::function<void()> onTick;

    void resized() override;

    juce::TextButton& panicButton() noexcept { return panic; }
    juce::TextButton& releaseButton() noexcept { return release; }

private:
    void timerCallback() override;

    /** Presses on the dock's buttons that a modal box keeps from them (the framework's desktop listeners still
        hear them). */
    struct BlockedPresses : juce::MouseListener
    {
        explicit BlockedPresses (StageSafetyDock& d) : dock (d) {}
        void mouseDown (const juce::MouseEvent&) override;
        StageSafetyDock& dock;
    };

    juce::TextButton panic { "PANIC" }, release { "Soltar notas" };
    BlockedPresses blockedPresses { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StageSafetyDock)
};
