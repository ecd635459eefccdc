// Where the stage-safety dock stands: its two buttons at each size, its candidates in order with fake controls
// under them, the hidden dock under a Nord overlay, and the probe over a real component tree; and where the stage
// notice stands clear of the controls in reach, above all those the player needs next.

#include "app/MainLayout.h"
#include "app/SafetyDockPlacement.h"

#include <gtest/gtest.h>

using namespace belvarion::mainlayout;

// Pins how a dock of a given size is divided. The sizes sit on both sides of each limit, so a
// limit that moves by one pixel fails a case.
TEST (SafetyDockParts, PanicAndReleaseFollowTheDocksSize)
{
    struct Case { int w, h; Rect panic, release; };
    // Stacked, the parts are 6 px apart: 44 + 6 + 36 = 86 for the rail's slot, and 44 + 6 + 28 =
    // 78 is the lowest dock that still holds both. One pixel less leaves PANIC alone, centred at
    // (77 - 44) / 2 = 16, rounded down. From a width of 190 the two stand side by side: 96 + 6 +
    // 88 = 190. Neither part grows past 44 px in height, as the 200 px high dock shows.
    const Case cases[] = {
        { 76, 86, { 0, 0, 76, 44 }, { 0, 50, 76, 36 } },     // the rail's slot: PANIC on top, "Soltar notas" below
        { 64, 78, { 0, 0, 64, 44 }, { 0, 50, 64, 28 } },
        { 64, 77, { 0, 16, 64, 44 }, {} },                    // one pixel too low for both
        { 63, 100, { 0, 28, 63, 44 }, {} },                   // too narrow for both
        { 88, 44, { 0, 0, 88, 44 }, {} },
        { 100, 30, { 0, 0, 100, 30 }, {} },
        { 189, 200, { 0, 0, 189, 44 }, { 0, 50, 189, 44 } },
        { 190, 38, { 102, 0, 88, 38 }, { 0, 0, 96, 38 } },    // side by side: PANIC at the right
        { 190, 60, { 102, 8, 88, 44 }, { 0, 8, 96, 44 } },
        { 0, 0, { 0, 0, 0, 0 }, {} },
    };

    for (const auto& c : cases)
    {
        const auto parts = safetyDockParts (c.w, c.h);
        EXPECT_EQ (parts.panic, c.panic) << c.w << "x" << c.h;
        EXPECT_EQ (parts.release, c.release) << c.w << "x" << c.h;
    }

    // The parts are the same as for the bare size, moved by the dock's origin: 572 + 50 = 622.
    EXPECT_EQ (safetyDockPartsAt ({ 4, 572, 76, 86 }).release, Rect (4, 622, 76, 36));
}

namespace
{
    // A context with the whole window as content and no picker, page or overlay set here. Cases
    // change only the fields they are about, so a new field should keep a neutral default or every
    // expectation below shifts.
    SafetyDockContext window (int w, int h, Rect slot)
    {
        SafetyDockContext ctx;
        ctx.width = w;
        ctx.height = h;
        ctx.slot = slot;
        ctx.contentArea = { 0, 0, w, h };
        ctx.headerHeight = 56;
        return ctx;
    }
}

