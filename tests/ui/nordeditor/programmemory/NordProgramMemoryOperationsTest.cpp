// The program-memory operations over private Nord folders, with a recording host in place of the overlay and the
// engine: taking programs out with undo, failed list writes, restoring, auditioning, STORE AS and the closing panel.

#include "ui/nordeditor/programmemory/NordProgramMemoryOperations.h"
#include "nord/library/CheckedFileWrite.h"
#include "nord/library/NordPaths.h"
#include "tests/ui/nordeditor/programmemory/ProgramMemoryTestSupport.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using namespace belvarion::test::programmemory;
using belvarion::nord::NordPaths;

TEST (NordProgramMemoryOperations, TakingOutUndoAndRestore)
{
    OpsRig rig;
    rig.program ("Anthem.ns4p", 0, 0);
    rig.program ("Choir.ns4p", 0, 1);
    rig.program ("Hymn.ns4p", 0, 2);
    rig.program ("Psalm.ns4p", 1, 0);
    const auto before = rig.program ("Before.ns4p", 1, 1);
    ASSERT_TRUE (NordPaths::setProgramsRemoved ({ NordPaths::programMemoryKey (before, {}) }, true));
    rig.ops->openProgramMemoryPanel();
    auto& panel = *rig.ops->programMemoryPanel;
    ASSERT_EQ (panel.programs.size(), 4u);
    EXPECT_EQ (panel.removedCount, 1);
    EXPECT_EQ (panel.programs[0].origin, "gravado no Belvarion");   // a plain file of the Nord folder

    panel.onRemovePrograms ({ 0, 1, 2 });
    EXPECT_EQ (panel.notice, utf8 ("3 programas saíram da memória · nenhum arquivo foi apagado"));
    EXPECT_FALSE (panel.noticeIsWarning);
    EXPECT_EQ (rig.names(), (std::vector<juce::String> { "Psalm" }));
    EXPECT_EQ (panel.removedCount, 4);
    EXPECT_TRUE (panel.undoButton.isEnabled());
    EXPECT_GE (rig.programsChanged, 1);

    panel.onRemovePrograms ({ 0, 7 });   // an index past the list is skipped
    EXPECT_EQ (panel.notice, utf8 ("1 programa saiu da memória · nenhum arquivo foi apagado"));
    EXPECT_TRUE (rig.names().empty());

    // Undo returns the later taking-out first; a third undo does nothing.
    panel.onUndo();
    EXPECT_EQ (rig.names(), (std::vector<juce::String> { "Psalm" }));
    panel.onUndo();
    EXPECT_EQ (rig.names().size(), 4u);
    EXPECT_FALSE (panel.undoButton.isEnabled());
    panel.onUndo();
    EXPECT_EQ (rig.names().size(), 4u);

    // Restoring brings back also what was taken out before the editor opened, and clears the undo steps.
    panel.onRemovePrograms ({ 3 });
    panel.onRestoreRemoved();
    EXPECT_EQ (rig.names().size(), 5u);
    EXPECT_EQ (panel.removedCount, 0);
    EXPECT_TRUE (rig.ops->removalUndoStack.empty());
    EXPECT_FALSE (panel.undoButton.isEnabled());
}

