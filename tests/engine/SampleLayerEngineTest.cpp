// The sample voices inside the engine's block: zones committed to a layer play through the pool at their pitch, on
// the layer's channel and keys and with its velocity table; the split render with render worker 0 equals the
// render on the audio thread alone, also when the worker is not there; a layer flush; and a block with sample,
// streamed and SoundFont layers sounding allocates nothing.

#include "tests/engine/ContentTestRig.h"
#include "tests/engine/ProcessorConfinement.h"
#include "tests/engine/SoundFontLoads.h"
#include "tests/support/AllocationTrap.h"
#include "tests/support/SoundFontBuilder.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using namespace belvarion::test::content;

namespace
{
    /** One in-memory zone per root: a sine at the root's pitch, `seconds` long at 48 kHz, covering `low` … `high`. */
    VedizurProcessor::ZoneList sineZones (std::vector<std::array<int, 3>> rootLowHigh, double seconds = 2.0, float amplitude = 0.5f)
    {
        VedizurProcessor::ZoneList zones;

        for (const auto& [root, low, high] : rootLowHigh)
        {
            auto z = std::make_unique<SampleZone>();
            const int frames = (int) (48000.0 * seconds);
            z->head.setSize (2, frames);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < frames; ++i)
                    z->head.setSample (c, i, amplitude * (float) std::sin (2.0 * M_PI * hzOf (root) * i / 48000.0 + 0.3 * c));

            z->sampleRate = 48000.0;
            z->rootNote = root;
            z->keyLo = low;
            z->keyHi = high;
            z->totalFrames = frames;
            z->fileName = noteName (root) + ".wav";
            zones.push_back (std::move (z));
        }

        return zones;
    }

    /** Commits zones to a layer the way a finished load does. */
    void commit (VedizurProcessor& engine, int layer, VedizurProcessor::ZoneList zones, const juce::String& name = "Teste")
    {
        engine.finishLayerLoad (layer, std::move (zones), name, "Biblioteca", {}, engine.loadGeneration[(size_t) layer].load(), true);
    }

    std::array<std::vector<float>, 2> playChord (ContentRig& rig, int frames, int first, int count, int channel = 1)
    {
        return rig.play (frames, [=] (juce::MidiBuffer& m, int at)
        {
            if (at == 0)
                for (int k = 0; k < count; ++k)
                    m.addEvent (juce::MidiMessage::noteOn (channel, first + k, (juce::uint8) (60 + k % 60)), k % 200);
        });
    }
}

TEST (SampleLayerEngine, ZonesPlayThroughThePoolAtTheirPitchOnTheLayersChannelAndKeys)
{
    ContentRig rig;
    rig.start();
    commit (*rig.engine, 3, sineZones ({ { 69, 0, 127 } }));
    rig.engine->setLayerMidiListenChannel (3, 2);
    rig.engine->setLayerNoteZone (3, 60, 72);

    EXPECT_LT (peakOf (rig.playNote (69, 100, 4800, 1)[0]), 1.0e-6f);  // another channel
    EXPECT_LT (peakOf (rig.playNote (74, 100, 4800, 2)[0]), 1.0e-6f);  // outside the key zone
    EXPECT_EQ (rig.activeVoices(), 0);

    const auto quiet = [&rig] { rig.engine->requestLayerVoiceFlush (3); rig.play (9600); };

    const auto a = rig.playNote (69, 127, 4800, 2);
    EXPECT_NEAR (frequencyOf (a[0], 480, 4800, 48000.0), 440.0, 0.5);
    quiet();
    const auto c = rig.playNote (72, 127, 4800, 2);
    EXPECT_NEAR (frequencyOf (c[0], 480, 4800, 48000.0), hzOf (72), 0.5);

    // The layer's velocity table: one velocity layer gives 0.05 + 0.95 x².
    quiet();
    const auto soft = rig.playNote (69, 64, 4800, 2);
    quiet();
    const auto loud = rig.playNote (69, 127, 4800, 2);
    const double x = 64.0 / 127.0;
    EXPECT_NEAR (rmsOf (loud[0], 480, 2400) / rmsOf (soft[0], 480, 2400), 1.0 / (0.05 + 0.95 * x * x), 0.05);
}

TEST (SampleLayerEngine, TheSplitRenderEqualsTheRenderOnTheAudioThreadAlone)
{
    ContentRig split, alone, stopped;

    for (auto* rig : { &split, &alone, &stopped })
    {
        rig->start();
        commit (*rig->engine, 0, sineZones ({ { 48, 0, 63 }, { 72, 64, 127 } }));
        commit (*rig->engine, 5, sineZones ({ { 60, 0, 127 } }, 2.0, 0.25f));
        *rig->engine->layers[5].nFilterOn = true;
    }

    // The split needs four processors; the test machine may have two. The third engine's worker is not there.
    split.engine->sampleVoices.stage.processorCount = 4;
    alone.engine->sampleVoices.stage.processorCount = 1;
    stopped.engine->sampleVoices.stage.processorCount = 4;
    stopped.engine->sampleVoices.worker0.stopWhenIdle();

    const auto a = playChord (split, 24000, 40, 48);
    const auto b = playChord (alone, 24000, 40, 48);
    const auto c = playChord (stopped, 24000, 40, 48);

    EXPECT_GT (split.engine->sampleVoices.stage.splitChunks.load(), 0u);
    EXPECT_EQ (alone.engine->sampleVoices.stage.splitChunks.load(), 0u);
    EXPECT_EQ (stopped.engine->sampleVoices.stage.splitChunks.load(), 0u);
    EXPECT_GT (peakOf (b[0]), 0.05f);

    for (size_t ch = 0; ch < 2; ++ch)
    {
        float worstSplit = 0.0f, worstStopped = 0.0f;

        for (size_t i = 0; i < b[ch].size(); ++i)
        {
            worstSplit = std::max (worstSplit, std::abs (a[ch][i] - b[ch][i]));
            worstStopped = std::max (worstStopped, std::abs (c[ch][i] - b[ch][i]));
        }

        EXPECT_LT (worstSplit, 1.0e-5f) << ch;
        EXPECT_LT (worstStopped, 1.0e-5f) << ch;
    }
}

