// The stage-safety dock of the real main window at the three window sizes of the stage trials, while one of the
// program's boxes holds the input: pressed through the window's peer (the way the display's presses reach the
// framework) PANIC and "Soltar notas" act and the box stays open; where another window of the program lies over the
// dock, its floating copy stands in front at the dock's place on the screen, acts the same, and goes with the window;
// where one lies over the window's notice, the dock's answer is said in front of it, beside the dock, letting presses
// through to that window, until the window goes; a window left behind the main window hides nothing of it and gets
// no copy of either. The pages that cover the window (audio settings, About, libraries)
// send the dock to the top centre; the Nord editor lifted over the window (Full Nord) shows its own PANIC and the dock
// goes, until its program-memory panel covers that PANIC.

#include "app/NativeWindowRaise.h"
#include "engine/state/VedizurProcessor.h"
#include "services/ui/LibraryCatalogPanel.h"
#include "tests/app/RealMainWindow.h"
#include "tests/app/RealPointer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
#include "ui/about/AboutPanel.h"
#include "ui/console/VedizurEditor.h"
#include "ui/nordeditor/NordStageEditorOverlay.h"

#include <optional>

using namespace belvarion::test;
using namespace belvarion::test::app;

namespace
{
    /** A box of the program holding the input, in a window of its own over `area` of the screen. */
    struct Box : juce::Component
    {
        /** `stayOnTop`: as the framework makes a dialog or an alert opened while another window stays on top. */
        explicit Box (juce::Rectangle<int> area, bool stayOnTop = false, juce::Colour fill = juce::Colour (0xff202028u))
            : colour (fill)
        {
            setAlwaysOnTop (stayOnTop);
            setBounds (area);
            addToDesktop (0);
            setVisible (true);
            enterModalState (true);
        }

        ~Box() override
        {
            exitModalState (0);
            removeFromDesktop();
        }

        void paint (juce::Graphics& g) override { g.fillAll (colour); }
        void mouseDown (const juce::MouseEvent&) override { ++presses; }
        void mouseUp (const juce::MouseEvent&) override { ++releases; }

        juce::Colour colour;
        int presses = 0, releases = 0;
    };

    /** Counts the dock's ticks, at each of which the window places it (and its floating copy) again; the program's
        own handler still runs. */
    struct DockTicks
    {
        explicit DockTicks (StageSafetyDock& d) : dock (d), programs (d.onTick)
        {
            dock.onTick = [this]
            {
                ++count;

                if (programs != nullptr && ! held)
                    programs();
            };
        }

        /** The window places the dock now, as at a tick. */
        void placeNow()
        {
            if (programs != nullptr)
                programs();
        }

        ~DockTicks() { dock.onTick = programs; }

        /** Runs the loop until `ticks` more placements have run from now. */
        bool wait (int ticks)
        {
            const int from = count;
            return pumpUntil ([this, from, ticks] { return count >= from + ticks; }, 3000);
        }

        StageSafetyDock& dock;
        std::function<void()> programs;
        int count = 0;
        /** While set, the ticks place nothing. */
        bool held = false;
    };

    const juce::String panicLine = "PANIC: botao fixo";
    const juce::String releaseLine = "PANIC: notas soltas pelo botao fixo (Soltar notas)";
}

