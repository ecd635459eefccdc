// The main window's layout pass as plain functions: the form chosen at each size, the header in its three forms,
// the navigation shares, mapping mode, the rail, the rack, the docked editor, the pad page, and the promises that
// hold at every size (every control inside the window, nothing overlapping, room for PANIC).

#include "app/MainLayout.h"
#include "tests/support/Text.h"
#include "app/SafetyDockPlacement.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace belvarion::mainlayout;

namespace
{
    using belvarion::test::utf8;

    // A window of the given size with the other fields of LayoutInput left at their defaults, so a
    // test sets just the state it is about. A new field whose default changes the layout would
    // therefore shift the expectations of nearly every test here.
    LayoutInput sized (int w, int h)
    {
        LayoutInput in;
        in.width = w;
        in.height = h;
        return in;
    }

    /** The pass as the component runs it: the state kept between passes comes from the pass before. */
    MainLayout settled (LayoutInput in)
    {
        // The input is a copy, so writing the first pass's results into it leaves the caller's
        // input as it was. Two passes matter because some results depend on what the pass before
        // recorded: the rail flag decides clearRail, and the pad page's record tells a page the
        // user moved from one the layout placed.
        auto first = computeMainLayout (in);
        in.railLaidOut = first.railLaidOut;
        in.padPanelPlacedBounds = first.padPanelPlacedBounds;
        return computeMainLayout (in);
    }

    // A control that was given no bounds reads as the empty rectangle at the origin. The tables
    // below rely on this: an entry written {} matches both a control with no place and one whose
    // place is Rect().
    Rect boundsOf (const MainLayout& l, Control c) { return l[c].bounds.value_or (Rect()); }

    /** Shown with some area: what the player can see and reach. */
    bool onScreen (const MainLayout& l, Control c)
    {
        // An unset visibility counts as shown, because the layout leaves that decision to others.
        // The overlap checks thus err on the strict side: a control that merely might be visible
        // must still keep clear of its neighbours.
        return l[c].visible.value_or (true) && ! boundsOf (l, c).isEmpty();
    }

    /** The controls the player reaches for, and the status and device read-outs beside them; none may lie on
        another. The display-row panels and pages are left out: they are click-through or cover on purpose. */
    std::vector<Control> reachableControls (const MainLayout& l)
    {
        // These 26 controls and the three for each of the four slots make 38 candidates. A control
        // missing from the list escapes the inside-the-window, overlap and PANIC checks, so a new
        // button that the player can reach has to be added here.
        std::vector<Control> all { Control::scenesButton, Control::liveButton, Control::stageButton,
                                   Control::midiMapButton, Control::clearMapButton, Control::padButton,
                                   Control::pluginsButton, Control::liveCamButton, Control::librariesButton,
                                   Control::audioMidiButton, Control::saveButton, Control::statusLabel,
                                   Control::deviceInfoBar, Control::undoButton, Control::redoButton,
                                   Control::notesButton, Control::sceneStrip, Control::masterLabel,
                                   Control::masterSlider, Control::masterMeter, Control::ombrastButton,
                                   Control::performanceButton, Control::mappingPageButton, Control::editorTitle,
                                   Control::undockButton, Control::closeEditorButton };

        for (int i = 0; i < 4; ++i)
            for (auto c : { slotLabel (i), slotChooser (i), slotButton (i) })
                all.push_back (c);

        std::vector<Control> shown;

        // Controls without a place or hidden by the form are dropped here, so callers need no test
        // for empty rectangles and may compare whatever comes back.
        for (auto c : all)
            if (onScreen (l, c))
                shown.push_back (c);

        return shown;
    }

    // Text for failure messages. It names the size, mapping, the docked editor and the
    // single-instrument chain, but not the live panel, the open pages or the notes dock, so cases
    // that differ just in those print the same words unless the caller adds its own.
    juce::String describe (const LayoutInput& in)
    {
        juce::String s;
        s << in.width << "x" << in.height;

        if (in.mapping())
            s << " mapping";

        // The second flag has a meaning here only while an editor is docked: true is the console,
        // false a plug-in's editor. A docked console is therefore always set up in these tests
        // with both flags.
        if (in.editorDocked)
            s << (in.dockedEditorIsLayerEngine ? " console docked" : " plug-in docked");

        if (in.onlyInstrument)
            s << " only instrument";

        return s;
    }

