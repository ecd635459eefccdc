/*
 * Checks velocity curves from their points to the 128-entry table, along with their text form and
 * the built-in responses. Raw points go through sanitising, which gives a sorted curve running
 * from input 1 to 127 or falls back to the identity; table building and text parsing are held to
 * the same rules. Two helpers turn curves into plain pairs and back, so that the tests can be
 * written as tables and failures print readable points. Velocity 0 stays 0 throughout, because it
 * means note-off.
 */
#include "engine/state/VelocityCurve.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

using namespace belvarion::velocity;

namespace
{
    // Stores the points as given, without sorting or clamping, since unsanitised input is what
    // most tests need. The list may hold at most Curve::maxPoints pairs because nothing checks the
    // bound here.
    Curve curveFrom (std::initializer_list<std::pair<int, int>> points)
    {
        Curve c;

        for (auto [in, out] : points)
            c.points[(size_t) c.count++] = { in, out };

        return c;
    }

    // Reads only the slots that count covers, so leftovers in the unused slots do not affect a
    // comparison.
    std::vector<std::pair<int, int>> pointsOf (const Curve& c)
    {
        std::vector<std::pair<int, int>> v;

        for (int i = 0; i < c.count; ++i)
            v.emplace_back (c.points[(size_t) i].in, c.points[(size_t) i].out);

        return v;
    }

    using Points = std::vector<std::pair<int, int>>;
    const Points identityPoints { { 1, 1 }, { 127, 127 } };
}

TEST (VelocityCurve, FreshCurveHasNoPointsAndEverySlotAtOne)
{
    Curve c;
    EXPECT_EQ (c.count, 0);

    for (auto& p : c.points)
    {
        EXPECT_EQ (p.in, 1);
        EXPECT_EQ (p.out, 1);
    }
}

// Input and output are clamped to 1 to 127, points are sorted by input, the first of several with
// equal input wins, and the outermost two are moved to 1 and 127. Fewer than two remaining points
// give the identity.
TEST (VelocityCurve, SanitisingClampsSortsDropsRepeatsAndPinsTheEnds)
{
    struct Case { Curve in; Points expected; };

    Curve negative = curveFrom ({ { 10, 20 }, { 90, 30 } });
    // The stored points are usable, so only the negative count can lead to the identity.
    negative.count = -3;

    Curve tooMany;
    // A count beyond the array must be cut to the twelve slots that exist. The last of them,
    // 111:89, is then moved to 127:89.
    tooMany.count = 40;

    for (int i = 0; i < Curve::maxPoints; ++i)
        tooMany.points[(size_t) i] = { 10 * i + 1, 100 - i };

    // In the seventh case 10:5 sorts to the front, 50:60 beats the later 50:70, and the inputs 10
    // and 50 move out to 1 and 127 with their outputs kept.
    const std::vector<Case> cases {
        { Curve {}, identityPoints },
        { negative, identityPoints },
        { curveFrom ({ { 50, 90 } }), identityPoints },
        { curveFrom ({ { 40, 10 }, { 40, 90 }, { 40, 50 } }), identityPoints },
        { curveFrom ({ { 0, 0 }, { 200, 300 } }), identityPoints },
        { curveFrom ({ { 0, 200 }, { 64, 64 }, { 64, 10 }, { 300, 90 } }), { { 1, 127 }, { 64, 64 }, { 127, 90 } } },
        { curveFrom ({ { 50, 60 }, { 50, 70 }, { 10, 5 } }), { { 1, 5 }, { 127, 60 } } },
        { curveFrom ({ { 30, 10 }, { 90, 120 } }), { { 1, 10 }, { 127, 120 } } },
        { tooMany, { { 1, 100 }, { 11, 99 }, { 21, 98 }, { 31, 97 }, { 41, 96 }, { 51, 95 }, { 61, 94 }, { 71, 93 },
                     { 81, 92 }, { 91, 91 }, { 101, 90 }, { 127, 89 } } },
    };

    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ (pointsOf (sanitised (cases[i].in)), cases[i].expected) << "case " << i;
}

