// The voices of the worship layers: event application, voice choice and stealing, the seven layer waveforms of a
// voice, and rendering onto the main and auxiliary pairs through each layer's band filter.

#include "organ/hybrid/WorshipLayerEngine.h"
#include "organ/OrganMath.h"

#include "organ/hybrid/SoftProtect.h"

#include <algorithm>
#include <cmath>

namespace solmeaorgan
{

namespace
{
    using math::clampFinite;

    // Applied with the quality's density to each voice's amplitude before the voices are summed,
    // so a change here also shifts how hard the soft protection at the output works.
    constexpr float voiceScale = 0.105f;
    // 1/sqrt(2). In the mono fold, two equal sides of 0.2 give 0.283 rather than 0.4.
    constexpr float invSqrt2 = 0.70710677f;

}

// Runs inside renderAdd on the sample an event is due. Notes change voice state at once, while
// expression just moves a target that the smoother then follows; an unknown type is ignored.
void WorshipLayerEngine::applyEvent (const WorshipEvent& e) noexcept
{
    switch (e.type)
    {
        case 0: activateNote (e.note, e.velocity); break;
        case 1: releaseNote (e.note); break;
        case 2: releaseAllNotes(); break;
        case 3: expression.target = clampFinite (e.value, 1.0f, 0.0f, 1.0f); break;
        default: break;
    }
}

// Three passes in order of preference: the voice already playing this note, then a free voice,
// then the one with the lowest score. The first pass keeps a repeated note from occupying two
// voices.
int WorshipLayerEngine::chooseVoice (int note) const noexcept
{
    for (int i = 0; i < limit; ++i)
        if (voices[i].active && voices[i].note == note)
            return i;

    for (int i = 0; i < limit; ++i)
        if (! voices[i].active)
            return i;

    int best = 0;
    float bestScore = 0.0f;

    for (int i = 0; i < limit; ++i)
    {
        // The score is the sum of the seven envelopes plus 2 for a held key. A released voice at
        // 0.9 goes before a held one at 1.0 + 2 = 3.0, but the bonus is a weight, not a guarantee:
        // a released voice at 3.5 outlasts a held one at 0.4 + 2 = 2.4.
        float score = voices[i].keyHeld ? 2.0f : 0.0f;

        for (const auto e : voices[i].envelopes)
            score += e;

        // The first voice seeds the comparison; on equal scores the lower index stays chosen.
        if (i == 0 || score < bestScore)
        {
            best = i;
            bestScore = score;
        }
    }

    return best;
}

void WorshipLayerEngine::activateNote (int note, int velocity) noexcept
{
    const int index = chooseVoice (note);
    auto& v = voices[index];

    // A repeated note, held or still releasing, keeps its oscillator phases and envelope values,
    // so the layers rise again from where they are instead of restarting with a jump.
    if (v.active && v.note == note)
    {
        v.keyHeld = true;
        v.velocity = static_cast<std::uint8_t> (velocity);
        return;
    }

    if (v.active)
    {
        // The stolen sound carries on in the layers' tails, fading within a few milliseconds.
        for (int k = 0; k < worshipLayerCount; ++k)
        {
            // The last samples were stored before the layer gain and filter, so the tail later
            // passes through the same filter as the voice did. They are added, not assigned,
            // because an earlier steal's tail may still be fading.
            tailLeft[k] += v.lastLeft[k];
            tailRight[k] += v.lastRight[k];
        }

        ++stolenVoices;
    }

    initialiseVoice (v, index, note, velocity);
}

// The note must be 0..127, since it indexes the step and permission tables directly.
void WorshipLayerEngine::initialiseVoice (Voice& v, int index, int note, int velocity) noexcept
{
    // Clears envelopes, last samples and the counter of the previous user, so each layer attacks
    // from silence.
    v = Voice {};
    v.active = true;
    v.keyHeld = true;
    v.octaveAllowed = octaveAllowed[note];
    v.twelfthAllowed = twelfthAllowed[note];
    v.note = static_cast<std::uint8_t> (note);
    v.velocity = static_cast<std::uint8_t> (velocity);

    // The index is below 48 and so stays under the start count, which begins at bit 7. The count
    // makes the same note on the same voice start differently each time, while equal inputs
    // reproduce the same phases, noise and spread.
    const auto x = static_cast<std::uint64_t> (index) ^ spec.seed ^ (voiceStarts << 7) ^ (static_cast<std::uint64_t> (note) << 32);
    const auto h1 = hash (x);
    const auto h2 = hash (h1 ^ 0x9E3779B97F4A7C15ull);
    // Both tables are read at one index, so the state is the sine and cosine of the same angle.
    v.first.setState (sineTable[h1 % 1024], cosineTable[h1 % 1024]);
    v.first.stepSine = noteStep[0][note][0];
    v.first.stepCosine = noteStep[0][note][1];
    v.second.setState (sineTable[h2 % 1024], cosineTable[h2 % 1024]);
    v.second.stepSine = noteStep[1][note][0];
    v.second.stepCosine = noteStep[1][note][1];
    const auto noise = static_cast<std::uint32_t> (h2);
    // A zero word becomes 1, so the noise generator is not started from zero.
    v.noiseState = noise != 0 ? noise : 1u;
    // Maps the low 32 bits of the hash onto -1..1: 0 gives -1, 2^31 gives 0 and 3 * 2^30 gives
    // 0.5.
    v.spread = static_cast<float> (static_cast<double> (static_cast<std::uint32_t> (h1)) * (1.0 / 2147483648.0) - 1.0);
    ++voiceStarts;
}

// Only clears the held flag. The envelopes then fall at their layers' release rates, and renderAdd
// frees the voice once all of them have faded.
void WorshipLayerEngine::releaseNote (int note) noexcept
{
    for (int i = 0; i < limit; ++i)
        if (voices[i].active && voices[i].note == note)
            voices[i].keyHeld = false;
}

void WorshipLayerEngine::releaseAllNotes() noexcept
{
    // Covers the whole capacity, not just the voices within the current limit.
    for (auto& v : voices)
        v.keyHeld = false;
}

// Asked for each voice and layer on every sample, so disabling a layer or narrowing its key range
// fades held notes with the release time, and undoing it fades them back in. Both range ends are
// included.
bool WorshipLayerEngine::envelopeTarget (const Voice& v, int k) const noexcept
{
    const auto& s = layers[static_cast<std::size_t> (k)];
    return v.keyHeld && s.enabled && v.note >= s.lowNote && v.note <= s.highNote;
}

void WorshipLayerEngine::componentSample (int k, const Voice& v, float nL, float nR, float env, float width,
                                          float& left, float& right) const noexcept
{
    const auto s1 = v.first.sine, c1 = v.first.cosine;
    // At quality 0 the first oscillator stands in for the second, so both sides carry the same
    // tone and differ just by noise, the beat's sign and the spread.
    const bool single = spec.quality == 0;
    const auto s2 = single ? s1 : v.second.sine;
    const auto c2 = single ? c1 : v.second.cosine;
    // Octave and twelfth come from the fundamental through the double and triple angle identities,
    // without further oscillators. At 30 degrees, s1 = 0.5 and c1 = 0.866 give o = 0.866 (sin 60)
    // and t = 1.5 - 0.5 = 1 (sin 90).
    const auto o = v.octaveAllowed ? 2.0f * s1 * c1 : 0.0f;
    const auto t = v.twelfthAllowed ? 3.0f * s1 - 4.0f * s1 * s1 * s1 : 0.0f;

    switch (k)
    {
        case 0: left = 0.67f * s1 + 0.33f * s2; right = 0.67f * s2 + 0.33f * s1; break;
        case 1: left = 0.34f * nL + 0.055f * o; right = 0.34f * nR + 0.055f * o; break;
        case 2:
            left = 0.58f * s1 + 0.14f * s2 + 0.12f * t + 0.22f * o;
            right = 0.58f * s2 + 0.14f * s1 + 0.12f * t + 0.22f * o;
            break;
        case 3: left = 0.08f * s2 + 0.7f * o + 0.22f * t; right = 0.08f * s1 + 0.7f * o + 0.22f * t; break;
        case 4: left = 0.08f * s2 + o; right = 0.08f * s1 + o; break;
        case 5:
        {
            // The bracket is the cosine of the phase difference, so it moves at the detuning
            // frequency, far slower than the note. It enters the two sides with opposite signs.
            const auto beat = 0.2f * (c1 * c2 + s1 * s2);
            left = 0.08f * t + 0.22f * nL + beat;
            right = 0.08f * t + 0.22f * nR - beat;
            break;
        }
        default:
        {
            // The envelope shapes this layer a second time, as the caller multiplies by it again:
            // at 0.5 the factor is 0.84 * 0.25 + 0.16 = 0.37 and the result 0.185, so the bloom
            // arrives late.
            const auto bloom = 0.84f * env * env + 0.16f;
            left = bloom * (0.62f * s1 + 0.38f * s2);
            right = bloom * (0.62f * s2 + 0.38f * s1);
            break;
        }
    }

    // Width 0.5 and spread 0.8 give p = 0.168, so left is scaled by 0.832 and right by 1.168
    // before the common factor. A positive spread leans right.
    const auto p = width * v.spread * 0.42f;
    left *= invSqrt2 * (1.0f - p);
    right *= invSqrt2 * (1.0f + p);
}

//==============================================================================
void WorshipLayerEngine::renderAdd (const WorshipAudioBlock& block) noexcept
{
    if (! prepared || block.mainLeft == nullptr || block.numFrames == 0)
        return;

    const bool monoMain = block.mainRight == nullptr || block.mainRight == block.mainLeft;
    const bool hasAux = block.auxiliaryLeft != nullptr;
    const bool monoAux = block.auxiliaryRight == nullptr || block.auxiliaryRight == block.auxiliaryLeft;

    int next = 0;
    float mainPeak = 0.0f, auxPeak = 0.0f;
    float gain[worshipLayerCount];

    const auto addTo = [] (float* destination, std::uint64_t i, float value, float& peak) noexcept
    {
        // A non-finite sample already in the buffer counts as 0 instead of spoiling the sum. The
        // peak measures this engine's contribution, not the mix.
        const auto existing = std::isfinite (destination[i]) ? destination[i] : 0.0f;
        destination[i] = existing + value;
        peak = std::max (peak, std::abs (value));
    };

    for (std::uint64_t m = 0; m < block.numFrames; ++m)
    {
        // Stops at the first event not yet due, so the queue has to be in offset order: a late one
        // in front would hold back those behind it.
        while (next < eventCount && queue[next].sampleOffset <= m)
            applyEvent (queue[next++]);

        intensity.advance();
        loudness.advance();
        expression.advance();
        outputGain.advance();
        ducking.advance();
        autoMixGain.advance();

        for (int k = 0; k < worshipLayerCount; ++k)
        {
            auto& l = layerStates[k];
            l.level.advance();
            l.weight.advance();
            l.width.advance();
            l.lowPass.advance();
            l.highPass.advance();
            l.send.advance();
            // Full ducking at a layer depth of 0.7 leaves 1 - 0.36 * 0.7 = 0.748 of the level.
            gain[k] = l.level.current * l.weight.current * (1.0f - 0.36f * ducking.current * layers[static_cast<std::size_t> (k)].duckingDepth)
                    * autoMixGain.current;
        }

        float sumLeft[worshipLayerCount] {}, sumRight[worshipLayerCount] {};
        const auto expressionNow = expression.current;

        for (int vi = 0; vi < limit; ++vi)
        {
            auto& v = voices[vi];

            if (! v.active)
                continue;

            const auto noiseLeft = static_cast<float> (nextNoise (v.noiseState) * (1.0 / 2147483648.0) - 1.0);
            const auto noiseRight = static_cast<float> (nextNoise (v.noiseState) * (1.0 / 2147483648.0) - 1.0);
            // A note whose fundamental is not allowed stays silent, yet its envelopes still run so
            // that the voice is freed normally.
            const bool sounds = fundamentalAllowed[v.note];
            bool allFinished = true;

            for (int k = 0; k < worshipLayerCount; ++k)
            {
                const bool held = envelopeTarget (v, k);
                const auto target = held ? 1.0f : 0.0f;
                auto& env = v.envelopes[k];
                env += (target - env) * (target > env ? layerStates[k].attackCoefficient : layerStates[k].releaseCoefficient);

                // An exponential fade would never quite reach zero, so it is cut here. The last
                // samples are cleared too, or a later steal would put a stale value into the tail.
                if (! held && env < 1.0e-7f)
                {
                    env = 0.0f;
                    v.lastLeft[k] = v.lastRight[k] = 0.0f;
                    continue;
                }

                float wl = 0.0f, wr = 0.0f;

                if (sounds)
                    componentSample (k, v, noiseLeft, noiseRight, env, layerStates[k].width.current, wl, wr);

                const auto& s = layers[static_cast<std::size_t> (k)];
                // Velocity 64 at depth 0.5 gives 1 - 0.5 * (1 - 64/127) = 0.752; expression 0 at
                // depth 0.8 leaves 0.2.
                const auto amplitude = (1.0f - s.velocityDepth * (1.0f - v.velocity / 127.0f)) * env
                                     * (1.0f - s.expressionDepth * (1.0f - expressionNow)) * density * voiceScale;
                v.lastLeft[k] = amplitude * wl;
                v.lastRight[k] = amplitude * wr;
                sumLeft[k] += v.lastLeft[k];
                sumRight[k] += v.lastRight[k];

                if (env >= 1.0e-5f)
                    allFinished = false;
            }

            // Advanced after the layer loop, so all layers of a voice read the same phase.
            v.first.advance();

            if (spec.quality != 0)
                v.second.advance();

            // Repeated rotation lets rounding move the sine and cosine pair off the unit circle;
            // this pulls it back. A squared radius of 1.002 gives a correction of 0.999.
            if (++v.counter % 2048u == 0)
            {
                v.first.stabilise();
                v.second.stabilise();
            }

            // A held voice stays even when no layer covers its note, so a layer enabled later can
            // still fade in on it.
            if (! v.keyHeld && allFinished)
                v = Voice {};
        }

        float mainLeft = 0.0f, mainRight = 0.0f, sendLeft = 0.0f, sendRight = 0.0f;

        for (int k = 0; k < worshipLayerCount; ++k)
        {
            auto& l = layerStates[k];
            const auto xl = sumLeft[k] + tailLeft[k];
            const auto xr = sumRight[k] + tailRight[k];
            tailLeft[k] *= tailDecay;
            tailRight[k] *= tailDecay;
            // Two one-pole stages: the first removes the highs, the second tracks the lows of that
            // result, and their difference below is the band.
            l.lowLeft += (xl - l.lowLeft) * l.lowPass.current;
            l.lowRight += (xr - l.lowRight) * l.lowPass.current;
            l.highLeft += (l.lowLeft - l.highLeft) * l.highPass.current;
            l.highRight += (l.lowRight - l.highRight) * l.highPass.current;

            // Clears the vanishing remains of a decay before they become subnormal numbers, which
            // many processors handle slowly.
            for (auto* state : { &l.lowLeft, &l.lowRight, &l.highLeft, &l.highRight })
                if (std::abs (*state) < 1.0e-20f)
                    *state = 0.0f;

            const auto bandLeft = l.lowLeft - l.highLeft;
            const auto bandRight = l.lowRight - l.highRight;
            mainLeft += gain[k] * bandLeft;
            mainRight += gain[k] * bandRight;
            // Taken after the layer gain, so intensity, ducking and auto-mix reach the send as
            // well.
            sendLeft += l.send.current * gain[k] * bandLeft;
            sendRight += l.send.current * gain[k] * bandRight;
        }

        const auto d = loudness.current * outputGain.current;
        const auto finiteOrZero = [] (float v) noexcept { return std::isfinite (v) ? v : 0.0f; };
        mainLeft = finiteOrZero (d * mainLeft);
        mainRight = finiteOrZero (d * mainRight);
        sendLeft = finiteOrZero (d * sendLeft);
        sendRight = finiteOrZero (d * sendRight);

        if (monoMain)
        {
            // Folded to mono before the protection, so the limit applies to the signal actually
            // written.
            addTo (block.mainLeft, m, softProtect ((mainLeft + mainRight) * invSqrt2, 0.48f, 0.68f), mainPeak);
        }
        else
        {
            addTo (block.mainLeft, m, softProtect (mainLeft, 0.48f, 0.68f), mainPeak);
            addTo (block.mainRight, m, softProtect (mainRight, 0.48f, 0.68f), mainPeak);
        }

        if (hasAux)
        {
            if (monoAux)
            {
                addTo (block.auxiliaryLeft, m, softProtect ((sendLeft + sendRight) * invSqrt2, 0.34f, 0.5f), auxPeak);
            }
            else
            {
                addTo (block.auxiliaryLeft, m, softProtect (sendLeft, 0.34f, 0.5f), auxPeak);
                addTo (block.auxiliaryRight, m, softProtect (sendRight, 0.34f, 0.5f), auxPeak);
            }
        }
    }

    carryUnprocessedEvents (next, block.numFrames);
    renderedFrames += block.numFrames;
    publishDiagnostics (mainPeak, auxPeak);
}

void WorshipLayerEngine::carryUnprocessedEvents (int applied, std::uint64_t frames) noexcept
{
    int kept = 0;

    for (int i = applied; i < eventCount; ++i)
    {
        auto e = queue[i];
        // Offsets become relative to the next block: 700 after a block of 512 becomes 188. The
        // write position never passes the read position, so compacting in place loses nothing and
        // keeps the order.
        e.sampleOffset = e.sampleOffset > frames ? static_cast<std::uint32_t> (e.sampleOffset - frames) : 0u;
        queue[kept++] = e;
    }

    eventCount = kept;
}

// Voice counts and intensity are the state at the end of the block and the peaks belong to this
// block alone, whereas frames, drops and steals are running totals.
void WorshipLayerEngine::publishDiagnostics (float mainPeak, float auxiliaryPeak) noexcept
{
    std::uint32_t held = 0, releasing = 0;

    for (int i = 0; i < limit; ++i)
    {
        if (! voices[i].active)
            continue;

        if (voices[i].keyHeld)
            ++held;
        else
            ++releasing;
    }

    published.renderedFrames = renderedFrames;
    published.droppedEvents = droppedEvents;
    published.stolenVoices = stolenVoices;
    published.heldVoices = held;
    published.releasingVoices = releasing;
    published.pendingEvents = static_cast<std::uint32_t> (eventCount);
    published.intensity = intensity.current;
    published.mainPeak = std::isfinite (mainPeak) ? mainPeak : 0.0f;
    published.auxiliaryPeak = std::isfinite (auxiliaryPeak) ? auxiliaryPeak : 0.0f;
}

} // namespace solmeaorgan
