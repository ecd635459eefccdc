/*
 * Gives the engine sources whose output level follows directly from the notes they hold, so a test
 * can work out the samples it expects. MidiLog keeps raw messages for the organ and the plug-in,
 * while the SoundFont source is driven through direct calls and logs those instead. Each source
 * updates its log and note state first and then fills or adds to the buffer, so a note takes
 * effect for the whole block whatever its position. Public flags make chosen operations fail or
 * throw, and public counters show that the call still arrived.
 */
#pragma once

#include "engine/state/VedizurProcessor.h"
#include "tests/support/StubProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

/** Simple sources behind the layer engine's source interfaces. They record what reached them in fixed arrays (the
    audio thread must not allocate) and produce a level that tests can measure. */
namespace belvarion::test
{

/** One recorded MIDI message with its position. */
struct Recorded
{
    uint8_t bytes[3] {};
    int size = 0;
    int position = 0;

    int status() const { return bytes[0]; }
    // The low four bits of a channel message hold the channel, so 0x93 has type 0x90 and channel
    // 4.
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
        // Once 4096 messages are stored, later ones are dropped and the count stays put, so the
        // earliest messages survive.
        if (count >= (int) entries.size())
            return;

        auto& r = entries[(size_t) count++];
        // A longer message such as a SysEx keeps its first three bytes and is stored with size 3.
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

    // The index is not checked against the count; entries from the count upwards are not part of
    // the current log.
    const Recorded& operator[] (int i) const { return entries[(size_t) i]; }
    void clear() { count = 0; }

    // The status is compared whole, channel included: 0x90 finds note-ons of channel 1 and misses
    // 0x91. A negative data argument matches any value, so (0x90, 60) counts key 60 at every
    // velocity, including 0.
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
        // Only a change is logged. As the current preset starts at -1, a first selection of preset
        // 0 is recorded, and a repeated one is not.
        if (p != currentPreset)
        {
            currentPreset = p;
            record (preset, p);
        }
    }

