/*
 * Drives the engine one audio block at a time and checks how injected live MIDI, lost note-offs,
 * pedal holds, voice flushes, plug-in resets and panic come out. A test typically sets up a rig,
 * injects or renders events, then reads what the test insert, SoundFont or key display recorded.
 * Several effects show only in the next rendered block, so the order of inject, render and check
 * matters. HealingRig adds a key ledger filled by hand, which lets the source's view of a key
 * differ from the engine's. The last test exercises that ledger without an engine.
 */
#include "tests/engine/EngineBlockFixtures.h"

#include <gtest/gtest.h>

#include <thread>

using namespace belvarion::test;

namespace
{
    /** An engine whose host key ledger is the test's own, with a SoundFont on layer 0 and a global insert that
        shows the block's MIDI. */
    struct HealingRig
    {
        HealingRig()
        {
            // Healing compares what the engine played with what this ledger holds, so the engine
            // must read the same object the tests write to, from the first block on.
            rig.engine->hostKeyLedger = &ledger;
            sf = rig.addSoundFont (0);
            display = std::make_shared<TestKeyDisplay>();
            rig.engine->setKeyDisplays (display, nullptr);
            rig.prepare();
            rig.render();
        }

        /** The source saw these note events long ago. */
        void sourceSaw (int channel, int note, int ons, int offs)
        {
            // One second back is well past the 250 ms of quiet that healing waits for, so these
            // events do not hold it up. The counter is unsigned, so the subtraction wraps just as
            // the counter does.
            const auto past = juce::Time::getMillisecondCounter() - 1000u;

            for (int i = 0; i < ons; ++i)
                ledger.record (channel, note, false, past);

            for (int i = 0; i < offs; ++i)
                ledger.record (channel, note, true, past);
        }

        /** The engine saw these note-ons from its host. */
        void engineSawNoteOns (int channel, int note, int ons)
        {
            // Each note-on gets a block of its own. Since a block with host notes heals nothing,
            // building up the engine's count this way cannot set off a repair halfway.
            for (int i = 0; i < ons; ++i)
                rig.render (EngineRig::events ({ { noteOn (channel, note, 100), 0 } }));
        }

        EngineRig rig { 48000.0, 256, false };
        belvarion::HostKeyLedger ledger;
        TestSoundFont* sf = nullptr;
        std::shared_ptr<TestKeyDisplay> display;
    };
}

TEST (LiveMidiInjection, AFullQueueKeepsTheFirst255AndNeverLosesANoteOff)
{
    EngineRig rig (48000.0, 256, false);
    auto* insert = rig.addInsert (0, 2, 2, TestPlugin::Mode::silent);
    auto display = std::make_shared<TestKeyDisplay>();
    rig.engine->setKeyDisplays (display, display);
    rig.prepare();
    rig.render();
    // Forget whatever the first block delivered, so the indices and counts below start at the
    // first injected message.
    insert->received.clear();
    auto& e = *rig.engine;

    // Fills the queue with distinct notes: i = 0 to 127 are the notes of channel 1, i = 128 to 254
    // are notes 0 to 126 of channel 2.
    for (int i = 0; i < 255; ++i)
        e.injectLiveMidiMessage (noteOn (1 + i / 128, i % 128, 100));

    // The queue is already full, so all 45 controllers are dropped and counted.
    for (int i = 0; i < 45; ++i)
        e.injectLiveMidiMessage (cc (1, 7, i));

    e.injectLiveMidiMessage (noteOff (1, 10));      // full queue: waits in the backlog
    e.injectLiveMidiMessage (noteOn (1, 11, 90));   // may not overtake it: dropped
    e.injectLiveMidiMessage (noteOff (1, 12));

    // The sysex is neither queued nor counted as a drop: the total below stays at 45 controllers
    // plus one note-on, 46.
    const uint8_t sysex[] { 0xF0, 0x01, 0x02, 0xF7 };
    e.injectLiveMidiMessage (juce::MidiMessage (sysex, 4));

    EXPECT_EQ (e.liveMidiDropped.load(), 46u);
    EXPECT_EQ (e.liveNoteOffsLost.load(), 0u);
    // Only what was queued is shown, once although both displays are one object.
    EXPECT_EQ (display->observed.count, 257);

    // One block delivers the 255 queued messages first and then the two note-offs from the
    // backlog, in the order they were injected.
    rig.render();
    const auto& got = insert->received;
    ASSERT_EQ (got.count, 257);

    for (int i = 0; i < 255; ++i)
    {
        EXPECT_EQ (got[i].type(), 0x90);
        EXPECT_EQ (got[i].position, 0);
    }

    EXPECT_EQ (got[255].type(), 0x80);
    EXPECT_EQ (got[255].bytes[1], 10);
    EXPECT_EQ (got[256].bytes[1], 12);

    // With the backlog drained the queue takes messages again.
    e.injectLiveMidiMessage (noteOn (1, 11, 90));
    // Clearing after the injection is harmless, because the insert receives the message only when
    // the next block is rendered.
    insert->received.clear();
    rig.render();
    EXPECT_EQ (insert->received.count, 1);
}

