// The continuous pad's panel on a real pad processor: its layout at the creation size and in the compact form, the
// three trigger modes by mouse and computer key (a second pointer not ending a hold, a held key selecting once), key
// capture and Escape, learn mode, outside changes, knob texts, the tone menu's items and choices, and what it draws.

#include "midi/BelvarionMidiLearnTarget.h"
#include "pads/PadProcessor.h"
#include "tests/pads/PadTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"
#include "ui/padpanel/PadPanel.h"

#include <gtest/gtest.h>

using belvarion::test::utf8;
using belvarion::test::pumpMessages;
using belvarion::test::pumpUntil;

namespace
{
    // Builds one synthetic mouse event with the panel as both event component and originator, and
    // with the press position equal to the current position, so it counts as a single click
    // without a drag. The position is in the panel's own coordinates.
    juce::MouseEvent padPanelMouse (PadPanel& panel, juce::Point<float> at, int sourceIndex, juce::ModifierKeys mods = {})
    {
        auto& desktop = juce::Desktop::getInstance();
        auto* source = desktop.getMouseSource (sourceIndex);

        // A machine without a second pointer has no source for index 1, so the event then comes
        // from pointer 0. A test that depends on a different pointer index must therefore hand
        // that index to the panel directly, as the hold test does.
        if (source == nullptr)
            source = desktop.getMouseSource (0);

        return juce::MouseEvent (*source, at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &panel, &panel, juce::Time::getCurrentTime(), at,
                                 juce::Time::getCurrentTime(), 1, false);
    }

    // A panel wired to a real pad processor, with no window behind it. The helpers call the
    // panel's mouse handlers directly, so what a press or release changes can be checked on the
    // very next line.
    struct PanelRig
    {
        PanelRig() { panel.setVisible (true); }

        // Read from the panel on each call, so the point follows the current layout. The tone runs
        // from 0 (C) to 11 (B) and is used directly as the index.
        juce::Point<float> tileCentre (int tone) const { return panel.areasDosTons[(size_t) tone].getCentre(); }

        void press (int tone, int source = 0, juce::ModifierKeys mods = {})
        {
            panel.mouseDown (padPanelMouse (panel, tileCentre (tone), source, mods));
        }

        void release (int tone, int source = 0) { panel.mouseUp (padPanelMouse (panel, tileCentre (tone), source)); }

        // The pad must stay declared before the panel: the panel takes its address at construction
        // and, as members are destroyed in reverse order, is gone before the pad is.
        PadProcessor pad;
        PadPanel panel { &pad };
    };

    /** Every item of a menu (sub-menus walked in place), as (id, text, enabled, ticked). */
    struct PadMenuItem
    {
        // The result id that a choice would pass on; -1 marks the heading of a sub-menu, which is
        // no choice itself.
        int id;
        juce::String text;
        bool enabled, ticked;
    };

    // Appends depth first, in the order the menu shows. A menu of A, a sub-menu B holding B1 and
    // B2, then C becomes A, B (id -1), B1, B2, C. Separators are dropped, so a position in the
    // list is not a position in the menu.
    void collectPadMenu (const juce::PopupMenu& menu, std::vector<PadMenuItem>& out)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();

            if (item.subMenu != nullptr)
            {
                // The heading is recorded before its children and as unticked, so a test can look
                // up the sub-menu's title like any other text.
                out.push_back ({ -1, item.text, item.isEnabled, false });
                collectPadMenu (*item.subMenu, out);
            }
            else if (! item.isSeparator)
            {
                out.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked });
            }
        }
    }

    // Builds the menu afresh and returns copies. The list does not follow later changes to the
    // panel or the pad, so a test has to call this again after changing either.
    std::vector<PadMenuItem> padMenuOf (PadPanel& panel, int tone)
    {
        std::vector<PadMenuItem> items;
        collectPadMenu (panel.construirMenuDoTom (tone), items);
        return items;
    }

    // Gives the first item whose text begins with the given words, case included, or null when
    // there is none. A prefix lets one search find both "Remover tecla do computador" and "Remover
    // tecla K". The pointer leads into the vector passed in: it dangles once that vector is
    // reassigned or destroyed, so never pass a temporary.
    const PadMenuItem* findPadItem (const std::vector<PadMenuItem>& items, const juce::String& textStart)
    {
        for (auto& i : items)
            if (i.text.startsWith (textStart))
                return &i;

        return nullptr;
    }
}

