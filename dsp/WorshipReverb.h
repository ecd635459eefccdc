#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

/** The built-in reverb of the layer engine's reverb bus. Twelve machines (BLOOM, CLOUD, CHORALE, SHIMMER, MAGNETO,
    NONLINEAR, REFLECTIONS, ROOM, HALL, PLATE, SPRING, SWELL), each one row of a fixed table, bent by four pedal
    knobs (DECAY, PRE-DELAY, TONE, MOD) and a HOLD switch that freezes the tail.

    Signal path: DC blocker and HOLD input mute; stereo pre-delay with six early-reflection taps; two chains of four
    all-pass diffusers; an eight-line feedback delay network, each line damped in three bands and mixed through a
    Hadamard matrix whose pairs are slowly rotated (the tail moves without any delay length changing, so nothing
    bends in pitch); output taps; an octave-up shimmer voice fed back into the network; stereo width, tone
    low-pass, input-driven ducking and output level. A machine change while the tail sounds waits 25 ms for the
    request to settle, then cross-fades between two coefficient sets over 120 ms instead of cutting the tail.

    process replaces the bus with a fully wet signal; the owner adds it to its output, scaled by its own return
    level, only while `active` is true. No locks, no atomics: the request fields, process and `active` belong to
    the audio thread; prepare runs while processing is stopped and is the only call that allocates. */
class WorshipReverb
{
public:
    static constexpr int numMachines = 12;
    static constexpr int numLines = 8;
    static constexpr int numControls = 13;

    enum Machine { bloom, cloud, chorale, shimmer, magneto, nonlinear, reflections, room, hall, plate, spring, swell };

    /** The control smoothers, in the order of their table. */
    enum Control
    {
        preDelayControl, sizeControl, rotationRateControl, rotationDepthControl, diffusionControl,
        earlyLevelControl, tailLevelControl, shimmerLevelControl, shimmerFeedbackControl, duckingControl,
        widthControl, outputLevelControl, holdControl
    };

    /** A delay line: a float buffer and the slot the next sample goes to. A read at delay d >= 1 addresses the
        sample written d samples ago. */
    class FractionalDelay
    {
    public:
        void setSize (int length);
        void clear() noexcept;
        int getLength() const noexcept { return (int) buffer.size(); }

        void write (float sample) noexcept
        {
            buffer[(size_t) writeIndex] = sample;

            if (++writeIndex >= (int) buffer.size())
                writeIndex = 0;
        }

        /** The sample written `delay` samples ago (whole samples). */
        float read (int delay) const noexcept
        {
            int slot = writeIndex - delay;

            if (slot < 0)
                slot += (int) buffer.size();

            return buffer[(size_t) slot];
        }

        /** Linear interpolation at a fractional delay, the position limited to 1 ... length - 3. */
        float readLinear (float delay) const noexcept;

    private:
        std::vector<float> buffer;
        int writeIndex = 0;
    };

    /** The two-channel pitch shifter of the shimmer path: two taps sweep through each channel's history at the
        pitch ratio, cross-faded by a Hann window so that a tap is silent when it jumps back. */
    class PitchVoice
    {
    public:
        void prepare (double sampleRate, float ratio, float windowMs);
        /** Zeroes the histories and restarts the sweep; ratio, window and increments stay. */
        void clear() noexcept;
        void process (float inA, float inB, float& outA, float& outB) noexcept;

        float getWindow() const noexcept { return window; }
        float getMinimumDelay() const noexcept { return minimumDelay; }
        float getPhaseIncrement() const noexcept { return phaseIncrement; }
        int getBufferLength() const noexcept { return (int) bufferA.size(); }

    private:
        static float readLagrange (const std::vector<float>& buffer, int writeIndex, float delay) noexcept;

        std::vector<float> bufferA, bufferB;
        int writeIndexA = 0, writeIndexB = 0;
        float ratio = 2.0f;
        float window = 2048.0f;
        float minimumDelay = 32.0f;
        float phaseIncrement = 0.0005f;
        float phase = 0.0f;
        float incrementCosine = 1.0f, incrementSine = 0.0f;
        float rotationCosine = 1.0f, rotationSine = 0.0f;
        int renormalisationCount = 0;
    };

    WorshipReverb();

    /** While processing is stopped. Sizes every buffer, computes every coefficient, applies the requested machine
        and knobs at once, clears the signal state and marks the reverb prepared. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Audio thread, once per block, after the request fields were written. Channel 0 left, 1 right; a
        one-channel bus is processed with both inputs equal and receives the mean of both outputs; channels
        beyond the second are neither read nor written. */
    void process (juce::AudioBuffer<float>& bus) noexcept;

    /** Audio thread, or while processing is suspended. Silences the reverb at once; keeps machine, knobs,
        controls and coefficient sets. */
    void clearSignalState() noexcept;

    /** Audio thread, or while processing is suspended. Drops a machine change that is settling or cross-fading. */
    void cancelPendingMachineChange() noexcept;

