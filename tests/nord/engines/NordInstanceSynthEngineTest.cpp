// A synth layer built through the factory the application installs plays on the real Nord synth engine: it sounds,
// falls silent when told, renders the same samples for the same input and keeps off the heap and locks.

#include "nord/engines/NordInstanceSynthEngine.h"
#include "nord/engines/NordLayerInstance.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace belvarion::nord
{

namespace
{
    // The destructor puts the shared factory pointer back to null, so the engine installed here
    // does not stay in place for a later test that expects creating a synth layer to fail.
    struct RealSynthFactoryScope
    {
        RealSynthFactoryScope() { installNordInstanceSynthEngine(); }
        ~RealSynthFactoryScope() { setNordInstanceSynthFactory (nullptr); }
    };

    NordSynthParams realSynthLayerParams()
    {
        NordSynthParams p;
        p.oscBank = NordSynthOscBank::analogBank;
        return p;
    }

    struct RealSynthRun
    {
        std::vector<float> samples;
        // The peak of the last block starts loud and the two counters start at -1, so a run that
        // never filled them in would fail the expectations instead of passing them.
        float heldPeak = 0.0f, lastBlockPeak = 1.0f;
        int heap = -1, locks = -1;
    };

    RealSynthRun playRealSynthLayer (NordLayerInstance& synth)
    {
        RealSynthRun run;
        // 120 blocks of 128 frames in two channels make 30720 floats. Reserving them before the
        // trap exists keeps push_back from allocating while the trap counts.
        run.samples.reserve (120 * 128 * 2);
        std::vector<float> l (128), r (128);
        test::AllocationTrap trap;

        for (int block = 0; block < 120; ++block)
        {
            // Both keys are held through block 39, released at 40 and cut at 60. That leaves 60
            // blocks, 160 ms at 48 kHz, before the last peak is read.
            if (block == 0) { synth.noteOn (60, 0.8f, -1); synth.noteOn (64, 0.6f, -1); }
            if (block == 20) synth.pitchWheel (12000);
            if (block == 30) synth.setModWheel (90);
            if (block == 40) { synth.noteOff (60); synth.noteOff (64); }
            if (block == 60) synth.allSoundOff();

            // renderAdd adds to what the buffers hold, so without clearing them each peak would
            // include the earlier blocks.
            std::fill (l.begin(), l.end(), 0.0f);
            std::fill (r.begin(), r.end(), 0.0f);
            synth.renderAdd (l.data(), r.data(), 128);
            float peak = 0.0f;

            for (int i = 0; i < 128; ++i)
            {
                peak = std::max ({ peak, std::abs (l[(size_t) i]), std::abs (r[(size_t) i]) });
                run.samples.push_back (l[(size_t) i]);
                run.samples.push_back (r[(size_t) i]);
            }

            if (block < 40)
                run.heldPeak = std::max (run.heldPeak, peak);

            // Overwritten on each pass, so after the loop it holds the peak of block 119 alone.
            run.lastBlockPeak = peak;
        }

        run.heap = trap.count();
        run.locks = trap.locks();
        return run;
    }
}

TEST (NordInstanceSynthEngine, ASynthLayerSoundsStopsAndRepeatsItselfWithoutHeapOrLocks)
{
    EXPECT_EQ (NordLayerInstance::createSynth (nullptr, realSynthLayerParams(), 48000.0, 128, {}, {}), nullptr)
        << "without the engine installed a synth layer cannot be made";

    RealSynthFactoryScope factory;
    auto first = NordLayerInstance::createSynth (nullptr, realSynthLayerParams(), 48000.0, 128, {}, {});
    auto second = NordLayerInstance::createSynth (nullptr, realSynthLayerParams(), 48000.0, 128, {}, {});
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    const auto a = playRealSynthLayer (*first);
    const auto b = playRealSynthLayer (*second);

    for (const float x : a.samples)
        ASSERT_TRUE (std::isfinite (x));

    EXPECT_GT (a.heldPeak, 0.01f) << "two held keys sound";
    EXPECT_LT (a.lastBlockPeak, 1.0e-4f) << "silent after all sound off";
    // Both layers got the same script, and the vectors are compared float by float with no
    // tolerance.
    EXPECT_EQ (a.samples, b.samples);
    EXPECT_EQ (a.heap, 0);
    EXPECT_EQ (a.locks, 0);
}

} // namespace belvarion::nord
