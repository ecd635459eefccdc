/*
 * Turns a LayoutInput into a MainLayout, a plain description of bounds, visibility, texts, colours
 * and front order for the main window's controls, without touching a component.
 * computeMainLayout() runs the steps in a fixed order on one shared MainLayout, and each step
 * reads what earlier ones wrote: the window's form, the vertical stack, the header, the display
 * row, the rack, the docked editor and last the pages. Space is handed on by cutting it away:
 * contentArea loses the rail and the foot band, and lowerArea loses the rack before the editor
 * takes the rest. Some later steps overwrite earlier values on purpose, so moving a call changes
 * the result. The functions after the anonymous namespace work from their arguments alone.
 */
#include "app/MainLayout.h"
#include "app/Utf8.h"

#include <algorithm>
#include <cmath>

namespace belvarion::mainlayout
{

namespace
{
    /** A rectangle whose width and height never go below zero. */
    Rect box (int x, int y, int w, int h) { return { x, y, std::max (0, w), std::max (0, h) }; }

    /** Halves round away from zero. */
    int nearest (double v) { return (int) std::lround (v); }

    using belvarion::utf8;

    constexpr juce::uint32 transparentBlack = 0x00000000;

    //==============================================================================
    // Step 1: content area, rail and the band at the foot.
    void chooseForm (const LayoutInput& in, MainLayout& l)
    {
        // A negative window size counts as zero, so a window that has no size yet yields empty
        // rectangles instead of inverted ones.
        const int w = std::max (0, in.width), h = std::max (0, in.height);
        const Rect local (0, 0, w, h);

        l.contentArea = local;
        // The rail's limit is the shell's limit plus the rail's own 84, so the content beside the
        // rail is never narrower than 900. At 984 wide the content gets exactly 900; at 950 the
        // shell shows without a rail. A rail therefore implies the shell, and later steps rely on
        // that.
        l.desktopShell = w >= 900 && h >= 580;
        l.desktopRail = w >= 984 && h >= 580;

        if (l.desktopRail)
        {
            l.railArea = { local.getX(), local.getY(), 84, h };
            l.contentArea.removeFromLeft (84);
            l.railLaidOut = true;
        }
        else
        {
            l.railArea = {};
            // The flag is raised only when the input reports a rail already laid out and the
            // present form has none.
            l.clearRail = in.railLaidOut;
            l.railLaidOut = false;
        }

        if (l.desktopShell)
        {
            // The band is measured from the content area before that area is cut, and after the
            // rail was removed, so it starts beside the rail. With a height of 700 it lies at 624
            // to 700 and the content ends at 624.
            l.bottomBand = { l.contentArea.getX(), l.contentArea.getBottom() - 76, l.contentArea.getWidth(), 76 };
            l.contentArea.removeFromBottom (76);
        }

        // In the shell exactly one of the two docks shows. Both get the same band as bounds, so
        // switching between them moves nothing else.
        l[Control::performanceDock].visible = l.desktopShell && in.bottomDockShowsNotes;
        l[Control::channelFxDock].visible = l.desktopShell && ! in.bottomDockShowsNotes;
        l[Control::performanceDock].bounds = l.bottomBand;
        l[Control::channelFxDock].bounds = l.bottomBand;
        l.noteMonitorChips = ! l.desktopRail;
        l[Control::channelFxSheet].bounds = local;
        l[Control::moreSheet].bounds = local;
    }

    // Step 2: the button states of the mode, before anything is placed.
    void modeButtonStates (const LayoutInput& in, MainLayout& l)
    {
        auto& scenes = l[Control::scenesButton];
        auto& live = l[Control::liveButton];

        if (! l.desktopShell)
        {
            scenes.visible = in.layerEngineDocked();
            // In the compact form the open page is marked by the button's colour alone, so the
            // toggle stays off.
            scenes.toggled = false;
            // Lit only while its page shows: the header marks the page that is open, as the rail does.
            scenes.buttonColour = in.scenesPageOpen ? 0xffc4112e : transparentBlack;
            live.buttonColour = transparentBlack;
        }
        else
        {
            scenes.visible = true;
            scenes.toggled = in.scenesPageOpen;
            scenes.buttonColour = in.scenesPageOpen ? 0xff5a1420 : 0xff1c1c24;
            live.buttonColour = 0xff1c1c24;
            live.buttonOnColour = 0xffd92b40;
            l[Control::performanceButton].buttonColour = in.performancePanelOpen ? 0xff5a1420 : 0xff1c1c24;
        }

        // Any one of the three pages is enough to take Live's mark away. In the shell an active
        // MIDI map takes it too, except during quick mapping.
        const bool pageOverWorkspace = in.padEditorOpen || in.scenesPageOpen || in.performancePanelOpen;

        // Mesa is on while the mixer is what the workspace shows; a page over it takes the mark. Outside the desktop
        // shell Live opens and closes the row of scene buttons over the mixer instead: it is lit exactly while that
        // row shows, so that every press toggles what the player sees.
        if (l.desktopShell)
            live.toggled = in.layerEngineDocked() && ! pageOverWorkspace && (! in.midiMapToggled || in.quickMappingActive);
        else
            live.toggled = in.liveScenePanelVisible && ! pageOverWorkspace;
        l[Control::performanceButton].toggled = in.performancePanelOpen;
        l.statusLabelDesktopFont = l.desktopShell;
    }

