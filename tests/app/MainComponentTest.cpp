// The main component on the fake device: what it builds, how MIDI reaches the engine in slot 0, the maps restored
// at start-up and flushed at shutdown, the order in which teardown lets the pages go, device errors, and the engine's
// host hooks.

#include "app/CloseBound.h"
#include "dsp/MasterProcessor.h"
#include "engine/realtime/HostKeyLedger.h"
#include "midi/MidiInputRoad.h"
#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"
#include "tests/app/MainComponentRig.h"
#include "tests/app/PadFolderFixture.h"
#include "tests/support/AllocationTrap.h"
#include "tests/support/SlowFlushes.h"
#include "ui/about/AboutPanel.h"

#include <cmath>

using namespace belvarion::test;
using namespace belvarion::test::app;

namespace
{
    /** A change of the note map since the start: note 48 of keyboard A's channel 2 bound to PANIC. */
    void bindPanicToNote48 (MainComponent& mc)
    {
        // The binding goes straight into the map, with no rebuilt note mask and no new generation
        // as in bindNote below, because the tests that call this only look at what the shutdown
        // writes and do not play the note.
        auto& st = mc.getMidiSide().state();
        BelvarionMidiMapping::ControllerKey key;
        key.source = "midi:kbd-a";
        key.channel = 2;
        key.number = 48;
        key.isNote = true;

        {
            const juce::ScopedLock lock (st.midiMapLock);
            st.noteActionMap[key] = { 4, -1 };   // panic
        }

        // The raised epoch marks the note map as changed. Callers count on the flush at shutdown
        // seeing it and writing note 48 to "midi-note-map.xml".
        st.noteMapDirtyEpoch.fetch_add (1);
    }

    // Copies the engine's table of held notes and answers for one of them. The index is not
    // checked, so `note` must lie in 0 to 127. An injected note shows up here only after the
    // device has run blocks, hence the runBlocks calls before each use.
    bool engineHolds (VedizurProcessor& engine, int note)
    {
        bool held[128] {};
        engine.getHeldNotes (held);
        return held[note];
    }
}

TEST (MainComponent, StartsWithTheBuiltInEngineWiredFromTheMidiInputToTheDevice)
{
    MainComponentRig rig;
    auto& mc = rig.start();

    EXPECT_EQ (mc.getWidth(), 1280);
    EXPECT_EQ (mc.getHeight(), 720);
    ASSERT_NE (rig.engine(), nullptr);
    auto& slot0 = mc.getChain().slot (0);
    EXPECT_EQ (slot0.slotId, "internal:timbres");
    EXPECT_EQ (slot0.mappingIdentity, "internal:v1:slot:internal:timbres");
    EXPECT_EQ (slot0.chooser.getSelectedId(), 900000);
    EXPECT_TRUE (slot0.openEditorButton.isEnabled());
    EXPECT_EQ (slot0.chooser.getText(), "Solmea Live (nativo)");
    EXPECT_EQ (mc.getChain().slot (1).chooser.getText(), "");
    EXPECT_EQ (mc.getChain().slot (1).chooser.getTextWhenNothingSelected(), "(vazio)");

    // StringArray compares element by element, so the order in which the edges were wired counts
    // as well as their names.
    EXPECT_EQ (mc.getChain().lastWiredEdges(),
               juce::StringArray ({ "vedizur_to_chain", "pad_to_master", "pad_synth_to_master", "master_to_ombrast",
                                    "ombrast_to_device_output", "midi_to_instrument", "midi_to_pad_synth" }));

    // The engine got the host's hooks.
    EXPECT_EQ (rig.engine()->hostHooks.hostMasterProcessor(), mc.getMasterProcessor());
    // The addresses are compared: the engine must work on the main component's own list, not on a
    // copy that would drift from it.
    EXPECT_EQ (rig.engine()->hostHooks.knownPluginList(), &mc.getKnownPluginList());
    EXPECT_FALSE (rig.engine()->hostHooks.externalPadBridge().isEmpty());
    EXPECT_EQ (mc.getMidiSide().targets().slotProcessor (0), rig.engine());
    EXPECT_EQ (mc.getMidiSide().targets().masterProcessor(), mc.getMasterProcessor());

    EXPECT_EQ (rig.log.first ("AUDIO_STARTUP"),
               "AUDIO_STARTUP input_authorised=0 setup_inputs=0 active_inputs=0 callback_input_forwarding=0 policy_ok=1");
    EXPECT_TRUE (rig.log.has ("QA: configuracoes isoladas em " + belvarionSettingsFile().getParentDirectory().getFullPathName()));
    EXPECT_EQ (mc.getUserSettings()->getValue ("audioSetupHealthy"), "1");
    EXPECT_EQ (rig.log.count ("SETUP:"), 0) << "a first start has no chain and simply takes the built-in engine";

    rig.stop();
    const auto chain = juce::parseXML (MainComponentRig::chainOnDisk());
    ASSERT_NE (chain, nullptr) << "the teardown saves the chain";
    EXPECT_EQ (chain->getChildElement (0)->getStringAttribute ("id"), "internal:timbres");
    EXPECT_TRUE (chain->getChildElement (0)->hasAttribute ("state"));
}

