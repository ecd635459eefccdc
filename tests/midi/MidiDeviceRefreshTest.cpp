// The device refresh's decisions and the re-key transaction: which inputs play, stored mappings following a device
// seen under a new identifier (duplicate names, collisions, conflicts, a busy pair), and the automatic profile.

#include "midi/LaunchkeyControl.h"
#include "midi/MidiDeviceRefresh.h"
#include "midi/TargetIdentity.h"
#include "tests/midi/MidiTestFixtures.h"

namespace belvarion::test::midi
{

namespace
{
    // Each pair is name first, then identifier, as in juce::MidiDeviceInfo. The descriptors given
    // to the re-key below are the other way round, identifier first; both are plain strings, so a
    // swap would still compile.
    juce::Array<juce::MidiDeviceInfo> refreshDevices (std::initializer_list<std::pair<const char*, const char*>> list)
    {
        juce::Array<juce::MidiDeviceInfo> result;

        for (const auto& [name, id] : list)
            result.add ({ name, id });

        return result;
    }

    // The plan takes its test for DAW ports as a callable, and this hands it the real name rule.
    bool dawPortByName (const juce::String& name) { return LaunchkeyControl::isDawPort (name); }

    // A target for tests that look at keys only. The profile tests also offer it as one of the two
    // targets to map.
    const PersistedCCTarget refreshMasterTarget { -1, -1, -1, "Master", "master", "internal:v1:master" };
}

TEST (MidiInputRefreshPlan, KeepsEveryKeyboardAndKeepsDawPortsOutOnlyBesideOne)
{
    // Devices go in with names and identifiers, while enabledBefore, kept and closed hold
    // identifiers alone.
    struct Case
    {
        const char* what;
        juce::Array<juce::MidiDeviceInfo> devices;
        bool surfaceOn;
        juce::StringArray enabledBefore;
        juce::StringArray kept, closed;
        // Set when there are devices and all of them are DAW ports. They then stay open, since
        // filtering them would leave no input at all; an empty device list does not count.
        bool everyPortIsDaw;
    };

    // A DAW port is filtered only if the surface is on and an ordinary input is present. Closed is
    // what was enabled before and is not kept: with k1 and d1 open and only k1 kept, d1 is closed.
    // In the first case d1 is filtered too, but it was never open, so nothing is closed.
    const std::vector<Case> cases {
        { "a keyboard and a DAW port, surface on", refreshDevices ({ { "Teclado", "k1" }, { "Launchkey MK4 49 DAW Out", "d1" } }),
          true, {}, { "k1" }, {}, false },
        { "only DAW ports, surface on: all open", refreshDevices ({ { "Launchkey Mini MIDIIN2", "d1" }, { "Launchkey 49 DAW", "d2" } }),
          true, {}, { "d1", "d2" }, {}, true },
        { "surface off: the DAW port is an ordinary input", refreshDevices ({ { "Teclado", "k1" }, { "Launchkey 49 DAW", "d1" } }),
          false, {}, { "k1", "d1" }, {}, false },
        { "a removed device is closed", refreshDevices ({ { "Teclado", "k1" } }), true, { "k1", "gone" }, { "k1" }, { "gone" }, false },
        { "a DAW port kept out is closed when it was open", refreshDevices ({ { "Teclado", "k1" }, { "Launchkey DAW", "d1" } }),
          true, { "k1", "d1" }, { "k1" }, { "d1" }, false },
        { "nothing connected", {}, true, {}, {}, {}, false },
    };

    for (const auto& c : cases)
    {
        const auto plan = planMidiInputRefresh (c.devices, c.enabledBefore, c.surfaceOn, dawPortByName);
        EXPECT_EQ (plan.kept, c.kept) << c.what;
        EXPECT_EQ (plan.closed, c.closed) << c.what;
        EXPECT_EQ (plan.everyPortIsDaw, c.everyPortIsDaw) << c.what;
        // The plan carries one filter flag per device, including those that stay open, so flags
        // and devices can be read by the same index.
        ASSERT_EQ ((int) plan.disabledByFilter.size(), c.devices.size()) << c.what;
    }

    // The flag is the filter's verdict on the device: false prints it as switched on, true as a
    // DAW port left off.
    EXPECT_EQ (midiInputRefreshLine ({ "Teclado", "k1" }, false), "MIDI IN: \"Teclado\"  id=k1  -> LIGADA");
    EXPECT_EQ (midiInputRefreshLine ({ "Launchkey DAW", "d1" }, true), "MIDI IN: \"Launchkey DAW\"  id=d1  -> DAW (desligada)");
}

TEST (MidiAutomaticProfile, BrandsAndExistingMappings)
{
    // Matching ignores case and accepts several spellings of one brand, such as "m audio" without
    // the hyphen. A name that fits no brand, or an empty one, gives an empty string, which means
    // no profile.
    const std::vector<std::pair<const char*, const char*>> brands {
        { "Arturia KeyLab Essential 61", "Arturia" }, { "M-Audio Oxygen 49", "M-Audio" }, { "m audio keystation", "M-Audio" },
        { "Studiologic SL88", "Studiologic" }, { "N-Key 88", "Studiologic" }, { "Native Instruments KK S61", "Native Instruments" },
        { "KOMPLETE KONTROL", "Native Instruments" }, { "Teclado USB", "" }, { "", "" },
    };

    for (const auto& [name, brand] : brands)
        EXPECT_EQ (automaticProfileBrand (name), juce::String (brand)) << name;

    ControllerTargetMap cc;
    ControllerActionMap actions;
    // The two entries can each be matched in one way only: this one by device name, as its
    // identifier is never passed in with the midi: prefix, and the button below by identifier, as
    // its stored name is empty.
    cc[{ "midi:old", 1, 7, false, "Arturia KeyLab" }] = refreshMasterTarget;
    AcaoDeCC button;
    button.action = { 4, -1 };
    actions[{ "midi:new", 1, 20, false, "" }] = button;

    // The same control by id or by device name is taken; another channel, number or note flag is free.
    EXPECT_FALSE (shouldAddAutomaticMapping (cc, actions, "midi:new", "  arturia keylab ", 1, 7, false));
    // The name differs, so the match comes from the identifier alone: a bare "old" equals the
    // stored "midi:old".
    EXPECT_FALSE (shouldAddAutomaticMapping (cc, actions, "old", "Outro", 1, 7, false));
    // Controller 20 is taken by a button action, not by a target. Both maps have to be searched,
    // or a profile could put a second meaning on a button already in use.
    EXPECT_FALSE (shouldAddAutomaticMapping (cc, actions, "midi:new", "", 1, 20, false));
    // Controller 7 is stored under another identifier, and an empty device name matches no stored
    // name, so the control counts as free.
    EXPECT_TRUE (shouldAddAutomaticMapping (cc, actions, "midi:new", "", 1, 7, false));
    EXPECT_TRUE (shouldAddAutomaticMapping (cc, actions, "midi:new", "Arturia KeyLab", 2, 7, false));
    EXPECT_TRUE (shouldAddAutomaticMapping (cc, actions, "midi:new", "Arturia KeyLab", 1, 7, true));
}

TEST (LaunchkeyPorts, DawPortNames)
{
    // Both halves are needed, in any letter case: the Launchkey name and a mark of the second port
    // (DAW, MIDIIN2, MIDIOUT2 or Port 2). "Launchkey 49" lacks the mark and "Outro DAW" lacks the
    // name.
    const std::vector<std::pair<const char*, bool>> names {
        { "Launchkey MK4 49 DAW Out", true }, { "Launchkey Mini MIDIIN2", true }, { "LAUNCHKEY 37 midiout2", true },
        { "Launchkey 61 Port 2", true }, { "Launchkey 49", false }, { "Outro DAW", false }, { "", false },
    };

    for (const auto& [name, daw] : names)
        EXPECT_EQ (LaunchkeyControl::isDawPort (name), daw) << name;
}

//==============================================================================
struct MidiReindexTest : public MidiSideFixture
{
    juce::File ccFile() const { return folder.getChildFile ("midi-cc-map.xml"); }
    juce::File noteFile() const { return folder.getChildFile ("midi-note-map.xml"); }

