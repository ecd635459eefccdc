// The organ's saved forms, damaged: the layer state and the compact preset record. A refused input changes
// nothing the next save writes; an accepted one saves back to itself.

#include "organ/OrganPresetState.h"
#include "tests/organ/OrganTestHelpers.h"
#include "tests/support/Mutation.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace solmeaorgan;
using belvarion::test::Mutator;
using belvarion::test::mutationInputs;

TEST (OrganStateMutation, ARefusedLayerStateLeavesTheSavedStateAsItWas)
{
    auto organ = organtest::preparedOrgan (77, 8192, SolmeaOrganFamily::tonewheel);
    organ->setProcessingSuspended (true);
    juce::MemoryBlock good;
    organ->getStateInformation (good);

    Mutator mutator (4908);
    const int inputs = mutationInputs (300);
    int refused = 0;

    for (int i = 0; i < inputs; ++i)
    {
        juce::String kind;
        const auto damaged = mutator.next (good, kind);
        SCOPED_TRACE ("input " + juce::String (i) + ": " + kind);

        organ->setProcessingSuspended (true);
        // Reloading the good state on each pass stops an accepted mutation from an earlier pass
        // from becoming the baseline for this one.
        ASSERT_TRUE (organ->setStateInformation (good.getData(), good.getSize()));
        // The baseline is saved anew after the reload, so the comparison below is between two
        // saves from the same organ, not with the bytes first captured.
        juce::MemoryBlock before;
        organ->getStateInformation (before);

        organ->setProcessingSuspended (true);
        const bool accepted = organ->setStateInformation (damaged.getData(), damaged.getSize());
        juce::MemoryBlock after;
        organ->getStateInformation (after);

        if (! accepted)
        {
            ++refused;

            // A state that reads as written by a newer version is kept and written back unchanged.
            EXPECT_TRUE (after == before || (organ->holdsNewerState() && after == damaged));
            // Lets go of a held newer state so that it cannot carry over into the next pass.
            organ->releaseNewerState();
            continue;
        }

        // An accepted input may be corrected on loading, so the check is not against the damaged
        // bytes. The first save is loaded and saved again, and the two saves must agree byte for
        // byte.
        organ->setProcessingSuspended (true);
        ASSERT_TRUE (organ->setStateInformation (after.getData(), after.getSize()));
        juce::MemoryBlock again;
        organ->getStateInformation (again);
        EXPECT_TRUE (again == after);
    }

    // Without at least one refusal the branch above would never have run, and the test would pass
    // without checking it.
    EXPECT_GT (refused, 0);
}

TEST (OrganStateMutation, ADamagedPresetRecordIsRefusedWithoutTouchingTheTarget)
{
    OrganPresetState state;
    state.setPresetId ("culto-domingo");
    state.seed = 0x1234567890abcdefull;

    for (int p = 0; p < organParameterCount; ++p)
        state.parameters[p] = (float) (p % 7) / 7.0f;

    std::uint8_t block[OrganPresetStateCodec::encodedSize];
    ASSERT_TRUE (OrganPresetStateCodec::encode (state, block, sizeof (block)).first);
    const juce::MemoryBlock good (block, sizeof (block));

    Mutator mutator (4909);
    const int inputs = mutationInputs (2000);

    for (int i = 0; i < inputs; ++i)
    {
        juce::String kind;
        const auto damaged = mutator.next (good, kind);
        SCOPED_TRACE ("input " + juce::String (i) + ": " + kind);

        OrganPresetState target;
        // This id differs from the one in the record, so even a partial write of the id before a
        // refusal shows up.
        target.setPresetId ("antes");
        OrganPresetState untouched;
        // Copies the raw bytes, padding included, because the memcmp below covers the whole
        // object; an ordinary copy need not preserve padding and could make equal states compare
        // as different.
        std::memcpy (&untouched, &target, sizeof (target));

        const auto status = OrganPresetStateCodec::decode (static_cast<const std::uint8_t*> (damaged.getData()),
                                                           damaged.getSize(), target);

        if (status != OrganPresetDecodeStatus::decoded)
        {
            EXPECT_EQ (std::memcmp (&untouched, &target, sizeof (target)), 0);
            continue;
        }

        // Only a record whose checksum still holds is read; every value is finite and the id printable.
        for (int p = 0; p < organParameterCount; ++p)
            EXPECT_TRUE (std::isfinite (target.parameters[p]));

        // A length below the field size means that the terminating zero lies inside the field.
        EXPECT_LT (std::strlen (target.presetId), sizeof (target.presetId));
    }
}
