// The performance panel's side of the main component on the fake device: the load hook's edge cases and the
// setlist it stores, the scene history that undo and redo walk (its points, its bound and the engine pages it
// keeps), and the service session: exported here and imported after other changes, with a copy of everything it
// replaced, and refused, with nothing replaced, when the file or the moment is wrong; and what a cut short export
// or capture left behind, cleaned by the export and the next start.

#include "app/BootRecovery.h"
#include "app/ServiceSessionFile.h"
#include "app/ServiceSessionLeftovers.h"
#include "app/SettingsFileGuard.h"
#include "audio/host/ChainStateXml.h"
#include "engine/state/VedizurProcessor.h"
#include "tests/app/MainComponentOnScreen.h"
#include "tests/app/MainComponentRig.h"
#include "tests/app/SessionImportFixture.h"
#include "tests/support/DeepDocuments.h"
#include "tests/support/TestEnvironment.h"

using namespace belvarion::test;
using namespace belvarion::test::app;
using BelvarionLive::Resultado;

namespace
{
    bool performanceEngineReady (MainComponentRig& rig)
    {
        return pumpUntil ([&] { return rig.engine() != nullptr && ! rig.engine()->isBusyLoading(); }, 20000);
    }

    void setVolumeOfLayer (VedizurProcessor& engine, int layer, float normalised)
    {
        for (auto* p : engine.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr
                                                                          && ranged->getParameterID() == "vol" + juce::String (layer))
                ranged->setValueNotifyingHost (normalised);
    }

    /** The panel made visible (its own layout never shows it), so that its refresh records history points. */
    PerformanceSessionPanel& visiblePanel (MainComponent& mc)
    {
        auto* panel = mc.getPerformanceSessionPanel();
        EXPECT_NE (panel, nullptr);
        mc.showPerformancePanel();
        EXPECT_TRUE (panel->isVisible());
        return *panel;
    }

    /** Records the live sound into a scene with layer 0 at a volume, without a glide ("Substituir" answered when
        it replaces a recorded one). */
    void recordScene (MainComponentRig& rig, int scene, float volume)
    {
        auto& mc = rig.mc();
        mc.getLiveScenes().cenas[(size_t) scene].transition = 0.0;
        setVolumeOfLayer (*rig.engine(), 0, volume);
        mc.getStageServices().askConfirmation = [] (const juce::String&, const juce::String&, const juce::String&,
                                                    const juce::String&, std::function<void (bool)> answer) { answer (true); };
        mc.getPerformanceSessionPanel()->aoGravar (scene);
        ASSERT_TRUE (mc.getLiveScenes().cenas[(size_t) scene].filled);
    }

    juce::String textOnDisk (const juce::File& f) { return f.existsAsFile() ? f.loadFileAsString() : juce::String ("<none>"); }

    juce::File sessionBackups() { return belvarionSettingsFile().getSiblingFile ("session-backups"); }

    /** A session file of this component's current state, written through the export hook. */
    juce::File exportSession (MainComponent& mc, const juce::String& name)
    {
        const auto file = freshFolder ("sessions-" + name).getChildFile (name);
        mc.setSessionFileChooser ([file] (bool forSave, const juce::File&, std::function<void (juce::File)> done)
        {
            EXPECT_TRUE (forSave);
            done (file);
        });
        mc.getPerformanceSessionPanel()->aoExportar();
        return belvarion::servicesession::arquivoDeSessao (file);
    }

    /** Imports through the panel's hook and the chooser; true when the import finished. */
    bool importSession (MainComponentRig& rig, const juce::File& file)
    {
        auto& mc = rig.mc();
        bool askedToOpen = false;
        mc.setSessionFileChooser ([&askedToOpen, file] (bool forSave, const juce::File&, std::function<void (juce::File)> done)
        {
            askedToOpen = ! forSave;
            done (file);
        });
        mc.getPerformanceSessionPanel()->aoImportar();
        return askedToOpen && rig.log.count ("SESSAO: importada de " + file.getFullPathName()) == 1;
    }
}

TEST (MainComponentPerformance, TheLoadHookAnswersOnlySceneIndicesAndTheSetlistHookStoresASafeSetlist)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    ASSERT_TRUE (performanceEngineReady (rig));
    auto& panel = visiblePanel (mc);
    auto& scenes = mc.getLiveScenes();
    recordScene (rig, 2, 0.4f);

    // Past the last scene or before the first: nothing is applied or reported, the panel is refreshed.
    rig.log.clear();
    scenes.cenas[2].name = "Mudou";
    for (int index : { 10, -1 })
        panel.aoCarregar (index);
    EXPECT_EQ (rig.log.all().joinIntoString ("\n").indexOf ("LIVE: cena"), -1);
    EXPECT_EQ (panel.cena (2).name, "Mudou") << "the panel got the bank again";

    // An empty scene is reported, and nothing is applied.
    panel.aoCarregar (5);
    EXPECT_EQ (rig.log.count ("LIVE: cena 6 vazia; atalho ignorado"), 1);
    EXPECT_EQ (mc.getStageToast().getText(), "Cena 6 vazia");
    EXPECT_EQ (scenes.cenaAtiva, 2);

    // The setlist hook stores only what a scenes file can hold, and saves it.
    BelvarionLive::Setlist odd;
    odd.name = "   " + juce::String::repeatedString ("x", 80) + "  ";
    odd.size = 70;
    odd.entradas[0] = 12;
    odd.entradas[1] = 3;
    odd.pos = 66;
    panel.aoAtualizarSetlist (odd);
    EXPECT_EQ (scenes.setlist.name.length(), 64);
    EXPECT_EQ (scenes.setlist.size, BelvarionLive::maxSetlist);
    EXPECT_EQ (scenes.setlist.entradas[0], 0);
    EXPECT_EQ (scenes.setlist.entradas[1], 3);
    EXPECT_EQ (scenes.setlist.pos, -1);
    EXPECT_TRUE (textOnDisk (scenes.arquivoDeCenas()).contains ("size=\"64\""));
    EXPECT_TRUE (BelvarionLive::mesmaSetlist (panel.getSetlist(), scenes.setlist));

    // A save that fails keeps the old setlist and says so.
    const auto kept = scenes.setlist;
    scenes.gravacaoDeCenasBloqueada = true;
    BelvarionLive::Setlist other;
    other.name = "Outra";
    EXPECT_FALSE (mc.atualizarSetlist (other));
    EXPECT_TRUE (BelvarionLive::mesmaSetlist (scenes.setlist, kept));
    EXPECT_EQ (mc.getLiveScenePanel().getAviso(), juce::String::fromUTF8 ("NÃO GRAVOU NO DISCO"));
}

