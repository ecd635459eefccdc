/*
 * Routes the program's MIDI device calls to lists and containers in memory while the object lives.
 * Messages sent through an output port are gathered in one shared vector, which the test empties
 * with takeSent or takeSentBytes; in the other direction, play hands a message to the callback of
 * the open input. The ports refer back to this object, so they must be gone before it is.
 */
#pragma once

// A stand-in for the system's MIDI devices: inputs and outputs the test lists, inputs switched on and off in a set,
// output ports that keep every message sent, input ports that hand the test the callback to play into. Installed
// for its lifetime.

#include "midi/MidiDeviceSeam.h"

#include <mutex>
#include <set>
#include <vector>

namespace belvarion::test
{

class FakeMidiDevices : public BelvarionMidiMapping::MidiDeviceSeam
{
public:
    // The seam is a single plain pointer. The destructor sets it to null and not to an earlier
    // fake, so two of these should not overlap.
    FakeMidiDevices() { BelvarionMidiMapping::setMidiDeviceSeam (this); }
    ~FakeMidiDevices() override { BelvarionMidiMapping::setMidiDeviceSeam (nullptr); }

    using NamesAndIds = std::initializer_list<std::pair<const char*, const char*>>;

    /** A device list of (name, identifier) pairs. */
    static juce::Array<juce::MidiDeviceInfo> devicesOf (NamesAndIds list)
    {
        juce::Array<juce::MidiDeviceInfo> result;

        for (const auto& [name, id] : list)
            result.add (juce::MidiDeviceInfo (name, id));

        return result;
    }

    // Replacing a list sends no notice; the new one is seen at the next call to inputs() or
    // outputs().
    void setInputs (NamesAndIds list) { inputList = devicesOf (list); }
    void setOutputs (NamesAndIds list) { outputList = devicesOf (list); }

    juce::Array<juce::MidiDeviceInfo> inputs() override { return inputList; }
    juce::Array<juce::MidiDeviceInfo> outputs() override { return outputList; }

    void setInputEnabled (juce::AudioDeviceManager&, const juce::String& id, bool on) override
    {
        // The identifier is not checked against the input list, so a device that is not there can
        // be switched on too, and stays on when the list changes.
        if (on)
            enabled.insert (id);
        else
            enabled.erase (id);
    }

    bool isInputEnabled (juce::AudioDeviceManager&, const juce::String& id) override { return enabled.count (id) != 0; }

    class RecordingOutput : public OutputPort
    {
    public:
        RecordingOutput (FakeMidiDevices& o, juce::String n) : owner (o), portName (std::move (n)) {}
        void send (const juce::MidiMessage& m) override
        {
            // The lock lets a port send on one thread while the test takes the messages on
            // another.
            const std::lock_guard<std::mutex> l (owner.mutex);
            owner.sent.push_back (m);
        }
        juce::String name() const override { return portName; }

    private:
        FakeMidiDevices& owner;
        juce::String portName;
    };

    class FakeInput : public InputPort
    {
    public:
        // There is one slot for the callback, so this stands for one open input at a time. Closing
        // the port empties the slot, and play then does nothing.
        FakeInput (FakeMidiDevices& o, juce::MidiInputCallback& c) : owner (o) { owner.inputCallback = &c; }
        ~FakeInput() override { owner.inputCallback = nullptr; }
        void start() override { owner.inputStarted = true; }
        void stop() override { owner.inputStarted = false; }

    private:
        FakeMidiDevices& owner;
    };

    std::unique_ptr<OutputPort> openOutput (const juce::MidiDeviceInfo& d) override
    {
        ++outputsOpened;
        return std::make_unique<RecordingOutput> (*this, d.name);
    }

    std::unique_ptr<InputPort> openInput (const juce::MidiDeviceInfo& d, juce::MidiInputCallback& c) override
    {
        // A null port is how the fake refuses an input.
        if (! allowInputs)
            return nullptr;

        return std::make_unique<FakeInput> (*this, c);
    }

    /** Plays one message into the open DAW input, as its thread would. */
    void play (const juce::MidiMessage& m)
    {
        // The source device is passed as null, and inputStarted is not consulted: a test that
        // cares whether the port was started checks that flag itself.
        if (inputCallback != nullptr)
            inputCallback->handleIncomingMidiMessage (nullptr, m);
    }

    std::vector<juce::MidiMessage> takeSent()
    {
        const std::lock_guard<std::mutex> l (mutex);
        // Taking empties the store, so the next call returns only what was sent after this one.
        return std::exchange (sent, {});
    }

    /** Every byte sent, message after message. */
    std::vector<uint8_t> takeSentBytes()
    {
        std::vector<uint8_t> bytes;

        // This goes through takeSent and so empties the store as well. A note-on and a controller
        // message of three bytes each come back as six bytes in sending order.
        for (const auto& m : takeSent())
            bytes.insert (bytes.end(), m.getRawData(), m.getRawData() + m.getRawDataSize());

        return bytes;
    }

    juce::Array<juce::MidiDeviceInfo> inputList, outputList;
    std::set<juce::String> enabled;
    bool allowInputs = true;
    bool inputStarted = false;
    // Counts openings and never goes down when a port closes, so a reopened port shows as 2.
    int outputsOpened = 0;
    juce::MidiInputCallback* inputCallback = nullptr;
    std::mutex mutex;
    // Shared by every output port and guarded by `mutex`; the messages do not say which port sent
    // them.
    std::vector<juce::MidiMessage> sent;
};

} // namespace belvarion::test
