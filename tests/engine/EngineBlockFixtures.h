#pragma once

#include "tests/engine/EngineBlockStages.h"

/** The test rig of the layer engine's audio path: a log capture and an engine prepared at a rate and block size,
    rendered block by block, with helpers that install the simple sources. */
namespace belvarion::test
{

//==============================================================================
/** Collects the log lines written while it lives. */
class LogCapture final : public juce::Logger
{
public:
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }

    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock sl (lock);
        lines.add (message);
    }

    int countContaining (const juce::String& text) const
    {
        const juce::ScopedLock sl (lock);
        int c = 0;

        for (const auto& l : lines)
            if (l.contains (text))
                ++c;

        return c;
    }

    juce::StringArray lines;
    juce::CriticalSection lock;
};

//==============================================================================
/** An engine prepared at a rate and block size, rendered block by block. */
struct EngineRig
{
    explicit EngineRig (double rate = 48000.0, int block = 256, bool prepareNow = true)
        : sampleRate (rate), blockSize (block), output (2, block)
    {
        engine = std::make_unique<VedizurProcessor>();

        if (prepareNow)
            prepare();
    }

    void prepare() { engine->prepareToPlay (sampleRate, blockSize); }

    /** Renders one block of n samples (default: the block size) with the given host MIDI. */
    juce::AudioBuffer<float>& render (const juce::MidiBuffer& midi = {}, int n = -1)
    {
        n = n < 0 ? blockSize : n;
        output.setSize (2, n, false, false, true);
        hostMidi = midi;
        engine->processBlock (output, hostMidi);
        return output;
    }

    static juce::MidiBuffer events (std::initializer_list<std::pair<juce::MidiMessage, int>> list)
    {
        juce::MidiBuffer b;

        for (const auto& e : list)
            b.addEvent (e.first, e.second);

        return b;
    }

    float peak (int channel = 0) const { return output.getMagnitude (channel, 0, output.getNumSamples()); }
    float sample (int channel, int index) const { return output.getSample (channel, index); }

    /** Marks a layer as holding content (what the content loader does). */
    void markLoaded (int layer) { engine->layersWithContent.fetch_or (1u << layer); }

    TestSoundFont* addSoundFont (int layer, double rate = 48000.0)
    {
        auto sf = std::make_unique<TestSoundFont> (rate);
        auto* raw = sf.get();
        engine->soundFont[(size_t) layer].store (true);
        engine->setLayerSoundFontPlayer (layer, std::move (sf));
        markLoaded (layer);
        return raw;
    }

    TestOrgan* addOrgan (int layer)
    {
        auto organ = std::make_unique<TestOrgan>();
        auto* raw = organ.get();
        engine->solmeaOrgan[(size_t) layer].store (true);
        engine->setLayerOrganProcessor (layer, std::move (organ));
        markLoaded (layer);
        return raw;
    }

    TestPlugin* addInstrument (int layer, int inputs = 0, int outputs = 2, TestPlugin::Mode mode = TestPlugin::Mode::sineOnNotes)
    {
        auto p = std::make_unique<TestPlugin> (inputs, outputs, mode);
        auto* raw = p.get();
        engine->layers[(size_t) layer].instrument = std::move (p);
        markLoaded (layer);
        return raw;
    }

    TestPlugin* addInsert (int slot, int inputs = 2, int outputs = 2, TestPlugin::Mode mode = TestPlugin::Mode::gain)
    {
        auto p = std::make_unique<TestPlugin> (inputs, outputs, mode);
        auto* raw = p.get();
        engine->insertPlugins[(size_t) slot] = std::move (p);
        return raw;
    }

    double sampleRate;
    int blockSize;
    std::unique_ptr<VedizurProcessor> engine;
    juce::AudioBuffer<float> output;
    juce::MidiBuffer hostMidi;
};

inline juce::MidiMessage noteOn (int channel, int note, int velocity) { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity); }
inline juce::MidiMessage noteOff (int channel, int note) { return juce::MidiMessage::noteOff (channel, note); }
inline juce::MidiMessage cc (int channel, int number, int value) { return juce::MidiMessage::controllerEvent (channel, number, value); }

} // namespace belvarion::test
