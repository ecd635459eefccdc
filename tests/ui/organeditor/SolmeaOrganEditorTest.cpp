/*
 * Runs the whole organ editor against a fake sink and checks its shell, its page switching, its
 * scrolling and the way it follows the model. Requests leave the editor as calls the sink records;
 * state comes back through the sink's snapshot, which the editor reads on a refresh. The tests
 * therefore play the engine by changing the snapshot and calling refreshNow. Sizes are set on the
 * editor directly, and clicks arrive by running the message loop for a moment. The drawbar bounds
 * the editor reports are in its own coordinates, so they move when the page scrolls.
 */
#include "ui/organeditor/SolmeaOrganEditor.h"
#include "ui/organeditor/SolmeaOrganLiveCards.h"
#include "tests/ui/organeditor/FakeOrganSink.h"

#include <gtest/gtest.h>

using namespace belvarion::organ;
using belvarion::test::FakeOrganSink;
using ShellRect = juce::Rectangle<int>;
using EditorPage = SolmeaOrganLayout::Page;

TEST (SolmeaOrganEditor, WideShellAtItsDesignSize)
{
    FakeOrganSink sink;
    SolmeaOrganEditor editor (sink);
    // The constructor alone has to leave the editor sized, laid out and filled from the snapshot:
    // this test calls neither setSize nor refreshNow.
    ASSERT_EQ (editor.getBounds(), ShellRect (0, 0, 1366, 768));
    EXPECT_EQ (editor.getShellLayout().sizeClass, SolmeaOrganLayout::SizeClass::large);
    EXPECT_EQ (editor.getShellLayout().navigation, ShellRect (0, 72, 1366, 52));
    EXPECT_TRUE (editor.isModelRefreshRunning());

    const char* names[] = { "LIVE", "DRAWBARS", "CHARACTER", "ROTARY", "WORSHIP", "PRESETS" };
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (editor.getNavigationButton (i)->getButtonText(), names[i]);
        // 1366 / 6 is 227 with 4 over. The buttons start at multiples of 227 and the last one
        // absorbs the rest: it runs from 1135 to 1366 and is 231 wide.
        EXPECT_EQ (editor.getNavigationButtonBounds (i).getX(), 227 * i);
    }

    EXPECT_EQ (editor.getNavigationButtonBounds (5).getRight(), 1366);
    // An index past the last page gives an empty rectangle.
    EXPECT_TRUE (editor.getNavigationButtonBounds (6).isEmpty());
    EXPECT_EQ (editor.getHeaderButton ("preset")->getButtonText(), "VAVAZOZ  Soft Vavazoz");
    EXPECT_EQ (editor.getHeaderButton ("midi")->getButtonText(), "MIDI READY");
    EXPECT_EQ (editor.getHeaderButton ("quality")->getButtonText(), "STD");
    EXPECT_EQ (editor.getHeaderButton ("power")->getButtonText(), "POWER ON");
    EXPECT_FALSE (editor.getHeaderArea ("wordmark").isEmpty());
    EXPECT_FALSE (editor.getHeaderArea ("cpu").isEmpty());
    EXPECT_EQ (editor.getStatusText(), "  ENGINE READY  -  Ready to play");
    EXPECT_TRUE (sink.calls.empty()) << "the refresh echoed into the sink";

    // The LIVE page's drawbars follow the snapshot and report in editor coordinates.
    EXPECT_EQ (editor.getLiveDrawbarBank()->getValues(), sink.snapshot.drawbars);
    const auto first = editor.getLiveDrawbarBounds (0);
    // The header (72) and the page buttons (52) end at 124. A value below that would mean the
    // bounds were given relative to the page instead of the editor.
    EXPECT_GT (first.getY(), 124);
    EXPECT_EQ (editor.getLiveDrawbarBounds (9).getWidth(), 0);
}

TEST (SolmeaOrganEditor, CompactShellAndTheNarrowPresetsButton)
{
    FakeOrganSink sink;
    SolmeaOrganEditor editor (sink);
    editor.setSize (800, 400);
    EXPECT_TRUE (editor.getShellLayout().navigationAtBottom);

    // The page names shorten once the row of page buttons is narrower than 700.
    const char* names[] = { "LIVE", "DRAWBARS", "CHARACTER", "ROTARY", "WORSHIP", "PRESETS" };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (editor.getNavigationButton (i)->getButtonText(), names[i]);

    // One pixel under the limit three names change, while PRESETS stays whole; it has a limit of
    // its own, checked further down.
    editor.setSize (699, 400);
    const char* compactNames[] = { "LIVE", "BARS", "TONE", "ROTOR", "WORSHIP", "PRESETS" };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (editor.getNavigationButton (i)->getButtonText(), compactNames[i]);

    // The header texts below belong to the compact shell at 800 wide, so that size is restored
    // before they are read.
    editor.setSize (800, 400);

    EXPECT_EQ (editor.getHeaderButton ("power")->getButtonText(), "ON");
    EXPECT_EQ (editor.getHeaderButton ("quality")->getButtonText(), "STD");

    // Only at 340 and below does the last button fall back to SETS; 341 already has room for the
    // full word.
    editor.setSize (340, 700);
    EXPECT_EQ (editor.getNavigationButton (5)->getButtonText(), "SETS");
    editor.setSize (341, 700);
    EXPECT_EQ (editor.getNavigationButton (5)->getButtonText(), "PRESETS");
}

