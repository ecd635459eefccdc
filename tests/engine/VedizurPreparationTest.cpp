/*
 * Checks what preparing, re-preparing and releasing the engine does to its buffers, voice stages,
 * sound fonts, plugins, organs and effect chains. Most tests build an EngineRig with preparation
 * held back, install test doubles, call prepare and then read what the doubles and the engine
 * recorded. The order matters, because a stage or plugin has to be in place before the prepare
 * call it is meant to observe. Sound font rebuilds finish on another thread, so those tests wait
 * for loads to land before judging the result. Environment variables and the core count provider
 * are shared across tests, so they are set and cleared explicitly.
 */
#include "tests/engine/EngineBlockFixtures.h"
#include "tests/engine/ProcessorConfinement.h"
#include "tests/engine/SoundFontLoads.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace belvarion::test;

namespace
{
    int oneCore() { return 1; }
    int sixCores() { return 6; }

    /** A voice stage that notes whether processing was suspended while it was prepared. */
    struct SuspensionProbe final : TestVoiceStage
    {
        using TestVoiceStage::TestVoiceStage;

        // Reads the flag before calling the base, then lets the base record its arguments as
        // usual, since the test also checks preparedScratch.
        void prepare (double rate, int hint, int scratch, bool parallel) override
        {
            suspendedDuringPrepare = engine.isSuspended();
            TestVoiceStage::prepare (rate, hint, scratch, parallel);
        }

        bool suspendedDuringPrepare = false;
    };
}

TEST (LayerEnginePreparation, RateBlockAndScratchLengths)
{
    struct Case
    {
        double rate;
        int block;
        double expectedRate;
        int expectedHint;
        int expectedScratch;
    };

    // A rate of zero or NaN falls back to 44100. The block hint is at least 64, so 32 becomes 64
    // while 65 stays. Scratch buffers hold at least 8192 samples and grow only when the block is
    // larger, as with 16384.
    const Case cases[] {
        { 0.0, 32, 44100.0, 64, 8192 },
        { std::numeric_limits<double>::quiet_NaN(), 65, 44100.0, 65, 8192 },
        { 48000.0, 16384, 48000.0, 16384, 16384 },
        { 96000.0, 512, 96000.0, 512, 8192 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.rate) + " / " + std::to_string (c.block));
        EngineRig rig (c.rate, c.block);
        auto& e = *rig.engine;
        EXPECT_EQ (e.engineSampleRate, c.expectedRate);
        EXPECT_EQ (e.engineMaximumBlock, c.expectedHint);
        EXPECT_EQ (e.scratchLength, c.expectedScratch);
        EXPECT_EQ (e.layerBuffer[13].getNumSamples(), c.expectedScratch);
        EXPECT_EQ (e.reverbBus.getNumSamples(), c.expectedScratch);
        // The delay line holds 0.6 seconds plus one block: at 48000 with a block of 16384 that is
        // 28800 + 16384 = 45184 samples.
        EXPECT_EQ (e.layerChains[0].delayBuffer.getNumSamples(), c.expectedHint + (int) (0.6 * c.expectedRate));
        EXPECT_TRUE (e.enginePrepared.load());
    }
}

TEST (LayerEnginePreparation, ProcessingIsSuspendedWhileBuffersChange)
{
    // The false leaves the rig unprepared, so the probe can be installed before the first prepare.
    EngineRig rig (48000.0, 256, false);
    auto probe = std::make_unique<SuspensionProbe> (*rig.engine);
    // Ownership moves to the engine on the next line; the raw pointer stays usable for as long as
    // the engine keeps the stage.
    auto* p = probe.get();
    rig.engine->installSampleVoiceStage (std::move (probe));
    rig.prepare();
    EXPECT_TRUE (p->suspendedDuringPrepare);
    EXPECT_FALSE (rig.engine->isSuspended());
    EXPECT_EQ (p->preparedScratch, 8192);

    // An engine the host already suspended stays suspended.
    rig.engine->suspendProcessing (true);
    // Preparation may lift only a suspension it made itself. Resuming unconditionally would
    // restart an engine that the host had stopped.
    rig.prepare();
    EXPECT_TRUE (rig.engine->isSuspended());
}

