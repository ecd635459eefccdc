#include "ui/toast/FloatingStageNotice.h"

FloatingStageNotice::FloatingStageNotice()
{
    setOpaque (true);
    setVisible (false);
    setWantsKeyboardFocus (false);
    setInterceptsMouseClicks (false, false);
    addChildComponent (toast);
    toast.addComponentListener (this);
}

FloatingStageNotice::~FloatingStageNotice()
{
    toast.removeComponentListener (this);

    if (isOnDesktop())
        removeFromDesktop();
}

void FloatingStageNotice::prepare()
{
    if (isOnDesktop())
        return;

    // The framework hands a window a press only where no window after it in its own order of windows lies over the
    // point, whatever the display shows. This window takes its place in that order now and never moves in it (it is
    // not kept on top, nor brought to the front there): a window opened later comes after it, and gets every press
    // over it. In front is only where the display draws it.
    setSize (1, 1);
    addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);

    if (auto* peer = getPeer(); peer != nullptr && letPressesThrough != nullptr)
        letPressesThrough (peer->getNativeHandle());
}

void FloatingStageNotice::show (const juce::String& text, int maxWidth, float scale, float displayScale)
{
    prepare();

    // The notice sizes itself as it would in an area of that width; this window takes exactly its pill, magnified as
    // the main window's own notice is.
    displayScale = displayScale > 0.0f ? displayScale : 1.0f;
    toast.show (text, { 0, 0, juce::jmax (56, maxWidth), 400 }, scale);
    toast.setTopLeftPosition (0, 0);
    toast.setTransform (juce::AffineTransform::scale (displayScale));
    const juce::Point<int> size (juce::roundToInt ((float) toast.getWidth() * displayScale),
                                 juce::roundToInt ((float) toast.getHeight() * displayScale));

    const auto area = placeFor != nullptr ? placeFor (size) : juce::Rectangle<int> (size.x, size.y);
    setBounds (area.withSize (size.x, size.y));
    setVisible (true);

    if (auto* peer = getPeer(); peer != nullptr && raiseNativeWindow != nullptr)
        raiseNativeWindow (peer->getNativeHandle());
}

void FloatingStageNotice::hide()
{
    setVisible (false);
}

void FloatingStageNotice::paint (juce::Graphics& g)
{
    // The pill's round ends stand on the program's own dark ground, whatever window lies under them.
    g.fillAll (juce::Colour (0xff0a0a0du));
}

void FloatingStageNotice::componentVisibilityChanged (juce::Component& component)
{
    // The notice hides itself once it has had its time: so does its window.
    if (&component == &toast && ! toast.isVisible())
        hide();
}
