// The stage tools of the started workstation under a private X server, reached the way a player reaches them: the
// "Sessão" entry pressed with a real pointer (tests/app/RealPointer.h) opens the performance and session page at the
// 1920 × 1080, 1280 × 720 and 960 × 600 windows, with every control whole on screen, and "FECHAR" and "Mesa" bring
// the mixer back; then the emergency piano, the stage test, the auto patch, the stems (a short WAV plays, a damaged
// one is refused with its reason), the session's export and import and the scene history's undo and redo are each
// pressed and read back from the log and from the notice on screen. The file choosers are answered by the QA
// settings "BELVARION_QA_STEM_FILES" and "BELVARION_QA_SESSION_FILE".

#include "app/MainWindow.h"
#include "app/BootRecovery.h"
#include "app/ServiceSessionFile.h"
#include "tests/app/EndToEndSupport.h"
#include "tests/app/PointerEndToEnd.h"
#include "tests/app/RealPointer.h"
#include "tests/app/ScreenGrab.h"
#include "tests/support/ChildRunner.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"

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

            for (const auto* name : { "BELVARION_QA_STEM_FILES", "BELVARION_QA_SESSION_FILE" })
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
    const auto file = freshFolder ("stage-session").getChildFile ("Culto.solmeaset.xml");
    setEnv ("BELVARION_QA_SESSION_FILE", file.getFullPathName());

    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (startOnTheSessionPage (app, "1280x720", lines)) << lines.joinIntoString ("\n");
    ControlsOnScreen controls (app, &lines);

    // One setlist entry, exported.
    ASSERT_TRUE (controls.click ("+ SETLIST"));
    ASSERT_TRUE (controls.click ("EXPORTAR DEZAV"));
    EXPECT_TRUE (controls.waitForLine ("SESSAO: exportada em " + file.getFullPathName(), 5000)) << lines.joinIntoString ("\n");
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

TEST_F (StageToolsEndToEnd, UndoAndRedoStepTheSceneHistoryAndSaySo)
{
    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (startOnTheSessionPage (app, "1280x720", lines)) << lines.joinIntoString ("\n");
    ControlsOnScreen controls (app, &lines);

    ASSERT_TRUE (controls.click ("+ SETLIST"));
    ASSERT_TRUE (controls.click ("DESFAZER"));
    EXPECT_TRUE (controls.waitForLine ("LIVE: historico de cenas desfeito (1/2)", 5000)) << lines.joinIntoString ("\n");
    EXPECT_EQ (noticeStartingWith (controls, "DESFEITO: "), juce::String::fromUTF8 ("DESFEITO: setlist (1 → 0 itens)"));
    ASSERT_TRUE (controls.click ("REFAZER"));
    EXPECT_TRUE (controls.waitForLine ("LIVE: historico de cenas refeito (2/2)", 5000)) << lines.joinIntoString ("\n");
    EXPECT_EQ (noticeStartingWith (controls, "REFEITO: "), juce::String::fromUTF8 ("REFEITO: setlist (0 → 1 item)"));

    quit (app);
}
