// The OS update wave reader fed damaged copies of good update files and images: it may find fewer waves or none,
// but never crash, read outside its input or hand on a wave whose slots lie outside its samples.

#include "tests/nord/synth/FirmwareTestSupport.h"
#include "tests/nord/synth/fuzz/UpdateReaderFuzzTarget.h"
#include "tests/support/Mutation.h"

#include <gtest/gtest.h>

namespace
{

using namespace belvarion::test;
using namespace belvarion::test::firmware;

TEST (UpdateReaderMutation, DamagedUpdatesAndImagesKeepTheirInvariants)
{
    auto waves = eightWaves();
    waves[2].octaveShift = -3;
    waves[5].slots[17] = { 10u, 20u };
    const auto image = buildImage (waves);

    const std::pair<const char*, Bytes> fixtures[] = {
        { "raw update", buildUpdate (image) },
        { "bare image", image },
    };

    juce::int64 seed = 3801;
    for (const auto& [name, bytes] : fixtures)
    {
        SCOPED_TRACE (name);
        ASSERT_EQ (nordfuzz::updateReader (bytes.data(), bytes.size()), juce::String()) << "the fixture itself";
        const juce::MemoryBlock original (bytes.data(), bytes.size());
        Mutator mutator (seed++);

        for (int i = 0; i < 300; ++i)
        {
            juce::String kind;
            const auto damaged = mutator.next (original, kind);
            ASSERT_EQ (nordfuzz::updateReader (static_cast<const uint8_t*> (damaged.getData()), damaged.getSize()), juce::String())
                << "input " << i << ": " << kind;
        }
    }
}

} // namespace
