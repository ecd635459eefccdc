// How the tonewheel engine turns the rows of its own parameter store into what its parts play with: drawbar gains,
// levels, pedal mode, the contacts' performance envelope and the records of character, percussion, scanners,
// amplifier and rotary cabinet. Runs at prepare and at the start of every block whose store revision moved.

#include "organ/tonewheel/TonewheelOrganEngine.h"
#include "organ/OrganMath.h"

#include <algorithm>
#include <cmath>

namespace solmeaorgan
{

namespace
{
    // 0 for position 0, then 3 dB per step up to 1.0 at position 8 (position 1 at -21 dB).
    constexpr float drawbarCurve[9] = { 0.0f, 0.0891251f, 0.125893f, 0.177828f, 0.251189f, 0.354813f, 0.501187f, 0.707946f, 1.0f };

    using math::clampUnit;

    /** A choice row rounded by truncating x + 0.5. */
    int roundedChoice (float x) noexcept
    {
        // Casting NaN or infinity to int is undefined, so such a row reads as choice 0.
        if (! std::isfinite (x))
            return 0;

        // The cast cuts toward zero: 1.6 becomes 2 and -0.7 becomes 0, but -2 becomes -1. A
        // negative row can therefore stay negative, and the callers clamp it or map it themselves.
        return static_cast<int> (x + 0.5f);
    }
}

float TonewheelOrganEngine::drawbarGain (float position) noexcept
{
    if (! std::isfinite (position))
        return 0.0f;

    const auto p = std::clamp (position, 0.0f, 8.0f);
    const auto i = static_cast<int> (std::floor (p));

    // Position 8 has no right-hand neighbour; returning here keeps drawbarCurve[i + 1] inside its
    // nine entries.
    if (i >= 8)
        return 1.0f;

    // Position 6.5 gives i = 6 and t = 0.5, so the gain lies halfway between 0.501187 and
    // 0.707946, about 0.6046.
    const auto t = p - static_cast<float> (i);
    return drawbarCurve[i] + (drawbarCurve[i + 1] - drawbarCurve[i]) * t;
}

// The 27 drawbar targets lie in three runs of nine: upper from 0, lower from 9, pedal from 18.
// volumeTarget is left alone, since no row read here feeds it.
void TonewheelOrganEngine::updateBlockTargets (const OrganParameterSnapshot& s) noexcept
{
    for (int d = 0; d < 9; ++d)
    {
        // Adding d to the first row relies on a manual's nine drawbar rows standing one after
        // another, in drawbar order, in the parameter list.
        drawbarTarget[d] = drawbarGain (s[OrganParam::upper16 + d]);
        drawbarTarget[9 + d] = drawbarGain (s[OrganParam::lower16 + d]);
        drawbarTarget[18 + d] = 0.0f;
    }

    // The pedal has only its 16' and 8' drawbars.
    drawbarTarget[18 + 0] = drawbarGain (s[OrganParam::pedal16]);
    drawbarTarget[18 + 2] = drawbarGain (s[OrganParam::pedal8]);

    expressionTarget = clampUnit (s[OrganParam::expression]);
    masterTarget = decibelsToGain (s[OrganParam::masterGain]);
    clickLevel = clampUnit (s[OrganParam::contactsClick]);

    const bool polyphonic = s[OrganParam::pedalMode] >= 0.5f;

    // Only a real change of mode calls updatePedalMode, so moving some other row does not run the
    // switch again.
    if (polyphonic != polyphonicPedal)
        updatePedalMode (polyphonic);

    for (auto& m : manuals)
        m.keying.setPerformanceEnvelopeMilliseconds (s[OrganParam::performanceAttack], s[OrganParam::performanceRelease]);

    configureCharacter (s);
    configurePercussion (s);
    configureScanner (s);
    configureAmp (s);
    configureRotary (s);
}

void TonewheelOrganEngine::configureCharacter (const OrganParameterSnapshot& s) noexcept
{
    const auto profile = roundedChoice (s[OrganParam::tonewheelProfile]);
    const auto a = clampUnit (s[OrganParam::characterAge]);
    const auto l = clampUnit (s[OrganParam::characterLeakage]);
    const auto c = clampUnit (s[OrganParam::characterCrosstalk]);

    TonewheelCharacterParameters p;
    p.hum = clampUnit (s[OrganParam::characterHum]);
    p.transformer = clampUnit (s[OrganParam::transformer]);
    p.humHz = 60.0f;
    p.smoothingMs = 40.0f;

    // With the age row at 0.5, profile 0 plays 0.225, profile 1 plays 0.7, profile 2 plays 0.88
    // and any other value 0.5. Profiles 1 and 2 add fixed amounts, so they keep some age, leakage
    // and crosstalk even with the rows at zero; those sums can pass 1 and are clamped a second
    // time.
    switch (profile)
    {
        case 0:  p.age = 0.45f * a; p.leakage = 0.55f * l; p.crosstalk = 0.55f * c; p.noise = 0.0f; break;
        case 1:  p.age = clampUnit (a + 0.2f); p.leakage = clampUnit (l + 0.1f); p.crosstalk = clampUnit (c + 0.08f); p.noise = 0.07f; break;
        case 2:  p.age = clampUnit (a + 0.38f); p.leakage = clampUnit (l + 0.22f); p.crosstalk = clampUnit (c + 0.2f); p.noise = 0.16f; break;
        default: p.age = a; p.leakage = l; p.crosstalk = c; p.noise = 0.0f; break;
    }

    character.setParameters (p);
}

void TonewheelOrganEngine::configurePercussion (const OrganParameterSnapshot& s) noexcept
{
    const bool on = s[OrganParam::percussionEnabled] >= 0.5f;

    // percussionEnabled still holds the previous state here, so this test must stand before the
    // assignment below. Sounding percussion is cut only on the step from on to off.
    if (percussionEnabled && ! on)
        percussion.allNotesOff();

    percussionEnabled = on;
    percussion.setHarmonic (s[OrganParam::percussionHarmonic] >= 0.5f ? PercussionHarmonic::third : PercussionHarmonic::second);
    percussion.setVolume (s[OrganParam::percussionVolume] >= 0.5f ? PercussionVolume::normal : PercussionVolume::soft);
    percussion.setTiming (s[OrganParam::percussionDecay] >= 0.5f ? PercussionTiming::slow : PercussionTiming::fast);
    percussion.setTriggerMode (s[OrganParam::percussionRetrigger] >= 0.5f ? PercussionTriggerMode::everyKey : PercussionTriggerMode::single);
}

void TonewheelOrganEngine::configureScanner (const OrganParameterSnapshot& s) noexcept
{
    ScannerParameters p;
    // Clamping before the cast means that no row value can produce a mode outside 0..6.
    p.mode = static_cast<ScannerMode> (std::clamp (roundedChoice (s[OrganParam::scannerMode]), 0, 6));
    p.character = 0;
    p.rate = 1.0f;
    p.depth = 1.0f;
    p.mix = clampUnit (s[OrganParam::scannerMix]);
    p.spread = spec.quality == 0 ? 0.08f : 0.16f;
    p.age = clampUnit (s[OrganParam::characterAge]);
    p.noise = 0.0f;
    p.intensity = clampUnit (s[OrganParam::worshipIntensity]);
    p.output = 1.0f;

    scanners[0].setParameters (p);
    scanners[1].setParameters (p);
    // The pedal shares every setting but the mode, so this line must follow the calls for the two
    // manuals.
    p.mode = 0;
    scanners[2].setParameters (p);
}

void TonewheelOrganEngine::configureAmp (const OrganParameterSnapshot& s) noexcept
{
    const auto profile = roundedChoice (s[OrganParam::ampProfile]);

    OrganAmpParameters p;
    // Five choices share four amplifier profiles: 0 or less gives 0, 1 gives 1, 2 and 3 both give
    // 2, and 4 or more gives 3.
    p.profile = static_cast<OrganAmpProfile> (profile <= 0 ? 0 : profile == 1 ? 1 : profile <= 3 ? 2 : 3);
    p.drive = clampUnit (s[OrganParam::driveAmount]);

    // Choice 3 differs from choice 2 only by this extra drive: 0.5 becomes 0.68, and 0.9 stops at
    // 1.
    if (profile == 3)
        p.drive = clampUnit (p.drive + 0.18f);

    p.transformer = 0.24f + 0.3f * clampUnit (s[OrganParam::transformer]);
    // The age row that wears the wheels and scanners also sets the sag, from 0.16 to 0.54, so some
    // sag remains at age 0.
    p.sag = 0.16f + 0.38f * clampUnit (s[OrganParam::characterAge]);
    p.lowCut = 0.24f;
    p.tone = clampUnit (s[OrganParam::ampTone]);
    p.presence = 0.42f;
    p.cabinet = 0.62f;
    p.intensity = clampUnit (s[OrganParam::worshipIntensity]);
    p.output = 0.92f;
    p.compensateDrive = true;
    p.softClip = true;
    amp.setParameters (p);
}

void TonewheelOrganEngine::configureRotary (const OrganParameterSnapshot& s) noexcept
{
    const auto I = clampUnit (s[OrganParam::worshipIntensity]);

    RotaryParameters p;
    p.speedMode = static_cast<RotarySpeedMode> (std::clamp (roundedChoice (s[OrganParam::rotaryMode]), 0, 3));
    // The intensity row picks the perspective as well as being passed on below: 0.7 gives 1 and
    // 0.8 gives 4.
    p.perspective = I > 0.72f ? 4 : 1;
    p.mix = clampUnit (s[OrganParam::rotaryMix]);
    p.crossoverHz = s[OrganParam::rotaryCrossover];
    p.hornLevel = decibelsToGain (s[OrganParam::rotaryHornLevel]);
    p.drumLevel = decibelsToGain (s[OrganParam::rotaryDrumLevel]);
    p.hornSlowHz = 0.76f;
    p.hornFastHz = 6.15f;
    p.drumSlowHz = 0.62f;
    p.drumFastHz = 5.05f;
    // The drum's times are more than three times the horn's, so the two rotors reach a new speed
    // at different moments.
    p.hornAccelerationSeconds = 1.2f;
    p.hornDecelerationSeconds = 0.86f;
    p.drumAccelerationSeconds = 3.85f;
    p.drumDecelerationSeconds = 3.1f;
    p.brakeSeconds = 0.22f;
    p.dopplerDepth = 0.72f;
    p.amplitudeDepth = 0.66f;
    p.micDistance = clampUnit (s[OrganParam::rotaryMicDistance]);
    p.stereoWidth = clampUnit (s[OrganParam::rotaryStereoWidth]);
    p.cabinetBody = 0.34f;
    p.darkness = 0.22f;
    p.room = 0.32f * clampUnit (s[OrganParam::rotaryRoom]);
    p.intensity = I;
    p.outputGain = 0.9f;
    p.reverseRotation = false;
    rotary.setParameters (p);
}

} // namespace solmeaorgan
