// The stage tools of the started workstation under a private X server, reached the way a player reaches them: the
// "Sessão" entry pressed with a real pointer (tests/app/RealPointer.h) opens the performance and session page at the
// 1920 × 1080, 1280 × 720 and 960 × 600 windows, with every control whole on screen, and "FECHAR" and "Mesa" bring
// the mixer back; then the emergency piano, the stage test, the auto patch, the stems (a short WAV plays, a damaged
// one is refused with its reason), the session's export and import and the scene history's undo and redo are each
// pressed and read back from the log and from the notice on screen. The file choosers are answered by the QA
// settings "BELVARION_QA_STEM_FILES" and "BELVARION_QA_SESSION_FILE". An import killed in its middle (the QA setting
// "BELVARION_QA_SESSION_IMPORT_STOP" names the step) is put back by the next start, which says so.

#include "app/MainWindow.h"
#include "app/BootRecovery.h"
#include "app/ServiceSessionFile.h"
#include "audio/host/ChainStateXml.h"
#include "tests/app/EndToEndSupport.h"
#include "tests/app/PointerEndToEnd.h"
#include "tests/app/RealPointer.h"
#include "tests/app/ScreenGrab.h"
#include "tests/support/ChildRunner.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/DeepDocuments.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cmath>

using namespace belvarion::test;

namespace
{

    juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** The controls of the page that every size must show whole. */
    const char* const pageControls[] = {
        "1", "10", "ANTERIOR", "CARREGAR CENA", "PRÓXIMA", "GRAVAR SOM ATUAL", "APAGAR", "SALVAR DETALHES", "TAP",
        "+ SETLIST", "REMOVER", "SUBIR", "DESCER", "EXPORTAR DEZAV", "IMPORTAR DEZAV", "DESFAZER", "REFAZER", "PANIC",
        "PIANO SEGURO", "TESTAR PALCO", "AUTO PATCH", "PLAYBACK", "PAD CONTÍNUO", "SUSTAIN", "-", "+", "C1", "C14",
        "FECHAR",
    };

    class StageToolsEndToEnd : public PointerEndToEnd
    {
    protected:
        void TearDown() override
        {
            PointerEndToEnd::TearDown();

            for (const auto* name : { "BELVARION_QA_STEM_FILES", "BELVARION_QA_SESSION_FILE", "BELVARION_QA_SESSION_IMPORT_STOP" })
                setEnv (name, {});
        }

        /** Starts the workstation at a QA size, waits for its window and opens the session page from its entry. */
        static bool startOnTheSessionPage (ChildRunner& app, const juce::String& size, juce::StringArray& lines)
        {
            if (! start (app, size, lines))
                return false;

            ControlsOnScreen controls (app, &lines);
            return controls.click ({}, "navPerformance", startTimeoutMs)
                   && controls.waitFor ("PIANO SEGURO", {}, 5000).has_value();
        }

        /** The session file the QA answer names, in a fresh folder; the workstation started on the session page, one
            setlist entry added and the session exported there. */
        static juce::File startAndExportOneSetlistEntry (ChildRunner& app, juce::StringArray& lines, const juce::String& folder)
        {
            const auto file = freshFolder (folder).getChildFile ("Culto.solmeaset.xml");
            setEnv ("BELVARION_QA_SESSION_FILE", file.getFullPathName());
            EXPECT_TRUE (startOnTheSessionPage (app, "1280x720", lines)) << lines.joinIntoString ("\n");
            ControlsOnScreen controls (app, &lines);
            EXPECT_TRUE (controls.click ("+ SETLIST"));
            EXPECT_TRUE (controls.click ("EXPORTAR DEZAV"));
            EXPECT_TRUE (controls.waitForLine ("SESSAO: exportada em " + file.getFullPathName(), 5000)) << lines.joinIntoString ("\n");
            return file;
        }

        /** Waits until the stage notice on screen starts with `prefix`; its whole text, or empty on time-out. */
        static juce::String noticeStartingWith (ControlsOnScreen& controls, const juce::String& prefix, int timeoutMs = 8000)
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

            do
            {
                for (const auto& c : controls.now())
                    if (c.id == "stageToast" && c.text.startsWith (prefix))
                        return c.text;

                juce::Thread::sleep (150);
            }
            while (juce::Time::getMillisecondCounter() < end);

