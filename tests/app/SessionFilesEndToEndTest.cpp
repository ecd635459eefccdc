// The service session's files handed to the started workstation under a private X server, the way a player meets
// them on the session page ("Sessão" pressed with a real pointer, tests/app/RealPointer.h): an import killed at its
// steps (the QA setting "BELVARION_QA_SESSION_IMPORT_STOP" names the step) leaves one whole session after the next
// start, which says so where it put the copy back or finished the import and says nothing where nothing needed it; a session nested past the stack, or bringing a chain state or a scene page that its reader would refuse, or
// not in UTF-8, is refused with its box while the program plays on, and a start whose stored states cannot be read
// says so for the channels and the pad, keeps the pad's and the channels' texts through the scene its start recalls
// (the channels' until the player changes them, which the close then saves), and exports a
// session without those states that imports saying what it left out; a session whose pages name a FIFO and system
// files loads none of them, stays responsive and says what did not load. The file chooser is answered by the QA
// setting "BELVARION_QA_SESSION_FILE".

#include "app/MainWindow.h"
#include "app/BootRecovery.h"
#include "app/ServiceSessionFile.h"
#include "audio/host/ChainStateXml.h"
#include "engine/state/VedizurProcessor.h"
#include "scenes/LiveScenesFile.h"
#include "tests/app/EndToEndSupport.h"
#include "tests/app/PointerEndToEnd.h"
#include "tests/app/SessionImportFixture.h"
#include "tests/app/RealPointer.h"
#include "tests/app/ScreenGrab.h"
#include "tests/support/ChildRunner.h"
#include "tests/support/DeepDocuments.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

using namespace belvarion::test;

namespace sessionFilesEndToEnd
{

namespace
{
    juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

    class SessionFilesEndToEnd : public PointerEndToEnd
    {
    protected:
        void TearDown() override
        {
            PointerEndToEnd::TearDown();

            for (const auto* name : { "BELVARION_QA_SESSION_FILE", "BELVARION_QA_SESSION_IMPORT_STOP", "BELVARION_QA_IMPORT_NOTICE_HOLD_MS" })
                setEnv (name, {});
        }

        /** Starts the workstation at a QA size, waits for its window and opens the session page from its entry. */
        static bool startOnTheSessionPage (ChildRunner& app, const juce::String& size, juce::StringArray& lines)
        {
            if (! start (app, size, lines))
                return false;

            ControlsOnScreen controls (app, &lines);
            return controls.click ({}, "navPerformance", startTimeoutMs)
                   && controls.waitFor ("PIANO SEGURO").has_value();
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
            EXPECT_TRUE (controls.waitForLine ("SESSAO: exportada em " + file.getFullPathName())) << lines.joinIntoString ("\n");
            return file;
        }
    };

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

    /** A layer engine state with nothing in it but its own number: each number its own bytes. */
    juce::MemoryBlock engineStateOf (int n)
    {
        juce::XmlElement engine ("VEDIZUR2");
        engine.setAttribute ("transposeSchema", 1);
        engine.setAttribute ("fixture", n);
        return binaryOf (engine);
    }

    /** A session whose chain holds the engine state `slotState` in slot 0 and whose scene 1, on air, names `page`. */
    bool writePlainSession (const juce::File& file, const juce::MemoryBlock& slotState, const juce::MemoryBlock& page)
    {
        belvarion::servicesession::Pagina p { {}, page };
        p.id = belvarion::scenes::PaginasDeCena::digest (p.bytes);
        belvarion::audiohost::ChainStateXml chain;
        chain.slots.push_back ({ 0, "internal:timbres", belvarion::audiohost::encodeStateText (slotState) });

        BelvarionLive::Banco bank {};
        bank[0].filled = true;
        bank[0].name = "De fora";
        bank[0].idDeEstadoDoMotor = p.id;
        return belvarion::servicesession::gravarSessao (file, *belvarion::servicesession::documentoDaSessao (bank, {}, 0, {}, *chain.toXml(), { p }));
    }

    /** A state text its reader refuses: `root` nested past the stack. */
    juce::String unreadableStateText (const char* root)
    {
        return belvarion::audiohost::encodeStateText (binaryStateOf ("<" + std::string (root) + ">" + nestedElements (stackBreakingDepth)
                                                                     + "</" + root + ">"));
    }