TEST (NordProgramMemoryOperations, AFailedListWriteWarnsAndKeepsItsUndoStep)
{
    OpsRig rig;
    rig.program ("Anthem.ns4p", 0, 0);
    rig.program ("Choir.ns4p", 0, 1);
    rig.ops->openProgramMemoryPanel();
    auto& panel = *rig.ops->programMemoryPanel;
    const auto removedList = rig.places.nordFolder().getChildFile (NordPaths::removedFileName);
    const auto warning = utf8 ("Não foi possível gravar a memória de programas; nada mudou");

    // Taking out fails: nothing changes on screen, no undo step, and the panel says so in amber.
    belvarion::nord::CheckedFileWrite::failWritesToForTests (removedList);
    panel.onRemovePrograms ({ 0 });
    EXPECT_EQ (rig.names().size(), 2u);
    EXPECT_TRUE (rig.ops->removalUndoStack.empty());
    EXPECT_EQ (panel.notice, warning);
    EXPECT_TRUE (panel.noticeIsWarning);

    belvarion::nord::CheckedFileWrite::failWritesToForTests ({});
    panel.onRemovePrograms ({ 0 });
    panel.onRemovePrograms ({ 0 });
    ASSERT_TRUE (rig.names().empty());

    // Undo fails: the step stays, so a later undo still brings the program back.
    belvarion::nord::CheckedFileWrite::failWritesToForTests (removedList);
    panel.onUndo();
    EXPECT_EQ (rig.ops->removalUndoStack.size(), 2u);
    EXPECT_EQ (panel.notice, warning);
    EXPECT_TRUE (rig.names().empty());

    belvarion::nord::CheckedFileWrite::failWritesToForTests ({});
    panel.onUndo();
    EXPECT_EQ (rig.names(), (std::vector<juce::String> { "Choir" }));
    EXPECT_EQ (rig.ops->removalUndoStack.size(), 1u);
    panel.onUndo();
    EXPECT_EQ (rig.names().size(), 2u);

    // Emptying memory from the menu (no panel in front) fails: the warning goes to the canvas.
    rig.ops->closeProgramMemoryPanel();
    pumpMessages (30);
    belvarion::nord::CheckedFileWrite::failWritesToForTests (rig.places.nordFolder().getChildFile (NordPaths::programListFileName));
    rig.ops->confirmEmptyProgramMemory();
    ASSERT_EQ (rig.boxes.size(), 1u);
    EXPECT_EQ (rig.boxes[0].title, utf8 ("Esvaziar memória Nord"));
    rig.answerBox (0, true);
    EXPECT_EQ (rig.canvasNotices.back(), warning);
    EXPECT_EQ (rig.names().size(), 2u);

    belvarion::nord::CheckedFileWrite::failWritesToForTests ({});
    rig.ops->confirmEmptyProgramMemory();
    rig.answerBox (1, true);
    EXPECT_TRUE (rig.names().empty());
}

