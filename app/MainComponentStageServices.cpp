// The performance panel's stage test ("TESTE DE PALCO") and backing stems ("PLAYBACK"), each complete in itself
// (the emergency piano and the quick setup are in MainComponentStagePatches.cpp). They reach the player through
// short notices, a report and small dialogs; every dialog sits behind a hook of `stageServices` that a test may
// answer.

#include "app/MainComponent.h"
#include "app/StageDiagnosticReport.h"
#include "engine/state/VedizurProcessor.h"
#include "ui/look/ChooserFolders.h"

#include <cmath>

using belvarion::stage::PlaybackAction;

namespace
{
    // Accents, dashes and the middle dot in these notices are UTF-8 literals. JUCE's plain `const
    // char*` constructor expects ASCII, so such text has to pass through here or it comes out
    // garbled.
    juce::String stageUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    //==============================================================================
    void presentStageReport (MainComponent& mc, const belvarion::stage::StageDiagnosticReport& report)
    {
        auto& services = mc.getStageServices();
        // Stored and logged before any way of showing it is chosen, so the text stays available
        // when the hook takes it and when no box can be opened.
        services.lastReport = report.text();
        juce::Logger::writeToLog ("TESTE DE PALCO: " + report.headline + " | " + report.lines.joinIntoString (" | "));

        const auto title = stageUtf8 ("TESTE DE PALCO");

        // When the hook is set it gets the same title and text that the box would have had, and no
        // box opens.
        if (services.showReport)
        {
            services.showReport (title, services.lastReport);
            return;
        }

        // Without a display there is nowhere to put a box; the report then lives in the log and in
        // `lastReport`.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            return;

        // The box is asynchronous and has no callback: nothing waits for its OK, and the message
        // thread goes on at once.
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
        device's dropout count when the test began. */
    void reportStageDiagnostic (MainComponent& mc, bool toneAsked, uint64_t blocksBefore, int xrunsBefore)
    {
        belvarion::stage::StageDiagnosticInput in;
        auto& manager = mc.getDeviceManager();

        // A device that exists but is closed or stopped counts as not running. The audio fields
        // then keep their defaults and `xrunsBefore` goes unused.
        if (auto* device = manager.getCurrentAudioDevice(); device != nullptr && device->isOpen() && device->isPlaying())
        {
            in.deviceRunning = true;
            in.deviceName = device->getName();
            in.deviceType = device->getTypeName();
            in.sampleRate = device->getCurrentSampleRate();
            in.blockSize = device->getCurrentBufferSizeSamples();
            in.outputChannels = device->getActiveOutputChannels().countNumberOfSetBits();
            in.cpuUsage = manager.getCpuUsage();
            in.xruns = mc.getOutputPath().dropouts.dropouts();
            // Held at zero in case the count is now lower than when the test began: 3 before and 5
            // now gives 2, while 7 before and 2 now gives 0 and not −5.
            in.xrunsDuringTest = std::max (0, in.xruns - xrunsBefore);
            // Rounded, not truncated, because the conversion is in floating point: a result of
            // −19.99 has to read −20, and a plain cast would make it −19.
            in.toneLevelDb = (int) std::lround (juce::Decibels::gainToDecibels (belvarion::audiohost::DiagnosticTestTone::stageAmplitude));
            // Only a test that asked for the tone can claim that blocks flowed. Callers that pass
            // false give 0 as `blocksBefore`, and that 0 is never compared with the live count.
            in.blocksFlowed = toneAsked && mc.getOutputPath().processedBlocks.load() != blocksBefore;
        }

        // Outside the device check on purpose of the report: the MIDI inputs are listed even when
        // no audio runs. Name and open state are added in pairs, so the same index in both lists
        // means the same input.
        for (const auto& input : mc.midiInputsCached (juce::Time::getMillisecondCounter()))
        {
            in.midiInputs.add (input.name);
            in.midiInputOpen.add (mc.isMidiInputEnabled (input.identifier));
        }

        presentStageReport (mc, belvarion::stage::makeStageDiagnosticReport (in));
    }

    //==============================================================================
    /** The files by name, each with its reason when one is given: "quebrado.wav (danificado ou não é áudio)". */
    juce::String stemNames (const juce::Array<juce::File>& files, const juce::StringArray& reasons = {})
    {
        juce::StringArray names;

        // `reasons` may be shorter than `files`, or empty as by default: a StringArray gives an
        // empty string for an index out of range, so that file is listed by its bare name.
        for (int i = 0; i < files.size(); ++i)
            names.add (files[i].getFileName() + (reasons[i].isNotEmpty() ? " (" + reasons[i] + ")" : juce::String()));

        return names.joinIntoString (", ");
    }

    // Turns one finished read into log lines, a start and a single notice. The log gets full
    // paths, one line for each file; the notice gets file names only, to stay short. The lists of
    // remarks and reasons are read by the same index as their files, so they must keep the same
    // order.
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

        // Put together before the branch below because both notices, the failed one and the
        // playing one, end with it. It stays empty when every file found a place.
        const auto leftOut = outcome.leftOut.isEmpty()
                                 ? juce::String()
                                 : stageUtf8 (" · ficou de fora: ") + stemNames (outcome.leftOut) + stageUtf8 (" (só ")
                                       + juce::String (BelvarionPlaybackEngine::numStems) + stageUtf8 (" cabem)");

        // With no playable file this returns before `startPlayback`, so a failed choice does not
        // start anything.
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

        // Playback is started even without a running device, but nothing can be heard then, so the
        // notice says so instead of only claiming that stems are playing.
        auto* device = mc.getDeviceManager().getCurrentAudioDevice();

        if (device == nullptr || ! device->isPlaying())
            notice << stageUtf8 (" · sem áudio aberto");

        mc.showStageNotice (notice);
        mc.refreshPerformanceSessionPanel();
    }

