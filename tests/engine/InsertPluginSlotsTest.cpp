// Effect plug-ins in the insert slots: the reader cells the MIDI mapping holds plug-ins through, the limit a slot
// reaches while readers keep its old plug-ins, unloading under a reader, when an engine may be deleted, the
// failure rules and the route.

#include "tests/engine/HostedPluginRig.h"

using namespace belvarion::test;
using namespace belvarion::test::hosted;

namespace
{
    // Counts cells by their inUse flag, not by their readers, so the cell of the plug-in installed
    // now counts beside those of replaced plug-ins. Seven held old plug-ins and the current one
    // give 8.
    int cellsInUse (const VedizurProcessor& engine, int slot)
    {
        int n = 0;

        for (const auto& cell : engine.insertReaderCells[(size_t) slot])
            n += cell.inUse ? 1 : 0;

        return n;
    }

    // JUCE delivers change messages asynchronously and may merge several into one callback, so a
    // test has to pump messages before it reads the count.
    struct ChangeCounter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
        int changes = 0;
    };
}

TEST (InsertPluginSlots, ReadersHoldingSevenOldPlugInsLeaveRoomForOneMoreTheNinthLoadWaitsUntilTheyLetGo)
{
    PluginRig rig;
    const auto d = rig.host.add (effectSpec ("Eco"));
    constexpr int slot = 9;
    // Plain pointers without ownership: the engine still owns the plug-ins. They are kept because
    // a release names both the slot and the plug-in it lets go.
    std::vector<juce::AudioPluginInstance*> held;

    // Load n replaces plug-in n - 1, which a reader still holds, so the slot uses n cells after
    // load n: 1 after the first, 8 after the eighth.
    for (int load = 1; load <= 8; ++load)
    {
        const auto outcome = rig.loadInsert (slot, d);
        ASSERT_TRUE (outcome.ok) << "load " << load << ": " << outcome.message;

        // The eighth plug-in gets no reader. It occupies its cell just by being installed, which
        // is why one cell remains after the reclaim below.
        if (load <= 7)
        {
            auto* plugin = rig.engine->acquireInsertForMidiMapping (slot);
            ASSERT_EQ (plugin, rig.engine->insertPlugins[slot].get());
            held.push_back (plugin);
        }
    }

    EXPECT_EQ (cellsInUse (*rig.engine, slot), 8);
    EXPECT_FALSE (rig.engine->canDestroyWithoutBlockingOnMidiMapping());

    // All eight cells are taken, seven by readers and one by the installed plug-in, so this load
    // has nowhere to go. It must fail with a message and leave the slot as it was.
    const auto ninth = rig.loadInsert (slot, d);
    EXPECT_FALSE (ninth.ok);
    EXPECT_EQ (ninth.message, "Muitas trocas de insert ainda estao em uso; tente novamente");
    EXPECT_NE (rig.engine->insertPlugins[slot], nullptr) << "the eighth plug-in still plays";

    for (auto* plugin : held)
        rig.engine->releaseInsertForMidiMapping (slot, plugin);

    // Giving back the holds is enough for the engine to be deletable; the seven old plug-ins are
    // still waiting for their reclaim at this point.
    EXPECT_TRUE (rig.engine->canDestroyWithoutBlockingOnMidiMapping());
    // Sampled after the releases and before the reclaim, so the drop of 7 is the work of the
    // reclaim alone.
    const int live = FakeHostedPlugin::liveInstances();
    rig.engine->reclaimRetiredInsertProcessors (false);
    EXPECT_EQ (FakeHostedPlugin::liveInstances(), live - 7);
    EXPECT_EQ (cellsInUse (*rig.engine, slot), 1);

    EXPECT_TRUE (rig.loadInsert (slot, d).ok);

    // Without readers the reclaim after each installation frees the old cell at once.
    for (int load = 0; load < 5; ++load)
    {
        // Checked after each load: a cell left behind would show at once as a count of 2, long
        // before the slot ran out.
        ASSERT_TRUE (rig.loadInsert (slot, d).ok);
        EXPECT_EQ (cellsInUse (*rig.engine, slot), 1);
    }
}

