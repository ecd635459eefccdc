/*
 * Measures what a layer does to its sound on the way to the mix: cut filters, compressor, rotary,
 * effect unit, delay, fader, reverb send, meter and idling. The sources play steady levels or a
 * sine, so the expected results can be worked out by hand. Fader and effect changes are ramped, so
 * the tests render enough blocks for a ramp to end before they compare. Rigs built with false as
 * the last argument call prepare after the set-up; the default ones render without it. Plug-ins
 * and units belong to the engine, and the tests hold raw pointers to them.
 */
#include "tests/engine/EngineBlockFixtures.h"

#include "engine/realtime/NordStageModFxUnit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace belvarion::test;

namespace
{
    /** Renders `blocks` blocks and returns channel 0 of all of them in one row. */
    std::vector<float> renderRun (EngineRig& rig, int blocks, const juce::MidiBuffer& first = {})
    {
        std::vector<float> all;

        for (int b = 0; b < blocks; ++b)
        {
            // The MIDI goes into the first block alone, so a note on is not repeated with every
            // block.
            rig.render (b == 0 ? first : juce::MidiBuffer());

            for (int i = 0; i < rig.output.getNumSamples(); ++i)
                all.push_back (rig.output.getSample (0, i));
        }

        return all;
    }

    // The start index from has to be smaller than the size of x, or the sum is divided by zero.
    double rmsDb (const std::vector<float>& x, size_t from)
    {
        double sum = 0.0;

        for (size_t i = from; i < x.size(); ++i)
            sum += (double) x[i] * x[i];

        return juce::Decibels::gainToDecibels (std::sqrt (sum / (double) (x.size() - from)));
    }

    /** A layer playing a steady sine through its chain; returns its level in dB relative to the source. */
    double sineThroughLayer (double frequency, const std::function<void (VedizurProcessor::Layer&)>& setUp)
    {
        EngineRig rig (48000.0, 480, false);
        auto* source = rig.addInstrument (0, 0, 2, TestPlugin::Mode::sine);
        source->frequency = frequency;
        source->level = 0.5f;
        setUp (rig.engine->layers[0]);
        rig.prepare();
        // 60 blocks of 480 samples are 0.6 s. The first half lets the filters settle. The 0.3 s
        // that are measured hold whole cycles of the frequencies used here, 15 of them at 50 Hz,
        // so no cut-off cycle skews the RMS. The reference is the RMS of a sine of amplitude 0.5,
        // about 0.354 or −9.03 dB.
        const auto out = renderRun (rig, 60);
        return rmsDb (out, out.size() / 2) - juce::Decibels::gainToDecibels (0.5 / std::sqrt (2.0));
    }
}

TEST (LayerChain, FaderMovesAtMostOnePer20Milliseconds)
{
    EngineRig rig (48000.0, 256, false);
    auto* sf = rig.addSoundFont (0);
    sf->level = 1.0f;
    *rig.engine->layers[0].vol = 0.0f;
    rig.prepare();
    rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 } }));
    EXPECT_EQ (rig.peak(), 0.0f);

    *rig.engine->layers[0].vol = 1.0f;
    // 20 ms are 960 samples, so a block of 256 can move the fader by about 0.267. The blocks start
    // at 0, 0.267, 0.533 and 0.8, and the fourth is cut short at 1.0.
    const float step = 256.0f / 960.0f;
    float start = 0.0f;

    for (int block = 1; block <= 4; ++block)
    {
        rig.render();
        const float end = std::min (1.0f, start + step);
        EXPECT_NEAR (rig.sample (0, 0), start, 1e-5f) << block;
        // The ramp reaches its end value on the first sample of the next block, so sample 255 is
        // still 1/256 of the step short.
        EXPECT_NEAR (rig.sample (0, 255), start + (end - start) * 255.0f / 256.0f, 1e-5f) << block;
        start = end;
    }

    EXPECT_FLOAT_EQ (rig.engine->layerChains[0].postFaderGain, 1.0f);
    rig.render();
    EXPECT_FLOAT_EQ (rig.sample (0, 0), 1.0f);
}

