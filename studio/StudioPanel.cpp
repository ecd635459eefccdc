/*
 * Builds and runs the recording studio's panel: its controls, its preferences, the choice between
 * a DAW picture and a performance picture, and the starting and stopping of a recording. The
 * controls write their choices into the shared `visual` state, which the piano view and the
 * recorder are given too, and into settings under "liveCam." names. captureDaw() and
 * imageReceived() feed that state with pictures of the DAW and the webcam. A recording goes from
 * recordClicked() through chooseRecording() and an asynchronous file dialog to startRecordingAt(),
 * which makes a new Recorder; until that one has finished, composition and quality stay fixed.
 * Painting, layout and the reported text areas share one table of boxes.
 */
#include "studio/StudioPanel.h"

#include "BelvarionBinaryData.h"
#include "files/SettingsSave.h"
#include "studio/RecordingLeftovers.h"
#include "ui/look/ChooserFolders.h"

#include <cmath>

namespace solmeastudio
{

namespace
{
    // The accented literals are UTF-8 bytes. juce::String's plain constructor from `const char*`
    // expects ASCII, so a text with accents has to pass through here.
    juce::String panelText (const char* text) { return juce::String::fromUTF8 (text); }

    // The range is set before the value because a slider clamps its value to the range it has at
    // that moment. The notification is asynchronous: a changed value reaches onValueChange from
    // the message loop, when buildControls() has already assigned the handlers.
    void styleSlider (juce::Slider& slider, double low, double high, double value)
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 55, 24);
        slider.setRange (low, high, 1.0);
        slider.setTextValueSuffix ("%");
        slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xfff5f3f4));
        slider.setValue (value, juce::sendNotificationAsync);
    }
}

// Maps whatever is stored to one of the two item ids the lists have, so a damaged setting still
// selects something: "2" and "7" give 2, while "0", "-3" and text without a number give 1.
int Panel::itemPreference (const juce::var& stored)
{
    return (int) stored >= 2 ? 2 : 1;
}

// A stored value comes back as text, whatever type was saved, and the caller's cast turns it into
// a number or a bool. The fallback keeps its own type when there are no settings or the name was
// never saved.
juce::var Panel::preference (const juce::String& name, const juce::var& fallback) const
{
    if (settings == nullptr || ! settings->containsKey ("liveCam." + name))
        return fallback;

    return settings->getValue ("liveCam." + name, fallback.toString());
}

// Changes the settings object only. The explicit write to disk in this code is the saveSettings()
// call of startRecordingAt(). Without settings the choice lasts as long as the panel.
void Panel::savePreference (const juce::String& name, const juce::var& value)
{
    if (settings != nullptr)
        settings->setValue ("liveCam." + name, value);
}

// `piano` is constructed from `visual`, and members are initialised in the order the class
// declares them, so `visual` must stay declared before `piano`. A missing microphone tap is
// replaced by one of the panel's own, so `micTap` is never null; `dawTap`, `dawComponent` and
// `settings` may be, and are tested before use.
Panel::Panel (std::shared_ptr<PianoVisualState> keys, std::shared_ptr<AudioTap> daw, juce::AudioDeviceManager* dawDeviceManager,
              juce::Component* dawOwner, juce::PropertiesFile* settingsFile, std::shared_ptr<AudioTap> givenMicTap)
    : settings (settingsFile),
      visual (std::make_shared<VisualState>()),
      dawTap (std::move (daw)),
      micTap (givenMicTap != nullptr ? std::move (givenMicTap) : std::make_shared<AudioTap>()),
      piano (std::move (keys), visual),
      dawDevices (dawDeviceManager),
      dawComponent (dawOwner)
{
    saveSettings = [this] { return settings != nullptr && belvarion::settingssave::saveIfNeeded (*settings).ok; };
    buildControls();
}

