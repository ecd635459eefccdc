// The stage actions' pure parts: which installed sounds each instrument of a quick setup tries, best first (and the
// emergency piano's candidates), how a SoundFont preset serves an instrument, the look at what is installed made off
// the calling thread, and the stage test's report for a running device, a stalled one and none.

#include "app/StageDiagnosticReport.h"
#include "app/StagePatchPlan.h"
#include "nord/formats/NpnoBank.h"
#include "tests/nord/library/NordBundleTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>

using namespace belvarion::stage;
using Kind = PatchSource::Kind;

namespace
{
    // Nothing is written under /nada in this test, so an entry is only its name, category and file
    // list. With `withFile` false the list stays empty, and the plan must then skip the entry.
    VedizurProcessor::TimbreEntry entry (const char* name, const char* category, bool withFile = true)
    {
        VedizurProcessor::TimbreEntry e;
        e.name = name;
        e.category = category;

        if (withFile)
            e.files.add (juce::File ("/nada/" + juce::String (name) + ".wav"));

        return e;
    }
}

// The expected lists fix one order of sources: Nord pianos, then catalogue timbres, then SoundFont
// presets, with the built-in organ ahead of a SoundFont's. Within the pads the category decides
// before the position: "Pad Um" (PADS) comes before "Atmosfera" (AMBIENCIAS), though it stands
// later in the entries.
TEST (StagePatchPlan, EachInstrumentHasEveryInstalledSoundOfItsKindBestFirst)
{
    const juce::File nord ("/nada/Velvet XL.npno"), grand ("/nada/Grand Dois.npno");
    // Positions matter here: a timbre candidate carries its index in this array, and a check
    // further down expects 2 for "Grand Um". Put new entries at the end, or change that number
    // too.
    const juce::Array<VedizurProcessor::TimbreEntry> entries {
        entry ("Sem Arquivo", "PIANOS", false), entry ("Atmosfera", "AMBIENCIAS"), entry ("Grand Um", "PIANOS"),
        entry ("Grand Dois", "PIANOS"), entry ("Pad Um", "PADS"), entry ("Cordas", "STRINGS"),
    };
    // A General MIDI SoundFont: presets in the player's numbering (bank, then program).
    const auto preset = [] (int index, int bank, int program, const char* name)
    {
        solmeasf2::PresetHeader p;
        p.index = index;
        p.bank = bank;
        p.program = program;
        p.name = name;
        return p;
    };
    // The last two presets are the edge cases. Program 0 of bank 8 still counts as a piano but
    // comes after bank 0's, even after "Rhodes"; the preset of bank 128 must appear in no
    // instrument's list.
    const InstalledSoundFont generalMidi { juce::File ("/nada/GeneralUser.sf2"),
                                           { preset (0, 0, 0, "Grand Piano"), preset (1, 0, 4, "Rhodes"), preset (2, 0, 19, "Church Organ"),
                                             preset (3, 0, 48, "String Ensemble"), preset (4, 0, 89, "Warm Pad"),
                                             preset (5, 8, 0, "Grand Piano 2"), preset (6, 128, 0, "Standard") } };

    struct Case
    {
        const char* label;
        juce::Array<juce::File> nordPianos;
        bool withCatalogue, catalogueReady, withSoundFont;
        // Indexed like the plan's own candidates: 0 piano, 1 pad, 2 strings, 3 organ.
        std::array<std::vector<const char*>, 4> names;   // each instrument's candidates, best first
    };
    // "Grand Dois" is expected twice in the first case, once from the Nord file and once from the
    // catalogue timbre: an equal name from another source is not taken for a duplicate, so the
    // second can still be tried if the first fails to load.
    const Case cases[] = {
        { "everything", { nord, grand }, true, true, true,
          { { { "Velvet XL", "Grand Dois", "Grand Um", "Grand Dois", "Grand Piano (GeneralUser)", "Rhodes (GeneralUser)",
                "Grand Piano 2 (GeneralUser)" },
              { "Pad Um", "Atmosfera", "Warm Pad (GeneralUser)" },
              { "Cordas", "String Ensemble (GeneralUser)" },
              { "Vavazoz Hybrid", "Church Organ (GeneralUser)" } } } },
        // The trial's machine: a General MIDI SoundFont and nothing else. Its piano is offered, not "não instalado".
        { "only a SoundFont", {}, false, true, true,
          { { { "Grand Piano (GeneralUser)", "Rhodes (GeneralUser)", "Grand Piano 2 (GeneralUser)" },
              { "Warm Pad (GeneralUser)" },
              { "String Ensemble (GeneralUser)" },
              { "Vavazoz Hybrid", "Church Organ (GeneralUser)" } } } },
        { "catalogue still loading", {}, true, false, false, { { {}, {}, {}, { "Vavazoz Hybrid" } } } },
    };

    for (const auto& c : cases)
    {
        InstalledSounds installed;
        installed.nordPianos = c.nordPianos;
        installed.entries = c.withCatalogue ? entries : juce::Array<VedizurProcessor::TimbreEntry>();
        // In the third case the entries are filled in while this stays false, and no timbre is
        // expected: entries count only once the catalogue is ready. The organ remains, since it
        // needs nothing installed.
        installed.catalogueReady = c.catalogueReady;

        if (c.withSoundFont)
            installed.soundFonts.push_back (generalMidi);

        const auto plan = planPatch (installed);
        const auto offer = plan.offer();
        EXPECT_EQ (offer.catalogueLoading, ! c.catalogueReady) << c.label;

        for (size_t i = 0; i < 4; ++i)
        {
            const auto& candidates = plan.candidates[i];
            juce::StringArray names;

            for (const auto& candidate : candidates)
                names.add (candidate.name);

            juce::StringArray expected;

            // The table holds raw names; prettyLabel brings them to the form in which the plan
            // shows its candidates.
            for (const auto* name : c.names[i])
                expected.add (VedizurProcessor::prettyLabel (name) == name ? juce::String (name) : VedizurProcessor::prettyLabel (name));

            // The arrays are compared element by element, so a right set in a wrong order fails as
            // well.
            EXPECT_EQ (names, expected) << c.label << " " << i;
            // The offer must follow from the candidates alone: an instrument is available when its
            // list has an entry, and it is announced under the first one's name, or under an empty
            // name when there is none.
            EXPECT_EQ (offer.available[i], ! candidates.empty()) << c.label << " " << i;
            EXPECT_EQ (offer.soundName[i], candidates.empty() ? juce::String() : candidates.front().name) << c.label << " " << i;
        }

        // The emergency piano tries every piano, then the organ.
        const auto emergency = emergencyPianoCandidates (plan);
        // With the catalogue still loading there are 0 pianos, so the list is the organ alone; in
        // the first case it is 7 + 1 = 8. The size is asserted because back() on an empty list
        // would be undefined.
        ASSERT_EQ (emergency.size(), plan.candidates[0].size() + 1) << c.label;
        EXPECT_EQ (emergency.back().kind, Kind::organ) << c.label;
    }

    // What each kind of candidate carries to its load.
    InstalledSounds installed;
    // One Nord piano this time, so the piano list runs: 0 "Velvet XL", 1 "Grand Um", 2 "Grand
    // Dois", 3 the SoundFont's "Grand Piano". The indices below rest on that.
    installed.nordPianos = { nord };
    installed.entries = entries;
    installed.catalogueReady = true;
    installed.soundFonts.push_back (generalMidi);
    const auto plan = planPatch (installed);
    const auto& piano = plan.candidatesFor (PatchInstrument::piano);
    EXPECT_EQ (piano[0].kind, Kind::nordPiano);
    EXPECT_EQ (piano[0].file, nord);
    EXPECT_EQ (piano[1].kind, Kind::timbre);
    // The index counts all installed entries, the skipped one included: "Sem Arquivo" 0,
    // "Atmosfera" 1, "Grand Um" 2.
    EXPECT_EQ (piano[1].entry, 2) << "the piano without files is skipped";
    EXPECT_EQ (piano[3].kind, Kind::soundFont);
    EXPECT_EQ (piano[3].file, generalMidi.file);
    EXPECT_EQ (piano[3].preset, 0);
    EXPECT_EQ (plan.candidatesFor (PatchInstrument::organ).front().organFamily, solmeaorgan::SolmeaOrganFamily::worshipHybrid);
}

