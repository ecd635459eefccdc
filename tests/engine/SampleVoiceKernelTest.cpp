#include "tests/engine/SampleVoiceTestRig.h"

#include <gtest/gtest.h>

using namespace voicetest;

namespace
{
    std::function<void (juce::MidiBuffer&, int)> noteAtStart (int note, int velocity = 100)
    {
        return [=] (juce::MidiBuffer& m, int at) { if (at == 0) m.addEvent (on (1, note, velocity), 0); };
    }
}

TEST (SampleVoiceKernel, LoopedVoicePlaysOnPastTheEndOfItsSample)
{
    // A 100 Hz sine whose loop holds whole cycles: the voice keeps its pitch and level for 3 s on a 1 s sample.
    Rig rig;
    auto& zone = rig.addZone (0, 0, 127, sineSample (100.0, rate, 48000));
    zone.hasLoop = true;
    zone.loopStart = 4800;
    zone.loopEnd = 4800 + 480 * 80;
    const auto out = rig.render (0, 48000 * 3, 512, noteAtStart (60));

    EXPECT_NEAR (frequencyOf (out[0], 96000, 144000, rate), 100.0, 0.05);
    EXPECT_NEAR (peakOf (out[0], 130000, 144000), 0.5f * minusFourDb, 0.001f);

    // Across each wrap the signal stays continuous: no step above the sine's own slope.
    const float slope = 0.5f * minusFourDb * (float) (twoPi * 100.0 / rate) * 1.01f;

    for (size_t i = 48000; i < out[0].size(); ++i)
        ASSERT_LE (std::abs (out[0][i] - out[0][i - 1]), slope) << i;
}

TEST (SampleVoiceKernel, TransposedLoopRestartsItsAntiAliasFilterBeforeTheLoopStart)
{
    Rig rig;
    auto& zone = rig.addZone (0, 0, 127, sineSample (200.0, rate, 20000));
    zone.hasLoop = true;
    zone.loopStart = 2400;
    zone.loopEnd = 2400 + 240 * 50;
    rig.render (0, 12000, 128, noteAtStart (67)); // a fifth up: reads faster than the output, wraps once

    const auto* voice = rig.findVoice (0, 67);
    ASSERT_NE (voice, nullptr);
    ASSERT_TRUE (voice->antiAlias);
    EXPECT_EQ (voice->antiAliasValidFrom, 2400 - 64);
}

TEST (SampleVoiceKernel, ShortOrLateLoopsAreNotLooped)
{
    struct Case { int start, end; };

    for (const auto& c : { Case { 1000, 1256 }, Case { 1000, 9999 } })
    {
        Rig rig;
        auto& zone = rig.addZone (0, 0, 127, constantSample (0.5f, 10000));
        zone.hasLoop = true;
        zone.loopStart = c.start;
        zone.loopEnd = c.end;
        rig.render (0, 12000, 128, noteAtStart (60));
        EXPECT_EQ (rig.activeVoices(), 0) << c.end;
    }
}

TEST (SampleVoiceKernel, UnloopedSampleFadesOutOverItsLastFramesAndEndsTwoFramesEarly)
{
    // T = 10,000 frames: the fade covers min(10 %, 2000) = 1000 frames.
    Rig rig;
    rig.addZone (0, 0, 127, constantSample (0.5f, 10000));
    const auto out = rig.render (0, 10240, 128, noteAtStart (60));
    const float level = 0.5f * minusFourDb;

    EXPECT_FLOAT_EQ (out[0][8990], level);
    EXPECT_NEAR (out[0][9000], level, 1.0e-6f);
    EXPECT_NEAR (out[0][9500], level * 0.5f, 1.0e-5f);
    EXPECT_NEAR (out[0][9900], level * 0.1f, 1.0e-5f);
    EXPECT_NEAR (out[0][9997], level * 0.003f, 1.0e-5f);
    EXPECT_EQ (out[0][9998], 0.0f);
    EXPECT_EQ (rig.activeVoices(), 0);
}

TEST (SampleVoiceKernel, StolenVoiceDecaysThroughTheStealTail)
{
    // Layer 5 at its cap of 40 voices: the 41st note takes one of them.
    Rig rig;
    rig.addZone (5, 0, 127, constantSample (0.8f, 48000 * 2));
    rig.render (5, 1024, 128, [] (juce::MidiBuffer& m, int at)
    {
        if (at == 0)
            for (int i = 0; i < 40; ++i)
                m.addEvent (on (2, 20 + i), 0);
    });

    auto* stolen = rig.findVoice (5, 20);
    ASSERT_NE (stolen, nullptr);
    const float last = stolen->lastOutput[0];
    const float level = 0.8f * minusFourDb;
    EXPECT_FLOAT_EQ (last, level);

    // The new voice rises over 0.5 s; the stolen voice's share starts at its last output and decays by 0.9858 per
    // frame, while the other 39 voices sound on.
    rig.pool.layers[5].attack = 0.5f;
    const auto out = rig.render (5, 512, 512, [] (juce::MidiBuffer& m, int at) { if (at == 0) m.addEvent (on (2, 100), 0); });
    EXPECT_EQ (rig.pool.steals.load(), 1u);
    const float others = 39.0f * level;

    for (int j : { 0, 1, 100, 400 })
    {
        const float expected = last * std::pow (0.9858f, (float) j) + level * (float) (j + 1) / 24000.0f;
        EXPECT_NEAR (out[0][(size_t) j] - others, expected, 2.0e-4f) << j;
    }
}

