// The continuous pad's saved state, damaged: a state that cannot be read changes nothing, and one that can be read
// leaves every per-key setting in its range and saves back to itself.

#include "tests/pads/PadTestSupport.h"
#include "tests/support/Mutation.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace belvarion::test::pads;
using belvarion::test::freshFolder;
using belvarion::test::Mutator;
using belvarion::test::mutationInputs;

namespace
{
    juce::MemoryBlock padStateOf (PadProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }
}

TEST (PadStateMutation, DamagedStatesAreRefusedWholeOrReadIntoRange)
{
    installServices (freshFolder ("managed"));
    juce::MemoryBlock good;

    {
        PadProcessor p;

        for (int k = 0; k < 12; ++k)
        {
            p.tomSettings[(size_t) k].oitava = k % 5;
            p.tomSettings[(size_t) k].nota = 36 + k;
            p.tomSettings[(size_t) k].modoVel = k % 3;
            p.tomSettings[(size_t) k].velFixa = 90 + k;
            p.tomSettings[(size_t) k].disparo = (k + 1) % 3;
        }

        good = padStateOf (p);
    }

    juce::MemoryBlock before;

    {
        PadProcessor p;
        p.tomSettings[5].disparo = 1;
        before = padStateOf (p);
    }

    Mutator mutator (4907);
    const int inputs = mutationInputs (300);

    for (int i = 0; i < inputs; ++i)
    {
        juce::String kind;
        const auto damaged = mutator.next (good, kind);
        SCOPED_TRACE ("input " + juce::String (i) + ": " + kind);

        PadProcessor p;
        p.tomSettings[5].disparo = 1;
        ASSERT_TRUE (padStateOf (p) == before);
        p.setStateInformation (damaged.getData(), (int) damaged.getSize());
        const auto after = padStateOf (p);

        if (after == before)
            continue;

        for (const auto& t : p.tomSettings)
        {
            EXPECT_TRUE (t.oitava >= -2 && t.oitava <= 8) << t.oitava;
            EXPECT_TRUE (t.nota >= -1 && t.nota <= 127) << t.nota;
            EXPECT_TRUE (t.modoVel >= 0 && t.modoVel <= 2) << t.modoVel;
            EXPECT_TRUE (t.velFixa >= 1 && t.velFixa <= 127) << t.velFixa;
            EXPECT_TRUE (t.disparo >= 0 && t.disparo <= 2) << t.disparo;
        }

        // What was read saves back to itself.
        p.setStateInformation (after.getData(), (int) after.getSize());
        EXPECT_TRUE (padStateOf (p) == after);
    }
}
