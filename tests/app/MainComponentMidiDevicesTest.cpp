// The main component's MIDI inputs behind the device seam: inputs opened and closed with their log lines, a DAW
// port kept out beside a keyboard (and opened when it is all there is), a keyboard plugged in during the run found
// by the housekeeping tick (and shown on the learn strip while learn is on), and a layer bound to a keyboard following it when it comes back under a new identifier.

#include "tests/app/MainComponentRig.h"
#include "tests/support/FakeMidiDevices.h"
#include "tests/support/TestEnvironment.h"
#include "ui/learn/MidiLearnPanel.h"

using namespace belvarion::test;
using namespace belvarion::test::app;

namespace
{
    struct MidiDevicesRig
    {
        MidiDevicesRig()
        {
            mc = &rig.start();
            mc->stopHousekeepingTimer();
            mc->setHousekeepingClock ([this] { return now; });
            rig.log.clear();
        }

        void tick (juce::uint32 advanceMs)
        {
            now += advanceMs;
            mc->runHousekeepingTick();
            pumpMessages (20);
        }

        FakeMidiDevices devices;
        MainComponentRig rig;
        MainComponent* mc = nullptr;
        juce::uint32 now = 200000;
    };
}

TEST (MainComponentMidiDevices, InputsAreOpenedClosedAndLogged)
{
    MidiDevicesRig t;
    t.devices.setInputs ({ { "Teclado USB", "usb-1" }, { "Piano Digital", "usb-2" } });
    t.mc->refreshMidiInputs();

    EXPECT_EQ (t.devices.enabled, (std::set<juce::String> { "usb-1", "usb-2" }));
    EXPECT_EQ (t.mc->getEnabledMidiInputIds(), (juce::StringArray { "usb-1", "usb-2" }));
    EXPECT_TRUE (t.rig.log.has ("MIDI: 2 entrada(s)"));
    EXPECT_TRUE (t.rig.log.has ("MIDI IN: \"Teclado USB\"  id=usb-1  -> LIGADA"));

    // The piano goes away between two refreshes: it is closed and said so, and the held state is re-centred.
    t.rig.log.clear();
    t.devices.setInputs ({ { "Teclado USB", "usb-1" } });
    t.mc->refreshMidiInputs();
    EXPECT_EQ (t.devices.enabled, (std::set<juce::String> { "usb-1" }));
    EXPECT_TRUE (t.rig.log.has ("MIDI IN removida e fechada: id=usb-2"));

    {
        auto& st = t.mc->getMidiSide().state();
        const juce::ScopedLock l (st.midiMapLock);
        ASSERT_EQ (st.midiSourceDescriptors.size(), 1u);
        EXPECT_EQ (st.midiSourceDescriptors[0].name, "Teclado USB");
    }

    EXPECT_EQ (t.mc->nomeDoAparelho ("midi:usb-1"), "Teclado USB");
    EXPECT_EQ (t.mc->nomeDoAparelho ("MIDI:usb-1"), "");
    EXPECT_EQ (t.mc->nomeDoAparelho ("midi:usb-2"), "");
}

TEST (MainComponentMidiDevices, TheDawPortStaysOutBesideAKeyboardAndOpensWhenItIsAllThereIs)
{
    MidiDevicesRig t;
    t.devices.setInputs ({ { "Launchkey Mini MIDIIN2", "lk-2" }, { "Launchkey Mini DAW", "lk-3" } });
    t.mc->refreshMidiInputs();
    EXPECT_EQ (t.devices.enabled, (std::set<juce::String> { "lk-2", "lk-3" }));
    EXPECT_EQ (t.rig.log.count ("MIDI: o filtro de porta DAW desligaria TODAS as entradas"), 1);

    t.rig.log.clear();
    t.devices.setInputs ({ { "Launchkey Mini", "lk-1" }, { "Launchkey Mini DAW", "lk-3" } });
    t.mc->refreshMidiInputs();
    EXPECT_EQ (t.devices.enabled, (std::set<juce::String> { "lk-1" }));
    EXPECT_TRUE (t.rig.log.has ("MIDI IN: \"Launchkey Mini DAW\"  id=lk-3  -> DAW (desligada)"));

    // Once the tick has seen the list, its poll does not take the DAW port kept out for an input that failed to open.
    t.tick (2500);
    t.rig.log.clear();
    t.tick (2500);
    t.tick (2500);
    EXPECT_EQ (t.rig.log.count ("MIDI: "), 0);
}