    /** The chain stored in the settings file, as the next start reads it. */
    std::optional<belvarion::audiohost::ChainStateXml> storedChain()
    {
        juce::PropertiesFile store (belvarionSettingsFile(), belvarionSettingsOptions());
        return belvarion::audiohost::ChainStateXml::fromXml (store.getXmlValue ("chain").get());
    }

    void storeChain (const belvarion::audiohost::ChainStateXml& chain)
    {
        juce::PropertiesFile store (belvarionSettingsFile(), belvarionSettingsOptions());
        store.setValue ("chain", chain.toXml().get());
        ASSERT_TRUE (store.save());
    }

    /** Scene 1 ("Abertura") on air in the scenes file, recalled at once, with its engine page stored beside it and
        the values `own` gives it. */
    void storeScene1OnAir (const std::function<void (BelvarionLive::Cena&)>& own)
    {
        juce::String pageId;
        ASSERT_TRUE (belvarion::scenes::PaginasDeCena (belvarion::scenes::pastaDePaginasAoLadoDe (belvarionSettingsFile()))
                         .gravar (engineStateOf (1), pageId));
        BelvarionLive::Banco bank {};
        bank[0].filled = true;
        bank[0].name = "Abertura";
        bank[0].idDeEstadoDoMotor = pageId;
        bank[0].transition = 0.0;
        own (bank[0]);
        ASSERT_TRUE (belvarion::scenes::gravarDocumentoDeCenas (belvarion::scenes::arquivoDeCenasAoLadoDe (belvarionSettingsFile()),
                                                                *belvarion::scenes::documentoDeCenas (bank, {}, 0)));
    }

    /** The notice of the set-up's failed loads that the workstation logged, waited for; empty on time-out. */
    juce::String loadFailureLine (ControlsOnScreen& controls, const juce::StringArray& lines, int timeoutMs = waitBoundMs)
    {
        const auto prefix = juce::String::fromUTF8 ("AVISO: Canal 1: falha ao carregar ");

        if (! controls.waitForLine (prefix, timeoutMs))
            return {};

        for (const auto& l : lines)
            if (l.startsWith (prefix))
                return l;

        return {};
    }
}

TEST_F (SessionFilesEndToEnd, AnImportKilledAtItsStepsLeavesOneWholeSessionAndABoxOnlyWhereTheNextStartSetItRight)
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

    const auto folder = belvarionSettingsFile().getParentDirectory();
    const auto scenesFile = belvarionSettingsFile().getSiblingFile ("live-scenes.xml");
    const auto journal = belvarionSettingsFile().getSiblingFile ("session-import.journal");
    const auto copies = belvarionSettingsFile().getSiblingFile ("session-backups");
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
    const auto before = sessionimport::treeOf (folder);