// Follows one plug-in through unload, reclaim, release and reclaim. The order matters: the first
// reclaim runs while the reader still holds it and must skip it, the second runs after the release
// and must delete it.
TEST (InsertPluginSlots, AnUnloadedPlugInThatAReaderHoldsLivesUntilTheReleaseAndTheNextReclaim)
{
    PluginRig rig;
    const auto d = rig.host.add (effectSpec ("Coro"));
    ASSERT_TRUE (rig.loadInsert (2, d).ok);

    // The hold has to be taken before the unload, because afterwards the slot is empty and an
    // acquire gives null.
    auto* plugin = rig.engine->acquireInsertForMidiMapping (2);
    ASSERT_NE (plugin, nullptr);
    const int live = FakeHostedPlugin::liveInstances();

    rig.engine->unloadInsert (2);
    EXPECT_EQ (rig.engine->insertPlugins[2], nullptr);
    EXPECT_EQ (rig.engine->acquireInsertForMidiMapping (2), nullptr) << "nobody new can reach it";
    EXPECT_EQ (FakeHostedPlugin::liveInstances(), live) << "the reader's plug-in is still alive";
    // Calls through the held pointer, so the object itself must still work; the instance count
    // alone would not show that.
    EXPECT_EQ (plugin->getName(), "Coro");

    rig.engine->reclaimRetiredInsertProcessors (false);
    EXPECT_EQ (FakeHostedPlugin::liveInstances(), live);

    // The release just gives up the hold. The plug-in's destructor therefore runs in whoever calls
    // the reclaim, not in the reader.
    rig.engine->releaseInsertForMidiMapping (2, plugin);
    EXPECT_EQ (FakeHostedPlugin::liveInstances(), live) << "deleted by the reclaim, not by the release";
    rig.engine->reclaimRetiredInsertProcessors (false);
    EXPECT_EQ (FakeHostedPlugin::liveInstances(), live - 1);
    // Zero rather than one, since an unloaded slot has no current plug-in to occupy a cell.
    EXPECT_EQ (cellsInUse (*rig.engine, 2), 0);
}

// Two separate things keep the engine from being deleted: a reader on a slot's plug-in, and a
// holder counted in the host's gate. The test raises and drops each on its own.
TEST (InsertPluginSlots, TheEngineMayBeDeletedOnlyWhileNoReaderAndNoMappingGateHolderRemains)
{
    PluginRig rig;
    ASSERT_TRUE (rig.loadInsert (0, rig.host.add (effectSpec ("Reverb"))).ok);
    EXPECT_TRUE (rig.engine->canDestroyWithoutBlockingOnMidiMapping());

    auto* plugin = rig.engine->acquireInsertForMidiMapping (0);
    EXPECT_FALSE (rig.engine->canDestroyWithoutBlockingOnMidiMapping());
    rig.engine->releaseInsertForMidiMapping (0, plugin);
    EXPECT_TRUE (rig.engine->canDestroyWithoutBlockingOnMidiMapping());

    // The host's gate: a holder (the closing bit aside) keeps the engine, and retired plug-ins, alive.
    std::atomic<uint32_t> gate { 0x80000000u | 1u };
    // The gate's top bit is the closing flag and the bits below count holders, so 0x80000001 means
    // closing with one holder left. The engine is given the address of this local variable.
    rig.engine->hostHooks.setMappingCounters (nullptr, &gate);
    EXPECT_FALSE (rig.engine->canDestroyWithoutBlockingOnMidiMapping());

    // Replacing the plug-in retires the first one. No reader holds it, so the gate's holder is the
    // one thing that can keep it alive, even through the reclaim that follows an installation.
    ASSERT_TRUE (rig.loadInsert (0, rig.host.add (effectSpec ("Reverb 2"))).ok);
    const int live = FakeHostedPlugin::liveInstances();
    rig.engine->reclaimRetiredInsertProcessors (false);
    EXPECT_EQ (FakeHostedPlugin::liveInstances(), live) << "not while the gate has a holder";
    // With true the reclaim disregards the gate. The retired plug-in has no reader, so it goes at
    // once.
    rig.engine->reclaimRetiredInsertProcessors (true);
    EXPECT_EQ (FakeHostedPlugin::liveInstances(), live - 1) << "the engine's own teardown does not wait for the gate";

    // The closing bit without holders: 0x80000000 must read as a count of zero, not as a large
    // number of holders.
    gate = 0x80000000u;
    EXPECT_TRUE (rig.engine->canDestroyWithoutBlockingOnMidiMapping());
    // The gate is destroyed before the rig, having been declared later, so the engine must drop
    // its pointer while the gate still exists.
    rig.engine->hostHooks.setMappingCounters (nullptr, nullptr);
}

