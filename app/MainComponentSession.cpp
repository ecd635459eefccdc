// The service session of the performance panel ("EXPORTAR DEZAV", "IMPORTAR DEZAV"): the scenes, the setlist, the
// chain and the scenes' engine pages in one "*.solmeaset.xml" file. An import replaces the scenes file, adds the
// pages and replaces the stored chain only after the whole file was checked, as one journaled transaction
// (app/ServiceSessionImport.h) that keeps a copy of what it replaces; then the slots are filled from the imported
// chain and the imported scene on air comes back as at a start.

#include "app/MainComponent.h"
#include "app/BootRecovery.h"
#include "app/ServiceSessionFile.h"
#include "app/ServiceSessionImport.h"
#include "app/ServiceSessionLeftovers.h"
#include "app/SettingsFileGuard.h"
#include "audio/host/ChainStateXml.h"
#include "ui/look/ChooserFolders.h"
#include "ui/toast/NoticeTimes.h"

#include <csignal>

using namespace belvarion::servicesession;

namespace
{
    juce::String sessionText (const char* text) { return juce::String::fromUTF8 (text); }

    /** Self-test only: the step of the import at which the program dies the way a kill stops it. */
    juce::String& qaImportStop()
    {
        static juce::String step;
        return step;
    }

    void stopAtImportStep (const char* step)
    {
        if (qaImportStop() != step)
            return;

        juce::Logger::writeToLog ("QA: importacao de sessao interrompida em " + juce::String (step));
        ::raise (SIGKILL);
    }

    /** "BELVARION_QA_SESSION_IMPORT_STOP" names that step, in self-test mode only. */
    void installQaImportStop()
    {
        const auto step = juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_SESSION_IMPORT_STOP", {}).trim();

        if (step.isEmpty() || juce::SystemStats::getEnvironmentVariable ("BELVARION_SELFTEST", {}).isEmpty())
            return;

        qaImportStop() = step;
        definirSondaDaImportacao (stopAtImportStep);
    }
}

//==============================================================================
void MainComponent::chooseSessionFile (bool forSave, const juce::File& suggested, std::function<void (juce::File)> done)
{
    // Where the player last chose a session file, while it exists; else the suggested folder.
    const auto start = forSave ? belvarion::choosers::chooserStart ("session", suggested.getParentDirectory(), suggested.getFileName())
                               : belvarion::choosers::chooserStart ("session", suggested);

    if (sessionFileChooser != nullptr)
    {
        sessionFileChooser (forSave, start, std::move (done));
        return;
    }

    sessionChooser = std::make_unique<juce::FileChooser> (sessionText (forSave ? "Exportar sessão (Dezav)" : "Importar sessão (Dezav)"),
                                                          start, juce::String ("*") + extensaoDaSessao);
    auto* chooser = sessionChooser.get();
    const int flags = forSave ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                    | juce::FileBrowserComponent::warnAboutOverwriting
                              : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    chooser->launchAsync (flags, [safe = juce::Component::SafePointer<MainComponent> (this), chooser,
                                  done = std::move (done)] (const juce::FileChooser& fc)
    {
        if (safe.getComponent() == nullptr)
            return;

        belvarion::choosers::remember ("session", fc.getResult());
        done (fc.getResult());

        // The chooser goes after its own callback has returned.
        juce::MessageManager::callAsync ([safe, chooser]
        {
            if (auto* self = safe.getComponent(); self != nullptr && self->sessionChooser.get() == chooser)
                self->sessionChooser.reset();
        });
    });
}

void MainComponent::sessionFailure (const juce::String& title, const juce::String& reason)
{
    sessionAnswerBox (title, reason);
}

void MainComponent::sessionAnswerBox (const juce::String& title, const juce::String& text)
{
    juce::Logger::writeToLog ("SESSAO: " + title + " - " + text.replace ("\n\n", " "));
    showNotice ({ title, text });
}

void MainComponent::exportCultSession()
{
    const auto name = liveScenes != nullptr ? liveScenes->setlist.name : juce::String ("Dezav atual");
    const auto suggested = pastaInicialDaSessao().getChildFile (juce::File::createLegalFileName (name) + extensaoDaSessao);

    chooseSessionFile (true, suggested, [safe = juce::Component::SafePointer<MainComponent> (this)] (juce::File chosen)
    {
        if (auto* self = safe.getComponent())
            self->finishCultSessionExport (chosen);
    });
}

void MainComponent::importCultSession()
{
    chooseSessionFile (false, pastaInicialDaSessao(),
                       [safe = juce::Component::SafePointer<MainComponent> (this)] (juce::File chosen)
    {
        if (auto* self = safe.getComponent())
            self->finishCultSessionImport (chosen);
    });
}

