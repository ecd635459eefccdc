/*
 * Drives the rotor model in three ways: by single speed steps, by idle advances that carry no
 * audio, and by passes that also produce sound. A speed setting selects a target, later steps move
 * the rotor towards it, and the phase follows from the increment that belongs to the current
 * speed. The tests pin how long those moves take, where a stop ends, and that idle time and audio
 * passes leave the same state.
 */
#include "nord/fx/NordRotary.h"

#include <gtest/gtest.h>

namespace belvarion::nord
{


/** Rotor steps until the rotor's speed stops changing. */
static int rotaryStepsToSettle (NordRotary& r, int index)
{
    int steps = 0;
    // The last call, which reports no change, is not counted. The cap turns a rotor that never
    // settles into a failed comparison instead of a hang.
    while (r.stepRotor (r.rotor (index), index) && steps < 5000)
        ++steps;
    return steps;
}

TEST (NordRotary, RotorsAccelerateAndSlowByTheirSteps)
{
    struct Case { int index; const char* name; int slowToFast; int fastToSlow; };
    const Case cases[] = { { 1, "horn", 19, 16 }, { 0, "drum", 116, 53 } };

    for (const auto& c : cases)
    {
        NordRotary r;
        r.setSpeed (64);
        // Settles at the slow speed first, so that the next count starts there and not at rest.
        rotaryStepsToSettle (r, c.index);
        EXPECT_DOUBLE_EQ (r.rotor (c.index).speed, r.rotor (c.index).slow) << c.name;

        r.setSpeed (127);
        EXPECT_EQ (rotaryStepsToSettle (r, c.index), c.slowToFast) << c.name;
        EXPECT_DOUBLE_EQ (r.rotor (c.index).speed, r.rotor (c.index).fast);

        r.setSpeed (64);
        EXPECT_EQ (rotaryStepsToSettle (r, c.index), c.fastToSlow) << c.name;
        // The increment must be refreshed by the last step too, or the phase would keep turning at
        // an older speed.
        EXPECT_EQ (r.rotor (c.index).increment, NordRotary::incrementFor (r.rotor (c.index).slow));
    }
}

TEST (NordRotary, FreeStopBrakesToRestWhereTheRotorsAre)
{
    NordRotary r;
    r.setSpeed (127);
    for (int k = 0; k < 200; ++k)
        r.advanceIdle (1200);
    ASSERT_DOUBLE_EQ (r.horn().speed, 7.0);

    r.setSpeed (0);
    double previous = r.horn().speed;
    int steps = 0;

    // Braking has to reach exactly 0; a speed that only crept towards it would run into the cap.
    while (r.horn().speed > 0.0 && steps < 2000)
    {
        r.advanceIdle (1200);
        EXPECT_LE (r.horn().speed, previous);
        previous = r.horn().speed;
        ++steps;
    }

    EXPECT_EQ (r.horn().speed, 0.0);
    EXPECT_EQ (r.horn().increment, 0u);
    EXPECT_LT (steps, 200);
}

TEST (NordRotary, AStopAngleWithSilentInputSnapsTheRotorsThere)
{
    NordRotary r;
    r.setSpeed (64);
    for (int k = 0; k < 30; ++k)
        r.advanceIdle (1200);

    // The angle goes in before the speed: with one chosen, speed 0 enters state 3 at once.
    r.setStopAngle (56);
    r.setSpeed (0);
    EXPECT_EQ (r.horn().state, 3);

    float out[2][2];
    for (int k = 0; k < 2 * 1200 + 400; ++k)
        r.pass (0.0f, 0.0f, out);

    for (int index : { 0, 1 })
    {
        // A full turn is 2^32 and 128 << 25, so 56 stands for 56/128 of a turn, or 157.5 degrees.
        EXPECT_EQ (r.rotor (index).phase, 56u << 25) << index;
        EXPECT_EQ (r.rotor (index).state, 0) << index;
        EXPECT_EQ (r.rotor (index).speed, 0.0) << index;
    }

    r.setSpeed (127);   // any speed releases the stop
    EXPECT_EQ (r.horn().state, 0);
    EXPECT_GT (r.horn().target, 0.0);
}

TEST (NordRotary, IdleAdvanceMatchesPassesAtSteadySpeed)
{
    for (const int span : { 1, 217, 1199, 1200, 5000, 48001 })
    {
        NordRotary a;
        a.setSpeed (100);
        for (int k = 0; k < 300; ++k)
            a.advanceIdle (1200);   // steady at the target speed
        a.advanceIdle (37);         // start mid-way between two rotor steps

        // The copy starts from the same phase and counter, so any difference comes from the way
        // the span is covered.
        NordRotary b = a;
        float out[2][2];
        for (int k = 0; k < span; ++k)
            a.pass (0.1f, -0.1f, out);
        b.advanceIdle (span);

        EXPECT_EQ (a.horn().phase, b.horn().phase) << span;
        EXPECT_EQ (a.drum().phase, b.drum().phase) << span;
        EXPECT_EQ (a.getPassCounter(), b.getPassCounter()) << span;
    }
}

TEST (NordRotary, PassStaysFiniteAndBoundedOverDrive)
{
    NordRotary r;
    r.setSpeed (127);
    r.setDrive (1.0f, 1.0f);
    float out[2][2];
    float peak = 0.0f;

    for (int k = 0; k < 50000; ++k)
    {
        const float x = 0.9f * (float) std::sin (k * 0.07);
        r.pass (x, x, out);
        for (auto& f : out)
            for (float v : f)
            {
                // Needed beside the peak, because std::max (peak, NaN) returns peak and would hide
                // the NaN.
                ASSERT_TRUE (std::isfinite (v));
                peak = std::max (peak, std::abs (v));
            }
    }

    EXPECT_GT (peak, 0.01f);
    EXPECT_LT (peak, 8.0f);
}

} // namespace belvarion::nord