    /** The checks every layout must pass. */
    void expectSound (const LayoutInput& in)
    {
        // The second pass is the one examined, so the promises are checked on a layout that
        // already has its predecessor's state, as in a running window.
        const auto l = settled (in);
        const Rect window (0, 0, in.width, in.height);
        const auto what = describe (in);
        // A rectangle of negative width or height counts as empty and so is missing from this
        // list. The inside and overlap loops cannot notice it; the last loop, which walks all the
        // controls whether shown or not, is there for that.
        const auto controls = reachableControls (l);

        for (auto c : controls)
            EXPECT_TRUE (window.contains (boundsOf (l, c))) << what << ": " << nameOf (c) << " "
                                                            << boundsOf (l, c).toString() << " leaves the window";

        // Starting j at i + 1 compares each pair once and no control with itself. Rectangles that
        // merely touch do not intersect, so buttons may stand edge to edge.
        for (size_t i = 0; i < controls.size(); ++i)
            for (size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE (boundsOf (l, controls[i]).intersects (boundsOf (l, controls[j])))
                    << what << ": " << nameOf (controls[i]) << " " << boundsOf (l, controls[i]).toString() << " lies on "
                    << nameOf (controls[j]) << " " << boundsOf (l, controls[j]).toString();

        // PANIC has its own place: inside the window, on no control.
        std::vector<Rect> rects;

        for (auto c : controls)
            rects.push_back (boundsOf (l, c));

        // The whole slot must lie in the window, while the loop below holds only the PANIC part
        // clear of the controls. That part is computed from the slot by safetyDockPartsAt, so a
        // change to the dock's inner layout can fail this check with no change to the main layout.
        EXPECT_TRUE (window.contains (l.safetyDockSlot)) << what << ": slot " << l.safetyDockSlot.toString();

        for (auto c : controls)
            EXPECT_FALSE (safetyDockPartsAt (l.safetyDockSlot).panic.intersects (boundsOf (l, c)))
                << what << ": PANIC " << safetyDockPartsAt (l.safetyDockSlot).panic.toString() << " covers " << nameOf (c);

        // The layout only reserves a slot; placeSafetyDock decides where the dock really goes.
        // Handing it the same slot, content area and header height, with a probe built from the
        // shown controls, ties the two together: if the slot were obstructed in the dock's eyes,
        // the dock would end up elsewhere and the equality below would fail.
        SafetyDockContext ctx;
        ctx.width = in.width;
        ctx.height = in.height;
        ctx.slot = l.safetyDockSlot;
        ctx.contentArea = l.contentArea;
        ctx.headerHeight = l.headerHeight;
        const auto dock = placeSafetyDock (ctx, rectanglesProbe (rects));
        EXPECT_TRUE (dock.visible);
        EXPECT_EQ (dock.bounds, l.safetyDockSlot) << what << ": the dock stands in its own slot";

        // Nothing goes negative.
        for (int i = 0; i < numControls; ++i)
            if (auto b = l.controls[(size_t) i].bounds)
                EXPECT_TRUE (b->getWidth() >= 0 && b->getHeight() >= 0) << what << ": " << nameOf ((Control) i);
    }
}

//==============================================================================
TEST (MainLayoutForm, IsChosenFromTheSizeAtEachThreshold)
{
    // The flags and sizes one window size must give. The rows stand in pairs on either side of a
    // threshold: the desktop shell needs 900 wide and 580 high, the rail needs 984 wide on top of
    // that, and a window under 600 high is short. The rail's 84 px explain its threshold: 984 - 84
    // = 900, so the content beside it is still as wide as the narrowest desktop.
    struct Case { int w, h; bool shell, rail, shortWindow; int header, row, brand; };
    // Short does not mean compact. At 900x580 the shell stays, with its 100-px header and 30-px
    // row, and just the short flag changes; one pixel lower the shell goes and the compact header
    // of 82 and row of 60 take over.
    const Case cases[] = {
        { 899, 800, false, false, false, 96, 96, 264 },   // compact, tall
        { 900, 800, true, false, false, 100, 30, 0 },     // desktop shell
        { 983, 800, true, false, false, 100, 30, 0 },
        { 984, 800, true, true, false, 56, 30, 0 },       // rail
        { 984, 580, true, true, true, 56, 30, 0 },
        { 984, 579, false, false, true, 82, 60, 300 },    // too low for the desktop: compact, short
        { 900, 580, true, false, true, 100, 30, 0 },
        { 900, 579, false, false, true, 82, 60, 300 },
        { 1200, 600, true, true, false, 56, 30, 0 },      // exactly 600 high is tall
        { 1200, 599, true, true, true, 56, 30, 0 },
        { 800, 600, false, false, false, 96, 96, 264 },
        { 800, 599, false, false, true, 82, 60, 300 },
        { 1160, 560, false, false, true, 46, 60, 300 },   // one header row from 1160 wide
        { 1159, 560, false, false, true, 82, 60, 300 },
        { 761, 560, false, false, true, 82, 60, 300 },
        { 760, 560, false, false, true, 82, 60, 70 },     // narrow and short: the brand shrinks to the logo
        { 1920, 1080, true, true, false, 56, 30, 0 },
    };

    for (const auto& c : cases)
    {
        // One pass is enough, since the input starts with no rail laid out before and no pad page,
        // and the values compared here come from the size.
        const auto l = computeMainLayout (sized (c.w, c.h));
        const auto what = juce::String (c.w) + "x" + juce::String (c.h);
        EXPECT_EQ (l.desktopShell, c.shell) << what;
        EXPECT_EQ (l.desktopRail, c.rail) << what;
        EXPECT_EQ (l.shortWindow, c.shortWindow) << what;
        EXPECT_EQ (l.headerHeight, c.header) << what;
        EXPECT_EQ (l.displayRowHeight, c.row) << what;
        EXPECT_EQ (l.brandWidth, c.brand) << what;

        // The rail takes 84 px at the left; the desktop keeps a 76-px band at the foot over the content width only.
        EXPECT_EQ (l.railArea, c.rail ? Rect (0, 0, 84, c.h) : Rect()) << what;
        // With the rail the content starts at x 84, so everything placed relative to the content
        // area moves right by the same amount. Code that uses the window's left edge instead would
        // land on the rail.
        EXPECT_EQ (l.contentArea.getX(), c.rail ? 84 : 0) << what;
        // At 1200x600 the band is (84, 524, 1116, 76): the content's 1200 - 84 = 1116 px across,
        // and 600 - 76 = 524 down.
        EXPECT_EQ (l.bottomBand, c.shell ? Rect (l.contentArea.getX(), c.h - 76, l.contentArea.getWidth(), 76) : Rect()) << what;
        EXPECT_EQ (l.contentArea.getBottom(), c.shell ? c.h - 76 : c.h) << what;
        // The flag is true in every desktop form of this table, even for the rail with its 56-px
        // header, so it does not by itself mean two rows. In the compact form it follows the
        // width: 1159 wraps into a header of 82, 1160 does not and gets 46.
        EXPECT_EQ (l.headerWraps, c.shell || l.contentArea.getWidth() < 1160) << what;
        EXPECT_EQ (l.displayRow.getY(), l.contentArea.getY() + l.headerHeight) << what;
    }
}

TEST (MainLayoutForm, DisplayRowGrowsForLearnAndScenesAndShrinksForTheSceneStrip)
{
    // Several states compete for the height of one row, and the table fixes who wins. Learning
    // (66) beats the live panel (90), the live panel beats the docked console's scene strip (52),
    // and mapping switched on keeps the strip out even with the console docked. In the compact
    // form the strip's row is 28 instead of 96 or 60.
    struct Case { int w, h; bool learn, livePanel, consoleDocked, mapToggled; int row; bool stripRow; };
    const Case cases[] = {
        { 1280, 720, false, false, false, false, 30, false },
        { 1280, 720, true, false, false, false, 66, false },
        { 1280, 720, false, true, false, false, 90, false },
        { 1280, 720, true, true, false, false, 66, false },
        { 1280, 720, false, false, true, false, 52, true },   // the console docked: the scene strip's row
        { 1280, 720, false, true, true, false, 90, false },   // the live panel keeps its row
        { 1280, 720, false, false, true, true, 30, false },   // mapping keeps the learn row
        { 950, 700, false, false, true, false, 52, true },
        { 800, 700, false, false, true, false, 28, true },    // compact
        { 800, 700, false, false, false, false, 96, false },
        { 800, 560, false, false, false, false, 60, false },
        { 800, 560, false, false, true, false, 28, true },
    };

    for (const auto& c : cases)
    {
        auto in = sized (c.w, c.h);
        in.midiLearnActive = c.learn;
        in.liveScenePanelVisible = c.livePanel;
        // Docking the console takes both flags; with editorDocked alone the layout would see a
        // plug-in's editor and give no scene strip row.
        in.editorDocked = in.dockedEditorIsLayerEngine = c.consoleDocked;
        in.midiMapToggled = c.mapToggled;
        const auto l = computeMainLayout (in);
        EXPECT_EQ (l.displayRowHeight, c.row) << describe (in);
        EXPECT_EQ (l.sceneStripRow, c.stripRow) << describe (in);
        // The reported height and the rectangle are separate results, and other parts are placed
        // from the rectangle's bottom, so both are held to the same number.
        EXPECT_EQ (l.displayRow.getHeight(), c.row) << describe (in);
    }
}

TEST (MainLayoutHeader, DesktopHeadersPlaceBrandSaveStatusAndDeviceBar)
{
    // Expected rectangles in window coordinates, for one pass at one size. An empty statusLabel
    // means that the label gets no place while the status area itself still does.
    struct Case
    {
        int w, h;
        Rect brand, save, status, statusLabel, deviceBar, slot;
    };

    // At 950 wide the parts fill the header from both ends: the brand ends at 182, the device bar
    // runs from 194 to 522, the status from 530 to 738, the save button from 748 to 834 and the
    // slot from 844 to 932, which is 18 px from the window's edge. With the rail the slot moves
    // into the rail, so the save button takes the right end: 880 + 86 = 966 = 984 - 18.
    const Case cases[] = {
        // Desktop shell without the rail: the dock's slot at the inner right edge, the save button left of it.
        { 950, 700, { 18, 4, 164, 48 }, { 748, 9, 86, 38 }, { 530, 4, 208, 48 }, { 568, 27, 170, 18 }, { 194, 4, 328, 48 },
          { 844, 6, 88, 44 } },
        // The rail, narrow (content below 1100 wide): the status text is painted, the label has no place.
        { 984, 700, { 102, 4, 164, 48 }, { 880, 9, 86, 38 }, { 748, 15, 124, 26 }, {}, { 278, 4, 454, 48 },
          { 4, 472, 76, 86 } },
        // The rail, wide.
        { 1280, 720, { 102, 4, 184, 48 }, { 1170, 9, 92, 38 }, { 1022, 15, 136, 26 }, {}, { 304, 4, 560, 48 },
          { 4, 492, 76, 86 } },
        { 1184, 700, { 102, 4, 184, 48 }, { 1074, 9, 92, 38 }, { 926, 15, 136, 26 }, {}, { 304, 4, 560, 48 },
          { 4, 472, 76, 86 } },
        { 1183, 700, { 102, 4, 164, 48 }, { 1079, 9, 86, 38 }, { 947, 15, 124, 26 }, {}, { 278, 4, 560, 48 },
          { 4, 472, 76, 86 } },
    };

    for (const auto& c : cases)
    {
        // The change to the wide rail header depends on the content, not the window: 1184 - 84 =
        // 1100 gives the 184-px brand and the 92-px save button, 1183 gives 164 and 86. The device
        // bar fills the space up to 16 px before the status (278 + 454 = 732, status at 748) until
        // it reaches 560, and then the rest stays free.
        const auto l = computeMainLayout (sized (c.w, c.h));
        const auto what = juce::String (c.w) + "x" + juce::String (c.h);
        EXPECT_EQ (l.brandArea, c.brand) << what;
        EXPECT_EQ (boundsOf (l, Control::saveButton), c.save) << what;
        EXPECT_EQ (l.statusArea, c.status) << what;
        EXPECT_EQ (boundsOf (l, Control::statusLabel), c.statusLabel) << what;
        EXPECT_EQ (boundsOf (l, Control::deviceInfoBar), c.deviceBar) << what;
        EXPECT_EQ (l.safetyDockSlot, c.slot) << what;
    }
}

TEST (MainLayoutHeader, DesktopShellNavigationRowSharesByWeight)
{
    // 950 wide: the row is (18, 58, 914, 38); ten buttons, 5-px gaps, 869 px shared over weights summing to 1034.
    const auto l = computeMainLayout (sized (950, 700));
    // The nine gaps take 45 of the 914 px and leave 869. The first nine buttons use 118 + 87 + 67
    // + 74 + 114 + 59 + 77 + 91 + 97 = 784, so the last gets 85 and ends at 932. Giving it the
    // remainder keeps the rounding of the shares from leaving a ragged end or running over the
    // edge.
    const struct { Control c; Rect r; } expected[] = {
        { Control::scenesButton, { 18, 58, 118, 38 } },
        { Control::performanceButton, { 141, 58, 87, 38 } },
        { Control::liveButton, { 233, 58, 67, 38 } },
        { Control::stageButton, { 305, 58, 74, 38 } },
        { Control::midiMapButton, { 384, 58, 114, 38 } },
        { Control::padButton, { 503, 58, 59, 38 } },
        { Control::pluginsButton, { 567, 58, 77, 38 } },
        { Control::liveCamButton, { 649, 58, 91, 38 } },
        { Control::librariesButton, { 745, 58, 97, 38 } },
        { Control::audioMidiButton, { 847, 58, 85, 38 } },   // the last takes what is left, to the inner edge
    };

    for (auto& e : expected)
        EXPECT_EQ (boundsOf (l, e.c), e.r) << nameOf (e.c);

    // An unset visibility fails here, unlike in onScreen: the layout has to say outright that the
    // button is shown.
    EXPECT_TRUE (l[Control::scenesButton].visible.value_or (false)) << "the desktop always shows Cenas";
}

TEST (MainLayoutHeader, CompactHeaderHasTwoRowsWhenItWrapsAndOneOtherwise)
{
    // One compact header: nav is the area covered by the navigation buttons together, and slot the
    // place kept for the safety dock. An empty status stands for a header that has no room for the
    // status card or gives it up for mapping.
    struct Case
    {
        int w, h;
        bool mapping;
        bool twoRows;
        Rect nav, slot, status, deviceBar;
    };

    // Worked through for 1200x560: the free width runs from 308 to 986, 8 px before the slot, so
    // it is 678. Navigation takes 70 %, 475 after rounding, and stands at the right; the device
    // bar gets 678 - 475 - 12 = 191. In mapping 60 % gives 407 and a bar of 259. At 940 wide a
    // 190-px slot would leave the device bar 232, under its 240, so the slot drops to 88 and the
    // bar grows to 334.
    const Case cases[] = {
        // Tall: the top row is 34 high, so the 44-px slot is centred on it and reaches 5 px above.
        { 899, 800, false, true, { 276, 51, 603, 34 }, { 791, 6, 88, 44 }, { 607, 11, 176, 34 }, { 276, 11, 321, 34 } },
        // Short and narrower than 1160: still two rows; the slot keeps the row's height.
        { 800, 560, false, true, { 308, 44, 476, 34 }, { 696, 4, 88, 34 }, { 512, 4, 176, 34 }, { 308, 4, 194, 34 } },
        // From 1000 wide the dock's slot widens to 190 (both PANIC and "Soltar notas" side by side).
        { 1000, 560, false, true, { 308, 44, 676, 34 }, { 794, 4, 190, 34 }, { 610, 4, 176, 34 }, { 308, 4, 292, 34 } },
        // Narrower, it stays 190 while the device bar keeps 240 px beside the status card, then holds PANIC alone.
        { 999, 560, false, true, { 308, 44, 675, 34 }, { 793, 4, 190, 34 }, { 609, 4, 176, 34 }, { 308, 4, 291, 34 } },
        { 960, 570, false, true, { 308, 44, 636, 34 }, { 754, 4, 190, 34 }, { 570, 4, 176, 34 }, { 308, 4, 252, 34 } },
        { 940, 560, false, true, { 308, 44, 616, 34 }, { 836, 4, 88, 34 }, { 652, 4, 176, 34 }, { 308, 4, 334, 34 } },
        // Short and at least 1160 wide: one row; navigation 70 % of the free width, no status area.
        { 1200, 560, false, false, { 511, 4, 475, 38 }, { 994, 4, 190, 38 }, {}, { 308, 4, 191, 38 } },
        { 1300, 560, false, false, { 541, 4, 545, 38 }, { 1094, 4, 190, 38 }, {}, { 308, 4, 221, 38 } },
        // Mapping: a header that wraps gives its navigation row to the mapping buttons and shows no status card, so
        // the dock keeps both its buttons; one that does not wrap gives them 60 % of the free width, 330 to 640.
        { 899, 800, true, true, { 276, 51, 603, 34 }, { 689, 6, 190, 44 }, {}, { 276, 11, 405, 34 } },
        { 960, 570, true, true, { 308, 44, 636, 34 }, { 754, 4, 190, 34 }, {}, { 308, 4, 420, 34 } },
        { 1200, 560, true, false, { 579, 4, 407, 38 }, { 994, 4, 190, 38 }, {}, { 308, 4, 259, 38 } },
    };

    for (const auto& c : cases)
    {
        auto in = sized (c.w, c.h);
        in.midiMapToggled = c.mapping;
        const auto l = computeMainLayout (in);
        const auto what = describe (in);

        // The navigation row is the union of the buttons the row holds.
        Rect nav;

        // The third argument leaves the scenes button out, since a compact window without the
        // docked console does not hold it in the row. The same list that the layout is built from
        // is asked for here, so the union follows if the row's buttons change.
        for (auto& item : headerNavItems (false, c.mapping, false))
            nav = nav.isEmpty() ? boundsOf (l, item.control) : nav.getUnion (boundsOf (l, item.control));

        EXPECT_EQ (nav, c.nav) << what;
        EXPECT_EQ (l.safetyDockSlot, c.slot) << what;
        EXPECT_EQ (l.statusArea, c.status) << what;
        EXPECT_EQ (boundsOf (l, Control::deviceInfoBar), c.deviceBar) << what;
        // Two rows are recognised by position: navigation below the top of the header's inner area
        // means a second row. At 899x800 it starts at y 51, at 1200x560 at y 4, level with the
        // rest of the header.
        EXPECT_EQ (c.twoRows, nav.getY() > l.headerInner.getY()) << what;
        // The status label needs the status card, which exists just in a wrapped header outside
        // mapping, so either a single row or mapping must leave it empty.
        EXPECT_EQ (boundsOf (l, Control::statusLabel).isEmpty(), ! c.twoRows || c.mapping) << what;
    }
}

// Calls the sharing function directly with rows that no real window gives, to pin down its rules
// apart from the header that uses it.
TEST (MainLayoutHeader, NavigationSharesAlwaysFillTheRowExactly)
{
    // The row to fill and the three choices that decide which buttons it holds. The last two rows
    // of the table are 7 and 0 px wide, less than the gaps alone need, and there the buttons must
    // collapse to nothing rather than get negative widths or spill out.
    struct Case { Rect row; bool shell; bool mapping; bool scenes; };
    const Case cases[] = {
        { { 18, 58, 914, 38 }, true, false, true },
        { { 18, 58, 1400, 38 }, true, true, true },
        { { 276, 51, 603, 34 }, false, false, false },
        { { 276, 51, 603, 34 }, false, false, true },
        { { 489, 11, 250, 74 }, false, true, false },
        { { 10, 0, 7, 20 }, true, false, true },    // narrower than its gaps: nothing leaves the row
        { { 10, 0, 0, 20 }, false, false, true },
    };

    for (const auto& c : cases)
    {
        const auto items = headerNavItems (c.shell, c.mapping, c.scenes);
        const auto placed = layoutHeaderNav (c.row, c.shell, items);
        // The loop below indexes both lists with the same i, so a different length has to end the
        // test here.
        ASSERT_EQ (placed.size(), items.size());

        // Holds the right edge of the button before, beginning at the row's left. Each button must
        // start at or after it, which proves order and freedom from overlap in one comparison.
        int x = c.row.getX();

        for (size_t i = 0; i < placed.size(); ++i)
        {
            const auto r = placed[i].second;
            EXPECT_EQ (placed[i].first, items[i].control);
            EXPECT_GE (r.getX(), x) << "in order, without overlap";
            EXPECT_GE (r.getWidth(), 0);
            // Checked for each button, not just the last, because in a row too narrow for its gaps
            // it is a middle button that would run out first.
            EXPECT_LE (r.getRight(), c.row.getRight()) << c.row.toString() << " " << nameOf (placed[i].first);
            EXPECT_EQ (r.getY(), c.row.getY());
            EXPECT_EQ (r.getHeight(), c.row.getHeight());
            x = r.getRight();
        }

        // Six pixels a button is the desktop's 5-px gap plus one pixel of button. Ten buttons need
        // 60 by this rule, so the 7-px row is excused from ending flush while the 914-px row is
        // not.
        if (c.row.getWidth() >= (int) items.size() * 6)
            EXPECT_EQ (placed.back().second.getRight(), c.row.getRight()) << "the last button ends at the row's end";
    }
}

//==============================================================================
TEST (MainLayoutMapping, ShowsOnlyTheMappingButtonsSessaoAndTheLearnPanel)
{
    // The labels and the place of the scenes button that each form must give in mapping.
    // scenesInRow is true where the header itself carries the button: in the compact form with the
    // console docked, and in the desktop shell without the rail. The rail in mapping has no scenes
    // button at all.
    struct Case { int w, h; bool consoleDocked; const char* done; const char* clear; bool scenesInRow; };
    const Case cases[] = {
        { 800, 700, false, "Concluir", "Limpar mapas", false },
        { 800, 700, true, "Concluir", "Limpar mapas", true },
        { 960, 570, true, "Concluir", "Limpar mapas", true },   // the smallest main window
        { 700, 560, false, "Concluir", "Limpar", false },      // narrow and short
        { 1200, 560, false, "Concluir", "Limpar mapas", false },
        { 950, 700, false, "Concluir MIDI", "Limpar mapas", true },
        { 1280, 720, false, "Concluir MIDI", "Limpar mapas", false },   // the rail holds them
        { 1280, 690, true, "Concluir MIDI", "Limpar mapas", false },
    };

    for (const auto& c : cases)
    {
        auto in = sized (c.w, c.h);
        in.midiLearnActive = true;
        in.editorDocked = in.dockedEditorIsLayerEngine = c.consoleDocked;
        const auto l = computeMainLayout (in);
        const auto what = describe (in);

        // These texts are plain ASCII, so juce::String takes them directly; tests that compare
        // accented labels go through utf8.
        EXPECT_EQ (l[Control::midiMapButton].text, juce::String (c.done)) << what;
        EXPECT_EQ (l[Control::clearMapButton].text, juce::String (c.clear)) << what;

        // Comparing with an optional that holds false demands an explicit order to hide. A control
        // whose visibility was left unset would keep whatever state it had before mapping, and
        // fails here.
        for (auto hidden : { Control::audioMidiButton, Control::librariesButton, Control::saveButton,
                             Control::liveButton, Control::pluginsButton, Control::stageButton, Control::statusLabel,
                             Control::programDisplay, Control::undoButton, Control::redoButton, Control::notesButton })
            EXPECT_EQ (l[hidden].visible, std::optional<bool> (false)) << what << ": " << nameOf (hidden);

        // Hidden and without a place as well, so the room it had in the header is free for the
        // mapping buttons.
        EXPECT_TRUE (boundsOf (l, Control::saveButton).isEmpty()) << what;
        EXPECT_EQ (l[Control::midiLearnPanel].visible, std::optional<bool> (true)) << what;
        EXPECT_FALSE (boundsOf (l, Control::clearMapButton).isEmpty()) << what;
        EXPECT_FALSE (boundsOf (l, Control::midiMapButton).isEmpty()) << what;
        // Before means to the left in a header row and above in the rail, where the buttons are
        // stacked; either one satisfies the check.
        EXPECT_TRUE (boundsOf (l, Control::clearMapButton).getRight() <= boundsOf (l, Control::midiMapButton).getX()
                     || boundsOf (l, Control::clearMapButton).getBottom() <= boundsOf (l, Control::midiMapButton).getY())
            << what << ": Limpar comes before Concluir";

        // The pad and studio buttons are not in the hidden list above; what keeps them off the
        // screen in mapping is that they get no bounds. onScreen needs both a visibility and an
        // area, so either way is enough.
        for (auto notPlaced : { Control::padButton, Control::pluginsButton, Control::liveCamButton,
                                Control::librariesButton, Control::audioMidiButton, Control::liveButton })
            EXPECT_TRUE (boundsOf (l, notPlaced).isEmpty()) << what << ": " << nameOf (notPlaced);

        EXPECT_EQ (! boundsOf (l, Control::scenesButton).isEmpty(), c.scenesInRow) << what;

        // The session page's entry and the mapping page's button stand beside them, each in a place of its own.
        const std::vector<Control> row { Control::scenesButton, Control::performanceButton, Control::mappingPageButton,
                                         Control::clearMapButton, Control::midiMapButton, Control::deviceInfoBar };

        for (auto placed : { Control::performanceButton, Control::mappingPageButton })
            EXPECT_TRUE (onScreen (l, placed)) << what << ": " << nameOf (placed);

        // The six controls are compared pair by pair, whether or not they have a place: an empty
        // rectangle intersects nothing, so the missing scenes button needs no special case.
        for (size_t i = 0; i < row.size(); ++i)
        {
            EXPECT_FALSE (safetyDockPartsAt (l.safetyDockSlot).panic.intersects (boundsOf (l, row[i]))) << what << ": " << nameOf (row[i]);

            for (size_t j = i + 1; j < row.size(); ++j)
                EXPECT_FALSE (boundsOf (l, row[i]).intersects (boundsOf (l, row[j])))
                    << what << ": " << nameOf (row[i]) << " " << boundsOf (l, row[i]).toString() << " lies on "
                    << nameOf (row[j]) << " " << boundsOf (l, row[j]).toString();
        }

        // The learn panel, the clear and done buttons come to the front last, in that order.
        ASSERT_GE (l.front.size(), 3u);
        // Counted from the end, since other front requests may come earlier in the list and do not
        // matter here. The size check above also keeps the unsigned subtraction from wrapping
        // round on a short list.
        EXPECT_EQ (l.front[l.front.size() - 3].control, Control::midiLearnPanel) << what;
        EXPECT_EQ (l.front[l.front.size() - 2].control, Control::clearMapButton) << what;
        EXPECT_EQ (l.front[l.front.size() - 1].control, Control::midiMapButton) << what;
    }
}

TEST (MainLayoutMapping, TextsOutsideMappingFollowTheForm)
{
    // Expected labels outside mapping, one row for each form: compact, narrow and short, desktop
    // shell, and rail. The short labels appear at 700x560, and just the rail calls the live button
    // Mesa and spells out the audio button in full; the desktop shell at 950 wide still uses the
    // compact words.
    struct Case { int w, h; const char* map; const char* clear; const char* live; const char* audio; };
    const Case cases[] = {
        { 800, 700, "Mapear MIDI", "Limpar mapas", "Live", "Áudio" },
        { 700, 560, "Mapear", "Limpar", "Live", "Áudio" },
        { 950, 700, "Mapear MIDI", "Limpar mapas", "Live", "Áudio" },
        { 1280, 720, "Mapear MIDI", "Limpar mapas", "Mesa", "Áudio e MIDI" },
    };

    for (const auto& c : cases)
    {
        const auto l = computeMainLayout (sized (c.w, c.h));
        const auto what = juce::String (c.w) + "x" + juce::String (c.h);
        // The labels include accented letters, which the plain const char* constructor of
        // juce::String does not accept, so they are converted from UTF-8 before the comparison.
        EXPECT_EQ (l[Control::midiMapButton].text, utf8 (c.map)) << what;
        EXPECT_EQ (l[Control::clearMapButton].text, utf8 (c.clear)) << what;
        EXPECT_EQ (l[Control::liveButton].text, utf8 (c.live)) << what;
        EXPECT_EQ (l[Control::audioMidiButton].text, utf8 (c.audio)) << what;
        EXPECT_EQ (l[Control::audioMidiButton].tooltip, utf8 ("Abrir configurações de áudio e MIDI")) << what;
        EXPECT_EQ (l[Control::stageButton].visible, std::optional<bool> (true)) << what;
    }

    // A pending clear confirmation keeps the button's own question.
    auto in = sized (800, 700);
    // With the confirmation pending the text must be absent, not empty: absent tells the button to
    // keep what it shows, while a text from the layout would overwrite the question at the next
    // resize.
    in.clearMapConfirmPending = true;
    EXPECT_FALSE (computeMainLayout (in)[Control::clearMapButton].text.has_value());

    // Only the rail names the studio button; outside it the button keeps whatever name it has.
    EXPECT_EQ (computeMainLayout (sized (1280, 720))[Control::liveCamButton].text, juce::String ("SolmeaCam"));
    EXPECT_FALSE (computeMainLayout (sized (950, 720))[Control::liveCamButton].text.has_value());
}

TEST (MainLayoutMapping, ButtonStatesFollowTheFormAndThePages)
{
    // The positional booleans are inputs up to sceneRow and results after it, so a new field has
    // to be inserted in every row at the same place. scenesOn and scenesColour are separate
    // because the forms mark an open scenes page differently: the compact form leaves the toggle
    // off and changes the colour, the desktop shell changes both.
    struct Case { int w, h; bool consoleDocked, scenesOpen, padEditor, mapToggled, quick, sceneRow; bool scenesVisible, scenesOn; juce::uint32 scenesColour; bool liveOn; };
    // In the desktop shell, liveOn needs the docked console and no page or mapping in the way: an
    // open scenes page or mapping puts it out, and quick mapping together with mapping brings it
    // back. In the compact form the docked console is not enough, and the row of scene buttons
    // alone decides.
    const Case cases[] = {
        // Compact: Live is lit exactly while its row of scene buttons shows over the mixer.
        { 800, 700, false, false, false, false, false, false, false, false, 0x00000000, false },
        { 800, 700, true, false, false, false, false, false, true, false, 0x00000000, false },
        { 800, 700, true, false, false, false, false, true, true, false, 0x00000000, true },
        { 800, 700, false, false, false, false, false, true, false, false, 0x00000000, true },
        { 800, 700, true, false, true, false, false, false, true, false, 0x00000000, false },   // pad editor open
        { 800, 700, true, true, false, false, false, false, true, false, 0xffc4112e, false },   // lit while its page shows
        // Desktop shell: Mesa is lit while the mixer is the workspace, with or without the row.
        { 950, 700, false, false, false, false, false, false, true, false, 0xff1c1c24, false },
        { 950, 700, true, false, false, false, false, false, true, false, 0xff1c1c24, true },
        { 950, 700, true, false, false, false, false, true, true, false, 0xff1c1c24, true },
        { 950, 700, true, true, false, false, false, false, true, true, 0xff5a1420, false },    // scenes page open
        { 950, 700, true, false, false, true, false, false, true, false, 0xff1c1c24, false },   // mapping
        { 950, 700, true, false, false, true, true, false, true, false, 0xff1c1c24, true },     // quick mapping keeps Live
    };

    for (const auto& c : cases)
    {
        auto in = sized (c.w, c.h);
        in.editorDocked = in.dockedEditorIsLayerEngine = c.consoleDocked;
        in.liveScenePanelVisible = c.sceneRow;
        in.scenesPageOpen = c.scenesOpen;
        in.padEditorOpen = c.padEditor;
        in.midiMapToggled = c.mapToggled;
        in.quickMappingActive = c.quick;
        const auto l = computeMainLayout (in);
        const auto what = describe (in);
        EXPECT_EQ (l[Control::scenesButton].visible, std::optional<bool> (c.scenesVisible)) << what;
        EXPECT_EQ (l[Control::scenesButton].toggled, std::optional<bool> (c.scenesOn)) << what;
        EXPECT_EQ (l[Control::scenesButton].buttonColour, std::optional<juce::uint32> (c.scenesColour)) << what;
        EXPECT_EQ (l[Control::liveButton].toggled, std::optional<bool> (c.liveOn)) << what;
        // The colour depends on the form and not on the lit state, which the toggle carries.
        // Testing the width alone is enough here because the cases are all 700 high, well over the
        // 580 that the desktop needs.
        EXPECT_EQ (l[Control::liveButton].buttonColour, std::optional<juce::uint32> (c.w >= 900 ? 0xff1c1c24 : 0x00000000)) << what;
        EXPECT_EQ (l.statusLabelDesktopFont, c.w >= 900) << what;
    }
}

//==============================================================================
TEST (MainLayoutRail, ButtonHeightSafetySlotAndGroupsAtTheWorkedSizes)
{
    // Expected results of the rail at one height. An empty third title means that mapping has two
    // groups where the normal rail has three.
    struct Case { int h; bool mapping; int buttonHeight; Rect slot; Rect titles[3]; Rect separator; };
    // The numbers at 800 close with 2 px between buttons: the first group starts at 26 and its
    // five buttons of 46 end at 26 + 230 + 8 = 264, the separator follows at 272 and the next
    // title at 283. The last group counts back from the foot: 788 - (2 x 46 + 2) = 694, with its
    // title 16 px higher at 678. Mapping has one button in the first group, so its separator is
    // already at 72 + 8 = 80.
    const Case cases[] = {
        { 800, false, 46, { 4, 572, 76, 86 }, { { 11, 10, 73, 12 }, { 11, 283, 73, 12 }, { 11, 678, 73, 12 } }, { 6, 272, 72, 1 } },
        { 580, false, 35, { 4, 369, 76, 86 }, { { 11, 10, 73, 12 }, { 11, 228, 73, 12 }, { 11, 480, 73, 12 } }, { 6, 217, 72, 1 } },
        // Mapping: "Sessão" alone, then the two mapping buttons and the mapping page's.
        { 800, true, 46, { 4, 572, 76, 86 }, { { 11, 10, 73, 12 }, { 11, 91, 73, 12 }, {} }, { 6, 80, 72, 1 } },
        // Below 505 px of working height the slot's step is fixed.
        { 500, false, 34, { 4, 312, 76, 86 }, { { 11, 10, 73, 12 }, { 11, 223, 73, 12 }, { 11, 402, 73, 12 } }, { 6, 212, 72, 1 } },
    };

    for (const auto& c : cases)
    {
        // The rail is asked for directly, which makes heights possible that the window never pairs
        // with a rail, such as 500; the window switches to the compact form under 580.
        const auto rail = layoutDesktopRail ({ 0, 0, 84, c.h }, c.mapping);
        const auto what = juce::String (c.h) + (c.mapping ? " mapping" : "");
        EXPECT_EQ (rail.buttonHeight, c.buttonHeight) << what;
        EXPECT_EQ (rail.safetyDockSlot, c.slot) << what;

        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ (rail.groupTitleAreas[i], c.titles[i]) << what << " group " << (int) i;

        EXPECT_EQ (rail.separatorArea, c.separator) << what;
    }

    const auto rail = layoutDesktopRail ({ 0, 0, 84, 800 }, false);
    // From top to bottom: five buttons in the first group, three in the second and two in the
    // third. The list is flat, so this order is all that ties a button to its group here.
    const std::vector<Control> order { Control::liveButton, Control::scenesButton, Control::performanceButton,
                                       Control::stageButton, Control::padButton,
                                       Control::midiMapButton, Control::liveCamButton, Control::pluginsButton,
                                       Control::librariesButton, Control::audioMidiButton };
    ASSERT_EQ (rail.placed.size(), order.size());

    for (size_t i = 0; i < order.size(); ++i)
    {
        EXPECT_EQ (rail.placed[i].first, order[i]);
        EXPECT_EQ (rail.placed[i].second.getWidth(), 84);
        EXPECT_EQ (rail.placed[i].second.getHeight(), 46);
    }

    // The title strip starts at 10 and is 12 high, and 4 px more separate it from the first
    // button: 10 + 12 + 4 = 26.
    EXPECT_EQ (rail.placed[0].second.getY(), 26) << "under the first title strip";
    // The foot is 12 px above the rail's end, 800 - 12. The last group is built up from there, so
    // spare height collects in the middle, where the safety slot stands.
    EXPECT_EQ (rail.placed.back().second.getBottom(), 788) << "the last group stands on the rail's foot";

    const auto mapping = layoutDesktopRail ({ 0, 0, 84, 800 }, true);
    // Performance stands alone in the first group. The clear button comes before the done button,
    // the same order that the header forms keep.
    const std::vector<Control> mappingOrder { Control::performanceButton, Control::clearMapButton, Control::midiMapButton,
                                              Control::mappingPageButton };
    ASSERT_EQ (mapping.placed.size(), mappingOrder.size());

    for (size_t i = 0; i < mappingOrder.size(); ++i)
        EXPECT_EQ (mapping.placed[i].first, mappingOrder[i]);
}

TEST (MainLayoutRail, TheSafetySlotNeverMeetsARailButtonAtAnyHeight)
{
    // The sweep starts at 580, the lowest window that has a rail, and covers 261 heights. Button
    // height and slot position both change with the height, so a collision could appear at some
    // height between the worked sizes.
    for (int h = 580; h <= 2400; h += 7)
    {
        for (bool mapping : { false, true })
        {
            const auto rail = layoutDesktopRail ({ 0, 0, 84, h }, mapping);
            const auto panic = safetyDockPartsAt (rail.safetyDockSlot).panic;
            EXPECT_TRUE (Rect (0, 0, 84, h).contains (rail.safetyDockSlot)) << h;

            for (auto& [control, r] : rail.placed)
            {
                // The whole slot is held clear here, a stronger demand than the PANIC-only check
                // made for all the controls. PANIC is still tested by itself in the next line,
                // since its rectangle is computed separately.
                EXPECT_FALSE (rail.safetyDockSlot.intersects (r)) << h << " " << nameOf (control) << (mapping ? " mapping" : "");
                EXPECT_FALSE (panic.intersects (r));
            }
        }
    }
}

TEST (MainLayoutRail, LeavingTheRailClearsItsStylingExactlyOnce)
{
    // A walk through window widths at a fixed height of 720, where 984 is the limit for the rail.
    // clearRail must come true at the two steps from rail to no rail (1100 to 983 and 1400 to 983)
    // and stay false on the later steps without a rail, so the styling is not cleared again on
    // every resize.
    const int widths[] = { 1280, 1100, 983, 900, 983, 984, 1400, 983, 700 };
    const bool clears[] = { false, false, true, false, false, false, false, true, false };

    // False stands for a window that has not been laid out yet, so the first pass with a rail has
    // nothing to clear.
    bool laidOut = false;

    for (size_t i = 0; i < std::size (widths); ++i)
    {
        auto in = sized (widths[i], 720);
        in.railLaidOut = laidOut;
        const auto l = computeMainLayout (in);
        EXPECT_EQ (l.clearRail, clears[i]) << widths[i];
        EXPECT_EQ (l.railLaidOut, widths[i] >= 984) << widths[i];
        // The caller carries this flag from pass to pass; the layout function has no memory of its
        // own. If it were not handed back, leaving the rail would go unnoticed.
        laidOut = l.railLaidOut;
    }

    // Leaving through the height clears it too.
    auto in = sized (1280, 579);
    // One pixel under the desktop's 580, so the form changes although the width would still allow
    // a rail. The flag is set by hand to stand for an earlier pass with the rail.
    in.railLaidOut = true;
    EXPECT_TRUE (computeMainLayout (in).clearRail);
}

//==============================================================================
TEST (MainLayoutRack, HeightsAndColumnsFollowTheChain)
{
    // Expected rack for one window. slot3 is left empty where the chain holds just the instrument:
    // then slot 0 is the single card and grows to 470 px.
    struct Case { int w, h; bool onlyInstrument; int rack; Rect master; Rect slot0; Rect slot3; };
    // At 1280x720 with four slots the cards share the width from 102 to 1102, 16 px before the
    // master card: 1000 less three gaps of 12 is 964, or 241 each, so slot 3 starts at 102 + 3 x
    // 253 = 861. At 800x560 the shares come to 137.5 and are cut to 137. A lone instrument is
    // centred instead: 102 + (960 - 470) / 2 = 347. Cards are 20 px lower than the rack, 10 above
    // and 10 below.
    const Case cases[] = {
        // The rail at 1280 x 720: display row bottom 86, lower area 558.
        { 1280, 720, true, 236, { 1078, 96, 190, 216 }, { 347, 96, 470, 216 }, {} },
        { 1280, 720, false, 168, { 1118, 96, 150, 148 }, { 102, 96, 241, 148 }, { 861, 96, 241, 148 } },
        // Compact, tall.
        { 800, 700, false, 168, { 638, 202, 150, 148 }, { 18, 202, 142, 148 }, { 480, 202, 142, 148 } },
        // Short: 118 whatever the chain holds.
        { 1200, 560, true, 118, { 1020, 116, 168, 98 }, { 276, 116, 470, 98 }, {} },
        { 800, 560, false, 118, { 620, 152, 168, 98 }, { 18, 152, 137, 98 }, { 465, 152, 137, 98 } },
    };

    for (const auto& c : cases)
    {
        auto in = sized (c.w, c.h);
        in.onlyInstrument = c.onlyInstrument;
        const auto l = computeMainLayout (in);
        const auto what = describe (in);
        EXPECT_EQ (l.rackHeight, c.rack) << what;
        EXPECT_EQ (l.masterArea, c.master) << what;
        EXPECT_EQ (l.slotAreas[0], c.slot0) << what;
        EXPECT_EQ (l.slotAreas[3], c.slot3) << what;

        // Slots 1 to 3 follow the chain, and their choosers must be hidden or shown outright. Slot
        // 0 is left out because it holds the instrument and keeps its card in both cases.
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ (l[slotChooser (i)].visible, std::optional<bool> (! c.onlyInstrument)) << what;

        // Each slot's controls stand inside their card.
        for (int i = 0; i < 4; ++i)
            for (auto control : { slotLabel (i), slotChooser (i), slotButton (i) })
                if (! boundsOf (l, control).isEmpty())
                    EXPECT_TRUE (l.slotAreas[(size_t) i].contains (boundsOf (l, control))) << what << " " << nameOf (control);

        // Controls that have no place are skipped, since the short form leaves out the label and
        // an empty rectangle at the origin is not inside the card.
        for (auto control : { Control::masterLabel, Control::masterSlider, Control::masterMeter })
            if (! boundsOf (l, control).isEmpty())
                EXPECT_TRUE (l.masterArea.contains (boundsOf (l, control))) << what << " " << nameOf (control);

        EXPECT_EQ (boundsOf (l, Control::masterLabel).isEmpty(), l.shortWindow) << what << ": no master label when short";
    }

    // With the console docked the rack is gone.
    auto in = sized (1280, 720);
    // Set to the console and not just to any editor: a plug-in's editor leaves the rack standing
    // above it, as the toolbar test relies on.
    in.editorDocked = in.dockedEditorIsLayerEngine = true;
    const auto l = computeMainLayout (in);
    EXPECT_TRUE (l.masterArea.isEmpty());

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE (l.slotAreas[(size_t) i].isEmpty());
        // Empty cards are not enough. The choosers keep their last state unless told otherwise, so
        // each must be hidden explicitly, and the master slider likewise.
        EXPECT_EQ (l[slotChooser (i)].visible, std::optional<bool> (false));
    }