    // Step 3: header and display-row sizes and the vertical stack.
    void stackRows (const LayoutInput& in, MainLayout& l)
    {
        const auto c = l.contentArea;
        const int cx = c.getX(), cy = c.getY(), cw = c.getWidth(), ch = c.getHeight();

        // Shortness is judged by the whole window's height, narrowness by the content's width.
        // From 580 to 599 high a window can be both desktop shell and short, so neither flag can
        // stand in for the other.
        l.shortWindow = in.height < 600;
        l.narrowShortWindow = cw < 761 && in.height < 600;
        l.headerWraps = l.desktopShell || cw < 1160;

        // The learn strip wins over the live scene panel when both are active, because mapping
        // shows its panel in this row.
        const int desktopRow = in.midiLearnActive ? 66 : (in.liveScenePanelVisible ? 90 : 30);

        if (l.desktopRail)
        {
            l.headerHeight = 56;
            l.displayRowHeight = desktopRow;
            l.brandWidth = 0;
        }
        else if (l.desktopShell)
        {
            l.headerHeight = 100;
            l.displayRowHeight = desktopRow;
            l.brandWidth = 0;
        }
        else if (! l.shortWindow)
        {
            l.headerHeight = 96;
            l.displayRowHeight = 96;
            l.brandWidth = 264;
        }
        else
        {
            // The 1160 here is the same limit that sets headerWraps: 82 holds two button rows and
            // 46 holds one. Change both together, or compactHeader() will split a header that has
            // the height of a single row.
            l.headerHeight = cw < 1160 ? 82 : 46;
            l.displayRowHeight = 60;
            l.brandWidth = cw < 761 ? 70 : 300;
        }

        // This replaces the row height chosen above, so it has to come after the form's branch.
        // Neither the live scene panel nor mapping may be active, since each needs the taller row
        // for itself.
        l.sceneStripRow = in.layerEngineDocked() && ! in.liveScenePanelVisible && ! in.mapping();

        if (l.sceneStripRow)
            l.displayRowHeight = l.desktopShell ? 52 : 28;

        // Height is given to the header first, then to the display row, and the lower area takes
        // the remainder, so the three always add up to the content height. With 120 available, a
        // header of 82 and a row of 60, the header gets 82, the row 38 and the lower area 0.
        const int hh = std::min (ch, l.headerHeight);
        const int rh = std::min (ch - hh, l.displayRowHeight);
        l.header = box (cx, cy, cw, hh);
        l.displayRow = box (cx, cy + hh, cw, rh);
        l.lowerArea = box (cx, cy + hh + rh, cw, ch - hh - rh);

        if (l.desktopShell)
        {
            l.headerInner = box (cx + 18, cy, cw - 36, hh);
            l.workspaceChipArea = box (cx + 18, l.displayRow.getY() + 4, std::min (std::max (0, cw - 36), 110),
                                       l.displayRow.getHeight() - 8);
        }
        else
        {
            // A short window trims the inset from 11 to 4 above and below and from 12 to 8 at the
            // sides. Both two-row headers end up with the same inner height: 96 - 22 and 82 - 8
            // are both 74.
            const int inset = l.shortWindow ? 4 : 11;
            l.headerInner = box (cx + 12 - (l.shortWindow ? 4 : 0), cy + inset, cw - 24 + (l.shortWindow ? 8 : 0),
                                 hh - 2 * inset);
        }
    }

    // Step 4: the texts and visibility every pass sets.
    void navigationTexts (const LayoutInput& in, MainLayout& l)
    {
        const bool mapping = in.mapping();

        // Bounds start out empty because the header and the rail place only the buttons of the
        // current form and mode. Without this, a button left out of the row, such as Save while
        // mapping, could stay where an earlier pass had put it.
        for (auto c : railButtons)
            l[c].bounds = Rect();

        l[Control::saveButton].bounds = Rect();
        l[Control::mappingPageButton].bounds = Rect();

        l[Control::audioMidiButton].text = utf8 ("Áudio");
        l[Control::audioMidiButton].tooltip = utf8 ("Abrir configurações de áudio e MIDI");
        l[Control::librariesButton].text = juce::String ("Bibliotecas");
        l[Control::scenesButton].text = juce::String ("Cenas");
        l[Control::liveButton].text = juce::String ("Live");

        if (l.desktopShell)
            l[Control::midiMapButton].text = juce::String (mapping ? "Concluir MIDI" : "Mapear MIDI");
        else
            l[Control::midiMapButton].text = juce::String (mapping ? "Concluir"
                                                                   : (l.narrowShortWindow ? "Mapear" : "Mapear MIDI"));

        l[Control::padButton].text = juce::String ("Pad");
        l[Control::pluginsButton].text = juce::String ("Plugins");
        l[Control::performanceButton].text = utf8 ("Sessão");

        // While the clearing waits for confirmation the text is left alone, so a layout pass in
        // between does not wipe out the button's wording.
        if (! in.clearMapConfirmPending)
            l[Control::clearMapButton].text = juce::String (l.narrowShortWindow ? "Limpar" : "Limpar mapas");

        if (! l.desktopRail)
        {
            l[Control::stageButton].text = juce::String ("Stage");
            l[Control::stageButton].visible = ! mapping;
        }

        for (auto c : { Control::audioMidiButton, Control::librariesButton, Control::saveButton, Control::liveButton,
                        Control::pluginsButton })
            l[c].visible = ! mapping;

        // The session page stays reachable while mapping: its scene buttons and "TAP" are learned there.
        l[Control::performanceButton].visible = true;

        // A short header in one row has no status card, so its label is hidden there as well as
        // while mapping.
        l[Control::statusLabel].visible = (! l.shortWindow || l.headerWraps) && ! mapping;

        l[Control::deviceInfoBar].visible = true;
        l.deviceBar.compactLayout = l.shortWindow && ! l.headerWraps;
        l.deviceBar.desktopLayout = l.desktopShell;

        if (l.desktopShell)
            l.deviceBar.railLayout = l.desktopRail;

        // No form of this layout shows the macro sliders, so each pass hides and empties all four.
        for (int i = 0; i < 4; ++i)
        {
            l[macroSlider (i)].visible = false;
            l[macroSlider (i)].bounds = Rect();
        }
    }

    // Buttons missing from the item list keep the empty bounds from navigationTexts(). Mind the
    // argument order: headerNavItems() takes mapping before withScenes, this function the other
    // way round, and swapping two bools compiles without a warning.
    void placeNav (MainLayout& l, Rect row, bool withScenes, bool mapping)
    {
        for (auto& [control, r] : layoutHeaderNav (row, l.desktopShell, headerNavItems (l.desktopShell, mapping, withScenes)))
            l[control].bounds = r;
    }