// Restores the saved choices into the controls and `visual` first, without synchronous
// notifications, and assigns the handlers afterwards, so restoring does not run them halfway
// through. The composition and the device lists follow, since they work on controls that must be
// filled by then.
void Panel::buildControls()
{
    dawModeButton.setButtonText ("DAW + webcam");
    performanceModeButton.setButtonText ("Webcam + teclado 3D");
    cameraButton.setButtonText ("Ligar webcam");
    refreshButton.setButtonText ("Atualizar");
    mirrorToggle.setButtonText ("Espelhar");
    micButton.setButtonText ("Ligar mic");
    backButton.setButtonText ("Voltar para a DAW");
    recordButton.setButtonText (panelText ("Gravar vídeo"));
    openVideoButton.setButtonText (panelText ("Ver vídeo"));

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &dawModeButton, &performanceModeButton, &cameraList, &cameraButton, &refreshButton, &cornerList,
             &mirrorToggle, &faceSizeSlider, &micList, &micChannelList, &micButton, &dawGainSlider, &micGainSlider,
             &backButton, &recordButton, &qualityList, &openVideoButton, &statusLabel, &audioStatusLabel,
             &dawMeter, &micMeter, &piano })
        addAndMakeVisible (c);

    // An opaque component promises to cover its whole area, which paint() does by filling the
    // background first. Without that fill, stale pixels would show between the cards.
    setOpaque (true);
    setLookAndFeel (&look);
    logo = juce::ImageCache::getFromMemory (BelvarionBinaryData::logo_round_png, BelvarionBinaryData::logo_round_pngSize);

    dawModeButton.setComponentID ("liveCamDawMode");
    performanceModeButton.setComponentID ("liveCamPerformanceMode");
    recordButton.setComponentID ("liveCamRecord");
    performanceModeButton.setTooltip (panelText ("Webcam em destaque, acordes e teclas 3D ao vivo com sua marca Belvarion."));
    cameraButton.getProperties().set ("liveCamIcon", "camera");
    backButton.getProperties().set ("liveCamIcon", "back");
    openVideoButton.getProperties().set ("liveCamIcon", "play");
    recordButton.getProperties().set ("liveCamIcon", "record");

    lastVideo = juce::File (preference ("lastVideo", juce::String()).toString());

    if (! juce::File::isAbsolutePath (lastVideo.getFullPathName()))
        lastVideo = juce::File();

    openVideoButton.setEnabled (lastVideo.existsAsFile());

    qualityList.addItem (panelText ("Full HD · 1080p"), 1);
    qualityList.addItem (panelText ("HD · 720p"), 2);
    qualityList.setTitle (panelText ("Qualidade do vídeo"));
    qualityList.setSelectedId (itemPreference (preference ("quality", 1)), juce::dontSendNotification);
    visual->outputWidth = qualityList.getSelectedId() == 1 ? 1920 : 1280;
    audioStatusLabel.setFont (juce::Font (11.0f));
    audioStatusLabel.setColour (juce::Label::textColourId, juce::Colour (0xffa3a1ad));

    cornerList.addItem (panelText ("Rosto à direita"), 1);
    cornerList.addItem (panelText ("Rosto à esquerda"), 2);
    cornerList.setSelectedId (itemPreference (preference ("corner", 1)), juce::dontSendNotification);
    // The list and the saved preference use item ids 1 and 2, while `visual` takes 1 for the right
    // and 0 for the left. The onChange handler below makes the same conversion and has to stay in
    // step with this one.
    visual->corner = cornerList.getSelectedId() == 1 ? 1 : 0;
    mirrorToggle.setToggleState ((bool) preference ("mirror", true), juce::dontSendNotification);
    visual->mirror = mirrorToggle.getToggleState();

    styleSlider (faceSizeSlider, 18.0, 32.0, (double) preference ("faceSize", 18.0));
    faceSizeSlider.setTitle ("Tamanho da webcam");
    // The slider and the preference hold whole percents and `visual` holds a fraction: 18 becomes
    // 0.18.
    visual->faceSize = (float) faceSizeSlider.getValue() * 0.01f;
    styleSlider (dawGainSlider, 0.0, 100.0, (double) preference ("dawGain", 85.0));
    dawGainSlider.setTitle (panelText ("Volume da DAW no vídeo"));
    dawGainSlider.setTooltip (panelText ("Ajusta somente o áudio do vídeo. O volume das caixas não muda."));
    styleSlider (micGainSlider, 0.0, 100.0, (double) preference ("micGain", 75.0));
    micGainSlider.setTitle (panelText ("Volume do microfone no vídeo"));
    micGainSlider.setTooltip (panelText ("Volume da voz no vídeo, sem retorno nas caixas."));

    dawGainSlider.setEnabled (dawTap != nullptr);
    micGainSlider.setEnabled (false);
    backButton.setEnabled (dawComponent != nullptr);

    if (dawTap != nullptr)
        dawTap->metering = true;

    micChannelList.addItem ("Entrada 1", 1);
    micChannelList.addItem ("Entrada 2", 2);
    micChannelList.setSelectedId (itemPreference (preference ("micChannel", 1)), juce::dontSendNotification);
    micChannelList.setTooltip ("Escolha a entrada fisica do microfone na interface.");

    statusLabel.setColour (juce::Label::textColourId, juce::Colour (0xffa3a1ad));
    statusLabel.setFont (juce::Font (12.0f));
    setStatus (dawTap != nullptr ? panelText ("Tudo pronto. Toque e grave sua sessão.")
                                 : panelText ("Abra a SolmeaCam dentro do Belvarion para gravar."));

    // Handlers.
    dawModeButton.onClick = [this] { selectComposition (false); };
    performanceModeButton.onClick = [this] { selectComposition (true); };
    cameraButton.onClick = [this] { toggleCamera(); };
    // A refresh empties and refills both device lists, so it is ignored during a recording and
    // while a camera or microphone is still being opened.
    refreshButton.onClick = [this]
    {
        if (! recordingRunning() && ! cameraOpening && ! micOpening)
            refreshDevices();
    };
    cornerList.onChange = [this]
    {
        visual->corner = cornerList.getSelectedId() == 1 ? 1 : 0;
        savePreference ("corner", cornerList.getSelectedId());
        requestNewFrame();
    };
    mirrorToggle.onClick = [this]
    {
        visual->mirror = mirrorToggle.getToggleState();
        savePreference ("mirror", mirrorToggle.getToggleState());
        requestNewFrame();
    };
    faceSizeSlider.onValueChange = [this]
    {
        visual->faceSize = (float) faceSizeSlider.getValue() * 0.01f;
        savePreference ("faceSize", faceSizeSlider.getValue());
        requestNewFrame();
    };
    micChannelList.onChange = [this] { savePreference ("micChannel", micChannelList.getSelectedId()); };
    micButton.onClick = [this] { toggleMic(); };
    dawGainSlider.onValueChange = [this] { savePreference ("dawGain", dawGainSlider.getValue()); };
    micGainSlider.onValueChange = [this] { savePreference ("micGain", micGainSlider.getValue()); };
    backButton.onClick = [this] { bringDawToFront(); };
    recordButton.onClick = [this] { recordClicked(); };
    qualityList.onChange = [this] { applySelectedQuality(); };
    // The file is looked up again at the click, because it may have been moved or deleted since
    // the button was enabled.
    openVideoButton.onClick = [this]
    {
        if (lastVideo.existsAsFile())
            lastVideo.startAsProcess();
    };

    selectComposition ((bool) preference ("performanceMode", false));
    refreshDevices();

    setSize (1280, 800);
    backButton.setButtonText ("Voltar para a DAW");
    openVideoButton.setButtonText (panelText ("Ver vídeo"));
    dawModeButton.setButtonText ("DAW + webcam");
    performanceModeButton.setButtonText ("Webcam + teclado 3D");
    cameraButton.setButtonText (camera != nullptr ? "Desligar webcam" : "Ligar webcam");
    qualityList.changeItemText (1, panelText ("Full HD · 1080p"));
    qualityList.changeItemText (2, panelText ("HD · 720p"));

    if (! recordingRunning())
        recordButton.setButtonText (panelText ("Gravar vídeo"));

    selectComposition (visual->performanceMode.load());
    faceSizeSlider.setVisible (! visual->performanceMode.load());
    resized();
    repaint();

    startTimerHz (30);
    recordButton.setEnabled (false);

    if (! dawAvailable())
        recordButton.setButtonText ("Abra na DAW");

    // Comes last because selectComposition() writes a status text too and would replace this one.
    if (! MovieWriter::supported())
        setStatus ("A gravacao MP4 nao esta disponivel neste sistema. Confira os componentes de midia do sistema.");
}

