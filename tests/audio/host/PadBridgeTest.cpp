// The pad hooks a layer engine gets from its host: remembered keys, labels, levels, the cached content check, the
// panic hook and the defaults once the host is gone or closing.

#include "audio/host/LayerEnginePadBridge.h"
#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"
#include "tests/audio/host/HostTestSupport.h"

using namespace belvarion::test;
using namespace belvarion::audiohost;

namespace
{
    // Carries real pad processors, so a test can set their atomics directly and read back what the
    // bridge did to them. The flags decide what the host offers, and the counters record the calls
    // it receives.
    struct StubHost : PadBridgeHost
    {
        PadProcessor* continuousPad() override { return withPad ? &pad : nullptr; }
        PadSynthProcessor* padSynth() override { return withSynth ? &synth : nullptr; }
        bool hostClosing() override { return closing; }
        void refreshPadPanel() override { ++panelRefreshes; }
        int activeSceneIndex() override { return scene; }

        // The key is written even when the answer is false, so a caller has to go by the return
        // value; with nothing set up it would otherwise pick up -1.
        bool scenePadKey (int s, int& key) override
        {
            key = sceneKey;
            return s == scene && sceneFilled;
        }

        void resetMidiTransportState (bool reassert) override { resets.push_back (reassert); }
        void stageReleaseNotes() override { ++releases; }

        PadProcessor pad;
        PadSynthProcessor synth;
        bool withPad = true, withSynth = true, closing = false;
        int panelRefreshes = 0;
        int scene = -1, sceneKey = -1;
        bool sceneFilled = false;
        // One entry per call, holding the reassert argument, so the size counts the calls as well.
        std::vector<bool> resets;
        int releases = 0;
    };

    struct BridgeRig
    {
        // The lambda reads present at each call, so a test can take the host away after the bridge
        // is built. It captures this, so a rig must stay where it was constructed. The bridge is
        // declared last: the host exists before it and outlives it.
        BridgeRig() : bridge (makeExternalPadBridge ([this] { return present ? &host : nullptr; })) {}

        StubHost host;
        bool present = true;
        belvarion::engine::ExternalPadBridge bridge;
    };

    // getValue() gives the normalised 0 to 1 position, not decibels, which is why a level of 64 is
    // compared with 64 / 127 below.
    float synthLevel (PadSynthProcessor& s) { return s.globalParameters[(size_t) PadSynthProcessor::masterDb]->getValue(); }
    bool synthOn (PadSynthProcessor& s) { return s.globalParameters[(size_t) PadSynthProcessor::engineEnabled]->getValue() >= 0.5f; }
}

TEST (PadBridge, PausingTheContinuousPadRemembersItsKeyAndResumesIt)
{
    BridgeRig rig;
    auto& pad = rig.host.pad;
    pad.selectedKey.store (7);

    EXPECT_TRUE (rig.bridge.padActive());
    // Pausing stores -1 in selectedKey, so the key has to be remembered elsewhere for the label
    // and the resume. Keys count semitones from C, which makes 7 a G.
    rig.bridge.setPadActive (false);
    EXPECT_EQ (pad.selectedKey.load(), -1);
    EXPECT_TRUE (rig.bridge.padActive()) << "a paused pad still counts as active";
    EXPECT_FALSE (rig.bridge.padSounding());
    EXPECT_EQ (rig.bridge.padLabel(), "Pad Continuo (G)");

    rig.bridge.setPadActive (true);
    EXPECT_EQ (pad.selectedKey.load(), 7);
    EXPECT_EQ (pad.lastKey.load(), 7);
    // Pausing and resuming should each refresh the panel at least once; extra refreshes are
    // allowed.
    EXPECT_GE (rig.host.panelRefreshes, 2);

    // A key outside 0..11 comes back clamped.
    pad.selectedKey.store (15);
    EXPECT_TRUE (rig.bridge.padActive());
    rig.bridge.setPadActive (false);
    rig.bridge.setPadActive (true);
    EXPECT_EQ (pad.selectedKey.load(), 11);
}