TEST (LayerEnginePreparation, NordLaneCountFromCoresAndEnvironment)
{
    struct Case
    {
        const char* value;
        int automatic;
        int expected;
    };

    // A leading number wins over the automatic count and is capped at 3, so "9" gives 3 and "1x"
    // gives 1. "false" and "00" switch the lanes off, while text without a number, such as "yes",
    // keeps the automatic count.
    for (const auto& c : { Case { nullptr, 2, 2 }, Case { "2", 0, 2 }, Case { "9", 0, 3 }, Case { "false", 3, 0 },
                           Case { "yes", 3, 3 }, Case { "1x", 0, 1 }, Case { "", 2, 2 }, Case { "00", 3, 0 } })
        EXPECT_EQ (VedizurProcessor::parallelNordLanesFrom (c.value, c.automatic), c.expected) << (c.value ? c.value : "(none)");

    for (auto provider : { &oneCore, &sixCores })
    {
        // The provider is static and outlives this rig, so it stays in force for later engines
        // until another one is set; the next test passes null for that reason.
        VedizurProcessor::setFastCoreCountProvider (provider);
        LogCapture log;
        EngineRig rig (48000.0, 256, false);
        auto stage = std::make_unique<TestNordStage> (*rig.engine);
        auto* nord = stage.get();
        rig.engine->installNordEngineStage (std::move (stage));
        rig.prepare();

        const int cores = provider();
        // One core leaves nothing for helpers and gives 0, while six cores reach the limit of 3.
        EXPECT_EQ (nord->requestedLanes, cores == 1 ? 0 : 3);
        EXPECT_EQ (rig.engine->nordHelperCount, cores == 1 ? 0 : 3);
        EXPECT_EQ (log.countContaining ("NORD_MULTI ajudantes=" + juce::String (cores == 1 ? 0 : 3) + " nucleos_rapidos="
                                        + juce::String (cores) + " bloco=256"), 1);
    }

    // The six-core provider is still set here, so getting 2 shows that the variable overrides the
    // automatic count.
    setEnv ("BELVARION_PARALLEL_NORD", "2");
    EngineRig rig (48000.0, 256, false);
    auto stage = std::make_unique<TestNordStage> (*rig.engine);
    auto* nord = stage.get();
    nord->laneLimit = 1;   // a worker that fails to start limits the lanes
    rig.engine->installNordEngineStage (std::move (stage));
    rig.prepare();
    EXPECT_EQ (nord->requestedLanes, 2);
    // The engine must keep the number of lanes the stage really started, not the number it asked
    // for, or it would count on a worker that does not exist.
    EXPECT_EQ (rig.engine->nordHelperCount, 1);
    // Environment variables belong to the whole process, so this one is removed before other tests
    // prepare an engine.
    setEnv ("BELVARION_PARALLEL_NORD", {});
}

TEST (LayerEnginePreparation, NordLanesCountOnlyTheProcessorsTheProcessMayRunOn)
{
    // Null drops the fixed count left by the previous test, so the engine counts processors
    // itself.
    VedizurProcessor::setFastCoreCountProvider (nullptr);
    // Declared ahead of the rig so the confinement is in force while the engine counts. The
    // assertion below stops the test if it could not be applied, since the expected 0 would then
    // depend on the machine.
    ProcessorConfinement one;
    ASSERT_TRUE (one.confined());

    LogCapture log;
    EngineRig rig (48000.0, 256, false);
    auto stage = std::make_unique<TestNordStage> (*rig.engine);
    auto* nord = stage.get();
    rig.engine->installNordEngineStage (std::move (stage));
    rig.prepare();

    // One processor: no helper lane, whatever the machine has.
    EXPECT_EQ (nord->requestedLanes, 0);
    EXPECT_EQ (rig.engine->nordHelperCount, 0);
    EXPECT_EQ (log.countContaining ("NORD_MULTI ajudantes=0 nucleos_rapidos=1 bloco=256"), 1);
}

TEST (LayerEnginePreparation, ParallelVoicesSwitch)
{
    struct Case
    {
        const char* value;
        bool current;
        bool expected;
    };

    // Only "0", "false", "1" and "true" decide anything. Other text, or no variable, keeps the
    // current setting, which is why "on" appears twice with opposite results.
    for (const auto& c : { Case { "0", true, false }, Case { "false", true, false }, Case { "1", false, true },
                           Case { "true", false, true }, Case { "on", true, true }, Case { "on", false, false },
                           Case { nullptr, false, false } })
        EXPECT_EQ (VedizurProcessor::parallelVoicesFrom (c.value, c.current), c.expected) << (c.value ? c.value : "(none)");

    setEnv ("BELVARION_PARALLEL_VOICES", "0");
    EngineRig rig (48000.0, 256, false);
    auto stage = std::make_unique<TestVoiceStage> (*rig.engine);
    auto* voices = stage.get();
    rig.engine->installSampleVoiceStage (std::move (stage));
    rig.prepare();
    EXPECT_FALSE (voices->preparedParallel);
    // "on" is not a recognised value, so the second prepare keeps the false that "0" set before
    // it.
    setEnv ("BELVARION_PARALLEL_VOICES", "on");
    rig.prepare();
    EXPECT_FALSE (voices->preparedParallel);
    setEnv ("BELVARION_PARALLEL_VOICES", {});
}

