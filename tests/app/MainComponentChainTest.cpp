// The chain through the main component: save and restore round trips, plug-ins kept byte for byte, captures that
// fail, state texts that cannot be read (a pad's kept through the levels scenes give it, and the layer engine's
// through the scene a recall puts in it, until the player changes them), and slots whose engine is still retiring.

#include "dsp/MasterProcessor.h"
#include "audio/host/ChainStateXml.h"
#include "pads/PadProcessor.h"
#include "pads/PadStateXml.h"
#include "pads/PadSynthProcessor.h"
#include "app/SetupSaveDelay.h"
#include "scenes/LiveScenesFile.h"
#include "tests/app/MainComponentRig.h"
#include "tests/support/DeepDocuments.h"
#include "tests/support/StubProcessor.h"

#include <stdexcept>

using namespace belvarion::test;
using namespace belvarion::test::app;

namespace
{
    // Reads the state text of a slot from the chain in the settings file, not from the running
    // component. Each way of finding nothing has its own placeholder, so a failed comparison shows
    // whether the chain, the slot or only its state was absent.
    juce::String slotState (int index)
    {
        const auto chain = juce::parseXML (MainComponentRig::chainOnDisk());

        if (chain == nullptr)
            return "<sem chain>";

        // The default of -1 keeps a slot without an index from passing for slot 0.
        for (auto* slot : chain->getChildIterator())
            if (slot->getIntAttribute ("index", -1) == index)
                return slot->hasAttribute ("state") ? slot->getStringAttribute ("state") : juce::String ("<sem estado>");

        return "<sem slot>";
    }

    // The id of a slot in the saved chain. An absent chain and an absent slot give the same
    // placeholder, while a slot that was saved empty gives an empty text; the retiring case below
    // relies on that difference.
    juce::String slotId (int index)
    {
        const auto chain = juce::parseXML (MainComponentRig::chainOnDisk());

        if (chain != nullptr)
            for (auto* slot : chain->getChildIterator())
                if (slot->getIntAttribute ("index", -1) == index)
                    return slot->getStringAttribute ("id");

        return "<sem slot>";
    }

    /** An insert whose state call throws, as a misbehaving plug-in does. */
    class ThrowingInsert : public StubProcessor<juce::AudioPluginInstance>
    {
    public:
        void fillInPluginDescription (juce::PluginDescription& d) const override
        {
            d.name = "Quebrado";
            d.pluginFormatName = "VST3";
            d.fileOrIdentifier = "/opt/vst3/Quebrado.vst3";
        }

        // The exception leaves through the engine's own state capture, since the engine holds this
        // insert; the save has to contain it for the case to go on.
        void getStateInformation (juce::MemoryBlock&) override { throw std::runtime_error ("sem estado"); }
        const juce::String getName() const override { return "Quebrado"; }
    };
}