TEST (PadBridge, LabelsAndLevelsFollowWhicheverPadIsActive)
{
    BridgeRig rig;
    rig.host.pad.selectedKey.store (10);
    rig.bridge.setPadActive (false);
    EXPECT_EQ (rig.bridge.padLabel(), "Pad Continuo (A#)");

    // The pad is paused here and still takes the level. The top level, 127, means a gain of 1.5,
    // and both the atomic and the parameter have to carry it or they would disagree.
    rig.bridge.setPadLevel (127);
    EXPECT_FLOAT_EQ (rig.host.pad.gain.load(), 1.5f);
    EXPECT_FLOAT_EQ (rig.host.pad.volumeParam->get(), 1.5f);
    EXPECT_EQ (rig.bridge.padLevel(), 127);

    // Without an active continuous pad the pad synthesizer answers.
    BridgeRig synthOnly;
    synthOnly.host.withPad = false;
    EXPECT_FALSE (synthOnly.bridge.padActive());
    // With no continuous pad the same call switches the synthesizer on through its engineEnabled
    // parameter.
    synthOnly.bridge.setPadActive (true);
    EXPECT_TRUE (synthOn (synthOnly.host.synth));
    EXPECT_TRUE (synthOnly.bridge.padSounding());
    synthOnly.bridge.setPadLevel (64);
    // The tolerance of 0.001 is well under one level step (1 / 127, about 0.008), so a
    // neighbouring level would fail.
    EXPECT_NEAR (synthLevel (synthOnly.host.synth), 64.0f / 127.0f, 1.0e-3f);
    EXPECT_EQ (synthOnly.bridge.padLevel(), 64);
    EXPECT_EQ (synthOnly.bridge.padLabel(), synthOnly.host.synth.getProgramName (synthOnly.host.synth.getCurrentProgram()));

    synthOnly.bridge.setPadActive (false);
    EXPECT_FALSE (synthOn (synthOnly.host.synth));
    EXPECT_TRUE (synthOnly.bridge.padActive()) << "a synthesizer switched off through the bridge can be resumed";
}

TEST (PadBridge, ScenePadKeyPrefersTheActiveScene)
{
    BridgeRig rig;
    // With no scene and no last key there is nothing to report, and the answer falls back to key 0
    // rather than -1.
    rig.host.pad.lastKey.store (-1);
    EXPECT_EQ (rig.bridge.scenePadKey(), 0);

    // 14 is clamped to 11, and the clamped key is what the scene query then reports.
    rig.bridge.setPadKey (14);
    EXPECT_EQ (rig.host.pad.selectedKey.load(), 11);
    EXPECT_EQ (rig.bridge.scenePadKey(), 11);

    // The filled scene's key 4 now wins over the pad's own 11. Both the matching index and
    // sceneFilled are needed for the stub to answer true.
    rig.host.scene = 2;
    rig.host.sceneKey = 4;
    rig.host.sceneFilled = true;
    EXPECT_EQ (rig.bridge.scenePadKey(), 4);

    // A negative key means stop: it is stored as -1 instead of being clamped to 0.
    rig.bridge.setPadKey (-3);
    EXPECT_EQ (rig.host.pad.selectedKey.load(), -1);
    EXPECT_EQ (rig.host.pad.lastKey.load(), 11) << "stopping keeps the last key";
}

