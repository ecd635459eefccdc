// The settings file's saves as the header's save control tells them: the setup goes to the file through a writer
// that keeps the system's reason when it cannot (files/SettingsSave.h); the control then says "não salvo", its tooltip
// and a notice say why, and a later save that succeeds puts it back. A start checks the folder first and says as
// soon as the window shows when it cannot be written.

#include "app/MainComponent.h"
#include "app/ServiceSessionFile.h"
#include "app/SettingsFileGuard.h"
#include "app/Utf8.h"
#include "files/SettingsSave.h"

namespace
{
    using belvarion::utf8;

    /** The settings folder as the player reads it, by its whole path ("/home/louvor/.config/Belvarion"). */
    juce::String settingsFolderForPlayer()
    {
        return belvarion::servicesession::caminhoParaOJogador (belvarionSettingsFile().getParentDirectory());
    }

    /** The room a save needs beside the file it replaces: a whole new copy of it, and never less than a small one. */
    juce::int64 roomForASave()
    {
        return juce::jmax (belvarionSettingsFile().getSize(), (juce::int64) 64 * 1024);
    }
}

//==============================================================================
bool MainComponent::saveSettingsFile()
{
    auto* settings = appProperties.getUserSettings();

    if (settings == nullptr)
        return false;

    const auto outcome = belvarion::settingssave::saveIfNeeded (*settings, setupBloqueadoPorque);

    if (outcome.ok)
    {
        // With nothing unsaved every value is on disk; but a folder found unwritable at the start, where nothing has
        // been written since, still is until a write says otherwise.
        if (setupNaoGravado.isNotEmpty() && setupBloqueadoPorque.isEmpty()
            && (outcome.written
                || belvarion::settingssave::problemWithFolder (belvarionSettingsFile(), roomForASave()).isEmpty()))
        {
            setupNaoGravado.clear();
            juce::Logger::writeToLog ("SETUP: arquivo de configuracao gravado de novo");

            // What no longer holds is not told, nor left on screen.
            avisoDeConfiguracoesPendente.clear();

            if (stageToast.isVisible() && stageToast.getText() == avisoDeConfiguracoesMostrado)
                stageToast.setVisible (false);

            if (std::exchange (falhaSoDoSetup, false))
                falhaNaGravacao = false;

            mostrarEstadoDaGravacao();
        }

        return true;
    }

    const bool firstFailure = setupNaoGravado.isEmpty();

    if (setupNaoGravado != outcome.reason)
        juce::Logger::writeToLog ("SETUP: configuracoes nao salvas: " + outcome.reason + " ("
                                  + belvarionSettingsFile().getFullPathName() + ")");

    setupNaoGravado = outcome.reason;

    if (closing.load())
        return false;

    mostrarEstadoDaGravacao();

    // Said once when the saves start failing: the control keeps saying it until one succeeds.
    if (firstFailure)
    {
        const auto text = utf8 ("Setup não salvo: ") + outcome.reason
                          + utf8 (". O que mudar agora vale só até fechar o Belvarion.");
        juce::Logger::writeToLog ("AVISO: " + text);

        if (isShowing())
            showStageNotice (avisoDeConfiguracoesMostrado = text);
        else
            avisoDeConfiguracoesPendente = text;
    }

    return false;
}

void MainComponent::agendarGravacaoDasConfiguracoes()
{
    // One save waits at a time: the changes of the next three seconds go with it.
    if (std::exchange (gravacaoDasConfiguracoesAgendada, true))
        return;

    juce::Timer::callAfterDelay (3000, [safe = juce::Component::SafePointer<MainComponent> (this)]
    {
        auto* self = safe.getComponent();

        if (self == nullptr)
            return;

        self->gravacaoDasConfiguracoesAgendada = false;

        if (! self->closing.load())
            self->saveSettingsFile();
    });
}

void MainComponent::mostrarEstadoDaGravacao()
{
    const bool notSaved = setupNaoGravado.isNotEmpty();
    const bool failed = notSaved || falhaNaGravacao;

    saveButton.setButtonText (utf8 (notSaved ? "⚠ Não salvo" : failed ? "⚠ FALHOU" : "✓ Salvo"));
    saveButton.setColour (juce::TextButton::textColourOffId, failed ? juce::Colour (0xffff5a6eu) : savedTextColour);
    saveButton.setTooltip (notSaved ? utf8 ("Setup não salvo: ") + setupNaoGravado + " (" + settingsFolderForPlayer() + ")"
                                    : juce::String ("Salvar a cena atual e, junto, todo o projeto"));
}

void MainComponent::verificarPastaDeConfiguracoes (const SettingsFileCheck& check)
{
    using Outcome = SettingsFileCheck::Outcome;

    // An unreadable file that could not be set aside is never written over this run, and something other than a
    // file at its path cannot be replaced: each has its own box at start, the control says "não salvo".
    if (check.outcome == Outcome::keptInPlace)
    {
        setupBloqueadoPorque = utf8 ("o arquivo de configurações ilegível fica como está até fechar o Belvarion");
        setupNaoGravado = setupBloqueadoPorque;
        return;
    }

    const auto problem = belvarion::settingssave::problemWithFolder (belvarionSettingsFile(), roomForASave());

    if (problem.isEmpty())
        return;

    setupNaoGravado = problem;
    juce::Logger::writeToLog ("SETUP: pasta de configuracoes sem gravacao: " + problem + " ("
                              + belvarionSettingsFile().getParentDirectory().getFullPathName() + ")");

    if (check.outcome == Outcome::notAFile)
        return;

    const auto text = utf8 ("As configurações não vão ser salvas: ") + problem + " (" + settingsFolderForPlayer()
                      + utf8 ("). O que mudar vale só até fechar o Belvarion.");
    juce::Logger::writeToLog ("AVISO: " + text);
    avisoDeConfiguracoesPendente = text;
}

bool MainComponent::avisarConfiguracoesNaoSalvas()
{
    if (avisoDeConfiguracoesPendente.isEmpty())
    {
        // Shown: what follows waits until it has had its time.
        return avisoDeConfiguracoesMostrado.isNotEmpty() && stageToast.isVisible()
               && stageToast.getText() == avisoDeConfiguracoesMostrado;
    }

    // Its turn comes once no other notice is on screen: a start on a full or read-only disk has other things that
    // could not be written to tell as well ("NÃO GRAVOU NO DISCO"), and neither covers the other.
    if (! stageToast.isVisible())
    {
        avisoDeConfiguracoesMostrado = std::exchange (avisoDeConfiguracoesPendente, {});
        showStageNotice (avisoDeConfiguracoesMostrado);
    }

    return true;
}
