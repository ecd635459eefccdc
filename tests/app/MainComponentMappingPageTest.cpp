// The MIDI mapping page in the running main component, in a real window on the private X server: opened from its
// button in mapping mode, a row armed and a keyboard's controller learned into it (the row's binding, the
// component tree and regions of the window's picture checked), a hand-made binding saved, a binding deleted,
// every map cleared after the confirmation, and a bundle exported and imported back through the choosers'
// answers. Also the command list without a page, the stored-target texts, and the notes dock given back after learn.

#include "dsp/MasterProcessor.h"
#include "midi/MappingCommands.h"
#include "midi/MidiLearnSession.h"
#include "midi/TargetIdentity.h"
#include "model/PanelMap.h"
#include "tests/app/MainComponentOnScreen.h"
#include "tests/app/MainComponentRig.h"
#include "tests/app/WindowSnapshot.h"
#include "tests/support/FakeMidiDevices.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"
#include "tests/support/Xvfb.h"
#include "ui/learn/MidiLearnConsoleOverlay.h"
#include "ui/look/RoroVazuRozUder.h"

using namespace belvarion::test;
using namespace belvarion::test::app;

namespace
{
    /** Filters the page to one label and clicks its row (or its delete zone). */
    void clickMappingRow (MidiMappingPanel& page, const juce::String& label, bool deleteZone = false)
    {
        // The second argument asks for the change notification, and the message loop then runs so
        // that the page can filter its list before the visible rows are read.
        page.getSearchBox().setText (label, true);
        pumpMessages (20);
        const auto& rows = page.getVisibleRows();
        // Visible rows hold indices into the full command list, so r is a position on screen and
        // rows[r] the command behind it. The exact label comparison picks the row, so other labels
        // the filter lets through do no harm. With no match r stays -1.
        int r = -1;

        for (int i = 0; i < rows.size() && r < 0; ++i)
            if (page.getCommands()[rows[i]].label == label)
                r = i;

        // A fatal assertion in a helper leaves the helper only: the click is skipped, but the
        // calling test goes on.
        ASSERT_GE (r, 0) << label;
        const auto R = page.getTableRowsArea();
        // Row height depends on how many rows are visible, so the geometry is taken after the
        // filter has been applied.
        const auto g = MidiMappingPanel::rowGeometryFor (R.getHeight(), rows.size());
        // The point is the vertical middle of row r: with r = 2 and a row height of 30 it lies 2 *
        // 30 + 15 = 75 pixels below the top of the rows. Horizontally, 10 pixels from the right
        // edge hits the delete zone and 60 from the left the row itself.
        const juce::Point<int> at (deleteZone ? R.getRight() - 10 : R.getX() + 60, R.getY() + r * g.rowHeight + g.rowHeight / 2);
        // The handlers are called directly on the page, so the click does not depend on the
        // pointer, the window's focus or what lies over the page.
        page.mouseDown (mouseEventAt (page, at));
        page.mouseUp (mouseEventAt (page, at));
    }

    // Gives a pointer into the page's own command list, or null if no label matches exactly. Look
    // the row up again after any action that may rebuild the list, as the tests below do, instead
    // of keeping the pointer.
    const MidiMappingPanel::Command* mappingRowNamed (MidiMappingPanel& page, const juce::String& label)
    {
        for (const auto& c : page.getCommands())
            if (c.label == label)
                return &c;

        return nullptr;
    }

    // Counts the pixels whose red, green and blue each differ from the wanted colour by less than
    // the tolerance. A red of 68 with the default of 40 accepts 29 to 107. The width of that range
    // absorbs the blended edges of text and rounded shapes.
    int mappingCountNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 40)
    {
        int n = 0;
        // Clipping keeps the loops on real pixels. Outside the image JUCE reports transparent
        // black, which could pass for a dark colour.
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                // The whole && chain is the condition of the ?:, so each pixel adds exactly 1 or
                // 0.
                n += std::abs (p.getRed() - colour.getRed()) < tolerance && std::abs (p.getGreen() - colour.getGreen()) < tolerance
                     && std::abs (p.getBlue() - colour.getBlue()) < tolerance ? 1 : 0;
            }

        return n;
    }
}