// Without a DAW component nothing happens. A component without a parent is its own top level and
// may have no native window, which is why the peer is tested separately before the native raise.
void Panel::bringDawToFront()
{
    auto* top = dawComponent != nullptr ? dawComponent->getTopLevelComponent() : nullptr;

    if (top == nullptr)
        return;

    top->toFront (true);

    // "To front" only asks a window manager; without one (a stage machine, a bare X server) this window would stay
    // over the DAW's, so the DAW's window is raised on the display as well. The recording goes on either way.
    if (auto* peer = top->getPeer(); peer != nullptr && raiseNativeWindow != nullptr)
        raiseNativeWindow (peer->getNativeHandle());

    top->grabKeyboardFocus();
}

// Ignored during a recording, which also leaves the saved preference as it was. The width goes
// into snapshotScale() as well, so the next DAW snapshot is rendered for the new size.
void Panel::applySelectedQuality()
{
    if (recordingRunning())
        return;

    visual->outputWidth = qualityList.getSelectedId() == 1 ? 1920 : 1280;
    savePreference ("quality", qualityList.getSelectedId());
    requestNewFrame();
}

void Panel::requestNewFrame() { piano.requestFrame(); }

// True from the moment a Recorder exists until it sets `finished`, so the time after the stop,
// while the movie is being completed, counts as well. A new Recorder has `finished` false even
// before its start; startRecordingAt() therefore drops one that could not start, or the panel
// would stay locked.
bool Panel::recordingRunning() const { return recorder != nullptr && ! recorder->finished.load(); }

// Narrower than recordingRunning(): true only between the actual start and the stop request. While
// the movie is being finalised, recordingRunning() is still true and this is false, so the pill no
// longer shows "GRAVANDO".
bool Panel::recordingCaptures() const
{
    return recorder != nullptr && ! recorder->finished.load() && recorder->started.load() && ! recorder->stopRequested.load();
}