    /** Any thread. The machine's row of sixteen values (machine clamped to 0 ... 11): 0 mid decay T60 (s),
        1 low decay, 2 high decay, 3 size, 4 pre-delay (ms), 5 rotation rate (Hz), 6 rotation depth (degrees),
        7 diffusion, 8 early level, 9 tail level, 10 shimmer level, 11 unused, 12 shimmer feedback, 13 ducking,
        14 stereo width, 15 output level. */
    static const std::array<float, 16>& preset (int machine) noexcept;

    // Control side; audio thread (inside process) or prepare.
    void preparePresetCoefficients() noexcept;
    void refreshFeedbackCoefficients() noexcept;
    void setPresetControls (int machine, bool immediately) noexcept;
    void handlePresetRequest (int machine) noexcept;
    void applyPedalRequests() noexcept;
    void preparePitchStableMotion (float rate, float depth, int numSamples) noexcept;

    // Request and status fields (audio thread).
    double sampleRate = 48000.0;
    bool prepared = false;
    int requestedMachine = cloud;
    float requestedDecay = 0.5f;
    float requestedPreDelay = 0.5f;
    float requestedTone = 0.5f;
    float requestedMod = 0.5f;
    bool requestedHold = false;
    /** The reverb has input or a sounding tail. */
    bool active = false;

    // Read-only views of the inner state, for the owner's checks (audio thread, or while stopped).
    int getCurrentMachine() const noexcept { return currentMachine; }
    int getPendingMachine() const noexcept { return pendingMachine; }
    int getControlsMachine() const noexcept { return controlsMachine; }
    int getCrossfadeState() const noexcept { return crossfadeState; }
    float getCrossfadePosition() const noexcept { return crossfadePosition; }
    int getSettleCountdown() const noexcept { return settleCountdown; }
    int getSettleSamples() const noexcept { return settleSamples; }
    float getDecayKnob() const noexcept { return decayKnob; }
    float getPreDelayKnob() const noexcept { return preDelayKnob; }
    float getToneKnob() const noexcept { return toneKnob; }
    float getModKnob() const noexcept { return modKnob; }
    float getToneCoefficient() const noexcept { return toneCoefficient; }
    int getPreDelayLength() const noexcept { return preDelayLeft.getLength(); }
    /** set 0 ... 11 a machine's, 12 the set in use (slot A), 13 the cross-fade target (slot B). */
    int getLineLength (int set, int line) const noexcept { return sets[set].length[line]; }
    /** band 0 low, 1 mid, 2 high. */
    float getBandGain (int set, int line, int band) const noexcept;
    float getControlValue (Control c) const noexcept { return controls[(size_t) c].getCurrentValue(); }
    float getControlTarget (Control c) const noexcept { return controls[(size_t) c].getTargetValue(); }
    bool isControlRamping (Control c) const noexcept { return controls[(size_t) c].isSmoothing(); }
    float getRotationCosine (int pair) const noexcept { return rotationCosine[pair]; }
    float getRotationSine (int pair) const noexcept { return rotationSine[pair]; }
    const PitchVoice& getShimmerVoice() const noexcept { return shimmerVoice; }

    static constexpr int slotA = 12;
    static constexpr int slotB = 13;

private:
    struct CoefficientSet
    {
        int length[numLines] {};
        float low[numLines] {}, mid[numLines] {}, high[numLines] {};
    };

    static float sanitiseKnob (float value) noexcept;
    float toneCoefficientFor (float knob) const noexcept;
    void copyGains (int fromSet, int toSet) noexcept;

    // Knobs and machines.
    float decayKnob = 0.5f, preDelayKnob = 0.5f, toneKnob = 0.5f, modKnob = 0.5f;
    int controlsMachine = cloud;
    int currentMachine = -1;
    int pendingMachine = -1;

    // Delay lines.
    FractionalDelay preDelayLeft, preDelayRight;
    FractionalDelay diffuserA[4], diffuserB[4];
    FractionalDelay network[numLines];
    PitchVoice shimmerVoice;

    // Filters.
    float dcCoefficient = 0.0f;
    float dcPreviousInput[2] {}, dcPreviousOutput[2] {};
    float shimmerHighPassCoefficient = 0.0f, shimmerLowPassCoefficient = 0.0f;
    float shimmerHighPassInput[2] {}, shimmerHighPassOutput[2] {}, shimmerLowPassState[2] {};
    float toneCoefficient = 0.0f;
    float toneState[2] {};
    float c350 = 0.0f, c3200 = 0.0f;
    float band350[numLines] {}, band3200[numLines] {};

    // Rotation modulator.
    float lfoPhase[4] {};
    float rotationCosine[4] { 1.0f, 1.0f, 1.0f, 1.0f };
    float rotationSine[4] {};

    // Input envelope.
    float envelopeAttack = 0.0f, envelopeRelease = 0.0f, envelope = 0.0f;
    int silentCount = 0;

    std::array<juce::LinearSmoothedValue<float>, numControls> controls;

    CoefficientSet sets[14];

    int crossfadeState = 0;
    int settleSamples = 1200;
    int settleCountdown = 0;
    float crossfadePosition = 1.0f;
    float crossfadeStep = 1.0f / 5760.0f;

    JUCE_DECLARE_NON_COPYABLE (WorshipReverb)
};
