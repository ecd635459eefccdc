// The synth engine's lifecycle, parameters, public note interface, note pool and voice start.

#include "nord/synth/NordSynthEngine.h"

#include "nord/synth/NordFilterTables.h"
#include "nord/synth/NordFirmwareWaves.h"
#include "nord/synth/NordSynthPrepared.h"
#include "nord/synth/NordSynthVoiceRun.h"
#include "nord/synth/NordWavetableBank.h"
#include "nord/synth/maps/NordSynthMaps.h"

#include <algorithm>
#include <cmath>

namespace belvarion::nord
{

namespace fmfw
{
    // Packs the start rule for startPhases(): bits 0 to 3 belong to the four operators, and three
    // 3-bit offset codes for operators 1 to 3 begin at bits 4, 7 and 10.
    uint16_t phasePolicyOf (int category, bool inharmonic, int wave) noexcept
    {
        // Harmonic sounds start their operators in phase with the carrier, so every note's attack has the same
        // colour; the brighter categories give the modulators a small random offset so stacked voices do not
        // phase-lock. Inharmonic (bell and metal) sounds start every modulator at a random eighth, and a share of
        // the last category starts all four operators a fixed step ahead, as struck bars do.
        const int c = std::clamp (category, 0, 4);
        if (inharmonic)
        {
            const int w = std::clamp (wave, 0, 60);
            // In the last category these are waves 3, 7, 11 and so on; they carry the shift flag
            // alone, with no random codes.
            if (c == 4 && w % 4 == 3)
                return kPhaseShiftAll;
            return (uint16_t) (0x000f | (7 << 4) | (7 << 7) | (7 << 10));
        }
        const int w = std::clamp (wave, 0, 24);
        switch (c)
        {
            case 0:  return 0x000f;
            case 1:  return (uint16_t) (0x000f | (w >= 12 ? (2 << 4) : 0));
            case 2:  return (uint16_t) (0x000f | (3 << 4) | (4 << 7));
            case 3:  return (uint16_t) (0x000f | (1 << 4) | (1 << 7) | (1 << 10));
            default: return (uint16_t) (0x000f | (5 << 4) | (6 << 7) | (2 << 10));
        }
    }

    // Turns a policy into four start phases in 0 to 1. The seed is passed by reference and moves
    // on once for each of operators 1 to 3, even for code 0; the shifted start returns before
    // using it.
    void startPhases (uint16_t policy, uint32_t& seed, double (&phases)[4]) noexcept
    {
        for (auto& p : phases)
            p = 0.0;

        if ((policy & kPhaseShiftAll) != 0)
        {
            for (auto& p : phases)
                p = p + 0.185 - std::floor (p + 0.185);
            return;
        }

        const auto stepOf = [&seed] (int code) noexcept
        {
            seed = seed * 1664525u + 1013904223u;
            const uint32_t r = seed >> 24;
            const double high = (seed & (1u << 25)) != 0 ? 0.5 : 0.0;
            const bool low = (seed & (1u << 24)) != 0;
            // The codes choose from small sets of phases. Code 1 gives the odd eighths and code 2
            // the quarters, code 5 stays within a sixteenth of 0 or 0.5, and code 6 stays within a
            // sixteenth of 0.25 or 0.75.
            switch (code & 7)
            {
                case 1:  return (r & 3) / 4.0 + 0.125;
                case 2:  return (r & 3) / 4.0;
                case 3:  return (r & 1) / 2.0 + 0.25;
                case 4:  return (r & 1) / 2.0;
                case 5:  return high + (low ? 0.4375 : 0.0625);
                case 6:  return high + (low ? 0.3125 : 0.1875);
                case 7:  return (r & 7) / 8.0 + 0.0625;
                default: return 0.0;
            }
        };

        if ((policy & 1) != 0)
            phases[0] = 0.0;
        for (int op = 1; op < 4; ++op)
        {
            // Copying operator 0 first makes the offset relative to the carrier's phase.
            if ((policy & (1 << op)) != 0)
                phases[op] = phases[0];
            const double sum = phases[op] + stepOf ((policy >> (4 + 3 * (op - 1))) & 7);
            phases[op] = sum - std::floor (sum);
        }
    }
}

// One counter serves all engines, so stamps from pool peers can be compared by age when a note has
// to be stolen.
std::atomic<uint64_t> NordSynthEngine::noteStampCounter { 0 };

namespace
{
    // Twice and half of 43402.34375 Hz, the rate at which the tone coefficients are given.
    constexpr double synthChipRate = 86804.6875;
    constexpr double synthQuarterRate = 21701.171875;

    /** The instrument's glide speeds as Q31 fractions by glide knob, 0.99 at 0 falling to 0.00058 at 127. */
    struct GlideTable
    {
        uint32_t q31[128];
        GlideTable()
        {
            // Exponential through the telling points 1: 0.0446, 64: 0.0051, 127: 0.00058.
            q31[0] = (uint32_t) (0.99 * 2147483648.0);
            // Each half spans 63 knob steps and both meet at 0.0051 on knob 64, so the curve has
            // no jump there. Knob 0 stands outside the curve.
            for (int k = 1; k < 128; ++k)
            {
                const double v = k <= 64 ? 0.0446 * std::pow (0.0051 / 0.0446, (k - 1) / 63.0)
                                         : 0.0051 * std::pow (0.00058 / 0.0051, (k - 64) / 63.0);
                q31[k] = (uint32_t) (v * 2147483648.0);
            }
        }
    };

    // The table is built by the first call; prepare() makes that call so note starts only read it.
    const GlideTable& synthGlideTable()
    {
        static const GlideTable table;
        return table;
    }

    // Guards the clamps that follow, since std::clamp would let a NaN through.
    float finiteOr (float v, float fallback) noexcept { return std::isfinite (v) ? v : fallback; }

    // Gives the per-sample factor that leaves about 1 percent of the distance after the stated
    // time, as exp (-4.605) is 0.01. For 0.35 s at 48000 Hz that is 16800 samples and a factor
    // near 0.99973. Times under one sample count as one.
    float envelopeCoefficient (double seconds, double rate) noexcept
    {
        return (float) std::exp (-4.605 / std::max (seconds * rate, 1.0));
    }