    EXPECT_EQ (l[Control::masterSlider].visible, std::optional<bool> (false));
}

TEST (MainLayoutRack, TheMacroKnobsAreAlwaysHiddenAndThePagesCoverTheirAreas)
{
    // Naming std::pair in the first element fixes the list's type, and the plain braces after it
    // convert to that type.
    for (auto [w, h] : { std::pair { 800, 700 }, { 1280, 720 }, { 1200, 560 } })
    {
        auto in = sized (w, h);
        in.padEditorOpen = true;
        in.scenesPageOpen = true;
        const auto l = computeMainLayout (in);

        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (l[macroSlider (i)].visible, std::optional<bool> (false));
            EXPECT_EQ (boundsOf (l, macroSlider (i)), Rect());
        }

        // From the top of the display row to the bottom of the content, so a page covers the row
        // but leaves the header, the rail and the bottom band free. At 1280x720 that is (84, 56,
        // 1196, 588).
        const Rect page (l.contentArea.getX(), l.displayRow.getY(), l.contentArea.getWidth(),
                         l.contentArea.getBottom() - l.displayRow.getY());
        EXPECT_EQ (boundsOf (l, Control::padEditorPanel), page);
        EXPECT_EQ (boundsOf (l, Control::scenesPage), page);
        // Unlike the pad editor and scenes pages, the libraries and audio pages take the whole
        // window, rail and header included.
        EXPECT_EQ (boundsOf (l, Control::librariesPage), Rect (0, 0, w, h));
        EXPECT_EQ (boundsOf (l, Control::audioSettingsPage), Rect (0, 0, w, h));
        EXPECT_EQ (l[Control::performanceSessionPanel].visible, std::optional<bool> (false));
        // The overlay begins under the display row, which stays uncovered, and spans the full
        // window width down to the window's very foot, across the rail and the bottom band too. At
        // 1280x720 it is 634 px high, from 86.
        EXPECT_EQ (boundsOf (l, Control::midiLearnOverlay), Rect (0, l.displayRow.getBottom(), w, h - l.displayRow.getBottom()));
    }

    EXPECT_FLOAT_EQ (computeMainLayout (sized (1280, 720)).layoutScale, 84.0f / 104.0f);
    EXPECT_FLOAT_EQ (computeMainLayout (sized (800, 450)).layoutScale, 0.5f);
    // The scale does not shrink in proportion without end. Going by 800x450 and its 0.5, a window
    // of 500x300 would come to about 0.31 by width or 0.33 by height, but the result stays at
    // 0.44.
    EXPECT_FLOAT_EQ (computeMainLayout (sized (500, 300)).layoutScale, 0.44f);
    EXPECT_FLOAT_EQ (layoutScaleFor (false, 0, 3200, 2000), 1.4f);
}

