#include "tests/pads/PadTestSupport.h"
#include "tests/support/AllocationTrap.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace belvarion::test::pads;

namespace
{
    constexpr int playbackBlock = 256;

    juce::AudioBuffer<float> constant (int channels, int n, float value)
    {
        juce::AudioBuffer<float> b (channels, n);

        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, n);

        return b;
    }

    juce::AudioBuffer<float> sine (int n, double rate, double hz)
    {
        juce::AudioBuffer<float> b (2, n);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                b.setSample (ch, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));

        return b;
    }

    enum class RigLoader { stopped, running };

    /** A prepared continuous pad whose buffers are published by the test itself; the loader finds no pad content,
        so it never publishes anything of its own.

        The loader is stopped unless a case needs it to fail a key: it would still take the cache lock whenever it
        wakes, and a block whose try of that lock comes at the same moment starts its key one block later (as the
        processor intends). The cases that measure exact positions and levels would then depend on the scheduler. */
    struct PadRig
    {
        PadProcessor p;

        explicit PadRig (double rate = 48000.0, RigLoader loader = RigLoader::stopped)
        {
            installServices (belvarion::test::freshFolder ("no-pads"));

            if (loader == RigLoader::stopped)
                p.stopThread (10000);

            p.prepareToPlay (rate, playbackBlock);
        }

        void publish (char letter, const juce::AudioBuffer<float>& buffer, double rate, int loopStart, int loopEnd)
        {
            p.publishPreparedCacheEntry (letter, std::make_shared<juce::AudioBuffer<float>> (buffer), rate, loopStart,
                                         loopEnd, PadProcessorInspector::generation (p));
        }

        juce::AudioBuffer<float> run (double seconds, int block = playbackBlock)
        {
            return render (p, std::max (1, (int) std::ceil (seconds * 48000.0 / block)), block);
        }

        int activeVoices() const { return p.getActiveVoiceCount(); }
    };
}

TEST (PadPlayback, FromSilenceTheSampleStartsWithItsAttackAndKeyChangesStartInsideTheLoop)
{
    PadRig rig;
    rig.publish ('C', constant (2, 96000, 1.0f), 48000.0, 24000, 96000);
    rig.publish ('D', constant (2, 96000, 1.0f), 48000.0, 30000, 96000);

    selectKey (rig.p, 0);
    const auto fadeIn = rig.run (2.0);
    EXPECT_EQ (PadProcessorInspector::playingKey (rig.p), 0);

    // The new voice rises linearly over 1.6 s (76,800 samples at 48 kHz) to the volume 0.9.
    EXPECT_NEAR (fadeIn.getSample (0, 38400), 0.45f, 0.01f);
    EXPECT_NEAR (fadeIn.getSample (1, 80000), 0.9f, 0.001f);
    EXPECT_NEAR (PadProcessorInspector::voice (rig.p, 0).position, 24000.0 + std::fmod (fadeIn.getNumSamples() - 24000.0, 72000.0), 1.0);

    selectKey (rig.p, 2);
    rig.run (playbackBlock / 48000.0);
    const auto& newVoice = PadProcessorInspector::voice (rig.p, 1);
    EXPECT_TRUE (newVoice.active);
    EXPECT_DOUBLE_EQ (newVoice.position, 30000.0 + playbackBlock);
    EXPECT_EQ (PadProcessorInspector::voice (rig.p, 0).targetLevel, 0.0f);

    // Crossfading equal signals keeps the level, and after 1.6 s only the new voice is left.
    const auto crossfade = rig.run (1.7);
    EXPECT_NEAR (crossfade.getSample (0, 40000), 0.9f, 0.01f);
    EXPECT_EQ (rig.activeVoices(), 1);
    EXPECT_EQ (PadProcessorInspector::users (rig.p, 'C'), 0);
}

TEST (PadPlayback, SharpsShareTheLetterBufferOneSemitoneHigher)
{
    PadRig rig;
    rig.publish ('C', sine (96000, 48000.0, 220.0), 48000.0, 0, 96000);

    selectKey (rig.p, 0);
    rig.run (0.2);
    selectKey (rig.p, 1);
    rig.run (0.1);

    EXPECT_EQ (rig.activeVoices(), 2);
    EXPECT_EQ (PadProcessorInspector::users (rig.p, 'C'), 2);
    const auto& c = PadProcessorInspector::voice (rig.p, 0);
    const auto& cSharp = PadProcessorInspector::voice (rig.p, 1);
    EXPECT_NEAR (cSharp.increment / c.increment, std::pow (2.0, 1.0 / 12.0), 1.0e-12);
    EXPECT_EQ (c.buffer, cSharp.buffer);

    const auto out = rig.run (2.0);
    EXPECT_NEAR (zeroCrossingFrequency (out, 0, 48000.0, 80000), 220.0 * std::pow (2.0, 1.0 / 12.0), 0.5);
}