// A lower rank is tried earlier and −1 means the preset does not serve the instrument at all.
TEST (StagePatchPlan, SoundFontPresetsServeTheirGeneralMidiFamilyOrWhatTheirNameSays)
{
    struct Case
    {
        PatchInstrument instrument;
        int bank, program;
        const char* name;
        int rank;
    };
    // For the piano, bank 0 gives program 0 rank 0 and program 4 rank 4. A program outside the
    // family whose name fits gets 10 ("My Piano", program 120), and the grand of another bank 20,
    // so both come after the family's own presets. Bank 128 is refused even when its name says
    // piano, and being in the General MIDI family is not enough either: the harpsichord (6) and
    // the accordion (21) get −1.
    const Case cases[] = {
        { PatchInstrument::piano, 0, 0, "Acoustic Grand", 0 },
        { PatchInstrument::piano, 0, 4, "EP 1", 4 },
        { PatchInstrument::piano, 0, 6, "Harpsichord", -1 },
        { PatchInstrument::piano, 1, 0, "Grand Var", 20 },
        { PatchInstrument::piano, 128, 0, "Piano Kit", -1 },
        { PatchInstrument::piano, 0, 120, "My Piano", 10 },
        { PatchInstrument::pad, 0, 89, "Warm", 0 },
        { PatchInstrument::pad, 0, 88, "New Age", 1 },
        { PatchInstrument::pad, 0, 33, "Bass", -1 },
        { PatchInstrument::strings, 0, 48, "Strings", 0 },
        { PatchInstrument::strings, 0, 40, "Violin", 5 },
        { PatchInstrument::strings, 0, 100, "Cordas Lentas", 10 },
        { PatchInstrument::organ, 0, 16, "Drawbar", 0 },
        { PatchInstrument::organ, 0, 19, "Church", 1 },
        { PatchInstrument::organ, 0, 21, "Accordion", -1 },
    };

    for (const auto& c : cases)
    {
        solmeasf2::PresetHeader p;
        p.bank = c.bank;
        p.program = c.program;
        p.name = c.name;
        EXPECT_EQ (soundFontPresetRank (c.instrument, p), c.rank) << c.name;
    }
}