TEST (SafetyDockPlacement, TakesTheLayoutsSlotWhenItIsFree)
{
    // The slots the layout reserves at a few sizes, with the layout's own controls as the fake controls.
    for (auto [w, h] : { std::pair { 950, 700 }, { 1280, 720 }, { 1300, 560 }, { 899, 800 }, { 800, 560 } })
    {
        // Only the size is set, so the layout is the one its other defaults give. Both the slot
        // and the controls come from the same result, which makes this a check that the layout
        // keeps its own controls out of the slot it reserves.
        LayoutInput in;
        in.width = w;
        in.height = h;
        const auto l = computeMainLayout (in);
        std::vector<Rect> controls;

        // Controls without bounds, with empty bounds or marked invisible cannot be in the way. One
        // whose visibility the layout leaves unset counts as showing. The named exceptions are
        // left out of the obstacles, so this test says nothing about the dock meeting them.
        for (int i = 0; i < numControls; ++i)
            if (auto b = l.controls[(size_t) i].bounds; b && ! b->isEmpty() && l.controls[(size_t) i].visible.value_or (true)
                                                        && (Control) i != Control::programDisplay
                                                        && (Control) i != Control::channelFxDock
                                                        && (Control) i != Control::channelFxSheet
                                                        && (Control) i != Control::moreSheet
                                                        && (Control) i != Control::audioSettingsPage
                                                        && (Control) i != Control::librariesPage
                                                        && (Control) i != Control::midiLearnOverlay
                                                        && (Control) i != Control::liveScenePanel)
                controls.push_back (*b);

        // The content area and header height replace the helper's plain values, so the placement
        // works from the same geometry the slot was computed with.
        auto ctx = window (w, h, l.safetyDockSlot);
        ctx.contentArea = l.contentArea;
        ctx.headerHeight = l.headerHeight;
        const auto dock = placeSafetyDock (ctx, rectanglesProbe (controls));
        EXPECT_TRUE (dock.visible);
        EXPECT_EQ (dock.bounds, l.safetyDockSlot) << w << "x" << h;
    }

    // The worked example: 950 x 700, flush with the header's inner right edge, 6 px down, all PANIC.
    const auto dock = placeSafetyDock (window (950, 700, { 844, 6, 88, 44 }), rectanglesProbe ({}));
    // An 88 x 44 dock has no room for a second button, so the PANIC part equals the whole dock.
    EXPECT_EQ (dock.bounds, Rect (844, 6, 88, 44));
    EXPECT_EQ (safetyDockPartsAt (dock.bounds).panic, dock.bounds);
}