// Runs the component twice on one rig: the first run changes a value in each part of the chain and
// stops, which saves it, then the file is checked, and the second run must come up with the same
// values.
TEST (MainComponentChain, SaveAndRestoreRoundTrip)
{
    MainComponentRig rig;

    {
        // The references live in a block of their own because they belong to the first run; after
        // the stop they must not be used, and the second start hands out new ones.
        auto& mc = rig.start();
        auto* engine = rig.engine();
        engine->gain->setValueNotifyingHost (0.3f);
        engine->layers[2].vol->setValueNotifyingHost (0.8f);
        mc.getMasterSlider().setValue (-6.0, juce::sendNotificationSync);
        mc.getMasterProcessor()->setAutoEq (true);
        // Switched on here so that the check after the restart means something: the saved run had
        // the pad synthesizer on, yet the next one must start with it off while its program 7 does
        // come back.
        mc.getPadSynthProcessor()->setEngineEnabled (true);
        mc.getPadSynthProcessor()->setCurrentProgram (7);
        mc.getPadProcessor()->tomSettings[4].oitava = 5;
        rig.stop();
    }

    const auto saved = juce::parseXML (MainComponentRig::chainOnDisk());
    ASSERT_NE (saved, nullptr);
    // Kept for the last check of the case, where the second run's save must give exactly this text
    // again.
    const auto engineState = slotState (0);
    juce::MemoryBlock decoded;
    ASSERT_TRUE (belvarion::audiohost::decodeStateText (engineState, decoded));
    const auto engineXml = juce::AudioProcessor::getXmlFromBinary (decoded.getData(), (int) decoded.getSize());
    ASSERT_NE (engineXml, nullptr);
    EXPECT_TRUE (engineXml->hasTagName ("VEDIZUR2"));
    EXPECT_EQ (saved->getDoubleAttribute ("masterDb"), -6.0);
    EXPECT_EQ (saved->getIntAttribute ("masterAutoEq"), 1);
    // Marks the saved punch setting as one a restore may believe; the next case stores masterPunch
    // without this attribute and finds punch off.
    EXPECT_EQ (saved->getIntAttribute ("masterPunchSchema"), 1);
    EXPECT_TRUE (saved->hasAttribute ("padState"));
    EXPECT_TRUE (saved->hasAttribute ("padSynthState"));

    auto& mc = rig.start();
    ASSERT_NE (rig.engine(), nullptr);
    // The parameter and the fader are checked separately because a restore could set one and leave
    // the other behind.
    EXPECT_FLOAT_EQ (mc.getMasterProcessor()->getMasterDbParameter().get(), -6.0f);
    EXPECT_DOUBLE_EQ (mc.getMasterSlider().getValue(), -6.0);
    EXPECT_TRUE (mc.getMasterProcessor()->autoEqEnabled.load());
    EXPECT_EQ (mc.getPadSynthProcessor()->getCurrentProgram(), 7);
    EXPECT_EQ (mc.getPadProcessor()->tomSettings[4].oitava, 5);
    EXPECT_LT (mc.getPadSynthProcessor()->globalParameters[(size_t) PadSynthProcessor::engineEnabled]->getValue(), 0.5f)
        << "the pad synthesizer always starts switched off";

    // The engine was handed its saved state; a run in which nobody changed the engine writes it back as it was.
    rig.stop();
    EXPECT_EQ (slotState (0), engineState);
}

TEST (MainComponentChain, EnginesOfEveryInstanceAndMissingPlugInsComeBackAsSaved)
{
    // The plug-in is not installed, so nothing can interpret this text; it only has to travel
    // through load and save unchanged.
    const juce::String missingState ("12.abcdefghijklmnop");
    // One stored chain with several awkward entries: an engine without a state, a second engine in
    // an effect slot, a plug-in that cannot be found, an index past the last slot and a master
    // level above the range. It is written before the rig starts, since the restore reads it then.
    MainComponentRig::writeSetting ("chain",
        "<CHAIN inputEnabled=\"0\" masterDb=\"12\" masterPunch=\"1\">"
        "<SLOT index=\"0\" id=\"internal:timbres\"/>"
        "<SLOT index=\"1\" id=\"internal:vedizur2\"/>"
        "<SLOT index=\"2\" id=\"VST3-Sumido-1234abcd-5678\" state=\"" + missingState + "\"/>"
        "<SLOT index=\"7\" id=\"internal:vedizur3\"/>"
        "</CHAIN>");

    MainComponentRig rig;
    auto& mc = rig.start();
    EXPECT_EQ (mc.getChain().slot (1).slotId, "internal:vedizur2");
    EXPECT_NE (dynamic_cast<VedizurProcessor*> (mc.getChain().slot (1).processor.load()), nullptr);
    // The slot has no node in the graph but remembers the id it was saved with, which is what lets
    // the save after the stop name the plug-in again.
    EXPECT_EQ (mc.getChain().slot (2).nodeId, juce::AudioProcessorGraph::NodeID());
    EXPECT_EQ (mc.getChain().slot (2).preservedPluginId, "VST3-Sumido-1234abcd-5678");
    EXPECT_EQ (mc.getChain().slot (3).nodeId, juce::AudioProcessorGraph::NodeID()) << "index 7 is ignored";
    EXPECT_FLOAT_EQ (mc.getMasterProcessor()->getMasterDbParameter().get(), 10.0f) << "12 dB is clamped";
    EXPECT_FALSE (mc.getMasterProcessor()->punchEnabled.load()) << "no punch schema: punch stays off";

    // An engine has no audio input, so it cannot stand in an effect slot's place in the chain: that wiring is
    // refused and the instrument keeps feeding the master.
    EXPECT_TRUE (rig.log.has ("AUDIO_GRAPH incompatible_io edge=vedizur_to_chain outputs=2 inputs=0 required=1"));
    EXPECT_TRUE (rig.log.has ("AUDIO_GRAPH transaction_rollback restored=1"));
    // Shows what the rollback restored: the first slot's engine is wired straight to the master,
    // past the refused effect slot.
    EXPECT_TRUE (mc.getGraph().isConnected (mc.getChain().slot (0).nodeId, mc.getChain().fixedNodes().master));

    rig.stop();
    EXPECT_EQ (slotId (2), "VST3-Sumido-1234abcd-5678");
    EXPECT_EQ (slotState (2), missingState) << "an uninstalled plug-in's state is written back byte for byte";
    EXPECT_EQ (slotId (1), "internal:vedizur2");
}

