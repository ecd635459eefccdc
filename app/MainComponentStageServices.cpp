// The performance panel's stage actions, each complete in itself: the emergency piano ("PIANO SEGURO"), the stage
// test ("TESTE DE PALCO"), the quick worship setup ("AUTO PATCH WORSHIP") and the backing stems ("PLAYBACK").
// They reach the player through short notices, a report and small dialogs; every dialog sits behind a hook of
// `stageServices` that a test may answer.

#include "app/MainComponent.h"
#include "app/StageDiagnosticReport.h"
#include "app/StagePatchPlan.h"
#include "engine/state/VedizurProcessor.h"

#include <cmath>

using belvarion::stage::PatchChoice;
using belvarion::stage::PatchInstrument;
using belvarion::stage::PatchPlan;
using belvarion::stage::PatchSource;
using belvarion::stage::PlaybackAction;

namespace
{
    juce::String stageUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** A parameter written by a stage action, so that the host (and MIDI learn) hear of it. */
    void setStageParameter (juce::RangedAudioParameter* parameter, float plainValue)
    {
        if (parameter == nullptr)
            return;

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        parameter->endChangeGesture();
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

    /** Every layer outside the mask off, and no layer soloed (a solo elsewhere would silence the kept ones). */
    void switchOtherLayersOff (VedizurProcessor& engine, uint32_t keep)
    {
        for (int l = 0; l < VedizurProcessor::numLayers; ++l)
        {
            auto& layer = engine.layers[(size_t) l];
            setStageParameter (layer.solo, 0.0f);

            if ((keep & (1u << l)) == 0)
                setStageParameter (layer.on, 0.0f);
        }
    }

    /** Puts one source into a layer; true when it plays, or, for a sample timbre, when its load is on its way. The
        emergency piano takes the Nord piano through the factory path (with its small room). */
    bool loadStageSource (VedizurProcessor& engine, int layer, const PatchSource& source, bool factoryPiano)
    {
        switch (source.kind)
        {
            case PatchSource::Kind::nordPiano:
                return factoryPiano ? engine.loadFactoryNordPianoIntoLayer (layer)
                                    : engine.loadNordIntoLayer (layer, source.nordFile, {}, true);

            case PatchSource::Kind::timbre:
                if (! juce::isPositiveAndBelow (source.entry, engine.entries.size()))
                    return false;

                engine.loadTimbreIntoLayer (layer, engine.entries.getReference (source.entry), true);
                return true;

            case PatchSource::Kind::organ:
                return engine.loadSolmeaOrganIntoLayer (layer, source.organFamily, nullptr, true);

            case PatchSource::Kind::none:
                break;
        }

        return false;
    }

    juce::String layerContentName (VedizurProcessor& engine, int layer)
    {
        const juce::ScopedLock names (engine.namesLock);
        return engine.layers[(size_t) layer].timbre;
    }

    //==============================================================================
    // The emergency piano's sample timbre loads in the background: it is watched until it plays, and a load that
    // fails gives way to the organ, so the player is never left with a silent "safe" piano.
    void watchEmergencyTimbre (juce::Component::SafePointer<MainComponent> safe, int generation, int triesLeft)
    {
        juce::Timer::callAfterDelay (250, [safe, generation, triesLeft]
        {
            auto* mc = safe.getComponent();

            if (mc == nullptr || mc->isClosing())
                return;

            auto* engine = mc->getSolmeaLive();

            // Something else was loaded into the layer since: that is the player's now.
            if (engine == nullptr || engine->loadGeneration[0].load() != generation)
                return;

            const bool failed = engine->loadFailed[0].load();
            const bool plays = (engine->layersWithContent.load() & 1u) != 0 && ! engine->isBusyLoading();

            if (plays && ! failed)
                return;

            if (! failed && triesLeft > 0)
            {
                watchEmergencyTimbre (safe, generation, triesLeft - 1);
                return;
            }

            PatchSource organ;
            organ.kind = PatchSource::Kind::organ;
            organ.name = VedizurProcessor::solmeaOrganName ((int) organ.organFamily);
            juce::Logger::writeToLog ("PIANO SEGURO: timbre de piano nao carregou; usando " + organ.name);

            if (loadStageSource (*engine, 0, organ, true))
            {
                openLayerToEveryKey (*engine, 0, 1.0f);
                mc->showStageNotice (stageUtf8 ("PIANO SEGURO: ") + organ.name + stageUtf8 (" no canal 1"));
                mc->agendarGravacaoDoSetup();
            }
            else
            {
                juce::Logger::writeToLog ("PIANO SEGURO: nada pode tocar");
                mc->showStageNotice (stageUtf8 ("PIANO SEGURO: nada pode tocar — nenhum piano ou órgão carregou"));
            }
        });
    }

    //==============================================================================
    void presentStageReport (MainComponent& mc, const belvarion::stage::StageDiagnosticReport& report)
    {
        auto& services = mc.getStageServices();
        services.lastReport = report.text();
        juce::Logger::writeToLog ("TESTE DE PALCO: " + report.headline + " | " + report.lines.joinIntoString (" | "));

        const auto title = stageUtf8 ("TESTE DE PALCO");

        if (services.showReport)
        {
            services.showReport (title, services.lastReport);
            return;
        }

        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            return;

        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (report.ready ? juce::MessageBoxIconType::InfoIcon
                                                                      : juce::MessageBoxIconType::WarningIcon)
                                          .withTitle (title)
                                          .withMessage (services.lastReport)
                                          .withButton ("OK")
                                          .withAssociatedComponent (&mc),
                                      nullptr);
    }

