// The main window's side of the live scenes: the seams the scene bank acts through, the buttons panel, the
// stage-safety dock and the note monitor with their hooks, the keys, MIDI actions and tap tempo that reach the
// scenes, the stage actions and the save-all control.

#include "app/MainComponent.h"
#include "app/BelvarionApplication.h"
#include "app/AppPaths.h"
#include "app/StageNotices.h"
#include "dsp/MasterProcessor.h"
#include "engine/state/VedizurProcessor.h"
#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"
#include "ui/toast/NoticeTimes.h"

using BelvarionLive::Resultado;

namespace
{
    juce::String scenesUtf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

//==============================================================================
void MainComponent::setUpLiveScenes()
{
    const auto settingsFile = belvarionSettingsFile();
    liveScenes = std::make_unique<belvarion::scenes::LiveScenes> (static_cast<belvarion::scenes::SceneHost&> (*this),
                                                                  belvarion::scenes::arquivoDeCenasAoLadoDe (settingsFile),
                                                                  belvarion::scenes::pastaDePaginasAoLadoDe (settingsFile));
    liveScenePanel = std::make_unique<LiveScenePanel>();
    stageSafetyDock = std::make_unique<StageSafetyDock>();
    performanceDock = std::make_unique<PerformanceDock> (pianoVisualState);
    sceneStrip = std::make_unique<SceneStrip>();
    scenesPage = std::make_unique<ScenesPage>();

    if (padSynthPointer != nullptr)
        performanceSessionPanel = std::make_unique<PerformanceSessionPanel> (*padSynthPointer);
}

void MainComponent::restaurarCenas()
{
    liveScenes->restaurarCenas (appProperties.getUserSettings());

    auto& panel = *liveScenePanel;
    panel.aoCarregar = [this] (int index)
    {
        const auto r = aplicarCena (index, 0, false);
        painelAtualizar (liveScenes->cenas, liveScenes->cenaAtiva);
        return r;
    };
    panel.aoGravar = [this] (int index)
    {
        const auto r = capturarCena (index);
        painelAtualizar (liveScenes->cenas, liveScenes->cenaAtiva);
        return r;
    };
    panel.aoRenomear = [this] (int index, juce::String name) { renomearCena (index, name); };
    panel.aoApagar = [this] (int index) { apagarCena (index); };
    panel.aoAtualizar = [this] (const BelvarionLive::Cena* cenas, int ativa)
    {
        if (scenesPage != nullptr)
            scenesPage->atualizar (cenas, ativa);

        if (sceneStrip != nullptr)
            sceneStrip->atualizar (cenas, ativa);
    };

    auto& page = *scenesPage;
    page.aoCarregar = [this] (int index)
    {
        const auto r = aplicarCena (index, 0, false);
        painelAtualizar (liveScenes->cenas, liveScenes->cenaAtiva);
        return r;
    };
    page.aoGravar = [this] (int index)
    {
        const auto r = capturarCena (index);
        painelAtualizar (liveScenes->cenas, liveScenes->cenaAtiva);
        return r;
    };
    page.aoSalvarDetalhes = [this] (int index, const BelvarionLive::Cena& edited) { atualizarMetadadosDaCena (index, edited); };
    page.aoApagar = [this] (int index) { apagarCena (index); };
    page.aoZerarTimbres = [this] { pedirConfirmacaoParaZerarVedizur(); };

    sceneStrip->aoEscolherCena = [this] (int index)
    {
        const auto r = aplicarCena (index, 0, false);
        painelAtualizar (liveScenes->cenas, liveScenes->cenaAtiva);
        return r;
    };
    sceneStrip->aoAbrirPagina = [this] { showScenesPage(); };
    sceneStrip->aoConferirCenaNoAr = [this] { liveScenes->conferirPalcoSobreACena(); };
    addChildComponent (panel);
    addChildComponent (page);
    addChildComponent (*sceneStrip);

    auto& dock = *stageSafetyDock;
    dock.onPanic = [this]
    {
        juce::Logger::writeToLog ("PANIC: botao fixo");
        performGlobalPanic (false);
    };
    dock.onReleaseNotes = [this] { soltarNotasPresas(); };
    dock.onTick = [this]
    {
        if (safetyDockReady)
            layoutSafetyDock();
    };
    addChildComponent (dock);

    setUpPerformanceSessionPanel();

    performanceDock->onShowEffects = [this] { showChannelEffectsInDock(); };
    performanceDock->onShowStagePanel = [this] { openInstrumentWorkspace(); };
    addChildComponent (*performanceDock);

    painelAtualizar (liveScenes->cenas, liveScenes->cenaAtiva);
}

juce::String MainComponent::liveSceneMarkFor (const juce::MemoryBlock& state)
{
    return liveScenes != nullptr ? liveScenes->marcaParaOSetup (state) : juce::String();
}

VedizurProcessor* MainComponent::getSolmeaLive() const
{
    return chain.getSolmeaLive();
}

//==============================================================================
Resultado MainComponent::aplicarCena (int index, int tentativa, bool esperandoMotor)
{
    return liveScenes->aplicarCena (index, tentativa, esperandoMotor);
}

Resultado MainComponent::aplicarCenaGravada (int index)
{
    const auto r = liveScenes->aplicarCenaGravada (index);
    painelAtualizar (liveScenes->cenas, liveScenes->cenaAtiva);
    return r;
}

Resultado MainComponent::capturarCena (int index) { return liveScenes->capturarCena (index); }
void MainComponent::apagarCena (int index)
{
    // The bank as it is now is a point of the scene history before the question, so that "DESFAZER" brings the
    // scene back, as the question says, whichever page it was deleted from. The session page, when it shows, then
    // shows the bank without the scene, as its other tools leave it after their change.
    recordSceneHistoryPoint();
    liveScenes->apagarCena (index, [this]
    {
        keepDeletedSoundInSceneHistory();
        refreshPerformanceSessionPanel();
    });
}
void MainComponent::renomearCena (int index, const juce::String& name) { liveScenes->renomearCena (index, name); }

void MainComponent::atualizarMetadadosDaCena (int index, const BelvarionLive::Cena& details)
{
    // Details the file did not take are said where the player looks: the editors still hold what was typed, and the
    // scene keeps what it had.
    if (! liveScenes->atualizarMetadadosDaCena (index, details) && juce::isPositiveAndBelow (index, BelvarionLive::numCenas))
        showStageNotice (belvarion::stagenotice::sceneDetailsNotSavedNotice (index, liveScenes->cenas[(size_t) index],
                                                                             liveScenes->gravacaoDeCenasBloqueada));
}

bool MainComponent::salvarCenas() { return liveScenes->salvarCenas(); }

// The keys 1 to 8, the arrows and the MIDI scene actions.
void MainComponent::aplicarCena (int scene)
{
    if (! juce::isPositiveAndBelow (scene, BelvarionLive::numCenas))
        return;

    aplicarCena (scene, 0, false);
    painelAtualizar (liveScenes->cenas, liveScenes->cenaAtiva);
}

void MainComponent::avisarCenaVazia (int scene)
{
    liveScenes->avisarCenaVazia (scene);
}

bool MainComponent::sceneIsFilled (int scene)
{
    return liveScenes != nullptr && juce::isPositiveAndBelow (scene, BelvarionLive::numCenas)
           && liveScenes->cenas[(size_t) scene].filled;
}

int MainComponent::activeScene() { return liveScenes != nullptr ? liveScenes->cenaAtiva : -1; }
int MainComponent::activeSceneIndex() { return activeScene(); }

bool MainComponent::scenePadKey (int scene, int& key)
{
    if (! sceneIsFilled (scene))
        return false;

    key = liveScenes->cenas[(size_t) scene].padKey;
    return true;
}

bool MainComponent::performancePanelTapFields (BelvarionMidiMapping::TapTempoFields& fields)
{
    if (liveScenes == nullptr)
        return false;

    if (auto* session = performanceSessionPanel.get())
    {
        // The hidden panel is not refreshed on its own; the tap must see the bank as it is now, or its details
        // write-back would undo a rename made since.
        pushPerformanceSessionState (*session);
        fields.hasPreviousTap = session->temToqueAnterior();
        fields.previousTapMs = session->ultimoToque();
        fields.activeScene = session->getAtiva();
        return true;
    }

    fields.hasPreviousTap = liveScenes->temUltimoToque;
    fields.previousTapMs = liveScenes->ultimoToqueMs;
    fields.activeScene = liveScenes->cenaAtiva;
    return true;
}

void MainComponent::performancePanelTapped (uint32_t tapMs, int, double)
{
    // 200 to 2000 ms after the previous tap sets the active scene's tempo; the panel's tap when it exists.
    if (auto* session = performanceSessionPanel.get())
        session->tocar (tapMs);
    else
        liveScenes->tocarTempo (tapMs);
}

//==============================================================================
belvarion::scenes::SceneEngine* MainComponent::sceneEngine()
{
    // Built afresh for every operation: a slot's engine may have been replaced since the last one.
    auto* engine = getSolmeaLive();
    liveEngineSeam.reset();

    if (engine != nullptr)
        liveEngineSeam = std::make_unique<belvarion::scenes::VedizurSceneEngine> (*engine, &engineOwnWrites);

    return liveEngineSeam.get();
}

belvarion::scenes::ScenePad* MainComponent::scenePad()
{
    if (pad == nullptr)
        return nullptr;

    if (padSeam == nullptr)
        padSeam = std::make_unique<belvarion::scenes::PadSceneTarget> (*pad, [this] (const std::function<void()>& set)
        {
            chain.setPadLevelsForScene (set);
        });

    return padSeam.get();
}

belvarion::scenes::SceneMaster* MainComponent::sceneMaster()
{
    if (master == nullptr)
        return nullptr;

    if (masterSeam == nullptr)
        masterSeam = std::make_unique<belvarion::scenes::MasterSceneTarget> (*master);

    return masterSeam.get();
}

void MainComponent::agendar (int ms, std::function<void()> fn)
{
    auto run = [safe = juce::Component::SafePointer<MainComponent> (this), fn = std::move (fn)]
    {
        if (auto* self = safe.getComponent(); self != nullptr && ! self->closing.load())
            fn();
    };

    if (ms <= 0)
        juce::MessageManager::callAsync (std::move (run));
    else
        juce::Timer::callAfterDelay (ms, std::move (run));
}

void MainComponent::limparPickups()
{
    if (midiSide != nullptr)
        midiSide->routes().clearPickups();
}

void MainComponent::avancarPedidoDeGravacaoDoSetup()
{
    if (++saveRequestGeneration == 0)
        ++saveRequestGeneration;
}

void MainComponent::mostrarMasterNoFader (float db)
{
    masterSlider.setValue (db, juce::dontSendNotification);
}

void MainComponent::painelAtualizar (const BelvarionLive::Banco& cenas, int ativa)
{
    // Every view of the scene on air also shows when the desk holds changes made after it.
    const int kept = liveScenes != nullptr ? liveScenes->cenaComAjustesMantidos() : -1;

    if (scenesPage != nullptr)
        scenesPage->mostrarAjustesMantidos (kept);

    if (sceneStrip != nullptr)
        sceneStrip->mostrarAjustesMantidos (kept);

    if (performanceSessionPanel != nullptr)
        performanceSessionPanel->mostrarAjustesMantidos (kept);

    if (liveScenePanel != nullptr)
    {
        liveScenePanel->mostrarAjustesMantidos (kept);
        liveScenePanel->atualizar (cenas.data(), ativa);
    }

    // The session page open meanwhile (a scene reconciled at the start, a recall from a key or a pedal) shows the
    // bank and the scene on air as they are now; only its own tools mark points of the scene history.
    if (performanceSessionPanel != nullptr && performanceSessionPanel->isVisible())
        pushPerformanceSessionState (*performanceSessionPanel);

    // The program display names the scene on air too: at once rather than at the next tick, and also while it is
    // hidden, so that it shows the scene on air the moment a page gives its place back.
    refreshProgramDisplay();
}

void MainComponent::avisoCurtoDeCenaVazia (int index)
{
    showStageNotice ("Cena " + juce::String (index + 1) + " vazia");
}

void MainComponent::confirmar (const juce::String& title, const juce::String& message, const juce::String& ok,
                               const juce::String& cancel, std::function<void()> onConfirm)
{
    if (stageServices.askConfirmation)
    {
        stageServices.askConfirmation (title, message, ok, cancel,
                                       [safe = juce::Component::SafePointer<MainComponent> (this), onConfirm] (bool confirmed)
        {
            if (safe.getComponent() != nullptr && confirmed && onConfirm != nullptr)
                onConfirm();
        });
        return;
    }

    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, title, message, ok, cancel, this,
                                        juce::ModalCallbackFunction::create (
                                            [safe = juce::Component::SafePointer<MainComponent> (this),
                                             onConfirm = std::move (onConfirm)] (int result)
    {
        if (safe.getComponent() != nullptr && result == 1 && onConfirm != nullptr)
            onConfirm();
    }));
}

