/*
 * Runs one processor from the device's callbacks, over channel pointers that let it work directly
 * in the device's output memory. Starting a device or changing the processor picks a channel
 * layout, prepares the processor and sizes the tables; each block then checks itself against those
 * sizes, lays out its channels, lends a play head if needed and processes. All of this state is
 * guarded by one spin lock, which a block holds to its end, so the processor cannot be swapped
 * under it. The processor is borrowed: it is released here but never deleted.
 */
#include "audio/host/GraphPlayer.h"

#include "dsp/BlockTimeRecorder.h"
#include "dsp/MidiRoom.h"

#include <algorithm>
#include <cstring>

namespace belvarion::audiohost
{

juce::AudioProcessor::BusesLayout GraphPlayer::NumChannels::toLayout() const
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (ins));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outs));
    return layout;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> GraphPlayer::PlayHead::getPosition() const
{
    PositionInfo info;
    info.setHostTimeNs (hostTimeNs);
    info.setTimeInSamples ((int64_t) sampleCount);
    info.setTimeInSeconds (seconds);
    return info;
}

GraphPlayer::GraphPlayer()
{
    belvarion::realtime::reserveMidiRoom (blockMidi, PlayerMidiQueue::capacityBytes);
}

GraphPlayer::~GraphPlayer()
{
    // Swapping in null releases the last processor's resources while its pointer is still held.
    setProcessor (nullptr);
}

GraphPlayer::NumChannels GraphPlayer::findMostSuitableLayout (const juce::AudioProcessor& p) const
{
    if (p.isMidiEffect())
        return {};

    // The device's own counts first; a device with at most one input also tries the processor's own inputs, then
    // as many inputs as outputs.
    NumChannels layouts[3] = { deviceChannels };
    int count = 1;

    if (deviceChannels.ins == 0 || deviceChannels.ins == 1)
    {
        // For a device with 1 input and 2 outputs and a processor with 2 inputs, the tries are 1
        // in/2 out, then 2/2 twice.
        layouts[count++] = { defaultProcessorChannels.ins, deviceChannels.outs };
        layouts[count++] = { deviceChannels.outs, deviceChannels.outs };
    }

    for (int i = 0; i < count; ++i)
        if (p.checkBusesLayoutSupported (layouts[i].toLayout()))
            return layouts[i];

    // When no layout is supported, the device's own counts are used all the same.
    return layouts[0];
}

void GraphPlayer::prepareProcessor (juce::AudioProcessor& p)
{
    const auto layout = p.getBusesLayout();
    // Read before setPlayConfigDetails below replaces the layout, since findMostSuitableLayout
    // needs the processor's own input count.
    defaultProcessorChannels = { layout.getNumChannels (true, 0), layout.getNumChannels (false, 0) };
    actualProcessorChannels = findMostSuitableLayout (p);

    if (p.isMidiEffect())
        p.setRateAndBufferSizeDetails (sampleRate, blockSize);
    else
        p.setPlayConfigDetails (actualProcessorChannels.ins, actualProcessorChannels.outs, sampleRate, blockSize);

    // The device block is wrapped in a float buffer, so the processor must be set to single
    // precision before it is prepared.
    p.setProcessingPrecision (juce::AudioProcessor::singlePrecision);
    p.prepareToPlay (sampleRate, blockSize);
    playSilentBlock (p);
}

void GraphPlayer::playSilentBlock (juce::AudioProcessor& p)
{
    // The framework's graph prepares its render buffers for the block size but sizes its output buffer to the
    // channels of the first block it plays, freeing and allocating on that block when it holds fewer (memory the
    // message thread allocated, so the free may wait for the message thread's allocator lock). One block of silence here, with
    // the player's channel count, does that on this thread; nothing plays yet, so nothing is heard missing.
    const auto totalChannels = std::max (actualProcessorChannels.ins, actualProcessorChannels.outs);

    if (totalChannels <= 0 || blockSize <= 0)
        return;

    juce::AudioBuffer<float> silence (totalChannels, blockSize);
    silence.clear();
    juce::MidiBuffer noMidi;
    p.processBlock (silence, noMidi);
}

