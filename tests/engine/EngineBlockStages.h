/*
 * Lets block tests see which stages a block called, in what order and with which values, with
 * simple constant signals in place of real sound. Calls leave counters, last-seen values or
 * one-letter marks in public fields, while other fields are set by the test beforehand to steer
 * answers and signal level. The voice stage hands its key work to an engine::HeldKeyStage and adds
 * its level to the buffers passed to render. The Nord stage writes straight into the engine's
 * layerBuffer and layerSounding, so the engine must be alive whenever it renders.
 */
#pragma once

#include "engine/realtime/HeldKeyStage.h"
#include "tests/engine/EngineBlockSources.h"

/** Stand-ins for the engine's stages: the key display, the Nord effect unit, the sample voice stage and the Nord
    engine stage. Each records what the block did with it in fixed arrays (the audio thread must not allocate). */
namespace belvarion::test
{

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
    void reset() noexcept override
    {
        ++resets;
        // The 16 places are used as a ring: call 17 lands on index 0 again, while callCount keeps
        // the full total. The array reads in call order only up to 16 calls.
        calls[(size_t) (callCount++ % (int) calls.size())] = 'r';
    }

    void setTargetsFromFxState (const nord::NordLayerFxState& state, int tempo, bool programEq) override
    {
        published = state;
        publishedTempo = tempo;
        publishedProgramEq = programEq;
        ++publications;
    }

    void clearTargets() override
    {
        ++clears;
        calls[(size_t) (callCount++ % (int) calls.size())] = 'c';
    }
    // Controller values 0 to 127 become 0 to 1, so 64 gives about 0.504. Nothing is clamped, so a
    // value out of range shows up in morph as it came.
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

    // Level and switch keep the last call's values, but jumped latches: a call with jump true
    // followed by one with false still leaves it true. A test has to clear it before watching for
    // a new jump.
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

    // Scales the first n samples of every channel by gain and ignores the recorded trims, level,
    // amp and rotary settings. With the default gain of 1 the audio passes unchanged.
    void process (juce::AudioBuffer<float>& buffer, int n) noexcept override
    {
        ++processed;
        buffer.applyGain (0, n, gain);
    }

    // Counts the calls and drops the sample count, so it tells that a block was skipped silently
    // but not how long it was.
    void advanceSilently (int) noexcept override { ++silentAdvances; }
    bool isActive() const noexcept override { return active; }

    engine::NordMorphState morph;
    nord::NordLayerFxState published;
    int publishedTempo = 0, publications = 0, clears = 0, callCount = 0;
    bool publishedProgramEq = false;
    std::array<char, 16> calls {};   // 'c' clearTargets, 'r' reset, in order
    float gain = 1.0f, inputTrim = 0.0f, outputTrim = 0.0f, levelGain = 0.0f;
    float ampBass = 0.0f, ampMid = 0.0f, ampTreble = 0.0f, ampHz = 0.0f;
    // The clock starts at -1 so that a beat of 0 handed over by the chain can be told from no call
    // at all; the rotary integers below use -1 in the same way.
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

    // The arguments are kept for the test and also passed on, because keys does the actual key
    // tracking and needs the same preparation.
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
    // Counted in stops but given no letter, so it doesn't appear in orderText. The call must reach
    // keys as well, since render decides from the held keys whether to sound.
    void stopAllVoices() noexcept override { ++stops; keys.stopAllVoices(); }
    bool isSustainPedalDown() const noexcept override { return keys.isSustainPedalDown(); }
    const engine::HeldNoteCounts& heldNoteCounts() const noexcept override { return keys.heldNoteCounts(); }
    // Leaves only its mark: keys is not told, so this call by itself changes no held key.
    void releasePedalHeldVoices() noexcept override { note ('p'); }
    // The layer indexes flushed unchecked and must lie in 0 to 13.
    void flushLayer (int layer) noexcept override { note ('f'); flushed[(size_t) layer]++; }
    void beginBlock() noexcept override { note ('b'); }

    void render (const engine::SampleVoiceBlock& block) noexcept override
    {
        note ('r');
        // The keys take in the block before the held words are read below, so the sound follows
        // the key state this block leaves behind, not that of the block before.
        keys.render (block);
        sawGlobalSustain = block.globalSustain;

        bool anyHeld = false;

        // Four words of 32 bits cover the 128 MIDI notes.
        for (int w = 0; w < 4; ++w)
            anyHeld = anyHeld || keys.heldNoteWord (w) != 0;

        // With soundLayer at its default of -1 the stage stays silent whatever is held; a test
        // picks the one layer that is to sound.
        if (anyHeld && soundLayer >= 0)
        {
            auto& b = (*block.layerBuffers)[(size_t) soundLayer];

            // Adds instead of overwriting, so whatever is already in the layer stays: two renders
            // at 0.25 into an uncleared buffer give 0.5. The layer buffer needs at least two
            // channels.
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::add (b.getWritePointer (c), level, block.numSamples);

            (*block.layerSounding)[(size_t) soundLayer] = true;
        }
    }

    void noteIdleIfNoVoiceActive() noexcept override { note ('i'); }
    uint32_t heldNoteWord (int w) const noexcept override { return keys.heldNoteWord (w); }

    // Recording stops once 256 letters are in, so the start of a long run is kept and later calls
    // leave no mark. Nothing is allocated here.
    void note (char c) noexcept
    {
        if (orderCount < (int) order.size())
            order[(size_t) orderCount++] = c;
    }

    // Takes the length from orderCount, as the array has no guaranteed end mark. Building the
    // string may allocate, so this is for the test's own checks, not for the audio path.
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

    // No thread is started. The answer is capped by laneLimit: asked for 5 lanes with the default
    // limit of 3 it grants 3, while requestedLanes keeps the 5.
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
    // At most one layer counts as running in a lane, and none while laneLayer is -1.
    bool isInLane (int layer) const noexcept override { return layer == laneLayer; }

    void processLayer (int layer, int n) noexcept override
    {
        // Layers 0 to 9 give their digit; higher ones go on through the character table, so layer
        // 10 is marked ':' and layer 13 '='.
        note ('0' + (char) layer);
        auto& b = engine.layerBuffer[(size_t) layer];

        // Fills instead of adding, so rendering a layer twice in one block still leaves it at
        // level.
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), level, n);

        engine.layerSounding[(size_t) layer] = true;
    }

    void finish() noexcept override
    {
        note ('F');

        // The lane's layer is rendered here, after the 'F' mark, so lane layer 2 reads "F2" in the
        // order text. No sample count is passed to finish, hence the whole buffer length is
        // filled.
        if (laneLayer >= 0)
            processLayer (laneLayer, engine.layerBuffer[(size_t) laneLayer].getNumSamples());
    }

    bool renderOrganLayer (int layer, juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int n) noexcept override
    {
        note ('o');
        // Events pile up over blocks until the test clears the log, which lets it check everything
        // the organ was sent.
        organMidi.addAll (midi);

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), level, n);

        juce::ignoreUnused (layer);
        // Reports success for any layer and leaves layerSounding alone, unlike processLayer; the
        // sound goes only into the buffer passed in.
        return true;
    }

    void allNotesOff (int layer) noexcept override { notesOff[(size_t) layer]++; }
    engine::NordLayerLevel layerLevel (int) const noexcept override { return levelInfo; }

    void effectClock (int, double& beat, double& perSample) const noexcept override
    {
        beat = clockBeat;
        perSample = clockRate;
    }

    // A plain straight line, so expected values are easy to work out: 127 gives 1 and 63.5 gives
    // 0.5.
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

} // namespace belvarion::test
