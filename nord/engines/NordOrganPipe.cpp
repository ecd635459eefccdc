/*
 * Renders organ pipes as pairs of table oscillators whose levels glide towards targets set by the
 * held keys. A key adds an integer contribution to one pipe per drawn rank; the sum becomes the
 * pipe's target, and the key event chooses how fast the level follows. renderPass rescales the
 * increments if pitch or detuning has changed, advances the phases, sums the pipes and mixes them
 * into two stereo frames. The sums depend on the current rank gains, so a drawbar change rebuilds
 * them. After a reset all rank gains are zero, and keys stay silent until settings are applied.
 */
#include "nord/engines/NordOrganPipe.h"

#include <algorithm>
#include <cmath>

namespace belvarion::nord
{
namespace pipetables
{
namespace
{
constexpr double pipePi = 3.14159265358979323846;

// Pipe 0 gives 6509312 itself and pipe 12 twice that; pipe 91 reaches about 1.25e9, which still
// fits a signed 32-bit integer.
double pipeTunedIncrement (int pipe)
{
    return std::round (6509312.0 * std::pow (2.0, pipe / 12.0) / 256.0) * 256.0;
}

uint32_t pipeHash (uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Log-linear through (pipe, value) anchors.
double pipeAttackThrough (int pipe)
{
    const std::pair<int, double> anchors[] = { { 0, 3041 },  { 1, 3064 },  { 2, 3088 },  { 3, 3112 },
                                               { 40, 14752 }, { 41, 15815 }, { 42, 17042 }, { 43, 18475 },
                                               { 88, 77548 }, { 89, 78625 }, { 90, 79732 }, { 91, 80871 } };
    // Takes the first anchor at or above the pipe and interpolates from the one before. Pipe 64
    // lies 21/45 of the way from 43 to 88 and gets about 36,080.
    for (size_t k = 1; k < std::size (anchors); ++k)
        if (pipe <= anchors[k].first)
        {
            const auto& a = anchors[k - 1];
            const auto& b = anchors[k];
            const double x = (double) (pipe - a.first) / (double) (b.first - a.first);
            return std::exp (std::log (a.second) + x * (std::log (b.second) - std::log (a.second)));
        }
    return 80871.0;
}
} // namespace

const std::array<std::array<uint8_t, 9>, 128> kKeyPipes = [] {
    std::array<std::array<uint8_t, 9>, 128> t {};
    const int offsets[9] = { 0, 19, 12, 24, 31, 36, 40, 43, 48 };
    for (int key = 0; key < 128; ++key)
        for (int j = 0; j < 9; ++j)
        {
            int p = key - 36 + offsets[j];
            // Folds by whole octaves, keeping the note name: -6 becomes 6, and 108 becomes 79 + 17
            // % 12 = 84. The second % is needed because C++ gives a negative p a negative
            // remainder. Two ranks of one key can meet on one pipe, as ranks 0 and 2 of key 0 do
            // on pipe 0, so gains have to be added up.
            if (p < 0)
                p = ((p % 12) + 12) % 12;
            else if (p > 90)
                p = 79 + (p - 91) % 12;
            t[(size_t) key][(size_t) j] = (uint8_t) p;
        }
    return t;
}();

const std::array<int32_t, 184> kIncrementTuned = [] {
    std::array<int32_t, 184> t {};
    for (int p = 0; p < 92; ++p)
        t[(size_t) (2 * p)] = t[(size_t) (2 * p + 1)] = (int32_t) pipeTunedIncrement (p);
    return t;
}();

const std::array<int32_t, 184> kIncrementDetuned = [] {
    std::array<int32_t, 184> t {};
    for (int p = 0; p < 92; ++p)
        for (int o = 0; o < 2; ++o)
        {
            // Up to 2.5 cents, one oscillator sharp and the other flat by different amounts.
            const double cents = (o == 0 ? 1.0 : -1.0) * (0.8 + 1.7 * (double) (pipeHash ((uint32_t) (p * 2 + o)) % 1000u) / 1000.0);
            t[(size_t) (2 * p + o)] = (int32_t) std::lround (pipeTunedIncrement (p) * std::pow (2.0, cents / 1200.0));
        }
    return t;
}();

// Read as fractions of 2^23: pipe 0 covers about 0.00036 of the remaining distance per frame and
// pipe 91 about 0.0096, so low pipes speak more slowly.
const std::array<int32_t, 92> kAttackPipe2 = [] {
    std::array<int32_t, 92> t {};
    for (int p = 0; p < 92; ++p)
        t[(size_t) p] = (int32_t) std::lround (pipeAttackThrough (p));
    return t;
}();

const std::array<float, 8192> kWave = [] {
    std::array<float, 8192> t {};
    // Column 0: a principal (strong low harmonics); column 1: a flute (nearly a sine with a breath of odd ones).
    const double principal[8] = { 1.0, 0.45, 0.28, 0.16, 0.1, 0.06, 0.035, 0.02 };
    const double flute[8] = { 1.0, 0.08, 0.12, 0.02, 0.03, 0.0, 0.01, 0.0 };
    for (int s = 0; s < 4096; ++s)
    {
        double a = 0.0, b = 0.0;
        for (int h = 1; h <= 8; ++h)
        {
            const double phase = 2.0 * pipePi * h * s / 4096.0;
            // An offset proportional to h slides the whole cycle by 0.3 radian, about 196 steps,
            // without altering its shape.
            a += principal[h - 1] * std::sin (phase + 0.3 * h);
            b += flute[h - 1] * std::sin (phase);
        }
        t[(size_t) (2 * s)] = (float) (0.55 * a);
        t[(size_t) (2 * s + 1)] = (float) (0.85 * b);
    }
    return t;
}();
} // namespace pipetables

namespace
{
constexpr float pipeLevelScale = 1.0f / 8388608.0f;
// This and the next constant add up to 1; changed singly, levels would settle beside their
// targets.
constexpr float pipeReleaseCoef = 35832.0f / 8388608.0f;
constexpr float pipeReleaseKeep = 0.9957285f;
constexpr int32_t pipeRestingPitch = 1067461120;

// Computes increment * pitch / 2^31, rounded to nearest with ties to even. Adding 2^31 rounds a
// tie up and clearing the lowest bit makes it even: 2.5 becomes 3, then 2, while 1.5 becomes 2 and
// stays.
int32_t pipeScale (int32_t increment, int32_t pitch)
{
    const int64_t p = 2 * (int64_t) increment * (int64_t) pitch;
    int64_t r = (p + (int64_t (1) << 31)) >> 32;
    if ((p & 0xFFFFFFFFLL) == (int64_t (1) << 31))
        r &= ~int64_t (1);
    return (int32_t) r;
}
} // namespace

NordOrganPipe::NordOrganPipe()
{
    reset();
}

// Overwrites the whole object, including held keys, phases, drawbars and the mono flag. The int
// constructor must not call reset, or the two would recurse without end.
void NordOrganPipe::reset()
{
    *this = NordOrganPipe (0);
}

NordOrganPipe::NordOrganPipe (int)
{
    pitchFactor = pipeRestingPitch;
    mixSmoothing = { 0.01f, 0.01f, 0.99f, 0.99f };
    gainTarget = 0.9999999f;
    gainCoefficient = 0.99f;
    waveSelect = pipetables::kWaveSelectPipe1;
    increments = pipetables::kIncrementTuned;
    incrementsDirty = true;
    mixATarget = { 1.0f, 0.0f };
    mixBTarget = { 0.0f, 1.0f };
    recompute();
}

// keyUp takes away exactly what keyDown added as long as rank gain and velocity are unchanged.
// Velocity 127 on a full drawbar gives 127 * 1008 = 128016.
int32_t NordOrganPipe::contribution (int key, int rank) const
{
    return rankGain[(size_t) rank] * ((keyVelocity[(size_t) key] * 127) >> 4);
}

void NordOrganPipe::keyDown (int key, int velocity)
{
    // A repeated key-down is dropped; adding it twice would leave gain behind after a single
    // key-up.
    if (key < 0 || key > 127 || keyHeld[(size_t) key] != 0)
        return;
    // Stored first because contribution reads it. Velocity 0 counts as 1, not as a release.
    keyVelocity[(size_t) key] = (uint8_t) std::clamp (velocity, 1, 127);
    for (int j = 0; j < 9; ++j)
    {
        if (rankGain[(size_t) j] == 0)
            continue;
        const int p = pipetables::kKeyPipes[(size_t) key][(size_t) j];
        pipeGain[(size_t) p] += contribution (key, j);
        const float a = (float) (pipe2 ? pipetables::kAttackPipe2[(size_t) p] : 80871) * pipeLevelScale;
        // The latest key event sets the speed of the whole pipe, including the share owed to other
        // held keys.
        attackCoef[(size_t) p] = a;
        keepCoef[(size_t) p] = 1.0f - a;
        pipeTarget[(size_t) p] = (float) pipeGain[(size_t) p] * pipeLevelScale;
    }
    keyHeld[(size_t) key] = 1;
    ++heldKeys;
}

void NordOrganPipe::keyUp (int key)
{
    if (key < 0 || key > 127 || keyHeld[(size_t) key] == 0)
        return;
    for (int j = 0; j < 9; ++j)
    {
        if (rankGain[(size_t) j] == 0)
            continue;
        const int p = pipetables::kKeyPipes[(size_t) key][(size_t) j];
        // If another held key shares the pipe, its part remains and the level falls to that
        // instead of zero.
        pipeGain[(size_t) p] -= contribution (key, j);
        attackCoef[(size_t) p] = pipeReleaseCoef;
        keepCoef[(size_t) p] = pipeReleaseKeep;
        pipeTarget[(size_t) p] = (float) pipeGain[(size_t) p] * pipeLevelScale;
    }
    keyHeld[(size_t) key] = 0;
    --heldKeys;
}

// Rebuilds sums and targets but leaves the levels alone, so a drawbar change glides instead of
// jumping. Every pipe gets the release speed, even one still in its attack.
void NordOrganPipe::recompute()
{
    pipeGain.fill (0);
    for (int key = 0; key < 128; ++key)
        if (keyHeld[(size_t) key] != 0)
            for (int j = 0; j < 9; ++j)
                if (rankGain[(size_t) j] != 0)
                    pipeGain[pipetables::kKeyPipes[(size_t) key][(size_t) j]] += contribution (key, j);
    for (int p = 0; p < kPipes; ++p)
    {
        pipeTarget[(size_t) p] = (float) pipeGain[(size_t) p] * pipeLevelScale;
        attackCoef[(size_t) p] = pipeReleaseCoef;
        keepCoef[(size_t) p] = pipeReleaseKeep;
    }
}

void NordOrganPipe::loadIncrementsAndMix()
{
    increments = detuned ? pipetables::kIncrementDetuned : pipetables::kIncrementTuned;
    incrementsDirty = true;
    // Rows run tuned, tuned mono, detuned, detuned mono. Entries 0 and 1 take oscillator 1 to the
    // left and 2 to the right; entries 2 and 3 cross them over. Row 3 therefore sends 0.75 of both
    // to the left and nothing to the right.
    const auto& row = pipetables::kMix[(size_t) (2 * (detuned ? 1 : 0) + (monoLeft ? 1 : 0))];
    mixATarget = { row[0], row[1] };
    mixBTarget = { row[2], row[3] };
}

void NordOrganPipe::applySettings (uint64_t settingsWord)
{
    const bool wantPipe2 = ((settingsWord >> 45) & 7u) == 2u;
    // A model change releases all keys, which must be pressed again to sound. Their tails already
    // use the new waveform.
    if (wantPipe2 != pipe2)
        for (int key = 0; key < 128; ++key)
            keyUp (key);
    pipe2 = wantPipe2;
    waveSelect = pipe2 ? pipetables::kWaveSelectPipe2 : pipetables::kWaveSelectPipe1;
    const bool wantDetuned = ((settingsWord >> 40) & 1u) != 0;
    if (wantDetuned != detuned)
    {
        detuned = wantDetuned;
        loadIncrementsAndMix();
    }
    // Four bits per drawbar, with values above 8 treated as 8; a nibble of 5 selects gain 39.
    for (int j = 0; j < 9; ++j)
        rankGain[(size_t) j] = pipetables::kRankGain[(size_t) std::clamp ((int) ((settingsWord >> (4 * j)) & 15u), 0, 8)];
    recompute();
}

void NordOrganPipe::setMonoLeft (bool mono)
{
    if (mono == monoLeft)
        return;
    monoLeft = mono;
    loadIncrementsAndMix();
}

void NordOrganPipe::setPitchFactor (int32_t q31)
{
    pitchFactor = q31;
    incrementsDirty = true;
}

// The pipes still fade at the release speed; their levels are not cut.
void NordOrganPipe::allNotesOff()
{
    for (int key = 0; key < 128; ++key)
        keyUp (key);
}

void NordOrganPipe::renderPass (float* out)
{
    if (incrementsDirty)
    {
        for (int i = 0; i < 184; ++i)
        {
            scaledIncrements[(size_t) i] = pipeScale (increments[(size_t) i], pitchFactor);
            doubledIncrements[(size_t) i] = 2 * scaledIncrements[(size_t) i];
        }
        incrementsDirty = false;
    }
    // Advances every oscillator by two frames, silent ones included. The unsigned sum wraps after
    // one full cycle, and the first frame is read one increment back from the new phase.
    for (int i = 0; i < 184; ++i)
        phases[(size_t) i] += (uint32_t) doubledIncrements[(size_t) i];

    const size_t column = waveSelect == pipetables::kWaveSelectPipe2 ? 1 : 0;
    auto wave = [column] (uint32_t phase) { return pipetables::kWave[(size_t) (phase >> 20) * 2 + column]; };
    float s1[2] {}, s2[2] {};
    for (int p = 0; p < kPipes; ++p)
    {
        float level = pipeLevel[(size_t) p];
        const float target = pipeTarget[(size_t) p];
        if (level == 0.0f && target == 0.0f)
            continue;
        const float a = attackCoef[(size_t) p], keep = keepCoef[(size_t) p];
        const uint32_t phase1 = phases[(size_t) (2 * p)], phase2 = phases[(size_t) (2 * p + 1)];
        level = level * keep + target * a;
        s1[0] += wave (phase1 - (uint32_t) scaledIncrements[(size_t) (2 * p)]) * level;
        s2[0] += wave (phase2 - (uint32_t) scaledIncrements[(size_t) (2 * p + 1)]) * level;
        if (! (level == 0.0f && target == 0.0f))
        {
            level = level * keep + target * a;
            s1[1] += wave (phase1) * level;
            s2[1] += wave (phase2) * level;
        }
        // A released pipe ends at exact zero instead of lingering at the smallest denormal.
        if (target == 0.0f && std::abs (level) < 1.0e-10f)
            level = 0.0f;
        // A pipe released from 0.0153 takes about 4,400 frames to reach the zero limit, after
        // which the loop skips it.
        pipeLevel[(size_t) p] = level;
    }
    for (int f = 0; f < 2; ++f)
    {
        for (int k = 0; k < 2; ++k)
        {
            // Runs per frame, not per pass. Mix and gain start at zero after a reset and each
            // covers about 63 per cent of its way in 100 frames, so the output fades in.
            mixACurrent[(size_t) k] = mixACurrent[(size_t) k] * mixSmoothing[2] + mixATarget[(size_t) k] * mixSmoothing[0];
            mixBCurrent[(size_t) k] = mixBCurrent[(size_t) k] * mixSmoothing[3] + mixBTarget[(size_t) k] * mixSmoothing[1];
        }
        gainCurrent = gainCurrent * gainCoefficient + gainTarget * (1.0f - gainCoefficient);
        out[2 * f] = (mixACurrent[0] * s1[f] + mixBCurrent[0] * s2[f]) * gainCurrent;
        out[2 * f + 1] = (mixACurrent[1] * s2[f] + mixBCurrent[1] * s1[f]) * gainCurrent;
    }
}

} // namespace belvarion::nord