    // The import dies the way a kill stops it at a step: before its journal exists nothing was replaced, while it
    // stands the next start puts the copy back or finishes, after it went the imported session is whole. A box
    // says so only where the start set something right.
    const struct
    {
        const char* step;
        bool importedStands;
        const char* box;
    } cases[] = {
        { "copia", false, nullptr },
        { "diario-pendente", false, "Importação de sessão desfeita" },
        { "cadeia", false, "Importação de sessão desfeita" },   // the imported chain beside the previous scenes
        { "diario-gravado", true, "Importação de sessão concluída" },
        { "concluida", true, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.step);
        sessionimport::putTree (folder, before);
        setEnv ("BELVARION_QA_SESSION_IMPORT_STOP", c.step);
        {
            ChildRunner app;
            juce::StringArray lines;
            ASSERT_TRUE (startOnTheSessionPage (app, "1280x720", lines)) << lines.joinIntoString ("\n");
            ControlsOnScreen controls (app, &lines);
            ASSERT_TRUE (controls.click ("IMPORTAR DEZAV"));
            EXPECT_TRUE (controls.waitForLine ("QA: importacao de sessao interrompida em " + juce::String (c.step)))
                << lines.joinIntoString ("\n");
            ASSERT_TRUE (app.waitForExit (waitBoundMs));
            EXPECT_EQ (app.terminatingSignal(), SIGKILL);
        }
        setEnv ("BELVARION_QA_SESSION_IMPORT_STOP", {});
        EXPECT_EQ (journal.existsAsFile(), c.box != nullptr) << "the journal exists exactly while a start has work to do";

        // The next start settles it before it reads the scenes or the chain.
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (start (app, "1280x720", lines)) << lines.joinIntoString ("\n");
        ControlsOnScreen controls (app, &lines);
        EXPECT_EQ (masterDbOnDisk(), c.importedStands ? -12.0 : masterDbBefore);
        EXPECT_EQ (setlistOnDisk(), c.importedStands ? juce::String ("Importada") : setlistBefore);
        EXPECT_FALSE (journal.exists());

        if (c.box != nullptr)
        {
            ASSERT_TRUE (controls.waitFor ("Entendi").has_value()) << lines.joinIntoString ("\n");
            EXPECT_TRUE (lines.contains ("AVISO: " + u8 (c.box))) << lines.joinIntoString ("\n");
            EXPECT_TRUE (std::any_of (lines.begin(), lines.end(), [&] (const juce::String& l)
            {
                return l.startsWith ("SESSAO: importacao interrompida de Culto.solmeaset.xml ")
                       && l.contains (copies.getFullPathName() + "/antes-da-importacao-");
            })) << lines.joinIntoString ("\n");
            keepScreen (juce::String ("stage-session-import-killed-") + c.step);
            ASSERT_TRUE (controls.click ("Entendi"));
            EXPECT_TRUE (controls.waitUntilGone ("Entendi"));
        }
        else
        {
            // Every box of a start is asked for, and logged, before its window shows: none was.
            EXPECT_FALSE (std::any_of (lines.begin(), lines.end(), [] (const juce::String& l) { return l.startsWith ("AVISO: "); }))
                << lines.joinIntoString ("\n");
            const auto shown = controls.now();
            EXPECT_TRUE (std::none_of (shown.begin(), shown.end(), [] (const ScreenControl& sc) { return sc.text == "Entendi"; }));

            // And the window answers the player at once.
            ASSERT_TRUE (controls.click ({}, "navPerformance"));
            EXPECT_TRUE (controls.waitFor ("PIANO SEGURO").has_value());
            keepScreen (juce::String ("stage-session-import-killed-") + c.step);
        }

        quit (app);
    }
}

