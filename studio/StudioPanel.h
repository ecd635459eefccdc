#pragma once

#include "audio/host/AudioTap.h"
#include "audio/host/BelvarionAudioDeviceManager.h"
#include "studio/CameraSource.h"
#include "studio/LiveCamLookAndFeel.h"
#include "studio/Recorder.h"
#include "ui/look/Piano3DView.h"
#include "model/PianoVisualState.h"
#include "ui/look/StudioVisualState.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace solmeastudio
{

/** The content of the studio window. The player chooses what the video shows ("DAW + webcam" or "Webcam + teclado
    3D"), switches a camera and a voice microphone on, places and sizes the camera inset, chooses the quality and
    how loud the DAW and the voice are in the video, records, and opens the last video. The panel owns everything
    a recording needs: the frame state, the 3-D view that composes the frames, the microphone tap and its own
    device manager, the camera and the recorder. A 30 Hz timer supervises sources and recording.

    Everything runs on the message thread except `imageReceived` (the camera's delivery thread) and the microphone
    device's callbacks (its audio thread, touching only the microphone tap). */
class Panel : public juce::Component,
              private juce::Timer,
              private CameraSource::Listener,
              private juce::AudioIODeviceCallback
{
public:
    Panel (std::shared_ptr<PianoVisualState> keys, std::shared_ptr<AudioTap> dawTap, juce::AudioDeviceManager* dawDevices,
           juce::Component* dawComponent, juce::PropertiesFile* settings, std::shared_ptr<AudioTap> micTap = {});
    ~Panel() override;

    /** Told true when a recording starts capturing and false when it stops; set by the studio window. */
    std::function<void (bool)> onRecordingChanged;
    /** Writes the settings file once the panel's preferences are in it, when the panel goes; true when the file
        holds them. The owner gives its own save (which tells the player why it could not); by default the settings
        file's one writer. */
    std::function<bool()> saveSettings;

    /** Raises a top-level window (a peer's native handle) over the others on the display, where "to front" alone
        moves nothing; set by the program, which has the native means. Message thread. */
    std::function<void (void* nativeHandle)> raiseNativeWindow;

    /** "Voltar para a DAW": the DAW component's window comes to the front with the keyboard focus, over this one,
        with or without a window manager. Nothing is stopped: a recording goes on. Message thread. */
    void bringDawToFront();

    void savePreference (const juce::String& name, const juce::var& value);
    void selectComposition (bool performance);
    void refreshDevices();

    void toggleCamera();
    void stopCamera();
    void cameraOpenFinished();
    void toggleMic();
    void stopMic();

    void chooseRecording();
    void startRecordingAt (const juce::File& file);

    /** Runs `close` at once when no recording runs, otherwise once the movie is complete (dropped when the
        recording failed, so the player sees the failure). */
    void requestClose (std::function<void()> close);

    /** The program is closing: like `requestClose`, and the status says that the program closes once the video is
        saved (after a failure: that closing this window lets it finish). The recording finishes in the background
        while the message thread goes on. Message thread. */
    void finishBeforeProgramCloses (std::function<void()> close);

    /** The 30 Hz supervision step; public so it can be driven step by step. */
    void timerCallback() override;

    /** The millisecond clock the camera and DAW watchdogs read: the framework's high-resolution counter unless a
        test moves it on past a wait. Message thread. */
    std::function<double()> watchdogClock;

    /** Takes a snapshot of the main window when it is due. */
    void captureDaw (double nowMs);

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The boxes the panel draws texts in (the status pill whole, the status labels), for a panel of `width` x
        `height`, in the panel's coordinates: what a window of the program standing in front of this one (the
        stage-safety dock's copy) must leave in sight. The second form for this panel as it is. */
    static std::vector<juce::Rectangle<int>> drawnTextAreas (int width, int height, bool performanceMode);
    std::vector<juce::Rectangle<int>> drawnTextAreas() const;

    /** The header's room between the subtitle and the status pill, where nothing is drawn and no control stands:
        where such a window may stand instead. Empty when too narrow. The second form for this panel as it is. */
    static juce::Rectangle<int> safetySlot (int width);
    juce::Rectangle<int> getSafetySlot() const;

    /** A recording runs: a recorder exists that has not finished. */
    bool recordingRunning() const;
    /** The recording captures: started, not asked to stop, not finished. */
    bool recordingCaptures() const;
    /** Tells `onRecordingChanged` when capturing started or ended since the last report. Message thread. */
    void reportRecordingState();

    /** The next capture of the main window after a snapshot that took `costMs`, and its scale. */
    static double nextCaptureDelayMs (double costMs);
    static float snapshotScale (int outputWidth, bool cameraOn, float faceSize, int componentWidth, int componentHeight);

    /** "mm:ss" for whole seconds (minutes are not wrapped into hours). */
    static juce::String clockText (int seconds);

    // The parts other code and tests reach.
    const std::shared_ptr<VisualState>& frameState() const noexcept { return visual; }
    const std::shared_ptr<AudioTap>& microphoneTap() const noexcept { return micTap; }
    Recorder* currentRecorder() const noexcept { return recorder.get(); }
    CameraSource* currentCamera() const noexcept { return camera.get(); }
    Piano3DView& view() noexcept { return piano; }
    bool isDawLive() const noexcept { return dawLive; }
    bool isMicOn() const noexcept { return micOn; }
    bool isCameraOpening() const noexcept { return cameraOpening; }
    juce::File lastVideoFile() const { return lastVideo; }
    const std::vector<std::pair<juce::String, juce::String>>& microphoneEntries() const noexcept { return micEntries; }
    juce::AudioDeviceManager& microphoneDevices() noexcept { return micDevices; }
    float dawPeakShown() const noexcept { return dawPeak; }
    float micPeakShown() const noexcept { return micPeak; }

    /** Reads an item preference: 2 or more reads as 2, anything else as 1. */
    static int itemPreference (const juce::var& stored);

    // Controls, in the order of the panel's table.
    juce::TextButton dawModeButton, performanceModeButton;
    juce::ComboBox cameraList;
    juce::TextButton cameraButton, refreshButton;
    juce::ComboBox cornerList;
    juce::ToggleButton mirrorToggle;
    juce::Slider faceSizeSlider;
    juce::ComboBox micList, micChannelList;
    juce::TextButton micButton;
    juce::Slider dawGainSlider, micGainSlider;
    juce::TextButton backButton, recordButton;
    juce::ComboBox qualityList;
    juce::TextButton openVideoButton;
    juce::Label statusLabel, audioStatusLabel;
    LevelMeter dawMeter, micMeter;

private:
    void imageReceived (const juce::Image& image) override;
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    void buildControls();
    void recordClicked();
    void requestNewFrame();
    void setStatus (const juce::String& text) { statusLabel.setText (text, juce::dontSendNotification); }
    void applySelectedQuality();
    void finishRecording();
    juce::var preference (const juce::String& name, const juce::var& fallback) const;
    bool dawAvailable() const { return dawTap != nullptr && dawComponent != nullptr; }

    LiveCamLookAndFeel look;
    juce::PropertiesFile* settings = nullptr;
    juce::Image logo;
    juce::File lastVideo;
    std::shared_ptr<VisualState> visual;
    std::shared_ptr<AudioTap> dawTap;
    std::shared_ptr<AudioTap> micTap;
    Piano3DView piano;
    juce::AudioDeviceManager* dawDevices = nullptr;
    juce::Component::SafePointer<juce::Component> dawComponent;
    std::function<void()> pendingClose;
    /** Set while the program waits for this recording before it closes. */
    bool programClosing = false;
    /** What the status says while the movie is being finished. */
    juce::String finalisingText() const;

    double watchdogNowMs() const { return watchdogClock ? watchdogClock() : juce::Time::getMillisecondCounterHiRes(); }

    uint64_t lastCameraFrames = 0;
    double lastCameraFrameMs = 0.0;
    uint64_t lastDawCallbacks = 0;
    double lastDawCallbackMs = 0.0;
    float dawPeak = 0.0f, micPeak = 0.0f;
    bool cameraOpening = false, micOpening = false;
    bool reportedRecording = false;
    int tickCounter = 0;
    bool dawLive = false;
    double nextDawCaptureMs = 0.0;
    unsigned cameraRequest = 0, micRequest = 0;

    std::unique_ptr<CameraSource> camera;
    belvarion::audiohost::BelvarionAudioDeviceManager micDevices;
    std::vector<std::pair<juce::String, juce::String>> micEntries;
    bool micOn = false;
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<Recorder> recorder;

    JUCE_DECLARE_NON_COPYABLE (Panel)
};

} // namespace solmeastudio
