// The console re-reads the engine: each kind of layer content becomes its strip's texts and visible controls; the
// zone, channel and input boxes both ways; the master effects and their routes; the status line.

#include "tests/ui/console/ConsoleTestRig.h"
#include "tests/support/Text.h"

using namespace belvarion::test;
using namespace belvarion::test::console;

namespace
{
    bool shows (juce::Component& c) { return c.isVisible(); }
}

TEST (ConsoleRefresh, StripPerLayerKind)
{
    ConsoleRig rig;
    const auto instrument = rig.plugins.host.add (hosted::instrumentSpec ("Kontakt Keys"));
    rig.giveTimbre (1, "Piano de Cauda");
    rig.giveOrgan (2, 1);
    rig.giveSoundFont (3, "Grand.sf2");
    rig.plugins.loadInstrument (4, instrument);
    rig.refresh();

    struct Case { int layer; const char* badge; const char* open; const char* source; bool content; int glyphKind; };
    const Case cases[] {
        { 0, "", "Abrir", "", false, 0 },
        { 1, "PIANO", "Abrir", "Nativo \xc2\xb7 Biblioteca", true, 1 },
        { 2, "\xc3\x93RG\xc3\x83O", "\xc3\x93rg\xc3\xa3o", "Solmea Organ", true, 2 },
        { 3, "GRAND.SF2 (SF2)", "SF2", "Grand.sf2 (SF2)", true, -1 },
        { 4, "PLUGIN", "Abrir", "Kontakt Keys", true, 10 },
    };

    for (auto& c : cases)
    {
        auto& s = rig.strip (c.layer);
        EXPECT_EQ (s.categoryLabel.getText(), utf8 (c.badge)) << c.layer;
        EXPECT_EQ (s.sourceButton.getButtonText(), utf8 (c.source)) << c.layer;

        if (c.content)
            EXPECT_EQ (s.openButton.getButtonText(), utf8 (c.open)) << c.layer;

        EXPECT_EQ (s.shownHasContent, c.content) << c.layer;
        EXPECT_EQ (shows (s.addButton), ! c.content) << c.layer;

        for (juce::Component* part : std::initializer_list<juce::Component*> { &s.glyph, &s.categoryLabel, &s.instrumentBox,
                                                                                 &s.muteButton, &s.soloButton, &s.powerButton,
                                                                                 &s.sourceButton, &s.clearButton, &s.openButton })
            EXPECT_EQ (shows (*part), c.content) << c.layer << " " << part->getName();

        // Routing stays for every layer.
        EXPECT_TRUE (shows (s.nameLabel) && shows (s.midiInputBox) && shows (s.midiChannelBox) && shows (s.zoneBox)) << c.layer;

        if (c.glyphKind >= 0)
            EXPECT_EQ (s.glyph.kind, c.glyphKind) << c.layer;
    }

    EXPECT_EQ (rig.strip (0).instrumentBox.getSelectedId(), 1);
    EXPECT_EQ (rig.strip (2).instrumentBox.getSelectedId(), 400001);
    EXPECT_EQ (rig.strip (4).instrumentBox.getSelectedId(), 500000);  // the first instrument plug-in
    EXPECT_EQ (rig.strip (4).glyph.name, "Kontakt Keys");

    // Only the organ (rotary) layer offers the rotary knob and speed; plug-in and organ layers have no envelope.
    EXPECT_TRUE (shows (rig.strip (2).toneKnobs[VedizurEditor::rotary]));
    EXPECT_TRUE (shows (rig.strip (2).rotaryModeBox));
    EXPECT_FALSE (shows (rig.strip (1).toneKnobs[VedizurEditor::rotary]));
    EXPECT_TRUE (shows (rig.strip (1).toneKnobs[VedizurEditor::attack]));
    EXPECT_FALSE (shows (rig.strip (4).toneKnobs[VedizurEditor::attack]));
    EXPECT_FALSE (shows (rig.strip (2).toneKnobs[VedizurEditor::release]));

    // The tone page button flips the page.
    auto& page = rig.strip (1).tonePageButton;
    EXPECT_EQ (page.getButtonText(), "EQ");
    page.triggerClick();
    pumpMessages (20);
    EXPECT_TRUE (rig.strip (1).tonePage);
    EXPECT_TRUE (shows (rig.strip (1).toneKnobs[VedizurEditor::low]));
    EXPECT_FALSE (shows (rig.strip (1).toneKnobs[VedizurEditor::comp]));
    EXPECT_EQ (page.getButtonText(), "Efeitos");   // the desktop grid names the effects page
}

TEST (ConsoleRefresh, AHybridTimbreIsTitledHibridoWithItsAccent)
{
    ConsoleRig rig;
    EXPECT_EQ (rig.console->categoryTitleFor ("Worship Hybrid Pad"), juce::String::fromUTF8 ("H\xc3\xad" "brido"));
}

