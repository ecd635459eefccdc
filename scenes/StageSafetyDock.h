#pragma once

// The small always-visible dock with the two most urgent stage actions: PANIC and "Soltar notas". It floats over
// every page; clicks on its own background pass through to whatever lies below. Its 8 Hz timer lets the main
// window keep it placed while pages change. Message thread only.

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

    juce::TextButton panic { "PANIC" }, release { "Soltar notas" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StageSafetyDock)
};