TEST (LayerChain, MuteFadesIn20MillisecondsWhileTheEchoesRunOnBehindTheFader)
{
    EngineRig rig (48000.0, 240, false);
    auto* inst = rig.addInstrument (0, 0, 2, TestPlugin::Mode::constant);
    inst->level = 0.5f;
    auto& L = rig.engine->layers[0];
    *L.dly = 1.0f;
    rig.prepare();

    // 1,200 samples of 0.5 enter the delay; the fader closes over the last 960 of them.
    rig.render();
    *L.mute = true;
    const auto fade = renderRun (rig, 4);
    // Silenced only after the fade, so that the delay line takes in the full 1,200 samples.
    inst->mode = TestPlugin::Mode::silent;
    const auto closed = renderRun (rig, 96);

    EXPECT_FLOAT_EQ (fade[0], 0.5f);
    EXPECT_NEAR (fade[480], 0.25f, 1e-5f);
    EXPECT_LT (std::abs (fade[959]), 0.001f);

    float loudest = 0.0f;

    for (auto x : closed)
        loudest = std::max (loudest, std::abs (x));

    EXPECT_EQ (loudest, 0.0f);   // the first echo (at 18,240 samples) came and went behind the closed fader
    EXPECT_TRUE (rig.engine->layerChains[0].delayActive);

    // Unmuted in time for the second echo: it is heard, at 0.32 of the first.
    *L.mute = false;
    const auto open = renderRun (rig, 60);
    // This run starts at sample 24,240, so the second echo, at 36,480, begins at index 12,240,
    // long after the fader has opened again. Another 100 samples land well inside the echo.
    const size_t runStart = 240 + 4 * 240 + 96 * 240;
    EXPECT_NEAR (open[36480 - runStart + 100], 0.5f * 0.32f, 1e-4f);
}

TEST (LayerChain, SoloSilencesEveryOtherLoadedLayerAndSessionLayersFollowTheirAnchor)
{
    EngineRig rig (48000.0, 256, false);
    rig.addSoundFont (0);
    rig.addSoundFont (1);
    rig.prepare();
    auto& e = *rig.engine;
    *e.layers[1].solo = true;

    // Five blocks are 1,280 samples, more than the 960 the fader of layer 0 needs to close.
    for (int b = 0; b < 5; ++b)
        rig.render (b == 0 ? EngineRig::events ({ { noteOn (1, 60, 100), 0 } }) : juce::MidiBuffer());

    EXPECT_FLOAT_EQ (rig.sample (0, 100), 0.25f);   // layer 1 alone

    // A layer without content does not count for solo.
    *e.layers[1].solo = false;
    *e.layers[5].solo = true;
    EXPECT_FALSE (e.hasAnyLoadedSolo());

    // Session: anchor 2 with layers 2, 5 and 6; layer 5 follows the anchor's switches.
    e.nordSessionActive.store (true);
    e.nordSessionAnchorLayer.store (2);
    e.nordSessionLayerMask.store ((1u << 2) | (1u << 5) | (1u << 6));
    e.nordSectionOn[5].store (true);
    *e.layers[5].vol = 0.5f;
    *e.layers[2].vol = 0.8f;
    e.nordOwnLevel[2].store (0.9f);
    // The anchor's volume times the layer's own: 0.8 times 0.5 is 0.4.
    EXPECT_FLOAT_EQ (e.computeLayerPostFaderTargetGainRT (5, false, 1.0f), 0.8f * 0.5f);
    EXPECT_FLOAT_EQ (e.computeLayerPostFaderTargetGainRT (2, false, 1.0f), 0.0f);   // its own section is off
    e.nordSectionOn[2].store (true);
    // The anchor's volume serves the whole session, so its own share comes from nordOwnLevel: 0.8
    // times 0.9 is 0.72.
    EXPECT_FLOAT_EQ (e.computeLayerPostFaderTargetGainRT (2, false, 1.0f), 0.8f * 0.9f);
    // With a solo in force, layer 5 is silent although its own solo is still on from above. The
    // anchor's solo, set next, is the one that lets it through.
    EXPECT_FLOAT_EQ (e.computeLayerPostFaderTargetGainRT (5, true, 1.0f), 0.0f);
    *e.layers[2].solo = true;
    EXPECT_FLOAT_EQ (e.computeLayerPostFaderTargetGainRT (5, true, 1.0f), 0.8f * 0.5f);
    *e.layers[2].mute = true;
    EXPECT_FLOAT_EQ (e.computeLayerPostFaderTargetGainRT (5, false, 1.0f), 0.0f);
    // Layers run from 0 to 13, so 14 is out of range and has to give silence.
    EXPECT_FLOAT_EQ (e.computeLayerPostFaderTargetGainRT (14, false, 1.0f), 0.0f);
}