TEST (ConsoleRefresh, AStageProgramHidesItsMembersAndNumbersTheRestWithoutGaps)
{
    ConsoleRig rig (true, 800, 600);   // the compact grid names strips "Canal n"
    rig.giveTimbre (2, "Nord Grand");
    rig.giveProgram (2, (1u << 2) | (1u << 3) | (1u << 4));
    rig.engine().selectedLayer.store (3);
    rig.ui().selectedStrip = -1;
    rig.refresh();

    const auto visible = rig.ui().buildVisibleMixerChannels();
    EXPECT_EQ (visible.count, 12);
    EXPECT_EQ (visible.indexOf (3), -1);
    EXPECT_EQ (visible.indexOf (4), -1);
    EXPECT_EQ (rig.strip (5).nameLabel.getText(), "Canal 4");
    EXPECT_EQ (rig.strip (2).categoryLabel.getText(), "STAGE");
    EXPECT_EQ (rig.strip (2).sourceButton.getButtonText(), "Nord Stage 4");
    EXPECT_EQ (rig.strip (2).glyph.kind, 9);

    // A selection on a hidden member moves to the lead layer, and the engine's selected channel follows.
    EXPECT_EQ (rig.ui().selectedStrip, 2);
    EXPECT_EQ (rig.engine().selectedLayer.load(), 2);
    rig.ui().selectStrip (4);
    EXPECT_EQ (rig.ui().selectedStrip, 2);
}

TEST (ConsoleRefresh, ZoneChannelAndInputBoxesBothWays)
{
    ConsoleRig rig;
    auto& s = rig.strip (6);

    // From the box to the engine.
    struct Zone { int id, low, high; };
    for (auto z : { Zone { 4, 0, 59 }, Zone { 5, 60, 127 }, Zone { 1, 0, 127 }, Zone { 7, 72, 127 } })
    {
        s.zoneBox.setSelectedId (z.id, juce::sendNotificationSync);
        EXPECT_EQ (rig.engine().noteLo[6].load(), z.low) << z.id;
        EXPECT_EQ (rig.engine().noteHi[6].load(), z.high) << z.id;
    }

    // From the engine to the box: a preset range selects its item, anything else the custom item.
    rig.engine().setLayerNoteZone (6, 0, 59);
    rig.refresh();
    EXPECT_EQ (s.zoneBox.getSelectedId(), 4);
    rig.engine().setLayerNoteZone (6, 0, 60);
    rig.refresh();
    EXPECT_EQ (s.zoneBox.getSelectedId(), 90);
    EXPECT_EQ (s.zoneBox.getText(), utf8 ("Zona: C-1\xe2\x80\x93" "C4"));

    // The channel box.
    s.midiChannelBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (rig.engine().midiCh[6].load(), 0);
    s.midiChannelBox.setSelectedId (11, juce::sendNotificationSync);
    EXPECT_EQ (rig.engine().midiCh[6].load(), 10);
    rig.refresh();
    EXPECT_EQ (s.midiChannelBox.getSelectedId(), 11);

    // The refresh's own selections never write to the engine.
    rig.engine().setLayerMidiListenChannel (6, 3);
    rig.refresh();
    EXPECT_EQ (rig.engine().midiCh[6].load(), 3);
}

TEST (ConsoleRefresh, TheMidiInputChoiceBindsTheItemsDeviceAfterTheListChanged)
{
    ConsoleRig rig;
    juce::Array<juce::MidiDeviceInfo> devices { juce::MidiDeviceInfo ("Teclado 1", "usb-1"), juce::MidiDeviceInfo ("Teclado 2", "usb-2") };
    rig.ui().midiInputDevices = [&devices] { return devices; };
    rig.refresh();
    auto& box = rig.strip (0).midiInputBox;
    ASSERT_EQ (box.getNumItems(), 3);
    EXPECT_EQ (box.getItemText (1), "MIDI: Teclado 1");

    // Keyboard 1 is unplugged before the click: the list now starts with keyboard 2.
    devices.remove (0);
    box.setSelectedId (2, juce::sendNotificationSync);

    {
        const juce::ScopedLock zone (rig.engine().zoneLock);
        EXPECT_EQ (rig.engine().midiDev[0], "usb-1");
        EXPECT_EQ (rig.engine().midiDevName[0], "Teclado 1");
    }

    // The refresh lists the bound keyboard as offline; choosing that item again keeps its identifier and name.
    rig.refresh();
    ASSERT_EQ (box.getNumItems(), 3);
    EXPECT_EQ (box.getText(), "MIDI: Teclado 1 (offline)");
    const int offlineId = box.getSelectedId();
    rig.engine().setLayerMidiInputDevice (0, {}, {});
    box.setSelectedId (1, juce::dontSendNotification);
    box.setSelectedId (offlineId, juce::sendNotificationSync);
    const juce::ScopedLock zone (rig.engine().zoneLock);
    EXPECT_EQ (rig.engine().midiDev[0], "usb-1");
    EXPECT_EQ (rig.engine().midiDevName[0], "Teclado 1");
}