// Pins the pixel geometry that the constructor alone produces, before any resize. The numbers
// depend on each other, so a changed margin or gap moves several of them at once.
TEST (PadPanel, CreationSizeLaysOutTheTallFormWithItsBands)
{
    PadProcessor pad;
    PadPanel panel (&pad);
    EXPECT_EQ (panel.getWidth(), 640);
    EXPECT_EQ (panel.getHeight(), 470);
    EXPECT_FALSE (panel.isCompact());
    EXPECT_EQ (panel.getTitleArea().getHeight(), 22);
    EXPECT_EQ (panel.getDisplayArea().getHeight(), 52.0f);
    // The knob row: 54 high at the bottom of the inner area, volume then cut-off columns from the left.
    EXPECT_EQ (panel.volumeLabel.getBounds(), juce::Rectangle<int> (30, 432, 82, 12));
    // The cut-off column begins where the volume column ends: 30 + 82 = 112.
    EXPECT_EQ (panel.cutoffLabel.getBounds(), juce::Rectangle<int> (112, 432, 92, 12));
    EXPECT_EQ (panel.getDisplayArea().getY(), 56.0f);

    // Three columns and four rows with gaps of 7: 3 × 188.667 + 2 × 7 = 580 wide, which leaves 30
    // on each side of 640, and 4 × 59.25 + 3 × 7 = 258 high.
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_NEAR (panel.areasDosTons[(size_t) i].getWidth(), 188.667f, 0.01f) << i;
        EXPECT_FLOAT_EQ (panel.areasDosTons[(size_t) i].getHeight(), 59.25f) << i;
    }

    // C, C#, D across the first row; A, A#, B across the last.
    EXPECT_FLOAT_EQ (panel.areasDosTons[1].getX() - panel.areasDosTons[0].getRight(), 7.0f);
    // Tiles run row by row, so index = row × 3 + column. Tile 3 therefore opens the second row,
    // and tiles 9 and 11 are the two ends of the fourth.
    EXPECT_FLOAT_EQ (panel.areasDosTons[3].getY() - panel.areasDosTons[0].getBottom(), 7.0f);
    EXPECT_FLOAT_EQ (panel.areasDosTons[11].getY(), panel.areasDosTons[9].getY());

    // computeLayout is static and needs only a size, so the rectangles can be checked without
    // building or resizing a panel.
    const auto l = PadPanel::computeLayout (640, 470, true);
    EXPECT_EQ (l.volumeKnob.getHeight(), 44);
    EXPECT_EQ (l.stopButton.getWidth(), 168);
    EXPECT_EQ (l.editButton.getWidth(), 84);
    // The area that takes the click is larger than the drawn button, but both are centred on (606,
    // 34): 584 + 22 and 593 + 13 across, 12 + 22 and 23 + 11 down.
    EXPECT_EQ (l.closeHitArea, juce::Rectangle<int> (584, 12, 44, 44));
    EXPECT_EQ (l.closeButton, juce::Rectangle<int> (593, 23, 26, 22));
    EXPECT_EQ (panel.closeButton.getComponentID(), "timbrePickerClose");
}

// The compact form and the loss of the display are two separate decisions, so the rows cover all
// four combinations of them.
TEST (PadPanel, CompactFormAndADisappearingDisplay)
{
    struct Row
    {
        int w, h;
        bool compact;
        int title;
        bool display;
    };

    // 470 × 360 is the smallest size here that keeps the normal form; one pixel less in either
    // direction, 469 wide or 359 high, gives the compact one. The display follows the height that
    // is left: 640 × 359 still has it in the compact form, while 470 × 360 loses it, as the normal
    // form's title and knobs take more room.
    for (const auto& row : { Row { 469, 470, true, 18, true }, Row { 640, 359, true, 18, true }, Row { 470, 360, false, 22, false },
                             Row { 640, 300, true, 18, false }, Row { 640, 470, false, 22, true } })
    {
        const auto l = PadPanel::computeLayout (row.w, row.h, false);
        SCOPED_TRACE (juce::String (row.w) + "x" + juce::String (row.h));
        EXPECT_EQ (l.compact, row.compact);
        EXPECT_EQ (l.title.getHeight(), row.title);
        // A display that does not fit comes back as an empty rectangle, not as a separate flag, so
        // code that uses the layout has to test isEmpty().
        EXPECT_EQ (! l.display.isEmpty(), row.display);
        EXPECT_EQ (l.volumeKnob.getWidth(), row.compact ? 38 : 44) << "stage look's compact knob";

        // Without a display the tiles start right below the title gap and take its room.
        if (! row.display)
            EXPECT_EQ ((int) l.tiles[0].getY(), l.title.getBottom() + (row.compact ? 4 : 8));
    }

    // At 470 × 360 the display's room (D) falls below 24: the tiles are taller than with the display.
    const auto withDisplay = PadPanel::computeLayout (640, 470, false);
    const auto without = PadPanel::computeLayout (470, 360, false);
    EXPECT_TRUE (without.display.isEmpty());
    EXPECT_LT (without.tiles[0].getHeight(), withDisplay.tiles[0].getHeight());
    EXPECT_GT (without.tiles[0].getHeight(), 0.0f);
}