// A release that matches no hold must not push a count below zero, or it would cancel the hold of
// the next reader and let a plug-in in use be deleted.
TEST (InsertPluginSlots, ReleasesThatMatchNoHoldChangeNothing)
{
    PluginRig rig;
    ASSERT_TRUE (rig.loadInsert (3, rig.host.add (effectSpec ("Delay"))).ok);
    // Read straight from the slot, without an acquire, so both releases of this pointer below lack
    // a hold.
    auto* plugin = rig.engine->insertPlugins[3].get();

    FakePluginSpec strangerSpec = effectSpec ("Estranho");
    // An instance that was never installed, so no cell of the slot names it.
    FakeHostedPlugin stranger (strangerSpec, {});
    rig.engine->releaseInsertForMidiMapping (3, &stranger);
    rig.engine->releaseInsertForMidiMapping (3, plugin);
    rig.engine->releaseInsertForMidiMapping (3, plugin);

    for (const auto& cell : rig.engine->insertReaderCells[3])
        EXPECT_EQ (cell.readers.load(), 0);

    // A real hold taken after the unmatched releases; it is given back below, and the final check
    // fails if the count did not return to zero.
    EXPECT_EQ (rig.engine->acquireInsertForMidiMapping (3), plugin);
    // Both calls must answer null instead of a plug-in; -1 could not index the slot arrays at all.
    EXPECT_EQ (rig.engine->acquireInsertForMidiMapping (58), nullptr);
    EXPECT_EQ (rig.engine->acquireInsertForMidiMapping (-1), nullptr);
    rig.engine->releaseInsertForMidiMapping (3, plugin);
    EXPECT_TRUE (rig.engine->canDestroyWithoutBlockingOnMidiMapping());
}

TEST (InsertPluginSlots, AUserLoadEndsTheSlotsPendingRestoreWhenItIsRequested)
{
    PluginRig rig;
    // The saved document names a plug-in the host does not know, so the restore cannot install it
    // and slot 4 stays pending.
    juce::XmlElement document ("VEDIZUR2");
    auto* insert = document.createNewChildElement ("INSERT");
    insert->setAttribute ("slot", 4);
    insert->setAttribute ("id", "FakeFormat-Sumido-1-2");
    insert->setAttribute ("state", "0.");
    rig.restore (document);
    ASSERT_TRUE (rig.engine->insertRestorePending[4].load());

    // With creations held, the load cannot finish during the test. The cleared flags below are
    // therefore the effect of the request alone.
    rig.host.format->holdCreations = true;
    Outcome outcome;
    ASSERT_TRUE (rig.engine->loadInsert (4, rig.host.add (effectSpec ("Novo")), nullptr, recordInto (outcome), false));
    EXPECT_FALSE (rig.engine->insertRestorePending[4].load());
    // Slot 4 was the one thing being restored, so ending its wait ends the wait of the whole
    // engine, while the held creation still counts as loading.
    EXPECT_FALSE (rig.engine->hasPendingStateRestore());
    EXPECT_TRUE (rig.engine->isBusyLoading());
}