TEST (SolmeaOrganEditor, RightInsetHidesTheWordmarkThenTheCpuMeter)
{
    FakeOrganSink sink;
    SolmeaOrganEditor editor (sink);
    editor.setHeaderRightInset (84);

    struct Case { int width; bool wordmark; bool cpu; };
    // The inset takes 84 pixels from the header, so a width of 430 leaves 346 for its parts. The
    // wordmark goes first, below 480, and the meter below 430. The last case widens the same
    // editor again, which shows that hidden parts return.
    for (const auto& c : { Case { 479, false, true }, Case { 430, false, true }, Case { 429, false, false },
                           Case { 480, true, true } })
    {
        editor.setSize (c.width, 300);
        EXPECT_EQ (! editor.getHeaderArea ("wordmark").isEmpty(), c.wordmark) << c.width;
        EXPECT_EQ (! editor.getHeaderArea ("cpu").isEmpty(), c.cpu) << c.width;
    }
}

TEST (SolmeaOrganEditor, ALivePageTooLowForItsCardsScrollsInsteadOfSqueezingThem)
{
    FakeOrganSink sink;
    SolmeaOrganEditor editor (sink);
    auto* bank = editor.getLiveDrawbarBank();
    auto* live = bank->getParentComponent();
    auto* viewport = live->findParentComponentOfClass<juce::Viewport>();
    ASSERT_NE (viewport, nullptr);

    const auto lowestCard = [&editor]
    {
        // Starts far above the height of a card, so the first visible card replaces it. Hidden
        // cards are passed over because their size says nothing about the squeeze.
        int lowest = 1 << 20;

        for (int k = 0; k < 7; ++k)
            if (auto* card = editor.getLiveCard (k); card->isVisible())
                lowest = juce::jmin (lowest, card->getHeight());

        return lowest;
    };

    // Room enough: the page is the area, nothing scrolls.
    editor.setSize (1200, 600);
    EXPECT_EQ (live->getHeight(), viewport->getHeight());
    EXPECT_FALSE (viewport->getVerticalScrollBar().isVisible());
    EXPECT_GE (lowestCard(), SolmeaOrganLayout::minimumCardHeight);

    // A low editor (compact landscape) whose page area of 172 cannot hold three rows of cards beside the drawbars:
    // the page keeps the height they need and scrolls.
    editor.setSize (1200, 300);
    ASSERT_EQ (editor.getShellLayout().sizeClass, SolmeaOrganLayout::SizeClass::compactLandscape);
    // Header, page buttons and status band take 44, 48 and 36 of the 300 pixels, which leaves 172.
    // The size class is asserted first because these heights belong to the compact landscape
    // shell.
    ASSERT_EQ (viewport->getHeight(), 300 - 44 - 48 - 36);
    const int needed = SolmeaOrganLayout::minimumLiveHeight ({ 0, 0, 1200, viewport->getHeight() },
                                                             SolmeaOrganLayout::SizeClass::compactLandscape);
    EXPECT_EQ (live->getHeight(), needed);
    EXPECT_TRUE (viewport->getVerticalScrollBar().isVisible());
    EXPECT_GE (lowestCard(), SolmeaOrganLayout::minimumCardHeight);

    // Scrolled to the end, the last row shows; the drawbars report where they now are.
    const int drawbarTop = editor.getLiveDrawbarBounds (0).getY();
    // The position asked for lies past the end on purpose: the viewport limits it to the page
    // height less its own height. The drawbars' top was read before this line, as it is the
    // reference for the shift checked below.
    viewport->setViewPosition (0, needed);
    int lastBottom = 0;

    // The cards' bottoms are converted to viewport coordinates, which include the scroll position;
    // their own bounds would stay the same however far the page had moved.
    for (int k = 0; k < 7; ++k)
        if (auto* card = editor.getLiveCard (k); card->isVisible())
            lastBottom = juce::jmax (lastBottom, viewport->getLocalArea (card, card->getLocalBounds()).getBottom());

    // The lowest card has to end within the last card height of the view and not beyond its edge,
    // so scrolling to the end brings that row fully into sight.
    EXPECT_GT (lastBottom, viewport->getHeight() - SolmeaOrganLayout::minimumCardHeight);
    EXPECT_LE (lastBottom, viewport->getHeight());
    auto* drawbar = bank->getDrawbar (0);
    EXPECT_EQ (editor.getLiveDrawbarBounds (0), editor.getLocalArea (drawbar, drawbar->getLocalBounds()));
    EXPECT_EQ (editor.getLiveDrawbarBounds (0).getY(), drawbarTop - (needed - viewport->getHeight())) << "scrolled with the page";

    // Back to a roomy size, the page fits again.
    editor.setSize (1366, 768);
    // Growing the editor must also undo the scroll: a page that fits has its top at 0 again.
    EXPECT_EQ (live->getHeight(), viewport->getHeight());
    EXPECT_EQ (live->getY(), 0);
}