TEST (ConsoleRefresh, MasterEffectsAndTheirRoutes)
{
    ConsoleRig rig;
    const auto bigSky = rig.plugins.host.add (hosted::effectSpec ("BigSky"));
    const auto eq = rig.plugins.host.add (hosted::effectSpec ("Tilt EQ"));
    pumpMessages (30);   // the known list's change notice rebuilds the lists
    auto& ui = rig.ui();
    ASSERT_EQ (ui.effectPlugins.size(), 2);
    ASSERT_EQ (ui.masterFxBoxes[0].getNumItems(), 3);
    auto idOf = [&ui] (const juce::String& name)
    {
        for (int i = 0; i < ui.effectPlugins.size(); ++i)
            if (ui.effectPlugins.getReference (i).name == name)
                return i + 2;

        return -1;
    };

    // Choosing the reverb for slot 0 while its route is automatic makes it a send; the load starts.
    rig.engine().insertRoute[0].store (-1);
    ui.masterFxBoxes[0].setSelectedId (idOf ("BigSky"), juce::sendNotificationSync);
    EXPECT_EQ (rig.engine().insertRoute[0].load(), 1);
    ASSERT_TRUE (pumpUntil ([&] { return rig.engine().insertPlugins[0] != nullptr; }, 5000));
    pumpMessages (20);
    EXPECT_EQ (ui.masterFxBoxes[0].getSelectedId(), idOf ("BigSky"));
    EXPECT_TRUE (ui.masterFxOpenButtons[0].isVisible());

    // No channel sends to it: the route button warns in dark red.
    EXPECT_EQ (ui.masterFxRouteButtons[0].getButtonText(), "ENV");
    EXPECT_EQ (ui.masterFxRouteButtons[0].findColour (juce::TextButton::buttonColourId), juce::Colour (0xff5a1420u));
    rig.engine().layers[0].rvb->setValueNotifyingHost (0.5f);
    ui.refreshInsertRouteButtons();
    EXPECT_EQ (ui.masterFxRouteButtons[0].findColour (juce::TextButton::buttonColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (ui.masterFxRouteButtons[0].findColour (juce::TextButton::textColourOffId), juce::Colour (0xffd9a23au));

    // Route clicks: send → insert → send.
    ui.masterFxRouteButtons[0].triggerClick();
    pumpMessages (20);
    EXPECT_EQ (rig.engine().insertRoute[0].load(), 0);
    EXPECT_EQ (ui.masterFxRouteButtons[0].getButtonText(), "INS");
    ui.masterFxRouteButtons[0].triggerClick();
    pumpMessages (20);
    EXPECT_EQ (rig.engine().insertRoute[0].load(), 1);

    // An ordinary effect on slot 1 with an automatic route becomes an insert; "Sem efeito" unloads.
    rig.engine().insertRoute[1].store (-1);
    ui.masterFxBoxes[1].setSelectedId (idOf ("Tilt EQ"), juce::sendNotificationSync);
    EXPECT_EQ (rig.engine().insertRoute[1].load(), 0);
    ASSERT_TRUE (pumpUntil ([&] { return rig.engine().insertPlugins[1] != nullptr; }, 5000));
    ui.masterFxBoxes[1].setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (rig.engine().insertPlugins[1], nullptr);
    juce::ignoreUnused (bigSky, eq);
}

TEST (ConsoleRefresh, StatusLine)
{
    ConsoleRig rig;
    rig.giveTimbre (0, "Piano");
    rig.refresh();
    EXPECT_EQ (rig.ui().statusLabel.getText(), "Pronto");
    EXPECT_EQ (rig.ui().statusColour, juce::Colour (0xff6fcf6fu));

    rig.engine().loadFailed[3].store (true);
    {
        const juce::ScopedLock names (rig.engine().namesLock);
        rig.engine().loadFailureText[3] = "Falha ao carregar";
    }
    rig.engine().loadsInFlight->store (1);
    rig.refresh();
    EXPECT_EQ (rig.ui().statusLabel.getText(), "Carregando timbre...");
    EXPECT_EQ (rig.ui().statusColour, juce::Colour (0xffe0a83au));

    rig.engine().loadsInFlight->store (0);
    rig.refresh();
    EXPECT_EQ (rig.ui().statusLabel.getText(), "Falha ao carregar");
    EXPECT_EQ (rig.ui().statusColour, juce::Colour (0xffd83a3au));

    // The desktop forms hide the status line: the empty channel itself says its load failed.
    auto& failed = rig.ui().strips[3].addButton;
    EXPECT_EQ (failed.getButtonText(), juce::String::fromUTF8 ("Não carregou"));
    EXPECT_EQ (failed.findColour (juce::TextButton::textColourOffId), juce::Colour (0xffd83a3au));
    EXPECT_TRUE (failed.getTooltip().startsWith ("Falha ao carregar")) << failed.getTooltip();
    EXPECT_EQ (rig.ui().strips[4].addButton.getButtonText(), "Adicionar");

    rig.engine().clearLayer (3);
    rig.refresh();
    EXPECT_EQ (failed.getButtonText(), "Adicionar");
    EXPECT_FALSE (failed.getTooltip().startsWith ("Falha ao carregar"));
}
