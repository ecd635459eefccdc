// The block with hosted plug-ins loaded through the engine's loaders: a hosted instrument, four inserts in its
// layer's chain and a timbre preview playing over them never allocate, free or lock on the audio thread.

#include "engine/realtime/TimbreAudition.h"
#include "tests/engine/HostedPluginRig.h"
#include "tests/support/AllocationTrap.h"

using namespace belvarion::test;
using namespace belvarion::test::hosted;

TEST (HostedPluginRealtime, AnInstrumentFourInsertsAndAPreviewNeverAllocateOrLockInTheBlock)
{
    for (const int blockSize : { 128, 256 })
    {
        PluginRig rig (false);
        rig.engine->prepareToPlay (48000.0, blockSize);
        ASSERT_TRUE (rig.loadInstrument (0, rig.host.add (instrumentSpec ("Instrumento Rt"))).ok);
        const auto effect = rig.host.add (effectSpec ("Efeito Rt"));

        for (int k = 0; k < 4; ++k)
            ASSERT_TRUE (rig.loadInsert (2 + k, effect).ok);

        auto* audition = rig.engine->timbreAudition();
        audition->requestCustom ([] (juce::AudioBuffer<float>& b, double& rate, const std::function<bool()>&)
        {
            rate = 48000.0;
            b.setSize (2, 48000);

            for (int i = 0; i < 48000; ++i)
            {
                b.setSample (0, i, 0.5f * (float) std::sin (0.02 * i));
                b.setSample (1, i, 0.5f * (float) std::cos (0.02 * i));
            }

            return true;
        });

        ASSERT_TRUE (pumpUntil ([&] { return audition->status() == belvarion::engine::TimbreAudition::playing; }, 5000));

        juce::AudioBuffer<float> out (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        float peak = 0.0f;

        // A first block outside the trap: whatever a plug-in does once at its first block is its own business.
        rig.engine->processBlock (out, midi);

        {
            AllocationTrap trap;

            for (int block = 0; block < 200; ++block)
            {
                midi.clear();

                if (block % 20 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block / 20, (juce::uint8) 100), 0);

                if (block % 20 == 10)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 48 + block / 20), 3);

                rig.engine->processBlock (out, midi);
                peak = std::max (peak, out.getMagnitude (0, 0, blockSize));
            }

            EXPECT_EQ (trap.count(), 0) << blockSize;
            EXPECT_EQ (trap.locks(), 0) << blockSize;
        }

        EXPECT_GT (peak, 0.01f);

        for (int k = 0; k < 4; ++k)
            EXPECT_GE (rig.insertOf (2 + k)->processCalls.load(), 200);
    }
}