TEST_F (SessionFilesEndToEnd, SessionsTheNextStartCouldNotReadAreRefusedWithTheirBoxAndThePlayingGoesOn)
{
    // Before the import was bounded, the first file ran the program out of stack in the middle of a service; before
    // it read the states it brings with their own readers, the next two were imported and emptied the mixer (the
    // chain's engine state) or made a scene that applied nothing (its page), each with a correct SHA-256.
    const auto deepEngineState = binaryStateOf ("<VEDIZUR2>" + nestedElements (stackBreakingDepth) + "</VEDIZUR2>");
    const auto file = freshFolder ("stage-deep-session").getChildFile ("Fundo.solmeaset.xml");
    setEnv ("BELVARION_QA_SESSION_FILE", file.getFullPathName());

    const struct
    {
        const char* name;
        std::function<bool()> write;
        const char* reason;
    } cases[] = {
        { "stage-deep-session-refused", [&file]
          {
              const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOLMEASET version=\"1\">"
                                + nestedElements (stackBreakingDepth) + "</SOLMEASET>\n";
              return file.replaceWithData (text.data(), text.size());
          },
          "O arquivo não é uma sessão do Belvarion, ou está danificado." },
        { "stage-deep-slot-state-refused", [&] { return writePlainSession (file, deepEngineState, engineStateOf (1)); },
          "O estado do slot 1 (Solmea Live) no setup da sessão não pode ser lido: é grande demais, aninhado demais ou "
          "está danificado." },
        { "stage-deep-scene-page-refused", [&] { return writePlainSession (file, engineStateOf (1), deepEngineState); },
          "A página de som da cena 1 não pode ser lida: é grande demais, aninhada demais ou está danificada; o arquivo "
          "não foi importado." },
        { "stage-latin1-session-refused", [&]
          {
              if (! writePlainSession (file, engineStateOf (1), engineStateOf (2)))
                  return false;

              // The scene's name saved back by an editor in Latin-1.
              juce::MemoryBlock bytes;
              file.loadFileAsData (bytes);
              const auto text = bytes.toString();
              const auto at = text.indexOf ("De fora");
              juce::MemoryOutputStream out;
              out << text.substring (0, at) << "Can";
              out.writeByte ((char) 0xe7);
              out.writeByte ((char) 0xe3);
              out << "o" << text.substring (at + 7);
              return file.replaceWithData (out.getData(), out.getDataSize());
          },
          "O arquivo não está em UTF-8: tem texto de outra codificação (como Latin-1) ou bytes danificados, e o "
          "Belvarion lê sessões em UTF-8. Exporte a sessão de novo ou salve o arquivo em UTF-8." },
    };

    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (startOnTheSessionPage (app, "1280x720", lines)) << lines.joinIntoString ("\n");
    ControlsOnScreen controls (app, &lines);
    const auto chainBefore = juce::PropertiesFile (belvarionSettingsFile(), belvarionSettingsOptions()).getValue ("chain");
    const auto copies = belvarionSettingsFile().getSiblingFile ("session-backups");
    const auto copiesBefore = copies.findChildFiles (juce::File::findDirectories, false).size();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (c.write());
        ASSERT_TRUE (controls.click ("IMPORTAR DEZAV"));
        EXPECT_TRUE (controls.waitForLine (u8 ("SESSAO: Sessão não importada - ") + u8 (c.reason) + u8 (" Nada foi substituído.")))
            << lines.joinIntoString ("\n");
        EXPECT_TRUE (controls.waitFor ("Entendi").has_value()) << "the box says so on screen";
        keepScreen (c.name);

        // Still running: its box closes and the page answers as before.
        ASSERT_TRUE (controls.click ("Entendi"));
        EXPECT_TRUE (controls.waitUntilGone ("Entendi"));
        EXPECT_TRUE (controls.waitFor ("PIANO SEGURO").has_value());
    }

    // Nothing was replaced: no copy was made, no journal written, the stored chain is the one the program had.
    EXPECT_EQ (copies.findChildFiles (juce::File::findDirectories, false).size(), copiesBefore);
    EXPECT_FALSE (belvarionSettingsFile().getSiblingFile ("session-import.journal").exists());
    EXPECT_EQ (juce::PropertiesFile (belvarionSettingsFile(), belvarionSettingsOptions()).getValue ("chain"), chainBefore);
    EXPECT_TRUE (lines.indexOf ("SESSAO: importada de " + file.getFullPathName()) < 0);
    quit (app);
}

TEST_F (SessionFilesEndToEnd, AStartWhoseStoredStatesCannotBeReadSaysSoForTheChannelsAndThePad)
{
    // The same states kept in the settings (a hand copy, a disk that went bad): the engine and the pad start as
    // they are, and the screen says which could not be given back.
    {
        belvarion::audiohost::ChainStateXml chain;
        chain.slots.push_back ({ 0, "internal:timbres", belvarion::audiohost::encodeStateText (
                                     binaryStateOf ("<VEDIZUR2>" + nestedElements (stackBreakingDepth) + "</VEDIZUR2>")) });
        chain.padState = belvarion::audiohost::encodeStateText (binaryStateOf ("<PAD>" + nestedElements (stackBreakingDepth) + "</PAD>"));
        juce::PropertiesFile store (belvarionSettingsFile(), belvarionSettingsOptions());
        store.setValue ("chain", chain.toXml().get());
        ASSERT_TRUE (store.save());
    }

    const auto channels = u8 ("Canais 1 a 14: falha ao carregar o setup salvo — estado ilegível ou danificado");
    const auto pad = u8 ("Pad contínuo: falha ao carregar o setup salvo — estado ilegível ou danificado");
    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (start (app, "1280x720", lines)) << lines.joinIntoString ("\n");
    ControlsOnScreen controls (app, &lines);
    EXPECT_TRUE (controls.waitForLine ("AVISO: " + channels + "; " + pad)) << lines.joinIntoString ("\n");

    // A box that stays until the player answers it.
    const auto box = controls.waitFor ({}, "alertBox");
    ASSERT_TRUE (box.has_value()) << lines.joinIntoString ("\n");
    EXPECT_EQ (box->text, u8 ("Setup salvo não pôde ser lido"));
    pumpUntil ([&] { return lightPixels (grabScreen(), box->bounds.reduced (4)) > 40; }, waitBoundMs);
    keepScreen ("stage-unreadable-stored-states");
    ASSERT_TRUE (controls.click ("Entendi"));
    EXPECT_TRUE (controls.waitUntilGone ("Entendi"));
    quit (app);
}

