// The program-memory panel without a window: its model and clash counts, its layout at the largest card, the texts
// it composes, the mouse, key and pick rules, and the conflict chooser.

#include "ui/nordeditor/programmemory/NordProgramMemoryPanel.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

using belvarion::test::utf8;
using belvarion::nord::NordProgramMemoryPanel;
using Program = NordProgramMemoryPanel::Program;

namespace
{
    /** A panel at the largest card, holding `programs`. */
    struct PanelRig
    {
        NordProgramMemoryPanel panel;
        std::vector<std::vector<int>> removed;
        std::vector<int> listened;
        int closes = 0, undos = 0;
        double progress = -1.0;

        explicit PanelRig (std::vector<Program> programs, int removedCount = 0, bool canUndo = false, int live = 0)
        {
            panel.onRemovePrograms = [this] (const std::vector<int>& list) { removed.push_back (list); };
            panel.onListen = [this] (int i) { listened.push_back (i); };
            panel.onClose = [this] { ++closes; };
            panel.onUndo = [this] { ++undos; };
            panel.backupProgress = [this] { return progress; };
            panel.setSize (1212, 852);
            panel.setPrograms (std::move (programs), removedCount, canUndo, live);
        }

        void click (int slot, juce::ModifierKeys mods = {})
        {
            const auto at = panel.cellBounds (slot).getCentre().toFloat();
            panel.mouseDown (event (at, mods, 1));
        }

        void drag (int slot)
        {
            panel.mouseDrag (event (panel.cellBounds (slot).getCentre().toFloat(), {}, 1));
        }

        juce::MouseEvent event (juce::Point<float> at, juce::ModifierKeys mods, int clicks)
        {
            auto source = juce::Desktop::getInstance().getMainMouseSource();
            return juce::MouseEvent (source, at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &panel, &panel,
                                     juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), clicks, false);
        }

        bool key (int code, juce::ModifierKeys mods = {}) { return panel.keyPressed (juce::KeyPress (code, mods, 0)); }
    };

    std::vector<Program> bankAWithSingles (int count)
    {
        std::vector<Program> list;

        for (int s = 0; s < count; ++s)
            list.push_back ({ "P" + juce::String (s), "Sunday.ns4b", 0, s });

        return list;
    }

    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
    const juce::ModifierKeys command (juce::ModifierKeys::commandModifier);
}

TEST (NordProgramMemoryPanel, ModelCountsClashesAndClampsPositions)
{
    PanelRig rig ({ { "Organ", "Sunday.ns4b", 2, 9 },      // C:22
                    { "Piano", "Monday.NS4P", 2, 9 },       // C:22 again: a clash
                    { "High", "x.ns4pbundle", 9, 70 },      // clamped to H:88
                    { "Low", "x.ns4pbundle", -3, -1 } });   // clamped to A:11

    auto& p = rig.panel;
    EXPECT_EQ (p.cells[2][9], (std::vector<int> { 0, 1 }));
    EXPECT_EQ (p.cells[7][63], std::vector<int> { 2 });
    EXPECT_EQ (p.cells[0][0], std::vector<int> { 3 });
    EXPECT_EQ (p.clashCount, 1);
    EXPECT_EQ (p.bankTabs[2].usedCount, 1);
    EXPECT_EQ (p.bankTabs[2].clashCount, 1);
    EXPECT_EQ (p.bankTabs[1].usedCount, 0);

    // Origins lose their backup endings in any letter case; labels differing only in case both stay.
    EXPECT_EQ (p.origins, juce::StringArray ({ "Sunday", "Monday", "x" }));
    EXPECT_EQ (NordProgramMemoryPanel::originLabel ("gravado no Belvarion"), "gravado no Belvarion");
    EXPECT_EQ (NordProgramMemoryPanel::originLabel ("Set.NS4B"), "Set");

    // The clash locks the backup and says where it is.
    EXPECT_FALSE (p.backupButton.isEnabled());
    EXPECT_EQ (p.backupButton.getProperties()["solmeaBtnIcon"].toString(), "lock");
    EXPECT_EQ (p.clashSentence(), utf8 ("1 posição do banco C tem dois programas. Clique numa posição amarela e escolha "
                                        "qual fica. Depois disso o backup pode ser salvo."));
    EXPECT_TRUE (p.subtitleText().startsWith ("Sunday + Monday + x"));
}

