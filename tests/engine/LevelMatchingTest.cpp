/*
 * Checks two calculations on hand-made zones: the per-zone decibel correction that softens the
 * loudness step between neighbouring velocity layers, and the 128-entry table that turns velocity
 * into gain. A test fills a zone list, runs the library function on it, then reads the result from
 * the zones themselves or from the table. The correction is worked out per root note from levels
 * and velocity ranges, and levelMatchCorrectionDb only interpolates the stored values, so
 * applyLayerLevelMatching has to run first. The table needs no such step, since it is built
 * straight from the zones' levels.
 */
#include "tests/engine/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace belvarion::test::library;
using Library = VedizurTimbreLibrary;

namespace
{
    // Only the velocity range, the root and the level matter to these calculations, so the level
    // is written directly instead of being measured from samples. A level of -100 dB stands for a
    // silent zone in the tests below.
    std::unique_ptr<Library::Zone> layerZone (int root, int velLo, int velHi, float levelDb)
    {
        auto z = zone (root, velHi);
        z->velLo = velLo;
        z->levelDb = levelDb;
        return z;
    }
}

TEST (LevelMatching, TwoLayersLeanTowardEachOther)
{
    Library::ZoneList zones;
    zones.push_back (layerZone (60, 0, 64, -20.0f));
    zones.push_back (layerZone (60, 65, 127, -10.0f));
    Library::applyLayerLevelMatching (zones);

    const auto& quiet = *zones[0];
    const auto& loud = *zones[1];
    EXPECT_FLOAT_EQ (quiet.levelMatchCentre, 32.0f);
    EXPECT_FLOAT_EQ (quiet.levelMatchLowDb, 0.0f);
    // The step is spread over the distance between the two centres: (64 - 32) × 10 / (96 - 32) =
    // 5. The lowest layer has no neighbour beneath it, so its low side stays 0.
    EXPECT_FLOAT_EQ (quiet.levelMatchHighDb, 5.0f);
    EXPECT_FLOAT_EQ (loud.levelMatchCentre, 96.0f);
    // Downward the same slope gives (96 - 65) × -10 / 64 = -4.84375. It is not the mirror of the
    // quiet layer's 5 because this edge is 31 steps from its centre, not 32.
    EXPECT_FLOAT_EQ (loud.levelMatchLowDb, -4.84375f);
    EXPECT_FLOAT_EQ (loud.levelMatchHighDb, 0.0f);

    // The voice's correction: 0 at the centre, the full value at the edges, linear between.
    EXPECT_FLOAT_EQ (quiet.levelMatchCorrectionDb (32), 0.0f);
    EXPECT_FLOAT_EQ (quiet.levelMatchCorrectionDb (64), 5.0f);
    // Velocity 48 is halfway from the centre to the edge: 5 × 16 / 32 = 2.5.
    EXPECT_FLOAT_EQ (quiet.levelMatchCorrectionDb (48), 2.5f);
    EXPECT_FLOAT_EQ (quiet.levelMatchCorrectionDb (10), 0.0f);
    EXPECT_FLOAT_EQ (loud.levelMatchCorrectionDb (65), -4.84375f);
    EXPECT_FLOAT_EQ (loud.levelMatchCorrectionDb (96), 0.0f);
    EXPECT_FLOAT_EQ (loud.levelMatchCorrectionDb (127), 0.0f);
    EXPECT_FLOAT_EQ (loud.levelMatchCorrectionDb (1), -4.84375f) << "a velocity below the range counts as velLo";

    // The 10 dB step at the boundary shrinks to about 0.16 dB.
    const auto below = -20.0f + quiet.levelMatchCorrectionDb (64);
    const auto above = -10.0f + loud.levelMatchCorrectionDb (65);
    EXPECT_NEAR (above - below, 0.15625f, 1e-5f);
}

TEST (LevelMatching, CorrectionsAreClampedToSixDecibels)
{
    Library::ZoneList zones;
    zones.push_back (layerZone (60, 0, 64, -30.0f));
    zones.push_back (layerZone (60, 65, 127, -10.0f));
    Library::applyLayerLevelMatching (zones);

    // The limit applies to the scaled value, not to the 20 dB step: 32 × 20 / 64 = 10 and 31 × 20
    // / 64 ≈ 9.69 both end at 6.
    EXPECT_FLOAT_EQ (zones[0]->levelMatchHighDb, 6.0f);
    EXPECT_FLOAT_EQ (zones[1]->levelMatchLowDb, -6.0f);
}

