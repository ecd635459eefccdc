// The Nord editor's program lists on the real engine, with programs that load: stepping wraps at both ends and by
// pages, the PROGRAMA 1–8 buttons pick within the current page, the running program is found through the anchor
// layer when the session names no file, the program chip shows where the program lies, and the PROGRAMAS menu's
// chosen items load, import, open or are ignored when stale; without a session the dial steps the catalogue, and
// the section library starts at the preset last loaded and restores only the program it was opened on. Every load
// is read on the engine's library pool: the editor goes on from it once it lands, a step taken meanwhile goes on
// from the program asked for, and only the newest lands.

#include "ui/nordeditor/NordStageEditorOverlay.h"
#include "nord/library/NordSoundNames.h"
#include "tests/engine/EngineBlockFixtures.h"
#include "tests/engine/NordLoads.h"
#include "tests/ui/nordeditor/NordEditorTestSupport.h"
#include "tests/ui/nordpanel/CanvasEngineFixture.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace belvarion::test;
using namespace belvarion::test::nordeditor;

namespace
{
    using Overlay = belvarion::nord::NordStageEditorOverlay<VedizurProcessor>;

    /** A program that sounds on its own (organ A on in scene 1), stored at `bank` and `slot`. */
    Bytes organProgramAt (uint16_t bank, uint16_t slot)
    {
        nordfiles::CbinSpec header;
        header.bank = bank;
        header.index = slot;
        const auto base = nordfiles::stage4Program (nordfiles::stage4ProgramBlocks(), header);
        auto program = belvarion::nord::NordStage4Program::parseFromMemory (base.data(), base.size(), "Organ.ns4p");
        program.organ.sectionOn[0] = true;
        program.organ.layers[0].on[0] = true;
        program.organ.layers[0].level = 100;
        return program.encodeEditsInto (base);
    }

    const juce::String triangle = juce::String::fromUTF8 ("  \xe2\x96\xbe");

    /** Three programs of bank A: Alpha at A:11, Bravo at A:12, Charlie on the second page at A:21. */
    struct ProgramsRig
    {
        nordlib::ScopedNordPlaces places;
        EngineRig rig;
        VedizurProcessor& engine = *rig.engine;
        juce::File alpha, bravo, charlie;
        std::unique_ptr<Overlay> overlay;
        int engineChanges = 0;

        ProgramsRig()
        {
            alpha = writeNordFile (places.nordFile ("Alpha.ns4p"), organProgramAt (0, 0));
            bravo = writeNordFile (places.nordFile ("Bravo.ns4p"), organProgramAt (0, 1));
            charlie = writeNordFile (places.nordFile ("Charlie.ns4p"), organProgramAt (0, 8));
            overlay = std::make_unique<Overlay> (engine, 0);
            overlay->setSize (1400, 900);
            overlay->onEngineChanged = [this] { ++engineChanges; };
        }

        ~ProgramsRig()
        {
            overlay.reset();
            pumpMessages (20);
        }

        /** The stem of the program file the session plays; empty without a session. */
        juce::String playing() const
        {
            return engine.nordSession.active ? engine.nordSession.programFile.getFileNameWithoutExtension() : juce::String();
        }

        /** What the channel plays: a program as the session, a catalogue piano as the channel's own Nord file. */
        juce::String channelPlays() const
        {
            if (engine.nordSession.active)
                return playing();

            const juce::ScopedLock lock (engine.namesLock);
            return juce::File (engine.nordPath[0]).getFileNameWithoutExtension();
        }

        /** Two catalogue pianos, Grand and Upright, in the editor's list. */
        void addCataloguePianos()
        {
            writeNordFile (places.nordFile ("Pianos/Grand.npno"), nordlib::playablePiano ("Grand"));
            writeNordFile (places.nordFile ("Pianos/Upright.npno"), nordlib::playablePiano ("Upright"));
            overlay->rebuildQuickPresetList();
            ASSERT_EQ (overlay->quickPresets.size(), 2u);
        }
    };
}

