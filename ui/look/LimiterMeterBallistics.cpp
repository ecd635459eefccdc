#include "ui/look/LimiterMeterBallistics.h"

#include <algorithm>
#include <cmath>

bool LimiterMeterBallistics::tick (float reading) noexcept
{
    const float v = std::isfinite (reading) ? std::min (reading, 0.0f) : 0.0f;

    // Recovery stops at the reading itself: recovering towards 0 past it would make the next tick's attack pull
    // the bar back, and a steady reading would flicker by a whole recovery step on every tick.
    if (bar > v)
        bar = v;
    else
        bar = std::min (v, bar + barRecoveryPerTick);

    if (marker > v)
    {
        marker = v;
        holdLeft = markerHoldTicks;
    }
    else if (holdLeft > 0)
    {
        --holdLeft;
    }
    else
    {
        marker = std::min (v, marker + markerRecoveryPerTick);
    }

    const bool moved = std::abs (bar - lastPaintedBar) > repaintThresholdDb
                    || std::abs (marker - lastPaintedMarker) > repaintThresholdDb
                    || (bar == 0.0f && lastPaintedBar != 0.0f)
                    || (marker == 0.0f && lastPaintedMarker != 0.0f);

    if (moved)
    {
        lastPaintedBar = bar;
        lastPaintedMarker = marker;
    }

    return moved;
}

void LimiterMeterBallistics::rest() noexcept
{
    bar = marker = 0.0f;
    holdLeft = 0;
    lastPaintedBar = lastPaintedMarker = 0.0f;
}
