/*
 * Supervises a recording on a timer, reports how it ended and holds back a close until the movie
 * is written. Each tick compares the camera and DAW counters with the values last seen, words the
 * status and passes a finished recorder to finishRecording, which reads the result, restores the
 * controls and deletes the recorder. A close requested during a recording waits in pendingClose
 * until finishRecording releases or drops it.
 */
#include "studio/StudioPanel.h"
#include "studio/RecordingLeftovers.h"

namespace solmeastudio
{

Panel::~Panel()
{
    // The movie is never lost: deleting the recorder waits until it is complete.
    if (recorder != nullptr)
    {
        // The recorder goes first, so the movie is complete before the camera and the microphone
        // are closed below.
        recorder->stop();
        recorder.reset();
    }

    stopTimer();
    stopCamera();
    stopMic();

    // The window is given the tap as a shared_ptr, so it may outlive the panel; metering goes off
    // because the panel will take no more peaks.
    if (dawTap != nullptr)
        dawTap->metering = false;

    if (settings != nullptr && saveSettings != nullptr)
        saveSettings();

    // JUCE wants a component to let go of its look-and-feel before that object is destroyed.
    setLookAndFeel (nullptr);
}

// Closes at once when no movie is being written, otherwise parks `close` for finishRecording. A
// second request made meanwhile replaces the first, so at most one callback is pending.
void Panel::requestClose (std::function<void()> close)
{
    if (recorder == nullptr || recorder->finished.load())
    {
        // Posted rather than called: the window's callback deletes the window, and this panel with
        // it, while this method would still be on the stack.
        juce::MessageManager::callAsync (std::move (close));
        return;
    }

    pendingClose = std::move (close);
    recorder->stop();
    recordButton.setEnabled (false);
    recordButton.setButtonText ("Finalizando...");
    // Said at once: the movie may be written before the next supervision tick would say it.
    setStatus (finalisingText());
}

juce::String Panel::finalisingText() const
{
    return programClosing ? juce::String::fromUTF8 ("Finalizando MP4 com imagem e audio... O Belvarion fecha "
                                                    "assim que o vídeo estiver salvo.")
                          : juce::String ("Finalizando MP4 com imagem e audio...");
}

void Panel::finishBeforeProgramCloses (std::function<void()> close)
{
    // Set before requestClose, which words its status through finalisingText and so reads this
    // flag.
    programClosing = true;
    requestClose (std::move (close));
}

void Panel::finishRecording()
{
    // Taken as a copy: the error still decides about the pending close after the recorder has been
    // deleted.
    const auto error = recorder->getError();
    // A recording stopped before it captured anything leaves nothing to see when the program is closing.
    const bool nothingCaptured = ! recorder->started.load();

    if (error.isNotEmpty())
    {
        const auto kept = recorder->getKeptFiles();
        // With error "X" and kept files "Y" the status reads "X Y". The request to close the
        // window by hand is added in just the case where the pending close is dropped below: the
        // program is closing and something had been captured.
        setStatus ((kept.isEmpty() ? error : error + " " + kept)
                   + (programClosing && ! nothingCaptured ? juce::String::fromUTF8 (" Feche esta janela para terminar de fechar o Belvarion.")
                                     : juce::String()));
        statusLabel.setTooltip (kept.isEmpty() ? juce::String() : recorder->getWorkFolder().getFullPathName());
        // A reason on a line of its own stays on the log's one line.
        juce::Logger::writeToLog ("STUDIO: gravacao falhou: " + (kept.isEmpty() ? error : error + " " + kept).replace ("\n", " "));
    }
    else
    {
        lastVideo = recorder->getDestination();
        juce::Logger::writeToLog ("STUDIO: video salvo em " + lastVideo.getFullPathName());
        savePreference ("lastVideo", lastVideo.getFullPathName());

        // Reached only on success; after a failure the tooltip may still point the user to the
        // work folder.
        if (settings != nullptr)
            forgetRecordingWorkFolder (*settings, recorder->getWorkFolder());

        const auto notice = recorder->getNotice();
        setStatus (notice.isNotEmpty() ? notice : juce::String::fromUTF8 ("Vídeo salvo · ") + lastVideo.getFileName());
        statusLabel.setTooltip (lastVideo.getFullPathName());
    }

    recordButton.setButtonText (juce::String::fromUTF8 ("Gravar vídeo"));
    recordButton.getProperties().set ("liveCamIcon", "record");

    // The controls return to what the present state allows: a camera still opening keeps its
    // button off, and an open camera keeps the refresh button off.
    qualityList.setEnabled (true);
    dawModeButton.setEnabled (true);
    performanceModeButton.setEnabled (true);
    cameraButton.setEnabled (! cameraOpening);
    openVideoButton.setEnabled (lastVideo.existsAsFile());
    dawGainSlider.setEnabled (dawTap != nullptr);
    micGainSlider.setEnabled (micOn);
    micButton.setEnabled (! micOpening);
    refreshButton.setEnabled (camera == nullptr && ! cameraOpening && ! micOpening);

    // From here requestClose takes its direct path, so a window kept open by a failure closes at
    // the next request.
    recorder.reset();

    if (pendingClose)
    {
        // A moved-from std::function has no specified value, so it is set to null explicitly. A
        // request that a failure drops is not kept for later.
        auto close = std::move (pendingClose);
        pendingClose = nullptr;

        // A failed recording keeps the window open, so the player sees why.
        if (error.isEmpty() || (programClosing && nothingCaptured))
            juce::MessageManager::callAsync (std::move (close));
    }
}

void Panel::reportRecordingState()
{
    const bool capturing = recordingCaptures();

    if (capturing != reportedRecording)
    {
        // Stored before the callback runs, so a callback that leads back here finds no change to
        // report.
        reportedRecording = capturing;

        if (onRecordingChanged)
            onRecordingChanged (capturing);
    }
}

void Panel::timerCallback()
{
    captureDaw (juce::Time::getMillisecondCounterHiRes());
    const double now = watchdogNowMs();

    // A camera that stopped delivering is switched off; a recording running then is finalised.
    if (camera != nullptr)
    {
        const auto frames = visual->cameraFrames.load();

        // Any difference counts as a new frame, so a counter that starts again from zero is not
        // taken for a dead camera.
        if (frames != lastCameraFrames)
        {
            lastCameraFrames = frames;
            lastCameraFrameMs = now;
        }
        else if (now - lastCameraFrameMs > 4000.0)
        {
            if (recordingRunning())
                recorder->stop();

            stopCamera();
            setStatus (juce::String::fromUTF8 ("Câmera interrompida. Ligue novamente para continuar."));
        }
    }

    if (dawTap != nullptr)
    {
        const auto count = dawTap->callbackCount.load();

        if (count != lastDawCallbacks)
        {
            lastDawCallbacks = count;
            lastDawCallbackMs = now;
        }

        // Zero means no callback has been noticed yet. A count that last moved at 5000 ms keeps
        // the DAW live until just before 6000 ms.
        dawLive = lastDawCallbackMs > 0.0 && now - lastDawCallbackMs < 1000.0;
        // The meter jumps up to a new peak and falls by a tenth per tick: 0.5, 0.45, 0.405.
        dawPeak = std::max (dawLive ? dawTap->takePeak() : 0.0f, dawPeak * 0.9f);
    }

    // Left alone while a recording runs, so the tick does not undo the disabling done in
    // requestClose.
    if (! recordingRunning())
        recordButton.setEnabled (dawTap != nullptr && dawComponent != nullptr && dawLive && ! cameraOpening
                                 && ! micOpening && MovieWriter::supported());

    if (recordingRunning())
    {
        // Tested before `started`, which can also be set on a recording that is being finalised.
        if (recorder->stopRequested.load())
            setStatus (finalisingText());
        else if (recorder->started.load())
            setStatus (juce::String::fromUTF8 ("Gravando · ")
                       + (dawGainSlider.getValue() > 0.0 ? (micOn ? juce::String ("DAW + voz") : juce::String::fromUTF8 ("Áudio da DAW"))
                                                         : juce::String ("Somente microfone")));
        else
            setStatus ("Preparando gravacao... aguarde o contador para comecar a tocar.");
    }
    else
    {
        if (recorder != nullptr && recorder->finished.load())
        {
            const bool failed = recorder->getError().isNotEmpty();
            // Read before finishRecording, which clears pendingClose.
            const bool closing = pendingClose != nullptr;
            finishRecording();

            // The window closes now: whoever follows the recording hears it ended before that, not never.
            if (closing && ! failed)
            {
                reportRecordingState();
                return;
            }
        }

        if (micOn)
        {
            micTap->armed = true;
            // Without a recording, queued microphone input is dropped at each tick instead of
            // piling up.
            micTap->discardQueued();
        }
    }

    reportRecordingState();

    // The slider is a percentage: a peak of 0.8 at 50 shows 0.4, and at 150 it gives 1.2, cut to
    // 1.0.
    dawMeter.level = juce::jlimit (0.0f, 1.0f, dawPeak * (float) dawGainSlider.getValue() * 0.01f);
    dawMeter.repaint();
    micPeak = std::max (micOn ? micTap->takePeak() : 0.0f, micPeak * 0.9f);
    micMeter.level = juce::jlimit (0.0f, 1.0f, micPeak * (float) micGainSlider.getValue() * 0.01f);
    micMeter.repaint();

    // The counter is tested before it grows, so the block runs on every sixth tick: five ticks see
    // 0 to 4, the sixth sees 5.
    if (tickCounter++ >= 5)
    {
        tickCounter = 0;

        juce::String audioStatus;

        // The first cause that applies is shown, so a missing or dead device hides what the gain
        // and the peak would say.
        if (! dawAvailable())
            audioStatus = "Abra dentro do Belvarion";
        else if (! dawLive)
            audioStatus = juce::String::fromUTF8 ("Dispositivo de áudio desconectado");
        else if (dawGainSlider.getValue() <= 0.0)
            audioStatus = juce::String::fromUTF8 ("DAW silenciada no vídeo");
        else if (dawPeak > 0.001f)
            audioStatus = juce::String::fromUTF8 ("Áudio da DAW · sinal recebido");
        else
            audioStatus = juce::String::fromUTF8 ("Áudio da DAW · pronto para tocar");

        audioStatusLabel.setText (audioStatus, juce::dontSendNotification);
        repaint (getWidth() - 230, 20, 210, 50);
        repaint (246, getHeight() - 78, 95, 46);
    }
}

} // namespace solmeastudio
