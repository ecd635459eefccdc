/*
 * Renders a polyphonic layered synthesizer sample by sample and passes the finished block through
 * the effects. render() derives pitch increments and envelope rates once per block, then for each
 * sample applies the due MIDI events, moves the engine's fade gain and sums the active voices.
 * Each voice runs its layers through envelopes, modulation, sound sources, drive, panning and
 * filter, and is reset once nothing of it sounds. The queued events must be in ascending position,
 * as a single index walks through them. After four seconds of silence the engine goes idle and
 * skips rendering until there is something to play.
 */
#include "pads/PadSynthEngine.h"

#include <algorithm>
#include <cmath>

namespace belvarion::pads
{

namespace
{
    constexpr float pi = 3.14159265f;

    // Two-sample polynomial step correction for a discontinuity at phase 0.
    inline float stepCorrection (float t, float dt) noexcept
    {
        // `t` is the phase in 0 .. 1 and `dt` its step per sample. The result climbs from 0 to 1
        // over the last step before the jump and from -1 to 0 over the first step after it; dt
        // 0.01 and t 0.005 give -0.25. `dt` must stay below 0.5 so that the two ranges do not
        // overlap.
        if (t < dt)
        {
            const auto u = t / dt;
            return 2.0f * u - u * u - 1.0f;
        }

        if (t > 1.0f - dt)
        {
            const auto u = (t - 1.0f) / dt;
            return u * u + 2.0f * u + 1.0f;
        }

        return 0.0f;
    }

    inline float wrapPhase (float p) noexcept
    {
        return p - std::floor (p);
    }

    // sin (2 pi p) without a library call: the phase folded into a quarter cycle and an odd polynomial.
    inline float sinePolynomial (float p) noexcept
    {
        // Any phase is accepted, so callers may pass multiples such as 3p. Folding keeps the
        // polynomial's argument within a quarter turn, where it is accurate: p = 0.4 folds to 0.1
        // and gives about 0.588, p = 0.75 becomes -0.25 and gives -1.
        const auto x = p - std::floor (p + 0.5f);
        auto a = std::abs (x);

        if (a > 0.25f)
            a = 0.5f - a;

        const auto y = twoPi * a;
        const auto z = y * y;
        const auto s = y * (1.0f + z * (-0.16666667f + z * (0.008333334f + z * (-0.0001984127f
                                                                                   + z * (0.0000027557319f + z * -0.000000025052108f)))));
        return x < 0.0f ? -s : s;
    }

    inline float waveSample (int wave, float p, float dt) noexcept
    {
        // The triangle has no jump and needs no correction, the saw has one at phase 0, and the
        // pulse has two, at 0 and 0.5. The default is a mix of three harmonics whose weights add
        // up to 1.
        switch (wave)
        {
            case 0:
                return sinePolynomial (p);
            case 1:
                return 1.0f - 4.0f * std::abs (p - 0.5f);
            case 2:
                return 2.0f * p - 1.0f - stepCorrection (p, dt);
            case 3:
                return (p < 0.5f ? 1.0f : -1.0f) + stepCorrection (p, dt) - stepCorrection (wrapPhase (p + 0.5f), dt);
            default:
                return 0.72f * sinePolynomial (p) + 0.2f * sinePolynomial (2.0f * p) + 0.08f * sinePolynomial (3.0f * p);
        }
    }

    // Phases stay in 0 .. 1 and advance by less than one cycle per sample.
    inline float advancePhase (float p, float increment) noexcept
    {
        p += increment;
        return p >= 1.0f ? p - 1.0f : p;
    }

