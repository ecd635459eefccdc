// The console's Nord Stage editor: opened over the console for a Nord layer, reused for the same layer, opened hidden
// by the engine's panel hooks so mapped controls reach the running program, closed with a deferred deletion after
// detaching, and the hooks cleared by the console's teardown; the main window's Stage entry that opens it.

#include "audio/host/VedizurMidiAccess.h"
#include "engine/state/NordPanelParameter.h"
#include "ui/nordeditor/NordStageEditorOverlay.h"
#include "model/PanelMap.h"
#include "tests/nord/formats/Stage4TestSupport.h"
#include "engine/realtime/TimbreAudition.h"
#include "tests/nord/library/NordBundleTestSupport.h"
#include "tests/nord/library/NordLibraryTestSupport.h"
#include "tests/engine/NordLoads.h"
#include "tests/ui/console/ConsoleTestRig.h"

#include <mutex>

using namespace belvarion::test;
using namespace belvarion::test::console;

namespace
{
    using NordOverlay = belvarion::nord::NordStageEditorOverlay<VedizurProcessor>;

    void giveNordLayer (ConsoleRig& rig, int layer)
    {
        rig.giveTimbre (layer, "Grand Piano", "Nord");
        rig.engine().nordActive[(size_t) layer].store (true);
    }
}

TEST (ConsoleNordEditor, OpensOverTheConsoleForANordLayerAndReusesItForTheSameLayer)
{
    ConsoleRig rig;
    auto& console = rig.ui();
    giveNordLayer (rig, 3);
    rig.refresh();
    int changes = 0;
    console.onNordEditorChanged = [&] { ++changes; };

    for (int layer : { -1, 14 })
    {
        console.openNordStageEditor (layer, true);
        EXPECT_EQ (console.getNordStageEditorOverlay(), nullptr) << layer;
    }

    console.openLayerPlugin (3);
    auto* overlay = console.getNordStageEditorOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->channel, 3);
    EXPECT_EQ (console.nordEditorLayer, 3);
    EXPECT_EQ (console.nordStageEditor, overlay);
    EXPECT_TRUE (overlay->isVisible());
    EXPECT_EQ (overlay->getBounds(), console.getLocalBounds());
    EXPECT_EQ (console.getIndexOfChildComponent (overlay), console.getNumChildComponents() - 1);
    EXPECT_EQ (changes, 1);
    EXPECT_TRUE (overlay->onEngineChanged != nullptr && overlay->onProgramsChanged != nullptr);

    console.openNordStageEditor (3, true);
    EXPECT_EQ (console.getNordStageEditorOverlay(), overlay);
    EXPECT_EQ (changes, 2);

    // The overlay's own close request is posted: the overlay still exists when its handler returns.
    juce::Component::SafePointer<juce::Component> watch (overlay);
    overlay->onCloseRequest();
    EXPECT_EQ (console.getNordStageEditorOverlay(), overlay);
    pumpMessages (50);
    EXPECT_EQ (console.getNordStageEditorOverlay(), nullptr);
    EXPECT_EQ (console.nordEditorLayer, -1);
    EXPECT_EQ (watch.getComponent(), nullptr) << "deleted on a later turn of the message loop";
    EXPECT_EQ (changes, 3);
}

TEST (ConsoleNordEditor, ClosingDetachesAtOnceAndDeletesLater)
{
    ConsoleRig rig;
    auto& console = rig.ui();
    giveNordLayer (rig, 1);
    console.openNordStageEditor (1, true);
    auto* overlay = console.getNordStageEditorOverlay();
    ASSERT_NE (overlay, nullptr);
    juce::Component::SafePointer<juce::Component> watch (overlay);

    console.closeNordStageEditor();
    ASSERT_NE (watch.getComponent(), nullptr);
    EXPECT_TRUE (overlay->detached);
    EXPECT_FALSE (overlay->isTimerRunning());
    EXPECT_EQ (overlay->getParentComponent(), nullptr);
    EXPECT_EQ (console.nordStageEditor, nullptr);
    pumpMessages (50);
    EXPECT_EQ (watch.getComponent(), nullptr);

    // Another layer replaces an open editor.
    giveNordLayer (rig, 2);
    console.openNordStageEditor (1, true);
    auto* first = console.getNordStageEditorOverlay();
    console.openNordStageEditor (2, true);
    EXPECT_NE (console.getNordStageEditorOverlay(), nullptr);
    EXPECT_EQ (console.getNordStageEditorOverlay()->channel, 2);
    EXPECT_TRUE (first->detached);
    pumpMessages (50);

    // Emptying another layer keeps the editor; emptying its own layer closes it.
    giveNordLayer (rig, 5);
    console.removeLayerInstrument (5);
    EXPECT_NE (console.getNordStageEditorOverlay(), nullptr);
    console.removeLayerInstrument (2);
    EXPECT_EQ (console.getNordStageEditorOverlay(), nullptr);
    pumpMessages (50);
}

