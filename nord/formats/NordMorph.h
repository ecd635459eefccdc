#pragma once

#include <cstdint>

namespace belvarion::nord
{

/** Morph amounts of one value: modulation wheel, aftertouch and control pedal, in that order. */
struct NordMorphTriple
{
    int32_t wheel = 0;
    int32_t aftertouch = 0;
    int32_t pedal = 0;

    bool operator== (const NordMorphTriple& o) const noexcept
    {
        return wheel == o.wheel && aftertouch == o.aftertouch && pedal == o.pedal;
    }

    bool operator!= (const NordMorphTriple& o) const noexcept { return ! operator== (o); }
};

/** The current positions (0..1) of the modulation wheel, aftertouch and control pedal. */
struct NordMorphState
{
    float wheel = 0.0f;
    float aftertouch = 0.0f;
    float pedal = 0.0f;
};

} // namespace belvarion::nord
