#pragma once

#include "app/startup/StartupPanel.h"

/** The small always-on-top window that holds the start-up panel between the update gate and the splash.
    Message thread only. */
class StartupWindow : public juce::TopLevelWindow
{
public:
    /** Titled "Belvarion", 820 x 540 centred on screen, visible and in front with focus. */
    explicit StartupWindow (juce::Image logo);
    ~StartupWindow() override;

    StartupPanel& getPanel() noexcept { return panel; }

    /** The panel fills the window minus the safe-area insets of the display that holds it. */
    void resized() override;

private:
    StartupPanel panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StartupWindow)
};
