#include "app/TabStopRing.h"

#include "app/MainNavigation.h"

#include "ui/look/RoroVazuRozUder.h"

namespace
{
    /** The ring drawn on the component that holds the keys, in its own bounds. */
    struct RingInside : juce::FocusOutline::OutlineWindowProperties
    {
        juce::Rectangle<int> getOutlineBounds (juce::Component& c) override { return c.getScreenBounds(); }

        void drawOutline (juce::Graphics& g, int width, int height) override
        {
            RoroVazuRozUder::drawFocusMark (g, { (float) width, (float) height }, 6.0f);
        }
    };
}

TabStopRing::TabStopRing (juce::Component& w) : window (w)
{
    window.addKeyListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

TabStopRing::~TabStopRing()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    window.removeKeyListener (this);
    ring (nullptr);
}

bool TabStopRing::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key.isKeyCode (juce::KeyPress::tabKey) && ! key.getModifiers().isCommandDown() && ! key.getModifiers().isAltDown())
    {
        tabbedFrom = juce::Component::getCurrentlyFocusedComponent();
        tabPending = true;
        triggerAsyncUpdate();
    }

    return false;
}

void TabStopRing::handleAsyncUpdate()
{
    if (! std::exchange (tabPending, false))
        return;

    auto* now = juce::Component::getCurrentlyFocusedComponent();

    // Only where the Tab moved the keys, and only inside the window: the ring stands in the parent of what it
    // rings, and the window has none.
    if (now != nullptr && now != tabbedFrom.get() && window.isParentOf (now) && ! RoroVazuRozUder::drawsOwnFocusMark (*now))
        ring (now);
}

void TabStopRing::globalFocusChanged (juce::Component* focused)
{
    if (focused != owner.get())
        ring (nullptr);
}

void TabStopRing::ring (juce::Component* c)
{
    if (c == nullptr)
    {
        outline.reset();
        owner = nullptr;
        return;
    }

    owner = c;
    outline = std::make_unique<juce::FocusOutline> (std::make_unique<RingInside>());
    outline->setOwner (c);
}

//==============================================================================
WindowKeys::WindowKeys (juce::ResizableWindow& w) : window (w)
{
    window.addKeyListener (this);
    ring = std::make_unique<TabStopRing> (window);
}

WindowKeys::~WindowKeys()
{
    ring.reset();
    window.removeKeyListener (this);
}

bool WindowKeys::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // A key comes up to the window from whatever inside it holds the keys, and has been offered to the content then.
    if (! window.hasKeyboardFocus (false))
        return false;

    if (auto* content = window.getContentComponent(); content != nullptr && content->keyPressed (key))
        return true;

    return belvarion::mainnav::enterTabRing (window, key);
}