TEST (NordOverlayProgramLists, SteppingLoadsProgramsAndWrapsAtBothEnds)
{
    ProgramsRig r;
    auto& overlay = *r.overlay;
    ASSERT_EQ (overlay.stage4Programs.size(), 3u);
    EXPECT_EQ (overlay.findCurrentStage4ProgramIndex (true), -1);

    struct Step { int delta; const char* expected; };
    const Step steps[] = {
        { -1, "Alpha" },     // no current program: the first, whatever the direction
        { -1, "Charlie" },   // from the first, back to the last
        { +1, "Alpha" },     // from the last, on to the first
        { +1, "Bravo" },
        { +8, "Alpha" },     // a page of eight over three programs: (1 + 8) mod 3
        { -7, "Charlie" },   // (0 − 7) wraps below zero too
    };

    for (const auto& s : steps)
    {
        const int changesBefore = r.engineChanges;
        overlay.stepStage4Program (s.delta);
        ASSERT_TRUE (waitForEngineLoads (r.engine));
        EXPECT_EQ (r.playing(), s.expected) << "step " << s.delta;
        EXPECT_EQ (r.engineChanges, changesBefore + 1) << "step " << s.delta;
        EXPECT_EQ (overlay.findCurrentStage4ProgramIndex (false),
                   overlay.stage4Programs[0].displayName == s.expected ? 0
                   : overlay.stage4Programs[1].displayName == s.expected ? 1 : 2);
    }

    // A list emptied since it was filled is refilled once before stepping.
    overlay.stage4Programs.clear();
    overlay.stepStage4Program (+1);
    EXPECT_EQ (overlay.stage4Programs.size(), 3u);
    ASSERT_TRUE (waitForEngineLoads (r.engine));
    EXPECT_EQ (r.playing(), "Alpha");
}

TEST (NordOverlayProgramLists, ProgramaButtonsPickWithinTheCurrentPage)
{
    ProgramsRig r;
    auto& overlay = *r.overlay;

    // Without a program the page is bank A's first; a place that holds nothing falls back to the list position.
    overlay.selectStage4SlotInCurrentPage (5);
    ASSERT_TRUE (waitForEngineLoads (r.engine));
    EXPECT_EQ (r.playing(), "Charlie");

    // On Charlie's page (the second) program 2 holds nothing, so Charlie stays; program 1 is Charlie.
    overlay.selectStage4SlotInCurrentPage (1);
    ASSERT_TRUE (waitForEngineLoads (r.engine));
    EXPECT_EQ (r.playing(), "Charlie");
    overlay.selectStage4SlotInCurrentPage (0);
    ASSERT_TRUE (waitForEngineLoads (r.engine));
    EXPECT_EQ (r.playing(), "Charlie");

    overlay.stepStage4Program (+1);
    ASSERT_TRUE (waitForEngineLoads (r.engine));
    ASSERT_EQ (r.playing(), "Alpha");

    struct Pick { int position; const char* expected; };
    const Pick picks[] = {
        { 1, "Bravo" },      // first page, program 2
        { 5, "Bravo" },      // A:16 holds nothing: the listed program stays
        { 0, "Alpha" },
        { 9, "Alpha" },      // clamped to the last place of the page, which holds nothing
        { -3, "Alpha" },     // clamped to the first place
    };

    for (const auto& p : picks)
    {
        overlay.selectStage4SlotInCurrentPage (p.position);
        ASSERT_TRUE (waitForEngineLoads (r.engine));
        EXPECT_EQ (r.playing(), p.expected) << "position " << p.position;
    }

    // A program that is not listed takes its page from the bank and slot it stores.
    const auto loose = writeNordFile (r.places.data.getChildFile ("Elsewhere/Loose.ns4p"), organProgramAt (0, 9));
    ASSERT_TRUE (overlay.loadStage4Item ({ loose, {}, "Loose", "A:22", 0, 9 }));
    ASSERT_TRUE (waitForEngineLoads (r.engine));
    ASSERT_EQ (overlay.findCurrentStage4ProgramIndex (true), -1);
    overlay.selectStage4SlotInCurrentPage (0);
    ASSERT_TRUE (waitForEngineLoads (r.engine));
    EXPECT_EQ (r.playing(), "Charlie");
}