    /** The stage test's report from what the device, its blocks and the MIDI inputs show now; `xrunsBefore` is the
        device manager's failure count when the test began. */
    void reportStageDiagnostic (MainComponent& mc, bool toneAsked, uint64_t blocksBefore, int xrunsBefore)
    {
        belvarion::stage::StageDiagnosticInput in;
        auto& manager = mc.getDeviceManager();

        if (auto* device = manager.getCurrentAudioDevice(); device != nullptr && device->isOpen() && device->isPlaying())
        {
            in.deviceRunning = true;
            in.deviceName = device->getName();
            in.deviceType = device->getTypeName();
            in.sampleRate = device->getCurrentSampleRate();
            in.blockSize = device->getCurrentBufferSizeSamples();
            in.outputChannels = device->getActiveOutputChannels().countNumberOfSetBits();
            in.cpuUsage = manager.getCpuUsage();
            in.xruns = manager.getXRunCount();
            in.xrunsDuringTest = std::max (0, in.xruns - xrunsBefore);
            in.toneLevelDb = (int) std::lround (juce::Decibels::gainToDecibels (belvarion::audiohost::DiagnosticTestTone::stageAmplitude));
            in.blocksFlowed = toneAsked && mc.getOutputPath().processedBlocks.load() != blocksBefore;
        }

        for (const auto& input : mc.midiInputsCached (juce::Time::getMillisecondCounter()))
        {
            in.midiInputs.add (input.name);
            in.midiInputOpen.add (mc.isMidiInputEnabled (input.identifier));
        }

        presentStageReport (mc, belvarion::stage::makeStageDiagnosticReport (in));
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

    /** One chosen instrument of an auto patch and the layer it went to. */
    struct PatchLayer
    {
        PatchInstrument instrument = PatchInstrument::piano;
        int layer = 0;
        juce::String label, sourceName;
        /** A sample timbre: its load goes on in the background (`generation` is the layer's load request). */
        bool timbre = false;
        int generation = 0;
        /** Known to play (a timbre once its load finished with sound). */
        bool plays = false;
    };

    /** An auto patch between its loads and its result. */
    struct AutoPatchBuild
    {
        int generation = 0;
        std::vector<PatchLayer> layers;
        /** Asked for but not installed. */
        juce::StringArray missing;
        /** Installed but did not load. */
        juce::StringArray failed;
    };

    enum class PatchLoad { loading, plays, failed };

    /** Where a timbre's load stands: still on its way, finished with sound, or finished without (nothing decoded, or
        something else was loaded into the layer since). */
    PatchLoad timbreLoadOf (VedizurProcessor& engine, const PatchLayer& p)
    {
        const auto l = (size_t) p.layer;

        if (engine.loadGeneration[l].load() != p.generation)
            return PatchLoad::failed;

        if (engine.timbreJobHandedBack[l] != p.generation)
            return PatchLoad::loading;

        const bool content = (engine.layersWithContent.load() & (1u << p.layer)) != 0;
        return content && ! engine.loadFailed[l].load() ? PatchLoad::plays : PatchLoad::failed;
    }

    /** The result, once every load has finished: only layers that play count as built; every other layer goes off
        (and none does when nothing was built, so a failed patch never silences what was sounding). */
    void finishAutoPatch (MainComponent& mc, VedizurProcessor& engine, AutoPatchBuild& build)
    {
        uint32_t kept = 0;
        juce::StringArray built, logged;

        for (auto& p : build.layers)
        {
            if (! p.plays)
            {
                build.failed.add (p.label);
                juce::Logger::writeToLog ("AUTO PATCH: " + p.label + " nao carregou (" + p.sourceName + ")");
                continue;
            }

            if (p.timbre)
                openLayerToEveryKey (engine, p.layer, patchLayerVolume (p.instrument));

            kept |= 1u << p.layer;
            built.add (p.label);
            logged.add ("canal " + juce::String (p.layer + 1) + " = " + p.sourceName);
        }

        juce::String notes;

        if (! build.missing.isEmpty())
            notes << stageUtf8 (" · faltou: ") << build.missing.joinIntoString (", ");

        if (! build.failed.isEmpty())
            notes << stageUtf8 (" · não carregou: ") << build.failed.joinIntoString (", ");

        if (kept == 0)
        {
            juce::Logger::writeToLog ("AUTO PATCH: nada carregou; os canais ficaram como estavam");
            mc.showStageNotice (stageUtf8 ("AUTO PATCH: nada pôde ser carregado") + notes);
            return;
        }

        switchOtherLayersOff (engine, kept);
        engine.selectedLayer.exchange (0);
        juce::Logger::writeToLog ("AUTO PATCH: " + logged.joinIntoString (", "));
        mc.showStageNotice ("AUTO PATCH: " + built.joinIntoString (" + ") + notes);
        mc.refreshPerformanceSessionPanel();
        mc.agendarGravacaoDoSetup();
    }

    /** Looks again at the timbres still loading, every 100 ms for at most a minute; a load still on its way then
        counts as not loaded. A newer auto patch, or the window closing, ends the wait. */
    void watchAutoPatch (juce::Component::SafePointer<MainComponent> safe, std::shared_ptr<AutoPatchBuild> build, int triesLeft)
    {
        juce::Timer::callAfterDelay (100, [safe, build, triesLeft]
        {
            auto* mc = safe.getComponent();

            if (mc == nullptr || mc->isClosing() || mc->getStageServices().autoPatchGeneration != build->generation)
                return;

            auto* engine = mc->getSolmeaLive();

            if (engine == nullptr)
            {
                juce::Logger::writeToLog ("AUTO PATCH: o motor de timbres saiu durante a montagem");
                mc->showStageNotice (stageUtf8 ("AUTO PATCH: o motor de timbres saiu — nada foi montado"));
                return;
            }

            bool waiting = false;

            for (auto& p : build->layers)
            {
                if (! p.timbre || p.plays)
                    continue;

                const auto state = timbreLoadOf (*engine, p);
                p.plays = state == PatchLoad::plays;
                waiting = waiting || state == PatchLoad::loading;
            }

            if (waiting && triesLeft > 0)
            {
                watchAutoPatch (safe, build, triesLeft - 1);
                return;
            }

            finishAutoPatch (*mc, *engine, *build);
        });
    }

    /** Builds the chosen instruments into layers 1, 2 … from what is installed now (the catalogue may have changed
        while the dialog was open). A sample timbre counts only once its load has finished with sound. */
    void buildAutoPatch (MainComponent& mc, const PatchChoice& choice)
    {
        if (! choice.any())
        {
            juce::Logger::writeToLog ("AUTO PATCH: cancelado");
            return;
        }

        auto* engine = mc.getSolmeaLive();

        if (engine == nullptr)
        {
            juce::Logger::writeToLog ("AUTO PATCH: sem motor de timbres");
            mc.showStageNotice (stageUtf8 ("AUTO PATCH: nenhum motor de timbres carregado"));
            return;
        }

        const auto plan = belvarion::stage::planPatch (*engine);
        auto build = std::make_shared<AutoPatchBuild>();
        build->generation = ++mc.getStageServices().autoPatchGeneration;
        int layer = 0;
        juce::StringArray loading;

        for (int i = 0; i < belvarion::stage::numPatchInstruments; ++i)
        {
            if (! choice.chosen[(size_t) i])
                continue;

            const auto instrument = (PatchInstrument) i;
            const auto label = belvarion::stage::patchInstrumentLabel (instrument);
            const auto& source = plan.source (instrument);

            if (source.kind == PatchSource::Kind::none)
            {
                build->missing.add (label);
                juce::Logger::writeToLog ("AUTO PATCH: " + label + " indisponivel");
                continue;
            }

            if (! loadStageSource (*engine, layer, source, false))
            {
                build->failed.add (label);
                juce::Logger::writeToLog ("AUTO PATCH: " + label + " nao carregou (" + source.name + ")");
                continue;
            }

            PatchLayer p;
            p.instrument = instrument;
            p.layer = layer;
            p.label = label;
            p.sourceName = source.name;
            p.timbre = source.kind == PatchSource::Kind::timbre;

            if (p.timbre)
            {
                p.generation = engine->loadGeneration[(size_t) layer].load();
                loading.add (label);
            }
            else
            {
                p.plays = true;
                openLayerToEveryKey (*engine, layer, patchLayerVolume (instrument));
            }

            build->layers.push_back (p);
            ++layer;
        }

        if (loading.isEmpty())
        {
            finishAutoPatch (mc, *engine, *build);
            return;
        }

        mc.showStageNotice (stageUtf8 ("AUTO PATCH: carregando ") + loading.joinIntoString (", ") + stageUtf8 ("…"));
        watchAutoPatch (juce::Component::SafePointer<MainComponent> (&mc), build, 600);
    }

    //==============================================================================
    /** The files by name, each with its reason when one is given: "quebrado.wav (danificado ou não é áudio)". */
    juce::String stemNames (const juce::Array<juce::File>& files, const juce::StringArray& reasons = {})
    {
        juce::StringArray names;

        for (int i = 0; i < files.size(); ++i)
            names.add (files[i].getFileName() + (reasons[i].isNotEmpty() ? " (" + reasons[i] + ")" : juce::String()));

        return names.joinIntoString (", ");
    }

    void reportStemOutcome (MainComponent& mc, const belvarion::stage::StemPlayer::Outcome& outcome)
    {
        for (int i = 0; i < outcome.playing.size(); ++i)
            juce::Logger::writeToLog ("PLAYBACK: stem " + juce::String (i + 1) + " = " + outcome.playing[i].getFullPathName()
                                      + (outcome.playingRemarks[i].isNotEmpty() ? " (" + outcome.playingRemarks[i] + ")" : juce::String()));

        for (int i = 0; i < outcome.unreadable.size(); ++i)
            juce::Logger::writeToLog ("PLAYBACK: nao foi possivel ler " + outcome.unreadable[i].getFullPathName() + " ("
                                      + outcome.unreadableReasons[i] + ")");

        for (const auto& f : outcome.leftOut)
            juce::Logger::writeToLog ("PLAYBACK: alem de " + juce::String (BelvarionPlaybackEngine::numStems)
                                      + " stems, ficou de fora " + f.getFullPathName());

        const auto leftOut = outcome.leftOut.isEmpty()
                                 ? juce::String()
                                 : stageUtf8 (" · ficou de fora: ") + stemNames (outcome.leftOut) + stageUtf8 (" (só ")
                                       + juce::String (BelvarionPlaybackEngine::numStems) + stageUtf8 (" cabem)");

        if (outcome.playing.isEmpty())
        {
            mc.showStageNotice (stageUtf8 ("PLAYBACK: não consegui ler ") + stemNames (outcome.unreadable, outcome.unreadableReasons)
                                + stageUtf8 (" — nada mudou") + leftOut);
            return;
        }

        mc.startPlayback();

        auto notice = "PLAYBACK: " + juce::String (outcome.playing.size())
                      + (outcome.playing.size() == 1 ? " stem tocando" : " stems tocando");

        for (int i = 0; i < outcome.playing.size(); ++i)
            if (outcome.playingRemarks[i].isNotEmpty())
                notice << stageUtf8 (" · ") << outcome.playing[i].getFileName() << " " << outcome.playingRemarks[i];

        if (! outcome.unreadable.isEmpty())
            notice << stageUtf8 (" · não li: ") << stemNames (outcome.unreadable, outcome.unreadableReasons);

        notice << leftOut;

        auto* device = mc.getDeviceManager().getCurrentAudioDevice();

        if (device == nullptr || ! device->isPlaying())
            notice << stageUtf8 (" · sem áudio aberto");

        mc.showStageNotice (notice);
        mc.refreshPerformanceSessionPanel();
    }

    void chooseStems (MainComponent& mc)
    {
        auto& services = mc.getStageServices();
        auto answer = [safe = juce::Component::SafePointer<MainComponent> (&mc)] (juce::Array<juce::File> files)
        {
            auto* self = safe.getComponent();

            if (self == nullptr || self->isClosing())
                return;

            if (files.isEmpty())
            {
                juce::Logger::writeToLog ("PLAYBACK: escolha cancelada");
                self->showStageNotice (stageUtf8 ("PLAYBACK: nenhum arquivo escolhido — nada mudou"));
                return;
            }

            self->showStageNotice (stageUtf8 ("PLAYBACK: lendo ") + juce::String (files.size())
                                   + stageUtf8 (files.size() == 1 ? " arquivo…" : " arquivos…"));

            self->getStageServices().stems.replaceStems (files, [safe] (const belvarion::stage::StemPlayer::Outcome& outcome)
            {
                if (auto* owner = safe.getComponent())
                    reportStemOutcome (*owner, outcome);
            });
        };

        if (services.chooseStemFiles)
        {
            services.chooseStemFiles (BelvarionPlaybackEngine::numStems, std::move (answer));
            return;
        }

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        services.stemChooser = std::make_unique<juce::FileChooser> (
            stageUtf8 ("Escolha até ") + juce::String (BelvarionPlaybackEngine::numStems) + " stems",
            juce::File::getSpecialLocation (juce::File::userMusicDirectory), formats.getWildcardForAllFormats());
        services.stemChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                               | juce::FileBrowserComponent::canSelectMultipleItems,
                                           [safe = juce::Component::SafePointer<MainComponent> (&mc),
                                            answer = std::move (answer)] (const juce::FileChooser& chooser)
        {
            answer (chooser.getResults());

            // The chooser is not deleted inside its own callback.
            juce::MessageManager::callAsync ([safe]
            {
                if (auto* self = safe.getComponent())
                    self->getStageServices().stemChooser.reset();
            });
        });
    }
}