            return {};
        }
    };

    juce::String sessionWindowLineOf (const juce::StringArray& lines)
    {
        for (const auto& l : lines)
            if (l.startsWith ("WINDOW: outer="))
                return l;

        return {};
    }

    juce::MemoryBlock binaryOf (const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        return block;
    }

    /** A session from another machine whose scene page and chain name a FIFO in the SoundFonts folder, a SoundFont
        path that climbs to /etc, Nord files in /etc and a pad in /etc; its scene 1 is on air. */
    juce::File writeHostileSession (const juce::File& file)
    {
        juce::XmlElement engine ("VEDIZUR2");
        engine.setAttribute ("transposeSchema", 1);
        const auto addLayer = [&engine] (int index, const char* flag, const char* attribute, const juce::String& path)
        {
            auto* layer = engine.createNewChildElement ("LAYER");
            layer->setAttribute ("index", index);
            layer->setAttribute (flag, 1);
            layer->setAttribute (attribute, path);
        };
        addLayer (0, "soundFont", "sfPath", "Fila.sf2");
        addLayer (1, "soundFont", "sfPath", "../../../../../../etc/passwd");
        addLayer (2, "nordEngine", "nordPath", "/etc/passwd");
        engine.createNewChildElement ("NORD_SESSION")->setAttribute ("containerPath", "/etc/group");
        belvarion::servicesession::Pagina page { {}, binaryOf (engine) };
        page.id = belvarion::scenes::PaginasDeCena::digest (page.bytes);

        juce::XmlElement pad ("PAD");
        pad.setAttribute ("nordPadPath", "/etc/passwd");
        belvarion::audiohost::ChainStateXml chain;
        chain.padState = belvarion::audiohost::encodeStateText (binaryOf (pad));
        chain.slots.push_back ({ 0, "internal:timbres", belvarion::audiohost::encodeStateText (page.bytes) });

        BelvarionLive::Banco bank {};
        bank[0].filled = true;
        bank[0].name = "De fora";
        bank[0].idDeEstadoDoMotor = page.id;
        const auto document = belvarion::servicesession::documentoDaSessao (bank, {}, 0, {}, *chain.toXml(), { page });
        EXPECT_TRUE (belvarion::servicesession::gravarSessao (file, *document));
        return file;
    }

    /** The notice of the set-up's failed loads that the workstation logged, waited for; empty on time-out. */
    juce::String loadFailureLine (ControlsOnScreen& controls, const juce::StringArray& lines, int timeoutMs = 15000)
    {
        const auto prefix = juce::String::fromUTF8 ("AVISO: Falha ao carregar — ");

        if (! controls.waitForLine (prefix, timeoutMs))
            return {};

        for (const auto& l : lines)
            if (l.startsWith (prefix))
                return l;

        return {};
    }

    /** A short sine WAV. */
    juce::File writeShortWav (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        const int frames = 44100;
        juce::AudioBuffer<float> data (2, frames);

        for (int i = 0; i < frames; ++i)
            for (int ch = 0; ch < 2; ++ch)
                data.setSample (ch, i, 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / 44100.0));

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 2, 16, {}, 0));
        EXPECT_NE (writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer (data, 0, frames);
        return file;
    }
}

TEST_F (StageToolsEndToEnd, TheSessionPageOpensFromItsEntryWholeAtEverySizeAndFecharAndMesaCloseIt)
{
    for (const char* size : { "1920x1080", "1280x720", "960x600" })
    {
        SCOPED_TRACE (size);
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (startOnTheSessionPage (app, size, lines)) << lines.joinIntoString ("\n");
        const auto content = mainContentOnScreen (sessionWindowLineOf (lines), size);
        ControlsOnScreen controls (app, &lines);
        juce::Thread::sleep (300);
        keepScreen (juce::String ("stage-session-page-") + size);

        // Every control shows whole inside the window, apart from the others.
        const auto shown = controls.now();
        std::vector<ScreenControl> page;

        for (const auto* text : pageControls)
        {
            // The page's own controls (the console behind it has a "-" and a "+" of its own).
            const auto found = std::find_if (shown.begin(), shown.end(), [text] (const ScreenControl& c)
            {
                return c.text == u8 (text) && c.id.startsWith ("performance");
            });
            ASSERT_NE (found, shown.end()) << text << " is not on screen";
            EXPECT_TRUE (content.contains (found->bounds)) << text << " " << found->bounds.toString() << " leaves " << content.toString();
            EXPECT_GE (found->bounds.getHeight(), 18) << text;
            page.push_back (*found);
        }

        for (size_t i = 0; i < page.size(); ++i)
            for (size_t j = i + 1; j < page.size(); ++j)
                EXPECT_FALSE (page[i].bounds.intersects (page[j].bounds)) << page[i].text << " lies on " << page[j].text;

        // "FECHAR" brings the mixer back.
        ASSERT_TRUE (controls.click ("FECHAR"));
        EXPECT_TRUE (controls.waitUntilGone ("PIANO SEGURO"));
        juce::Thread::sleep (300);
        keepScreen (juce::String ("stage-session-closed-") + size);

        // So does "Mesa" (the Live entry outside the rail).
        ASSERT_TRUE (controls.click ({}, "navPerformance"));
        ASSERT_TRUE (controls.waitFor ("PIANO SEGURO", {}, 5000).has_value());
        ASSERT_TRUE (controls.click ({}, "navLive"));
        EXPECT_TRUE (controls.waitUntilGone ("PIANO SEGURO")) << lines.joinIntoString ("\n");

        quit (app);
    }
}