TEST (NordOverlayProgramLists, TheRunningProgramIsFoundThroughItsAnchorLayerAndNamedOnTheChip)
{
    ProgramsRig r;
    auto& overlay = *r.overlay;
    overlay.programText = "Culto";

    EXPECT_EQ (overlay.programChipText(), "Culto" + triangle);
    overlay.programText.clear();
    EXPECT_EQ (overlay.programChipText(), "Programas" + triangle);

    ASSERT_TRUE (overlay.loadStage4Item (overlay.stage4Programs[1]));
    ASSERT_TRUE (waitForEngineLoads (r.engine));
    overlay.programText = "Bravo";
    EXPECT_EQ (overlay.programChipText(), "A:12  Bravo" + triangle);

    // A session made from a layer names no file: the layer it follows tells which program it is.
    auto& session = r.engine.nordSession;
    session.programFile = juce::File();
    {
        const juce::ScopedLock lock (r.engine.namesLock);
        r.engine.nordPath[(size_t) session.baseLayer] = r.charlie.getFullPathName();
    }
    EXPECT_EQ (overlay.findCurrentStage4ProgramIndex (false), 2);
    EXPECT_EQ (overlay.programChipText(), "A:21  Bravo" + triangle);

    struct Case { const char* label; int anchor; juce::String anchorPath; juce::String programName; bool byName; int expected; };
    const Case cases[] = {
        { "anchor outside the engine's layers", 14, r.charlie.getFullPathName(), "Nobody", false, -1 },
        { "anchor playing an unlisted file", 0, r.places.data.getChildFile ("Other.ns4p").getFullPathName(), "Nobody", false, -1 },
        { "unlisted, found by name", 0, {}, "charlie", true, 2 },
        { "unlisted, name not asked for", 0, {}, "charlie", false, -1 },
    };

    for (const auto& c : cases)
    {
        session.baseLayer = c.anchor;
        session.program.name = c.programName;
        {
            const juce::ScopedLock lock (r.engine.namesLock);
            r.engine.nordPath[0] = c.anchorPath;
        }
        EXPECT_EQ (overlay.findCurrentStage4ProgramIndex (c.byName), c.expected) << c.label;
    }

    // Not listed: the chip shows the place the program stores (bank 2, slot 9 is C:22).
    session.baseLayer = 0;
    session.program.word12 = (9u << 16) | 2u;
    overlay.programText = "Hino";
    EXPECT_EQ (overlay.programChipText(), "C:22  Hino" + triangle);

    // The header's chip follows in Full Nord.
    overlay.fullNordMode = true;
    overlay.programsButton.setVisible (true);
    overlay.programsButton.refreshChip (overlay.stage4Programs, overlay.programText);
    EXPECT_EQ (overlay.programsButton.getButtonText(), "C:22  Hino" + triangle);
    overlay.fullNordMode = false;
}

TEST (NordOverlayProgramLists, ProgramsMenuResults)
{
    ProgramsRig r;
    auto& overlay = *r.overlay;
    writeNordFile (r.places.nordFile ("Pianos/Grand.npno"), nordlib::playablePiano ("Grand"));
    overlay.rebuildQuickPresetList();
    ASSERT_EQ (overlay.quickPresets.size(), 1u);

    int imports = -1;
    overlay.onImportRequest = [&] (int channel) { imports = channel; };

    struct Case { const char* label; int result; const char* playing; bool engineChanged; };
    const Case cases[] = {
        { "dismissed", 0, "", false },
        { "dismissed, negative", -1, "", false },
        { "second program", 2, "Bravo", true },
        { "program past the end of the list", 4, "Bravo", false },
        { "Live program past the end of the list", 800001, "Bravo", false },
        { "catalogue item past the end", 700002, "Bravo", false },
        { "unknown id above the memory items", 900005, "Bravo", false },
        { "first program", 1, "Alpha", true },
    };

    for (const auto& c : cases)
    {
        const int before = r.engineChanges;
        overlay.handleStage4ProgramMenuResult (c.result);
        ASSERT_TRUE (waitForEngineLoads (r.engine));
        EXPECT_EQ (r.playing(), c.playing) << c.label;
        EXPECT_EQ (r.engineChanges > before, c.engineChanged) << c.label;
    }

    // The catalogue's items load into the channel itself.
    overlay.handleStage4ProgramMenuResult (700001);
    ASSERT_TRUE (waitForEngineLoads (r.engine));
    {
        const juce::ScopedLock lock (r.engine.namesLock);
        EXPECT_TRUE (juce::File (r.engine.nordPath[0]).getFileName() == "Grand.npno") << r.engine.nordPath[0];
    }

    overlay.handleStage4ProgramMenuResult (900001);
    EXPECT_EQ (imports, 0);

    // With a curated memory, "Mostrar todos os programas das pastas" brings every folder program back.
    ASSERT_TRUE (belvarion::nord::NordPaths::keepProgramSource (r.alpha, true));
    overlay.refillProgramLists();
    ASSERT_TRUE (overlay.programMemoryHasList);
    ASSERT_EQ (overlay.stage4Programs.size(), 1u);
    int programsChanged = 0;
    overlay.onProgramsChanged = [&] { ++programsChanged; };
    overlay.handleStage4ProgramMenuResult (900003);
    EXPECT_FALSE (overlay.programMemoryHasList);
    EXPECT_EQ (overlay.stage4Programs.size(), 3u);
    EXPECT_EQ (programsChanged, 1);

    // "Programas da memória e backup…" opens the panel over the editor.
    overlay.handleStage4ProgramMenuResult (900004);
    ASSERT_NE (overlay.programMemory->programMemoryPanel, nullptr);
    EXPECT_EQ (overlay.programMemory->programMemoryPanel->getBounds(), overlay.getLocalBounds());
}

