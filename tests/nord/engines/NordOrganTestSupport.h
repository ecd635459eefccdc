/*
 * Organ test helpers that build a settings word, run an engine or a player into a sample vector,
 * and measure that vector. A test renders with one of the two templates at the end, then hands the
 * result to the frequency, level or finiteness check. The helpers keep no state of their own
 * between calls, but the engine or player comes in by reference, so each render continues from
 * where the previous one stopped.
 */
#pragma once

#include "nord/engines/NordRateBridge.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace belvarion::nord::organtest
{

/** Packs an organ settings word the way the layer engine publishes it. */
struct OrganWord
{
    int drawbars[9] {};
    bool percussionOn = false, third = false, fast = false, soft = false;
    bool vibratoOn = false;
    int vibrato = 0;
    bool bass = false;
    int engine = 0;

    uint64_t pack() const
    {
        // Nine 4-bit drawbar fields fill bits 0 to 35, and the flags and small fields follow up to
        // bit 47. Out-of-range drawbars saturate, so 12 is stored as 8, while vibrato and engine
        // wrap by their masks, so 9 becomes 1.
        uint64_t w = 0;
        for (int i = 0; i < 9; ++i)
            w |= (uint64_t) (std::clamp (drawbars[i], 0, 8) & 15) << (4 * i);
        w |= (uint64_t) percussionOn << 36 | (uint64_t) third << 37 | (uint64_t) fast << 38 | (uint64_t) soft << 39;
        w |= (uint64_t) vibratoOn << 40 | (uint64_t) (vibrato & 7) << 41 | (uint64_t) bass << 44;
        w |= (uint64_t) (engine & 7) << 45;
        return w;
    }
};

inline OrganWord organOnlyDrawbar (int index, int position = 8)
{
    OrganWord w;
    w.drawbars[index] = position;
    return w;
}

inline OrganWord organFullRegistration()
{
    OrganWord w;
    for (int& d : w.drawbars)
        d = 8;
    return w;
}

inline double organEqualTempered (int key) { return 440.0 * std::pow (2.0, (key - 69) / 12.0); }

inline double organCents (double measured, double expected) { return 1200.0 * std::log2 (measured / expected); }

/** Frequency of the strongest spectral peak between low and high Hz: Hann-windowed FFT of the signal's first
    2^16 samples (zero-padded when shorter), refined by Gaussian interpolation of the peak bin. */
inline double organPeakFrequency (const std::vector<float>& signal, double rate, double low, double high)
{
    constexpr int order = 16;
    constexpr int size = 1 << order;
    juce::dsp::FFT fft (order);
    // JUCE transforms in place and needs a buffer of twice the FFT size.
    std::vector<float> data (2 * (size_t) size, 0.0f);
    const size_t n = std::min (signal.size(), (size_t) size);
    for (size_t i = 0; i < n; ++i)
        data[i] = signal[i] * (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) i / (double) (n - 1)));
    fft.performFrequencyOnlyForwardTransform (data.data());
    const double binHz = rate / size;
    int best = -1;
    // The search stays within bins 1 to size / 2 - 2, so both neighbours of the peak exist. An
    // empty range leaves best at -1 and the result at 0.
    for (int k = std::max (1, (int) (low / binHz)); k < std::min (size / 2 - 1, (int) (high / binHz) + 1); ++k)
        if (best < 0 || data[(size_t) k] > data[(size_t) best])
            best = k;
    if (best < 1)
        return 0.0;
    const double a = std::log (std::max (1.0e-20, (double) data[(size_t) best - 1]));
    const double b = std::log (std::max (1.0e-20, (double) data[(size_t) best]));
    const double c = std::log (std::max (1.0e-20, (double) data[(size_t) best + 1]));
    // This is the vertex of a parabola through the three logarithms. With a equal to b and c
    // lower, the shift is -0.5, halfway to the lower bin.
    const double shift = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (best + shift) * binHz;
}

inline double organRms (const std::vector<float>& s, size_t from = 0)
{
    double sum = 0.0;
    for (size_t i = from; i < s.size(); ++i)
        sum += (double) s[i] * s[i];
    // The size test comes first because the unsigned difference would wrap for a start beyond the
    // end.
    return s.size() > from ? std::sqrt (sum / (double) (s.size() - from)) : 0.0;
}

inline bool organAllFinite (const std::vector<float>& s)
{
    return std::all_of (s.begin(), s.end(), [] (float v) { return std::isfinite (v); });
}

/** Runs an engine's passes directly at the engine rate (channel 0 only). */
template <typename Engine>
std::vector<float> organEnginePasses (Engine& engine, int passes)
{
    std::vector<float> out;
    out.reserve ((size_t) passes * 2);
    float frame[2 * Engine::kChannels];
    for (int p = 0; p < passes; ++p)
    {
        // One pass yields two successive frames, kChannels floats apart, so 8000 passes give 16000
        // samples.
        engine.renderPass (frame);
        out.push_back (frame[0]);
        out.push_back (frame[Engine::kChannels]);
    }
    return out;
}

/** Runs a player for a number of host frames, one channel. */
template <typename Player>
std::vector<float> organPlayerFrames (Player& player, int frames, int channel = 0)
{
    std::vector<float> out ((size_t) frames);
    float frame[2];
    for (int i = 0; i < frames; ++i)
    {
        player.next (frame);
        out[(size_t) i] = frame[channel];
    }
    return out;
}

} // namespace belvarion::nord::organtest
