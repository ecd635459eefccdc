// Hosted plug-ins in the running workstation: a saved chain naming the fixture effect in slot 1 loads it at start
// between the engine and the master, and the notes played sound through it; a plug-in the user chooses that cannot
// be loaded says why while the engine plays on; and replacing a slot's content never makes the device callback
// allocate.

#include "audio/host/ChainStateXml.h"
#include "engine/content/SolmeaOrganLayerSource.h"
#include "tests/app/MainComponentRig.h"
#include "tests/support/AllocationTrap.h"
#include "tests/support/FakePluginFormat.h"
#include "tests/support/TestEnvironment.h"

#include <thread>

using namespace belvarion::test;
using namespace belvarion::test::app;
using NodeID = juce::AudioProcessorGraph::NodeID;

namespace
{
    float outputPeak (MainComponentRig& rig, int blocks)
    {
        float peak = 0.0f;

        for (int i = 0; i < blocks; ++i)
        {
            rig.world.runBlocks (1);
            const auto& out = rig.world.openDevice()->lastOutput();

            for (int ch = 0; ch < out.getNumChannels(); ++ch)
                peak = std::max (peak, out.getMagnitude (ch, 0, out.getNumSamples()));
        }

        return peak;
    }

    /** The engine's first channel plays the built-in organ (no sample library is installed here), and a chord. */
    bool playOrganChord (MainComponentRig& rig)
    {
        if (! rig.engine()->loadSolmeaOrganIntoLayer (0, solmeaorgan::SolmeaOrganFamily::tonewheel, nullptr, true))
            return false;

        for (int note : { 60, 64, 67 })
            rig.inject (juce::MidiMessage::noteOn (1, note, (juce::uint8) 110));

        return true;
    }
}

#if defined (BELVARION_SCAN_FIXTURE_DIR)
TEST (MainComponentHostedPlugins, ASavedChainsFixtureEffectLoadsAtStartBetweenTheEngineAndTheMaster)
{
    // The fixture effect's description, as a scan would have listed it.
    juce::VST3PluginFormat vst3;
    juce::OwnedArray<juce::PluginDescription> found;
    vst3.findAllTypesForFile (found, juce::File (BELVARION_SCAN_FIXTURE_DIR).getChildFile ("FixtureEffect.vst3").getFullPathName());
    ASSERT_EQ (found.size(), 1);
    const auto effect = *found[0];

    juce::KnownPluginList list;
    list.addType (effect);
    MainComponentRig rig;

    {
        auto settings = MainComponentRig::settingsOnDisk();
        settings->setValue ("pluginList", list.createXml().get());
        settings->setValue ("chain", "<CHAIN><SLOT index=\"0\" id=\"internal:timbres\"/><SLOT index=\"1\" id=\""
                                         + effect.createIdentifierString() + "\"/></CHAIN>");
        ASSERT_TRUE (settings->save());
    }

    auto& mc = rig.start();
    auto& slot = mc.getChain().slot (1);
    ASSERT_TRUE (pumpUntil ([&slot] { return slot.nodeId != NodeID(); }, 20000)) << rig.log.all().joinIntoString ("\n");

    EXPECT_EQ (slot.slotId, effect.createIdentifierString());
    auto* node = mc.getGraph().getNodeForId (slot.nodeId);
    ASSERT_NE (node, nullptr);
    EXPECT_EQ (node->getProcessor()->getName(), "FixtureEffect");
    EXPECT_TRUE (mc.getGraph().isConnected (mc.getChain().slot (0).nodeId, slot.nodeId)) << "the engine feeds the effect";
    EXPECT_TRUE (mc.getGraph().isConnected (slot.nodeId, mc.getChain().fixedNodes().master));
    EXPECT_FALSE (mc.getGraph().isConnected (mc.getChain().slot (0).nodeId, mc.getChain().fixedNodes().master))
        << "the only way to the master is through the effect";
    EXPECT_TRUE (rig.log.has ("PLUGIN LOAD: FixtureEffect carregado no slot 1"));

    // What the engine plays goes through the effect to the device.
    rig.world.runBlocks (20);
    ASSERT_TRUE (playOrganChord (rig));
    EXPECT_GT (outputPeak (rig, 200), 0.01f) << "sound reaches the device through the effect";

    // Saved again, the chain names it.
    ASSERT_TRUE (mc.saveChainStateNow());
    EXPECT_TRUE (MainComponentRig::chainOnDisk().contains (effect.createIdentifierString()));
}

