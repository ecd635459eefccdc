#pragma once

// The main component in a window of its own on the private display, drawn with the product's look, and the
// synthetic mouse events the on-screen tests hand to its children.

#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "tests/support/TestEnvironment.h"
#include "ui/look/LayoutScale.h"
#include "ui/look/RoroVazuRozUder.h"

namespace belvarion::test::app
{

/** Shows the component at the given size with the product's look for the life of the object. */
struct MainComponentOnScreen
{
    MainComponentOnScreen (MainComponent& c, int w, int h) : mc (c)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        mc.setSize (w, h);
        mc.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        mc.setVisible (true);
        // Mapped by the server, and what that brought handled.
        pumpPending();
    }

    ~MainComponentOnScreen()
    {
        mc.setVisible (false);
        mc.removeFromDesktop();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    MainComponent& mc;
    RoroVazuRozUder look;
};

/** The main component in a window's content of the given size, laid out in logical pixels and enlarged by the same
    uniform scale as in the main window, with the product's look, for the life of the object. */
struct ScaledMainOnScreen
{
    ScaledMainOnScreen (MainComponent& c, int w, int h) : mc (c)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        content.addAndMakeVisible (mc);
        setContentSize (w, h);
        content.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        content.setVisible (true);
        // Mapped by the server, and what that brought handled.
        pumpPending();
    }

    ~ScaledMainOnScreen()
    {
        content.setVisible (false);
        content.removeFromDesktop();
        content.removeChildComponent (&mc);
        mc.setTransform ({});
        belvarion::setLayoutScale (1.0f);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    /** Resizes the content as the window's holder does: the scale first, then the logical size. */
    void setContentSize (int w, int h)
    {
        const auto l = computeScaledLayout (w, h);
        belvarion::setLayoutScale ((float) l.scale);
        content.setSize (w, h);
        mc.setTransform (juce::AffineTransform::scale ((float) l.scale));
        mc.setBounds (0, 0, l.logicalWidth, l.logicalHeight);
    }

    MainComponent& mc;
    RoroVazuRozUder look;
    juce::Component content;
};

/** A main-mouse event at a point of `c`, as the framework hands it to a handler; `clicks` 0 for wheel events. */
inline juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<int> at, int clicks = 1)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), {}, 1.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &c, &c, juce::Time::getCurrentTime(), at.toFloat(), juce::Time::getCurrentTime(), clicks,
                             false);
}

} // namespace belvarion::test::app