//==============================================================================
TEST (MainLayoutDisplayRow, ProgramDisplayUndoRedoNotesAndTheSceneStrip)
{
    // Places and visibility are listed apart because they differ: undo and redo get bounds in the
    // compact form as well, although they are hidden there. Whoever reads the bounds alone would
    // take them for shown.
    struct Case
    {
        int w, h;
        bool consoleDocked;
        Rect program, undo, redo, notes, strip;
        bool undoVisible, stripVisible;
    };

    // With the console docked the row runs from 56 to 108. The 44-px strip and the 36-px buttons
    // both centre on 82, and the strip fills the space from 412 to 864, between redo's end at 396
    // and notes at 876. Without it the row is just 30 high, so the buttons shrink to 22 with 4 px
    // above and below.
    const Case cases[] = {
        // The rail at 1280 x 720, no console: a 30-px row.
        { 1280, 720, false, { 252, 64, 860, 14 }, { 172, 60, 112, 22 }, { 290, 60, 106, 22 }, { 876, 60, 104, 22 }, {},
          true, false },
        // The console docked: a 52-px row with the scene strip between redo and notes.
        { 1280, 720, true, { 252, 64, 860, 36 }, { 172, 64, 112, 36 }, { 290, 64, 106, 36 }, { 876, 64, 104, 36 },
          { 412, 60, 452, 44 }, true, true },
        // Compact: a program display 48 px narrower than the content; no undo.
        { 800, 700, false, { 24, 104, 752, 80 }, { 136, 126, 78, 36 }, { 220, 126, 74, 36 }, { 450, 126, 104, 36 }, {},
          false, false },
        // Short: the program display fills the row.
        { 800, 560, false, { 8, 85, 784, 54 }, { 136, 94, 78, 36 }, { 220, 94, 74, 36 }, { 450, 94, 104, 36 }, {},
          false, false },
    };

    for (const auto& c : cases)
    {
        auto in = sized (c.w, c.h);
        in.editorDocked = in.dockedEditorIsLayerEngine = c.consoleDocked;
        const auto l = computeMainLayout (in);
        const auto what = describe (in);
        EXPECT_EQ (boundsOf (l, Control::programDisplay), c.program) << what;
        EXPECT_EQ (boundsOf (l, Control::undoButton), c.undo) << what;
        EXPECT_EQ (boundsOf (l, Control::redoButton), c.redo) << what;
        EXPECT_EQ (boundsOf (l, Control::notesButton), c.notes) << what;
        EXPECT_EQ (boundsOf (l, Control::sceneStrip), c.strip) << what;
        EXPECT_EQ (l[Control::undoButton].visible, std::optional<bool> (c.undoVisible)) << what;
        // Compared with undo rather than with the table, since the two buttons are shown or hidden
        // as a pair.
        EXPECT_EQ (l[Control::redoButton].visible, l[Control::undoButton].visible) << what;
        EXPECT_EQ (l[Control::sceneStrip].visible, std::optional<bool> (c.stripVisible)) << what;
        // The console's row hides the program display; otherwise the pages decide.
        EXPECT_EQ (l[Control::programDisplay].visible, c.consoleDocked ? std::optional<bool> (false) : std::nullopt) << what;
    }

    // The notes button leaves with an open scenes page or quick mapping, and shows the bottom dock's choice.
    auto in = sized (1280, 720);
    // The bottom dock holds one of two panels, and this flag picks it: notes brings up the
    // performance dock and hides the channel effects dock. The button is lit to match.
    in.bottomDockShowsNotes = true;
    EXPECT_EQ (computeMainLayout (in)[Control::notesButton].toggled, std::optional<bool> (true));
    EXPECT_EQ (computeMainLayout (in)[Control::performanceDock].visible, std::optional<bool> (true));
    EXPECT_EQ (computeMainLayout (in)[Control::channelFxDock].visible, std::optional<bool> (false));
    in.scenesPageOpen = true;
    EXPECT_EQ (computeMainLayout (in)[Control::notesButton].visible, std::optional<bool> (false));
    // Closed again before quick mapping is switched on, so that the second check shows quick
    // mapping hiding the button by itself.
    in.scenesPageOpen = false;
    in.quickMappingActive = true;
    EXPECT_EQ (computeMainLayout (in)[Control::notesButton].visible, std::optional<bool> (false));
}

