#pragma once

#include "engine/state/VedizurProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <stdexcept>
#include <vector>

/** Simple sources behind the layer engine's source interfaces, and a rig that prepares an engine and renders
    blocks. The sources record what reached them in fixed arrays (the audio thread must not allocate) and produce a
    level that tests can measure. */
namespace belvarion::test
{

/** One recorded MIDI message with its position. */
struct Recorded
{
    uint8_t bytes[3] {};
    int size = 0;
    int position = 0;

    int status() const { return bytes[0]; }
    int type() const { return bytes[0] & 0xF0; }
    int channel() const { return (bytes[0] & 0x0F) + 1; }
    bool isController (int number) const { return type() == 0xB0 && bytes[1] == number; }
};

/** A fixed-capacity log of MIDI messages. */
struct MidiLog
{
    std::array<Recorded, 4096> entries {};
    int count = 0;

    void add (const uint8_t* d, int size, int position)
    {
        if (count >= (int) entries.size())
            return;

        auto& r = entries[(size_t) count++];
        r.size = std::min (size, 3);

        for (int i = 0; i < r.size; ++i)
            r.bytes[i] = d[i];

        r.position = position;
    }

    void addAll (const juce::MidiBuffer& midi)
    {
        for (const auto m : midi)
            add (m.data, m.numBytes, m.samplePosition);
    }

    const Recorded& operator[] (int i) const { return entries[(size_t) i]; }
    void clear() { count = 0; }

    int countWhere (int status, int data1 = -1, int data2 = -1) const
    {
        int c = 0;

        for (int i = 0; i < count; ++i)
        {
            const auto& r = entries[(size_t) i];

            if (r.bytes[0] == status && (data1 < 0 || r.bytes[1] == data1) && (data2 < 0 || r.bytes[2] == data2))
                ++c;
        }

        return c;
    }
};

//==============================================================================
/** A SoundFont stand-in: every sounding note adds `level` as a constant to both channels. */
class TestSoundFont final : public engine::SoundFontLayerSource
{
public:
    enum Kind : uint8_t { preset, on, off, sustain, wheel, soundOff, notesOff };

    struct Call
    {
        Kind kind;
        int value;
        float velocity;
    };

    explicit TestSoundFont (double rate = 48000.0, bool reloadFails = false) : sampleRate (rate), failReload (reloadFails) {}

    void selectPreset (int p) noexcept override
    {
        if (p != currentPreset)
        {
            currentPreset = p;
            record (preset, p);
        }
    }

    void noteOn (int note, float velocity) noexcept override
    {
        record (on, note, velocity);

        if (velocity > 0.0f)
            ++depth[(size_t) note];
        else
            releaseNote (note);
    }

    void noteOff (int note) noexcept override
    {
        record (off, note);
        releaseNote (note);
    }

    void setSustain (bool down) noexcept override
    {
        record (sustain, down ? 1 : 0);
        pedal = down;

        if (! down)
            held.fill (false);
    }

    void pitchWheel (int value) noexcept override { record (wheel, value); }

    void allSoundOff() noexcept override
    {
        record (soundOff, 0);
        depth.fill (0);
        held.fill (false);
        pedal = false;
    }

    void allNotesOff() noexcept override
    {
        record (notesOff, 0);
        depth.fill (0);
        held.fill (false);
    }

    void renderAdd (float* left, float* right, int n) noexcept override
    {
        int voices = 0;

        for (int k = 0; k < 128; ++k)
            voices += depth[(size_t) k] > 0 || held[(size_t) k] ? 1 : 0;

        for (int i = 0; i < n; ++i)
        {
            left[i] += level * (float) voices;
            right[i] += level * (float) voices;
        }

        renderedFrames += n;
    }

    bool isQuiet() const noexcept override
    {
        for (int k = 0; k < 128; ++k)
            if (depth[(size_t) k] > 0 || held[(size_t) k])
                return false;

        return true;
    }

    double getSampleRate() const noexcept override { return sampleRate; }

    std::unique_ptr<engine::SoundFontLayerSource> createForSampleRate (double rate, int voices) const override
    {
        ++reloads;
        lastMaximumVoices = voices;
        return failReload ? nullptr : std::make_unique<TestSoundFont> (rate);
    }

