// Source ids, the map model's rules, the fixed key sets, the ledger, the button decision and target identities.

#include "midi/ButtonDecision.h"
#include "midi/FixedKeySets.h"
#include "midi/MidiMapRekey.h"
#include "midi/TargetIdentity.h"
#include "tests/midi/MidiTestFixtures.h"

namespace belvarion::test::midi
{

// An id ends up with one lower-case prefix and no outer spaces: "Kbd-1" gains "midi:", while
// "Midi:Belvarion:launchkey-daw" loses "Midi:" because "belvarion:" is a prefix of its own. Blank
// input stays empty instead of turning into a bare "midi:".
TEST (MidiSourceIds, NormalisationKeepsTheCaseOfEverythingButThePrefix)
{
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { "MIDI:Kbd-1", "midi:Kbd-1" },
        { "  midi:Kbd-1  ", "midi:Kbd-1" },
        { "Kbd-1", "midi:Kbd-1" },
        { "Midi:Belvarion:launchkey-daw", "belvarion:launchkey-daw" },
        { "BELVARION:Launchkey", "belvarion:Launchkey" },
        { "   ", "" },
        { "", "" },
    };

    for (const auto& [in, out] : cases)
        EXPECT_EQ (normalizeMidiSourceId (in), out) << in;
}

TEST (MidiSourceIds, ResolvingAndComparingPhysicalControls)
{
    const MidiSourceDescriptors one { { "new-id", "Teclado A" }, { "other", "Outro" } };
    // Two entries here carry the same name once case and outer spaces are ignored, so the name can
    // no longer pick one device.
    const MidiSourceDescriptors two { { "new-id", "Teclado A" }, { "third", "teclado a " } };

    // The old id is not among the devices, so the name decides, and one match gives the new id.
    // The calls below keep the id they were given: the name is ambiguous, the id is still
    // connected, the source is a "belvarion:" one, or the name is blank.
    EXPECT_EQ (resolveUniqueMidiSourceId ("midi:old-id", " teclado a", one), "midi:new-id");
    EXPECT_EQ (resolveUniqueMidiSourceId ("midi:old-id", "Teclado A", two), "midi:old-id");
    EXPECT_EQ (resolveUniqueMidiSourceId ("midi:other", "Teclado A", one), "midi:other");
    EXPECT_EQ (resolveUniqueMidiSourceId ("belvarion:daw", "Teclado A", one), "belvarion:daw");
    EXPECT_EQ (resolveUniqueMidiSourceId ("midi:old-id", "  ", one), "midi:old-id");

    const ControllerKey stored { "midi:old-id", 1, 7, false, "Teclado A" };
    const ControllerKey live { "midi:new-id", 1, 7, false, "teclado a" };

    // The ids differ, yet the stored name resolves to "midi:new-id" in the first list. With the
    // ambiguous list it stays "midi:old-id", so the two are not the same control.
    EXPECT_TRUE (samePhysicalMidiControl (stored, live, one, true));
    EXPECT_FALSE (samePhysicalMidiControl (stored, live, two, true));
    EXPECT_FALSE (samePhysicalMidiControl (stored, { "midi:new-id", 2, 7, false, "Teclado A" }, one, true));

    auto asNote = live;
    asNote.isNote = true;
    EXPECT_FALSE (samePhysicalMidiControl (stored, asNote, one, true));
    // The last argument decides whether the note flag takes part: the same pair fails with true
    // and matches with false.
    EXPECT_TRUE (samePhysicalMidiControl (stored, asNote, one, false));
}

TEST (MidiMapModel, KeysIgnoreTheDeviceNameInOrderAndEquality)
{
    ControllerTargetMap map;
    map[{ "midi:a", 1, 7, false, "Nome 1" }].name = "primeiro";
    // This lands on the entry made one line above, because the name is no part of the key. The
    // note flag and the source are, so four writes leave three entries.
    map[{ "midi:a", 1, 7, false, "Nome 2" }].name = "segundo";
    map[{ "midi:a", 1, 7, true, "" }].name = "nota";
    map[{ "midi:B", 1, 7, false, "" }].name = "maiuscula";

    ASSERT_EQ (map.size(), 3u);
    EXPECT_EQ (map.begin()->first.source, "midi:B");   // code-point order: 'B' before 'a'
    EXPECT_EQ (map[(ControllerKey { "midi:a", 1, 7, false, "" })].name, "segundo");
}

