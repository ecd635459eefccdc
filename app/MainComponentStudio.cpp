// The recording studio's window: "Live Cam" opens it once, its hooks follow the recording, and teardown closes it.

#include "app/MainComponent.h"
#include "app/NativeWindowRaise.h"
#include "services/LibraryPack.h"
#include "studio/RecordingLeftovers.h"
#include "studio/StudioWindow.h"

// A press needs no check of its own for an open studio: openStudioWindow() decides between raising
// the existing window and creating one.
void MainComponent::wireStudioButton()
{
    liveCamButton.onClick = [this] { openStudioWindow(); };
}

// The result is null both when no window is held and when the held component is not a studio
// window, so callers must test it before use.
solmeastudio::Window* MainComponent::getStudioWindow() const
{
    return dynamic_cast<solmeastudio::Window*> (studioWindow.getComponent());
}

void MainComponent::openStudioWindow()
{
    // The open window may lie behind this one ("Voltar para a DAW"): raised on the display too, where "to front"
    // alone moves nothing.
    if (auto* open = getStudioWindow())
    {
        open->toFront (true);

        if (auto* peer = open->getPeer())
            belvarionRaiseNativeWindow (peer->getNativeHandle());

        // The button is lit without a notification, so its listeners do not take this update for
        // another press.
        liveCamButton.setToggleState (true, juce::dontSendNotification);
        return;
    }

    // No smart pointer owns the window here. It ends through an explicit delete, either in
    // closeStudioWindow() or in the callback handed to finishBeforeProgramCloses(), so a new way
    // of closing must not delete it a second time.
    auto* window = new solmeastudio::Window (pianoVisualState, audioTap, &deviceManager, this,
                                             appProperties.getUserSettings());
    studioWindow = window;

    if (auto* panel = window->getPanel())
        panel->raiseNativeWindow = [] (void* handle) { belvarionRaiseNativeWindow (handle); };

    liveCamButton.setToggleState (true, juce::dontSendNotification);

    // The hooks below live in the studio window and could run after this component is gone. The
    // safe pointer turns null at that moment, which is why each hook tests it before touching a
    // member.
    juce::Component::SafePointer<MainComponent> self (this);

    // Once the main component is gone the hook answers false, so the panel sees a save that did
    // not happen rather than a success.
    if (auto* panel = window->getPanel())
        panel->saveSettings = [self] { return self != nullptr && self->saveSettingsFile(); };

    window->onRecordingChanged = [self] (bool recording)
    {
        if (self == nullptr)
            return;

        // Setting a component property does not redraw it, so the repaint has to follow.
        self->liveCamButton.getProperties().set ("recording", recording);
        self->liveCamButton.repaint();
    };

    window->onClosed = [self]
    {
        if (self == nullptr)
            return;

        self->liveCamButton.setToggleState (false, juce::dontSendNotification);
        // The recording mark is cleared here as well, so the button does not depend on a last
        // onRecordingChanged (false) before the window goes.
        self->liveCamButton.getProperties().set ("recording", false);
        self->liveCamButton.repaint();

        // The recording the teardown waited for is complete (or its failure was seen): the teardown goes on.
        if (self->studioHoldsTeardown)
        {
            // The flag and the notice go before the lease. The notice's timer callback uses this
            // component, and giving up the lease is what lets the teardown continue.
            self->studioHoldsTeardown = false;
            self->studioClosingNotice.reset();
            self->releaseOwnerLease();
        }
    };

    window->toFront (true);
}

// The button is lit only while the studio is among the windows passed in, so an open studio that
// is missing from that list leaves it unlit, as does a closed one.
void MainComponent::refreshStudioEntry (const std::vector<juce::Component*>& windowsInFront)
{
    auto* studio = getStudioWindow();
    const bool inFront = studio != nullptr
                         && std::find (windowsInFront.begin(), windowsInFront.end(), studio) != windowsInFront.end();

    if (liveCamButton.getToggleState() != inFront)
        liveCamButton.setToggleState (inFront, juce::dontSendNotification);
}

void MainComponent::closeStudioWindow()
{
    // Deleting the window deletes its panel, which waits for a recording being finalised.
    if (auto* window = getStudioWindow())
        delete window;
}