    int countOf (Kind kind, int value = -1) const
    {
        int c = 0;

        for (int i = 0; i < callCount; ++i)
            if (calls[(size_t) i].kind == kind && (value < 0 || calls[(size_t) i].value == value))
                ++c;

        return c;
    }

    std::array<Call, 1024> calls {};
    int callCount = 0;
    float level = 0.25f;
    double sampleRate;
    bool failReload;
    int currentPreset = -1;
    bool pedal = false;
    int renderedFrames = 0;
    mutable int reloads = 0;
    mutable int lastMaximumVoices = 0;

private:
    void record (Kind kind, int value, float velocity = 0.0f) noexcept
    {
        if (callCount < (int) calls.size())
            calls[(size_t) callCount++] = { kind, value, velocity };
    }

    void releaseNote (int note) noexcept
    {
        if (depth[(size_t) note] > 0)
            --depth[(size_t) note];

        held[(size_t) note] = pedal && depth[(size_t) note] == 0;
    }

    std::array<int, 128> depth {};
    std::array<bool, 128> held {};
};

//==============================================================================
/** A built-in organ stand-in: renders `level` on both channels while any note is held, and `sendLevel` into the
    aux buffer. Records every MIDI message it gets. */
class TestOrgan final : public engine::OrganLayerSource
{
public:
    bool prepare (const engine::OrganPrepareSpec& s) override
    {
        ++prepares;
        spec = s;

        if (failPrepare)
            return false;

        preparedFlag = true;
        return true;
    }

    void reset() override { ++resets; }
    void setProcessingSuspended (bool s) override { suspended = s; }
    double preparedSampleRate() const override { return spec.sampleRate; }
    int preparedMaximumBlock() const override { return spec.maximumBlock; }
    void getStateInformation (juce::MemoryBlock& d) override { d = state; }

    bool setStateInformation (const void* data, size_t size) override
    {
        if (failState)
            return false;

        state = juce::MemoryBlock (data, size);
        return true;
    }

    bool selectFamilyWhileSuspended (int f) override
    {
        family = f;
        return ! failFamily;
    }

    void setFamilyOutputTrim (int f, float t) override { trims[(size_t) juce::jlimit (0, 3, f)] = t; }
    int activeFamily() const override { return family; }
    bool isPrepared() const noexcept override { return preparedFlag; }

    void setParameterPlain (int id, float value) noexcept override
    {
        if (id == 44)
        {
            rotaryMode = value;
            ++rotaryModeWrites;
        }
        else if (id == 45)
        {
            rotaryMix = value;
        }
    }

    void setChannelPerformanceEnvelopeSeconds (float a, float r) noexcept override
    {
        attack = a;
        release = r;
    }

    bool processBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, juce::AudioBuffer<float>* aux) noexcept override
    {
        received.addAll (midi);

        for (const auto m : midi)
        {
            const auto* d = m.data;

            if (m.numBytes == 3 && (d[0] & 0xF0) == 0x90 && d[2] > 0)
                ++notes;
            else if (m.numBytes == 3 && ((d[0] & 0xF0) == 0x80 || (d[0] & 0xF0) == 0x90))
                notes = std::max (0, notes - 1);
            else if (m.numBytes == 3 && (d[0] & 0xF0) == 0xB0 && (d[1] == 120 || d[1] == 123))
                notes = 0;
        }

        const float v = notes > 0 ? level : 0.0f;

        for (int c = 0; c < std::min (2, buffer.getNumChannels()); ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), v, buffer.getNumSamples());

        if (aux != nullptr)
            for (int c = 0; c < std::min (2, aux->getNumChannels()); ++c)
                juce::FloatVectorOperations::fill (aux->getWritePointer (c), notes > 0 ? sendLevel : 0.0f, buffer.getNumSamples());

        return true;
    }

    MidiLog received;
    engine::OrganPrepareSpec spec;
    juce::MemoryBlock state;
    std::array<float, 4> trims { 0, 0, 0, 0 };
    float level = 0.25f, sendLevel = 0.0f;
    float rotaryMode = -1.0f, rotaryMix = -1.0f, attack = 0.0f, release = 0.0f;
    int rotaryModeWrites = 0, prepares = 0, resets = 0, family = 0, notes = 0;
    bool preparedFlag = false, suspended = false, failPrepare = false, failState = false, failFamily = false;
};