TEST (NordProgramMemoryPanel, SubtitleAndClashSentenceTexts)
{
    struct Case { std::vector<Program> programs; int removed, live; const char* subtitle; };
    const std::vector<Case> cases {
        { {}, 0, 0, "0 programas nos bancos A–H" },
        { {}, 1, 2, "0 programas nos bancos A–H · 1 tirado · os programas Live vão junto no backup" },
        { { { "A", "", 0, 0 } }, 3, 0, "1 programa nos bancos A–H · 3 tirados" },
        { { { "A", "a.ns4b", 0, 0 }, { "B", "b.ns4b", 0, 1 }, { "C", "c.ns4b", 0, 2 }, { "D", "d.ns4b", 0, 3 } }, 0, 0,
          "4 backups · 4 programas nos bancos A–H" },
        { { { "A", " .ns4b", 0, 0 } }, 0, 0, "1 programa nos bancos A–H" },   // blank after the ending: not listed
    };

    for (const auto& c : cases)
    {
        PanelRig rig (c.programs, c.removed, false, c.live);
        EXPECT_EQ (rig.panel.subtitleText(), utf8 (c.subtitle));
    }

    PanelRig several ({ { "A", "", 0, 5 }, { "B", "", 0, 5 }, { "C", "", 3, 1 }, { "D", "", 3, 1 }, { "E", "", 3, 1 } });
    EXPECT_TRUE (several.panel.clashSentence().startsWith (utf8 ("2 posições têm dois programas (bancos A, D).")));
}

TEST (NordProgramMemoryPanel, LayoutAtTheLargestCardWithAndWithoutBanner)
{
    PanelRig plain (bankAWithSingles (3));
    auto& p = plain.panel;
    EXPECT_EQ (p.cardArea, juce::Rectangle<int> (16, 16, 1180, 820));
    EXPECT_EQ (p.gridArea, juce::Rectangle<int> (40, 172, 1132, 582));
    EXPECT_EQ (p.bankTabs[0].getBounds(), juce::Rectangle<int> (40, 104, 134, 54));
    EXPECT_EQ (p.bankTabs[7].getX(), 40 + 7 * (134 + 8));
    EXPECT_EQ (p.cellBounds (0), juce::Rectangle<int> (40, 172, 136, 67));
    EXPECT_EQ (p.cellBounds (63), juce::Rectangle<int> (40 + 7 * 142, 172 + 7 * 73, 136, 67));
    EXPECT_EQ (p.closeButton.getBounds(), juce::Rectangle<int> (1068, 44, 104, 40));
    EXPECT_EQ (p.backupButton.getBounds(), juce::Rectangle<int> (982, 770, 190, 44));
    EXPECT_TRUE (p.bannerArea.isEmpty());
    EXPECT_FALSE (p.nextConflictButton.isVisible());
    EXPECT_TRUE (p.clashNoteArea.isEmpty());
    EXPECT_EQ (p.statusArea.getY(), 768);

    // Hit testing: the centre of a position hits it, the gap beside it hits nothing.
    EXPECT_EQ (p.slotAt (p.cellBounds (9).getCentre()), 9);
    EXPECT_EQ (p.slotAt ({ p.cellBounds (0).getRight() + 2, p.cellBounds (0).getCentreY() }), -1);
    EXPECT_EQ (p.slotAt ({ 5, 5 }), -1);

    PanelRig clash ({ { "A", "", 1, 0 }, { "B", "", 1, 0 } });
    auto& q = clash.panel;
    EXPECT_EQ (q.bannerArea, juce::Rectangle<int> (40, 104, 1132, 56));
    EXPECT_TRUE (q.nextConflictButton.isVisible());
    EXPECT_EQ (q.nextConflictButton.getBounds(), juce::Rectangle<int> (986, 112, 176, 40));
    EXPECT_EQ (q.gridArea.getHeight(), 514);
    EXPECT_EQ (q.cellBounds (0).getHeight(), 59);
    EXPECT_EQ (q.clashNoteArea, juce::Rectangle<int> (794, 768, 176, 48));

    // A tiny panel degrades to empty areas rather than overlapping ones.
    q.setSize (60, 40);
    EXPECT_GE (q.gridArea.getHeight(), 0);
    EXPECT_EQ (q.slotAt ({ 30, 20 }), -1);

    for (int slot : { 0, 9, 63 })
    {
        EXPECT_GE (q.cellBounds (slot).getWidth(), 0) << slot;
        EXPECT_GE (q.cellBounds (slot).getHeight(), 0) << slot;
    }

    juce::Image image (juce::Image::ARGB, 60, 40, true);
    juce::Graphics g (image);
    q.paint (g);
}