TEST (MainComponentMidiDevices, AKeyboardPluggedInDuringTheRunIsOpenedByTheTick)
{
    MidiDevicesRig t;
    t.devices.setInputs ({ { "Teclado USB", "usb-1" } });
    t.mc->refreshMidiInputs();
    t.rig.log.clear();

    t.devices.inputList.add (juce::MidiDeviceInfo ("Controlador Novo", "usb-9"));
    t.tick (4500);

    EXPECT_TRUE (pumpUntil ([&] { return t.devices.enabled.count ("usb-9") != 0; }, 2000));
    EXPECT_TRUE (t.rig.log.has ("MIDI IN: \"Controlador Novo\"  id=usb-9  -> LIGADA"));
    EXPECT_EQ (t.mc->getEnabledMidiInputIds(), (juce::StringArray { "usb-1", "usb-9" }));
}

TEST (MainComponentMidiDevices, TheLearnStripFollowsKeyboardsAndMappingsThatComeAndGoDuringLearn)
{
    MidiDevicesRig t;
    t.mc->refreshMidiInputs();
    t.mc->startMidiLearn();
    auto* panel = t.mc->getMidiLearnPanel();
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (panel->isVisible());
    EXPECT_FALSE (panel->isKeyboardConnected());

    // A keyboard plugged in after learn started: the tick that finds it opens it, and the strip says so.
    t.devices.setInputs ({ { "Teclado USB", "usb-1" } });
    t.tick (4500);
    ASSERT_TRUE (pumpUntil ([&] { return t.devices.enabled.count ("usb-1") != 0; }, 2000));
    t.tick (1000);
    EXPECT_TRUE (panel->isKeyboardConnected());
    EXPECT_EQ (panel->getKeyboardName(), t.mc->getDeviceInfoBar().keyboardName) << "the strip names it as the header does";
    EXPECT_TRUE (panel->getKeyboardName().isNotEmpty());

    // A second one is counted the header's way; a mapping made elsewhere shows in the strip's count.
    t.devices.inputList.add (juce::MidiDeviceInfo ("Piano Digital", "usb-2"));
    t.tick (4500);
    ASSERT_TRUE (pumpUntil ([&] { return t.devices.enabled.count ("usb-2") != 0; }, 2000));

    {
        auto& st = t.mc->getMidiSide().state();
        const juce::ScopedLock l (st.midiMapLock);
        st.noteActionMap[{ "midi:usb-1", 1, 60, true, "Teclado USB" }] = { 3, 0 };
    }

    t.tick (1000);
    EXPECT_TRUE (panel->getKeyboardName().endsWith ("  +1")) << panel->getKeyboardName();
    EXPECT_EQ (panel->getMappingCount(), 1);

    // Unplugged again: the strip goes back to having no keyboard.
    t.devices.setInputs ({});
    t.tick (4500);
    t.tick (1000);
    EXPECT_FALSE (panel->isKeyboardConnected());
    t.mc->finishMidiLearn (false);
}

TEST (MainComponentMidiDevices, ALayerAndAMappingFollowAKeyboardReplugged)
{
    MidiDevicesRig t;
    auto* engine = t.rig.engine();
    ASSERT_NE (engine, nullptr);

    t.devices.setInputs ({ { "Teclado A", "usb-1" } });
    t.mc->refreshMidiInputs();
    engine->setLayerMidiInputDevice (2, "usb-1", "Teclado A");

    {
        auto& st = t.mc->getMidiSide().state();
        const juce::ScopedLock l (st.midiMapLock);
        st.controllerMap[{ "midi:usb-1", 1, 7, false, "Teclado A" }] = { -1, -1, -1, "Master", "master", "internal:v1:master" };
    }

    ASSERT_TRUE (t.mc->getMidiSide().store().saveMidiMapPair());

    // Unplugged, then back under a new identifier.
    t.devices.setInputs ({});
    t.mc->refreshMidiInputs();
    t.devices.setInputs ({ { "Teclado A", "usb-4" } });
    t.mc->refreshMidiInputs();

    {
        const juce::ScopedLock zone (engine->zoneLock);
        EXPECT_EQ (engine->midiDev[2], "usb-4");
    }

    auto& st = t.mc->getMidiSide().state();
    const juce::ScopedLock l (st.midiMapLock);
    juce::StringArray sourcesOfCC7;

    for (const auto& [key, target] : st.controllerMap)
        if (key.number == 7)
            sourcesOfCC7.add (key.source);

    EXPECT_EQ (sourcesOfCC7, juce::StringArray ("midi:usb-4"));
}