TEST (SafetyDockPlacement, CandidatesInOrderWithFakeControlsUnderThem)
{
    // Splits into PANIC at y 572 to 616 and the release button at y 622 to 658. The control at y
    // 630 to 660 in the second case therefore meets only the lower one.
    const Rect railSlot (4, 572, 76, 86);
    // Splits side by side: release from x 1094 to 1190, PANIC from 1196 to 1284. A control ending
    // at x 1150 touches only the release part, and PANIC keeps its place at 1196.
    const Rect wideSlot (1094, 4, 190, 38);   // the compact one-row header at 1300 x 560

    struct Case
    {
        const char* what;
        SafetyDockContext ctx;
        std::vector<Rect> controls;
        SafetyDockPlacement expected;
    };

    // The context is taken by value, so a change made for one case never reaches another.
    auto with = [] (SafetyDockContext c, auto change) { change (c); return c; };

    // The expected places follow from the numbers. The fallback stands at 1000 - 96 = 904, and its
    // height is the header's less 8, kept within 24 and 44. The spot left of a control at (830, 0,
    // 100, 60) is 830 - 8 - 88 = 734, centred on it at 30 - 22 = 8. The top centre of 950 px is
    // 475 - 44 = 431, and the corner is 8 px in from both edges. Sliding left reaches 628 after 18
    // steps of 12 from 844, sliding down reaches 66 after 5 steps from 6.
    const Case cases[] = {
        { "free rail slot: the whole dock", window (1280, 720, railSlot), {}, { true, railSlot } },
        { "a control under Soltar notas only: PANIC alone", window (1280, 720, railSlot), { { 0, 630, 84, 30 } },
          { true, { 4, 572, 76, 44 } } },
        { "the wide compact slot, free", window (1300, 560, wideSlot), {}, { true, wideSlot } },
        { "the wide slot with a control under its release part", window (1300, 560, wideSlot), { { 1090, 0, 60, 46 } },
          { true, { 1196, 4, 88, 38 } } },
        { "a slot too small: 88 wide at 96 from the content's right, header minus 8",
          with (window (1000, 700, { 10, 10, 30, 20 }), [] (auto& c) { c.contentArea = { 84, 0, 916, 624 }; c.headerHeight = 46; }),
          {}, { true, { 904, 4, 88, 38 } } },
        { "the fallback is at most 44 high", with (window (1000, 700, {}), [] (auto& c) { c.headerHeight = 100; }), {},
          { true, { 904, 4, 88, 44 } } },
        { "and at least 24", with (window (1000, 700, {}), [] (auto& c) { c.headerHeight = 10; }), {},
          { true, { 904, 4, 88, 24 } } },
        { "a Nord overlay without its program panel hides the dock",
          with (window (1280, 720, railSlot), [] (auto& c) { c.nordOverlayPresent = true; }), {}, { false, {} } },
        { "with its program panel it stands at the top centre",
          with (window (1280, 720, railSlot), [] (auto& c) { c.nordOverlayPresent = c.nordProgramPanelVisible = c.pageCover = true; }),
          {}, { true, { 596, 33, 88, 44 } } },
        { "a full page: top centre", with (window (1000, 700, railSlot), [] (auto& c) { c.pageCover = true; }), {},
          { true, { 456, 33, 88, 44 } } },
        { "a picker: its header's free part",
          with (window (1280, 720, railSlot), [] (auto& c) { c.pickerSlot = Rect (900, 120, 88, 44); c.pageCover = true; }),
          {}, { true, { 900, 120, 88, 44 } } },
        { "PANIC over a control: just left of it, level with it", window (950, 700, { 844, 6, 88, 44 }),
          { { 830, 0, 100, 60 } }, { true, { 734, 8, 88, 44 } } },
        { "that spot taken too: the slot's own PANIC (a picker was covering)",
          with (window (1280, 720, railSlot), [] (auto& c) { c.pickerSlot = Rect (900, 120, 88, 44); }),
          { { 890, 110, 110, 70 }, { 780, 110, 100, 70 } }, { true, { 4, 572, 76, 44 } } },
        { "then the top centre", window (950, 700, { 844, 6, 88, 44 }),
          { { 830, 0, 100, 60 }, { 720, 0, 100, 60 } }, { true, { 431, 33, 88, 44 } } },
        { "then the bottom-right corner", window (950, 700, { 844, 6, 88, 44 }),
          { { 830, 0, 100, 60 }, { 720, 0, 100, 60 }, { 0, 0, 700, 100 } }, { true, { 854, 648, 88, 44 } } },
        { "then sliding left in 12-px steps to the first free spot", window (950, 700, { 844, 6, 88, 44 }),
          { { 830, 0, 100, 60 }, { 720, 0, 100, 60 }, { 400, 0, 150, 100 }, { 280, 0, 100, 100 }, { 0, 640, 950, 60 } },
          { true, { 628, 6, 88, 44 } } },
        { "then sliding down", window (950, 700, { 844, 6, 88, 44 }),
          { { 0, 0, 950, 60 }, { 0, 640, 950, 60 } }, { true, { 844, 66, 88, 44 } } },
        { "no free spot: PANIC stays over the control", window (950, 700, { 844, 6, 88, 44 }),
          { { 0, 0, 950, 700 } }, { true, { 844, 6, 88, 44 } } },
    };

    for (const auto& c : cases)
    {
        // Each later candidate is reached only because the controls of its case block the earlier
        // ones. When the order of candidates changes, the obstacles have to change with it, or a
        // case stops testing the step it names.
        const auto placed = placeSafetyDock (c.ctx, rectanglesProbe (c.controls));
        EXPECT_EQ (placed.visible, c.expected.visible) << c.what;
        EXPECT_EQ (placed.bounds, c.expected.bounds) << c.what << ": " << placed.bounds.toString();

        // Whatever was chosen, PANIC covers no control unless nothing was free.
        if (placed.visible && juce::String (c.what).startsWith ("no free") == false)
            EXPECT_FALSE (rectanglesProbe (c.controls) (safetyDockPartsAt (placed.bounds).panic).has_value()) << c.what;
    }
}