TEST (VelocityCurve, TableMeetsTheKnotsWithoutOvershoot)
{
    struct Probe { int v; int expected; };
    struct Case { Curve curve; std::vector<Probe> probes; };

    // The first curve lacks its ends, so 64 lies halfway between 1:10 and 127:120 and gives 65. In
    // the peaked curve 32 and 96 are equally far from their ends and both give 78, where straight
    // lines would give 63; beside the peak the table may not exceed 127.
    const std::vector<Case> cases {
        { curveFrom ({ { 30, 10 }, { 90, 120 } }), { { 1, 10 }, { 64, 65 }, { 127, 120 } } },
        { curveFrom ({ { 1, 127 }, { 127, 1 } }), { { 1, 127 }, { 64, 64 }, { 127, 1 } } },
        { curveFrom ({ { 1, 1 }, { 64, 127 }, { 127, 1 } }),
          { { 16, 36 }, { 32, 78 }, { 48, 113 }, { 63, 127 }, { 64, 127 }, { 65, 127 }, { 96, 78 } } },
    };

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto table = buildTable (cases[i].curve);
        EXPECT_EQ (table[0], 0) << "case " << i;

        for (auto& p : cases[i].probes)
            EXPECT_EQ ((int) table[(size_t) p.v], p.expected) << "case " << i << " v " << p.v;
    }
}

TEST (VelocityCurve, StraightCurvesMapEveryVelocityToItself)
{
    // An empty curve belongs here too, because it is read as the identity.
    for (const auto& c : { identity(), curveFrom ({ { 1, 1 }, { 64, 64 }, { 127, 127 } }), Curve {} })
    {
        const auto table = buildTable (c);

        for (int v = 0; v < 128; ++v)
            ASSERT_EQ ((int) table[(size_t) v], v);
    }
}

TEST (VelocityCurve, FlatCurveSendsOneVelocityButKeepsZero)
{
    const auto table = buildTable (curveFrom ({ { 1, 20 }, { 127, 20 } }));
    EXPECT_EQ (table[0], 0);

    // Starts at 1, since entry 0 is not covered by the flat output.
    for (int v = 1; v < 128; ++v)
        ASSERT_EQ (table[(size_t) v], 20);
}

TEST (VelocityCurve, ManyKnotsStayWithinTheirNeighbours)
{
    // A monotone drawn curve must give a monotone table: the shape-preserving tangents never overshoot.
    const auto c = curveFrom ({ { 1, 1 }, { 20, 60 }, { 40, 70 }, { 41, 100 }, { 90, 101 }, { 127, 127 } });
    const auto table = buildTable (c);

    // Starts at 2 so that the first pair compared is 1 and 2, leaving out the special entry 0.
    for (int v = 2; v < 128; ++v)
        ASSERT_GE (table[(size_t) v], table[(size_t) v - 1]) << "v " << v;

    EXPECT_EQ (table[20], 60);
    EXPECT_EQ (table[41], 100);
    EXPECT_EQ (table[90], 101);
}