    // The attack is a straight ramp: 0.0005 s at 48000 Hz takes 24 samples, so each adds 1/24.
    float attackIncrementFor (double seconds, double rate) noexcept
    {
        return (float) (1.0 / std::max (seconds * rate, 1.0));
    }

    /** The frequency response of the instrument's pair hold and three low-pass biquads at the chip rate. */
    double chipOutputResponse (double f) noexcept
    {
        if (f >= synthChipRate * 0.5)
            return 0.0;
        const double w = 2.0 * juce::MathConstants<double>::pi * f / synthChipRate;
        // The magnitude of one low-pass section, which is 1 at zero frequency; the cube below
        // stands for the three equal sections and the cosine for the pair hold.
        const double b = 0.292893201 * (2.0 * std::cos (w) + 2.0) / std::sqrt (0.343145996 * std::cos (2.0 * w) + 1.029437293642708);
        return b * b * b * std::cos (w / 2.0);
    }
}

//==============================================================================
//==============================================================================
NordSynthEngine::NordSynthEngine()
    : voices ((size_t) maxVoices), rows ((size_t) 12 * maxChunk, 0.0f), fmGroup (std::make_unique<FmGroupBuffers>())
{
    // Must come before reset(), which copies the smoothed filter values from these settings.
    refreshFilterSettings();
    designAntiAlias();
    reset();
}

NordSynthEngine::~NordSynthEngine() = default;

// Builds a symmetric FIR filter whose response follows the instrument's output stage up to half
// the current rate. Taps come from an inverse cosine sum over 129 evenly spaced frequencies and
// are then windowed and normalised. It reads the rate, so it has to run again when that changes.
void NordSynthEngine::designAntiAlias()
{
    // The length grows with the rate: 17 taps at 48000 Hz, 33 at 96000 Hz. The cap of 32 per side
    // gives 65, the size of the local array.
    const int m = std::clamp ((int) std::lround (8.0 * rate / 48000.0), 8, 32);
    antiAliasTapCount = 2 * m + 1;
    const double alternating = 0.5 * chipOutputResponse (rate / 2.0);
    double sum = 0.0;
    double taps[65] {};

    for (int i = -m; i <= m; ++i)
    {
        // Zero frequency and half the rate enter the sum with half weight, and the latter changes
        // sign from tap to tap.
        double t = 0.49999975161603044 + ((i & 1) != 0 ? -alternating : alternating);
        for (int u = 1; u <= 127; ++u)
            t += chipOutputResponse (rate / 2.0 * u / 128.0) * std::cos (juce::MathConstants<double>::pi * u * i / 128.0);
        // The window would reach zero one tap beyond each end, so the outermost taps still
        // contribute.
        t *= 0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * i / (m + 1));
        taps[i + m] = t;
        sum += t;
    }

    // Clears taps left over from a longer earlier design.
    antiAliasTaps.fill (0.0f);
    // Dividing by the sum makes the gain at zero frequency exactly one, apart from rounding.
    for (int i = 0; i < antiAliasTapCount; ++i)
        antiAliasTaps[(size_t) i] = (float) (taps[i] / sum);
}

// Sets up everything that depends on the rate, then clears all playing state. It allocates and
// builds tables, so it must not run while the engine renders.
void NordSynthEngine::prepare (double sampleRate, int blockSize)
{
    juce::ignoreUnused (blockSize);
    // A non-finite rate falls back to 48000 Hz, and the floor of 8000 Hz keeps the divisions below
    // well behaved.
    rate = std::max (std::isfinite (sampleRate) ? sampleRate : 48000.0, 8000.0);
    // Once this buffer exists, triggerVoiceInternal() lets unison groups mix through a leader
    // voice.
    scratch.assign ((size_t) scratchFloats, 0.0f);
    // A one-pole step with a time constant of 4 ms at any rate.
    smoothing = (float) (1.0 - std::exp (-1.0 / (0.004 * rate)));
    // Raising the per-sample factor to the ratio of the rates keeps the same decay per second; the
    // red noise coefficient below is converted likewise.
    dcBlockCoefficient = std::pow (0.9985, synthChipRate / rate);
    // Noise power spreads up to half the rate, so the amplitude follows the square root of the
    // rate to keep the density per hertz.
    noiseScale = std::sqrt (rate / synthChipRate);
    redNoiseCoefficient = 1.0 - std::pow (0.9995, synthChipRate / rate);
    // The switch lies near 61130 Hz: 48000 Hz takes steps of two, 96000 Hz steps of one.
    pinkStep = synthChipRate / rate > 1.42 ? 2u : 1u;
    designAntiAlias();
    // Every table the render path reads is built here, on the preparing thread.
    NordWavetableBank::instance();
    NordSamplePlayer::kernelRow (0);
    oscfw::oscConfigRow (0, 0);
    wavefw::kernelRow (0);
    filterfw::tables();
    synthGlideTable();
    refreshFilterSettings();
    reset();
}

// Copies the filter parameters into the form the voices read, replacing non-finite values and
// clamping the rest. Callers run it before anything that reads filterSettings.
void NordSynthEngine::refreshFilterSettings() noexcept
{
    auto& f = filterSettings;
    f.enabled = params.filterOn ? 1 : 0;
    f.type = std::clamp (params.filterType, 0, 5);
    f.cutoffHz = std::clamp (finiteOr (params.filterCutoffHz, 18000.0f), 13.97f, 32000.0f);
    f.resonance = std::clamp (finiteOr (params.filterResonance, 0.0f), 0.0f, 1.0f);
    f.keyTrack = std::clamp (params.filterKeyTrack, 0, 3);
    f.drive = std::clamp (params.filterDrive, 0, 3);
    f.envAmount = std::clamp (finiteOr (params.filterEnvAmount, 0.0f), -1.0f, 1.0f);
    f.envAttack = std::clamp (finiteOr (params.filterEnvAttack, 0.001f), 0.0005f, 45.0f);
    f.envDecay = std::clamp (finiteOr (params.filterEnvDecay, 45.0f), 0.001f, 45.0f);
    f.envRelease = std::clamp (finiteOr (params.filterEnvRelease, 0.55f), 0.003f, 45.0f);
    f.velocity = params.filterEnvVelocity;
    // Stays off here because setParams() turns a bright request into the sample tone option.
    f.bright = false;
    f.nordMode = true;
}

