#pragma once

// The bed of sustained worship textures under the hybrid organ: a polyphonic synthesiser of seven layers (pad, air,
// strings, shimmer, octave, breath, bloom) that all sound from the same voices. Each voice runs two quadrature sine
// oscillators (the second detuned), a noise generator and one envelope per layer; each layer shapes its own waveform
// from these and has its own key range, envelope times, velocity and expression response, band filter, stereo
// width, ducking share and send level. One worship intensity (0..1) fades the layers in one after another, opens
// the filters, widens the image and raises the send as it grows. Rendering adds onto a main and an auxiliary pair.
//
// Threads: no locks, no atomics; the owning hybrid engine calls it from one thread at a time. Nothing allocates
// after construction: 48 voices, a 512-event queue and all tables are members.

#include <array>
#include <cmath>
#include <cstdint>

namespace solmeaorgan
{

/** 0 pad, 1 air, 2 strings, 3 shimmer, 4 octave, 5 breath, 6 bloom. */
using WorshipLayer = std::uint8_t;
/** 0, 1, 2 (voice limit 16, 32, 48). */
using WorshipQuality = std::uint8_t;

constexpr int worshipLayerCount = 7;
constexpr int worshipVoiceCapacity = 48;

struct WorshipLayerParameters
{
    bool enabled = true;
    float level = 0.0f;
    float attackMs = 250.0f;
    float releaseMs = 1600.0f;
    std::uint8_t lowNote = 0;
    std::uint8_t highNote = 127;
    float velocityDepth = 0.0f;
    float expressionDepth = 0.8f;
    float width = 0.5f;
    float highPassHz = 120.0f;
    float lowPassHz = 12000.0f;
    float duckingDepth = 0.7f;
    float send = 0.35f;
};

struct WorshipPrepareSpec
{
    double sampleRate = 48000.0;
    std::uint64_t maximumBlock = 512;
    WorshipQuality quality = 1;
    std::uint64_t seed = 0x574F52534849504Cull;
};

/** 0 note-on, 1 note-off, 2 release all, 3 expression (`value` 0..1). */
struct WorshipEvent
{
    std::uint8_t type = 0;
    std::uint8_t note = 0;
    std::uint8_t velocity = 0;
    float value = 0.0f;
    std::uint32_t sampleOffset = 0;
};

/** `mainRight` null or equal to `mainLeft` is a mono main output; the same for the auxiliary pair, which may be
    absent (null left). */
struct WorshipAudioBlock
{
    float* mainLeft = nullptr;
    float* mainRight = nullptr;
    float* auxiliaryLeft = nullptr;
    float* auxiliaryRight = nullptr;
    std::uint64_t numFrames = 0;
};

struct WorshipLayerDiagnostics
{
    std::uint64_t renderedFrames = 0;
    std::uint64_t droppedEvents = 0;
    std::uint64_t stolenVoices = 0;
    std::uint32_t heldVoices = 0;
    std::uint32_t releasingVoices = 0;
    std::uint32_t pendingEvents = 0;
    float intensity = 0.0f;
    float mainPeak = 0.0f;
    float auxiliaryPeak = 0.0f;
};

/** The values the worship intensity gives: seven layer weights, filter opening, width and send factors and the
    loudness compensation. */
struct IntensityProfile
{
    float values[11] {};
    float operator[] (int i) const noexcept { return values[i]; }
};

class WorshipLayerEngine
{
public:
    static constexpr int eventCapacity = 512;

    struct Oscillator
    {
        float sine = 0.0f, cosine = 1.0f, stepSine = 0.0f, stepCosine = 1.0f;

        void advance() noexcept
        {
            const auto s = sine, c = cosine;
            sine = s * stepCosine + c * stepSine;
            cosine = c * stepCosine - s * stepSine;
        }

        void stabilise() noexcept
        {
            const auto g = 1.5f - 0.5f * (sine * sine + cosine * cosine);
            sine *= g;
            cosine *= g;
        }

        /** A non-finite value sets (0, 1). */
        void setState (float s, float c) noexcept;
    };

    struct Voice
    {
        bool active = false, keyHeld = false, octaveAllowed = false, twelfthAllowed = false;
        std::uint8_t note = 0, velocity = 0;
        float spread = 0.0f;
        Oscillator first, second;
        float envelopes[worshipLayerCount] {};
        float lastLeft[worshipLayerCount] {};
        float lastRight[worshipLayerCount] {};
        std::uint32_t noiseState = 1;
        std::uint32_t counter = 0;
    };

    WorshipLayerEngine() noexcept;

    /** The built-in settings of a layer (layer 6's for any index above 6). */
    static WorshipLayerParameters defaultParameters (WorshipLayer layer) noexcept;
    static IntensityProfile intensityProfile (float intensity) noexcept;
    static int limitForQuality (WorshipQuality quality) noexcept;
    static float densityForQuality (WorshipQuality quality) noexcept;

