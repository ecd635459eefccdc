#include "engine/realtime/SampleVoiceReaders.h"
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

TEST (SampleVoiceKernel, VoicesRenderedTogetherSoundAsEachRenderedAlone)
{
    // Fourteen voices, one a layer, played at once: those read faster than their source have their anti-alias
    // filters run side by side in vectors (each voice its own step and stretch length, some stepping more than two
    // source frames a frame), and the voices of the filtered layers are filtered together. Every layer must give, to
    // the bit, what the same voice gives rendered alone, over blocks that split the group's stretches differently.
    struct Voice
    {
        int note;
        bool mono, filtered;
    };

    const Voice voices[14] = { { 61, false, true }, { 62, false, true }, { 64, true, true }, { 67, false, true },
                               { 72, false, true }, { 73, false, true }, { 55, false, true }, { 60, false, true },
                               { 63, false, false }, { 66, true, false }, { 69, false, false }, { 71, false, false },
                               { 76, false, false }, { 65, false, false } };

    const auto sampleOf = [] (int layer, bool mono)
    {
        return makeSample (mono ? 1 : 2, 96000, [layer] (int c, int i)
        {
            return 0.4f * (float) std::sin (i * (0.05 + 0.011 * layer) + c) + 0.2f * (float) std::sin (i * 2.3 + layer)
                   + (float) ((i * 7919 + layer * 104729 + c * 15485863) % 1009) * 0.0002f - 0.1f;
        });
    };

    const auto setUp = [&] (Rig& rig, int layer)
    {
        rig.addZone (layer, 0, 127, sampleOf (layer, voices[layer].mono));
        auto& settings = rig.pool.layers[(size_t) layer];
        settings.listenChannel = layer + 1;

        if (voices[layer].filtered)
        {
            settings.filter.on = 1.0f;
            settings.filter.type = 1.0f;
            settings.filter.cutoff = 2500.0f;
            settings.filter.resonance = 0.3f;
            settings.filter.keyTrack = 2.0f;
            settings.filter.envAmount = 0.4f;
            settings.filter.envDecay = 10.0f;
        }
    };

    const auto play = [&] (Rig& rig, int blockSize, const std::vector<int>& layers)
    {
        std::vector<std::vector<float>> out (28);

        for (int done = 0; done < 12000; done += blockSize)
        {
            juce::MidiBuffer midi;

            if (done == 0)
                for (int layer : layers)
                    midi.addEvent (on (layer + 1, voices[layer].note, 90 + layer), 0);

            rig.renderBlock (midi, blockSize);

            for (int layer : layers)
                for (int c = 0; c < 2; ++c)
                    out[(size_t) (2 * layer + c)].insert (out[(size_t) (2 * layer + c)].end(),
                                                          rig.layerBuffers[(size_t) layer].getReadPointer (c),
                                                          rig.layerBuffers[(size_t) layer].getReadPointer (c) + blockSize);
        }

        return out;
    };

    for (int blockSize : { 128, 300, 37 })
    {
        std::vector<int> all;
        Rig together (blockSize, false);

        for (int layer = 0; layer < 14; ++layer)
        {
            setUp (together, layer);
            all.push_back (layer);
        }

        const auto grouped = play (together, blockSize, all);
        ASSERT_EQ (together.activeVoices(), 14);

        for (int layer = 0; layer < 14; ++layer)
        {
            Rig alone (blockSize, false);
            setUp (alone, layer);
            const auto single = play (alone, blockSize, { layer });

            for (int c = 0; c < 2; ++c)
            {
                const auto& a = grouped[(size_t) (2 * layer + c)];
                const auto& b = single[(size_t) (2 * layer + c)];
                ASSERT_GT (peakOf (a, 6000, (int) a.size()), 0.05f) << layer;
                ASSERT_EQ (a, b) << "block " << blockSize << " layer " << layer << " side " << c;
            }
        }
    }
}

namespace
{
    /** The vector widths of the stretch readers this processor runs. */
    std::vector<int> readerWidths()
    {
        std::vector<int> widths;

        for (int lanes : { 4, 8, 16 })
            if (lanes <= SampleVoiceReaders::widestReaderLanes())
                widths.push_back (lanes);

        return widths;
    }
}

