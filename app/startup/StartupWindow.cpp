/*
 * Opens an 820 x 540 window above the others and keeps the start-up panel fitted inside it.
 */
#include "app/startup/StartupWindow.h"

StartupWindow::StartupWindow (juce::Image logo)
    : juce::TopLevelWindow ("Belvarion", true),
      panel (std::move (logo))
{
    // Added before the size is set, so the resized() that follows already places it.
    addAndMakeVisible (panel);
    setOpaque (true);
    setAlwaysOnTop (true);
    setDropShadowEnabled (true);

    // Without a screen (a headless process) there is nothing to centre on.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        centreWithSize (820, 540);
    else
        setSize (820, 540);

    setVisible (true);
    toFront (true);
}

StartupWindow::~StartupWindow() = default;

void StartupWindow::resized()
{
    auto area = getLocalBounds();

    // When no display is found, the panel takes the whole window.
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
        area = display->safeAreaInsets.subtractedFrom (area);

    panel.setBounds (area);
}
