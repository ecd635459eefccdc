// Notices the player must see in every layout: a failed load into a channel (told once the window shows, also when
// the load failed late on the loader thread), a saved state the chain's restore could not give back (a box, once the
// window shows) and a timbre that loaded without some of its files, and what PANIC and "Soltar notas" did, the
// latched sustain included.

#include "app/BelvarionApplication.h"
#include "app/MainComponent.h"
#include "app/StageNotices.h"
#include "engine/state/VedizurProcessor.h"
#include "pads/PadProcessor.h"

using belvarion::stagenotice::SafetyAction;

//==============================================================================
void MainComponent::tellLoadFailures()
{
    // A notice shown while the window is not on screen (the start behind the splash, a minimised window) would be
    // gone before the player could read it: the failures wait in their engine until the window shows.
    if (closing.load() || ! isShowing())
        return;

    // A stage tool trying sounds tells their failures with its own result.
    if (*stageServices.toolsTryingSounds > 0)
        return;

    // The saved setup's loads end one after another, each on the library pool: what they could not bring back is
    // told in one notice once the last has ended, not one channel at a time (each notice covering the one before).
    for (int s = 0; s < belvarion::audiohost::ChainHost::numSlots; ++s)
        if (auto* engine = dynamic_cast<VedizurProcessor*> (chain.slot (s).processor.load()); engine != nullptr
                                                                                             && engine->hasStateRestoreLoadInFlight())
            return;

    // A notice that waited for the window comes first; the failures follow at the next look.
    if (stageNoticeWaiting.isNotEmpty())
    {
        showStageNoticeWhenSeen (stageNoticeWaiting);
        return;
    }

    // What the last close could not write, and that the settings cannot be saved, once nothing else is on screen.
    if (avisarFechamentoAnterior() || avisarConfiguracoesNaoSalvas())
        return;

    // A session import says where the replaced session was kept: what its set-up could not load follows once that
    // has had its time.
    if (importNoticeHold.holds (juce::Time::getMillisecondCounter()))
        return;

    std::vector<belvarion::engine::LayerLoadFailure> failures;
    std::vector<belvarion::engine::LeftOutFiles> without;

    for (int s = 0; s < belvarion::audiohost::ChainHost::numSlots; ++s)
        if (auto* engine = dynamic_cast<VedizurProcessor*> (chain.slot (s).processor.load()))
        {
            for (auto& f : engine->takeUntoldLoadFailures())
                failures.push_back (std::move (f));

            for (auto& t : engine->takeUntoldLeftOutFiles())
                without.push_back (std::move (t));
        }

    // What the chain's restore could not give its engines and pads: a box that stays until the player has read it
    // (a notice of seconds is easily missed while the window settles), since the channels or the pad start without
    // the saved setup; it is kept as it was, and said again at the next start while it still cannot be read.
    if (const auto unrestored = chain.takeUntoldStateFailures(); ! unrestored.isEmpty())
    {
        juce::Logger::writeToLog ("AVISO: " + unrestored.joinIntoString ("; "));

        if (belvarionDisplayAvailable())
            juce::AlertWindow::showMessageBoxAsync (
                juce::MessageBoxIconType::WarningIcon, juce::String::fromUTF8 ("Setup salvo não pôde ser lido"),
                unrestored.joinIntoString ("\n")
                    + juce::String::fromUTF8 ("\n\nO Belvarion abriu sem essa parte do setup. Ela continua gravada como "
                                              "estava até você mudar esses sons."),
                "Entendi");
    }

    // The continuous pad's saved file is named beside the channels' files, each told from the others.
    const auto padFailure = pad != nullptr ? pad->takeUntoldRestoreFailure() : PadProcessor::RestoreFailure {};
    juce::StringArray named;

    for (const auto& f : failures)
        named.add (f.path);

    juce::String text = belvarion::engine::loadFailureNotice (failures, { padFailure.path });

    // A timbre that loaded without some of its files says which, beside the failures.
    if (const auto leftOut = belvarion::engine::leftOutFilesNotice (without); leftOut.isNotEmpty())
        text << (text.isNotEmpty() ? "; " : "") << leftOut;

    // The continuous pad's saved Nord file is no channel's: its failure is told the same way, after the channels'.
    if (! padFailure.isEmpty())
        text << (text.isNotEmpty() ? "; " : "") << juce::String::fromUTF8 ("Pad contínuo: falha ao carregar ")
             << belvarion::engine::noticeFileName (padFailure.path, named) << juce::String::fromUTF8 (" — ") << padFailure.reason;

    if (text.isEmpty())
        return;

    juce::Logger::writeToLog ("AVISO: " + text);
    showStageNotice (text);
}

void MainComponent::showStageNoticeWhenSeen (const juce::String& text)
{
    if (text.isNotEmpty() && ! isShowing())
    {
        stageNoticeWaiting = text;
        return;
    }

    stageNoticeWaiting = {};

    if (text.isNotEmpty())
        showStageNotice (text);
}

void MainComponent::painelAvisar (const juce::String& text)
{
    liveScenePanel->avisar (text);

    // The desktop forms show no scene buttons and so no notice of theirs: the stage notice says it in every layout.
    if (liveScenePanel->isShowing())
        return;

    // The scene reconciled right after a session import would cover the import's own notice (and where the previous
    // session was kept) before the player could read it: it follows once that notice has had its time.
    if (const auto wait = importNoticeHold.remainingMs (juce::Time::getMillisecondCounter()); wait > 0)
    {
        agendar (wait, [this, text, keptAt = importNoticeHold.turn()]
        {
            if (importNoticeHold.release (keptAt))
                showStageNoticeWhenSeen (text);
        });
        return;
    }

    showStageNoticeWhenSeen (text);
}

//==============================================================================
bool MainComponent::releaseLatchedSustain()
{
    auto* engine = chain.getSolmeaLive();

    if (engine == nullptr || engine->gsus == nullptr || ! engine->gsus->get())
        return false;

    engine->gsus->beginChangeGesture();
    engine->gsus->setValueNotifyingHost (engine->gsus->convertTo0to1 (0.0f));
    engine->gsus->endChangeGesture();

    // The key picture, the note monitor and the performance panel show it at once, not at the next tick.
    applyGlobalSustainToKeyPicture();
    refreshPerformanceSessionPanel();
    agendarGravacaoDoSetup();
    juce::Logger::writeToLog ("PANIC: sustain preso solto");
    return true;
}

void MainComponent::tellSafetyAction (belvarion::stagenotice::SafetyAction action)
{
    const bool released = releaseLatchedSustain();
    const auto text = belvarion::stagenotice::safetyActionNotice (action, released);
    showStageNotice (text);

    // Pressed over the plug-in page, a box or a chooser: the answer is read in front of it too.
    showStageNoticeInFront (text);
}

void MainComponent::afterMappedPanic()
{
    tellSafetyAction (SafetyAction::panic);
}