TEST (SampleVoiceKernel, PositionsAndInterpolationOfAStretchEqualTheFrameByFrameSteps)
{
    // The stretch readers work a vector of frames at a time; every frame must be what the frame-by-frame position
    // and Hermite step give, at every vector width, for any step, any start and any length (whole vectors and the
    // frames after them).
    const auto data = makeSample (2, 4000, [] (int c, int i) { return (float) std::sin (i * 0.37 + c) * 0.8f + (float) ((i * 31) % 7) * 0.01f; });
    const float* left = data.getReadPointer (0);
    const float* right = data.getReadPointer (1);

    for (int lanes : readerWidths())
    {
        for (double increment : { 0.5, 0.9438743126816935, 1.0, 1.0594630943592953, 1.9999, 2.75 })
        {
            for (int count : { 1, 3, 4, 7, 8, 15, 16, 17, 31, 33, 64, 100, 256 })
            {
                const double start = 5.37 + 0.11 * count;
                const int first = count % 5;
                const int64_t base = 2;
                int32_t index[256];
                float fraction[256], outLeft[256], outRight[256], monoLeft[256];
                SampleVoiceReaders::framePositions (start, increment, first, count, base, index, fraction, lanes);
                SampleVoiceReaders::interpolate (left + base, right + base, index, fraction, count, outLeft, outRight, lanes);
                SampleVoiceReaders::interpolate (left + base, nullptr, index, fraction, count, monoLeft, nullptr, lanes);

                for (int j = 0; j < count; ++j)
                {
                    const double p = start + (double) (first + j) * increment;
                    const auto whole = (int64_t) p;
                    ASSERT_EQ (index[j], (int32_t) (whole - base)) << lanes << " " << increment << " " << count << " " << j;
                    ASSERT_EQ (fraction[j], (float) (p - (double) whole)) << lanes << " " << increment << " " << count << " " << j;

                    const float t = fraction[j];
                    const float* l = left + whole;
                    const float* r = right + whole;
                    ASSERT_EQ (outLeft[j], SampleVoiceReaders::hermite (l[-1], l[0], l[1], l[2], t)) << lanes << " " << increment << " " << j;
                    ASSERT_EQ (outRight[j], SampleVoiceReaders::hermite (r[-1], r[0], r[1], r[2], t)) << lanes << " " << increment << " " << j;
                    ASSERT_EQ (monoLeft[j], outLeft[j]);
                }
            }
        }
    }
}

TEST (SampleVoiceKernel, AntiAliasFiltersSideBySideEqualEachVoiceReadAlone)
{
    // Voices of a group read at their own steps (so their stretches differ in length, and a few step more than
    // two source frames a frame and read on their own), from stereo and mono data. At every vector width, and over
    // stretches that the group splits or not, each voice gets exactly what its own batched read gives.
    SampleStreamer streamer;
    SampleVoicePool pool (streamer);
    pool.prepare (rate);
    const auto stereo = makeSample (2, 9000, [] (int c, int i) { return (float) std::sin (i * 0.21 + c) * 0.7f + (float) ((i * 7919) % 13) * 0.01f; });
    const auto mono = makeSample (1, 9000, [] (int, int i) { return (float) std::sin (i * 0.45) * 0.6f + (float) ((i * 104729) % 17) * 0.01f; });
    const double steps[] = { 1.013, 1.0594630943592953, 1.5, 1.9999, 2.0, 1.2, 2.75, 1.122, 1.7, 1.33, 1.0001, 1.8, 1.41, 2.2, 1.06, 1.9, 1.25 };

    for (int lanes : readerWidths())
    {
        for (int voices : { 1, 2, 3, 5, 8, 9, 17 })
        {
            for (int frames : { 50, 128, 200 })
            {
                std::vector<SampleVoice> grouped ((size_t) voices), alone ((size_t) voices);
                std::vector<std::vector<float>> out ((size_t) (4 * voices), std::vector<float> ((size_t) frames));
                std::vector<SampleVoiceReaders::AntiAliasGroupRead> reads ((size_t) voices);
                std::vector<double> position ((size_t) voices);

                for (int v = 0; v < voices; ++v)
                {
                    for (auto* voice : { &grouped[(size_t) v], &alone[(size_t) v] })
                    {
                        voice->increment = steps[v];
                        pool.prepareNativeAntiAlias (*voice);
                    }

                    position[(size_t) v] = 3.25 + 0.5 * v;
                }

                for (int stretch = 0; stretch < 3; ++stretch)
                {
                    for (int v = 0; v < voices; ++v)
                    {
                        const bool isMono = v % 3 == 2;
                        const auto& data = isMono ? mono : stereo;
                        const SampleVoiceReaders::AntiAliasSource source { data.getReadPointer (0), data.getReadPointer (isMono ? 0 : 1),
                                                                           0, 9000, 9000, isMono };
                        reads[(size_t) v] = { &grouped[(size_t) v], source, position[(size_t) v], out[(size_t) (4 * v)].data(),
                                              out[(size_t) (4 * v + 1)].data() };
                        SampleVoiceRenderer::readNativeAntiAliasedBlock (alone[(size_t) v], source.left, source.right, 0, 9000, 9000,
                                                                         isMono, position[(size_t) v], 0, frames,
                                                                         out[(size_t) (4 * v + 2)].data(), out[(size_t) (4 * v + 3)].data());
                    }

                    SampleVoiceReaders::readAntiAliasedGroup (reads.data(), voices, 0, frames, lanes);

                    for (int v = 0; v < voices; ++v)
                    {
                        ASSERT_EQ (out[(size_t) (4 * v)], out[(size_t) (4 * v + 2)]) << lanes << " " << voices << " " << frames << " " << v;
                        ASSERT_EQ (out[(size_t) (4 * v + 1)], out[(size_t) (4 * v + 3)]) << lanes << " " << voices << " " << frames << " " << v;
                        ASSERT_EQ (grouped[(size_t) v].antiAliasCursor, alone[(size_t) v].antiAliasCursor);
                        position[(size_t) v] += frames * steps[v];
                    }
                }
            }
        }
    }
}
