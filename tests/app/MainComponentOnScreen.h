#pragma once

// The main component in a window of its own on the private display, drawn with the product's look, and the
// synthetic mouse events the on-screen tests hand to its children.

#include "app/MainComponent.h"
#include "tests/support/TestEnvironment.h"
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
        pumpMessages (200);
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

/** A main-mouse event at a point of `c`, as the framework hands it to a handler; `clicks` 0 for wheel events. */
inline juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<int> at, int clicks = 1)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), {}, 1.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &c, &c, juce::Time::getCurrentTime(), at.toFloat(), juce::Time::getCurrentTime(), clicks,
                             false);
}

} // namespace belvarion::test::app