// Returns the voice to its defaults but keeps slowPhase, so that slow cycle runs on across notes.
// The 48000 Hz is a placeholder until setupVoiceEnvelopes() writes the real rate.
void NordSynthEngine::resetVoiceToIdle (Voice& v) noexcept
{
    const double slowPhase = v.slowPhase;
    v = Voice();
    v.slowPhase = slowPhase;
    v.ampEnv.rate = v.modEnv.rate = 48000.0;
}

void NordSynthEngine::clearKeySlots() noexcept
{
    for (auto& k : keySlots)
        k = KeySlot();
}

// Gates go back to 1 so that voices sound at full level when no gate pattern is running.
void NordSynthEngine::resetArpState() noexcept
{
    arpPhase = 0.0;
    arpStepCounter = 0;
    arpWalkPosition = 0;
    arpWalkFalling = false;
    arpGateOpen = false;
    arpTie = false;
    arpGateFraction = 0.5;
    gateTargetLeft = gateTargetRight = gateLeft = gateRight = 1.0f;
}

// Returns the engine to silence with its parameters kept. Pool peers, the sample bank and the
// record of struck keys are left alone.
void NordSynthEngine::reset() noexcept
{
    sustainDown = false;
    pitchWheel = modWheel = aftertouch = 0.0f;
    lfoPhase = lfoOutput = vibratoPhase = 0.0;
    clockPosition = clockTicksPerSample = 0.0;
    restartPending = false;
    // A negative pitch means no earlier note, so the first mono note does not glide.
    lastPlayedPitch = -1.0f;
    snapped = false;

    // The smoothed values start at their targets; otherwise the first block would sweep from the
    // old settings.
    smLevel = params.level;
    smPan = params.pan;
    smOscControl = params.oscControl;
    smCutoff = filterSettings.cutoffHz;
    smResonance = filterSettings.resonance;
    smFilterEnvAmount = filterSettings.envAmount;
    smModEnvAmount = params.modEnvAmount;
    smLfoAmount = params.lfoAmount;

    for (auto& t : tails)
        t = DeclickTail();
    tailOverwriteIndex = 0;

    clearKeySlots();
    resetArpState();
    // A fixed non-zero seed makes the random arpeggio repeat after each reset.
    arpRandom = 610839777u;

    for (auto& v : voices)
        resetVoiceToIdle (v);
}

void NordSynthEngine::setParams (const NordSynthParams& newParams) noexcept
{
    // The old state has to be read before params is replaced, as the comparison below needs both.
    const bool wasArpOn = params.arpOn;
    const int oldArpMode = params.arpVoiceMode;

    params = newParams;
    // Either request switches on the sample tone option, and the stored filter flags are then
    // forced to one fixed form.
    params.sampleToneOption = newParams.sampleToneOption || newParams.filterBright;
    params.filterBright = false;
    params.filterNordMode = true;
    refreshFilterSettings();

    // Voices started by the steps would be left hanging, because noteOff() treats them differently
    // once the arpeggiator is off or its mode has changed.
    if (wasArpOn && (! params.arpOn || params.arpVoiceMode != oldArpMode))
        releaseArpVoices();

    if (! params.arpOn)
    {
        clearKeySlots();
        arpGateOpen = false;
        arpTie = false;
        arpGateFraction = 0.5;
        gateTargetLeft = gateTargetRight = gateLeft = gateRight = 1.0f;
    }

    // Sounding voices take the new times at once while keeping their level and stage.
    for (auto& v : voices)
        if (v.active)
            setupVoiceEnvelopes (v, false);
}

// Voices hold plain pointers to zones and samples of the bank they started from, so none may stay
// active after the swap. It must not overlap with rendering.
void NordSynthEngine::setSampleBank (std::shared_ptr<const NsmpBank> newBank)
{
    bank = std::move (newBank);
    // No unison setting equals -1, so the next sample note clears the key layout state.
    keyLayoutUnison = -1;
    allSoundOff();
}

//==============================================================================
void NordSynthEngine::releaseVoice (Voice& v) noexcept
{
    // Stage 4 is the release and 0 is idle; an idle envelope must not be woken. The caller clears
    // keyDown and sustained itself.
    if (v.ampEnv.stage != 0)
        v.ampEnv.stage = 4;
    if (v.modEnv.stage != 0)
        v.modEnv.stage = 4;
    v.filter.releaseEnvelope (filterSettings);
}

// Stops the voice at once without a fade. Clearing the last outputs keeps a later steal from
// replaying them as a tail.
void NordSynthEngine::silenceVoice (Voice& v) noexcept
{
    v.active = v.keyDown = v.sustained = false;
    v.lastOutLeft = v.lastOutRight = 0.0f;
    v.ampEnv.level = v.modEnv.level = 0.0f;
    v.ampEnv.stage = v.modEnv.stage = 0;
    v.filter.reset();
}

// The negated comparisons also reject NaN. A velocity of zero is ignored here and does not act as
// a note off.
void NordSynthEngine::noteOn (int note, float velocity, float gain) noexcept
{
    if (note < 0 || note > 127 || ! (velocity > 0.0f) || ! (gain > 0.00001f))
        return;

    if (params.arpOn)
    {
        noteArpKeyOn (note, velocity, gain);
        // In mode 2 the pattern only gates the sound, so the key must start an ordinary voice as
        // well.
        if (params.arpVoiceMode != 2)
            return;
    }

    triggerVoiceInternal (note, velocity, gain, false, 0.0f);
}

// Releases the key slot and the voices of a note, or hands both to the pedal. In the note-playing
// arpeggio modes voices stop only when the last active key has gone, since the sounding note need
// not be the released one.
void NordSynthEngine::noteOff (int note) noexcept
{
    const bool pedalHolds = sustainDown && params.sustainPedalEnabled;

    if (params.arpOn)
    {
        for (auto& k : keySlots)
        {
            if (k.active && k.keyDown && k.note == note)
            {
                k.keyDown = false;
                if (pedalHolds)
                    k.sustained = true;
                else
                    k.active = false;
            }
        }

        if (params.arpVoiceMode != 2)
        {
            if (! hasActiveArpKeys())
                releaseArpVoices();
            return;
        }
    }

    // The loop does not stop at the first match, because unison members and repeated strikes share
    // the note number.
    for (auto& v : voices)
    {
        if (v.active && v.keyDown && v.note == note)
        {
            v.keyDown = false;
            if (pedalHolds)
                v.sustained = true;
            else
                releaseVoice (v);
        }
    }
}