TEST (ConsoleNordEditor, PanelHooksReachAHiddenEditorOnlyWhileNordPlays)
{
    ConsoleRig rig;
    auto& console = rig.ui();
    auto& engine = rig.engine();
    ASSERT_TRUE (engine.onNordPanelParameterChanged);
    ASSERT_TRUE (engine.onNordPanelAction);

    // Nothing plays Nord content: a host move or a mapped action opens nothing.
    engine.onNordPanelParameterChanged (9, 0.5f);
    engine.onNordPanelAction (belvarion::nord::panelmap::encodeActionArg (11, 1));
    EXPECT_EQ (console.getNordStageEditorOverlay(), nullptr);

    // A program plays with the editor closed: the host moves ORGAN A's fader on a hidden editor, which edits the
    // running program.
    rig.giveProgram (4, 1u << 4);
    engine.onNordPanelParameterChanged (9, 0.5f);
    auto* overlay = console.getNordStageEditorOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->channel, 4);
    EXPECT_FALSE (overlay->isVisible());
    EXPECT_EQ (engine.nordSession.program.organ.layers[0].level, 64);

    // A mapped press of ORGAN A's layer key switches that layer in the program.
    const bool wasOn = engine.isEffectiveNordSubLayerActive (4, 0, 0);
    engine.onNordPanelAction (belvarion::nord::panelmap::encodeActionArg (11, 1));
    EXPECT_NE (engine.isEffectiveNordSubLayerActive (4, 0, 0), wasOn);

    // A later "Abrir" on the layer shows the same overlay.
    console.openNordStageEditor (4, true);
    EXPECT_EQ (console.getNordStageEditorOverlay(), overlay);
    EXPECT_TRUE (overlay->isVisible());

    // While it closes, changes are ignored.
    overlay->detachFromProcessor();
    engine.onNordPanelParameterChanged (9, 1.0f);
    EXPECT_EQ (engine.nordSession.program.organ.layers[0].level, 64);
    console.closeNordStageEditor();
    pumpMessages (50);
}

// Mapped controllers drive the canvas itself, so every panel control the map names moves, not only faders and
// drawbars; the editor's timer then tells the host every control's real position.
TEST (ConsoleNordEditor, MappedKnobsAndActionsMoveTheProgramThroughTheCanvasWithTheEditorClosed)
{
    namespace panelmap = belvarion::nord::panelmap;
    ConsoleRig rig;
    auto& console = rig.ui();
    auto& engine = rig.engine();
    rig.giveProgram (2, 1u << 2);
    auto& program = engine.nordSession.program;

    auto parameterFor = [&engine] (int id) -> VedizurProcessor::NordPanelParameter*
    {
        for (const auto& [code, control] : panelmap::codes())
            if (control == id)
                for (auto* p : engine.nordPanelParameters)
                    if (p->getCode() == code)
                        return p;
        return nullptr;
    };

    // ROTARY DRIVE, a knob: the host's move reaches the program through a hidden editor.
    auto* drive = parameterFor (5);
    ASSERT_NE (drive, nullptr);
    program.organ.rotaryDrive = 0;
    drive->setValue (1.0f);
    auto* overlay = console.getNordStageEditorOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_FALSE (overlay->isVisible());
    EXPECT_EQ (program.organ.rotaryDrive, 127);

    // The timer writes the knob's real position back, also when the program moved it some other way.
    program.organ.rotaryDrive = 0;
    overlay->timerCallback();
    EXPECT_FLOAT_EQ (drive->getValue(), 0.0f);
    auto* fader = parameterFor (9);
    ASSERT_NE (fader, nullptr);
    EXPECT_NEAR (fader->getValue(), (float) overlay->canvas.snapshot.layerLevel[0] / 127.0f, 1.0e-6f);

    // Kind-11 actions as the MIDI mapping runs them: LFO RATE's SHIFT function toggles the master clock, a plain
    // press on the knob does nothing, and LIVE MODE is a button that switches.
    belvarion::audiohost::VedizurMidiAccess access (engine);
    const bool clock = program.synth.layers[0].lfoMasterClock;
    EXPECT_TRUE (access.runNordPanelAction (panelmap::encodeActionArg (121, panelmap::shift)));
    EXPECT_NE (program.synth.layers[0].lfoMasterClock, clock);
    access.runNordPanelAction (panelmap::encodeActionArg (121, panelmap::press));
    EXPECT_NE (program.synth.layers[0].lfoMasterClock, clock);

    const bool live = overlay->canvas.liveMode;
    access.runNordPanelAction (panelmap::encodeActionArg (75, panelmap::press));
    EXPECT_NE (overlay->canvas.liveMode, live);

    console.closeNordStageEditor();
    pumpMessages (50);
}