// Runs the same press, release, press, release through each trigger mode. Mode 0 toggles, so the
// second press stops the tone; in mode 1 a second press leaves it playing; in mode 2 it sounds
// only while held.
TEST (PadPanel, TriggerModesByMouse)
{
    struct Row
    {
        int mode;
        bool secondPressPlays;
        bool releaseStops;
    };

    for (const auto& row : { Row { 0, false, false }, Row { 1, true, false }, Row { 2, true, true } })
    {
        SCOPED_TRACE (row.mode);
        // A new rig for each row, so that no selected or last key carries over from the mode
        // before.
        PanelRig r;
        r.pad.tomSettings[4].disparo = row.mode;

        r.press (4);
        // selectedKey is what should sound now, with -1 for silence, while lastKey remembers the
        // tone to resume. The press sets both, and only the first goes back to -1 on a stop.
        EXPECT_EQ (r.pad.selectedKey.load(), 4);
        EXPECT_EQ (r.pad.lastKey.load(), 4);
        EXPECT_EQ (r.panel.getToneOrigin(), PadPanel::originPanel);
        EXPECT_EQ (r.panel.getPressedTone(), 4) << "the press flash";
        r.release (4);
        EXPECT_EQ (r.pad.selectedKey.load(), row.releaseStops ? -1 : 4);

        // Where the release has already stopped the tone, a second press would simply start it
        // again, so there is nothing further to compare for this mode.
        if (row.releaseStops)
            continue;

        r.press (4);
        r.release (4);
        EXPECT_EQ (r.pad.selectedKey.load(), row.secondPressPlays ? 4 : -1);
        EXPECT_EQ (r.pad.lastKey.load(), 4) << "the key to resume stays";
    }
}

// A release may stop the pad only if it comes from the pointer that began the hold and the held
// tone is still the selected one. Both conditions are tested apart from each other.
TEST (PadPanel, AHoldEndsOnlyWithItsOwnPointerAndOnlyWhileItsToneStillPlays)
{
    PanelRig r;
    r.pad.tomSettings[2].disparo = 2;

    r.press (2, 0);
    // The pointer index goes straight to the panel here. Sent through release(), index 1 could
    // fall back to pointer 0 on a machine with a single pointer, and that would end the hold.
    r.panel.liberarMouse (1);
    EXPECT_EQ (r.pad.selectedKey.load(), 2) << "a release from a second pointer does not end the hold";
    r.release (2, 0);
    EXPECT_EQ (r.pad.selectedKey.load(), -1);

    // Released after another tone was chosen meanwhile: the new tone keeps playing.
    r.press (2, 0);
    // The selection moves from D to G (7) while the pointer is still down on D. If the release did
    // not compare tones, it would silence G, which the pointer never started.
    r.panel.select (7);
    r.release (2, 0);
    EXPECT_EQ (r.pad.selectedKey.load(), 7);
}

