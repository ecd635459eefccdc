// Program memory through the Nord editor on the real engine: STORE AS reached from the canvas's hook names the program
// (or, unnamed, its anchor layer), the engine writes the program at the picked place, what stood there leaves memory,
// and a store the engine refuses leaves memory as it was.

#include "ui/nordeditor/NordStageEditorOverlay.h"
#include "nord/library/NordPaths.h"
#include "tests/ui/nordeditor/NordEditorTestSupport.h"
#include "tests/ui/nordpanel/CanvasEngineFixture.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using belvarion::nord::NordPaths;

namespace
{
    using Overlay = belvarion::nord::NordStageEditorOverlay<VedizurProcessor>;

    /** The fixture's session program "Culto" (A:16 in Banco/) and a second program "Outro" listed at C:22. */
    struct StoreRig
    {
        canvas::EngineWithProgram f;
        juce::File other;
        std::unique_ptr<Overlay> overlay;
        int engineChanges = 0;

        StoreRig()
        {
            other = nordeditor::writeNordFile (f.places.nordFolder().getChildFile ("Banco").getChildFile ("Outro.ns4p"),
                                               nordeditor::storedAt ("ns4p", 2, 9));
            overlay = std::make_unique<Overlay> (f.engine, 0);
            overlay->setSize (1212, 852);
            overlay->onEngineChanged = [this] { ++engineChanges; };
        }

        ~StoreRig()
        {
            overlay.reset();
            pumpMessages (20);
        }

        belvarion::nord::NordProgramMemoryPanel* panel() const { return overlay->programMemory->programMemoryPanel.get(); }

        void setAnchorName (int layer, const juce::String& name)
        {
            const juce::ScopedLock lock (f.engine.namesLock);
            f.engine.layers[(size_t) layer].timbre = name;
        }

        bool listed (const juce::File& file, int bank, int slot) const
        {
            for (const auto& item : overlay->stage4Programs)
                if (item.file == file && item.bank == bank && item.slot == slot)
                    return true;

            return false;
        }
    };
}

TEST (NordProgramMemoryOnTheEngine, StoreAsShowsTheProgramOrItsAnchorLayerName)
{
    StoreRig rig;
    ASSERT_TRUE (rig.listed (rig.f.programFile, 0, 5));
    ASSERT_TRUE (rig.listed (rig.other, 2, 9));
    rig.setAnchorName (3, "Piano Culto");

    struct Case { const char* programName; int anchor; const char* shown; };
    const Case cases[] {
        { "Culto", 3, "Culto" },
        { "", 3, "Piano Culto" },   // an unnamed program goes by its anchor layer
        { "", 0, "" },              // whose name may be empty
        { "", -1, "" },             // an anchor outside the layers names nothing
    };

    for (const auto& c : cases)
    {
        auto& session = rig.f.engine.nordSession;
        session.program.name = c.programName;
        session.baseLayer = c.anchor;
        rig.overlay->canvas.onStoreAs();

        auto* panel = rig.panel();
        ASSERT_NE (panel, nullptr) << c.shown;
        EXPECT_TRUE (panel->pickMode) << c.shown;
        EXPECT_EQ (panel->pickName, c.shown);
        EXPECT_EQ (panel->getBounds(), rig.overlay->getLocalBounds());
    }
}

TEST (NordProgramMemoryOnTheEngine, StoringAtAnOccupiedPlaceTakesOutWhatStoodThere)
{
    StoreRig rig;
    rig.f.engine.nordSession.program.name = "Culto";
    rig.overlay->canvas.onStoreAs();
    auto* panel = rig.panel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->currentBank, 0);   // where the program is listed

    panel->showBank (2);
    panel->pickTarget = 2 * 64 + 9;
    panel->updateButtons();
    EXPECT_EQ (panel->backupButton.getButtonText(), "Gravar em C:22");
    EXPECT_EQ (panel->pickSentence(), utf8 ("C:22: Culto fica no lugar de Outro, que sai da memória (o arquivo dele fica no disco)."));
    ASSERT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));

    const auto stored = rig.f.places.nordFolder().getChildFile ("Programas gravados").getChildFile ("C22")
                            .getChildFile ("Culto.ns4p");
    EXPECT_TRUE (stored.existsAsFile());
    EXPECT_EQ (rig.overlay->canvas.hudText, "STORE: Culto gravado em C:22");
    EXPECT_EQ (NordPaths::programMemory().removed.count (NordPaths::programMemoryKey (rig.other, {})), 1u);
    EXPECT_TRUE (rig.other.existsAsFile());   // taken out of memory, never deleted
    EXPECT_TRUE (rig.listed (stored, 2, 9));
    EXPECT_FALSE (rig.listed (rig.other, 2, 9));
    EXPECT_GE (rig.engineChanges, 1);
    EXPECT_TRUE (rig.overlay->programMemory->removalUndoStack.empty());

    // The panel closes on a later turn of the message loop.
    EXPECT_FALSE (panel->isVisible());
    pumpMessages (30);
    EXPECT_EQ (rig.panel(), nullptr);
}

TEST (NordProgramMemoryOnTheEngine, AStoreTheEngineRefusesChangesNoMemory)
{
    StoreRig rig;
    rig.f.engine.nordSession.program.name = "Culto";
    rig.overlay->canvas.onStoreAs();
    ASSERT_NE (rig.panel(), nullptr);

    // The session's source went away: the engine cannot read it and writes nothing.
    rig.f.programFile.deleteFile();
    rig.overlay->storeActiveProgramAt (2, 9);

    EXPECT_TRUE (rig.overlay->canvas.hudText.startsWith ("STORE: ")) << rig.overlay->canvas.hudText;
    EXPECT_FALSE (rig.overlay->canvas.hudText.contains ("gravado em"));
    EXPECT_TRUE (NordPaths::programMemory().removed.empty());
    EXPECT_TRUE (rig.listed (rig.other, 2, 9));
    EXPECT_FALSE (rig.f.places.nordFolder().getChildFile ("Programas gravados").exists());
    pumpMessages (30);
    EXPECT_EQ (rig.panel(), nullptr);
}