TEST (ConsoleNordEditor, TeardownClearsTheHooksAndTheEditor)
{
    auto rig = std::make_unique<ConsoleRig>();
    giveNordLayer (*rig, 0);
    rig->ui().openNordStageEditor (0, true);
    ASSERT_NE (rig->ui().getNordStageEditorOverlay(), nullptr);
    auto& engine = rig->engine();

    rig->console.reset();
    EXPECT_FALSE (engine.onNordPanelParameterChanged);
    EXPECT_FALSE (engine.onNordPanelAction);
    pumpMessages (20);
}

TEST (ConsoleNordEditor, ClosingStopsThePreviewWithAFadeAndImportClosesFirstThenAsksForTheFile)
{
    ConsoleRig rig;
    auto& console = rig.ui();
    giveNordLayer (rig, 2);
    std::function<void (const juce::File&, const juce::URL&)> chosen;
    console.askNordFile = [&chosen] (auto answer) { chosen = std::move (answer); };

    console.openNordStageEditor (2, true);
    auto* audition = rig.engine().timbreAudition();
    ASSERT_NE (audition, nullptr);
    const int generation = audition->generation();
    console.closeNordStageEditor();
    EXPECT_EQ (audition->generation(), generation + 1);
    EXPECT_TRUE (audition->sharedState().fadingOut.load());
    EXPECT_FALSE (audition->sharedState().stopNow.load()) << "the preview fades out rather than cutting";
    pumpMessages (20);

    // The overlay's import button: the editor closes on a later turn, then the console asks for the file.
    console.openNordStageEditor (2, true);
    auto* overlay = console.getNordStageEditorOverlay();
    ASSERT_NE (overlay, nullptr);
    int engineChanges = 0;
    console.onNordEditorChanged = [&] { ++engineChanges; };
    overlay->importButton.onClick();
    EXPECT_EQ (console.getNordStageEditorOverlay(), overlay);
    EXPECT_EQ (chosen, nullptr);
    pumpMessages (50);
    EXPECT_EQ (console.getNordStageEditorOverlay(), nullptr);
    EXPECT_EQ (engineChanges, 1);
    ASSERT_NE (chosen, nullptr);
    chosen ({}, {});
    pumpMessages (20);
}

