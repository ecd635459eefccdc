#include "tests/engine/LibraryTestSupport.h"

#include <gtest/gtest.h>

using namespace belvarion::test::library;
using Library = VedizurTimbreLibrary;

namespace
{
    struct Range { int keyLo, keyHi, velLo, velHi; };

    Library::ZoneList zonesOf (std::initializer_list<std::pair<int, int>> rootAndVelocity, bool fromName = true)
    {
        Library::ZoneList list;

        for (auto& rv : rootAndVelocity)
            list.push_back (zone (rv.first, rv.second, fromName));

        return list;
    }

    void expectRanges (const Library::ZoneList& zones, std::initializer_list<Range> expected)
    {
        ASSERT_EQ (zones.size(), expected.size());
        size_t i = 0;

        for (auto& r : expected)
        {
            const auto& z = *zones[i];
            EXPECT_EQ (z.keyLo, r.keyLo) << "zone " << i;
            EXPECT_EQ (z.keyHi, r.keyHi) << "zone " << i;
            EXPECT_EQ (z.velLo, r.velLo) << "zone " << i;
            EXPECT_EQ (z.velHi, r.velHi) << "zone " << i;
            ++i;
        }
    }
}

TEST (KeyRanges, LayerNumbersSplitTheVelocityScaleEvenly)
{
    const struct { int layers; std::vector<int> tops; } cases[] = {
        { 2, { 64, 127 } },
        { 3, { 42, 85, 127 } },
        { 4, { 32, 64, 95, 127 } },
        { 5, { 25, 51, 76, 102, 127 } },
        { 16, { 8, 16, 24, 32, 40, 48, 56, 64, 71, 79, 87, 95, 103, 111, 119, 127 } },
    };

    for (auto& c : cases)
    {
        Library::ZoneList zones;

        for (int v = c.layers; v >= 1; --v) // out of order on purpose
            zones.push_back (zone (60, v));

        Library::computeRanges (zones);

        for (auto& z : zones)
        {
            const auto i = (size_t) (c.layers - (&z - &zones[0]) - 1);
            EXPECT_EQ (z->velHi, c.tops[i]) << c.layers << " layers, layer " << i + 1;
            EXPECT_EQ (z->velLo, i == 0 ? 0 : c.tops[i - 1] + 1) << c.layers << " layers, layer " << i + 1;
            EXPECT_EQ (z->keyLo, 0);
            EXPECT_EQ (z->keyHi, 127);
        }
    }
}

TEST (KeyRanges, LayerNumbersAreCountedPerRootAndKeysSplitOverAllRoots)
{
    // Root 60 has layers 1 and 2; root 64 only layer 2, which then covers every velocity there.
    auto zones = zonesOf ({ { 60, 1 }, { 60, 2 }, { 64, 2 }, { 72, 1 }, { 72, 2 } });
    Library::computeRanges (zones);

    expectRanges (zones, { { 0, 61, 0, 64 }, { 0, 61, 65, 127 }, { 62, 67, 0, 127 }, { 68, 127, 0, 64 },
                           { 68, 127, 65, 127 } });
}

TEST (KeyRanges, VelocityValuesAreTopsSharedByAllRoots)
{
    // Tops 40, 80, 127: each layer tiles the keyboard on its own; neighbours meet at their split points.
    auto zones = zonesOf ({ { 48, 40 }, { 60, 40 }, { 48, 80 }, { 60, 80 }, { 64, 80 }, { 60, 127 } });
    Library::computeRanges (zones);

    expectRanges (zones, { { 0, 53, 0, 40 }, { 54, 127, 0, 40 }, { 0, 53, 41, 80 }, { 54, 61, 41, 80 },
                           { 62, 127, 41, 80 }, { 0, 127, 81, 127 } });
}

TEST (KeyRanges, VelocityValueEdgeCases)
{
    {
        // 10 and 20 with one zone at 100: numbers above 16, so they are tops.
        auto zones = zonesOf ({ { 60, 10 }, { 60, 20 }, { 60, 100 } });
        Library::computeRanges (zones);
        expectRanges (zones, { { 0, 127, 0, 10 }, { 0, 127, 11, 20 }, { 0, 127, 21, 127 } });
    }
    {
        // 50 and 100 give 0..50 and 51..127.
        auto zones = zonesOf ({ { 60, 100 }, { 60, 50 } });
        Library::computeRanges (zones);
        expectRanges (zones, { { 0, 127, 51, 127 }, { 0, 127, 0, 50 } });
    }
    {
        // A single number, whatever it is, gives the whole scale.
        auto zones = zonesOf ({ { 40, 90 }, { 80, 90 } });
        Library::computeRanges (zones);
        expectRanges (zones, { { 0, 59, 0, 127 }, { 60, 127, 0, 127 } });
    }
    {
        // Two zones with the same root: the first ends at root − 1, the second starts at the root.
        auto zones = zonesOf ({ { 60, 127 }, { 60, 127 } });
        Library::computeRanges (zones);
        expectRanges (zones, { { 0, 59, 0, 127 }, { 60, 127, 0, 127 } });
    }
    {
        // Roots 60 and 63 split at 61; 60 and 64 split at 61 too (62 plays from 64).
        auto zones = zonesOf ({ { 60, 127 }, { 63, 127 } });
        Library::computeRanges (zones);
        EXPECT_EQ (zones[0]->keyHi, 61);
        auto other = zonesOf ({ { 60, 127 }, { 64, 127 } });
        Library::computeRanges (other);
        EXPECT_EQ (other[0]->keyHi, 61);
        EXPECT_EQ (other[1]->keyLo, 62);
    }
}

TEST (KeyRanges, RootsNotFromTheNameAreNarrowedToSixSemitones)
{
    {
        // Three unmatched names: all root 60, velocity 127; the middle one ends up with keyLo above keyHi.
        auto zones = zonesOf ({ { 60, 127 }, { 60, 127 }, { 60, 127 } }, false);
        Library::computeRanges (zones);
        expectRanges (zones, { { 54, 59, 0, 127 }, { 60, 59, 0, 127 }, { 60, 66, 0, 127 } });
    }
    {
        auto zones = zonesOf ({ { 60, 127 } }, false);
        Library::computeRanges (zones);
        expectRanges (zones, { { 54, 66, 0, 127 } });
    }
    {
        auto zones = zonesOf ({ { 60, 127 } }, true);
        Library::computeRanges (zones);
        expectRanges (zones, { { 0, 127, 0, 127 } });
    }
}

TEST (KeyRanges, EmptyListsAndNullZonesAreLeftAlone)
{
    Library::ZoneList zones;
    Library::computeRanges (zones);
    EXPECT_TRUE (zones.empty());

    zones.push_back (nullptr);
    zones.push_back (zone (60, 127));
    Library::computeRanges (zones);
    EXPECT_EQ (zones[1]->keyLo, 0);
    EXPECT_EQ (zones[1]->keyHi, 127);
}
