/*
 * Holds the filter's drive rows and computes its lookup tables from closed formulas and from
 * measured knots joined by a smooth curve. The first call of tables() runs build(), which fills
 * one Tables object; later calls return the same object, so nothing here changes after that. Each
 * measured column goes through fillFromRows into fillMonotoneCubic, which writes one value per
 * table index. Order matters inside build(): the ladder's A1 values are derived from the finished
 * B0 and B1 tables.
 */
#include "nord/synth/NordFilterTables.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace belvarion::nord::filterfw
{
    // Ladder rows start at index 4, so drive 2 reads row 2 (pre 1.8, post 0.6) on the other types
    // and row 6 (pre 2.5, post 0.2) on the ladder. The extern declaration in the header gives this
    // const array external linkage.
    const std::array<DriveRow, 8> kDrive { {
        { 0, 0.5f, 2.0f },
        { 1, 0.85f, 1.0f },
        { 1, 1.8f, 0.6f },
        { 1, 3.0f, 0.4f },
        { 1, 0.9f, 0.46f },
        { 1, 1.5f, 0.28f },
        { 1, 2.5f, 0.2f },
        { 1, 4.0f, 0.16f },
    } };

    namespace
    {
        /** Measured rows of the ladder tables: index, B0, B1, A1, feedback, post, post2. */
        struct LadderRow
        {
            // Rows are initialised by position, so the member order must match the columns below.
            int index;
            double b0, b1, a1, fb, post, post2;
        };

        // Indices must rise strictly and run from 0 to 128: the curve divides by their
        // differences, and the end knots must cover the whole table. The knots are closer near the
        // top, where the values change fastest.
        constexpr LadderRow ladderRows[] = {
            { 0,   0.00050946, 0.00050946, -0.998981,  3.97142, -0.0099441,  1.0 },
            { 8,   0.00178878, 0.00036012, -0.997851,  4.00289, -0.00209959, 1.1592 },
            { 16,  0.00289052, 0.0005174,  -0.996592,  4.00535, -0.00148471, 1.2951 },
            { 24,  0.00403841, 0.00136975, -0.994592,  3.9997,  -0.00289463, 1.39848 },
            { 32,  0.00648305, 0.00208702, -0.99143,   4.00085, -0.00260692, 1.46388 },
            { 40,  0.0102181,  0.00335245, -0.986429,  4.00055, -0.00268203, 1.50907 },
            { 48,  0.0161014,  0.00535679, -0.978542,  3.99989, -0.00284648, 1.56051 },
            { 56,  0.0254182,  0.00843172, -0.96615,   3.99991, -0.00284183, 1.66088 },
            { 64,  0.0399297,  0.0132834,  -0.946787,  3.99887, -0.00310218, 1.83129 },
            { 72,  0.0624109,  0.0207903,  -0.916799,  3.99656, -0.00367755, 1.97085 },
            { 80,  0.0967568,  0.0322829,  -0.87096,   3.99077, -0.00512107, 1.98892 },
            { 88,  0.148215,   0.0495677,  -0.802217,  3.97659, -0.0086566,  1.93944 },
            { 96,  0.223152,   0.0751354,  -0.701712,  3.94014, -0.0177425,  1.85298 },
            { 104, 0.328437,   0.112227,   -0.559336,  3.85155, -0.0398275,  1.72816 },
            { 112, 0.469948,   0.167062,   -0.36299,   3.63332, -0.0942319,  1.46567 },
            { 120, 0.65162,    0.256797,   -0.0915826, 3.12825, -0.220142,   1.32326 },
            { 124, 0.757518,   0.331891,   0.0894092,  2.6937,  -0.328475,   1.27792 },
            { 127, 0.841891,   0.418352,   0.260243,   2.26865, -0.434437,   1.25893 },
            { 128, 0.870312,   0.457096,   0.327408,   2.10821, -0.474434,   1.25892 },
        };

        /** Measured rows of the two output shapers: index, state-variable shaper, ladder shaper. */
        struct ShaperRow
        {
            int index;
            double svf, ladder;
        };

        // The same index rules apply here, from 0 to 1024, with input zero at 512. The curves are
        // not symmetric: the first shaper runs from -1.0 up to only about 0.313.
        constexpr ShaperRow shaperRows[] = {
            { 0,    -1.0,      -0.998524 },
            { 64,   -0.981666, -0.998444 },
            { 128,  -0.952965, -0.997089 },
            { 192,  -0.886309, -0.988183 },
            { 256,  -0.771038, -0.95674 },
            { 320,  -0.613983, -0.849289 },
            { 384,  -0.424255, -0.635285 },
            { 448,  -0.211035, -0.337089 },
            { 512,  0.0,       0.00001056 },
            { 576,  0.166303,  0.333718 },
            { 640,  0.258203,  0.620769 },
            { 704,  0.286879,  0.817652 },
            { 768,  0.292716,  0.910439 },
            { 832,  0.303186,  0.936008 },
            { 896,  0.311585,  0.943798 },
            { 960,  0.313136,  0.944849 },
            { 1023, 0.313261,  0.945362 },
            { 1024, 0.312501,  0.945113 },
        };

        /** Shape-preserving (monotone) cubic through the knots (Fritsch–Carlson): the curve passes through every
            knot, is smooth, and never overshoots between two knots, so it is monotone wherever the knots are. */
        template <typename Table>
        void fillMonotoneCubic (Table& table, const std::vector<double>& x, const std::vector<double>& y)
        {
            // Needs at least two knots with strictly rising x; with none, n - 1 would wrap around.
            const size_t n = x.size();
            std::vector<double> slope (n - 1), tangent (n);

            for (size_t k = 0; k + 1 < n; ++k)
                slope[k] = (y[k + 1] - y[k]) / (x[k + 1] - x[k]);

            // The end knots have a neighbour on one side only, so they take that interval's slope.
            tangent[0] = slope[0];
            tangent[n - 1] = slope[n - 2];

            // Where the slope changes sign or is flat, the knot is a peak or a dip and gets a
            // level tangent, or the curve would overshoot it. The first shaper peaks at 1023,
            // since it falls from 0.313261 to 0.312501 at 1024.
            for (size_t k = 1; k + 1 < n; ++k)
                tangent[k] = slope[k - 1] * slope[k] <= 0.0 ? 0.0 : (slope[k - 1] + slope[k]) / 2.0;

            for (size_t k = 0; k + 1 < n; ++k)
            {
                // Equal neighbours need a level curve between them; leaving here also avoids
                // dividing by a zero slope below.
                if (slope[k] == 0.0)
                {
                    tangent[k] = tangent[k + 1] = 0.0;
                    continue;
                }

                const double a = tangent[k] / slope[k], b = tangent[k + 1] / slope[k];
                const double r = a * a + b * b;

                // Tangent ratios inside a circle of radius 3 keep the cubic monotone. With a = 3
                // and b = 4, r is 25 and t is 0.6, giving 1.8 and 2.4, whose squares add up to 9.
                // Scaling only shrinks tangents, so the interval before, already limited, stays
                // within its bound.
                if (r > 9.0)
                {
                    const double t = 3.0 / std::sqrt (r);
                    tangent[k] = t * a * slope[k];
                    tangent[k + 1] = t * b * slope[k];
                }
            }

            size_t k = 0;

            for (size_t i = 0; i < table.size(); ++i)
            {
                const double xi = (double) i;

                // The interval only moves forward because i rises. The strict comparison leaves a
                // knot in the interval it ends: i = 8 gives t = 1 and so exactly y[k + 1]. The
                // first test stops at the last interval, so k + 1 stays a valid knot.
                while (k + 2 < n && xi > x[k + 1])
                    ++k;

                const double h = x[k + 1] - x[k];
                const double t = (xi - x[k]) / h;
                const double t2 = t * t, t3 = t2 * t;
                // Cubic Hermite form; h scales the tangents because they are per table index while
                // t runs from 0 to 1.
                const double v = (2 * t3 - 3 * t2 + 1) * y[k] + (t3 - 2 * t2 + t) * h * tangent[k]
                               + (-2 * t3 + 3 * t2) * y[k + 1] + (t3 - t2) * h * tangent[k + 1];
                table[i] = (float) v;
            }
        }

        // The member pointer picks the column, so one row array can fill several tables.
        template <typename Row, typename Table, typename Field>
        void fillFromRows (Table& table, const Row* rows, size_t count, Field field)
        {
            std::vector<double> x, y;

            for (size_t k = 0; k < count; ++k)
            {
                x.push_back ((double) rows[k].index);
                y.push_back (rows[k].*field);
            }

            fillMonotoneCubic (table, x, y);
        }

        Tables build()
        {
            Tables t {};

            for (int i = 0; i < 128; ++i)
            {
                // u falls from 1 at i = 0 to 1/128 at i = 127. The larger term of damp24 is the
                // square up to i = 37 and the linear one from 38 on; gainLp stays at 1 up to i =
                // 63 and is 0.99 at 64.
                const double u = 1.0 - i / 128.0;
                t.damp12[(size_t) i] = (float) (2.0 * u * u);
                t.damp24[(size_t) i] = (float) std::max (2.0 * u * u, std::sqrt (2.0) * u);
                t.gainLp[(size_t) i] = (float) std::min (1.0, 1.98 * u);
                t.gainBp[(size_t) i] = (float) (1.98 * u);

                // At i = 64, w is 1 and the root is 2, which gives A = 0.5 and D = 1.
                const double w = i / 64.0;
                const double root = std::sqrt (2.0 * w * w + w + 1.0);
                t.lpHpA[(size_t) i] = (float) (w / root);
                t.lpHpD[(size_t) i] = (float) (2.0 / root);

                // Twelve steps make an octave and i = 54 is 440 Hz. At i = 127 the frequency is
                // near 29.8 kHz, an angle of about 1.08, still below the tangent's pole at pi/2.
                const double hz = 440.0 * std::pow (2.0, (i - 54) / 12.0);
                t.hpFreq[(size_t) i] = (float) std::tan (M_PI * hz / internalRate);
            }

            // Entry 128 is the right-hand neighbour for positions between 127 and 128. The
            // formulas would give 0 for these four, so they repeat entry 127 rounded, such as
            // 2/128² = 0.000122.
            t.damp12[128] = 0.000122f;
            t.damp24[128] = 0.011048f;
            t.gainLp[128] = 0.015469f;
            t.gainBp[128] = 0.015469f;
            t.lpHpA[128] = t.lpHpA[127];
            t.lpHpD[128] = t.lpHpD[127];
            t.hpFreq[128] = 1.99f;

            constexpr size_t ladderCount = sizeof (ladderRows) / sizeof (ladderRows[0]);
            fillFromRows (t.ladderB0, ladderRows, ladderCount, &LadderRow::b0);
            fillFromRows (t.ladderB1, ladderRows, ladderCount, &LadderRow::b1);
            fillFromRows (t.ladderFb, ladderRows, ladderCount, &LadderRow::fb);
            fillFromRows (t.ladderPost, ladderRows, ladderCount, &LadderRow::post);
            fillFromRows (t.ladderPost2, ladderRows, ladderCount, &LadderRow::post2);

            // Each pole must keep unit gain at DC (B0 + B1 = 1 + A1): the measured rows keep it to within 0.00004,
            // the rows between them keep it exactly.
            size_t row = 0;

            // Runs after B0 and B1 are filled. Index 8 takes its measured -0.997851, while index 9
            // is computed from the two tables. The cursor moves only on a match, so it relies on
            // rising row indices.
            for (int i = 0; i <= 128; ++i)
            {
                if (row < ladderCount && ladderRows[row].index == i)
                    t.ladderA1[(size_t) i] = (float) ladderRows[row++].a1;
                else
                    t.ladderA1[(size_t) i] = (float) ((double) t.ladderB0[(size_t) i] + (double) t.ladderB1[(size_t) i] - 1.0);
            }

            for (int i = 0; i <= 1024; ++i)
            {
                // The cubic is level at u = ±1, so it joins the flat parts without a corner: from
                // 593 up the value is 0.6316406, and from 431 down its negative.
                const double u = std::clamp ((i - 512) / 81.0, -1.0, 1.0);
                t.ladderSat[(size_t) i] = (float) (0.6316406 * (1.5 * u - 0.5 * u * u * u));
            }

            constexpr size_t shaperCount = sizeof (shaperRows) / sizeof (shaperRows[0]);
            fillFromRows (t.shaperSvf, shaperRows, shaperCount, &ShaperRow::svf);
            fillFromRows (t.shaperLadder, shaperRows, shaperCount, &ShaperRow::ladder);
            return t;
        }
    }

    const Tables& tables() noexcept
    {
        // The first caller pays for the whole build, including its vector allocations.
        static const Tables instance = build();
        return instance;
    }
}
