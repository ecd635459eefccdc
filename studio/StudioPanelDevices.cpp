/*
 * Switches the webcam and the voice microphone on and off for the studio panel and feeds the
 * microphone's audio into its tap. Both start in steps: a click locks the controls, asks the
 * system for permission, and a later callback opens the device and updates the panel. Each device
 * has a request counter, raised when a start is asked and again when the device is stopped, so an
 * answer carrying an older number is ignored. The two paths share the refresh button, and a
 * running recording restricts them.
 */
#include "studio/StudioPanel.h"

namespace solmeastudio
{

namespace
{
    // The accented texts are UTF-8 bytes, which a `juce::String` built straight from a `const
    // char*` would not decode.
    juce::String deviceText (const char* text) { return juce::String::fromUTF8 (text); }
}

// Acts as a cancel-free toggle: a click while opening is ignored, a click with a camera open
// closes it, and otherwise the asynchronous opening begins. `cameraOpening` stays true until
// `cameraOpenFinished` or `stopCamera` clears it.
void Panel::toggleCamera()
{
    if (cameraOpening)
        return;

    if (camera != nullptr)
    {
        stopCamera();
        return;
    }

    if (cameraList.getSelectedId() == 0)
    {
        setStatus ("Conecte uma webcam e clique Atualizar.");
        return;
    }

    const auto name = cameraList.getText();
    cameraOpening = true;
    // The callbacks keep this number. If `stopCamera` runs meanwhile, the counter moves from, say,
    // 5 to 6 and the answer for 5 is dropped.
    const auto request = ++cameraRequest;
    cameraButton.setEnabled (false);
    cameraList.setEnabled (false);
    refreshButton.setEnabled (false);
    cameraButton.setButtonText ("Aguardando...");
    setStatus (deviceText ("Permita o acesso à câmera no aviso do sistema."));

    juce::Component::SafePointer<Panel> self (this);

    requestMediaPermission (true, [self, name, request] (bool granted)
    {
        // The pointer is tested first because the panel may have been deleted while the permission
        // was pending; reading the counter through it would then be invalid.
        if (self == nullptr || self->cameraRequest != request)
            return;

        if (! granted)
        {
            self->cameraOpenFinished();
            self->setStatus (deviceText ("Câmera bloqueada. Libere o Belvarion nos ajustes de privacidade."));
            return;
        }

        // The player can take a while to answer the permission notice, so the chosen name is
        // looked up again among the devices present now.
        if (! CameraSource::getAvailableDevices().contains (name))
        {
            self->cameraOpenFinished();
            self->setStatus (deviceText ("A câmera foi desconectada. Atualize a lista."));
            return;
        }

        CameraSource::openDeviceAsync (name, 320, 240, 1280, 720, false,
                                       [self, name, request] (std::unique_ptr<CameraSource> opened, const juce::String& error)
        {
            // A late answer (the panel is gone, or the camera was stopped or asked again) drops its device.
            if (self == nullptr || self->cameraRequest != request)
                return;

            // A camera being replaced must lose its listener before the assignment destroys it.
            if (self->camera != nullptr)
                self->camera->removeListener (self.getComponent());

            self->camera = std::move (opened);
            // Has to follow the move, since it reads `camera` to choose between the open and
            // closed state of the controls; a failed opening leaves it null.
            self->cameraOpenFinished();

            if (self->camera != nullptr)
            {
                self->camera->addListener (self.getComponent());
                self->visual->cameraOn = true;
                self->savePreference ("camera", name);
                // The watchdog's time and frame count start from this moment, so time spent on
                // permission and opening does not count as a silent camera.
                self->lastCameraFrameMs = self->watchdogNowMs();
                self->lastCameraFrames = self->visual->cameraFrames.load();
                self->setStatus (deviceText ("Câmera ligada. Ajuste o enquadramento na prévia."));
                self->repaint();
            }
            else
            {
                self->setStatus (error.isNotEmpty() ? error : deviceText ("Não foi possível abrir a câmera."));
            }
        });
    });
}

// Settles the controls after an opening attempt, successful or not. The list stays locked while a
// camera is open, and refreshing also waits for the microphone and the recording.
void Panel::cameraOpenFinished()
{
    cameraOpening = false;
    const bool open = camera != nullptr;
    cameraButton.setEnabled (true);
    cameraButton.setButtonText (open ? "Desligar webcam" : "Ligar webcam");
    cameraButton.setToggleState (open, juce::dontSendNotification);
    cameraList.setEnabled (! open);
    refreshButton.setEnabled (! open && ! recordingRunning() && ! micOpening);
}

void Panel::stopCamera()
{
    // Makes any permission or opening answer still on its way stale, so it cannot switch the
    // camera back on.
    ++cameraRequest;
    cameraOpening = false;
    visual->cameraOn = false;

    if (camera != nullptr)
    {
        // Returns only after a delivery in progress has left this panel.
        camera->removeListener (this);
        camera.reset();
    }

    // The counter and the last image are cleared only after the listener is gone, so no delivery
    // to this panel can overlap the reset.
    visual->cameraFrames = 0;

    {
        const juce::ScopedLock lock (visual->cameraLock);
        visual->cameraImage = {};
    }

    cameraButton.setButtonText ("Ligar webcam");
    cameraButton.setToggleState (false, juce::dontSendNotification);
    cameraButton.setEnabled (true);
    cameraList.setEnabled (true);
    refreshButton.setEnabled (! recordingRunning() && ! micOpening);
    requestNewFrame();
    repaint();
}

void Panel::toggleMic()
{
    if (recordingRunning() || micOpening)
        return;

    if (micOn)
    {
        setStatus ("Microfone desligado.");
        stopMic();
        return;
    }

    const int id = micList.getSelectedId();

    // List ids start at 1 and 0 means no selection: with three entries, ids 1 to 3 pass and map to
    // indices 0 to 2.
    if (id < 1 || id > (int) micEntries.size())
    {
        setStatus ("Escolha um microfone disponivel.");
        return;
    }

    const auto entry = micEntries[(size_t) id - 1];
    // Zero-based channel; with nothing selected it is -1, which the `std::max` calls below turn
    // into channel 0.
    const int channel = micChannelList.getSelectedId() - 1;
    const auto request = ++micRequest;
    micOpening = true;
    micButton.setButtonText ("Aguardando...");
    setStatus ("Permita o microfone no aviso do sistema.");
    micButton.setEnabled (false);
    micList.setEnabled (false);
    micChannelList.setEnabled (false);
    refreshButton.setEnabled (false);

    juce::Component::SafePointer<Panel> self (this);

    requestMediaPermission (false, [self, entry, channel, request] (bool granted)
    {
        if (self == nullptr || self->micRequest != request)
            return;

        auto& p = *self;
        // The controls return to idle before the checks that follow, so each early return leaves
        // the panel usable.
        p.micOpening = false;
        p.micButton.setButtonText ("Ligar mic");
        p.micButton.setEnabled (! p.recordingRunning());
        p.micList.setEnabled (true);
        p.micChannelList.setEnabled (true);
        p.refreshButton.setEnabled (p.camera == nullptr && ! p.recordingRunning() && ! p.cameraOpening);

        if (! granted)
        {
            p.setStatus ("Permita o microfone nos Ajustes do Sistema para gravar sua voz.");
            return;
        }

        // A recording may have started while the permission was pending; the microphone is then
        // left off.
        if (p.recordingRunning())
            return;

        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.inputDeviceName = entry.second;
        setup.outputDeviceName = {};
        setup.inputChannels.clear();
        setup.inputChannels.setBit (std::max (0, channel));
        setup.useDefaultInputChannels = false;
        setup.outputChannels.clear();
        setup.useDefaultOutputChannels = false;
        // Zero leaves rate and block size to the device manager, unless the DAW's values replace
        // them below.
        setup.sampleRate = 0.0;
        setup.bufferSize = 0;

        // A microphone on the DAW's own interface runs at the DAW's rate and block size, never on its channel.
        if (p.dawDevices != nullptr && p.dawDevices->getCurrentAudioDevice() != nullptr)
        {
            const auto daw = p.dawDevices->getAudioDeviceSetup();

            if (daw.outputDeviceName == entry.second || daw.inputDeviceName == entry.second)
            {
                setup.sampleRate = daw.sampleRate;
                setup.bufferSize = daw.bufferSize;

                // Only the channel the DAW already captures is refused: if it uses input 0 of this
                // interface, input 1 can still be opened for the voice.
                if (daw.inputDeviceName == entry.second
                    && p.dawDevices->getCurrentAudioDevice()->getActiveInputChannels()[std::max (0, channel)])
                {
                    p.setStatus ("Essa entrada ja esta no audio da DAW. Escolha outra para a voz separada.");
                    return;
                }
            }
        }

        juce::String bits;

        // Builds the channel mask in binary, highest channel first: channel 2 gives "100", channel
        // 0 gives "1".
        for (int i = std::max (0, channel); i >= 0; --i)
            bits << (i == std::max (0, channel) ? "1" : "0");

        // The saved-state form is used because `AudioDeviceSetup` has no field for the device
        // type, which `entry.first` supplies.
        juce::XmlElement state ("DEVICESETUP");
        state.setAttribute ("deviceType", entry.first);
        state.setAttribute ("audioInputDeviceName", entry.second);
        state.setAttribute ("audioOutputDeviceName", juce::String());
        state.setAttribute ("audioDeviceInChans", bits);
        state.setAttribute ("audioDeviceOutChans", "0");
        state.setAttribute ("audioDeviceRate", setup.sampleRate);
        state.setAttribute ("audioDeviceBufferSize", setup.bufferSize);

        // One input, no outputs; the `false` makes a failure come back as an error instead of
        // falling back to a default device.
        const auto error = p.micDevices.initialise (1, 0, &state, false, entry.second, &setup);

        if (error.isNotEmpty())
        {
            p.setStatus (error);
            return;
        }

        // Adding the callback to an open device calls `audioDeviceAboutToStart`, so the tap is
        // reset to the device's rate before it is armed.
        p.micDevices.addAudioCallback (&p);
        p.micOn = true;
        p.micTap->armed = true;
        p.micButton.setButtonText ("Desligar mic");
        p.micButton.setToggleState (true, juce::dontSendNotification);
        p.savePreference ("microphone", entry.second);
        p.micList.setEnabled (false);
        p.micChannelList.setEnabled (false);
        p.micGainSlider.setEnabled (true);
        p.setStatus (deviceText ("Microfone ligado. Sua voz entra no vídeo."));
    });
}

// Also cancels a pending start through the counter. The tap is disarmed and the callback removed
// before the device closes; the button stays disabled if a recording is running.
void Panel::stopMic()
{
    ++micRequest;
    micOpening = false;
    micTap->armed = false;
    micDevices.removeAudioCallback (this);
    micDevices.closeAudioDevice();
    micOn = false;
    micButton.setButtonText ("Ligar mic");
    micButton.setToggleState (false, juce::dontSendNotification);
    micButton.setEnabled (! recordingRunning());
    micList.setEnabled (true);
    micChannelList.setEnabled (true);
    micGainSlider.setEnabled (false);
}

void Panel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                              int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    // Output buffers may hold leftover data, so any channel the device supplies is silenced; null
    // channels are skipped.
    for (int ch = 0; ch < numOutputs; ++ch)
        if (outputs[ch] != nullptr)
            juce::FloatVectorOperations::clear (outputs[ch], numSamples);

    micTap->push (inputs, numInputs, numSamples);
}

// Prepares the tap for the new stream's sample rate, passing 0.0 when there is no device to ask.
void Panel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    micTap->resetForDeviceStart (device != nullptr ? device->getCurrentSampleRate() : 0.0);
}

} // namespace solmeastudio