//==============================================================================
namespace
{
    // A small component tree shared by the probe tests. Later siblings lie in front of earlier
    // ones, so the order in which the children are added is part of each situation. The root is
    // declared first and is therefore destroyed last, after the children it points to.
    struct Tree
    {
        Tree()
        {
            root.setSize (1000, 700);

            // A plain panel holding a button: the button is found through its parent.
            panel.setBounds (0, 0, 400, 300);
            root.addAndMakeVisible (panel);
            panelButton.setBounds (20, 20, 100, 40);
            panel.addAndMakeVisible (panelButton);

            // A slider deep inside two plain containers.
            outer.setBounds (500, 0, 400, 300);
            root.addAndMakeVisible (outer);
            // The offsets add up through the parents: 500 + 10 + 20 = 530 across and 0 + 10 + 20 =
            // 30 down, so the slider lies at (530, 30, 200, 40) in the root.
            inner.setBounds (10, 10, 300, 200);
            outer.addAndMakeVisible (inner);
            slider.setBounds (20, 20, 200, 40);
            inner.addAndMakeVisible (slider);

            // A hidden button is not looked at.
            hidden.setBounds (0, 400, 200, 100);
            // Added without being made visible, unlike its siblings; with addAndMakeVisible the
            // point (50, 450) would find it.
            root.addChildComponent (hidden);

            // A label over a combo box: the label is hit first and is no control, so nothing below counts.
            combo.setBounds (300, 400, 200, 100);
            root.addAndMakeVisible (combo);
            cover.setBounds (300, 400, 200, 100);
            root.addAndMakeVisible (cover);

            // A click-through layer over a text field: the field below is found.
            field.setBounds (600, 400, 200, 100);
            root.addAndMakeVisible (field);
            clickThrough.setBounds (600, 400, 200, 100);
            // The first false lets clicks pass through the layer itself, the second does the same
            // for its children. Without this call the layer would hide the text field as the cover
            // hides the combo box.
            clickThrough.setInterceptsMouseClicks (false, false);
            root.addAndMakeVisible (clickThrough);

            // The dock itself, topmost, is skipped.
            dock.setBounds (0, 0, 1000, 50);
            // Spans the whole width down to y 50, so it lies over the upper part of both the
            // panel's button and the slider. Points at y 30 and 40 reach those only when the dock
            // is skipped.
            root.addAndMakeVisible (dock);
            dockButton.setBounds (0, 0, 1000, 50);
            dock.addAndMakeVisible (dockButton);
        }

        juce::Component root, panel, outer, inner, cover, clickThrough, dock;
        juce::TextButton panelButton, hidden, dockButton;
        juce::Slider slider;
        juce::ComboBox combo;
        juce::TextEditor field;
    };
}

TEST (SafetyDockProbe, FindsTheInteractiveControlUnderAPointOfTheRealTree)
{
    Tree t;
    // Naming the dock has to leave out its button as well: the button is not in the list, yet it
    // must not be found.
    const std::vector<const juce::Component*> skip { &t.dock };

    struct Case { const char* what; juce::Point<int> p; juce::Component* expected; };
    // Points are in the root's coordinates, and a null expectation means that no control is found
    // there.
    const Case cases[] = {
        { "a button inside a panel", { 50, 40 }, &t.panelButton },
        { "the panel around it", { 300, 200 }, nullptr },
        { "a slider two containers down", { 600, 40 }, &t.slider },
        { "a hidden button", { 50, 450 }, nullptr },
        { "a plain component over a combo box hides it", { 350, 450 }, nullptr },
        { "a click-through layer lets the text field through", { 650, 450 }, &t.field },
        { "empty space", { 950, 650 }, nullptr },
    };

    for (const auto& c : cases)
        EXPECT_EQ (safetyDockControlAt (t.root, c.p, skip), c.expected) << c.what;

    // Without skipping it, the dock's own button would be found over everything at the top.
    EXPECT_EQ (safetyDockControlAt (t.root, { 50, 30 }, {}), &t.dockButton);
    // The same point as above lies on both buttons, so the skip list alone makes the difference.
    EXPECT_EQ (safetyDockControlAt (t.root, { 50, 30 }, skip), &t.panelButton);
}

TEST (SafetyDockProbe, SamplesTheCentreAndTheCornersTakenInByUpToFourPixels)
{
    Tree t;
    const std::vector<const juce::Component*> skip { &t.dock };

    // The panel's button spans (20, 20) to (120, 60).
    struct Case { const char* what; Rect r; bool found; };
    // The button's right and bottom edges, 120 and 60, are outside it. A 40 px square at (114, 54)
    // is sampled at (118, 58), which is on the button; at (118, 58) it is sampled at (122, 62),
    // which is not. The 8 px square at (116, 56) is taken in by only 2, giving (118, 58); taken in
    // by 4, its one sample point would be (120, 60), just off the button.
    const Case cases[] = {
        { "the centre on it", { 40, 20, 60, 40 }, true },
        { "only the taken-in top-left corner on it", { 114, 54, 40, 40 }, true },
        { "only the rectangle's own corner on it, outside the sample", { 118, 58, 40, 40 }, false },
        { "a small rectangle is taken in by a quarter", { 116, 56, 8, 8 }, true },
        { "nowhere near", { 200, 100, 60, 40 }, false },
    };

    // Compares with the panel's button itself, so a hit on some other control counts as not found.
    for (const auto& c : cases)
        EXPECT_EQ (safetyRectHitsControl (t.root, c.r, skip) == &t.panelButton, c.found) << c.what;

    // The probe reports the control's bounds in the root's coordinates, which the alternative spot is built on.
    EXPECT_EQ (componentProbe (t.root, skip) (Rect (540, 40, 40, 20)), std::optional<Rect> (Rect (530, 30, 200, 40)));
}