    // Step 5: the desktop header, with or without the rail.
    void desktopHeader (const LayoutInput& in, MainLayout& l)
    {
        const auto c = l.contentArea;
        const int cx = c.getX(), cy = c.getY(), cw = c.getWidth();
        const int S = std::max (0, cw - 36);
        const int R = cx + 18 + S;
        int rest = S;

        // Each call grants at most what is left of the row, so the left and right parts draw on
        // one budget and cannot overlap. The order of the calls is the order of priority: in a
        // tight row the device bar, served last, shrinks first.
        auto take = [&rest] (int wanted) { const int t = std::min (rest, wanted); rest -= t; return t; };

        if (l.desktopRail)
        {
            const bool narrow = cw < 1100;
            const int b = take (narrow ? 164 : 184);
            l.brandArea = { cx + 18, cy + 4, b, 48 };
            const int g1 = take (narrow ? 12 : 18);
            const int x0 = cx + 18 + b + g1;

            const int s = take (narrow ? 86 : 92);
            l[Control::saveButton].bounds = box (R - s, cy + 9, s, 38);
            const int g2 = take (narrow ? 8 : 12);
            const int t = take (narrow ? 124 : 136);
            l.statusArea = box (R - s - g2 - t, cy + 15, t, 26);
            // The result is dropped on purpose: the call only reserves the gap between device bar
            // and status area. With a content width of 900, S is 864 and the takes add up to 410,
            // leaving the bar 454. It ends at cx + 648 and the status area starts at cx + 664.
            take (16);
            l[Control::deviceInfoBar].bounds = box (x0, cy + 4, std::min (rest, 560), 48);
            l[Control::statusLabel].bounds = Rect();

            // The rail is computed here because the safety dock's slot comes out of it. The
            // buttons it places get their bounds later, in computeMainLayout().
            l.rail = layoutDesktopRail (l.railArea, in.mapping());
            l.safetyDockSlot = l.rail.safetyDockSlot;
        }
        else
        {
            const int b = take (164);
            l.brandArea = { cx + 18, cy + 4, b, 48 };
            const int g1 = take (12);
            const int x0 = cx + 18 + b + g1;

            // Without a rail the dock stands at the header's right end, 88 wide, and the take of
            // 98 adds a gap of 10. At a content width of 940, S is 904 and all the takes add up to
            // 586, so the device bar is 318 wide.
            l.safetyDockSlot = { R - 88, cy + 6, 88, 44 };
            take (98);
            const int s = take (86);
            const auto save = box (R - 98 - s, cy + 9, s, 38);
            l[Control::saveButton].bounds = save;
            const int g2 = take (10);
            const int t = take (208);
            l.statusArea = box (save.getX() - g2 - t, cy + 4, t, 48);
            l[Control::statusLabel].bounds = box (l.statusArea.getX() + 38, cy + 27, t - 38, 18);
            const int g3 = take (8);
            l[Control::deviceInfoBar].bounds = box (x0, cy + 4, l.statusArea.getX() - g3 - x0, 48);

            placeNav (l, box (cx + 18, cy + 58, S, 38), true, in.mapping());
        }

        // Save is emptied only now, because the status area and the device bar were measured from
        // its place. Their positions stay the same whether mapping is on or off.
        if (in.mapping())
            l[Control::saveButton].bounds = Rect();
    }

    // Step 6: the compact header, in one or two rows.
    constexpr int minDeviceBarBesideDock = 240;

    void compactHeader (const LayoutInput& in, MainLayout& l)
    {
        const auto c = l.contentArea;
        const int cx = c.getX(), cy = c.getY(), cw = c.getWidth();
        const auto inner = l.headerInner;
        const int xIn = inner.getX(), yIn = inner.getY(), iw = inner.getWidth(), ih = inner.getHeight();

        const int bw = std::min (iw, l.brandWidth);
        l.brandArea = { cx + 6, cy + 2, std::max (1, l.brandWidth - 4), std::max (1, l.headerHeight - 4) };

        const int x1 = xIn + bw;
        // J is the width to the right of the brand, less up to 8 kept free at the right end, and
        // xR is its right edge. In a tall window 800 wide the inner width is 776 and the brand
        // takes 264, so J is 504, running from cx + 276 to cx + 780.
        const int J = (iw - bw) - std::min (iw - bw, 8);
        const int xR = x1 + J;
        const bool mapping = in.mapping();
        // The dock's slot takes PANIC and "Soltar notas" side by side (190) from 1000 wide, and in a narrower
        // two-row header too while the device bar keeps room for its two chips beside the status card (mapping
        // shows no status card); else it holds PANIC alone (88). Mapping's buttons take the navigation row of a
        // header that wraps, so that "Cenas", "Sessão", "Lista de mapas" and the two mapping buttons stand apart.
        const bool twoRows = l.headerWraps;
        const int statusRoom = mapping ? 0 : 176 + 10;
        // With J at 504 and the status card shown, 504 - 190 - 8 - 186 leaves 120, below 240, so
        // the slot gets 88. While mapping no room is kept for the card, 306 is left and the slot
        // gets 190.
        const int k = cw >= 1000 || (twoRows && J - 190 - 8 - statusRoom >= minDeviceBarBesideDock) ? 190 : 88;
        const bool withScenes = in.layerEngineDocked();

        if (twoRows)
        {
            // The inner height of 74 splits into 34 for the upper row, a gap of 6 and 34 for the
            // navigation row, which goes below.
            const int M = std::min (ih, (ih - 6) / 2);
            const int gap = std::min (ih - M, 6);
            placeNav (l, box (x1, yIn + M + gap, J, ih - M - gap), withScenes, mapping);

            int rest = J;
            const int L = std::min (J / 2, k);
            const int Lp = std::min (J, L);

            // In a tall window the slot keeps 44 of height although the row has only 34, so it is
            // centred on the row and reaches 5 beyond it on both sides. The gap of 6 still leaves
            // 1 above the navigation row.
            if (! l.shortWindow && M < 44)
                l.safetyDockSlot = { xR - Lp + (Lp - L) / 2, yIn + (M - 44) / 2, L, 44 };
            else
                l.safetyDockSlot = box (xR - Lp, yIn, Lp, M);

            rest -= Lp;
            rest -= std::min (rest, 8);

            if (mapping)
            {
                l.statusArea = Rect();
                l[Control::statusLabel].bounds = Rect();
            }
            else
            {
                // The card is set against the dock, and the device bar gets what remains to its
                // left. With J at 504 and a slot of 88, 408 is left; the card takes 176 and the
                // gap 10, so the bar is 222 wide.
                const int w = std::min (rest, 176);
                l.statusArea = box (x1 + rest - w, yIn, w, M);
                l[Control::statusLabel].bounds = box (l.statusArea.getX() + 4, yIn + 10, w - 8, M - 10);
                rest -= w;
                rest -= std::min (rest, 10);
            }

            l[Control::deviceInfoBar].bounds = box (x1, yIn, std::min (rest, 420), M);
        }
        else
        {
            const int Lp = std::min (J, std::min (J / 2, k));
            l.safetyDockSlot = box (xR - Lp, yIn, Lp, ih);
            const int r = (J - Lp) - std::min (J - Lp, 8);

            // Mapping's row holds "Sessão", "Lista de mapas" and the two mapping buttons (and "Cenas" over the
            // console) side by side.
            const int n = mapping ? juce::jlimit (330, 640, nearest (r * 0.60))
                                  : juce::jlimit (420, 760, nearest (r * 0.70));
            // The lower limits of 330 and 420 can exceed the room there is, hence the second cap
            // at r. In a short window 1200 wide, J is 876 and r is 678. The navigation then gets
            // 475, or 407 while mapping, and the device bar 191 or 259.
            const int navWidth = std::min (r, n);
            placeNav (l, box (x1 + r - navWidth, yIn, navWidth, ih), withScenes, mapping);

            int rest = r - navWidth;
            rest -= std::min (rest, 12);

            l[Control::statusLabel].bounds = Rect();
            l.statusArea = Rect();
            l[Control::deviceInfoBar].bounds = box (x1, yIn, rest, ih);
        }
    }