TEST (MainComponentPerformance, TheSessionChooserOpensInAFolderThatExistsAndTheNoticesSayWhereTheFilesAre)
{
    // An account without "Documents": the export's chooser offers the home folder, and a player who takes what it
    // offers gets the file there. With "Documents", that is where it opens. The notice names the folder by its whole
    // path (a player does not read "~" as the home folder).
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    ASSERT_TRUE (documents.deleteRecursively());

    MainComponentRig rig;
    auto& mc = rig.start();
    ASSERT_TRUE (performanceEngineReady (rig));
    auto& panel = visiblePanel (mc);
    recordScene (rig, 0, 0.3f);

    juce::File offered;
    mc.setSessionFileChooser ([&offered] (bool, const juce::File& suggested, std::function<void (juce::File)> done)
    {
        offered = suggested;
        done (suggested.isDirectory() ? suggested.getChildFile ("Importada.solmeaset.xml") : suggested);
    });

    struct Case
    {
        const char* label;
        bool withDocuments;
        juce::String folderSaid;
    };
    const Case cases[] = {
        { "no Documents", false, home.getFullPathName() },
        { "with Documents", true, documents.getFullPathName() },
    };

    juce::File exported;

    for (const auto& c : cases)
    {
        if (c.withDocuments)
            ASSERT_TRUE (documents.createDirectory());

        panel.aoExportar();
        EXPECT_EQ (offered.getParentDirectory(), c.withDocuments ? documents : home) << c.label;
        exported = offered;
        ASSERT_TRUE (exported.existsAsFile()) << c.label << ": " << rig.log.all().joinIntoString ("\n");
        EXPECT_EQ (mc.getStageToast().getText(),
                   juce::String::fromUTF8 ("Sessão exportada: Dezav atual.solmeaset.xml em ") + c.folderSaid) << c.label;
    }

    // The import opens in the same folder, and its notice names the whole place of the copy it kept.
    const auto importing = exported.getSiblingFile ("Importada.solmeaset.xml");
    ASSERT_TRUE (exported.copyFileTo (importing));
    panel.aoImportar();
    EXPECT_EQ (offered, documents);
    ASSERT_EQ (rig.log.count ("SESSAO: importada de " + importing.getFullPathName()), 1) << rig.log.all().joinIntoString ("\n");
    const auto backup = mc.getLastSessionBackup();
    ASSERT_TRUE (backup.isDirectory());
    EXPECT_EQ (mc.getStageToast().getText(),
               juce::String::fromUTF8 ("Sessão importada; a anterior ficou guardada em ") + backup.getFullPathName());
    documents.deleteRecursively();
}