TEST (MainComponent, MidiAtTheRoadsEntryReachesTheEngineInSlotZeroThroughTheGraph)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    auto* engine = rig.engine();
    ASSERT_NE (engine, nullptr);
    ASSERT_NE (rig.world.openDevice(), nullptr);
    rig.world.runBlocks (2);

    // Injecting only queues the message for the graph. The engine takes it while the device runs
    // blocks, which this test does by hand.
    rig.inject (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    rig.world.runBlocks (2);
    EXPECT_TRUE (engineHolds (*engine, 60));

    rig.inject (juce::MidiMessage::noteOff (1, 60));
    rig.world.runBlocks (2);
    EXPECT_FALSE (engineHolds (*engine, 60));

    // Nothing arrives while the player has no graph to feed.
    juce::ignoreUnused (mc);
}

TEST (MainComponent, ANoteBoundToAnActionIsTakenOutAndRunOnTheMessageThread)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    auto& st = mc.getMidiSide().state();

    // Pad content whose tones play: a tone that cannot sound would be given back at once.
    belvarion::test::app::writeOnScreenPadFolder (PadProcessor::getServices().managedDataFolder().getChildFile ("Libraries").getChildFile ("Pads"));

    // This same message builds the key of the binding and is injected later. Channel, note and
    // origin must agree on both sides, or the note would find no action and go on to the engine.
    const auto note = juce::MidiMessage::noteOn (1, 36, (juce::uint8) 90);
    BelvarionMidiMapping::MidiInputOrigin origin;
    origin.present = true;
    origin.identifier = "teclado-1";
    origin.name = "Teclado Teste";

    {
        const juce::ScopedLock lock (st.midiMapLock);
        st.noteActionMap[BelvarionMidiMapping::MidiInputRoad::montarChaveDeNota (origin, note, 36)] = { 1, 3 };   // pad tone 3
    }

    // Both steps follow the edit of the map and come before the note is injected, so that the road
    // works from the new binding when the note arrives.
    st.reconstruirMascaraDeNotas();
    st.bumpGeneration();

    rig.world.runBlocks (1);
    rig.inject (note);
    rig.world.runBlocks (2);
    // The engine can be checked right after the blocks, but the action runs from the message loop,
    // so its effect is waited for below with a bound of 5 s.
    EXPECT_FALSE (engineHolds (*rig.engine(), 36)) << "an action note never reaches the engine";

    ASSERT_TRUE (pumpUntil ([&] { return mc.getPadProcessor()->selectedKey.load() == 3; }, 5000));
}