//==============================================================================
void MainComponent::soltarNotasPresas()
{
    if (auto* engine = sceneEngine())
        engine->injectAllNotesOff();

    juce::Logger::writeToLog ("PANIC: notas soltas pelo botao fixo (Soltar notas)");
    tellSafetyAction (belvarion::stagenotice::SafetyAction::releaseNotes);
}

void MainComponent::stageReleaseNotes()
{
    // The editor has let its engine's notes go and logged where it was pressed.
    tellSafetyAction (belvarion::stagenotice::SafetyAction::releaseNotes);
}

void MainComponent::pedirConfirmacaoParaZerarVedizur()
{
    confirmar ("Zerar todos os timbres",
               scenesUtf8 ("Isso remove os timbres e plugins dos canais e deixa todos os faders no fundo.\n\n"
                           "As cenas que já foram salvas não serão apagadas."),
               "Zerar", "Cancelar", [this]
    {
        juce::Timer::callAfterDelay (20, [safe = juce::Component::SafePointer<MainComponent> (this)]
        {
            if (auto* self = safe.getComponent())
                self->zerarVedizurEAvisar();
        });
    });
}

juce::String MainComponent::avisoDaZeragem (Zeragem outcome)
{
    switch (outcome)
    {
        case Zeragem::feita:                return "VEDIZUR ZERADOS - CENAS SALVAS PRESERVADAS";
        // The channels are empty, but the setup on disk still holds them: the save control writes it again.
        case Zeragem::feitaSemGravarOSetup: return scenesUtf8 ("CANAIS ZERADOS, SETUP NÃO GRAVADO - TOQUE SALVAR");
        case Zeragem::recusada:             break;
    }

    return "NAO FOI POSSIVEL ZERAR COM SEGURANCA";
}