TEST (NordProgramMemoryPanel, ClickShiftClickDragAndKeys)
{
    auto programs = bankAWithSingles (12);
    programs.push_back ({ "Twin", "", 0, 5 });   // slot 5 becomes a clash: never selected
    programs.push_back ({ "Other bank", "", 1, 0 });
    PanelRig rig (programs, 0, true);
    auto& p = rig.panel;

    // A shift-click without an anchor is a plain click.
    rig.click (2, shift);
    EXPECT_EQ (p.selection, (std::set<int> { 2 }));
    rig.click (2);
    EXPECT_TRUE (p.selection.empty());

    rig.click (0);
    rig.click (10, shift);
    EXPECT_EQ (p.selection, (std::set<int> { 0, 1, 2, 3, 4, 6, 7, 8, 9, 10 }));
    EXPECT_EQ (p.removeButton.getButtonText(), utf8 ("Tirar da memória (10)"));
    EXPECT_FALSE (p.listenButton.isEnabled());

    // A click on a selected position unselects; the drag that follows unselects what it passes.
    rig.click (3);
    rig.drag (4);
    rig.drag (5);    // the clash is passed over
    EXPECT_EQ (p.selection, (std::set<int> { 0, 1, 2, 6, 7, 8, 9, 10 }));

    // Selections in another bank stay; command + A adds the shown bank's singles.
    p.showBank (1);
    ASSERT_TRUE (rig.key ('A', command));
    EXPECT_EQ (p.selection.count (13), 1u);
    EXPECT_EQ (p.selection.size(), 9u);

    ASSERT_TRUE (rig.key (juce::KeyPress::deleteKey));
    ASSERT_EQ (rig.removed.size(), 1u);
    EXPECT_EQ (rig.removed[0], (std::vector<int> { 0, 1, 2, 6, 7, 8, 9, 10, 13 }));

    // Esc empties the selection first and closes only the second time.
    EXPECT_TRUE (rig.key (juce::KeyPress::escapeKey));
    EXPECT_TRUE (p.selection.empty());
    EXPECT_EQ (rig.closes, 0);
    EXPECT_TRUE (rig.key (juce::KeyPress::escapeKey));
    EXPECT_EQ (rig.closes, 1);

    // Delete with nothing selected raises nothing; command + Z is used whether or not undo is possible.
    EXPECT_TRUE (rig.key (juce::KeyPress::deleteKey));
    EXPECT_EQ (rig.removed.size(), 1u);
    EXPECT_TRUE (rig.key ('Z', command));
    EXPECT_EQ (rig.undos, 1);
    p.undoButton.setEnabled (false);
    EXPECT_TRUE (rig.key ('Z', command));
    EXPECT_EQ (rig.undos, 1);
    EXPECT_FALSE (rig.key ('Q'));

    // Arrows wrap between A and H.
    p.showBank (0);
    rig.key (juce::KeyPress::leftKey);
    EXPECT_EQ (p.currentBank, 7);
    rig.key (juce::KeyPress::rightKey);
    EXPECT_EQ (p.currentBank, 0);

    // A double-click auditions a single program only.
    p.mouseDoubleClick (rig.event (p.cellBounds (6).getCentre().toFloat(), {}, 2));
    p.mouseDoubleClick (rig.event (p.cellBounds (5).getCentre().toFloat(), {}, 2));
    p.mouseDoubleClick (rig.event (p.cellBounds (40).getCentre().toFloat(), {}, 2));
    EXPECT_EQ (rig.listened, std::vector<int> { 6 });
}