TEST (MainComponentHostedPlugins, ASavedInstrumentPlugInTakesSlotZeroOverFromTheEngineThatStoodIn)
{
    juce::VST3PluginFormat vst3;
    juce::OwnedArray<juce::PluginDescription> found;
    vst3.findAllTypesForFile (found, juce::File (BELVARION_SCAN_FIXTURE_DIR).getChildFile ("FixtureInstrument.vst3").getFullPathName());
    ASSERT_EQ (found.size(), 1);
    const auto instrument = *found[0];

    juce::KnownPluginList list;
    list.addType (instrument);
    MainComponentRig rig;

    {
        auto settings = MainComponentRig::settingsOnDisk();
        settings->setValue ("pluginList", list.createXml().get());
        settings->setValue ("chain", "<CHAIN><SLOT index=\"0\" id=\"" + instrument.createIdentifierString() + "\"/></CHAIN>");
        ASSERT_TRUE (settings->save());
    }

    auto& mc = rig.start();
    auto& slot = mc.getChain().slot (0);

    // Right after start the built-in engine plays while the instrument loads; the load was not cancelled.
    EXPECT_NE (rig.engine(), nullptr);
    EXPECT_EQ (slot.pendingPluginId, instrument.createIdentifierString());

    ASSERT_TRUE (pumpUntil ([&slot, &instrument] { return slot.slotId == instrument.createIdentifierString(); }, 20000))
        << rig.log.all().joinIntoString ("\n");
    EXPECT_EQ (mc.getGraph().getNodeForId (slot.nodeId)->getProcessor()->getName(), "FixtureInstrument");
    EXPECT_EQ (rig.engine(), nullptr) << "the engine that stood in has left";
    EXPECT_TRUE (mc.getGraph().isConnected (slot.nodeId, mc.getChain().fixedNodes().master));
    ASSERT_TRUE (mc.saveChainStateNow());
    EXPECT_TRUE (MainComponentRig::chainOnDisk().contains (instrument.createIdentifierString())) << "the next start loads it again";
}
#endif

TEST (MainComponentHostedPlugins, AChosenPlugInThatCannotLoadSaysWhyWhileTheEnginePlaysOn)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    auto* format = new FakePluginFormat();
    mc.getFormatManager().addFormat (format);

    FakePluginSpec broken;
    broken.name = "Quebrado";
    broken.creationError = "arquivo corrompido";
    const auto d = format->add (broken);
    mc.getKnownPluginList().addType (d);
    pumpMessages (20);

    auto& slot = mc.getChain().slot (1);
    ASSERT_EQ (slot.choices.size(), 1);
    const auto engineNode = mc.getChain().slot (0).nodeId;
    slot.chooser.setSelectedId (2, juce::sendNotificationSync);
    ASSERT_TRUE (pumpUntil ([&] { return rig.log.has ("PLUGIN LOAD: Quebrado: arquivo corrompido"); }, 5000));

    EXPECT_EQ (slot.nodeId, NodeID());
    EXPECT_EQ (slot.chooser.getSelectedId(), 0) << "the chooser shows what the slot holds: nothing";
    EXPECT_EQ (mc.getChain().slot (0).nodeId, engineNode);
    EXPECT_TRUE (mc.getGraph().isConnected (engineNode, mc.getChain().fixedNodes().master));

    // The empty slot remembers the choice, so the next start tries it again.
    EXPECT_EQ (slot.preservedPluginId, d.createIdentifierString());
    EXPECT_TRUE (MainComponentRig::chainOnDisk().contains (d.createIdentifierString()));
}