// A malformed pair discards the whole text in favour of the identity, even when good pairs came
// before it. Reading stops after twelve pairs, so whatever follows them can do no harm.
TEST (VelocityCurve, TextParsingTable)
{
    struct Case { const char* text; Points expected; };

    // In the last row the long number saturates and is clamped to 127, and input 0 becomes 1;
    // sorting then gives 1:7, 127:5.
    const std::vector<Case> cases {
        { "", identityPoints },
        { "1:1,127:127", identityPoints },
        { "1:20,64:90,127:110,", { { 1, 20 }, { 64, 90 }, { 127, 110 } } },    // one trailing comma is fine
        { " 1: 20, 127:110", { { 1, 20 }, { 127, 110 } } },                    // blanks before a number are fine
        { "+1:20,127:-3", { { 1, 20 }, { 127, 1 } } },                           // one sign; clamped
        { "1:20,64:90,x:3", identityPoints },                                    // letters instead of a number
        { "1:20;127:110", identityPoints },                                      // another separator
        { "1 :20,127:110", identityPoints },                                     // blank before the colon
        { "1:20 ,127:110", identityPoints },                                     // blank before the comma
        { "1:20,,127:110", identityPoints },                                     // an empty pair
        { "1:20,127:110,,", identityPoints },                                    // two trailing commas
        { "-5:2000", identityPoints },                                           // one point is too few
        { "1:5,2:6,3:7,4:8,5:9,6:10,7:11,8:12,9:13,10:14,11:15,12:16,13:17",
          { { 1, 5 }, { 2, 6 }, { 3, 7 }, { 4, 8 }, { 5, 9 }, { 6, 10 }, { 7, 11 }, { 8, 12 }, { 9, 13 }, { 10, 14 },
            { 11, 15 }, { 127, 16 } } },                                         // the 13th pair is never read
        { "1:5,2:6,3:7,4:8,5:9,6:10,7:11,8:12,9:13,10:14,11:15,12:16,garbage",
          { { 1, 5 }, { 2, 6 }, { 3, 7 }, { 4, 8 }, { 5, 9 }, { 6, 10 }, { 7, 11 }, { 8, 12 }, { 9, 13 }, { 10, 14 },
            { 11, 15 }, { 127, 16 } } },
        { "99999999999999999999:5,0:7", { { 1, 7 }, { 127, 5 } } },             // long digit runs saturate
    };

    for (auto& c : cases)
        EXPECT_EQ (pointsOf (fromString (juce::String (c.text))), c.expected) << "\"" << c.text << "\"";
}

TEST (VelocityCurve, TextFormRoundTripsEverySanitisedCurve)
{
    EXPECT_EQ (toString (identity()), "1:1,127:127");
    EXPECT_EQ (toString (Curve {}), "");

    // The fixed seed repeats the same 200 curves on every run, so a failure can be reproduced.
    juce::Random rng (7);

    for (int round = 0; round < 200; ++round)
    {
        Curve c;
        // The end of the range is excluded, so counts run from 0 to 12, the capacity of a curve.
        c.count = rng.nextInt ({ 0, 13 });

        for (auto& p : c.points)
            p = { rng.nextInt ({ -20, 200 }), rng.nextInt ({ -20, 200 }) };

        // Parsing sanitises, so only a curve that is already sanitised can come back unchanged.
        const auto s = sanitised (c);
        const auto back = fromString (toString (s));
        ASSERT_EQ (pointsOf (back), pointsOf (s)) << toString (s);
    }
}

TEST (VelocityCurve, TextIsWrittenAsTheCurveStands)
{
    // Not sanitised: unsorted and out-of-range points are written as they are.
    EXPECT_EQ (toString (curveFrom ({ { 90, 3 }, { 0, 300 } })), "90:3,0:300");
}

TEST (VelocityCurve, ReadyResponsesTable)
{
    const std::vector<int> inputs { 1, 16, 32, 48, 64, 80, 96, 112, 127 };
    // Choices 0 and 1 raise soft playing, 2 changes nothing, 3 lowers it and 4 always gives 100.
    const std::vector<std::pair<int, std::vector<int>>> expected {
        { 0, { 14, 50, 68, 82, 93, 103, 112, 120, 127 } },
        { 1, { 5, 33, 52, 67, 81, 94, 106, 117, 127 } },
        { 2, { 1, 16, 32, 48, 64, 80, 96, 112, 127 } },
        { 3, { 1, 5, 14, 27, 42, 61, 81, 104, 127 } },
        { 4, { 100, 100, 100, 100, 100, 100, 100, 100, 100 } },
    };

    for (auto& [choice, outputs] : expected)
        for (size_t i = 0; i < inputs.size(); ++i)
            EXPECT_EQ (builtInResponse (choice, inputs[i]), outputs[i]) << "choice " << choice << " v " << inputs[i];

    // The audio block's own examples for 100.
    EXPECT_EQ (builtInResponse (0, 100), 114);
    EXPECT_EQ (builtInResponse (1, 100), 109);
    EXPECT_EQ (builtInResponse (3, 100), 87);

    for (int choice = 0; choice < 5; ++choice)
        EXPECT_EQ (builtInResponse (choice, 0), 0) << "velocity 0 is a note-off and is never mapped";

    // An unknown choice passes the velocity through.
    EXPECT_EQ (builtInResponse (9, 77), 77);
}