// Sizes the pointer table for the widest of the device's and the processor's counts. It must run
// again after prepareProcessor, which can change the processor's counts.
void GraphPlayer::resizeChannels()
{
    const auto maxChannels = std::max ({ deviceChannels.ins, deviceChannels.outs, actualProcessorChannels.ins,
                                         actualProcessorChannels.outs });
    channels.assign ((size_t) maxChannels, nullptr);
    spareInputs.setSize (std::max (1, maxChannels), std::max (1, blockSize));
}

void GraphPlayer::setProcessor (juce::AudioProcessor* toPlay)
{
    juce::AudioProcessor* released = nullptr;

    {
        const juce::SpinLock::ScopedLockType lock (processorLock);

        if (processor == toPlay)
            return;

        sampleCount = 0;

        // With no device running the rate is 0 and preparation is left to audioDeviceAboutToStart.
        if (toPlay != nullptr && sampleRate > 0.0 && blockSize > 0)
            prepareProcessor (*toPlay);

        released = isPrepared ? processor : nullptr;
        processor = toPlay;
        // The same pointer is kept twice: `processor` is read under the lock, `current` lets
        // getCurrentProcessor answer without it.
        current.store (toPlay, std::memory_order_release);
        isPrepared = true;
        resizeChannels();
    }

    belvarion::realtime::BlockTimeRecorder::program().mark (belvarion::realtime::BlockTimeRecorder::processorChange);

    // Done after the lock is given up, so a slow release does not silence further blocks; by now
    // no block can still be using the old processor.
    if (released != nullptr)
        released->releaseResources();
}

void GraphPlayer::addMessageToQueue (const juce::MidiMessage& message)
{
    midiQueue.push (message);
}

void GraphPlayer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return;

    const auto newSampleRate = device->getCurrentSampleRate();
    const auto newBlockSize = device->getCurrentBufferSizeSamples();
    const auto ins = device->getActiveInputChannels().countNumberOfSetBits();
    const auto outs = device->getActiveOutputChannels().countNumberOfSetBits();

    const juce::SpinLock::ScopedLockType lock (processorLock);

    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    deviceChannels = { ins, outs };
    resizeChannels();
    midiQueue.reset (sampleRate);

    if (processor != nullptr)
    {
        // Resources held for the previous rate and block size go before the processor is prepared
        // for the new ones.
        if (isPrepared)
            processor->releaseResources();

        sampleCount = 0;
        prepareProcessor (*processor);
        isPrepared = true;
        resizeChannels();
    }
}

void GraphPlayer::audioDeviceStopped()
{
    const juce::SpinLock::ScopedLockType lock (processorLock);

    if (processor != nullptr && isPrepared)
        processor->releaseResources();

    // A zero rate makes a block silent and keeps setProcessor from preparing. The processor
    // pointer stays, so the next start prepares it again.
    sampleRate = 0.0;
    blockSize = 0;
    isPrepared = false;
    spareInputs.setSize (1, 1);
}