TEST (LayerChain, CompressorThresholdRatioAndMakeUp)
{
    // comp is the amount set on the layer, expected the settled output for a source at level 1. An
    // amount as small as 0.001 must leave the level as it is, just like 0.
    struct Case
    {
        float comp;
        float expected;
    };

    // A steady 0 dBFS input: −30 dB threshold and 8:1 give −26.25 dB, the +7 dB make-up −19.25 dB.
    for (const auto& c : { Case { 1.0f, (float) juce::Decibels::decibelsToGain (-19.25) }, Case { 0.001f, 1.0f },
                           Case { 0.0f, 1.0f } })
    {
        EngineRig rig (48000.0, 256, false);
        auto* sf = rig.addSoundFont (0);
        sf->level = 1.0f;
        *rig.engine->layers[0].comp = c.comp;
        rig.prepare();
        renderRun (rig, 40, EngineRig::events ({ { noteOn (1, 60, 100), 0 } }));
        EXPECT_NEAR (rig.sample (0, 255), c.expected, c.expected * 0.02f) << c.comp;

        if (c.comp == 1.0f)
        {
            // The +7 dB make-up as a factor, 10 to the power of 7/20.
            EXPECT_NEAR (rig.engine->layerChains[0].compressorMakeup, 2.2387f, 0.0001f);

            // Off again: once the amount has ramped away, one block brings the make-up back to 1.
            *rig.engine->layers[0].comp = 0.0f;
            renderRun (rig, 12);
            EXPECT_FALSE (rig.engine->layerChains[0].compressorEngaged);
            rig.render();
            EXPECT_FLOAT_EQ (rig.sample (0, 0), 1.0f);
        }
    }
}

TEST (LayerChain, LowAndHighCutAreFirstOrderFiltersDownTo800Hz)
{
    const auto none = [] (VedizurProcessor::Layer&) {};
    EXPECT_NEAR (sineThroughLayer (800.0, none), 0.0, 0.01);
    // A first-order cut at 800 Hz gives −3.01 dB there and −0.03 dB at 10 kHz. Both low-cut
    // results lie a further 0.46 dB lower, so the low cut also takes a little level off at
    // frequencies far above it. The high cut shows no such loss at 50 Hz.
    EXPECT_NEAR (sineThroughLayer (800.0, [] (auto& L) { *L.lcut = 1.0f; }), -3.47, 0.2);
    EXPECT_NEAR (sineThroughLayer (10000.0, [] (auto& L) { *L.lcut = 1.0f; }), -0.49, 0.1);
    EXPECT_NEAR (sineThroughLayer (800.0, [] (auto& L) { *L.hcut = 1.0f; }), -3.0, 0.2);
    EXPECT_NEAR (sineThroughLayer (50.0, [] (auto& L) { *L.hcut = 1.0f; }), 0.0, 0.1);
    EXPECT_NEAR (sineThroughLayer (8000.0, [] (auto& L) { *L.hcut = 0.0f; *L.lcut = 0.0f; }), 0.0, 0.01);
}

