#include "scenes/FloatingSafetyDock.h"

#include <algorithm>
#include <optional>

std::vector<void*> modalWindowsNewestFirst()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    std::vector<void*> newestFirst;

    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* box = modal.getModalComponent (i); box != nullptr && box->isOnDesktop() && box->isShowing())
            if (auto* peer = box->getPeer(); peer != nullptr && peer->getNativeHandle() != nullptr)
                if (std::find (newestFirst.begin(), newestFirst.end(), peer->getNativeHandle()) == newestFirst.end())
                    newestFirst.push_back (peer->getNativeHandle());

    return newestFirst;
}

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
    stopTimer();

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
        addToDesktop (windowFlags);

    setVisible (true);

    // The main window's dock places it eight times a second: a window that opened since is put back under it, and so
    // is one that came after it in the framework's order of windows, which would otherwise take the presses over it.
    // A box, a chooser or the plug-in page opened while this window shows is made to stay on top as it does (the
    // framework does that for its dialogs); every press on this window brings the modal one back in front of it, and
    // one that stays on top then comes after it in that order and takes the press. They are let go of staying on
    // top, as when they open without this window. The framework gives a window let go of it a new native window,
    // and a press being made on the old one is lost: while a press may be on its way, they wait, and are looked at
    // again every few milliseconds.
    if (letModalWindowsGoOfStayingOnTop().someWait)
        startTimer (lookAgainMs);

    auto& desktop = juce::Desktop::getInstance();

    if (windowsWhenRaised < 0 || desktop.getNumComponents() != windowsWhenRaised
        || juce::Component::getCurrentlyModalComponent() != modalWhenRaised || aWindowComesAfter())
        raise();

    // Looked at at every placement too: another window brought to the front (the notice in front) has the same
    // effect on the modal windows as this one.
    keepModalWindowsInOrder();
}

void FloatingSafetyDock::broughtToFront()
{
    // Called before the framework restacks the modal windows: put right once it has, both after a raise of this
    // window and after the display's notice of it, which the framework answers the same way.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<FloatingSafetyDock> (this)]
    {
        if (safe != nullptr)
            safe->keepModalWindowsInOrder();
    });
}

void FloatingSafetyDock::keepModalWindowsInOrder()
{
    auto* peer = getPeer();

    if (peer == nullptr || stackUnder == nullptr || ! isVisible())
        return;

    const auto newestFirst = modalWindowsNewestFirst();

    // One alone is only raised by the framework, which leaves it where it is.
    if (newestFirst.size() >= 2)
        stackUnder (peer->getNativeHandle(), newestFirst);
}

bool FloatingSafetyDock::aWindowComesAfter() const
{
    auto& desktop = juce::Desktop::getInstance();
    bool after = false;

    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);

        if (window == this)
        {
            after = true;
            continue;
        }

        // Menus, tooltips and call-outs pass; they are left in front.
        if (after && window != nullptr && window->isVisible())
            if (auto* peer = window->getPeer(); peer != nullptr && (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) == 0)
                return true;
    }

    return false;
}

void FloatingSafetyDock::raise()
{
    windowsWhenRaised = juce::Desktop::getInstance().getNumComponents();
    modalWhenRaised = juce::Component::getCurrentlyModalComponent();
    toFront (false);

    if (auto* peer = getPeer(); peer != nullptr && raiseNativeWindow != nullptr)
        raiseNativeWindow (peer->getNativeHandle());
}

FloatingSafetyDock::LetGo FloatingSafetyDock::letModalWindowsGoOfStayingOnTop()
{
    auto& desktop = juce::Desktop::getInstance();
    auto& modal = *juce::ModalComponentManager::getInstance();
    LetGo done;
    // Asked once, and only when a window is to go: the display is asked with a round trip.
    std::optional<bool> mustWait;

    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);

        if (window == nullptr || window == this || ! window->isAlwaysOnTop() || ! modal.isModal (window))
            continue;

        if (! mustWait.has_value())
            mustWait = aPressMayBeOnItsWay();

        if (*mustWait)
        {
            done.someWait = true;
            continue;
        }

        // Here a window that lets go of staying on top is made anew, and its new native window does not have the
        // keyboard, which stays with whatever window the system gives it to: one that held the keys is brought
        // to the front as the active window again, so that the keys the player types reach it and a control of
        // it can take them.
        const bool heldTheKeys = window->hasKeyboardFocus (true);
        const juce::Component::SafePointer<juce::Component> safe (window);
        window->setAlwaysOnTop (false);
        done.someWent = true;

        if (heldTheKeys && safe != nullptr && safe->isShowing())
            safe->toFront (true);
    }

    return done;
}

bool FloatingSafetyDock::aPressMayBeOnItsWay() const
{
    // A press read: its release goes to the window it was made in, and is lost with that window.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return true;

    // The display's buttons, leaving the framework's own record of the events it read as it was.
    const auto read = juce::ModifierKeys::currentModifiers;
    const bool held = juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown();
    juce::ModifierKeys::currentModifiers = read;

    if (held)
        return true;

    // Asked last: a whole click made since the buttons were looked at is sent before the display answers, and a
    // window let go of staying on top now takes every press made from here on in its new native window.
    return buttonEventWaiting != nullptr && buttonEventWaiting();
}

void FloatingSafetyDock::timerCallback()
{
    if (! isVisible() || ! isOnDesktop())
    {
        stopTimer();
        return;
    }

    const auto done = letModalWindowsGoOfStayingOnTop();

    if (! done.someWait)
        stopTimer();

    // A window given a new native window comes last in the framework's order: this one goes back after it.
    if (done.someWent && aWindowComesAfter())
        raise();
}

void FloatingSafetyDock::hide()
{
    stopTimer();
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