TEST (MainComponentPerformance, UndoAndRedoWalkTheSceneHistoryAndKeepThePagesItNames)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    ASSERT_TRUE (performanceEngineReady (rig));
    auto& scenes = mc.getLiveScenes();
    auto& panel = visiblePanel (mc);
    EXPECT_EQ (mc.getSceneHistory().size(), 1u) << "the panel's first refresh is the first point";

    recordScene (rig, 0, 0.25f);
    const auto firstPage = scenes.cenas[0].idDeEstadoDoMotor;
    recordScene (rig, 1, 0.5f);
    ASSERT_EQ (mc.getSceneHistory().size(), 3u);

    // Refreshes without a scene change record nothing.
    mc.refreshPerformanceSessionPanel();
    mc.refreshPerformanceSessionPanel();
    EXPECT_EQ (mc.getSceneHistory().size(), 3u);

    // Scene 1 recorded again: its earlier page stays on disk while a point names it.
    recordScene (rig, 0, 0.75f);
    const auto secondPage = scenes.cenas[0].idDeEstadoDoMotor;
    ASSERT_NE (firstPage, secondPage);
    EXPECT_TRUE (scenes.paginas().arquivo (firstPage).existsAsFile());
    ASSERT_EQ (mc.getSceneHistory().size(), 4u);

    // Undo: scene 1 names its earlier page again, and the scene that was on air then goes on air again.
    EXPECT_TRUE (panel.aoDesfazer != nullptr);
    panel.aoDesfazer();
    EXPECT_EQ (mc.getSceneHistoryCursor(), 2);
    EXPECT_EQ (mc.getStageToast().getText(), "DESFEITO: cena 1 com o som de antes, no ar: cena 2") << "said on screen";
    EXPECT_EQ (scenes.cenas[0].idDeEstadoDoMotor, firstPage);
    ASSERT_TRUE (pumpUntil ([&] { return scenes.cenaAtiva == 1; }, 5000));
    EXPECT_TRUE (textOnDisk (scenes.arquivoDeCenas()).contains (firstPage)) << "the undone bank is saved";
    EXPECT_EQ (mc.getLiveScenePanel().getAtiva(), 1);
    mc.refreshPerformanceSessionPanel();
    EXPECT_EQ (mc.getSceneHistory().size(), 4u) << "the recall the undo made is not a change of its own";

    // Redo: the later page and the scene on air with it.
    EXPECT_TRUE (mc.redoSceneChange());
    EXPECT_EQ (mc.getStageToast().getText(), "REFEITO: cena 1 com o som gravado depois e no ar");
    EXPECT_EQ (scenes.cenas[0].idDeEstadoDoMotor, secondPage);
    ASSERT_TRUE (pumpUntil ([&] { return scenes.cenaAtiva == 0; }, 5000));
    EXPECT_FALSE (mc.redoSceneChange());
    EXPECT_EQ (mc.getStageToast().getText(), juce::String::fromUTF8 ("REFAZER: nenhuma mudança de cenas para refazer"));

    // Back to the earlier page, whose file the history kept: it loads.
    EXPECT_TRUE (mc.undoSceneChange());
    ASSERT_TRUE (pumpUntil ([&] { return scenes.cenaAtiva == 1; }, 5000));
    EXPECT_EQ (mc.aplicarCena (0, 0, false), Resultado::Ok);
    ASSERT_TRUE (pumpUntil ([&] { return scenes.cenaAtiva == 0; }, 5000));

    // That recall was a change after undo: the step ahead is gone, and the page only it named with it.
    mc.refreshPerformanceSessionPanel();
    EXPECT_FALSE (mc.redoSceneChange());
    EXPECT_FALSE (scenes.paginas().arquivo (secondPage).existsAsFile());
    EXPECT_TRUE (mc.undoSceneChange());
    const int cursor = mc.getSceneHistoryCursor();
    auto details = scenes.cenas[1];
    details.song = "Nova";
    panel.aoSalvarDetalhes (1, details);
    EXPECT_EQ (mc.getSceneHistoryCursor(), cursor + 1);
    EXPECT_EQ ((int) mc.getSceneHistory().size(), cursor + 2);
    EXPECT_FALSE (mc.redoSceneChange());

    // Undo with the scenes file refusing writes changes nothing.
    scenes.gravacaoDeCenasBloqueada = true;
    const auto bank = scenes.cenas;
    EXPECT_FALSE (mc.undoSceneChange());
    EXPECT_EQ (mc.getSceneHistoryCursor(), cursor + 1);
    EXPECT_TRUE (BelvarionLive::mesmoBanco (scenes.cenas, bank));
    EXPECT_EQ (mc.getStageToast().getText(), juce::String::fromUTF8 ("DESFAZER: NÃO GRAVOU NO DISCO — as cenas ficaram como estavam"));
    scenes.gravacaoDeCenasBloqueada = false;

    // The history keeps its last points only; a page that only the dropped points named goes with them.
    recordScene (rig, 2, 0.1f);
    const auto olderPage = scenes.cenas[2].idDeEstadoDoMotor;
    recordScene (rig, 2, 0.9f);
    EXPECT_TRUE (scenes.paginas().arquivo (olderPage).existsAsFile()) << "kept for undo";

    for (int i = 0; i < (int) MainComponent::maxSceneHistory + 5; ++i)
    {
        auto d = scenes.cenas[5];
        d.bpm = 60.0 + i;
        panel.aoSalvarDetalhes (5, d);
    }

    EXPECT_EQ (mc.getSceneHistory().size(), MainComponent::maxSceneHistory);
    EXPECT_EQ (mc.getSceneHistoryCursor(), (int) MainComponent::maxSceneHistory - 1);
    EXPECT_FALSE (scenes.paginas().arquivo (olderPage).existsAsFile());
    EXPECT_TRUE (scenes.paginas().arquivo (scenes.cenas[2].idDeEstadoDoMotor).existsAsFile());
    EXPECT_TRUE (scenes.paginas().arquivo (firstPage).existsAsFile()) << "scene 1 still names it";
}

