#pragma once

// The program's one way to the system's MIDI devices: listing inputs and outputs, switching an input of the
// device manager on or off, and opening ports. The system's ALSA MIDI stands behind it unless a test installs a
// stand-in (fake ports that record what is sent and let the test play into an input).
//
// Thread contract: message thread, except `OutputPort::send` (the message thread too, here) and the input
// callback a port calls on its own thread.

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace BelvarionMidiMapping
{

class MidiDeviceSeam
{
public:
    virtual ~MidiDeviceSeam() = default;

    class OutputPort
    {
    public:
        virtual ~OutputPort() = default;
        virtual void send (const juce::MidiMessage& message) = 0;
        virtual juce::String name() const = 0;
    };

    class InputPort
    {
    public:
        virtual ~InputPort() = default;
        virtual void start() = 0;
        virtual void stop() = 0;
    };

    virtual juce::Array<juce::MidiDeviceInfo> inputs() { return juce::MidiInput::getAvailableDevices(); }
    virtual juce::Array<juce::MidiDeviceInfo> outputs() { return juce::MidiOutput::getAvailableDevices(); }

    virtual void setInputEnabled (juce::AudioDeviceManager& manager, const juce::String& identifier, bool enabled)
    {
        manager.setMidiInputDeviceEnabled (identifier, enabled);
    }

    virtual bool isInputEnabled (juce::AudioDeviceManager& manager, const juce::String& identifier)
    {
        return manager.isMidiInputDeviceEnabled (identifier);
    }

    /** Null when the port cannot be opened. */
    virtual std::unique_ptr<OutputPort> openOutput (const juce::MidiDeviceInfo& device);
    virtual std::unique_ptr<InputPort> openInput (const juce::MidiDeviceInfo& device, juce::MidiInputCallback& callback);
};

/** Message thread. The seam in use: the system's unless a stand-in is installed. */
MidiDeviceSeam& midiDeviceSeam();

/** Message thread. Installs a stand-in (null restores the system's); the caller keeps it alive while installed. */
void setMidiDeviceSeam (MidiDeviceSeam* seam) noexcept;

} // namespace BelvarionMidiMapping