// Does nothing while a recording runs, so a movie keeps one composition from start to end. It also
// writes the preference, sets both mode buttons and picks the status text, where a missing DAW
// takes precedence over hints about the webcam.
void Panel::selectComposition (bool performance)
{
    if (recordingRunning())
        return;

    visual->performanceMode = performance;
    savePreference ("performanceMode", performance);

    // The buttons are set without notification because their onClick calls this method again.
    dawModeButton.setToggleState (! performance, juce::dontSendNotification);
    performanceModeButton.setToggleState (performance, juce::dontSendNotification);
    cornerList.setEnabled (! performance);
    faceSizeSlider.setVisible (! performance);

    // Zero lifts the waiting time captureDaw() keeps between snapshots, so a switch to the DAW
    // picture gets a fresh one at its next call instead of up to 200 ms later.
    nextDawCaptureMs = 0.0;
    requestNewFrame();
    repaint();

    if (! dawAvailable())
        setStatus (panelText ("Abra a SolmeaCam dentro do Belvarion para gravar."));
    else if (performance && camera != nullptr)
        setStatus (panelText ("Toque e grave. Acordes, notas e sustain aparecem no vídeo."));
    else if (performance)
        setStatus (panelText ("Ligue a webcam e toque: acordes e teclas acompanham seu MIDI."));
    else
        setStatus (panelText ("Mesa completa pronta. A webcam é opcional neste modo."));
}

// List ids are just positions and change when a device comes or goes, so the selection is carried
// over by name: the shown name first, else the saved one. With cameras A and B and the name "B"
// the id is 2; when the name is no longer there, the first device is selected. Ids start at 1
// because a ComboBox reserves 0 for no selection.
void Panel::refreshDevices()
{
    auto keepCamera = cameraList.getText();

    if (keepCamera.isEmpty())
        keepCamera = preference ("camera", juce::String()).toString();

    cameraList.clear (juce::dontSendNotification);
    const auto cameras = CameraSource::getAvailableDevices();
    int cameraId = 0;

    for (int i = 0; i < cameras.size(); ++i)
    {
        cameraList.addItem (cameras[i], i + 1);

        if (cameras[i] == keepCamera)
            cameraId = i + 1;
    }

    if (cameras.isEmpty())
        cameraList.setTextWhenNothingSelected ("Conecte uma webcam");
    else
        cameraList.setSelectedId (cameraId > 0 ? cameraId : 1, juce::dontSendNotification);

    auto keepMic = micList.getText();

    if (keepMic.isEmpty())
        keepMic = preference ("microphone", juce::String()).toString();

    micList.clear (juce::dontSendNotification);
    // `micEntries` and `micList` are emptied and filled together: the item with id n belongs to
    // `micEntries[n - 1]`, which also holds the device type's name. Adding to one without the
    // other would pair an item with the wrong device.
    micEntries.clear();
    int micId = 0;

    for (auto* type : micDevices.getAvailableDeviceTypes())
    {
        // JUCE requires a scan before the device names of a type are asked for; `true` asks for
        // inputs.
        type->scanForDevices();

        for (const auto& name : type->getDeviceNames (true))
        {
            micEntries.emplace_back (type->getTypeName(), name);
            micList.addItem (name, (int) micEntries.size());

            // The search does not end at the first match. When two device types offer the same
            // name as entries 1 and 3, entry 3 is selected.
            if (name == keepMic)
                micId = (int) micEntries.size();
        }
    }

    if (! micEntries.empty())
        micList.setSelectedId (micId > 0 ? micId : 1, juce::dontSendNotification);
    else
        micList.setTextWhenNothingSelected ("Conecte um microfone");
}

// One button both starts and stops. The stop only asks the recorder to end: its thread still has
// to complete the movie, so the button is disabled here, and no second recording can begin before
// `finished` is set.
void Panel::recordClicked()
{
    if (recorder == nullptr || recorder->finished.load())
    {
        chooseRecording();
        return;
    }

    recorder->stop();
    recordButton.setEnabled (false);
    recordButton.setButtonText ("Finalizando...");
}