TEST (MainComponentPerformance, ASessionExportedHereComesBackWholeByImportAndTheReplacedStateIsKept)
{
    MainComponentRig rig;
    juce::File session;
    juce::String exportedChainSlot0;
    BelvarionLive::Banco exportedBank {};
    BelvarionLive::Setlist exportedSetlist;
    {
        auto& mc = rig.start();
        ASSERT_TRUE (performanceEngineReady (rig));
        visiblePanel (mc);
        auto& scenes = mc.getLiveScenes();
        recordScene (rig, 0, 0.2f);
        recordScene (rig, 2, 0.6f);
        BelvarionLive::Setlist s;
        s.name = "Culto de domingo";
        s.entradas[0] = 2;
        s.entradas[1] = 0;
        s.size = 2;
        s.pos = 0;
        ASSERT_TRUE (mc.atualizarSetlist (s));

        session = exportSession (mc, "Domingo");
        ASSERT_TRUE (session.existsAsFile()) << rig.log.all().joinIntoString ("\n");
        EXPECT_EQ (session.getFileName(), "Domingo.solmeaset.xml");
        EXPECT_EQ (rig.log.count ("SESSAO: exportada em " + session.getFullPathName()), 1);
        exportedBank = scenes.cenas;
        exportedSetlist = scenes.setlist;

        const auto chain = belvarion::audiohost::ChainStateXml::fromXml (MainComponentRig::settingsOnDisk()->getXmlValue ("chain").get());
        ASSERT_TRUE (chain.has_value());
        exportedChainSlot0 = chain->slots[0].id;
    }
    rig.stop();

    // Another set-up on the same machine: the exported scene 3 deleted, a scene 6 recorded, another setlist.
    auto& mc = rig.start();
    ASSERT_TRUE (performanceEngineReady (rig));
    visiblePanel (mc);
    auto& scenes = mc.getLiveScenes();
    scenes.apagarCenaConfirmada (2);
    recordScene (rig, 5, 0.9f);
    BelvarionLive::Setlist other;
    other.name = "Ensaio";
    mc.atualizarSetlist (other);
    mc.saveChainStateNow();
    const auto replacedScenes = textOnDisk (scenes.arquivoDeCenas());
    const auto replacedChain = MainComponentRig::settingsOnDisk()->getValue ("chain");
    const auto replacedPage = scenes.cenas[5].idDeEstadoDoMotor;
    // The exported scene 3's page is lost here too: the session brings it back.
    const auto deletedPage = exportedBank[2].idDeEstadoDoMotor;
    ASSERT_TRUE (scenes.paginas().arquivo (deletedPage).deleteFile());

    rig.log.clear();
    ASSERT_TRUE (importSession (rig, session)) << rig.log.all().joinIntoString ("\n");

    // The session's scenes, setlist and pages are here, in memory and on disk.
    EXPECT_TRUE (BelvarionLive::mesmoBanco (scenes.cenas, exportedBank));
    EXPECT_TRUE (BelvarionLive::mesmaSetlist (scenes.setlist, exportedSetlist));
    EXPECT_TRUE (scenes.paginas().arquivo (deletedPage).existsAsFile());
    std::unique_ptr<juce::XmlElement> doc;
    ASSERT_EQ (belvarion::scenes::lerDocumentoDeCenas (scenes.arquivoDeCenas(), doc), belvarion::scenes::EstadoDoArquivoDeCenas::legivel);
    EXPECT_EQ (doc->getChildByName ("SETLIST")->getStringAttribute ("name"), "Culto de domingo");

    // The scene on air at the export comes back once the engine holds the imported set-up.
    ASSERT_TRUE (pumpUntil ([&] { return scenes.cenaAtiva == 2; }, 30000)) << rig.log.all().joinIntoString ("\n");
    ASSERT_TRUE (performanceEngineReady (rig));
    const auto chain = belvarion::audiohost::ChainStateXml::fromXml (MainComponentRig::settingsOnDisk()->getXmlValue ("chain").get());
    ASSERT_TRUE (chain.has_value());
    EXPECT_EQ (chain->slots[0].id, exportedChainSlot0);
    EXPECT_NE (mc.getChain().slot (0).nodeId, juce::AudioProcessorGraph::NodeID()) << "slot 0 plays again";

    // What was replaced is kept, byte for byte, with the page only the replaced bank named.
    const auto backup = mc.getLastSessionBackup();
    ASSERT_TRUE (backup.isDirectory());
    EXPECT_EQ (backup.getParentDirectory(), sessionBackups());
    EXPECT_EQ (textOnDisk (backup.getChildFile ("live-scenes.xml")), replacedScenes);
    EXPECT_EQ (textOnDisk (backup.getChildFile ("chain.xml")), replacedChain);
    EXPECT_TRUE (backup.getChildFile ("live-scene-pages").getChildFile (replacedPage + ".solmeascene").existsAsFile());
    EXPECT_FALSE (scenes.paginas().arquivo (replacedPage).existsAsFile()) << "no scene here names it any more";
    EXPECT_TRUE (rig.log.first ("SESSAO: importada de ").contains (backup.getFullPathName()));
    EXPECT_TRUE (mc.getSceneHistory().size() <= 1u) << "undo does not reach back across an import";

    // A restart finds the imported scenes in the file.
    rig.stop();
    auto& again = rig.start();
    EXPECT_TRUE (BelvarionLive::mesmoBanco (again.getLiveScenes().cenas, exportedBank));
}