//==============================================================================
TEST (SafetyDockCopy, StandsAtTheDocksPlaceUnlessThatCoversAControlOrADrawnTextThenInARoomKeptFreeForIt)
{
    // The rail's dock at the foot of a 1280 × 720 window, under a plug-in page whose location buttons reach its left
    // edge and whose header keeps a room beside the title.
    const Rect railDock (325, 671, 76, 86);
    // The dock spans x 325 to 401 and y 671 to 757. Both buttons start at x 362 and lie within
    // that height, so each covers part of it.
    const Rect locations (362, 668, 182, 24), downloads (362, 698, 182, 24);
    // The three differ only in what fits: 132 x 87 just takes the stacked dock of 86 px, a height
    // of 60 leaves room for PANIC's 44 alone, and a width of 70 is too little even for the 76 px
    // wide PANIC.
    const Rect header (463, 226, 132, 87), lowHeader (463, 226, 132, 60), narrowHeader (463, 226, 70, 87);

    struct Case
    {
        const char* what;
        Rect dock;
        juce::Point<int> size;
        float scale;
        std::vector<Rect> slots, controls;
        SafetyDockCopyPlacement expected;
        /** The texts the windows over the dock draw themselves, no control over them. */
        std::vector<Rect> texts = {};
    };
    // The header's dock of a 960 × 600 window under the studio, over its "Webcam" heading; the studio's header
    // keeps the room between its subtitle and its status pill.
    const Rect headerDock (1233, 275, 190, 34), webcamHeading (1278, 264, 180, 22), pill (1382, 170, 194, 30);
    // Ends at x 1374, 8 px before the pill at 1382, so a copy placed in this room is clear of the
    // pill.
    const Rect studioHeader (830, 140, 544, 93);
    // The expected screen area is in screen pixels while the size stays unscaled: at scale 1.5 a
    // 76 x 86 dock takes 114 x 129 on the screen. A dock of 190 x 34 does not fit a room 132 px
    // wide, so it is rearranged as 88 x 86, stacked, and its size changes with it. Rooms are tried
    // in the order given, and when none will do the dock's own place is kept although something
    // lies under it.
    const Case cases[] = {
        { "nothing under the dock", railDock, { 76, 86 }, 1.0f, { header }, {}, { railDock, { 76, 86 } } },
        { "a window's controls elsewhere", railDock, { 76, 86 }, 1.0f, { header }, { { 900, 700, 80, 30 } }, { railDock, { 76, 86 } } },
        { "the page's buttons under the dock: the room beside its title, whole", railDock, { 76, 86 }, 1.0f, { header },
          { locations, downloads }, { Rect (76, 86).withCentre (header.getCentre()), { 76, 86 } } },
        { "a room too low for the two stacked: PANIC alone", railDock, { 76, 86 }, 1.0f, { lowHeader },
          { locations }, { Rect (76, 44).withCentre (lowHeader.getCentre()), { 76, 44 } } },
        { "the header's dock side by side, in a room for the two stacked", { 1233, 275, 190, 34 }, { 190, 34 }, 1.0f,
          { header }, { { 1356, 304, 36, 36 } }, { Rect (88, 86).withCentre (header.getCentre()), { 88, 86 } } },
        { "drawn at the window's scale", { 6, 738, 115, 130 }, { 76, 86 }, 1.5f, { { 500, 300, 200, 140 } },
          { { 100, 740, 60, 40 } }, { Rect (114, 129).withCentre ({ 600, 370 }), { 76, 86 } } },
        { "a room too narrow for any of it: the dock's place", railDock, { 76, 86 }, 1.0f, { narrowHeader },
          { locations }, { railDock, { 76, 86 } } },
        { "a room with a control in it: the next room", railDock, { 76, 86 }, 1.0f, { header, { 1000, 300, 100, 90 } },
          { locations, { 480, 240, 40, 20 } }, { Rect (76, 86).withCentre ({ 1050, 345 }), { 76, 86 } } },
        { "no room kept free: the dock's place", railDock, { 76, 86 }, 1.0f, {}, { locations }, { railDock, { 76, 86 } } },
        { "a heading the window draws under the dock: the room kept free, whole", headerDock, { 190, 34 }, 1.0f,
          { studioHeader }, {}, { Rect (190, 34).withCentre (studioHeader.getCentre()), { 190, 34 } }, { webcamHeading, pill } },
        { "the window's texts elsewhere: the dock's place", headerDock, { 190, 34 }, 1.0f, { studioHeader }, {},
          { headerDock, { 190, 34 } }, { pill, { 1278, 400, 180, 22 } } },
        { "a text drawn in the room: the next room", headerDock, { 190, 34 }, 1.0f, { studioHeader, header }, {},
          { Rect (88, 86).withCentre (header.getCentre()), { 88, 86 } }, { webcamHeading, { 1000, 170, 200, 30 } } },
        { "the window's texts everywhere it keeps room: the dock's place", headerDock, { 190, 34 }, 1.0f, { studioHeader },
          {}, { headerDock, { 190, 34 } }, { webcamHeading, studioHeader } },
    };

    for (const auto& c : cases)
    {
        // Controls and drawn texts go into one probe, so a text blocks the dock's place, or a
        // room, just as a control does.
        const auto placed = placeSafetyDockCopy (c.dock, c.size, c.scale, c.slots, keepingClearOf (meetingProbe (c.controls), c.texts));
        EXPECT_EQ (placed.screenArea, c.expected.screenArea) << c.what;
        EXPECT_EQ (placed.size, c.expected.size) << c.what;
    }
}