void Panel::chooseRecording()
{
    if (! (dawTap != nullptr && dawComponent != nullptr && dawLive))
    {
        setStatus (panelText ("Abra o Studio na DAW com o dispositivo de audio ativo."));
        return;
    }

    // The webcam fills the main place in this mode, so an open camera is not enough: at least one
    // frame must have arrived.
    if (visual->performanceMode.load() && ! (camera != nullptr && visual->cameraFrames.load() > 0))
    {
        setStatus (panelText ("Ligue a webcam antes de gravar neste modo."));
        return;
    }

    // Refuses a movie that would have no sound. With the DAW at 0 and the microphone on at 40
    // recording is allowed; with the DAW at 0 and the microphone off, or on at 0, it is not.
    if (dawGainSlider.getValue() <= 0.0 && (! micOn || micGainSlider.getValue() <= 0.0))
    {
        setStatus (panelText ("Aumente o volume da DAW ou ligue o microfone antes de gravar."));
        return;
    }

    if (cameraOpening || micOpening)
    {
        setStatus (panelText ("Conclua a permissão da câmera ou do microfone antes de gravar."));
        return;
    }

    const auto name = "Belvarion-" + juce::Time::getCurrentTime().formatted ("%Y-%m-%d-%H%M%S") + ".mp4";
    const auto folder = lastVideo.existsAsFile() ? lastVideo.getParentDirectory()
                                                 : juce::File::getSpecialLocation (juce::File::userMoviesDirectory);

    // launchAsync() returns at once and the dialog needs its FileChooser until the answer arrives,
    // so the chooser is a member and not a local.
    fileChooser = std::make_unique<juce::FileChooser> ("Salvar video Belvarion", belvarion::choosers::chooserStart ("video", folder, name),
                                                       "*.mp4");
    // The panel may be closed while the dialog is open. The SafePointer then turns null, and the
    // callback returns before it touches the panel.
    juce::Component::SafePointer<Panel> self (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                              [self] (const juce::FileChooser& chooser)
                              {
                                  const auto chosen = chooser.getResult();
                                  belvarion::choosers::remember ("video", chosen);

                                  if (self == nullptr || chosen == juce::File())
                                      return;

                                  // The extension is replaced, not appended: "take" and "take.mov"
                                  // both become "take.mp4".
                                  self->startRecordingAt (chosen.withFileExtension ("mp4"));
                              });
}

// The dialog may have been open for a long time, so a running recording and the DAW connection are
// tested again here, although chooseRecording() already looked at the connection.
void Panel::startRecordingAt (const juce::File& file)
{
    if (recordingRunning())
        return;

    if (! (dawTap != nullptr && dawComponent != nullptr && dawLive))
    {
        setStatus ("O audio da DAW foi desconectado. Verifique Audio / MIDI.");
        return;
    }

    recorder = std::make_unique<Recorder> (visual, dawTap, micTap);

    // The sliders' percents become factors, so 85 is passed as 0.85. A DAW slider at 0 leaves the
    // DAW track out altogether, whereas the microphone is recorded whenever it is on.
    if (recorder->start (file, dawGainSlider.getValue() > 0.0, micOn, (float) dawGainSlider.getValue() / 100.0f,
                         (float) micGainSlider.getValue() / 100.0f))
    {
        // On the list before the first frame: a recording the disk cuts short, or the program's end in the
        // middle of it, leaves its partial files, and the next start says where they are.
        if (settings != nullptr)
        {
            rememberRecordingWorkFolder (*settings, recorder->getWorkFolder());

            if (saveSettings != nullptr)
                saveSettings();
        }

        recordButton.setButtonText ("Parar e salvar");
        recordButton.getProperties().set ("liveCamIcon", "stop");

        // start() received the gains and the choice of tracks as plain values, so changing these
        // controls now would not reach the recording. Corner, mirror and face size are left out of
        // the list: their handlers write to `visual` and can act on the running picture.
        for (juce::Component* c : std::initializer_list<juce::Component*> { &qualityList, &dawModeButton, &performanceModeButton,
                                                                            &openVideoButton, &dawGainSlider, &micGainSlider,
                                                                            &micButton, &refreshButton })
            c->setEnabled (false);

        // The webcam is optional beside the DAW and may be switched during a recording. The
        // performance picture depends on it, so there the button is locked.
        cameraButton.setEnabled (! visual->performanceMode.load());
        requestNewFrame();
        repaint();
        return;
    }

    // The text has to be read before the recorder is destroyed. It can be empty, since start() may
    // refuse without giving one.
    setStatus (recorder->getError());
    recorder.reset();
}

//==============================================================================
double Panel::nextCaptureDelayMs (double costMs) { return juce::jlimit (33.0, 200.0, costMs * 5.0); }

float Panel::snapshotScale (int outputWidth, bool cameraOn, float faceSize, int componentWidth, int componentHeight)
{
    const float s = (outputWidth == 1280 ? 1280.0f : 1920.0f) / 1280.0f;
    float area = 1248.0f;

    // At 0.18 the formula gives 1280 - 230.4 - 48 = 1001.6, the constant used below that size, so
    // the area has no jump there. Sizes above 0.38 count as 0.38.
    if (cameraOn)
        area = faceSize < 0.18f ? 1001.6f : 1280.0f - 1280.0f * std::min (faceSize, 0.38f) - 48.0f;

    return std::min ({ 2.0f, area * s / (float) componentWidth, 626.0f * s / (float) componentHeight });
}

