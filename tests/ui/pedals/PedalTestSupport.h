#pragma once

// Shared by the pedals' tests: mouse gestures built by hand (press, drag, release, double click, wheel) at points of
// a pedal's own layout, and a clock the tests move by hand.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace belvarion::test::pedals
{

/** A mouse event on `c` at `at` (local), pressed at `downAt`. */
inline juce::MouseEvent pedalMouseEvent (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt,
                                         juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                         int clicks = 1, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, downAt, now, clicks, dragged);
}

/** The gestures of one mouse on one pedal. Points are local to the pedal where the press happened: a drag of the
    body (which moves the pedal) is converted to the pedal's current position, as the framework does. */
template <typename Pedal>
struct Hand
{
    explicit Hand (Pedal& p) : pedal (p) {}

    void press (juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        downScreen = pedal.localPointToGlobal (at);
        pedal.mouseDown (pedalMouseEvent (pedal, at, at, mods));
    }

    /** Moves the mouse to `offset` from the press, still pressed. */
    void dragBy (juce::Point<float> offset, bool shift = false)
    {
        auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier
                                        | (shift ? juce::ModifierKeys::shiftModifier : 0));
        pedal.mouseDrag (pedalMouseEvent (pedal, local (downScreen + offset), local (downScreen), mods, 1, true));
    }

    /** Lets go at `offset` from the press. */
    void releaseBy (juce::Point<float> offset = {})
    {
        pedal.mouseUp (pedalMouseEvent (pedal, local (downScreen + offset), local (downScreen), {}, 1, offset != juce::Point<float>()));
    }

    /** Lets go at a point local to the pedal. */
    void releaseAt (juce::Point<float> at)
    {
        pedal.mouseUp (pedalMouseEvent (pedal, at, local (downScreen), {}, 1, true));
    }

    void click (juce::Point<float> at)
    {
        press (at);
        releaseBy();
    }

    /** A double click as the framework delivers it: press, release, press, double click, release. */
    void doubleClick (juce::Point<float> at)
    {
        click (at);
        press (at);
        pedal.mouseDoubleClick (pedalMouseEvent (pedal, at, at, juce::ModifierKeys::leftButtonModifier, 2));
        releaseBy();
    }

    void wheel (juce::Point<float> at, float deltaY, float deltaX = 0.0f, bool reversed = false)
    {
        juce::MouseWheelDetails details {};
        details.deltaX = deltaX;
        details.deltaY = deltaY;
        details.isReversed = reversed;
        pedal.mouseWheelMove (pedalMouseEvent (pedal, at, at, {}), details);
    }

    juce::Point<float> local (juce::Point<float> screen) const { return pedal.getLocalPoint (nullptr, screen); }

    Pedal& pedal;
    juce::Point<float> downScreen;
};

/** A millisecond counter a test moves by hand. */
struct HandClock
{
    juce::uint32 now = 100000;

    std::function<juce::uint32()> source()
    {
        return [this] { return now; };
    }
};

inline juce::Point<float> centreOf (juce::Rectangle<float> r) { return r.getCentre(); }

/** A layout rectangle against the figures it must have, to a few thousandths of a pixel. */
inline void expectRectNear (juce::Rectangle<float> r, float x, float y, float w, float h, const char* what)
{
    EXPECT_NEAR (r.getX(), x, 2.0e-3f) << what;
    EXPECT_NEAR (r.getY(), y, 2.0e-3f) << what;
    EXPECT_NEAR (r.getWidth(), w, 2.0e-3f) << what;
    EXPECT_NEAR (r.getHeight(), h, 2.0e-3f) << what;
}

} // namespace belvarion::test::pedals