// The PROGRAMA dial without a program session steps the Nord catalogue: each step loads the next piano into the
// channel, wraps at the end, and the entry just loaded is the one found as current.
TEST (NordOverlayProgramLists, WithoutASessionTheDialStepsTheCatalogue)
{
    nordlib::ScopedNordPlaces places;
    writeNordFile (places.nordFile ("Pianos/Aria.npno"), nordlib::playablePiano ("Aria"));
    writeNordFile (places.nordFile ("Pianos/Bach.npno"), nordlib::playablePiano ("Bach"));
    EngineRig rig;
    Overlay overlay (*rig.engine, 0);
    ASSERT_EQ (overlay.quickPresets.size(), 2u);
    ASSERT_TRUE (overlay.stage4Programs.empty());

    const auto playing = [&]
    {
        const juce::ScopedLock lock (rig.engine->namesLock);
        return juce::File (rig.engine->nordPath[0]).getFileNameWithoutExtension();
    };

    struct Step { int delta; const char* expected; };
    for (const auto& s : { Step { +1, "Aria" }, Step { +1, "Bach" }, Step { +1, "Aria" }, Step { -1, "Bach" } })
    {
        overlay.canvas.onProgramStep (s.delta);
        ASSERT_TRUE (waitForEngineLoads (*rig.engine));
        EXPECT_EQ (playing(), s.expected) << "step " << s.delta;
        EXPECT_FALSE (rig.engine->nordSession.active);
        ASSERT_GE (overlay.findCurrentPresetIndex(), 0);
        EXPECT_EQ (overlay.quickPresets[(size_t) overlay.findCurrentPresetIndex()].displayName, s.expected);
    }

    // An index past the list loads nothing.
    overlay.loadQuickPresetAt (2);
    ASSERT_TRUE (waitForEngineLoads (*rig.engine));
    EXPECT_EQ (playing(), "Bach");
    overlay.detachFromProcessor();
}

