#pragma once

/** The moving parts of the limiter's gain-reduction meter, without any drawing: a bar that follows the reduction
    with an instant attack and recovers at 28 dB/s, and a peak marker that holds the deepest reading for 1.2 s and
    then recovers at 16 dB/s. Neither ever recovers past the current reading, so a steady reading stands still and
    costs no repaint. Message thread only (the meter's timer). */
class LimiterMeterBallistics
{
public:
    static constexpr int refreshRateHz = 45;
    static constexpr float barRecoveryPerTick = 28.0f / (float) refreshRateHz;
    static constexpr float markerRecoveryPerTick = 16.0f / (float) refreshRateHz;
    static constexpr int markerHoldTicks = 54; // 1.2 s at 45 Hz
    static constexpr float repaintThresholdDb = 0.08f;

    /** One timer tick with the current reduction in dB (non-finite or positive readings count as 0). Returns
        true when the shown bar or marker changed enough to repaint. */
    bool tick (float reading) noexcept;

    /** Back to rest, as when the meter is hidden: bar, marker, hold and the last painted values all 0. */
    void rest() noexcept;

    float getBar() const noexcept { return bar; }
    float getMarker() const noexcept { return marker; }
    int getHoldLeft() const noexcept { return holdLeft; }

private:
    float bar = 0.0f;
    float marker = 0.0f;
    int holdLeft = 0;
    float lastPaintedBar = 999.0f;
    float lastPaintedMarker = 999.0f;
};
