// The tabs of the console's focused view in a window under a private X server: while a channel's card, or the
// master's, holds the keys, the console rings the tab under it in white at 90 %, 2 px, 2 px inside the tab, and the
// card, a clear button over the tab, draws no mark of its own.

#include "tests/app/FocusRing.h"
#include "tests/support/Xvfb.h"
#include "tests/ui/console/ConsoleTestRig.h"

using namespace belvarion::test;
using namespace belvarion::test::console;

namespace consoleTabFocus
{

TEST (ConsoleTabFocus, TheTabWhoseCardHoldsTheKeysWearsTheConsolesWhiteRingAndNoOtherMark)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    ConsoleRig rig (true, 1216, 716);
    rig.giveTimbre (3, "Piano");
    rig.refresh();
    auto& ui = rig.ui();
    ui.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    ui.setVisible (true);
    ui.selectStrip (3);
    ui.focusButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&ui] { return ui.focusedLayoutActive && ui.channelCards[3].isShowing(); }, waitBoundMs));

    const std::pair<const char*, juce::Component*> cards[] = {
        { "the selected channel's card", &ui.channelCards[3] },
        { "another channel's card", &ui.channelCards[0] },
        { "the master's card", &ui.masterCard },
    };

    for (const auto& [name, card] : cards)
    {
        SCOPED_TRACE (name);
        const auto tab = card->getBounds();
        ASSERT_FALSE (tab.isEmpty());
        ASSERT_TRUE (app::giveKeys (*card));
        const auto with = ui.createComponentSnapshot (tab, true, 1.0f);
        ASSERT_TRUE (app::giveKeys (ui.channelCards[6]));
        const auto without = ui.createComponentSnapshot (tab, true, 1.0f);

        const auto wrong = app::linesNotAsDrawn (with, without, { { tab.withZeroOrigin().toFloat().reduced (2.0f),
                                                                    juce::Colours::white.withAlpha (0.9f), 2.0f } });
        EXPECT_TRUE (wrong.isEmpty()) << wrong.joinIntoString ("\n");
    }

    ui.removeFromDesktop();
}

} // namespace consoleTabFocus