//==============================================================================
void MainComponent::activateEmergencyPiano()
{
    juce::Logger::writeToLog ("PIANO SEGURO: acionado");
    performGlobalPanic (false);

    auto* engine = chain.getSolmeaLive();

    if (engine == nullptr)
    {
        juce::Logger::writeToLog ("PIANO SEGURO: nada pode tocar (sem motor de timbres)");
        showStageNotice (stageUtf8 ("PIANO SEGURO: nada pode tocar — nenhum motor de timbres"));
        return;
    }

    // The best piano that loads: the Nord piano, the catalogue's piano, the organ. The other layers are left
    // alone until one of them plays, so a failure never silences what was sounding.
    const auto candidates = belvarion::stage::emergencyPianoCandidates (belvarion::stage::planPatch (*engine));
    const PatchSource* chosen = nullptr;

    for (const auto& candidate : candidates)
    {
        if (loadStageSource (*engine, 0, candidate, true))
        {
            chosen = &candidate;
            break;
        }

        juce::Logger::writeToLog ("PIANO SEGURO: " + candidate.name + " nao carregou");
    }

    if (chosen == nullptr)
    {
        juce::Logger::writeToLog ("PIANO SEGURO: nada pode tocar");
        showStageNotice (stageUtf8 ("PIANO SEGURO: nada pode tocar — nenhum piano ou órgão carregou"));
        return;
    }

    openLayerToEveryKey (*engine, 0, 1.0f);
    switchOtherLayersOff (*engine, 1u);
    engine->selectedLayer.exchange (0);

    // Safe levels: the engine at unity, no latched sustain, no transposition, and the master neither above 0 dB
    // nor so low that the piano cannot be heard.
    setStageParameter (engine->gain, 1.0f);
    setStageParameter (engine->gsus, 0.0f);
    setStageParameter (engine->gtransp, 0.0f);

    if (auto* masterTarget = sceneMaster())
    {
        const float db = masterTarget->db();
        const float safeDb = juce::jlimit (-12.0f, 0.0f, std::isfinite (db) ? db : 0.0f);

        if (safeDb != db)
        {
            masterTarget->setDb (safeDb);
            mostrarMasterNoFader (safeDb);
        }
    }

    const bool timbre = chosen->kind == PatchSource::Kind::timbre;
    const auto name = timbre ? chosen->name : layerContentName (*engine, 0).isNotEmpty() ? layerContentName (*engine, 0) : chosen->name;
    const char* kind = chosen->kind == PatchSource::Kind::nordPiano ? "nord" : timbre ? "timbre" : "orgao";
    juce::Logger::writeToLog ("PIANO SEGURO: canal 1 = " + name + " (" + kind + ")");
    showStageNotice (stageUtf8 ("PIANO SEGURO: ") + name + stageUtf8 (" no canal 1"));

    if (timbre)
        watchEmergencyTimbre (juce::Component::SafePointer<MainComponent> (this), engine->loadGeneration[0].load(), 40);

    refreshPerformanceSessionPanel();
    agendarGravacaoDoSetup();
}