// Values that are not finite are refused, not clamped: 12 dB in the case above becomes 10, but
// "inf" leaves the level at 0. A range check by comparison alone would not stop a NaN, because
// each comparison with it is false.
TEST (MainComponentChain, AMasterLevelThatIsNoNumberLeavesFaderAndMasterAlone)
{
    for (const char* level : { "nan", "-inf", "inf" })
    {
        MainComponentRig::writeSetting ("chain", juce::String ("<CHAIN inputEnabled=\"0\" masterDb=\"") + level
                                                     + "\"><SLOT index=\"0\" id=\"internal:timbres\"/></CHAIN>");
        MainComponentRig rig;
        auto& mc = rig.start();
        EXPECT_DOUBLE_EQ (mc.getMasterSlider().getValue(), 0.0) << level;
        EXPECT_FLOAT_EQ (mc.getMasterProcessor()->getMasterDbParameter().get(), 0.0f) << level;
        rig.stop();

        const auto saved = juce::parseXML (MainComponentRig::chainOnDisk());
        ASSERT_NE (saved, nullptr) << level;
        // The default of 99 makes an absent attribute fail here; with the usual default of 0 it
        // would pass for a saved level of 0 dB.
        EXPECT_EQ (saved->getDoubleAttribute ("masterDb", 99.0), 0.0) << level << ": the next save writes a number";
    }
}

// Saves three times: once with a working engine, once with an insert that throws, and once with
// the insert removed. The failed save must repeat the first text, and the last must replace it.
TEST (MainComponentChain, AFailedCaptureKeepsTheLastGoodStateText)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    ASSERT_TRUE (mc.saveChainStateNow());
    const auto good = slotState (0);
    // The placeholders of slotState contain no full stop, so this shows that a real state text was
    // saved and that the later comparison is not between two placeholders.
    ASSERT_TRUE (good.contains ("."));

    auto* engine = rig.engine();
    engine->insertPlugins[5] = std::make_unique<ThrowingInsert>();
    engine->gain->setValueNotifyingHost (0.1f);   // the state would differ, were it captured

    // The save still succeeds as a whole: one slot that cannot be captured does not stop the chain
    // from being written. The failure is reported through the log and the list of failed captures
    // instead.
    EXPECT_TRUE (mc.saveChainStateNow());
    EXPECT_TRUE (rig.log.has ("SETUP: nao consegui salvar o estado de \"Solmea Live\" (slot 0)"));
    EXPECT_EQ (mc.getChain().failedStateCaptures, juce::StringArray ({ "Solmea Live" }));
    EXPECT_EQ (slotState (0), good);
    EXPECT_EQ (slotId (0), "internal:timbres");

    engine->insertPlugins[5].reset();
    EXPECT_TRUE (mc.saveChainStateNow());
    // The list describes the latest save only, so a successful capture has to empty it.
    EXPECT_TRUE (mc.getChain().failedStateCaptures.isEmpty());
    EXPECT_NE (slotState (0), good) << "a capture that works writes what runs";
}