TEST (MainComponent, MapsAreRestoredAtStartUpAndFlushedAtShutdown)
{
    // The file has to be in place before the rig starts, since the maps are read at start-up. It
    // holds one controller binding and no note binding.
    const auto folder = belvarionSettingsFile().getParentDirectory();
    folder.createDirectory();
    ASSERT_TRUE (folder.getChildFile ("midi-cc-map.xml").replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <MIDIMAP schema=\"1\" complete=\"1\" entryCount=\"1\" explicitEmpty=\"0\">"
        "<MAP source=\"midi:kbd-a\" channel=\"1\" cc=\"7\" isNote=\"0\" slot=\"-1\" param=\"-1\" insert=\"-1\" name=\"Master\" "
        "id=\"master\" pluginId=\"internal:v1:master\"/></MIDIMAP>"));

    // One rig serves both starts. The inner block keeps `mc` and `st` from being used after
    // stop(), when the component they refer to is gone.
    MainComponentRig rig;

    {
        auto& mc = rig.start();
        auto& st = mc.getMidiSide().state();
        EXPECT_EQ (st.controllerMap.size(), 1u);
        EXPECT_TRUE (mc.getMidiSide().store().pairKnown);

        bindPanicToNote48 (mc);
        rig.stop();
    }

    EXPECT_FALSE (rig.log.has ("MIDI MAP: flush final do par CC/notas nao foi concluido"));
    const auto noteMap = folder.getChildFile ("midi-note-map.xml").loadFileAsString();
    // Either attribute name is accepted for the note number; what counts is that the binding made
    // while running reached the disk.
    EXPECT_TRUE (noteMap.contains ("note=\"48\"") || noteMap.contains ("number=\"48\"")) << noteMap;

    auto& mc = rig.start();
    // The second start sees one entry in each map: the controller binding from the prepared file,
    // which outlived the flush of the pair, and the note binding made during the first run.
    EXPECT_EQ (mc.getMidiSide().state().controllerMap.size(), 1u);
    EXPECT_EQ (mc.getMidiSide().state().noteActionMap.size(), 1u);
}

TEST (MainComponent, AClosesLastChangeIsWrittenFirstAndItsMapsOnlyWhileTheirFlushesStillFitInItsBound)
{
    // The state of a close belongs to the whole process, so it is dropped by a destructor. That
    // also covers a pass that a failed ASSERT leaves early, which would otherwise hand its bound
    // to the tests that follow.
    struct ForgetTheClose
    {
        ~ForgetTheClose() { belvarion::closing::forget(); }
    };

    struct Case
    {
        const char* name;
        // Delay added to a flush while SlowFlushes is alive. With 150 ms, 25 flushes take 3750 ms,
        // more than the whole bound of 3000 ms; with 0 they cost only what the disk takes.
        int flushMs;
        bool mapsWritten;
    };

    // A close of 3 s: on a disk that takes 150 ms a flush, the pair's 25 flushes no longer fit once the chain is
    // written.
    const Case cases[] = {
        { "an ordinary disk", 0, true },
        { "a slow disk", 150, false },
    };

    const auto noteMap = belvarionSettingsFile().getSiblingFile ("midi-note-map.xml");
    // Each case has its own value, so the chain written by the first pass cannot satisfy the check
    // of the second.
    const double changes[] = { -7.0, -8.0 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Declared before the rig and therefore destroyed after it: the close is forgotten only
        // once the component is gone.
        const ForgetTheClose forget;
        // The position comes from the address of `c`, so the loop variable must stay a reference
        // into `cases`. The first case gives index 0 and -7 dB, the second index 1 and -8 dB.
        const auto change = changes[&c - cases];

        // The first pass leaves a note map that holds note 48. Without this removal the slow pass
        // would find it and seem to have written its maps. The trailing wildcard also takes files
        // whose names go on after ".xml".
        for (const auto& f : belvarionSettingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "midi-*-map.xml*"))
            f.deleteFile();

        MainComponentRig rig;
        auto& mc = rig.start();

        // The last change, which the debounced save has not written yet, and a note bound to PANIC since the start.
        mc.getMasterSlider().setValue (change, juce::sendNotificationSync);
        bindPanicToNote48 (mc);

        {
            // The delay covers only the close; the start-up and the checks after this block run at
            // the disk's own speed. The bound begins right before stop(), so that nothing but the
            // teardown uses up its 3 s.
            const SlowFlushes slow (c.flushMs);
            belvarion::closing::begin (3000);
            rig.stop();
        }

        const auto chain = juce::parseXML (MainComponentRig::chainOnDisk());
        ASSERT_NE (chain, nullptr);
        // An exact comparison is sound here, since -7 and -8 are whole numbers that a double holds
        // exactly and that survive the trip through text.
        EXPECT_EQ (chain->getDoubleAttribute ("masterDb"), change) << "the last change was not written";
        EXPECT_EQ (noteMap.existsAsFile() && noteMap.loadFileAsString().contains ("note=\"48\""), c.mapsWritten);
        EXPECT_EQ (rig.log.count ("SHUTDOWN: mapas MIDI nao gravado(s): nao cabe no limite do fechamento"), c.mapsWritten ? 0 : 1);
        EXPECT_EQ (rig.log.has ("MIDI MAP: flush final do par CC/notas nao foi concluido"), ! c.mapsWritten);
        // Read within the pass, before its end runs closing::forget(). The list names what the
        // close gave up, and it stays empty when the maps fitted.
        EXPECT_EQ (belvarion::closing::leftUnwritten(),
                   c.mapsWritten ? juce::StringArray() : juce::StringArray (juce::String ("os mapas MIDI")));
    }
}

