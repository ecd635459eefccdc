// Working the console: selection, the plus target of an empty strip, the long press, the channel menu and its
// colours, paging by arrows and wheel, the back action, and the teardown with a catalogue fetch that hangs.

#include "tests/ui/console/ConsoleTestRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Text.h"


using namespace belvarion::test;
using namespace belvarion::test::console;

namespace
{
    // A single press at one point, without drag: the position and the press position are the same,
    // and the component is both receiver and origin. No button is set unless mods says so.
    juce::MouseEvent consoleMouseEvent (juce::Component& c, juce::Point<int> at, juce::ModifierKeys mods = {})
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, juce::Time::getCurrentTime(), at.toFloat(), juce::Time::getCurrentTime(), 1, false);
    }

    void wheel (VedizurEditor& ui, float dx, float dy)
    {
        // The braces zero the remaining fields, so the wheel event is neither reversed nor
        // inertial and only the two deltas count.
        juce::MouseWheelDetails details {};
        details.deltaX = dx;
        details.deltaY = dy;
        ui.mouseWheelMove (consoleMouseEvent (ui, ui.consoleBounds.getCentre()), details);
    }

    // Lists the ids in menu order. Entries with id 0, such as separators and headings, are left
    // out, and submenus are not entered. The ticks run parallel to the ids and are appended, so a
    // caller that reuses its vector has to clear it first.
    std::vector<int> menuIds (const juce::PopupMenu& menu, std::vector<bool>* ticks = nullptr)
    {
        std::vector<int> ids;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            auto& item = it.getItem();

            if (item.itemID != 0)
            {
                ids.push_back (item.itemID);

                if (ticks != nullptr)
                    ticks->push_back (item.isTicked);
            }
        }

        return ids;
    }
}

TEST (ConsoleInteraction, SelectingAStrip)
{
    ConsoleRig rig;
    rig.ui().selectStrip (4);
    EXPECT_EQ (rig.ui().selectedStrip, 4);
    // The selection has to reach the engine as well; the two values are separate and must stay
    // equal.
    EXPECT_EQ (rig.engine().selectedLayer.load(), 4);
    EXPECT_EQ (rig.strip (4).nameLabel.findColour (juce::Label::textColourId), juce::Colours::white);
    EXPECT_EQ (rig.strip (0).nameLabel.findColour (juce::Label::textColourId), juce::Colour (0xffa3a1adu));

    // Out of range changes nothing.
    rig.ui().selectStrip (14);
    rig.ui().selectStrip (-1);
    EXPECT_EQ (rig.ui().selectedStrip, 4);

    // A strip control's gesture selects its strip first.
    rig.strip (2).tonePageButton.triggerClick();
    rig.strip (2).addButton.triggerClick();
    // triggerClick only posts the click, so neither button has acted until messages run.
    pumpMessages (20);
    EXPECT_EQ (rig.ui().selectedStrip, 2);
    // Strip 4 was selected before, so the 2 shows that the request came from the button's own
    // strip and not from the old selection.
    EXPECT_EQ (rig.ui().pickerRequestedFor, 2);
}

TEST (ConsoleInteraction, ThePlusTargetOfAnEmptyStripOpensThePicker)
{
    // A width of 800 is below the 860 where the desktop layout begins, so this runs on the compact
    // one.
    ConsoleRig rig (true, 800, 600);
    auto& ui = rig.ui();
    const auto add = rig.strip (1).addButton.getBounds();
    // The target is worked out from this button, and an empty rectangle would make the points
    // below meaningless.
    ASSERT_FALSE (add.isEmpty());
    const juce::Point<int> plus (add.getCentreX(), add.getY() - 42);

    // The target's centre is 42 px above the button, so 30 px lower is still 12 px clear of it:
    // the press lands on the console itself and not on the button. The second press, 40 px above
    // the centre, misses the target.
    ui.mouseDown (consoleMouseEvent (ui, plus.translated (0, 30)));
    EXPECT_EQ (ui.pickerRequestedFor, 1);
    EXPECT_EQ (ui.selectedStrip, 1);

    // Reset so that a second request for the same strip could not go unnoticed.
    ui.pickerRequestedFor = -1;
    ui.mouseDown (consoleMouseEvent (ui, plus.translated (0, -40)));
    EXPECT_EQ (ui.pickerRequestedFor, -1);
}