// Pins the side of the dock on which the notice appears, with a gap of 8 px between the two.
TEST (SafetyDockCopy, TheAnswerStandsBesideTheDockInsideTheWindow)
{
    const Rect window (320, 210, 1280, 690);
    const juce::Point<int> notice (289, 35);

    struct Case { const char* what; Rect dock; Rect expected; };
    // To the right of the rail's dock is 325 + 76 + 8 = 409, with the bottoms level at 671 + 86 -
    // 35 = 722. A dock ending at x 1590 leaves no 289 px before the window's edge at 1600, so the
    // notice goes below it, at 215 + 34 + 8 = 257, right-aligned at 1590 - 289 = 1301. At the
    // foot, 850 + 44 + 8 + 35 would pass the window's bottom of 900, so it goes above: 850 - 8 -
    // 35 = 807.
    const Case cases[] = {
        { "the rail's foot: to its right, level with its bottom", { 325, 671, 76, 86 }, { 409, 722, 289, 35 } },
        { "the upper half: to its right, level with its top", { 482, 228, 76, 86 }, { 566, 228, 289, 35 } },
        { "the header's top right: below it, at its right edge", { 1400, 215, 190, 34 }, { 1301, 257, 289, 35 } },
        { "at the window's foot on the right: above it", { 1400, 850, 190, 44 }, { 1301, 807, 289, 35 } },
    };

    for (const auto& c : cases)
    {
        const auto placed = placeNoticeBesideDock (notice, c.dock, window);
        EXPECT_EQ (placed, c.expected) << c.what;
        // These two hold for any case added to the table, whatever its expected rectangle says.
        EXPECT_TRUE (window.contains (placed)) << c.what;
        EXPECT_FALSE (placed.intersects (c.dock)) << c.what;
    }
}

