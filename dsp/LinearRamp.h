#pragma once

namespace belvarion::fx
{

/** A linear ramp of a float towards a target over a fixed number of samples. A new target starts a fresh ramp
    from the current value only when it differs from the old target; a ramp of length 0 jumps. One owner thread. */
class LinearRamp
{
public:
    /** Sets the ramp length in samples for the ramps that start from now on. */
    void setLength (int samples) noexcept { length = samples > 0 ? samples : 0; }

    /** Jumps to a value at once, ending any running ramp. */
    void jumpTo (float value) noexcept
    {
        current = target = value;
        stepsLeft = 0;
        step = 0.0f;
    }

    void setTarget (float newTarget) noexcept
    {
        if (newTarget == target)
            return;

        target = newTarget;

        if (length <= 0)
        {
            jumpTo (newTarget);
            return;
        }

        stepsLeft = length;
        step = (target - current) / (float) length;
    }

    /** Advances one sample and returns the new value. */
    float next() noexcept
    {
        if (stepsLeft <= 0)
            return current;

        if (--stepsLeft == 0)
            current = target;
        else
            current += step;

        return current;
    }

    /** Advances `samples` samples at once. */
    void skip (int samples) noexcept
    {
        if (samples <= 0 || stepsLeft <= 0)
            return;

        if (samples >= stepsLeft)
        {
            jumpTo (target);
            return;
        }

        stepsLeft -= samples;
        current += step * (float) samples;
    }

    bool isRunning() const noexcept { return stepsLeft > 0; }
    float getCurrent() const noexcept { return current; }
    float getTarget() const noexcept { return target; }
    int getLength() const noexcept { return length; }

private:
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int stepsLeft = 0, length = 0;
};

} // namespace belvarion::fx
