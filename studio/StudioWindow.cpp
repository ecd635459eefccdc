/*
 * Builds the top-level window around a scaled panel, places it on a display and forwards the
 * panel's recording state. Ownership runs from the window to the holder to the panel, so deleting
 * the window destroys the panel too. The close button only asks the panel; the deletion comes back
 * later as a callback.
 */
#include "studio/StudioWindow.h"

#include <cmath>

namespace solmeastudio
{

Window::ScaledPanel::ScaledPanel (std::unique_ptr<Panel> panelToShow) : owned (std::move (panelToShow))
{
    addAndMakeVisible (*owned);
    setSize (owned->getWidth(), owned->getHeight());
}

float Window::ScaledPanel::scaleFor (int w, int h) noexcept
{
    // The tighter side decides: 795 x 780 gives 0.75, 400 x 300 gives about 0.38 and is raised to
    // 0.5, 2120 x 1560 gives 2 and is cut to 1.
    const float scale = std::min ((float) w / 1060.0f, (float) h / 780.0f);
    return scale < 0.5f ? 0.5f : std::min (scale, 1.0f);
}

void Window::ScaledPanel::resized()
{
    const float s = scaleFor (getWidth(), getHeight());
    owned->setTransform (juce::AffineTransform::scale (s));
    // Bounds are set before the transform applies, hence the division: 795 wide at 0.75 becomes
    // 1060. Rounding up leaves no bare strip at the edge.
    owned->setBounds (0, 0, (int) std::ceil ((float) getWidth() / s), (int) std::ceil ((float) getHeight() / s));
}

Window::Placement Window::placementFor (juce::Rectangle<int> userArea, bool displayFound)
{
    juce::Rectangle<int> area (8, 32, 1280, 808);

    // A free area of 1920 x 1080 at the origin becomes 1904 x 1040 at (8, 32), and the window 1280
    // x 800 at (320, 152). On a smaller display the minimum size shrinks with the area, so the
    // window still fits.
    if (displayFound)
        area = { userArea.getX() + 8, userArea.getY() + 32, userArea.getWidth() - 16, userArea.getHeight() - 40 };

    Placement p;
    p.minWidth = std::min (area.getWidth(), 1060);
    p.minHeight = std::min (area.getHeight(), 780);
    const int w = std::min (area.getWidth(), 1280), h = std::min (area.getHeight(), 800);
    p.bounds = juce::Rectangle<int> (w, h).withCentre (area.getCentre());
    return p;
}

Window::Window (std::shared_ptr<PianoVisualState> keys, std::shared_ptr<AudioTap> dawTap, juce::AudioDeviceManager* dawDevices,
                juce::Component* dawComponent, juce::PropertiesFile* settings, std::shared_ptr<AudioTap> micTap,
                std::function<void (const juce::File&)>)
    : juce::DocumentWindow (juce::String::fromUTF8 ("Belvarion · SolmeaCam"), juce::Colour (0xff131318), juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);

    auto panel = std::make_unique<Panel> (std::move (keys), std::move (dawTap), dawDevices, dawComponent, settings, std::move (micTap));
    // Kept because ownership moves into the holder on the next line, while the hook is set at the
    // end.
    auto* panelPointer = panel.get();
    setContentOwned (new ScaledPanel (std::move (panel)), true);

    const juce::Displays::Display* display = nullptr;
    auto& displays = juce::Desktop::getInstance().getDisplays();

    if (dawComponent != nullptr && dawComponent->isShowing())
        display = displays.getDisplayForRect (dawComponent->getScreenBounds());
    else
        display = displays.getPrimaryDisplay();

    const auto placement = placementFor (display != nullptr ? display->userArea : juce::Rectangle<int>(), display != nullptr);
    setResizable (true, false);
    setResizeLimits (placement.minWidth, placement.minHeight, 2560, 1600);
    setBounds (placement.bounds);
    setVisible (true);

    panelPointer->onRecordingChanged = [this] (bool recording)
    {
        if (onRecordingChanged)
            onRecordingChanged (recording);
    };
}

Window::~Window()
{
    if (onClosed)
        onClosed();

    // Destroys the panel while the window's own members still exist; the panel's hook reaches into
    // them through `this`.
    clearContentComponent();
}

Panel* Window::getPanel()
{
    if (auto* holder = dynamic_cast<ScaledPanel*> (getContentComponent()))
        return &holder->panel();

    return nullptr;
}

void Window::closeButtonPressed()
{
    // The callback may run long after this click; the pointer turns null if the window has been
    // deleted by then, which prevents a second delete.
    juce::Component::SafePointer<Window> self (this);

    if (auto* panel = getPanel())
        panel->requestClose ([self]
        {
            if (self != nullptr)
                delete self.getComponent();
        });
}

} // namespace solmeastudio