//==============================================================================
bool MainComponent::finishCultSessionExport (const juce::File& chosen)
{
    if (chosen == juce::File())
    {
        juce::Logger::writeToLog ("SESSAO: exportacao cancelada");
        showStageNotice (sessionText ("Sessão não exportada: nenhum arquivo escolhido"));
        return false;
    }

    const auto title = sessionText ("Sessão não exportada");
    auto* settings = appProperties.getUserSettings();

    if (liveScenes == nullptr || settings == nullptr)
    {
        sessionFailure (title, sessionText ("As cenas ainda não estão prontas."));
        return false;
    }

    auto& s = *liveScenes;

    if (s.gravacaoDeCenasBloqueada)
    {
        sessionFailure (title, sessionText ("O arquivo de cenas deste computador é de uma versão mais nova ou está "
                                            "danificado, e as cenas não foram lidas. Nada foi exportado."));
        return false;
    }

    // The chain as it plays now (in safe mode the stored one, which safe mode leaves untouched).
    if (! safeMode)
        chain.saveChainState();

    const auto chainXml = belvarion::bounded::xmlValueOf (*settings, "chain");

    if (! belvarion::audiohost::ChainStateXml::fromXml (chainXml.get()).has_value())
    {
        sessionFailure (title, sessionText ("O setup (cadeia de instrumentos) salvo não pôde ser lido. Nada foi exportado."));
        return false;
    }

    std::vector<Pagina> pages;

    for (int i = 0; i < BelvarionLive::numCenas; ++i)
    {
        const auto& c = s.cenas[(size_t) i];

        if (! c.filled || ! BelvarionLive::idDeEstadoDoMotorValido (c.idDeEstadoDoMotor))
            continue;

        const auto id = c.idDeEstadoDoMotor.toLowerCase();

        if (std::any_of (pages.begin(), pages.end(), [&id] (const Pagina& p) { return p.id == id; }))
            continue;

        Pagina page;
        page.id = id;

        if (! s.paginas().carregar (id, page.bytes))
        {
            sessionFailure (title, sessionText ("A página de som da cena ") + juce::String (i + 1)
                                       + sessionText (" está ausente ou danificada. Grave a cena de novo antes de exportar."));
            return false;
        }

        pages.push_back (std::move (page));
    }

    // A scene still waiting to come back after a start is the one on air. A state this machine keeps unread is
    // one the import would refuse: the file goes without it, and says so.
    const int onAir = s.cenaAtiva >= 0 ? s.cenaAtiva : s.cenaPendenteDoStartup;
    const auto exported = cadeiaParaExportar (*chainXml);
    const auto document = documentoDaSessao (s.cenas, s.setlist, onAir, s.noAr, *exported.cadeia, pages, exported.deFora);
    const auto file = arquivoDeSessao (chosen);

    // A kill in the middle of an export leaves its temporary beside the player's file: this export clears the ones
    // of earlier exports here, and the folder is remembered before anything is written there, so that a start
    // clears what this one might leave.
    if (const auto folder = file.getParentDirectory(); folder.isDirectory())
    {
        removerTemporariosDeExportacao (folder, juce::Time::getCurrentTime() - juce::RelativeTime::seconds (5.0));
        lembrarPastaDeExportacao (*settings, folder);
        saveSettingsFile();
    }

    if (! gravarSessao (file, *document))
    {
        sessionFailure (title, sessionText ("Não foi possível gravar \"") + file.getFullPathName()
                                   + sessionText ("\". Verifique se a pasta existe e se há espaço livre."));
        return false;
    }

    juce::Logger::writeToLog ("SESSAO: exportada em " + file.getFullPathName());
    showStageNotice (sessionText ("Sessão exportada: ") + file.getFileName() + " em " + caminhoParaOJogador (file.getParentDirectory()));

    // The box stays over the notice of where the file went: it says that too.
    if (const auto leftOut = avisoDaExportacaoSemEstados (exported.deFora); leftOut.isNotEmpty())
        sessionAnswerBox (sessionText ("Sessão exportada sem parte do setup"),
                          leftOut + sessionText ("\n\nA sessão foi gravada em ") + caminhoParaOJogador (file) + ".");

    return true;
}

//==============================================================================
void MainComponent::reloadChainFromSettings()
{
    // Emptied first, so that nothing of the old chain (a plug-in kept only by name, a load still on its way) is
    // written back with the new one.
    for (int s = belvarion::audiohost::ChainHost::numSlots - 1; s >= 0; --s)
    {
        chain.unloadSlot (s);
        auto& slot = chain.slot (s);
        slot.slotId.clear();
        slot.preservedPluginId.clear();
        slot.preservedPluginState.clear();
    }

    chain.restoreChainState();

    if (chain.slot (0).nodeId == juce::AudioProcessorGraph::NodeID())
    {
        chain.placeStandInEngine (0);
        chain.slot (0).chooser.setSelectedId (belvarion::audiohost::ChainHost::builtInEngineItemId, juce::dontSendNotification);
    }

    chain.refreshSlotChoices();
    chain.rebuildGraphConnections();
    reconcileAudioInputPolicy();

    if (chain.slot (0).nodeId != juce::AudioProcessorGraph::NodeID())
        chain.openEditorForSlot (0);
}