TEST (LevelMatching, RootsWithoutUsableDataStayNeutral)
{
    Library::ZoneList zones;
    // Root 48: one layer only. Root 60: a layer with only a silent zone. Root 72: quieter upward.
    zones.push_back (layerZone (48, 0, 127, -12.0f));
    zones.push_back (layerZone (60, 0, 64, -20.0f));
    zones.push_back (layerZone (60, 65, 127, -100.0f));
    // A louder lower layer is not evened out: the step of -10 dB leaves both sides at 0 instead of
    // giving corrections of opposite sign.
    zones.push_back (layerZone (72, 0, 64, -10.0f));
    zones.push_back (layerZone (72, 65, 127, -20.0f));
    Library::applyLayerLevelMatching (zones);

    EXPECT_FLOAT_EQ (zones[0]->levelMatchCentre, 63.5f);

    for (auto& z : zones)
    {
        EXPECT_FLOAT_EQ (z->levelMatchLowDb, 0.0f) << z->rootNote;
        EXPECT_FLOAT_EQ (z->levelMatchHighDb, 0.0f) << z->rootNote;
        // The centre is filled in even where no correction applies, so a zone without a usable
        // neighbour still has a valid one.
        EXPECT_FLOAT_EQ (z->levelMatchCentre, (float) (z->velLo + z->velHi) * 0.5f);
    }
}

TEST (LevelMatching, LayersAverageTheirMeasuredZonesAndShareTheirRange)
{
    Library::ZoneList zones;
    // Layer 64 has a silent zone (ignored in the average) and one from velocity 10: its range is 0..64.
    zones.push_back (layerZone (60, 0, 64, -24.0f));
    zones.push_back (layerZone (60, 10, 64, -100.0f));
    zones.push_back (layerZone (60, 65, 127, -12.0f));
    Library::applyLayerLevelMatching (zones);

    EXPECT_FLOAT_EQ (zones[0]->levelMatchCentre, 32.0f);
    // Taken from its own range this zone's centre would be 37. It gets 32 because zones with the
    // same top velocity share the layer's widest range.
    EXPECT_FLOAT_EQ (zones[1]->levelMatchCentre, 32.0f);
    EXPECT_FLOAT_EQ (zones[0]->levelMatchHighDb, 6.0f); // 32 × 12 / 64 = 6
    EXPECT_FLOAT_EQ (zones[1]->levelMatchHighDb, 6.0f);
    // This gives -5.8125, just inside the limit, and so shows that the silent zone is left out.
    // Averaging -24 and -100 dB to -62 would push the value to the -6 limit, while the high side
    // would read 6 either way.
    EXPECT_FLOAT_EQ (zones[2]->levelMatchLowDb, -31.0f * 12.0f / 64.0f);
}

TEST (LevelMatching, ThreeLayersCorrectBothSidesOfTheMiddleOne)
{
    Library::ZoneList zones;
    zones.push_back (layerZone (60, 0, 42, -30.0f));
    zones.push_back (layerZone (60, 43, 85, -24.0f));
    zones.push_back (layerZone (60, 86, 127, -20.0f));
    Library::applyLayerLevelMatching (zones);

    const auto& mid = *zones[1];
    EXPECT_FLOAT_EQ (mid.levelMatchCentre, 64.0f);
    // Each side uses its own neighbour: the centres are 21, 64 and 106.5, so the low side is 21 ×
    // -6 / 43 ≈ -2.93 and the high side 21 × 4 / 42.5 ≈ 1.98.
    EXPECT_NEAR (mid.levelMatchLowDb, (64.0f - 43.0f) * (-6.0f) / (64.0f - 21.0f), 1e-5f);
    EXPECT_NEAR (mid.levelMatchHighDb, (85.0f - 64.0f) * 4.0f / (106.5f - 64.0f), 1e-5f);
}

TEST (LevelMatching, VelocityTableDefaultCurve)
{
    std::array<float, 128> table {};
    Library::ZoneList zones;
    zones.push_back (layerZone (60, 0, 127, -10.0f));
    Library::buildVelocityLut (zones, table);

    EXPECT_FLOAT_EQ (table[0], 0.05f);
    // A single layer gives no spread to measure, so the fixed curve applies: a floor of 0.05 plus
    // a square law, about 0.291 at velocity 64.
    EXPECT_FLOAT_EQ (table[64], 0.05f + 0.95f * (64.0f / 127.0f) * (64.0f / 127.0f));
    EXPECT_FLOAT_EQ (table[127], 1.0f);
}