TEST_F (SessionFilesEndToEnd, AnExportOfStatesKeptUnreadSaysWhatItLeftOutAndItsFileImportsSayingItToo)
{
    // The engine's and the pad's stored states cannot be read: the program keeps them as they were. Before, the
    // export wrote them into the file and its own import refused the whole session.
    {
        belvarion::audiohost::ChainStateXml chain;
        chain.slots.push_back ({ 0, "internal:timbres", unreadableStateText ("VEDIZUR2") });
        chain.padState = unreadableStateText ("PAD");
        storeChain (chain);
    }

    const auto file = freshFolder ("stage-session-kept-unread").getChildFile ("Culto.solmeaset.xml");
    setEnv ("BELVARION_QA_SESSION_FILE", file.getFullPathName());
    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (start (app, "1280x720", lines)) << lines.joinIntoString ("\n");
    ControlsOnScreen controls (app, &lines);
    const auto answerBox = [&] (const juce::String& line, const char* snapshot)
    {
        EXPECT_TRUE (controls.waitForLine (line)) << lines.joinIntoString ("\n");
        ASSERT_TRUE (controls.waitFor ("Entendi").has_value()) << "the box says so on screen";
        keepScreen (snapshot);
        ASSERT_TRUE (controls.click ("Entendi"));
        EXPECT_TRUE (controls.waitUntilGone ("Entendi"));
    };

    // The start says what it could not read, in its box.
    answerBox ("AVISO: " + u8 ("Canais 1 a 14: falha ao carregar o setup salvo"), "stage-kept-unread-start");
    ASSERT_TRUE (controls.click ({}, "navPerformance"));
    ASSERT_TRUE (controls.waitFor ("PIANO SEGURO").has_value());

    ASSERT_TRUE (controls.click ("EXPORTAR DEZAV"));
    ASSERT_TRUE (controls.waitForLine ("SESSAO: exportada em " + file.getFullPathName())) << lines.joinIntoString ("\n");
    answerBox (u8 ("SESSAO: Sessão exportada sem parte do setup - O estado do slot 1 (Solmea Live) e o estado do pad contínuo "
                   "ficaram de fora da sessão: este computador não conseguiu lê-los e os guarda como estavam, até você mudar "
                   "esses sons. O resto foi exportado: as cenas, as páginas de som, o setlist e o restante do setup. Ao importar "
                   "a sessão, o Belvarion diz o que ficou de fora. A sessão foi gravada em ") + file.getFullPathName() + ".",
               "stage-session-export-without-unread-states");

    // This machine still keeps both texts as they were.
    const auto kept = storedChain();
    ASSERT_TRUE (kept.has_value());
    EXPECT_EQ (kept->padState, unreadableStateText ("PAD"));
    EXPECT_EQ (kept->stateFor (0, "internal:timbres"), unreadableStateText ("VEDIZUR2"));

    // Its own import takes the file and says what did not come with it.
    ASSERT_TRUE (controls.click ("IMPORTAR DEZAV"));
    ASSERT_TRUE (controls.waitForLine ("SESSAO: importada de " + file.getFullPathName())) << lines.joinIntoString ("\n");
    answerBox (u8 ("SESSAO: Sessão importada com partes de fora - O estado do slot 1 (Solmea Live) ficou de fora: o computador "
                   "que exportou a sessão não conseguiu lê-lo, e o Solmea Live do slot 1 começa sem esse setup. O estado do pad "
                   "contínuo ficou de fora: o computador que exportou a sessão não conseguiu lê-lo, e o pad contínuo segue com o "
                   "som que já tinha. Todo o resto da sessão foi importado. A sessão anterior ficou guardada em ")
                   + belvarionSettingsFile().getSiblingFile ("session-backups").getFullPathName(),
               "stage-session-import-without-unread-states");
    EXPECT_TRUE (controls.waitFor ("PIANO SEGURO").has_value()) << "the page answers as before";
    quit (app);
}

