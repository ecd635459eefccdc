// The main window's pages and overlays: which opens over which, what each hides and shows, the buttons that
// mirror them, and the small services of the same shell (load queries, memory warning, the stage notice).

#include "app/MainComponent.h"
#include "app/SafetyDockPlacement.h"
#include "app/Utf8.h"
#include "engine/state/VedizurProcessor.h"
#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"
#include "services/ui/LibraryCatalogPanel.h"
#include "ui/about/AboutPanel.h"
#include "ui/more/MoreSheet.h"
#include "ui/audio/AudioSettingsHolder.h"
#include "ui/console/VedizurEditor.h"
#include "ui/picker/VelocityCurvePanel.h"

#include <utility>

using belvarion::utf8;

namespace
{
    /** Posts a call on the component to the message loop; it is dropped when the component is gone by then. */
    template <typename Fn>
    void postToMainComponent (MainComponent& mc, Fn&& fn)
    {
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MainComponent> (&mc), fn = std::forward<Fn> (fn)]
        {
            if (auto* self = safe.getComponent())
                fn (*self);
        });
    }
}

//==============================================================================
void MainComponent::showAudioSettings()
{
    if (librariesPage != nullptr)
        return;

    if (audioSettingsPage != nullptr)
    {
        audioSettingsPage.reset();
        audioMidiButton.repaint();
        refreshRailActive();
        return;
    }

    if (audioSettingsPageFactory == nullptr)
        return;

    audioSettingsPage = audioSettingsPageFactory();

    if (audioSettingsPage == nullptr)
        return;

    audioMidiButton.repaint();
    addAndMakeVisible (*audioSettingsPage);
    audioSettingsPage->setBounds (getLocalBounds());
    audioSettingsPage->toFront (true);
    audioSettingsPage->grabKeyboardFocus();
}

void MainComponent::closeAudioSettingsPage()
{
    if (audioSettingsPage == nullptr)
        return;

    audioSettingsPage.reset();
    audioMidiButton.repaint();
    refreshRailActive();
}

std::unique_ptr<juce::Component> MainComponent::makeCurveEditor (VedizurProcessor& engine, std::function<void()> onClose)
{
    auto panel = std::make_unique<VelocityCurvePanel> (engine, 18.0f);
    panel->onClose = std::move (onClose);
    return panel;
}

void MainComponent::setUpAudioSettingsPage()
{
    // The page is built here and wired through the host interface; tests may install a stand-in.
    setAudioSettingsPageFactory ([this]() -> std::unique_ptr<juce::Component>
    {
        return std::make_unique<belvarion::audiopage::AudioSettingsHolder> (*this, static_cast<belvarion::audiopage::AudioPageHost&> (*this));
    });

    audioMidiButton.label = audioMidiButton.getButtonText();
    audioMidiButton.isActive = [this] { return audioSettingsPage != nullptr; };
}

juce::uint32 MainComponent::lastMidiActivityMs()
{
    return midiSide->state().lastMidiActivityMs.load();
}

void MainComponent::showAbout()
{
    if (librariesPage != nullptr)
        return;

    if (aboutPanel != nullptr)
    {
        aboutPanel.reset();
        return;
    }

    aboutPanel = std::make_unique<AboutPanel>();
    aboutPanel->onClose = [this] { postToMainComponent (*this, [] (MainComponent& self) { self.aboutPanel.reset(); }); };
    addAndMakeVisible (*aboutPanel);

    const auto place = belvarion::mainnav::placeAboutPanel (layout.contentArea, getLocalBounds(), AboutPanel::naturalWidth,
                                                            AboutPanel::naturalHeight);

    if (place.transformed)
        aboutPanel->setTransform (juce::AffineTransform::scale (place.scale));

    aboutPanel->setTopLeftPosition (place.topLeft);
    aboutPanel->toFront (false);
}

void MainComponent::showMoreSheet()
{
    std::vector<MoreSheet::Item> items {
        { "navMidi", "Mapear MIDI", utf8 ("Ligar botões do teclado às funções"), &midiMapButton, true },
        { "navLiveCam", "SolmeaCam", utf8 ("Câmera ao vivo"), &liveCamButton, true },
        { "navPlugins", "Plugins", "Instrumentos e efeitos instalados", &pluginsButton, true },
        { "navLibraries", "Bibliotecas", "Baixar e organizar timbres", &librariesButton, false },
        { "navSpeaker", utf8 ("Áudio e MIDI"), utf8 ("Saída, latência e teclados"), &audioMidiButton, false },
    };

    auto sheet = std::make_unique<MoreSheet> (std::move (items));
    auto* created = sheet.get();

    // Only the sheet that asks goes: a newer one opened meanwhile stays.
    sheet->onDismiss = [this, created]
    {
        postToMainComponent (*this, [created] (MainComponent& self)
        {
            if (self.moreSheet.get() == created)
                self.moreSheet.reset();
        });
    };

    sheet->setBounds (getLocalBounds());
    sheet->setLeftInset (moreButton.getRight());
    sheet->resized();
    addAndMakeVisible (*sheet);
    sheet->toFront (true);
    moreSheet = std::move (sheet);
}

