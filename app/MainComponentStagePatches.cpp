// The performance panel's two tools that put sounds into layers: the emergency piano ("PIANO SEGURO") and the quick
// worship setup ("AUTO PATCH"). Both choose from what is installed (Nord pianos, the sample catalogue, the
// SoundFonts, the built-in organ), try the next candidate when one does not load or gives no sound, count a layer
// only once its sound is really there, and say in one notice what they did, what else they changed and what failed.

#include "app/MainComponent.h"
#include "app/StageLayerAttempt.h"
#include "app/StageNotices.h"
#include "app/StagePatchPlan.h"
#include "engine/state/VedizurProcessor.h"

#include <cmath>

using belvarion::stage::LayerAttempt;
using belvarion::stage::PatchChoice;
using belvarion::stage::PatchInstrument;
using belvarion::stage::PatchSource;

namespace
{
    juce::String patchUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** A sample timbre's load is looked at this often, at most this many times (a minute). */
    constexpr int attemptLookMs = 100;
    constexpr int attemptLooks = 600;

    /** One count of the stage tools still trying sounds, for as long as a tool's timers hold it. */
    struct TryingSounds
    {
        explicit TryingSounds (std::shared_ptr<int> c) : count (std::move (c)) { ++*count; }
        ~TryingSounds() { --*count; }
        std::shared_ptr<int> count;
        JUCE_DECLARE_NON_COPYABLE (TryingSounds)
    };

    /** A parameter written by a stage action, so that the host (and MIDI learn) hear of it. */
    void setStageParameter (juce::RangedAudioParameter* parameter, float plainValue)
    {
        if (parameter == nullptr)
            return;

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        parameter->endChangeGesture();
    }

    float plainValueOf (juce::RangedAudioParameter* parameter, float otherwise)
    {
        return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : otherwise;
    }

    /** The layer sounds at `volume` from every keyboard, every channel and every key, untransposed, not muted. */
    void openLayerToEveryKey (VedizurProcessor& engine, int layer, float volume)
    {
        auto& l = engine.layers[(size_t) layer];
        setStageParameter (l.on, 1.0f);
        setStageParameter (l.mute, 0.0f);
        setStageParameter (l.solo, 0.0f);
        setStageParameter (l.transp, 0.0f);
        setStageParameter (l.oct, 0.0f);
        setStageParameter (l.vol, volume);
        engine.setLayerMidiInputDevice (layer, {});
        engine.setLayerMidiListenChannel (layer, 0);
        engine.setLayerNoteZone (layer, 0, 127);
    }

    juce::String layerContentName (VedizurProcessor& engine, int layer)
    {
        const juce::ScopedLock names (engine.namesLock);
        return engine.layers[(size_t) layer].timbre;
    }

    juce::String failureLine (const std::vector<belvarion::engine::LayerLoadFailure>& failures, const juce::StringArray& silent,
                              const std::vector<belvarion::engine::LeftOutFiles>& without)
    {
        juce::StringArray parts;

        if (! failures.empty())
            parts.add (belvarion::engine::loadFailureNotice (failures));

        if (! silent.isEmpty())
            parts.add (silent.joinIntoString (", ") + (silent.size() == 1 ? " carregou sem som" : " carregaram sem som"));

        if (! without.empty())
            parts.add (belvarion::engine::leftOutFilesNotice (without));

        return parts.joinIntoString ("; ");
    }

    /** The live engine for a tool's next look at its loads, or null when the look is over: the window went or is
        closing, a newer use of the tool took over, or the engine left the chain (which is said). */
    VedizurProcessor* engineForNextLook (MainComponent* mc, const std::function<bool (MainComponent&)>& stillNewest,
                                         const juce::String& goneLog, const juce::String& goneNotice)
    {
        if (mc == nullptr || mc->isClosing() || ! stillNewest (*mc))
            return nullptr;

        auto* engine = mc->getSolmeaLive();

        if (engine == nullptr)
        {
            juce::Logger::writeToLog (goneLog);
            mc->showStageNotice (goneNotice);
        }

        return engine;
    }