TEST (ConsoleInteraction, LongPressArmsAfter550Milliseconds)
{
    ConsoleRig rig;
    auto& ui = rig.ui();

    ui.startCardHold (3);
    // Stays well below 550 ms; the wait after it allows up to another second, so a late timer does
    // not fail the test.
    pumpMessages (400);
    EXPECT_FALSE (ui.holdFired);
    EXPECT_TRUE (pumpUntil ([&] { return ui.holdFired; }, 1000));
    EXPECT_EQ (ui.holdStrip, 3);

    // A drag of 11 px cancels a pending press; a newer press outdates the older timer.
    ui.startCardHold (3);
    const auto start = juce::Point<int> (100, 100);
    // Built in full because the helper above cannot express a drag: here the position is 11 px to
    // the right of the press position, and the last argument marks the mouse as dragged.
    auto drag = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), start.translated (11, 0).toFloat(), {}, 1.0f, 0.0f,
                                  0.0f, 0.0f, 0.0f, &ui, &ui, juce::Time::getCurrentTime(), start.toFloat(),
                                  juce::Time::getCurrentTime(), 1, true);
    ui.mouseDrag (drag);
    EXPECT_EQ (ui.holdStrip, -1);
    // Longer than the 550 ms delay, so a timer that was still valid would have fired by now.
    pumpMessages (700);
    // The first hold had set this flag, so a false here also means it was reset since then.
    EXPECT_FALSE (ui.holdFired);

    ui.startCardHold (5);
    ui.mouseUp (consoleMouseEvent (ui, { 10, 10 }));   // released before it fired: no menu
    EXPECT_EQ (ui.holdStrip, -1);
    pumpMessages (700);
    EXPECT_FALSE (ui.holdFired);
}