TEST (MainComponentPerformance, ASessionImportThatCannotBeCompletedReplacesNothing)
{
    MainComponentRig rig;
    juce::File good;
    {
        auto& first = rig.start();
        ASSERT_TRUE (performanceEngineReady (rig));
        visiblePanel (first);
        recordScene (rig, 0, 0.3f);
        good = exportSession (first, "Boa");
        ASSERT_TRUE (good.existsAsFile());
        ASSERT_TRUE (first.getLiveScenes().arquivoDeCenas().deleteFile());
        ASSERT_TRUE (first.getLiveScenes().paginas().folder().deleteRecursively());
    }
    rig.stop();

    // Another machine, so to say: none of the session's scenes or pages are here.
    auto& mc = rig.start();
    ASSERT_TRUE (performanceEngineReady (rig));
    visiblePanel (mc);
    auto& scenes = mc.getLiveScenes();
    recordScene (rig, 3, 0.8f);
    mc.saveChainStateNow();
    const auto scenesBefore = textOnDisk (scenes.arquivoDeCenas());
    const auto chainBefore = MainComponentRig::settingsOnDisk()->getValue ("chain");
    const auto bankBefore = scenes.cenas;
    const auto pagesBefore = scenes.paginas().folder().getNumberOfChildFiles (juce::File::findFiles);
    const auto backupsBefore = sessionBackups().getNumberOfChildFiles (juce::File::findDirectories);

    const auto unchanged = [&] (const char* what)
    {
        EXPECT_EQ (textOnDisk (scenes.arquivoDeCenas()), scenesBefore) << what;
        EXPECT_EQ (MainComponentRig::settingsOnDisk()->getValue ("chain"), chainBefore) << what;
        EXPECT_TRUE (BelvarionLive::mesmoBanco (scenes.cenas, bankBefore)) << what;
        EXPECT_EQ (scenes.paginas().folder().getNumberOfChildFiles (juce::File::findFiles), pagesBefore) << what;
    };

    // Files that fail their checks: told in Portuguese, no copy made, nothing replaced.
    auto newer = juce::parseXML (good);
    newer->setAttribute ("version", 7);
    const auto newerFile = freshFolder ("newer").getChildFile ("nova.solmeaset.xml");
    ASSERT_TRUE (newerFile.replaceWithText (newer->toString()));
    const auto cutFile = freshFolder ("cut").getChildFile ("cortada.solmeaset.xml");
    ASSERT_TRUE (cutFile.replaceWithText (good.loadFileAsString().dropLastCharacters (200)));

    for (const auto& file : { newerFile, cutFile })
    {
        rig.log.clear();
        EXPECT_FALSE (mc.finishCultSessionImport (file));
        EXPECT_EQ (rig.log.count (juce::String::fromUTF8 ("AVISO: Sessão não importada")), 1) << file.getFileName();
        unchanged (file.getFileName().toRawUTF8());
    }

    EXPECT_TRUE (rig.log.first ("SESSAO: ").contains (juce::String::fromUTF8 ("Nada foi substituído")));
    EXPECT_EQ (sessionBackups().getNumberOfChildFiles (juce::File::findDirectories), backupsBefore)
        << "nothing was replaced, so nothing was copied";

    // A cancelled choice does nothing at all.
    EXPECT_FALSE (mc.finishCultSessionImport ({}));
    unchanged ("cancelled");

    // The scenes file cannot be written at the last step: the chain stored a moment before is put back and the
    // session's pages that no scene names go again.
    const auto scenesFile = scenes.arquivoDeCenas();
    const auto movedAside = scenesFile.getSiblingFile ("live-scenes.aside");
    ASSERT_TRUE (scenesFile.moveFileTo (movedAside));
    ASSERT_TRUE (scenesFile.createDirectory());
    rig.log.clear();
    EXPECT_FALSE (mc.finishCultSessionImport (good));
    EXPECT_EQ (rig.log.count (juce::String::fromUTF8 ("AVISO: Sessão não importada")), 1);
    EXPECT_TRUE (rig.log.first ("SESSAO: ").contains ("cenas")) << rig.log.all().joinIntoString ("\n");
    EXPECT_EQ (MainComponentRig::settingsOnDisk()->getValue ("chain"), chainBefore);
    EXPECT_TRUE (BelvarionLive::mesmoBanco (scenes.cenas, bankBefore));
    EXPECT_EQ (scenes.paginas().folder().getNumberOfChildFiles (juce::File::findFiles), pagesBefore);
    ASSERT_TRUE (scenesFile.deleteRecursively());
    ASSERT_TRUE (movedAside.moveFileTo (scenesFile));

    // Scenes that this version could not read, and safe mode, refuse every import.
    scenes.gravacaoDeCenasBloqueada = true;
    EXPECT_FALSE (mc.finishCultSessionImport (good));
    EXPECT_FALSE (mc.finishCultSessionExport (freshFolder ("blocked").getChildFile ("x"))) << "an unread bank is not exported";
    scenes.gravacaoDeCenasBloqueada = false;
    rig.stop();

    auto& safe = rig.start (true);
    rig.log.clear();
    EXPECT_FALSE (safe.finishCultSessionImport (good));
    EXPECT_TRUE (rig.log.first ("SESSAO: ").contains (juce::String::fromUTF8 ("modo de segurança")));
}

TEST (MainComponentPerformance, AnExportWithAMissingScenePageWritesNoFile)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    ASSERT_TRUE (performanceEngineReady (rig));
    visiblePanel (mc);
    recordScene (rig, 4, 0.5f);
    auto& scenes = mc.getLiveScenes();
    ASSERT_TRUE (scenes.paginas().arquivo (scenes.cenas[4].idDeEstadoDoMotor).deleteFile());

    rig.log.clear();
    const auto target = freshFolder ("missing").getChildFile ("Culto.solmeaset.xml");
    EXPECT_FALSE (mc.finishCultSessionExport (target));
    EXPECT_FALSE (target.exists());
    EXPECT_TRUE (rig.log.first ("SESSAO: ").contains ("cena 5")) << rig.log.all().joinIntoString ("\n");
}