    void logSoundFontsLeftOut (const char* tool, const belvarion::stage::PatchPlan& plan)
    {
        if (plan.soundFontFilesLookedAt < plan.soundFontFiles)
            juce::Logger::writeToLog (juce::String (tool) + ": " + juce::String (plan.soundFontFilesLookedAt) + " de "
                                      + juce::String (plan.soundFontFiles) + " SoundFonts examinados no tempo da busca");
    }

    //==============================================================================
    /** An emergency piano between the press and its result, with the state before it, for the notice. */
    struct EmergencyPiano
    {
        EmergencyPiano (std::vector<PatchSource> candidates, std::shared_ptr<int> trying)
            : attempt (0, std::move (candidates)), tryingSounds (std::move (trying)) {}

        LayerAttempt attempt;
        int generation = 0;
        bool pianosInstalled = false;
        int soundFontFiles = 0, soundFontFilesLookedAt = 0;
        bool sustainWas = false;
        TryingSounds tryingSounds;
    };

    /** Once channel 1 sounds: it is opened to every key, every other channel that does not play a piano goes off,
        solos go, the engine's volume, sustain and transpose come back to their safe values and the master to within
        −12..0 dB; each change that really was one is said. */
    void settleEmergencyPiano (MainComponent& mc, VedizurProcessor& engine, EmergencyPiano& e)
    {
        belvarion::stagenotice::EmergencyPianoOutcome outcome;
        outcome.pianosInstalled = e.pianosInstalled;
        outcome.soundFontFiles = e.soundFontFiles;
        outcome.soundFontFilesLookedAt = e.soundFontFilesLookedAt;
        const auto& a = e.attempt;
        outcome.failures = failureLine (a.failures(), a.loadedSilent(), a.soundingWithout());
        outcome.pianosFailed = a.didNotLoad();
        outcome.pianosFailed.addArray (a.loadedSilent());

        if (a.state() != LayerAttempt::State::sounds)
        {
            juce::Logger::writeToLog ("PIANO SEGURO: nada pode tocar");
            mc.showStageNotice (belvarion::stagenotice::emergencyPianoNotice (outcome));
            return;
        }

        const auto& chosen = a.sounding();
        outcome.organInstead = chosen.kind == PatchSource::Kind::organ;
        outcome.sound = chosen.kind == PatchSource::Kind::timbre || layerContentName (engine, 0).isEmpty() ? chosen.name
                                                                                                       : layerContentName (engine, 0);
        const auto oneUndoStep = mc.consoleEditsAsOneStep ("PIANO SEGURO");
        openLayerToEveryKey (engine, 0, 1.0f);

        // A channel that plays a piano of its own stays: the player may be holding on to it.
        for (int l = 1; l < VedizurProcessor::numLayers; ++l)
        {
            auto& layer = engine.layers[(size_t) l];
            outcome.soloCleared = outcome.soloCleared || (layer.solo != nullptr && *layer.solo);
            setStageParameter (layer.solo, 0.0f);

            if (layer.on != nullptr && *layer.on && ! belvarion::stage::layerPlaysPiano (engine, l))
            {
                setStageParameter (layer.on, 0.0f);

                // An empty channel going off is no change the player hears.
                if ((engine.layersWithContent.load() & (1u << l)) != 0)
                    outcome.channelsOff.add (l);
            }
        }

        engine.selectedLayer.exchange (0);
        outcome.sustainReleased = e.sustainWas;
        outcome.transposeWas = (int) std::lround (plainValueOf (engine.gtransp, 0.0f));
        outcome.volumePercentWas = (int) std::lround (100.0f * plainValueOf (engine.gain, 1.0f));
        setStageParameter (engine.gain, 1.0f);
        setStageParameter (engine.gsus, 0.0f);
        setStageParameter (engine.gtransp, 0.0f);

        outcome.masterMoved = mc.bringMasterWithinAudibleRange (outcome.masterFromDb, outcome.masterToDb);

        const char* kind = chosen.kind == PatchSource::Kind::nordPiano ? "nord"
                           : chosen.kind == PatchSource::Kind::timbre  ? "timbre"
                           : chosen.kind == PatchSource::Kind::soundFont ? "soundfont" : "orgao";
        juce::Logger::writeToLog ("PIANO SEGURO: canal 1 = " + outcome.sound + " (" + kind + ")");
        mc.showStageNotice (belvarion::stagenotice::emergencyPianoNotice (outcome));
        mc.stageSoundOverScene ("PIANO SEGURO");
        mc.refreshPerformanceSessionPanel();
        mc.agendarGravacaoDoSetup();
    }

