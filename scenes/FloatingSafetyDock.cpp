#include "scenes/FloatingSafetyDock.h"

FloatingSafetyDock::FloatingSafetyDock (juce::Component& keysOwner)
    : owner (keysOwner)
{
    setOpaque (false);
    // Kept after every other window in the framework's order, which decides whose window a press lands in where
    // two overlap: a modal box brought to the front when the dock is pressed stays behind it.
    setAlwaysOnTop (true);
    setWantsKeyboardFocus (false);
    setInterceptsMouseClicks (false, true);
    addAndMakeVisible (inner);

    inner.onPanic = [this] { if (onPanic != nullptr) onPanic(); acted(); };
    inner.onReleaseNotes = [this] { if (onReleaseNotes != nullptr) onReleaseNotes(); acted(); };
}

FloatingSafetyDock::~FloatingSafetyDock()
{
    if (isOnDesktop())
        removeFromDesktop();
}

void FloatingSafetyDock::showAt (juce::Rectangle<int> screenArea, juce::Point<int> size, float scale)
{
    if (screenArea.isEmpty() || size.x <= 0 || size.y <= 0 || scale <= 0.0f)
    {
        hide();
        return;
    }

    if (screenArea != shownAt || size != shownSize || scale != shownScale)
    {
        shownAt = screenArea;
        shownSize = size;
        shownScale = scale;
        setBounds (screenArea);
        inner.setTransform (juce::AffineTransform::scale (scale));
        inner.setBounds (0, 0, size.x, size.y);
    }

    if (! isOnDesktop())
        // A window of its own outside the window manager's frames, taking no keys: it only floats and is pressed.
        addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);

    setVisible (true);

    // The main window's dock places it eight times a second: a window that opened since is put back under it.
    auto& desktop = juce::Desktop::getInstance();

    if (windowsWhenRaised < 0 || desktop.getNumComponents() != windowsWhenRaised
        || juce::Component::getCurrentlyModalComponent() != modalWhenRaised)
        raise();
}

void FloatingSafetyDock::raise()
{
    windowsWhenRaised = juce::Desktop::getInstance().getNumComponents();
    modalWhenRaised = juce::Component::getCurrentlyModalComponent();
    toFront (false);

    if (auto* peer = getPeer(); peer != nullptr && raiseNativeWindow != nullptr)
        raiseNativeWindow (peer->getNativeHandle());
}

void FloatingSafetyDock::hide()
{
    shownAt = {};
    shownScale = 0.0f;
    windowsWhenRaised = -1;

    if (isOnDesktop())
        removeFromDesktop();

    setVisible (false);
}

void FloatingSafetyDock::acted()
{
    // The press raised this window and gave it the keys; a box that holds the input has just been raised over it.
    // Both are put back: the dock in front, the keys with the box or the main window.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<FloatingSafetyDock> (this)]
    {
        if (safe == nullptr || ! safe->isVisible())
            return;

        safe->raise();
        auto* modal = juce::Component::getCurrentlyModalComponent();
        auto* keys = modal != nullptr ? modal : &safe->owner;

        if (auto* peer = keys->getPeer())
            peer->grabFocus();
    });
}