TEST (MainComponentPerformance, AnImportOfOutsizedFieldsIsReadWholeAtTheNextStartAndMayReplaceADamagedScenesFile)
{
    MainComponentRig rig;
    juce::File good, outsized;
    {
        auto& mc = rig.start();
        ASSERT_TRUE (performanceEngineReady (rig));
        visiblePanel (mc);
        recordScene (rig, 0, 0.3f);
        good = exportSession (mc, "Boa");
        ASSERT_TRUE (good.existsAsFile());

        // The same session with a scene name of 20 MB: far inside the session's limit, far past the scenes file's.
        auto document = juce::parseXML (good);
        document->getChildByName ("LIVESCENES")->getChildByName ("SCENE")->setAttribute ("name", juce::String::repeatedString ("Louvor ", 3 * 1024 * 1024));
        outsized = freshFolder ("outsized").getChildFile ("Grande.solmeaset.xml");
        ASSERT_TRUE (belvarion::servicesession::gravarSessao (outsized, *document));
    }
    rig.stop();

    {
        auto& mc = rig.start();
        ASSERT_TRUE (performanceEngineReady (rig));
        visiblePanel (mc);
        ASSERT_TRUE (importSession (rig, outsized)) << rig.log.all().joinIntoString ("\n");
    }
    rig.stop();

    // The next start reads what the import wrote: the scenes are there, and scenes can be saved and imported.
    {
        auto& next = rig.start();
        auto& scenes = next.getLiveScenes();
        EXPECT_FALSE (scenes.gravacaoDeCenasBloqueada);
        EXPECT_TRUE (scenes.cenas[0].filled);
        EXPECT_EQ (scenes.cenas[0].name.length(), 42);
        ASSERT_TRUE (performanceEngineReady (rig));
        visiblePanel (next);
        rig.log.clear();
        EXPECT_TRUE (importSession (rig, good)) << rig.log.all().joinIntoString ("\n");
    }
    rig.stop();

    // A damaged scenes file, kept aside at the start, gives way to a good session; its copy stays.
    const auto scenesFile = belvarion::scenes::arquivoDeCenasAoLadoDe (belvarionSettingsFile());
    ASSERT_TRUE (scenesFile.replaceWithText (juce::String::fromUTF8 ("isto não é xml <<")));
    auto& mc = rig.start();
    auto& scenes = mc.getLiveScenes();
    ASSERT_TRUE (scenes.gravacaoDeCenasBloqueada);
    const auto copies = scenesFile.getParentDirectory().findChildFiles (juce::File::findFiles, false, "live-scenes.xml.corrupt-*");
    ASSERT_EQ (copies.size(), 1);
    ASSERT_TRUE (performanceEngineReady (rig));
    visiblePanel (mc);
    rig.log.clear();
    ASSERT_TRUE (importSession (rig, good)) << rig.log.all().joinIntoString ("\n");
    EXPECT_FALSE (scenes.gravacaoDeCenasBloqueada);
    std::unique_ptr<juce::XmlElement> doc;
    EXPECT_EQ (belvarion::scenes::lerDocumentoDeCenas (scenesFile, doc), belvarion::scenes::EstadoDoArquivoDeCenas::legivel);
    EXPECT_EQ (copies[0].loadFileAsString(), juce::String::fromUTF8 ("isto não é xml <<"));
}

TEST (MainComponentPerformance, AnImportWhoseChainWouldOutgrowTheSettingsFileReplacesNothing)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    ASSERT_TRUE (performanceEngineReady (rig));
    visiblePanel (mc);
    recordScene (rig, 0, 0.3f);
    const auto good = exportSession (mc, "Boa");

    // A plug-in state in slot 2 that passes the session's own limit but not the settings file's.
    auto document = juce::parseXML (good);
    auto chain = belvarion::audiohost::ChainStateXml::fromXml (document->getChildByName ("CHAIN"));
    ASSERT_TRUE (chain.has_value());
    juce::MemoryBlock big ((size_t) maxSettingsFileBytes * 3 / 4 + 1024, true);
    chain->slots.push_back ({ 2, "VST3-Grande-1-2", belvarion::audiohost::encodeStateText (big) });
    big.reset();
    document->replaceChildElement (document->getChildByName ("CHAIN"), chain->toXml().release());
    const auto heavy = freshFolder ("heavy").getChildFile ("Pesada.solmeaset.xml");
    ASSERT_TRUE (belvarion::servicesession::gravarSessao (heavy, *document));
    document.reset();
    ASSERT_LT (heavy.getSize(), belvarion::servicesession::maxBytesDaSessao);

    mc.saveChainStateNow();
    const auto settingsBefore = textOnDisk (belvarionSettingsFile());
    const auto scenesBefore = textOnDisk (mc.getLiveScenes().arquivoDeCenas());
    rig.log.clear();
    EXPECT_FALSE (mc.finishCultSessionImport (heavy));
    EXPECT_TRUE (rig.log.first ("SESSAO: ").contains ("grande demais")) << rig.log.all().joinIntoString ("\n");
    EXPECT_EQ (textOnDisk (belvarionSettingsFile()), settingsBefore);
    EXPECT_EQ (textOnDisk (mc.getLiveScenes().arquivoDeCenas()), scenesBefore);
    EXPECT_FALSE (sessionBackups().isDirectory()) << "nothing was replaced, so nothing was copied";
}