// One long scenario whose steps build on each other: the number of mappings goes from 1 (learned)
// to 2 (hand-made), back to 1 (deleted), 0 (cleared) and 2 (imported). A step added or moved in
// between shifts the counts and status texts expected later.
TEST (MainComponentMappingPage, OpenArmLearnSaveDeleteClearAndCarryTheMapsInARealWindow)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    // JUCE takes the process for a standalone application when this function pointer is set. The
    // function itself creates no application, and the pointer stays set after the test.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    FakeMidiDevices devices;
    // The second string is the device identifier; the message injected later carries the same name
    // and identifier, which ties the learned binding to this keyboard.
    devices.setInputs ({ { "Teclado A", "kbd-a" } });
    MainComponentRig rig;
    auto& mc = rig.start();
    mc.refreshMidiInputs();
    mc.stopHousekeepingTimer();

    // The notes dock was chosen before learn; learn shows the effects dock and gives the notes back at the end.
    mc.toggleNotesDock();
    // Fatal because the last check, that the notes dock returns after learn, proves nothing unless
    // it was showing at the start.
    ASSERT_TRUE (mc.bottomDockShowsPlayedNotes());

    {
        // The window lives only as long as this block, while the component and the rig outlast it
        // for the check of the saved file.
        MainComponentOnScreen screen (mc, 1280, 800);
        // A cast to a reference throws if the control is not a button, so a wrong component cannot
        // go on as a null pointer.
        auto& learnButton = dynamic_cast<juce::Button&> (*mc.componentFor (belvarion::mainlayout::Control::midiMapButton));
        // The page already exists before it is opened and is only shown and hidden, which is why
        // one pointer serves the whole block.
        auto* page = mc.getMidiMappingPage();
        ASSERT_NE (page, nullptr);
        EXPECT_FALSE (page->isVisible());
        EXPECT_FALSE (mc.getMappingPageButton().isVisible());

        // JUCE posts a triggered click instead of running it at once, so nothing has changed until
        // the messages are pumped.
        learnButton.triggerClick();
        pumpMessages (100);
        ASSERT_TRUE (mc.isMidiLearnActive());
        EXPECT_FALSE (mc.bottomDockShowsPlayedNotes());
        // isShowing also asks that the parents and the window are visible, which isVisible does
        // not; the button has to be reachable on the real screen.
        ASSERT_TRUE (mc.getMappingPageButton().isShowing());

        mc.getMappingPageButton().triggerClick();
        pumpMessages (100);
        ASSERT_TRUE (mc.isMidiMappingPageOpen());
        ASSERT_TRUE (page->isShowing());
        EXPECT_FALSE (mc.getMidiLearnOverlay()->isVisible());
        EXPECT_EQ (mc.getMappingPageButton().getButtonText(), "Voltar ao console");
        EXPECT_TRUE (learnButton.isShowing());
        EXPECT_TRUE (mc.getLocalBounds().contains (page->getBoundsInParent()));
        // A lower bound of 234 rows, so the list may grow without breaking the test.
        EXPECT_GE (page->getCommands().size(), 14 * 16 + 10);
        EXPECT_TRUE (page->isDeviceConnected());
        EXPECT_EQ (page->getDetectedDeviceName(), "Teclado A");

        // The page is above the console: the topmost child under its centre is the page or one of its children.
        const auto centre = page->getBoundsInParent().getCentre();
        auto* under = mc.getComponentAt (centre);
        EXPECT_TRUE (under == page || page->isParentOf (under));

        // Learn from the page: switch it on, pick "Volume  Canal 1", move a knob of the keyboard.
        page->getLearnButton().triggerClick();
        pumpMessages (50);
        ASSERT_TRUE (page->isLearning());
        // While the page is learning, a click on a row arms it as the pending target. Labels count
        // layers from 1 and parameter identifiers from 0, so "Canal 1" is expected as "vol0".
        clickMappingRow (*page, "Volume  Canal 1");
        EXPECT_TRUE (page->getStatusText().startsWith ("Mova agora o controle MIDI para  Volume  Canal 1")) << page->getStatusText();
        EXPECT_EQ (mc.getMidiLearnSession()->pendingTarget().parameterId, "vol0");

        // Controller 21 on channel 1 with value 90. The binding reaches the page through the
        // message loop, so the row is polled for up to three seconds, and looked up afresh on each
        // poll because the list may have been rebuilt.
        rig.inject (juce::MidiMessage::controllerEvent (1, 21, 90), "kbd-a", "Teclado A");
        ASSERT_TRUE (pumpUntil ([&] {
            const auto* row = mappingRowNamed (*page, "Volume  Canal 1");
            return row != nullptr && row->isBound;
        }, 3000));

        const auto* learned = mappingRowNamed (*page, "Volume  Canal 1");
        EXPECT_EQ (learned->bindingText, "CC 21");
        EXPECT_EQ (learned->deviceName, "Teclado A");
        EXPECT_EQ (learned->channel, 1);
        EXPECT_TRUE (learned->hasStoredTarget);
        EXPECT_TRUE (page->getStatusText().startsWith ("Mapeamento salvo: ")) << page->getStatusText();
        EXPECT_TRUE (page->getStatusText().endsWith (juce::String::fromUTF8 ("•  CC 21"))) << page->getStatusText();
        EXPECT_EQ (page->mappingCount, 1);

        // Gives the repaint of the new binding and status time to finish before the picture is
        // taken.
        pumpMessages (150);
        const auto picture = keepWindowSnapshot (mc, "midi-mapping-page");
        const auto origin = page->getPosition();
        // The page reports its areas in its own coordinates while the picture covers the main
        // component, so each area is moved by the page's position. Trimming 12 pixels leaves the
        // area's edges out of the count.
        EXPECT_GT (mappingCountNear (picture, page->getCategoriesArea().translated (origin.x, origin.y).reduced (12),
                                     juce::Colour (0xff8d1728u)), 200) << "the selected category's burgundy";
        EXPECT_GT (mappingCountNear (picture, page->getStatusArea().translated (origin.x, origin.y), juce::Colour (0xff44d477u)), 8)
            << "the green status of a saved mapping";
        {
            // The bound row's control pill is green; the unbound row under it is not.
            const auto R = page->getTableRowsArea().translated (origin.x, origin.y);
            // The search text from the last click still filters the table, so rows 0 and 1 below
            // are positions in the filtered list, not in the full one.
            const auto rh = MidiMappingPanel::rowGeometryFor (page->getTableRowsArea().getHeight(), page->getVisibleRows().size()).rowHeight;
            const auto columns = MidiMappingPanel::tableColumns (R.getWidth());
            // Counts pixels where green clearly leads: more than 40 above red and more than 20
            // above blue. The status green (68, 212, 119) passes, since 212 exceeds 108 and 139. A
            // grey has equal channels and cannot pass, which allows the strict zero for the
            // unbound row.
            auto greenIn = [&] (int row)
            {
                int n = 0;
                const juce::Rectangle<int> cell (R.getX() + columns[5].x, R.getY() + row * rh, columns[5].width, rh);

                for (int y = cell.getY(); y < cell.getBottom(); ++y)
                    for (int x = cell.getX(); x < cell.getRight(); ++x)
                    {
                        const auto p = picture.getPixelAt (x, y);
                        n += p.getGreen() > p.getRed() + 40 && p.getGreen() > p.getBlue() + 20 ? 1 : 0;
                    }

                return n;
            };

            EXPECT_GT (greenIn (0), 20) << "the bound row's green control pill";
            EXPECT_EQ (greenIn (1), 0) << "an unbound row's grey pill";
        }
        const auto hero = page->getHeroArea().translated (origin.x, origin.y);
        EXPECT_GT (mappingCountNear (picture, hero.withWidth (300).reduced (30, 10), juce::Colour (0xfff4f5f7u)), 50)
            << "the page title";

        // A hand-made binding: PANIC on CC 30 of the keyboard.
        page->setLearning (false, true);
        // Learn was switched off just before, so this click selects the row for editing by hand
        // and does not wait for a controller.
        clickMappingRow (*page, "PANIC");
        // Item identifiers are one above the controller number, as JUCE keeps 0 for "nothing
        // selected": 31 means CC 30, and 22 further down means CC 21.
        page->getNumberBox().setSelectedId (31);
        page->getSaveButton().triggerClick();
        pumpMessages (50);
        EXPECT_TRUE (page->getStatusText().startsWith ("Mapeamento salvo: PANIC")) << page->getStatusText();
        ASSERT_NE (mappingRowNamed (*page, "PANIC"), nullptr);
        EXPECT_EQ (mappingRowNamed (*page, "PANIC")->bindingText, "CC 30");

        // CC 21 is taken by the layer's volume: a button there is refused with its owner's name. (The saved row
        // changed its binding, so it is selected again.)
        EXPECT_EQ (page->getSelectedIndex(), -1);
        clickMappingRow (*page, "PANIC");
        page->getNumberBox().setSelectedId (22);
        page->getSaveButton().triggerClick();
        pumpMessages (50);
        EXPECT_EQ (page->getStatus(), MidiMappingPanel::Status::Error);
        EXPECT_TRUE (page->getStatusText().startsWith (utf8 ("Esse controle já está atribuído a  "))) << page->getStatusText();

        // Export, then delete the PANIC binding from its row's delete zone.
        const auto bundleFile = freshFolder ("mapping-bundle").getChildFile ("Belvarion-MIDI.belvarion-midi.xml");
        // The export runs after the refused save and before the deletion, so the bundle holds both
        // mappings, with PANIC still on CC 30. The import at the end relies on that.
        mc.finishMidiMappingsExport (bundleFile, mc.prepareMidiMappingsBundle());
        EXPECT_EQ (page->getStatusText(), "Mapeamentos MIDI exportados");
        // An empty file is how a cancelled chooser answers. It is reported as a cancellation with
        // an idle status, not as an error.
        mc.finishMidiMappingsExport ({}, "x");
        EXPECT_EQ (page->getStatusText(), "Exportacao cancelada");
        EXPECT_EQ (page->getStatus(), MidiMappingPanel::Status::Idle);

        clickMappingRow (*page, "PANIC", true);
        pumpMessages (20);
        EXPECT_EQ (page->getStatusText(), "Mapeamento removido");
        // Deleting removes the binding, not the row: PANIC is a fixed command and stays in the
        // list, unbound. A second click on its delete zone therefore has a row to hit and only
        // reports that there is nothing to remove.
        EXPECT_FALSE (mappingRowNamed (*page, "PANIC")->isBound);
        clickMappingRow (*page, "PANIC", true);
        EXPECT_EQ (page->getStatusText(), utf8 ("Este comando ainda não possui mapeamento"));

        // Clear everything: the first press only asks, the second clears both files.
        page->getClearButton().triggerClick();
        pumpMessages (20);
        EXPECT_TRUE (mc.isClearMapsConfirmationPending());
        EXPECT_EQ (mc.getMidiLearnPanel()->getStage(), MidiLearnPanel::Stage::confirmation);
        // The first press must leave the data alone: the learned volume mapping, the one left
        // after the deletion, is still counted.
        EXPECT_EQ (page->mappingCount, 1);
        page->getClearButton().triggerClick();
        pumpMessages (20);
        EXPECT_FALSE (mc.isClearMapsConfirmationPending());
        EXPECT_EQ (page->getStatusText(), "Todos os mapeamentos MIDI foram apagados e salvos");
        EXPECT_EQ (page->mappingCount, 0);
        // Exactly one log line for two presses shows that the first one cleared nothing.
        EXPECT_EQ (rig.log.count ("MIDI MAP: todos os mapeamentos foram apagados"), 1);

        // The exported bundle brings the two mappings back.
        mc.finishMidiMappingsImport (bundleFile);
        EXPECT_EQ (page->getStatusText(), "Mapeamentos MIDI importados, verificados e salvos");
        EXPECT_EQ (page->mappingCount, 2);
        EXPECT_EQ (mappingRowNamed (*page, "PANIC")->bindingText, "CC 30");
        mc.finishMidiMappingsImport ({});
        EXPECT_EQ (page->getStatusText(), "Importacao cancelada");

        // Back to the console, then "Concluir MIDI" ends learn: the page goes, the notes dock comes back.
        mc.getMappingPageButton().triggerClick();
        pumpMessages (50);
        EXPECT_FALSE (page->isVisible());
        EXPECT_TRUE (mc.getMidiLearnOverlay()->isVisible());
        learnButton.triggerClick();
        pumpMessages (100);
        EXPECT_FALSE (mc.isMidiLearnActive());
        EXPECT_FALSE (mc.getMappingPageButton().isVisible());
        EXPECT_TRUE (mc.bottomDockShowsPlayedNotes());
    }

    // Read from disk after the window is gone. The clear had emptied the maps, so finding both
    // controllers shows that the import was saved and not just held in memory.
    const auto ccMap = belvarionSettingsFile().getSiblingFile ("midi-cc-map.xml").loadFileAsString();
    EXPECT_TRUE (ccMap.contains ("cc=\"21\"") && ccMap.contains ("cc=\"30\"")) << ccMap;
}