TEST (NordProgramMemoryPanel, ARunningBackupLocksEverythingButHover)
{
    PanelRig rig (bankAWithSingles (4), 2);
    auto& p = rig.panel;
    EXPECT_TRUE (p.backupButton.isEnabled());
    EXPECT_TRUE (p.restoreButton.isVisible());
    EXPECT_EQ (p.restoreButton.getButtonText(), "Restaurar removidos (2)");

    rig.progress = 0.426;
    p.timerCallback();
    EXPECT_TRUE (p.cancelBackupButton.isVisible());
    EXPECT_FALSE (p.removeButton.isVisible());
    EXPECT_FALSE (p.restoreButton.isVisible());
    EXPECT_FALSE (p.closeButton.isEnabled());
    EXPECT_FALSE (p.bankTabs[3].isEnabled());
    EXPECT_EQ (p.cancelBackupButton.getBounds(), juce::Rectangle<int> (850, 770, 120, 44));

    rig.click (1);
    EXPECT_TRUE (p.selection.empty());
    EXPECT_TRUE (rig.key (juce::KeyPress::escapeKey));
    EXPECT_EQ (rig.closes, 0);
    p.mouseMove (rig.event (p.cellBounds (1).getCentre().toFloat(), {}, 0));
    EXPECT_EQ (p.hoverCell, 1);

    rig.progress = -1.0;
    p.timerCallback();
    EXPECT_FALSE (p.cancelBackupButton.isVisible());
    EXPECT_TRUE (p.closeButton.isEnabled());
}

TEST (NordProgramMemoryPanel, PickModeTargetsSentencesAndConfirm)
{
    PanelRig rig ({ { "Hymn", "", 0, 3 }, { "Choir", "", 2, 9 }, { "Pad", "", 2, 9 }, { "Old Hymn", "", 2, 10 } });
    auto& p = rig.panel;
    std::vector<std::pair<int, int>> picks;

    p.beginPick ("Hymn", 9, [&] (int b, int s) { picks.push_back ({ b, s }); });
    EXPECT_EQ (p.currentBank, 7);
    EXPECT_EQ (p.closeButton.getButtonText(), "Cancelar");
    EXPECT_EQ (p.backupButton.getButtonText(), "Gravar");
    EXPECT_FALSE (p.backupButton.isEnabled());
    EXPECT_FALSE (p.nextConflictButton.isVisible());
    EXPECT_EQ (p.pickSentence(), utf8 ("Clique numa posição. No Nord cada posição guarda um programa só."));

    // Return without a target does nothing.
    EXPECT_TRUE (rig.key (juce::KeyPress::returnKey));
    EXPECT_TRUE (picks.empty());

    struct Case { int bank, slot; const char* sentence; };
    const std::vector<Case> cases {
        { 7, 0, "H:11 está vazia: Hymn vai para lá." },
        { 0, 3, "A:14: grava por cima de Hymn." },
        { 2, 9, "C:22: Hymn fica no lugar de Choir / Pad, que sai da memória (o arquivo dele fica no disco)." },
        { 2, 10, "C:23: Hymn fica no lugar de Old Hymn, que sai da memória (o arquivo dele fica no disco)." },
    };

    for (const auto& c : cases)
    {
        p.showBank (c.bank);
        rig.click (c.slot);
        EXPECT_EQ (p.pickSentence(), utf8 (c.sentence));
    }

    EXPECT_EQ (p.backupButton.getButtonText(), "Gravar em C:23");
    p.showBank (0);   // switching banks keeps the target
    EXPECT_TRUE (rig.key (juce::KeyPress::returnKey));
    EXPECT_EQ (picks, (std::vector<std::pair<int, int>> { { 2, 10 } }));
    EXPECT_FALSE (p.pickMode);
    EXPECT_EQ (p.backupButton.getButtonText(), utf8 ("Salvar backup…"));
    EXPECT_TRUE (rig.key (juce::KeyPress::returnKey) == false);
    EXPECT_EQ (picks.size(), 1u);

    // Esc in pick mode leaves it without calling the pick, then closes.
    p.beginPick ("Hymn", 0, [&] (int b, int s) { picks.push_back ({ b, s }); });
    rig.click (7);
    rig.key (juce::KeyPress::escapeKey);
    EXPECT_FALSE (p.pickMode);
    EXPECT_EQ (picks.size(), 1u);
    EXPECT_EQ (rig.closes, 1);
}