TEST_F (StageToolsEndToEnd, TheEmergencyPianoPutsAPianoOnChannelOneAndSaysWhich)
{
    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (startOnTheSessionPage (app, "1280x720", lines)) << lines.joinIntoString ("\n");
    ControlsOnScreen controls (app, &lines);

    ASSERT_TRUE (controls.click ("PIANO SEGURO"));
    EXPECT_TRUE (controls.waitForLine ("PIANO SEGURO: acionado", 5000)) << lines.joinIntoString ("\n");
    EXPECT_TRUE (controls.waitForLine ("PIANO SEGURO: canal 1 = ", 5000)) << lines.joinIntoString ("\n");
    const auto notice = noticeStartingWith (controls, "PIANO SEGURO: ");
    EXPECT_TRUE (notice.endsWith (" no canal 1")) << notice;
    keepScreen ("stage-emergency-piano");

    quit (app);
}

TEST_F (StageToolsEndToEnd, TheStageTestShowsItsReportUntilThePlayerClosesIt)
{
    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (startOnTheSessionPage (app, "1280x720", lines)) << lines.joinIntoString ("\n");
    ControlsOnScreen controls (app, &lines);

    ASSERT_TRUE (controls.click ("TESTAR PALCO"));
    EXPECT_TRUE (controls.waitForLine ("TESTE DE PALCO: iniciado", 5000)) << lines.joinIntoString ("\n");
    EXPECT_TRUE (controls.waitForLine ("TESTE DE PALCO: ", 5000));
    ASSERT_TRUE (controls.waitFor ("OK", {}, 5000).has_value()) << "the report's box";
    keepScreen ("stage-test-report");
    ASSERT_TRUE (controls.click ("OK"));
    EXPECT_TRUE (controls.waitUntilGone ("OK"));

    quit (app);
}

TEST_F (StageToolsEndToEnd, TheAutoPatchBuildsFromItsDialogAndSaysWhatItBuilt)
{
    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (startOnTheSessionPage (app, "1280x720", lines)) << lines.joinIntoString ("\n");
    ControlsOnScreen controls (app, &lines);

    // A first start has the built-in organ at least: the dialog offers it ticked.
    ASSERT_TRUE (controls.click ("AUTO PATCH"));
    ASSERT_TRUE (controls.waitFor ("MONTAR", {}, 5000).has_value()) << lines.joinIntoString ("\n");
    keepScreen ("stage-auto-patch-dialog");
    ASSERT_TRUE (controls.click ("MONTAR"));
    EXPECT_TRUE (controls.waitForLine ("AUTO PATCH: canal 1 = ", 20000)) << lines.joinIntoString ("\n");
    const auto notice = noticeStartingWith (controls, "AUTO PATCH: ", 20000);
    EXPECT_TRUE (notice.isNotEmpty());
    EXPECT_FALSE (notice.startsWith (u8 ("AUTO PATCH: nada"))) << notice;
    EXPECT_FALSE (notice.startsWith ("AUTO PATCH: carregando")) << notice;

    quit (app);
}