TEST (MainWindowSafetyDock, ReachableWithABoxOpenAndInFrontOfAWindowOverIt)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    RealMainWindow main;
    auto& mc = main.mc();
    auto& log = main.rig.log;
    DockTicks ticks (mc.getStageSafetyDock());
    // The presses are handled as they are made; what they posted runs, and the log has the lines of the presses
    // made (`releases` empty: only PANIC was pressed). The wait ends at the lines, however busy the machine is.
    const auto pressesHandled = [&log] (int panics, std::optional<int> releases)
    {
        pumpPending();
        EXPECT_TRUE (pumpUntil ([&] { return log.count (panicLine) > panics && (! releases.has_value() || log.count (releaseLine) > *releases); },
                                waitBoundMs))
            << "a press was not handled";
    };

    for (const auto* size : windowSizes)
    {
        SCOPED_TRACE (size);
        main.place (size);
        // The dock placed for the new size.
        ASSERT_TRUE (ticks.wait (1));
        auto& dock = mc.getStageSafetyDock();
        ASSERT_TRUE (dock.isShowing());
        const auto dockOnScreen = dock.getScreenBounds();
        ASSERT_TRUE (dock.releaseButton().isVisible()) << "the dock's slot has room for both at every size";

        // A box away from the dock: the dock itself is pressed.
        {
            const auto away = juce::Rectangle<int> (240, 160).withCentre (main.window->getScreenBounds().getCentre())
                                  .withY (dockOnScreen.getBottom() + 40);
            ASSERT_FALSE (away.intersects (dockOnScreen));
            Box box (away);
            // The window has looked at what lies over the dock since the box came (twice, to be sure of it).
            ASSERT_TRUE (ticks.wait (2));
            EXPECT_TRUE (mc.getFloatingSafetyDock() == nullptr || ! mc.getFloatingSafetyDock()->isShowing())
                << "nothing lies over the dock";

            const auto panics = log.count (panicLine), releases = log.count (releaseLine);
            pressThroughPeer (*main.window->getPeer(), dock.panicButton().getScreenBounds().getCentre());
            pressThroughPeer (*main.window->getPeer(), dock.releaseButton().getScreenBounds().getCentre());
            pressesHandled (panics, releases);
            EXPECT_EQ (log.count (panicLine), panics + 1);
            EXPECT_EQ (log.count (releaseLine), releases + 1);
            EXPECT_TRUE (box.isCurrentlyModal()) << "the box stays open";
        }

        // A window over the dock (the plug-in page covers it at 960 x 600): the floating copy stands in front.
        {
            Box cover (dockOnScreen.expanded (60, 40));
            pumpUntil ([&] { return mc.getFloatingSafetyDock() != nullptr && mc.getFloatingSafetyDock()->isShowing(); }, 3000);
            pumpPending();
            auto* floating = mc.getFloatingSafetyDock();
            ASSERT_NE (floating, nullptr);
            ASSERT_TRUE (floating->isShowing());
            EXPECT_EQ (floating->getScreenBounds(), dockOnScreen);
            EXPECT_EQ (floating->dock().getBounds().getWidth(), dock.getWidth()) << "laid out as the window's dock";

            const auto panics = log.count (panicLine), releases = log.count (releaseLine);
            pressThroughPeer (*floating->getPeer(), floating->dock().panicButton().getScreenBounds().getCentre());
            pressThroughPeer (*floating->getPeer(), floating->dock().releaseButton().getScreenBounds().getCentre());
            pressesHandled (panics, releases);
            EXPECT_EQ (log.count (panicLine), panics + 1);
            EXPECT_EQ (log.count (releaseLine), releases + 1);
            EXPECT_TRUE (cover.isCurrentlyModal());

            // A box made to stay on top opened over it (a chooser or the plug-in page opened while the copy shows): a
            // real press on the copy, which brings the box back in front in the framework's order of windows, still
            // reaches the copy. The pointer comes to the copy first, and the press follows once the window has looked.
            if (RealPointer::available())
            {
                Box onTop (dockOnScreen.expanded (30, 20), true);
                ASSERT_TRUE (RealPointer::moveTo (floating->dock().panicButton().getScreenBounds().getCentre()));
                ASSERT_TRUE (ticks.wait (2));
                ASSERT_TRUE (floating->isShowing());
                ASSERT_TRUE (RealPointer::clickHere());
                EXPECT_TRUE (pumpUntil ([&] { return log.count (panicLine) > panics + 1; }, 3000)) << "the press on the copy was lost";
                EXPECT_TRUE (onTop.isCurrentlyModal()) << "the box stays";
            }

            // Such a box pressed as soon as it shows, before the copy has been put in front of it (a chooser opened
            // while the splash still stays on top, its "Salvar" pressed at once): the copy placed between the press
            // and the reading of its release leaves the box its own window, and the release reaches the box.
            if (RealPointer::available())
            {
                const juce::Colour green (0xff2a6040u);
                ticks.held = true;
                Box pressed (dockOnScreen.expanded (30, 20), true, green);
                const juce::Point<int> at (dockOnScreen.getRight() + 12, dockOnScreen.getCentreY());
                ASSERT_FALSE (dockOnScreen.contains (at));
                ASSERT_TRUE (pumpUntil ([&] { return shareNear (grabScreen(), juce::Rectangle<int> (5, 5).withCentre (at), green) > 0.9f; },
                                        waitBoundMs)) << "the box never showed";
                ASSERT_TRUE (RealPointer::moveTo (at));
                ASSERT_TRUE (RealPointer::press());
                ASSERT_TRUE (pumpUntil ([&] { return pressed.presses == 1; }, waitBoundMs));
                ASSERT_TRUE (RealPointer::release());
                ticks.held = false;
                ticks.placeNow();
                EXPECT_TRUE (pumpUntil ([&] { return pressed.releases == 1; }, waitBoundMs)) << "the press on the box did nothing";
                EXPECT_TRUE (floating->isShowing());
            }
        }

        pumpUntil ([&] { return ! mc.getFloatingSafetyDock()->isShowing(); }, 3000);
        EXPECT_FALSE (mc.getFloatingSafetyDock()->isShowing()) << "gone with the window over the dock";

        // A box made to stay on top over the dock, clicked whole while the program reads nothing (busy cores), the
        // copy placed before either event is read: both still reach the box.
        if (RealPointer::available())
        {
            const juce::Colour green (0xff2a6040u);
            ticks.held = true;
            Box clicked (dockOnScreen.expanded (30, 20), true, green);
            const juce::Point<int> at (dockOnScreen.getRight() + 12, dockOnScreen.getCentreY());
            ASSERT_TRUE (pumpUntil ([&] { return shareNear (grabScreen(), juce::Rectangle<int> (5, 5).withCentre (at), green) > 0.9f; },
                                    waitBoundMs)) << "the box never showed";
            ASSERT_TRUE (RealPointer::moveTo (at));
            ASSERT_TRUE (RealPointer::clickHere());
            ticks.held = false;
            ticks.placeNow();
            EXPECT_TRUE (pumpUntil ([&] { return clicked.presses == 1 && clicked.releases == 1; }, waitBoundMs))
                << "the click on the box was lost (" << clicked.presses << " presses, " << clicked.releases << " releases)";
        }

        // The pointer resting over such a box, no button held (the player looking at the plug-in page): the box is
        // let go of staying on top all the same, the copy comes after it in the framework's order of windows, and the
        // box still takes a press.
        if (RealPointer::available())
        {
            const juce::Colour green (0xff2a6040u);
            ticks.held = true;
            Box resting (dockOnScreen.expanded (30, 20), true, green);
            const juce::Point<int> at (dockOnScreen.getRight() + 12, dockOnScreen.getCentreY());
            ASSERT_TRUE (pumpUntil ([&] { return shareNear (grabScreen(), juce::Rectangle<int> (5, 5).withCentre (at), green) > 0.9f; },
                                    waitBoundMs)) << "the box never showed";
            ASSERT_TRUE (RealPointer::moveTo (at));
            ASSERT_TRUE (pumpUntil ([&] { return resting.isMouseOver(); }, waitBoundMs)) << "the pointer never reached the box";
            ticks.held = false;
            const auto orderOf = [] (const juce::Component* window)
            {
                auto& desktop = juce::Desktop::getInstance();

                for (int i = 0; i < desktop.getNumComponents(); ++i)
                    if (desktop.getComponent (i) == window)
                        return i;

                return -1;
            };
            EXPECT_TRUE (pumpUntil ([&] { return ! resting.isAlwaysOnTop() && orderOf (mc.getFloatingSafetyDock()) > orderOf (&resting); }, waitBoundMs))
                << "the box stays on top while the pointer rests over it";
            ASSERT_TRUE (RealPointer::clickHere());
            EXPECT_TRUE (pumpUntil ([&] { return resting.presses == 1 && resting.releases == 1; }, waitBoundMs))
                << "the box let go takes no press";
        }

        // A window over the window's own notice and the room beside the dock (a box or a chooser over the middle of
        // the window): the dock's answer is said in front of it too, beside the dock, lets a press through to the
        // window under it, and goes with that window.
        {
            const auto panics = log.count (panicLine);
            // The box over the dock has gone: so goes the copy that stood in front of it, and the window's own dock
            // takes the press again.
            ASSERT_TRUE (pumpUntil ([&] { return mc.getFloatingSafetyDock() == nullptr || ! mc.getFloatingSafetyDock()->isShowing(); }, waitBoundMs))
                << "the dock's copy stays after the window over the dock went";
            pressThroughPeer (*main.window->getPeer(), dock.panicButton().getScreenBounds().getCentre());
            pressesHandled (panics, std::nullopt);
            ASSERT_TRUE (pumpUntil ([&] { return mc.getStageToast().isVisible(); }, waitBoundMs)) << "PANIC's answer never showed";
            const auto noticeOnScreen = mc.localAreaToGlobal (mc.getStageToast().getBounds());
            EXPECT_TRUE (mc.getFloatingStageNotice() == nullptr || ! mc.getFloatingStageNotice()->isShowing())
                << "nothing lies over the window's notice";

            const auto content = mc.getScreenBounds();
            const auto coverArea = dockOnScreen.getCentreY() < content.getCentreY() ? content.withTop (dockOnScreen.getBottom() + 2)
                                                                                    : content.withLeft (dockOnScreen.getRight() + 2);
            ASSERT_TRUE (coverArea.contains (noticeOnScreen));
            auto cover = std::make_unique<Box> (coverArea);
            pressThroughPeer (*main.window->getPeer(), dock.panicButton().getScreenBounds().getCentre());
            pressesHandled (panics + 1, std::nullopt);
            // The answer's copy is placed in front of the box at the window's next look.
            ASSERT_TRUE (pumpUntil ([&] { return mc.getFloatingStageNotice() != nullptr && mc.getFloatingStageNotice()->isShowing(); }, waitBoundMs))
                << "no answer in front of the box over the window's notice";
            auto* front = mc.getFloatingStageNotice();
            const auto answer = front->getScreenBounds();
            EXPECT_EQ (front->notice().getText(), mc.getStageToast().getText());
            EXPECT_FALSE (answer.intersects (dockOnScreen)) << "beside the dock, not over it";
            EXPECT_TRUE (coverArea.contains (answer)) << answer.toString();

            // Drawn in front of the box on the display, and a press on it reaches the box.
            EXPECT_TRUE (pumpUntil ([&] { return stageNoticeDrawn (grabScreen(), answer); }, 3000)) << "not in front at " << answer.toString();

            if (RealPointer::available())
            {
                ASSERT_TRUE (RealPointer::click (answer.getCentre()));
                EXPECT_TRUE (pumpUntil ([&] { return cover->presses > 0; }, 3000)) << "the press stayed with the notice";
            }

            // The box answered while the notice is still up: the window's own notice says it, alone.
            cover.reset();
            EXPECT_TRUE (pumpUntil ([&] { return ! front->isShowing(); }, 3000)) << "it goes with the box";
            EXPECT_TRUE (mc.getStageToast().isVisible());
        }
    }
}