// Entering a section library starts at the preset the focused layer last loaded (found by its name hash); leaving
// without keeping restores the section only while the same program still plays.
TEST (NordOverlayProgramLists, LibraryStartsAtTheLoadedPresetAndRestoresOnlyTheSameProgram)
{
    belvarion::test::canvas::EngineWithProgram f;
    const auto presets = f.places.nordFolder().getChildFile ("Presets");
    writeNordFile (presets.getChildFile ("Alto.ns4n"), parseablePreset ("ns4n", 0, 0));
    writeNordFile (presets.getChildFile ("Brilho.ns4n"), parseablePreset ("ns4n", 0, 1));
    writeNordFile (presets.getChildFile ("Dawn.ns4y"), parseablePreset ("ns4y", 0, 0));
    writeNordFile (presets.getChildFile ("Echo.ns4y"), parseablePreset ("ns4y", 0, 1));
    writeNordFile (presets.getChildFile ("Full.ns4o"), parseablePreset ("ns4o", 0, 0));
    writeNordFile (presets.getChildFile ("Gospel.ns4o"), parseablePreset ("ns4o", 0, 1));

    Overlay overlay (f.engine, 0);
    auto& program = f.engine.nordSession.program;
    const auto hash = [] (const char* name) { return belvarion::nord::nordSoundNameHash (name); };

    struct Case
    {
        const char* label;
        int section, pianoLayer, synthLayer;
        uint32_t pianoHashes[2], synthHashes[3];
        int expectedIndex;
    };
    const Case cases[] = {
        { "piano A named", 1, 0, 0, { hash ("Brilho"), 0 }, { 0, 0, 0 }, 1 },
        { "piano B is focused, A's hash does not count", 1, 1, 0, { hash ("Brilho"), 0 }, { 0, 0, 0 }, 0 },
        { "piano B named", 1, 1, 0, { 0, hash ("Brilho") }, { 0, 0, 0 }, 1 },
        { "synth C named", 2, 0, 2, { 0, 0 }, { 0, 0, hash ("Echo") }, 1 },
        { "synth hash of no listed preset", 2, 0, 1, { 0, 0 }, { 0, hash ("Nowhere"), 0 }, 0 },
        { "organ: no hash is looked up", 0, 0, 0, { hash ("Gospel"), hash ("Gospel") }, { 0, 0, 0 }, 0 },
    };

    for (const auto& c : cases)
    {
        overlay.pianoLayer = c.pianoLayer;
        overlay.synthLayer = c.synthLayer;
        std::copy (std::begin (c.pianoHashes), std::end (c.pianoHashes), program.piano.presetNameHash);
        std::copy (std::begin (c.synthHashes), std::end (c.synthHashes), program.synth.presetNameHash);
        overlay.enterPresetLibrary (c.section, false);
        EXPECT_EQ (overlay.presetLibrarySection, c.section) << c.label;
        EXPECT_EQ (overlay.presetLibraryIndex, c.expectedIndex) << c.label;
        EXPECT_EQ (overlay.presetLibrarySnapshotName, program.name) << c.label;
        overlay.exitPresetLibrary (true);
    }

    // An audition, then another program takes over: leaving without keeping must not write the old section into it.
    overlay.pianoLayer = 0;
    std::fill (std::begin (program.piano.presetNameHash), std::end (program.piano.presetNameHash), 0u);
    overlay.enterPresetLibrary (1, false);
    overlay.presetLibraryIndex = 1;
    overlay.loadPresetLibraryItem();
    ASSERT_TRUE (overlay.presetLibraryAuditioned);
    ASSERT_EQ (program.piano.presetNameHash[0], hash ("Brilho"));
    program.name = "Outro programa";
    overlay.exitPresetLibrary (false);
    EXPECT_EQ (overlay.presetLibrarySection, -1);
    EXPECT_EQ (program.piano.presetNameHash[0], hash ("Brilho"));

    // The same program still playing: the section comes back as it was.
    overlay.enterPresetLibrary (1, false);
    overlay.presetLibraryIndex = 0;
    overlay.loadPresetLibraryItem();
    ASSERT_EQ (program.piano.presetNameHash[0], hash ("Alto"));
    overlay.exitPresetLibrary (false);
    EXPECT_EQ (program.piano.presetNameHash[0], hash ("Brilho"));
    overlay.detachFromProcessor();
}

// Every stepping control picks the same list: the catalogue while no program session plays (and entries exist), the
// program list once one does; the page command moves eight programs but one catalogue entry.
TEST (NordOverlayProgramLists, EveryStepControlPicksProgramsOrTheCatalogueAlike)
{
    ProgramsRig r;
    r.addCataloguePianos();
    ASSERT_FALSE (HasFatalFailure());
    auto& overlay = *r.overlay;
    using Cmd = decltype (overlay.canvas)::PanelCmd;

    struct Case { const char* label; std::function<void()> action; const char* expected; };
    const Case cases[] = {
        { "dial without a session", [&] { overlay.canvas.onProgramStep (+1); }, "Grand" },
        { "next button without a session", [&] { overlay.nextButton.triggerClick(); }, "Upright" },
        { "Left key without a session", [&] { overlay.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)); }, "Grand" },
        { "page command without a session: one entry", [&] { overlay.canvas.onPanelCommand (Cmd::PresetPage, 1); }, "Upright" },
        { "a program from the list starts a session", [&] { overlay.loadStage4Item (overlay.stage4Programs[0]); }, "Alpha" },
        { "dial with a session", [&] { overlay.canvas.onProgramStep (+1); }, "Bravo" },
        { "next button with a session", [&] { overlay.nextButton.triggerClick(); }, "Charlie" },
        { "Left key with a session", [&] { overlay.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)); }, "Bravo" },
        { "page command with a session: eight programs", [&] { overlay.canvas.onPanelCommand (Cmd::PresetPage, 1); }, "Alpha" },
    };

    for (const auto& c : cases)
    {
        c.action();
        pumpMessages (5);   // a click is posted first
        ASSERT_TRUE (waitForEngineLoads (r.engine));
        EXPECT_EQ (r.channelPlays(), c.expected) << c.label;
    }
}