void MainComponent::runStageDiagnostic()
{
    juce::Logger::writeToLog ("TESTE DE PALCO: iniciado");
    const int generation = ++stageServices.diagnosticGeneration;
    auto* device = deviceManager.getCurrentAudioDevice();

    if (device == nullptr || ! device->isOpen() || ! device->isPlaying())
    {
        reportStageDiagnostic (*this, false, 0, 0);
        return;
    }

    // The player reads what is about to sound before it sounds; the tone itself is low enough for a PA left open.
    const int xrunsBefore = deviceManager.getXRunCount();
    showStageNotice (stageUtf8 ("TESTE DE PALCO: em 1 s, um tom de 440 Hz baixo (−20 dBFS) por 1 s em todas as saídas"));
    juce::Logger::writeToLog ("TESTE DE PALCO: aviso na tela; tom em " + juce::String (belvarion::stage::stageToneDelayMs) + " ms");

    juce::Timer::callAfterDelay (belvarion::stage::stageToneDelayMs,
                                 [safe = juce::Component::SafePointer<MainComponent> (this), generation, xrunsBefore]
    {
        auto* self = safe.getComponent();

        if (self == nullptr || self->isClosing() || self->getStageServices().diagnosticGeneration != generation)
            return;

        // A device that went away meanwhile gets no tone waiting for it; the report says so.
        auto* now = self->getDeviceManager().getCurrentAudioDevice();

        if (now == nullptr || ! now->isOpen() || ! now->isPlaying())
        {
            reportStageDiagnostic (*self, false, 0, xrunsBefore);
            return;
        }

        // Then a look a little later at whether the device went on asking for blocks.
        const auto blocksBefore = self->getOutputPath().processedBlocks.load();
        self->getOutputPath().testTone.requestAt (belvarion::audiohost::DiagnosticTestTone::stageAmplitude);
        juce::Logger::writeToLog ("TESTE DE PALCO: tom de 440 Hz a -20 dBFS");

        juce::Timer::callAfterDelay (400, [safe, generation, blocksBefore, xrunsBefore]
        {
            if (auto* s = safe.getComponent(); s != nullptr && ! s->isClosing()
                                                 && s->getStageServices().diagnosticGeneration == generation)
                reportStageDiagnostic (*s, true, blocksBefore, xrunsBefore);
        });
    });
}