TEST (ConsoleInteraction, ChannelMenuItemsAndColours)
{
    ConsoleRig rig;
    auto& ui = rig.ui();

    std::vector<bool> ticks;
    const auto emptyIds = menuIds (ui.buildChannelMenu (0), &ticks);
    EXPECT_EQ (emptyIds, (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
    EXPECT_TRUE (ticks[0]);   // automatic

    rig.giveTimbre (0, "Piano");
    const auto loadedIds = menuIds (ui.buildChannelMenu (0));
    // A loaded strip puts two more items in front of the colours, which moves every colour two
    // places down the list.
    EXPECT_EQ (loadedIds, (std::vector<int> { 1000, 1001, 1, 2, 3, 4, 5, 6, 7, 8, 9 }));

    // The stored colour is the menu id minus 2: id 9 gives 7, and id 1, the automatic colour,
    // gives -1.
    ui.applyChannelMenuResult (0, 9);
    EXPECT_EQ (rig.engine().cor[0], 7);
    pumpMessages (30);   // the engine's change notice refreshes the strip
    EXPECT_EQ (rig.strip (0).toneKnobs[0].findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xffd92b40u));
    ticks.clear();
    menuIds (ui.buildChannelMenu (0), &ticks);
    // Ids 1000 and 1001 take the first two places and id 1 stands at index 2, so id 9 is at 2 + 8
    // = 10.
    EXPECT_TRUE (ticks[2 + 8]);   // "Vermelho"

    ui.applyChannelMenuResult (0, 1);
    EXPECT_EQ (rig.engine().cor[0], -1);
    // A dismissed menu returns 0, which must be caught before it is taken for a colour; the same
    // subtraction would store -2.
    ui.applyChannelMenuResult (0, 0);   // dismissed
    EXPECT_EQ (rig.engine().cor[0], -1);

    ui.applyChannelMenuResult (0, 1000);
    pumpMessages (30);
    // The engine's names are read under its lock, taken only after the pump so that the change
    // notice is handled without it.
    const juce::ScopedLock names (rig.engine().namesLock);
    EXPECT_TRUE (rig.engine().layers[0].timbre.isEmpty());
}

TEST (ConsoleInteraction, PagingByArrowsAndWheelStaysInRange)
{
    ConsoleRig rig;   // 1280 × 720: 7 strips per page
    auto& ui = rig.ui();
    // The positions below follow from this number: with 14 strips and 7 per page, the last page
    // starts at 14 - 7 = 7.
    ASSERT_EQ (ui.stripsPerPage, 7);
    EXPECT_FALSE (ui.prevChannelsButton.isVisible());
    EXPECT_TRUE (ui.nextChannelsButton.isVisible());

    for (int i = 0; i < 10; ++i)
        ui.stepChannels (1);

    EXPECT_EQ (ui.firstVisibleStrip, 7);
    EXPECT_FALSE (ui.nextChannelsButton.isVisible());
    EXPECT_TRUE (ui.prevChannelsButton.isVisible());
    // A strip outside the page gets empty card bounds, so the bounds tell which strips are shown.
    EXPECT_TRUE (rig.strip (0).cardBounds.isEmpty());
    EXPECT_FALSE (rig.strip (13).cardBounds.isEmpty());

    wheel (ui, 0.0f, 0.05f);   // too small
    EXPECT_EQ (ui.firstVisibleStrip, 7);
    wheel (ui, 0.0f, 0.5f);    // back one strip
    EXPECT_EQ (ui.firstVisibleStrip, 6);
    wheel (ui, -0.6f, 0.1f);   // the larger horizontal delta wins: forward
    // The vertical 0.1 is positive and would have pointed backwards, so a move forward can only
    // come from the horizontal delta.
    EXPECT_EQ (ui.firstVisibleStrip, 7);
    wheel (ui, 0.0f, -1.0f);   // never past the last page
    EXPECT_EQ (ui.firstVisibleStrip, 7);

    for (int i = 0; i < 10; ++i)
        ui.stepChannels (-1);

    EXPECT_EQ (ui.firstVisibleStrip, 0);
}

TEST (ConsoleInteraction, BackActionClosesTheFirstOpenOverlay)
{
    ConsoleRig rig;
    auto& ui = rig.ui();
    // Plain components take the place of the real overlays. They live on the stack, so the console
    // may only borrow them and must not delete them.
    juce::Component picker, organ;
    ui.picker = &picker;
    ui.organEditor = &organ;
    EXPECT_TRUE (ui.handleBackRequest());
    // One request closes one overlay, the picker before the organ editor. Once both are gone the
    // request returns false, which leaves the back action to the caller.
    EXPECT_EQ (ui.picker, nullptr);
    EXPECT_EQ (ui.organEditor, &organ);
    EXPECT_TRUE (ui.handleBackRequest());
    EXPECT_FALSE (ui.handleBackRequest());
}

TEST (ConsoleInteraction, TeardownWithAHungCatalogueFetch)
{
    LogCapture log;
    auto rig = std::make_unique<ConsoleRig>();
    // Shared and captured by value, because the fetch goes on after the editor that started it is
    // gone.
    auto release = std::make_shared<juce::WaitableEvent>();
    auto delivered = std::make_shared<std::atomic<int>> (0);

    rig->ui().startCatalogueFetch ([release, delivered] (BelvarionTimbreCatalog::RemoteFetch*)
    {
        // The wait has a bound, so the fetch ends even if an earlier failure leaves the test
        // before the signal.
        release->wait (belvarion::test::waitBoundMs);   // ignores the cancel, as a stuck request would
        ++*delivered;
        BelvarionTimbreCatalog::Catalog catalog;
        // The late result is a valid catalogue, so a delivery to the closed editor would have
        // something to apply and not just a failure to drop.
        catalog.ok = true;
        catalog.libraryName = "Tarde";
        return catalog;
    });

    // Copied before the close, since the editor through which it is reached no longer exists
    // afterwards.
    auto fetch = rig->ui().catalogueFetch;
    ASSERT_NE (fetch, nullptr);

    // The editor closes while the fetch still hangs: it gave the fetch its bounded wait, said so, and left it.
    rig->console.reset();
    EXPECT_TRUE (log.all().contains ("TIMBRE-CATALOG: a busca nao parou em 2 s ao fechar o editor"));
    EXPECT_EQ (delivered->load(), 0) << "the close waited for the hung fetch";

    // The late finish reaches only the shared state it holds.
    release->signal();
    // The counter rises before the lambda returns, so it alone does not prove the end; finished is
    // awaited too.
    EXPECT_TRUE (pumpUntil ([&] { return fetch->finished && delivered->load() == 1; }, belvarion::test::waitBoundMs));
    // Anything the late finish may have queued runs now, with the editor already gone.
    pumpMessages (50);
    rig.reset();
}

TEST (ConsoleInteraction, AFetchThatStopsInTimeIsWaitedFor)
{
    LogCapture log;
    ConsoleRig rig;
    // This fetch ends only when it is cancelled. If the closing editor did not cancel it, the
    // bounded wait would run out and the line about the hung fetch would appear in the log.
    rig.ui().startCatalogueFetch ([] (BelvarionTimbreCatalog::RemoteFetch* fetch)
    {
        while (! fetch->isCancelled())
            juce::Thread::sleep (5);

        return BelvarionTimbreCatalog::Catalog();
    });
    rig.console.reset();
    // No catalogue line at all is expected: a fetch cancelled by the close is reported neither as
    // hung nor as failed.
    EXPECT_FALSE (log.all().joinIntoString ("\n").contains ("TIMBRE-CATALOG"));
}