TEST (LayerChain, DelayEchoesEvery380MillisecondsAtAThirdOfTheLast)
{
    EngineRig rig (48000.0, 256, false);
    auto* inst = rig.addInstrument (0, 0, 2, TestPlugin::Mode::constant);
    inst->level = 0.5f;
    *rig.engine->layers[0].dly = 1.0f;
    rig.prepare();

    rig.render();
    inst->mode = TestPlugin::Mode::silent;
    const auto out = renderRun (rig, 160);
    const size_t d = 18240 - 256;   // the burst was the block before this run

    // The echo begins at index 17,984 and lasts as long as the burst, 256 samples. The samples
    // just before and just after it must be exactly zero, so a delay time off by one sample fails.
    EXPECT_EQ (out[d - 1], 0.0f);
    EXPECT_NEAR (out[d], 0.5f, 1e-5f);
    EXPECT_NEAR (out[d + 255], 0.5f, 1e-5f);
    EXPECT_EQ (out[d + 256], 0.0f);
    EXPECT_NEAR (out[d + 18240], 0.16f, 1e-5f);

    // Switched off, the echoes fade out over 50 ms and then the line is freed.
    *rig.engine->layers[0].dly = 0.0f;
    // 12 blocks are 3,072 samples or 64 ms, enough for the fade to end.
    renderRun (rig, 12);
    EXPECT_FALSE (rig.engine->layerChains[0].delayActive);
}

TEST (LayerChain, ReverbSendIsPostFaderAndNordLayersAddTheReverbSwitch)
{
    // The silent insert hands the send back unchanged and the return is at 1, so the output is dry
    // plus send. The SoundFont layer gives 0.25 + 0.125 = 0.375. The Nord layer sends at 1.5, its
    // rvb of 0.5 plus 1 for the switch, and gives 0.625.
    struct Case
    {
        bool nord;
        float expected;
    };

    for (const auto& c : { Case { false, 0.25f + 0.25f * 0.5f }, Case { true, 0.25f + 0.25f * 1.5f } })
    {
        EngineRig rig (48000.0, 256, false);
        auto& e = *rig.engine;
        rig.addInsert (0, 2, 2, TestPlugin::Mode::silent);
        e.externalReverbSlot.store (0);
        e.insertRoute[0].store (1); // routed as a send, the slot keeps the role when the engine is prepared
        *e.rvbreturn = 1.0f;
        *e.rvbon = true;
        *e.layers[3].rvb = 0.5f;
        *e.layers[3].vol = 1.0f;

        if (c.nord)
        {
            auto stage = std::make_unique<TestNordStage> (e);
            e.installNordEngineStage (std::move (stage));
            e.nordActive[3].store (true);
        }
        else
        {
            rig.addSoundFont (3);
        }

        rig.prepare();
        rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 } }));
        EXPECT_NEAR (rig.sample (0, 200), c.expected, 1e-5f) << (c.nord ? "Nord" : "SoundFont");

        // Post-fader: half the volume halves dry and send alike.
        *e.layers[3].vol = 0.5f;

        // Four blocks are 1,024 samples; the fader needs 480 to go from 1 to 0.5.
        for (int b = 0; b < 4; ++b)
            rig.render();

        EXPECT_NEAR (rig.sample (0, 200), c.expected * 0.5f, 1e-5f);
    }
}

TEST (LayerChain, ClipsAreReportedToEachReaderOnceAndTheMeterDecays)
{
    EngineRig rig (48000.0, 256, false);
    auto* sf = rig.addSoundFont (0);
    sf->level = 1.2f;
    rig.prepare();
    auto& e = *rig.engine;
    rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 } }));

    EXPECT_FLOAT_EQ (e.getLayerLevelShown (0), 1.2f);
    EXPECT_FLOAT_EQ (e.peakHoldLeft[0].value.load(), 1.2f);
    // Reading clears the clip for that reader alone, so the diagnostics reader still finds it
    // after the default one has taken it.
    EXPECT_TRUE (e.readAndResetLayerClip (0));
    EXPECT_FALSE (e.readAndResetLayerClip (0));
    EXPECT_TRUE (e.readAndResetLayerClip (0, VedizurProcessor::ClipReader::diagnostics));
    EXPECT_FALSE (e.readAndResetLayerClip (0, VedizurProcessor::ClipReader::diagnostics));

    rig.render (EngineRig::events ({ { noteOff (1, 60), 0 } }));
    EXPECT_FLOAT_EQ (e.getLayerLevelShown (0), 1.2f * 0.94f);

    float expected = 1.2f * 0.94f;
    int blocks = 1;

    // Each silent block multiplies the level by 0.94. After 114 of them about 0.00104 is left; the
    // 115th would give 0.00098, which is under 0.001, and shows exactly 0 instead.
    while (expected * 0.94f >= 0.001f)
    {
        rig.render();
        expected *= 0.94f;
        ++blocks;
        ASSERT_NEAR (e.getLayerLevelShown (0), expected, 1e-5f) << blocks;
    }

    rig.render();
    EXPECT_EQ (e.getLayerLevelShown (0), 0.0f);
}

