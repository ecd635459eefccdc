/*
 * Builds piano engines for the tests, moves them through time and measures what they render.
 * pianoTestEngine prepares the engine first, then hands over the bank and the parameters. Audio is
 * rendered in blocks by pianoRender, which keeps it for measuring, or by pianoAdvance, which drops
 * it.
 */
#pragma once

#include "nord/engines/NordPianoEngine.h"
#include "tests/nord/engines/PianoTestBank.h"

#include <cmath>
#include <memory>
#include <vector>

namespace belvarion::test::pianofixture
{

/** Parameters of a piano layer that answers every pedal, with string resonance and pedal noise. */
inline nord::NordPianoParams pianoTestParams()
{
    nord::NordPianoParams p;
    p.kbTouch = 1;
    p.stringResonance = true;
    p.stringResonanceAmount = 0.45f;
    p.pedalNoise = true;
    p.sustainPedal = true;
    p.flag9 = true;
    p.gain = 1.0f;
    return p;
}

inline std::unique_ptr<nord::NordPianoEngine> pianoTestEngine (std::shared_ptr<const nord::NpnoBank> bank,
                                                                const nord::NordPianoParams& params = pianoTestParams(),
                                                                double rate = 48000.0, int block = 128)
{
    auto engine = std::make_unique<nord::NordPianoEngine>();
    engine->prepare (rate, block);
    engine->setBank (std::move (bank));
    engine->setParams (params);
    return engine;
}

struct PianoRendered
{
    std::vector<float> left, right;

    // Measures the left channel only. The default end is the largest size_t and gets clamped to
    // the length, so rms (400) on 1000 samples covers 400 to 999; an empty range gives 0.
    double rms (size_t from = 0, size_t to = (size_t) -1) const
    {
        to = std::min (to, left.size());
        double sum = 0.0;

        for (size_t i = from; i < to; ++i)
            sum += (double) left[i] * left[i];

        return to > from ? std::sqrt (sum / (double) (to - from)) : 0.0;
    }

    bool allFinite() const
    {
        for (size_t i = 0; i < left.size(); ++i)
            if (! std::isfinite (left[i]) || ! std::isfinite (right[i]))
                return false;

        return true;
    }
};

/** Renders `frames` host frames in blocks of `block`, appending to `out`. */
inline void pianoRender (nord::NordPianoEngine& engine, int frames, PianoRendered& out, int block = 128)
{
    std::vector<float> l ((size_t) block), r ((size_t) block);

    for (int done = 0; done < frames; done += block)
    {
        // The last block may be shorter: 300 frames in blocks of 128 become 128, 128 and 44. A
        // block size of 0 would never finish.
        const auto n = std::min (block, frames - done);
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        engine.renderBlock (l.data(), r.data(), n);
        out.left.insert (out.left.end(), l.begin(), l.begin() + n);
        out.right.insert (out.right.end(), r.begin(), r.begin() + n);
    }
}

inline PianoRendered pianoRender (nord::NordPianoEngine& engine, int frames, int block = 128)
{
    PianoRendered out;
    pianoRender (engine, frames, out, block);
    return out;
}

/** Renders without keeping the audio (for moving time on). */
inline void pianoAdvance (nord::NordPianoEngine& engine, int frames, int block = 128)
{
    std::vector<float> l ((size_t) block), r ((size_t) block);

    for (int done = 0; done < frames; done += block)
        engine.renderBlock (l.data(), r.data(), std::min (block, frames - done));
}

/** Indices of the active voices of a note. */
inline std::vector<int> pianoVoicesOf (const nord::NordPianoEngine& engine, int note)
{
    std::vector<int> found;

    // Slots come in ascending order, not in the order of the strikes. Releasing voices are listed
    // too until they become inactive.
    for (int i = 0; i < nord::NordPianoEngine::kVoiceCount; ++i)
        if (engine.getVoice (i).active && engine.getVoice (i).note == note)
            found.push_back (i);

    return found;
}

/** Frequency from rising zero crossings of the left channel over [from, to). */
inline double pianoMeasuredHz (const PianoRendered& out, size_t from, size_t to, double rate)
{
    int first = -1, last = -1, count = 0;

    for (size_t i = from + 1; i < to && i < out.left.size(); ++i)
    {
        // Asking for a sample below zero followed by one at or above it counts a sample of exactly
        // 0 only once.
        if (out.left[i - 1] < 0.0f && out.left[i] >= 0.0f)
        {
            if (first < 0)
                first = (int) i;
            last = (int) i;
            ++count;
        }
    }

    // Crossings enclose one period fewer than their count: at 100, 200 and 300 with 48 kHz this
    // gives 2 * 48000 / 200 = 480 Hz. With fewer than two there is no period to measure, and the
    // result is 0.
    return count > 1 ? (count - 1) * rate / (double) (last - first) : 0.0;
}

} // namespace belvarion::test::pianofixture