//==============================================================================
TEST (MainLayoutDockedEditor, ScrollBarRules)
{
    // The inputs are the kind of editor, the form and the height of the docked area; reset asks
    // for the view to go back to its start.
    struct Case { bool layerEngine, shell, shortWindow; int area; bool vertical, horizontal, reset; };
    // The console in the desktop scrolls vertically when the area is under 480, so 479 has a bar
    // and 480 has none, and it has no horizontal bar. In a short compact window it has neither,
    // and the view is reset instead, since an old scroll offset could no longer be undone by hand.
    // A plug-in's editor keeps the horizontal bar in every case and loses the vertical one when
    // the window is short.
    const Case cases[] = {
        { true, true, false, 479, true, false, false },
        { true, true, false, 480, false, false, false },
        { true, true, true, 300, true, false, false },
        { true, false, false, 300, true, true, false },
        { true, false, true, 300, false, false, true },
        { false, true, false, 600, true, true, false },
        { false, false, false, 300, true, true, false },
        { false, false, true, 300, false, true, false },
        { false, true, true, 300, false, true, false },
    };

    for (const auto& c : cases)
    {
        const auto rules = dockedEditorScrollBars (c.layerEngine, c.shell, c.shortWindow, c.area);
        // The three flags print as digits run together, then the area: 110 479 is the console, in
        // the desktop, not short, with 479 px.
        EXPECT_EQ (rules.vertical, c.vertical) << c.layerEngine << c.shell << c.shortWindow << " " << c.area;
        EXPECT_EQ (rules.horizontal, c.horizontal) << c.layerEngine << c.shell << c.shortWindow << " " << c.area;
        EXPECT_EQ (rules.resetView, c.reset) << c.layerEngine << c.shell << c.shortWindow << " " << c.area;
    }
}