//==============================================================================
/** A hosted plug-in stand-in, usable as an instrument or an insert. */
class TestPlugin : public juce::AudioPluginInstance
{
public:
    enum class Mode { silent, constant, gain, clear, notANumber, throws, emitMidi, sineOnNotes, sine };

    explicit TestPlugin (int inputs = 2, int outputs = 2, Mode m = Mode::gain)
        : juce::AudioPluginInstance (makeBuses (inputs, outputs)), mode (m) {}

    static BusesProperties makeBuses (int inputs, int outputs)
    {
        BusesProperties b;

        if (inputs > 0)
            b = b.withInput ("in", juce::AudioChannelSet::discreteChannels (inputs), true);

        if (outputs > 0)
            b = b.withOutput ("out", juce::AudioChannelSet::discreteChannels (outputs), true);

        return b;
    }

    void fillInPluginDescription (juce::PluginDescription& d) const override { d.name = "Teste"; }
    const juce::String getName() const override { return "Teste"; }

    void prepareToPlay (double rate, int block) override
    {
        ++prepares;
        preparedRate = rate;
        preparedBlock = block;

        if (throwOnPrepare)
            throw std::runtime_error ("prepare failed");
    }

    void releaseResources() override
    {
        ++releases;

        if (throwOnRelease)
            throw std::runtime_error ("release failed");
    }

    void reset() override
    {
        ++resets;

        if (throwOnReset)
            throw std::runtime_error ("reset failed");
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        ++blocks;

        if (callOrder != nullptr && (int) callOrder->size() < (int) callOrder->capacity())
            callOrder->push_back (id);

        lastChannels = buffer.getNumChannels();
        received.addAll (midi);

        for (const auto m : midi)
        {
            const auto* d = m.data;

            if (m.numBytes == 3 && (d[0] & 0xF0) == 0x90 && d[2] > 0)
                ++notes;
            else if (m.numBytes == 3 && ((d[0] & 0xF0) == 0x80 || (d[0] & 0xF0) == 0x90))
                notes = std::max (0, notes - 1);
        }

        switch (mode)
        {
            case Mode::silent:
                break;

            case Mode::constant:
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (c), level * (float) (c + 1), buffer.getNumSamples());
                break;

            case Mode::sineOnNotes:
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (c), notes > 0 ? level : 0.0f, buffer.getNumSamples());
                break;

            case Mode::gain:
                buffer.applyGain (level);
                break;

            case Mode::sine:
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const float v = level * (float) std::sin (phase);
                    phase += juce::MathConstants<double>::twoPi * frequency / preparedRate;

                    for (int c = 0; c < buffer.getNumChannels(); ++c)
                        buffer.setSample (c, i, v);
                }
                break;

            case Mode::clear:
                buffer.clear();
                break;

            case Mode::notANumber:
                if (nanChannel < buffer.getNumChannels())
                    buffer.setSample (nanChannel, buffer.getNumSamples() / 2, std::numeric_limits<float>::quiet_NaN());
                break;

            case Mode::throws:
                throw std::runtime_error ("process failed");

            case Mode::emitMidi:
            {
                const uint8_t noteOn[3] { 0x90, 60, 100 };
                midi.addEvent (noteOn, 3, 0);
                break;
            }
        }
    }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return mode == Mode::emitMidi; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    Mode mode;
    float level = 0.5f;
    int nanChannel = 0;
    double frequency = 1000.0, phase = 0.0;
    std::vector<int>* callOrder = nullptr;   // reserved by the test; never grows here
    int id = 0;
    MidiLog received;
    int prepares = 0, releases = 0, resets = 0, blocks = 0, lastChannels = 0, notes = 0, preparedBlock = 0;
    double preparedRate = 0.0;
    bool throwOnPrepare = false, throwOnRelease = false, throwOnReset = false;
};

//==============================================================================
/** A key display that counts what it is shown. */
class TestKeyDisplay final : public engine::KeyDisplay
{
public:
    void observe (const juce::MidiMessage& m) noexcept override { observed.add (m.getRawData(), m.getRawDataSize(), 0); }

    void observeHost (const juce::MidiMessage& m, bool inverted) noexcept override
    {
        observedHost.add (m.getRawData(), m.getRawDataSize(), 0);
        lastInverted = inverted;
    }