    //==============================================================================
    // Step 8: the display row.
    void displayRowContents (const LayoutInput& in, MainLayout& l)
    {
        const auto c = l.contentArea;
        const int cx = c.getX(), cw = c.getWidth();
        const auto row = l.displayRow;
        const int rw = row.getWidth(), rh = row.getHeight();
        const bool tall = ! l.shortWindow;
        const bool mapping = in.mapping();

        if (tall)
        {
            // The two formulas meet at 908, where 908 - 48 is 860, so the display stops growing
            // without a jump. The centred panel below does the same at 1008 with 960.
            const int p = cw < 908 ? cw - 48 : 860;
            l[Control::programDisplay].bounds = box (cx + (cw - p) / 2, row.getY() + 8, p, rh - 16);
        }
        else
        {
            l[Control::programDisplay].bounds = box (cx + 8, row.getY() + 3, cw - 16, rh - 6);
        }

        const int wideP = rw < 1008 ? rw - 48 : 960;
        const auto centredPanel = box (row.getX() + (rw - wideP) / 2, row.getY() + 11, wideP, rh - 22);
        const auto shortPanel = box (row.getX() + 8, row.getY() + 3, rw - 16, rh - 6);

        if (l.desktopShell)
            l[Control::midiLearnPanel].bounds = box (row.getX() + 10, row.getY() + 5, rw - 20, rh - 10);
        else
            l[Control::midiLearnPanel].bounds = tall ? centredPanel : shortPanel;

        l[Control::liveScenePanel].bounds = tall ? centredPanel : shortPanel;

        l[Control::midiLearnPanel].visible = mapping;

        // The program display gives up the row in both cases: the learn panel fills it while
        // mapping, and the scene strip's row is too low to share.
        if (mapping || l.sceneStripRow)
            l[Control::programDisplay].visible = false;

        // Undo and redo.
        const int N = std::min (36, std::max (1, rh - 8));
        const int y = row.getY() + (rh - N) / 2;
        const int lead = l.desktopRail ? 70 : 118;
        // Undo is served first, then the gap, then redo, each from what is left and never below
        // zero. Both are placed even while hidden, because the scene strip starts 16 after redo's
        // right edge.
        const int span = rw - 36 - lead;
        const int undoWidth = std::max (0, std::min (span, l.desktopShell ? 112 : 78));
        const auto undo = box (row.getX() + 18 + lead + (std::max (0, span) - span) / 2, y, undoWidth, N);
        const int redoGap = std::max (0, std::min (span - undoWidth, 6));
        const int redoWidth = std::max (0, std::min (span - undoWidth - redoGap, l.desktopShell ? 106 : 74));
        const auto redo = box (undo.getRight() + redoGap, y, redoWidth, N);
        l[Control::undoButton].bounds = undo;
        l[Control::redoButton].bounds = redo;

        // The scene buttons take the whole display row while they show.
        const bool undoVisible = l.desktopShell && ! mapping && ! in.padEditorOpen && ! in.liveScenePanelVisible;
        l[Control::undoButton].visible = undoVisible;
        l[Control::redoButton].visible = undoVisible;

        // Notes.
        const int pw = juce::jlimit (232, 292, nearest (rw * 0.239));
        // The button keeps 14 clear of a reserved block of width pw at the row's right end. In a
        // row 1116 wide pw is 267, so the button runs from 731 to 835 and the block starts at 849.
        const auto notes = box (row.getX() + rw - pw - 118, row.getY() + rh / 2 - N / 2, 104, N);
        // Notes follow undo's conditions and also give way to the scenes page, the session page
        // and quick mapping.
        const bool notesVisible = undoVisible && ! in.scenesPageOpen && ! in.performancePanelOpen && ! in.quickMappingActive;
        l[Control::notesButton].bounds = notes;
        l[Control::notesButton].toggled = in.bottomDockShowsNotes;
        l[Control::notesButton].visible = notesVisible;

        // The scene strip between redo and notes.
        const int stripX = redo.getRight() + 16;
        // When Notes is hidden the strip may run on to where that button would have ended. In a
        // row 1116 wide beside the rail, redo ends at 312, the strip starts at 328 and stops at
        // 719 before a visible Notes button. That is 391, well above the 120 it needs to show.
        const int stripEnd = notesVisible ? notes.getX() - 12 : row.getX() + rw - pw - 14;
        const int d = stripEnd - stripX;
        const bool stripShown = l.desktopShell && l.sceneStripRow && ! mapping && ! in.padEditorOpen
                                && ! in.scenesPageOpen && ! in.performancePanelOpen && rh > 20 && ! in.quickMappingActive
                                && d > 120;
        l[Control::sceneStrip].bounds = stripShown ? box (stripX, row.getY() + 4, d, rh - 8) : Rect();
        l[Control::sceneStrip].visible = stripShown;
    }

