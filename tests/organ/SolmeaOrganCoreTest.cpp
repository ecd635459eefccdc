// The compact organ core: drawbar positions on their 1/8192 grid and the 3 dB gain law, pitch of the foldback,
// the key envelope, event handling and carrying, output channels, refusals, reproducibility and allocation.

#include "organ/core/SolmeaOrganCore.h"
#include "tests/organ/OrganTestHelpers.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace solmeaorgan;

namespace
{
    // The core is held by pointer so that a refused prepare can come back as null. The sample rate
    // is left at the spec's default, which the pitch test below reads as 48 kHz.
    std::unique_ptr<SolmeaOrganCore> preparedCore (std::uint64_t seed = seedTag ("SOLMEAOR"))
    {
        auto core = std::make_unique<SolmeaOrganCore>();
        PrepareSpec spec;
        spec.maximumBlock = 4096;
        spec.seed = seed;
        return core->prepare (spec) ? std::move (core) : nullptr;
    }

    // Splits the request into blocks of at most 4096 samples, the maximum preparedCore sets: 14400
    // becomes three full blocks and one of 2112. The null right pointer makes each one a mono
    // call.
    std::vector<float> renderCore (SolmeaOrganCore& core, int n)
    {
        std::vector<float> out (static_cast<std::size_t> (n));

        for (int start = 0; start < n; start += 4096)
            EXPECT_TRUE (core.render ({ out.data() + start, nullptr, static_cast<std::uint64_t> (std::min (4096, n - start)) }));

        return out;
    }
}

TEST (SolmeaOrganCore, DrawbarPositionsAndGains)
{
    EXPECT_EQ (SolmeaOrganCore::quantisePosition (8.0f), 65536u);
    // 3.00006 × 8192 is about 24576.49, less than half a step above the grid point, so it lands on
    // exactly 3.0.
    EXPECT_EQ (SolmeaOrganCore::quantisePosition (3.00006f), 24576u);
    // Out-of-range positions stop at the ends instead of wrapping: 9 would be 73728 but gives
    // 65536, and NaN counts as 0.
    EXPECT_EQ (SolmeaOrganCore::quantisePosition (9.0f), 65536u);
    EXPECT_EQ (SolmeaOrganCore::quantisePosition (-1.0f), 0u);
    EXPECT_EQ (SolmeaOrganCore::quantisePosition (std::nanf ("")), 0u);
    EXPECT_FLOAT_EQ (SolmeaOrganCore::dequantisePosition (70000), 8.0f);

    struct Case { float position, gain; };
    // Whole positions lie 3 dB apart below 8, so position 1 is −21 dB or 0.0891, while 0 is true
    // silence. Between two positions the gain is the linear mix of its neighbours: 7.5 gives
    // (0.707946 + 1) / 2, not the −1.5 dB value.
    const Case cases[] = { { 0, 0 }, { 1, 0.0891251f }, { 8, 1 }, { 7.5f, 0.5f * (0.707946f + 1.0f) }, { 2.5f, 0.5f * (0.125893f + 0.177828f) },
                           { 12, 1 }, { std::nanf (""), 0 } };
    for (const auto& c : cases)
        EXPECT_NEAR (SolmeaOrganCore::gainForDrawbarPosition (c.position), c.gain, 1.0e-6f) << c.position;

    SolmeaOrganCore core;
    core.setDrawbarPosition (2, 3.00006f);
    // Index 9 is one past the last of the nine drawbars: the write is dropped and both getters
    // answer 0.
    core.setDrawbarPosition (9, 8.0f);
    EXPECT_FLOAT_EQ (core.targetDrawbarPosition (2), 3.0f);
    EXPECT_EQ (core.targetDrawbarPosition (9), 0.0f);
    EXPECT_EQ (core.currentDrawbarGain (9), 0.0f);
}

TEST (SolmeaOrganCore, DrawbarsSoundAtTheirFootage)
{
    struct Case { int drawbar; double hz; };
    for (const auto& c : { Case { 2, 440.0 }, Case { 0, 220.0 }, Case { 3, 880.0 } })
    {
        auto core = preparedCore();
        core->setDrawbarPosition (c.drawbar, 8.0f);
        core->queueUpperNoteOn (69, 100, 0);
        // The first 4800 of the 14400 samples are left out of both measurements, so the onset of
        // the note does not colour pitch or level. One full drawbar gives a sine of peak 0.11,
        // hence the RMS of 0.11 / √2.
        const auto out = renderCore (*core, 14400);
        EXPECT_NEAR (organtest::dominantFrequency (out.data() + 4800, 9600, 48000.0, c.hz * 0.95, c.hz * 1.05, 0.1), c.hz, 0.3) << c.drawbar;
        EXPECT_NEAR (organtest::rms (out.data() + 4800, 9600), 0.11 / std::sqrt (2.0), 0.005);
    }

    EXPECT_DOUBLE_EQ (preparedCore()->tonewheelFrequencyForMidi (69), 440.0);
    EXPECT_EQ (SolmeaOrganCore::foldback (0, 20).foldedMidi, 32); // 16' of key 20 asks for MIDI 8 and folds up two octaves
}