TEST (NordProgramMemoryPanel, NextClashScanAndConflictChooser)
{
    // Clashes at A:11 (three programs), C:12 and F:88; C:12 and F:88 each hold a program from "Sunday".
    PanelRig rig ({ { "One", "Sunday.ns4b", 0, 0 }, { "Two", "Monday.ns4b", 0, 0 }, { "Three", "Tuesday.ns4b", 0, 0 },
                    { "Keep me", "Sunday.ns4b", 2, 1 }, { "Drop me", "Monday.ns4b", 2, 1 },
                    { "Also kept", "Sunday.ns4b", 5, 63 }, { "Also dropped", "Tuesday.ns4b", 5, 63 },
                    { "Alone", "Monday.ns4b", 6, 0 } });
    auto& p = rig.panel;

    // The scan starts at the second position of the shown bank, so A:11 is examined last.
    p.showNextConflict();
    EXPECT_EQ (p.currentBank, 2);
    EXPECT_EQ (p.lastConflictCell, 1);
    p.showNextConflict();
    EXPECT_EQ (p.currentBank, 5);
    p.showNextConflict();
    EXPECT_EQ (p.currentBank, 0);
    EXPECT_EQ (p.lastConflictCell, 0);

    NordProgramMemoryPanel::ConflictChooser chooser (p, 0, 0, p.cells[0][0]);
    chooser.resized();
    EXPECT_EQ (chooser.getWidth(), 460);
    EXPECT_EQ (chooser.getHeight(), 64 * 3 + 208);
    EXPECT_TRUE (chooser.sameForOthersToggle.isVisible());
    EXPECT_EQ (chooser.sameForOthersToggle.getButtonText(), utf8 ("Fazer o mesmo nas outras 2 posições repetidas"));
    EXPECT_EQ (chooser.keepButton.getBounds(), juce::Rectangle<int> (182, chooser.getHeight() - 54, 260, 44));
    EXPECT_EQ (chooser.chooserCancelButton.getBounds(), juce::Rectangle<int> (52, chooser.getHeight() - 54, 120, 44));
    EXPECT_EQ (chooser.listenButtons[1]->getBounds(), juce::Rectangle<int> (362, 92 + 64 + 12, 70, 32));
    EXPECT_EQ (chooser.keepButton.getButtonText(), "Ficar com One");

    // Only the others of this position leave, unless the toggle is on.
    EXPECT_EQ (chooser.programsToRemove(), (std::vector<int> { 1, 2 }));
    chooser.sameForOthersToggle.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (chooser.programsToRemove(), (std::vector<int> { 1, 2, 4, 6 }));

    // A click on the second row chooses it; with the toggle, only clashes holding a Monday program follow.
    chooser.mouseUp (rig.event ({ 100.0f, 92.0f + 64.0f + 20.0f }, {}, 1).getEventRelativeTo (&chooser));
    EXPECT_EQ (chooser.chosen, 1);
    EXPECT_EQ (chooser.keepButton.getButtonText(), "Ficar com Two");
    EXPECT_EQ (chooser.programsToRemove(), (std::vector<int> { 0, 2, 3 }));

    chooser.keepChosen();
    ASSERT_EQ (rig.removed.size(), 1u);
    EXPECT_EQ (rig.removed[0], (std::vector<int> { 0, 2, 3 }));

    // With a single clash in the whole memory the toggle is absent and the chooser 40 shorter.
    PanelRig single ({ { "A", "", 1, 7 }, { "B", "", 1, 7 } });
    NordProgramMemoryPanel::ConflictChooser small (single.panel, 1, 7, single.panel.cells[1][7]);
    EXPECT_FALSE (small.sameForOthersToggle.isVisible());
    EXPECT_EQ (small.getHeight(), 64 * 2 + 168);
    single.panel.showNextConflict();
    single.panel.showNextConflict();
    EXPECT_EQ (single.panel.lastConflictCell, 7);

    // A chooser whose model was replaced never reads past the new list.
    single.panel.setPrograms ({}, 0, false, 0);
    EXPECT_TRUE (small.programsToRemove().empty());
    juce::Image image (juce::Image::ARGB, 460, small.getHeight(), true);
    juce::Graphics g (image);
    small.paint (g);
}