TEST (LayerChain, SilentLayersGoIdleUnlessAReadyInsertWaits)
{
    EngineRig rig (48000.0, 256, false);
    rig.addSoundFont (0);
    rig.addSoundFont (1);
    auto* insert = rig.addInsert (2, 2, 2, TestPlugin::Mode::silent);   // layer 0's first insert
    rig.prepare();
    auto& e = *rig.engine;
    // 0.6 s are 112.5 blocks, rounded down to 112.
    const int idleLimit = (int) std::floor (0.6 * 48000.0 / 256.0);

    for (int b = 0; b < idleLimit + 20; ++b)
        rig.render();

    // No note is played, yet all 132 blocks reach the insert. The idle counter of layer 1 goes on
    // past the limit instead of stopping there.
    EXPECT_EQ (insert->blocks, idleLimit + 20);
    EXPECT_EQ (e.layerChains[1].idleBlocks, idleLimit + 20);

    // The idle path keeps the three-band EQ's ramp moving.
    *e.layers[1].eqMid = 6.0f;

    for (int b = 0; b < 10; ++b)
        rig.render();

    // An exact 6.0 shows that the ramp has ended, so the layer can wake with its EQ already in
    // place.
    EXPECT_EQ (e.layerChains[1].threeBandEq.gain (BelvarionChannelTone::ThreeBandEq::mid).current, 6.0f);

    // Bypassed, the insert no longer keeps layer 0 awake.
    e.insertBypass[2].store (true);

    for (int b = 0; b < 5; ++b)
        rig.render();

    // The 20 + 10 blocks before the bypass are counted, the 5 after it are not.
    EXPECT_EQ (insert->blocks, idleLimit + 30);
}

TEST (LayerChain, ANordSessionLowersTheWholeMixButNotTheSends)
{
    EngineRig rig (48000.0, 256, false);
    auto& e = *rig.engine;
    rig.addSoundFont (0);
    rig.addInsert (0, 2, 2, TestPlugin::Mode::silent);
    e.externalReverbSlot.store (0);
    e.insertRoute[0].store (1); // routed as a send, the slot keeps the role when the engine is prepared
    *e.rvbreturn = 1.0f;
    *e.rvbon = true;
    *e.layers[0].rvb = 1.0f;
    e.nordSessionActive.store (true);
    e.nordSessionLayerMask.store (1u << 9);
    e.nordSessionAnchorLayer.store (9);
    rig.prepare();

    rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 } }));
    // The mix is lowered to 0.6 and gives 0.15, while the send comes back at its full 0.25;
    // together 0.4. Layer 0 is lowered although the session mask holds only layer 9.
    EXPECT_NEAR (rig.sample (0, 100), 0.25f * 0.6f + 0.25f, 1e-5f);
}