TEST_F (SessionFilesEndToEnd, AnUnreadPadStateOutlastsTheSceneItsStartRecallsAndTheNextStartStillKeepsIt)
{
    // Scene 1 on air, with pad levels of its own; the chain's pad state cannot be read and carries no scene mark, so
    // the start recalls the scene, whose levels go onto the pad. Before, the close then wrote the pad's own state
    // over the text the start's box had promised to keep.
    ASSERT_NO_FATAL_FAILURE (storeScene1OnAir ([] (BelvarionLive::Cena& scene)
    {
        scene.padGain = 0.4f;
        scene.padCutoff = 0.6f;
    }));
    {
        belvarion::audiohost::ChainStateXml chain;
        chain.slots.push_back ({ 0, "internal:timbres", belvarion::audiohost::encodeStateText (engineStateOf (2)) });
        chain.padState = unreadableStateText ("PAD");
        storeChain (chain);
    }

    for (const char* run : { "first start", "next start" })
    {
        SCOPED_TRACE (run);
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (start (app, "1280x720", lines)) << lines.joinIntoString ("\n");
        ControlsOnScreen controls (app, &lines);
        EXPECT_TRUE (controls.waitForLine ("AVISO: " + u8 ("Pad contínuo: falha ao carregar o setup salvo"))) << lines.joinIntoString ("\n");
        ASSERT_TRUE (controls.waitFor ("Entendi").has_value());
        EXPECT_TRUE (controls.waitForLine ("LIVE: cena 1 aplicada")) << lines.joinIntoString ("\n");
        ASSERT_TRUE (controls.click ("Entendi"));
        EXPECT_TRUE (controls.waitUntilGone ("Entendi"));
        quit (app);

        // The text is back as it was, with the scene's levels beside it.
        const auto saved = storedChain();
        ASSERT_TRUE (saved.has_value());
        EXPECT_EQ (saved->padState, unreadableStateText ("PAD")) << "the player changed nothing of the pad";
        ASSERT_TRUE (saved->padGain.has_value());
        EXPECT_NEAR (*saved->padGain, 0.4, 1.0e-4);
        EXPECT_NEAR (saved->padCutoff.value_or (-1.0), 0.6, 1.0e-4);
    }
}

TEST_F (SessionFilesEndToEnd, AnUnreadEngineStateOutlastsTheSceneItsStartRecallsUntilThePlayerChangesTheChannels)
{
    // Scene 1 on air, with levels of its own; the chain's layer engine state cannot be read, so the start recalls the
    // scene, whose page and levels go into the engine. Before, the close then wrote the engine's own state over the
    // text the start's box had promised to keep until the player changed those sounds.
    ASSERT_NO_FATAL_FAILURE (storeScene1OnAir ([] (BelvarionLive::Cena& scene)
    {
        scene.camadas[0].vol = 0.25f;
        scene.temLive = true;
        scene.liveGain = 0.5f;
    }));
    const auto unread = unreadableStateText ("VEDIZUR2");
    {
        belvarion::audiohost::ChainStateXml chain;
        chain.slots.push_back ({ 0, "internal:timbres", unread });
        storeChain (chain);
    }

    // Each start says the text is unread and recalls scene 1; the last one's player raises the transposition.
    for (const char* run : { "first start", "next start", "a start whose player changes the channels" })
    {
        SCOPED_TRACE (run);
        const bool playerChanges = juce::String (run).startsWith ("a start");
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (start (app, "1280x720", lines)) << lines.joinIntoString ("\n");
        ControlsOnScreen controls (app, &lines);
        EXPECT_TRUE (controls.waitForLine ("AVISO: " + u8 ("Canais 1 a 14: falha ao carregar o setup salvo"))) << lines.joinIntoString ("\n");
        ASSERT_TRUE (controls.waitFor ("Entendi").has_value());
        EXPECT_TRUE (controls.waitForLine ("LIVE: cena 1 aplicada")) << lines.joinIntoString ("\n");
        ASSERT_TRUE (controls.click ("Entendi"));
        EXPECT_TRUE (controls.waitUntilGone ("Entendi"));

        if (playerChanges)
        {
            ASSERT_TRUE (controls.click ({}, "navPerformance"));
            ASSERT_TRUE (controls.waitFor ("PIANO SEGURO").has_value());
            ASSERT_TRUE (controls.click ("+", "performanceTransposeUp"));
            ASSERT_TRUE (controls.waitForLine ("LIVE: cena 1 continua no ar com ajustes por cima (transposicao)")) << lines.joinIntoString ("\n");
        }

        quit (app);

        const auto saved = storedChain();
        ASSERT_TRUE (saved.has_value());
        const auto state = saved->stateFor (0, "internal:timbres");

        if (! playerChanges)
        {
            // (Compared whole: the text runs to hundreds of kilobytes.)
            EXPECT_TRUE (state == unread) << "the player changed nothing of the channels";
            continue;
        }

        // The close saved what the player made of the channels, a state the engine reads.
        ASSERT_TRUE (state.has_value());
        EXPECT_FALSE (state == unread);
        juce::MemoryBlock own;
        ASSERT_TRUE (belvarion::audiohost::decodeStateText (*state, own));
        EXPECT_NE (VedizurProcessor::readSavedState (own.getData(), own.getSize()), nullptr);
    }
}

