#pragma once

// An in-process audio device type for tests: devices with chosen names, channels, rates and buffer sizes that a
// framework device manager opens like real ones, and whose audio callback the test drives block by block on its
// own thread. Devices can be plugged in and pulled out, and can refuse to open.

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <vector>

namespace belvarion::test
{

struct FakeDeviceSpec
{
    juce::String name = "Placa Teste";
    int inputChannels = 2;
    int outputChannels = 2;
    juce::Array<double> sampleRates { 44100.0, 48000.0 };
    juce::Array<int> bufferSizes { 128, 256, 512 };
    int defaultBufferSize = 256;
    /** The rate the device reports while open, whatever was asked (0 = as asked). */
    double forcedRate = 0.0;
    bool failToOpen = false;
    /** The only device type that offers it (a sound server's device is its driver's alone); empty: every type. */
    juce::String onlyOnType;
};

class FakeAudioWorld;

class FakeAudioDevice final : public juce::AudioIODevice
{
public:
    FakeAudioDevice (FakeAudioWorld& world, const FakeDeviceSpec& spec, const juce::String& typeName);
    ~FakeAudioDevice() override;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override { return spec.sampleRates; }
    juce::Array<int> getAvailableBufferSizes() override { return spec.bufferSizes; }
    int getDefaultBufferSize() override { return spec.defaultBufferSize; }
    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int bufferSize) override;
    void close() override;
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return currentBuffer; }
    double getCurrentSampleRate() override { return currentRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getXRunCount() const noexcept override { return driverXruns.load(); }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    /** Runs blocks of the current buffer size on the calling thread. Input channels carry `inputValue`; the
        output of the last block is kept. Returns false when the device is not playing. */
    bool runBlocks (int count, float inputValue = 0.0f);

    /** The output of the last block, per active output channel. */
    const juce::AudioBuffer<float>& lastOutput() const noexcept { return output; }
    /** The largest absolute output sample since the last reset. */
    float peakSinceReset() const noexcept { return peak; }
    void resetPeak() noexcept { peak = 0.0f; }

    const FakeDeviceSpec spec;

    /** The xruns the device's driver has counted since it opened, as its own thread would raise them. */
    std::atomic<int> driverXruns { 0 };

private:
    FakeAudioWorld& world;
    juce::AudioIODeviceCallback* callback = nullptr;
    bool opened = false;
    double currentRate = 0.0;
    int currentBuffer = 0;
    juce::BigInteger activeInputs, activeOutputs;
    juce::AudioBuffer<float> input, output;
    float peak = 0.0f;
};

/** The devices the fake type offers, shared by every fake type it creates. Message thread. */
class FakeAudioWorld
{
public:
    /** Every type name offers the same devices; the first one is the type a manager picks by default. */
    explicit FakeAudioWorld (std::vector<FakeDeviceSpec> devices = { FakeDeviceSpec() },
                             juce::StringArray typeNames = { "Fake" });
    ~FakeAudioWorld();

    /** Makes every device manager built from now on offer only this world's types (until the world goes). */
    void install();

    /** Replaces the device list. While `typesTellChanges` (the default) the types take it at once and tell their
        listeners (the device managers) that it changed; otherwise they go on offering what they found at their last
        scan and tell nobody, as a sound server's type does of a server that started or stopped. */
    void setDevices (std::vector<FakeDeviceSpec> devices);

    /** Only the types whose names are listed here tell of list changes; the others learn of them at their next scan.
        Read when a type is made; every type tells unless set. */
    juce::StringArray tellingTypes { "*" };
    bool typeTellsChanges (const juce::String& typeName) const { return tellingTypes.contains ("*") || tellingTypes.contains (typeName); }

    const std::vector<FakeDeviceSpec>& devices() const noexcept { return specs; }
    const juce::StringArray typeNames;

    /** The device currently open (the last one opened), or null. */
    FakeAudioDevice* openDevice() const noexcept { return current; }

    /** Runs blocks on the open device; false without one. */
    bool runBlocks (int count, float inputValue = 0.0f);

    // Kept up to date by the devices and the types.
    FakeAudioDevice* current = nullptr;
    juce::Array<juce::AudioIODeviceType*> types;

private:
    std::vector<FakeDeviceSpec> specs;
};

} // namespace belvarion::test