// Follows one layer through an unchanged rate, a changed rate and a change that is overtaken by
// emptying the layer.
TEST (LayerEnginePreparation, RateChangeReloadsSoundFontsOnlyWhenTheRateDiffers)
{
    EngineRig rig (44100.0, 256, false);
    auto* sf = rig.addSoundFont (0, 44100.0);
    // Read after the player has gone: the rebuilt layer frees it.
    const auto tally = sf->tally;
    rig.prepare();
    EXPECT_EQ (sf->reloads, 0);

    // The player is built again on the library pool (the window's thread prepares when the player changes the
    // rate): the layer is silent meanwhile rather than off pitch, and a scene change waits for it.
    rig.sampleRate = 48000.0;
    {
        // Holding the library pool keeps the rebuild queued until this scope ends, so the state in
        // between can be checked without a race.
        const LibraryPoolHold holding (*rig.engine);
        rig.prepare();
        EXPECT_EQ (sf->reloads, 0) << "built again on the preparing thread";
        // The old player is dropped at once instead of playing on at the wrong rate, and the null
        // pointer is what makes the layer silent.
        EXPECT_EQ (rig.engine->soundFontPlayers[0], nullptr);
        EXPECT_TRUE (rig.engine->isBusyLoading());
        rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 } }));
        EXPECT_FLOAT_EQ (rig.peak(), 0.0f);
        // Releases the note played during the silence, so it is not still held when the new player
        // arrives.
        rig.render (EngineRig::events ({ { noteOff (1, 60), 0 } }));
    }

    ASSERT_TRUE (waitForLoadsToLand (*rig.engine));
    EXPECT_EQ (tally->reloads, 1);
    EXPECT_EQ (tally->lastMaximumVoices, 256);
    ASSERT_NE (rig.engine->soundFontPlayers[0], nullptr);
    EXPECT_EQ (rig.engine->soundFontPlayers[0]->getSampleRate(), 48000.0);

    // The rebuilt player is a different object, so sf must not be used any more. A second prepare
    // at the same rate must leave this one untouched.
    auto* fresh = static_cast<TestSoundFont*> (rig.engine->soundFontPlayers[0].get());
    rig.prepare();
    EXPECT_EQ (fresh->reloads, 0);
    rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 } }));
    EXPECT_FLOAT_EQ (rig.peak(), 0.25f);

    // A layer emptied while its player is built again stays empty: the newer change is the one that holds.
    rig.sampleRate = 44100.0;
    {
        const LibraryPoolHold holding (*rig.engine);
        rig.prepare();
        EXPECT_TRUE (rig.engine->isSoundFontRebuilding (0));
        // Emptying the layer happens while the rebuild is still queued, so the result that arrives
        // later must be discarded.
        rig.engine->clearLayer (0, false, false, false, false);
        EXPECT_FALSE (rig.engine->isSoundFontRebuilding (0)) << "an emptied layer loads nothing";
    }

    ASSERT_TRUE (waitForLoadsToLand (*rig.engine));
    // Checked only after the pool has run; earlier, an empty layer would not prove that the late
    // result stays out.
    EXPECT_FALSE (rig.engine->soundFont[0].load());
    EXPECT_EQ (rig.engine->soundFontPlayers[0], nullptr);
}

TEST (LayerEnginePreparation, ASoundFontThatCannotBeReloadedLeavesItsLayerEmpty)
{
    LogCapture log;
    EngineRig rig (44100.0, 256, false);
    auto& e = *rig.engine;
    e.soundFont[3].store (true);
    // The second argument makes the double fail when it is reloaded for another rate.
    e.setLayerSoundFontPlayer (3, std::make_unique<TestSoundFont> (44100.0, true));
    rig.markLoaded (3);
    e.sfPath[3] = "/tmp/coro.sf2";
    // The first prepare runs at the player's own rate and reloads nothing; the failure comes only
    // with the change to 48000.
    rig.prepare();
    rig.sampleRate = 48000.0;
    rig.prepare();
    ASSERT_TRUE (waitForLoadsToLand (e));

    EXPECT_EQ (log.countContaining ("SF2: reload na troca de taxa falhou: /tmp/coro.sf2"), 1);
    EXPECT_FALSE (e.soundFont[3].load());
    EXPECT_EQ (e.soundFontPlayers[3], nullptr);
    // Each layer owns one bit of the content mask. Bit 3 must be cleared together with the player,
    // or the layer would still count as filled.
    EXPECT_EQ (e.layersWithContent.load() & (1u << 3), 0u);
}