// This is the blocking way out: the call returns only after the window and its panel are
// destroyed. finishStudioRecordingBeforeClosing() is the way that does not block.
void MainComponent::completeStudioRecordingNow()
{
    if (auto* window = getStudioWindow())
    {
        // The log line comes before the delete, so a long wait at shutdown has its reason in the
        // log while it lasts.
        if (auto* panel = window->getPanel(); panel != nullptr && panel->recordingRunning())
            juce::Logger::writeToLog ("SHUTDOWN: aguardando o Studio terminar de salvar o video");

        closeStudioWindow();
    }
}

namespace
{
    /** The main window's notice while the program waits for the studio's recording: said again before the short
        notice fades, for as long as the wait lasts. */
    class StudioClosingNotice : public juce::Timer
    {
    public:
        // The text is said at once and then every 2000 ms. The call goes through the member,
        // because the parameter is empty after the move.
        StudioClosingNotice (std::function<void()> sayIt) : say (std::move (sayIt))
        {
            say();
            startTimer (2000);
        }

        void timerCallback() override { say(); }

    private:
        std::function<void()> say;
    };
}

void MainComponent::finishStudioRecordingBeforeClosing()
{
    auto* window = getStudioWindow();
    auto* panel = window != nullptr ? window->getPanel() : nullptr;

    // The lease is asked for last, so none of the other early returns leaves one to give back. The
    // studioHoldsTeardown test makes a second call during the wait harmless: one wait takes one
    // lease, which onClosed releases.
    if (studioHoldsTeardown || panel == nullptr || ! panel->recordingRunning() || ! acquireOwnerLease())
        return;

    studioHoldsTeardown = true;
    juce::Logger::writeToLog ("SHUTDOWN: o Studio termina o video em segundo plano; o Belvarion fecha quando ele estiver salvo");

    // The user may close the window before the panel reports that it is done. The safe pointer is
    // null by then, and deleting null does nothing.
    juce::Component::SafePointer<juce::Component> safeWindow (window);
    panel->finishBeforeProgramCloses ([safeWindow] { delete safeWindow.getComponent(); });
    window->toFront (false);

    // The text is chosen afresh at each tick, so it changes from "saving" to "not saved" if the
    // recording stops while the window is still open. The constructor already runs this lambda
    // once, before the member is assigned.
    studioClosingNotice = std::make_unique<StudioClosingNotice> ([this, safeWindow]
    {
        auto* studio = dynamic_cast<solmeastudio::Window*> (safeWindow.getComponent());
        auto* running = studio != nullptr ? studio->getPanel() : nullptr;

        showStageNotice (running != nullptr && running->recordingRunning()
                             ? juce::String::fromUTF8 ("Salvando o vídeo do Studio; o Belvarion fecha em seguida.")
                             : juce::String::fromUTF8 ("Vídeo do Studio não salvo: feche a janela do Studio para sair."));
    });
}

void MainComponent::tellKeptStudioRecordings()
{
    auto* settings = appProperties.getUserSettings();

    // A start with nothing listed ends here, without rewriting the settings file.
    if (! solmeastudio::recordingWorkFoldersListed (*settings))
        return;

    // Told once: the list goes with this start (a save the disk refuses is said, and the next start tells again).
    const auto kept = solmeastudio::takeKeptRecordings (*settings);
    // The save comes before the empty check, so the removal of the list reaches the disk even when
    // no folder is left to report.
    saveSettingsFile();

    if (kept.empty())
        return;

    juce::StringArray places;

    for (const auto& k : kept)
    {
        const auto place = k.folder.getFullPathName() + " (" + BelvarionServices::humanBytes (k.bytes) + ")";
        juce::Logger::writeToLog ("STUDIO: arquivos parciais de gravacao nao concluida em " + place);
        places.add (place);
    }

    // The literals hold accented letters, which juce::String reads correctly only through
    // fromUTF8.
    const auto utf8 = [] (const char* text) { return juce::String::fromUTF8 (text); };
    const auto message = kept.size() == 1
                             ? utf8 ("Uma gravação do Studio não terminou, e os arquivos parciais dela ficaram na pasta oculta ")
                                   + places[0] + utf8 (".\n\nNada foi apagado. Se não precisar deles, apague essa pasta para "
                                                       "liberar o espaço no disco.")
                             : utf8 ("Gravações do Studio que não terminaram deixaram os arquivos parciais nestas pastas "
                                     "ocultas:\n")
                                   + places.joinIntoString ("\n")
                                   + utf8 ("\n\nNada foi apagado. Se não precisar deles, apague essas pastas para liberar o "
                                           "espaço no disco.");
    showNotice ({ utf8 ("Arquivos parciais do Studio"), message });
}