void MainComponent::zerarVedizurEAvisar()
{
    const auto outcome = zerarVedizurDoProjeto();
    const auto text = avisoDaZeragem (outcome);
    liveScenePanel->avisar (text);

    // The scenes page hides the scene buttons: the page, when open, tells the outcome as well.
    if (scenesPageOpen && scenesPage != nullptr)
        scenesPage->mostrarAviso (text, outcome != Zeragem::feita);
}

MainComponent::Zeragem MainComponent::zerarVedizurDoProjeto()
{
    auto* engine = sceneEngine();

    if (engine == nullptr)
        return Zeragem::recusada;

    auto& s = *liveScenes;
    const int oldPos = s.setlist.pos, oldActive = s.cenaAtiva, oldPrepared = s.cenaVaziaPreparada;
    s.setlist.pos = s.cenaAtiva = s.cenaVaziaPreparada = -1;

    if (! s.salvarCenas())
    {
        s.setlist.pos = oldPos;
        s.cenaAtiva = oldActive;
        s.cenaVaziaPreparada = oldPrepared;
        return Zeragem::recusada;
    }

    s.iniciarNovoPedido();
    s.limparMotorLiveParaPaginaVazia (*engine);

    if (padSynthPointer != nullptr)
    {
        padSynthRequestPanic();
        padSynthSetEngineEnabled (false);
    }

    resetMidiTransportState (false);
    liveScenePanel->semAlvo();
    painelAtualizar (s.cenas, s.cenaAtiva);
    repaint();

    const bool ok = chain.saveChainState();
    s.agendarFimDaSupressaoDeGravacaoDaCena (s.geracaoDeCena);
    juce::Logger::writeToLog (ok ? "LIVE: todos os timbres e canais foram zerados"
                                 : "LIVE: timbres zerados, mas o setup vazio NAO foi gravado");
    return ok ? Zeragem::feita : Zeragem::feitaSemGravarOSetup;
}

