// The mapping page on its own: row geometry and the page's card widths, category counts and filters, the selection
// kept by stable identity across new lists, the editor's copy handed to save, the two-step clear with its 4200 ms
// deadline, learn mode's texts and timer, the status texts, and a few painted regions.

#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"
#include "ui/mapping/MidiMappingPanel.h"

#include <gtest/gtest.h>

using belvarion::test::pumpMessages;
using belvarion::test::utf8;
using Command = MidiMappingPanel::Command;
using Kind = MidiMappingPanel::TargetKind;

namespace
{
    // A command as the page would receive it. With the default number of -1 it stays unbound: no
    // control text, and isBound is left as Command sets it. Members without a parameter here keep
    // their Command defaults too, so a test that needs a device or a stored target sets it on the
    // result.
    Command mappingCommand (const juce::String& label, const juce::String& category, int number = -1,
                            Kind kind = Kind::Parameter, int value = -1)
    {
        Command c;
        c.label = label;
        c.category = category;
        c.kind = kind;
        c.value = value;
        c.number = number;

        if (number >= 0)
        {
            // The search looks at this text as well as the label, so its exact form matters: "cc
            // 2" must find "CC 20" and "CC 21" but not "CC 7" or "CC 30".
            c.bindingText = "CC " + juce::String (number);
            c.isBound = true;
        }

        return c;
    }

    // The tests address these commands by position: 2 is PANIC, 3 the row to revalidate, 5 the one
    // with its own device. Adding or reordering entries shifts the expected category counts,
    // visible rows and selected indices below.
    juce::Array<Command> sampleCommands()
    {
        juce::Array<Command> list;
        list.add (mappingCommand ("Volume  Canal 1", "Mixer", 7, Kind::LayerVolume, 0));
        list.add (mappingCommand (utf8 ("Volume do Pad Contínuo"), "Pad / Trigger", -1, Kind::PadVolume));
        list.add (mappingCommand ("PANIC", "Transporte", -1, Kind::Panic));
        list.add (mappingCommand ("Revalidar identidade  - Corte", "Revalidar mapas", 20));
        list.add (mappingCommand ("Mapa pendente (motor indisponivel)  - X", "Mapas pendentes", 21));
        // The one command with a device name. The search "pad" finds it through "Launchpad", since
        // neither its label nor its category holds those letters.
        auto onDevice = mappingCommand ("Tap tempo", "Transporte", 30, Kind::TapTempo);
        onDevice.deviceName = "Launchpad Mini";
        list.add (onDevice);
        return list;
    }

    // A page with its callbacks wired to lists, so a test can check what the owner was told and in
    // which order. The callbacks capture this, so a rig must stay where it was built; a copy would
    // go on recording into the first one.
    struct MappingPageRig
    {
        MappingPageRig (int w = 1280, int h = 760)
        {
            page.setBounds (0, 0, w, h);
            page.onSelect = [this] (const Command& c) { selected.add (c.label); };
            page.onDelete = [this] (const Command& c) { deleted.add (c.label); };
            page.onArm = [this] (const Command& c) { armed.add (c.label); };
            // Save keeps the whole command where the others keep its label, because the tests
            // check the edited channel, number and mode that come with it.
            page.onSave = [this] (const Command& c) { saved.add (c); };
            page.onClearAll = [this] (bool confirmed) { clears.add (confirmed ? "confirmed" : "first"); };
            page.onLearningChanged = [this] (bool on) { learning.add (on ? "on" : "off"); };
        }

        // A single, undragged press or release at p in page coordinates. The page is both the
        // event's component and its originator, and the down position equals the current one, so
        // nothing here can be taken for a drag.
        juce::MouseEvent at (juce::Point<int> p)
        {
            const auto source = juce::Desktop::getInstance().getMainMouseSource();
            const auto f = p.toFloat();
            return juce::MouseEvent (source, f, {}, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &page,
                                     &page, juce::Time::getCurrentTime(), f, juce::Time::getCurrentTime(), 1, false);
        }