TEST (MidiMapModel, MappableNumbersAndActionNames)
{
    // Neither rule contains the other: 64 may trigger an action but not drive a target, and 6 is
    // the reverse.
    EXPECT_FALSE (isMappableController (64));
    EXPECT_TRUE (isMappableAction (64));
    EXPECT_TRUE (isMappableController (6));
    EXPECT_FALSE (isMappableAction (6));

    for (int cc : { 0, 32, 38, 66, 67, 96, 101, 120, 127 })
        EXPECT_FALSE (isMappableController (cc)) << cc;

    // These sit right beside refused numbers: 65 and 68 enclose 66 and 67, while 102 and 119 are
    // the ends of the span between 101 and 120.
    for (int cc : { 1, 65, 68, 69, 102, 119 })
        EXPECT_TRUE (isMappableController (cc)) << cc;

    // Numbers in the text count from one, arguments from zero. Pad tones out of range stop at the
    // ends: 15 gives B and -3 gives C, where a modulo of 12 would give 3 and 9. Effects run four
    // to a channel from 202: 257 - 202 = 55 = 13 * 4 + 3, which is effect 4 on channel 14. Unknown
    // kinds fall back to the plain word.
    const std::vector<std::pair<NoteAction, const char*>> names {
        { { 1, 15 }, "Pad B" },
        { { 1, -3 }, "Pad C" },
        { { 2, -1 }, "Pad Parar" },
        { { 3, 1 }, "Cena 2" },
        { { 5, -1 }, "Próxima cena" },
        { { 7, 3 }, "Programa do Pad 4" },
        { { 12, 13 }, "Soltar notas  Canal 14" },
        { { 12, 100 }, "Auto EQ do master" },
        { { 12, 101 }, "Peso do master" },
        { { 12, 201 }, "Liga/desliga  Master FX 2" },
        { { 12, 205 }, "Liga/desliga  Efeito 4  Canal 1" },
        { { 12, 257 }, "Liga/desliga  Efeito 4  Canal 14" },
        { { 0, -1 }, "Ação" },
        { { 99, 0 }, "Ação" },
    };

    for (const auto& [action, text] : names)
        EXPECT_EQ (nomeDaAcaoDeNota (action), juce::String::fromUTF8 (text)) << action.kind << " " << action.arg;

    // A negative argument must come back with its sign, since -1 and -3 are arguments in use
    // above.
    EXPECT_EQ (NoteAction::unpack (NoteAction { 12, -7 }.pack()), (NoteAction { 12, -7 }));
}

TEST (FixedKeySets, FullSetRefusesNewKeysButAcceptsRepeats)
{
    FixedControllerKeySet<256> set;

    // Fills channels 1 and 2 with numbers 0 to 127; i = 200, for example, becomes channel 2,
    // number 72.
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE (set.insert ({ "midi:a", 1 + i / 128, i % 128, false, "" }));

    EXPECT_FALSE (set.insert ({ "midi:a", 3, 0, false, "" }));
    // A key that is already in the set reports success even when no slot is free, and the
    // different device name does not make it a new key.
    EXPECT_TRUE (set.insert ({ "midi:a", 1, 5, false, "outro nome" }));
    EXPECT_EQ (set.size(), 256u);
    EXPECT_FALSE (set.insert ({ "", 1, 5, false, "" }));
    EXPECT_FALSE (set.insert ({ "midi:a", 17, 5, false, "" }));
    EXPECT_FALSE (set.insert ({ "midi:a", 1, -1, false, "" }));

    // Removing one key frees its slot, so the key refused above now fits.
    EXPECT_TRUE (set.erase ({ "midi:a", 1, 5, false, "" }));
    EXPECT_TRUE (set.insert ({ "midi:a", 3, 0, false, "" }));
}