//==============================================================================
void MainComponent::salvarTudo()
{
    auto& s = *liveScenes;
    int scene = -1;

    if (juce::isPositiveAndBelow (s.cenaVaziaPreparada, BelvarionLive::numCenas) && ! s.cenas[(size_t) s.cenaVaziaPreparada].filled)
        scene = s.cenaVaziaPreparada;
    else if (juce::isPositiveAndBelow (s.cenaAtiva, BelvarionLive::numCenas) && s.cenas[(size_t) s.cenaAtiva].filled)
        scene = s.cenaAtiva;

    bool sceneFailed = false;

    if (scene >= 0)
    {
        const auto r = capturarCena (scene);
        painelAtualizar (s.cenas, s.cenaAtiva);

        if (r != Resultado::Ok)
        {
            sceneFailed = true;
            liveScenePanel->avisar (r == Resultado::MotorIndisponivel ? scenesUtf8 ("MOTOR INICIANDO… TOQUE SALVAR DE NOVO")
                                    : r == Resultado::Carregando     ? scenesUtf8 ("CARREGANDO TIMBRE… TOQUE SALVAR DE NOVO")
                                                                     : BelvarionLive::avisoDoResultado (r, scene));
        }
    }

    const bool chainSaved = chain.saveChainState();
    const bool mapsSaved = midiSide->store().saveMidiMapPair();
    const bool scenesSaved = s.salvarCenas();
    audioDeviceHost.saveAudioStateNow();
    const bool settingsSaved = appProperties.getUserSettings() == nullptr || saveSettingsFile();

    const auto& store = midiSide->store();
    const bool ccFailed = ! mapsSaved && ! store.ccFutureProtected;
    const bool noteFailed = ! mapsSaved && ! store.noteFutureProtected;

    bool scenesFailed = false;

    if (! scenesSaved)
    {
        if (! s.gravacaoDeCenasBloqueada)
        {
            scenesFailed = true;
        }
        else
        {
            std::unique_ptr<juce::XmlElement> doc;
            scenesFailed = belvarion::scenes::lerDocumentoDeCenas (s.arquivoDeCenas(), doc)
                           == belvarion::scenes::EstadoDoArquivoDeCenas::danificado;
        }
    }

    const bool failed = sceneFailed || ! chainSaved || ! settingsSaved || ccFailed || noteFailed || scenesFailed;
    falhaNaGravacao = failed;
    falhaSoDoSetup = failed && ! (sceneFailed || ccFailed || noteFailed || scenesFailed);

    // A failure stays on the control ("⚠ Não salvo" when the settings file is what could not be written).
    if (failed)
    {
        mostrarEstadoDaGravacao();
    }
    else
    {
        saveButton.setButtonText (scenesUtf8 ("✓ Salvo!"));
        saveButton.setColour (juce::TextButton::textColourOffId, savedTextColour);
    }

    if (failed)
    {
        juce::String line ("SALVAR: falhou em ");

        if (sceneFailed) line << "cena atual ";
        if (! chainSaved) line << "setup ";
        if (ccFailed) line << "mapa de CCs ";
        if (noteFailed) line << "mapa de notas ";
        if (scenesFailed) line << "cenas ";
        if (! settingsSaved) line << scenesUtf8 ("config de áudio");

        juce::Logger::writeToLog (line);
    }

    if (! chain.failedStateCaptures.isEmpty() && ! avisoDePluginMostrado)
    {
        avisoDePluginMostrado = true;
        showNotice ({ scenesUtf8 ("Ajustes de plugin não guardados"),
                      "O setup foi salvo, mas " + chain.failedStateCaptures.joinIntoString (", ")
                          + scenesUtf8 (" não entregou os ajustes internos.\n\nEsse plugin vai reabrir no estado padrão. "
                                        "O resto do setup está guardado normalmente.") });
    }

    const int g = ++geracaoDoSalvar;

    juce::Timer::callAfterDelay (belvarion::notices::onScreenMs (failed ? 3000 : 1400), [safe = juce::Component::SafePointer<MainComponent> (this), g]
    {
        auto* self = safe.getComponent();

        if (self == nullptr || self->geracaoDoSalvar != g || self->falhaNaGravacao)
            return;

        self->mostrarEstadoDaGravacao();
    });
}
