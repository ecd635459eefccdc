#pragma once

// Organ family 0: a drawbar organ with three manuals (upper, lower, pedal) played from one bank of 96 tonewheels.
// The engine owns every part of the sound and chains them: wheels and character, per-manual key contacts and key
// click, the upper manual's percussion, a scanner vibrato per manual, amplifier and cabinet, rotary cabinet.
//
// Threads: one thread at a time drives the engine. The owner's audio thread queues events and renders; prepare,
// reset and configuration run on the message thread only while the owner guarantees that no render runs. The
// engine's own parameter store may be written from any thread; the engine reads it only at block start.
// Nothing allocates after construction (hence the 4096-sample limit per render: owners split longer blocks).

#include "organ/OrganParameters.h"
#include "organ/OrganTypes.h"
#include "organ/tonewheel/HarmonicPercussion.h"
#include "organ/tonewheel/KeyContacts.h"
#include "organ/tonewheel/OrganAmpCab.h"
#include "organ/tonewheel/RotaryCabinet.h"
#include "organ/tonewheel/ScannerVibrato.h"
#include "organ/tonewheel/TonewheelBusbar.h"
#include "organ/tonewheel/TonewheelGenerator.h"

#include <atomic>
#include <cstdint>

namespace solmeaorgan
{

struct TonewheelOrganPrepareSpec
{
    double sampleRate = 48000.0;
    std::uint64_t maximumBlock = 512;
    std::uint64_t seed = seedTag ("SOLMEAOR");
    std::uint8_t quality = 1;
};

struct TonewheelOrganDiagnostics
{
    std::uint64_t renderedSamples = 0;
    std::uint64_t rejectedEvents = 0;
    std::uint64_t nonFiniteSamples = 0;
    std::uint32_t upperActiveNotes = 0;
    std::uint32_t lowerActiveNotes = 0;
    std::uint32_t pedalActiveNotes = 0;
    std::uint32_t queuedEvents = 0;
    float outputPeak = 0.0f;
    float hornSpeedHz = 0.0f;
    float drumSpeedHz = 0.0f;
};

class TonewheelOrganEngine
{
public:
    static constexpr int maximumRenderBlock = 4096;
    static constexpr int eventCapacity = 1024;

    TonewheelOrganEngine() noexcept;

    // Lifecycle (message thread, no render running) ------------------------------------------------------------
    bool prepare (const TonewheelOrganPrepareSpec& spec) noexcept;
    void reset() noexcept;

    // Rendering and queueing (the rendering thread) ------------------------------------------------------------
    /** False, with nothing written, when unprepared, for a null left pointer or for a count of 0, above 4096 or
        above the prepared maximum block. */
    bool render (const AudioBlockView& view) noexcept;

    bool queueNoteOn (Manual manual, int note, int velocity, std::uint32_t sampleOffset) noexcept;
    bool queueNoteOff (Manual manual, int note, std::uint32_t sampleOffset) noexcept;
    bool queueAllNotesOff (Manual manual, std::uint32_t sampleOffset) noexcept;
    bool queueSustain (Manual manual, bool down, std::uint32_t sampleOffset) noexcept;
    bool queueExpression (int value, std::uint32_t sampleOffset) noexcept;
    bool queueVolume (int value, std::uint32_t sampleOffset) noexcept;
    /** A ready-made event; one whose type, manual or note is out of range is refused and counted like a full
        queue, so nothing out of range ever indexes the note tables. */
    bool queueEvent (const NoteEvent& event) noexcept;

    // Access ---------------------------------------------------------------------------------------------------
    /** Any thread may write catalogue values here with setPlain; they take effect at the next block. */
    OrganParameterStore& parameters() noexcept { return store; }
    const OrganParameterStore& parameters() const noexcept { return store; }
    const TonewheelOrganPrepareSpec& prepareSpec() const noexcept { return spec; }
    /** The owner's rendering thread, after a block. */
    TonewheelOrganDiagnostics diagnostics() const noexcept;
    int totalActiveNotes() const noexcept;
    bool isPrepared() const noexcept { return prepared; }
    float drawbarTargetGain (Manual manual, int drawbar) const noexcept;
    bool isPolyphonicPedal() const noexcept { return polyphonicPedal; }
    bool isPercussionEnabled() const noexcept { return percussionEnabled; }

    static float smoothingCoefficient (double sampleRate, double ms) noexcept;
    static float decibelsToGain (float dB) noexcept;
    /** Drawbar position 0..8 to a linear gain, 3 dB per step, interpolated between positions. */
    static float drawbarGain (float position) noexcept;
    static int eventPriority (EventType type) noexcept { return type == EventType::allNotesOff ? 1 : 0; }

