#pragma once

#include "audio/host/PlayerMidiQueue.h"
#include "midi/MidiSideHost.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace belvarion::audiohost
{

/** Plays one processor (the graph) from the device callback, in single precision, with the MIDI that the input
    road queues: the device's channels are laid out for the processor as the framework's player lays them out,
    the block's MIDI is taken from a lock-free queue, and a play head gives the host time and the sample count to
    a processor that has none of its own.

    Nothing in the block allocates or locks a mutex: the channel table, the spare input channels and the block's
    MIDI buffer are sized when the device starts or the processor changes, and the processor plays one block of
    silence there, off the audio thread, so that what it sizes on its first block (the framework's graph resizes
    its output buffer) is sized before the device's first block. The block hands the graph at most
    `graphMidiRoomBytes` of MIDI, the room the framework's graph gives each of its nodes' MIDI buffers (past it
    those grow on the audio thread); more waits, in order, for the next block.

    Thread contract: `setProcessor` on the message thread; `audioDeviceAboutToStart` and `audioDeviceStopped` on
    the thread that starts and stops the device, never during a block; `audioDeviceIOCallbackWithContext` on the
    audio thread; `addMessageToQueue` on any thread but the audio thread. While the message thread swaps the
    processor, a block that finds it busy plays silence rather than wait. */
class GraphPlayer final : public juce::AudioIODeviceCallback,
                          public BelvarionMidiMapping::GraphMidiInput
{
public:
    /** The MIDI room the framework's graph prepares in each node's MIDI buffer. */
    static constexpr int graphMidiRoomBytes = 512;

    GraphPlayer();
    ~GraphPlayer() override;

    /** Message thread. Prepares `processor` for the running device (when one runs) and releases the previous one. */
    void setProcessor (juce::AudioProcessor* processor);

    /** Any thread. */
    juce::AudioProcessor* getCurrentProcessor() const noexcept { return current.load (std::memory_order_acquire); }

    /** Any thread but the audio thread. Queues a time-stamped message for the next block. */
    void addMessageToQueue (const juce::MidiMessage& message) override;

    /** Messages the queue dropped for want of room. Any thread. */
    uint64_t droppedMidiMessages() const noexcept { return midiQueue.droppedMessages(); }

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    GraphPlayer (const GraphPlayer&) = delete;
    GraphPlayer& operator= (const GraphPlayer&) = delete;

private:
    struct NumChannels
    {
        int ins = 0, outs = 0;
        juce::AudioProcessor::BusesLayout toLayout() const;
    };

    /** Gives the host time, the sample count and the seconds to a processor without a play head of its own. */
    class PlayHead final : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override;

        juce::Optional<uint64_t> hostTimeNs;
        uint64_t sampleCount = 0;
        double seconds = 0.0;
    };

    NumChannels findMostSuitableLayout (const juce::AudioProcessor& processor) const;
    /** Prepares the processor for the device and plays it one block of silence (see `playSilentBlock`). */
    void prepareProcessor (juce::AudioProcessor& processor);
    void playSilentBlock (juce::AudioProcessor& processor);
    void resizeChannels();
    void layOutChannels (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                         int numSamples) noexcept;

    // Held by the message thread while it swaps or prepares the processor; the audio thread only tries it.
    juce::SpinLock processorLock;
    std::atomic<juce::AudioProcessor*> current { nullptr };
    juce::AudioProcessor* processor = nullptr;

    double sampleRate = 0.0;
    int blockSize = 0;
    bool isPrepared = false;
    uint64_t sampleCount = 0;
    NumChannels deviceChannels, defaultProcessorChannels, actualProcessorChannels;

    std::vector<float*> channels;
    juce::AudioBuffer<float> spareInputs;
    juce::MidiBuffer blockMidi;
    PlayerMidiQueue midiQueue;
    PlayHead playHead;
};

} // namespace belvarion::audiohost