    void applySustainLatch (bool latched) noexcept override
    {
        latch = latched;
        ++latchCalls;
    }

    MidiLog observed, observedHost;
    bool lastInverted = false, latch = false;
    int latchCalls = 0;
};

//==============================================================================
/** A Nord effect unit stand-in: records the settings the chain gives it and multiplies by `gain`. */
class TestNordEffectUnit final : public engine::NordEffectUnit
{
public:
    void prepare (double rate) override { preparedRate = rate; }
    void reset() noexcept override { ++resets; }
    void setMorphWheel (int v) noexcept override { morph.wheel = (float) v / 127.0f; }
    void setMorphAftertouch (int v) noexcept override { morph.aftertouch = (float) v / 127.0f; }
    void setMorphControlPedal (int v) noexcept override { morph.controlPedal = (float) v / 127.0f; }
    void setMorphState (const engine::NordMorphState& s) noexcept override { morph = s; }
    engine::NordMorphState getMorphState() const noexcept override { return morph; }
    bool hasAmpMidFreqMorph() const noexcept override { return false; }
    float morphedAmpMidHz() const noexcept override { return 850.0f; }
    bool isProgramEffectOn() const noexcept override { return programOn; }
    int programEffectType() const noexcept override { return programType; }

    void setHostAmpEq (bool on, float bass, float mid, float treble, float hz) noexcept override
    {
        ampOn = on;
        ampBass = bass;
        ampMid = mid;
        ampTreble = treble;
        ampHz = hz;
    }

    void setTrims (float in, float out) noexcept override
    {
        inputTrim = in;
        outputTrim = out;
    }

    bool isLevelOn() const noexcept override { return levelOn; }

    void setLevel (bool on, float g, bool jump) noexcept override
    {
        levelOn = on;
        levelGain = g;
        jumped = jumped || jump;
    }

    void setLevelBeforeRotary (bool first) noexcept override { levelFirst = first; }

    void setRotary (bool on, bool engaged, int speed, int drive, bool closeMic, int stop, bool program) noexcept override
    {
        rotaryOn = on;
        rotaryEngaged = engaged;
        rotarySpeed = speed;
        rotaryDrive = drive;
        rotaryCloseMic = closeMic;
        rotaryStop = stop;
        rotaryProgram = program;
    }

    void setMasterClock (double beat, double perSample) noexcept override
    {
        clockBeat = beat;
        clockRate = perSample;
    }

    void process (juce::AudioBuffer<float>& buffer, int n) noexcept override
    {
        ++processed;
        buffer.applyGain (0, n, gain);
    }

    void advanceSilently (int) noexcept override { ++silentAdvances; }
    bool isActive() const noexcept override { return active; }

    engine::NordMorphState morph;
    float gain = 1.0f, inputTrim = 0.0f, outputTrim = 0.0f, levelGain = 0.0f;
    float ampBass = 0.0f, ampMid = 0.0f, ampTreble = 0.0f, ampHz = 0.0f;
    double preparedRate = 0.0, clockBeat = -1.0, clockRate = -1.0;
    int programType = 0, rotarySpeed = -1, rotaryDrive = -1, rotaryStop = -1, resets = 0, processed = 0, silentAdvances = 0;
    bool programOn = false, ampOn = false, levelOn = false, jumped = false, levelFirst = false, active = false;
    bool rotaryOn = false, rotaryEngaged = false, rotaryCloseMic = false, rotaryProgram = false;
};

//==============================================================================
/** A sample voice stage stand-in: keeps keys like the engine's key-only stage and, while any key is held, renders
    `level` into the layers that listen on the held notes' channels. It records the order of its calls. */
class TestVoiceStage : public engine::SampleVoiceStage
{
public:
    explicit TestVoiceStage (VedizurProcessor& e) : engine (e) {}

    void prepare (double rate, int hint, int scratch, bool parallel) override
    {
        ++prepares;
        preparedRate = rate;
        preparedHint = hint;
        preparedScratch = scratch;
        preparedParallel = parallel;
        keys.prepare (rate, hint, scratch, parallel);
    }