TEST (MainComponentPerformance, WhatCutShortExportsAndCapturesLeftGoesAndNoFileOfThePlayers)
{
    using namespace belvarion::servicesession;
    MainComponentRig rig;
    auto& mc = rig.start();
    ASSERT_TRUE (performanceEngineReady (rig));
    visiblePanel (mc);
    recordScene (rig, 0, 0.3f);

    const auto folder = freshFolder ("export-leftovers");
    const auto target = folder.getChildFile ("Culto.solmeaset.xml");
    const auto sessionStart = documentoDaSessao ({}, {}, -1, {}, juce::XmlElement ("CHAIN"), {})->toString();
    const auto leave = [] (const juce::File& file, const juce::String& content)
    {
        EXPECT_TRUE (file.replaceWithText (content));
        EXPECT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1.0)));
        return file;
    };
    // The temporary an earlier version named as the framework does, and the one the export writes now.
    const auto leaveOld = [&] (const juce::String& content)
    {
        const auto name = juce::TemporaryFile (target).getFile().getFileName();
        return leave (target.getSiblingFile (name), content);
    };
    const auto leaveOwn = [&] (const juce::String& content) { return leave (novoTemporarioDeExportacao (target), content); };

    // An export of an earlier version into this folder was killed before its rename; the player keeps a file named
    // alike.
    const auto earlier = leaveOld (sessionStart.substring (0, 200));
    const auto players = leaveOld ("Minhas notas do culto");
    mc.setSessionFileChooser ([target] (bool, const juce::File&, std::function<void (juce::File)> done) { done (target); });
    mc.getPerformanceSessionPanel()->aoExportar();
    ASSERT_TRUE (target.existsAsFile()) << rig.log.all().joinIntoString ("\n");
    EXPECT_FALSE (earlier.exists());
    EXPECT_TRUE (players.existsAsFile());
    EXPECT_EQ (pastasDeExportacaoLembradas (*MainComponentRig::settingsOnDisk())[0], folder.getFullPathName())
        << "remembered on disk before the export wrote there";

    // Another export into it is killed, and so is a capture between its page and the scenes file: the next start
    // clears both.
    const auto killed = leaveOwn (sessionStart);
    const auto& scenes = mc.getLiveScenes();
    const auto kept = scenes.paginas().arquivo (scenes.cenas[0].idDeEstadoDoMotor);
    const auto orphanBytes = belvarion::test::sessionimport::pageBytes ("sem cena");
    const auto orphan = scenes.paginas().arquivo (belvarion::scenes::PaginasDeCena::digest (orphanBytes));
    rig.stop();

    const auto leaveOrphan = [&]
    {
        ASSERT_TRUE (orphan.replaceWithData (orphanBytes.getData(), orphanBytes.getSize()));
        ASSERT_TRUE (orphan.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1.0)));
    };
    leaveOrphan();
    rig.start();
    EXPECT_FALSE (killed.exists());
    EXPECT_TRUE (players.existsAsFile());
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_FALSE (orphan.exists());
    EXPECT_TRUE (kept.existsAsFile()) << "the recorded scene's page stays";
    rig.stop();

    // Scenes that could not be read name nothing for sure: then no page goes.
    leaveOrphan();
    const auto scenesFile = belvarion::scenes::arquivoDeCenasAoLadoDe (belvarionSettingsFile());
    ASSERT_TRUE (scenesFile.replaceWithText ("isto nao e xml"));
    rig.start();
    EXPECT_TRUE (rig.mc().getLiveScenes().gravacaoDeCenasBloqueada);
    EXPECT_TRUE (orphan.existsAsFile());
    EXPECT_TRUE (kept.existsAsFile());
}

TEST (MainComponentPerformance, ANoticeGivenOverTheImportsOwnLetsWhatFollowsBeSaidAtOnce)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    ASSERT_TRUE (performanceEngineReady (rig));
    // On screen at a size without scene buttons, where the scenes' notices are the stage notice's.
    MainComponentOnScreen shown (mc, 1280, 720);
    visiblePanel (mc);
    recordScene (rig, 0, 0.2f);
    const auto session = exportSession (mc, "Culto");
    ASSERT_TRUE (importSession (rig, session)) << rig.log.all().joinIntoString ("\n");
    ASSERT_TRUE (mc.getStageToast().getText().startsWith (juce::String::fromUTF8 ("Sessão importada")));
    ASSERT_TRUE (performanceEngineReady (rig));

    // The player goes on at once: scene 2 recorded (its notice covers the import's), every page damaged on the
    // disk, and scene 2 loaded: its failure is said when it happens, not once the import's notice would have gone.
    recordScene (rig, 1, 0.6f);
    EXPECT_TRUE (mc.getStageToast().getText().startsWith ("GRAVAR SOM ATUAL: cena 2 gravada")) << mc.getStageToast().getText();

    for (const auto& page : mc.getLiveScenes().paginas().arquivo (mc.getLiveScenes().cenas[1].idDeEstadoDoMotor)
                                .getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.solmeascene"))
        ASSERT_TRUE (page.replaceWithText ("danificada"));

    mc.getPerformanceSessionPanel()->aoCarregar (1);
    EXPECT_EQ (mc.getStageToast().getText(), juce::String::fromUTF8 ("CENA 2 — PÁGINA DE SOM AUSENTE OU DANIFICADA"))
        << rig.log.all().joinIntoString ("\n");
}

TEST (MainComponentPerformance, AScenePageTheEngineCannotReadIsNotAppliedAndSaysSo)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    ASSERT_TRUE (performanceEngineReady (rig));
    MainComponentOnScreen shown (mc, 1280, 720);
    visiblePanel (mc);
    recordScene (rig, 0, 0.2f);
    recordScene (rig, 1, 0.7f);
    ASSERT_EQ (mc.aplicarCena (0, 0, false), Resultado::Ok);
    ASSERT_TRUE (performanceEngineReady (rig));

    // Scene 2's page: its name matches its bytes, but the engine's state nests past the engine's reader.
    auto& scenes = mc.getLiveScenes();
    const auto deep = binaryStateOf ("<VEDIZUR2>" + nestedElements (stackBreakingDepth) + "</VEDIZUR2>");
    juce::String id;
    ASSERT_TRUE (scenes.paginas().gravar (deep, id));
    scenes.cenas[1].idDeEstadoDoMotor = id;
    const auto volumeBefore = rig.engine()->layers[0].vol->get();
    rig.log.clear();

    mc.getPerformanceSessionPanel()->aoCarregar (1);
    EXPECT_EQ (mc.getStageToast().getText(), juce::String::fromUTF8 ("CENA 2 — PÁGINA DE SOM AUSENTE OU DANIFICADA"))
        << rig.log.all().joinIntoString ("\n");
    EXPECT_EQ (rig.log.count ("LIVE: cena 2 aplicada"), 0);
    EXPECT_EQ (rig.log.count ("LIVE: pagina de cena ilegivel para o motor " + id.substring (0, 12) + "; cena 2 nao aplicada"), 1);
    EXPECT_EQ (scenes.cenaAtiva, 0) << "the scene on air stays";
    EXPECT_EQ (rig.engine()->layers[0].vol->get(), volumeBefore) << "the sound on air stays";
}