// With the pedal function disabled, a press counts as a lift: if the pedal was held when it was
// disabled, execution goes on below and frees the held notes.
void NordSynthEngine::setSustainPedal (bool down) noexcept
{
    if (down)
    {
        const bool state = params.sustainPedalEnabled;
        if (state == sustainDown)
            return;
        sustainDown = state;
        if (state)
            return;
    }
    else
    {
        if (! sustainDown)
            return;
        sustainDown = false;
    }

    if (params.arpOn)
    {
        // Keys still down keep their slots; only those held by the pedal alone are dropped.
        for (auto& k : keySlots)
            if (k.active && k.sustained && ! k.keyDown)
                k.active = false;

        if (params.arpVoiceMode != 2 && ! hasActiveArpKeys())
            releaseArpVoices();
    }

    for (auto& v : voices)
    {
        if (v.active && v.sustained && ! v.keyDown)
        {
            v.sustained = false;
            releaseVoice (v);
        }
    }
}

// Lets the voices fade through their release, whatever the pedal does. Key slots go too, or the
// arpeggiator would go on playing them.
void NordSynthEngine::allNotesOff() noexcept
{
    sustainDown = false;
    clearKeySlots();
    arpGateOpen = false;

    for (auto& v : voices)
    {
        if (v.active)
        {
            v.keyDown = v.sustained = false;
            releaseVoice (v);
        }
    }
}

// Cuts voices and declick tails immediately, unlike allNotesOff(), and also rewinds the
// arpeggiator.
void NordSynthEngine::allSoundOff() noexcept
{
    sustainDown = false;
    for (auto& t : tails)
        t = DeclickTail();
    clearKeySlots();
    resetArpState();

    for (auto& v : voices)
        silenceVoice (v);
}

//==============================================================================
// Note pool

void NordSynthEngine::setPoolPeers (NordSynthEngine* const* engines, int count) noexcept
{
    // The pointers are borrowed, so peers must outlive their use here or be cleared with a count
    // of zero. Null entries and this engine are skipped; a peer listed twice would have its notes
    // counted twice. Entries beyond maxPeers are dropped.
    peers.fill (nullptr);
    peerCount = 0;

    if (engines == nullptr || count <= 0)
        return;

    for (int i = 0; i < count && peerCount < maxPeers; ++i)
        if (engines[i] != nullptr && engines[i] != this)
            peers[(size_t) peerCount++] = engines[i];
}

// Counts distinct stamps, so a four-voice unison note is one note. Notes in their release still
// count until their voices turn inactive.
int NordSynthEngine::getNotesInUse() const noexcept
{
    uint64_t seen[maxVoices];
    int distinct = 0;

    for (const auto& v : voices)
    {
        if (! v.active)
            continue;

        bool known = false;
        for (int i = 0; i < distinct && ! known; ++i)
            known = seen[i] == v.noteStamp;

        if (! known)
            seen[distinct++] = v.noteStamp;
    }

    return distinct;
}

// Prefers a released note to a held one and, among equals, the lowest stamp. With a held note
// stamped 5 and a released one stamped 9, it chooses 9. The outputs are untouched when it returns
// false.
bool NordSynthEngine::findNoteToSteal (uint64_t& stamp, bool& held) const noexcept
{
    bool found = false;

    for (const auto& v : voices)
    {
        if (! v.active)
            continue;

        const bool h = v.keyDown || v.sustained;

        if (! found || (! h && held) || (h == held && v.noteStamp < stamp))
        {
            stamp = v.noteStamp;
            held = h;
            found = true;
        }
    }

    return found;
}

// Ends all voices of one note together. Each audible voice leaves a short tail in this engine, so
// the cut does not click.
void NordSynthEngine::stealNote (uint64_t stamp) noexcept
{
    for (auto& v : voices)
    {
        if (v.active && v.noteStamp == stamp)
        {
            if (std::abs (v.lastOutLeft) > 1.0e-6f || std::abs (v.lastOutRight) > 1.0e-6f)
                pushStolenDeclickTail (v.lastOutLeft, v.lastOutRight);
            v.active = false;
            v.lastOutLeft = v.lastOutRight = 0.0f;
        }
    }
}

// Makes room for one more note across this engine and its peers, and must run before the new note
// gets its stamp, or that note would be counted too. It changes the peers' voices directly without
// a lock, so pooled engines must be driven from one thread.
void NordSynthEngine::reserveNote() noexcept
{
    for (;;)
    {
        // Counted afresh in each pass; each steal removes one whole note, so the loop ends.
        int count = getNotesInUse();
        for (int p = 0; p < peerCount; ++p)
            count += peers[(size_t) p]->getNotesInUse();

        if (count < maxPoolNotes)
            return;

        NordSynthEngine* victimEngine = nullptr;
        uint64_t victimStamp = 0;
        bool victimHeld = true;

        for (int e = -1; e < peerCount; ++e)
        {
            auto* engine = e < 0 ? this : peers[(size_t) e];
            uint64_t s = 0;
            bool h = false;

            if (! engine->findNoteToSteal (s, h))
                continue;

            // The same order of choice as findNoteToSteal(), now between engines: released before
            // held, then oldest.
            if (victimEngine == nullptr || (h == victimHeld && s < victimStamp) || (! h && victimHeld))
            {
                victimEngine = engine;
                victimStamp = s;
                victimHeld = h;
            }
        }

        if (victimEngine == nullptr)
            return;

        victimEngine->stealNote (victimStamp);
    }
}

