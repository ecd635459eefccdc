/*
 * Creates plugins in memory whose buses, parameters, sound, editor and failures all follow a spec.
 * A spec is registered with add, which returns the description a host uses to ask for the plugin;
 * createPluginInstance then either delivers at once or holds the request until deliverHeld is
 * called. Both ways end in deliver, which finds the spec by name and hands the callback an
 * instance or an error. The instance records the calls it gets and makes a predictable sound, so a
 * test can check what its host did.
 */
#include "tests/support/FakePluginFormat.h"
#include "tests/support/TestEnvironment.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace belvarion::test
{

namespace
{
    // One count for the whole process, atomic because an instance can be handed to a callback on
    // another thread and be destroyed there.
    std::atomic<int> fakeLiveCount { 0 };

    juce::AudioChannelSet channelSetOf (int channels)
    {
        if (channels == 1)
            return juce::AudioChannelSet::mono();

        if (channels == 2)
            return juce::AudioChannelSet::stereo();

        return juce::AudioChannelSet::discreteChannels (channels);
    }
}

// Takes the spec as an argument because it runs while the base class is being built, before the
// `spec` member exists.
juce::AudioProcessor::BusesProperties FakeHostedPlugin::busesOf (const FakePluginSpec& spec)
{
    BusesProperties buses;

    if (spec.inputs > 0)
        buses = buses.withInput ("Entrada", channelSetOf (spec.inputs), true);

    if (spec.outputs > 0)
        buses = buses.withOutput ("Saida", channelSetOf (spec.outputs), true);

    // Numbering starts at 2, since the main output is the first: two extra buses are named "Saida
    // 2" and "Saida 3". They are stereo whatever the main output's width.
    for (int b = 0; b < spec.extraOutputBuses; ++b)
        buses = buses.withOutput ("Saida " + juce::String (b + 2), juce::AudioChannelSet::stereo(), true);

    return buses;
}

namespace
{
    /** A parameter with a fixed name and, when given, its own text for a value. */
    class FakeParameter final : public juce::AudioPluginInstance::HostedParameter
    {
    public:
        FakeParameter (juce::String n, float v, std::function<juce::String (float)> t)
            : name (std::move (n)), value (v), initial (v), text (std::move (t)) {}

        float getValue() const override { return value; }
        void setValue (float v) override { value = v; }
        float getDefaultValue() const override { return initial; }
        juce::String getName (int maximumLength) const override { return name.substring (0, maximumLength); }
        juce::String getLabel() const override { return {}; }
        float getValueForText (const juce::String& t) const override { return t.getFloatValue(); }
        // Without a text function the value is written with three decimals, so 0.5 reads "0.500".
        juce::String getText (float v, int) const override { return text ? text (v) : juce::String (v, 3); }
        // The name doubles as the identifier, so two parameters in one spec need different names
        // to be told apart.
        juce::String getParameterID() const override { return name; }

    private:
        juce::String name;
        float value, initial;
        std::function<juce::String (float)> text;
    };
}

//==============================================================================
FakeHostedPlugin::FakeHostedPlugin (const FakePluginSpec& s, const juce::PluginDescription& d)
    : juce::AudioPluginInstance (busesOf (s)), spec (s), description (d)
{
    for (auto& [parameterName, initial] : spec.parameters)
    {
        auto text = spec.parameterText.find (parameterName);
        addHostedParameter (std::make_unique<FakeParameter> (parameterName, initial,
                                                             text != spec.parameterText.end() ? text->second : nullptr));
    }

    // Counted last: if building a parameter threw, the destructor would not run and a count raised
    // earlier would never come down.
    ++fakeLiveCount;
}

FakeHostedPlugin::~FakeHostedPlugin()
{
    --fakeLiveCount;
}

int FakeHostedPlugin::liveInstances() noexcept
{
    return fakeLiveCount.load();
}

juce::AudioProcessorParameter* FakeHostedPlugin::parameterNamed (const juce::String& name) const
{
    // The first match wins. The large length keeps getName from cutting ordinary names short
    // before they are compared.
    for (auto* p : getParameters())
        if (p->getName (1024) == name)
            return p;

    return nullptr;
}

void FakeHostedPlugin::prepareToPlay (double rate, int block)
{
    // The call is recorded before anything can throw, so a test sees the attempt even when
    // preparing fails.
    ++prepareCalls;
    preparedRate = rate;
    preparedBlock = block;
    // The tone divides by this rate, so it must be above 0; `preparedRate` keeps the value exactly
    // as given.
    rateForTone = rate > 0.0 ? rate : 48000.0;

    if (spec.dropInputsWhenPrepared)
        if (auto* bus = getBus (true, 0))
            bus->enable (false);

    if (spec.throwOnPrepare)
        throw std::runtime_error ("prepare failed");
}

juce::AudioProcessorEditor* FakeHostedPlugin::createEditor()
{
    if (spec.editorThrows)
        throw std::runtime_error ("editor failed");

    // A width of 0 or less stands for a plugin that has no editor.
    if (spec.editorWidth <= 0)
        return nullptr;

    struct FakeHostedEditor final : juce::AudioProcessorEditor
    {
        FakeHostedEditor (juce::AudioProcessor& p, int w, int h, bool resizable) : juce::AudioProcessorEditor (p)
        {
            setResizable (resizable, false);
            setSize (w, h);
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff2a6f97u)); }
    };

    return new FakeHostedEditor (*this, spec.editorWidth, spec.editorHeight, spec.editorResizable);
}