TEST (InsertPluginSlots, ARestoredInsertWhoseStateThrowsLeavesTheSlotEmptyAndPendingWithItsSavedIdentity)
{
    PluginRig rig;
    auto spec = effectSpec ("Recusa Estado");
    spec.throwOnSetState = true;
    const auto d = rig.host.add (spec);
    const auto state = bytes ({ 9, 8, 7 });

    juce::XmlElement document ("VEDIZUR2");
    auto* insert = document.createNewChildElement ("INSERT");
    insert->setAttribute ("slot", 7);
    // A registered identifier this time: the plug-in is found and created, and the failure comes
    // later, when it is given its state.
    insert->setAttribute ("id", d.createIdentifierString());
    insert->setAttribute ("state", state.toBase64Encoding());
    insert->setAttribute ("route", "send");
    insert->setAttribute ("bypass", 1);

    const int live = FakeHostedPlugin::liveInstances();
    rig.restore (document);
    // Both conditions are needed. The creation count alone can be reached before the state is
    // applied, and the in-flight flag alone could be false before a load has begun.
    ASSERT_TRUE (pumpUntil ([&] { return rig.host.format->creations == 1 && ! rig.engine->hasStateRestoreLoadInFlight(); }, 5000));

    EXPECT_EQ (rig.engine->insertPlugins[7], nullptr);
    EXPECT_TRUE (rig.engine->insertRestorePending[7].load());
    EXPECT_EQ (FakeHostedPlugin::liveInstances(), live) << "the refused instance is gone";

    // The slot is empty, so what the save writes can come only from the kept restore data. Without
    // it, saving after a failed restore would lose the user's insert.
    const auto saved = rig.capture();
    const auto* written = PluginRig::insertElement (*saved, 7);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getStringAttribute ("id"), d.createIdentifierString());
    EXPECT_EQ (written->getStringAttribute ("state"), state.toBase64Encoding());
    EXPECT_EQ (written->getStringAttribute ("route"), "send");
    EXPECT_EQ (written->getIntAttribute ("bypass"), 1);
}

TEST (InsertPluginSlots, FailuresReportTheirReasonAndAFailedCreationLogsTheSlotCountedFromOne)
{
    PluginRig rig;
    LogCapture log;

    auto missing = effectSpec ("Ausente");
    missing.creationError = "biblioteca nao abre";
    const auto outcome = rig.loadInsert (0, rig.host.add (missing));
    EXPECT_FALSE (outcome.ok);
    EXPECT_EQ (outcome.message, "biblioteca nao abre");
    // Slot index 0 appears in the log as insert 1.
    EXPECT_TRUE (log.all().contains ("PLUGIN: falha ao criar insert 1: biblioteca nao abre"));

    auto throwing = effectSpec ("Quebra");
    throwing.throwOnPrepare = true;
    const auto prepared = rig.loadInsert (5, rig.host.add (throwing));
    EXPECT_EQ (prepared.message, "Plugin falhou durante prepare/restore");
    EXPECT_EQ (rig.engine->insertPlugins[5], nullptr);
    // The cell is reserved before the plug-in is prepared, so a failure has to give it back;
    // otherwise eight failed loads would fill the slot.
    EXPECT_EQ (cellsInUse (*rig.engine, 5), 0) << "the reserved cell is free again";

    // Quarantined while it is being created.
    rig.host.format->holdCreations = true;
    const auto quarantined = rig.host.add (effectSpec ("Suspeito"));
    Outcome late;
    // Accepted, because the plug-in is not in quarantine yet. The entry is added while the
    // creation is held, so the load has to check again when the instance arrives.
    ASSERT_TRUE (rig.engine->loadInsert (6, quarantined, nullptr, recordInto (late), false));
    rig.host.quarantine.add (quarantined.fileOrIdentifier.toUpperCase());
    rig.host.format->deliverHeld();
    ASSERT_TRUE (pumpUntil ([&] { return late.calls > 0; }, 5000));
    EXPECT_EQ (late.message, "Plugin foi colocado em quarentena durante a carga");
    EXPECT_TRUE (log.all().contains ("PLUGIN: insert bloqueado durante carga assincrona"));
    EXPECT_FALSE (rig.engine->loadInsert (6, quarantined, nullptr, {}, false)) << "refused at the request now";
}