    void noteOn (int note, float velocity) noexcept override
    {
        // Logged as `on` even at velocity 0, although such a call then releases the key. Counting
        // `on` calls therefore counts calls, not sounding notes.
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

        // Raising the pedal silences the keys that only the pedal kept alive. Keys still down have
        // a depth above zero and sound on.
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

    // Pedal-held keys are silenced too, but the pedal itself stays down, unlike in allSoundOff. A
    // key played and released afterwards is held again.
    void allNotesOff() noexcept override
    {
        record (notesOff, 0);
        depth.fill (0);
        held.fill (false);
    }

    void renderAdd (float* left, float* right, int n) noexcept override
    {
        int voices = 0;

        // A key counts once however often it was struck. With level 0.25, two sounding keys add
        // 0.5 to every sample, and what the buffer held before stays underneath.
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

    // Counts the request before deciding its result, so a refused reload is counted as well. The
    // new player takes over only the rate: its log, preset, level and tally start afresh.
    std::unique_ptr<engine::SoundFontLayerSource> createForSampleRate (double rate, int voices) const override
    {
        ++reloads;
        lastMaximumVoices = voices;
        // The tally is shared, so a test that copied the pointer beforehand can still read these
        // figures when this object is gone.
        tally->reloads = reloads;
        tally->lastMaximumVoices = voices;
        return failReload ? nullptr : std::make_unique<TestSoundFont> (rate);
    }

    // A negative value matches every call of that kind; otherwise the value must be equal, so (on,
    // 60) counts the strikes of key 60.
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

    /** The reloads again, kept for a test to read after the player has gone: a rebuilt layer frees the player it
        was built from. */
    struct ReloadTally
    {
        int reloads = 0;
        int lastMaximumVoices = 0;
    };

    std::shared_ptr<ReloadTally> tally = std::make_shared<ReloadTally>();

private:
    void record (Kind kind, int value, float velocity = 0.0f) noexcept
    {
        // Calls beyond the 1024th are not stored, which keeps this free of allocation; the note
        // state still follows them.
        if (callCount < (int) calls.size())
            calls[(size_t) callCount++] = { kind, value, velocity };
    }

    void releaseNote (int note) noexcept
    {
        if (depth[(size_t) note] > 0)
            --depth[(size_t) note];

        // The pedal takes over only at the last release. Key 60 struck twice with the pedal down
        // has depth 2: the first release leaves 1 and no hold, the second leaves 0 and sets the
        // hold, so the key sounds until the pedal rises.
        held[(size_t) note] = pedal && depth[(size_t) note] == 0;
    }

    // Strikes not yet released, per key. A key sounds while its depth is above zero or its hold
    // flag is set.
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
        // Stored before the failure check, so after a failed prepare the rate and block getters
        // report the refused request. The prepared flag keeps its earlier value in that case.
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
        // A refused state leaves the previous one in place, and getStateInformation goes on
        // returning that.
        if (failState)
            return false;

        state = juce::MemoryBlock (data, size);
        return true;
    }

    bool selectFamilyWhileSuspended (int f) override
    {
        // The family is stored even when the call reports failure, so activeFamily shows what was
        // last asked for.
        family = f;
        return ! failFamily;
    }

    // The index is clamped to the four slots: family 7 writes slot 3, and a negative one writes
    // slot 0.
    void setFamilyOutputTrim (int f, float t) override { trims[(size_t) juce::jlimit (0, 3, f)] = t; }
    int activeFamily() const override { return family; }
    bool isPrepared() const noexcept override { return preparedFlag; }

    void setParameterPlain (int id, float value) noexcept override
    {
        if (id == 44)
        {
            rotaryMode = value;
            // Counts every write, so a test can tell a repeated write of the same value from no
            // write at all. The values themselves start at -1, before any write.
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

            // Notes are one running count over all channels and keys. A note-on with velocity 0
            // falls to the next branch and counts as a release, a stray release stops at zero, and
            // controllers 120 (all sound off) and 123 (all notes off) clear the count.
            if (m.numBytes == 3 && (d[0] & 0xF0) == 0x90 && d[2] > 0)
                ++notes;
            else if (m.numBytes == 3 && ((d[0] & 0xF0) == 0x80 || (d[0] & 0xF0) == 0x90))
                notes = std::max (0, notes - 1);
            else if (m.numBytes == 3 && (d[0] & 0xF0) == 0xB0 && (d[1] == 120 || d[1] == 123))
                notes = 0;
        }

        const float v = notes > 0 ? level : 0.0f;

        // Overwrites the first two channels and leaves further ones untouched. The level does not
        // grow with the number of notes: three held notes still give `level`.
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
class TestPlugin : public StubProcessor<juce::AudioPluginInstance>
{
public:
    // `silent` leaves the buffer as it came, so input passes through; `clear` is the mode that
    // writes zeros. `sineOnNotes` writes a constant level while notes are held, and `sine` runs
    // without notes.
    enum class Mode { silent, constant, gain, clear, notANumber, throws, emitMidi, sineOnNotes, sine };

    explicit TestPlugin (int inputs = 2, int outputs = 2, Mode m = Mode::gain)
        : StubProcessor (makeBuses (inputs, outputs)), mode (m) {}

    static BusesProperties makeBuses (int inputs, int outputs)
    {
        BusesProperties b;

        // A count of zero adds no bus at all, so (0, 2) makes an instrument with an output bus
        // only.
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
        // Counted before the possible throw, so a test sees the attempt even when it fails.
        // Release and reset work the same way.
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

        // Appends only within the reserved capacity, since growing the vector would allocate
        // during rendering. With room for 8 ids, a ninth block goes unrecorded. Several plug-ins
        // given the same vector leave their ids in the order they ran.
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
                // Each channel gets its own level, 0.5 and 1.0 at the default, so swapped or
                // merged channels show up in the output.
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
                    // The phase carries over between blocks, so the wave has no jump at a block
                    // edge. The step divides by the prepared rate, so prepareToPlay must come
                    // first; 1000 Hz at 48000 gives 48 frames per cycle.
                    phase += juce::MathConstants<double>::twoPi * frequency / preparedRate;

                    for (int c = 0; c < buffer.getNumChannels(); ++c)
                        buffer.setSample (c, i, v);
                }
                break;

            case Mode::clear:
                buffer.clear();
                break;

            case Mode::notANumber:
                // Spoils a single sample, index 128 in a block of 256, and leaves the rest as it
                // was. A channel number beyond the buffer changes nothing.
                if (nanChannel < buffer.getNumChannels())
                    buffer.setSample (nanChannel, buffer.getNumSamples() / 2, std::numeric_limits<float>::quiet_NaN());
                break;

            case Mode::throws:
                // By now the block is counted, its id noted and its MIDI logged, so a test can
                // confirm that the call arrived.
                throw std::runtime_error ("process failed");

            case Mode::emitMidi:
            {
                // A note-on for key 60 on channel 1, added after the incoming MIDI was logged and
                // counted, so it appears in neither `received` nor `notes` for this call.
                const uint8_t noteOn[3] { 0x90, 60, 100 };
                midi.addEvent (noteOn, 3, 0);
                break;
            }
        }
    }

    bool acceptsMidi() const override { return true; }
    // Follows the current mode, so changing `mode` later changes this answer too.
    bool producesMidi() const override { return mode == Mode::emitMidi; }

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

} // namespace belvarion::test