// One rig carries its state through the whole test, so the order matters: the key captured for D
// in the first part is the one that plays, toggles and is removed in the later parts.
TEST (PadPanel, ComputerKeysSelectOnceCaptureMovesAKeyAndEscapeCancels)
{
    PanelRig r;
    const int keyQ = 'Q', keyW = 'W';

    // Capture: tone C takes Q, then tone D takes Q away from it.
    r.panel.aplicarEscolhaDoMenu (0, 2);
    EXPECT_EQ (r.panel.getToneAwaitingKey(), 0);
    EXPECT_TRUE (r.panel.getWantsKeyboardFocus());
    EXPECT_TRUE (r.panel.keyPressed (juce::KeyPress (keyQ)));
    EXPECT_EQ (r.pad.tomSettings[0].teclaPc, keyQ);
    // A computer key belongs to at most one tone. Giving Q to D clears it from C, where 0 means
    // that no key is assigned, so one press can never select two tones.
    r.panel.aplicarEscolhaDoMenu (2, 2);
    EXPECT_TRUE (r.panel.keyPressed (juce::KeyPress (keyQ)));
    EXPECT_EQ (r.pad.tomSettings[0].teclaPc, 0) << "C loses the key D took";
    EXPECT_EQ (r.pad.tomSettings[2].teclaPc, keyQ);
    EXPECT_EQ (r.panel.textoDaTeclaDoComputador (2), "[" + juce::KeyPress (keyQ).getTextDescription() + "]");

    // Escape ends a capture without a change.
    r.panel.aplicarEscolhaDoMenu (5, 2);
    // Escape is consumed, hence the true, but not stored as tone 5's key. The capture ends with
    // -1, and the assignment of D made earlier stays as it was.
    EXPECT_TRUE (r.panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (r.panel.getToneAwaitingKey(), -1);
    EXPECT_EQ (r.pad.tomSettings[5].teclaPc, 0);
    EXPECT_EQ (r.pad.tomSettings[2].teclaPc, keyQ);

    // A key held down (auto-repeat) selects once: with "Alternar" the repeats do not stop it again.
    EXPECT_TRUE (r.panel.keyPressed (juce::KeyPress (keyQ)));
    EXPECT_TRUE (r.panel.keyPressed (juce::KeyPress (keyQ)));
    EXPECT_TRUE (r.panel.keyPressed (juce::KeyPress (keyQ)));
    EXPECT_EQ (r.pad.selectedKey.load(), 2);
    EXPECT_EQ (r.panel.getToneOrigin(), PadPanel::originComputerKey);

    // The key goes up (no key is down on this display): a second press toggles the tone off.
    r.panel.keyStateChanged (false);
    EXPECT_TRUE (r.panel.keyPressed (juce::KeyPress (keyQ)));
    EXPECT_EQ (r.pad.selectedKey.load(), -1);

    // "Enquanto pressionado" by key: the release stops it.
    r.panel.keyStateChanged (false);
    r.pad.tomSettings[2].disparo = 2;
    EXPECT_TRUE (r.panel.keyPressed (juce::KeyPress (keyQ)));
    EXPECT_EQ (r.pad.selectedKey.load(), 2);
    r.panel.keyStateChanged (false);
    EXPECT_EQ (r.pad.selectedKey.load(), -1);

    // Unassigned keys and learn mode leave keys to others.
    EXPECT_FALSE (r.panel.keyPressed (juce::KeyPress (keyW)));
    r.panel.setMidiLearnMode (true);
    EXPECT_FALSE (r.panel.keyPressed (juce::KeyPress (keyQ)));

    // Removing the last computer key gives up keyboard focus.
    r.panel.setMidiLearnMode (false);
    // Choice 3 clears the tone's computer key. C lost its key earlier and Escape left tone 5
    // without one, so this was the last assignment and the panel no longer needs the focus.
    r.panel.aplicarEscolhaDoMenu (2, 3);
    EXPECT_EQ (r.pad.tomSettings[2].teclaPc, 0);
    EXPECT_FALSE (r.panel.getWantsKeyboardFocus());
}

// In learn mode a press names a target instead of playing. Tiles report their tone from 0 to 11
// and the stop button reports -1, all through onLearnTone.
TEST (PadPanel, LearnModeTurnsTilesAndStopIntoLearnTargets)
{
    PanelRig r;
    std::vector<int> learned;
    r.panel.onLearnTone = [&] (int target) { learned.push_back (target); };
    // triggerClick only posts the click, so the message loop has to run before the button's
    // handler takes effect. The stop button further down needs the same wait.
    r.panel.editButton.triggerClick();
    pumpMessages (20);
    ASSERT_TRUE (r.panel.isEditMode());
    EXPECT_EQ (r.panel.editButton.getButtonText(), "Pronto");

    // Learn mode and edit mode exclude each other. Entering learn mode while editing ends the
    // edit, restores the button's text and disables the button until learning is over.
    r.panel.setMidiLearnMode (true);
    EXPECT_FALSE (r.panel.isEditMode());
    EXPECT_EQ (r.panel.editButton.getButtonText(), "Editar");
    EXPECT_FALSE (r.panel.editButton.isEnabled());
    // Silence normally disables the stop button, as the check after learn mode shows. Learn mode
    // overrides that, or a MIDI key could not be given to it while the pad is silent.
    EXPECT_TRUE (r.panel.stopButton.isEnabled()) << "stop can be learned";

    r.press (9);
    r.panel.stopButton.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (learned, (std::vector<int> { 9, -1 }));
    EXPECT_EQ (r.pad.selectedKey.load(), -1) << "the pad is not touched while learning";

    r.panel.setMidiLearnMode (false);
    EXPECT_TRUE (r.panel.editButton.isEnabled());
    EXPECT_FALSE (r.panel.stopButton.isEnabled()) << "nothing plays";

    // The tone tiles' rectangles are what the main window tests during quick mapping.
    EXPECT_EQ (r.panel.tomEm (r.tileCentre (10)), 10);
    // A point outside every tile gives -1, so a caller can tell a miss from tone 0.
    EXPECT_EQ (r.panel.tomEm ({ 1.0f, 1.0f }), -1);
}

TEST (PadPanel, OutsideChangesKnobsAndTexts)
{
    PanelRig r;
    // The atomic is written behind the panel's back, as a change from elsewhere would be.
    // refreshState finds that it differs from the tone shown and labels it as coming from outside.
    r.pad.selectedKey.store (6);
    r.panel.refreshState();
    EXPECT_EQ (r.panel.getCurrentTone(), 6);
    EXPECT_EQ (r.panel.getToneOrigin(), PadPanel::originOutside);
    // The refresh timer runs at 125 ms while a tone is selected and is stopped when none is; JUCE
    // gives an interval of 0 for a stopped timer.
    EXPECT_EQ (r.panel.getTimerIntervalMs(), 125);
    r.panel.refreshState();
    EXPECT_EQ (r.panel.getToneOrigin(), PadPanel::originOutside) << "no change keeps the origin";

    r.pad.selectedKey.store (-1);
    r.panel.refreshState();
    EXPECT_EQ (r.panel.getToneOrigin(), PadPanel::originNone);
    EXPECT_EQ (r.panel.getTimerIntervalMs(), 0) << "an idle panel does not tick";

    // The volume knob drives the pad's gain and parameter; the labels follow.
    r.panel.volumeKnob.setValue (1.2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (r.pad.gain.load(), 1.2f);
    EXPECT_NEAR (r.pad.volumeParam->get(), 1.2f, 1e-4f);
    EXPECT_EQ (r.panel.volumeLabel.getText(), "VOLUME  120%");
    // The opposite direction: the parameter is changed first and the knob follows only after
    // refreshFromProcessor. A host sends values from 0 to 1, so the real value 0.25 is converted
    // before it is set.
    r.pad.cutoffParam->setValueNotifyingHost (r.pad.cutoffParam->convertTo0to1 (0.25f));
    r.panel.refreshFromProcessor();
    EXPECT_DOUBLE_EQ (r.panel.cutoffKnob.getValue(), 0.25);

    struct Row
    {
        double value;
        const char* text;
    };

    // The expected texts fit 120 × 160^value Hz: 0 gives 120, 0.4 gives about 914, and 0.5 gives
    // about 1518, shown as 1.5 kHz. From 0.999 on, the text reads "aberto" instead of a frequency.
    for (const auto& row : { Row { 1.0, "CORTE  aberto" }, Row { 0.999, "CORTE  aberto" }, Row { 0.0, "CORTE  120 Hz" },
                             Row { 0.5, "CORTE  1.5 kHz" }, Row { 0.4, "CORTE  914 Hz" } })
        EXPECT_EQ (PadPanel::cutoffText (row.value), row.text) << row.value;

    // The stop button names its mapped MIDI key.
    std::array<PadPanel::TeclaMapeada, 12> keys {};
    r.panel.setTeclasMapeadas (keys, { "C2", true });
    EXPECT_EQ (r.panel.stopButton.getButtonText(), utf8 ("Parar  •  C2"));
    EXPECT_EQ (r.panel.stopButton.getTooltip(), "Desliga o Pad Continuo  (tecla C2)");
    r.panel.setTeclasMapeadas (keys, { "C2", false });
    EXPECT_EQ (r.panel.stopButton.getButtonText(), utf8 ("Parar  •  C2 (?)"));
    r.panel.setTeclasMapeadas (keys, {});
    EXPECT_EQ (r.panel.stopButton.getButtonText(), "Parar");

    // The knobs are learn targets of the pad's two parameters.
    juce::AudioProcessor* target = nullptr;
    int index = -1;
    // The knob carries its processor and parameter index, which is how learn code finds the
    // parameter without knowing the panel. The check is fatal because the lookup below relies on
    // the index it fills in.
    ASSERT_TRUE (BelvarionMidiLearnTarget::readParameter (r.panel.volumeKnob, target, index));
    EXPECT_EQ (target, &r.pad);
    EXPECT_EQ (r.pad.getParameters()[index], r.pad.volumeParam);
}

// A null processor is a valid state: the panel keeps its own current tone and the knob's default,
// while whatever needs the pad's settings falls back to an unhandled key, an empty menu or a
// failed import.
TEST (PadPanel, WithoutAProcessorOnlyThePanelChanges)
{
    PadPanel panel (nullptr);
    panel.setVisible (true);
    EXPECT_DOUBLE_EQ (panel.volumeKnob.getValue(), 0.9);
    panel.select (3);
    EXPECT_EQ (panel.getCurrentTone(), 3);
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress ('Q')));
    EXPECT_EQ (panel.construirMenuDoTom (3).getNumItems(), 0);
    // Starts as true, so the false can come only from the callback. It is also read straight after
    // the call, which means that the failure has to be reported before importarPadNord returns.
    bool reported = true;
    panel.importarPadNord ([&] (bool ok) { reported = ok; });
    EXPECT_FALSE (reported);
}

