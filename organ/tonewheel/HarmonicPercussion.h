#pragma once

// The upper manual's harmonic percussion: a decaying second or third harmonic that sounds when a key is struck with
// no other key held (or at every key in the multi-trigger mode) and is cut short when its key is released.
// Audio-thread object without locks, owned by the tonewheel engine.

#include <cstdint>

namespace solmeaorgan
{

enum class PercussionHarmonic : std::uint8_t { second = 0, third = 1 };
enum class PercussionTiming : std::uint8_t { fast = 0, slow = 1 };
enum class PercussionVolume : std::uint8_t { soft = 0, normal = 1 };
enum class PercussionTriggerMode : std::uint8_t { single = 0, everyKey = 1 };

struct HarmonicPercussionParameters
{
    PercussionHarmonic harmonic = PercussionHarmonic::third;
    PercussionTiming timing = PercussionTiming::fast;
    PercussionVolume volume = PercussionVolume::normal;
    PercussionTriggerMode triggerMode = PercussionTriggerMode::single;
    float attackMs = 0.55f;
    float fastDecayMs = 230.0f;
    float slowDecayMs = 820.0f;
    float releaseMs = 32.0f;
    float normalPeak = 0.36f;
    float softPeak = 0.18f;
};

class HarmonicPercussion
{
public:
    bool prepare (double sampleRate, const HarmonicPercussionParameters& parameters) noexcept;
    static bool validParameters (double sampleRate, const HarmonicPercussionParameters& parameters) noexcept;

    void reset() noexcept;
    void noteOn (int note, int velocity) noexcept;
    void noteOff (int note) noexcept;
    void allNotesOff() noexcept;

    /** The input times the envelope, one sample. */
    float processSample (float input) noexcept
    {
        advanceEnvelope();
        return input * gain;
    }

    void advanceEnvelope() noexcept;

    void setHarmonic (PercussionHarmonic h) noexcept { params.harmonic = h; }
    void setTiming (PercussionTiming t) noexcept;
    void setVolume (PercussionVolume v) noexcept { params.volume = v; }
    void setTriggerMode (PercussionTriggerMode m) noexcept { params.triggerMode = m; }
    PercussionHarmonic harmonic() const noexcept { return params.harmonic; }
    PercussionTiming timing() const noexcept { return params.timing; }
    PercussionVolume volume() const noexcept { return params.volume; }
    PercussionTriggerMode triggerMode() const noexcept { return params.triggerMode; }
    const HarmonicPercussionParameters& parameters() const noexcept { return params; }

    int triggeredMidiNote() const noexcept { return triggeringNote; }
    int requestedHarmonicMidi() const noexcept { return triggeringNote < 0 ? -1 : triggeringNote + harmonicSemitoneOffset(); }
    int harmonicSemitoneOffset() const noexcept { return params.harmonic == PercussionHarmonic::second ? 12 : 19; }
    /** 3 (the 4' drawbar) for the second harmonic, 4 (the 2 2/3' drawbar) for the third. */
    int harmonicDrawbarIndex() const noexcept { return params.harmonic == PercussionHarmonic::second ? 3 : 4; }
    int heldNoteCount() const noexcept { return static_cast<int> (heldCount); }
    float currentGain() const noexcept { return gain; }
    bool isActive() const noexcept { return state != idle; }
    float selectedPeakGain() const noexcept { return params.volume == PercussionVolume::normal ? params.normalPeak : params.softPeak; }

    static float decayCoefficient (double sampleRate, double ms) noexcept;

private:
    enum State : std::uint8_t { idle = 0, attack = 1, decay = 2, release = 3 };

    void trigger (int note) noexcept;
    void refreshDecayCoefficient() noexcept;

    std::uint8_t keyDown[128] {};
    std::uint64_t heldCount = 0;
    HarmonicPercussionParameters params;
    double rate = 48000.0;
    float gain = 0.0f;
    float peak = 0.0f;
    float attackIncrement = 0.0f;
    float decayFactor = 0.0f;
    float releaseFactor = 0.0f;
    std::int32_t triggeringNote = -1;
    State state = idle;
    bool prepared = false;
};

} // namespace solmeaorgan