bool MainComponent::finishCultSessionImport (const juce::File& chosen)
{
    if (chosen == juce::File())
    {
        juce::Logger::writeToLog ("SESSAO: importacao cancelada");
        showStageNotice (sessionText ("Sessão não importada: nenhum arquivo escolhido — nada mudou"));
        return false;
    }

    const auto title = sessionText ("Sessão não importada");
    auto* settings = appProperties.getUserSettings();

    if (liveScenes == nullptr || settings == nullptr)
    {
        sessionFailure (title, sessionText ("As cenas ainda não estão prontas. Nada foi substituído."));
        return false;
    }

    auto& s = *liveScenes;

    if (safeMode)
    {
        sessionFailure (title, sessionText ("No modo de segurança o Belvarion não troca o setup nem as cenas. Abra o "
                                            "Belvarion normalmente para importar a sessão."));
        return false;
    }

    // A damaged scenes file already kept aside may be replaced; a newer one never.
    if (s.gravacaoDeCenasBloqueada && ! s.arquivoDanificadoJaGuardado())
    {
        sessionFailure (title, sessionText ("O arquivo de cenas deste computador é de uma versão mais nova ou está "
                                            "danificado e está protegido. Nada foi substituído."));
        return false;
    }

    for (int slot = 0; slot < belvarion::audiohost::ChainHost::numSlots; ++slot)
    {
        if (chain.slot (slot).retiringNodeId != juce::AudioProcessorGraph::NodeID())
        {
            sessionFailure (title, sessionText ("Um instrumento ainda está sendo descarregado. Tente de novo em alguns "
                                                "segundos; nada foi substituído."));
            return false;
        }
    }

    auto reading = lerSessao (chosen, [&s] (const juce::String& id)
    {
        juce::MemoryBlock probe;
        return s.paginas().carregar (id, probe);
    });

    if (! reading.ok())
    {
        sessionFailure (title, reading.erro + sessionText (" Nada foi substituído."));
        return false;
    }

    auto& session = reading.sessao;

    // The settings file takes the chain: it must stay readable at the next start.
    const auto chainNow = (juce::int64) settings->getValue ("chain").getNumBytesAsUTF8();

    if (const auto tooBig = setupCabeNaConfiguracao (*session.cadeia, std::max<juce::int64> (0, settings->getFile().getSize() - chainNow),
                                                     maxSettingsFileBytes);
        tooBig.isNotEmpty())
    {
        sessionFailure (title, tooBig + sessionText (" Nada foi substituído."));
        return false;
    }

    installQaImportStop();

    const auto result = importarArquivosDaSessao (*settings, LugaresDaImportacao::aoLadoDe (belvarionSettingsFile()),
                                                  chosen.getFileName(), s.cenas, session, [&s, &session]
    {
        return s.importarSessao (session.cenas, session.setlist, session.ativa, session.noAr);
    }, [this] { return saveSettingsFile(); });

    if (! result.ok())
    {
        sessionFailure (title, result.erro);
        return false;
    }

    const auto backup = result.copia;

    // Undo does not reach back across an import; the old pages stay in the copy.
    dropSceneHistory (sceneHistory.begin(), sceneHistory.end());
    sceneHistoryCursor = -1;

    reloadChainFromSettings();
    s.setupRestauradoComMarca (chain.restoredLiveSceneMark);
    s.agendarReconciliacaoDoStartup();
    painelAtualizar (s.cenas, s.cenaAtiva);

    lastSessionBackup = backup;
    juce::Logger::writeToLog ("SESSAO: importada de " + chosen.getFullPathName() + "; copia do que foi substituido em "
                              + backup.getFullPathName());
    const auto notice = sessionText ("Sessão importada; a anterior ficou guardada em ") + caminhoParaOJogador (backup);
    showStageNotice (notice);
    const auto holdMs = belvarion::stagenotice::ImportNoticeHold::lengthMs (
        belvarion::notices::onScreenMs (StageToast::visibleMsFor (notice)),
        juce::SystemStats::getEnvironmentVariable ("BELVARION_SELFTEST", {}).isNotEmpty(),
        juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_IMPORT_NOTICE_HOLD_MS", {}));
    importNoticeHold.begin (juce::Time::getMillisecondCounter() + (juce::uint32) holdMs);
    refreshPerformanceSessionPanel();

    // What the file brought that did not come in is said in a box the player answers: a notice of seconds would
    // let scenes of a service go unnoticed.
    if (const auto leftOut = avisoDoQueFicouDeFora (session.deFora); leftOut.isNotEmpty())
        sessionAnswerBox (sessionText ("Sessão importada com partes de fora"),
                          leftOut + sessionText ("\n\nA sessão anterior ficou guardada em ") + caminhoParaOJogador (backup) + ".");

    return true;
}