TEST (FixedKeySets, MergedSustainHoldsWhileAnyKeyboardHoldsIt)
{
    SourceAwareSustainState sustain;
    using R = std::pair<bool, bool>;

    // The first flag tells whether the merged pedal changed, the second whether it is down. The
    // second keyboard's press and the first one's release change nothing; the last release does.
    EXPECT_EQ (sustain.update ("midi:a", 1, true), (R { true, true }));
    EXPECT_EQ (sustain.update ("midi:b", 2, true), (R { false, true }));
    EXPECT_EQ (sustain.update ("midi:a", 1, false), (R { false, true }));
    EXPECT_EQ (sustain.update ("midi:b", 2, false), (R { true, false }));

    sustain.update ("midi:a", 1, true);
    // A keyboard that disappears with its pedal down never sends the release, so dropping its
    // source has to lift the pedal.
    sustain.retainOnlySources ({ "midi:b" });
    EXPECT_FALSE (sustain.isDown());
}

TEST (FixedKeySets, LedgerCountsNestsSaturatesAndPoisons)
{
    // Room for four keys, with a nesting limit of three per key.
    SuppressedMidiNoteLedger<4, 3> ledger;
    const ControllerKey k { "midi:a", 1, 60, false, "" };

    EXPECT_TRUE (ledger.tryAcquire (k));
    EXPECT_TRUE (ledger.tryAcquire (k));
    // The result is 1 while another hold on the key remains, 2 when the last one goes and 0 when
    // there was nothing to cancel.
    EXPECT_EQ (ledger.cancelAcquire (k), 1);
    EXPECT_EQ (ledger.cancelAcquire (k), 2);
    EXPECT_EQ (ledger.cancelAcquire (k), 0);

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (ledger.tryAcquire (k));

    EXPECT_FALSE (ledger.tryAcquire (k));    // the fourth reaches the nesting limit: the entry gives up
    EXPECT_EQ (ledger.cancelAcquire (k), 0);
    EXPECT_FALSE (ledger.holds (k));

    // The entry that gave up still takes a slot: together with these three keys the four slots are
    // full, so key 99 below finds no room and poisons the ledger.
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE (ledger.tryAcquire ({ "midi:a", 1, n, false, "" }));

    EXPECT_FALSE (ledger.tryAcquire ({ "midi:a", 1, 99, false, "" }));
    EXPECT_TRUE (ledger.isPoisoned());
    // Once poisoned, the ledger refuses even a key it had accepted, and cancelling that key gives
    // 0.
    EXPECT_FALSE (ledger.tryAcquire ({ "midi:a", 1, 1, false, "" }));
    EXPECT_EQ (ledger.cancelAcquire ({ "midi:a", 1, 1, false, "" }), 0);

    // Reset clears the poison, the slots and the given-up entry, so the first key can be acquired
    // again.
    ledger.reset();
    EXPECT_FALSE (ledger.isPoisoned());
    EXPECT_EQ (ledger.occupied(), 0u);
    EXPECT_TRUE (ledger.tryAcquire (k));
}