TEST (LayerChain, RotaryStageRunsForOrganLikeTimbresAndTheTransistorAndPipeOrgans)
{
    // organLike decides for the layers without an organ. Where an organ is loaded its family
    // decides: 1 and 2 rotate, while 0 and 3 stay still although organLike is set.
    struct Case
    {
        const char* name;
        bool organ;
        int family;
        bool organLike;
        bool rotates;
    };

    const Case cases[] {
        { "organ-like sample timbre", false, 0, true, true },
        { "plain sample timbre", false, 0, false, false },
        { "tonewheel organ", true, 0, true, false },
        { "transistor organ", true, 1, true, true },
        { "pipe organ", true, 2, true, true },
        { "worship hybrid organ", true, 3, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig (48000.0, 512, false);
        auto& e = *rig.engine;

        if (c.organ)
        {
            auto* organ = rig.addOrgan (0);
            organ->family = c.family;
            e.organFamily[0] = c.family;
        }
        else
        {
            rig.addSoundFont (0);
        }

        e.organLike[0] = c.organLike;
        *e.layers[0].rotAmt = 1.0f;
        *e.layers[0].rotMode = 2;
        rig.prepare();
        renderRun (rig, 20, EngineRig::events ({ { noteOn (1, 60, 100), 0 } }));

        // A steady input, the same on both sides, is spread apart by the rotors.
        const bool moved = std::abs (rig.sample (0, 0) - rig.sample (1, 0)) > 1e-3f;
        EXPECT_EQ (moved, c.rotates);
    }
}

TEST (LayerChain, NordEffectUnitGetsTheLayersTrimsLevelRotaryAndClock)
{
    EngineRig rig (48000.0, 256, false);
    auto& e = *rig.engine;
    auto stage = std::make_unique<TestNordStage> (e);
    auto* nord = stage.get();
    e.installNordEngineStage (std::move (stage));

    // Layer 0: a Nord synth engine with its program's rotary; layer 1: a Nord organ; layer 2: a plain layer.
    e.nordActive[0].store (true);
    nord->levelInfo = { true, true, true, 0.7f };
    nord->clockBeat = 3.5;
    nord->clockRate = 1.0 / 24000.0;
    auto* organ = rig.addOrgan (1);
    juce::ignoreUnused (organ);
    e.nordOrganLayer[1].store (true);
    e.nordOrganRotaryDrive[1].store (90);
    e.nordOrganStopPreset[1].store (4);
    // The low byte holds the base level of 100 and the next one the wheel's −20. The cast by way
    // of uint8_t turns −20 into 0xEC, so no sign bits spill into the upper part of the word, which
    // comes to 0x10000EC64.
    e.nordOrganLevelWord[1].store ((1ull << 32) | (uint64_t) (uint8_t) (int8_t) -20 << 8 | 100u);
    // Speed 127 sits in the low byte, drive 40 starts at bit 8 and stop 3 at bit 16, as unit 0
    // reads them back below.
    e.nordSessionRotary.store (127u | (40u << 8) | (3u << 16) | (1u << 20));
    e.nordSessionLevelBeforeRotary.store (true);
    rig.addSoundFont (2);
    *e.layers[1].rotMode = 0;
    *e.layers[1].rotAmt = 0.95f;
    *e.layers[2].nAmpEqOn = true;
    *e.layers[2].nAmpMid = 5.0f;

    std::array<TestNordEffectUnit*, 3> units {};

    for (int l = 0; l < 3; ++l)
    {
        auto unit = std::make_unique<TestNordEffectUnit>();
        // The raw pointer is taken before the unit moves into the engine, which owns it from then
        // on. The units go in before prepare so that they are told the sample rate.
        units[(size_t) l] = unit.get();
        e.setLayerNordEffectUnit (l, std::move (unit));
    }

    units[0]->programOn = true;
    units[0]->programType = 7;
    units[1]->morph.wheel = 1.0f;
    rig.prepare();
    EXPECT_EQ (units[2]->preparedRate, 48000.0);

    rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 } }));

    EXPECT_FLOAT_EQ (units[0]->inputTrim, 0.25f);
    EXPECT_FLOAT_EQ (units[0]->outputTrim, 3.25f);
    EXPECT_TRUE (units[0]->levelOn);
    EXPECT_FLOAT_EQ (units[0]->levelGain, 0.7f);
    EXPECT_TRUE (units[0]->jumped);
    EXPECT_TRUE (units[0]->levelFirst);
    EXPECT_TRUE (units[0]->rotaryOn && units[0]->rotaryEngaged && units[0]->rotaryProgram && units[0]->rotaryCloseMic);
    EXPECT_EQ (units[0]->rotarySpeed, 127);
    EXPECT_EQ (units[0]->rotaryDrive, 40);
    EXPECT_EQ (units[0]->rotaryStop, 3);
    EXPECT_EQ (units[0]->clockBeat, 3.5);

    EXPECT_FLOAT_EQ (units[1]->inputTrim, 1.6f);
    EXPECT_FLOAT_EQ (units[1]->outputTrim, 1.3f);
    EXPECT_FLOAT_EQ (units[1]->levelGain, 80.0f / 127.0f);   // base 100, wheel fully up with −20
    EXPECT_TRUE (units[1]->rotaryOn && units[1]->rotaryEngaged && units[1]->rotaryCloseMic && ! units[1]->rotaryProgram);
    EXPECT_EQ (units[1]->rotarySpeed, 64);   // "Slow"
    EXPECT_EQ (units[1]->rotaryDrive, 90);
    EXPECT_EQ (units[1]->rotaryStop, 4);

    // A plain layer gets no level and no rotary, but its own amp settings still reach the unit.
    EXPECT_FLOAT_EQ (units[2]->inputTrim, 1.0f);
    EXPECT_FALSE (units[2]->levelOn);
    EXPECT_FALSE (units[2]->rotaryOn);
    EXPECT_TRUE (units[2]->ampOn);
    EXPECT_FLOAT_EQ (units[2]->ampMid, 5.0f);
    EXPECT_FLOAT_EQ (units[2]->ampHz, 850.0f);

    // Nord engine and Nord organ layers come out at 0.622 of the unit's output; other layers untouched.
    EXPECT_NEAR (rig.sample (0, 100), 0.25f * 0.622f * 2.0f + 0.25f, 1e-5f);
}