TEST (LayerEnginePreparation, HostedPluginThatThrowsInPreparationIsLoggedOnceAndSkipped)
{
    LogCapture log;
    EngineRig rig (48000.0, 256, false);
    auto* insert = rig.addInsert (6, 2, 2, TestPlugin::Mode::gain);
    insert->throwOnPrepare = true;
    // With a level of 0 this insert would silence the output if it ran, so hearing 0.25 later
    // proves it is bypassed.
    insert->level = 0.0f;
    auto* inst = rig.addInstrument (2, 0, 2, TestPlugin::Mode::constant);
    inst->throwOnPrepare = true;
    rig.addSoundFont (1);
    rig.prepare();
    auto& e = *rig.engine;

    // Log messages count from one while the arrays count from zero: slot 6 is logged as insert 7
    // and layer 2 as channel 3.
    EXPECT_EQ (log.countContaining ("PLUGIN: insert 7 falhou em prepareToPlay; bypass ativo"), 1);
    EXPECT_EQ (log.countContaining ("PLUGIN: canal 3 falhou em prepareToPlay; bypass ativo"), 1);
    EXPECT_FALSE (e.insertPrepared[6].load());
    EXPECT_FALSE (e.instrumentPrepared[2].load());
    // A plugin that throws halfway through preparation is still released once, so it can let go of
    // what it had already acquired.
    EXPECT_EQ (insert->releases, 1);

    for (int b = 0; b < 3; ++b)
        rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 } }));

    EXPECT_EQ (insert->blocks, 0);
    EXPECT_EQ (inst->blocks, 0);
    EXPECT_FLOAT_EQ (rig.sample (0, 10), 0.25f);
    // The total is still two after three blocks, so rendering neither retries the preparation nor
    // logs the failure again.
    EXPECT_EQ (log.countContaining ("falhou em prepareToPlay"), 2);
}

TEST (LayerEngineRelease, StopsWorkersAndReleasesOnlyWhatWasReady)
{
    {
        // Never prepared: workers are stopped, no voice is stopped, nothing is released.
        EngineRig rig (48000.0, 256, false);
        auto stage = std::make_unique<TestVoiceStage> (*rig.engine);
        auto* voices = stage.get();
        rig.engine->installSampleVoiceStage (std::move (stage));
        auto* insert = rig.addInsert (0);
        rig.engine->releaseResources();
        EXPECT_EQ (voices->releases, 1);
        EXPECT_EQ (voices->stops, 0);
        EXPECT_EQ (insert->releases, 0);
        EXPECT_FALSE (rig.engine->isSuspended());
    }
    {
        LogCapture log;
        EngineRig rig (48000.0, 256, false);
        auto stage = std::make_unique<TestVoiceStage> (*rig.engine);
        auto* voices = stage.get();
        rig.engine->installSampleVoiceStage (std::move (stage));
        auto* insert = rig.addInsert (4);
        insert->throwOnRelease = true;
        auto* inst = rig.addInstrument (0);
        rig.prepare();
        // A panic still waiting when the engine is released must be cleared, otherwise it would be
        // carried into the next preparation.
        rig.engine->fullPanicPending.store (true);
        rig.engine->releaseResources();

        EXPECT_EQ (voices->stops, 1);
        EXPECT_EQ (insert->releases, 1);
        // The insert's exception must not end the release early: the instrument still gets its own
        // call and the engine still ends up resumed.
        EXPECT_EQ (inst->releases, 1);
        EXPECT_EQ (log.countContaining ("PLUGIN: insert 5 falhou em releaseResources"), 1);
        EXPECT_FALSE (rig.engine->insertPrepared[4].load());
        EXPECT_FALSE (rig.engine->fullPanicPending.load());
        EXPECT_FALSE (rig.engine->enginePrepared.load());
        EXPECT_FALSE (rig.engine->isSuspended());

        rig.prepare();
        // A failed release does not bar the insert for good; the next prepare makes it usable
        // again.
        EXPECT_TRUE (rig.engine->insertPrepared[4].load());
    }
}