// The program is read off the window's thread: the panel keeps what it said until the load hands back, then says
// whether it plays; a load refused at once is a failure at once.
TEST (NordProgramMemoryOperations, AuditionNoticeOnlyWhenTheProgramLoaded)
{
    struct Case { const char* label; bool starts, lands; const char* notice; bool warning; };
    const Case cases[] = {
        { "lands", true, true, "Tocando Choir: toque no teclado para ouvir", false },
        { "fails when it hands back", true, false, "Não foi possível carregar Choir", true },
        { "refused at once", false, false, "Não foi possível carregar Choir", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        OpsRig rig;
        rig.program ("Anthem.ns4p", 0, 0);
        rig.program ("Choir.ns4p", 0, 1);
        rig.loadStarts = c.starts;
        rig.ops->openProgramMemoryPanel();
        auto& panel = *rig.ops->programMemoryPanel;
        panel.notice = "antes";

        panel.onListen (1);
        EXPECT_EQ (rig.loaded, (std::vector<juce::String> { "Choir" }));

        if (c.starts)
        {
            EXPECT_EQ (panel.notice, "antes") << "nothing is said before the program lands";
            ASSERT_EQ (rig.landings.size(), 1u);
            rig.landings[0] (c.lands);
        }

        EXPECT_EQ (panel.notice, utf8 (c.notice));
        EXPECT_EQ (panel.noticeIsWarning, c.warning);

        panel.onListen (5);   // past the list: ignored
        EXPECT_EQ (rig.loaded.size(), 1u);
    }

    // The operations went away before the program landed: the answer finds nothing to tell.
    auto rig = std::make_unique<OpsRig>();
    rig->program ("Choir.ns4p", 0, 1);
    rig->ops->openProgramMemoryPanel();
    rig->ops->programMemoryPanel->onListen (0);
    ASSERT_EQ (rig->landings.size(), 1u);
    auto landing = rig->landings[0];
    rig->ops.reset();
    landing (true);
}

TEST (NordProgramMemoryOperations, StoreAsPicksAndDisplacesOnlyOtherPrograms)
{
    OpsRig rig;
    rig.session = false;
    rig.ops->openStoreAs();
    EXPECT_EQ (rig.canvasNotices, (std::vector<juce::String> { "STORE AS: nenhum programa Nord ativo" }));
    EXPECT_EQ (rig.ops->programMemoryPanel, nullptr);

    const auto own = rig.program ("Mine.ns4p", 2, 5);
    rig.program ("Other A.ns4p", 2, 9);
    rig.program ("Other B.ns4p", 2, 9);
    const auto shared = rig.program ("Shared.ns4p", 3, 0);
    rig.session = true;
    rig.sessionName = "Mine";
    rig.storedBank = 12;

    // Not in memory: the bank the program stores shows first, capped at H.
    rig.ops->openStoreAs();
    auto* panel = rig.ops->programMemoryPanel.get();
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panel->pickMode);
    EXPECT_EQ (panel->currentBank, 7);
    EXPECT_EQ (panel->pickName, "Mine");

    // In memory: its own bank. Storing at a position held by two others takes both out.
    rig.currentFile = own;
    rig.storeResult = rig.places.nordFolder().getChildFile ("Mine C22.ns4p");
    rig.storeMessage = "Gravado em C:22";
    rig.ops->openStoreAs();
    EXPECT_EQ (panel->currentBank, 2);
    panel->pickTarget = 2 * 64 + 9;
    panel->confirmPick();
    EXPECT_EQ (rig.stores, (std::vector<std::pair<int, int>> { { 2, 9 } }));
    EXPECT_EQ (rig.canvasNotices.back(), "Gravado em C:22");
    EXPECT_FALSE (panel->isVisible());
    EXPECT_EQ (NordPaths::programMemory().removed.size(), 2u);
    EXPECT_GE (rig.engineChanged, 1);

    // Over its own position nothing leaves; to a file another program already uses, that one stays.
    NordPaths::writeRemovedPrograms ({});
    rig.refill();
    rig.storeResult = own;
    rig.ops->storeActiveProgramAt (2, 5);
    EXPECT_TRUE (NordPaths::programMemory().removed.empty());
    rig.storeResult = shared;
    rig.ops->storeActiveProgramAt (3, 0);
    EXPECT_TRUE (NordPaths::programMemory().removed.empty());

    // The engine fails: its message shows, the panel closes, memory stays as it was.
    rig.ops->openStoreAs();
    rig.storeResult = juce::File();
    rig.storeMessage = "Falha ao gravar";
    rig.ops->storeActiveProgramAt (2, 9);
    EXPECT_EQ (rig.canvasNotices.back(), "Falha ao gravar");
    EXPECT_TRUE (NordPaths::programMemory().removed.empty());
    pumpMessages (30);
    EXPECT_EQ (rig.ops->programMemoryPanel, nullptr);
    EXPECT_TRUE (rig.ops->removalUndoStack.empty());
}

TEST (NordProgramMemoryOperations, ThePanelIsDeletedLaterAndNeverAfterItsOwner)
{
    OpsRig rig;
    rig.ops->openProgramMemoryPanel();
    rig.ops->programMemoryPanel->onClose();
    EXPECT_NE (rig.ops->programMemoryPanel, nullptr);   // still alive inside its own callback
    EXPECT_FALSE (rig.ops->programMemoryPanel->isVisible());
    pumpMessages (30);
    EXPECT_EQ (rig.ops->programMemoryPanel, nullptr);

    // Reopened before the posted deletion ran: the panel stays.
    rig.ops->openProgramMemoryPanel();
    rig.ops->programMemoryPanel->onClose();
    rig.ops->openProgramMemoryPanel();
    pumpMessages (30);
    EXPECT_NE (rig.ops->programMemoryPanel, nullptr);

    // Closed and destroyed in the same turn: the posted deletion finds nobody.
    rig.ops->programMemoryPanel->onClose();
    rig.ops.reset();
    pumpMessages (30);

    // A program stored by the canvas into a new file is listed; one already listed only repaints.
    OpsRig again;
    again.program ("Listed.ns4p", 0, 0);
    const int changes = again.programsChanged;
    again.ops->programStored (again.places.nordFolder().getChildFile ("Listed.ns4p"));
    EXPECT_EQ (again.programsChanged, changes);
    belvarion::test::nordeditor::writeNordFile (again.places.nordFolder().getChildFile ("New.ns4p"),
                                                belvarion::test::nordeditor::storedAt ("ns4p", 0, 1));
    again.ops->programStored (again.places.nordFolder().getChildFile ("New.ns4p"));
    EXPECT_EQ (again.programsChanged, changes + 1);
}
