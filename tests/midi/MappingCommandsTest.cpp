// The mapping page's changes on a real MIDI side and real files: the identity policy and row validation, the
// reserved numbers, save with its conflicts and the relink rule, delete with its conflict allowance, clearing
// everything (committed, or rolled back byte for byte), a busy pair that changes and blocks nothing, and the bundle
// exported and imported, refused when damaged or newer, and rolled back when its writer dies half-way.

#include "midi/MappingCommands.h"
#include "midi/TargetIdentity.h"
#include "tests/midi/MidiTestFixtures.h"
#include "tests/support/ChildRunner.h"
#include "tests/support/Text.h"

#include <csignal>

namespace belvarion::test::midi
{

namespace
{
    /** The exact bytes of the four pair files. */
    struct MapPairBytes
    {
        // Kept apart from the bytes because a missing file and an empty one both leave an empty
        // block; without the flag, creating an empty file would go unnoticed.
        std::array<bool, 4> exists {};
        std::array<juce::MemoryBlock, 4> bytes;

        static MapPairBytes of (const juce::File& folder)
        {
            MapPairBytes s;
            const auto targets = midiMapPairTargets (folder.getChildFile ("midi-cc-map.xml"),
                                                     folder.getChildFile ("midi-note-map.xml"));

            // The single equals sign is meant: it records whether the file exists and loads it
            // only if so. The order comes from midiMapPairTargets, so the same index means the
            // same file in two snapshots.
            for (size_t i = 0; i < 4; ++i)
                if ((s.exists[i] = targets[i].existsAsFile()))
                    targets[i].loadFileAsData (s.bytes[i]);

            return s;
        }

        // Compares existence and content, not time stamps: a file rewritten with identical bytes
        // counts as unchanged.
        bool operator== (const MapPairBytes& o) const { return exists == o.exists && bytes == o.bytes; }
    };

    PersistedCCTarget commandsMasterTarget()
    {
        return { targetSlotMaster, -1, -1, "Master", "master", masterProcessorIdentity() };
    }

    // The display name is built from the id, so id vol is named "vol nome". The relink test
    // expects that exact name in its refusal.
    PersistedCCTarget commandsSlotTarget (const juce::String& id, const juce::String& plugin = "internal:v1:slot:solmea")
    {
        return { 0, 3, -1, id + " nome", id, plugin };
    }

    // Each map goes in as the text of its element, and the XML writer escapes it. A broken map can
    // therefore sit inside a well-formed bundle. The version is a string so that forms such as 1.0
    // and 01 can be tried.
    juce::String commandsBundle (const juce::String& version, const juce::String& ccText, const juce::String& noteText,
                                 bool thirdElement = false)
    {
        juce::XmlElement root ("BELVARION_MIDI_MAP_BUNDLE");
        root.setAttribute ("version", version);
        root.createNewChildElement ("CC_MAP")->addTextElement (ccText);
        root.createNewChildElement ("NOTE_MAP")->addTextElement (noteText);

        if (thirdElement)
            root.createNewChildElement ("EXTRA");

        return root.toString();
    }
}

struct MappingCommandsTest : public MidiSideFixture
{
    // A failed assertion here keeps the test body from running, so every test of this fixture
    // begins with a started side whose pair is known.
    void SetUp() override
    {
        MidiSideFixture::SetUp();
        start();
        ASSERT_TRUE (side->store().pairKnown);
    }

    // The key is always channel 1 on device kbd-a. Checks that look up key (1, n) without a device
    // find these entries, so they depend on the fixture's defaults naming the same one.
    MappingSaveRequest parameterSave (int number, bool isNote = false, PersistedCCTarget target = commandsMasterTarget())
    {
        MappingSaveRequest r;
        r.newKey = key (1, number, "kbd-a", isNote);
        r.hasTarget = true;
        r.target = target;
        return r;
    }

    // The mode is the row's own number, not the stored mode: row mode 4 ends up as
    // modoSeguirNivel, as the first save test checks.
    MappingSaveRequest actionSave (int number, NoteAction action, bool isNote = false, int mode = 3)
    {
        MappingSaveRequest r;
        r.newKey = key (1, number, "kbd-a", isNote);
        r.hasAction = true;
        r.action = action;
        r.rowMode = mode;
        return r;
    }

    MappingChangeResult save (const MappingSaveRequest& r) { return saveMappingCommand (*side, nullptr, r); }

