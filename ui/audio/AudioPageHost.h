#pragma once

#include "audio/host/AudioDeviceHost.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class VedizurProcessor;

namespace belvarion::audiopage
{

/** What the "Áudio e MIDI" page reaches of the main component. The page holds it together with a safe pointer to
    the main component and uses it only while that pointer is set, so a page that outlives its owner does nothing.
    Message thread. */
class AudioPageHost
{
public:
    virtual ~AudioPageHost() = default;

    virtual juce::AudioDeviceManager& audioDeviceManager() = 0;
    /** Starts the diagnostic output test tone (through the protected output path). */
    virtual void startOutputTestTone() = 0;
    /** The main component's own audio input switch: its state shows, and its click sets, the input authorisation.
        The page adds it to itself while open. */
    virtual juce::ToggleButton& audioInputSwitch() = 0;
    /** The page exists: device changes are the user's (saved at once), the output reconnection waits. */
    virtual void setAudioPageOpen (bool open) = 0;
    virtual bool launchkeyMappingOn() = 0;
    virtual void setLaunchkeyMappingEnabled (bool enabled) = 0;
    /** The live layer engine, or null. */
    virtual VedizurProcessor* liveEngine() = 0;
    /** The MIDI inputs the system offers, enumerated again at most every 4 s. */
    virtual const juce::Array<juce::MidiDeviceInfo>& cachedMidiInputs (juce::uint32 now) = 0;
    /** When the last note or mapped controller arrived (the framework's millisecond counter). */
    virtual juce::uint32 lastMidiActivityMs() = 0;
    virtual void restartAudioDevice() = 0;
    /** Why there is no audio: the last driver error, restart failure or loss of the device, as the header's status
        keeps it; empty when nothing failed. */
    virtual juce::String audioFailureText() { return {}; }
    /** While no device is open, the output a restart would open and its driver; both empty otherwise. */
    virtual audiohost::AudioDeviceHost::OfferedOutput offeredOutput() { return {}; }
    virtual void saveAudioStateNow() = 0;
    /** Deletes the page (never from inside its own handlers: the page posts the call) and repaints the audio
        button. */
    virtual void closeAudioSettingsPage() = 0;
    /** The keyboard-response editor for the engine, which calls `onClose` from its close and done buttons and from
        Escape; null while no editor is linked. */
    virtual std::unique_ptr<juce::Component> makeCurveEditor (VedizurProcessor&, std::function<void()> onClose)
    {
        return nullptr;
    }
};

} // namespace belvarion::audiopage