//==============================================================================
TEST (StageNoticePlace, AtTheTopWhenFreeElseLowerWhereItCoversNoControlElseNoneThePlayerNeedsNext)
{
    const Rect area (8, 100, 1000, 500);
    const Rect top (300, 100, 400, 40);
    // PANIC reaches under the right end of the notice's place and the way back under its left end,
    // both down to y 140. Being clear of either or both therefore gives the same first row, 140 +
    // 4 = 144.
    const Rect panic (620, 90, 100, 50), back (250, 110, 60, 30);
    const Rect rowOne (100, 150, 800, 40), rowTwo (100, 250, 800, 40);
    const Rect everywhere (8, 100, 1000, 500);

    struct Case
    {
        const char* what;
        std::vector<Rect> controls, neededNext;
        Rect expected;
    };
    // The margin is 4 px. Below a control at y 142 to 182 the notice stands at 186, and below the
    // first row, which ends at 190, at 194. There it ends at 234, and with its margin at 238, so a
    // second row starting at 236 blocks the band and the next place is 236 + 40 + 4 = 280. PANIC
    // moved to x 40 ends at 140, well left of the notice, and no longer matters.
    const Case cases[] = {
        { "nothing under it: at the top", { rowOne, rowTwo }, {}, top },
        { "a control two pixels under its edge: below that control, a few pixels from it", { top.withY (142) }, {},
          top.withY (186) },
        { "a control under it: the first free band lower down, a few pixels from each row, centred as before",
          { panic, rowOne, rowTwo }, { panic }, top.withY (194) },
        { "a band too low for it and its margins: the next one", { panic, rowOne, rowTwo.withY (236) }, { panic },
          top.withY (280) },
        { "no free band: the first place clear of PANIC", { panic, everywhere }, { panic }, top.withY (144) },
        { "no free band, and nothing needed next under it: at the top", { rowOne, everywhere }, { panic.withX (40) }, top },
        { "the way back and PANIC: clear of both", { panic, back, everywhere }, { panic, back }, top.withY (144) },
        { "something needed next everywhere: at the top", { everywhere }, { everywhere }, top },
    };

    for (const auto& c : cases)
    {
        // The first probe holds every control, the second only those needed next. A place clear of
        // the first is preferred, and the second decides when there is none.
        const auto placed = placeStageNotice (top, area, meetingProbe (c.controls), meetingProbe (c.neededNext));
        EXPECT_EQ (placed, c.expected) << c.what;
        EXPECT_TRUE (area.contains (placed)) << c.what;
    }
}

// Pins which controls of a real component tree count as obstacles for the notice, and which of
// those count as needed next.
TEST (StageNoticePlace, TheControlsInReachAndThoseNeededNext)
{
    juce::Component root, page, notice;
    root.setBounds (0, 0, 1000, 700);
    juce::TextButton panic ("PANIC"), soltar ("Soltar notas"), back, close ("FECHAR"), plain ("GRAVAR"), pressed ("TAP"),
                     underPage ("Cena 1"), hidden ("Fechar");
    juce::Slider knob;
    // This button has no text, so its component ID is all that can mark it as needed next.
    back.setComponentID ("navLive");

    const std::pair<juce::Component*, Rect> placed[] = {
        { &panic, { 10, 10, 80, 40 } },     { &soltar, { 100, 10, 80, 40 } }, { &back, { 190, 10, 80, 40 } },
        { &close, { 280, 10, 80, 40 } },    { &plain, { 370, 10, 80, 40 } },  { &pressed, { 460, 10, 80, 40 } },
        { &knob, { 550, 10, 80, 40 } },     { &underPage, { 10, 400, 80, 40 } },
    };

    // The children are added in table order, which is also the order the expected lists below
    // follow.
    for (const auto& [c, r] : placed)
    {
        c->setBounds (r);
        root.addAndMakeVisible (*c);
    }

    // Its text would make it needed next, as FECHAR is, so its absence from both lists shows that
    // visibility is required first.
    hidden.setBounds (640, 10, 80, 40);
    root.addChildComponent (hidden);
    // A page over part of the window hides what it covers; the notice itself is no control to stay clear of.
    page.setBounds (0, 300, 1000, 400);
    root.addAndMakeVisible (page);
    // Covers the whole row of controls at y 10 to 50, so any of them would be lost if the notice
    // counted as lying in front.
    notice.setBounds (0, 0, 1000, 100);
    notice.setInterceptsMouseClicks (false, false);
    root.addAndMakeVisible (notice);

    // The second argument is the control pressed last. Its text, TAP, is not among the others'
    // reasons: it is needed next because it is passed here.
    const auto reach = controlsInReach (root, &pressed, { &notice });
    // The lists are compared element by element, so the order matters as well as the content. The
    // button under the page and the hidden one are in neither.
    const std::vector<Rect> all { panic.getBounds(), soltar.getBounds(), back.getBounds(), close.getBounds(),
                                  plain.getBounds(), pressed.getBounds(), knob.getBounds() };
    const std::vector<Rect> neededNext { panic.getBounds(), soltar.getBounds(), back.getBounds(), close.getBounds(),
                                         pressed.getBounds() };
    EXPECT_EQ (reach.all, all);
    EXPECT_EQ (reach.neededNext, neededNext);

    // Asked of a single control, without knowing which was pressed, so only the control's own
    // properties decide.
    EXPECT_TRUE (isNeededNextControl (panic));
    EXPECT_FALSE (isNeededNextControl (plain));
    EXPECT_FALSE (isNeededNextControl (knob));
}