    void release() override { ++releases; }
    void stopAllVoices() noexcept override { ++stops; keys.stopAllVoices(); }
    bool isSustainPedalDown() const noexcept override { return keys.isSustainPedalDown(); }
    const engine::HeldNoteCounts& heldNoteCounts() const noexcept override { return keys.heldNoteCounts(); }
    void releasePedalHeldVoices() noexcept override { note ('p'); }
    void flushLayer (int layer) noexcept override { note ('f'); flushed[(size_t) layer]++; }
    void beginBlock() noexcept override { note ('b'); }

    void render (const engine::SampleVoiceBlock& block) noexcept override
    {
        note ('r');
        keys.render (block);
        sawGlobalSustain = block.globalSustain;

        bool anyHeld = false;

        for (int w = 0; w < 4; ++w)
            anyHeld = anyHeld || keys.heldNoteWord (w) != 0;

        if (anyHeld && soundLayer >= 0)
        {
            auto& b = (*block.layerBuffers)[(size_t) soundLayer];

            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::add (b.getWritePointer (c), level, block.numSamples);

            (*block.layerSounding)[(size_t) soundLayer] = true;
        }
    }

    void noteIdleIfNoVoiceActive() noexcept override { note ('i'); }
    uint32_t heldNoteWord (int w) const noexcept override { return keys.heldNoteWord (w); }

    void note (char c) noexcept
    {
        if (orderCount < (int) order.size())
            order[(size_t) orderCount++] = c;
    }

    std::string orderText() const { return std::string (order.data(), (size_t) orderCount); }

    VedizurProcessor& engine;
    engine::HeldKeyStage keys;
    std::array<char, 256> order {};
    int orderCount = 0;
    std::array<int, 14> flushed {};
    int prepares = 0, releases = 0, stops = 0, preparedHint = 0, preparedScratch = 0, soundLayer = -1;
    double preparedRate = 0.0;
    bool preparedParallel = false, sawGlobalSustain = false;
    float level = 0.25f;
};

//==============================================================================
/** A Nord engine stage stand-in: renders `level` into the Nord layers it is asked to render and records the order
    of the block's calls. */
class TestNordStage final : public engine::NordEngineStage
{
public:
    explicit TestNordStage (VedizurProcessor& e) : engine (e) {}

    int startLanes (int lanes, double, int) override
    {
        requestedLanes = lanes;
        return std::min (lanes, laneLimit);
    }

    void stopLanes() override { ++laneStops; }
    void prepareLayers (double rate, int, int) override { preparedRate = rate; }
    void clearLayer (int layer) override { cleared[(size_t) layer]++; }
    void advanceMasterClock (int) noexcept override { note ('c'); }
    void dispatch (int) noexcept override { note ('d'); }
    bool isInLane (int layer) const noexcept override { return layer == laneLayer; }

    void processLayer (int layer, int n) noexcept override
    {
        note ('0' + (char) layer);
        auto& b = engine.layerBuffer[(size_t) layer];

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), level, n);

        engine.layerSounding[(size_t) layer] = true;
    }

    void finish() noexcept override
    {
        note ('F');

        if (laneLayer >= 0)
            processLayer (laneLayer, engine.layerBuffer[(size_t) laneLayer].getNumSamples());
    }

    bool renderOrganLayer (int layer, juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int n) noexcept override
    {
        note ('o');
        organMidi.addAll (midi);

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), level, n);

        juce::ignoreUnused (layer);
        return true;
    }

    void allNotesOff (int layer) noexcept override { notesOff[(size_t) layer]++; }
    engine::NordLayerLevel layerLevel (int) const noexcept override { return levelInfo; }

    void effectClock (int, double& beat, double& perSample) const noexcept override
    {
        beat = clockBeat;
        perSample = clockRate;
    }

    float levelToLinearGain (float levelKnob) const noexcept override { return levelKnob / 127.0f; }

    void note (char c) noexcept
    {
        if (orderCount < (int) order.size())
            order[(size_t) orderCount++] = c;
    }

    std::string orderText() const { return std::string (order.data(), (size_t) orderCount); }

    VedizurProcessor& engine;
    engine::NordLayerLevel levelInfo;
    MidiLog organMidi;
    std::array<char, 256> order {};
    std::array<int, 14> cleared {}, notesOff {};
    int orderCount = 0, laneLayer = -1, laneLimit = 3, requestedLanes = -1, laneStops = 0;
    double preparedRate = 0.0, clockBeat = 0.0, clockRate = 0.0;
    float level = 0.25f;
};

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
