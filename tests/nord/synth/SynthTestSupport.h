#pragma once

// Small helpers of the synth engine's tests: prepared engines, rendering into buffers, level and periodicity
// measurements.

#include "nord/synth/NordSynthEngine.h"

#include <cmath>
#include <memory>
#include <vector>

namespace belvarion::test::synth
{

using nord::NordSynthEngine;
using nord::NordSynthParams;

struct Rendered
{
    std::vector<float> left, right;
};

inline std::unique_ptr<NordSynthEngine> preparedEngine (double rate = 48000.0, const NordSynthParams& params = {})
{
    auto engine = std::make_unique<NordSynthEngine>();
    engine->prepare (rate, 256);
    engine->setParams (params);
    return engine;
}

/** Renders `count` samples in blocks of `block` (the engine adds into zeroed buffers). */
inline Rendered render (NordSynthEngine& engine, int count, int block = 256)
{
    Rendered r;
    r.left.assign ((size_t) count, 0.0f);
    r.right.assign ((size_t) count, 0.0f);
    for (int at = 0; at < count; at += block)
        engine.renderBlock (r.left.data() + at, r.right.data() + at, std::min (block, count - at));
    return r;
}

inline double rms (const std::vector<float>& x, size_t from = 0, size_t to = 0)
{
    if (to == 0 || to > x.size())
        to = x.size();
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return to > from ? std::sqrt (sum / (double) (to - from)) : 0.0;
}

inline bool allFinite (const std::vector<float>& x)
{
    for (auto v : x)
        if (! std::isfinite (v))
            return false;
    return true;
}

/** Normalised correlation of x with itself shifted by a fractional lag (linear interpolation). */
inline double correlationAtLag (const std::vector<float>& x, size_t from, size_t length, double lag)
{
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (size_t i = from; i < from + length; ++i)
    {
        const double at = (double) i + lag;
        const auto j = (size_t) at;
        if (j + 1 >= x.size())
            break;
        const double frac = at - (double) j;
        const double y = x[j] + (x[j + 1] - x[j]) * frac;
        xy += x[i] * y;
        xx += (double) x[i] * x[i];
        yy += y * y;
    }
    return xx > 0.0 && yy > 0.0 ? xy / std::sqrt (xx * yy) : 0.0;
}

inline int activeVoices (const NordSynthEngine& engine)
{
    int n = 0;
    for (int i = 0; i < NordSynthEngine::maxVoices; ++i)
        n += engine.getVoice (i).active ? 1 : 0;
    return n;
}

} // namespace belvarion::test::synth