TEST (LiveMidiInjection, InjectedNoteLightsBothDisplays)
{
    EngineRig rig;
    auto own = std::make_shared<TestKeyDisplay>();
    auto monitor = std::make_shared<TestKeyDisplay>();
    rig.engine->setKeyDisplays (own, monitor);
    // The test renders no block: the displays are told during the inject call itself, not when the
    // engine later plays the note.
    rig.engine->injectLiveMidiMessage (noteOn (2, 64, 100));
    EXPECT_EQ (own->observed.count, 1);
    EXPECT_EQ (monitor->observed.count, 1);
    EXPECT_EQ (own->observed[0].bytes[1], 64);
}

TEST (LiveMidiInjection, LiveReadOuts)
{
    EngineRig rig;
    auto& e = *rig.engine;

    // Pitch bend is scaled around its centre: 0 gives -1 and 8192 gives 0.
    e.updateLiveNordTelemetryFromMessage (juce::MidiMessage::pitchWheel (1, 0), false);
    EXPECT_FLOAT_EQ (e.liveNordPitchBend.load(), -1.0f);
    e.updateLiveNordTelemetryFromMessage (juce::MidiMessage::pitchWheel (1, 8192), false);
    EXPECT_FLOAT_EQ (e.liveNordPitchBend.load(), 0.0f);
    // The last argument changes how a pedal value is read. The same 20 counts as pedal down with
    // true and as pedal up with false.
    e.updateLiveNordTelemetryFromMessage (cc (3, 64, 20), true);
    EXPECT_TRUE (e.liveNordSustain.load());
    e.updateLiveNordTelemetryFromMessage (cc (3, 64, 20), false);
    EXPECT_FALSE (e.liveNordSustain.load());
    e.updateLiveNordTelemetryFromMessage (cc (1, 1, 127), false);
    EXPECT_FLOAT_EQ (e.liveNordModWheel.load(), 1.0f);

    // Move bend and pedal away from rest first; the mod wheel is still at 1 from above. Otherwise
    // the zeros after controller 121, Reset All Controllers, would prove nothing.
    e.updateLiveNordTelemetryFromMessage (juce::MidiMessage::pitchWheel (1, 16383), false);
    e.updateLiveNordTelemetryFromMessage (cc (1, 64, 127), false);
    e.updateLiveNordTelemetryFromMessage (cc (1, 121, 0), false);
    EXPECT_FLOAT_EQ (e.liveNordPitchBend.load(), 0.0f);
    EXPECT_FLOAT_EQ (e.liveNordModWheel.load(), 0.0f);
    EXPECT_FALSE (e.liveNordSustain.load());
}