TEST (MainComponent, TeardownLetsTheAboutCardGoBeforeTheChainIsSavedAndTheAudioPageAfterTheAudioSideIsDetached)
{
    MainComponentRig rig;
    auto& mc = rig.start();

    // What a page sees of the teardown when it goes: whether the chain on disk has the last change yet, whether
    // the device still plays the graph, and whether the session page and the pad panel are still there.
    struct Seen
    {
        juce::String page;
        bool chainSaved = false, graphPlaying = false, sessionPage = false, padPanel = false;
    };

    std::vector<Seen> seen;
    auto look = [&] (const char* page)
    {
        // The file is parsed afresh at each call, so `chainSaved` tells what is on the disk at
        // that moment and not what the component holds in memory.
        const auto chain = juce::parseXML (MainComponentRig::chainOnDisk());
        seen.push_back ({ page, chain != nullptr && chain->getDoubleAttribute ("masterDb") == -9.0,
                          mc.getGraphPlayer().getCurrentProcessor() != nullptr, mc.getPerformanceSessionPanel() != nullptr,
                          mc.getPadPanel() != nullptr });
    };

    // The factory lets the test supply this page, so it can report from its own destructor. The
    // About card is built by the main component and has to be watched from outside with a
    // ComponentListener.
    struct AudioPage : juce::Component
    {
        explicit AudioPage (std::function<void()> g) : gone (std::move (g)) {}
        ~AudioPage() override { gone(); }
        std::function<void()> gone;
    };

    struct Watch : juce::ComponentListener
    {
        explicit Watch (std::function<void()> g) : gone (std::move (g)) {}
        // The listener leaves the card before it reports, so the card keeps no pointer to this
        // object on the test's stack.
        void componentBeingDeleted (juce::Component& c) override { c.removeComponentListener (this); gone(); }
        std::function<void()> gone;
    } about ([&] { look ("about"); });

    // The factory must be set before the page is shown, because showing the page is what calls it.
    // The component then owns the page, and the teardown decides when it is destroyed.
    mc.setAudioSettingsPageFactory ([&] { return std::make_unique<AudioPage> ([&] { look ("audio"); }); });
    mc.showAudioSettings();
    ASSERT_NE (mc.getAudioSettingsPage(), nullptr);
    mc.showAbout();
    ASSERT_NE (mc.getAboutPanel(), nullptr);
    mc.getAboutPanel()->addComponentListener (&about);

    // A change the debounced save has not written yet: only the teardown's own save brings it to disk.
    mc.getMasterSlider().setValue (-9.0, juce::sendNotificationSync);
    const auto before = juce::parseXML (MainComponentRig::chainOnDisk());
    // If -9 were already on the disk, `chainSaved` would be true at both looks and the order could
    // not be told. A missing chain is fine, as it cannot hold the value either.
    ASSERT_TRUE (before == nullptr || before->getDoubleAttribute ("masterDb") != -9.0);
    rig.stop();

    // Expected are two entries: "about" with the chain unsaved and the graph playing, then "audio"
    // with the chain saved and the graph gone. The save and the detaching therefore both fall
    // between the two pages.
    ASSERT_EQ (seen.size(), 2u);
    EXPECT_EQ (seen[0].page, "about") << "the About card goes first";
    EXPECT_FALSE (seen[0].chainSaved) << "the About card goes before the chain is saved";
    EXPECT_TRUE (seen[0].graphPlaying);
    EXPECT_EQ (seen[1].page, "audio");
    EXPECT_TRUE (seen[1].chainSaved);
    EXPECT_FALSE (seen[1].graphPlaying) << "the audio page goes once the audio side is detached";
    EXPECT_FALSE (seen[1].sessionPage) << "the session page and the pad panel went before the audio side";
    EXPECT_FALSE (seen[1].padPanel);

    const auto chain = juce::parseXML (MainComponentRig::chainOnDisk());
    ASSERT_NE (chain, nullptr);
    EXPECT_EQ (chain->getDoubleAttribute ("masterDb"), -9.0);
}