// Builds one tone's menu twice, first with nothing mapped or hooked up and then with all of it,
// and compares which items appear, which can be chosen and which are ticked.
TEST (PadPanel, ToneMenuItemsFollowTheToneAndTheLearnHooks)
{
    PanelRig r;
    auto items = padMenuOf (r.panel, 3);
    ASSERT_FALSE (items.empty());

    // Without onRequestLearnTone the item stays visible but disabled, and an indented row below it
    // tells the user what to turn on. Once the hook is set, that row disappears.
    const auto* learn = findPadItem (items, utf8 ("Aprender MIDI"));
    ASSERT_NE (learn, nullptr);
    EXPECT_FALSE (learn->enabled);
    EXPECT_NE (findPadItem (items, "   ligue \"Mapear MIDI\" no topo da tela"), nullptr);
    EXPECT_EQ (findPadItem (items, "   tecla atual"), nullptr);
    EXPECT_EQ (findPadItem (items, "Se o pad"), nullptr) << "no learned controller button drives this tone";

    const auto* remove = findPadItem (items, "Remover tecla");
    ASSERT_NE (remove, nullptr);
    // With no key assigned, the item names no key and is disabled. Later the same search finds it
    // with the key's own description in place of "do computador".
    EXPECT_EQ (remove->text, "Remover tecla do computador");
    EXPECT_FALSE (remove->enabled);
    EXPECT_TRUE (findPadItem (items, "Alternar")->ticked);
    EXPECT_FALSE (findPadItem (items, "Sustentar")->ticked);
    EXPECT_EQ (findPadItem (items, utf8 ("Voltar ao Pad padrão")), nullptr) << "no custom pad in use";
    EXPECT_NE (findPadItem (items, "Importar Pad Nord (.nsmp/.nsmp2/.nsmp3/.nsmp4/.ns4y/.ns4b)..."), nullptr);

    // A mapped key on a disconnected keyboard, a learn hook, a learned latching button and a computer key.
    std::array<PadPanel::TeclaMapeada, 12> keys {};
    // The note comes before the channel in this initialiser, while the menu shows them the other
    // way round: 51, 2 becomes "canal 2 • nota 51". The false marks the keyboard as disconnected,
    // which adds "(teclado desligado)" to the key's row.
    keys[3] = { "D#3", false, 51, 2, "Teclado A" };
    r.panel.setTeclasMapeadas (keys, {});
    r.panel.onRequestLearnTone = [] (int) {};
    r.panel.onCcButtonModeChanged = [] (int, bool) {};
    r.panel.botoesDeCC[3] = { true, true };
    r.pad.tomSettings[3].teclaPc = 'K';
    r.pad.tomSettings[3].disparo = 2;
    // The menu has to be built again to see the new state. This also ends the life of the items
    // that learn and remove point to, so neither may be used from here on.
    items = padMenuOf (r.panel, 3);

    EXPECT_TRUE (findPadItem (items, utf8 ("Aprender MIDI"))->enabled);
    EXPECT_EQ (findPadItem (items, "   ligue"), nullptr);
    ASSERT_NE (findPadItem (items, "   tecla atual"), nullptr);
    EXPECT_EQ (findPadItem (items, "   tecla atual")->text, "   tecla atual: D#3  (teclado desligado)");
    EXPECT_NE (findPadItem (items, utf8 ("   Teclado A • canal 2 • nota 51")), nullptr);
    EXPECT_TRUE (findPadItem (items, "Meu pad tem trava")->ticked);
    EXPECT_FALSE (findPadItem (items, "Aperta liga")->ticked);
    EXPECT_TRUE (findPadItem (items, "Enquanto pressionado")->ticked);
    EXPECT_EQ (findPadItem (items, "Remover tecla")->text, "Remover tecla " + juce::KeyPress ('K').getTextDescription());
    EXPECT_TRUE (findPadItem (items, "Remover tecla")->enabled);

    // Rows with id 900 carry information only and must stay disabled, so that none of them can be
    // picked as a choice.
    for (const auto& i : items)
        if (i.id == 900)
            EXPECT_FALSE (i.enabled) << i.text;
}

