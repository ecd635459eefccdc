#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Constant data of the pipe model.
namespace belvarion::nord::pipetables
{
extern const std::array<std::array<uint8_t, 9>, 128> kKeyPipes;
extern const std::array<int32_t, 184> kIncrementTuned;
extern const std::array<int32_t, 184> kIncrementDetuned;
constexpr std::array<uint8_t, 9> kRankGain { 0, 3, 6, 13, 22, 39, 62, 87, 127 };
extern const std::array<int32_t, 92> kAttackPipe2;
constexpr std::array<std::array<float, 4>, 4> kMix { { { 0.99999988f, 0.0f, 0.0f, 0.99999988f },
                                                       { 0.99999988f, 0.0f, 0.0f, 0.0f },
                                                       { 0.75f, 0.75f, 0.375f, 0.375f },
                                                       { 0.75f, 0.0f, 0.75f, 0.0f } } };
/** Two single-cycle waveforms of 4,096 steps, interleaved (step * 2 + column). */
extern const std::array<float, 8192> kWave;
constexpr int32_t kWaveSelectPipe1 = 795877;
constexpr int32_t kWaveSelectPipe2 = 796245;
} // namespace belvarion::nord::pipetables

namespace belvarion::nord
{

/** The stereo pipe-organ model (Pipe 1 and Pipe 2): 92 pipes, each two table oscillators, driven by nine ranks
    that follow the drawbars; every pipe's level glides towards its target, which gives the pipes their speech.
    One pass writes two stereo frames (left 1, right 1, left 2, right 2).
    Threads: audio thread only (the one that renders its player); reset from the player's prepare. Nothing
    allocates. */
class NordOrganPipe
{
public:
    static constexpr int kChannels = 2;
    static constexpr int kPipes = 92;

    NordOrganPipe();

    void reset();
    void keyDown (int key, int velocity);
    void keyUp (int key);
    void recompute();
    void renderPass (float* out);

    /** Applies a packed organ settings word: the model (engine selector 2 is Pipe 2), the vibrato switch (the
        detuned table) and the nine drawbar nibbles as rank gains, then recomputes. */
    void applySettings (uint64_t settingsWord);
    /** The layer wants a mono signal on the left channel (its rotary speaker is on). */
    void setMonoLeft (bool mono);
    void setPitchFactor (int32_t q31);
    void allNotesOff();

    // Inspection.
    int32_t pipeGainOf (int pipe) const { return pipeGain[(size_t) pipe]; }
    float pipeTargetOf (int pipe) const { return pipeTarget[(size_t) pipe]; }
    float pipeLevelOf (int pipe) const { return pipeLevel[(size_t) pipe]; }
    float attackCoefOf (int pipe) const { return attackCoef[(size_t) pipe]; }
    bool isPipe2() const { return pipe2; }
    bool isDetuned() const { return detuned; }
    int heldKeyCount() const { return heldKeys; }
    int32_t incrementOf (int oscillator) const { return increments[(size_t) oscillator]; }

private:
    std::array<int32_t, 184> increments {};
    std::array<float, kPipes> pipeLevel {};
    std::array<float, kPipes> pipeTarget {};
    int32_t waveSelect = 0;
    std::array<float, kPipes> attackCoef {};
    std::array<float, 4> mixSmoothing {};
    std::array<float, 2> mixATarget {}, mixACurrent {};
    std::array<float, kPipes> keepCoef {};
    std::array<float, 2> mixBTarget {}, mixBCurrent {};
    float gainTarget = 0.0f, gainCoefficient = 0.0f, gainCurrent = 0.0f;
    std::array<uint32_t, 184> phases {};
    int32_t pitchFactor = 0;
    std::array<int32_t, 184> scaledIncrements {};
    std::array<int32_t, 184> doubledIncrements {};
    std::array<int32_t, kPipes> pipeGain {};
    std::array<uint8_t, 9> rankGain {};
    std::array<uint8_t, 128> keyVelocity {};
    std::array<uint8_t, 128> keyHeld {};
    int32_t heldKeys = 0;
    bool pipe2 = false;
    bool detuned = false;
    bool monoLeft = false;
    bool incrementsDirty = false;

    explicit NordOrganPipe (int); // the reset state

    void loadIncrementsAndMix();
    int32_t contribution (int key, int rank) const;
};

} // namespace belvarion::nord