// A step reads its program on the engine's library pool, never on the window's thread: until it lands the channel
// plays, and the editor shows, what it had, and the editor goes on from the program (its refresh, the console's
// change) only once it has. A step taken while the last one is still on its way goes on from the program asked for,
// in the list that program belongs to, and only the newest lands. (The test holds the pool's turn at the disk, where
// a slow disk would keep each job.)
TEST (NordOverlayProgramLists, StepsAreReadOffTheWindowsThreadAndTheNewestLandsWhereTheEditorFollowsIt)
{
    ProgramsRig r;
    const auto gone = r.places.nordFile ("Gone.ns4p");
    r.addCataloguePianos();
    ASSERT_FALSE (HasFatalFailure());
    auto& overlay = *r.overlay;

    struct Case { const char* label; std::function<void()> steps; const char* lands; };
    const Case cases[] = {
        { "a catalogue step", [&] { overlay.canvas.onProgramStep (+1); }, "Grand" },
        { "two catalogue steps", [&] { overlay.canvas.onProgramStep (+1); overlay.canvas.onProgramStep (+1); }, "Grand" },
        { "a program, then the dial goes on through the programs from it",
          [&] { overlay.loadStage4Item (overlay.stage4Programs[0]); overlay.canvas.onProgramStep (+1); }, "Bravo" },
        { "a program step", [&] { overlay.stepStage4Program (+1); }, "Charlie" },
        { "two program steps, wrapping", [&] { overlay.stepStage4Program (+1); overlay.stepStage4Program (+1); }, "Bravo" },
        { "a step, then a PROGRAMA button in the page of the program asked for",
          [&] { overlay.stepStage4Program (+1); overlay.selectStage4SlotInCurrentPage (0); }, "Charlie" },
        { "a catalogue entry, then the Left key steps the catalogue from it",
          [&] { overlay.loadQuickPresetAt (0); overlay.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)); }, "Upright" },
        { "a program, then one whose file is gone: the refusal takes nothing's place",
          [&] { overlay.loadStage4Item (overlay.stage4Programs[1]); overlay.loadStage4Item ({ gone, {}, "Gone", "A:13", 0, 2 }); },
          "Bravo" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto before = r.channelPlays();
        overlay.refreshStateFromEngine();
        const auto shownBefore = overlay.programText;
        const int changesBefore = r.engineChanges;

        {
            const std::lock_guard<std::mutex> turn (*r.engine.decodeMutex);
            c.steps();
            pumpMessages (5);
            EXPECT_TRUE (r.engine.isNordLoading (0));
            EXPECT_EQ (r.channelPlays(), before) << "the file was read before the step returned";
            EXPECT_EQ (r.engineChanges, changesBefore);
            overlay.refreshStateFromEngine();
            EXPECT_EQ (overlay.programText, shownBefore) << "the editor shows what plays until the step lands";
        }

        ASSERT_TRUE (waitForEngineLoads (r.engine));
        EXPECT_EQ (r.channelPlays(), c.lands);
        EXPECT_EQ (r.engineChanges, changesBefore + 1) << "only the newest request goes on when it lands";
        EXPECT_EQ (overlay.programText, c.lands) << "the editor follows the program that landed";
    }
}

// What the editor asked for lands in the channel even when the editor is gone by then, and what the editor would have
// done with it is left undone; program memory's audition answers once its program has landed.
TEST (NordOverlayProgramLists, AnEditorGoneBeforeItsProgramLandsLeavesItAndTheAuditionAnswersWhenItLands)
{
    ProgramsRig r;
    auto& overlay = *r.overlay;

    {
        const std::lock_guard<std::mutex> turn (*r.engine.decodeMutex);
        overlay.openProgramMemoryPanel();
        auto* panel = overlay.programMemory->programMemoryPanel.get();
        ASSERT_NE (panel, nullptr);
        panel->notice.clear();
        panel->onListen (1);
        pumpMessages (5);
        EXPECT_TRUE (panel->notice.isEmpty()) << panel->notice;
    }

    ASSERT_TRUE (waitForEngineLoads (r.engine));
    EXPECT_EQ (r.playing(), "Bravo");
    ASSERT_NE (overlay.programMemory->programMemoryPanel, nullptr);
    EXPECT_EQ (overlay.programMemory->programMemoryPanel->notice, "Tocando Bravo: toque no teclado para ouvir");
    EXPECT_FALSE (overlay.programMemory->programMemoryPanel->noticeIsWarning);

    const int changesBefore = r.engineChanges;
    {
        const std::lock_guard<std::mutex> turn (*r.engine.decodeMutex);
        overlay.stepStage4Program (+1);
        pumpMessages (5);
        r.overlay.reset();
    }

    ASSERT_TRUE (waitForEngineLoads (r.engine));
    EXPECT_EQ (r.playing(), "Charlie");
    EXPECT_EQ (r.engineChanges, changesBefore);
}