void FakeHostedPlugin::releaseResources()
{
    ++releaseCalls;

    if (spec.throwOnRelease)
        throw std::runtime_error ("release failed");
}

void FakeHostedPlugin::setStateInformation (const void* data, int size)
{
    // Refusing comes before storing, so `stateGiven` keeps the last state that was accepted.
    if (spec.throwOnSetState)
        throw std::runtime_error ("state refused");

    stateGiven.replaceAll (data, (size_t) size);
}

void FakeHostedPlugin::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processCalls.fetch_add (1, std::memory_order_relaxed);

    // An effect scales its input and is done. A plugin declared an instrument, or one without
    // inputs, goes on to play tones from the MIDI notes.
    if (! spec.declaredInstrument && spec.inputs > 0)
    {
        buffer.applyGain (spec.gain);
        addOffset (buffer);
        return;
    }

    // All events are applied before any sound is made and their sample positions are ignored: a
    // note that starts and ends within one block is not heard. A note-on with velocity 0 counts as
    // a note-off.
    for (const auto meta : midi)
    {
        const auto m = meta.getMessage();

        if (m.isNoteOn())
            held[(size_t) m.getNoteNumber()] = true;
        else if (m.isNoteOff())
            held[(size_t) m.getNoteNumber()] = false;
    }

    // An instrument adds its notes together, so it must start from silence and not from what the
    // buffer held.
    buffer.clear();

    for (int note = 0; note < 128; ++note)
    {
        if (! held[(size_t) note])
            continue;

        // The phase step per sample, in equal temperament around note 69 at 440 Hz. At 48000 Hz
        // note 69 advances about 0.0576 radians per sample; note 81, an octave up, advances twice
        // that.
        const double step = 2.0 * juce::MathConstants<double>::pi * 440.0 * std::pow (2.0, (note - 69) / 12.0) / rateForTone;
        auto& p = phase[(size_t) note];

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float v = spec.gain * (float) std::sin (p);
            p += step;

            // Tones go to the first two channels at most, so extra output buses carry nothing but
            // the offset.
            for (int c = 0; c < std::min (2, buffer.getNumChannels()); ++c)
                buffer.addSample (c, i, v);
        }

        // The phase carries over to the next block, so a held note has no jump at the boundary;
        // wrapping it keeps the number small and the sine precise.
        p = std::fmod (p, 2.0 * juce::MathConstants<double>::pi);
    }

    addOffset (buffer);
}

void FakeHostedPlugin::addOffset (juce::AudioBuffer<float>& buffer) const
{
    if (spec.offset == 0.0f)
        return;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::add (buffer.getWritePointer (c), spec.offset, buffer.getNumSamples());
}