//==============================================================================
TEST (ButtonDecision, ToggleFollowLevelDebounceAndPrime)
{
    struct Step { int value; uint32_t ms; DecisaoDeBotaoCC expected; };
    struct Case { const char* name; ModoDeBotaoCC mode; bool primed; std::vector<Step> steps; };

    // In the debounce case the 127 at 1040 comes 40 ms after the accepted press and is dropped,
    // while the one at 1200 counts. A restore at 1000 opens a window up to 3500: the first value
    // at 2000 just sets the level, yet the press at 2200 counts although the window is still open.
    // At 4000 the first value fires at once.
    const std::vector<Case> cases {
        { "pedal 127/0 alterna no aperto", modoAlternar, false,
          { { 127, 1000, decisaoAperto }, { 0, 1200, decisaoNada }, { 127, 1400, decisaoAperto }, { 0, 1600, decisaoNada } } },
        { "botao que so manda 127", modoAlternar, false,
          { { 127, 1000, decisaoAperto }, { 127, 1200, decisaoAperto }, { 127, 1400, decisaoAperto } } },
        { "primeiro valor baixo nao dispara", modoAlternar, false, { { 0, 1000, decisaoNada }, { 127, 1200, decisaoAperto } } },
        { "seguir o nivel", modoSeguirNivel, false,
          { { 127, 1000, decisaoLigou }, { 127, 1100, decisaoNada }, { 0, 1200, decisaoDesligou } } },
        { "debounce de 60 ms", modoAlternar, false,
          { { 127, 1000, decisaoAperto }, { 0, 1010, decisaoNada }, { 127, 1040, decisaoNada }, { 0, 1100, decisaoNada },
            { 127, 1200, decisaoAperto } } },
        { "primeiro valor apos restore em 2,5 s so inicializa", modoAlternar, true,
          { { 127, 2000, decisaoNada }, { 0, 2100, decisaoNada }, { 127, 2200, decisaoAperto } } },
        { "primeiro valor apos 2,5 s dispara", modoAlternar, true, { { 127, 4000, decisaoAperto } } },
    };

    for (const auto& c : cases)
    {
        // The state lives through all steps of a case, because a decision depends on the values
        // and times before it.
        auto state = c.primed ? EstadoDeBotaoCC::afterRestore (1000) : EstadoDeBotaoCC();

        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ (decidirBotaoCC (state, c.mode, c.steps[i].value, c.steps[i].ms), c.steps[i].expected)
                << c.name << ", passo " << i;
    }

    EstadoDeBotaoCC knob;

    // Ten different values arrive 100 ms apart, from 0 at 1000 to 90 at 1900, but the count of
    // distinct values stops at eight.
    for (int v = 0; v < 100; v += 10)
        decidirBotaoCC (knob, modoAlternar, v, 1000 + (uint32_t) v * 10);

    EXPECT_EQ (knob.distinctCount, 8);
}

//==============================================================================
TEST (TargetIdentity, CanonicalisingStoredIdentities)
{
    // The old form ends in two hexadecimal parts split by hyphens; those parts are kept in lower
    // case and the name is dropped, even an empty one. "xyz" is not hexadecimal and "plugin--12"
    // has an empty part, so both stay as they are. The "hosted:v2:" text would fit by its ending,
    // but its prefix keeps it untouched.
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { "MeuPlugin-1a2b3c4d-DEADBEEF", "hosted:v1:1a2b3c4d:deadbeef" },
        { "Meu-Plugin-xyz-DEADBEEF", "Meu-Plugin-xyz-DEADBEEF" },
        { "hosted:v2:abc-12-34", "hosted:v2:abc-12-34" },
        { "internal:v1:master", "internal:v1:master" },
        { "plugin--12", "plugin--12" },
        { "plugin-12-", "plugin-12-" },
        { "-12-34", "hosted:v1:12:34" },
        { "", "" },
    };

    for (const auto& [in, out] : cases)
        EXPECT_EQ (canonicalizePersistedProcessorIdentity (in), out) << in;
}

TEST (TargetIdentity, HostedIdentityFollowsFileAndIdsNotNameOrVersion)
{
    juce::PluginDescription d;
    d.pluginFormatName = "VST3";
    d.fileOrIdentifier = "/usr/lib/vst3/Reverb.vst3";
    // The cast makes this negative; the identity text must still show it as the eight digits
    // "deadbeef".
    d.uniqueId = (int) 0xdeadbeef;
    d.deprecatedUid = 0x12;
    d.name = "Reverb";
    d.version = "1.0";

    const auto id = hostedPluginIdentityForDescription (d);
    // Each value is preceded by its length, such as 25 for the file path, so the borders between
    // fields stay clear whatever the values contain. A change to this layout changes the hash, and
    // identities stored earlier would stop matching.
    const auto text = juce::String ("Belvarion-hosted-plugin-v2;format=4:VST3;file=25:/usr/lib/vst3/Reverb.vst3;")
                      + "uid=8:deadbeef;deprecatedUid=2:12;";
    EXPECT_EQ (id, "hosted:v2:" + juce::SHA256 (text.toUTF8()).toHexString());

    d.name = "Outro nome";
    d.version = "2.0";
    EXPECT_EQ (hostedPluginIdentityForDescription (d), id);

    d.fileOrIdentifier = "/opt/Reverb.vst3";
    EXPECT_NE (hostedPluginIdentityForDescription (d), id);
}