// Feeds menu ids directly into the handler, without opening a menu, and checks what each one
// changes or reports.
TEST (PadPanel, ToneMenuChoices)
{
    PanelRig r;
    std::vector<std::pair<int, bool>> latchChoices;
    std::vector<int> requested;
    r.panel.onCcButtonModeChanged = [&] (int tone, bool latching) { latchChoices.push_back ({ tone, latching }); };
    r.panel.onRequestLearnTone = [&] (int tone) { requested.push_back (tone); };

    // The three trigger items are the modes shifted by 10, so choosing 11 stores 11 - 10 = 1.
    for (int id : { 10, 11, 12 })
    {
        r.panel.aplicarEscolhaDoMenu (8, id);
        EXPECT_EQ (r.pad.tomSettings[8].disparo, id - 10);
    }

    // 21 reports a latching button and 20 a momentary one. The panel only passes the choice to its
    // hook and leaves its own marker alone, so the owner of the hook has to write the new state
    // back.
    r.panel.aplicarEscolhaDoMenu (8, 21);
    r.panel.aplicarEscolhaDoMenu (8, 20);
    EXPECT_EQ (latchChoices, (std::vector<std::pair<int, bool>> { { 8, true }, { 8, false } }));
    EXPECT_FALSE (r.panel.botoesDeCC[8].trava) << "the main window rewrites the markers";

    r.panel.aplicarEscolhaDoMenu (8, 1);
    EXPECT_EQ (requested, std::vector<int> { 8 });

    // "Tocar este tom agora" on the current tone in "Alternar" keeps it playing.
    r.pad.tomSettings[1].disparo = 0;
    // Tone 1 is already playing here, so an ordinary press in this mode would switch it off.
    // Choice 4 has to start the tone or leave it on, whatever the trigger mode says.
    r.panel.select (1);
    r.panel.aplicarEscolhaDoMenu (1, 4);
    EXPECT_EQ (r.pad.selectedKey.load(), 1);

    // A dismissed menu, a tone out of range, or an unknown id change nothing.
    r.panel.aplicarEscolhaDoMenu (1, 0);
    // Tones end at 11, so 12 must be turned away before it is used as an index, even though the id
    // 10 that comes with it is a real choice.
    r.panel.aplicarEscolhaDoMenu (12, 10);
    r.panel.aplicarEscolhaDoMenu (1, 10050);
    EXPECT_EQ (r.pad.selectedKey.load(), 1);

    // The Nord import reports false while no Nord pad reader is installed.
    bool reported = true;
    r.panel.importarPadNord ([&] (bool ok) { reported = ok; });
    EXPECT_FALSE (reported);
}