TEST (SampleLayerEngine, ConfinedToOneProcessorTheVoicesStayOnTheAudioThread)
{
    // An engine made and run on one processor (a CPU set, taskset) renders every voice itself: the worker could
    // only take turns with the audio thread.
    belvarion::test::ProcessorConfinement one;
    ASSERT_TRUE (one.confined());
    ContentRig rig;
    rig.start();
    commit (*rig.engine, 0, sineZones ({ { 48, 0, 63 }, { 72, 64, 127 } }));
    const auto out = playChord (rig, 24000, 40, 48);

    EXPECT_EQ (rig.engine->sampleVoices.stage.processorCount, 1);
    EXPECT_EQ (rig.engine->sampleVoices.stage.splitChunks.load(), 0u);
    EXPECT_GT (peakOf (out[0]), 0.05f);
}

TEST (SampleLayerEngine, AFlushSilencesTheLayersVoicesWithoutAClick)
{
    ContentRig rig;
    rig.start();
    commit (*rig.engine, 0, sineZones ({ { 60, 0, 127 } }));
    commit (*rig.engine, 1, sineZones ({ { 60, 0, 127 } }));
    rig.playNote (60, 100, 2400);
    ASSERT_EQ (rig.activeVoices (0), 1);
    ASSERT_EQ (rig.activeVoices (1), 1);

    rig.engine->requestLayerVoiceFlush (0);
    const auto out = rig.play (256);
    EXPECT_EQ (rig.activeVoices (0), 0);
    EXPECT_EQ (rig.activeVoices (1), 1);

    // The cut voice's last output decays instead of stopping dead: no step larger than the sine's own.
    float worstStep = 0.0f;

    for (size_t i = 1; i < out[0].size(); ++i)
        worstStep = std::max (worstStep, std::abs (out[0][i] - out[0][i - 1]));

    EXPECT_LT (worstStep, 0.05f);
}

TEST (SampleLayerEngine, ABlockWithSampleStreamedAndSoundFontLayersAllocatesNothing)
{
    ContentRig rig;
    rig.makeTimbre ("Streamed", { 48, 60, 72 }, 3.0);
    rig.start();
    ASSERT_TRUE (rig.load (1, "Streamed"));
    commit (*rig.engine, 0, sineZones ({ { 60, 0, 127 } }));
    *rig.engine->layers[0].nFilterOn = true;

    SoundFontBuilder b;
    b.addPreset ("Sine", 0, 0, b.addInstrument ("sine", { { b.addSineSample ("sine", 100, 40, 44100, 69, 0.5f) } }));
    const auto font = freshFolder ("sf2").getChildFile ("sine.sf2");
    ASSERT_TRUE (b.writeTo (font));
    ASSERT_TRUE (loadSoundFontAndWait (*rig.engine, 2, font, 0, true));

    juce::AudioBuffer<float> buffer (2, rig.blockSize);
    std::vector<juce::MidiBuffer> blocks (200);

    for (int k = 0; k < (int) blocks.size(); ++k)
    {
        // Chords struck and released on every layer, and the pedal, over a few seconds.
        if (k % 20 == 0)
            for (int n = 0; n < 6; ++n)
                blocks[(size_t) k].addEvent (juce::MidiMessage::noteOn (1, 50 + n * 4 + (k / 20) % 3, (juce::uint8) (70 + n)), n * 10);

        if (k % 20 == 15)
            for (int n = 0; n < 6; ++n)
                blocks[(size_t) k].addEvent (juce::MidiMessage::noteOff (1, 50 + n * 4 + (k / 20) % 3), n * 10);

        if (k % 40 == 5)
            blocks[(size_t) k].addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 3);

        if (k % 40 == 35)
            blocks[(size_t) k].addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 3);
    }

    int allocations = 0;
    float peak = 0.0f;

    for (auto& midi : blocks)
    {
        {
            AllocationTrap trap;
            rig.engine->processBlock (buffer, midi);
            allocations += trap.count();
        }

        peak = std::max (peak, buffer.getMagnitude (0, 0, buffer.getNumSamples()));
        rig.waitForStreams();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_GT (peak, 0.05f);
    EXPECT_EQ (rig.engine->sampleVoices.pool.streamMisses.load(), 0u);
}