// Takes a free slot, then the oldest released voice, then the oldest of all. The slot may
// therefore still be sounding, and startVoiceAt() has to deal with its last output.
int NordSynthEngine::allocateVoiceSlot() const noexcept
{
    for (int i = 0; i < maxVoices; ++i)
        if (! voices[(size_t) i].active)
            return i;

    int best = -1;
    for (int i = 0; i < maxVoices; ++i)
    {
        const auto& v = voices[(size_t) i];
        if (! v.keyDown && ! v.sustained && (best < 0 || v.sequence < voices[(size_t) best].sequence))
            best = i;
    }

    if (best >= 0)
        return best;

    best = 0;
    for (int i = 1; i < maxVoices; ++i)
        if (voices[(size_t) i].sequence < voices[(size_t) best].sequence)
            best = i;
    return best;
}

// Hands the last output of a cut voice to a short fading tail. Levels at or below 0.000001 are
// dropped.
void NordSynthEngine::pushStolenDeclickTail (float left, float right) noexcept
{
    if (std::abs (left) <= 1.0e-6f && std::abs (right) <= 1.0e-6f)
        return;

    // About 3 ms, which is 144 samples at 48000 Hz.
    const int length = (int) std::clamp<long> (std::lround (rate * 0.003), 32, 1024);
    int index = -1;

    for (int i = 0; i < maxTails && index < 0; ++i)
        if (! tails[(size_t) i].active)
            index = i;

    // With no free tail the slots are overwritten in rotation, so repeated steals do not keep
    // hitting the same one.
    if (index < 0)
    {
        index = tailOverwriteIndex;
        tailOverwriteIndex = (tailOverwriteIndex + 1) % maxTails;
    }

    auto& t = tails[(size_t) index];

    if (t.active && t.length > 0 && t.length > t.position)
    {
        // The overwritten tail's remaining level joins the new one to avoid a step. A tail of 0.4
        // that is half done adds 0.2.
        const float remaining = (float) (t.length - t.position) / (float) t.length;
        left += t.gainLeft * remaining;
        right += t.gainRight * remaining;
    }

    t.active = true;
    t.gainLeft = left;
    t.gainRight = right;
    t.position = 0;
    t.length = length;
}

//==============================================================================
// Voice start

void NordSynthEngine::setupVoiceEnvelopes (Voice& v, bool fresh) noexcept
{
    // Reads the voice's sample, tone and velocity, so these must be set first. With fresh false
    // the level and stage stay as they are, which lets setParams() and mono retriggers use it on
    // sounding voices.
    v.ampEnv.rate = v.modEnv.rate = rate;

    if (fresh)
    {
        v.ampEnv.level = v.modEnv.level = 0.0f;
        v.ampEnv.stage = v.modEnv.stage = 0;
    }

    double attack = std::clamp ((double) finiteOr (params.ampAttack, 0.0005f), 0.0005, 45.0);
    double release = std::clamp ((double) finiteOr (params.ampRelease, 0.35f), 0.003, 45.0);

    // A sample's tone preset moves the release along the knob's table by a key-tracked offset, and slows the
    // attack of soft notes toward its attack knob.
    if (v.sample != nullptr && (v.tone.releaseOffset != 0 || v.tone.attackKnob > 0))
    {
        const auto indexOf = [] (const std::array<float, 128>& table, float value) noexcept
        {
            // Finds the first table entry not below the value, which relies on an ascending table;
            // a value above the last entry gives 128.
            return (int) (std::lower_bound (table.begin(), table.end(), value) - table.begin());
        };

        if (v.tone.releaseOffset != 0)
        {
            // The clamp follows the offset, so both an index of 128 and an offset past either end
            // stay inside the table.
            const int index = std::clamp (indexOf (fw::kSynDecayReleaseSec, finiteOr (params.ampRelease, 0.35f)) + v.tone.releaseOffset, 0, 127);
            release = std::clamp ((double) fw::kSynDecayReleaseSec[(size_t) index], 0.003, 45.0);
        }

        const int knob = v.tone.attackKnob;
        const int index = indexOf (fw::kSynAttackSec, finiteOr (params.ampAttack, 0.0005f));
        // Only attacks set faster than the preset's knob are slowed; slower ones keep the player's
        // setting.
        if (knob > 0 && index < knob)
        {
            const bool velocityAttack = params.sampleDynamics == 0 || params.sampleDynamics == 3;
            // The velocity as a fraction of 2^31. Full scale, used for velocity 127 or when touch
            // does not affect the attack, moves the index nowhere.
            const int64_t f31 = velocityAttack && v.velocity < 127 ? ((int64_t) v.velocity << 31) / 128 : (int64_t) 1 << 31;
            // With knob 40, index 10 and velocity 64 the fraction is one half, giving 40 - 15 =
            // 25. The product needs 64 bits.
            const int moved = std::clamp (knob + (int) (((int64_t) (index - knob) * f31) >> 31), 0, 127);
            attack = std::clamp ((double) fw::kSynAttackSec[(size_t) moved], 0.0005, 45.0);
        }
    }

    // Hold means a sustain of 1, so the decay has nowhere to fall and its short time is harmless.
    // Decay times close to the 45 s maximum count as hold too.
    const bool hold = params.ampDecayHold || params.ampDecay >= 44.95f;
    const double decay = hold ? 0.01 : std::clamp ((double) finiteOr (params.ampDecay, 45.0f), 0.002, 45.0);
    const float sustain = hold ? 1.0f : std::clamp (finiteOr (params.ampSustain, 1.0f), 0.0f, 1.0f);

    v.ampEnv.attackIncrement = attackIncrementFor (attack, rate);
    v.ampEnv.decayCoefficient = envelopeCoefficient (decay, rate);
    v.ampEnv.releaseCoefficient = envelopeCoefficient (release, rate);
    v.ampEnv.sustain = sustain;

    v.modEnv.attackIncrement = attackIncrementFor (std::clamp ((double) finiteOr (params.modEnvAttack, 0.002f), 0.0005, 45.0), rate);
    v.modEnv.decayCoefficient = envelopeCoefficient (std::clamp ((double) finiteOr (params.modEnvDecay, 0.25f), 0.002, 45.0), rate);
    v.modEnv.releaseCoefficient = envelopeCoefficient (std::clamp ((double) finiteOr (params.modEnvRelease, 0.25f), 0.003, 45.0), rate);
    // The modulation envelope has no sustain: after its attack it decays to zero even with the key
    // held.
    v.modEnv.sustain = 0.0f;
}