void MainComponent::showAutoPatchBuilder()
{
    auto* engine = chain.getSolmeaLive();

    if (engine == nullptr)
    {
        juce::Logger::writeToLog ("AUTO PATCH: sem motor de timbres");
        showStageNotice (stageUtf8 ("AUTO PATCH: nenhum motor de timbres carregado"));
        return;
    }

    const auto offer = belvarion::stage::planPatch (*engine).offer();

    if (! offer.any())
    {
        juce::Logger::writeToLog ("AUTO PATCH: nenhum instrumento instalado");
        showStageNotice (stageUtf8 ("AUTO PATCH: nenhum instrumento instalado"));
        return;
    }

    auto answer = [safe = juce::Component::SafePointer<MainComponent> (this)] (PatchChoice choice)
    {
        if (auto* self = safe.getComponent(); self != nullptr && ! self->isClosing())
            buildAutoPatch (*self, choice);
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
    auto close = [safe = juce::Component::SafePointer<MainComponent> (this)]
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
    dialog->setBounds (getLocalBounds());
    addAndMakeVisible (*dialog);
    stageServices.autoPatchDialog = std::move (dialog);
}

void MainComponent::showPlaybackFileChooser()
{
    if (! stageServices.stems.getEngine().isRunning() && ! stageServices.stems.isReading())
    {
        chooseStems (*this);
        return;
    }

    auto answer = [safe = juce::Component::SafePointer<MainComponent> (this)] (PlaybackAction action)
    {
        auto* self = safe.getComponent();

        if (self == nullptr || self->isClosing())
            return;

        if (action == PlaybackAction::replace)
        {
            chooseStems (*self);
        }
        else if (action == PlaybackAction::stop)
        {
            self->stopPlayback();
            self->showStageNotice (stageUtf8 ("PLAYBACK PARADO"));
        }
    };

    if (stageServices.askPlaybackAction)
    {
        stageServices.askPlaybackAction (std::move (answer));
        return;
    }

    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                      .withTitle ("PLAYBACK")
                                      .withMessage (stageUtf8 ("Há stems no playback: trocar por outros ou parar?"))
                                      .withButton ("Trocar stems")
                                      .withButton ("Parar")
                                      .withButton ("Cancelar")
                                      .withAssociatedComponent (this),
                                  [answer] (int result)
                                  {
                                      answer (result == 1 ? PlaybackAction::replace
                                                          : result == 2 ? PlaybackAction::stop : PlaybackAction::cancel);
                                  });
}