TEST (LevelMatching, VelocityTableFollowsTheLayersLoudnessSpread)
{
    // Tops 64 and 127, the loud layer 20 dB louder at every root: R = 20·log10(127/64) ≈ 5.95, e = 18 / R ≈ 3.02.
    Library::ZoneList zones;

    for (int root : { 48, 60, 72 })
    {
        zones.push_back (layerZone (root, 0, 64, -30.0f));
        zones.push_back (layerZone (root, 65, 127, -10.0f));
    }

    std::array<float, 128> table {};
    Library::buildVelocityLut (zones, table);

    const auto range = 20.0f * std::log10 (127.0f / 64.0f);
    // The numerator falls as the measured spread grows: 18 for 20 dB here, 8 for 30 dB in the next
    // test, in both cases 38 minus the spread.
    const auto e = 18.0f / range;
    EXPECT_NEAR (e, 3.02f, 0.01f);
    // The measured curve is a pure power, so it starts at 0, without the 0.05 floor of the
    // default.
    EXPECT_FLOAT_EQ (table[0], 0.0f);
    EXPECT_FLOAT_EQ (table[127], 1.0f);
    EXPECT_NEAR (table[64], std::pow (64.0f / 127.0f, e), 1e-6f);
    EXPECT_NEAR (table[100], std::pow (100.0f / 127.0f, e), 1e-6f);

    // The median difference decides: differences 40, 20, 2 give 20.
    zones[1]->levelDb = 10.0f;  // root 48: 40 dB
    zones[5]->levelDb = -28.0f; // root 72: 2 dB
    Library::buildVelocityLut (zones, table);
    // The result must not move at all. A mean of the three differences would be about 20.7 dB and
    // would give a smaller exponent, well outside this tolerance.
    EXPECT_NEAR (table[64], std::pow (64.0f / 127.0f, e), 1e-6f);
}

TEST (LevelMatching, VelocityTableKeepsTheDefaultWhenTheSpreadCannotBeMeasured)
{
    const auto defaultAt64 = 0.05f + 0.95f * (64.0f / 127.0f) * (64.0f / 127.0f);
    std::array<float, 128> table {};

    {
        // The lowest layer's top is above 113: R < 1 dB.
        Library::ZoneList zones;
        // 20·log10(127/120) is about 0.49 dB, too small a range to divide by.
        zones.push_back (layerZone (60, 0, 120, -30.0f));
        zones.push_back (layerZone (60, 121, 127, -10.0f));
        Library::buildVelocityLut (zones, table);
        EXPECT_FLOAT_EQ (table[64], defaultAt64);
    }
    {
        // No root has both layers measured.
        Library::ZoneList zones;
        // Roots 60 and 62 each hold one of the two layers, and at root 64 the lower one is silent,
        // so no difference can be taken even though both layers exist in the list.
        zones.push_back (layerZone (60, 0, 64, -30.0f));
        zones.push_back (layerZone (62, 65, 127, -10.0f));
        zones.push_back (layerZone (64, 0, 64, -100.0f));
        zones.push_back (layerZone (64, 65, 127, -10.0f));
        Library::buildVelocityLut (zones, table);
        EXPECT_FLOAT_EQ (table[64], defaultAt64);
    }
    {
        // The exponent stays within 0.3 .. 3.5: tops 100 and 127 with a 30 dB spread would give 8 / 2.08 ≈ 3.85.
        Library::ZoneList zones;
        zones.push_back (layerZone (60, 0, 100, -40.0f));
        zones.push_back (layerZone (60, 101, 127, -10.0f));
        Library::buildVelocityLut (zones, table);
        EXPECT_NEAR (table[64], std::pow (64.0f / 127.0f, 3.5f), 1e-6f);
    }
    {
        // Tops 5 and 127: 8 / 28.1 ≈ 0.28 is raised to 0.3.
        Library::ZoneList zones;
        zones.push_back (layerZone (60, 0, 5, -40.0f));
        zones.push_back (layerZone (60, 6, 127, -10.0f));
        Library::buildVelocityLut (zones, table);
        EXPECT_NEAR (table[64], std::pow (64.0f / 127.0f, 0.3f), 1e-6f);
    }
}