TEST (MainComponent, ADriverErrorIsShownOnTheMessageThreadUnlessTheComponentIsClosing)
{
    MainComponentRig rig;
    auto& mc = rig.start();

    mc.audioDeviceError ("placa sumiu");
    EXPECT_TRUE (rig.log.has ("AUDIO_DRIVER error=placa sumiu"));
    // The test itself runs on the message thread and has not pumped it yet, so an empty text here
    // shows that the error was posted and not stored directly.
    EXPECT_TRUE (mc.getAudioDeviceHost().lastAudioError.isEmpty()) << "nothing but the log line on the reporting thread";
    ASSERT_TRUE (pumpUntil ([&] { return mc.getAudioDeviceHost().lastAudioError == "placa sumiu"; }, 5000));

    mc.beginOwnerTeardown();
    mc.audioDeviceError ("depois");
    // There is no event to wait for when nothing should happen. The 50 ms give a posted update the
    // chance to run and overwrite the first error, which must still stand below.
    pumpMessages (50);
    EXPECT_TRUE (rig.log.has ("AUDIO_DRIVER error=depois"));
    EXPECT_EQ (mc.getAudioDeviceHost().lastAudioError, "placa sumiu");
}

TEST (MainComponent, TheContinuousPadFollowsTheEnginesTransposition)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    auto* engine = rig.engine();
    ASSERT_NE (engine->gtransp, nullptr);

    // setValueNotifyingHost takes a value from 0 to 1, so the semitones are converted first. The
    // pad is read right after without pumping messages: it follows within the notification itself.
    engine->gtransp->setValueNotifyingHost (engine->gtransp->convertTo0to1 (5.0f));
    EXPECT_EQ (mc.getPadProcessor()->transposeSemitones.load(), 5);
    engine->gtransp->setValueNotifyingHost (engine->gtransp->convertTo0to1 (-12.0f));
    EXPECT_EQ (mc.getPadProcessor()->transposeSemitones.load(), -12);

    // A notification that starts after the teardown began takes no lease and does nothing.
    mc.beginOwnerTeardown();
    engine->gtransp->setValueNotifyingHost (engine->gtransp->convertTo0to1 (3.0f));
    EXPECT_EQ (mc.getPadProcessor()->transposeSemitones.load(), -12);
    // The teardown is ready straight after the late notification, so nothing started by it holds
    // the close back.
    EXPECT_TRUE (mc.ownerTeardownIsReady());
}