// Paints the DAW component into an image for the movie, at a rate that depends on how long the
// painting takes. The performance picture has no DAW in it, so that mode skips the work.
void Panel::captureDaw (double nowMs)
{
    if (visual->performanceMode.load() || dawComponent == nullptr || nowMs < nextDawCaptureMs)
        return;

    // A hidden panel needs no preview, but a running recording needs the pictures even when the
    // panel is covered or closed from view.
    if (! isShowing() && ! recordingRunning())
        return;

    const auto bounds = dawComponent->getLocalBounds();

    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
        return;

    const float scale = snapshotScale (visual->outputWidth.load(), visual->cameraOn.load(), visual->faceSize.load(),
                                       bounds.getWidth(), bounds.getHeight());
    const double before = juce::Time::getMillisecondCounterHiRes();

    // Rendered in main memory, so the copy can be handed to the render thread.
    const int w = std::max (1, juce::roundToInt ((float) bounds.getWidth() * scale));
    // A very flat or narrow component can round to 0 pixels at a small scale; an image needs at
    // least 1.
    const int h = std::max (1, juce::roundToInt ((float) bounds.getHeight() * scale));
    juce::Image snapshot (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());

    {
        // The inner block ends the Graphics object before the time is taken and the image handed
        // over, so the drawing is complete by then. Each capture paints into a new image and never
        // into one already given to `visual`.
        juce::Graphics g (snapshot);
        g.addTransform (juce::AffineTransform::scale (scale));
        dawComponent->paintEntireComponent (g, true);
    }

    // The wait is five times the cost, kept between 33 and 200 ms: a 4 ms paint waits 33 ms, a 20
    // ms paint 100 ms and a 60 ms paint 200 ms. A heavy DAW window thus lowers the snapshot rate
    // instead of filling the message thread.
    nextDawCaptureMs = nowMs + nextCaptureDelayMs (juce::Time::getMillisecondCounterHiRes() - before);
    visual->setDawImage (snapshot);
}

void Panel::imageReceived (const juce::Image& image) { visual->setCameraImage (image); }

//==============================================================================
juce::String Panel::clockText (int seconds)
{
    // Negative input counts as 0. Minutes are not carried into hours: 3725 seconds read "62:05".
    seconds = std::max (0, seconds);
    return juce::String (seconds / 60).paddedLeft ('0', 2) + ":" + juce::String (seconds % 60).paddedLeft ('0', 2);
}

namespace
{
    /** The boxes paint() draws its texts in, and the status labels' own, for a panel of `W` x `H`: one table, so
        what the panel says it draws is where it draws it. */
    struct PanelTextBoxes
    {
        juce::Rectangle<float> title, subtitle, pill, pillText, previewTitle, previewNote, webcam, videoAudio, sizeLabel,
            performanceNote, micTitle, micNote, freeNote, clock;
        juce::Rectangle<int> status, audioStatus;
    };

    PanelTextBoxes panelTextBoxes (float W, float H)
    {
        // Boxes tied to the left part are measured from `P`, which stops shrinking at 744, and
        // those of the right column from `W`. paint() and resized() compute the same `P`; a
        // different minimum in one of them would part the texts from their cards and controls.
        const float P = std::max (W, 744.0f);
        PanelTextBoxes b;
        b.title = { 80.0f, 17.0f, 260.0f, 35.0f };
        b.subtitle = { 82.0f, 54.0f, 420.0f, 19.0f };
        b.pill = { W - 218.0f, 30.0f, 194.0f, 30.0f };
        b.pillText = { W - 188.0f, 30.0f, 164.0f, 30.0f };
        b.previewTitle = { 42.0f, 110.0f, 180.0f, 24.0f };
        b.previewNote = { P - 528.0f, 110.0f, 150.0f, 24.0f };
        b.webcam = { W - 322.0f, 112.0f, 180.0f, 22.0f };
        b.videoAudio = { W - 322.0f, 366.0f, 200.0f, 22.0f };
        b.sizeLabel = { W - 322.0f, 282.0f, 78.0f, 30.0f };
        b.performanceNote = { W - 322.0f, 282.0f, 280.0f, 30.0f };
        b.micTitle = { W - 322.0f, 482.0f, 220.0f, 20.0f };
        b.micNote = { W - 322.0f, 646.0f, 280.0f, 20.0f };
        // The note ends 14 pixels before the quality list, which starts at `P` - 550: at a width
        // of 1280 it covers 210 to 716 and the list starts at 730. Up to a width of 774 the box is
        // empty.
        b.freeNote = { 210.0f, H - 143.0f, std::max (W, 774.0f) - 774.0f, 30.0f };
        b.clock = { 250.0f, H - 70.0f, 90.0f, 30.0f };
        b.status = { 350, (int) H - 82, (int) W - 544, 57 };
        b.audioStatus = { (int) W - 326, 397, 284, 20 };
        return b;
    }
}