// The stored text may be replaced only after the engine has changed. A save that simply captured
// the running engine would write its defaults over a state the player might still want.
TEST (MainComponentChain, AnUnreadableStateStartsTheEngineBareAndKeepsTheTextUntilTheEngineChanges)
{
    const juce::String unreadable ("40.isto!nao%e@um*estado#valido$do$motor");
    MainComponentRig::writeSetting ("chain", "<CHAIN><SLOT index=\"0\" id=\"internal:timbres\" state=\"" + unreadable + "\"/></CHAIN>");

    MainComponentRig rig;
    auto& mc = rig.start();
    ASSERT_NE (rig.engine(), nullptr);
    EXPECT_TRUE (rig.log.first ("SETUP: estado salvo ilegivel").isNotEmpty());
    // Read through the base class, whose two getters both give normalised values, so like is
    // compared with like.
    auto* gain = static_cast<juce::AudioProcessorParameter*> (rig.engine()->gain);
    EXPECT_FLOAT_EQ (gain->getValue(), gain->getDefaultValue());

    ASSERT_TRUE (mc.saveChainStateNow());
    EXPECT_EQ (slotState (0), unreadable) << "the text stays as it was while the engine runs its defaults";

    // One parameter change is enough to end the keeping; from here the running engine is what the
    // save writes.
    rig.engine()->gain->setValueNotifyingHost (0.25f);
    ASSERT_TRUE (mc.saveChainStateNow());
    EXPECT_NE (slotState (0), unreadable);
    juce::MemoryBlock decoded;
    EXPECT_TRUE (belvarion::audiohost::decodeStateText (slotState (0), decoded));
}

namespace
{
    /** A continuous pad state its reader refuses (nested past its depth), as the chain stores it. */
    juce::String unreadablePadState()
    {
        return belvarion::audiohost::encodeStateText (binaryStateOf ("<PAD>" + nestedElements (40) + "</PAD>"));
    }

    /** A stored chain of the built-in engine whose pad state cannot be read, with levels saved beside it or none. */
    void writeChainWithUnreadablePad (std::optional<double> gain = {}, std::optional<double> cutoff = {})
    {
        // The optional levels go in as separate fields beside the pad's text, so a case can start
        // with or without them. An absent one stays absent and is not stored as 0.
        belvarion::audiohost::ChainStateXml chain;
        chain.padState = unreadablePadState();
        chain.padGain = gain;
        chain.padCutoff = cutoff;
        chain.slots.push_back ({ 0, "internal:timbres", std::nullopt });
        MainComponentRig::writeSetting ("chain", chain.toXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));

        // No scene on air: nothing but the restore and the case set the pad at first.
        belvarion::scenes::arquivoDeCenasAoLadoDe (belvarionSettingsFile()).deleteFile();
    }

    std::optional<belvarion::audiohost::ChainStateXml> chainSaved()
    {
        // The parsed document is a temporary that lives until the end of this statement, so the
        // raw pointer is valid for the whole call.
        return belvarion::audiohost::ChainStateXml::fromXml (juce::parseXML (MainComponentRig::chainOnDisk()).get());
    }

    // Pumps messages until the slot has an engine and that engine has finished loading. It returns
    // false when the time runs out, so callers assert on it before they capture or recall a scene.
    bool chainEngineReady (MainComponentRig& rig)
    {
        return pumpUntil ([&] { return rig.engine() != nullptr && ! rig.engine()->isBusyLoading(); }, waitBoundMs);
    }

    /** Scene 1 recorded as the desk is, then given pad levels of its own and recalled without a glide. */
    void recallSceneWithPadLevels (MainComponent& mc, float gain, float cutoff)
    {
        auto& scenes = mc.getLiveScenes();
        scenes.cenas[0].transition = 0.0;
        // A failed ASSERT leaves only this helper, not the case that called it, so the caller
        // still runs its own checks.
        ASSERT_EQ (mc.capturarCena (0), BelvarionLive::Resultado::Ok);
        // Written after the capture, which records the desk as it stands; set earlier, these
        // levels could be replaced by the pad's present ones.
        scenes.cenas[0].padGain = gain;
        scenes.cenas[0].padCutoff = cutoff;
        ASSERT_EQ (mc.aplicarCena (0, 0, false), BelvarionLive::Resultado::Ok);
    }
}