TEST (MainComponent, SafeModeLoadsTheBuiltInEngineAloneAndNeverWritesTheChain)
{
    const juce::String saved ("<CHAIN inputEnabled=\"1\" masterDb=\"-3.0\"><SLOT index=\"0\" id=\"internal:vedizur3\"/></CHAIN>");
    // The saved slot names another engine than the built-in "internal:timbres", so the id found in
    // slot 0 after the start tells whether this chain was used or passed over.
    MainComponentRig::writeSetting ("chain", saved);

    MainComponentRig rig;
    auto& mc = rig.start (true);
    EXPECT_EQ (mc.getChain().slot (0).slotId, "internal:timbres");
    EXPECT_EQ (mc.getChain().slot (0).chooser.getSelectedId(), 900000);
    EXPECT_EQ (mc.getKnownPluginList().getNumTypes(), 0);
    EXPECT_EQ (rig.log.count ("SAFE_MODE: Belvarion iniciou sem restaurar plugins de terceiros"), 1);
    EXPECT_EQ (rig.log.count ("SAFE_MODE: cadeia salva ignorada; usando instrumentos internos neutros"), 1);
    EXPECT_FALSE (mc.getOutputPath().audioInputAuthorised.load());

    // In safe mode the save reports success although it writes nothing, so a caller cannot take
    // true as proof that the file changed.
    EXPECT_TRUE (mc.saveChainStateNow());
    rig.stop();
    // One refusal comes from the explicit save above and at least one more from the teardown's own
    // save.
    EXPECT_GE (rig.log.count ("SAFE_MODE: cadeia salva preservada; nenhuma sobrescrita permitida"), 2);
    EXPECT_EQ (MainComponentRig::chainOnDisk(), saved);
}

TEST (MainComponent, TheDeviceCallbackAllocatesNothingWhilePlaying)
{
    MainComponentRig rig;
    rig.start();
    // These blocks run before the trap is set, and the notes are queued before it too, so the
    // count covers only the blocks that play them.
    rig.world.runBlocks (20);

    for (int note : { 60, 64, 67 })
        rig.inject (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));

    {
        belvarion::test::AllocationTrap trap;
        rig.world.runBlocks (100);
        EXPECT_EQ (trap.count(), 0);
    }

    // The held note shows that the trapped blocks really carried the notes to the engine; with
    // nothing playing, a count of zero would say little.
    EXPECT_TRUE (engineHolds (*rig.engine(), 64));
}

TEST (MainComponent, NotesAtTheRoadSoundAtTheDeviceThroughTheMasterAndTheGuard)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    rig.world.runBlocks (10);
    EXPECT_EQ (rig.world.openDevice()->peakSinceReset(), 0.0f) << "silence before any note";

    // The built-in engine has no timbre loaded yet; the pad synthesizer on the same MIDI road makes the sound.
    mc.getPadSynthProcessor()->setEngineEnabled (true);

    for (int note : { 48, 55, 60, 64 })
        rig.inject (juce::MidiMessage::noteOn (1, note, (juce::uint8) 110));

    rig.world.runBlocks (400);   // about two seconds at 44.1 kHz
    const float peak = rig.world.openDevice()->peakSinceReset();
    EXPECT_GT (peak, 0.001f);
    // -1 dBFS is 10^(-1/20), about 0.89125, and the bound is that value rounded up in the fourth
    // decimal.
    EXPECT_LE (peak, 0.8913f) << "the output guard keeps every sample at or below -1 dBFS";

    const auto& out = rig.world.openDevice()->lastOutput();

    // ASSERT ends the test at the first bad sample, where EXPECT would report one failure for each
    // of them.
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (ch, i)));
}