// Reports the areas for a given size without needing a panel. Empty boxes are left out, and
// fractions are rounded outwards so that no edge of a text is lost. A text added to paint() needs
// its box in this list too.
std::vector<juce::Rectangle<int>> Panel::drawnTextAreas (int width, int height, bool performanceMode)
{
    const auto b = panelTextBoxes ((float) width, (float) height);
    std::vector<juce::Rectangle<int>> areas;

    // The pill whole, its dot included: a copy over part of it hides what the studio is connected to.
    for (const auto& r : { b.title, b.subtitle, b.pill, b.previewTitle, b.previewNote, b.webcam, b.videoAudio,
                           performanceMode ? b.performanceNote : b.sizeLabel, b.micTitle, b.micNote, b.freeNote, b.clock })
        if (! r.isEmpty())
            areas.push_back (r.getSmallestIntegerContainer());

    for (const auto& r : { b.status, b.audioStatus })
        if (! r.isEmpty())
            areas.push_back (r);

    return areas;
}

std::vector<juce::Rectangle<int>> Panel::drawnTextAreas() const
{
    return drawnTextAreas (getWidth(), getHeight(), visual->performanceMode.load());
}

juce::Rectangle<int> Panel::safetySlot (int width)
{
    // The header right of the subtitle's box and left of the pill, above its rule: nothing is drawn there.
    const auto b = panelTextBoxes ((float) width, 780.0f);
    // At a width of 1280 the subtitle ends at 502 and the pill starts at 1062, which leaves 510 to
    // 1054. The gap is the width less 736, so below 780 it is narrower than 44 and the result is
    // an empty rectangle. The height given to the table does not matter, as both boxes lie at
    // fixed heights.
    const int left = (int) std::ceil (b.subtitle.getRight()) + 8, right = (int) std::floor (b.pill.getX()) - 8;

    if (right - left < 44)
        return {};

    return juce::Rectangle<int>::leftTopRightBottom (left, 0, right, 93);
}

juce::Rectangle<int> Panel::getSafetySlot() const { return safetySlot (getWidth()); }

void Panel::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const float P = std::max (W, 744.0f);
    const auto boxes = panelTextBoxes (W, H);
    const auto text = juce::Colour (0xfff5f3f4), grey = juce::Colour (0xffa3a1ad), line = juce::Colour (0xff2b2b36);
    const auto left = juce::Justification::centredLeft;

    g.fillAll (juce::Colour (0xff0a0a0d));
    g.setColour (line);
    g.fillRect (juce::Rectangle<float> (0.0f, 93.0f, W, 1.0f));

    if (logo.isValid())
    {
        // The saved state confines the round clip to the logo; everything drawn later would
        // otherwise be cut to that circle.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addEllipse (24.0f, 24.0f, 42.0f, 42.0f);
        g.reduceClipRegion (clip);
        g.drawImage (logo, { 24.0f, 24.0f, 42.0f, 42.0f }, juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
    }

    g.setColour (text);
    g.setFont (juce::Font (24.0f, juce::Font::bold));
    g.drawText ("SolmeaCam", boxes.title, left, true);
    g.setColour (grey);
    g.setFont (juce::Font (13.0f));
    g.drawText (panelText ("Grave sua sessão em vídeo: a mesa, a webcam e o áudio"), boxes.subtitle, left, true);

    const bool recording = recordingCaptures();
    g.setColour (juce::Colour (recording ? 0xff42212f : 0xff14141a));
    g.fillRoundedRectangle (boxes.pill, 15.0f);
    // The dot follows `dawLive` and the text beside it dawAvailable(), so the two can differ.
    // Capturing overrides both.
    const auto dot = juce::Colour (recording ? 0xffd92b40 : dawLive ? 0xff3ddc84 : 0xffa3a1ad);
    g.setColour (dot);
    g.fillEllipse (W - 204.0f, 42.0f, 6.0f, 6.0f);
    g.setFont (juce::Font (10.5f, juce::Font::bold));
    g.drawText (recording ? panelText ("GRAVANDO") : dawAvailable() ? panelText ("CONECTADO À SUA DAW") : panelText ("PRÉVIA"),
                boxes.pillText, left, true);

    auto card = [&] (juce::Rectangle<float> r)
    {
        g.setColour (juce::Colour (0xff14141a));
        g.fillRoundedRectangle (r, 14.0f);
        g.setColour (line.withAlpha (0.6f));
        // The half-pixel inset places the one-pixel outline on whole pixels, where it stays sharp,
        // and inside the card's area.
        g.drawRoundedRectangle ({ r.getX() + 0.5f, r.getY() + 0.5f, r.getWidth() - 1.0f, r.getHeight() - 1.0f }, 14.0f, 1.0f);
    };

    card ({ 24.0f, 100.0f, P - 384.0f, H - 264.0f });
    g.setColour (grey);
    g.setFont (juce::Font (10.5f, juce::Font::bold));
    g.drawText (panelText ("PRÉVIA DO VÍDEO"), boxes.previewTitle, left, true);
    g.setColour (text.withAlpha (0.7f));
    g.setFont (juce::Font (10.5f));
    const auto previewNote = visual->performanceMode.load() ? panelText ("Teclas ao vivo · 88 notas")
                             : camera != nullptr ? juce::String ("Mesa + webcam") : juce::String ("Mesa completa");
    g.drawText (previewNote, boxes.previewNote, juce::Justification::centredRight, true);

    card ({ W - 340.0f, 100.0f, 316.0f, 242.0f });
    card ({ W - 340.0f, 354.0f, 316.0f, H - 464.0f });

    g.setColour (text);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText ("Webcam", boxes.webcam, left, true);
    g.drawText (panelText ("Áudio do vídeo"), boxes.videoAudio, left, true);

    g.setColour (grey);
    g.setFont (juce::Font (11.0f));

    if (visual->performanceMode.load())
        g.drawText ("Acordes e notas ao vivo com sustain", boxes.performanceNote, left, true);
    else
        g.drawText ("Tamanho", boxes.sizeLabel, left, true);

    g.drawText ("MICROFONE OPCIONAL", boxes.micTitle, left, true);
    g.drawText (panelText ("Sua voz só no vídeo, sem retorno nas caixas."), boxes.micNote, left, true);
    g.drawText (panelText ("A mesa continua livre enquanto você grava."), boxes.freeNote, left, true);

    g.setColour (line);
    g.fillRect (juce::Rectangle<float> (24.0f, H - 95.0f, W - 48.0f, 1.0f));

    int seconds = 0;

    // The clock runs while capture does and then stands at the stop time, so the length stays
    // readable until another recorder takes over. Parts of a second are dropped: 7900 ms show as
    // "00:07".
    if (recorder != nullptr && recorder->startMs.load() > 0.0)
    {
        const double end = recorder->stopRequested.load() ? recorder->stopMs.load() : juce::Time::getMillisecondCounterHiRes();
        seconds = std::max (0, (int) std::floor ((end - recorder->startMs.load()) * 0.001));
    }

    g.setColour (recording ? text : grey);
    g.setFont (juce::Font (21.0f, juce::Font::bold));
    g.drawText (clockText (seconds), boxes.clock, left, true);
}

