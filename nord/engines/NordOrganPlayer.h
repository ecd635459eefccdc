#pragma once

#include "nord/engines/NordRateBridge.h"

#include <array>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
 #include "dsp/FloatPairLoad.h"
#endif

namespace belvarion::nord
{

/** The player's sixteen tap weights for a read position `frac` (0..1) past an engine frame: tap j (-7..8, at
    weights[j + 7]) weighs the table linearly interpolated at |frac - j| * 256, or 0 beyond the table's end.
    Four taps at a time where the processor has SSE2, with the same operations per tap. */
inline void organTapWeights (const float* kernel, float frac, float* weights)
{
#if defined(__SSE2__) || defined(_M_X64)
    const __m128 f = _mm_set1_ps (frac);
    const __m128 signBit = _mm_set1_ps (-0.0f);
    for (int q = 0; q < 4; ++q)
    {
        const float first = (float) (4 * q - 7);
        const __m128 j = _mm_set_ps (first + 3.0f, first + 2.0f, first + 1.0f, first);
        const __m128 x = _mm_mul_ps (_mm_andnot_ps (signBit, _mm_sub_ps (f, j)), _mm_set1_ps (256.0f));
        const __m128i whole = _mm_cvttps_epi32 (x);
        const __m128i inside = _mm_cmplt_epi32 (whole, _mm_set1_epi32 (2048));
        const __m128i index = _mm_and_si128 (whole, inside);
        // Each tap's two neighbouring table entries in one load, then split into the lower and upper entries.
        const auto pair = [kernel] (int i) { return realtime::loadFloatPair (kernel + i); };
        const __m128 pairs01 = _mm_movelh_ps (pair (_mm_cvtsi128_si32 (index)), pair (_mm_cvtsi128_si32 (_mm_shuffle_epi32 (index, 0x55))));
        const __m128 pairs23 = _mm_movelh_ps (pair (_mm_cvtsi128_si32 (_mm_shuffle_epi32 (index, 0xAA))),
                                              pair (_mm_cvtsi128_si32 (_mm_shuffle_epi32 (index, 0xFF))));
        const __m128 lower = _mm_shuffle_ps (pairs01, pairs23, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 upper = _mm_shuffle_ps (pairs01, pairs23, _MM_SHUFFLE (3, 1, 3, 1));
        const __m128 w = _mm_add_ps (lower, _mm_mul_ps (_mm_sub_ps (x, _mm_cvtepi32_ps (whole)), _mm_sub_ps (upper, lower)));
        _mm_storeu_ps (weights + 4 * q, _mm_and_ps (w, _mm_castsi128_ps (inside)));
    }
#else
    for (int j = -7; j <= 8; ++j)
    {
        const float x = std::abs (frac - (float) j) * 256.0f;
        const int i = (int) x;
        weights[j + 7] = i > 2047 ? 0.0f : kernel[(size_t) i] + (x - (float) i) * (kernel[(size_t) i + 1] - kernel[(size_t) i]);
    }
#endif
}

/** organTapWeights in AVX2 lanes, eight taps at a time with the same operations per tap (the same bits); only
    where organWideTapsAvailable(). */
void organTapWeightsWide (const float* kernel, float frac, float* weights);

/** Whether the processor runs organTapWeightsWide. */
bool organWideTapsAvailable();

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
                    ring[(size_t) ch][slot] = ring[(size_t) ch][slot + kRingSize] = pass[frame * Channels + ch];
            }
            framesProduced += 2;
        }

        const double whole = std::floor (readPosition);
        const auto base = (int64_t) whole;
        const auto frac = (float) (readPosition - whole);
        // The sixteen tap weights (tap j = -7..8 at weights[j + 7]; a tap beyond the kernel weighs 0), then four
        // partial sums per channel (tap j goes to sum j mod 4), added pairwise at the end.
        alignas (16) float weights[16];
        if (wideTaps)
            organTapWeightsWide (kernel.data(), frac, weights);
        else
            organTapWeights (kernel.data(), frac, weights);
        // The sixteen frames the taps read lie in one piece of the doubled ring.
        const auto first = (size_t) ((base - 7) & (kRingSize - 1));
        for (int ch = 0; ch < Channels; ++ch)
        {
            const float* frames = ring[(size_t) ch].data() + first;
#if defined(__SSE2__) || defined(_M_X64)
            // Lane l sums the taps j with j + 7 = l (mod 4), that is partial sum (l + 1) mod 4, in rising order.
            __m128 lanes = _mm_setzero_ps();
            for (int q = 0; q < 16; q += 4)
                lanes = _mm_add_ps (lanes, _mm_mul_ps (_mm_load_ps (weights + q), _mm_loadu_ps (frames + q)));
            alignas (16) float acc[4];
            _mm_store_ps (acc, lanes);
            out[ch] = (acc[3] + acc[0]) + (acc[1] + acc[2]);
#else
            float acc[4] {};
            for (int j = -7; j <= 8; ++j)
                acc[j & 3] += weights[j + 7] * frames[j + 7];
            out[ch] = (acc[0] + acc[1]) + (acc[2] + acc[3]);
#endif
        }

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
    /** Each channel's ring of engine frames held twice over (slot i at i and at i + kRingSize), so that every
        window of taps lies in one piece. */
    std::array<std::array<float, 2 * kRingSize>, Channels> ring {};
    bool wideTaps = organWideTapsAvailable();
};

} // namespace belvarion::nord
