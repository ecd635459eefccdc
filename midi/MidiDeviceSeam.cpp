#include "midi/MidiDeviceSeam.h"

#include <atomic>

namespace BelvarionMidiMapping
{

namespace
{
    class SystemMidiOutputPort : public MidiDeviceSeam::OutputPort
    {
    public:
        // `output` is used unchecked, so it must not be null; `openOutput` wraps only devices that
        // opened.
        explicit SystemMidiOutputPort (std::unique_ptr<juce::MidiOutput> o) : output (std::move (o)) {}
        void send (const juce::MidiMessage& message) override { output->sendMessageNow (message); }
        juce::String name() const override { return output->getName(); }

    private:
        std::unique_ptr<juce::MidiOutput> output;
    };

    class SystemMidiInputPort : public MidiDeviceSeam::InputPort
    {
    public:
        explicit SystemMidiInputPort (std::unique_ptr<juce::MidiInput> i) : input (std::move (i)) {}
        // Stops the input before it is destroyed, even if the owner never called `stop()`.
        ~SystemMidiInputPort() override { input->stop(); }
        void start() override { input->start(); }
        void stop() override { input->stop(); }

    private:
        std::unique_ptr<juce::MidiInput> input;
    };

    // Built on first use and kept until exit, so the returned reference stays valid.
    MidiDeviceSeam& systemMidiDeviceSeam()
    {
        static MidiDeviceSeam system;
        return system;
    }

    // Not owned, so it is never deleted here.
    std::atomic<MidiDeviceSeam*> installedMidiDeviceSeam { nullptr };
}

std::unique_ptr<MidiDeviceSeam::OutputPort> MidiDeviceSeam::openOutput (const juce::MidiDeviceInfo& device)
{
    if (auto output = juce::MidiOutput::openDevice (device.identifier))
        return std::make_unique<SystemMidiOutputPort> (std::move (output));

    return nullptr;
}

std::unique_ptr<MidiDeviceSeam::InputPort> MidiDeviceSeam::openInput (const juce::MidiDeviceInfo& device,
                                                                      juce::MidiInputCallback& callback)
{
    // The callback is passed by address and must outlive the port. Messages arrive only after
    // `start()`.
    if (auto input = juce::MidiInput::openDevice (device.identifier, &callback))
        return std::make_unique<SystemMidiInputPort> (std::move (input));

    return nullptr;
}

MidiDeviceSeam& midiDeviceSeam()
{
    // Loaded once, so the pointer tested is the one returned.
    if (auto* s = installedMidiDeviceSeam.load())
        return *s;

    return systemMidiDeviceSeam();
}

void setMidiDeviceSeam (MidiDeviceSeam* seam) noexcept
{
    installedMidiDeviceSeam.store (seam);
}

} // namespace BelvarionMidiMapping