TEST (MainComponentPerformance, NextAndPreviousStepPastAnEmptySceneOfTheSetlistAndSayItIsEmpty)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    ASSERT_TRUE (performanceEngineReady (rig));
    auto& panel = visiblePanel (mc);
    auto& scenes = mc.getLiveScenes();

    for (int scene : { 0, 1, 2 })
        recordScene (rig, scene, 0.2f + 0.2f * (float) scene);

    // The service: scenes 3, 6, 1 and 2, scene 6 never recorded; scene 3 on air.
    BelvarionLive::Setlist service;
    service.name = "Culto";

    for (int scene : { 2, 5, 0, 1 })
        service.entradas[(size_t) service.size++] = scene;

    panel.aoAtualizarSetlist (service);
    ASSERT_EQ (mc.aplicarCena (2, 0, false), Resultado::Ok);
    mc.refreshPerformanceSessionPanel();
    ASSERT_EQ (scenes.setlist.pos, 0);

    struct Step { const char* button; int onAir, pos; bool passesTheEmptyScene; };
    const Step steps[] = {
        { "PRÓXIMA", 0, 2, true },
        { "PRÓXIMA", 1, 3, false },
        { "PRÓXIMA", 1, 3, false },     // the setlist's end: nothing further
        { "ANTERIOR", 0, 2, false },
        { "ANTERIOR", 2, 0, true },
    };

    for (const auto& step : steps)
    {
        const auto what = juce::String::fromUTF8 (step.button) + " to scene " + juce::String (step.onAir + 1);
        const auto passed = rig.log.count ("LIVE: setlist passou pela cena 6 vazia");
        panel.botao (juce::String::fromUTF8 (step.button))->triggerClick();
        pumpMessages (10);
        EXPECT_EQ (scenes.cenaAtiva, step.onAir) << what;
        EXPECT_EQ (scenes.setlist.pos, step.pos) << what;
        EXPECT_EQ (panel.getAtiva(), step.onAir) << what;
        EXPECT_EQ (rig.log.count ("LIVE: setlist passou pela cena 6 vazia"), passed + (step.passesTheEmptyScene ? 1 : 0)) << what;

        if (step.passesTheEmptyScene)
            EXPECT_EQ (mc.getStageToast().getText(), juce::String::fromUTF8 ("Cena 6 vazia — cena ") + juce::String (step.onAir + 1) + " no ar")
                << what << ": the notice says which scene was empty and which one went on air";
    }

    EXPECT_EQ (rig.log.count ("LIVE: cena 6 vazia; atalho ignorado"), 0);
}

TEST (MainComponentPerformance, NextAndPreviousWalkASetlistThatComesBackToASceneToItsEnd)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    ASSERT_TRUE (performanceEngineReady (rig));
    auto& panel = visiblePanel (mc);
    auto& scenes = mc.getLiveScenes();

    for (int scene : { 0, 1, 2 })
        recordScene (rig, scene, 0.2f + 0.2f * (float) scene);

    // The service 1, 2, 1, 3: scene 1 opens it and comes back before scene 3.
    BelvarionLive::Setlist service;
    service.name = "Culto";

    for (int scene : { 0, 1, 0, 2 })
        service.entradas[(size_t) service.size++] = scene;

    panel.aoAtualizarSetlist (service);
    ASSERT_EQ (mc.aplicarCena (0, 0, false), Resultado::Ok);
    mc.refreshPerformanceSessionPanel();
    ASSERT_EQ (scenes.setlist.pos, 0);

    struct Step { const char* button; int onAir, pos; };
    const Step steps[] = {
        { "PRÓXIMA", 1, 1 },
        { "PRÓXIMA", 0, 2 },
        { "CARREGAR CENA", 0, 2 },   // the scene on air again: the setlist stays where the service is
        { "PRÓXIMA", 2, 3 },
        { "ANTERIOR", 0, 2 },
        { "ANTERIOR", 1, 1 },
        { "ANTERIOR", 0, 0 },
    };

    for (const auto& step : steps)
    {
        const auto what = juce::String::fromUTF8 (step.button) + " to position " + juce::String (step.pos + 1);
        panel.botao (juce::String::fromUTF8 (step.button))->triggerClick();
        pumpMessages (10);
        EXPECT_EQ (scenes.cenaAtiva, step.onAir) << what;
        EXPECT_EQ (scenes.setlist.pos, step.pos) << what;
        EXPECT_EQ (panel.getSetlist().pos, step.pos) << what << ": the page's setlist";
        EXPECT_EQ (panel.getAtiva(), step.onAir) << what;
    }

    // A key or a MIDI action that recalls scene 1 from elsewhere still finds the setlist's first scene 1.
    ASSERT_EQ (mc.aplicarCena (2, 0, false), Resultado::Ok);
    ASSERT_EQ (scenes.setlist.pos, 3);
    ASSERT_EQ (mc.aplicarCena (0, 0, false), Resultado::Ok);
    EXPECT_EQ (scenes.setlist.pos, 0);
}