// Fills the first max(ins, outs) entries of the channel table. For a processor with 4 inputs and 2
// outputs on a one-input device, the entries are output 0, output 1, spare 0 and spare 1, each
// holding a copy of device input 0. The counts are not checked here, so the caller must have found
// that the block fits.
void GraphPlayer::layOutChannels (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                  int numSamples) noexcept
{
    // The processor's first inputs share the device's output channels (in place); inputs beyond its outputs use
    // spare channels. With one device input, every processor input takes it; with none, they are silent.
    const auto processorIns = actualProcessorChannels.ins;
    const auto processorOuts = actualProcessorChannels.outs;
    const auto numBytes = (size_t) numSamples * sizeof (float);
    size_t index = 0;

    auto fillInput = [&] (int input)
    {
        if (numInputs == 0 || inputs == nullptr)
            std::memset (channels[index], 0, numBytes);
        else if (inputs[input % numInputs] != nullptr)
            std::memcpy (channels[index], inputs[input % numInputs], numBytes);
        else
            std::memset (channels[index], 0, numBytes);
    };

    const int shared = std::min (processorIns, processorOuts);

    for (int i = 0; i < shared; ++i, ++index)
    {
        channels[index] = outputs[i];
        fillInput (i);
    }

    for (int i = processorOuts; i < processorIns; ++i, ++index)
    {
        channels[index] = spareInputs.getWritePointer (i - processorOuts);
        fillInput (i);
    }

    for (int i = processorIns; i < processorOuts; ++i, ++index)
    {
        channels[index] = outputs[i];
        // Outputs without a matching input are cleared, so the processor does not find old samples
        // in them.
        std::memset (channels[index], 0, numBytes);
    }

    juce::ignoreUnused (numOutputs);
}

void GraphPlayer::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                    int numOutputs, int numSamples,
                                                    const juce::AudioIODeviceCallbackContext& context)
{
    auto silence = [&]
    {
        for (int ch = 0; ch < numOutputs; ++ch)
            if (outputs != nullptr && outputs[ch] != nullptr)
                juce::FloatVectorOperations::clear (outputs[ch], numSamples);
    };

    const juce::SpinLock::ScopedTryLockType lock (processorLock);

    // The message thread is swapping or preparing the processor: this block is silent, and its MIDI waits.
    if (! lock.isLocked() || numSamples <= 0)
    {
        silence();
        return;
    }

    blockMidi.clear();
    midiQueue.takeBlock (blockMidi, numSamples, graphMidiRoomBytes);

    const auto processorIns = actualProcessorChannels.ins;
    const auto processorOuts = actualProcessorChannels.outs;
    const auto totalChannels = std::max (processorIns, processorOuts);

    // A block the start did not announce (more channels or samples than prepared) is not played.
    const bool fits = processor != nullptr && sampleRate > 0.0
                      && (size_t) totalChannels <= channels.size()
                      && processorOuts <= numOutputs && (outputs != nullptr || processorOuts == 0)
                      && (processorIns <= processorOuts
                          || (numSamples <= spareInputs.getNumSamples()
                              && processorIns - processorOuts <= spareInputs.getNumChannels()));

    // This must come before layOutChannels, which indexes the table, the outputs and the spare
    // channels by the prepared counts. Spare channels limit the block's length only when the
    // processor has more inputs than outputs.
    if (! fits)
    {
        silence();
        return;
    }

    layOutChannels (inputs, numInputs, outputs, numOutputs, numSamples);
    // Wraps the pointers without copying samples, so what the processor writes lands in the
    // device's outputs.
    juce::AudioBuffer<float> buffer (channels.data(), totalChannels, numSamples);

    // A processor that brings its own play head keeps it; the lent one is filled in afresh for
    // each block.
    const bool lendPlayHead = processor->getPlayHead() == nullptr;

    if (lendPlayHead)
    {
        playHead.hostTimeNs = context.hostTimeNs != nullptr ? juce::makeOptional (*context.hostTimeNs)
                                                            : juce::Optional<uint64_t>();
        playHead.sampleCount = sampleCount;
        playHead.seconds = (double) sampleCount / sampleRate;
        processor->setPlayHead (&playHead);
    }

    // Advanced after the play head took its value, so the processor sees the position of the
    // block's first sample. At 48,000 Hz, 100 blocks of 480 samples bring the next block to 1.0 s.
    // Suspended blocks count too.
    sampleCount += (uint64_t) numSamples;

    if (processor->isSuspended())
        silence();
    else
        processor->processBlock (buffer, blockMidi);

    if (lendPlayHead)
        processor->setPlayHead (nullptr);
}

} // namespace belvarion::audiohost