    /** False (and unprepared) unless the rate is finite and 8000..384000 and the maximum block is not 0. */
    bool prepare (const WorshipPrepareSpec& spec) noexcept;
    void reset() noexcept;
    /** Adds one block onto the outputs; does nothing when unprepared, without a main left pointer or for 0 frames.
        The caller keeps the block within the maximum block it prepared for. */
    void renderAdd (const WorshipAudioBlock& block) noexcept;

    /** The stored record; the neutral record for an index above 6. */
    WorshipLayerParameters layerParameters (WorshipLayer layer) const noexcept;
    /** Ignored above 6; sanitises, stores and, when prepared, recomputes that layer's targets. */
    void setLayerParameters (WorshipLayer layer, const WorshipLayerParameters& parameters) noexcept;
    void setWorshipIntensity (float intensity) noexcept;
    float targetWorshipIntensity() const noexcept { return intensitySetting; }
    void setOutputGain (float gain) noexcept;
    void setExternalDucking (float amount) noexcept;
    float externalDucking() const noexcept { return duckingSetting; }
    void setAutoMixLayerGain (float gain) noexcept;
    float autoMixLayerGain() const noexcept { return autoMixGainSetting; }

    bool queueNoteOn (int note, int velocity, std::uint32_t sampleOffset) noexcept;
    bool queueNoteOff (int note, std::uint32_t sampleOffset) noexcept;
    bool queueAllNotesOff (std::uint32_t sampleOffset) noexcept;
    bool queueExpression (float value, std::uint32_t sampleOffset) noexcept;
    /** A ready-made event; a note above 127 is refused without counting, so nothing out of range reaches a voice. */
    bool queueEvent (const WorshipEvent& event) noexcept;

    WorshipLayerDiagnostics diagnostics() const noexcept { return published; }
    int voiceLimit() const noexcept { return limit; }
    bool isPrepared() const noexcept { return prepared; }
    const Voice& voice (int index) const noexcept { return voices[static_cast<unsigned> (index) % worshipVoiceCapacity]; }

private:
    struct Smoothed
    {
        float current = 0.0f, target = 0.0f, coefficient = 1.0f;

        void advance() noexcept
        {
            const auto next = current + (target - current) * coefficient;

            // Within 1e-8 of the target, or once a float step no longer moves the value, it has arrived.
            if (std::abs (target - next) < 1.0e-8f || (next == current && std::isfinite (target)))
                current = target;
            else if (std::isfinite (next))
                current = next;
        }
    };

    struct LayerState
    {
        Smoothed level, weight, width, lowPass, highPass, send;
        float attackCoefficient = 1.0f, releaseCoefficient = 1.0f;
        float lowLeft = 0.0f, lowRight = 0.0f, highLeft = 0.0f, highRight = 0.0f;
    };

    static float smoothingFor (double sampleRate, double ms) noexcept;
    double clampedRate() const noexcept;
    void updateAllTargets() noexcept;
    void updateLayerTargets (int layer) noexcept;
    bool insertEvent (const WorshipEvent& event) noexcept;
    void applyEvent (const WorshipEvent& event) noexcept;
    void activateNote (int note, int velocity) noexcept;
    int chooseVoice (int note) const noexcept;
    void initialiseVoice (Voice& voice, int index, int note, int velocity) noexcept;
    void releaseNote (int note) noexcept;
    void releaseAllNotes() noexcept;
    bool envelopeTarget (const Voice& voice, int layer) const noexcept;
    void componentSample (int layer, const Voice& voice, float noiseLeft, float noiseRight, float envelope, float width,
                          float& left, float& right) const noexcept;
    void carryUnprocessedEvents (int applied, std::uint64_t frames) noexcept;
    void publishDiagnostics (float mainPeak, float auxiliaryPeak) noexcept;
    static std::uint32_t nextNoise (std::uint32_t& state) noexcept;
    static std::uint64_t hash (std::uint64_t x) noexcept;

    WorshipPrepareSpec spec;
    std::array<WorshipLayerParameters, worshipLayerCount> layers;
    LayerState layerStates[worshipLayerCount];
    Voice voices[worshipVoiceCapacity];
    WorshipEvent queue[eventCapacity];
    float noteStep[2][128][2] {};
    bool fundamentalAllowed[128] {}, octaveAllowed[128] {}, twelfthAllowed[128] {};
    float sineTable[1024] {}, cosineTable[1024] {};
    Smoothed intensity, loudness, expression, outputGain, ducking, autoMixGain;
    int eventCount = 0;
    int limit = 32;
    float density = 1.0f;
    float intensitySetting = 0.35f, outputGainSetting = 0.72f, duckingSetting = 0.0f, autoMixGainSetting = 1.0f;
    std::uint64_t voiceStarts = 0, renderedFrames = 0, droppedEvents = 0;
    float tailLeft[worshipLayerCount] {}, tailRight[worshipLayerCount] {};
    float tailDecay = 0.0f;
    std::uint64_t stolenVoices = 0;
    WorshipLayerDiagnostics published;
    bool prepared = false;
};

} // namespace solmeaorgan
