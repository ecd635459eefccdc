// The performance and session panel's side of the main window: its hooks, what it is shown, the setlist it edits
// and the scene history its undo and redo walk, each step said on screen.

#include "app/MainComponent.h"
#include "app/StageNotices.h"
#include "engine/state/VedizurProcessor.h"
#include "pads/PadProcessor.h"

namespace
{
    bool sameSceneHistoryPoint (const MainComponent::SceneHistoryEntry& a, const MainComponent::SceneHistoryEntry& b)
    {
        return a.cenaAtiva == b.cenaAtiva && BelvarionLive::mesmaSetlist (a.setlist, b.setlist)
               && BelvarionLive::mesmoBanco (a.cenas, b.cenas);
    }
}

//==============================================================================
void MainComponent::setUpPerformanceSessionPanel()
{
    // Pages an earlier point of the scene history names stay on disk while the history holds the point.
    liveScenes->reterPaginas ([this] (const juce::String& id) { return sceneHistoryHoldsPage (id); });

    auto* session = performanceSessionPanel.get();

    if (session == nullptr)
        return;

    juce::AudioProcessorParameter* padVolume = nullptr;

    if (pad != nullptr)
        for (auto* p : pad->getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p); withId != nullptr && withId->paramID == "padVolume")
                padVolume = p;

    session->setPadVolumeMidiLearnTarget (pad, padVolume);

    // `position` is the setlist position a step through the setlist landed on, -1 for any other load.
    const auto load = [this] (int index, int position)
    {
        if (juce::isPositiveAndBelow (index, BelvarionLive::numCenas))
        {
            if (! sceneIsFilled (index))
            {
                avisarCenaVazia (index);
            }
            else
            {
                // A recall that cannot go on (a damaged page, the engine missing) is said where the player looks; one
                // still waiting for a timbre says its own outcome later.
                const bool step = position >= 0 && juce::isPositiveAndBelow (position, liveScenes->setlist.size)
                                  && liveScenes->setlist.entradas[(size_t) position] == index;
                const auto r = step ? liveScenes->aplicarCenaNaPosicao (position) : aplicarCena (index, 0, false);

                if (r != BelvarionLive::Resultado::Ok && r != BelvarionLive::Resultado::Vazia && r != BelvarionLive::Resultado::Carregando)
                    painelAvisar (BelvarionLive::avisoDoResultado (r, index));

                // Where the player looks: which scene was not loaded, why, and which one is on air now.
                if (r == BelvarionLive::Resultado::NaoGravou)
                {
                    const auto& s = *liveScenes;
                    const int onAir = s.cenaAtiva;
                    const auto onAirScene = juce::isPositiveAndBelow (onAir, BelvarionLive::numCenas) ? s.cenas[(size_t) onAir]
                                                                                                      : BelvarionLive::Cena();
                    showStageNotice (belvarion::stagenotice::sceneNotLoadedNotice (index, s.cenas[(size_t) index], onAir, onAirScene,
                                                                                   s.recusouAPaginaDaCenaNoAr(),
                                                                                   s.gravacaoDeCenasBloqueada));
                }
            }
        }

        refreshPerformanceSessionPanel();
    };
    session->aoCarregar = [load] (int index) { load (index, -1); };
    session->aoCarregarDoSetlist = [load] (int index, int position) { load (index, position); };
    session->aoPassarPorVazias = [this] (const juce::Array<int>& empty) { liveScenes->avisarCenasVaziasPassadas (empty); };
    session->aoGravar = [this] (int index) { recordSceneFromSessionPanel (index); };
    session->aoAvisar = [this] (const juce::String& text) { showStageNotice (text); };
    session->aoApagar = [this] (int index) { apagarCena (index); };
    session->aoSalvarDetalhes = [this] (int index, const BelvarionLive::Cena& scene)
    {
        atualizarMetadadosDaCena (index, scene);
        refreshPerformanceSessionPanel();
    };
    session->aoMarcarAndamento = [this] (int index, const BelvarionLive::Cena& scene)
    {
        // A tempo the file did not take is said as the tap's: the tapped tempo, why, and the one the scene keeps.
        const bool kept = liveScenes->atualizarMetadadosDaCena (index, scene);

        if (! kept && juce::isPositiveAndBelow (index, BelvarionLive::numCenas))
            showStageNotice (belvarion::stagenotice::tapTempoNotSavedNotice (index, liveScenes->cenas[(size_t) index], scene.bpm,
                                                                             liveScenes->gravacaoDeCenasBloqueada));

        refreshPerformanceSessionPanel();
        return kept;
    };
    session->aoAtualizarSetlist = [this] (const BelvarionLive::Setlist& setlist)
    {
        atualizarSetlist (setlist);
        refreshPerformanceSessionPanel();
    };
    session->aoPanico = [this] { performancePanic(); };
    session->aoPianoSeguro = [this] { activateEmergencyPiano(); };
    session->aoTestarPalco = [this] { runStageDiagnostic(); };
    session->aoAutoPatch = [this] { showAutoPatchBuilder(); };
    session->aoPlayback = [this] { showPlaybackFileChooser(); };
    session->aoPadContinuo = [this] { showPadWindow(); };
    session->aoSustain = [this] (bool on)
    {
        performanceSetSustain (on);
        refreshPerformanceSessionPanel();
    };
    session->aoTransposicao = [this] (int semitones)
    {
        performanceSetTranspose (semitones);
        refreshPerformanceSessionPanel();
    };
    session->aoVolumeDoPad = [this] (float level) { performanceSetPadVolume (level); };
    session->aoCanal = [this] (int channel) { performanceSelectChannel (channel); };
    session->aoExportar = [this] { exportCultSession(); };
    session->aoImportar = [this] { importCultSession(); };
    session->aoDesfazer = [this] { undoSceneChange(); };
    session->aoRefazer = [this] { redoSceneChange(); };
    session->aoFechar = [this] { closePerformancePanel(); };

    addChildComponent (*session);
    refreshPerformanceSessionPanel();
    answerFileChoicesFromQaSettings();
}