    /** Steps the piano's attempt until it settles; a newer press, or the window closing, ends the wait. */
    void watchEmergencyPiano (juce::Component::SafePointer<MainComponent> safe, std::shared_ptr<EmergencyPiano> e, int looksLeft)
    {
        auto* mc = safe.getComponent();
        auto* engine = engineForNextLook (mc, [e] (MainComponent& m) { return m.getStageServices().emergencyPianoGeneration == e->generation; },
                                          "PIANO SEGURO: o motor de timbres saiu",
                                          patchUtf8 ("PIANO SEGURO: nada pode tocar — nenhum motor de timbres"));

        if (engine == nullptr)
            return;

        if (e->attempt.step (*engine) == LayerAttempt::State::trying && looksLeft > 0)
        {
            juce::Timer::callAfterDelay (attemptLookMs, [safe, e, looksLeft] { watchEmergencyPiano (safe, e, looksLeft - 1); });
            return;
        }

        settleEmergencyPiano (*mc, *engine, *e);
    }

    //==============================================================================
    /** The plain layer volume each instrument of the quick setup gets: the piano leads, the others sit under it. */
    float patchLayerVolume (PatchInstrument instrument)
    {
        switch (instrument)
        {
            case PatchInstrument::piano:   return 1.0f;
            case PatchInstrument::pad:     return 0.7f;
            case PatchInstrument::strings: return 0.75f;
            case PatchInstrument::organ:   return 0.8f;
        }

        return 1.0f;
    }

    /** One instrument of an auto patch: its label and its layer's attempt. */
    struct PatchLayer
    {
        PatchInstrument instrument;
        juce::String label;
        LayerAttempt attempt;
    };

    /** An auto patch between its loads and its result. */
    struct AutoPatchBuild
    {
        explicit AutoPatchBuild (std::shared_ptr<int> trying) : tryingSounds (std::move (trying)) {}

        int generation = 0;
        std::vector<PatchLayer> layers;
        /** Asked for but not installed (or not found, when the look at the SoundFonts ran out of time). */
        juce::StringArray missing;
        /** How many SoundFonts the look left out, when it did. */
        juce::String soundFontsLeftOut;
        TryingSounds tryingSounds;
    };

    /** The result, once every attempt has settled: only layers that sound count as built; every other layer goes off
        (and none does when nothing was built, so a failed patch never silences what was sounding). */
    void finishAutoPatch (MainComponent& mc, VedizurProcessor& engine, AutoPatchBuild& build)
    {
        const auto oneUndoStep = mc.consoleEditsAsOneStep ("AUTO PATCH");
        uint32_t kept = 0;
        juce::StringArray built, failed, silent, logged;
        std::vector<belvarion::engine::LayerLoadFailure> failures;
        std::vector<belvarion::engine::LeftOutFiles> without;

        for (auto& p : build.layers)
        {
            const auto& a = p.attempt;
            failures.insert (failures.end(), a.failures().begin(), a.failures().end());
            silent.addArray (a.loadedSilent());

            if (a.state() != LayerAttempt::State::sounds)
            {
                failed.add (p.label);
                juce::Logger::writeToLog ("AUTO PATCH: " + p.label + " nao carregou ("
                                          + juce::StringArray (a.didNotLoad()).joinIntoString (", ") + ")");
                continue;
            }

            openLayerToEveryKey (engine, a.layer(), patchLayerVolume (p.instrument));
            without.insert (without.end(), a.soundingWithout().begin(), a.soundingWithout().end());
            kept |= 1u << a.layer();
            built.add (p.label);
            logged.add ("canal " + juce::String (a.layer() + 1) + " = " + a.sounding().name);
        }

        juce::String notes;

        if (! build.missing.isEmpty())
            notes << patchUtf8 (" · faltou: ") << build.missing.joinIntoString (", ");

        if (! failed.isEmpty())
            notes << patchUtf8 (" · não carregou: ") << failed.joinIntoString (", ");

        if (build.soundFontsLeftOut.isNotEmpty())
            notes << "\n" << build.soundFontsLeftOut;

        if (const auto line = failureLine (failures, silent, without); line.isNotEmpty())
            notes << "\n" << line;

        if (kept == 0)
        {
            juce::Logger::writeToLog ("AUTO PATCH: nada carregou; os canais ficaram como estavam");
            mc.showStageNotice (patchUtf8 ("AUTO PATCH: nada pôde ser carregado") + notes);
            return;
        }

        for (int l = 0; l < VedizurProcessor::numLayers; ++l)
        {
            auto& layer = engine.layers[(size_t) l];
            setStageParameter (layer.solo, 0.0f);

            if ((kept & (1u << l)) == 0)
                setStageParameter (layer.on, 0.0f);
        }

        engine.selectedLayer.exchange (0);
        juce::Logger::writeToLog ("AUTO PATCH: " + logged.joinIntoString (", "));
        mc.showStageNotice ("AUTO PATCH: " + built.joinIntoString (" + ") + notes);
        mc.stageSoundOverScene ("AUTO PATCH");
        mc.refreshPerformanceSessionPanel();
        mc.agendarGravacaoDoSetup();
    }