TEST (MainLayoutDockedEditor, ToolbarConsoleSizesAndTheHolder)
{
    // A plug-in's editor below the rack at 950 x 700: the toolbar under the rack, the viewport under the toolbar.
    auto in = sized (950, 700);
    in.editorDocked = true;
    auto l = computeMainLayout (in);
    // The rack adds 168 under the display row. At 950x700 the header of 100 and the row of 30 end
    // at 130, so the toolbar starts at 298.
    const int top = l.displayRow.getBottom() + 168;
    EXPECT_EQ (l.editorToolbarArea, Rect (0, top, 950, 30));
    // The toolbar fills from the right: close ends 4 px from the edge at 946, undock ends 8 px
    // before it at 872, and the title takes what is left up to 772.
    EXPECT_EQ (boundsOf (l, Control::closeEditorButton), Rect (880, top + 3, 66, 24));
    EXPECT_EQ (boundsOf (l, Control::undockButton), Rect (790, top + 3, 82, 24));
    EXPECT_EQ (boundsOf (l, Control::editorTitle), Rect (14, top, 758, 30));
    ASSERT_TRUE (l.dockedEditor.has_value());
    // 624 is the top of the bottom band, 700 - 76. The viewport gets the height from the toolbar's
    // end at 328 to there, 296 px.
    EXPECT_EQ (l.dockedEditor->viewport, Rect (0, top + 30, 950, 624 - top - 30));
    EXPECT_FALSE (l.slotAreas[0].isEmpty()) << "the rack stays with a plug-in's editor";

    // The console in the desktop: the whole lower area, at least 480 high.
    in.dockedEditorIsLayerEngine = true;
    // Only the kind of editor changed, yet the display row grew from 30 to 52 for the scene strip,
    // and the rack and the toolbar went. The viewport therefore starts at 100 + 52 = 152.
    l = computeMainLayout (in);
    ASSERT_TRUE (l.dockedEditor.has_value());
    EXPECT_TRUE (l.editorToolbarArea.isEmpty());
    EXPECT_EQ (l.dockedEditor->viewport, Rect (0, 152, 950, 472));
    // The area is 472 high, 8 px too low for the console, so its height is held at 480 and the
    // vertical bar appears to reach the rest. The holder's first size uses the same 480, not the
    // height of the viewport.
    EXPECT_EQ (l.dockedEditor->layerEngineHeight, 480);
    EXPECT_EQ (l.dockedEditor->holderFirstSize, juce::Point<int> (950, 480));
    EXPECT_TRUE (l.dockedEditor->verticalScrollBar);

    // Compact: the area's height (a tall compact window always has more than 400 px below its rows); short: the
    // content's width too.
    struct Case { int w, h; int height; bool contentWidth; };
    // The area left under the header and the 28-px strip row: 600 - 96 - 28 = 476, 900 - 124 =
    // 776, and for the short form 560 - 82 - 28 = 450.
    for (auto c : { Case { 800, 600, 476, false }, Case { 800, 900, 776, false }, Case { 800, 560, 450, true } })
    {
        auto compact = sized (c.w, c.h);
        compact.editorDocked = compact.dockedEditorIsLayerEngine = true;
        // The plan is copied out, because the layout it belongs to is a temporary that ends with
        // this statement.
        const auto plan = *computeMainLayout (compact).dockedEditor;
        EXPECT_EQ (plan.layerEngineHeight, c.height) << c.w << "x" << c.h;
        EXPECT_EQ (plan.widthIsContentWidth, c.contentWidth) << c.w << "x" << c.h;
    }

    // The holder is at least the visible area, with the editor centred in it.
    struct HolderCase { juce::Point<int> editor, visible, holder; Rect bounds; };
    // Each direction is decided by itself. An editor of 1000x300 in a view of 800x500 gives a
    // holder of 1000x500: the width comes from the editor, which stands at x 0 and scrolls, and
    // the height from the view, with the editor at (500 - 300) / 2 = 100.
    for (auto c : { HolderCase { { 400, 300 }, { 800, 500 }, { 800, 500 }, { 200, 100, 400, 300 } },
                    HolderCase { { 1000, 300 }, { 800, 500 }, { 1000, 500 }, { 0, 100, 1000, 300 } },
                    HolderCase { { 1000, 900 }, { 800, 500 }, { 1000, 900 }, { 0, 0, 1000, 900 } } })
    {
        const auto h = layoutDockHolder (c.editor, c.visible);
        EXPECT_EQ (h.holderSize, c.holder);
        EXPECT_EQ (h.editorBounds, c.bounds);
    }
}