//==============================================================================
TEST (LostNoteOffHealing, AKeyWhoseNoteOffNeverCameStopsOnceTheKeyboardIsQuiet)
{
    HealingRig h;
    h.engineSawNoteOns (1, 60, 1);
    h.sourceSaw (1, 60, 1, 1);
    ASSERT_EQ (h.sf->countOf (TestSoundFont::off, 60), 0);

    // The first block without notes is where the repair happens: the source counts one press and
    // one release, so the key is up there while the engine still holds it.
    h.rig.render();
    EXPECT_EQ (h.sf->countOf (TestSoundFont::off, 60), 1);
    // The made-up note-off reaches the display as host MIDI too, so the lit key goes out together
    // with the sound.
    EXPECT_EQ (h.display->observedHost.countWhere (0x80, 60), 1);

    // Accounted for: nothing more is sent.
    h.rig.render();
    EXPECT_EQ (h.sf->countOf (TestSoundFont::off, 60), 1);
}

TEST (LostNoteOffHealing, WaitsForQuietAndLeavesKeysThatAreDownAgain)
{
    {
        // Less than 250 ms since the last key event anywhere.
        HealingRig h;
        h.engineSawNoteOns (1, 60, 1);
        h.ledger.record (1, 60, false, juce::Time::getMillisecondCounter());
        h.ledger.record (1, 60, true, juce::Time::getMillisecondCounter());
        h.rig.render();
        EXPECT_EQ (h.sf->countOf (TestSoundFont::off, 60), 0);
    }
    {
        // Pressed again at the source before the engine heard of the release.
        HealingRig h;
        h.engineSawNoteOns (1, 60, 1);
        // Two presses against one release leave the key down at the source, so a note-off here
        // would cut a note that is being held.
        h.sourceSaw (1, 60, 2, 1);
        h.rig.render();
        EXPECT_EQ (h.sf->countOf (TestSoundFont::off, 60), 0);
    }
    {
        // A block with host note traffic, or with injected MIDI, heals nothing.
        HealingRig h;
        h.engineSawNoteOns (1, 60, 1);
        h.sourceSaw (1, 60, 1, 1);
        // The note traffic is on another channel and key, yet it puts off healing for the whole
        // block. The injected controller then does the same for the next one.
        h.rig.render (EngineRig::events ({ { noteOn (2, 40, 100), 0 } }));
        h.rig.engine->injectLiveMidiMessage (cc (1, 7, 100));
        h.rig.render();
        EXPECT_EQ (h.sf->countOf (TestSoundFont::off, 60), 0);
        h.rig.render();
        EXPECT_EQ (h.sf->countOf (TestSoundFont::off, 60), 1);
    }
}

TEST (LostNoteOffHealing, AtMostFourNoteOffsPerKeyAndSixtyFourKeysPerPass)
{
    HealingRig h;
    h.engineSawNoteOns (1, 60, 3);
    h.sourceSaw (1, 60, 3, 3);
    // Six presses are owed six note-offs, two more than one key may get in a pass.
    h.engineSawNoteOns (1, 61, 6);
    h.sourceSaw (1, 61, 6, 6);

    // With the two keys of channel 1 this makes 70 keys to heal, six more than one pass takes.
    for (int k = 0; k < 68; ++k)
    {
        h.engineSawNoteOns (2, k, 1);
        h.sourceSaw (2, k, 1, 1);
    }

    // The first pass: notes 60 and 61 of channel 1, then the first 62 keys of channel 2.
    h.rig.render();
    EXPECT_EQ (h.sf->countOf (TestSoundFont::off, 60), 3 + 1);   // three, plus channel 2's key 60
    EXPECT_EQ (h.sf->countOf (TestSoundFont::off, 61), 4 + 1);
    EXPECT_EQ (h.sf->countOf (TestSoundFont::off, 62), 0);

    // The pass overflowed: the next quiet block sends the rest.
    h.rig.render();
    EXPECT_EQ (h.sf->countOf (TestSoundFont::off, 62), 1);
    EXPECT_EQ (h.sf->countOf (TestSoundFont::off, 67), 1);
    // Still 4 + 1: the two note-offs beyond the limit of four are not made up in the second pass,
    // which only goes on to the keys not yet reached.
    EXPECT_EQ (h.sf->countOf (TestSoundFont::off, 61), 5);
}