    juce::String ccFileText() { return folder.getChildFile ("midi-cc-map.xml").loadFileAsString(); }
    juce::String noteFileText() { return folder.getChildFile ("midi-note-map.xml").loadFileAsString(); }

    // 0 counts parameter targets, 1 note actions, and other values controller actions. Parameters
    // driven by notes are in the first map too, since its key says whether it is a note.
    size_t count (int which)
    {
        auto& st = side->state();
        const juce::ScopedLock l (st.midiMapLock);
        return which == 0 ? st.controllerMap.size() : (which == 1 ? st.noteActionMap.size() : st.controllerActionMap.size());
    }
};

//==============================================================================
TEST (MappingCommandRules, TheIdentityPolicyComparesPlaceThenMasterIdOrName)
{
    // For the master the place alone decides: name, id and parameter index all differ here and the
    // two still count as the same target.
    const auto master = commandsMasterTarget();
    auto otherMaster = master;
    otherMaster.name = "Volume";
    otherMaster.id = "x";
    otherMaster.param = 4;

    // The base target for the variants below, each changing as little as its rule needs. The one
    // with another name also gets another index, to show that a matching id outweighs both.
    const auto a = commandsSlotTarget ("vol");
    auto sameIdOtherName = a;
    sameIdOtherName.name = "Outro";
    sameIdOtherName.param = 9;
    // Without a processor identity nothing proves that two targets are the same, so even a target
    // compared with itself is refused.
    auto noPlugin = a;
    noPlugin.pluginId.clear();
    auto otherInsert = a;
    otherInsert.insert = 2;
    auto byName = a, byNameOther = a;
    byName.id.clear();
    byNameOther.id.clear();
    byNameOther.name = "Outro";
    // Same place and same id, but another processor identity: not the same target, yet one the
    // user may relink explicitly.
    auto relinked = a;
    relinked.pluginId = "hosted:v2:novo";

    struct Case
    {
        const char* what;
        PersistedCCTarget x, y;
        bool same, relink;
    };

    // The order of the two targets matters for relinking: the first is the stored one, the second
    // the new one. An empty stored identity may gain a real one, but empty against empty may not
    // be relinked.
    const Case cases[] = {
        { "master whatever its names", master, otherMaster, true, false },
        { "same id, another name and index", a, sameIdOtherName, true, false },
        { "empty identities are never the same", noPlugin, noPlugin, false, false },
        { "another insert", a, otherInsert, false, false },
        { "names decide without ids", byName, byName, true, false },
        { "different names without ids", byName, byNameOther, false, false },
        { "a changed identity may relink", a, relinked, false, true },
        { "an empty stored identity may relink", noPlugin, a, false, true },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (MidiTargetIdentityPolicy::sameTarget (c.x, c.y), c.same) << c.what;
        EXPECT_EQ (MidiTargetIdentityPolicy::mayExplicitlyRelink (c.x, c.y), c.relink) << c.what;
    }
}

TEST (MappingCommandRules, ARowIsCheckedAgainstWhatTheProgramHoldsNow)
{
    // The row as it was selected. Each case starts from this state on both sides and changes one
    // thing, so the code returned can be traced to that one difference.
    ParameterCommandSnapshot s;
    s.target = commandsSlotTarget ("vol");
    s.pluginId = s.target.pluginId;
    s.hasStoredMapping = true;
    // The last field is the device name. It takes part in the comparison: changing only A to B
    // below gives code 4.
    s.storedKey = { "midi:a", 1, 7, false, "A" };
    s.storedTarget = s.target;

    struct Case
    {
        const char* what;
        std::function<void (ParameterCommandSnapshot&, ParameterCommandObservation&)> change;
        int code;
        juce::String text;
    };

    const auto plugin = belvarion::test::utf8 ("O plugin ou parâmetro mudou desde a seleção");
    const auto map = belvarion::test::utf8 ("O mapa mudou desde a seleção");
    // Codes 1 and 2 concern the plugin or parameter and share one text; 3 (mapping gone) and 4
    // (mapping differs) share the other. Code 0 has an empty text.
    const Case cases[] = {
        { "unchanged", [] (auto&, auto&) {}, 0, {} },
        { "empty identity in the row", [] (auto& a, auto&) { a.pluginId.clear(); }, 1, plugin },
        { "another processor now", [] (auto&, auto& o) { o.pluginId = "hosted:v2:x"; }, 1, plugin },
        { "another parameter index", [] (auto&, auto& o) { o.target.param = 4; }, 2, plugin },
        { "the stored mapping went", [] (auto&, auto& o) { o.hasStoredMapping = false; }, 3, map },
        { "the stored device name changed", [] (auto&, auto& o) { o.storedKey.sourceName = "B"; }, 4, map },
        { "the stored target changed", [] (auto&, auto& o) { o.storedTarget.name = "x"; }, 4, map },
    };

    for (const auto& c : cases)
    {
        // Fresh copies for each case, so that one change does not leak into the next.
        auto snapshot = s;
        ParameterCommandObservation observation = s;
        c.change (snapshot, observation);
        const int code = validateParameterCommandSnapshot (snapshot, observation);
        EXPECT_EQ (code, c.code) << c.what;
        EXPECT_EQ (parameterCommandValidationText (code), c.text) << c.what;
    }
}

TEST (MappingCommandRules, ReservedNumbersAndTheActionsOfRows)
{
    struct Refusal
    {
        bool isNote, parameter;
        int number;
        bool refused;
    };

    // The reserved set depends on the use. CC 64 is refused for a parameter but allowed for an
    // action; 6 and 97 are refused for actions. The same numbers 64 and 6 are accepted when they
    // are notes.
    const Refusal refusals[] = {
        { false, true, 64, true }, { false, true, 7, false }, { false, true, 0, true }, { false, true, 120, true },
        { false, false, 6, true }, { false, false, 64, false }, { false, false, 97, true },
        { true, true, 64, false }, { true, false, 6, false },
    };

    // A refusal is a non-empty text, so an empty string means the number may be used.
    for (const auto& r : refusals)
        EXPECT_EQ (reservedNumberRefusal (r.isNote, r.parameter, r.number).isNotEmpty(), r.refused)
            << (r.isNote ? "note " : "CC ") << r.number << (r.parameter ? " to a parameter" : " to an action");

    EXPECT_EQ (reservedNumberRefusal (false, true, 64), "Esse CC e reservado para pedais ou controle de sistema");
    EXPECT_EQ (reservedNumberRefusal (false, false, 6),
               belvarion::test::utf8 ("Esse CC é reservado pelo protocolo e não pode ser usado como botão"));

    // Row kinds and action types are numbered differently: kind 7 gives type 4, kind 10 gives type
    // 3. The argument 5 reaches only the actions that use one; the others store -1, so equal
    // actions compare equal.
    const std::pair<int, NoteAction> actions[] = {
        { 7, { 4, -1 } }, { 8, { 5, -1 } }, { 9, { 6, -1 } }, { 10, { 3, 5 } }, { 11, { 7, 5 } },
        { 12, { 8, -1 } }, { 13, { 9, -1 } }, { 14, { 10, -1 } }, { 15, { 11, 5 } }, { 16, { 12, 5 } },
    };

    for (const auto& [kind, expected] : actions)
    {
        NoteAction a;
        ASSERT_TRUE (mappingRowAction (kind, 5, a)) << kind;
        EXPECT_EQ (a, expected) << kind;
    }

    NoteAction none;
    // 6 and 17 are the neighbours of the accepted kinds 7 to 16, so both ends of the range are
    // checked.
    EXPECT_FALSE (mappingRowAction (6, 5, none));
    EXPECT_FALSE (mappingRowAction (17, 5, none));
    EXPECT_TRUE (mappingActionsMatch ({ 4, -1 }, { 4, 9 }));    // panic ignores its argument
    EXPECT_FALSE (mappingActionsMatch ({ 3, 1 }, { 3, 2 }));    // scenes do not
    EXPECT_FALSE (mappingActionsMatch ({ 12, 1 }, { 11, 1 }));
}

//==============================================================================
TEST_F (MappingCommandsTest, ASavedBindingReachesBothFilesAndTakesTheTargetFromItsOldControl)
{
    auto r = parameterSave (20);
    ASSERT_EQ (save (r).outcome, MappingChangeOutcome::done);
    EXPECT_TRUE (ccFileText().contains ("cc=\"20\""));

    // The same target on another control: the old control loses it.
    ASSERT_EQ (save (parameterSave (21)).outcome, MappingChangeOutcome::done);
    // Exactly one entry shows that the target moved. Two would let two controls drive the same
    // parameter.
    EXPECT_EQ (count (0), 1u);
    EXPECT_TRUE (ccFileText().contains ("cc=\"21\""));
    EXPECT_FALSE (ccFileText().contains ("cc=\"20\""));
    EXPECT_FALSE (side->store().pairBlocked);

    // An action follows the same rule: one control only, and its mode from the row.
    ASSERT_EQ (save (actionSave (30, { 4, -1 }, false, 4)).outcome, MappingChangeOutcome::done);
    ASSERT_EQ (save (actionSave (40, { 4, -1 }, true)).outcome, MappingChangeOutcome::done);
    EXPECT_EQ (count (2), 0u);
    EXPECT_EQ (count (1), 1u);
    EXPECT_TRUE (noteFileText().contains ("40"));
    ASSERT_EQ (save (actionSave (31, { 5, -1 }, false, 4)).outcome, MappingChangeOutcome::done);

    // The lock is taken after the last save and held to the end of the test, because the checks
    // below read the shared maps directly.
    auto& st = side->state();
    const juce::ScopedLock l (st.midiMapLock);
    ASSERT_EQ (st.controllerActionMap.count (key (1, 31)), 1u);
    EXPECT_EQ (st.controllerActionMap[key (1, 31)].mode, modoSeguirNivel);
}

TEST_F (MappingCommandsTest, ConflictsAreRefusedWithTheOwnersNameAndWriteNothing)
{
    // Three owners for the cases below: CC 20 drives the master, note 50 plays action 4 and CC 60
    // plays action 8.
    ASSERT_EQ (save (parameterSave (20)).outcome, MappingChangeOutcome::done);
    ASSERT_EQ (save (actionSave (50, { 4, -1 }, true)).outcome, MappingChangeOutcome::done);
    ASSERT_EQ (save (actionSave (60, { 8, -1 })).outcome, MappingChangeOutcome::done);
    const auto before = MapPairBytes::of (folder);

    struct Case
    {
        const char* what;
        MappingSaveRequest request;
        juce::String text;
    };

    // The refusal names the owner. A parameter is given by its target name, here Master; an action
    // is described only by the kind of control that holds it, note or CC.
    const Case cases[] = {
        { "a parameter on a note that plays an action", parameterSave (50, true, commandsSlotTarget ("vol")), "outro comando por nota" },
        { "a parameter on a controller button", parameterSave (60, false, commandsSlotTarget ("vol")), "outro comando por CC" },
        { "an action on a controller that drives a parameter", actionSave (20, { 5, -1 }), "Master" },
        { "another action on a bound note", actionSave (50, { 5, -1 }, true), "outro comando por nota" },
        { "another parameter on a controller", parameterSave (20, false, commandsSlotTarget ("vol")), "Master" },
    };

    for (const auto& c : cases)
    {
        const auto result = save (c.request);
        EXPECT_EQ (result.outcome, MappingChangeOutcome::conflict) << c.what;
        EXPECT_EQ (result.text, c.text) << c.what;
        EXPECT_TRUE (MapPairBytes::of (folder) == before) << c.what;
    }

    // A conflict is a refused request, not a failed write, so it must leave the pair open for
    // later saves.
    EXPECT_FALSE (side->store().pairBlocked);

    // The same action again on its own control is no conflict.
    EXPECT_EQ (save (actionSave (50, { 4, -1 }, true)).outcome, MappingChangeOutcome::done);
}

TEST_F (MappingCommandsTest, ARelinkReplacesOnlyTheEntryStillShown)
{
    // The stored target has an empty processor identity, one of the two situations in which the
    // policy allows a relink.
    auto stored = commandsSlotTarget ("vol", {});

    {
        // Placed in memory only. The files do not contain this entry, so the snapshots below show
        // whether a refused relink wrote the maps out.
        auto& st = side->state();
        const juce::ScopedLock l (st.midiMapLock);
        st.controllerMap[key (1, 22)] = stored;
    }

    auto relink = parameterSave (22, false, commandsSlotTarget ("vol", "hosted:v2:novo"));
    relink.relink = true;
    relink.storedKey = key (1, 22);
    relink.storedTarget = stored;

    // Changed since it was shown: the entry on that control is another mapping now, and is named.
    auto changed = relink;
    // Altering the request instead of the map gives the same mismatch: the entry shown is not the
    // entry held. The refusal carries the current name, "vol nome", not the outdated one.
    changed.storedTarget.name = "antigo";
    const auto before = MapPairBytes::of (folder);
    const auto refused = save (changed);
    EXPECT_EQ (refused.outcome, MappingChangeOutcome::conflict);
    EXPECT_EQ (refused.text, "vol nome");
    EXPECT_TRUE (MapPairBytes::of (folder) == before);

    // Gone since it was shown: nothing to relink.
    {
        // With the entry gone there is no owner to name, so the refusal uses a general text.
        auto& st = side->state();
        const juce::ScopedLock l (st.midiMapLock);
        st.controllerMap.clear();
    }

    const auto gone = save (relink);
    EXPECT_EQ (gone.outcome, MappingChangeOutcome::conflict);
    EXPECT_EQ (gone.text, "mapa alterado enquanto era revalidado");
    EXPECT_TRUE (MapPairBytes::of (folder) == before);
    // A refused relink must not fall back to creating the mapping as a new one.
    EXPECT_EQ (count (0), 0u);

    {
        // The entry is put back just as it was shown, and the very request refused a moment ago
        // now goes through.
        auto& st = side->state();
        const juce::ScopedLock l (st.midiMapLock);
        st.controllerMap[key (1, 22)] = stored;
    }

    ASSERT_EQ (save (relink).outcome, MappingChangeOutcome::done);
    auto& st = side->state();
    const juce::ScopedLock l (st.midiMapLock);
    // One entry with the new identity means that the old one was replaced, not joined by a second.
    ASSERT_EQ (st.controllerMap.size(), 1u);
    EXPECT_EQ (st.controllerMap.begin()->second.pluginId, "hosted:v2:novo");
}

TEST_F (MappingCommandsTest, DeleteRemovesOnlyTheExactEntryAndMayLowerConflicts)
{
    ASSERT_EQ (save (actionSave (30, { 4, -1 })).outcome, MappingChangeOutcome::done);
    const auto before = MapPairBytes::of (folder);

    // Action 5 is bound to nothing while action 4 is. Deleting it must report that there was
    // nothing to do and leave the files alone.
    MappingDeleteRequest nothing;
    nothing.hasAction = true;
    nothing.action = { 5, -1 };
    EXPECT_EQ (deleteMappingCommand (*side, nothing).outcome, MappingChangeOutcome::nothingToDo);
    EXPECT_TRUE (MapPairBytes::of (folder) == before);

    MappingDeleteRequest panic;
    panic.hasAction = true;
    panic.action = { 4, -1 };
    EXPECT_EQ (deleteMappingCommand (*side, panic).outcome, MappingChangeOutcome::done);
    EXPECT_EQ (count (2), 0u);
    EXPECT_FALSE (ccFileText().contains ("cc=\"30\""));

    // Two conflicts in memory (a note that both plays an action and drives a parameter, twice): removing one of
    // them lowers the count, so the save that follows accepts the one left.
    {
        // Written straight into the maps, since the save command would refuse such pairs. Notes 60
        // and 61 each have both an action and a parameter, which makes two conflicts.
        auto& st = side->state();
        const juce::ScopedLock l (st.midiMapLock);
        st.noteActionMap[key (1, 60)] = { 4, -1 };
        st.noteActionMap[key (1, 61)] = { 5, -1 };
        st.controllerMap[key (1, 60, "kbd-a", true)] = commandsMasterTarget();
        st.controllerMap[key (1, 61, "kbd-a", true)] = commandsSlotTarget ("vol");
    }

    MappingDeleteRequest stored;
    stored.hasStored = true;
    stored.storedKey = key (1, 61, "kbd-a", true);
    stored.storedTarget = commandsSlotTarget ("vol");

    // Key and target must both match. Here the key is right but the name differs, so the entry
    // stays.
    auto wrong = stored;
    wrong.storedTarget.name = "outro";
    EXPECT_EQ (deleteMappingCommand (*side, wrong).outcome, MappingChangeOutcome::nothingToDo);

    // Removing the parameter from note 61 takes the conflicts from two to one. The one on note 60
    // is still there, so a rule that accepted only zero conflicts would refuse this save.
    EXPECT_EQ (deleteMappingCommand (*side, stored).outcome, MappingChangeOutcome::done);
    EXPECT_EQ (count (0), 1u);
    EXPECT_FALSE (side->store().pairBlocked);
}

TEST_F (MappingCommandsTest, ClearingCommitsOrPutsFilesAndMapsBackByteForByte)
{
    ASSERT_EQ (save (parameterSave (20)).outcome, MappingChangeOutcome::done);
    ASSERT_EQ (save (actionSave (50, { 4, -1 }, true)).outcome, MappingChangeOutcome::done);
    const auto before = MapPairBytes::of (folder);

    // A store that may not write: the capture works, the writes fail, everything comes back.
    side->store().pairBlocked = true;
    EXPECT_EQ (clearAllMidiMappings (*side, nullptr).outcome, MappingChangeOutcome::restored);
    EXPECT_TRUE (MapPairBytes::of (folder) == before);
    EXPECT_EQ (count (0), 1u);
    EXPECT_EQ (count (1), 1u);
    // The flag was set by the test, so the test takes it back; otherwise the next clear would fail
    // for the same reason.
    side->store().pairBlocked = false;

    EXPECT_EQ (clearAllMidiMappings (*side, nullptr).outcome, MappingChangeOutcome::done);
    EXPECT_EQ (count (0) + count (1) + count (2), 0u);
    // Both files are still written, and the attribute records that the map was emptied on purpose.
    EXPECT_TRUE (ccFileText().contains ("explicitEmpty=\"1\""));
    EXPECT_TRUE (noteFileText().contains ("explicitEmpty=\"1\""));

    // After a restart the maps must still be empty: no older copy may bring the cleared mappings
    // back.
    restartSide();
    EXPECT_EQ (count (0) + count (1) + count (2), 0u);
}

TEST_F (MappingCommandsTest, ABusyPairChangesNothingBlocksNothingAndTheSaveWorksAgainAfterwards)
{
    ASSERT_EQ (save (parameterSave (20)).outcome, MappingChangeOutcome::done);
    const auto before = MapPairBytes::of (folder);

    {
        // What a busy pair leads to, not how long each change waits for it (two seconds in the product).
        struct ShortWait
        {
            // A small guard object, so the shorter wait is undone even when an assertion leaves
            // the test early. It is declared before the child and so outlives it.
            ShortWait() { setEnv ("BELVARION_QA_MIDI_PAIR_WAIT_MS", "150"); }
            ~ShortWait() { setEnv ("BELVARION_QA_MIDI_PAIR_WAIT_MS", {}); }
        } shortWait;
        // A second process holds the pair. Waiting for its LOCKED line matters: without it the
        // first save could run before the lock is taken and succeed.
        ChildRunner holder;
        ASSERT_TRUE (holder.start ({ BELVARION_MIDI_PAIR_HELPER, "hold", settingsFile.getFullPathName() }));
        ASSERT_TRUE (holder.waitForLineContaining ("LOCKED", waitBoundMs));

        EXPECT_EQ (save (actionSave (30, { 4, -1 })).outcome, MappingChangeOutcome::busy);

        MappingDeleteRequest del;
        // This action is not bound, as its save was just refused. The answer is still busy and not
        // nothing to do, because the command needs the pair before it can tell.
        del.hasAction = true;
        del.action = { 4, -1 };
        EXPECT_EQ (deleteMappingCommand (*side, del).outcome, MappingChangeOutcome::busy);
        EXPECT_EQ (clearAllMidiMappings (*side, nullptr).outcome, MappingChangeOutcome::busy);

        // Being busy is temporary: the store must not be marked as blocked, and neither files nor
        // maps may show a trace of the three attempts.
        EXPECT_FALSE (side->store().pairBlocked);
        EXPECT_TRUE (MapPairBytes::of (folder) == before);
        EXPECT_EQ (count (0), 1u);
        EXPECT_EQ (count (2), 0u);

        // SIGKILL gives the holder no chance to release anything itself. Waiting for its exit
        // makes sure the lock is free before the save below.
        holder.sendSignal (SIGKILL);
        ASSERT_TRUE (holder.waitForExit (waitBoundMs));
    }

    // The save that was refused as busy now succeeds without a restart.
    EXPECT_EQ (save (actionSave (30, { 4, -1 })).outcome, MappingChangeOutcome::done);
    EXPECT_EQ (count (2), 1u);
}

//==============================================================================
TEST_F (MappingCommandsTest, ABundleExportedAtFirstStartImportsBackAndEmptiesTheMaps)
{
    juce::String bundle, error;
    ASSERT_TRUE (buildMidiMapBundleText (*side, bundle, error)) << error;
    // The quotes are escaped because the map is text inside the bundle. The version belongs to the
    // bundle's own root, so its quotes are plain.
    EXPECT_TRUE (bundle.contains ("entryCount=&quot;0&quot;")) << bundle;
    EXPECT_TRUE (bundle.contains ("explicitEmpty=&quot;1&quot;"));
    EXPECT_TRUE (bundle.contains ("version=\"1\""));

    const auto file = folder.getChildFile ("Belvarion-MIDI.belvarion-midi.xml");
    ASSERT_TRUE (writeMidiMapBundleFile (file, bundle));
    juce::MemoryBlock written;
    file.loadFileAsData (written);
    // The file has CRLF line ends. Existing CRLF pairs are first reduced to LF, so that a pair
    // does not turn into CR CR LF.
    EXPECT_EQ (written.toString(), bundle.replace ("\r\n", "\n").replace ("\n", "\r\n"));
    // 0xef is the first byte of a UTF-8 byte-order mark.
    EXPECT_NE (written[0], (char) 0xef);   // no byte-order mark

    // Saved after the export, so the import of an empty bundle has a mapping to remove.
    ASSERT_EQ (save (parameterSave (20)).outcome, MappingChangeOutcome::done);
    ASSERT_EQ (count (0), 1u);
    EXPECT_EQ (importMidiMapBundle (*side, nullptr, file), MidiMapImportOutcome::imported);
    EXPECT_EQ (count (0), 0u);
    EXPECT_FALSE (side->store().pairBlocked);
    EXPECT_TRUE (host.hasLog ("MIDI MAP: importacao transacional concluida"));

    // Both files and their last-good copies carry one new transaction.
    const auto cc = folder.getChildFile ("midi-cc-map.xml"), notes = folder.getChildFile ("midi-note-map.xml");
    // Each map is compared with its own last-good copy as whole text, so a copy left from before
    // the import would show up.
    EXPECT_EQ (cc.loadFileAsString(), lastGoodCopyOf (cc).loadFileAsString());
    EXPECT_EQ (notes.loadFileAsString(), lastGoodCopyOf (notes).loadFileAsString());
}

TEST_F (MappingCommandsTest, OnlyAVersionOneBundleWithExactlyTwoReadableSectionsIsImported)
{
    ASSERT_EQ (save (parameterSave (20)).outcome, MappingChangeOutcome::done);
    ASSERT_EQ (save (actionSave (50, { 4, -1 }, true)).outcome, MappingChangeOutcome::done);
    juce::String good, error;
    ASSERT_TRUE (buildMidiMapBundleText (*side, good, error)) << error;
    const auto root = juce::parseXML (good);
    ASSERT_NE (root, nullptr);
    // Reading the text back undoes the escaping. These are the plain map documents, ready to be
    // wrapped again in altered bundles.
    const auto ccText = root->getChildByName ("CC_MAP")->getAllSubText();
    const auto noteText = root->getChildByName ("NOTE_MAP")->getAllSubText();

    // Starting from empty maps makes both results visible: a refused import leaves them empty, and
    // the accepted one brings two entries back.
    ASSERT_EQ (clearAllMidiMappings (*side, nullptr).outcome, MappingChangeOutcome::done);
    const auto empty = MapPairBytes::of (folder);

    struct Case
    {
        const char* what;
        juce::String text;
        MidiMapImportOutcome outcome;
    };

    // The accepted bundle has to stay last, because it changes the files and later cases would no
    // longer match the empty snapshot. The oversized bundle is padded with trailing spaces, which
    // XML allows, so its size is what gets it refused.
    const Case cases[] = {
        { "version 2", commandsBundle ("2", ccText, noteText), MidiMapImportOutcome::invalid },
        { "version not a strict integer", commandsBundle ("1.0", ccText, noteText), MidiMapImportOutcome::invalid },
        { "a third element", commandsBundle ("1", ccText, noteText, true), MidiMapImportOutcome::invalid },
        { "an unreadable map", commandsBundle ("1", "<MIDIMAP", noteText), MidiMapImportOutcome::invalid },
        { "more than 16 MiB", commandsBundle ("1", ccText, noteText) + juce::String::repeatedString (" ", 16 * 1024 * 1024 + 1),
          MidiMapImportOutcome::invalid },
        { "version 01", commandsBundle ("01", ccText, noteText), MidiMapImportOutcome::imported },
    };

    for (const auto& c : cases)
    {
        // This name is not one of the four pair files, so writing the bundle into the same folder
        // does not disturb the snapshots.
        const auto file = folder.getChildFile ("pacote.xml");
        ASSERT_TRUE (file.replaceWithText (c.text));
        EXPECT_EQ (importMidiMapBundle (*side, nullptr, file), c.outcome) << c.what;

        if (c.outcome != MidiMapImportOutcome::imported)
            EXPECT_TRUE (MapPairBytes::of (folder) == empty) << c.what;
    }

    // Clearing had removed both entries, so one parameter and one note action can only have come
    // from the bundle.
    EXPECT_EQ (count (0), 1u);
    EXPECT_EQ (count (1), 1u);
    EXPECT_TRUE (ccFileText().contains ("cc=\"20\""));
}

TEST_F (MappingCommandsTest, ANewerMapOnDiskIsNeverOverwrittenByAnImport)
{
    juce::String bundle, error;
    ASSERT_TRUE (buildMidiMapBundleText (*side, bundle, error)) << error;
    const auto file = folder.getChildFile ("pacote.xml");
    ASSERT_TRUE (writeMidiMapBundleFile (file, bundle));

    // Only the last-good copy of the note map is made newer, and the main files keep the current
    // schema. One newer file among the four is enough to stop the import.
    const auto noteGood = lastGoodCopyOf (folder.getChildFile ("midi-note-map.xml"));
    ASSERT_TRUE (noteGood.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<NOTEMAP schema=\"2\"/>"));
    // Taken after the newer copy is planted, so the comparison also covers that copy.
    const auto before = MapPairBytes::of (folder);