void MainComponent::startPlayback()
{
    outputPath.playbackEngine.startPlayback();
    juce::Logger::writeToLog ("PLAYBACK: iniciado");
}

void MainComponent::stopPlayback()
{
    stageServices.stems.stop();
    juce::Logger::writeToLog ("PLAYBACK: parado");
    refreshPerformanceSessionPanel();
}

void MainComponent::checkStemPlayback()
{
    const auto check = stageServices.stems.checkStems();

    for (const auto& file : check.cut)
        juce::Logger::writeToLog ("PLAYBACK: " + file.getFullPathName() + " foi cortado no disco; o stem parou");

    if (! check.cut.isEmpty())
    {
        const auto names = stemNames (check.cut);
        showStageNotice (stageUtf8 ("PLAYBACK: ") + names
                         + stageUtf8 (check.cut.size() == 1 ? " foi cortado no disco e parou" : " foram cortados no disco e pararam")
                         + stageUtf8 (check.ended ? " — nada mais toca" : ""));
    }
    else if (check.ended)
    {
        juce::Logger::writeToLog ("PLAYBACK: os stems chegaram ao fim");
        showStageNotice (stageUtf8 ("PLAYBACK: os stems chegaram ao fim"));
    }

    if (! check.cut.isEmpty() || check.ended)
        refreshPerformanceSessionPanel();
}