TEST_F (SessionFilesEndToEnd, AnImportedSessionNamingAFifoAndSystemFilesLoadsNoneStaysResponsiveAndSaysWhat)
{
    const auto fifo = makeFifo (qaDataDir().getChildFile ("SoundFonts/Fila.sf2"));
    ASSERT_NE (fifo, juce::File());
    const FifoTripwire tripwire ({ fifo });
    const auto userFolders = qaDataDir().getChildFile ("Nord/nord_user_folders.txt");
    const auto file = writeHostileSession (freshFolder ("stage-hostile").getChildFile ("De fora.solmeaset.xml"));
    setEnv ("BELVARION_QA_SESSION_FILE", file.getFullPathName());
    // The import's notice (a long path) keeps what follows back for a second rather than the eight it shows.
    setEnv ("BELVARION_QA_IMPORT_NOTICE_HOLD_MS", "1000");

    {
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (startOnTheSessionPage (app, "1280x720", lines)) << lines.joinIntoString ("\n");
        ControlsOnScreen controls (app, &lines);
        ASSERT_TRUE (controls.click ("IMPORTAR DEZAV"));
        ASSERT_TRUE (controls.waitForLine ("SESSAO: importada de " + file.getFullPathName())) << lines.joinIntoString ("\n");

        // Each channel and the pad are named with their reason, on screen, after the import's own notice.
        const auto told = loadFailureLine (controls, lines);
        ASSERT_TRUE (told.isNotEmpty()) << lines.joinIntoString ("\n");
        // Two files of one name are told apart by their folders; the pad's is the same file as channel 3's.
        EXPECT_TRUE (told.contains (u8 ("Canal 1: falha ao carregar Fila.sf2 — é um FIFO"))) << told;
        EXPECT_TRUE (told.contains (u8 ("Canal 2: falha ao carregar ../etc/passwd — o caminho sai da pasta"))) << told;
        EXPECT_TRUE (told.contains (u8 ("Canal 3: falha ao carregar /etc/passwd — o caminho fica fora das pastas"))) << told;
        EXPECT_TRUE (told.contains (u8 ("Pad contínuo: falha ao carregar /etc/passwd"))) << told;
        EXPECT_EQ (controls.noticeStartingWith (u8 ("Canal 1: falha ao carregar")), told.fromFirstOccurrenceOf ("AVISO: ", false, false));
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
    EXPECT_TRUE (loadFailureLine (controls, lines).contains (u8 ("Canal 1: falha ao carregar Fila.sf2 — é um FIFO"))) << lines.joinIntoString ("\n");
    quit (again);

    EXPECT_TRUE (tripwire.opened().isEmpty()) << "the workstation opened the FIFO";
    EXPECT_FALSE (userFolders.exists()) << "a session added a Nord folder: " << userFolders.loadFileAsString();
}

} // namespace sessionFilesEndToEnd