namespace
{
    /** The link between the MIDI road and the graph, losing every note-off that passes: a note-off lost on its way
        to the engine, as a restarted device's collector or a dropped buffer loses it. */
    struct NoteOffLosingLink final : public BelvarionMidiMapping::GraphMidiInput
    {
        // `next` is borrowed and not checked for null; the caller must make sure it is set and
        // outlives this link.
        explicit NoteOffLosingLink (BelvarionMidiMapping::GraphMidiInput* link) : next (link) {}

        void addMessageToQueue (const juce::MidiMessage& message) override
        {
            // With true, a note-on of velocity 0 counts as a note-off as well, which is how many
            // keyboards send a release.
            if (message.isNoteOff (true))
                ++lost;
            else
                next->addMessageToQueue (message);
        }

        BelvarionMidiMapping::GraphMidiInput* const next;
        int lost = 0;
    };

    /** Binds a note of "teclado-1" on channel 1 to an action. */
    void bindNote (MainComponent& mc, int note, BelvarionMidiMapping::NoteAction action)
    {
        // Unlike bindPanicToNote48, this makes the binding work on the running road by refreshing
        // the mask and the generation, but it does not raise the dirty epoch of the note map. The
        // message made here only supplies channel and note for the key; its velocity has no part
        // in the tests.
        auto& st = mc.getMidiSide().state();
        BelvarionMidiMapping::MidiInputOrigin origin;
        origin.present = true;
        origin.identifier = "teclado-1";
        origin.name = "Teclado Teste";
        const auto message = juce::MidiMessage::noteOn (1, note, (juce::uint8) 90);

        {
            const juce::ScopedLock lock (st.midiMapLock);
            st.noteActionMap[BelvarionMidiMapping::MidiInputRoad::montarChaveDeNota (origin, message, note)] = action;
        }

        st.reconstruirMascaraDeNotas();
        st.bumpGeneration();
    }
}

TEST (MainComponent, ANoteOffLostOnTheWayToTheEngineIsHealedFromTheHostKeyLedger)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    auto* engine = rig.engine();
    ASSERT_NE (engine, nullptr);
    rig.world.runBlocks (2);

    auto& ledger = belvarion::HostKeyLedger::app();
    const auto key = (size_t) belvarion::HostKeyLedger::indexOf (1, 60);
    // The ledger is shared by the whole program and may carry counts from earlier tests, so the
    // checks below look at differences and not at totals.
    const auto onsBefore = ledger.noteOnCounts[key].load();
    const auto offsBefore = ledger.noteOffCounts[key].load();
    const auto revisionBefore = ledger.revision.load();

    NoteOffLosingLink link (mc.getMidiSide().graphMidiInput());
    ASSERT_NE (link.next, nullptr);
    mc.getMidiSide().setGraphMidiInput (&link);

    rig.inject (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    rig.world.runBlocks (2);
    ASSERT_TRUE (engineHolds (*engine, 60));

    // Taken before the note-off is injected, so the time that the ledger records for it cannot be
    // earlier.
    const auto releasedAt = juce::Time::getMillisecondCounter();
    rig.inject (juce::MidiMessage::noteOff (1, 60));
    EXPECT_EQ (link.lost, 1);

    // The road counted both notes that entered the program, whatever became of them afterwards.
    EXPECT_EQ (ledger.noteOnCounts[key].load() - onsBefore, 1u);
    EXPECT_EQ (ledger.noteOffCounts[key].load() - offsBefore, 1u);
    // One step for the note-on and one for the note-off. The lost message counts too, since the
    // ledger is fed ahead of the link that drops it.
    EXPECT_EQ (ledger.revision.load() - revisionBefore, 2u);
    EXPECT_GE (ledger.lastEventMs.load(), releasedAt);

    rig.world.runBlocks (2);

    // On a busy machine the healing may already be due by now, and a released note would then be
    // right. The check is made only within 200 ms, which leaves 50 ms before the quiet time ends.
    if (juce::Time::getMillisecondCounter() - releasedAt < 200)
    {
        EXPECT_TRUE (engineHolds (*engine, 60)) << "healing waits until the keyboards were quiet for 250 ms";
    }

    // 300 ms exceed the 250 ms of quiet that the healing asks for. The sleep alone changes nothing
    // in the engine; the blocks run after it carry out the release.
    juce::Thread::sleep (300);
    rig.world.runBlocks (2);
    EXPECT_FALSE (engineHolds (*engine, 60)) << "the lost note-off was healed";

    // A key that is down at the source is never released by the healing.
    rig.inject (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100));
    rig.world.runBlocks (2);
    juce::Thread::sleep (300);
    rig.world.runBlocks (4);
    EXPECT_TRUE (engineHolds (*engine, 62));

    // The MIDI side holds a plain pointer to `link`, which is destroyed before the rig. Putting
    // the former link back keeps the teardown from reaching a dead object.
    mc.getMidiSide().setGraphMidiInput (link.next);
}