// Boxes opened over one another while the dock's floating copy stands in front of them (a chooser opened over the
// plug-in page, itself over the dock): each time the copy comes to the front again (a box opens, the copy is pressed)
// the display still draws the newest box in front of the older ones, where the player sees and presses it, and the
// copy in front of them all.
TEST (MainWindowSafetyDock, TheNewestBoxStaysInFrontOfTheOlderOnesUnderTheCopy)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    RealMainWindow main;
    auto& mc = main.mc();
    DockTicks ticks (mc.getStageSafetyDock());
    main.place (windowSizes[0]);
    ASSERT_TRUE (ticks.wait (1));
    const auto dockOnScreen = mc.getStageSafetyDock().getScreenBounds();
    const auto floatingShows = [&] { return mc.getFloatingSafetyDock() != nullptr && mc.getFloatingSafetyDock()->isShowing(); };
    const juce::Colour colours[] = { juce::Colour (0xff202028u), juce::Colour (0xff2a6040u), juce::Colour (0xff603a2au) };

    struct Case
    {
        const char* what;
        int boxes;
        /** The newest made to stay on top, as the framework opens a box while another window stays on top. */
        bool newestStaysOnTop;
    };

    const Case cases[] = {
        { "a second box over the first", 2, false },
        { "a second box made to stay on top", 2, true },
        { "three boxes", 3, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<std::unique_ptr<Box>> boxes;
        boxes.push_back (std::make_unique<Box> (dockOnScreen.expanded (90, 60), false, colours[0]));
        ASSERT_TRUE (pumpUntil (floatingShows, waitBoundMs)) << "the copy never stood in front of the first box";

        // Each box a little smaller than the one under it, all over the dock.
        for (int i = 1; i < c.boxes; ++i)
            boxes.push_back (std::make_unique<Box> (dockOnScreen.expanded (90 - 30 * i, 60 - 20 * i),
                                                    c.newestStaysOnTop && i == c.boxes - 1, colours[i]));

        const auto handleOf = [] (juce::Component& window) { return window.getPeer() != nullptr ? window.getPeer()->getNativeHandle() : nullptr; };
        // The display's own order: each box in front of the one opened before it, the copy in front of the newest.
        const auto inOrder = [&]
        {
            auto* floating = mc.getFloatingSafetyDock();

            if (floating == nullptr || ! floating->isShowing())
                return false;

            for (size_t i = 0; i + 1 < boxes.size(); ++i)
                if (! belvarionStackedAbove (handleOf (*boxes[i]), { handleOf (*boxes[i + 1]) }).front())
                    return false;

            return bool (belvarionStackedAbove (handleOf (*boxes.back()), { handleOf (*floating) }).front());
        };
        // Where the newest box lies beside the copy, its own colour is drawn.
        const auto newestDrawn = [&]
        {
            const auto at = juce::Point<int> (dockOnScreen.getRight() + 90 - 30 * c.boxes + 8, dockOnScreen.getCentreY());
            return shareNear (grabScreen(), juce::Rectangle<int> (5, 5).withCentre (at), colours[c.boxes - 1]) > 0.9f;
        };

        // The copy placed again since the last box opened, and brought to the front at that.
        ASSERT_TRUE (ticks.wait (2));
        EXPECT_TRUE (pumpUntil ([&] { return inOrder() && newestDrawn(); }, waitBoundMs)) << "the newest box hidden (stacked " << (inOrder() ? "in order" : "out of order") << ")";
        EXPECT_TRUE (boxes.back()->isCurrentlyModal());

        // A press on the copy brings it to the front again.
        auto* floating = mc.getFloatingSafetyDock();
        const auto panics = main.rig.log.count (panicLine);
        pressThroughPeer (*floating->getPeer(), floating->dock().panicButton().getScreenBounds().getCentre());
        ASSERT_TRUE (pumpUntil ([&] { return main.rig.log.count (panicLine) > panics; }, waitBoundMs));
        ASSERT_TRUE (ticks.wait (2));
        EXPECT_TRUE (pumpUntil ([&] { return inOrder() && newestDrawn(); }, waitBoundMs)) << "the newest box hidden after a press on the copy (stacked " << (inOrder() ? "in order" : "out of order") << ")";

        // Answered newest first, as the player does.
        while (! boxes.empty())
            boxes.pop_back();

        ASSERT_TRUE (pumpUntil ([&] { return ! floatingShows(); }, waitBoundMs));
    }
}