// The stage tools' look ranks the Nord pianos by their headers on its own pool, never on the calling (window's)
// thread, where a slow disk would hold every press. (The test keeps the pool's one thread busy until it has looked.)
TEST (StagePatchPlan, TheLookRanksTheNordPianosOffTheCallingThread)
{
    belvarion::test::nordlib::ScopedNordPlaces places;
    // A piano with real content, unlike the bare paths of the first test: this look opens the file
    // to read its header.
    const auto piano = belvarion::test::nordlib::writeFileBytes (places.nordFolder().getChildFile ("Pianos/Sala.npno"),
                                                                 belvarion::test::nordlib::playablePiano ("Royal Grand#XL"));
    VedizurProcessor engine;
    VedizurLibraryPool pool (1, "Belvarion look");
    std::mutex busy;
    // Taken before the job is queued, so that the job is sure to block on it; with a single thread
    // in the pool, nothing queued after it can run until the unlock.
    std::unique_lock<std::mutex> holding (busy);
    ASSERT_TRUE (pool.addJob ([&busy] { const std::lock_guard<std::mutex> wait (busy); }));

    std::optional<InstalledSounds> found;
    // Read after the piano is written and just before the look. The pool is blocked, so a larger
    // count after the call could only come from a header read on this thread.
    const auto headersRead = belvarion::nord::NpnoBank::inspectionCacheSize();
    lookAtInstalledSounds (engine, pool, [&found] (InstalledSounds s) { found = std::move (s); });
    EXPECT_EQ (belvarion::nord::NpnoBank::inspectionCacheSize(), headersRead) << "a piano's header was read on the calling thread";
    // The answer must not arrive inside the call itself either: the callback has not run yet.
    EXPECT_FALSE (found.has_value());

    // Without this the pool's thread would never reach the look, and the wait below would run to
    // its bound.
    holding.unlock();
    ASSERT_TRUE (belvarion::test::pumpUntil ([&found] { return found.has_value(); }, belvarion::test::waitBoundMs));
    EXPECT_EQ (found->nordPianos, juce::Array<juce::File> { piano });
    EXPECT_EQ (planPatch (*found).candidatesFor (PatchInstrument::piano).front().kind, Kind::nordPiano);
}