    /** Steps the attempts still trying every 100 ms, for at most a minute; a newer auto patch, or the window closing,
        ends the wait. */
    void watchAutoPatch (juce::Component::SafePointer<MainComponent> safe, std::shared_ptr<AutoPatchBuild> build, int looksLeft)
    {
        auto* mc = safe.getComponent();
        auto* engine = engineForNextLook (mc, [build] (MainComponent& m) { return m.getStageServices().autoPatchGeneration == build->generation; },
                                          "AUTO PATCH: o motor de timbres saiu durante a montagem",
                                          patchUtf8 ("AUTO PATCH: o motor de timbres saiu — nada foi montado"));

        if (engine == nullptr)
            return;

        bool trying = false;

        for (auto& p : build->layers)
            trying = p.attempt.step (*engine) == LayerAttempt::State::trying || trying;

        if (trying && looksLeft > 0)
        {
            juce::Timer::callAfterDelay (attemptLookMs, [safe, build, looksLeft] { watchAutoPatch (safe, build, looksLeft - 1); });
            return;
        }

        finishAutoPatch (*mc, *engine, *build);
    }

    /** The live engine for a tool's look that has ended, or null when the window went or is closing, or the
        engine left the chain (which is said). */
    VedizurProcessor* engineAfterLook (MainComponent* mc, const char* tool)
    {
        if (mc == nullptr || mc->isClosing())
            return nullptr;

        auto* engine = mc->getSolmeaLive();

        if (engine == nullptr)
        {
            juce::Logger::writeToLog (juce::String (tool) + ": sem motor de timbres");
            mc->showStageNotice (juce::String (tool) + patchUtf8 (": nenhum motor de timbres carregado"));
        }

        return engine;
    }

    /** The auto patch's box, or the test's question, for what `installed` found. */
    void offerAutoPatch (MainComponent& mc, const belvarion::stage::InstalledSounds& installed);

    /** Builds the chosen instruments into layers 1, 2 … from what `installed` found. */
    void buildAutoPatchFrom (MainComponent& mc, VedizurProcessor* engine, const PatchChoice& choice,
                             const belvarion::stage::InstalledSounds& installed)
    {
        if (engine == nullptr)
            return;

        const auto plan = belvarion::stage::planPatch (installed);
        auto build = std::make_shared<AutoPatchBuild> (mc.getStageServices().toolsTryingSounds);
        build->generation = ++mc.getStageServices().autoPatchGeneration;
        build->soundFontsLeftOut = belvarion::stage::soundFontsLeftOutNote (plan.soundFontFilesLookedAt, plan.soundFontFiles);
        logSoundFontsLeftOut ("AUTO PATCH", plan);
        int layer = 0;

        for (int i = 0; i < belvarion::stage::numPatchInstruments; ++i)
        {
            if (! choice.chosen[(size_t) i])
                continue;

            const auto instrument = (PatchInstrument) i;
            const auto label = belvarion::stage::patchInstrumentLabel (instrument);
            const auto& candidates = plan.candidatesFor (instrument);

            if (candidates.empty())
            {
                build->missing.add (label);
                juce::Logger::writeToLog ("AUTO PATCH: " + label + " indisponivel");
                continue;
            }

            build->layers.push_back ({ instrument, label, LayerAttempt (layer++, candidates) });
        }

        juce::StringArray loading;

        for (auto& p : build->layers)
            if (p.attempt.step (*engine) == LayerAttempt::State::trying)
                loading.add (p.label);

        if (loading.isEmpty())
        {
            finishAutoPatch (mc, *engine, *build);
            return;
        }

        mc.showStageNotice (patchUtf8 ("AUTO PATCH: carregando ") + loading.joinIntoString (", ") + patchUtf8 ("…"));
        juce::Timer::callAfterDelay (attemptLookMs, [safe = juce::Component::SafePointer<MainComponent> (&mc), build]
        {
            watchAutoPatch (safe, build, attemptLooks);
        });
    }