void MainComponent::answerFileChoicesFromQaSettings()
{
    // End-to-end runs press the real buttons; the system's file chooser is the one thing they cannot answer.
    if (auto files = belvarion::mainnav::qaChosenFiles (juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_SESSION_FILE", {})))
    {
        juce::Logger::writeToLog ("QA: arquivo de sessao vem de BELVARION_QA_SESSION_FILE");
        setSessionFileChooser ([files = *files] (bool, const juce::File&, std::function<void (juce::File)> done)
        {
            done (files.isEmpty() ? juce::File() : files.getFirst());
        });
    }

    if (auto files = belvarion::mainnav::qaChosenFiles (juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_STEM_FILES", {})))
    {
        juce::Logger::writeToLog ("QA: stems vem de BELVARION_QA_STEM_FILES");
        stageServices.chooseStemFiles = [files = *files] (int, std::function<void (juce::Array<juce::File>)> answer)
        {
            answer (files);
        };
    }
}

void MainComponent::refreshPerformanceSessionPanel()
{
    if (performanceSessionPanel == nullptr || ! performanceSessionPanel->isVisible() || liveScenes == nullptr)
        return;

    recordSceneHistoryPoint();
    pushPerformanceSessionState (*performanceSessionPanel);
}

void MainComponent::pushPerformanceSessionState (PerformanceSessionPanel& session)
{
    if (liveScenes == nullptr)
        return;

    auto* engine = getSolmeaLive();
    const bool sustainOn = engine != nullptr && engine->gsus != nullptr && engine->gsus->get();
    const int transpose = engine != nullptr && engine->gtransp != nullptr ? engine->gtransp->get() : 0;
    const bool padOn = pad != nullptr && pad->selectedKey.load() >= 0;
    session.atualizar (liveScenes->cenas.data(), liveScenes->setlist, liveScenes->cenaAtiva, padOn, sustainOn, transpose);
    session.mostrarMotivoSemCenaNoAr (liveScenes->motivoSemCenaNoAr());

    if (pad != nullptr)
        session.mostrarVolumeDoPad (pad->volumeParam != nullptr ? pad->volumeParam->get() : pad->gain.load());

    session.mostrarHistorico (sceneHistoryCursor > 0, sceneHistoryCursor + 1 < (int) sceneHistory.size());
    session.mostrarPlayback (stageServices.stems.stemsSounding());
}

bool MainComponent::atualizarSetlist (const BelvarionLive::Setlist& setlist)
{
    if (liveScenes == nullptr)
        return false;

    if (liveScenes->atualizarSetlist (setlist))
        return true;

    liveScenePanel->avisar (juce::String::fromUTF8 ("NÃO GRAVOU NO DISCO"));
    return false;
}

void MainComponent::recordSceneFromSessionPanel (int index)
{
    if (liveScenes == nullptr || ! juce::isPositiveAndBelow (index, BelvarionLive::numCenas))
        return;

    const auto record = [this, index]
    {
        // The open panel's refreshes keep the bank before the recording as a point of the scene history:
        // "DESFAZER" brings the old sound back.
        const auto r = capturarCena (index);
        painelAtualizar (liveScenes->cenas, liveScenes->cenaAtiva);
        refreshPerformanceSessionPanel();
        showStageNotice (belvarion::stagenotice::sceneRecordNotice (r, index, liveScenes->cenas[(size_t) index],
                                                                    liveScenes->gravacaoDeCenasBloqueada));
    };

    if (! sceneIsFilled (index))
    {
        record();
        return;
    }

    const auto n = juce::String (index + 1);
    const auto& name = liveScenes->cenas[(size_t) index].name;
    confirmar ("Substituir cena " + n,
               "A cena \"" + (name.trim().isEmpty() ? n : name.trim())
                   + juce::String::fromUTF8 ("\" já tem um som gravado. Gravar o som atual no lugar dele? Para voltar ao "
                                             "som de antes, toque em DESFAZER."),
               "Substituir", "Cancelar", record);
}

//==============================================================================
bool MainComponent::sceneHistoryHoldsPage (const juce::String& id) const
{
    for (const auto& point : sceneHistory)
    {
        for (const auto& scene : point.cenas)
            if (scene.idDeEstadoDoMotor.equalsIgnoreCase (id))
                return true;

        if (point.somTirado.has_value() && point.somTirado->guardado && point.somTirado->som.idDeEstadoDoMotor.equalsIgnoreCase (id))
            return true;
    }

    return false;
}

void MainComponent::dropSceneHistory (std::vector<SceneHistoryEntry>::iterator first, std::vector<SceneHistoryEntry>::iterator last)
{
    juce::StringArray released;

    for (auto it = first; it != last; ++it)
    {
        for (const auto& scene : it->cenas)
            released.addIfNotAlreadyThere (scene.idDeEstadoDoMotor);

        if (it->somTirado.has_value() && it->somTirado->guardado)
            released.addIfNotAlreadyThere (it->somTirado->som.idDeEstadoDoMotor);
    }

    sceneHistory.erase (first, last);

    // A page that neither the bank nor a point still kept names was only held for undo; it goes now.
    if (liveScenes != nullptr)
        for (const auto& id : released)
            liveScenes->paginas().removerSeOrfa (id, liveScenes->cenas);
}

void MainComponent::recordSceneHistoryPoint()
{
    if (liveScenes != nullptr)
        addSceneHistoryPoint ({ liveScenes->cenas, liveScenes->setlist, liveScenes->cenaAtiva });
}

void MainComponent::keepDeletedSoundInSceneHistory()
{
    if (liveScenes == nullptr)
        return;

    auto taken = liveScenes->tomarSomTiradoDoPalco();

    if (! taken.has_value())
        return;

    SceneHistoryEntry before { taken->cenasAntes, taken->setlistAntes, taken->cena };

    // The point recorded before the question, unless the bank changed while the question was up.
    if (! (juce::isPositiveAndBelow (sceneHistoryCursor, (int) sceneHistory.size())
           && sameSceneHistoryPoint (sceneHistory[(size_t) sceneHistoryCursor], before)))
        addSceneHistoryPoint (before);

    sceneHistory[(size_t) sceneHistoryCursor].somTirado = std::move (taken);
}

void MainComponent::addSceneHistoryPoint (SceneHistoryEntry point)
{
    if (liveScenes == nullptr)
        return;

    if (juce::isPositiveAndBelow (sceneHistoryCursor, (int) sceneHistory.size())
        && sameSceneHistoryPoint (sceneHistory[(size_t) sceneHistoryCursor], point))
        return;

    // A new change after undo: the points undone before it cannot be redone any more.
    if (sceneHistoryCursor + 1 < (int) sceneHistory.size())
        dropSceneHistory (sceneHistory.begin() + (sceneHistoryCursor + 1), sceneHistory.end());

    sceneHistory.push_back (std::move (point));

    if (sceneHistory.size() > maxSceneHistory)
        dropSceneHistory (sceneHistory.begin(), sceneHistory.begin() + (std::ptrdiff_t) (sceneHistory.size() - maxSceneHistory));

    sceneHistoryCursor = (int) sceneHistory.size() - 1;
}

bool MainComponent::stepSceneHistory (int step)
{
    const auto verb = juce::String (step < 0 ? "DESFAZER" : "REFAZER");

    if (liveScenes == nullptr)
        return false;

    // The bank as it is now is the point a step starts from: a change the panel has not refreshed since (a deletion
    // confirmed a moment ago) is not stepped over.
    recordSceneHistoryPoint();
    const int target = sceneHistoryCursor + step;

    if (! juce::isPositiveAndBelow (target, (int) sceneHistory.size()))
    {
        showStageNotice (verb + juce::String::fromUTF8 (step < 0 ? ": nenhuma mudança de cenas para desfazer"
                                                                  : ": nenhuma mudança de cenas para refazer"));
        return false;
    }

    auto& s = *liveScenes;
    const auto point = sceneHistory[(size_t) target];
    const SceneHistoryEntry before { s.cenas, s.setlist, s.cenaAtiva };

    if (! s.substituirBanco (point.cenas, point.setlist))
    {
        liveScenePanel->avisar (juce::String::fromUTF8 ("NÃO GRAVOU NO DISCO"));
        showStageNotice (verb + juce::String::fromUTF8 (": NÃO GRAVOU NO DISCO — as cenas ficaram como estavam"));
        juce::Logger::writeToLog ("LIVE: historico de cenas NAO aplicado; o arquivo de cenas nao foi gravado");
        return false;
    }

    sceneHistoryCursor = target;

    // The scene of the point goes on air again; after a deletion of the scene on air, with what was sounding then.
    auto soundBack = belvarion::stagenotice::SoundBack::scenesOwn;

    if (point.cenaAtiva != s.cenaAtiva && sceneIsFilled (point.cenaAtiva))
    {
        if (point.somTirado.has_value() && point.somTirado->cena == point.cenaAtiva)
        {
            soundBack = point.somTirado->guardado ? belvarion::stagenotice::SoundBack::whatWasSounding
                                                  : belvarion::stagenotice::SoundBack::asRecorded;
            s.devolverSomAoPalco (*point.somTirado);
        }
        else
        {
            aplicarCena (point.cenaAtiva, 0, false);
        }
    }

    painelAtualizar (s.cenas, s.cenaAtiva);

    // The point now stands for what the bank really holds (a recall may still be on its way), so the next refresh
    // does not take it for a new change and drop the points ahead.
    sceneHistory[(size_t) target] = { s.cenas, s.setlist, s.cenaAtiva, point.somTirado };
    juce::Logger::writeToLog (juce::String ("LIVE: historico de cenas ") + (step < 0 ? "desfeito" : "refeito") + " ("
                              + juce::String (target + 1) + "/" + juce::String ((int) sceneHistory.size()) + ")");
    const auto& after = sceneHistory[(size_t) target];
    showStageNotice (belvarion::stagenotice::sceneHistoryStepNotice (step < 0, { before.cenas, before.setlist, before.cenaAtiva },
                                                                     { after.cenas, after.setlist, after.cenaAtiva }, soundBack));
    refreshPerformanceSessionPanel();
    return true;
}