// A scene's levels must reach both the pad and the file without counting as a change by the
// player. The unread text therefore stays, and the levels are stored beside it because they cannot
// be put into a text that was not understood.
TEST (MainComponentChain, AnUnreadPadStateOutlastsTheLevelsAScenePutsOnThePadAndTakesThemBackAtTheNextStart)
{
    writeChainWithUnreadablePad();
    MainComponentRig rig;
    {
        auto& mc = rig.start();
        ASSERT_TRUE (chainEngineReady (rig));
        auto* pad = mc.getPadProcessor();
        ASSERT_NE (pad, nullptr);

        // The scene on air sets the pad's gain and cutoff: the player has not changed the pad.
        recallSceneWithPadLevels (mc, 0.4f, 0.6f);
        // Makes sure the recall really moved the pad; otherwise the kept text below would prove
        // nothing.
        EXPECT_NEAR (pad->levels().gain, 0.4f, 1.0e-4f);
        ASSERT_TRUE (mc.saveChainStateNow());
        const auto saved = chainSaved();
        ASSERT_TRUE (saved.has_value());
        EXPECT_EQ (saved->padState, unreadablePadState()) << "the kept text is written back unchanged";
        ASSERT_TRUE (saved->padGain.has_value() && saved->padCutoff.has_value());
        EXPECT_NEAR (*saved->padGain, 0.4, 1.0e-4);
        EXPECT_NEAR (*saved->padCutoff, 0.6, 1.0e-4);

        // Nor does the next scene's recall.
        recallSceneWithPadLevels (mc, 0.7f, 0.2f);
        ASSERT_TRUE (mc.saveChainStateNow());
        EXPECT_EQ (chainSaved()->padState, unreadablePadState());
    }
    rig.stop();

    // The next start: the text is still unread (and said again), and the pad plays at the levels it was left with,
    // before any scene comes back.
    belvarion::scenes::arquivoDeCenasAoLadoDe (belvarionSettingsFile()).deleteFile();
    // The first start logged the same message, so the log is emptied to show that the second start
    // reports it anew.
    rig.log.clear();
    auto& mc = rig.start();
    EXPECT_TRUE (rig.log.first ("SETUP: estado salvo do pad continuo ilegivel").isNotEmpty());
    // These are the levels of the second recall, 0.7 and 0.2, not the first one's 0.4 and 0.6;
    // with the scenes file deleted, they can only come from the saved chain.
    EXPECT_NEAR (mc.getPadProcessor()->levels().gain, 0.7f, 1.0e-4f);
    EXPECT_NEAR (mc.getPadProcessor()->levels().cutoff, 0.2f, 1.0e-4f);
    rig.stop();
    EXPECT_EQ (chainSaved()->padState, unreadablePadState());
}