TEST_F (StageToolsEndToEnd, PlaybackPlaysAShortWavAndRefusesADamagedOneWithItsReason)
{
    const auto folder = freshFolder ("stage-stems");
    const auto good = writeShortWav (folder.getChildFile ("guia.wav"));
    const auto damaged = folder.getChildFile ("quebrado.wav");
    damaged.replaceWithText ("isto nao e audio");

    {
        setEnv ("BELVARION_QA_STEM_FILES", good.getFullPathName());
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (startOnTheSessionPage (app, "1280x720", lines)) << lines.joinIntoString ("\n");
        ControlsOnScreen controls (app, &lines);

        ASSERT_TRUE (controls.click ("PLAYBACK"));
        EXPECT_TRUE (controls.waitForLine ("PLAYBACK: stem 1 = " + good.getFullPathName(), 5000)) << lines.joinIntoString ("\n");
        EXPECT_TRUE (controls.waitForLine ("PLAYBACK: iniciado", 5000));
        const auto notice = noticeStartingWith (controls, "PLAYBACK: 1 stem tocando");
        EXPECT_TRUE (notice.isNotEmpty()) << lines.joinIntoString ("\n");
        quit (app);
    }

    {
        setEnv ("BELVARION_QA_STEM_FILES", damaged.getFullPathName());
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (startOnTheSessionPage (app, "1280x720", lines)) << lines.joinIntoString ("\n");
        ControlsOnScreen controls (app, &lines);

        ASSERT_TRUE (controls.click ("PLAYBACK"));
        EXPECT_TRUE (controls.waitForLine ("PLAYBACK: nao foi possivel ler " + damaged.getFullPathName(), 5000))
            << lines.joinIntoString ("\n");
        const auto notice = noticeStartingWith (controls, u8 ("PLAYBACK: não consegui ler"));
        EXPECT_EQ (notice, u8 ("PLAYBACK: não consegui ler quebrado.wav (danificado ou não é áudio) — nada mudou"));
        keepScreen ("stage-playback-damaged");
        quit (app);
    }
}

TEST_F (StageToolsEndToEnd, AnExportedSessionComesBackByImport)
{
    // One setlist entry, exported.
    ChildRunner app;
    juce::StringArray lines;
    const auto file = startAndExportOneSetlistEntry (app, lines, "stage-session");
    ControlsOnScreen controls (app, &lines);
    EXPECT_EQ (noticeStartingWith (controls, u8 ("Sessão exportada")), u8 ("Sessão exportada: Culto.solmeaset.xml"));
    ASSERT_TRUE (file.existsAsFile());
    const auto exported = belvarion::servicesession::lerSessao (file, nullptr);
    ASSERT_TRUE (exported.ok());
    EXPECT_EQ (exported.sessao.setlist.size, 1);

    // A second entry, then the import brings the exported setlist back.
    ASSERT_TRUE (controls.click ("+ SETLIST"));
    ASSERT_TRUE (controls.click ("IMPORTAR DEZAV"));
    EXPECT_TRUE (controls.waitForLine ("SESSAO: importada de " + file.getFullPathName(), 10000)) << lines.joinIntoString ("\n");
    EXPECT_TRUE (noticeStartingWith (controls, u8 ("Sessão importada")).isNotEmpty());
    keepScreen ("stage-session-imported");

    // Exported again, the session holds the one entry it was exported with, not the second one.
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (controls.click ("EXPORTAR DEZAV"));
    ASSERT_TRUE (pumpUntil ([&] { return file.existsAsFile(); }, 5000));
    const auto again = belvarion::servicesession::lerSessao (file, nullptr);
    ASSERT_TRUE (again.ok()) << again.erro;
    EXPECT_EQ (again.sessao.setlist.size, 1);

    quit (app);
}