        /** The middle of visible row r, `fromRight` pixels inside the rows area's right edge (or at its centre). */
        juce::Point<int> rowPoint (int r, int fromRight = -1)
        {
            const auto R = page.getTableRowsArea();
            // The same geometry function that the table test checks, fed with the filtered row
            // count, so a click still lands on the right row when the row height changes with the
            // list.
            const auto g = MidiMappingPanel::rowGeometryFor (R.getHeight(), page.getVisibleRows().size());
            // r counts from the top of the rows area, not from the start of the list, so it equals
            // the visible row's index while the list is scrolled to its top.
            const int y = R.getY() + r * g.rowHeight + g.rowHeight / 2;
            // Without fromRight the point lies 100 px left of the centre, well away from the
            // delete zone and the scrollbar strip at the right edge. A fromRight of 10 lands in
            // the delete zone.
            return { fromRight < 0 ? R.getCentreX() - 100 : R.getRight() - fromRight, y };
        }

        // Calls the handlers directly, so the page has handled the click when this returns. Button
        // presses through triggerClick are posted instead and need pumpMessages before their
        // effect can be checked.
        void click (juce::Point<int> p) { page.mouseDown (at (p)); page.mouseUp (at (p)); }

        // Paints the page together with its child components. The category test calls it before it
        // reads the category cells.
        juce::Image render()
        {
            juce::Image image (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
            juce::Graphics g (image);
            page.paintEntireComponent (g, false);
            return image;
        }

        MidiMappingPanel page;
        juce::StringArray selected, deleted, armed, clears, learning;
        juce::Array<Command> saved;
    };
}

//==============================================================================
TEST (MidiMappingPanel, RowHeightCapacityAndScrollFollowTheRowsArea)
{
    struct Row
    {
        int height, rows, rowHeight, capacity, maximumScroll;
    };

    // The rows shown are the area's height divided by the row height, rounded down and at least 1;
    // the maximum scroll is what remains of the list. 300 px with 40 rows: 300 / 29 = 10 shown, 40
    // - 10 = 30 to scroll. 10 px with 3 rows: 10 / 29 = 0, raised to 1, which leaves 2.
    const Row rows[] = {
        { 300, 5, 38, 7, 0 },     // 300 / 5 = 60, capped at 38
        { 300, 40, 29, 10, 30 },  // 300 / 12 = 25, raised to 29
        { 300, 0, 38, 7, 0 },     // an empty list divides by one
        { 400, 12, 33, 12, 0 },   // 400 / 12 = 33 stays
        { 10, 3, 29, 1, 2 },      // a tiny area still shows one row
    };

    for (const auto& r : rows)
    {
        const auto g = MidiMappingPanel::rowGeometryFor (r.height, r.rows);
        EXPECT_EQ (g.rowHeight, r.rowHeight) << r.height << " px, " << r.rows << " rows";
        EXPECT_EQ (g.capacity, r.capacity) << r.height << " px, " << r.rows << " rows";
        EXPECT_EQ (g.maximumScroll, r.maximumScroll) << r.height << " px, " << r.rows << " rows";
    }
}

TEST (MidiMappingPanel, APage1280WideHasItsFixedCardWidthsAndToolbarOrder)
{
    MappingPageRig rig (1280, 760);
    auto& page = rig.page;

    EXPECT_EQ (page.getCategoriesArea().getWidth(), 196);
    EXPECT_EQ (page.getDetailsArea().getWidth(), 270);
    // The table takes what the two side cards leave: 1280 less a 10 px margin on each side is
    // 1260, less both cards and the 10 px gap beside each, which gives 774.
    EXPECT_EQ (page.getTableArea().getWidth(), 1260 - 196 - 10 - 270 - 10);
    EXPECT_EQ (page.getHeroArea().getHeight(), 124);   // 0.18 * 760 = 137, capped
    // The top follows from the hero card: it starts at 9, is 124 high and is followed by a gap of
    // 10, so 9 + 124 + 10 = 143. A change to the hero's height cap moves the toolbar too.
    EXPECT_EQ (page.getToolbarArea(), juce::Rectangle<int> (10, 143, 1260, 48));
    EXPECT_EQ (page.getDeviceArea().getWidth(), 238);  // 1242 / 5 = 248, capped

    // From the right: clear, export, import, learn, quick map.
    EXPECT_EQ (page.getClearButton().getRight(), 1270 - 9);
    EXPECT_EQ (page.getClearButton().getWidth(), 118);
    EXPECT_EQ (page.getExportButton().getRight(), page.getClearButton().getX() - 7);
    EXPECT_EQ (page.getImportButton().getRight(), page.getExportButton().getX() - 7);
    EXPECT_EQ (page.getLearnButton().getRight(), page.getImportButton().getX() - 9);
    EXPECT_EQ (page.getQuickMapButton().getRight(), page.getLearnButton().getX() - 7);
    EXPECT_EQ (page.getDetectButton().getX(), page.getDeviceArea().getRight() + 8);

    // Fatal on a mismatch, because the next lines index the first cell.
    ASSERT_EQ (page.getFieldCells().size(), 6);
    // Two columns share the details card inside 12 px of padding on each side, with 7 px between
    // them: (270 - 24 - 7) / 2 = 119 after integer division.
    EXPECT_EQ (page.getFieldCells()[0].getWidth(), (270 - 24 - 7) / 2);
    EXPECT_EQ (page.getTypeBox().getY(), page.getFieldCells()[0].getY() + 10);
    EXPECT_EQ (page.getArmButton().getWidth(), 82);
    EXPECT_EQ (page.getStatusArea(), juce::Rectangle<int> (40, 9 + 10 + 52, 470, 19));

    // A narrow page keeps the minimum widths.
    page.setBounds (0, 0, 900, 600);
    EXPECT_EQ (page.getCategoriesArea().getWidth(), 158);
    EXPECT_EQ (page.getDetailsArea().getWidth(), 214);
    EXPECT_EQ (page.getDeviceArea().getWidth(), 190);
}

TEST (MidiMappingPanel, CategoriesCountExactNamesAndFiltersCombineWithTheSearch)
{
    MappingPageRig rig;
    auto& page = rig.page;
    page.setCommands (sampleCommands());

    // Entry 0 stands for the whole list and counts every command, including those whose category
    // is checked nowhere else here. The other entries keep fixed positions even with a count of 0,
    // which is why the cases below can pick a category by index.
    const auto& cats = page.getCategories();
    EXPECT_EQ (cats[0].count, 6);
    EXPECT_EQ (cats[1].count, 2);  // Transporte
    EXPECT_EQ (cats[2].count, 1);  // Mixer
    EXPECT_EQ (cats[5].count, 1);  // Pad / Trigger
    EXPECT_EQ (cats[7].count, 0);  // Navegação: nobody carries it
    EXPECT_EQ (cats[9].count, 1);  // Revalidar mapas
    EXPECT_EQ (cats[7].name, utf8 ("Navegação"));

    struct Case
    {
        int category;
        juce::String search;
        std::vector<int> visible;
    };

    // Numbers in visible are positions in sampleCommands, not rows on screen. Category and search
    // must both match: "tap" within category 1 leaves 5 out of { 2, 5 }. A search of blanks
    // filters nothing. The cases run on one page, so each sets both filters and inherits nothing
    // from the one before.
    const Case cases[] = {
        { 0, {}, { 0, 1, 2, 3, 4, 5 } },
        { 0, "pad", { 1, 5 } },           // a label and a device name ("Launchpad")
        { 0, "   ", { 0, 1, 2, 3, 4, 5 } },
        { 0, "cc 2", { 3, 4 } },          // the control text
        { 0, "LAUNCHPAD", { 5 } },        // the device, any letter case
        { 1, {}, { 2, 5 } },
        { 1, "tap", { 5 } },
        { 7, {}, {} },
        { 9, {}, { 3 } },
    };

    for (const auto& c : cases)
    {
        // Pick the category by clicking its painted cell, then type the search.
        rig.render();
        // The cells are read after the render and checked before they are indexed; a missing cell
        // would otherwise be an access out of range.
        ASSERT_EQ (page.getCategoryCells().size(), 10);
        rig.click (page.getCategoryCells()[c.category].getCentre());
        page.getSearchBox().setText (c.search, true);
        pumpMessages (10);   // the text editor reports its change asynchronously

        std::vector<int> visible;

        for (auto i : page.getVisibleRows())
            visible.push_back (i);

        EXPECT_EQ (visible, c.visible) << "category " << c.category << " search '" << c.search << "'";
        EXPECT_EQ (page.getSelectedCategory(), c.category);
    }
}

TEST (MidiMappingPanel, TheSelectionFollowsItsStableIdentityAcrossNewLists)
{
    MappingPageRig rig;
    auto& page = rig.page;
    page.setCommands (sampleCommands());
    rig.click (rig.rowPoint (2));
    ASSERT_EQ (page.getSelectedIndex(), 2);
    EXPECT_EQ (rig.selected, juce::StringArray ("PANIC"));
    EXPECT_TRUE (page.getArmButton().isEnabled());

    // Renamed, recategorised and moved: still the same command.
    auto moved = sampleCommands();
    // A copy, taken before the entry is removed from the list. Six commands less one, with the
    // copy added at the end, put it at index 5, where the selection is expected to follow.
    auto panic = moved[2];
    panic.label = "Panico";
    panic.category = "Outros";
    panic.hasDuplicateBinding = true;
    moved.remove (2);
    moved.add (panic);
    page.setCommands (moved);
    EXPECT_EQ (page.getSelectedIndex(), 5);

    // A changed binding is another command: the selection goes and the editor is disabled.
    auto rebound = moved;
    // The number goes from -1 to 12 while the label stays "Panico", so keeping the selection here
    // would mean that the page matches by text or by position.
    rebound.getReference (5).number = 12;
    page.setCommands (rebound);
    EXPECT_EQ (page.getSelectedIndex(), -1);
    EXPECT_FALSE (page.getSaveButton().isEnabled());
    EXPECT_FALSE (page.getTypeBox().isEnabled());

    // Hidden by a filter: the selection is dropped too.
    rig.click (rig.rowPoint (0));
    ASSERT_EQ (page.getSelectedIndex(), 0);
    page.getSearchBox().setText ("tap", true);
    pumpMessages (10);
    EXPECT_EQ (page.getSelectedIndex(), -1);
}

TEST (MidiMappingPanel, StableIdentityComparesBindingTargetAndStoredMappingOnly)
{
    // Starts with a parameter id, a processor and a stored source filled in, so that each case can
    // change one member away from a complete identity.
    const auto base = [] {
        Command c = mappingCommand ("Corte", "Efeitos", 20);
        c.slotIndex = 0;
        c.processorIdentity = "internal:v1:slot:solmea";
        c.parameterId = "cutoff";
        c.parameterName = "Corte";
        c.hasStoredTarget = true;
        c.storedSource = "midi:a";
        return c;
    }();

    struct Case
    {
        const char* what;
        std::function<void (Command&)> change;
        bool same;
    };

    // Texts and positions may change when the owner rebuilds its list, so they leave the identity
    // alone; the binding, the target and the stored mapping decide it. The parameter's name is
    // ignored here because both sides carry the id "cutoff".
    const Case cases[] = {
        { "label", [] (Command& c) { c.label = "Outro"; }, true },
        { "category", [] (Command& c) { c.category = "Mixer"; }, true },
        { "device", [] (Command& c) { c.deviceName = "X"; }, true },
        { "parameter index", [] (Command& c) { c.parameterIndex = 9; }, true },
        { "revalidation flag", [] (Command& c) { c.needsRevalidation = true; }, true },
        { "parameter name with an id", [] (Command& c) { c.parameterName = "Outro"; }, true },
        { "channel", [] (Command& c) { c.channel = 2; }, false },
        { "mode", [] (Command& c) { c.mode = 3; }, false },
        { "kind", [] (Command& c) { c.kind = Kind::Panic; }, false },
        { "parameter id", [] (Command& c) { c.parameterId = "reso"; }, false },
        { "processor", [] (Command& c) { c.processorIdentity = "hosted:v2:x"; }, false },
        { "stored source", [] (Command& c) { c.storedSource = "midi:b"; }, false },
        { "sub index", [] (Command& c) { c.subIndex = 4; }, false },
    };

    for (const auto& c : cases)
    {
        // A fresh copy for each case, so that one change cannot add to the next.
        auto other = base;
        c.change (other);
        EXPECT_EQ (Command::sameStableIdentity (base, other), c.same) << c.what;
    }

    // Without an id the name decides, and an id on one side only never matches.
    auto a = base, b = base;
    a.parameterId = b.parameterId = {};
    b.parameterName = "Outro";
    EXPECT_FALSE (Command::sameSelectedParameterIdentity (a, b));
    b.parameterName = a.parameterName;
    EXPECT_TRUE (Command::sameSelectedParameterIdentity (a, b));
    // The names are equal at this point, so the mismatch comes from the id alone: an id on one
    // side is not replaced by comparing names.
    b.parameterId = "cutoff";
    EXPECT_FALSE (Command::sameSelectedParameterIdentity (a, b));
}

TEST (MidiMappingPanel, TheDeleteZoneAsksWithoutSelectingAndSaveSendsTheEditorsCopy)
{
    MappingPageRig rig;
    auto& page = rig.page;
    page.setDevice ("Teclado A", true);
    page.setCommands (sampleCommands());

    // 10 px from the right edge is the row's delete zone. The owner is asked to delete, and
    // neither the selection nor onSelect is touched; the same row clicked further left selects it.
    rig.click (rig.rowPoint (1, 10));
    EXPECT_EQ (rig.deleted, juce::StringArray (utf8 ("Volume do Pad Contínuo")));
    EXPECT_EQ (page.getSelectedIndex(), -1);
    EXPECT_TRUE (rig.selected.isEmpty());

    rig.click (rig.rowPoint (1));
    ASSERT_EQ (page.getSelectedIndex(), 1);
    EXPECT_EQ (page.getDeviceBox().getText(), "Teclado A");         // no device of its own: the detected one
    EXPECT_EQ (page.getControlBox().getText(), "Aguardando MIDI");
    EXPECT_EQ (page.getSaveButton().getButtonText(), utf8 ("Salvar alterações"));

    // Combo box item ids cannot be 0, so the number box stores number + 1: id 128 is number 127.
    // Channel and mode use their value as the id, and type 2 is "Nota".
    page.getTypeBox().setSelectedId (2);
    page.getChannelBox().setSelectedId (16);
    page.getNumberBox().setSelectedId (128);
    page.getModeBox().setSelectedId (4);
    page.getSaveButton().triggerClick();
    pumpMessages (20);

    // Fatal, because the next line takes a reference to the first saved entry.
    ASSERT_EQ (rig.saved.size(), 1);
    const auto& c = rig.saved.getReference (0);
    EXPECT_EQ (c.bindingKind, "Nota");
    EXPECT_EQ (c.channel, 16);
    EXPECT_EQ (c.number, 127);
    EXPECT_EQ (c.mode, 4);
    EXPECT_EQ (c.deviceName, "Teclado A");
    EXPECT_EQ (c.bindingText, "Nota 127");
    // Saving hands a changed copy to the owner; the page's list changes when the owner passes a
    // new one to setCommands.
    EXPECT_EQ (page.getCommands()[1].number, -1);   // the list itself is unchanged

    page.getArmButton().triggerClick();
    pumpMessages (20);
    EXPECT_EQ (rig.armed, juce::StringArray (utf8 ("Volume do Pad Contínuo")));

    // A row to revalidate asks for confirmation instead.
    rig.click (rig.rowPoint (3));
    auto list = sampleCommands();
    list.getReference (3).needsRevalidation = true;
    // The flag is not part of the stable identity, so row 3 stays selected, and the editor must
    // refresh its button text for a selection that did not move.
    page.setCommands (list);
    EXPECT_EQ (page.getSelectedIndex(), 3);
    EXPECT_EQ (page.getSaveButton().getButtonText(), "Confirmar e revalidar");
}

TEST (MidiMappingPanel, ClearAsksTwiceAndLapsesAfter4200Milliseconds)
{
    MappingPageRig rig;
    auto& page = rig.page;

    // The press happens at an unknown moment between before and after, so the deadline is known
    // within that span. With 1000 and 1006 it lies from 5200 to 5206: before + 4199 = 5199 is
    // surely too early and after + 4200 = 5206 surely late enough.
    const auto before = juce::Time::getMillisecondCounter();
    page.getClearButton().triggerClick();
    pumpMessages (5);
    const auto after = juce::Time::getMillisecondCounter();

    EXPECT_EQ (rig.clears, juce::StringArray ("first"));
    EXPECT_TRUE (page.isClearConfirmPending());
    EXPECT_EQ (page.getClearButton().getButtonText(), "Confirmar limpeza");
    EXPECT_EQ (page.getStatusText(), "Clique novamente para apagar todos os mapas");
    EXPECT_EQ (page.getStatus(), MidiMappingPanel::Status::Warning);
    EXPECT_EQ (page.getTimerHz(), 12);

    // The time is passed in, so the test crosses the deadline without waiting for it.
    page.timerStep (before + 4199);
    EXPECT_TRUE (page.isClearConfirmPending());

    page.timerStep (after + 4200);
    EXPECT_FALSE (page.isClearConfirmPending());
    EXPECT_EQ (page.getClearButton().getButtonText(), "Limpar mapas");
    EXPECT_EQ (page.getStatusText(), "Limpeza cancelada");
    EXPECT_EQ (page.getStatus(), MidiMappingPanel::Status::Idle);
    EXPECT_EQ (page.getTimerHz(), 0);
    EXPECT_EQ (rig.clears, juce::StringArray ("first"));

    // Two presses in time confirm.
    page.getClearButton().triggerClick();
    // Both presses are posted before messages are pumped, so they are handled one after the other,
    // well within the deadline.
    page.getClearButton().triggerClick();
    pumpMessages (5);
    // The list still holds the lapsed press from above; the two new entries are the second "first"
    // and "confirmed".
    EXPECT_EQ (rig.clears, juce::StringArray ({ "first", "first", "confirmed" }));
    EXPECT_FALSE (page.isClearConfirmPending());
    EXPECT_EQ (page.getClearButton().getButtonText(), "Limpar mapas");
}

TEST (MidiMappingPanel, LearnModeTellsWhatToDoAndPausesQuietly)
{
    MappingPageRig rig;
    auto& page = rig.page;
    page.setCommands (sampleCommands());

    page.getLearnButton().triggerClick();
    pumpMessages (5);
    EXPECT_TRUE (page.isLearning());
    EXPECT_EQ (page.getStatusText(), "Selecione um comando e mova um controle MIDI");
    EXPECT_EQ (page.getStatus(), MidiMappingPanel::Status::Listening);
    EXPECT_EQ (page.getTimerHz(), 24);
    EXPECT_EQ (rig.learning, juce::StringArray ("on"));
    // Nothing is selected yet, so switching learn mode on has no command to offer to the owner.
    EXPECT_TRUE (rig.selected.isEmpty());

    rig.click (rig.rowPoint (0));
    EXPECT_EQ (page.getStatusText(), "Mova o controle que voce quer mapear para Volume  Canal 1");

    page.setLearning (false, true);
    EXPECT_EQ (page.getStatusText(), "Modo de aprendizado pausado");
    EXPECT_EQ (page.getStatus(), MidiMappingPanel::Status::Idle);
    EXPECT_EQ (page.getTimerHz(), 0);
    EXPECT_EQ (rig.learning, juce::StringArray ({ "on", "off" }));

    // Switched on with a selection: the selected command is offered for arming.
    page.getLearnButton().triggerClick();
    pumpMessages (5);
    EXPECT_EQ (page.getStatusText(), "Mova o controle que voce quer mapear");
    // One entry comes from the row click, the other from switching learn mode on again while that
    // row is still selected.
    EXPECT_EQ (rig.selected, juce::StringArray ({ "Volume  Canal 1", "Volume  Canal 1" }));
}

TEST (MidiMappingPanel, StatusTextsOfTheOwner)
{
    MappingPageRig rig;
    auto& page = rig.page;

    struct Case
    {
        std::function<void()> show;
        juce::String text;
        MidiMappingPanel::Status status;
    };

    // The value is shown as a share of 127 and clamped: 64 gives 50%, 200 gives 100% and -3 gives
    // 0%. In the showMapped cases both flags flip together: true gives the saved text with "Nota"
    // and Success, false the session text with "CC" and Warning.
    const Case cases[] = {
        { [&] { page.showActivity ("Master", 1, 7, 64); }, utf8 ("ATIVO: Master  •  Ch 1  •  CC 7  •  50%"), MidiMappingPanel::Status::Success },
        { [&] { page.showActivity ("Master", 1, 7, 200); }, utf8 ("ATIVO: Master  •  Ch 1  •  CC 7  •  100%"), MidiMappingPanel::Status::Success },
        { [&] { page.showActivity ("Master", 1, 7, -3); }, utf8 ("ATIVO: Master  •  Ch 1  •  CC 7  •  0%"), MidiMappingPanel::Status::Success },
        { [&] { page.showPickup ("Master", 2, 7); }, utf8 ("PICKUP: aproxime CC 7 do valor atual  •  Ch 2  •  Master"), MidiMappingPanel::Status::Warning },
        { [&] { page.showMapped ("PANIC", 3, 40, true, true); }, utf8 ("Mapeamento salvo: PANIC  •  Ch 3  •  Nota 40"), MidiMappingPanel::Status::Success },
        { [&] { page.showMapped ("PANIC", 3, 40, false, false); }, utf8 ("Mapeado nesta sessão: PANIC  •  Ch 3  •  CC 40"), MidiMappingPanel::Status::Warning },
        { [&] { page.showConflict ("X"); }, "X", MidiMappingPanel::Status::Error },
    };

    for (const auto& c : cases)
    {
        c.show();
        EXPECT_EQ (page.getStatusText(), c.text);
        EXPECT_EQ (page.getStatus(), c.status) << c.text;
    }
}

TEST (MidiMappingPanel, AnEmptyListDisablesTheEditorAndTheWheelStopsAtTheEnds)
{
    MappingPageRig rig (1280, 560);
    auto& page = rig.page;
    page.setCommands ({});

    for (const auto& c : page.getCategories())
        EXPECT_EQ (c.count, 0);

    EXPECT_FALSE (page.getSaveButton().isEnabled());
    EXPECT_FALSE (page.getArmButton().isEnabled());
    EXPECT_EQ (page.getSaveButton().getButtonText(), utf8 ("Salvar alterações"));

    juce::Array<Command> many;

    for (int i = 0; i < 60; ++i)
        many.add (mappingCommand ("Linha " + juce::String (i), "Mixer"));

    page.setCommands (many);
    const auto g = MidiMappingPanel::rowGeometryFor (page.getTableRowsArea().getHeight(), 60);
    // The wheel checks mean nothing if the list fits. It cannot: rows are at least 29 px high, so
    // a page of 560 px shows no more than 19 of the 60.
    ASSERT_GT (g.maximumScroll, 0);

    juce::MouseWheelDetails down {};
    down.deltaY = -1.0f;

    // Each step moves 3 rows, so 40 steps ask for 120, twice the length of the list; the offset
    // must stop at the maximum.
    for (int i = 0; i < 40; ++i)
        page.mouseWheelMove (rig.at (page.getTableRowsArea().getCentre()), down);

    EXPECT_EQ (page.getScrollOffset(), g.maximumScroll);

    juce::MouseWheelDetails up {};
    up.deltaY = 1.0f;
    page.mouseWheelMove (rig.at (page.getTableRowsArea().getCentre()), up);
    EXPECT_EQ (page.getScrollOffset(), g.maximumScroll - 3);

    // A press on the scrollbar strip jumps there; at its foot the list is at its end.
    const auto R = page.getTableRowsArea();
    // The list stands 3 rows above its end after the upward step, so this press has to move it.
    // The strip lies over the rows area, and the selection check below makes sure that the press
    // is not also taken as a click on a row.
    page.mouseDown (rig.at ({ R.getRight() - 2, R.getBottom() - 1 }));
    page.mouseUp (rig.at ({ R.getRight() - 2, R.getBottom() - 1 }));
    EXPECT_EQ (page.getScrollOffset(), g.maximumScroll);
    EXPECT_EQ (page.getSelectedIndex(), -1);
}

TEST (MidiMappingPanel, PaintsTheBadgeTheDevicePillAndTheStatusLine)
{
    MappingPageRig rig;
    auto& page = rig.page;
    EXPECT_EQ (MidiMappingPanel::pillWidth ("CC", 100), 30);
    EXPECT_EQ (MidiMappingPanel::pillWidth ("Nao mapeado", 100), 80);
    // The second argument limits the width: the same text takes 80 when given 100 and 36 when
    // given 40.
    EXPECT_EQ (MidiMappingPanel::pillWidth ("Nao mapeado", 40), 36);

    // Looks for a clear lead of one channel instead of an exact colour, so blending with the
    // background does not matter. The margin of 10 rejects greys: for (40, 40, 40), 40 > 50 is
    // false.
    auto greenish = [] (juce::Colour c) { return c.getGreen() > c.getRed() + 10 && c.getGreen() > c.getBlue(); };
    auto reddish = [] (juce::Colour c) { return c.getRed() > c.getGreen() + 10; };

    const auto learn = page.getLearnButton().getBounds();
    const juce::Point<int> badgeCentre (learn.getX() - 45 + 18, learn.getCentreY());
    const auto d = page.getDeviceArea();
    const juce::Point<int> pillPoint (d.getX() + 6, d.getCentreY() + 8);

    // The page's own painting, without the buttons over it.
    auto pagePicture = [&]
    {
        // Calls paint alone, unlike the rig's render, so child components cannot cover the sampled
        // pixels.
        juce::Image image (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
        juce::Graphics g (image);
        page.paint (g);
        return image;
    };

    page.mappingCount = 12;
    page.setDevice ("Teclado A", true);
    auto image = pagePicture();
    EXPECT_TRUE (greenish (image.getPixelAt (badgeCentre.x - 12, badgeCentre.y))) << image.getPixelAt (badgeCentre.x - 12, badgeCentre.y).toString();
    EXPECT_TRUE (greenish (image.getPixelAt (pillPoint.x, pillPoint.y)));

    // No status text: nothing where the status line would be.
    const auto s = page.getStatusArea();
    // The same pixel is sampled again once a status is set. This first value is the bare
    // background there, which the later comparison needs.
    const auto emptyStatus = image.getPixelAt (s.getX() + 11, s.getCentreY());

    page.mappingCount = 0;
    page.setDevice ("Teclado A", false);
    page.setStatus ("Erro", MidiMappingPanel::Status::Error);
    image = pagePicture();
    EXPECT_FALSE (greenish (image.getPixelAt (badgeCentre.x - 12, badgeCentre.y)));
    EXPECT_TRUE (reddish (image.getPixelAt (pillPoint.x, pillPoint.y)));
    const auto dot = image.getPixelAt (s.getX() + 11, s.getCentreY());
    EXPECT_TRUE (reddish (dot)) << dot.toString();
    // Reddish alone would also hold on a reddish background; differing from the earlier sample
    // shows that the dot was really painted.
    EXPECT_NE (dot, emptyStatus);
}