    // Step 9: the slot rack and the master strip.
    void slotRack (const LayoutInput& in, MainLayout& l)
    {
        const auto c = l.contentArea;
        const int cx = c.getX(), cw = c.getWidth();
        const bool shortW = l.shortWindow;

        l.rackHeight = shortW ? 118 : (in.onlyInstrument ? 236 : 168);

        // With the console docked there is no rack. The early return leaves lowerArea uncut, so
        // the editor gets all of it, and leaves the saturation switch to ombrastOverConsole().
        if (in.layerEngineDocked())
        {
            for (int i = 0; i < 4; ++i)
                for (auto control : { slotLabel (i), slotChooser (i), slotButton (i) })
                    l[control].visible = false;

            for (auto control : { Control::masterLabel, Control::masterSlider, Control::masterMeter })
                l[control].visible = false;

            l.masterArea = Rect();
            l.slotAreas = {};
            return;
        }

        const int m0 = l.displayRow.getBottom();
        const int g = l.lowerArea.getHeight();
        // The rack never takes more than the lower area has, and everything inside it is measured
        // from this reduced height, not from rackHeight.
        const int r = std::min (g, l.rackHeight);
        const int ih = std::max (0, r - 20);

        // Master strip.
        const int M = std::max (0, cw - 24);
        const int N = std::min (M, shortW ? 168 : (in.onlyInstrument ? 190 : 150));
        // The strip is aligned to the right inside margins of 12. With a content width of 1116, M
        // is 1092 and N is 150, so it runs from cx + 954 to cx + 1104.
        l.masterArea = box (cx + M - N + 12, m0 + 10, N, ih);

        const int x = l.masterArea.getX() + (shortW ? 8 : 12);
        const int P = std::max (0, N - (shortW ? 16 : 24));
        const int top = m0 + (shortW ? 18 : 22);
        const int Q = std::max (0, ih - (shortW ? 16 : 24));
        int stripTop = top, stripHeight = Q;

        if (! shortW)
        {
            const int labelHeight = std::min (Q, 20);
            l[Control::masterLabel].bounds = box (x, top, P, labelHeight);
            const int gap = std::min (Q - labelHeight, 6);
            stripTop = top + labelHeight + gap;
            stripHeight = Q - labelHeight - gap;
        }
        else
        {
            l[Control::masterLabel].bounds = Rect();
        }

        // The master's saturation switch stands at the card's foot, under the meter and the fader.
        const int switchHeight = std::min (shortW ? 26 : 28, stripHeight / 3);
        l[Control::ombrastButton].bounds = box (x, stripTop + stripHeight - switchHeight, P, switchHeight);
        l[Control::ombrastButton].visible = ! in.mapping();
        // Meter and fader share what the label and the switch leave. For a rack of 168, Q is 124;
        // the label and its gap take 26, leaving 98, and the switch takes 28 and a gap of 6,
        // leaving 64. The switch is capped at a third of the height, so it cannot crowd the fader
        // out of a low strip.
        stripHeight -= switchHeight + std::min (stripHeight - switchHeight, 6);

        const int U = std::min ({ P / 2, shortW ? 46 : 64, P });
        const int meterGap = std::min (P - U, 8);
        l[Control::masterMeter].bounds = box (x, stripTop, U, stripHeight);
        l[Control::masterSlider].bounds = box (x + U + meterGap, stripTop, P - U - meterGap, stripHeight);

        for (auto control : { Control::masterLabel, Control::masterSlider, Control::masterMeter })
            l[control].visible = true;

        // Slot columns.
        const int W = (M - N) - std::min (M - N, 10);

        if (in.onlyInstrument)
        {
            // A lone instrument gets one column of at most 470, centred in the space beside the
            // master. The other three areas are emptied first, so no old column survives.
            const int colW = std::min (W, 470);
            l.slotAreas = {};
            l.slotAreas[0] = box (cx + 12 + (W - colW) / 2, m0 + 10, colW, ih);
        }
        else
        {
            // Each column gives up 6 on both sides, which puts 12 between neighbours. With a
            // content width of 1116, W is 932 and a quarter is 233, so a column is 221 wide. The
            // whole-number division can leave up to 3 unused at the right.
            for (int i = 0; i < 4; ++i)
                l.slotAreas[(size_t) i] = box (cx + 12 + i * (W / 4) + 6, m0 + 10, W / 4 - 12, ih);
        }

        for (int i = 0; i < 4; ++i)
        {
            const bool shown = i == 0 || ! in.onlyInstrument;

            for (auto control : { slotLabel (i), slotChooser (i), slotButton (i) })
                l[control].visible = shown;

            if (! shown)
            {
                for (auto control : { slotLabel (i), slotChooser (i), slotButton (i) })
                    l[control].bounds = Rect();

                continue;
            }

            const auto a = l.slotAreas[(size_t) i];
            const int ix = a.getX() + (shortW ? 8 : 14);
            const int iw = std::max (0, a.getWidth() - (shortW ? 16 : 28));
            const int ihh = std::max (0, a.getHeight() - (shortW ? 16 : 28));

            if (! shortW)
            {
                // The 92 is the height of the whole stack: label 18, gap 8, chooser 28, gap 10,
                // button 28. Change it along with the offsets 26 and 64, or the stack loses its
                // centring. In a rack of 168 ihh is 120, so the stack starts 14 below the inner
                // top.
                const int stackTop = a.getY() + 14 + (ihh - 92) / 2;
                l[slotLabel (i)].bounds = box (ix, stackTop, iw, 18);
                l[slotChooser (i)].bounds = box (ix, stackTop + 26, iw, 28);
                l[slotButton (i)].bounds = box (ix, stackTop + 64, iw, 28);
            }
            else
            {
                // The short form drops the label, and its 76 is made of two controls of 34 with a
                // gap of 8.
                const int stackTop = a.getY() + 8 + (ihh - 76) / 2;
                l[slotLabel (i)].bounds = Rect();
                l[slotChooser (i)].bounds = box (ix, stackTop, iw, 34);
                l[slotButton (i)].bounds = box (ix, stackTop + 42, iw, 34);
            }
        }

        // The cut comes after the rack has been measured, and it makes the docked editor start
        // below the rack.
        l.lowerArea.removeFromTop (r);
    }

    // The master's saturation switch when the console is docked (its master section then stands at the console's
    // right): at the right end of the display row, over that section and beside the MASTER marker. A live-scene
    // panel in the row gives way to it; mapping mode hides it with the other header tools.
    void ombrastOverConsole (const LayoutInput& in, MainLayout& l)
    {
        // Without the docked console the switch keeps the place slotRack() gave it in the master
        // strip, so this step must run after that one.
        if (! in.layerEngineDocked())
            return;

        auto& sw = l[Control::ombrastButton];
        const auto row = l.displayRow;

        if (in.mapping() || row.getWidth() < 200 || row.getHeight() < 14)
        {
            sw.visible = false;
            sw.bounds = Rect();
            return;
        }

        const int w = l.desktopShell ? 112 : std::min (96, row.getWidth() / 4);
        const int h = l.desktopShell ? std::min (36, std::max (1, row.getHeight() - 8)) : std::min (30, row.getHeight() - 4);
        const int x = row.getRight() - (l.desktopShell ? 18 : 12) - w;
        sw.bounds = box (x, row.getY() + (row.getHeight() - h) / 2, w, h);
        sw.visible = true;

        auto& live = l[Control::liveScenePanel];

        // The panel is trimmed to end 8 before the switch. In a tall window with the rail and a
        // row 1116 wide, the panel spans 78 to 1038 and the switch starts at 986, so the panel is
        // cut back to 978 and becomes 900 wide.
        if (live.bounds.has_value() && live.bounds->getRight() > x - 8)
            live.bounds = box (live.bounds->getX(), live.bounds->getY(), x - 8 - live.bounds->getX(), live.bounds->getHeight());
    }