TEST_F (StageToolsEndToEnd, AnImportKilledMidwayIsPutBackByTheNextStartWhichSaysSo)
{
    // What this machine plays, exported; the session to import is that one with another setlist and master level.
    juce::File file;
    {
        ChildRunner app;
        juce::StringArray lines;
        file = startAndExportOneSetlistEntry (app, lines, "stage-session-killed");
        quit (app);
    }

    auto session = juce::parseXML (file);
    ASSERT_NE (session, nullptr);
    session->getChildByName ("LIVESCENES")->getChildByName ("SETLIST")->setAttribute ("name", "Importada");
    session->getChildByName ("CHAIN")->setAttribute ("masterDb", -12.0);
    ASSERT_TRUE (file.replaceWithText (session->toString()));

    const auto scenesFile = belvarionSettingsFile().getSiblingFile ("live-scenes.xml");
    const auto journal = belvarionSettingsFile().getSiblingFile ("session-import.journal");
    const auto setlistOnDisk = [&scenesFile]
    {
        const auto doc = juce::parseXML (scenesFile);
        return doc != nullptr && doc->getChildByName ("SETLIST") != nullptr ? doc->getChildByName ("SETLIST")->getStringAttribute ("name")
                                                                          : juce::String ("<none>");
    };
    const auto masterDbOnDisk = []
    {
        juce::PropertiesFile store (belvarionSettingsFile(), belvarionSettingsOptions());
        const auto chain = store.getXmlValue ("chain");
        return chain != nullptr ? chain->getDoubleAttribute ("masterDb", 99.0) : 99.0;
    };
    const auto setlistBefore = setlistOnDisk();
    const auto masterDbBefore = masterDbOnDisk();
    ASSERT_NE (setlistBefore, "Importada");
    ASSERT_NE (masterDbBefore, -12.0);

    // The import dies the way a kill stops it, right after the imported chain was stored: the chain is the
    // session's, the scenes the previous ones.
    setEnv ("BELVARION_QA_SESSION_IMPORT_STOP", "cadeia");
    {
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (startOnTheSessionPage (app, "1280x720", lines)) << lines.joinIntoString ("\n");
        ControlsOnScreen controls (app, &lines);
        ASSERT_TRUE (controls.click ("IMPORTAR DEZAV"));
        EXPECT_TRUE (controls.waitForLine ("QA: importacao de sessao interrompida em cadeia", 10000)) << lines.joinIntoString ("\n");
        ASSERT_TRUE (app.waitForExit (10000));
        EXPECT_EQ (app.terminatingSignal(), SIGKILL);
    }
    setEnv ("BELVARION_QA_SESSION_IMPORT_STOP", {});
    EXPECT_EQ (masterDbOnDisk(), -12.0);
    EXPECT_EQ (setlistOnDisk(), setlistBefore);
    ASSERT_TRUE (journal.existsAsFile());

    // The next start puts the copy back before it reads the scenes or the chain, and says so over its window.
    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (start (app, "1280x720", lines)) << lines.joinIntoString ("\n");
    ControlsOnScreen controls (app, &lines);
    ASSERT_TRUE (controls.waitFor ("Entendi", {}, 10000).has_value()) << lines.joinIntoString ("\n");
    keepScreen ("stage-session-import-undone");

    const auto told = [&lines] (const juce::String& start)
    {
        for (const auto& l : lines)
            if (l.startsWith (start))
                return l;

        return juce::String();
    };
    const auto copies = belvarionSettingsFile().getSiblingFile ("session-backups");
    EXPECT_TRUE (told ("SESSAO: importacao interrompida de Culto.solmeaset.xml desfeita; copia restaurada de "
                       + copies.getFullPathName() + "/antes-da-importacao-").isNotEmpty()) << lines.joinIntoString ("\n");
    EXPECT_TRUE (told (u8 ("AVISO: Importação de sessão desfeita")).isNotEmpty());
    EXPECT_EQ (masterDbOnDisk(), masterDbBefore);
    EXPECT_EQ (setlistOnDisk(), setlistBefore);
    EXPECT_FALSE (journal.exists()) << "the notice was shown";

    ASSERT_TRUE (controls.click ("Entendi"));
    EXPECT_TRUE (controls.waitUntilGone ("Entendi"));
    quit (app);
}

TEST_F (StageToolsEndToEnd, ASessionNestedPastTheStackIsRefusedWithItsBoxAndThePlayingGoesOn)
{
    // Before the import was bounded, this file ran the program out of stack in the middle of a service.
    const auto file = freshFolder ("stage-deep-session").getChildFile ("Fundo.solmeaset.xml");
    const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOLMEASET version=\"1\">"
                      + nestedElements (stackBreakingDepth) + "</SOLMEASET>\n";
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
    setEnv ("BELVARION_QA_SESSION_FILE", file.getFullPathName());

    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (startOnTheSessionPage (app, "1280x720", lines)) << lines.joinIntoString ("\n");
    ControlsOnScreen controls (app, &lines);

    ASSERT_TRUE (controls.click ("IMPORTAR DEZAV"));
    EXPECT_TRUE (controls.waitForLine (u8 ("SESSAO: Sessão não importada - O arquivo não é uma sessão do Belvarion, ou está "
                                           "danificado. Nada foi substituído."), 10000)) << lines.joinIntoString ("\n");
    EXPECT_TRUE (controls.waitFor ("Entendi", {}, 5000).has_value()) << "the box says so on screen";
    keepScreen ("stage-deep-session-refused");

    // Still running: its box closes and the page answers as before.
    ASSERT_TRUE (controls.click ("Entendi"));
    EXPECT_TRUE (controls.waitUntilGone ("Entendi"));
    EXPECT_TRUE (controls.waitFor ("PIANO SEGURO", {}, 5000).has_value());
    quit (app);
}