//==============================================================================
juce::PluginDescription FakePluginFormat::add (const FakePluginSpec& spec)
{
    juce::PluginDescription d;
    d.name = spec.name;
    d.descriptiveName = spec.name;
    d.pluginFormatName = formatName;
    d.category = spec.category;
    d.manufacturerName = "Belvarion Testes";
    d.version = "1.0";
    d.fileOrIdentifier = "fake:" + spec.name;
    // Each call takes a fresh number, so adding a name again replaces its spec and gives it a new
    // identity.
    d.uniqueId = d.deprecatedUid = nextUid++;
    d.isInstrument = spec.declaredInstrument;
    d.numInputChannels = spec.inputs;
    d.numOutputChannels = spec.outputs;

    specs[spec.name] = spec;
    descriptions[spec.name] = d;
    return d;
}

juce::PluginDescription FakePluginFormat::descriptionOf (const juce::String& name) const
{
    auto found = descriptions.find (name);
    return found != descriptions.end() ? found->second : juce::PluginDescription();
}

void FakePluginFormat::createPluginInstance (const juce::PluginDescription& d, double, int, PluginCreationCallback callback)
{
    // Counts requests, including those held and those that end in an error.
    ++creations;

    if (holdCreations)
    {
        held.emplace_back (d, std::move (callback));
        return;
    }

    deliver (d, std::move (callback));
}

int FakePluginFormat::deliverHeld (int expected, bool newestFirst)
{
    // Requests still on their way are held too, whatever the test set meanwhile.
    const bool wasHolding = std::exchange (holdCreations, true);
    // The wait may end with fewer requests than expected, or find more. All that are there get
    // delivered, and the number returned tells how many.
    pumpUntil ([this, expected] { return (int) held.size() >= expected; }, 5000);
    holdCreations = wasHolding;
    // The list is emptied before any callback runs, because a callback may ask for another plugin
    // and add to `held` during the loop. Such a request waits for the next deliverHeld if holding
    // is still on.
    auto waiting = std::move (held);
    held.clear();

    if (newestFirst)
        std::reverse (waiting.begin(), waiting.end());

    for (auto& [d, callback] : waiting)
        deliver (d, std::move (callback));

    return (int) waiting.size();
}

void FakePluginFormat::deliver (const juce::PluginDescription& d, PluginCreationCallback callback)
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;
    // The spec is looked up at delivery, so a held request gets the spec as it stands now, even if
    // it was replaced after the request was made.
    auto found = specs.find (d.name);

    if (found == specs.end())
        error = "Plugin desconhecido";
    else if (found->second.creationError.isNotEmpty())
        error = found->second.creationError;
    else
    {
        auto made = std::make_unique<FakeHostedPlugin> (found->second, descriptions[d.name]);
        // A plain pointer for the test to look through; the callback receives the ownership, so
        // this is valid only while the receiver keeps the instance. A failed creation leaves it as
        // it was.
        lastInstance = made.get();
        instance = std::move (made);
    }

    if (deliverFromOtherThread)
    {
        // The callback runs on the new thread, but join makes deliver wait for it to finish. A
        // callback that waits for the calling thread would therefore block both.
        std::thread ([callback = std::move (callback), instance = std::move (instance), error]() mutable
                     { callback (std::move (instance), error); }).join();
        return;
    }

    callback (std::move (instance), error);
}

//==============================================================================
FakePluginHost::FakePluginHost()
{
    auto owned = std::make_unique<FakePluginFormat>();
    // The pointer is kept before ownership passes to the format manager, and stays valid as long
    // as `formats` does.
    format = owned.get();
    formats.addFormat (owned.release());
}

juce::PluginDescription FakePluginHost::add (const FakePluginSpec& spec, bool isKnown)
{
    auto d = format->add (spec);

    // A plugin that is not known can still be created from the returned description; it is only
    // missing from the known list.
    if (isKnown)
        known.addType (d);

    return d;
}

} // namespace belvarion::test