TEST (SolmeaOrganEditor, KeysAndButtonsSwitchPages)
{
    FakeOrganSink sink;
    SolmeaOrganEditor editor (sink);

    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('6', {}, '6')));
    EXPECT_EQ (editor.getActivePage(), EditorPage::presets);
    EXPECT_TRUE (editor.getNavigationButton (5)->getToggleState());
    // A component without a window counts as not showing, so the page's visibility is demanded
    // only when the editor itself is on screen.
    EXPECT_TRUE (editor.getEditingPage (EditorPage::presets)->isShowing() || ! editor.isShowing());
    // The area for pages is less than 644 high at this size, so the presets page is taller than
    // its view and scrolls.
    EXPECT_GE (editor.getEditingPage (EditorPage::presets)->getHeight(), 760);

    // Returning false tells JUCE that the key was not used, so it can travel on to other
    // components. The page stays as it was.
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('7', {}, '7')));
    EXPECT_EQ (editor.getActivePage(), EditorPage::presets);

    // Keys 1 to 6 map to the page values 0 to 5. The loop ends on the presets page, which the
    // check after it relies on.
    for (int k = 1; k <= 6; ++k)
    {
        const auto c = (juce::juce_wchar) ('0' + k);
        EXPECT_TRUE (editor.keyPressed (juce::KeyPress (c, {}, c)));
        EXPECT_EQ (editor.getActivePage(), static_cast<EditorPage> (k - 1));
    }

    // count marks the end of the enum and is no page, so the request is ignored.
    editor.showPage (EditorPage::count);
    EXPECT_EQ (editor.getActivePage(), EditorPage::presets);

    // Leaves the presets page first; otherwise the click on the preset button would change nothing
    // that could be seen.
    editor.showPage (EditorPage::live);
    editor.getHeaderButton ("preset")->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (editor.getActivePage(), EditorPage::presets);

    editor.getNavigationButton (2)->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (editor.getActivePage(), EditorPage::character);
}

TEST (SolmeaOrganEditor, HeaderAsksTheSinkAndTheRefreshShowsTheAnswer)
{
    FakeOrganSink sink;
    SolmeaOrganEditor editor (sink);
    auto click = [] (juce::Button* b)
    {
        // triggerClick posts a message instead of clicking at once, so the loop has to run before
        // the result is read.
        b->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    };

    click (editor.getHeaderButton ("quality"));
    click (editor.getHeaderButton ("power"));
    // Both buttons have only asked so far. The editor does not assume the answer, so no bypass
    // shows until a snapshot reports the engine as off.
    EXPECT_EQ (sink.calls, (std::vector<std::string> { "setQuality 2", "setEngineEnabled 0" }));
    EXPECT_FALSE (editor.isBypassShown());

    sink.snapshot.engineEnabled = false;
    sink.snapshot.quality = SolmeaOrganQuality::ultra;
    sink.snapshot.statusText = "Motivo da recusa";
    editor.refreshNow();
    EXPECT_TRUE (editor.isBypassShown());
    EXPECT_EQ (editor.getHeaderButton ("power")->getButtonText(), "BYPASS");
    EXPECT_EQ (editor.getHeaderButton ("quality")->getButtonText(), "ULTRA");
    EXPECT_EQ (editor.getStatusText(), "  ENGINE READY  -  Motivo da recusa");

    sink.calls.clear();
    // The quality button asks for the next step after the one in the snapshot: from STD it asked
    // for 2, and from ULTRA it wraps round to 0.
    click (editor.getHeaderButton ("quality"));
    EXPECT_EQ (sink.calls, (std::vector<std::string> { "setQuality 0" }));

    // The bypass box is painted over the page.
    juce::Image image (juce::Image::RGB, 1366, 768, true);
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    }
    const auto centre = editor.getShellLayout().content.getCentre();
    // The content area (0, 124, 1366, 644) has its centre at (683, 446), so the pixel read is
    // (533, 446). The colour is the box's own, which shows that it lies above the page's cards and
    // drawbars.
    EXPECT_EQ (image.getPixelAt (centre.x - 150, centre.y).getARGB(), 0xff12151au);

    sink.snapshot.percussionHarmonic = 2;
    sink.snapshot.engineEnabled = true;
    // One refresh feeds the cards of the LIVE page as well as the header.
    editor.refreshNow();
    EXPECT_EQ (editor.getLiveCard (LivePerformanceCard::percussion)->getPanel().getDetail(), "2nd/rd");

    editor.stopModelRefresh();
    EXPECT_FALSE (editor.isModelRefreshRunning());
}