namespace
{
    /** The layer's own Nord effect unit as the engine built it (taken out and put back). */
    belvarion::engine::NordStageModFxUnit* builtNordEffectUnit (VedizurProcessor& e, int layer)
    {
        // Handing in nullptr gives back the current unit, and the second call returns it to the
        // same layer. The result is null if the layer has no unit or one of another type, and is
        // valid only while the unit stays in the layer.
        auto unit = e.setLayerNordEffectUnit (layer, nullptr);
        auto* raw = dynamic_cast<belvarion::engine::NordStageModFxUnit*> (unit.get());
        e.setLayerNordEffectUnit (layer, std::move (unit));
        return raw;
    }

    // Switches on one effect with a base amount and a wheel part, both up to 127. With 0 and 127
    // the wheel alone brings it in.
    belvarion::nord::NordLayerFxState pumpPedalEffect (int amount, int wheelAmount)
    {
        belvarion::nord::NordLayerFxState s;
        s.mod1On = true;
        s.mod1Type = 11;
        s.mod1Amount = amount;
        s.mod1AmountMorph.wheel = wheelAmount;
        return s;
    }
}

TEST (LayerChain, EveryLayerRunsItsOwnNordEffectUnit)
{
    EngineRig rig;
    std::array<const void*, 14> distinct {};

    for (int l = 0; l < 14; ++l)
    {
        auto* unit = builtNordEffectUnit (*rig.engine, l);
        ASSERT_NE (unit, nullptr) << l;
        EXPECT_EQ (unit->model().sampleRate, 48000.0);
        distinct[(size_t) l] = unit;
    }

    // unique drops only equal neighbours, so the pointers are sorted first. If nothing is dropped,
    // the 14 units are all different.
    std::sort (distinct.begin(), distinct.end());
    EXPECT_EQ (std::unique (distinct.begin(), distinct.end()), distinct.end());
}

