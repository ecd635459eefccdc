/*
 * Checks the organ's parameter catalogue and the store that holds the current values. The
 * catalogue test pins the row order, the keys and the fallback for a bad id, on which the store
 * tests lean when they name a parameter by id. The store tests write through the plain or the
 * normalised setter, read back the corrected value, and watch the revision counter to tell a
 * change from a repeated write. Each store test builds its own store, so none depends on the order
 * of running.
 */
#include "organ/OrganParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

using namespace solmeaorgan;

TEST (OrganParameterCatalogue, RowsAreInIdOrderWithUniqueKeys)
{
    std::set<std::string> keys;

    for (int id = 0; id < organParameterCount; ++id)
    {
        const auto& row = organParameterCatalog()[id];
        EXPECT_EQ (row.id, id);
        // With a start position of 0, rfind can match only at the very beginning, which makes this
        // a prefix test.
        EXPECT_EQ (std::string (row.key).rfind ("organ.", 0), 0u) << row.key;
        // The set refuses a key it already holds, so a duplicate fails at its second row.
        EXPECT_TRUE (keys.insert (row.key).second) << row.key;
        EXPECT_LE (row.minimum, row.defaultValue);
        EXPECT_GE (row.maximum, row.defaultValue);
        EXPECT_EQ (organParameterIdForKey (row.key), id);
    }

    EXPECT_STREQ (descriptor (OrganParam::upper8).key, "organ.drawbar.upper.8");
    EXPECT_STREQ (descriptor (OrganParam::rotaryMode).key, "organ.rotary.mode");
    EXPECT_STREQ (descriptor (OrganParam::performanceRelease).key, "organ.performance.release");
    EXPECT_EQ (descriptor (OrganParam::percussionEnabled).kind, OrganParameterKind::toggle);
    // Ids run from 0 to 65, so 66 and -1 lie just outside either end; both yield the first row
    // instead of a read beyond the table.
    EXPECT_STREQ (descriptor (66).key, "organ.family");
    EXPECT_STREQ (descriptor (-1).key, "organ.family");
}

TEST (OrganParameterStore, WritesAreClampedAndOnlyChoicesAreRounded)
{
    struct Case { OrganParameterId id; float written; float stored; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    const Case cases[] = {
        { OrganParam::family, 2.5f, 3.0f },          // halves away from zero
        { OrganParam::family, -0.5f, 0.0f },         // clamped before it is rounded
        { OrganParam::family, nan, 0.0f },           // default
        { OrganParam::upper8, 5.4f, 5.4f },          // continuous: no rounding
        { OrganParam::upper8, 12.0f, 8.0f },
        { OrganParam::splitNote, 10.0f, 24.0f },
        { OrganParam::splitNote, 60.6f, 60.6f },
        { OrganParam::scannerMode, 5.6f, 6.0f },
        { OrganParam::masterGain, -inf, -6.0f },
        { OrganParam::rotaryMicAngle, -200.0f, -90.0f },
        { OrganParam::percussionRetrigger, 1.49f, 1.0f },
    };

    for (const auto& c : cases)
    {
        // A fresh store for each row keeps a value left by the previous row from passing as this
        // row's result.
        OrganParameterStore store;
        store.setPlain (c.id, c.written);
        EXPECT_FLOAT_EQ (store.getPlain (c.id), c.stored) << descriptor (c.id).key << " <- " << c.written;
    }
}

TEST (OrganParameterStore, NormalisedConversions)
{
    OrganParameterStore store;
    store.setNormalised (OrganParam::rotaryCrossover, 0.5f);
    EXPECT_FLOAT_EQ (store.getPlain (OrganParam::rotaryCrossover), 810.0f);

    // Positive infinity does not saturate at the top of the range: 420 lies below the 810 just
    // read at the midpoint.
    store.setNormalised (OrganParam::rotaryCrossover, std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ (store.getPlain (OrganParam::rotaryCrossover), 420.0f);

    // Nothing was written to this parameter, so its default of 850 is read: 830 above the minimum
    // of 20, over a span of 3980, or about 0.209.
    EXPECT_FLOAT_EQ (store.getNormalised (OrganParam::worshipAttack), (850.0f - 20.0f) / 3980.0f);
    EXPECT_FLOAT_EQ (organParameterToNormalised (OrganParam::masterGain, std::numeric_limits<float>::quiet_NaN()), 18.0f / 30.0f);

    store.setNormalised (OrganParam::ampProfile, 0.6f); // 2.4 of 0..4 rounds to 2
    EXPECT_FLOAT_EQ (store.getPlain (OrganParam::ampProfile), 2.0f);
}

TEST (OrganParameterStore, RevisionMovesOnlyOnRealChanges)
{
    OrganParameterStore store;
    EXPECT_EQ (store.revision(), 1u);

    store.setPlain (OrganParam::upper4, 7.0f);
    EXPECT_EQ (store.revision(), 2u);
    store.setPlain (OrganParam::upper4, 7.0f);
    EXPECT_EQ (store.revision(), 2u);
    store.setPlain (OrganParam::upper4, 7.2f); // sanitised to the same pattern? no: continuous, so it moves
    EXPECT_EQ (store.revision(), 3u);
    store.setPlain (OrganParam::family, 0.2f); // rounds to the stored 0
    EXPECT_EQ (store.revision(), 3u);

    store.resetToDefaults();
    EXPECT_EQ (store.revision(), 4u);
    // A reset moves the revision even when the values are already at their defaults, unlike a
    // repeated setPlain.
    store.resetToDefaults();
    EXPECT_EQ (store.revision(), 5u);
    EXPECT_FLOAT_EQ (store.getPlain (OrganParam::upper4), 4.0f);
}

TEST (OrganParameterStore, IdsOutsideTheCatalogueAreIgnored)
{
    OrganParameterStore store;
    const auto before = store.snapshot();

    for (const int id : { 66, 1000, -1 })
    {
        store.setPlain (id, 1.0f);
        store.setNormalised (id, 1.0f);
        // Reads of an unknown id give 0, whereas descriptor falls back to the first row for 66 and
        // -1.
        EXPECT_EQ (store.getPlain (id), 0.0f);
        EXPECT_EQ (store.getNormalised (id), 0.0f);
    }

    EXPECT_EQ (store.revision(), 1u);
    EXPECT_EQ (store.snapshot().values, before.values);
}