TEST (SolmeaOrganCore, KeyEnvelopeAndEvents)
{
    auto core = preparedCore();
    core->setDrawbarPosition (2, 8.0f);

    // Attack 0.7 ms: full level within ten milliseconds, snapped to exactly 1.
    core->queueUpperNoteOn (60, 100, 0);
    renderCore (*core, 480);
    EXPECT_EQ (core->noteEnvelope (60), 1.0f);
    EXPECT_EQ (core->diagnostics().activeNotes, 1u);

    // Velocity 0 releases; the note leaves the list once below 1e-6.
    core->queueUpperNoteOn (60, 0, 10);
    renderCore (*core, 2400);
    EXPECT_EQ (core->noteEnvelope (60), 0.0f);
    EXPECT_EQ (core->diagnostics().activeNotes, 0u);

    // Events of the other manuals are ignored; events beyond a block wait for the next one.
    core->queueEvent ({ EventType::noteOn, Manual::lower, 64, 100, 0 });
    core->queueEvent ({ EventType::noteOn, Manual::pedal, 65, 100, 0 });
    // Offsets count from the start of the next render. After 512 samples 88 remain, and a block of
    // 88 covers offsets 0 to 87 only, so the note starts in the single-sample block after it.
    core->queueUpperNoteOn (67, 100, 600);
    renderCore (*core, 512);
    EXPECT_EQ (core->diagnostics().activeNotes, 0u);
    EXPECT_EQ (core->diagnostics().queuedEvents, 1u);
    renderCore (*core, 88);
    EXPECT_EQ (core->diagnostics().activeNotes, 0u);
    renderCore (*core, 1);
    EXPECT_EQ (core->diagnostics().activeNotes, 1u);

    core->queueUpperAllNotesOff (0);
    renderCore (*core, 2400);
    EXPECT_EQ (core->diagnostics().activeNotes, 0u);
    // The temporary vector lives until the end of the full expression, so its data pointer stays
    // valid while rms reads it.
    EXPECT_LT (organtest::rms (renderCore (*core, 480).data(), 480), 1.0e-7);
}

TEST (SolmeaOrganCore, RefusalsAndOutputChannels)
{
    SolmeaOrganCore core;
    PrepareSpec spec;
    std::vector<float> left (64, 5.0f), right (64, 5.0f);
    EXPECT_FALSE (core.render ({ left.data(), right.data(), 64 }));

    // Each breaker spoils one field of a fresh copy, so a refusal can be traced to that field
    // alone.
    for (const auto& breaker : std::vector<std::function<void (PrepareSpec&)>> {
             [] (PrepareSpec& s) { s.sampleRate = 31999.0; },
             [] (PrepareSpec& s) { s.maximumBlock = 0; },
             [] (PrepareSpec& s) { s.maximumBlock = 16385; },
             [] (PrepareSpec& s) { s.outputGain = std::nanf (""); } })
    {
        auto s = spec;
        breaker (s);
        EXPECT_FALSE (core.prepare (s));
    }

    spec.maximumBlock = 64;
    spec.outputGain = 3.0f;
    // A NaN attack falls back to 0.7 ms and an excessive gain is cut to 0.5, whereas a NaN gain,
    // as above, makes prepare fail.
    spec.attackMs = std::nanf ("");
    ASSERT_TRUE (core.prepare (spec));
    EXPECT_FLOAT_EQ (core.prepareSpec().outputGain, 0.5f);
    EXPECT_FLOAT_EQ (core.prepareSpec().attackMs, 0.7f);
    EXPECT_FALSE (core.render ({ left.data(), right.data(), 65 }));
    EXPECT_FALSE (core.render ({ left.data(), right.data(), 0 }));
    EXPECT_FALSE (core.render ({ nullptr, right.data(), 16 }));
    // The buffer still holds its fill value, so a refused render leaves the output unwritten.
    EXPECT_EQ (left[0], 5.0f);

    EXPECT_FALSE (core.queueUpperNoteOn (128, 100, 0));
    EXPECT_FALSE (core.queueEvent ({ EventType::noteOn, Manual::upper, 200, 100, 0 }));
    // Offset 1000 is never reached here, so the queue fills to its capacity and the next event is
    // the third refusal.
    for (int i = 0; i < SolmeaOrganCore::eventCapacity; ++i)
        ASSERT_TRUE (core.queueUpperNoteOff (i % 128, 1000));
    EXPECT_FALSE (core.queueUpperAllNotesOff (0));

    // A mono call (right null or equal to left) writes only the left buffer.
    core.setDrawbarPosition (2, 8.0f);
    // The queue is still full at this point; without the reset the note-on would be refused and
    // counted.
    core.reset();
    core.queueUpperNoteOn (60, 100, 0);
    EXPECT_TRUE (core.render ({ left.data(), left.data(), 64 }));
    EXPECT_EQ (right[10], 5.0f);
    EXPECT_TRUE (core.render ({ left.data(), right.data(), 64 }));
    EXPECT_EQ (left, right);
    EXPECT_EQ (core.diagnostics().rejectedEvents, 0u); // reset cleared the three refusals
}

TEST (SolmeaOrganCore, SameSeedSameSoundWithoutAllocating)
{
    const auto play = [] (std::uint64_t seed)
    {
        auto core = preparedCore (seed);
        for (int d = 0; d < 9; ++d)
            core->setDrawbarPosition (d, static_cast<float> (8 - d));
        // Thirty even keys from 36 to 94 start at the offset equal to their key number, so the
        // events fall on different samples of the first block.
        for (int n = 36; n < 96; n += 2)
            core->queueUpperNoteOn (n, 100, static_cast<std::uint32_t> (n));

        // The buffer is allocated before the trap is set up, so the count covers only the two
        // renders and the event queued between them.
        std::vector<float> out (8192);
        belvarion::test::AllocationTrap trap;
        core->render ({ out.data(), nullptr, 4096 });
        core->queueUpperAllNotesOff (300);
        core->render ({ out.data() + 4096, nullptr, 4096 });
        EXPECT_EQ (trap.count(), 0);
        EXPECT_EQ (core->diagnostics().renderedSamples, 8192u);
        return out;
    };

    EXPECT_EQ (play (1), play (1));
    EXPECT_NE (play (1), play (2));
}