TEST (PadPanel, DefaultPadChoiceRemovesTheCustomPad)
{
    // The services are shared by all pad processors, so the current set is copied first and put
    // back at the end for the tests that follow.
    auto services = PadProcessor::getServices();
    auto withFake = services;
    // Fills in a bank and a name without opening the file, so the test needs no real Nord content.
    // The name is what the menu later shows as the current pad.
    withFake.loadCustomNordPad = [] (const juce::File&, const juce::String&, belvarion::pads::CustomNordPad& result, juce::String*)
    {
        result.bank = std::make_shared<belvarion::test::pads::FakeRenderSource> ("Coro Suave");
        result.name = "Coro Suave";
        return true;
    };
    PadProcessor::setServices (withFake);

    {
        PanelRig r;
        const auto file = belvarion::test::freshFolder ("pad-panel-nord").getChildFile ("coro.nsmp4");
        ASSERT_TRUE (file.replaceWithText ("x"));
        ASSERT_TRUE (r.pad.loadNordPadFile (file, nullptr, {}));
        int saved = 0;
        r.panel.onStateChanged = [&] { ++saved; };

        const auto items = padMenuOf (r.panel, 0);
        const auto* back = findPadItem (items, utf8 ("Voltar ao Pad padrão"));
        ASSERT_NE (back, nullptr);
        EXPECT_EQ (back->text, utf8 ("Voltar ao Pad padrão (atual: Coro Suave)"));

        // Choice 31 drops the custom pad and calls onStateChanged exactly once, which is the
        // owner's cue to store the new state.
        r.panel.aplicarEscolhaDoMenu (0, 31);
        EXPECT_FALSE (r.pad.hasCustomNordPad());
        EXPECT_EQ (saved, 1);
    }

    PadProcessor::setServices (services);
}

