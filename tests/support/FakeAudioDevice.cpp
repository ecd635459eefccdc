/*
 * Plays the part of the audio driver layer, so that a framework device manager can scan, open and
 * start devices that exist only in memory. The world holds the list of specs; each type keeps its
 * own copy of the list, taken at a scan or at a change it is told of, and builds devices from that
 * copy. A device that opens makes itself the world's current one, and the test then pushes blocks
 * through it with runBlocks, on the test's own thread. The world must outlive its types and
 * devices, which hold plain references to it and write to it as they go.
 */
#include "tests/support/FakeAudioDevice.h"
#include "audio/host/BelvarionAudioDeviceManager.h"

namespace belvarion::test
{

namespace
{
    class FakeAudioDeviceType final : public juce::AudioIODeviceType
    {
    public:
        // The order of the members matters: `offered` is filled by worldDevices(), which reads
        // `world` and the base class's type name, so both must be set before it.
        FakeAudioDeviceType (FakeAudioWorld& w, const juce::String& name)
            : juce::AudioIODeviceType (name), world (w), tells (w.typeTellsChanges (name)), offered (worldDevices())
        {
            world.types.add (this);
        }

        ~FakeAudioDeviceType() override { world.types.removeFirstMatchingValue (this); }

        void scanForDevices() override { offered = worldDevices(); }

        juce::StringArray getDeviceNames (bool wantInputNames) const override
        {
            juce::StringArray names;

            // A device with no channels in the wanted direction is left out, so the input and
            // output lists can differ in length and order.
            for (auto& d : offered)
                if ((wantInputNames ? d.inputChannels : d.outputChannels) > 0)
                    names.add (d.name);

            return names;
        }

        int getDefaultDeviceIndex (bool) const override { return 0; }

        int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
        {
            // The index counts within one direction's list. With an output-only device followed by
            // one that has both directions, the second is output 1 but input 0.
            return device != nullptr ? getDeviceNames (asInput).indexOf (device->getName()) : -1;
        }

        bool hasSeparateInputsAndOutputs() const override { return true; }

        juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
        {
            // The output name wins when both are given. The input name counts only when no output
            // is asked for.
            const auto wanted = outputName.isNotEmpty() ? outputName : inputName;

            for (auto& d : offered)
                if (d.name == wanted)
                    return new FakeAudioDevice (world, d, getTypeName());

            return nullptr;
        }

        /** The world's list changed: a telling type takes it and, once every telling type has, says so; a quiet
            one waits for its next scan. */
        void takeWorldChange()
        {
            // The condition is the same in both passes, so a quiet type neither refreshes its copy
            // nor calls its listeners.
            if (tells)
                offered = worldDevices();
        }

        void tellWorldChange()
        {
            if (tells)
                callDeviceChangeListeners();
        }

    private:
        std::vector<FakeDeviceSpec> worldDevices() const
        {
            std::vector<FakeDeviceSpec> mine;

            for (auto& d : world.devices())
                if (d.onlyOnType.isEmpty() || d.onlyOnType == getTypeName())
                    mine.push_back (d);

            return mine;
        }

        FakeAudioWorld& world;
        const bool tells;
        /** What the type offers: the world's devices as of its last scan (or of the last change it was told of). */
        std::vector<FakeDeviceSpec> offered;
    };