TEST (MainComponentMidiDevices, TheLaunchkeyDrivesLayersThePadAndStaysSilentWhenSwitchedOff)
{
    MidiDevicesRig t;
    auto* engine = t.rig.engine();
    ASSERT_NE (engine, nullptr);
    auto* pad = t.mc->getPadProcessor();
    ASSERT_NE (pad, nullptr);

    t.devices.setInputs ({ { "Launchkey 49", "lk-1" }, { "Launchkey 49 DAW In", "lk-2" } });
    t.devices.setOutputs ({ { "Launchkey 49", "lk-o1" }, { "Launchkey 49 DAW Out", "lk-o2" } });
    t.mc->switchLaunchkeyMapping (false);
    t.devices.takeSent();
    EXPECT_EQ (t.devices.enabled, (std::set<juce::String> { "lk-1", "lk-2" })) << "off: the DAW port is an ordinary input";

    t.mc->switchLaunchkeyMapping (true);
    ASSERT_NE (t.mc->getLaunchkey(), nullptr);
    EXPECT_EQ (t.mc->getLaunchkeySetupState(), 1);
    EXPECT_TRUE (t.rig.log.has ("LAUNCHKEY: porta DAW aberta (entrada e saida)"));
    EXPECT_EQ (t.devices.enabled, (std::set<juce::String> { "lk-1" })) << "on: the DAW port stays out of the inputs";
    const auto connect = t.devices.takeSentBytes();
    ASSERT_GE (connect.size(), 6u);
    EXPECT_EQ (std::vector<uint8_t> (connect.begin(), connect.begin() + 6), (std::vector<uint8_t> { 0x9f, 0x0c, 0x7f, 0xb6, 0x46, 0x7f }));

    // Fader 1 moves layer 1's volume; pad C with sharp mode plays C#; the same pad again stops the pad.
    t.devices.play (juce::MidiMessage::controllerEvent (16, 5, 127));
    t.devices.play (juce::MidiMessage::noteOn (1, 103, (juce::uint8) 100));
    t.devices.play (juce::MidiMessage::noteOn (1, 96, (juce::uint8) 100));
    t.mc->getLaunchkey()->deliverPending();
    EXPECT_FLOAT_EQ (engine->layers[0].vol->get(), engine->layers[0].vol->convertFrom0to1 (1.0f));
    EXPECT_TRUE (t.mc->isPadSharpMode());
    EXPECT_EQ (pad->selectedKey.load(), 1);
    t.devices.play (juce::MidiMessage::noteOn (1, 96, (juce::uint8) 100));
    t.mc->getLaunchkey()->deliverPending();
    EXPECT_EQ (pad->selectedKey.load(), -1);

    // Switched off: the surface is released and nothing more is sent to it.
    t.mc->switchLaunchkeyMapping (false);
    const auto released = t.devices.takeSentBytes();
    ASSERT_GE (released.size(), 3u);
    EXPECT_EQ (std::vector<uint8_t> (released.end() - 3, released.end()), (std::vector<uint8_t> { 0x9f, 0x0c, 0x00 }));
    EXPECT_EQ (t.mc->getLaunchkey(), nullptr);
    t.tick (6000);
    EXPECT_TRUE (t.devices.takeSent().empty());
    EXPECT_EQ (t.devices.enabled, (std::set<juce::String> { "lk-1", "lk-2" }));
}
