#pragma once

#include "nord/fx/NordFxCommon.h"
#include "nord/fx/NordFxTables.h"

namespace belvarion::nord
{

/** The rotating speaker: horn and drum with their own acceleration and braking, overdrive, speaker response,
    Doppler taps and amplitude curves for two microphones per rotor. One pass takes two mono samples of the
    43402.34375 Hz stream and gives two stereo frames; rotor physics step every 1200 passes. */
class NordRotary
{
public:
    struct Rotor
    {
        double speed = 0.0, target = 0.0;
        double acceleration = 0.0, deceleration = 0.0, brakeMultiplier = 1.0, brakeOffset = 0.0;
        double slow = 0.0, fast = 0.0;
        uint32_t stopPosition = 0;
        uint32_t phase = 0, increment = 0;
        int state = 0;               // 0 running, 1 braking to position, 2 creeping to position, 3 held
        bool held = false;
    };

    struct SpeakerState
    {
        float s[4][2] {};
        float tail (const float* ring, int index, const rotarytables::Speaker& speaker) noexcept;
    };

    NordRotary();

    /** Reloads the initial state block and clears every memory (speeds 0, free stop on). */
    void reload();
    /** Clears rings, filters and smoothing states; rotor motion stays. */
    void clearAudio();

    void setSpeed (int speed);
    void setFreeStop() { freeStop = true; }
    /** Both rotors' stop angle in 1/128 turns (value x 2^25); clears free stop. */
    void setStopAngle (int value);
    void setDrive (float horn, float drum) { driveTarget[0] = horn; driveTarget[1] = drum; }
    void setCloseMic (float amount) { closeTarget = amount; }

    void pass (float in0, float in1, float (*out)[2]);
    bool stepRotor (Rotor& r, int index);
    void advanceIdle (int passes);
    /** Recomputes both phase increments from the current speeds. */
    void refreshIncrements();

    Rotor& rotor (int index) { return rotors[index & 1]; }
    const Rotor& horn() const { return rotors[1]; }
    const Rotor& drum() const { return rotors[0]; }
    bool isFreeStop() const { return freeStop; }
    int getPassCounter() const { return passCounter; }
    float getDriveTarget (int i) const { return driveTarget[i]; }
    float getCloseTarget() const { return closeTarget; }

    /** The stage's engage ramp: its value and step (written by the unit's rotary stage). */
    float engage = 0.5f, engageStep = 0.01f;

    static uint32_t incrementFor (double speed) noexcept
    {
        return (uint32_t) ((int64_t) std::trunc (speed * 8388607.0 / 11025.0) * 256);
    }

private:
    void advancePhases (int64_t passes);
    void advanceRotor (Rotor& r, int64_t passes);
    float hornTap (const float* ring, int write, float delay) const noexcept;

    Rotor rotors[2];                 // 0 drum, 1 horn
    uint32_t wobblePhase = 0, wobbleIncrement = 0;
    int passCounter = 0;
    bool freeStop = true, stopping = false;
    int lastSpeed = 64, appliedSpeed = -1;
    float closeTarget = 0.0f, close = 0.0f;
    float driveTarget[2] {}, drive[2] {};
    float inputPeak = 0.0f;

    struct Biquad { float x1 = 0, x2 = 0, y1 = 0, y2 = 0; };
    static float biquad (Biquad& s, const float* c, float x) noexcept;
    Biquad inputFilter, drumFilter, peaking[2], lowPass[2];

    float doppler[128] {};
    int dopplerIndex = 0;
    float hornRing[2][256] {};
    int hornIndex = 0;
    float speakerRing[2][1024] {};   // drum, horn; doubled for contiguous reads
    int speakerIndex = 0;
    SpeakerState speakers[2];
    float tapState[2][7][2] {};      // per microphone: four drum and three horn smoothing sections
};

} // namespace belvarion::nord