TEST (StageDiagnosticReport, SaysWhatTheDeviceAndTheKeyboardsAreDoing)
{
    StageDiagnosticInput running;
    running.deviceRunning = true;
    running.deviceName = "Placa Teste";
    running.deviceType = "ALSA";
    // The report's figures come from these: 256 / 48000 s = 5.33 ms, written "5,3 ms" with a
    // decimal comma, and a load of 0.123 written "12%".
    running.sampleRate = 48000.0;
    running.blockSize = 256;
    running.cpuUsage = 0.123;
    running.outputChannels = 2;
    running.blocksFlowed = true;
    running.midiInputs = { "Teclado", "Pedaleira" };
    // Matched to `midiInputs` by position: "Pedaleira" is the closed one. One open keyboard beside
    // a closed one still leaves the report ready.
    running.midiInputOpen = { true, false };

    auto report = makeStageDiagnosticReport (running);
    EXPECT_TRUE (report.ready);
    // The expected texts go through fromUTF8 because juce::String's plain constructor from a char
    // pointer is meant for ASCII, and these hold accents, "·" and "−".
    EXPECT_EQ (report.text(), juce::String::fromUTF8 ("TUDO PRONTO PARA TOCAR\n"
                                                      "Áudio: Placa Teste (ALSA)\n"
                                                      "48000 Hz · bloco 256 (5,3 ms) · carga 12%\n"
                                                      "Falhas de áudio: nenhuma desde que o aparelho abriu\n"
                                                      "Tom de teste: 440 Hz a −20 dBFS por 1 s nas 2 saídas\n"
                                                      "MIDI: Teclado, Pedaleira (fechada)"));

    // Failures on record: the report says what they are, how many came during the test and what to do; one during
    // the test is no "ready" any more.
    const auto failuresLine = [] (const char* counts)
    {
        return juce::String::fromUTF8 ("Falhas de áudio: ") + juce::String::fromUTF8 (counts)
               + juce::String::fromUTF8 (" — cada uma é um corte curto no som (o computador não entregou o áudio a "
                                         "tempo); se aumentarem, escolha um bloco maior em Áudio e MIDI e feche outros "
                                         "programas");
    };
    // Only failures during the test take "ready" away: 3 in total with 0 during it stays ready, 5
    // with 2 does not.
    struct FailureCase { int total, duringTest; bool ready; const char* counts; };
    const FailureCase failureCases[] = {
        { 3, 0, true, "3 desde que o aparelho abriu, 0 durante o teste" },
        { 5, 2, false, "5 desde que o aparelho abriu, 2 durante o teste" },
    };

    for (const auto& c : failureCases)
    {
        // A fresh copy of the healthy input each time, so that a case differs from it only in its
        // failure counts.
        auto withFailures = running;
        withFailures.xruns = c.total;
        withFailures.xrunsDuringTest = c.duringTest;
        report = makeStageDiagnosticReport (withFailures);
        EXPECT_EQ (report.ready, c.ready) << c.counts;
        // The headline is kept apart from `lines`, so the indices are 0 device, 1 rate and block,
        // 2 failures, 3 tone, 4 MIDI.
        EXPECT_EQ (report.lines[1], juce::String::fromUTF8 ("48000 Hz · bloco 256 (5,3 ms) · carga 12%")) << c.counts;
        EXPECT_EQ (report.lines[2], failuresLine (c.counts));
    }

    // A device that stopped asking for blocks and only closed keyboards.
    auto stalled = running;
    // The device still counts as running, so its tone line stays at index 3 and only its text
    // changes.
    stalled.blocksFlowed = false;
    stalled.midiInputOpen = { false, false };
    report = makeStageDiagnosticReport (stalled);
    EXPECT_FALSE (report.ready);
    EXPECT_EQ (report.headline, juce::String::fromUTF8 ("ATENÇÃO: confira os itens abaixo"));
    EXPECT_EQ (report.lines[3], juce::String::fromUTF8 ("Tom de teste: o aparelho não está processando áudio"));

    // No device and no keyboard.
    report = makeStageDiagnosticReport ({});
    EXPECT_FALSE (report.ready);
    // Three lines instead of five: with no device the rate and failure lines are left out, so the
    // fixed indices used above do not hold here. Comparing the whole text also shows that nothing
    // else is said.
    EXPECT_EQ (report.lines.joinIntoString ("\n"),
               juce::String::fromUTF8 ("Áudio: nenhum aparelho aberto — abra Áudio e MIDI e escolha a placa\n"
                                       "Tom de teste: não tocado (sem aparelho de áudio)\n"
                                       "MIDI: nenhuma entrada vista — confira o cabo do teclado"));
}
