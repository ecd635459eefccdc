// The continuous pad's floating panel and the pad editor page: built once and hidden, opened and closed from the
// header, the layer engines and the chain, refreshed by the MIDI side, and joined to MIDI learn.

#include "app/MainComponent.h"

#include "midi/MidiLearnSession.h"
#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"
#include "ui/learn/MidiLearnPanel.h"
#include "ui/padeditor/PadEditorPanel.h"
#include "ui/padpanel/PadNordImport.h"
#include "ui/padpanel/PadPanel.h"

void MainComponent::setUpPadPages()
{
    padPanel = std::make_unique<PadPanel> (pad);
    padPanel->setComponentID ("padPanel");
    padPanel->onClose = [this] { padPanelCloseHook(); };
    atualizarEtiquetasDoPad();
    midiSide->actions().atualizarBotoesDeCCDoPad();
    padPanel->onLearnTone = [this] (int target) { armPadToneLearn (target, false); };
    padPanel->onRequestLearnTone = [this] (int tone) { armPadToneLearn (tone, true); };
    padPanel->onStateChanged = [this] { saveChainState(); };
    padPanel->nordPadImporter = belvarion::padpanel::criarImportadorPadNord();
    padPanel->onCcButtonModeChanged = [this] (int tone, bool latching)
    {
        midiSide->actions().padPanelButtonModeChanged (tone, latching);
    };
    addChildComponent (*padPanel);

    // A key the pad cannot play is told at once, whoever chose it: the panel, a MIDI note, a scene or the pedal.
    if (pad != nullptr)
        pad->onSelectedKeyUnavailable = [safe = juce::Component::SafePointer<MainComponent> (this)]
        {
            if (auto* self = safe.getComponent())
                self->tellPadKeyUnavailable();
        };

    if (padSynthPointer != nullptr)
    {
        padEditorPanel = std::make_unique<PadEditorPanel> (*padSynthPointer);
        padEditorPanel->onClose = [this] { closePadEditor(); };
        padEditorPanel->onOpenPadWindow = [this] { showPadWindow(); };
        padEditorPanel->onStateChanged = [this] { saveChainState(); };
        padEditorPanel->getSamplePadEditor().nordImporter = SamplePadEditorPanel::createNordImporter();
        addChildComponent (*padEditorPanel);
    }
}

//==============================================================================
void MainComponent::padPanelCloseHook()
{
    if (padPanel != nullptr)
        padPanel->setVisible (false);

    if (! padEditorOpen)
        padButton.setToggleState (false, juce::dontSendNotification);

    // A pad tone armed for learning is dropped with the panel.
    if (auto* session = getMidiLearnSession())
        session->setPendingActionOnly (0, -1);

    if (midiLearnActive)
        if (auto* panel = getMidiLearnPanel())
            panel->showChooseTarget();
}

void MainComponent::tellPadKeyUnavailable()
{
    if (pad == nullptr || closing.load())
        return;

    const auto failure = pad->selectedKeyFailure();

    if (failure.isEmpty())
        return;

    // What a player expects on stage: the pad that sounds now goes on (the pad keeps its voices when a key of the
    // same sound cannot be prepared), and the key it plays is the selected one again, so that the panel, the pedal
    // and the session page show what is heard; from silence the pad stays off. The refused key is not left
    // waiting either: retried later, it would start by surprise in the middle of a song.
    const auto sounding = pad->getSoundingKey();
    auto refused = failure.key;

    // Another key chosen meanwhile is told by its own outcome.
    if (! pad->selectedKey.compare_exchange_strong (refused, sounding))
        return;

    if (sounding >= 0)
        pad->lastKey.store (sounding);

    pad->loaderWakeEvent.signal();

    // The scene on air that asked for the refused key sounds as it can: no change over it.
    if (liveScenes != nullptr)
        liveScenes->padRecusouTom (failure.key, sounding);

    auto text = juce::String::fromUTF8 ("Pad contínuo: ") + failure.file + juce::String::fromUTF8 (" não pode tocar — ")
                + failure.reason;

    if (sounding >= 0)
        text << "; continua em " << PadPanel::noteName (sounding);

    juce::Logger::writeToLog ("AVISO: " + text);
    showStageNoticeWhenSeen (text);

    if (padPanel != nullptr)
        padPanel->tomRecusado();

    refreshPerformanceSessionPanel();
}