    // Changes the map in memory only. A test that compares the files afterwards has to save the
    // pair first.
    void storeMapping (const ControllerKey& k, const PersistedCCTarget& t)
    {
        auto& st = side->state();
        const juce::ScopedLock l (st.midiMapLock);
        st.controllerMap[k] = t;
    }

    // Copies the keys under the lock, so the checks can run without holding it. They come in map
    // order, by source and then by number within a source, and the tests that index into the
    // result depend on that.
    std::vector<ControllerKey> ccKeys()
    {
        auto& st = side->state();
        const juce::ScopedLock l (st.midiMapLock);
        std::vector<ControllerKey> keys;

        for (const auto& [k, t] : st.controllerMap)
            keys.push_back (k);

        return keys;
    }
};

TEST_F (MidiReindexTest, AMappingFollowsItsDeviceUnderANewIdentifierAsOneSavedTransaction)
{
    start();
    storeMapping ({ "midi:usb-3", 1, 7, false, "Teclado A" }, refreshMasterTarget);
    storeMapping ({ "belvarion:launchkey-daw", 1, 5, false, "" }, refreshMasterTarget);
    // Writes the old identifier to disk first; otherwise its absence from the file at the end
    // would prove nothing.
    ASSERT_TRUE (side->store().saveMidiMapPair());
    const auto generation = side->state().midiMappingGeneration.load();

    // Only usb-9 carries the stored name, so the mapping moves there. The second device is present
    // to show that a different name attracts nothing.
    const auto outcome = reindexMidiMappingsAfterRefresh (*side, { { "usb-9", "Teclado A" }, { "usb-4", "Outro" } });

    EXPECT_EQ (outcome, MidiReindexOutcome::saved);
    const auto keys = ccKeys();
    ASSERT_EQ (keys.size(), 2u);
    EXPECT_EQ (keys[0].source, "belvarion:launchkey-daw");   // the program's own sources never move
    EXPECT_EQ (keys[1].source, "midi:usb-9");
    EXPECT_EQ (keys[1].sourceName, "Teclado A");
    // The generation has to rise when keys move, so that a reader comparing it can tell that the
    // mappings changed.
    EXPECT_GT (side->state().midiMappingGeneration.load(), generation);
    EXPECT_TRUE (ccFile().loadFileAsString().contains ("source=\"midi:usb-9\""));
    EXPECT_FALSE (ccFile().loadFileAsString().contains ("midi:usb-3"));
    EXPECT_TRUE (host.hasLog ("MIDI MAP: reindex Android salvo como transacao completa"));
    // Routing is not open when the call returns, whether the re-key was saved, met a conflict or
    // found the pair busy. A caller must not count on it being open afterwards.
    EXPECT_FALSE (side->routing().isOpen());
    EXPECT_FALSE (side->store().pairBlocked);
}

// Names are compared without regard to case, so "Teclado A" and "teclado a" are two devices with
// one name and the mapping cannot tell which is its own. In a collision, old-1 and old-2 would
// both become midi:n1, channel 1, controller 7, and one would overwrite the other, so both keep
// their identifiers. Other entries in the same run still move.
TEST_F (MidiReindexTest, DuplicateNamesAndCollisionsKeepTheirStoredIds)
{
    start();

    struct Case
    {
        const char* what;
        std::vector<ControllerKey> stored;
        MidiSourceDescriptors devices;
        juce::StringArray expectedSources;
        MidiReindexOutcome outcome;
        // Null where nothing moves, since no line is expected then and the check is skipped.
        const char* log;
    };

    // The stale entries are reported only by a re-key that moves something else.
    const std::vector<Case> cases {
        { "two devices carry the stored name", { { "midi:old", 1, 7, false, "Teclado A" } },
          { { "n1", "Teclado A" }, { "n2", "teclado a" } }, { "midi:old" }, MidiReindexOutcome::nothingToMove, nullptr },
        { "a duplicate name beside a move", { { "midi:old", 1, 7, false, "Teclado A" }, { "midi:x", 1, 8, false, "Outro" } },
          { { "n1", "Teclado A" }, { "n2", "teclado a" }, { "n3", "Outro" } }, { "midi:n3", "midi:old" },
          MidiReindexOutcome::saved, "MIDI MAP: nomes duplicados mantiveram entradas stale" },
        { "two entries would meet on one key", { { "midi:old-1", 1, 7, false, "Teclado A" }, { "midi:old-2", 1, 7, false, "Teclado A" } },
          { { "n1", "Teclado A" } }, { "midi:old-1", "midi:old-2" }, MidiReindexOutcome::nothingToMove, nullptr },
        { "a collision beside a move", { { "midi:old-1", 1, 7, false, "Teclado A" }, { "midi:old-2", 1, 7, false, "Teclado A" },
                                         { "midi:x", 1, 8, false, "Outro" } },
          { { "n1", "Teclado A" }, { "n3", "Outro" } }, { "midi:n3", "midi:old-1", "midi:old-2" }, MidiReindexOutcome::saved,
          "MIDI MAP: colisões preservadas durante rekey" },
    };

    for (const auto& c : cases)
    {
        {
            // Every case starts from an emptied map, so entries moved by the case before cannot
            // add to the expected sources.
            auto& st = side->state();
            const juce::ScopedLock l (st.midiMapLock);
            st.controllerMap.clear();

            for (const auto& k : c.stored)
                st.controllerMap[k] = refreshMasterTarget;
        }

        host.logs.clear();
        EXPECT_EQ (reindexMidiMappingsAfterRefresh (*side, c.devices), c.outcome) << c.what;
        juce::StringArray sources;

        for (const auto& k : ccKeys())
            sources.add (k.source);

        EXPECT_EQ (sources, c.expectedSources) << c.what;

        if (c.log != nullptr)
        {
            // One of the expected lines has an accented letter, and juce::String takes a plain
            // char pointer as ASCII, hence the explicit UTF-8 conversion.
            EXPECT_TRUE (host.hasLog (juce::String::fromUTF8 (c.log))) << c.what;
        }

        // Entries left under a stale identifier are a normal result, not a failure, so later
        // writes stay allowed.
        EXPECT_FALSE (side->store().pairBlocked) << c.what;
    }
}

TEST_F (MidiReindexTest, AReKeyThatWouldMakeTwoMappingsAnswerOneNoteIsUndoneAndSuspendsTheMaps)
{
    start();
    // This mapping listens to note 60 under the old identifier. The note action below already has
    // note 60 on the same channel under the new one. They sit in different maps and their keys
    // differ in the note flag, so no key would be overwritten, yet after the move one note would
    // trigger both.
    storeMapping ({ "midi:old", 1, 60, true, "Teclado A" }, refreshMasterTarget);

    {
        auto& st = side->state();
        const juce::ScopedLock l (st.midiMapLock);
        st.noteActionMap[{ "midi:new", 1, 60, false, "Teclado A" }] = { 4, -1 };
    }

    ASSERT_TRUE (side->store().saveMidiMapPair());
    // Taken after the save and before the re-key, so the comparison below shows that the cancelled
    // move never reached the file.
    const auto before = ccFile().loadFileAsString();

    EXPECT_EQ (reindexMidiMappingsAfterRefresh (*side, { { "new", "Teclado A" } }), MidiReindexOutcome::conflict);
    EXPECT_EQ (ccKeys()[0].source, "midi:old");
    // Besides putting the old key back, a conflict suspends the common maps, which is more than a
    // busy pair leads to.
    EXPECT_TRUE (side->store().commonMapsSuspended);
    EXPECT_EQ (ccFile().loadFileAsString(), before);
    EXPECT_TRUE (host.hasLog ("MIDI MAP: rekey Android cancelado porque criaria conflito entre controles"));
    EXPECT_FALSE (side->routing().isOpen());
}

TEST_F (MidiReindexTest, ABusyPairDelaysTheReKeyWithoutBlockingLaterWrites)
{
    start();
    storeMapping ({ "midi:usb-3", 1, 7, false, "Teclado A" }, refreshMasterTarget);
    ASSERT_TRUE (side->store().saveMidiMapPair());

    auto* lock = side->store().pairLock();
    ASSERT_NE (lock, nullptr);
    // Another owner, "outra", holds the pair's lock while the re-key tries to save. The
    // transaction is ended under the same name it was begun with.
    ASSERT_TRUE (lock->beginTransaction ("outra", 0));
    EXPECT_EQ (reindexMidiMappingsAfterRefresh (*side, { { "usb-9", "Teclado A" } }), MidiReindexOutcome::contention);
    lock->endTransaction ("outra");

    // A busy pair is a passing state: the key in memory goes back to usb-3, but pairBlocked stays
    // false. Setting it here would refuse every later write of the run because of one short
    // overlap.
    EXPECT_FALSE (side->store().pairBlocked);
    EXPECT_EQ (ccKeys()[0].source, "midi:usb-3");
    EXPECT_FALSE (side->routing().isOpen());

    // The same request succeeds once the lock is free, which works only because the first attempt
    // left the old key in place to be found again.
    EXPECT_EQ (reindexMidiMappingsAfterRefresh (*side, { { "usb-9", "Teclado A" } }), MidiReindexOutcome::saved);
    EXPECT_EQ (ccKeys()[0].source, "midi:usb-9");
    EXPECT_TRUE (side->store().saveMidiMap (false, false));
}

TEST_F (MidiReindexTest, AnUninspectableTargetBlocksTheRunsWrites)
{
    start();
    storeMapping ({ "midi:usb-3", 1, 7, false, "Teclado A" }, refreshMasterTarget);
    ASSERT_TRUE (side->store().saveMidiMapPair());
    ASSERT_TRUE (noteFile().deleteFile());
    // A directory now has the note map's name, so the path exists but cannot be read as a file.
    // Deleting the file alone would give a missing file, which is a different case.
    ASSERT_TRUE (noteFile().createDirectory());

    EXPECT_EQ (reindexMidiMappingsAfterRefresh (*side, { { "usb-9", "Teclado A" } }), MidiReindexOutcome::blocked);
    // Unlike a busy pair, this sets pairBlocked, and the plain save below is refused although
    // nobody holds the lock. The mapping in memory still returns to its old key.
    EXPECT_TRUE (side->store().pairBlocked);
    EXPECT_EQ (ccKeys()[0].source, "midi:usb-3");
    EXPECT_FALSE (side->store().saveMidiMap (false, false));
    noteFile().deleteRecursively();
}

TEST_F (MidiReindexTest, TheArturiaProfileAddsTwoMappingsOnceAndKeepsExistingOnes)
{
    start();
    const PersistedCCTarget reverb { 0, 12, -1, "Canal 1 Reverb", "rvb1", "internal:v1:slot:vedizur" };
    // The sources already given a profile in this run, stored with the midi: prefix. The set
    // belongs to the caller and has to be passed to every call, as it is what stops a second pass
    // over the same device.
    std::set<juce::String> profiled;
    const juce::MidiDeviceInfo keyLab { "Arturia KeyLab 49", "usb-5" };

    // The flag says whether the device is a DAW port; the list holds the targets the profile may
    // choose from.
    applyAutomaticControllerProfile (*side, keyLab, false, { refreshMasterTarget, reverb }, profiled);

    const auto keys = ccKeys();
    ASSERT_EQ (keys.size(), 2u);
    // Keys of one source sort by number, so controller 1 comes before 7 whichever was added first.
    EXPECT_EQ (keys[0].number, 1);
    EXPECT_EQ (keys[1].number, 7);

    for (const auto& k : keys)
    {
        EXPECT_EQ (k.source, "midi:usb-5");
        EXPECT_EQ (k.channel, 1);
        EXPECT_EQ (k.sourceName, "Arturia KeyLab 49");
    }

    const auto file = ccFile().loadFileAsString();
    EXPECT_TRUE (file.contains ("cc=\"7\"") && file.contains ("cc=\"1\"") && file.contains ("name=\"Canal 1 Reverb\""));
    EXPECT_TRUE (host.hasLog ("MIDI_PROFILE: Arturia aplicado a Arturia KeyLab 49 e salvo"));
    EXPECT_EQ (profiled.count ("midi:usb-5"), 1u);

    // Seen again in this run: nothing more. The same keyboard under a new identifier keeps its mappings.
    applyAutomaticControllerProfile (*side, keyLab, false, { refreshMasterTarget, reverb }, profiled);
    // usb-6 is not in the set, so this call gets past the once-per-run check. It is the device
    // name stored with the mappings that shows both controls to be taken.
    applyAutomaticControllerProfile (*side, { "Arturia KeyLab 49", "usb-6" }, false, { refreshMasterTarget, reverb }, profiled);
    EXPECT_EQ (ccKeys().size(), 2u);
    EXPECT_TRUE (host.hasLog ("MIDI_PROFILE: Arturia detectado; mapas existentes preservados"));

    // A DAW port and an unknown brand get nothing.
    applyAutomaticControllerProfile (*side, { "Arturia DAW", "usb-7" }, true, { refreshMasterTarget, reverb }, profiled);
    applyAutomaticControllerProfile (*side, { "Teclado USB", "usb-8" }, false, { refreshMasterTarget, reverb }, profiled);
    EXPECT_EQ (ccKeys().size(), 2u);
}

TEST_F (MidiReindexTest, TheProfileAddsOnlyWhatIsMissingAndIsWithdrawnWhenItCannotBeSaved)
{
    start();
    const PersistedCCTarget reverb { 0, 12, -1, "Canal 1 Reverb", "rvb1", "internal:v1:slot:vedizur" };
    // Controller 7 is already mapped for this device name, though under another identifier. The
    // profile weighs each control by itself, so 7 is left alone and only 1 is added for usb-2.
    storeMapping ({ "midi:usb-1", 1, 7, false, "Arturia MiniLab" }, refreshMasterTarget);
    std::set<juce::String> profiled;

    applyAutomaticControllerProfile (*side, { "Arturia MiniLab", "usb-2" }, false, { refreshMasterTarget, reverb }, profiled);
    auto keys = ccKeys();
    ASSERT_EQ (keys.size(), 2u);
    EXPECT_EQ (keys[0].source, "midi:usb-1");   // the existing CC 7 of this device name stays as it was
    EXPECT_EQ (keys[1].source, "midi:usb-2");
    EXPECT_EQ (keys[1].number, 1);

    // A pair that cannot be written: the added mapping is taken out again and the source is tried again later.
    side->store().pairBlocked = true;
    applyAutomaticControllerProfile (*side, { "M-Audio Oxygen", "usb-3" }, false, { refreshMasterTarget, reverb }, profiled);
    // Still the two MiniLab mappings: what the profile added for usb-3 must not stay in memory
    // when it could not be written, or memory and file would disagree.
    EXPECT_EQ (ccKeys().size(), 2u);
    // The source is recorded only after a successful save. Recording it here would make the next
    // refresh skip the device, and it would stay without its profile for the whole run.
    EXPECT_EQ (profiled.count ("midi:usb-3"), 0u);
    EXPECT_TRUE (host.hasLog ("MIDI_PROFILE: M-Audio aplicado a M-Audio Oxygen (nao foi possivel salvar)"));
}

} // namespace belvarion::test::midi
