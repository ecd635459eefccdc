/*
 * Ends and holds voices: key-off, the sustain, sostenuto and soft pedals, and the fades between
 * pedal-up and pedal-down pairs. A key-off either marks a voice as held or gives it a release
 * shape through beginKeyRelease, and the loudest released voice also starts a key-off stroke.
 * Pedal changes go back over the voices whose keys are already up and hold or release them again.
 * The flags keyReleased, sustainHeld and sostenutoHeld on each voice carry this state between the
 * calls.
 */
#include "nord/engines/NordPianoEngine.h"

#include "nord/engines/NordPianoBankView.h"
#include "nord/engines/NordPianoTables.h"

#include <algorithm>
#include <cmath>

namespace belvarion::nord
{

namespace
{
    constexpr float pianoPlainReleaseMul = 0.9990788f;
    constexpr float pianoHalfPedalShare = 0.0953674f;

    int pianoPedalClass (int state) noexcept
    {
        // Five pedal states fall into three classes: 0 and 1 are up, 2 is half, 3 and 4 are down.
        return state <= 1 ? 0 : state == 2 ? 1 : 2;
    }

    /** The level step of a pair re-balance for a level difference in dB. */
    int pianoPairStep (int difference) noexcept
    {
        // Two thirds of the difference, held to -12..6: a difference of -9 gives -6, and 12 gives
        // 6 rather than 8.
        return difference < -19 ? -12 : std::min ((2 * difference) / 3, 6);
    }
}

int NordPianoEngine::releaseModeInUse() const noexcept
{
    if (bank == nullptr)
        return 0;

    return pianobank::releaseMode (*bank, params.softRelease ? pianobank::softModeIndex (*bank) : 0);
}

void NordPianoEngine::beginKeyRelease (Voice& v, int state) const
{
    const auto& tables = NordPianoTables::get();
    // Clears the shape of an earlier release first, since a voice can be caught by a pedal and
    // released again in another mode.
    v.releaseMul = 1.0f;
    v.releaseCurveMul = 1.0f;
    v.releaseCurveAdd = 0.0f;
    v.releaseLinStep = 0.0f;

    if (bank == nullptr)
    {
        v.releasing = 1;
        v.releaseMul = v.releaseMulPrev = pianoPlainReleaseMul;
        return;
    }

    const auto& b = *bank;
    int index;

    // Only this combination of modes takes the release index from the stroke itself; otherwise the
    // key decides.
    if (pianobank::softModeIndex (b) == 1 && pianobank::releaseMode (b, params.softRelease ? 1 : 0) == 0)
        index = params.softRelease ? v.releaseIndexSoft : v.releaseIndexNormal;
    else
        index = pianobank::releaseIndex (b, v.key);

    const auto mode = releaseModeInUse();
    const auto exponential = mode == 0, curved = mode == 2, undamped = mode == 255;

    if (state == 1 && (exponential || curved))
    {
        // In pedal state 1 the table is read further along: by 15 entries, or for a pedal-down
        // voice by a number that depends on its pedal class. Index 50 becomes 65, and 100 is the
        // end of the table.
        const auto steps = v.variant == 1 ? NordPianoTables::pedalSetSteps[std::min<int> (v.pedalClass, 2)] : 15;
        v.releaseMul = (float) (tables.releaseExpQ23[(size_t) std::clamp (index + steps, 0, 100)] / 8388608.0);
        v.releaseMulPrev = v.releaseMul;
        v.releasing = 1;
        return;
    }

    const auto i = (size_t) std::min (index, 100);

    if (undamped)
    {
        // Returns without setting releasing, so an undamped voice keeps sounding after the
        // key-off. allNotesOff relies on this to spot such voices.
        v.releaseMulPrev = v.releaseMul;
        return;
    }

    if (exponential)
    {
        v.releaseMul = (float) (tables.releaseExpQ23[i] / 8388608.0);
    }
    else if (curved)
    {
        // The curve covers the first 50 entries; a higher index gets a multiplier of zero instead.
        if (i <= 49)
        {
            v.releaseCurveMul = (float) (tables.releaseCurveMulQ23[i] / 8388608.0);
            v.releaseCurveAdd = (float) (-tables.releaseCurveSubQ23[i] / 8388608.0);
            v.releaseMul = 1.0f;
        }
        else
        {
            v.releaseMul = 0.0f;
        }
    }
    else
    {
        // The length counts 22,050 release steps per second.
        const auto frames = std::max<int64_t> (1, ((int64_t) (tables.releaseLinearMicros[i] / 100) * 2205) / 1000);
        // The slope starts from the present release level, so a release begun at half level still
        // takes the full length.
        v.releaseLinStep = -v.releaseEnv / (float) frames;
        v.releaseRef = v.envelope;
    }

    v.releaseMulPrev = v.releaseMul;
    v.releasing = 1;
}

void NordPianoEngine::noteOff (int note)
{
    int loudest = -1, loudestLevel = 0;
    Voice model;

    for (int i = 0; i < kVoiceCount; ++i)
    {
        auto& v = voices[(size_t) i];

        // Voices already releasing and one-shots are passed over, so a second note-off does not
        // restart a fade.
        if (! v.active || v.releasing || v.oneShot || v.note != note)
            continue;

        v.keyReleased = 1;

        // The key counts as up, but the rest waits until setSostenutoPedal lets the voice go.
        if (v.sostenutoHeld)
            continue;

        v.releasePedalState = (uint8_t) pedalState;

        if (pedalState > 1)
        {
            v.sustainHeld = 1;
            v.releasing = 0;
            continue;
        }

        v.sustainHeld = 0;
        const auto level = meterDb (v, true);

        if (loudest < 0 || level > loudestLevel)
        {
            loudest = i;
            loudestLevel = level;
            // A full copy, taken before the release shape changes the voice. The key-off stroke
            // may steal this very slot, and the copy stays valid when it does.
            model = v;
        }

        beginKeyRelease (v, pedalState);
    }

    if (loudest >= 0 && bank != nullptr)
        triggerKeyOffRelease (*bank, model);
}

void NordPianoEngine::triggerKeyOffRelease (const NpnoBank& b, const Voice& v)
{
    if (! bankPlayable())
        return;

    const auto generation = bankGeneration (b);

    // Newer banks choose the stroke from the metered level; the others at the end match it by
    // energy.
    if (generation >= 5 && pianobank::subVersion (b) > 1123)
    {
        const auto u = std::clamp (meterDb (v, true), -96, -1);
        const auto w = (60 - pianobank::keyLevel (b, v.key) - pianobank::globalLevel (b)) / -2;
        const NpnoStrokeDesc* stroke = nullptr;
        int n;

        if (pianobank::bankType (b) == 7)
        {
            // The quieter the voice has become, the higher the level: at -20 dB with w at -10 it
            // is 100 - 10 = 90.
            n = std::clamp (w + (u < -42 ? 240 : -5 * u), 0, 249);
            stroke = b.selectReleaseStroke (v.zone, n);
        }
        else
        {
            auto d = v.strokeLevel;

            if (generation == 5)
                d = std::clamp (w + d, 0, 249);

            stroke = b.selectReleaseStroke (v.zone, d);

            if (stroke == nullptr)
                return;

            const auto x = std::clamp (w - 5 * u - v.strikeDynOffset, 0, 249) - pianobank::strokeLevelOffset (*stroke);
            // Adds the decay since the strike to the strike's own level. With d = 60, u = -30, w
            // and the strike offset at 0 and a stroke offset of 40, x is 110 and n is 170. A
            // negative x leaves the level at d.
            n = x < 0 ? d : std::min (d + x, 249);

            for (;;)
            {
                stroke = b.selectReleaseStroke (v.zone, n);

                // Climbs in steps of 5 until the stroke is at least as soft as the one struck. The
                // test on n ends the search near the top of the range.
                if (stroke == nullptr || n > 244 || stroke->level >= v.strokeLevel)
                    break;

                n += 5;
            }
        }

        if (stroke == nullptr)
            return;

        const auto c = std::max (0, -5 * u - v.strikeRelOffset);
        const auto g = params.softRelease ? pianobank::keyGainSoft (b, v.key) : pianobank::keyGain (b, v.key);
        // A meter reading 6 dB lower adds 60 to the exponent and so halves the gain. With all
        // offsets at 0 and u = -12, c is 60 and the gain 2^-2 * 0.25 = 0.0625.
        const auto gain = (float) (std::pow (2.0, -std::max (0, pianobank::strokeGainOffset (*stroke) + 2 * c - 2 * g) / 60.0) * 0.25);
        spawnSingleVoice (*stroke, v.note, v.key, v.zone, n, pianobank::keyTune (b, v.key), gain, v.splitGain, 0.0f,
                          false, true, false, 1, false);
        return;
    }

    const auto* stroke = b.selectReleaseStroke (v.zone, v.dynLevel);

    if (stroke == nullptr || v.energy < 1.0e-9f)
        return;

    // Energy goes with the square of the gain, hence the root: 0.04 against a stroke energy of
    // 0.16 gives 0.5. The floor avoids a division by zero, and the cap stops a weak stroke from
    // being blown up.
    const auto g = std::min (1.25f, std::sqrt (v.energy / std::max (pianobank::strokeEnergy (*stroke), 1.0e-10f)));

    if (! (g >= 0.002f))
        return;

    const auto slot = spawnSingleVoice (*stroke, v.note, v.key, v.zone, v.dynLevel, pianobank::keyTune (b, v.key), g,
                                        v.splitGain, 0.0f, false, true, false, 1, false);

    if (slot >= 0)
    {
        auto& r = voices[(size_t) slot];
        r.releasing = 1;
        // Set after the spawn, because spawnSingleVoice resets the whole voice. This stroke fades
        // by itself on top of its recording.
        r.releaseMul = r.releaseMulPrev = 0.99986833f;
        r.releaseCurveMul = 1.0f;
        r.releaseCurveAdd = 0.0f;
        r.releaseLinStep = 0.0f;
    }
}

void NordPianoEngine::allNotesOff()
{
    // Cleared directly instead of through setPedalState, so no pair fade starts and no voice is
    // caught again.
    pedalState = 0;
    sostenuto = false;

    for (auto& v : voices)
    {
        if (! v.active)
            continue;

        v.sustainHeld = v.sostenutoHeld = 0;

        if (v.releasing)
            continue;

        beginKeyRelease (v, 0);

        if (! v.releasing)
        {
            // An undamped string still has to end.
            v.releasing = 1;
            v.releaseMul = v.releaseMulPrev = pianoPlainReleaseMul;
            v.releaseCurveMul = 1.0f;
            v.releaseCurveAdd = 0.0f;
            v.releaseLinStep = 0.0f;
        }
    }
}

void NordPianoEngine::setPedalState (int state)
{
    // With the sustain pedal switched off in the parameters, each request counts as pedal up.
    const auto s = params.sustainPedal ? std::clamp (state, 0, 4) : 0;

    if (s == pedalState)
        return;

    const auto old = pedalState;
    const auto oldClass = pianoPedalClass (old), newClass = pianoPedalClass (s);
    pedalState = s;

    if (oldClass != newClass)
        crossfadePedalPairs (newClass, oldClass);

    for (auto& v : voices)
    {
        if (! v.active || ! v.keyReleased || v.oneShot || v.sostenutoHeld)
            continue;

        v.releasePedalState = (uint8_t) s;

        // A change between 0 and 1 also lands here and gives the voice the release shape of the
        // new state. From 2 up, even a voice already releasing is held again.
        if (s < 2)
        {
            v.sustainHeld = 0;
            beginKeyRelease (v, s);
        }
        else
        {
            v.sustainHeld = 1;
            v.releasing = 0;
        }
    }

    // Only the step from up to half or further makes the noise; going from 2 to 4 does not.
    if (old <= 1 && s >= 2 && params.pedalNoise && bankPlayable())
    {
        const auto& b = *bank;

        if (const auto* stroke = b.selectPedalNoiseStroke (60))
        {
            const auto key = (int) stroke->rootKey;
            const auto loss = std::max (0, pianobank::strokeGainOffset (*stroke) - pianobank::keyLevel (b, key)
                                               - pianobank::globalLevel (b) + 60);
            const auto gain = (float) (std::pow (2.0, -loss / 60.0) * 0.25);
            // The note of -1 belongs to no key, so a strike or key-off never takes this voice for
            // its own.
            spawnSingleVoice (*stroke, -1, key, 0, 60, 0.0, gain, 1.0f, 0.0f, false, true, false, 1, false);
        }
    }
}

void NordPianoEngine::rebalancePair (Voice& up, Voice& down)
{
    const auto levelUp = meterDb (up, false), levelDown = meterDb (down, false);
    const auto loudnessUp = up.pedalGain * std::pow (10.0, levelUp / 20.0);
    const auto loudnessDown = down.pedalGain * std::pow (10.0, levelDown / 20.0);
    const auto upIsA = loudnessUp >= loudnessDown;
    auto& a = upIsA ? up : down;
    auto& bv = upIsA ? down : up;
    const auto levelA = upIsA ? levelUp : levelDown, levelB = upIsA ? levelDown : levelUp;

    // The order matters, since the second line builds on the gain just written. With both gains at
    // 1, a at -20 dB and bv at -29, a drops by 6 dB to about 0.5 and bv rises 6 dB from there,
    // back to about 1.
    a.pairGain = (float) (bv.pairGain * std::pow (10.0, pianoPairStep (levelB - levelA) / 20.0));
    bv.pairGain = (float) (a.pairGain * std::pow (10.0, pianoPairStep (levelA - levelB) / 20.0));
    // Marks the pair as done, so later pedal changes keep these gains.
    up.rebalanced = 1;
    down.rebalanced = 0;
}

void NordPianoEngine::rampPedalGain (Voice& v, float target, double ms, bool rising)
{
    const auto start = v.pedalGain;

    if (start == target)
        return;

    const auto whole = (int) ms;
    const auto framesPerMs = voiceRate * 22.05 / 21701.171875;
    const auto first = std::max (1, (int) std::lround ((whole / 2) * framesPerMs));
    const auto second = std::max (1, (int) std::lround ((whole - whole / 2) * framesPerMs));
    // The fade has two halves of equal length with a bend between them. Rising covers 70 percent
    // of the way in the first half and falling 30 percent, so 0.2 to 1 bends at 0.76, and 1 to 0
    // bends at 0.7.
    const auto knee = start + (target - start) * (rising ? 0.7f : 0.3f);
    v.pedalMin = std::min (start, target);
    v.pedalMax = std::max (start, target);
    v.pedalTarget = target;
    v.pedalSlope = (knee - start) / (float) first;
    v.rampFirst = first;
    v.rampSecond = second;
}

void NordPianoEngine::crossfadePedalPairs (int newClass, int oldClass)
{
    if (bank == nullptr)
        return;

    const auto& tables = NordPianoTables::get();
    const auto undamped = releaseModeInUse() == 255;

    for (auto& up : voices)
    {
        // Only the pedal-up voice of a pair passes, so each pair is handled once.
        if (! up.active || up.oneShot || up.variant != 0 || up.partnerIndex < 0 || up.partnerIndex >= kVoiceCount)
            continue;

        auto& down = voices[(size_t) up.partnerIndex];

        // The partner's slot may hold a newer voice by now; the serial tells.
        if (! down.active || down.serial != up.partnerSerial)
            continue;

        if (! up.rebalanced)
            rebalancePair (up, down);

        float upTarget, downTarget;

        if (newClass == 2)
        {
            const auto p = pianobank::pedalMixPos (*bank, up.key);
            // The two voices read one table from opposite ends, so p has to lie in 0..100; at p =
            // 30 the pair takes entries 70 and 30.
            upTarget = (float) (up.pairGain * tables.pedalMixQ21[(size_t) (100 - p)] / 2097152.0);
            downTarget = (float) (tables.pedalMixQ21[(size_t) p] / 2097152.0 * down.pairGain);
        }
        else if (newClass == 1)
        {
            upTarget = up.pairGain;
            downTarget = pianoHalfPedalShare * down.pairGain;
        }
        else
        {
            upTarget = up.pairGain;
            downTarget = 0.0f;
        }

        up.pedalClass = down.pedalClass = (uint8_t) newClass;

        // A voice whose key came up in state 2 or lower is already on its way out and keeps its
        // mix. A key still down passes, because the field starts at 4.
        if (up.releasePedalState > 2 || undamped)
        {
            const auto rising = oldClass < newClass;
            // Pressing takes a fixed 700 ms, while lifting takes a time that depends on the key.
            const auto ms = rising ? 700.0 : (double) tables.pedalUpRampMs[(size_t) std::clamp (up.key, 0, 127)];
            rampPedalGain (up, upTarget, ms, upTarget > up.pedalGain);
            rampPedalGain (down, downTarget, ms, downTarget > down.pedalGain);
        }
    }
}

void NordPianoEngine::setSostenutoPedal (bool down)
{
    if (down && ! sostenuto)
    {
        for (auto& v : voices)
            if (v.active && ! v.releasing && ! v.oneShot && ! v.sustainHeld)
                v.sostenutoHeld = 1;
    }
    else if (! down && sostenuto)
    {
        for (auto& v : voices)
        {
            if (! v.sostenutoHeld)
                continue;

            v.sostenutoHeld = 0;

            // A key still down just loses the hold and waits for its own note-off.
            if (! v.active || ! v.keyReleased)
                continue;

            v.releasePedalState = (uint8_t) pedalState;

            // Picks up where noteOff left off, under the pedal state of now, but starts no key-off
            // stroke.
            if (pedalState > 1)
            {
                v.sustainHeld = 1;
                v.releasing = 0;
            }
            else
            {
                v.sustainHeld = 0;
                beginKeyRelease (v, pedalState);
            }
        }
    }

    sostenuto = down;
}

void NordPianoEngine::setSoftPedal (bool down)
{
    // noteOn reads this flag, so the change is heard from the next strike on.
    softPedal = down;
}

} // namespace belvarion::nord
