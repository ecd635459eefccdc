// The keys of the plug-in page's own window, opened over the real main window at the three window sizes of the
// stage trials with one known effect (its card shows): the window holds the keys once it opens, and Tab from there,
// and on round the page, stops only at controls the player sees in the window, never at the page's controls that
// are laid out with no size; every stop shows the keys inside its bounds (its own focus look or the ring); and the
// page's own keys work while the window holds them (Escape closes it).

#include "tests/app/FocusRing.h"
#include "tests/app/RealMainWindow.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
#include "ui/plugins/PluginListHolder.h"

#include <set>

using namespace belvarion::test;
using namespace belvarion::test::app;

namespace pluginWindowKeys
{

TEST (PluginWindowKeys, TabFromTheWindowWalksOnlyWhatThePlayerSeesOfThePageAndEveryStopShowsTheKeys)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    RealMainWindow main (storeOneKnownEffect);
    auto& mc = main.mc();

    for (const auto* size : windowSizes)
    {
        SCOPED_TRACE (size);
        main.place (size);
        mc.showPluginScanner();
        ASSERT_TRUE (pumpUntil ([&mc] { return mc.getPluginScannerWindow() != nullptr && mc.getPluginScannerWindow()->isShowing(); }, waitBoundMs));
        auto& dialog = *mc.getPluginScannerWindow();
        auto* page = mc.getPluginScannerPage();
        ASSERT_NE (page, nullptr);
        ASSERT_FALSE (page->getPluginRows().isEmpty());
        auto* peer = dialog.getPeer();
        ASSERT_NE (peer, nullptr);

        // The keys where the window's first focus-in leaves them: with the window itself.
        ASSERT_TRUE (giveKeys (dialog));
        std::set<juce::Component*> visited;
        bool cardReached = false;

        for (size_t i = 0; i < (size_t) page->getNumChildComponents() + page->getPluginRows().size() + 4; ++i)
        {
            peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
            pumpPending();
            auto* stop = juce::Component::getCurrentlyFocusedComponent();
            const auto what = "Tab " + juce::String ((int) i) + " at " + describedControl (stop);
            SCOPED_TRACE (what);
            ASSERT_NE (stop, &dialog) << "Tab left the keys with the window";
            ASSERT_TRUE (stop != nullptr && dialog.isParentOf (stop)) << "the keys left the window";

            const auto area = dialog.getLocalArea (stop, stop->getLocalBounds()).getIntersection (dialog.getLocalBounds());
            ASSERT_TRUE (stop->isShowing() && ! area.isEmpty()) << "a control the player cannot see took the keys";

            if (! visited.insert (stop).second)
                break;

            cardReached = cardReached || dynamic_cast<PluginListHolder::PluginRow*> (stop) != nullptr;
            const juce::Component::SafePointer<juce::Component> at (stop), owner (stop->getParentComponent());
            const auto with = dialog.createComponentSnapshot (area, true, 1.0f);

            // The same place once the keys are the window's own (a label's field goes with them).
            ASSERT_TRUE (giveKeys (dialog));
            const auto without = dialog.createComponentSnapshot (area, true, 1.0f);
            EXPECT_TRUE (markedOnASide (with, without, with.getBounds(), 8)) << "nothing shows the keys";

            // The walk goes on from the stop, or from the label whose field it was.
            if (at != nullptr)
                ASSERT_TRUE (giveKeys (*at));
            else if (owner != nullptr)
                ASSERT_TRUE (giveKeys (*owner));
        }

        EXPECT_GE (visited.size(), 4u);
        EXPECT_TRUE (cardReached) << "Tab never reached the card";

        // The page's own keys work while the window holds them: Escape closes it.
        ASSERT_TRUE (giveKeys (dialog));
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_TRUE (pumpUntil ([&mc] { return mc.getPluginScannerWindow() == nullptr; }, waitBoundMs)) << "Escape did not close the page";

        if (auto* stillOpen = mc.getPluginScannerPage())
            stillOpen->onClose();

        ASSERT_TRUE (pumpUntil ([&mc] { return mc.getPluginScannerWindow() == nullptr; }, waitBoundMs));
    }
}

} // namespace pluginWindowKeys