// A window of the program left behind the main window (the studio after "Voltar para a DAW", the splash it opened
// over) hides nothing of it: no copy of the dock stands in front, and the dock's answer is the window's own notice
// alone. Raised over the main window again, the same window has both.
TEST (MainWindowSafetyDock, AWindowBehindTheMainWindowHidesNothingOfIt)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    RealMainWindow main;
    auto& mc = main.mc();
    auto& log = main.rig.log;
    DockTicks ticks (mc.getStageSafetyDock());

    for (const auto* size : windowSizes)
    {
        SCOPED_TRACE (size);
        main.place (size);
        ASSERT_TRUE (ticks.wait (1));
        auto& dock = mc.getStageSafetyDock();
        ASSERT_TRUE (dock.isShowing());

        // A plain window of the program over the whole main window, which then comes in front of it on the display.
        struct Behind : juce::Component
        {
            explicit Behind (juce::Rectangle<int> area)
            {
                setBounds (area);
                addToDesktop (0);
                setVisible (true);
            }

            ~Behind() override { removeFromDesktop(); }
            void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff202028u)); }
        } behind (main.window->getScreenBounds().expanded (20));

        const auto floatingShows = [&] { return mc.getFloatingSafetyDock() != nullptr && mc.getFloatingSafetyDock()->isShowing(); };
        const auto noticeInFront = [&] { return mc.getFloatingStageNotice() != nullptr && mc.getFloatingStageNotice()->isShowing(); };
        const auto pressPanic = [&] (StageSafetyDock& pressed)
        {
            const auto panics = log.count (panicLine);
            pressThroughPeer (*pressed.getPeer(), pressed.panicButton().getScreenBounds().getCentre());
            pumpPending();
            EXPECT_TRUE (pumpUntil ([&] { return log.count (panicLine) > panics; }, 1000));
        };

        // In front, it has the copy and the answer in front of it.
        ASSERT_TRUE (pumpUntil (floatingShows, 3000)) << "the window in front has the dock's copy";
        pressPanic (mc.getFloatingSafetyDock()->dock());
        EXPECT_TRUE (noticeInFront()) << "the answer is said in front of the window over the main one";

        // The main window brought over it, as "Voltar para a DAW" brings it: the copy goes, and the next answer is
        // the window's own.
        main.window->toFront (false);
        ASSERT_TRUE (belvarionRaiseNativeWindow (main.window->getPeer()->getNativeHandle()));
        ASSERT_TRUE (ticks.wait (2));
        EXPECT_FALSE (floatingShows()) << "a copy of the dock stays over the main window's own";
        pumpUntil ([&] { return ! noticeInFront(); }, 3000);
        pressPanic (dock);
        ASSERT_TRUE (ticks.wait (2));
        EXPECT_TRUE (mc.getStageToast().isVisible());
        EXPECT_FALSE (noticeInFront()) << "a second copy of the answer in front of the main window";
    }
}