TEST (TargetIdentity, ResolvingParametersNeedsOneMatch)
{
    TestProcessor p;
    const auto& params = p.getParameters();

    // Index 0 is "vol", 1 is "mode" and 2 is "pitch", in the order the fixture adds them. The id
    // or, for most parameters, the name alone is enough.
    EXPECT_EQ (resolveParameterIndex (params, "vol", ""), 0);
    EXPECT_EQ (resolveParameterIndex (params, "", "Volume"), 0);
    EXPECT_EQ (resolveParameterIndex (params, "", "Transpose"), -1);   // pitch targets need their id
    EXPECT_EQ (resolveParameterIndex (params, "pitch", "Transpose"), 2);
    EXPECT_EQ (resolveParameterIndex (params, "nada", ""), -1);

    // The id "vol" now fits two parameters, and the answer is -1 rather than the first of them.
    // "mode" at index 1 is not affected.
    p.addParameter (new juce::AudioParameterFloat ("vol", "Volume 2", 0.0f, 1.0f, 0.5f));
    EXPECT_EQ (resolveParameterIndex (p.getParameters(), "vol", ""), -1);
    EXPECT_FALSE (parameterIdentityIsUnique (p.getParameters(), 0));
    EXPECT_TRUE (parameterIdentityIsUnique (p.getParameters(), 1));
}

//==============================================================================
TEST (MidiRekey, MovesUniqueNamesKeepsDuplicatesAndCollisions)
{
    const MidiSourceDescriptors devices { { "new-a", "Teclado A" }, { "dup-1", "Duplo" }, { "dup-2", "duplo" } };

    NoteActionMap map;
    // One entry for each outcome: a name found once moves, a name found twice stays and is
    // counted, and a "belvarion:" source stays although its name is unique.
    map[{ "midi:old-a", 1, 60, false, "Teclado A" }] = { 3, 0 };
    map[{ "midi:old-d", 1, 61, false, "Duplo" }] = { 3, 1 };
    map[{ "belvarion:daw", 1, 62, false, "Teclado A" }] = { 3, 2 };

    const auto r = rekeyMidiMapByUniqueSourceName (map, devices);
    EXPECT_EQ (r.rekeyed, 1);
    EXPECT_EQ (r.duplicateNames, 1);
    EXPECT_EQ (r.collisions, 0);
    EXPECT_EQ (map.count ({ "midi:new-a", 1, 60, false, "" }), 1u);
    EXPECT_EQ (map.count ({ "midi:old-d", 1, 61, false, "" }), 1u);
    EXPECT_EQ (map.count ({ "belvarion:daw", 1, 62, false, "" }), 1u);

    ControllerTargetMap colliding;
    // Both entries would move to "midi:new-a", channel 1, number 7, where one would overwrite the
    // other. Neither moves, and both count as collisions.
    colliding[{ "midi:x1", 1, 7, false, "Teclado A" }].name = "um";
    colliding[{ "midi:x2", 1, 7, false, "Teclado A" }].name = "dois";
    const auto c = rekeyMidiMapByUniqueSourceName (colliding, devices);
    EXPECT_EQ (c.collisions, 2);
    EXPECT_EQ (c.rekeyed, 0);
    EXPECT_EQ (colliding.count ({ "midi:x1", 1, 7, false, "" }), 1u);
}

} // namespace belvarion::test::midi