// The reverse of the case above: a change made on the pad itself ends the keeping of the unread
// text, and the next save writes the pad's own state.
TEST (MainComponentChain, AnUnreadPadStateGoesOnceThePlayerChangesThePadEvenWhereAScenesLevelsFollow)
{
    const struct
    {
        const char* what;
        std::function<void (MainComponent&, PadProcessor&)> change;
    } cases[] = {
        { "the pad's volume", [] (MainComponent&, PadProcessor& pad) { *pad.volumeParam = 0.5f; } },
        { "the pad's cutoff", [] (MainComponent&, PadProcessor& pad) { *pad.cutoffParam = 0.25f; } },
        { "how a key starts the pad", [] (MainComponent&, PadProcessor& pad) { pad.tomSettings[3].oitava = 5; } },
        // The scene's levels cover the player's a moment later: the player's change still counts.
        { "the pad's volume, then a scene's levels over it", [] (MainComponent& mc, PadProcessor& pad)
          {
              *pad.volumeParam = 0.5f;
              // The pad ends at the scene's 0.3 and 0.9, so the player's 0.5 can no longer be seen
              // in its levels. The change has to be noted when it happens, not worked out at the
              // save.
              recallSceneWithPadLevels (mc, 0.3f, 0.9f);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Written anew for each case, because the previous run left a readable pad state in the
        // settings file.
        writeChainWithUnreadablePad (0.8, 0.7);
        MainComponentRig rig;
        auto& mc = rig.start();
        ASSERT_TRUE (chainEngineReady (rig));
        auto* pad = mc.getPadProcessor();
        ASSERT_NE (pad, nullptr);
        EXPECT_NEAR (pad->levels().gain, 0.8f, 1.0e-4f) << "the levels saved beside the text come back";

        c.change (mc, *pad);
        ASSERT_TRUE (mc.saveChainStateNow());
        const auto saved = chainSaved();
        ASSERT_TRUE (saved.has_value());
        ASSERT_TRUE (saved->padState.has_value());
        EXPECT_NE (saved->padState, unreadablePadState());
        // Separate levels exist only beside a text that could not be read; stored next to a
        // readable state they would be a second, possibly different, copy.
        EXPECT_FALSE (saved->padGain.has_value()) << "the pad's own state carries its levels";

        juce::MemoryBlock own;
        ASSERT_TRUE (belvarion::audiohost::decodeStateText (*saved->padState, own));
        // Decoding alone is not enough, as the refused text is also properly encoded; the new
        // state must get past the pad's own reader.
        EXPECT_NE (belvarion::pads::readPadStateXml (own.getData(), (int) own.getSize(), belvarion::pads::padStateRoot), nullptr);
        rig.stop();
    }
}

// The same rule for the layer engine: a recalled scene changes what the engine plays but not who
// owns the saved text. Each case says whether the text should survive, and runs on a fresh chain,
// scenes file and rig.
TEST (MainComponentChain, AnUnreadableEngineStateOutlastsTheScenesARecallPutsInTheEngineUntilThePlayerChangesIt)
{
    const juce::String unreadable ("40.isto!nao%e@um*estado#valido$do$motor");
    // Moves the first layer's volume as a player's control would, by notifying the host.
    const auto fader = [] (MainComponentRig& rig, float v) { rig.engine()->layers[0].vol->setValueNotifyingHost (v); };

    // Scene 1 as the bare engine is, then given a volume of its own; recalled without a glide.
    const auto recallScene1 = [] (MainComponent& mc)
    {
        auto& scenes = mc.getLiveScenes();
        scenes.cenas[0].liveGain = 0.5f;
        scenes.cenas[0].transition = 0.0;
        ASSERT_EQ (mc.aplicarCena (0, 0, false), BelvarionLive::Resultado::Ok);
    };

    const struct
    {
        const char* what;
        std::function<void (MainComponentRig&, MainComponent&)> change;
        bool kept;
    } cases[] = {
        { "nothing but the recall", [&] (MainComponentRig&, MainComponent& mc) { recallScene1 (mc); }, true },
        { "the recall, and the next", [&] (MainComponentRig&, MainComponent& mc)
          {
              recallScene1 (mc);
              mc.getLiveScenes().cenas[0].liveGain = 0.8f;
              recallScene1 (mc);
          }, true },
        { "a fader after the recall", [&] (MainComponentRig& rig, MainComponent& mc) { recallScene1 (mc); fader (rig, 0.3f); }, false },
        // The scene puts the fader back a moment later: the player's change still counts.
        { "a fader, then the recall over it", [&] (MainComponentRig& rig, MainComponent& mc) { fader (rig, 0.3f); recallScene1 (mc); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MainComponentRig::writeSetting ("chain", "<CHAIN><SLOT index=\"0\" id=\"internal:timbres\" state=\"" + unreadable + "\"/></CHAIN>");
        belvarion::scenes::arquivoDeCenasAoLadoDe (belvarionSettingsFile()).deleteFile();
        MainComponentRig rig;
        auto& mc = rig.start();
        ASSERT_TRUE (chainEngineReady (rig));
        // Captured before the case makes its change, so the scene holds the bare engine. In the
        // last case that is why the recall puts the moved fader back.
        ASSERT_EQ (mc.capturarCena (0), BelvarionLive::Resultado::Ok);

        c.change (rig, mc);
        // The save must not run while the engine is still loading after the change, so the case
        // waits for it to settle.
        ASSERT_TRUE (pumpUntil ([&] { return ! rig.engine()->isBusyLoading(); }, waitBoundMs));
        ASSERT_TRUE (mc.saveChainStateNow());

        if (c.kept)
        {
            EXPECT_EQ (slotState (0), unreadable) << "a recall's scene is no change of the player's";
            // The engine plays the scene's gain while the file keeps the old text, so the text was
            // not kept merely because the recall did nothing.
            EXPECT_FLOAT_EQ (rig.engine()->gain->get(), mc.getLiveScenes().cenas[0].liveGain) << "the scene sounds";
        }
        else
        {
            EXPECT_NE (slotState (0), unreadable) << "the player's change is saved";
            juce::MemoryBlock decoded;
            EXPECT_TRUE (belvarion::audiohost::decodeStateText (slotState (0), decoded));
        }

        rig.stop();
    }
}

// Follows an engine that is removed while another thread may still read it. The slot lets go of it
// at once, the graph keeps it until the lease is released, and only then may the slot take a new
// engine. In the chooser, 1 stands for empty and 900000 for the built-in engine.
TEST (MainComponentChain, AnEngineAMidiReaderHoldsRetiresAndGoesOnceReleased)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    auto& chain = mc.getChain();
    // Remembered now, because the slot's own node id is cleared by the removal while the graph
    // still holds the node.
    const auto engineNode = chain.slot (0).nodeId;

    ASSERT_TRUE (mc.acquireOwnerLease());   // a running parameter-listener callback
    chain.slot (0).chooser.setSelectedId (1, juce::sendNotificationSync);

    EXPECT_EQ (chain.slot (0).nodeId, juce::AudioProcessorGraph::NodeID());
    EXPECT_EQ (chain.slot (0).retiringNodeId, engineNode);
    EXPECT_NE (mc.getGraph().getNodeForId (engineNode), nullptr) << "kept, unwired, while it may be read";
    EXPECT_FALSE (chain.lastWiredEdges().contains ("vedizur_to_chain"));
    // The slot is still written, with an empty id, and the choice saved the chain by itself,
    // without a call to save.
    EXPECT_EQ (slotId (0), "") << "the saved chain follows what runs: nothing";

    chain.slot (0).chooser.setSelectedId (900000, juce::sendNotificationSync);
    EXPECT_EQ (chain.slot (0).nodeId, juce::AudioProcessorGraph::NodeID()) << "no new engine while one retires";

    // A retry while the lease is held must change nothing.
    chain.retryDeferredRemovals();
    EXPECT_NE (mc.getGraph().getNodeForId (engineNode), nullptr);

    mc.releaseOwnerLease();
    chain.retryDeferredRemovals();
    EXPECT_EQ (mc.getGraph().getNodeForId (engineNode), nullptr);
    EXPECT_EQ (chain.slot (0).retiringNodeId, juce::AudioProcessorGraph::NodeID());

    // The combo box reports only a selection that differs from its present one. It is set to empty
    // silently first, so that choosing the engine again counts as a change.
    chain.slot (0).chooser.setSelectedId (1, juce::dontSendNotification);
    chain.slot (0).chooser.setSelectedId (900000, juce::sendNotificationSync);
    EXPECT_NE (chain.slot (0).nodeId, juce::AudioProcessorGraph::NodeID());
    EXPECT_EQ (slotId (0), "internal:timbres");
}

// Choosing empty is refused while the slot still waits for an earlier node to go, because there is
// room for only one retiring node id; a second removal would overwrite the first and lose track of
// it.
TEST (MainComponentChain, ChoosingEmptyWhileAnEarlierNodeRetiresKeepsWhatStillPlays)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    auto& slot = mc.getChain().slot (0);
    const auto running = slot.nodeId;

    // The slot runs its engine while an earlier node still waits for its removal.
    slot.retiringNodeId = juce::AudioProcessorGraph::NodeID { 7777 };
    // The refusal must leave the slot's node and id alone and put the chooser back, or the screen
    // would show an empty slot that still plays.
    slot.chooser.setSelectedId (1, juce::sendNotificationSync);

    EXPECT_EQ (slot.nodeId, running);
    EXPECT_EQ (slot.slotId, "internal:timbres");
    EXPECT_EQ (slot.chooser.getSelectedId(), 900000) << "the chooser shows what the slot really holds";
    EXPECT_TRUE (rig.log.has ("PLUGIN LOAD: slot aguardando retirada segura do no anterior"));

    ASSERT_TRUE (mc.saveChainStateNow());
    EXPECT_EQ (slotId (0), "internal:timbres");
    EXPECT_NE (slotState (0), "<sem estado>");
    // The made-up id is taken back before the rig shuts the component down.
    slot.retiringNodeId = {};
}

TEST (MainComponentChain, TheDebouncedSaveWaitsForSilenceOnTheKeyboard)
{
    // The debounce at 0.8 s instead of 2 s, its quiet in proportion; the notes come as often relative to it.
    ShortSetupSaveDelay shortDelay;
    // Declared after the short delay, so the delay is in force when the component starts and until
    // it is gone.
    MainComponentRig rig;
    auto& mc = rig.start();
    // The start itself saved nothing, so a chain that appears later comes from the requests below.
    ASSERT_TRUE (MainComponentRig::chainOnDisk().isEmpty());

    mc.agendarGravacaoDoSetup();
    mc.agendarGravacaoDoSetup();

    // Notes every fifth of the debounce (400 ms at the product's) keep the save waiting.
    for (int i = 0; i < 8; ++i)
    {
        // Each note is released at once, so what holds the save back is how recently MIDI arrived,
        // not a key held down.
        rig.inject (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 80));
        rig.inject (juce::MidiMessage::noteOff (1, 64));
        // A fifth of 800 ms is 160 ms, and eight rounds take 1280 ms: longer than the debounce, so
        // a save that ignored the notes would be caught inside the loop.
        pumpMessages (ShortSetupSaveDelay::ms / 5);
        ASSERT_TRUE (MainComponentRig::chainOnDisk().isEmpty()) << "saved while notes were played, at " << i;
    }

    // The long limit is only an upper bound; the wait ends as soon as the chain is on disk.
    EXPECT_TRUE (pumpUntil ([] { return MainComponentRig::chainOnDisk().isNotEmpty(); }, 15000));
}

// The accepted range is 200 to 2000 ms with both ends included, and spaces around the number are
// allowed. Anything else, such as 199, 2001, a negative, a fraction or a word, falls back to the
// product's delay instead of being clamped.
TEST (MainComponentChain, OnlyAWholeTestValueInRangeShortensTheDebounce)
{
    namespace save = belvarion::setupsave;
    const struct { const char* value; int ms; } cases[] = {
        { "", save::productDelayMs }, { "800", 800 }, { " 200 ", 200 }, { "2000", 2000 }, { "199", save::productDelayMs },
        { "2001", save::productDelayMs }, { "-800", save::productDelayMs }, { "0.8", save::productDelayMs },
        { "oitocentos", save::productDelayMs },
    };

    for (auto& c : cases)
        EXPECT_EQ (save::delayMsFrom (c.value), c.ms) << "\"" << c.value << "\"";

    // The product's quiet: 2.5 s without MIDI and 1.2 s without sound.
    EXPECT_EQ (save::midiQuietMs (save::productDelayMs), 2500u);
    EXPECT_EQ (save::audibleQuietMs (save::productDelayMs), 1200);
}