    /** Tests only (message thread, no render running): true mixes every key on its own, the plain way the
        busbars must match; false (the default) sums resting keys through the busbars. */
    void setDirectKeyMixing (bool direct) noexcept { directKeyMixing = direct; }
    /** Tests only: the rotary cabinet's shortcut for rotors at rest (see RotaryCabinet::setRestShortcut). */
    void setRotaryRestShortcut (bool enabled) noexcept { rotary.setRestShortcut (enabled); }
    /** Tests only: the amplifier's valve curve through std::tanh (see OrganAmpCab::setPlainCurve). */
    void setPlainAmpCurve (bool plain) noexcept { amp.setPlainCurve (plain); }
    /** Tests only: whether the rotary cabinet's last block ran its shortcut for rotors at rest. */
    bool rotaryRanAtRest() const noexcept { return rotary.lastBlockAtRest(); }

private:
    struct ManualState
    {
        MultiContactKeying keying;
        TonewheelBusbar busbar;
        KeyClickGenerator click;
        std::uint8_t activeNotes[128] {};
        std::int16_t activeSlot[128];
        std::uint8_t velocity[128] {};
        std::uint8_t held[128] {};
        std::uint8_t sustained[128] {};
        std::uint64_t activeCount = 0;
        bool sustainDown = false;
    };

    bool insertEvent (const NoteEvent& event) noexcept;
    bool refuse() noexcept;

    void updateBlockTargets (const OrganParameterSnapshot& snapshot) noexcept;
    void configureCharacter (const OrganParameterSnapshot& snapshot) noexcept;
    void configurePercussion (const OrganParameterSnapshot& snapshot) noexcept;
    void configureScanner (const OrganParameterSnapshot& snapshot) noexcept;
    void configureAmp (const OrganParameterSnapshot& snapshot) noexcept;
    void configureRotary (const OrganParameterSnapshot& snapshot) noexcept;

    void applyEvent (const NoteEvent& event) noexcept;
    void applyNoteOn (Manual manual, int note, int velocity) noexcept;
    void applyNoteOff (Manual manual, int note) noexcept;
    void applyAllNotesOff (Manual manual) noexcept;
    void applySustain (Manual manual, bool down) noexcept;
    void refreshPedalVoices() noexcept;
    void updatePedalMode (bool polyphonic) noexcept;
    void activateManualNote (ManualState& m, int note, int velocity, bool withClick) noexcept;
    void releaseManualNote (ManualState& m, int note, bool withClick) noexcept;
    bool ensureManualActive (ManualState& m, int note) noexcept;
    void removeManualActiveAt (ManualState& m, int index) noexcept;
    float renderManualSample (int manual, float clickLevel) noexcept;
    /** One note mixed on its own: its contacts' drawbar levels on its wheels plus its crosstalk. */
    float directNoteSample (const ManualState& m, int note, const float* drawbars) const noexcept;
    float renderPercussionSample() noexcept;
    void publishDiagnostics (float peak, std::uint64_t nonFinite) noexcept;
    void clearManual (ManualState& m) noexcept;

    TonewheelOrganPrepareSpec spec;
    TonewheelBank bank;
    TonewheelCharacter character;
    ManualState manuals[3];
    HarmonicPercussion percussion;
    ScannerVibrato scanners[3];
    OrganAmpCab amp;
    RotaryCabinet rotary;
    OrganParameterStore store;
    std::uint8_t foldbackMap[128][9] {};
    float drawbarCurrent[27] {};
    float drawbarTarget[27] {};
    NoteEvent queue[eventCapacity];
    std::uint64_t queueLength = 0;
    std::uint64_t rejectedEvents = 0;
    float scratch[8][maximumRenderBlock];
    std::uint8_t pedalKeyHeld[128] {};
    std::uint8_t pedalVelocity[128] {};
    std::int32_t pedalMonoNote = -1;
    bool polyphonicPedal = false;
    bool percussionEnabled = false;
    float drawbarSmoothing = 1.0f;
    float levelSmoothing = 1.0f;
    float expressionCurrent = 1.0f, expressionTarget = 1.0f;
    float volumeCurrent = 1.0f, volumeTarget = 1.0f;
    float masterCurrent = 1.0f, masterTarget = 1.0f;
    float voiceNormalisation = 1.0f;
    float clickLevel = 0.34f;
    static constexpr float outputScale = 0.13f;
    std::uint32_t appliedRevision = 0;
    bool prepared = false;
    bool directKeyMixing = false;

    TonewheelOrganDiagnostics published;
    std::atomic<std::uint64_t> renderedCounter { 0 };
    std::atomic<std::uint64_t> nonFiniteCounter { 0 };
};

} // namespace solmeaorgan