TEST (SampleVoiceKernel, BatchedAntiAliasedReadEqualsTheFrameByFrameRead)
{
    SampleStreamer streamer;
    SampleVoicePool pool (streamer);
    pool.prepare (rate);
    const auto data = makeSample (2, 6000, [] (int c, int i) { return (float) std::sin (i * 0.21 + c) * 0.7f + (float) ((i * 7919) % 13) * 0.01f; });

    for (double increment : { 1.013, 1.5, 2.75, 7.9 })
    {
        SampleVoice a, b;
        a.increment = b.increment = increment;
        pool.prepareNativeAntiAlias (a);
        pool.prepareNativeAntiAlias (b);
        ASSERT_TRUE (a.antiAlias);

        std::vector<float> blockLeft (200), blockRight (200);
        double position = 3.25;

        for (int stretch = 0; stretch < 4; ++stretch)
        {
            const int count = 50;
            SampleVoiceRenderer::readNativeAntiAliasedBlock (a, data.getReadPointer (0), data.getReadPointer (1), 0, 6000, 6000, false,
                                                             position, 0, count, blockLeft.data() + stretch * count,
                                                             blockRight.data() + stretch * count);

            for (int j = 0; j < count; ++j)
            {
                float l, r;
                b.position = position + j * increment;
                SampleVoiceRenderer::readNativeAntiAliased (b, data.getReadPointer (0), data.getReadPointer (1), 0, 6000, 6000, false, l, r);
                ASSERT_EQ (l, blockLeft[(size_t) (stretch * count + j)]) << increment << " " << stretch << " " << j;
                ASSERT_EQ (r, blockRight[(size_t) (stretch * count + j)]);
            }

            position += count * increment;
        }

        EXPECT_EQ (a.antiAliasCursor, b.antiAliasCursor);
    }
}

TEST (SampleVoiceKernel, AntiAliasingRemovesWhatWouldFoldBack)
{
    // A 96 kHz sample played an octave up at 48 kHz reads 4 source frames per output frame: its 25 kHz tone would
    // land at 50 kHz and fold back to 2 kHz. The anti-alias filter keeps it 40 dB down.
    Rig rig;
    rig.addZone (0, 0, 127, sineSample (25000.0, 96000.0, 96000), 96000.0);
    const auto out = rig.render (0, 24000, 128, noteAtStart (72));
    EXPECT_LT (peakOf (out[0], 4000, 24000), 0.5f * minusFourDb * 0.01f);

    // A tone below the new Nyquist passes.
    Rig pass;
    pass.addZone (0, 0, 127, sineSample (2000.0, 96000.0, 96000), 96000.0);
    const auto kept = pass.render (0, 24000, 128, noteAtStart (72));
    EXPECT_NEAR (peakOf (kept[0], 4000, 24000), 0.5f * minusFourDb, 0.02f);
    EXPECT_NEAR (frequencyOf (kept[0], 4000, 24000, rate), 4000.0, 1.0);
}

TEST (SampleVoiceKernel, FilteredLayerIsLowPassedAndBrightOnlyStillRunsTheFilterEnvelope)
{
    Rig rig;
    rig.addZone (0, 0, 127, sineSample (4000.0, rate, 48000));
    rig.addZone (1, 0, 127, sineSample (4000.0, rate, 48000));
    rig.pool.layers[0].filter.on = 1.0f;
    rig.pool.layers[0].filter.type = 1.0f;
    rig.pool.layers[0].filter.cutoff = 500.0f;
    rig.pool.layers[1].filter.bright = 1.0f;

    juce::MidiBuffer start;
    start.addEvent (on (1, 60), 0);
    rig.renderBlock (start, 128);
    std::vector<float> filtered, bright;

    for (int block = 0; block < 100; ++block)
    {
        rig.renderBlock ({}, 128);
        filtered.insert (filtered.end(), rig.layerBuffers[0].getReadPointer (0), rig.layerBuffers[0].getReadPointer (0) + 128);
        bright.insert (bright.end(), rig.layerBuffers[1].getReadPointer (0), rig.layerBuffers[1].getReadPointer (0) + 128);
    }

    // 4 kHz is three octaves above a 500 Hz 24 dB/octave cutoff.
    EXPECT_LT (peakOf (filtered, 6000, 12800), 0.5f * minusFourDb * 0.005f);
    // Bright alone lifts the 4 kHz tone; the filter envelope still ran on that layer's voice.
    EXPECT_GT (peakOf (bright, 6000, 12800), 0.5f * minusFourDb * 1.05f);
    EXPECT_EQ (rig.findVoice (1, 60)->filter.envStage, BelvarionNordSample::VoiceFilter::sustain);
    EXPECT_EQ (rig.findVoice (1, 60)->filter.envLevel, 1.0f);
}
