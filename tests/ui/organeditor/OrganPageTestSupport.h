#pragma once

#include "ui/organeditor/SolmeaOrganEditingPage.h"

#include <gtest/gtest.h>

namespace belvarion::test
{

/** A page inside a viewport without scroll bars, so the page's visible height is the viewport's height. */
struct OrganPageInViewport
{
    OrganPageInViewport (organ::EditingPageBase& p, int width, int visibleHeight, int pageHeight) : page (p)
    {
        viewport.setScrollBarsShown (false, false);
        viewport.setViewedComponent (&page, false);
        viewport.setSize (width, visibleHeight);
        page.setSize (width, pageHeight);
        page.resized();
    }

    ~OrganPageInViewport() { viewport.setViewedComponent (nullptr, false); }

    organ::EditingPageBase& page;
    juce::Viewport viewport;
};

/** A child's bounds in the page's coordinates. */
inline juce::Rectangle<int> organBoundsInPage (const juce::Component& page, const juce::Component& child)
{
    return page.getLocalArea (&child, child.getLocalBounds());
}

inline void clickOrganButton (juce::Button& b)
{
    b.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

} // namespace belvarion::test