void MainComponent::armPadToneLearn (int tone, bool fromMenu)
{
    auto* session = getMidiLearnSession();

    if (session == nullptr)
        return;

    if (fromMenu)
    {
        if (tone < 0 || tone > 11)
            return;

        if (! midiLearnActive)
            startMidiLearn();
    }

    if (! midiLearnActive)
        return;

    const int kind = tone < 0 ? 2 : 1;
    const int arg = tone < 0 ? -1 : std::min (tone, 11);
    const auto name = tone < 0 ? juce::String ("Pad Parar") : "Pad " + PadPanel::noteName (arg);
    session->setPendingActionOnly (kind, arg);

    if (auto* panel = getMidiLearnPanel())
        panel->showPlayNote (name);

    juce::Logger::writeToLog ("MIDI MAP: aguardando nota para " + name + (fromMenu ? " (pedido pelo menu do tom)" : ""));
}

//==============================================================================
void MainComponent::refreshPadPanel()
{
    padPanelRefreshState();
}

void MainComponent::padPanelRefreshState()
{
    if (padPanel != nullptr)
        padPanel->refreshState();

    // The pad's key changed (stopped by PANIC, a tone pressed): the scene on air holds the key it played.
    if (liveScenes != nullptr)
        liveScenes->agendarConferenciaDoPalco();
}

void MainComponent::padPanelRefreshFromProcessor()
{
    if (padPanel != nullptr)
        padPanel->refreshFromProcessor();
}

void MainComponent::padPanelSetButtonMarkers (const std::array<std::pair<bool, bool>, 13>& markers)
{
    if (padPanel == nullptr)
        return;

    for (size_t i = 0; i < markers.size(); ++i)
        padPanel->botoesDeCC[i] = { markers[i].first, markers[i].second };

    padPanel->repaint();
}

void MainComponent::atualizarEtiquetasDoPad()
{
    if (padPanel == nullptr)
        return;

    const auto labels = currentPadKeyLabels();
    std::array<PadPanel::TeclaMapeada, 12> tones {};

    for (size_t i = 0; i < tones.size(); ++i)
    {
        tones[i].rotulo = labels.tones[i];
        tones[i].tecladoLigado = labels.tonesConnected[i];
    }

    PadPanel::TeclaMapeada stop;
    stop.rotulo = labels.stop;
    stop.tecladoLigado = labels.stopConnected;
    padPanel->setTeclasMapeadas (tones, stop);
}

void MainComponent::padEditorRefreshFromProcessor()
{
    if (padEditorPanel != nullptr)
        padEditorPanel->refreshFromProcessor();
}

//==============================================================================
void MainComponent::showPadEditor (int channel, const juce::String& channelName)
{
    if (padEditorPanel == nullptr || padSynthPointer == nullptr)
    {
        padButton.setToggleState (false, juce::dontSendNotification);
        return;
    }

    closeScenesPage();
    hidePerformancePanel();

    if (midiMapButton.getToggleState() || midiLearnActive)
        finishMidiLearn (true);

    if (liveButton.getToggleState())
        liveButton.setToggleState (false, juce::dontSendNotification);

    if (liveScenePanel != nullptr)
        liveScenePanel->setVisible (false);

    padEditorOpen = true;
    padButton.setToggleState (true, juce::dontSendNotification);

    VedizurProcessor* engine = nullptr;

    for (int i = 0; i < belvarion::audiohost::ChainHost::numSlots && engine == nullptr; ++i)
        engine = dynamic_cast<VedizurProcessor*> (chain.slot (i).processor.load());

    padEditorPanel->getSamplePadEditor().setProcessor (engine);
    padEditorPanel->setSourceChannel (channel, channelName);
    padEditorPanel->refreshFromProcessor();

    padEditorPanel->setVisible (true);
    programDisplay.setVisible (false);
    resized();
    padEditorPanel->toFront (false);

    if (quickMappingActive)
        if (auto* panel = getMidiLearnPanel())
            panel->toFront (false);

    repaint();
}