//==============================================================================
void MainComponent::showScenesPage()
{
    if (scenesPage == nullptr || liveScenes == nullptr)
        return;

    leaveWorkspaceForPage();

    // The session page and the scenes page take the same place: one gives way to the other.
    hidePerformancePanel();
    scenesPageOpen = true;
    scenesPage->atualizar (liveScenes->cenas.data(), liveScenes->cenaAtiva);
    programDisplay.setVisible (false);
    resized();
    scenesPage->toFront (false);
    keepOverlaysAbovePage();
    repaint();
}

void MainComponent::leaveWorkspaceForPage()
{
    if (midiMapButton.getToggleState() || midiLearnActive)
        finishMidiLearn (true);

    if (padEditorOpen)
        closePadEditor();

    if (liveScenePanel != nullptr)
        liveScenePanel->setVisible (false);
}

void MainComponent::keepOverlaysAbovePage()
{
    // Full-window overlays stay above the page; the library page ends topmost.
    for (auto* overlay : { audioSettingsPage.get(), static_cast<juce::Component*> (aboutPanel.get()),
                           static_cast<juce::Component*> (librariesPage.get()) })
        if (overlay != nullptr && overlay->isVisible())
            overlay->toFront (false);
}

void MainComponent::closeScenesPage()
{
    if (! scenesPageOpen)
        return;

    scenesPageOpen = false;

    if (scenesPage != nullptr)
        scenesPage->setVisible (false);

    programDisplay.setVisible (! midiMapButton.getToggleState());
    resized();
    repaint();
}

belvarion::mainnav::PadKeyLabels MainComponent::currentPadKeyLabels()
{
    std::vector<belvarion::mainnav::PadKeyMapping> mappings;

    {
        auto& state = midiSide->state();
        const juce::ScopedLock lock (state.midiMapLock);

        for (const auto& [key, action] : state.noteActionMap)
            mappings.push_back ({ key.number, key.source, action.kind, action.arg });
    }

    juce::StringArray connected;

    for (const auto& device : juce::MidiInput::getAvailableDevices())
        connected.add (device.identifier);

    return belvarion::mainnav::padKeyLabelsFor (mappings, connected);
}

//==============================================================================
void MainComponent::togglePerformancePanel()
{
    if (performancePanelOpen)
        closePerformancePanel();
    else
        showPerformancePanel();
}

void MainComponent::showPerformancePanel()
{
    if (performanceSessionPanel == nullptr || liveScenes == nullptr)
        return;

    // While mapping the page opens under the learn overlay, which keeps learning: a press on its scene buttons or
    // "TAP" arms their actions.
    const bool learning = midiLearnActive;

    if (! performancePanelOpen)
        sceneRowBeforeSessionPage = liveScenePanel != nullptr && liveScenePanel->isVisible();

    if (learning)
        closeMidiMappingPage();
    else
        leaveWorkspaceForPage();

    closeScenesPage();
    performancePanelOpen = true;
    programDisplay.setVisible (false);
    resized();
    performanceSessionPanel->toFront (false);

    if (learning)
        bringToFrontInOrder (layout);

    // What it shows, and the scene history's point for the bank as the player finds it.
    refreshPerformanceSessionPanel();
    keepOverlaysAbovePage();
    repaint();
}

bool MainComponent::hidePerformancePanel()
{
    const bool wasOpen = performancePanelOpen;
    performancePanelOpen = false;

    if (performanceSessionPanel != nullptr)
        performanceSessionPanel->setVisible (false);

    return wasOpen;
}

void MainComponent::closePerformancePanel()
{
    if (! hidePerformancePanel())
        return;

    // The mixer comes back as the page found it: with the compact header's row of scene buttons when it showed then
    // (the desktop header carries the scenes in its strip instead).
    if (std::exchange (sceneRowBeforeSessionPage, false) && liveScenePanel != nullptr && ! layout.desktopShell
        && ! midiMapButton.getToggleState())
        liveScenePanel->setVisible (true);

    programDisplay.setVisible (! midiMapButton.getToggleState() && (liveScenePanel == nullptr || ! liveScenePanel->isVisible()));
    resized();
    repaint();
}