TEST (InsertPluginSlots, TheRouteIsNormalisedAndOnlyAChangeIsBroadcast)
{
    PluginRig rig;
    ChangeCounter counter;
    // Delivers changes left over from the engine's construction before the listener joins, so they
    // are not counted.
    pumpMessages (50);
    rig.engine->addChangeListener (&counter);

    // A route of 7 is stored as 0, whereas 1 and -1 below are kept as given.
    rig.engine->setInsertRoute (10, 7);
    EXPECT_EQ (rig.engine->insertRoute[10].load(), 0);

    rig.engine->setInsertRoute (10, 1);
    pumpMessages (50);
    EXPECT_EQ (counter.changes, 1);
    rig.engine->setInsertRoute (10, 1);
    pumpMessages (50);
    EXPECT_EQ (counter.changes, 1);

    rig.engine->setInsertRoute (10, -1);
    EXPECT_EQ (rig.engine->insertRoute[10].load(), -1);
    rig.engine->setInsertRoute (58, 1);
    // The counter is destroyed before the rig, so the engine must forget it first.
    rig.engine->removeChangeListener (&counter);
}

TEST (InsertPluginSlots, AWideInsertGrowsTheScratchWhichNeverShrinksAndAnUnloadKeepsTheRoute)
{
    PluginRig rig;
    ASSERT_TRUE (rig.loadInsert (1, rig.host.add (effectSpec ("Dez Canais", 10))).ok);
    EXPECT_EQ (rig.engine->insertScratch.getNumChannels(), 10);
    // The scratch has room for at least 8192 frames although the engine's block here is far
    // shorter.
    EXPECT_GE (rig.engine->insertScratch.getNumSamples(), 8192);

    // Route and bypass are both changed before the unload to show that it treats them differently:
    // the route stays 1, the bypass goes back to false.
    rig.engine->setInsertRoute (1, 1);
    rig.engine->insertBypass[1] = true;
    rig.engine->unloadInsert (1);
    EXPECT_EQ (rig.engine->insertScratch.getNumChannels(), 10);
    EXPECT_EQ (rig.engine->insertRoute[1].load(), 1);
    EXPECT_FALSE (rig.engine->insertBypass[1].load());
}

TEST (InsertPluginSlots, AnInstalledInsertIsPreparedAtTheEnginesRateAndBlockAndSilencesItsLayer)
{
    PluginRig rig;
    auto mute = effectSpec ("Silencio");
    // A gain of zero makes the insert a mute, so silence at the output shows that the layer's
    // sound passes through it.
    mute.gain = 0.0f;
    ASSERT_TRUE (rig.loadInsert (2, rig.host.add (mute)).ok);

    ASSERT_NE (rig.insertOf (2), nullptr);
    EXPECT_TRUE (rig.engine->insertPrepared[2].load());
    EXPECT_EQ (rig.insertOf (2)->prepareCalls.load(), 1);
    EXPECT_DOUBLE_EQ (rig.insertOf (2)->preparedRate, 48000.0);
    EXPECT_EQ (rig.insertOf (2)->preparedBlock, 256);

    // Layer 0's first insert is slot 2: an instrument on layer 0 goes silent through it, and sounds once the
    // insert is bypassed.
    ASSERT_TRUE (rig.loadInstrument (0, rig.host.add (instrumentSpec ("Fonte"))).ok);

    // Plays the given number of blocks and returns the highest level on the left channel. Twenty
    // blocks of 256 frames are 5120 frames, about 107 ms at 48 kHz. The note starts at the first
    // block of each call and is not ended.
    const auto peakOver = [&rig] (int blocks)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        float peak = 0.0f;

        for (int block = 0; block < blocks; ++block)
        {
            juce::MidiBuffer midi;

            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);

            // Cleared for each block, so the peak measures what the engine writes and not what the
            // previous block left.
            buffer.clear();
            rig.engine->processBlock (buffer, midi);
            peak = std::max (peak, buffer.getMagnitude (0, 0, 256));
        }

        return peak;
    };

    EXPECT_LT (peakOver (20), 1.0e-6f);
    // Rules out silence for the wrong reason: the insert was really called while the instrument
    // played.
    EXPECT_GT (rig.insertOf (2)->processCalls.load(), 0);
    // Nothing else changes between the two measurements, so the returning sound is due to the
    // bypass.
    rig.engine->insertBypass[2] = true;
    EXPECT_GT (peakOver (20), 0.05f);
}
