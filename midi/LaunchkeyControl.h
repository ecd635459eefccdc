#pragma once

// The Launchkey keyboard as a control surface. Besides its ordinary keyboard port the device offers a DAW port;
// through it this control switches the device into its DAW mode, writes names onto its displays, lights its pads
// and hands fader, encoder and pad input to the owner. The keyboard port stays an ordinary MIDI input.
//
// Threads: the DAW port's input thread only stores values, flags and pad notes and triggers the asynchronous
// update; every callback and every message sent to the device runs on the message thread.

#include "midi/MidiDeviceSeam.h"

#include <array>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <vector>

namespace BelvarionMidiMapping
{

/** What the surface shows: layer names and states, the continuous pad's tone and the sharp mode. */
struct LaunchkeySurfaceView
{
    /** Layers 1 to 8: the label, empty for an empty layer. */
    std::array<juce::String, 8> layerLabels;
    /** Layers 1 to 5: content present and switched on (on/off parameter at 0.5 or above). */
    std::array<bool, 5> layerHasContent {};
    std::array<bool, 5> layerOn {};
    /** The tone the continuous pad plays, -1 when it is silent. */
    int padTone = -1;
    bool sharpMode = false;
};

class LaunchkeyControl : public juce::MidiInputCallback,
                         private juce::AsyncUpdater
{
public:
    /** Message thread. Connects at once through the seam. */
    explicit LaunchkeyControl (MidiDeviceSeam& seam = midiDeviceSeam());
    ~LaunchkeyControl() override;

    /** Any thread. A port name of the surface's DAW port. */
    static bool isDawPort (const juce::String& name);
    /** Message thread. Some MIDI output is a DAW port. */
    static bool isDawPortAvailable (MidiDeviceSeam& seam = midiDeviceSeam());

    /** Message thread. */
    void connect();
    void openInput();
    void disconnect();

    bool hasOutput() const noexcept { return output != nullptr; }
    bool hasInput() const noexcept { return input != nullptr; }

    // Message thread; each does nothing without an output.
    void sysex (std::initializer_list<unsigned char> body);
    void sysexBytes (const std::vector<unsigned char>& body);
    void sendText (unsigned char target, unsigned char line, const juce::String& text);
    void showStationary (const juce::String& line1, const juce::String& line2, const juce::String& line3);
    void showLogo (const juce::String& title);

    /** Message thread. Names and lights; each text and light goes out only when it differs from the last one. */
    void showSurfaceView (const LaunchkeySurfaceView& view);

    /** Any thread. The display text body for a target and line (body bytes after the header). */
    static std::vector<unsigned char> textBody (unsigned char target, unsigned char line, const juce::String& text);
    /** Message thread. The logo body: 09 21 followed by 64 rows of 19 bytes. */
    static std::vector<unsigned char> logoBody (const juce::String& title);

    /** MIDI thread (the DAW port). */
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override;

    /** Message thread: delivers what the input stored. */
    void deliverPending() { handleUpdateNowIfNeeded(); }

    std::function<void (int, float)> onFader;
    std::function<void (int, float)> onEncoder;
    std::function<void (int)> onPad;

    static constexpr int numFaders = 9;
    static constexpr int numEncoders = 8;

private:
    void handleAsyncUpdate() override;
    void send (const juce::MidiMessage& message);
    void sendTextCached (int target, const juce::String& text);
    void sendPadLight (int pad, int channel, int velocity);

    MidiDeviceSeam& seam;
    std::unique_ptr<MidiDeviceSeam::OutputPort> output;
    std::unique_ptr<MidiDeviceSeam::InputPort> input;

    std::array<std::atomic<float>, numFaders> faderValues {};
    std::array<std::atomic<float>, numEncoders> encoderValues {};
    std::array<std::atomic<bool>, numFaders> faderPending {};
    std::array<std::atomic<bool>, numEncoders> encoderPending {};

    juce::CriticalSection padLock;
    std::vector<int> pendingPads;

    std::array<juce::String, 29> displayCache;
    std::array<juce::String, 3> stationaryLines;
    std::array<int, 128> padLightCache {};

    JUCE_DECLARE_NON_COPYABLE (LaunchkeyControl)
};

} // namespace BelvarionMidiMapping