// The number of voices one note uses outside the sample bank, whose layout supplies its own count.
// Some analog categories and waves stay single whatever the unison setting; elsewhere setting 1
// gives two voices and higher ones give four.
int NordSynthEngine::groupSizeFor() const noexcept
{
    if (params.unison <= 0)
        return 1;

    if (params.oscBank == analogBank)
    {
        if (params.oscCategory == 5)
            return 1;
        if (params.oscCategory == 6 && (params.oscWave <= 1 || firmwareWaveFor (params) != nullptr))
            return 1;
    }

    return params.unison == 1 ? 2 : 4;
}

// Starts or retunes the voices of one note for both the keyboard and the arpeggiator. Mono and
// legato first try to reuse sounding voices and return when they can; otherwise the group's
// members are laid out, a place is reserved in the pool and each member is started.
void NordSynthEngine::triggerVoiceInternal (int note, float velocity, float gain, bool fromArp, float panOffsetArg) noexcept
{
    const int vel = std::clamp ((int) std::lround (velocity * 127.0f), 1, 127);
    // The unclamped note is kept beside the clamped key because the tone cells need both.
    const int keySum = note + 12 * params.octaveShift + params.transpose;
    const int key = std::clamp (keySum, 0, 127);
    const float vg = nordSynthVelocityGain (params.ampVelocity, vel);
    // Velocity 64 becomes 0x40000000, half of full scale; 127 is set to the largest value so that
    // full touch is really full.
    const uint32_t velocityFraction = vel >= 127 ? 0x7fffffffu : (uint32_t) vel << 24;
    const bool zonesFlag = params.oscBank == sampleBank && bank != nullptr && bank->loaded && ! bank->zones.empty();
    const float glideAmount = finiteOr (params.glide, 0.0f);
    const int groupSize = groupSizeFor();

    const auto glideStepFor = [&] (float interval) noexcept
    {
        const int k = (int) std::nearbyint (glideAmount * 127.0f);
        // A knob at zero returns a step so large that the pitch arrives at once.
        if (k < 1)
            return 1.0e9f;
        const double q = synthGlideTable().q31[std::min (k, 127)] / 2147483648.0;
        // Wider intervals move faster, and the rate ratio turns the step per quarter-rate tick
        // into a step per output sample.
        return (float) (q * (0.47 + 0.03 * interval) * synthQuarterRate / rate);
    };

    if (params.voiceMode == 1 || params.voiceMode == 2)
    {
        // With priority 1 a lower held note blocks the new one, and with 2 a higher one does. The
        // new note is then dropped completely.
        if (params.notePriority == 1 || params.notePriority == 2)
        {
            for (const auto& v : voices)
            {
                if (! v.active || ! (v.keyDown || v.sustained))
                    continue;
                if ((params.notePriority == 1 && v.note < note) || (params.notePriority == 2 && v.note > note))
                    return;
            }
        }

        uint64_t newest = 0;
        bool held = false;
        for (const auto& v : voices)
        {
            if (! v.active)
                continue;
            newest = std::max (newest, v.sequence);
            // Only legato sets this, and only while a key is really down; voices held by the pedal
            // do not count.
            if (params.voiceMode == 2 && v.keyDown)
                held = true;
        }

        const bool monoMode = params.voiceMode == 1;
        bool retuned = false;

        for (auto& v : voices)
        {
            if (! v.active)
                continue;

            // When held, all voices with keys down follow the new note. Otherwise the newest group
            // is reused: with newest 20 and four members, those are sequences 17 to 20. Sample
            // voices are excluded there because another key may need another recording.
            const bool takesPart = held ? v.keyDown : (v.sequence + (uint64_t) groupSize > newest && ! zonesFlag);
            if (! takesPart)
                continue;

            retuned = true;
            v.note = note;
            v.velocity = vel;
            v.targetPitch = (float) key;
            // Mono glides from any reused voice, legato only between overlapping notes; in other
            // cases the pitch jumps.
            if (! (glideAmount > 0.001f && (monoMode || held)))
                v.pitch = (float) key;
            v.glideStep = glideStepFor (std::abs ((float) key - v.pitch));
            v.gain = gain;
            v.arpMark = false;

            // A note that did not overlap gets a new attack, rising from the current level instead
            // of zero. A legato note skips this and keeps its envelopes running.
            if (! held && ! zonesFlag)
            {
                v.keyDown = true;
                v.sustained = false;
                v.fromArp = fromArp;
                v.levelTarget = v.unisonGain * vg;
                setupVoiceEnvelopes (v, false);
                v.ampEnv.stage = v.modEnv.stage = 1;
                // The filter envelope restarts from its level; only its coefficients are recomputed.
                v.filter.releaseEnvelope (filterSettings);
                v.filter.envStage = BelvarionNordSample::VoiceFilter::attack;
            }
        }

        // Releases the voices that did not take part. When nothing was retuned this lets go of the
        // whole previous note before the fresh start.
        for (auto& v : voices)
        {
            if (! v.active)
                continue;
            if (retuned && v.note == note && v.keyDown && v.targetPitch == (float) key)
                continue;
            v.keyDown = false;
            releaseVoice (v);
        }

        if (retuned)
        {
            lastPlayedPitch = (float) key;
            return;
        }
    }

    // Fresh start.
    int count = groupSize;
    // Zero when the sound does not allow grouping, which also skips the detune table below.
    const int unisonSetting = groupSize == 1 ? 0 : std::clamp (params.unison, 0, 3);

    // What differs between the voices of one note; everything else is shared by the group.
    struct Member
    {
        float detune = 0.0f, unisonGain = 1.0f, gainL = 1.0f, gainR = 1.0f, pan = 0.0f;
        int key = 0;
        const NsmpZoneDesc* zone = nullptr;
        const NsmpDecodedSample* sample = nullptr;
    };
    Member members[4];
    for (auto& m : members)
        m.key = key;

    if (zonesFlag)
    {
        // The per-key layout state belongs to one unison setting and must not carry over to
        // another.
        if (unisonSetting != keyLayoutUnison)
        {
            keyLayoutState.fill (0);
            keyLayoutUnison = unisonSetting;
        }

        int repetitionClass = 0;
        if (keyStruck[(size_t) key])
        {
            // Measures the time since this key was last struck in units of 1/4340.234375 s. Up to
            // about 1.22 s gives class 3; after 1.5 s the value is about 6510, which gives class
            // 1.
            const double d = (double) (sampleClock - keyStrikeTime[(size_t) key] + 1) / rate * 4340.234375;
            repetitionClass = d <= 5279.0 ? 3 : d <= 6239.0 ? 2 : d <= 7079.0 ? 1 : 0;
        }
        keyStruck[(size_t) key] = true;
        // Stored after the time difference is taken, or the interval would always be one sample.
        keyStrikeTime[(size_t) key] = sampleClock;

        const auto layout = smpuni::layoutOf (bank->unison, key, std::clamp (params.unison, 0, 3), repetitionClass,
                                              keyLayoutState[(size_t) key]);
        const auto* mainZone = bank->findZone (key, vel);
        const auto* mainSample = mainZone != nullptr ? bank->getSampleForZone (*mainZone) : nullptr;

        // Leaves before reserveNote(), so a key without a recording steals nothing from the pool.
        if (mainZone == nullptr || mainSample == nullptr || mainSample->numFrames <= 0)
            return;

        count = layout.count;
        for (int i = 0; i < count; ++i)
        {
            auto& m = members[i];
            m.zone = mainZone;
            m.sample = mainSample;
            m.key = key;

            // A member on an alternative key plays that key's own recording (at the played pitch), and falls back
            // to the played key's when the alternative has none.
            const int altKey = smpuni::alternativeKeyOf (bank->unison, key, layout.members[i].alternativeKey);
            if (altKey != key)
            {
                const auto* altZone = bank->findZone (altKey, vel);
                const auto* altSample = altZone != nullptr ? bank->getSampleForZone (*altZone) : nullptr;
                if (altSample != nullptr && altSample->numFrames > 0)
                {
                    m.zone = altZone;
                    m.sample = altSample;
                    m.key = altKey;
                }
            }

            m.detune = layout.members[i].detuneCents;
            // Uses the recording and key finally chosen, so a member on an alternative key gets
            // that recording's own gain.
            m.gainL = layout.members[i].gain1 * bank->getRecordingGain (*m.sample, m.key);
            m.gainR = layout.members[i].gain2 * bank->getRecordingGain (*m.sample, m.key);
        }
    }
    else if (unisonSetting > 0)
    {
        static constexpr float detunes[4][4] = { { 0, 0, 0, 0 }, { 2.0f, -2.0f, 0, 0 }, { 4.0f, -4.0f, -1.32f, 1.33f },
                                                 { 6.0f, -6.0f, -2.0f, 2.0f } };
        for (int i = 0; i < count; ++i)
        {
            // Keeps the summed power constant: four voices play at 0.5 each. Members alternate
            // left and right, with detune in cents.
            members[i].unisonGain = 1.0f / std::sqrt ((float) count);
            members[i].pan = (i & 1) == 0 ? -0.5f : 0.5f;
            members[i].detune = detunes[unisonSetting][i];
        }
    }

    // The sample file's tone preset, once per note for all its members.
    const auto tone = zonesFlag ? smpdyn::toneValuesOf (bank->style, key, keySum, rate) : smpdyn::ToneValues();
    const auto toneCells = zonesFlag ? smpdyn::toneCellsOf (bank->style, key, keySum, velocityFraction,
                                                            params.sampleDynamics == 0 || params.sampleDynamics == 3)
                                     : smpdyn::Cells();

    const bool monoMode = params.voiceMode == 1;
    // Only mono starts a fresh voice from the previous pitch.
    const float startPitch = monoMode && glideAmount > 0.001f && lastPlayedPitch >= 0.0f ? lastPlayedPitch : (float) key;
    lastPlayedPitch = (float) key;

    // Runs before slots are allocated so that the voices it frees can be used at once.
    reserveNote();
    const uint64_t stamp = ++noteStampCounter;
    // Needs the buffer from prepare(); before that, members play as separate voices.
    const bool leaderMixing = count >= 2 && ! scratch.empty();
    const float glideStep = glideStepFor (std::abs ((float) key - startPitch));

    int leader = -1;
    for (int i = 0; i < count; ++i)
    {
        // Members already started have keys down and the newest sequences, so they are the last
        // candidates for reuse.
        const int slot = allocateVoiceSlot();
        const auto& m = members[i];
        startVoiceAt (slot, i, count, leader, note, vel, (float) key, startPitch, glideStep, gain, vg, m.detune,
                      m.unisonGain, m.pan, m.gainL, m.gainR, m.zone, m.sample, fromArp, panOffsetArg, stamp,
                      leaderMixing, zonesFlag, tone, toneCells);
        // The first member's slot becomes the leader that later members refer to.
        if (i == 0)
            leader = slot;
    }
}