    juce::StringArray channelNames (const char* prefix, int count)
    {
        juce::StringArray names;

        for (int i = 0; i < count; ++i)
            names.add (juce::String (prefix) + juce::String (i + 1));

        return names;
    }
}

//==============================================================================
FakeAudioDevice::FakeAudioDevice (FakeAudioWorld& w, const FakeDeviceSpec& s, const juce::String& typeName)
    : juce::AudioIODevice (s.name, typeName), spec (s), world (w)
{
}

FakeAudioDevice::~FakeAudioDevice()
{
    // Closing first gives a callback still attached its audioDeviceStopped before the device goes.
    close();

    // Another device may have opened since; it then keeps its place as the current one.
    if (world.current == this)
        world.current = nullptr;
}

juce::StringArray FakeAudioDevice::getOutputChannelNames() { return channelNames ("Saida ", spec.outputChannels); }
juce::StringArray FakeAudioDevice::getInputChannelNames() { return channelNames ("Entrada ", spec.inputChannels); }

juce::String FakeAudioDevice::open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int bufferSize)
{
    if (spec.failToOpen)
        return "dispositivo de teste recusou abrir";

    activeInputs = inputs;
    // Drops channels the device does not have. Asked for bits 0 to 3 on a 2-channel device, the
    // highest bit is 3, so 3 + 1 - 2 = 2 bits are cleared from bit 2 on. An empty mask gives a
    // negative count, which jmax turns into 0.
    activeInputs.setRange (spec.inputChannels, juce::jmax (0, activeInputs.getHighestBit() + 1 - spec.inputChannels), false);
    activeOutputs = outputs;
    activeOutputs.setRange (spec.outputChannels, juce::jmax (0, activeOutputs.getHighestBit() + 1 - spec.outputChannels), false);
    // A forced rate beats the one asked for, and the first listed rate serves when neither is
    // above 0. A rate outside the list is taken as asked.
    currentRate = spec.forcedRate > 0.0 ? spec.forcedRate : (rate > 0.0 ? rate : spec.sampleRates[0]);
    currentBuffer = bufferSize > 0 ? bufferSize : spec.defaultBufferSize;
    driverXruns.store (0);

    // The device's own buffers are sized when it opens, as a real driver's are: its blocks touch no heap.
    input.setSize (juce::jmax (1, activeInputs.countNumberOfSetBits()), currentBuffer);
    // At least one channel is allocated even with none active; the callback is still told the true
    // count, which may be 0.
    output.setSize (juce::jmax (1, activeOutputs.countNumberOfSetBits()), currentBuffer);
    opened = true;
    world.current = this;
    return {};
}

void FakeAudioDevice::close()
{
    stop();
    opened = false;
}

void FakeAudioDevice::start (juce::AudioIODeviceCallback* cb)
{
    if (! opened || cb == nullptr)
        return;

    // The callback prepares before it is stored, so the device does not count as playing until
    // preparation is over.
    cb->audioDeviceAboutToStart (this);
    callback = cb;
}

void FakeAudioDevice::stop()
{
    // The pointer is cleared before the call, so a second stop, such as close() followed by the
    // destructor, tells the callback nothing more.
    if (auto* cb = std::exchange (callback, nullptr))
        cb->audioDeviceStopped();
}

bool FakeAudioDevice::runBlocks (int count, float inputValue)
{
    if (callback == nullptr)
        return false;

    const int ins = activeInputs.countNumberOfSetBits();
    const int outs = activeOutputs.countNumberOfSetBits();

    for (int b = 0; b < count; ++b)
    {
        for (int ch = 0; ch < ins; ++ch)
            juce::FloatVectorOperations::fill (input.getWritePointer (ch), inputValue, currentBuffer);

        // Each block starts from silence, so a callback that writes nothing does not leave the
        // block before it to be heard again.
        output.clear();
        juce::AudioIODeviceCallbackContext context;
        callback->audioDeviceIOCallbackWithContext (input.getArrayOfReadPointers(), ins, output.getArrayOfWritePointers(),
                                                    outs, currentBuffer, context);

        for (int ch = 0; ch < outs; ++ch)
            peak = juce::jmax (peak, output.getMagnitude (ch, 0, currentBuffer));
    }

    return true;
}

//==============================================================================
FakeAudioWorld::FakeAudioWorld (std::vector<FakeDeviceSpec> devices, juce::StringArray names)
    : typeNames (std::move (names)), specs (std::move (devices))
{
}

FakeAudioWorld::~FakeAudioWorld()
{
    // The installed factory captured this world by pointer, so it must go before the world does.
    belvarion::audiohost::BelvarionAudioDeviceManager::setDeviceTypeFactory ({});
}

void FakeAudioWorld::install()
{
    belvarion::audiohost::BelvarionAudioDeviceManager::setDeviceTypeFactory ([this] (juce::OwnedArray<juce::AudioIODeviceType>& list)
    {
        for (auto& name : typeNames)
            list.add (new FakeAudioDeviceType (*this, name));
    });
}

void FakeAudioWorld::setDevices (std::vector<FakeDeviceSpec> devices)
{
    specs = std::move (devices);

    // All types take the new list before the first one tells. A listener that asks every type for
    // its names on the first call would otherwise find old lists in the types further on.
    for (auto* type : types)
        static_cast<FakeAudioDeviceType*> (type)->takeWorldChange();

    for (auto* type : types)
        static_cast<FakeAudioDeviceType*> (type)->tellWorldChange();
}

bool FakeAudioWorld::runBlocks (int count, float inputValue)
{
    return current != nullptr && current->runBlocks (count, inputValue);
}

} // namespace belvarion::test