// Input buses are accepted whatever their layout, but the main output must exist and be stereo;
// mono, 5.1 and no output at all are refused.
TEST (LayerEnginePreparation, OnlyAStereoMainOutputIsSupported)
{
    VedizurProcessor e;
    using Set = juce::AudioChannelSet;

    const auto layout = [] (std::vector<Set> ins, std::vector<Set> outs)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.addArray (ins.data(), (int) ins.size());
        l.outputBuses.addArray (outs.data(), (int) outs.size());
        return l;
    };

    EXPECT_TRUE (e.isBusesLayoutSupported (layout ({}, { Set::stereo() })));
    EXPECT_TRUE (e.isBusesLayoutSupported (layout ({ Set::mono(), Set::create5point1() }, { Set::stereo() })));
    EXPECT_FALSE (e.isBusesLayoutSupported (layout ({}, { Set::mono() })));
    EXPECT_FALSE (e.isBusesLayoutSupported (layout ({}, { Set::create5point1() })));
    EXPECT_FALSE (e.isBusesLayoutSupported (layout ({ Set::stereo() }, {})));
}

TEST (LayerEnginePreparation, TailLengthFollowsTheReverbMachine)
{
    struct Case
    {
        int machine;
        double seconds;
    };

    // The machine is a position in the rvbpreset choices: 7 is "Room", 8 "Hall" and 11 "Swell".
    for (const auto& c : { Case { 7, 4.462 }, Case { 8, 13.888 }, Case { 11, 27.922 } })
    {
        EngineRig rig (48000.0, 256, false);
        *rig.engine->rvbpreset = c.machine;
        rig.prepare();
        EXPECT_NEAR (rig.engine->getTailLengthSeconds(), c.seconds, 0.0005) << c.machine;

        rig.addInsert (1);
        // With the reverb handled by an insert slot, the machine's own decay no longer applies and
        // a fixed 30 seconds is reported.
        rig.engine->externalReverbSlot.store (1);
        EXPECT_EQ (rig.engine->getTailLengthSeconds(), 30.0);
    }
}

TEST (LayerEnginePreparation, OrganLayersArePreparedResetOrDropped)
{
    EngineRig rig (48000.0, 256, false);
    auto& e = *rig.engine;
    auto* organ = rig.addOrgan (2);
    // The stored family 7 is out of range on purpose and differs from the processor's own 2. The
    // spec receives it limited to 3, and afterwards the stored value takes over what the processor
    // reports.
    e.organFamily[2] = 7;
    organ->family = 2;
    rig.prepare();

    EXPECT_EQ (organ->prepares, 1);
    EXPECT_EQ (organ->spec.sampleRate, 48000.0);
    // The organ is prepared for the scratch length and not for the host's block of 256, so later
    // block changes that still fit can use the cheap reset.
    EXPECT_EQ (organ->spec.maximumBlock, 8192);
    EXPECT_EQ (organ->spec.family, 3);
    EXPECT_EQ (organ->spec.quality, 1);
    // The product does not fit in 64 bits and wraps, which is well defined only for unsigned
    // operands; the ull suffixes must stay.
    EXPECT_EQ (organ->spec.seed, (3ull * 0x9E3779B97F4A7C15ull) ^ 0x4C415945524F5247ull);
    EXPECT_FLOAT_EQ (organ->spec.pipeStereoWidth, 0.72f);
    EXPECT_EQ (organ->trims, (std::array<float, 4> { 1.0f, 1.0f, 1.0f, 1.0f }));
    EXPECT_EQ (e.organFamily[2], 2);
    EXPECT_FALSE (organ->suspended);

    // Same rate and a block that fits: a cheap reset, and its own state is put back.
    organ->state.replaceAll ("abc", 3);
    rig.prepare();
    EXPECT_EQ (organ->prepares, 1);
    EXPECT_EQ (organ->resets, 1);
    EXPECT_EQ (e.lastRotaryChoice[2].value.load(), e.layers[2].rotMode->getIndex());

    // A pending saved state on a layer without an organ processor: the factory makes one and the state is applied.
    TestOrgan* made = nullptr;
    // The factory hands ownership to the engine and keeps a raw pointer so the new organ can be
    // inspected afterwards.
    e.organFactory = [&made]
    {
        auto o = std::make_unique<TestOrgan>();
        made = o.get();
        return o;
    };
    e.pendingOrganState[5].replaceAll ("saved", 5);
    rig.prepare();
    ASSERT_NE (made, nullptr);
    EXPECT_EQ (made->state.toString(), "saved");
    // The pending state is emptied once applied, so the next prepare does not put an old state
    // over later changes.
    EXPECT_EQ (e.pendingOrganState[5].getSize(), 0u);
    EXPECT_TRUE (made->suspended);   // the layer holds no organ yet

    // A state that cannot be applied falls back to the stored family; when that fails too the organ goes.
    organ->failState = true;
    // With only the state failing, the stored family is enough to keep the layer's organ; it takes
    // both failures to drop it.
    rig.prepare();
    EXPECT_TRUE (e.solmeaOrgan[2].load());
    organ->failFamily = true;
    rig.prepare();
    EXPECT_FALSE (e.solmeaOrgan[2].load());
    EXPECT_EQ (e.layersWithContent.load() & (1u << 2), 0u);
    // The dropped organ is suspended and not destroyed, so the raw pointer is still valid here.
    EXPECT_TRUE (organ->suspended);
}