TEST (MainComponentHostedPlugins, ReplacingASlotsContentKeepsTheDeviceCallbackFreeOfHeapCalls)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    mc.stopHousekeepingTimer();
    auto* format = new FakePluginFormat();
    mc.getFormatManager().addFormat (format);

    FakePluginSpec first;
    first.name = "Primeiro";
    first.gain = 0.5f;
    FakePluginSpec second = first;
    second.name = "Segundo";
    const auto a = format->add (first);
    const auto b = format->add (second);
    mc.getPadSynthProcessor()->setEngineEnabled (true);
    rig.inject (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110));
    rig.world.runBlocks (20);

    // The device runs on a thread of its own while the message thread replaces the effect three times: every block
    // stays finite, and the previous content plays until each new one is wired.
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, nonFinite { 0 };

    std::thread device ([&]
    {
        while (running.load())
        {
            rig.world.runBlocks (1);
            const auto& out = rig.world.openDevice()->lastOutput();

            for (int ch = 0; ch < out.getNumChannels(); ++ch)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    if (! std::isfinite (out.getSample (ch, i)))
                        nonFinite.fetch_add (1);

            blocks.fetch_add (1);
        }
    });

    auto& chain = mc.getChain();

    for (const auto* d : { &a, &b, &a })
    {
        const auto before = chain.slot (1).nodeId;
        chain.loadPlugin (1, *d, nullptr, false, false);
        EXPECT_TRUE (pumpUntil ([&] { return chain.slot (1).nodeId != before && chain.slot (1).pendingPluginId.isEmpty(); }, 5000));
        const int seen = blocks.load();
        pumpUntil ([&] { return blocks.load() > seen + 40; }, 5000);
    }

    running.store (false);
    device.join();
    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_GT (blocks.load(), 120);
    EXPECT_EQ (mc.getGraph().getNodeForId (chain.slot (1).nodeId)->getProcessor()->getName(), "Primeiro");

    // Once the last wiring has played its first block, the device callback makes no heap call at all. (The
    // framework's graph resizes its output buffer on the first block of every new wiring: the one heap call left on
    // the audio side, which no code of ours can reach.)
    rig.world.runBlocks (2);
    {
        AllocationTrap trap;
        rig.world.runBlocks (200);
        EXPECT_EQ (trap.count(), 0);
    }

    EXPECT_GT (rig.world.openDevice()->peakSinceReset(), 0.0f) << "the pad synthesizer sounded throughout";
}

TEST (MainComponentHostedPlugins, AnInstrumentReplacingAnEngineAMidiReaderHoldsPlaysAtOnceWhileTheEngineRetires)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    mc.stopHousekeepingTimer();
    auto* format = new FakePluginFormat();
    mc.getFormatManager().addFormat (format);

    FakePluginSpec synth;
    synth.name = "Sinte";
    synth.inputs = 0;
    synth.acceptsMidi = true;
    synth.declaredInstrument = true;
    const auto d = format->add (synth);
    auto& chain = mc.getChain();
    const auto engineNode = chain.slot (0).nodeId;

    ASSERT_TRUE (mc.acquireOwnerLease());   // a MIDI-mapping reader still holds the engine
    chain.loadPlugin (0, d, nullptr, false, false);
    ASSERT_TRUE (pumpUntil ([&] { return chain.slot (0).slotId == d.createIdentifierString(); }, 5000));

    const auto synthNode = chain.slot (0).nodeId;
    EXPECT_NE (synthNode, engineNode);
    EXPECT_EQ (chain.slot (0).retiringNodeId, engineNode);
    EXPECT_NE (mc.getGraph().getNodeForId (engineNode), nullptr) << "kept, unwired, while it may be read";
    EXPECT_TRUE (mc.getGraph().isConnected (synthNode, chain.fixedNodes().master)) << "the new instrument plays at once";
    EXPECT_FALSE (mc.getGraph().isConnected (engineNode, chain.fixedNodes().master));

    // Loads, engines and unloads wait for the retirement.
    chain.loadPlugin (0, d, nullptr, false, false);
    EXPECT_TRUE (rig.log.has ("PLUGIN LOAD: slot aguardando retirada segura do no anterior"));
    EXPECT_FALSE (chain.unloadSlot (0));

    mc.runHousekeepingTick();
    EXPECT_NE (mc.getGraph().getNodeForId (engineNode), nullptr);
    mc.releaseOwnerLease();
    mc.runHousekeepingTick();
    EXPECT_EQ (mc.getGraph().getNodeForId (engineNode), nullptr);
    EXPECT_EQ (chain.slot (0).retiringNodeId, NodeID());
    EXPECT_EQ (chain.slot (0).nodeId, synthNode);
}