TEST (MainLayoutPadPage, IsCentredUntilTheUserMovesItThenKeepsItsCentreInsideTheArea)
{
    auto in = sized (1280, 720);
    // Without this flag the input has no pad page to place. The current bounds and the record are
    // left at their defaults, which stands for a page that has not been shown before.
    in.padPanelExists = true;

    // First shown: centred in the area under the header (the rail's content at x 84, header 56).
    auto l = computeMainLayout (in);
    // The content area without its margins: 16 px at each side, 12 above and 16 below, which gives
    // (100, 68, 1164, 560). The page of 640x470 is then centred at (362, 113).
    const Rect area (84 + 16, 56 + 12, 1196 - 32, 644 - 56 - 28);
    const Rect centred (area.getX() + (area.getWidth() - 640) / 2, area.getY() + (area.getHeight() - 470) / 2, 640, 470);
    EXPECT_EQ (boundsOf (l, Control::padPanel), centred);
    EXPECT_EQ (l.padPanelPlacedBounds, centred);

    // Not moved: a resize centres it again.
    in.width = 1600;
    // Current bounds equal to the recorded ones mean that the user has not touched the page since
    // the layout placed it. Both fields have to be set, as the comparison between them is what
    // decides.
    in.padPanelBounds = centred;
    in.padPanelPlacedBounds = centred;
    l = computeMainLayout (in);
    // Centres are compared, since the area is now 1484 wide and its middle has moved from 682 to
    // 842.
    EXPECT_EQ (boundsOf (l, Control::padPanel).getCentre(), Rect (100, 68, 1484, 560).getCentre());

    // Moved by the user: the resize keeps its centre and leaves the record alone.
    const Rect moved (150, 90, 640, 470);
    // Now the bounds differ from the record, which marks the page as moved. The wider area still
    // holds it completely, so it must stay exactly where it is.
    in.padPanelBounds = moved;
    in.padPanelPlacedBounds = centred;
    l = computeMainLayout (in);
    EXPECT_EQ (boundsOf (l, Control::padPanel), moved);
    // Were the new position written into the record, the next pass would find the two equal, take
    // the page as not moved and centre it, undoing the user's choice.
    EXPECT_EQ (l.padPanelPlacedBounds, centred);

    // Shrinking the window keeps the moved page inside the area under the header.
    struct Case { Rect area, current, placed, expected; };
    // The record {1, 1, 10, 10} differs from every current position, so each case counts as moved
    // by the user. The first area is smaller than the page, which shrinks to fill it. In the
    // second the page would pass the right and lower edges and is pushed back to 1100 - 640 = 460
    // and 868 - 470 = 398. In the third it is pushed in from the upper left corner.
    const Case cases[] = {
        { { 100, 68, 500, 400 }, { 700, 300, 640, 470 }, { 1, 1, 10, 10 }, { 100, 68, 500, 400 } },
        { { 100, 68, 1000, 800 }, { 700, 500, 640, 470 }, { 1, 1, 10, 10 }, { 460, 398, 640, 470 } },
        { { 100, 68, 1000, 800 }, { 0, 0, 640, 470 }, { 1, 1, 10, 10 }, { 100, 68, 640, 470 } },
    };

    for (const auto& c : cases)
    {
        const auto placed = placePadPanel (c.area, c.current, c.placed);
        EXPECT_EQ (placed.bounds, c.expected) << c.current.toString();
        EXPECT_TRUE (c.area.contains (placed.bounds));
        EXPECT_EQ (placed.placedBounds, c.placed);
    }
}

//==============================================================================
TEST (MainLayoutSessionPage, OpensOverTheWorkspaceLikeTheScenesPageAndKeepsOutOfTheWayClosed)
{
    // The main component's logical sizes of the 1920 x 1080, 1280 x 720 and 960 x 600 windows, and the other forms.
    const std::pair<int, int> sizes[] = { { 1280, 700 }, { 1280, 690 }, { 960, 570 }, { 950, 700 }, { 899, 800 }, { 800, 560 } };

    for (auto [w, h] : sizes)
    {
        for (bool console : { true, false })
        {
            auto in = sized (w, h);
            in.editorDocked = in.dockedEditorIsLayerEngine = console;
            const auto what = describe (in);

            const auto closed = settled (in);
            EXPECT_EQ (closed[Control::performanceSessionPanel].visible, std::optional<bool> (false)) << what;
            // Closed, the page gets no bounds at all, so it cannot take clicks or space from what
            // lies underneath.
            EXPECT_EQ (boundsOf (closed, Control::performanceSessionPanel), Rect()) << what << ": the mixer is left alone";
            EXPECT_TRUE (onScreen (closed, Control::performanceButton)) << what << ": the page's entry is always there";
            EXPECT_EQ (closed[Control::performanceButton].text, std::optional<juce::String> (utf8 ("Sessão"))) << what;
            EXPECT_EQ (closed[Control::performanceButton].toggled, std::optional<bool> (false)) << what;
            // Mesa marks the mixer in the desktop shell; the compact header's Live marks its row of scene buttons.
            EXPECT_EQ (closed[Control::liveButton].toggled, std::optional<bool> (console && closed.desktopShell)) << what;

            in.performancePanelOpen = true;
            const auto open = settled (in);
            // A fresh input and not a copy of the one above, so that the scenes page is the only
            // page open and its bounds can serve as the measure for the session page.
            auto scenesIn = sized (w, h);
            scenesIn.editorDocked = scenesIn.dockedEditorIsLayerEngine = console;
            scenesIn.scenesPageOpen = true;
            const auto scenes = settled (scenesIn);

            EXPECT_EQ (open[Control::performanceSessionPanel].visible, std::optional<bool> (true)) << what;
            EXPECT_EQ (boundsOf (open, Control::performanceSessionPanel), boundsOf (scenes, Control::scenesPage)) << what;
            EXPECT_EQ (boundsOf (open, Control::performanceSessionPanel).getY(), open.displayRow.getY()) << what;
            EXPECT_EQ (open[Control::performanceButton].toggled, std::optional<bool> (true)) << what;
            EXPECT_EQ (open[Control::liveButton].toggled, std::optional<bool> (false)) << what << ": the page takes Mesa's mark";
            // The page lies over the workspace, so it must also ask to come to the front; without
            // that request it could be open with the right bounds and still be covered. Its place
            // in the list is not fixed here.
            EXPECT_NE (std::find_if (open.front.begin(), open.front.end(),
                                     [] (const FrontRequest& r) { return r.control == Control::performanceSessionPanel; }),
                       open.front.end()) << what;

            // The display row's own controls that stand over the page would hide part of it.
            for (auto c : { Control::notesButton, Control::sceneStrip })
                EXPECT_FALSE (onScreen (open, c)) << what << " " << nameOf (c);

            // The safety dock keeps its slot out of the page.
            EXPECT_FALSE (safetyDockPartsAt (open.safetyDockSlot).panic.intersects (boundsOf (open, Control::performanceSessionPanel)))
                << what;
        }
    }

    // Mapping mode keeps the entry, and the page opens under the learn strip.
    for (auto [w, h] : { std::pair { 1280, 720 }, { 960, 570 }, { 950, 700 } })
    {
        auto in = sized (w, h);
        in.editorDocked = in.dockedEditorIsLayerEngine = true;
        in.midiLearnActive = true;
        EXPECT_TRUE (onScreen (computeMainLayout (in), Control::performanceButton)) << describe (in);
        in.performancePanelOpen = true;
        const auto l = computeMainLayout (in);
        // In mapping the display row belongs to the learn panel, so the page starts at the row's
        // bottom and not at its top as it does otherwise. It still ends at the content's bottom,
        // so it is the page's height that gives way.
        EXPECT_EQ (boundsOf (l, Control::performanceSessionPanel).getY(), l.displayRow.getBottom()) << describe (in);
        EXPECT_FALSE (boundsOf (l, Control::performanceSessionPanel).intersects (boundsOf (l, Control::midiLearnPanel))) << describe (in);
        EXPECT_EQ (boundsOf (l, Control::performanceSessionPanel).getBottom(), l.contentArea.getBottom()) << describe (in);
    }
}

