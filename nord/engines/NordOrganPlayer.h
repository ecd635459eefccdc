#pragma once

#include "nord/engines/NordRateBridge.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace belvarion::nord
{

/** Fills the player's interpolation table: a Kaiser-windowed sinc (beta 8, half-width 8 engine frames) at
    distances n / 256 engine frames, n = 0..2048, scaled by the cut-off. */
void buildNordOrganKernel (float* kernel, double cutoff);

/** Runs one Nord organ engine at the organ engine rate and turns its passes (two engine frames each) into
    host-rate frames through a windowed-sinc interpolator over a short ring of engine frames.
    Engine needs reset() and renderPass(float*) (2 * Channels floats: frame 1 then frame 2, channels interleaved).
    Threads: prepare on the preparing thread (never while the player renders); next, resetEngine and the engine's
    entry points on the one thread that renders the layer. Nothing allocates; next does no division and no
    transcendental call. */
template <typename Engine, int Channels>
class NordOrganPlayer
{
public:
    static constexpr int kChannels = Channels;
    static constexpr int kKernelSize = 2049;
    static constexpr int kRingSize = 64;

    void prepare (double rate)
    {
        hostRate = rate < 1000.0 ? 48000.0 : rate;
        engineStep = kNordVoiceRate / hostRate;
        cutoff = 0.94 * std::min (hostRate / kNordVoiceRate, 1.0);
        buildNordOrganKernel (kernel.data(), cutoff);
        resetEngine();
    }

    /** The engine's initial state, a cleared ring and positions, keeping the kernel. */
    void resetEngine()
    {
        engineInstance.reset();
        clearRing();
        readPosition = 0.0;
        framesProduced = 0;
    }

    /** Clears the ring of engine frames only (all sound off). */
    void clearRing()
    {
        for (auto& channel : ring)
            channel.fill (0.0f);
    }

    /** One host frame: Channels floats. */
    void next (float* out)
    {
        readPosition += engineStep;
        while (readPosition + 8.0 > (double) framesProduced)
        {
            float pass[2 * Channels];
            engineInstance.renderPass (pass);
            for (int frame = 0; frame < 2; ++frame)
            {
                const auto slot = (size_t) ((framesProduced + 1 + frame) & (kRingSize - 1));
                for (int ch = 0; ch < Channels; ++ch)
                    ring[(size_t) ch][slot] = pass[frame * Channels + ch];
            }
            framesProduced += 2;
        }

        const double whole = std::floor (readPosition);
        const auto base = (int64_t) whole;
        const auto frac = (float) (readPosition - whole);
        float acc[Channels] {};
        for (int j = -7; j <= 8; ++j)
        {
            const float x = std::abs (frac - (float) j) * 256.0f;
            const int i = (int) x;
            if (i > 2047)
                continue;
            const float weight = kernel[(size_t) i] + (x - (float) i) * (kernel[(size_t) i + 1] - kernel[(size_t) i]);
            const auto slot = (size_t) ((base + j) & (kRingSize - 1));
            for (int ch = 0; ch < Channels; ++ch)
                acc[ch] += weight * ring[(size_t) ch][slot];
        }
        for (int ch = 0; ch < Channels; ++ch)
            out[ch] = acc[ch];

        if (readPosition > 1.0e9)
        {
            readPosition -= 1.0e9;
            framesProduced -= 1000000000;
        }
    }

    Engine& engine() { return engineInstance; }
    const Engine& engine() const { return engineInstance; }
    double getHostRate() const { return hostRate; }
    double getEngineStep() const { return engineStep; }
    double getCutoff() const { return cutoff; }
    double getReadPosition() const { return readPosition; }
    int64_t getFramesProduced() const { return framesProduced; }
    const std::array<float, kKernelSize>& getKernel() const { return kernel; }

    /** Moves both positions forward by the same number of engine frames, a multiple of the ring size so every
        slot keeps its frame: the state of a stream that has run that much longer. */
    void shiftPositions (int64_t frames)
    {
        readPosition += (double) frames;
        framesProduced += frames;
    }

private:
    Engine engineInstance;
    double hostRate = 48000.0;
    double engineStep = kNordVoiceRate / 48000.0;
    double cutoff = 0.94;
    double readPosition = 0.0;
    int64_t framesProduced = 0;
    std::array<float, kKernelSize> kernel {};
    std::array<std::array<float, kRingSize>, Channels> ring {};
};

} // namespace belvarion::nord