void MainComponent::closePadEditor()
{
    if (! padEditorOpen && (padEditorPanel == nullptr || ! padEditorPanel->isVisible()))
    {
        padButton.setToggleState (false, juce::dontSendNotification);
        return;
    }

    padEditorOpen = false;
    padButton.setToggleState (false, juce::dontSendNotification);

    if (padEditorPanel != nullptr)
        padEditorPanel->setVisible (false);

    if (padPanel != nullptr && padPanel->isVisible())
        padPanelCloseHook();

    programDisplay.setVisible (! midiMapButton.getToggleState());
    saveChainState();
    resized();
    repaint();
}

void MainComponent::showPadWindow()
{
    const bool visible = padPanel != nullptr && padPanel->isVisible();
    juce::Logger::writeToLog ("PAD_CONTINUO: showPadWindow visible=" + juce::String (visible ? 1 : 0));

    if (padPanel == nullptr)
        return;

    if (visible)
    {
        padPanel->setVisible (false);
        padButton.setToggleState (padEditorOpen, juce::dontSendNotification);
        return;
    }

    const bool content = pad != nullptr && (PadProcessor::padsFolder().isDirectory() || pad->hasCustomNordPad());

    if (content)
    {
        padPanel->setVisible (true);
        padButton.setToggleState (true, juce::dontSendNotification);
        padPanel->refreshState();
        resized();
        padPanel->toFront (true);

        if (quickMappingActive)
            if (auto* panel = getMidiLearnPanel())
                panel->toFront (false);

        juce::Logger::writeToLog ("PAD_CONTINUO: painel aberto");
        return;
    }

    padButton.setToggleState (padEditorOpen, juce::dontSendNotification);

    // Where WAV files are looked for and the names they must have: a file of another name is ignored.
    const auto advice = PadProcessor::wavFolderAdvice();
    juce::Logger::writeToLog ("PAD_CONTINUO: sem conteudo; coloque os WAV " + advice.replace ("\n\n", " "));

    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::InfoIcon)
                                      .withTitle (juce::String::fromUTF8 ("Pad Contínuo"))
                                      .withMessage (juce::String::fromUTF8 ("Pad Contínuo não instalado.\n\nBaixe o pack em Bibliotecas, "
                                                                            "importe um Pad Nord (.nsmp/.nsmp3/.nsmp4/.ns4y/.ns4b) ou "
                                                                            "coloque seus arquivos WAV ")
                                                    + advice)
                                      .withButton ("Abrir Bibliotecas")
                                      .withButton ("Importar Pad Nord...")
                                      .withButton (juce::String::fromUTF8 ("Agora não"))
                                      .withAssociatedComponent (this),
                                  [safe = juce::Component::SafePointer<MainComponent> (this)] (int answer)
                                  {
                                      auto* self = safe.getComponent();

                                      if (self == nullptr)
                                          return;

                                      if (answer == 1)
                                          self->showLibraries();
                                      else if (answer == 2 && self->padPanel != nullptr)
                                          self->padPanel->importarPadNord ([safe] (bool installed)
                                          {
                                              auto* again = safe.getComponent();

                                              if (installed && again != nullptr && again->padPanel != nullptr
                                                  && ! again->padPanel->isVisible())
                                                  again->showPadWindow();
                                          });
                                  });
}

void MainComponent::closePadPanel()
{
    padPanelCloseHook();
}