    // One envelope step. `attack` is the attack's level step, `decay` the decay's level step and `release` the
    // fraction of the level that the release removes per sample.
    inline void stepEnvelope (uint8_t& stage, float& level, float attack, float decay, float sustain, float release) noexcept
    {
        // The numbers must agree with the engine's stage constants such as idleStage and
        // releaseStage.
        switch (stage)
        {
            case 1: // attack
                level += attack;

                if (level >= 1.0f)
                {
                    level = 1.0f;
                    stage = 2;
                }
                break;

            case 2: // decay
                level -= decay;

                if (level <= sustain)
                {
                    level = sustain;
                    stage = 3;
                }
                break;

            case 3: // sustain
                // Taken from the setting at each step, so a changed sustain level is heard on held
                // notes.
                level = sustain;
                break;

            case 4: // release
                level -= std::max (level, 0.0000001f) * release;

                // A proportional release would only creep towards zero. Below about -94 dB it is
                // ended, so that the layer turns idle and the voice can be freed.
                if (level < 0.00002f)
                {
                    level = 0.0f;
                    stage = 0;
                }
                break;

            default:
                level = 0.0f;
                break;
        }
    }

    // One trapezoidal state-variable filter stage; fills the three outputs.
    inline void svfStage (float x, float g, float k, float invDenominator, float* state, float& hp, float& bp, float& lp) noexcept
    {
        // Solves the feedback loop for the current sample, so `invDenominator` must be 1 / (1 + g
        // k + g g) for the same g and k. The two states are the integrators' memories.
        hp = (x - (g + k) * state[0] - state[1]) * invDenominator;
        bp = g * hp + state[0];
        lp = g * bp + state[1];
        state[0] = g * hp + bp;
        state[1] = g * bp + lp;
    }
}

//==============================================================================
PadSynthEngine::PadSynthEngine()
{
    for (auto& v : voices)
        resetVoice (v);
}

float PadSynthEngine::polySine (float p) noexcept
{
    return sinePolynomial (p);
}

float PadSynthEngine::waveform (int wave, float p, float dt) noexcept
{
    return waveSample (wave, p, dt);
}

float PadSynthEngine::shapeVelocity (int velocity, int curve, int fixedVelocity) noexcept
{
    if (curve == 3)
        return (float) fixedVelocity / 127.0f;

    const auto x = std::min (1.0f, (float) velocity / 127.0f);

    switch (curve)
    {
        case 0:  return std::sqrt (x);
        case 2:  return x * x;
        default: return x;
    }
}

void PadSynthEngine::resetVoice (Voice& v) noexcept
{
    v = Voice {};
}

void PadSynthEngine::releaseVoiceEnvelopes (Voice& v) noexcept
{
    for (auto& st : v.layers)
    {
        // An idle envelope stays idle; putting it into release would make renderVoices() count a
        // finished layer as sounding again.
        if (st.ampStage != idleStage)
            st.ampStage = releaseStage;

        if (st.modStage != idleStage)
            st.modStage = releaseStage;
    }
}

float PadSynthEngine::nextRandom (Voice& v) noexcept
{
    // A xorshift generator: its state must not be zero, since zero only ever yields zero. The low
    // 16 bits are mapped to -1 .. 1.
    auto x = v.random;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    v.random = x;
    return (float) (x & 0xffffu) / 32767.5f - 1.0f;
}

//==============================================================================
void PadSynthEngine::prepare (double newSampleRate, const PadSynthBlockSettings& settings)
{
    // A rate below 1000, zero included, is replaced, because later steps divide by it.
    sampleRate = newSampleRate >= 1000.0 ? newSampleRate : 44100.0;

    for (auto& v : voices)
        resetVoice (v);

    bend.fill (0.0f);
    pedal.fill (false);
    gatePhase = 0.0f;
    eventCount = 0;
    std::memset (overflowNoteOffs, 0, sizeof (overflowNoteOffs));
    hasOverflowNoteOffs = false;
    // Starts at its target, so the engine does not fade in after preparation.
    engineGain = settings.engineOn ? 1.0f : 0.0f;
    // exp (-6.9077554) is 0.001, so a carried offset falls by 60 dB within 5 ms; at 48 kHz that is
    // a factor of about 0.9716 per sample.
    carryDecay = (float) std::exp (-6.9077554 / std::max (1.0, 0.005 * sampleRate));
    effects.prepare (sampleRate, settings);
    idle = true;
    silentSamples = 0;
}

void PadSynthEngine::release()
{
    effects.release();
    idle = true;
    silentSamples = 0;
}

void PadSynthEngine::prepareActiveVoiceIncrements (const PadSynthBlockSettings& s, int channel) noexcept
{
    const auto sr = (float) sampleRate;

    for (auto& v : voices)
    {
        // Channel 0 stands for all channels; another number limits the update to the voices of
        // that channel.
        if (! v.active || (channel != 0 && v.channel != channel))
            continue;

        const auto pitch = (float) (v.note + s.transpose) + bend[(size_t) juce::jlimit (1, 16, v.channel) - 1];
        const auto f = [pitch, sr] (float offset)
        {
            // Note 69 is 440 Hz, so note 81 at 48 kHz steps by 880 / 48000, about 0.0183. The cap
            // of 0.45 keeps the pitch below half the sample rate and the step correction's two
            // ranges apart.
            return std::min (0.45f, 440.0f * std::exp2 ((pitch + offset - 69.0f) / 12.0f) / sr);
        };

        for (int l = 0; l < numLayers; ++l)
        {
            const auto& ls = s.layers[(size_t) l];
            auto& st = v.layers[(size_t) l];
            st.osc1Inc = f (12.0f * (float) ls.osc1Oct);
            // The octave counts as 12 semitones and the tuning is in hundredths of a semitone.
            st.osc2Inc = f (12.0f * (float) ls.osc2Oct + ls.osc2Tune / 100.0f);
            st.subInc = f (12.0f * (float) ls.subOct);
            st.lfoInc = ls.lfoRate / sr;
        }
    }
}

//==============================================================================
void PadSynthEngine::computeRates (const PadSynthBlockSettings& s) noexcept
{
    const auto sr = (float) sampleRate;

    for (int l = 0; l < numLayers; ++l)
    {
        const auto& ls = s.layers[(size_t) l];
        auto& r = rates[(size_t) l];
        // Times shorter than one sample count as one sample, which rules out a division by zero.
        // An attack of 0.5 s at 48 kHz with utilityAttack 1 rises by 1 / 24000 per sample.
        r.ampAttack = 1.0f / std::max (1.0f, ls.attack * s.utilityAttack * sr);
        // The step spans the distance from 1 down to the sustain level, so the decay time does not
        // depend on that level.
        r.ampDecay = (1.0f - ls.sustain) / std::max (1.0f, ls.decay * sr);
        // A fraction of the current level, hence an exponential fall: with a release of 1 s and
        // utilityRelease 1, about 16 % of the level is left after one second.
        r.ampRelease = 1.0f / std::max (1.0f, ls.release * s.utilityRelease * sr * 0.55f);
        r.modAttack = 1.0f / std::max (1.0f, ls.modAttack * sr);
        r.modDecay = (1.0f - ls.modSustain) / std::max (1.0f, ls.modDecay * sr);
        r.modRelease = 1.0f / std::max (1.0f, ls.modRelease * sr * 0.55f);
        r.inverseFade = 1.0f / std::max (1.0f, ls.lfoFade * sr);
    }
}

void PadSynthEngine::renderLayer (Voice& v, LayerState& st, const PadSynthLayerSettings& ls, const LayerRates& steps,
                                  const PadSynthBlockSettings& s, float& outL, float& outR) noexcept
{
    const auto sr = (float) sampleRate;

    // The envelopes step before the early return, so a disabled layer still reaches idle and does
    // not hold its voice forever.
    stepEnvelope (st.ampStage, st.ampLevel, steps.ampAttack, steps.ampDecay, ls.sustain, steps.ampRelease);
    stepEnvelope (st.modStage, st.modLevel, steps.modAttack, steps.modDecay, ls.modSustain, steps.modRelease);

    if (! ls.enabled || st.ampLevel <= 0.000001f)
        return;

    // Modulation oscillator.
    auto p = v.age == 0 ? ls.lfoPhase / 360.0f : st.lfoPhase;
    float lfo;

    switch (ls.lfoWave)
    {
        case 0:  lfo = sinePolynomial (p); break;
        case 1:  lfo = 1.0f - 4.0f * std::abs (p - 0.5f); break;
        case 2:  lfo = 2.0f * p - 1.0f; break;
        default:
            // The random wave draws new values only in the first 0.2 % of its cycle and holds the
            // last one for the rest.
            if (p < 0.002f)
                st.heldRandom = nextRandom (v);

            lfo = st.heldRandom;
            break;
    }

    p += st.lfoInc;
    st.lfoPhase = p - std::floor (p);

    // Noise.
    const auto r = nextRandom (v);
    float noise;

    switch (ls.noiseType)
    {
        case 1:
            st.pinkMemory += (r - st.pinkMemory) * 0.045f;
            noise = juce::jlimit (-1.0f, 1.0f, 2.4f * st.pinkMemory);
            break;
        case 2:
            // Rounds to steps of one eighth: 0.3 becomes 0.25.
            noise = std::round (r * 8.0f) * 0.125f;
            break;
        default:
            noise = r;
            break;
    }

    // Oscillators; a silent one costs nothing but its phase.
    float sum = noise * ls.noiseLevel * (s.macroAmbience * 1.05f + 0.45f);

    if (ls.osc1Level != 0.0f)
        sum += waveSample (ls.osc1Wave, st.osc1Phase, st.osc1Inc) * ls.osc1Level;

    if (ls.osc2Level != 0.0f)
        sum += waveSample (ls.osc2Wave, st.osc2Phase, st.osc2Inc) * ls.osc2Level;

    if (ls.subLevel != 0.0f)
        sum += waveSample (ls.subWave, st.subPhase, st.subInc) * ls.subLevel;

    // Phases advance at zero level too, so an oscillator that is turned up joins where it would
    // have been.
    st.osc1Phase = advancePhase (st.osc1Phase, st.osc1Inc);
    st.osc2Phase = advancePhase (st.osc2Phase, st.osc2Inc);
    st.subPhase = advancePhase (st.subPhase, st.subInc);

    // The age counts samples, so with a fade of 2 s at 48 kHz the modulation is at half depth
    // after 48000 samples.
    const auto fade = ls.lfoFade <= 0.001f ? 1.0f : juce::jlimit (0.0f, 1.0f, (float) v.age * steps.inverseFade);
    const auto m = (s.xyX * 1.1f + 0.45f) * lfo * ls.lfoDepth * fade;

    // driveNorm is tanh (driveGain), so an input of 1 still comes out as 1. deriveValues() uses
    // the same threshold and must run after a change of drive or resonance.
    if (ls.drive > 0.0001f)
        sum = std::tanh (sum * ls.driveGain) / ls.driveNorm;

    sum *= st.ampLevel * v.velocity * 0.3f;

    // The two squared gains add up to 1, which keeps the power constant across the panorama; the
    // centre gives 0.707 on each side.
    const auto panPosition = juce::jlimit (-1.0f, 1.0f, ls.pan + 0.12f * m);
    const auto inL = sum * std::sqrt ((1.0f - panPosition) * 0.5f);
    const auto inR = sum * std::sqrt ((1.0f + panPosition) * 0.5f);

    // Cutoff, with the tangent skipped while it moved by less than about 0.4 % since the last full computation.
    const auto octaves = 1.5f * m + 4.0f * ls.filterEnv * (st.modLevel - 0.35f);
    // xyX scales the cutoff by 0.62 .. 1.55. In the octaves above, a modulation level of 0.35
    // leaves the cutoff alone, and full level with filterEnv 1 raises it by 2.6 octaves.
    const auto base = (s.xyX * 0.93f + 0.62f) * ls.cutoff;
    float g = 0.0f;
    bool computed = false;

    if (st.cacheValid)
    {
        // Approximates the relative cutoff change since the cached computation; 0.6931472 is ln 2
        // and turns octaves into that measure. A base going from 1000 to 1002 gives 0.002 and
        // takes the short way. The cache is left as it is there, so errors do not add up.
        const auto delta = base * st.cacheInvBase - 1.0f + (octaves - st.cacheOctaves) * 0.6931472f;

        if (std::abs (delta) < 0.004f)
        {
            g = st.cacheG + delta * (st.cacheD1 + 0.5f * st.cacheD2 * delta);
            computed = true;
        }
    }

    if (! computed)
    {
        const auto fc = std::exp2 (octaves) * base;
        // The limits keep the tangent's argument above zero and clear of a quarter turn, where the
        // tangent would run to infinity.
        const auto limited = fc < 30.0f ? 30.0f : std::min (fc, 0.44f * sr);
        g = std::tan (pi * limited / sr);
        const auto w = pi * fc / sr;
        st.cacheInvBase = base > 0.0f ? 1.0f / base : 0.0f;
        st.cacheOctaves = octaves;
        st.cacheG = g;
        // First and second derivative of g by the logarithm of the cutoff, for the series used
        // above.
        st.cacheD1 = (1.0f + g * g) * w;
        st.cacheD2 = (2.0f * g * w + 1.0f) * st.cacheD1;
        // The derivatives do not describe a limited cutoff, so the cache is used only well inside
        // the limits.
        st.cacheValid = base > 0.0f && fc > 31.0f && fc < 0.3f * sr;
    }

    const auto k = ls.damping;
    const auto invDenominator = 1.0f / (1.0f + g * k + g * g);
    float hp, bp, lp;
    const float inputs[2] { inL, inR };
    float outputs[2];

    for (int ch = 0; ch < 2; ++ch)
    {
        svfStage (inputs[ch], g, k, invDenominator, st.filter[0][ch], hp, bp, lp);

        switch (ls.filterType)
        {
            case 0:
            {
                float hp2, bp2, lp2;
                // Type 0 feeds the low-pass into a second stage with its own memory, which doubles
                // the slope.
                svfStage (lp, g, k, invDenominator, st.filter[1][ch], hp2, bp2, lp2);
                outputs[ch] = lp2;
                break;
            }
            case 1:  outputs[ch] = lp; break;
            case 2:  outputs[ch] = hp; break;
            default: outputs[ch] = bp; break;
        }
    }

    outL += outputs[0];
    outR += outputs[1];
}

void PadSynthEngine::renderVoices (const PadSynthBlockSettings& s, float& left, float& right) noexcept
{
    left = 0.0f;
    right = 0.0f;

    for (auto& v : voices)
    {
        if (! v.active)
            continue;

        float sumL = 0.0f, sumR = 0.0f;

        for (int l = 0; l < numLayers; ++l)
            renderLayer (v, v.layers[(size_t) l], s.layers[(size_t) l], rates[(size_t) l], s, sumL, sumR);

        // The carry is a decaying remainder added on top of the layers, and lastOut records the
        // sum including it.
        const auto outL = sumL + v.carry[0];
        const auto outR = sumR + v.carry[1];
        left += outL;
        right += outR;
        v.lastOut[0] = outL;
        v.lastOut[1] = outR;

        for (auto& c : v.carry)
        {
            c *= carryDecay;

            // Snapping to exact zero lets the test below compare with 0 and ends the endless
            // decay.
            if (std::abs (c) < 0.0000001f)
                c = 0.0f;
        }

        bool alive = v.carry[0] != 0.0f || v.carry[1] != 0.0f;

        for (const auto& st : v.layers)
            alive = alive || st.ampStage != idleStage;

        if (alive)
            ++v.age;
        else
            resetVoice (v);
    }
}

//==============================================================================
void PadSynthEngine::render (juce::AudioBuffer<float>& buffer, int n, const PadSynthBlockSettings& s) noexcept
{
    const auto sr = sampleRate;
    const auto target = s.engineOn ? 1.0f : 0.0f;
    const auto upProduct = (double) s.fadeIn * sr;
    const auto downProduct = (double) s.fadeOut * sr;
    // A fade of one sample or less is done in a single step; 0.5 s at 48 kHz moves the gain by 1 /
    // 24000 per sample.
    const auto stepUp = upProduct > 1.0 ? (float) (1.0 / upProduct) : 1.0f;
    const auto stepDown = downProduct > 1.0 ? (float) (1.0 / downProduct) : 1.0f;

    const auto moveGain = [&] (float amount)
    {
        if (engineGain < target)
            engineGain = std::min (target, engineGain + stepUp * amount);
        else if (engineGain > target)
            engineGain = std::max (target, engineGain - stepDown * amount);
    };

    // Nothing to play and the tails are gone: the buffer is left untouched, but the gain still
    // moves by the whole block so that a fade goes on in time.
    if (eventCount == 0 && ! hasOverflowNoteOffs && idle && getActiveVoiceCount() == 0)
    {
        moveGain ((float) n);
        return;
    }

    prepareActiveVoiceIncrements (s, 0);
    computeRates (s);

    // macroMaster 0.8 with masterDb 0 is 0 dB, a gain of 1.
    const auto outputGain = std::pow (10.0f, (s.macroMaster * 10.0f - 8.0f + s.masterDb) / 20.0f);
    static constexpr float rateMultipliers[4] { 1.0f, 2.0f, 3.0f, 4.0f };
    // The four rates give 2, 4, 6 and 8 gate cycles per second.
    const auto gateStep = rateMultipliers[juce::jlimit (0, 3, s.gateRate)] * 2.0f / (float) sr;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    int nextEvent = 0;

    for (int i = 0; i < n; ++i)
    {
        while (nextEvent < eventCount && events[(size_t) nextEvent].position <= i)
            handleMidiEvent (events[(size_t) nextEvent++], s);

        // On the last sample and after its queued events, so the deferred note-offs also reach
        // notes that were started within this block.
        if (i == n - 1 && hasOverflowNoteOffs)
            dispatchDeferredNoteOffs (s);

        moveGain (1.0f);

        float l, r;
        renderVoices (s, l, r);

        auto gate = 1.0f;

        if (s.gateOn)
        {
            gatePhase += gateStep;
            gatePhase -= std::floor (gatePhase);
            // The gate swings between 1 - gateDepth and 1, so it only ever lowers the level when
            // the depth is within 0 .. 1.
            gate = 1.0f + s.gateDepth * (0.5f + 0.5f * std::sin (twoPi * gatePhase) - 1.0f);
        }

        const auto gain = engineGain * outputGain * gate;
        left[i] = l * gain;
        right[i] = r * gain;
    }

    effects.processChorusAndDelay (buffer, n, s);
    effects.processTone (buffer, n, s);
    effects.processReverb (buffer, n, s);

    // Measured behind the effects, so echoes and reverb tails keep the engine awake after the last
    // voice has ended.
    const auto peak = std::max (buffer.getMagnitude (0, 0, n), buffer.getMagnitude (1, 0, n));

    if (getActiveVoiceCount() == 0 && peak <= 0.0000001f)
    {
        silentSamples += n;

        // Four seconds outlast the longest delay line of 2.5 s, so an echo still on its way is
        // heard before the lines are cleared.
        if (silentSamples >= (int64_t) (4.0 * sr))
        {
            idle = true;
            effects.flushSilence();
        }
    }
    else
    {
        silentSamples = 0;
        idle = false;
    }
}

//==============================================================================
int PadSynthEngine::getActiveVoiceCount() const noexcept
{
    int count = 0;

    for (const auto& v : voices)
        count += v.active ? 1 : 0;

    return count;
}

bool PadSynthEngine::isVoiceActive (int voice) const noexcept
{
    return juce::isPositiveAndBelow (voice, numVoices) && voices[(size_t) voice].active;
}

int PadSynthEngine::getVoiceNote (int voice) const noexcept
{
    return juce::isPositiveAndBelow (voice, numVoices) ? voices[(size_t) voice].note : -1;
}

float PadSynthEngine::getVoiceVelocity (int voice) const noexcept
{
    return juce::isPositiveAndBelow (voice, numVoices) ? voices[(size_t) voice].velocity : 0.0f;
}

float PadSynthEngine::getChannelBend (int channel) const noexcept
{
    // Channels count from 1 to 16; others report no bend.
    return juce::isPositiveAndBelow (channel - 1, 16) ? bend[(size_t) channel - 1] : 0.0f;
}

//==============================================================================
void PadSynthLayerSettings::deriveValues() noexcept
{
    // Resonance 0 gives a damping of about 1.82 and resonance 1 about 0.13; less damping means a
    // sharper peak.
    damping = 1.0f / (0.55f + 6.95f * resonance);
    driveGain = 1.0f + 14.0f * drive;
    driveNorm = drive > 0.0001f ? std::tanh (driveGain) : 1.0f;
}

} // namespace belvarion::pads