    // Step 10: the docked editor in what is left.
    void dockedEditorArea (const LayoutInput& in, MainLayout& l)
    {
        if (! in.editorDocked)
            return;

        const int cx = l.contentArea.getX(), cw = l.contentArea.getWidth();
        auto area = l.lowerArea;
        const int g = area.getHeight();
        DockedEditorPlan plan;

        // An editor other than the layer engine gets a toolbar of up to 30 with its title, undock
        // and close. It is cut from the area first, so the viewport and the scroll bar rules see
        // only the height below it.
        if (! in.dockedEditorIsLayerEngine)
        {
            const auto toolbar = box (cx, area.getY(), cw, std::min (g, 30));
            l.editorToolbarArea = toolbar;
            // The buttons are cut from the right, close first and undock beside it, each drawn 4
            // inside its cell. The title gets the rest and vanishes first when the width runs out.
            const int cWidth = std::min (cw, 74);
            const int dWidth = std::min (cw - cWidth, 90);
            const int th = toolbar.getHeight();
            l[Control::closeEditorButton].bounds = box (toolbar.getRight() - cWidth + 4, toolbar.getY() + 3, cWidth - 8, th - 6);
            l[Control::undockButton].bounds = box (toolbar.getRight() - cWidth - dWidth + 4, toolbar.getY() + 3, dWidth - 8, th - 6);
            l[Control::editorTitle].bounds = box (cx + 14, toolbar.getY(), cw - cWidth - dWidth - 28, th);
            area.removeFromTop (th);
        }

        plan.viewport = box (cx, area.getY(), cw, area.getHeight());
        const auto bars = dockedEditorScrollBars (in.dockedEditorIsLayerEngine, l.desktopShell, l.shortWindow, area.getHeight());
        plan.verticalScrollBar = bars.vertical;
        plan.horizontalScrollBar = bars.horizontal;
        plan.resetViewPosition = bars.resetView;

        if (in.dockedEditorIsLayerEngine)
        {
            if (l.desktopShell)
            {
                // This 480 must match the one in dockedEditorScrollBars(). In a lower area the
                // console stays 480 high, overflows the viewport and needs the vertical bar that
                // function grants below the same limit.
                plan.layerEngineHeight = std::max (area.getHeight(), 480);
                plan.holderFirstSize = { cw, plan.layerEngineHeight };
            }
            else
            {
                // A tall compact window keeps the console at least 400 high, while a short one
                // squeezes it into whatever height there is.
                plan.layerEngineHeight = (! l.shortWindow && area.getHeight() <= 400) ? 400 : area.getHeight();
                plan.widthIsContentWidth = l.shortWindow;
            }
        }

        l[Control::editorViewport].bounds = plan.viewport;
        l.dockedEditor = plan;
    }