// The main window's Stage entry: an engine with nothing loaded gets the first Stage 4 program the program memory
// shows (natural order), else, or when that program does not load, the first piano; with anything loaded it loads
// nothing and opens on the Nord layer or, without one, on the selected strip. The first sound is read on the library
// pool: until it lands the console stays, its first channel loading, and the editor opens once it has.
TEST (ConsoleNordEditor, TheStageEntryOpensOnTheNordLayerOrLoadsAFirstProgramIntoAnEmptyEngine)
{
    enum class Disk { nothing, programs, unloadableProgramAndPiano, unloadableProgram };
    struct Case
    {
        const char* what;
        Disk disk;
        int timbreLayer;  // −1: none
        int sessionLayer; // −1: none
        int expectedLayer;
        const char* firstLayerPlays; // the file loaded into the first layer; null: nothing is loaded
    };
    const Case cases[] = {
        { "empty engine, programs on disk", Disk::programs, -1, -1, 0, "Culto 2.ns4p" },
        { "empty engine, nothing on disk", Disk::nothing, -1, -1, 7, nullptr },
        { "empty engine, a program that does not load and a piano", Disk::unloadableProgramAndPiano, -1, -1, 0, "Grand.npno" },
        { "empty engine, only a program that does not load", Disk::unloadableProgram, -1, -1, 7, nullptr },
        { "a sample layer, programs on disk", Disk::programs, 5, -1, 7, nullptr },
        { "a program session on layer 4", Disk::programs, 4, 4, 4, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        nordlib::ScopedNordPlaces places;
        if (c.disk == Disk::programs)
            for (const char* name : { "Culto 10.ns4p", "Culto 2.ns4p" })
            {
                belvarion::test::stage4::ProgramBuilder program;
                nordlib::writeFileBytes (places.nordFolder().getChildFile (name), program.put (0, 276, 1, 1).bytes());
            }
        if (c.disk == Disk::unloadableProgramAndPiano || c.disk == Disk::unloadableProgram)
            nordlib::writeFileBytes (places.nordFolder().getChildFile ("Culto 1.ns4p"), nordlib::headerOnly ("ns4p", 0, 0, 0));
        if (c.disk == Disk::unloadableProgramAndPiano)
            nordlib::writeFileBytes (places.nordFolder().getChildFile ("Pianos/Grand.npno"), nordlib::playablePiano ("Grand"));

        ConsoleRig rig;
        auto& console = rig.ui();
        console.selectStrip (7);
        if (c.timbreLayer >= 0)
            rig.giveTimbre (c.timbreLayer, "Strings");
        if (c.sessionLayer >= 0)
            rig.giveProgram (c.sessionLayer, 1u << c.sessionLayer);

        const bool loadsFirst = c.timbreLayer < 0 && c.disk != Disk::nothing;
        {
            // The test holds the library's turn at the disk: a read made by the entry itself would land anyway.
            const std::lock_guard<std::mutex> turn (*rig.engine().decodeMutex);
            console.openInteractiveNordStage4();
            pumpMessages (5);

            if (loadsFirst)
            {
                EXPECT_EQ (console.getNordStageEditorOverlay(), nullptr) << "the editor waits for the first sound";
                EXPECT_TRUE (rig.engine().isNordLoading (0));
                EXPECT_EQ (rig.engine().layersWithContent.load() & 1u, 0u);
            }
        }

        ASSERT_TRUE (waitForEngineLoads (rig.engine()));
        auto* overlay = console.getNordStageEditorOverlay();
        ASSERT_NE (overlay, nullptr);
        EXPECT_EQ (overlay->channel, c.expectedLayer);
        EXPECT_TRUE (overlay->isVisible());

        auto& session = rig.engine().nordSession;
        if (c.firstLayerPlays != nullptr)
        {
            // A program plays as the session, a piano as the layer's own Nord file.
            EXPECT_EQ (session.active, c.disk == Disk::programs);
            const juce::ScopedLock lock (rig.engine().namesLock);
            const auto playing = session.active ? session.programFile : juce::File (rig.engine().nordPath[0]);
            EXPECT_EQ (playing.getFileName(), c.firstLayerPlays);
        }
        else if (c.sessionLayer < 0)
        {
            EXPECT_FALSE (session.active);
            EXPECT_EQ (rig.engine().layersWithContent.load() & 1u, 0u) << "nothing was loaded into the first layer";
        }
        console.closeNordStageEditor();
        pumpMessages (20);
    }
}

// The Stage entry while a saved Nord sound is still on its way back (a restore, its file read on the library pool):
// that layer is not empty. The entry loads nothing over it or beside it; it waits, and opens on the layer once the
// saved sound has landed.
TEST (ConsoleNordEditor, TheStageEntryDuringARestoreWaitsForTheSavedSoundAndOpensOnIt)
{
    for (const int restored : { 0, 3 })
    {
        SCOPED_TRACE (restored);
        nordlib::ScopedNordPlaces places;
        belvarion::test::stage4::ProgramBuilder program;
        nordlib::writeFileBytes (places.nordFolder().getChildFile ("Culto 2.ns4p"), program.put (0, 276, 1, 1).bytes());
        const auto piano = nordlib::writeFileBytes (places.nordFolder().getChildFile ("Pianos/Grand.npno"),
                                                    nordlib::playablePiano ("Grand"));

        ConsoleRig rig;
        auto& engine = rig.engine();
        auto& console = rig.ui();
        console.selectStrip (7);
        ASSERT_TRUE (loadNordAndWait (engine, restored, piano, {}, true));
        juce::MemoryBlock saved;
        engine.getStateInformation (saved);
        engine.clearLayer (restored);
        ASSERT_TRUE (waitForEngineLoads (engine));

        {
            // The test holds the library's turn at the disk, so the saved piano is still on its way at the entry.
            const std::lock_guard<std::mutex> turn (*engine.decodeMutex);
            engine.setStateInformation (saved.getData(), (int) saved.getSize());
            ASSERT_TRUE (engine.isNordLoading (restored));
            console.openInteractiveNordStage4();
            pumpMessages (5);
            EXPECT_EQ (console.getNordStageEditorOverlay(), nullptr) << "the editor waits for the saved sound";
        }

        ASSERT_TRUE (waitForEngineLoads (engine));
        ASSERT_TRUE (pumpUntil ([&] { return console.getNordStageEditorOverlay() != nullptr; }, waitBoundMs));
        EXPECT_EQ (console.getNordStageEditorOverlay()->channel, restored);
        EXPECT_FALSE (engine.nordSession.active) << "no program was loaded over the restore";
        {
            const juce::ScopedLock lock (engine.namesLock);
            EXPECT_EQ (juce::File (engine.nordPath[(size_t) restored]), piano);
        }
        EXPECT_EQ (engine.layersWithContent.load(), 1u << restored) << "nothing was loaded beside it";
        console.closeNordStageEditor();
        pumpMessages (20);
    }
}