//==============================================================================
TEST (LiveMidiRequests, PedalHeldVoicesAreReleasedOnlyWhileNeitherHoldIsOn)
{
    EngineRig rig (48000.0, 256, false);
    auto stage = std::make_unique<TestVoiceStage> (*rig.engine);
    // The raw pointer has to be taken before the move, which leaves the unique_ptr empty. The
    // engine owns the stage from then on.
    auto* v = stage.get();
    rig.engine->installSampleVoiceStage (std::move (stage));
    rig.prepare();

    rig.render (EngineRig::events ({ { cc (5, 64, 127), 3 } }));
    // Drop the steps logged while the pedal event itself was rendered, so the text describes just
    // the following block.
    v->orderCount = 0;
    rig.render();
    EXPECT_EQ (v->orderText(), "bri");

    rig.render (EngineRig::events ({ { cc (5, 64, 0), 3 } }));
    v->orderCount = 0;
    rig.render();
    // The extra step "p" appears, ahead of the others, once the pedal is up.
    EXPECT_EQ (v->orderText(), "pbri");
}

TEST (LiveMidiRequests, FlushingASessionAnchorFlushesTheWholeSession)
{
    EngineRig rig;
    auto& e = *rig.engine;
    e.nordSessionActive.store (true);
    e.nordSessionAnchorLayer.store (2);
    e.nordSessionLayerMask.store ((1u << 2) | (1u << 5) | (1u << 6));

    e.requestLayerVoiceFlush (5);
    // Layer 5 belongs to the session but is not its anchor, so it flushes alone. The exchange also
    // clears its flag, so finding it set again below must come from the anchor's request.
    EXPECT_TRUE (e.voiceFlushRequest[5].value.exchange (false));
    EXPECT_FALSE (e.voiceFlushRequest[2].value.load());

    e.requestLayerVoiceFlush (2);

    for (int l = 0; l < 14; ++l)
        EXPECT_EQ (e.voiceFlushRequest[(size_t) l].value.load(), l == 2 || l == 5 || l == 6) << l;
}

TEST (LiveMidiRequests, ResetServiceTakesNoLockWhenNothingIsPending)
{
    EngineRig rig;
    auto& e = *rig.engine;
    std::atomic<bool> holding { false }, done { false }, holderTimedOut { false };

    // The lock has to be held by another thread, because a JUCE CriticalSection can be entered
    // again by the thread that owns it and the test would then pass even if the service took the
    // lock.
    std::thread holder ([&]
    {
        const juce::ScopedLock sl (e.getCallbackLock());
        holding = true;
        const auto start = juce::Time::getMillisecondCounter();

        while (! done.load())
        {
            // If the service does wait for the lock, this lets go after 10 seconds, so the test
            // fails instead of hanging.
            if (juce::Time::getMillisecondCounter() - start > 10000)
            {
                holderTimedOut = true;
                break;
            }

            std::this_thread::yield();
        }
    });

    // Wait until the lock is really held; otherwise the service could run before there is anything
    // to block on.
    while (! holding.load())
        std::this_thread::yield();

    e.serviceHostedPluginNanResets();
    EXPECT_FALSE (e.isSuspended());
    // Must come before the join, or the holder would run into its timeout.
    done = true;
    holder.join();
    EXPECT_FALSE (holderTimedOut.load());
}