    // The hook and the file chooser both end in the same `answer`, which takes the chosen files;
    // an empty list means the choice was cancelled. From there the files go to the stem player,
    // and its outcome comes back to `reportStemOutcome`.
    void chooseStems (MainComponent& mc)
    {
        auto& services = mc.getStageServices();
        auto answer = [safe = juce::Component::SafePointer<MainComponent> (&mc)] (juce::Array<juce::File> files)
        {
            auto* self = safe.getComponent();

            if (self == nullptr || self->isClosing())
                return;

            // A cancelled choice must leave before `replaceStems`, which would otherwise be handed
            // an empty list.
            if (files.isEmpty())
            {
                juce::Logger::writeToLog ("PLAYBACK: escolha cancelada");
                self->showStageNotice (stageUtf8 ("PLAYBACK: nenhum arquivo escolhido — nada mudou"));
                return;
            }

            // Shown before the read is asked for, so that the outcome's notice always comes after
            // this one and is not covered by it.
            self->showStageNotice (stageUtf8 ("PLAYBACK: lendo ") + juce::String (files.size())
                                   + stageUtf8 (files.size() == 1 ? " arquivo…" : " arquivos…"));

            // The callback holds its own copy of the safe pointer, because the window may be gone
            // by the time the files have been read.
            self->getStageServices().stems.replaceStems (files, [safe] (const belvarion::stage::StemPlayer::Outcome& outcome)
            {
                if (auto* owner = safe.getComponent())
                    reportStemOutcome (*owner, outcome);
            });
        };

        // `answer` is moved into the hook, so this branch has to return: the code below would find
        // it empty.
        if (services.chooseStemFiles)
        {
            services.chooseStemFiles (BelvarionPlaybackEngine::numStems, std::move (answer));
            return;
        }

        // Needed only for the chooser's file filter. The formats have to be registered first,
        // since the wildcard is built from the registered ones.
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // Kept in the services because `launchAsync` returns at once and the chooser must outlive
        // this function for its dialog to stay open.
        services.stemChooser = std::make_unique<juce::FileChooser> (
            stageUtf8 ("Escolha até ") + juce::String (BelvarionPlaybackEngine::numStems) + " stems",
            belvarion::choosers::chooserStart ("stems", juce::File::getSpecialLocation (juce::File::userMusicDirectory)),
            formats.getWildcardForAllFormats());
        services.stemChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                               | juce::FileBrowserComponent::canSelectMultipleItems,
                                           [safe = juce::Component::SafePointer<MainComponent> (&mc),
                                            answer = std::move (answer)] (const juce::FileChooser& chooser)
        {
            // Uses the same "stems" key as `chooserStart` above; the two must match for the
            // remembered folder to be found again.
            belvarion::choosers::remember ("stems", chooser.getResults());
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
void MainComponent::runStageDiagnostic()
{
    juce::Logger::writeToLog ("TESTE DE PALCO: iniciado");
    // Each press takes a new number, and the delayed steps below stop when theirs is no longer the
    // latest. If press 5 is still waiting for its tone when press 6 comes, the timer of press 5
    // sees 6 and leaves without tone or report.
    const int generation = ++stageServices.diagnosticGeneration;
    auto* device = deviceManager.getCurrentAudioDevice();

    // Without a running device there is nothing to play the tone, so the report comes at once,
    // with the MIDI inputs still listed. The two zeros are placeholders that the report does not
    // read in this case.
    if (device == nullptr || ! device->isOpen() || ! device->isPlaying())
    {
        reportStageDiagnostic (*this, false, 0, 0);
        return;
    }

    // The player reads what is about to sound before it sounds; the tone itself is low enough for a PA left open.
    const int xrunsBefore = outputPath.dropouts.dropouts();
    // The dropout count was taken before this wait, so the report's dropouts cover the warning
    // second as well as the tone.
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
            // False keeps the report from claiming that blocks flowed, whatever the counter says.
            reportStageDiagnostic (*self, false, 0, xrunsBefore);
            return;
        }

        // Then a look a little later at whether the device went on asking for blocks.
        const auto blocksBefore = self->getOutputPath().processedBlocks.load();
        // The block count is read before the tone is requested, so the later comparison covers the
        // time from the request on.
        self->getOutputPath().testTone.requestAt (belvarion::audiohost::DiagnosticTestTone::stageAmplitude);
        juce::Logger::writeToLog ("TESTE DE PALCO: tom de 440 Hz a -20 dBFS");

        // Long enough for many blocks at usual settings: 512 samples at 48 kHz last about 10.7 ms,
        // so some 37 pass in 400 ms, and a single one is enough to change the count.
        juce::Timer::callAfterDelay (400, [safe, generation, blocksBefore, xrunsBefore]
        {
            // Checked again because the window may close, or a new test begin, between the tone
            // and this look; a newer test brings its own report.
            if (auto* s = safe.getComponent(); s != nullptr && ! s->isClosing()
                                                 && s->getStageServices().diagnosticGeneration == generation)
                reportStageDiagnostic (*s, true, blocksBefore, xrunsBefore);
        });
    });
}