TEST (MainComponentMappingPage, TheCommandListAndTheStoredTargetTexts)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    auto rows = mc.buildMidiMappingCommands();

    // Captures rows by reference, so after the list is rebuilt further down the same lambda
    // searches the new one. Pointers it returned earlier are invalid from then on.
    auto find = [&] (const juce::String& label) -> const MidiMappingPanel::Command*
    {
        for (const auto& c : rows)
            if (c.label == label)
                return &c;

        return nullptr;
    };

    // The value is the zero-based layer or scene, so "Canal 14" gives 13 and "Cena 3" gives 2.
    // Commands that belong to no layer or scene carry -1.
    struct Expected
    {
        juce::String label, category;
        MidiMappingPanel::TargetKind kind;
        int value;
    };

    const Expected expected[] = {
        { "Volume  Canal 1", "Mixer", MidiMappingPanel::TargetKind::LayerVolume, 0 },
        { "Reverb  Canal 14", "Efeitos", MidiMappingPanel::TargetKind::LayerReverb, 13 },
        { utf8 ("Compressão  Canal 2"), "Efeitos", MidiMappingPanel::TargetKind::LayerCompression, 1 },
        { "Mute  Canal 3", "Mixer", MidiMappingPanel::TargetKind::Parameter, 2 },
        { "EQ agudo  Canal 1", "Efeitos", MidiMappingPanel::TargetKind::Parameter, 0 },
        { utf8 ("Volume do Pad Contínuo"), "Pad / Trigger", MidiMappingPanel::TargetKind::PadVolume, -1 },
        { "Volume Master", "Mixer", MidiMappingPanel::TargetKind::MasterVolume, -1 },
        { "Transpose global", "Instrumentos", MidiMappingPanel::TargetKind::Parameter, -1 },
        { "PANIC", "Transporte", MidiMappingPanel::TargetKind::Panic, -1 },
        { "Carregar  Cena 3", utf8 ("Live / Sessão"), MidiMappingPanel::TargetKind::LoadScene, 2 },
        { "Alternar sustain", "Transporte", MidiMappingPanel::TargetKind::SustainToggle, -1 },
    };

    for (const auto& e : expected)
    {
        const auto* row = find (e.label);
        // Fatal, because the lines after it read through the pointer.
        ASSERT_NE (row, nullptr) << e.label;
        EXPECT_EQ (row->category, e.category) << e.label;
        EXPECT_EQ (row->kind, e.kind) << e.label;
        EXPECT_EQ (row->value, e.value) << e.label;
        EXPECT_FALSE (row->isBound) << e.label;
    }

    // Mute has no target kind of its own: it is an ordinary parameter row, so the layer, the
    // sub-index, the parameter identifier and the processor identity together say what it
    // controls.
    const auto* mute = find ("Mute  Canal 3");
    EXPECT_EQ (mute->subIndex, 1);
    EXPECT_EQ (mute->parameterId, "mute2");
    EXPECT_TRUE (mute->processorIdentity.startsWith ("internal:v1:slot:")) << mute->processorIdentity;

    // Stored mappings: the master's row takes the first in key order; the second and a pending one get rows of
    // their own; an action bound twice marks its row.
    using namespace BelvarionMidiMapping;
    auto& st = mc.getMidiSide().state();

    {
        // The maps are edited under their lock, and the inner block releases it before the command
        // list is built from them.
        const juce::ScopedLock l (st.midiMapLock);
        // Both master entries differ in their key only by source and device name, so "midi:a"
        // sorts before "midi:b" and decides which one the fixed master row shows.
        st.controllerMap[{ "midi:a", 1, 7, false, "Teclado A" }] = { -1, -1, -1, "Master", "master", masterProcessorIdentity() };
        st.controllerMap[{ "midi:b", 1, 7, false, "Teclado B" }] = { -1, -1, -1, "Master", "master", masterProcessorIdentity() };
        st.controllerMap[{ "midi:a", 1, 9, false, "Teclado A" }] = { 2, 4, -1, "Corte", "cutoff", "hosted:v2:ausente" };
        st.noteActionMap[{ "midi:a", 1, 60, false, "Teclado A" }] = { actionPanic, -1 };
        AcaoDeCC button;
        // Only the action is set; the other fields keep their defaults.
        button.action = { actionPanic, -1 };
        st.controllerActionMap[{ "midi:a", 1, 64, false, "Teclado A" }] = button;
    }

    // Assigning the new list destroys the old rows, so every pointer needed from here on is looked
    // up again.
    rows = mc.buildMidiMappingCommands();
    const auto* master = find ("Volume Master");
    ASSERT_NE (master, nullptr);
    EXPECT_TRUE (master->isBound);
    EXPECT_EQ (master->storedSource, "midi:a");
    EXPECT_EQ (master->deviceName, "Teclado A");

    int masterRows = 0, pending = 0;

    for (const auto& c : rows)
    {
        // Slot -1 stands for the master. The two hits are the fixed row, showing the "midi:a"
        // mapping, and the extra row that keeps the "midi:b" mapping visible.
        masterRows += c.hasStoredTarget && c.storedSlotIndex == -1 ? 1 : 0;

        if (c.label == "Mapa pendente (motor indisponivel)  - Corte")
        {
            ++pending;
            EXPECT_EQ (c.category, "Mapas pendentes");
            EXPECT_FALSE (c.needsRevalidation);
        }
    }

    EXPECT_EQ (masterRows, 2);
    EXPECT_EQ (pending, 1);

    const auto* panic = find ("PANIC");
    EXPECT_TRUE (panic->isBound);
    // PANIC is bound to note 60 and to controller 64. The row shows the note and flags the other
    // binding as a duplicate, so neither is silently hidden.
    EXPECT_EQ (panic->bindingKind, "Nota");
    EXPECT_EQ (panic->mode, 1);
    EXPECT_TRUE (panic->hasDuplicateBinding);

    struct Text
    {
        PersistedCCTarget target;
        juce::String text;
    };

    // The cases cover a known identity, a master without identity (an old map), the two pad slots,
    // and a hosted processor that is not there, with and without a stored name. A slot of no known
    // kind, -7, gives an empty text.
    const Text texts[] = {
        { { -1, -1, -1, "Master", "master", masterProcessorIdentity() }, "Master" },
        { { -1, -1, -1, "Master", "master", {} }, "Master  - revalidar mapa antigo" },
        { { -3, -1, -1, {}, {}, {} }, "Pad" },
        { { -4, -1, -1, {}, {}, padSynthIdentity() }, "PAD Engine" },
        { { 2, 4, -1, "Corte", "cutoff", "hosted:v2:ausente" }, "Corte  - revalidar / alvo pendente" },
        { { 2, 4, -1, {}, {}, "hosted:v2:ausente" }, "Parametro  - revalidar / alvo pendente" },
        { { -7, 0, -1, "x", "x", "x" }, {} },
    };

    for (const auto& t : texts)
        EXPECT_EQ (mc.describeCCTarget (t.target), t.text) << t.target.slot;

    // Every stored entry counts, including the second master, the pending one and both PANIC
    // bindings: 3 controller targets + 1 note action + 1 controller action = 5.
    EXPECT_EQ (mc.getMidiMappingCount(), 5);
}