TEST (PadPlayback, TranspositionRepitchesAtOnceWithoutACrossfade)
{
    PadRig rig;
    rig.publish ('A', sine (96000, 48000.0, 220.0), 48000.0, 0, 96000);
    selectKey (rig.p, 9);
    const auto before = rig.run (2.0);
    EXPECT_NEAR (zeroCrossingFrequency (before, 0, 48000.0, 80000), 220.0, 0.5);

    rig.p.transposeSemitones.store (20);   // clamped to +12
    const auto after = rig.run (0.5);
    EXPECT_NEAR (zeroCrossingFrequency (after, 0, 48000.0), 440.0, 0.5);
    EXPECT_EQ (rig.activeVoices(), 1);
    EXPECT_NEAR (rmsOf (after, 0), rmsOf (before, 0, 80000), 0.02f);
}

TEST (PadPlayback, AFifthVoiceStealsTheQuietestWithAFiveMillisecondRamp)
{
    PadRig rig;
    rig.publish ('C', constant (2, 96000, 1.0f), 48000.0, 0, 96000);
    rig.publish ('D', constant (2, 96000, 1.0f), 48000.0, 0, 96000);

    // Each voice must still be fading when the fifth key comes: the first one is held until it is at full level,
    // and each later key is held for a shorter time than the one before.
    const double holds[] { 2.0, 0.3, 0.1, 0.05 };

    for (int key = 0; key < 4; ++key)
    {
        selectKey (rig.p, key);
        rig.run (holds[key], 64);
    }

    EXPECT_EQ (rig.activeVoices(), 4);

    // Selected before its buffer exists, so the loader's trimming keeps E for the selected key.
    rig.p.selectedKey.store (4);
    rig.publish ('E', constant (2, 96000, 1.0f), 48000.0, 0, 96000);
    EXPECT_EQ (PadProcessorInspector::cachedEntries (rig.p), 3);   // C and D are still read

    const auto out = rig.run (64 / 48000.0, 64);
    EXPECT_EQ (PadProcessorInspector::playingKey (rig.p), 4);
    EXPECT_EQ (rig.activeVoices(), 4);
    EXPECT_EQ (PadProcessorInspector::declickRemaining (rig.p), 240 - 64);
    EXPECT_TRUE (allFinite (out));
    EXPECT_LT (largestStep (out, 0), 0.001f);
}

TEST (PadPlayback, VolumeRampsOverTwentyFiveMilliseconds)
{
    PadRig rig;
    rig.publish ('C', constant (2, 96000, 0.5f), 48000.0, 0, 96000);
    selectKey (rig.p, 0);
    const auto steady = rig.run (2.0);
    EXPECT_NEAR (steady.getSample (0, steady.getNumSamples() - 1), 0.45f, 1.0e-3f);
    EXPECT_EQ (PadProcessorInspector::rampLength (rig.p), 1200);

    rig.p.volumeParam->setValueNotifyingHost (rig.p.volumeParam->convertTo0to1 (1.5f));
    const auto ramp = rig.run (0.1);
    EXPECT_NEAR (ramp.getSample (0, 599), 0.5f * 1.2f, 0.01f);
    EXPECT_NEAR (ramp.getSample (0, 1300), 0.75f, 1.0e-3f);
}

TEST (PadPlayback, CutoffGlidesToA120HzLowPass)
{
    PadRig rig;
    rig.publish ('C', sine (96000, 48000.0, 2000.0), 48000.0, 0, 96000);
    selectKey (rig.p, 0);
    const auto open = rig.run (2.0);

    rig.p.cutoffParam->setValueNotifyingHost (0.0f);
    rig.run (0.03);
    const auto afterOneTimeConstant = PadProcessorInspector::smoothedCutoff (rig.p);
    EXPECT_GT (afterOneTimeConstant, 5000.0f);
    EXPECT_LT (afterOneTimeConstant, 9000.0f);

    const auto closed = rig.run (0.5);
    EXPECT_LT (rmsOf (closed, 0, 12000), rmsOf (open, 0, 80000) * 0.01f);
    EXPECT_NEAR (PadProcessorInspector::smoothedCutoff (rig.p), 120.0f, 1.0f);
}

TEST (PadPlayback, AtTheCeilingTheFilterIsBypassed)
{
    // At 40 kHz the ceiling is 18 kHz, below the 19.2 kHz of a fully open cut-off.
    PadRig rig (40000.0);
    EXPECT_EQ (PadProcessorInspector::smoothedCutoff (rig.p), 18000.0f);

    juce::AudioBuffer<float> nyquist (2, 80000);

    for (int i = 0; i < 80000; ++i)
        for (int ch = 0; ch < 2; ++ch)
            nyquist.setSample (ch, i, i % 2 == 0 ? 1.0f : -1.0f);

    rig.publish ('C', nyquist, 40000.0, 0, 80000);
    selectKey (rig.p, 0);
    const auto out = render (rig.p, 400, playbackBlock);
    EXPECT_NEAR (peakOf (out, 0, out.getNumSamples() - 1000), 0.9f, 1.0e-3f);
}