// Compares single pixels of two off-screen drawings, one of a silent panel and one taken while E
// really sounds, so no window and no reference picture is needed.
TEST (PadPanel, DrawsThePlayingTileAndTheDisplay)
{
    PanelRig r;
    // The silent drawing has to be made first, before content is installed and a key chosen, as it
    // serves as the baseline for the same pixel later.
    juce::Image idle (juce::Image::ARGB, 640, 470, true);
    {
        juce::Graphics g (idle);
        r.panel.paintEntireComponent (g, false);
    }

    // E really plays: a key the pad cannot prepare is drawn as not playing.
    const auto managed = belvarion::test::freshFolder ("drawn-pads");
    belvarion::test::pads::writePadSet (managed.getChildFile ("Libraries").getChildFile ("Pads"), "ABCDEFG", 16000.0, 3.0);
    // The notes are written and the services pointed at them before the pad is prepared, so that
    // the content is in place when the key is selected.
    belvarion::test::pads::installServices (managed);
    r.pad.prepareToPlay (48000.0, 256);
    belvarion::test::pads::selectKey (r.pad, 4);
    // Runs audio blocks until the pad itself names E as the playing key; selecting it is not
    // enough for the tile to light up. The wait is fatal on failure because all the pixel checks
    // below assume that sound.
    ASSERT_TRUE (belvarion::test::pads::processUntil (r.pad, 256, [&] { return PadProcessorInspector::playingKey (r.pad) == 4; }, 30000));
    r.panel.refreshState();
    juce::Image playing (juce::Image::ARGB, 640, 470, true);
    {
        juce::Graphics g (playing);
        r.panel.paintEntireComponent (g, false);
    }

    // The playing tile (E) turns red; a silent neighbour (D#) stays dark grey.
    const auto e = r.panel.areasDosTons[4].getCentre().toInt() + juce::Point<int> (0, 14);
    const auto dSharp = r.panel.areasDosTons[3].getCentre().toInt() + juce::Point<int> (0, 14);
    const auto red = playing.getPixelAt (e.x - 40, e.y);
    // Red must exceed green by more than 40. For the grey tiles, red and blue may lie less than 12
    // apart, which leaves room for a slight tint.
    EXPECT_GT (red.getRed(), red.getGreen() + 40) << red.toDisplayString (true);
    const auto grey = playing.getPixelAt (dSharp.x - 40, dSharp.y);
    EXPECT_LT (std::abs (grey.getRed() - grey.getBlue()), 12) << grey.toDisplayString (true);
    const auto before = idle.getPixelAt (e.x - 40, e.y);
    EXPECT_LT (std::abs (before.getRed() - before.getBlue()), 12);

    // The green "● TOCANDO" status sits at the display's bottom right.
    const auto d = r.panel.getDisplayArea().toNearestInt();
    // Counts clearly green pixels in a box of 76 × 14 near the corner. More than 10 out of 1064 is
    // enough, so the check does not depend on the exact font or on how its edges are smoothed.
    int green = 0;

    for (int x = d.getRight() - 90; x < d.getRight() - 14; ++x)
        for (int y = d.getBottom() - 20; y < d.getBottom() - 6; ++y)
        {
            const auto c = playing.getPixelAt (x, y);
            green += (c.getGreen() > 120 && c.getRed() < 100) ? 1 : 0;
        }

    EXPECT_GT (green, 10);
}