// Pairs panel targets and command rows by position, so it also holds the list to the panel map's
// order.
TEST (MainComponentMappingPage, EveryDrawnPanelTargetHasItsRowWithTheLiveParameterOrItsAction)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    const auto rows = mc.buildMidiMappingCommands();
    const auto& targets = belvarion::nord::panelmap::targets();

    // Pointers into rows, which is const and outlives them. The category prefix, with its trailing
    // space, picks out the panel's rows.
    std::vector<const MidiMappingPanel::Command*> nordRows;
    for (const auto& c : rows)
        if (c.category.startsWith ("Nord "))
            nordRows.push_back (&c);

    // Fatal, since the loop indexes both lists with the same i.
    ASSERT_EQ (nordRows.size(), targets.size());

    const juce::StringArray categories { "Nord Geral", utf8 ("Nord Órgão"), "Nord Piano", "Nord Programa", "Nord Synth",
                                         "Nord Efeitos" };
    int continuous = 0, withParameter = 0;

    for (size_t i = 0; i < targets.size(); ++i)
    {
        const auto& t = targets[i];
        const auto& row = *nordRows[i];
        EXPECT_EQ (row.label, belvarion::nord::panelmap::displayName (t));
        EXPECT_TRUE (categories.contains (row.category)) << row.category;

        // Mode 0 is a continuous control and maps to a parameter; the other modes are actions.
        if (t.mode == 0)
        {
            ++continuous;
            EXPECT_EQ (row.kind, MidiMappingPanel::TargetKind::Parameter);
            EXPECT_EQ (row.subIndex, t.code);
            // Counted instead of asserted for each row, so the total at the end shows how many
            // controls found a parameter with the panel's name prefix.
            withParameter += row.parameterName.startsWith ("Nord") ? 1 : 0;
        }
        else
        {
            EXPECT_EQ (row.kind, MidiMappingPanel::TargetKind::NordControl);
            // Code and mode share one number: code 12 gives 12 in mode 1 and 2012 in mode 3. The
            // modes stay apart only while codes are below 1000.
            EXPECT_EQ (row.value, t.code + 1000 * (t.mode - 1)) << row.label;
        }
    }

    // Each continuous control is the live engine's own panel parameter, so a learned controller lands on it.
    EXPECT_EQ (continuous, 45);
    // Equal to the number of continuous controls, so not one of them lacks its parameter. A
    // control added to or removed from the panel map changes both totals.
    EXPECT_EQ (withParameter, 45);
}