TEST (MainLayoutOmbrast, TheSaturationSwitchStandsBesideTheMasterInEveryForm)
{
    const std::pair<int, int> sizes[] = { { 1280, 700 }, { 1280, 690 }, { 960, 570 }, { 950, 700 }, { 899, 800 },
                                          { 800, 560 }, { 760, 450 }, { 2560, 1440 } };

    for (auto [w, h] : sizes)
    {
        for (int mode = 0; mode < 4; ++mode)
        {
            auto in = sized (w, h);
            // In every mode but 1 the console is docked. Mode 1 leaves the editor undocked so that
            // the rack, and with it the master card, is on screen; 2 adds the live panel and 3 the
            // session page.
            in.editorDocked = in.dockedEditorIsLayerEngine = mode != 1;
            in.onlyInstrument = mode == 1;
            in.liveScenePanelVisible = mode == 2;
            in.performancePanelOpen = mode == 3;
            const auto l = settled (in);
            const auto what = describe (in) + (mode == 2 ? " live panel" : mode == 3 ? " session page" : "");
            const auto sw = boundsOf (l, Control::ombrastButton);
            // Ends the test at once, because the position checks that follow mean nothing for a
            // switch that has no place.
            ASSERT_TRUE (onScreen (l, Control::ombrastButton)) << what;
            EXPECT_GE (sw.getHeight(), 20) << what << " " << sw.toString();
            EXPECT_GE (sw.getWidth(), 60) << what << " " << sw.toString();

            if (mode == 1)
            {
                // The rack's master card: under its meter and fader, inside the card.
                EXPECT_TRUE (l.masterArea.contains (sw)) << what << " " << sw.toString() << " " << l.masterArea.toString();
                // Strictly below both the slider and the meter, so the switch does not even touch
                // them.
                EXPECT_GT (sw.getY(), boundsOf (l, Control::masterSlider).getBottom()) << what;
                EXPECT_GT (sw.getY(), boundsOf (l, Control::masterMeter).getBottom()) << what;
            }
            else
            {
                // Over the console's master section: the right end of the display row.
                EXPECT_TRUE (l.displayRow.contains (sw)) << what << " " << sw.toString() << " " << l.displayRow.toString();
                EXPECT_GT (sw.getX(), l.displayRow.getRight() - 140) << what;
                // Places are compared whatever the panel's visibility, so its bounds have to leave
                // the right end of the row free. The scene panel is not among the reachable
                // controls checked for overlap, which makes this the check that keeps the two
                // apart.
                EXPECT_FALSE (sw.intersects (boundsOf (l, Control::liveScenePanel))) << what << ": the scene panel gives way";
            }
        }
    }

    // Mapping mode hides it with the header's other tools.
    auto in = sized (1280, 720);
    in.editorDocked = in.dockedEditorIsLayerEngine = true;
    in.midiMapToggled = true;
    EXPECT_FALSE (onScreen (computeMainLayout (in), Control::ombrastButton));
}

//==============================================================================
TEST (MainLayoutPromises, EveryControlInsideNothingOverlappingAndRoomForPanic)
{
    // Many of the sizes stand directly on either side of a change of form: 760 and 761, 899 and
    // 900, 983 and 984, 999 and 1000, 1159 and 1160 wide. The rest are very small, very large or
    // extreme in one direction. With eight modes each, the 33 sizes give 264 layouts; a new
    // threshold should bring its own pair here.
    const std::pair<int, int> sizes[] = {
        { 640, 400 }, { 700, 480 }, { 760, 480 }, { 760, 560 }, { 761, 560 }, { 800, 560 }, { 899, 579 }, { 899, 599 },
        { 899, 600 }, { 899, 800 }, { 900, 580 }, { 900, 600 }, { 950, 700 }, { 983, 800 }, { 984, 580 }, { 984, 700 },
        { 960, 570 }, { 999, 560 }, { 1000, 560 }, { 1099, 700 }, { 1100, 700 }, { 1159, 560 }, { 1160, 560 }, { 1280, 672 },
        { 1280, 720 }, { 1300, 560 }, { 1440, 900 }, { 1920, 1080 }, { 2560, 1440 }, { 3840, 2160 }, { 7680, 4320 },
        { 1280, 4000 }, { 6000, 672 },
    };

    for (auto [w, h] : sizes)
    {
        // Mode 0 is the plain window, 1 the single instrument and 2 learning. From 3 on an editor
        // is docked: the console alone, a plug-in's editor with the notes dock (4), then the
        // console with mapping (5), the session page (6) and the live panel (7). Mode 4 is the
        // only one with a plug-in's editor.
        for (int mode = 0; mode < 8; ++mode)
        {
            auto in = sized (w, h);
            in.onlyInstrument = mode == 1;
            in.midiLearnActive = mode == 2;
            in.editorDocked = mode >= 3;
            in.dockedEditorIsLayerEngine = mode == 3 || mode == 5 || mode >= 6;
            in.bottomDockShowsNotes = mode == 4;
            in.midiMapToggled = mode == 5;
            in.performancePanelOpen = mode == 6;
            in.liveScenePanelVisible = mode == 7;
            expectSound (in);
        }
    }
}

TEST (MainLayoutPromises, TinyWindowsKeepEverySizeNonNegativeAndPanicInside)
{
    // Far under the sizes of the soundness check. Here controls may overlap or have no room, and
    // what must still hold is that no subtraction of margins yields a negative size.
    for (auto [w, h] : { std::pair { 0, 0 }, { 1, 1 }, { 40, 30 }, { 120, 90 }, { 320, 240 }, { 480, 320 } })
    {
        for (bool mapping : { false, true })
        {
            auto in = sized (w, h);
            in.midiLearnActive = mapping;
            const auto l = settled (in);

            for (int i = 0; i < numControls; ++i)
                if (auto b = l.controls[(size_t) i].bounds)
                    EXPECT_TRUE (b->getWidth() >= 0 && b->getHeight() >= 0) << w << "x" << h << " " << nameOf ((Control) i);

            for (auto r : l.slotAreas)
                EXPECT_TRUE (r.getWidth() >= 0 && r.getHeight() >= 0);

            // Wherever the dock ends, PANIC stays inside a window that can hold it.
            SafetyDockContext ctx;
            ctx.width = w;
            ctx.height = h;
            ctx.slot = l.safetyDockSlot;
            ctx.contentArea = l.contentArea;
            ctx.headerHeight = l.headerHeight;
            // The probe gets no rectangles, so no control stands in the dock's way and just the
            // window's limits decide where it ends.
            const auto dock = placeSafetyDock (ctx, rectanglesProbe ({}));

            // Of the six sizes 320x240 and 480x320 meet this condition. The smaller ones are laid
            // out and placed as well, but are not asked to hold PANIC. The dock's final bounds are
            // tested here, not the slot, because the dock may have had to leave it.
            if (w >= 200 && h >= 100)
                EXPECT_TRUE (Rect (0, 0, w, h).contains (safetyDockPartsAt (dock.bounds).panic))
                    << w << "x" << h << " " << dock.bounds.toString();
        }
    }
}

TEST (MainLayoutPromises, ASecondPassGivesTheSameResult)
{
    for (auto [w, h] : { std::pair { 800, 560 }, { 899, 800 }, { 950, 700 }, { 1280, 720 } })
    {
        auto in = sized (w, h);
        in.padPanelExists = true;
        auto first = computeMainLayout (in);
        in.railLaidOut = first.railLaidOut;
        in.padPanelPlacedBounds = first.padPanelPlacedBounds;
        // The page's bounds go back in as they were placed, equal to the record, so the second
        // pass sees a page that was not moved and must centre it at the same spot.
        in.padPanelBounds = *first[Control::padPanel].bounds;
        const auto second = computeMainLayout (in);
        // The same input again: a difference between the second and third result would mean that
        // the function keeps hidden state between calls.
        const auto third = computeMainLayout (in);

        // At 1280x720 the rail was there before and still is, and at the other sizes there was
        // none, so no pass here has a rail to clear.
        EXPECT_FALSE (second.clearRail);

        for (int i = 0; i < numControls; ++i)
        {
            const auto& a = first.controls[(size_t) i];
            const auto& b = second.controls[(size_t) i];
            const auto& c = third.controls[(size_t) i];
            // First against second shows that feeding the state back changes nothing, so the
            // layout does not creep from one resize to the next.
            EXPECT_EQ (a.bounds, b.bounds) << w << "x" << h << " " << nameOf ((Control) i);
            EXPECT_EQ (a.visible, b.visible) << nameOf ((Control) i);
            EXPECT_EQ (a.text, b.text) << nameOf ((Control) i);
            EXPECT_EQ (b.bounds, c.bounds) << nameOf ((Control) i);
        }

        EXPECT_EQ (first.padPanelPlacedBounds, second.padPanelPlacedBounds);
        EXPECT_EQ (first.safetyDockSlot, second.safetyDockSlot);
    }
}
