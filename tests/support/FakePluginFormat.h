#pragma once

// A plug-in format of the tests' own ("FakeFormat"): it makes small in-process plug-ins from a description of what
// each should be (an effect or an instrument, its channels and buses, named parameters, calls that throw), and can
// hold its creations back or deliver them from another thread, so the engine's and the chain slots' hosted plug-in
// loading can be driven step by step. An instance may offer an editor of its own, or one that throws, and may change
// its buses once prepared. Every instance counts itself, so a test can see that nothing leaked or was deleted too
// early.

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace belvarion::test
{

/** What one fake plug-in is. */
struct FakePluginSpec
{
    juce::String name;
    bool declaredInstrument = false;        // the description's isInstrument
    juce::String category;                  // the description's category
    int inputs = 2;                         // main bus input channels (0: no input bus)
    int outputs = 2;                        // main bus output channels (0: no output bus)
    int extraOutputBuses = 0;               // further stereo output buses, enabled
    bool acceptsMidi = false;
    /** Parameters by name, in order, each starting at its value; text for a value may be given per parameter. */
    std::vector<std::pair<juce::String, float>> parameters;
    std::map<juce::String, std::function<juce::String (float)>> parameterText;
    bool throwOnPrepare = false;
    bool throwOnSetState = false;
    bool throwOnRelease = false;
    /** Effects multiply by it; instruments play a sine of this level per held note. */
    float gain = 1.0f;
    /** Added to every output sample after the gain, so a test can find the plug-in's mark in what the device got. */
    float offset = 0.0f;
    /** Once prepared, the plug-in drops its input bus: a layout that the host's wiring then cannot use. */
    bool dropInputsWhenPrepared = false;
    /** An editor of its own of this size, resizable or not; 0 for none. `editorThrows`: making it throws. */
    int editorWidth = 0, editorHeight = 0;
    bool editorResizable = false;
    bool editorThrows = false;
    /** Creation fails with this text (no instance). */
    juce::String creationError;
};

/** One fake plug-in. It records what the host did to it. */
class FakeHostedPlugin final : public juce::AudioPluginInstance
{
public:
    explicit FakeHostedPlugin (const FakePluginSpec& spec, const juce::PluginDescription& description);
    ~FakeHostedPlugin() override;

    /** Instances alive right now, of every fake plug-in. Any thread. */
    static int liveInstances() noexcept;

    const FakePluginSpec spec;
    const juce::PluginDescription description;
    std::atomic<int> prepareCalls { 0 }, releaseCalls { 0 }, processCalls { 0 };
    juce::MemoryBlock stateGiven;
    double preparedRate = 0.0;
    int preparedBlock = 0;

    juce::AudioProcessorParameter* parameterNamed (const juce::String& name) const;

    // juce::AudioPluginInstance
    void fillInPluginDescription (juce::PluginDescription& d) const override { d = description; }
    const juce::String getName() const override { return spec.name; }
    void prepareToPlay (double rate, int block) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return spec.acceptsMidi; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return spec.editorWidth > 0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& dest) override { dest = stateGiven; }
    void setStateInformation (const void* data, int size) override;
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }

private:
    static BusesProperties busesOf (const FakePluginSpec& spec);
    void addOffset (juce::AudioBuffer<float>& buffer) const;

    std::array<double, 128> phase {};
    std::array<bool, 128> held {};
    double rateForTone = 48000.0;
};

/** The format. Register it with a format manager (which then owns it) and add its plug-ins to a known list. */
class FakePluginFormat final : public juce::AudioPluginFormat
{
public:
    static constexpr const char* formatName = "FakeFormat";

    /** Adds a plug-in; returns its description (identifier "fake:" + name, a unique id of its own). */
    juce::PluginDescription add (const FakePluginSpec& spec);
    juce::PluginDescription descriptionOf (const juce::String& name) const;

    /** While held, creations wait in a queue until `deliverHeld` (or until the format is destroyed). */
    bool holdCreations = false;
    /** Deliver each creation's result from a thread of its own instead of the message thread. */
    bool deliverFromOtherThread = false;
    /** Runs the message loop until `expected` creations are held (a request reaches the format through a posted
        message), then delivers every held creation on this thread, the newest first when asked; returns how many. */
    int deliverHeld (int expected = 1, bool newestFirst = false);
    int heldCount() const { return (int) held.size(); }

    /** Creations asked for so far, and the last instance made. */
    int creations = 0;
    FakeHostedPlugin* lastInstance = nullptr;

    // juce::AudioPluginFormat
    juce::String getName() const override { return formatName; }
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
    bool fileMightContainThisPluginType (const juce::String&) override { return true; }
    juce::String getNameOfPluginFromIdentifier (const juce::String& id) override { return id; }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }

private:
    void createPluginInstance (const juce::PluginDescription&, double, int, PluginCreationCallback) override;
    void deliver (const juce::PluginDescription& d, PluginCreationCallback callback);

    std::map<juce::String, FakePluginSpec> specs;
    std::map<juce::String, juce::PluginDescription> descriptions;
    std::vector<std::pair<juce::PluginDescription, PluginCreationCallback>> held;
    int nextUid = 0x46000001;
};

/** A format manager with the fake format, a known list and a quarantine list, as the host hands an engine. */
struct FakePluginHost
{
    FakePluginHost();

    juce::PluginDescription add (const FakePluginSpec& spec, bool known = true);

    juce::AudioPluginFormatManager formats;
    FakePluginFormat* format = nullptr;   // owned by `formats`
    juce::KnownPluginList known;
    juce::StringArray quarantine;
};

} // namespace belvarion::test