    EXPECT_EQ (importMidiMapBundle (*side, nullptr, file), MidiMapImportOutcome::futureProtected);
    EXPECT_TRUE (MapPairBytes::of (folder) == before);
    EXPECT_EQ (midiMapImportStatusText (MidiMapImportOutcome::futureProtected),
               belvarion::test::utf8 ("Existe um mapa de uma versão mais nova; importação cancelada para protegê-lo"));
}

TEST_F (MappingCommandsTest, AnImportKilledHalfWayIsRolledBackByteForByteAtTheNextStart)
{
    ASSERT_EQ (save (parameterSave (20)).outcome, MappingChangeOutcome::done);
    juce::String bundle, error;
    ASSERT_TRUE (buildMidiMapBundleText (*side, bundle, error)) << error;
    const auto file = folder.getChildFile ("pacote.xml");
    ASSERT_TRUE (writeMidiMapBundleFile (file, bundle));

    // Added after the export: the bundle holds one mapping and the files now hold two. A finished
    // import would leave one, a rollback leaves two.
    ASSERT_EQ (save (parameterSave (21, false, commandsSlotTarget ("vol"))).outcome, MappingChangeOutcome::done);
    // The side is closed before the snapshot, so the state to return to is the one on disk with no
    // running side left to change it.
    side.reset();
    const auto before = MapPairBytes::of (folder);

    // Two stopping points in the same import, each followed by a kill and a new start. The second
    // round begins from the files the first one restored.
    for (const juce::String phase : { "cc-gravado", "notas-last-good" })
    {
        SCOPED_TRACE (phase);
        ChildRunner child;
        ASSERT_TRUE (child.start ({ BELVARION_MIDI_PAIR_HELPER, "import", settingsFile.getFullPathName(), phase,
                                    file.getFullPathName() }));
        juce::StringArray seen;
        ASSERT_TRUE (child.waitForLineContaining ("PHASE " + phase, waitBoundMs, &seen)) << seen.joinIntoString ("\n");
        // The files must already differ when the child is killed; otherwise the test would pass
        // without any rollback taking place.
        EXPECT_FALSE (MapPairBytes::of (folder) == before);
        child.sendSignal (SIGKILL);
        ASSERT_TRUE (child.waitForExit (waitBoundMs));

        // A new side on the same files does the recovery while it starts; the test itself repairs
        // nothing.
        side = std::make_unique<MidiSide> (host, settingsFile, &gate);
        side->setGraphMidiInput (&graph);
        start();
        EXPECT_TRUE (MapPairBytes::of (folder) == before);
        EXPECT_EQ (count (0), 2u);
        // Closed again so that the next child does not share the files with a running side.
        side.reset();
    }

    // The loop ends with no side at all, so the test builds and starts one before the fixture
    // takes over.
    side = std::make_unique<MidiSide> (host, settingsFile, &gate);
    start();
}

} // namespace belvarion::test::midi