// With nothing playing and nothing being read, the choice of files opens directly. A read still
// under way counts as stems in use, so a second press then asks first.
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

        // Nothing is stopped here before the new choice, so cancelling the chooser leaves the
        // current stems as they were. `cancel` matches neither branch and does nothing.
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
                                      // The numbers follow the order of the buttons above, so
                                      // changing that order means changing this mapping. Anything
                                      // other than 1 or 2 becomes `cancel`, so closing the box
                                      // changes nothing.
                                      answer (result == 1 ? PlaybackAction::replace
                                                          : result == 2 ? PlaybackAction::stop : PlaybackAction::cancel);
                                  });
}

void MainComponent::startPlayback()
{
    // Starts the engine in the output path with the stems it already has; `reportStemOutcome`
    // calls this only once at least one file is ready.
    outputPath.playbackEngine.startPlayback();
    juce::Logger::writeToLog ("PLAYBACK: iniciado");
}

void MainComponent::stopPlayback()
{
    // The stop goes through the stem player, not straight to the engine as the start does. The
    // panel is refreshed here, while after a start the caller does it.
    stageServices.stems.stop();
    juce::Logger::writeToLog ("PLAYBACK: parado");
    refreshPerformanceSessionPanel();
}

// Takes one look at the stems and works from that result throughout, so log, notice and refresh
// agree. Files cut on disk come first: if the same look also finds the end, one notice tells both.
void MainComponent::checkStemPlayback()
{
    const auto check = stageServices.stems.checkStems();

    for (const auto& file : check.cut)
        juce::Logger::writeToLog ("PLAYBACK: " + file.getFullPathName() + " foi cortado no disco; o stem parou");

    if (! check.cut.isEmpty())
    {
        const auto names = stemNames (check.cut);
        // One cut file that was the last one playing reads "a.wav foi cortado no disco e parou —
        // nada mais toca"; with others still playing, the last part is left out.
        showStageNotice (stageUtf8 ("PLAYBACK: ") + names
                         + stageUtf8 (check.cut.size() == 1 ? " foi cortado no disco e parou" : " foram cortados no disco e pararam")
                         + stageUtf8 (check.ended ? " — nada mais toca" : ""));
    }
    else if (check.ended)
    {
        juce::Logger::writeToLog ("PLAYBACK: os stems chegaram ao fim");
        showStageNotice (stageUtf8 ("PLAYBACK: os stems chegaram ao fim"));
    }

    // One refresh serves both cases, and a look that finds nothing new leaves the panel alone.
    if (! check.cut.isEmpty() || check.ended)
        refreshPerformanceSessionPanel();
}