TEST (PadPlayback, MonoOutputsGetTheLeftAndMonoSourcesFeedBoth)
{
    PadRig rig;
    auto mono = constant (1, 96000, 1.0f);
    rig.publish ('C', mono, 48000.0, 0, 96000);
    selectKey (rig.p, 0);

    const auto stereo = rig.run (0.5);
    EXPECT_GT (peakOf (stereo, 0), 0.1f);

    for (int i = 0; i < stereo.getNumSamples(); i += 97)
        ASSERT_EQ (stereo.getSample (0, i), stereo.getSample (1, i));

    juce::AudioBuffer<float> one (1, playbackBlock);
    juce::MidiBuffer midi;
    rig.p.processBlock (one, midi);
    EXPECT_GT (peakOf (one, 0), 0.1f);
    EXPECT_TRUE (allFinite (one));
}

TEST (PadPlayback, AKeyThatCannotBeLoadedLeavesTheSoundingKeyPlayingAndANewSourceThatCannotFadesOut)
{
    PadRig rig (48000.0, RigLoader::running);
    rig.publish ('C', constant (2, 96000, 1.0f), 48000.0, 0, 96000);
    selectKey (rig.p, 0);
    rig.run (2.0);
    EXPECT_FALSE (rig.p.isSelectedKeyUnavailable());
    EXPECT_EQ (rig.p.getSoundingKey(), 0);

    // D has no sample anywhere: the loader fails it for the current source, and C goes on at its level.
    selectKey (rig.p, 2);
    ASSERT_TRUE (processUntil (rig.p, playbackBlock, [&] { return rig.p.isSelectedKeyUnavailable(); }, 10000));
    const auto kept = rig.run (2.0);
    EXPECT_GT (peakOf (kept, 0, kept.getNumSamples() - 4800), 0.8f);
    EXPECT_EQ (PadProcessorInspector::playingKey (rig.p), 0);
    EXPECT_EQ (rig.p.getSoundingKey(), 0);
    EXPECT_EQ (rig.p.selectedKey.load(), 2);
    EXPECT_EQ (rig.p.selectedKeyFailure().key, 2);

    // Once D can be played, it starts.
    rig.publish ('D', constant (2, 96000, 1.0f), 48000.0, 0, 96000);
    EXPECT_FALSE (rig.p.isSelectedKeyUnavailable());
    EXPECT_TRUE (rig.p.selectedKeyFailure().isEmpty());
    rig.run (0.1);
    EXPECT_EQ (PadProcessorInspector::playingKey (rig.p), 2);

    // A new source whose D cannot be prepared: what sounds belongs to the replaced source and fades out.
    PadProcessorInspector::bumpGeneration (rig.p);
    EXPECT_EQ (rig.p.getSoundingKey(), -1);
    ASSERT_TRUE (processUntil (rig.p, playbackBlock, [&] { return rig.p.isSelectedKeyUnavailable(); }, 10000));
    const auto faded = rig.run (2.0);
    EXPECT_LT (peakOf (faded, 0, faded.getNumSamples() - 4800), 1.0e-4f);
    EXPECT_EQ (rig.activeVoices(), 0);
    EXPECT_EQ (rig.p.selectedKey.load(), 2);
}

TEST (PadPlayback, SwitchingOffFadesOutAndPrepareStartsTheKeyAfresh)
{
    PadRig rig;
    rig.publish ('C', constant (2, 96000, 1.0f), 48000.0, 1000, 96000);
    selectKey (rig.p, 0);
    rig.run (1.0);

    selectKey (rig.p, -1);
    const auto off = rig.run (1.7);
    EXPECT_LT (peakOf (off, 0, off.getNumSamples() - 256), 1.0e-4f);
    EXPECT_EQ (rig.activeVoices(), 0);
    EXPECT_EQ (rig.p.lastKey.load(), 0);

    selectKey (rig.p, 0);
    rig.run (1.0);
    rig.p.prepareToPlay (48000.0, playbackBlock);
    EXPECT_EQ (rig.activeVoices(), 0);
    EXPECT_EQ (PadProcessorInspector::users (rig.p, 'C'), 0);

    rig.run (playbackBlock / 48000.0);
    EXPECT_DOUBLE_EQ (PadProcessorInspector::voice (rig.p, 0).position, (double) playbackBlock);
}

TEST (PadPlayback, ProcessBlockNeverAllocates)
{
    // The loader runs beside the audio thread, as on stage.
    PadRig rig (48000.0, RigLoader::running);
    rig.publish ('C', sine (96000, 96000.0, 220.0), 96000.0, 0, 96000);
    rig.publish ('D', sine (96000, 96000.0, 330.0), 96000.0, 0, 96000);

    juce::AudioBuffer<float> buffer (2, playbackBlock);
    juce::MidiBuffer midi;
    belvarion::test::AllocationTrap trap;

    for (int step = 0; step < 60; ++step)
    {
        if (step % 6 == 0)
            rig.p.selectedKey.store ((step / 6) % 4);

        if (step == 30)
            rig.p.transposeSemitones.store (-5);

        if (step == 40)
            rig.p.selectedKey.store (-1);

        rig.p.processBlock (buffer, midi);
    }

    EXPECT_EQ (trap.count(), 0);
    EXPECT_TRUE (allFinite (buffer));
}