TEST (LayerChain, AnIdleNordEffectUnitIsTransparentAndAPublishedEffectChangesTheLayerSmoothly)
{
    EngineRig plain, withUnit;
    // The reference rig has no unit on layer 2 at all, so exactly equal samples show that an idle
    // unit changes nothing.
    plain.engine->setLayerNordEffectUnit (2, nullptr);
    plain.addSoundFont (2);
    withUnit.addSoundFont (2);
    auto* unit = builtNordEffectUnit (*withUnit.engine, 2);
    ASSERT_NE (unit, nullptr);

    const auto note = EngineRig::events ({ { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0 } });
    float largestStep = 0.0f, previous = 0.0f;
    bool havePrevious = false;

    for (int b = 0; b < 120; ++b)
    {
        // Published after 40 blocks of exact comparison; the remaining 80 give the effect time to
        // settle.
        if (b == 40)
            unit->setTargetsFromFxState (pumpPedalEffect (127, 0), 120, false);

        plain.render (b == 0 ? note : juce::MidiBuffer());
        withUnit.render (b == 0 ? note : juce::MidiBuffer());

        if (b < 40)
        {
            for (int i = 0; i < plain.output.getNumSamples(); ++i)
                ASSERT_EQ (plain.sample (0, i), withUnit.sample (0, i)) << b << " " << i;
        }

        for (int i = 0; i < withUnit.output.getNumSamples(); ++i)
        {
            const float y = withUnit.sample (0, i);
            // The start of the note is a jump of its own and is left out. After that the source is
            // steady, so a large step could come only from the effect setting in.
            if (havePrevious && b > 10)
                largestStep = std::max (largestStep, std::abs (y - previous));
            previous = y;
            havePrevious = true;
        }
    }

    ASSERT_GT (plain.peak(), 0.01f);
    EXPECT_NEAR (withUnit.peak() / plain.peak(), 0.1f, 0.002f);
    EXPECT_LT (largestStep, plain.peak() * 0.02f);
}

TEST (LayerChain, TheWheelOfAnOrganLayerMovesItsNordEffectTargets)
{
    EngineRig rig (48000.0, 256, false);
    rig.addOrgan (1);
    rig.prepare();
    auto* unit = builtNordEffectUnit (*rig.engine, 1);
    ASSERT_NE (unit, nullptr);
    unit->setTargetsFromFxState (pumpPedalEffect (0, 127), 120, false);
    rig.render();
    EXPECT_FALSE (unit->model().fx1Active);

    // Controller 1 is the modulation wheel. Fully up, it adds its whole 127 to the base of 0,
    // which makes an amount of 1.0.
    rig.render (EngineRig::events ({ { juce::MidiMessage::controllerEvent (1, 1, 127), 0 } }));
    EXPECT_TRUE (unit->model().fx1Active);
    EXPECT_FLOAT_EQ (unit->model().fx1Amount, 1.0f);

    rig.render (EngineRig::events ({ { juce::MidiMessage::controllerEvent (1, 1, 0), 0 } }));
    EXPECT_FALSE (unit->model().fx1Active);
}

TEST (LayerChain, ALayerBackToDefaultsClearsItsNordEffectBeforeResettingIt)
{
    EngineRig rig;
    auto test = std::make_unique<TestNordEffectUnit>();
    auto* raw = test.get();
    rig.engine->setLayerNordEffectUnit (3, std::move (test));
    rig.engine->resetLayerParametersToDefaults (3);
    ASSERT_GE (raw->callCount, 2);
    EXPECT_EQ (raw->calls[0], 'c');
    EXPECT_EQ (raw->calls[1], 'r');

    // With the real unit: the published effect is gone after the reset.
    rig.engine->setLayerNordEffectUnit (3, std::make_unique<belvarion::engine::NordStageModFxUnit>());
    auto* unit = builtNordEffectUnit (*rig.engine, 3);
    unit->setTargetsFromFxState (pumpPedalEffect (127, 0), 120, false);
    rig.render();
    ASSERT_TRUE (unit->model().fx1Active);
    rig.engine->resetLayerParametersToDefaults (3);
    // No block is rendered after the reset, so the reset itself has to clear the model.
    EXPECT_FALSE (unit->model().fx1Active);
    EXPECT_FALSE (unit->model().appliedConfiguration().valid);
}