void Panel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int P = std::max (W, 744);

    const int aw = P - 408;
    const int ah = std::max (H - 374, 0);
    // Fits the largest 16:9 preview into the free area and centres it. At 1280 x 800 the area is
    // 872 x 426, the height decides, and the preview is 757 x 426 at (93, 198). At 1280 x 1000 the
    // width decides and gives 872 x 491. A panel lower than 374 leaves no height, and the preview
    // becomes empty.
    const int w = std::min ((int) std::lround (ah * 16.0 / 9.0), aw);
    const int h = (int) std::lround (w * 9.0 / 16.0);
    piano.setBounds (36 + (aw - w) / 2, 198 + (ah - h) / 2, w, h);

    dawModeButton.setBounds (40, 144, 170, 32);
    performanceModeButton.setBounds (218, 144, 220, 32);
    backButton.setBounds (24, H - 145, 172, 34);
    cameraList.setBounds (W - 322, 146, 280, 34);
    cameraButton.setBounds (W - 322, 192, 188, 34);
    refreshButton.setBounds (W - 124, 192, 82, 34);
    cornerList.setBounds (W - 322, 239, 140, 32);
    mirrorToggle.setBounds (W - 168, 240, 126, 30);
    faceSizeSlider.setBounds (W - 244, 282, 202, 30);
    // The two status labels take their bounds from the table drawnTextAreas() reads, so the
    // reported areas match the labels.
    const auto boxes = panelTextBoxes ((float) W, (float) H);
    audioStatusLabel.setBounds (boxes.audioStatus);
    dawGainSlider.setBounds (W - 322, 423, 280, 30);
    dawMeter.setBounds (W - 322, 455, 280, 18);
    micList.setBounds (W - 322, 507, 280, 32);
    micChannelList.setBounds (W - 322, 551, 126, 32);
    micButton.setBounds (W - 186, 551, 144, 32);
    micGainSlider.setBounds (W - 322, 590, 280, 28);
    micMeter.setBounds (W - 322, 622, 280, 16);
    qualityList.setBounds (P - 550, H - 145, 190, 34);
    recordButton.setBounds (24, H - 77, 210, 48);
    statusLabel.setBounds (boxes.status);
    openVideoButton.setBounds (W - 176, H - 72, 152, 38);
}

} // namespace solmeastudio