TEST (MainComponent, AMidiActionSwitchesThePadSynthesizersProgramAndTheChainKeepsIt)
{
    MainComponentRig rig;

    {
        auto& mc = rig.start();
        auto* synth = mc.getPadSynthProcessor();
        ASSERT_NE (synth, nullptr);
        ASSERT_EQ (synth->getCurrentProgram(), 3);

        // An edit of the current program, kept in its slot when the program changes.
        auto* chorus = synth->getParameterById ("padChorusMix");
        ASSERT_NE (chorus, nullptr);
        // 0.125 is held exactly by a float and serves as a mark: finding it in slot 3 later shows
        // that the edit was stored there when the program changed.
        chorus->setValueNotifyingHost (0.125f);

        // Taken before the action runs. It is compared again before stop(), so the difference can
        // only come from a save made while the program runs and not from the teardown.
        const auto chainBefore = MainComponentRig::chainOnDisk();
        bindNote (mc, 40, { BelvarionMidiMapping::actionPadSynthProgram, 7 });
        rig.world.runBlocks (1);
        rig.inject (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 90));
        rig.world.runBlocks (2);
        EXPECT_FALSE (engineHolds (*rig.engine(), 40)) << "an action note never reaches the engine";

        ASSERT_TRUE (pumpUntil ([&] { return synth->getCurrentProgram() == 7; }, 5000));
        const auto slot3 = synth->programs[3].snapshot;
        EXPECT_FLOAT_EQ ((float) slot3.getProperty ("padChorusMix"), 0.125f) << slot3.toXmlString();
        const auto slot7 = synth->programs[7].snapshot;
        // The live parameter must now equal what slot 7 holds, so the edit made on program 3 has
        // not leaked into the new program.
        EXPECT_FLOAT_EQ (chorus->getValue(), (float) slot7.getProperty ("padChorusMix"));

        // An out-of-range program is refused by the action and changes nothing.
        bindNote (mc, 41, { BelvarionMidiMapping::actionPadSynthProgram, 16 });
        rig.inject (juce::MidiMessage::noteOn (1, 41, (juce::uint8) 90));
        // A refused action leaves nothing to poll for, so the messages are pumped for a fixed time
        // before the program is checked to be still 7.
        pumpMessages (100);
        EXPECT_EQ (synth->getCurrentProgram(), 7);

        EXPECT_NE (MainComponentRig::chainOnDisk(), chainBefore) << "the action saves the chain at once";
        rig.stop();
    }

    // The switch was saved with the chain: the next start comes back on program 7.
    auto& mc = rig.start();
    EXPECT_EQ (mc.getPadSynthProcessor()->getCurrentProgram(), 7);
}