//==============================================================================
void MainComponent::showDesktopWorkspace()
{
    hidePerformancePanel();

    if (dockedEditor == nullptr)
        chain.openEditorForSlot (0);

    resized();
    repaint();
}

void MainComponent::openSidebarTimbreCategory (int category)
{
    auto* engine = chain.getSolmeaLive();

    if (engine == nullptr)
        return;

    // No channel selected reads as the first.
    const int channel = juce::jlimit (0, 13, engine->selectedLayer.load());
    engine->selectedLayer.exchange (channel);
    showDesktopWorkspace();

    // The picker opens once the console is docked, on the asked family.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MainComponent> (this), category, channel]
    {
        if (safe == nullptr)
            return;

        if (auto* console = dynamic_cast<VedizurEditor*> (safe->getDockedEditor()))
        {
            if (console->timbrePicker == nullptr || console->pickerLayer != channel)
                console->openPickerFor (channel);

            if (console->timbrePicker != nullptr)
                console->timbrePicker->selectCategory (category);
        }
    });
}

void MainComponent::openInstrumentWorkspace()
{
    if (padEditorOpen)
        closePadEditor();

    // The Nord panel opens over the console: the scenes page, the session page and the live scene panel step aside.
    scenesPageOpen = false;
    hidePerformancePanel();

    if (scenesPage != nullptr)
        scenesPage->setVisible (false);

    if (liveScenePanel != nullptr)
        liveScenePanel->setVisible (false);

    if (! (dockedEditorIsLayerEngine && dockedEditor != nullptr))
        chain.openEditorForSlot (0);

    resized();

    // The Stage entry plays the Nord: the console opens its editor, loading a first program into an empty engine.
    if (auto* console = getConsole())
        console->openInteractiveNordStage4();

    repaint();
}

void MainComponent::showChannelEffectsInDock()
{
    bottomDockShowsNotes = false;

    if (auto* settings = appProperties.getUserSettings())
        settings->setValue ("bottomDock", "fx");

    resized();
}

void MainComponent::toggleNotesDock()
{
    bottomDockShowsNotes = ! bottomDockShowsNotes;

    if (auto* settings = appProperties.getUserSettings())
        settings->setValue ("bottomDock", bottomDockShowsNotes ? "notes" : "fx");

    resized();
}

//==============================================================================
void MainComponent::showStageNotice (const juce::String& text)
{
    // A notice in front of the other windows repeats the one shown before it; a new notice takes its place.
    if (floatingStageNotice != nullptr)
        floatingStageNotice->hide();

    importNoticeHold.covered (juce::Time::getMillisecondCounter());
    const auto area = belvarion::mainnav::stageNoticeArea (getLocalBounds(), layout.headerHeight, layout.displayRowHeight);
    stageToast.show (text, area, belvarion::mainnav::stageNoticeScale (getWidth(), getHeight()));

    // Never over PANIC, "Soltar notas", the way back to the mixer or what the player has just pressed: the notice
    // steps down to where it covers no control, else none of those.
    using namespace belvarion::mainlayout;
    auto reach = controlsInReach (*this, lastPressedControl.getComponent(), { &stageToast, &tooltipWindow });
    stageToast.setBounds (placeStageNotice (stageToast.getBounds(), area, meetingProbe (std::move (reach.all)),
                                            meetingProbe (std::move (reach.neededNext))));
}

//==============================================================================
belvarion::mainnav::LoadReport MainComponent::currentLoadReport()
{
    std::vector<belvarion::mainnav::EngineLoadState> engines;

    for (int i = 0; i < belvarion::audiohost::ChainHost::numSlots; ++i)
        if (auto* engine = dynamic_cast<VedizurProcessor*> (chain.slot (i).processor.load()))
            engines.push_back ({ engine->entriesReady, engine->isBusyLoading() });

    return belvarion::mainnav::loadReportFor (engines);
}

bool MainComponent::isStillLoading() { return currentLoadReport().stillLoading; }
float MainComponent::getLoadingProgress() { return currentLoadReport().progress; }
juce::String MainComponent::getLoadingDetail() { return currentLoadReport().detail; }

void MainComponent::handleMemoryWarning()
{
    // A preview is the one thing that can go at once without the player hearing a gap in the set.
    if (auto* engine = chain.getSolmeaLive(); engine != nullptr && engine->audition != nullptr)
        engine->audition->cancelNow();
}