TEST (LiveMidiRequests, ResetServiceResetsFlaggedPluginsAndSurvivesThrowingOnes)
{
    EngineRig rig (48000.0, 256, false);
    auto* instrument = rig.addInstrument (3);
    auto* throwing = rig.addInsert (7);
    auto* fine = rig.addInsert (9);
    throwing->throwOnReset = true;
    rig.prepare();
    auto& e = *rig.engine;

    e.instrumentNanResetPending[3].store (true);
    e.insertNanResetPending[7].store (true);
    e.insertNanResetPending[9].store (true);
    e.serviceHostedPluginNanResets();

    // The throwing plug-in counts its call as well. Its exception must neither keep slot 9 from
    // being reset nor leave the engine suspended.
    EXPECT_EQ (instrument->resets, 1);
    EXPECT_EQ (throwing->resets, 1);
    EXPECT_EQ (fine->resets, 1);
    EXPECT_FALSE (e.insertNanResetPending[9].load());
    EXPECT_FALSE (e.isSuspended());
}

TEST (LiveMidiRequests, PanicSilencesEverythingAndQueuesTheFullPanic)
{
    EngineRig rig (48000.0, 256, false);
    auto* sf = rig.addSoundFont (0);
    auto* throwing = rig.addInsert (2, 2, 2, TestPlugin::Mode::silent);
    auto* fine = rig.addInsert (0, 2, 2, TestPlugin::Mode::silent);
    throwing->throwOnReset = true;
    auto& e = *rig.engine;
    *e.layers[0].dly = 1.0f;
    *e.layers[0].comp = 1.0f;
    rig.prepare();
    rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 } }));
    // Without an active delay here, finding it inactive after the panic would say nothing.
    ASSERT_TRUE (e.layerChains[0].delayActive);
    const float makeUp = e.layerChains[0].compressorMakeup;

    e.panic();
    EXPECT_FALSE (e.isSuspended());
    // Panic resets the plug-ins and the delay at once, but only queues the cut of the SoundFont,
    // which the next block carries out.
    EXPECT_TRUE (e.fullPanicPending.load());
    EXPECT_FALSE (e.layerChains[0].delayActive);
    EXPECT_EQ (e.layerChains[0].compressorMakeup, makeUp);   // the smoothing state is kept
    EXPECT_EQ (throwing->resets, 1);
    EXPECT_EQ (fine->resets, 1);

    rig.render();
    EXPECT_EQ (sf->countOf (TestSoundFont::soundOff), 1);   // one cut for all 16 channels
    EXPECT_FALSE (e.fullPanicPending.load());
}

//==============================================================================
TEST (HostKeyLedger, CountsNoteOnsAndNoteOffsWithTheTimeFirst)
{
    belvarion::HostKeyLedger ledger;
    // The low four bits of the status byte are the channel counted from 0, so 0x92 is channel 3. A
    // note-on with velocity 0 counts as a note-off.
    const uint8_t on[3] { 0x92, 60, 100 }, onZero[3] { 0x92, 60, 0 }, off[3] { 0x82, 60, 64 }, controller[3] { 0xB2, 64, 127 };

    ledger.recordMessage (on, 3, 1000);
    ledger.recordMessage (onZero, 3, 1001);
    ledger.recordMessage (off, 3, 1002);
    ledger.recordMessage (controller, 3, 1003);
    // Ignored, as are the two calls after it: a message cut to two bytes, channel 17 and note 128.
    // The revision thus stays at 3 and the last time at 1002.
    ledger.recordMessage (on, 2, 1004);
    ledger.record (17, 60, false, 1005);
    ledger.record (1, 128, false, 1006);

    const auto index = (size_t) belvarion::HostKeyLedger::indexOf (3, 60);
    EXPECT_EQ (index, 2u * 128u + 60u);
    EXPECT_EQ (ledger.noteOnCounts[index].load(), 1u);
    EXPECT_EQ (ledger.noteOffCounts[index].load(), 2u);
    EXPECT_EQ (ledger.revision.load(), 3u);
    EXPECT_EQ (ledger.lastEventMs.load(), 1002u);
    EXPECT_EQ (belvarion::HostKeyLedger::indexOf (0, 60), -1);
}
