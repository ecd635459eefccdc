// What a close writes of the main component, in its order and within its bound (app/CloseBound.h): the chain, the
// player's last change, is written first and always; the MIDI maps only when they changed and while their many
// flushes still fit; the rest of the settings last. Nothing here touches a window: a close whose display is gone
// makes these writes without the teardown. And what an earlier close could not write, told once the window shows.

#include "app/CloseBound.h"
#include "app/MainComponent.h"
#include "app/Utf8.h"

using belvarion::utf8;

void MainComponent::writeWhatTheCloseKeeps()
{
    stopMidiInputForClose();

    if (! std::exchange (closeWroteChain, true))
    {
        // The graph still runs and every slot still holds its processor.
        belvarion::closing::underWay (utf8 ("o setup atual (canais e mestre)"));
        chain.saveChainState();
        belvarion::closing::underWay ({});
    }

    if (! std::exchange (closeWroteMaps, true))
        flushMidiMapsAtClose();

    saveSettingsFileAtClose();
}

void MainComponent::stopMidiInputForClose()
{
    if (std::exchange (midiInputStoppedForClose, true))
        return;

    // No MIDI callback can start or still be running once this returns.
    deviceManager.removeMidiInputDeviceCallback ({}, this);

    {
        const juce::ScopedLock routing (midiSide->state().midiCallbackLock);
    }

    midiSide->beginTeardown();
}

void MainComponent::flushMidiMapsAtClose()
{
    // Maps whose files hold what they would be written as are not written again.
    if (! midiSide->mapsNeedFlushAtShutdown())
        return;

    if (! belvarion::closing::roomFor (utf8 ("os mapas MIDI"), "mapas MIDI", belvarion::closing::mapPairSyncs))
    {
        juce::Logger::writeToLog ("MIDI MAP: flush final do par CC/notas nao foi concluido");
        return;
    }

    belvarion::closing::underWay (utf8 ("os mapas MIDI"));
    midiSide->flushAtShutdown();
    belvarion::closing::underWay ({});
}

bool MainComponent::saveSettingsFileAtClose()
{
    auto* settings = appProperties.getUserSettings();

    if (settings == nullptr || ! settings->needsToBeSaved())
        return true;

    if (! belvarion::closing::roomFor (utf8 ("as demais configurações"), "configuracoes", belvarion::closing::settingsSyncs))
        return false;

    belvarion::closing::underWay (utf8 ("as demais configurações"));
    const bool saved = saveSettingsFile();
    belvarion::closing::underWay ({});
    return saved;
}

//==============================================================================
void MainComponent::rememberTheLastClose()
{
    const auto unwritten = belvarionReadUnsavedAtClose();

    if (unwritten.isEmpty())
        return;

    juce::Logger::writeToLog ("SHUTDOWN: o fechamento anterior nao gravou: " + unwritten.joinIntoString (", "));
    avisoDoFechamentoAnterior = belvarionUnsavedAtCloseNotice (unwritten);
}

bool MainComponent::avisarFechamentoAnterior()
{
    if (avisoDoFechamentoAnterior.isEmpty())
        return false;

    if (stageToast.isVisible())
        return true;

    const auto text = std::exchange (avisoDoFechamentoAnterior, {});
    juce::Logger::writeToLog ("AVISO: " + text);
    showStageNotice (text);

    // Told: the next start does not say it again.
    if (! belvarionUnsavedAtCloseFile().deleteFile())
        juce::Logger::writeToLog ("SHUTDOWN: aviso do fechamento anterior mostrado, mas o arquivo nao foi removido");

    return true;
}
