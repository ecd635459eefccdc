// The stage actions' pure parts: which installed sound each instrument of a quick setup takes (and the emergency
// piano's order of candidates), and the stage test's report for a running device, a stalled one and none.

#include "app/StageDiagnosticReport.h"
#include "app/StagePatchPlan.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace belvarion::stage;
using Kind = PatchSource::Kind;

namespace
{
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

TEST (StagePatchPlan, EachInstrumentTakesTheFirstInstalledSoundOfItsKind)
{
    const auto nord = belvarion::test::freshFolder ("stage-plan").getChildFile ("Velvet XL.npno");
    nord.replaceWithText ("x");
    const juce::Array<VedizurProcessor::TimbreEntry> entries {
        entry ("Sem Arquivo", "PIANOS", false), entry ("Atmosfera", "AMBIENCIAS"), entry ("Grand Um", "PIANOS"),
        entry ("Grand Dois", "PIANOS"), entry ("Pad Um", "PADS"), entry ("Cordas", "STRINGS"),
    };

    struct Case
    {
        const char* label;
        bool withNord, catalogueReady;
        std::array<Kind, 4> kinds;
        std::array<const char*, 4> names;
        std::vector<Kind> emergency;
    };
    const Case cases[] = {
        { "everything", true, true, { Kind::nordPiano, Kind::timbre, Kind::timbre, Kind::organ },
          { "Velvet XL", "Pad Um", "Cordas", "Vavazoz Hybrid" }, { Kind::nordPiano, Kind::timbre, Kind::organ } },
        { "no Nord piano", false, true, { Kind::timbre, Kind::timbre, Kind::timbre, Kind::organ },
          { "Grand Um", "Pad Um", "Cordas", "Vavazoz Hybrid" }, { Kind::timbre, Kind::organ } },
        { "catalogue still loading", false, false, { Kind::none, Kind::none, Kind::none, Kind::organ },
          { "", "", "", "Vavazoz Hybrid" }, { Kind::organ } },
    };

    for (const auto& c : cases)
    {
        const auto plan = planPatch (c.withNord ? nord : juce::File(), entries, c.catalogueReady);
        const auto offer = plan.offer();
        EXPECT_EQ (offer.catalogueLoading, ! c.catalogueReady) << c.label;

        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ (plan.sources[i].kind, c.kinds[i]) << c.label << " " << i;
            const juce::String raw (c.names[i]);
            EXPECT_EQ (plan.sources[i].name, c.kinds[i] == Kind::timbre ? VedizurProcessor::prettyLabel (raw) : raw) << c.label << " " << i;
            EXPECT_EQ (offer.available[i], c.kinds[i] != Kind::none) << c.label << " " << i;
        }

        EXPECT_EQ (plan.source (PatchInstrument::organ).organFamily, solmeaorgan::SolmeaOrganFamily::worshipHybrid);

        std::vector<Kind> emergency;

        for (const auto& candidate : emergencyPianoCandidates (plan))
            emergency.push_back (candidate.kind);

        EXPECT_EQ (emergency, c.emergency) << c.label;
    }

    // The catalogue's entry indices: the piano skips the entry without files, the pad falls back to an ambience.
    const juce::Array<VedizurProcessor::TimbreEntry> ambienceOnly { entry ("Sem Arquivo", "PIANOS", false), entry ("Atmosfera", "AMBIENCIAS") };
    const auto fallback = planPatch ({}, ambienceOnly, true);
    EXPECT_EQ (fallback.source (PatchInstrument::piano).kind, Kind::none);
    EXPECT_EQ (fallback.source (PatchInstrument::pad).entry, 1);
    EXPECT_EQ (planPatch ({}, entries, true).source (PatchInstrument::piano).entry, 2);
}

TEST (StageDiagnosticReport, SaysWhatTheDeviceAndTheKeyboardsAreDoing)
{
    StageDiagnosticInput running;
    running.deviceRunning = true;
    running.deviceName = "Placa Teste";
    running.deviceType = "ALSA";
    running.sampleRate = 48000.0;
    running.blockSize = 256;
    running.cpuUsage = 0.123;
    running.outputChannels = 2;
    running.blocksFlowed = true;
    running.midiInputs = { "Teclado", "Pedaleira" };
    running.midiInputOpen = { true, false };

    auto report = makeStageDiagnosticReport (running);
    EXPECT_TRUE (report.ready);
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
    struct FailureCase { int total, duringTest; bool ready; const char* counts; };
    const FailureCase failureCases[] = {
        { 3, 0, true, "3 desde que o aparelho abriu, 0 durante o teste" },
        { 5, 2, false, "5 desde que o aparelho abriu, 2 durante o teste" },
    };

    for (const auto& c : failureCases)
    {
        auto withFailures = running;
        withFailures.xruns = c.total;
        withFailures.xrunsDuringTest = c.duringTest;
        report = makeStageDiagnosticReport (withFailures);
        EXPECT_EQ (report.ready, c.ready) << c.counts;
        EXPECT_EQ (report.lines[1], juce::String::fromUTF8 ("48000 Hz · bloco 256 (5,3 ms) · carga 12%")) << c.counts;
        EXPECT_EQ (report.lines[2], failuresLine (c.counts));
    }

    // A device that stopped asking for blocks and only closed keyboards.
    auto stalled = running;
    stalled.blocksFlowed = false;
    stalled.midiInputOpen = { false, false };
    report = makeStageDiagnosticReport (stalled);
    EXPECT_FALSE (report.ready);
    EXPECT_EQ (report.headline, juce::String::fromUTF8 ("ATENÇÃO: confira os itens abaixo"));
    EXPECT_EQ (report.lines[3], juce::String::fromUTF8 ("Tom de teste: o aparelho não está processando áudio"));

    // No device and no keyboard.
    report = makeStageDiagnosticReport ({});
    EXPECT_FALSE (report.ready);
    EXPECT_EQ (report.lines.joinIntoString ("\n"),
               juce::String::fromUTF8 ("Áudio: nenhum aparelho aberto — abra Áudio e MIDI e escolha a placa\n"
                                       "Tom de teste: não tocado (sem aparelho de áudio)\n"
                                       "MIDI: nenhuma entrada vista — confira o cabo do teclado"));
}