TEST_F (StageToolsEndToEnd, UndoAndRedoStepTheSceneHistoryAndSaySo)
{
    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (startOnTheSessionPage (app, "1280x720", lines)) << lines.joinIntoString ("\n");
    ControlsOnScreen controls (app, &lines);

    ASSERT_TRUE (controls.click ("+ SETLIST"));
    ASSERT_TRUE (controls.click ("DESFAZER"));
    EXPECT_TRUE (controls.waitForLine ("LIVE: historico de cenas desfeito (1/2)", 5000)) << lines.joinIntoString ("\n");
    EXPECT_EQ (noticeStartingWith (controls, "DESFEITO: "), "DESFEITO: cenas e setlist no passo 1 de 2");
    ASSERT_TRUE (controls.click ("REFAZER"));
    EXPECT_TRUE (controls.waitForLine ("LIVE: historico de cenas refeito (2/2)", 5000)) << lines.joinIntoString ("\n");
    EXPECT_EQ (noticeStartingWith (controls, "REFEITO: "), "REFEITO: cenas e setlist no passo 2 de 2");

    quit (app);
}

TEST_F (StageToolsEndToEnd, AnImportedSessionNamingAFifoAndSystemFilesLoadsNoneStaysResponsiveAndSaysWhat)
{
    const auto fifo = makeFifo (qaDataDir().getChildFile ("SoundFonts/Fila.sf2"));
    ASSERT_NE (fifo, juce::File());
    const FifoTripwire tripwire ({ fifo });
    const auto userFolders = qaDataDir().getChildFile ("Nord/nord_user_folders.txt");
    const auto file = writeHostileSession (freshFolder ("stage-hostile").getChildFile ("De fora.solmeaset.xml"));
    setEnv ("BELVARION_QA_SESSION_FILE", file.getFullPathName());

    {
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (startOnTheSessionPage (app, "1280x720", lines)) << lines.joinIntoString ("\n");
        ControlsOnScreen controls (app, &lines);
        ASSERT_TRUE (controls.click ("IMPORTAR DEZAV"));
        ASSERT_TRUE (controls.waitForLine ("SESSAO: importada de " + file.getFullPathName(), 10000)) << lines.joinIntoString ("\n");

        // Each channel and the pad are named with their reason, on screen, after the import's own notice.
        const auto told = loadFailureLine (controls, lines);
        ASSERT_TRUE (told.isNotEmpty()) << lines.joinIntoString ("\n");
        EXPECT_TRUE (told.contains (u8 ("Canal 1: é um FIFO"))) << told;
        EXPECT_TRUE (told.contains (u8 ("Canal 2: o caminho sai da pasta"))) << told;
        EXPECT_TRUE (told.contains (u8 ("Canal 3: o caminho fica fora das pastas"))) << told;
        EXPECT_TRUE (told.contains (u8 ("Pad contínuo: falha ao carregar passwd"))) << told;
        EXPECT_EQ (noticeStartingWith (controls, u8 ("Falha ao carregar")), told.fromFirstOccurrenceOf ("AVISO: ", false, false));
        keepScreen ("stage-session-hostile");

        // Still answering: the page is pressed and reacts.
        ASSERT_TRUE (controls.click ("FECHAR"));
        EXPECT_TRUE (controls.waitUntilGone ("PIANO SEGURO"));
        quit (app);
    }

    // The next start reaches its window, says the same again, and still opens none of it.
    ChildRunner again;
    juce::StringArray lines;
    ASSERT_TRUE (start (again, "1280x720", lines)) << lines.joinIntoString ("\n");
    ControlsOnScreen controls (again, &lines);
    EXPECT_TRUE (loadFailureLine (controls, lines).contains (u8 ("Canal 1: é um FIFO"))) << lines.joinIntoString ("\n");
    quit (again);

    EXPECT_TRUE (tripwire.opened().isEmpty()) << "the workstation opened the FIFO";
    EXPECT_FALSE (userFolders.exists()) << "a session added a Nord folder: " << userFolders.loadFileAsString();
}