void NordSynthEngine::startVoiceAt (int slot, int memberIndex, int memberCount, int leader, int note, int vel, float key,
                                    float startPitch, float glideStep, float gain, float vg, float detune, float unisonGain,
                                    float pan, float sampleGainL, float sampleGainR, const NsmpZoneDesc* zone,
                                    const NsmpDecodedSample* sample, bool fromArp, float panOffsetArg, uint64_t stamp,
                                    bool leaderMixing, bool zonesFlag, const smpdyn::ToneValues& tone,
                                    const smpdyn::Cells& toneCells) noexcept
{
    auto& v = voices[(size_t) slot];

    // Has to come before the reset, which wipes the last outputs.
    if (v.active)
        pushStolenDeclickTail (v.lastOutLeft, v.lastOutRight);

    resetVoiceToIdle (v);

    v.active = v.keyDown = true;
    v.sustained = false;
    v.fromArp = fromArp;
    v.note = note;
    v.velocity = vel;
    v.sequence = ++voiceSequence;
    v.noteStamp = stamp;
    v.pitch = startPitch;
    v.targetPitch = key;
    v.glideStep = glideStep;
    v.pitchOffset = (finiteOr (params.fineTune, 0.0f) + detune) / 100.0f;
    v.gain = gain;

    float usedPan = pan;
    if (leaderMixing)
    {
        // The leader counts its followers, not itself, and each follower stores the leader's slot.
        if (memberIndex == 0)
            v.memberCount = memberCount - 1;
        else
            v.leaderSlot = leader;
        // In a led group the member's gain and pan go into the mix gains, and level carries the
        // velocity gain alone, so neither is applied twice.
        v.unisonGain = 1.0f;
        v.level = v.levelTarget = vg;
        const float a = pan < -1.0f ? 0.0f : (std::min (pan, 1.0f) + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
        // Constant-power panning scaled to 1 at the centre; pan -0.5 gives about 1.31 left and
        // 0.54 right.
        v.mixGainLeft = std::sqrt (2.0f) * unisonGain * std::cos (a);
        v.mixGainRight = std::sqrt (2.0f) * unisonGain * std::sin (a);
        // The member's pan is already in the mix gains, leaving only the arpeggio pan for the
        // voice.
        usedPan = 0.0f;
    }
    else
    {
        v.unisonGain = unisonGain;
        v.level = v.levelTarget = unisonGain * vg;
    }

    v.panOffset = std::clamp (usedPan + panOffsetArg, -1.0f, 1.0f);
    v.sampleGainLeft = sampleGainL;
    v.sampleGainRight = sampleGainR;
    const float panTotal = v.panOffset + params.pan;
    const float b = panTotal < -1.0f ? 0.0f : (std::min (panTotal, 1.0f) + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
    v.panGainLeft = std::sqrt (2.0f) * std::cos (b);
    v.panGainRight = std::sqrt (2.0f) * std::sin (b);

    v.zone = zone;
    v.sample = sample;
    v.sampleStart = 0.0;
    v.attackPartGain = 1.0f;
    // These two settings skip the recorded attack and start at the loop. That needs a loop start
    // other than zero, more than 64 frames after it and a position within the first three seconds;
    // other samples play from the beginning.
    if (sample != nullptr && (params.sampleDynamics == 2 || params.sampleDynamics == 3))
    {
        const int loopStart = sample->loopStart;
        if (loopStart != 0 && loopStart + 64 < sample->numFrames && loopStart < 3.0 * sample->sampleRate)
        {
            v.sampleStart = loopStart;
            v.attackPartGain = 0.0f;
        }
    }
    v.samplePlay = {};
    v.samplePlay.position = v.sampleStart;
    v.tone = tone;
    // The fixed EQ is armed only for sample voices with the option on, and its key offset from
    // middle C stops at 63.
    v.sampleTone.start (toneCells, rate, zonesFlag && params.sampleToneOption, std::min ((int) key, 123) - 60);

    // Random start state.
    const uint32_t seed0 = (uint32_t) ((uint32_t) v.sequence * 2654435761u) ^ 2654435769u;
    // The top 24 bits of each product become a fraction from 0 to just below 1. The seed comes
    // from the voice's sequence number, so members of one group differ.
    v.startRandom[0] = ((seed0 * 1664525u + 1013904223u) >> 8) * (1.0 / 16777216.0);
    v.startRandom[1] = ((seed0 * 389569705u + 1196435762u) >> 8) * (1.0 / 16777216.0);
    uint32_t seed = seed0 * 389569705u + 1196435762u;

    // Advances the seed, so the values drawn below differ from those behind the operator phases.
    if (params.oscBank == fmHarmonicBank || params.oscBank == fmInharmonicBank)
        fmfw::startPhases (fmfw::phasePolicyOf (params.oscCategory, params.oscBank == fmInharmonicBank, params.oscWave),
                           seed, v.fmPhases);

    static constexpr uint32_t hashMul[16] = { 1664525u, 22695477u, 1103515245u, 134775813u, 214013u, 69069u,
                                              2891336453u, 747796405u, 1597334677u, 3039177861u, 1566083941u,
                                              2654435769u, 1181783497u, 29943829u, 1013904223u, 48271u };
    static constexpr uint32_t hashAdd[16] = { 1013904223u, 1u, 12345u, 1u, 2531011u, 1u, 3u, 2891336453u, 7u, 11u,
                                              13u, 17u, 19u, 23u, 29u, 31u };
    double further[16];
    uint32_t last = seed;
    for (int i = 0; i < 16; ++i)
    {
        // All sixteen values come from the same seed through different constants; only the last
        // one is carried on as the next seed.
        last = seed * hashMul[i] + hashAdd[i];
        further[i] = (last >> 8) * (1.0 / 16777216.0);
    }
    seed = last;

    // Voices of the wave bank keep their default phases, though the seed has advanced all the
    // same.
    if (params.oscBank != waveBank)
    {
        v.phase = further[0];
        for (int i = 0; i < 16; ++i)
            v.stackPhases[i] = further[i];
        for (int i = 0; i < 8; ++i)
            v.wavePhases[i] = (uint32_t) (further[i] * 4294967296.0);
    }
    v.subPhase = 0.0;
    // Varies from 0.982 to 1.018, a spread of 1.8 percent either way.
    v.randomFactor = 0.982f + 0.036f * (float) ((seed >> 8) & 0xffffu) * 1.5259022e-05f;
    // Setting the lowest bit keeps the noise state from being zero.
    v.noise = seed | 1u;
    v.seed = seed;

    if (zonesFlag && params.sharedModulation)
    {
        // The sample vibrato starts at a random point of its cycle, its rate drifting from the other voices' by
        // as much as the tone preset allows (not at all without one).
        v.seed = v.seed * 1664525u + 1013904223u;
        // The same seed is read unsigned for a phase from 0 to 1 and signed for a drift from -1 to
        // 1, scaled by the preset.
        v.sampleVibratoPhase = v.seed / 4294967296.0;
        v.sampleDrift = (float) ((int32_t) v.seed * (1.0 / 2147483648.0)) * v.tone.driftScale;
        v.randomFactor = 1.0f + v.sampleDrift;
        v.sampleVibratoRamp = params.vibratoMode == 2 ? -1.5f : -0.9f;
    }

    // Comes after sample, tone and velocity are stored, since the times depend on them. It leaves
    // both stages at idle, so the attack has to be set afterwards.
    setupVoiceEnvelopes (v, true);
    v.ampEnv.stage = v.modEnv.stage = 1;
    v.filter.start (rate, filterSettings);
}

} // namespace belvarion::nord