    /** Builds the chosen instruments from the engine's sounds as they are now (the catalogue may have changed while
        the dialog was open) and the SoundFonts of the dialog's own look, which it named and counted: what the
        dialog said is what is built. */
    void buildAutoPatch (MainComponent& mc, const PatchChoice& choice, const belvarion::stage::InstalledSounds& lookedAt)
    {
        if (! choice.any())
        {
            juce::Logger::writeToLog ("AUTO PATCH: cancelado");
            return;
        }

        if (auto* engine = engineAfterLook (&mc, "AUTO PATCH"))
            buildAutoPatchFrom (mc, engine, choice, belvarion::stage::installedSoundsWith (*engine, lookedAt));
    }
}

//==============================================================================
bool MainComponent::bringMasterWithinAudibleRange (float& fromDb, float& toDb)
{
    auto* masterTarget = sceneMaster();

    if (masterTarget == nullptr)
        return false;

    // Neither above 0 dB nor so low that the piano cannot be heard.
    const float db = masterTarget->db();
    const float safeDb = juce::jlimit (-12.0f, 0.0f, std::isfinite (db) ? db : 0.0f);

    if (safeDb == db)
        return false;

    masterTarget->setDb (safeDb);
    mostrarMasterNoFader (safeDb);
    fromDb = std::isfinite (db) ? db : -100.0f;
    toDb = safeDb;
    return true;
}

void MainComponent::stageSoundOverScene (const juce::String& tool)
{
    if (liveScenes != nullptr)
        liveScenes->somDoPalcoPorCimaDaCena (tool);
}

namespace
{
    /** The best piano that sounds, whatever kind `installed` found, else the organ. The other channels are left
        alone until channel 1 sounds, so a failure never silences what was sounding. */
    void startEmergencyPiano (MainComponent& mc, VedizurProcessor& engine, const belvarion::stage::InstalledSounds& installed,
                              int generation, bool sustainWas)
    {
        auto& services = mc.getStageServices();
        const auto plan = belvarion::stage::planPatch (installed);
        auto e = std::make_shared<EmergencyPiano> (belvarion::stage::emergencyPianoCandidates (plan), services.toolsTryingSounds);
        e->generation = generation;
        e->pianosInstalled = ! plan.candidatesFor (PatchInstrument::piano).empty();
        e->soundFontFiles = plan.soundFontFiles;
        e->soundFontFilesLookedAt = plan.soundFontFilesLookedAt;
        logSoundFontsLeftOut ("PIANO SEGURO", plan);
        e->sustainWas = sustainWas;

        if (e->attempt.step (engine) == LayerAttempt::State::trying)
        {
            mc.showStageNotice (patchUtf8 ("PIANO SEGURO: carregando ") + e->attempt.sounding().name + patchUtf8 ("…"));
            juce::Timer::callAfterDelay (attemptLookMs, [safe = juce::Component::SafePointer<MainComponent> (&mc), e]
            {
                watchEmergencyPiano (safe, e, attemptLooks);
            });
            return;
        }

        settleEmergencyPiano (mc, engine, *e);
    }
}

