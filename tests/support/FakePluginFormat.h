#pragma once

// A plug-in format of the tests' own, named "Fake": it offers plug-ins described by the test (channels, MIDI, the
// instrument flag and category, a state that throws, an instance that cannot be made, an editor), creates them as a
// real format does (always on a later message-loop turn) or holds every completion until the test releases it, and
// its instances process audio: output = input × gain + offset, without allocating. Header only.

#include "tests/support/StubProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <stdexcept>
#include <vector>

namespace belvarion::test
{

struct FakePluginKind
{
    juce::String name = "Fake Effect";
    int inputs = 2;
    int outputs = 2;
    bool midi = false;
    bool instrument = false;
    juce::String category;
    /** setStateInformation throws. */
    bool stateThrows = false;
    /** Not empty: the instance cannot be made, with this error. */
    juce::String failWith;
    /** Once prepared, the plug-in drops its input bus (a layout change the wiring then cannot use). */
    bool dropInputsWhenPrepared = false;
    /** Offers an editor of this size (resizable or not); 0 for none. */
    int editorWidth = 0, editorHeight = 0;
    bool editorResizable = false;
    /** createEditor throws. */
    bool editorThrows = false;
    float gain = 1.0f;
    float offset = 0.0f;
};

class FakeFormatPlugin final : public StubProcessor<juce::AudioPluginInstance>
{
public:
    explicit FakeFormatPlugin (FakePluginKind k)
        : StubProcessor (busesFor (k)), kind (std::move (k))
    {
    }

    static BusesProperties busesFor (const FakePluginKind& k)
    {
        BusesProperties b;

        if (k.inputs > 0)
            b = b.withInput ("In", juce::AudioChannelSet::canonicalChannelSet (k.inputs), true);

        if (k.outputs > 0)
            b = b.withOutput ("Out", juce::AudioChannelSet::canonicalChannelSet (k.outputs), true);

        return b;
    }

    static juce::PluginDescription describe (const FakePluginKind& k)
    {
        juce::PluginDescription d;
        d.name = k.name;
        d.descriptiveName = k.name;
        d.pluginFormatName = "Fake";
        d.category = k.category;
        d.manufacturerName = "Testes";
        d.version = "1.0";
        d.fileOrIdentifier = "fake:" + k.name;
        d.uniqueId = d.deprecatedUid = (int) (juce::String ("fake:" + k.name).hashCode() & 0x7fffffff);
        d.isInstrument = k.instrument;
        d.numInputChannels = k.inputs;
        d.numOutputChannels = k.outputs;
        return d;
    }

    void fillInPluginDescription (juce::PluginDescription& d) const override { d = describe (kind); }
    const juce::String getName() const override { return kind.name; }
    bool acceptsMidi() const override { return kind.midi; }
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }

    void prepareToPlay (double rate, int block) override
    {
        ++prepares;

        if (kind.dropInputsWhenPrepared)
            if (auto* bus = getBus (true, 0))
                bus->enable (false);

        juce::ignoreUnused (rate, block);
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override
    {
        midiEvents.fetch_add (midiMessages.getNumEvents());
        blocks.fetch_add (1);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            auto* data = buffer.getWritePointer (ch);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
                data[i] = data[i] * kind.gain + kind.offset;
        }
    }

    void getStateInformation (juce::MemoryBlock& dest) override { dest = state; }

    void setStateInformation (const void* data, int size) override
    {
        if (kind.stateThrows)
            throw std::runtime_error ("estado recusado");

        state.replaceAll (data, (size_t) size);
    }

    bool hasEditor() const override { return kind.editorWidth > 0; }

    juce::AudioProcessorEditor* createEditor() override
    {
        if (kind.editorThrows)
            throw std::runtime_error ("sem editor");

        if (kind.editorWidth <= 0)
            return nullptr;

        struct Editor : juce::AudioProcessorEditor
        {
            Editor (juce::AudioProcessor& p, int w, int h, bool resizable) : juce::AudioProcessorEditor (p)
            {
                setResizable (resizable, false);
                setSize (w, h);
            }

            void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff2a6f97u)); }
        };

        return new Editor (*this, kind.editorWidth, kind.editorHeight, kind.editorResizable);
    }

    const FakePluginKind kind;
    juce::MemoryBlock state;
    std::atomic<int> blocks { 0 }, midiEvents { 0 };
    int prepares = 0;
};

class FakePluginFormat final : public juce::AudioPluginFormat
{
public:
    /** Offers a plug-in; returns its description (format "Fake", identifier "fake:<name>"). */
    juce::PluginDescription add (const FakePluginKind& kind)
    {
        kinds[FakeFormatPlugin::describe (kind).fileOrIdentifier] = kind;
        return FakeFormatPlugin::describe (kind);
    }

    /** While set, completions wait for `releaseHeld`. */
    bool holdCompletions = false;

    /** Completes the held creations in the order they were asked for. */
    void releaseHeld()
    {
        auto pending = std::move (held);
        held.clear();

        for (auto& p : pending)
            complete (p.first, std::move (p.second));
    }

    int heldCount() const noexcept { return (int) held.size(); }
    int created = 0;

    juce::String getName() const override { return "Fake"; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results, const juce::String& id) override
    {
        if (auto it = kinds.find (id); it != kinds.end())
            results.add (new juce::PluginDescription (FakeFormatPlugin::describe (it->second)));
    }
    bool fileMightContainThisPluginType (const juce::String& id) override { return id.startsWith ("fake:"); }
    juce::String getNameOfPluginFromIdentifier (const juce::String& id) override { return id.fromFirstOccurrenceOf ("fake:", false, false); }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription& d) override { return kinds.count (d.fileOrIdentifier) > 0; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }

private:
    void createPluginInstance (const juce::PluginDescription& d, double, int, PluginCreationCallback callback) override
    {
        if (holdCompletions)
            held.emplace_back (d, std::move (callback));
        else
            complete (d, std::move (callback));
    }

    void complete (const juce::PluginDescription& d, PluginCreationCallback callback)
    {
        const auto it = kinds.find (d.fileOrIdentifier);

        if (it == kinds.end())
        {
            callback (nullptr, "plugin desconhecido");
            return;
        }

        if (it->second.failWith.isNotEmpty())
        {
            callback (nullptr, it->second.failWith);
            return;
        }

        ++created;
        callback (std::make_unique<FakeFormatPlugin> (it->second), {});
    }

    std::map<juce::String, FakePluginKind> kinds;
    std::vector<std::pair<juce::PluginDescription, PluginCreationCallback>> held;
};

} // namespace belvarion::test