TEST (MainWindowSafetyDock, CoveringPagesSendItToTheTopCentreAndTheFullNordBarTakesItsPlace)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    RealMainWindow main;
    auto& mc = main.mc();
    DockTicks ticks (mc.getStageSafetyDock());
    using NordOverlay = belvarion::nord::NordStageEditorOverlay<VedizurProcessor>;

    auto* console = mc.getConsole();
    ASSERT_NE (console, nullptr);
    const auto nord = [console] { return dynamic_cast<NordOverlay*> (console->nordStageEditor); };

    enum class Where { slot, topCentre, hidden, shown };

    struct Case
    {
        const char* what;
        std::function<void()> open, close;
        Where where;
    };

    const Case cases[] = {
        { "nothing over the window", [] {}, [] {}, Where::slot },
        { "the audio settings page", [&] { mc.showAudioSettings(); }, [&] { mc.showAudioSettings(); }, Where::topCentre },
        { "the About card", [&] { mc.showAbout(); }, [&] { mc.showAbout(); }, Where::topCentre },
        { "the library page", [&] { mc.showLibraries(); }, [&] { mc.getLibrariesPage()->onClose(); }, Where::topCentre },
        // Inside the console the editor leaves the rail or the header, with the dock, in sight.
        { "the Nord editor in the console", [&] { console->openNordStageEditor (0, true); },
          [&] { console->closeNordStageEditor(); }, Where::slot },
        { "Full Nord: its bar's PANIC", [&] { console->openNordStageEditor (0, true); nord()->setFullNordMode (true); },
          [&] { nord()->setFullNordMode (false); console->closeNordStageEditor(); }, Where::hidden },
        { "Full Nord with its program memory over the bar",
          [&] { console->openNordStageEditor (0, true); nord()->setFullNordMode (true); nord()->openProgramMemoryPanel(); },
          [&] { nord()->programMemory->closeProgramMemoryPanel(); nord()->setFullNordMode (false); console->closeNordStageEditor(); },
          Where::topCentre },
        // A bar without PANIC (none at that size, say) would leave the player without one: the dock stays.
        { "Full Nord whose bar shows no PANIC",
          [&] { console->openNordStageEditor (0, true); nord()->setFullNordMode (true); nord()->panicButton.setVisible (false); },
          [&] { nord()->setFullNordMode (false); console->closeNordStageEditor(); }, Where::shown },
    };

    for (const auto* size : windowSizes)
    {
        SCOPED_TRACE (size);
        main.place (size);
        // The dock's own ticks place it at every size; the cases below place it as a tick does, at once.
        ASSERT_TRUE (ticks.wait (1));

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            c.open();
            pumpPosted();
            // Placed again, as at the dock's next tick, since the page came and laid itself out.
            ticks.placeNow();
            pumpPosted();
            const auto placed = mc.getSafetyDockPlacement();
            auto& dock = mc.getStageSafetyDock();
            const juce::Rectangle<int> topCentre ((mc.getWidth() - 88) / 2, 33, 88, 44);

            switch (c.where)
            {
                case Where::slot:
                    EXPECT_TRUE (dock.isShowing());
                    EXPECT_EQ (placed.bounds, mc.getLayout().safetyDockSlot) << placed.bounds.toString();
                    break;
                case Where::topCentre:
                    EXPECT_TRUE (dock.isShowing());
                    EXPECT_EQ (placed.bounds, topCentre) << placed.bounds.toString();
                    break;
                case Where::hidden:
                    EXPECT_FALSE (placed.visible);
                    EXPECT_FALSE (dock.isVisible());
                    break;
                case Where::shown:
                    EXPECT_TRUE (dock.isShowing());
                    break;
            }

            // Wherever it stands, the dock is in front of what covers the window (only notices stay over it).
            if (dock.isVisible())
                for (int i = mc.getIndexOfChildComponent (&dock) + 1; i < mc.getNumChildComponents(); ++i)
                    EXPECT_TRUE (mc.getChildComponent (i)->isAlwaysOnTop()) << mc.getChildComponent (i)->getName();

            c.close();
            pumpPosted();
            ASSERT_TRUE (pumpUntil ([&] { return mc.getLibrariesPage() == nullptr && mc.getAboutPanel() == nullptr
                                                 && mc.getAudioSettingsPage() == nullptr && console->nordStageEditor == nullptr; }, 3000));
            ticks.placeNow();
            pumpPosted();
            EXPECT_TRUE (dock.isShowing()) << "back when it closed";
            EXPECT_EQ (mc.getSafetyDockPlacement().bounds, mc.getLayout().safetyDockSlot) << "back when it closed";
        }
    }
}