    // Step 11: pages and overlays. Step 12: the order at the front.
    void pagesAndOrder (const LayoutInput& in, MainLayout& l)
    {
        const int w = std::max (0, in.width), h = std::max (0, in.height);
        const Rect local (0, 0, w, h);
        const auto c = l.contentArea;
        const int cx = c.getX(), cy = c.getY(), cw = c.getWidth(), ch = c.getHeight();
        const bool tall = ! l.shortWindow;

        l[Control::audioSettingsPage].bounds = local;
        l[Control::librariesPage].bounds = local;
        // The list records an order, and a control may appear in it more than once: this page is
        // entered again further down, after the workspace pages.
        l.front.push_back ({ Control::audioSettingsPage, true });

        if (in.padPanelExists)
        {
            const int left = cx + (tall ? 16 : 8);
            const int top = cy + l.headerHeight + (tall ? 12 : 4);
            // Both sizes stay at least 1, so placePadPanel() never gets an area with a negative
            // size, which would turn its limits around.
            const int A = std::max (1, cw - (tall ? 32 : 16));
            const int B = std::max (1, ch - l.headerHeight - (tall ? 28 : 12));
            const auto placed = placePadPanel ({ left, top, A, B }, in.padPanelBounds, in.padPanelPlacedBounds);
            l[Control::padPanel].bounds = placed.bounds;
            l.padPanelPlacedBounds = placed.placedBounds;
        }
        else
        {
            // With no panel to place, the remembered bounds pass through unchanged, so a later
            // pass can still tell whether the user had moved it.
            l.padPanelPlacedBounds = in.padPanelPlacedBounds;
        }

        // A page starts at the display row's top and ends at the content's bottom, so the header,
        // the rail and the foot band stay uncovered.
        const auto pageArea = Rect (cx, l.displayRow.getY(), cw, std::max (1, cy + ch - l.displayRow.getY()));
        l[Control::padEditorPanel].bounds = pageArea;
        l[Control::padEditorPanel].visible = in.padEditorOpen;
        l[Control::scenesPage].bounds = pageArea;
        l[Control::scenesPage].visible = in.scenesPageOpen;

        if (in.padEditorOpen)
            l.front.push_back ({ Control::padEditorPanel, false });

        if (in.scenesPageOpen)
            l.front.push_back ({ Control::scenesPage, false });

        l.layoutScale = layoutScaleFor (l.desktopRail, l.railArea.getWidth(), w, h);

        // The performance and session page opens over the workspace like the scenes page; closed, it keeps out of
        // the way with empty bounds.
        // While mapping it opens under the learn strip, which stays whole above it.
        const auto belowDisplayRow = Rect (cx, l.displayRow.getBottom(), cw, std::max (1, cy + ch - l.displayRow.getBottom()));
        l[Control::performanceSessionPanel].visible = in.performancePanelOpen;
        l[Control::performanceSessionPanel].bounds = ! in.performancePanelOpen ? Rect()
                                                     : (in.mapping() ? belowDisplayRow : pageArea);

        if (in.performancePanelOpen)
            l.front.push_back ({ Control::performanceSessionPanel, false });

        l[Control::midiMappingPanel].visible = false;
        l[Control::midiMappingPanel].bounds = Rect();

        const auto row = l.displayRow;
        // An empty display row says nothing useful about where the overlay should start, so the
        // content's top stands in for it. The header's bottom then wins the comparison below, and
        // the overlay never covers the header.
        const int rowBottom = (row.getWidth() >= 1 && row.getHeight() >= 1) ? row.getBottom() : cy;
        const int overlayTop = std::max (l.header.getBottom(), rowBottom);
        l[Control::midiLearnOverlay].bounds = Rect (0, overlayTop, w, std::max (1, h - overlayTop));
        l.front.push_back ({ Control::midiLearnOverlay, true });

        l.front.push_back ({ Control::audioSettingsPage, true });
        l.front.push_back ({ Control::aboutPanel, true });
        l.front.push_back ({ Control::librariesPage, true });

        // While mapping, the overlay is entered again after the pages, and the learn panel and the
        // two mapping buttons follow it. Entered before the overlay, they would end up behind it.
        if (in.mapping())
        {
            l.front.push_back ({ Control::midiLearnOverlay, true });
            l.front.push_back ({ Control::midiLearnPanel, false });
            l.front.push_back ({ Control::clearMapButton, false });
            l.front.push_back ({ Control::midiMapButton, false });
        }
    }
}

//==============================================================================
const char* nameOf (Control c)
{
    // The names are looked up by the enum's value, so their order must follow Control exactly. The
    // static_assert catches a missing or extra name but not two that are swapped. Control::count
    // itself is no valid argument.
    static const char* const names[] = {
        "scenesButton", "liveButton", "stageButton", "midiMapButton", "clearMapButton", "padButton", "pluginsButton",
        "liveCamButton", "librariesButton", "audioMidiButton", "saveButton", "statusLabel", "deviceInfoBar",
        "performanceButton", "mappingPageButton", "programDisplay", "midiLearnPanel", "liveScenePanel", "undoButton", "redoButton",
        "notesButton", "sceneStrip", "slotLabel0", "slotLabel1", "slotLabel2", "slotLabel3", "slotChooser0",
        "slotChooser1", "slotChooser2", "slotChooser3", "slotButton0", "slotButton1", "slotButton2", "slotButton3",
        "masterLabel", "masterSlider", "masterMeter", "ombrastButton", "macroSlider0", "macroSlider1", "macroSlider2",
        "macroSlider3", "editorTitle", "undockButton", "closeEditorButton", "editorViewport", "performanceDock", "channelFxDock", "channelFxSheet", "moreSheet",
        "audioSettingsPage", "aboutPanel", "librariesPage", "padPanel", "padEditorPanel", "scenesPage",
        "performanceSessionPanel", "midiMappingPanel", "midiLearnOverlay",
    };
    static_assert (std::size (names) == (size_t) Control::count);
    return names[(size_t) c];
}

juce::String railIconFor (Control c)
{
    switch (c)
    {
        case Control::clearMapButton: return "navClear";
        case Control::liveButton: return "navAudio";
        case Control::stageButton: return "navInstruments";
        case Control::audioMidiButton: return "navSpeaker";
        default: return {};
    }
}

// Splits the rail into up to three titled groups: the first two are stacked from the top and the
// third stands at the foot. Mapping swaps in two short groups and leaves the foot empty. When
// height runs out, buttons shrink to zero instead of overlapping.
RailLayout layoutDesktopRail (Rect railArea, bool mapping)
{
    RailLayout rail;

    std::array<std::vector<Control>, 3> groups;

    if (mapping)
    {
        groups[0] = { Control::performanceButton };
        groups[1] = { Control::clearMapButton, Control::midiMapButton, Control::mappingPageButton };
    }
    else
    {
        groups[0] = { Control::liveButton, Control::scenesButton, Control::performanceButton, Control::stageButton,
                      Control::padButton };
        groups[1] = { Control::midiMapButton, Control::liveCamButton, Control::pluginsButton };
        groups[2] = { Control::librariesButton, Control::audioMidiButton };
    }

    int count = 0, nonEmpty = 0;

    for (auto& g : groups)
    {
        count += (int) g.size();
        nonEmpty += g.empty() ? 0 : 1;
    }

    auto A = Rect (railArea.getX(), railArea.getY() + 10, railArea.getWidth(), std::max (0, railArea.getHeight() - 20));
    // The height left after the fixed parts, 16 per group title and 2 per button is shared
    // equally, within 34 to 46. A rail 580 high gives A a height of 560, and (560 - 133 - 48 - 20)
    // / 10 is 35. At 700 the share is 47 and the limit makes it 46.
    const int h = juce::jlimit (34, 46, (A.getHeight() - 133 - 16 * nonEmpty - 2 * count) / std::max (count, 1));
    rail.buttonHeight = h;

    // The dock's place depends on the rail's height alone and not on the groups, so it stays put
    // when mapping starts or ends. At 505 the formula yields 34 + 2, the same 36 as the lower
    // branch, so there is no jump.
    const int s = A.getHeight() >= 505 ? std::min ((A.getHeight() - 199) / 9, 46) + 2 : 36;
    const int e = A.getHeight() - 9 * s - 151;
    const int p = e >= 8 ? std::min (e / 2, 20) + 86 : 90;
    // For a rail 700 high starting at 0, s is 48, e is 97 and p is 106, which puts the slot at 472
    // to 558. The foot group of two buttons starts at 578, so 20 stays free between them.
    rail.safetyDockSlot = Rect (railArea.getX() + 4, railArea.getBottom() - 26 - 2 * s - p, railArea.getWidth() - 8, 86);

    const int ax = A.getX(), aw = A.getWidth();
    auto left = A;

    auto layoutGroup = [&] (int index, bool fromBottom)
    {
        const auto& buttons = groups[(size_t) index];

        if (buttons.empty())
            return;

        const int n = (int) buttons.size();
        // The group's height is capped by what earlier groups left. Both lambda calls and the
        // separator cut from the same rectangle, so the call order decides who gets space.
        const int g = std::min (left.getHeight(), n * (h + 2) + 16);
        const auto group = fromBottom ? left.removeFromBottom (g) : left.removeFromTop (g);

        const int t = std::min (g, 16);
        rail.groupTitleAreas[(size_t) index] = box (ax + 11, group.getY(), aw - 11, std::max (4, t) - 4);

        // The room left in the group is counted down along with y. In a group that was cut short,
        // the last buttons get less height or none and stay inside it.
        int y = group.getY() + t;
        int leftInGroup = g - t;

        for (auto control : buttons)
        {
            const int bh = std::min (leftInGroup, h);
            rail.placed.push_back ({ control, box (ax, y, aw, bh) });
            y += bh;
            leftInGroup -= bh;
            const int gap = std::min (leftInGroup, 2);
            y += gap;
            leftInGroup -= gap;
        }
    };

    layoutGroup (0, false);

    if (! groups[0].empty())
    {
        // The position is read before the 17 are cut away, so the line lies 6 below the first
        // group and inside the space just reserved.
        const int y = left.getY();
        left.removeFromTop (std::min (left.getHeight(), 17));
        rail.separatorArea = Rect (ax + 6, y + 6, std::max (12, aw) - 12, 1);
    }

    layoutGroup (1, false);
    // The foot group comes last and takes the bottom of what remains, so it is the first to lose
    // height in a low rail.
    layoutGroup (2, true);
    return rail;
}

std::vector<NavItem> headerNavItems (bool desktopShell, bool mapping, bool withScenes)
{
    std::vector<NavItem> items;

    // The shell always lists "Cenas"; withScenes matters only in the compact form. The order of
    // the pushes is the order from left to right.
    if (withScenes || desktopShell)
        items.push_back ({ Control::scenesButton, 140 });

    if (mapping)
    {
        items.push_back ({ Control::performanceButton, desktopShell ? 104 : 110 });
        items.push_back ({ Control::mappingPageButton, 124 });
        items.push_back ({ Control::clearMapButton, 96 });
        items.push_back ({ Control::midiMapButton, 92 });
        return items;
    }

    items.push_back ({ Control::performanceButton, desktopShell ? 104 : 110 });

    items.push_back ({ Control::liveButton, desktopShell ? 80 : 54 });
    items.push_back ({ Control::stageButton, desktopShell ? 88 : 62 });
    items.push_back ({ Control::midiMapButton, desktopShell ? 136 : 96 });

    // In the shell desktopHeader() places Save itself, so listing it here as well would give it
    // two places.
    if (! desktopShell)
        items.push_back ({ Control::saveButton, 70 });

    items.push_back ({ Control::padButton, desktopShell ? 70 : 54 });
    items.push_back ({ Control::pluginsButton, desktopShell ? 92 : 72 });
    items.push_back ({ Control::liveCamButton, desktopShell ? 108 : 106 });
    items.push_back ({ Control::librariesButton, desktopShell ? 116 : 92 });
    items.push_back ({ Control::audioMidiButton, 100 });
    return items;
}

// Weights are shares of the row, not pixels, and the last item takes whatever is left, so rounding
// never leaves a hole or an overrun. With weights 110, 124, 96 and 92 in a row of 504 without
// gaps, the first three get 131, 148 and 115 and the last gets the remaining 110.
std::vector<std::pair<Control, Rect>> layoutHeaderNav (Rect row, bool desktopShell, const std::vector<NavItem>& items)
{
    std::vector<std::pair<Control, Rect>> placed;
    const int n = (int) items.size();

    if (n == 0)
        return placed;

    const int gap = desktopShell ? 5 : 0;
    const int space = std::max (1, row.getWidth() - (n - 1) * gap);
    int weights = 0;

    for (auto& item : items)
        weights += item.weight;

    int x = row.getX();
    int free = row.getWidth();

    for (int i = 0; i < n; ++i)
    {
        int w = free;

        // Each item gets at least 1 until the row is used up; after that the remaining widths are
        // zero.
        if (i < n - 1)
            w = std::min (free, std::max (1, nearest ((double) items[(size_t) i].weight * space / std::max (1, weights))));

        w = std::max (0, w);
        placed.push_back ({ items[(size_t) i].control, Rect (x, row.getY(), w, row.getHeight()) });
        x += w;
        free -= w;

        const int g = std::max (0, std::min (free, gap));
        x += g;
        free -= g;
    }

    return placed;
}

ScrollBarRules dockedEditorScrollBars (bool isLayerEngine, bool desktopShell, bool shortWindow, int areaHeight)
{
    if (! isLayerEngine)
        return { ! shortWindow, true, false };

    // In the shell the vertical bar appears only below 480, the least height dockedEditorArea()
    // gives the console, so a higher area shows no idle bar.
    if (desktopShell)
        return { areaHeight < 480, false, false };

    if (! shortWindow)
        return { true, true, false };

    return { false, false, true };
}

// The holder is as large as the greater of editor and visible area in each direction, so a small
// editor is centred and a large one can scroll. An editor of 600 by 400 in a view of 800 by 300
// gives a holder of 800 by 400, with the editor at 100, 0.
HolderLayout layoutDockHolder (juce::Point<int> editorSize, juce::Point<int> visibleSize)
{
    HolderLayout h;
    h.holderSize = { std::max (editorSize.x, visibleSize.x), std::max (editorSize.y, visibleSize.y) };
    h.editorBounds = Rect ((h.holderSize.x - editorSize.x) / 2, (h.holderSize.y - editorSize.y) / 2,
                           editorSize.x, editorSize.y);
    return h;
}

PadPanelPlacement placePadPanel (Rect area, Rect current, Rect placed)
{
    const int w = std::min (area.getWidth(), 640);
    const int h = std::min (area.getHeight(), 470);

    // If the panel still lies where the last pass put it, nobody has moved it and it is centred
    // anew. The same happens when no earlier place is known. Both returned rectangles are equal,
    // so the next pass can make the same comparison.
    if (placed.getWidth() <= 0 || placed.getHeight() <= 0 || placed == current)
    {
        const auto centred = Rect (area.getX() + (area.getWidth() - w) / 2, area.getY() + (area.getHeight() - h) / 2, w, h);
        return { centred, centred };
    }

    // The user moved the page: it keeps its centre, inside the area.
    const auto centre = current.getCentre();
    // The width was capped by the area's, so the upper limit is never below the lower one, as
    // jlimit requires. In an area from 16 with a width of 868, a panel of 640 centred on 700 would
    // start at 380 and is pulled back to 244.
    const int x = juce::jlimit (area.getX(), area.getX() + area.getWidth() - w, centre.x - w / 2);
    const int y = juce::jlimit (area.getY(), area.getY() + area.getHeight() - h, centre.y - h / 2);
    // The old placed rectangle is returned, not the new bounds. It normally differs from where the
    // panel now lies, and that difference is how the next pass knows the user moved it.
    return { Rect (x, y, w, h), placed };
}

// With a rail the scale follows the rail's width alone, so 84 gives about 0.81 at any window size.
// Otherwise the tighter direction decides: 800 by 500 gives the smaller of 0.5 and 0.556, which is
// 0.5.
float layoutScaleFor (bool rail, int railWidth, int width, int height)
{
    if (rail)
        return (float) railWidth / 104.0f;

    return juce::jlimit (0.44f, 1.4f, std::min ((float) width / 1600.0f, (float) height / 900.0f));
}

MainLayout computeMainLayout (const LayoutInput& in)
{
    MainLayout l;
    chooseForm (in, l);
    modeButtonStates (in, l);
    stackRows (in, l);
    // This has to follow stackRows(), whose short, narrow and wrap flags it reads. It also has to
    // precede the headers, because it empties the bounds they fill.
    navigationTexts (in, l);

    if (l.desktopShell)
        desktopHeader (in, l);
    else
        compactHeader (in, l);

    if (l.desktopRail)
    {
        // The rail's texts replace the compact ones while it is shown.
        l[Control::liveButton].text = juce::String ("Mesa");
        l[Control::stageButton].text = juce::String ("Stage");
        l[Control::liveCamButton].text = juce::String ("SolmeaCam");
        l[Control::audioMidiButton].text = utf8 ("Áudio e MIDI");
        l[Control::stageButton].visible = ! in.mapping();

        for (auto c : railButtons)
            l[c].bounds = Rect();

        // Only the buttons of the current rail groups are placed. The others stay empty from the
        // loop above, which while mapping leaves four buttons on the rail.
        for (auto& [control, r] : l.rail.placed)
            l[control].bounds = r;
    }

    displayRowContents (in, l);
    slotRack (in, l);
    // The switch needs the finished display row and may trim the live scene panel placed there, so
    // this call cannot move ahead of the two before it.
    ombrastOverConsole (in, l);
    dockedEditorArea (in, l);
    pagesAndOrder (in, l);
    return l;
}

} // namespace belvarion::mainlayout