TEST (LayerEnginePreparation, NordLayersAndEffectUnitsArePreparedForTheRate)
{
    EngineRig rig (44100.0, 256, false);
    auto& e = *rig.engine;
    auto stage = std::make_unique<TestNordStage> (e);
    auto* nord = stage.get();
    e.installNordEngineStage (std::move (stage));
    auto unit = std::make_unique<TestNordEffectUnit>();
    auto* fx = unit.get();
    e.setLayerNordEffectUnit (9, std::move (unit));
    e.lastNordSustain[4].value.store (1);
    rig.prepare();

    EXPECT_EQ (nord->preparedRate, 44100.0);
    EXPECT_EQ (fx->preparedRate, 44100.0);
    // Preparation forgets the last sustain value sent, so the 1 stored above cannot make the
    // engine skip sending it to the freshly prepared stage.
    EXPECT_EQ (e.lastNordSustain[4].value.load(), -1);
}

TEST (LayerEnginePreparation, ResettingALayersParametersBringsItsChainToRest)
{
    EngineRig rig (48000.0, 256, false);
    auto& e = *rig.engine;
    auto* unit = new TestNordEffectUnit();
    e.setLayerNordEffectUnit (4, std::unique_ptr<TestNordEffectUnit> (unit));
    rig.addSoundFont (4);
    auto& L = e.layers[4];
    *L.eqLow = 6.0f;
    *L.dly = 0.8f;
    *L.comp = 1.0f;
    e.category[4] = "PIANOS";
    rig.prepare();
    rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 } }));
    // These assertions show that the chain is really active after one rendered block; without them
    // the checks after the reset could pass on a chain that never started.
    ASSERT_TRUE (e.layerChains[4].threeBandEq.isActive());
    ASSERT_TRUE (e.layerChains[4].delayActive);
    ASSERT_EQ (e.layerChains[4].layerEq.getBandCount(), 4);

    e.resetLayerParametersToDefaults (4);

    EXPECT_FALSE (e.isSuspended());
    EXPECT_EQ (e.soundFontPlayers[4], nullptr);
    EXPECT_FALSE (e.layerChains[4].threeBandEq.isActive());
    // Checks the running gain and not just its target, so no ramp from the old 6 dB is left over.
    EXPECT_EQ (e.layerChains[4].threeBandEq.gain (BelvarionChannelTone::ThreeBandEq::low).current, 0.0f);
    EXPECT_FALSE (e.layerChains[4].delayActive);
    EXPECT_FALSE (e.layerChains[4].compressorEngaged);
    EXPECT_EQ (e.layerChains[4].layerEq.getBandCount(), 3);   // the curve of an empty category
    EXPECT_EQ (unit->resets, 1);

    rig.render();
    // Exact silence is expected: the player is gone and no delay or equaliser tail may leak into
    // the next block.
    EXPECT_EQ (rig.peak(), 0.0f);

    // A content change brings the three-band EQ straight to the layer's knobs.
    *L.eqHigh = -5.0f;
    e.syncLayerThreeBandEq (4);
    EXPECT_EQ (e.layerChains[4].threeBandEq.gain (BelvarionChannelTone::ThreeBandEq::high).current, -5.0f);
    // No ramp steps remain, so the gain jumped to -5 at once. A slow glide would let the new
    // content start with the previous tone.
    EXPECT_EQ (e.layerChains[4].threeBandEq.gain (BelvarionChannelTone::ThreeBandEq::high).remaining, 0);
}