void MainComponent::activateEmergencyPiano()
{
    juce::Logger::writeToLog ("PIANO SEGURO: acionado");
    auto* engine = chain.getSolmeaLive();
    const bool sustainWas = engine != nullptr && engine->gsus != nullptr && engine->gsus->get();
    performGlobalPanic (false);

    if (engine == nullptr)
    {
        juce::Logger::writeToLog ("PIANO SEGURO: nada pode tocar (sem motor de timbres)");
        showStageNotice (patchUtf8 ("PIANO SEGURO: nada pode tocar — nenhum motor de timbres"));
        return;
    }

    // The look at the SoundFonts reads files, off the message thread; a newer press, or the window closing, drops it.
    const int generation = ++stageServices.emergencyPianoGeneration;
    belvarion::stage::lookAtInstalledSounds (*engine, stageServices.soundFontLooks(),
                                             [safe = juce::Component::SafePointer<MainComponent> (this), generation, sustainWas]
                                             (belvarion::stage::InstalledSounds installed)
    {
        auto* self = safe.getComponent();
        auto* live = engineForNextLook (self, [generation] (MainComponent& m) { return m.getStageServices().emergencyPianoGeneration == generation; },
                                        "PIANO SEGURO: o motor de timbres saiu",
                                        patchUtf8 ("PIANO SEGURO: nada pode tocar — nenhum motor de timbres"));

        if (live != nullptr)
            startEmergencyPiano (*self, *live, installed, generation, sustainWas);
    });
}

void MainComponent::showAutoPatchBuilder()
{
    auto* engine = chain.getSolmeaLive();

    if (engine == nullptr)
    {
        juce::Logger::writeToLog ("AUTO PATCH: sem motor de timbres");
        showStageNotice (patchUtf8 ("AUTO PATCH: nenhum motor de timbres carregado"));
        return;
    }

    // The look at the SoundFonts reads files, off the message thread; the box comes once it is done.
    belvarion::stage::lookAtInstalledSounds (*engine, stageServices.soundFontLooks(),
                                             [safe = juce::Component::SafePointer<MainComponent> (this)]
                                             (belvarion::stage::InstalledSounds installed)
    {
        if (auto* self = safe.getComponent(); self != nullptr && engineAfterLook (self, "AUTO PATCH") != nullptr)
            offerAutoPatch (*self, installed);
    });
}

namespace
{
    void offerAutoPatch (MainComponent& mc, const belvarion::stage::InstalledSounds& installed)
    {
        auto& stageServices = mc.getStageServices();
        const auto offer = belvarion::stage::planPatch (installed).offer();

        if (! offer.any())
        {
            juce::Logger::writeToLog ("AUTO PATCH: nenhum instrumento instalado");
            mc.showStageNotice (patchUtf8 ("AUTO PATCH: nenhum instrumento instalado"));
            return;
        }

        // One look at the SoundFonts for the dialog and the build after it.
        auto answer = [safe = juce::Component::SafePointer<MainComponent> (&mc),
                       lookedAt = std::make_shared<const belvarion::stage::InstalledSounds> (installed)] (PatchChoice choice)
        {
            if (auto* self = safe.getComponent(); self != nullptr && ! self->isClosing())
                buildAutoPatch (*self, choice, *lookedAt);
        };

        if (stageServices.askAutoPatch)
        {
            stageServices.askAutoPatch (offer, std::move (answer));
            return;
        }

        if (auto* open = stageServices.autoPatchDialog.get())
        {
            open->toFront (false);
            return;
        }

        auto dialog = std::make_unique<belvarion::stage::AutoPatchDialog> (offer);
        auto close = [safe = juce::Component::SafePointer<MainComponent> (&mc)]
        {
            // The dialog is not deleted inside its own button's handler.
            juce::MessageManager::callAsync ([safe]
            {
                if (auto* self = safe.getComponent())
                    self->getStageServices().autoPatchDialog.reset();
            });
        };
        dialog->onBuild = [answer, close] (PatchChoice choice)
        {
            close();
            answer (choice);
        };
        dialog->onCancel = [answer, close]
        {
            close();
            answer ({});
        };
        dialog->setBounds (mc.getLocalBounds());
        // Over the stage notice too (which stands above the pages): a notice still up would cover the card's title.
        dialog->setAlwaysOnTop (true);
        mc.addAndMakeVisible (*dialog);
        dialog->toFront (false);
        stageServices.autoPatchDialog = std::move (dialog);
    }
}
