#pragma once

// The values the synth renderer computes once per block and its oscillators read (private to the engine's
// sources).

#include "nord/synth/NordFmOperators.h"
#include "nord/synth/NordSynthEngine.h"

namespace belvarion::nord
{

class NordWavetableBank;

struct NordSynthEngine::Prepared
{
    const NordWavetableBank* wavetables = nullptr;
    float bend = 0.0f;
    const NordFirmwareWave* firmwareWave = nullptr;
    int tableIndex = 0;
    double fmRatio = 1.0;
    const NordFmRow* fmRow = nullptr;
    int fmCategory = 0;
    float oscLevel = 0.25f;
    double lfoRate = 2.5, vibratoRate = 5.6;
    double lfoClockMultiplier = 0.0;   // 0: free running
    double arpIncrement = 0.0;
    float gateCoefficient = 1.0f;
    int vibratoDepth = 0, vibratoDelayIndex = 0;
    bool sharedVibrato = false, sharedLfo = false;
    float lfoOffset = 1.0f, lfoPitchScale = 0.5f;
    float lfoSmoothing = 0.99f;
    float sampleDepthSmoothing = 0.0f;
    double sampleRampSpeed = 0.0;
    int unisonSetting = 0;
    bool chipRate = false;
};

namespace oscfw
{
    /** 9 entries x 4 unison rows x 52 values: the Multi waves (0..5), the Super saw and square stacks (6, 7) and
        the instrument-wave Super stack (8). */
    const float* oscConfigRow (int entry, int unison) noexcept;
}

namespace wavefw
{
    /** Row r (0..511) of the instrument-wave interpolator: 8 taps in Q31. */
    const int32_t* kernelRow (int row) noexcept;
}

/** The FM algorithm rows "A" to "E". */
extern const NordFmRow kNordFm[5];

/** The FM harmonic bank's ratios: 0.5, then 1 to 24. */
double nordFmPartial (int wave) noexcept;

} // namespace belvarion::nord