TEST (PadBridge, TheContentFolderIsCheckedAtMostEvery3sWhileItIsThere)
{
    const auto data = freshFolder ("dados");
    const auto pads = data.getChildFile ("Libraries").getChildFile ("Pads");
    pads.createDirectory();

    // The files are created empty, so the check passes on their presence without any audio in
    // them.
    for (auto letter : { "A", "B", "C", "D", "E", "F", "G" })
        pads.getChildFile (juce::String ("pad_") + letter + ".wav").create();

    auto lookups = std::make_shared<std::atomic<int>> (0);
    belvarion::pads::PadServices services;
    // The lambda holds its own copies of the folder and the counter, so it stays valid for as long
    // as the services keep it.
    services.managedDataFolder = [data, lookups] { ++*lookups; return data; };
    PadProcessor::setServices (services);

    BridgeRig rig;
    EXPECT_TRUE (rig.bridge.padContentAvailable());
    // The first check may ask for the folder more than once, so the count is taken after it
    // instead of being compared with 1. The two further checks must follow within the 3 s.
    const int afterFirst = lookups->load();
    EXPECT_TRUE (rig.bridge.padContentAvailable());
    EXPECT_TRUE (rig.bridge.padContentAvailable());
    EXPECT_EQ (lookups->load(), afterFirst) << "answered from the cache";

    // The services are static and would carry over into later tests. The expectations above do not
    // end the test when they fail, so this reset is still reached.
    PadProcessor::setServices ({});
}

TEST (PadBridge, ThePanicHookSilencesBothPadsAndRecentresMidi)
{
    BridgeRig rig;
    rig.host.pad.selectedKey.store (3);
    auto panic = makeExternalPanic ([&rig] { return &rig.host; });
    panic();

    EXPECT_EQ (rig.host.pad.selectedKey.load(), -1);
    // The synthesizer is only asked to panic: no audio block runs here, so the request is still
    // pending when it is read.
    EXPECT_TRUE (rig.host.synth.panicRequested.load());
    EXPECT_EQ (rig.host.resets, std::vector<bool> { false });
}

TEST (PadBridge, TheReleaseHookReachesTheHostsAnswerAndLeavesThePadsPlaying)
{
    BridgeRig rig;
    rig.host.pad.selectedKey.store (3);
    auto release = makeExternalReleaseNotes ([&rig] { return rig.present ? &rig.host : nullptr; });
    release();

    EXPECT_EQ (rig.host.releases, 1);
    EXPECT_EQ (rig.host.pad.selectedKey.load(), 3);
    EXPECT_FALSE (rig.host.synth.panicRequested.load());
    EXPECT_TRUE (rig.host.resets.empty());

    // Closing is undone before the host is taken away, so each condition has to stop the release
    // by itself.
    rig.host.closing = true;
    release();
    rig.host.closing = false;
    rig.present = false;
    release();
    EXPECT_EQ (rig.host.releases, 1) << "nothing once the host closes or is gone";
}

TEST (PadBridge, AGoneOrClosingHostGivesTheDefaults)
{
    for (const bool gone : { true, false })
    {
        BridgeRig rig;
        // Key 5 and gain 1.2 differ from the expected defaults of -1 and 0.9, so an answer read
        // from the host would show.
        rig.host.pad.selectedKey.store (5);
        rig.host.pad.gain.store (1.2f);

        if (gone)
            rig.present = false;
        else
            rig.host.closing = true;

        EXPECT_FALSE (rig.bridge.padActive());
        EXPECT_FALSE (rig.bridge.padSounding());
        EXPECT_EQ (rig.bridge.padLevel(), 0);
        EXPECT_EQ (rig.bridge.padLabel(), "");
        EXPECT_EQ (rig.bridge.padKey(), -1);
        EXPECT_EQ (rig.bridge.scenePadKey(), 0);
        EXPECT_FALSE (rig.bridge.padContentAvailable());
        EXPECT_FLOAT_EQ (rig.bridge.padVolume(), 0.9f);
        EXPECT_FLOAT_EQ (rig.bridge.padCutoff(), 1.0f);

        rig.bridge.setPadKey (2);
        rig.bridge.setPadVolume (0.3f);
        rig.bridge.setPadActive (false);
        EXPECT_EQ (rig.host.pad.selectedKey.load(), 5) << "nothing changes";
        EXPECT_FLOAT_EQ (rig.host.pad.gain.load(), 1.2f);

        // In the closing round this still returns the host, so the hook itself must ask
        // hostClosing(); in the other round it gets a null pointer.
        auto panic = makeExternalPanic ([&rig] { return rig.present ? &rig.host : nullptr; });
        panic();
        EXPECT_TRUE (rig.host.resets.empty());
    }
}
