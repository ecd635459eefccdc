// The actions notes and controller buttons trigger, their decisions on pad tones, the pad's button markers and
// the transport reset.

#include "midi/MidiActionExecutor.h"
#include "tests/midi/MidiTestFixtures.h"

namespace belvarion::test::midi
{

// Fires actions straight at the executor and reads their effects back from the fake host, the fake
// engine and the messages the graph received. The path from an incoming MIDI message to an action
// is skipped, except where a test calls send() itself.
struct MidiActionsTest : public MidiSideFixture
{
    // The base fixture has to be set up before start() can run. The closing take() throws away
    // whatever start-up sent to the graph, because later tests compare exact message counts.
    void SetUp() override
    {
        MidiSideFixture::SetUp();
        start();
        graph.take();
    }

    MidiActionExecutor& actions() { return side->actions(); }

    // Puts the fake engine in slot 0. Tests that skip this call run with no engine there, which is
    // itself a case under test.
    void loadEngine() { side->targets().setSlot (0, &engine.proc, &engine, "internal:v1:slot:internal:timbres", false); }

    // Slot 0 holds pointers into engine, a member of this derived fixture and so destroyed before
    // the base's members. The slot is emptied first, while both ends still exist; tests that never
    // loaded an engine pass through here too.
    void TearDown() override
    {
        side->targets().clearSlot (0);
        MidiSideFixture::TearDown();
    }

    FakeEngine engine;
};

TEST_F (MidiActionsTest, SceneStepsDoNotWrapAround)
{
    // An active scene of -1 means none is active, and a negative expected value means that no
    // scene may be applied.
    struct Case { const char* what; std::array<bool, 10> filled; int active; NoteAction action; int expected; };
    // Scenes 1, 3 and 9 are filled. From 3, next skips 4 to 8 and lands on 9, while previous skips
    // 2 and lands on 1. From 1, previous finds only the empty 0 and does nothing instead of
    // wrapping to 9. With none active, both directions pick 1, the lowest filled scene.
    const std::array<bool, 10> someFilled { false, true, false, true, false, false, false, false, false, true };

    const std::vector<Case> cases {
        { "proxima com a 9 ativa", someFilled, 9, { actionNextScene, -1 }, -1 },
        { "proxima sem ativa", someFilled, -1, { actionNextScene, -1 }, 1 },
        { "proxima pula vazias", someFilled, 3, { actionNextScene, -1 }, 9 },
        { "anterior sem ativa", someFilled, -1, { actionPreviousScene, -1 }, 1 },
        { "anterior com a 3 ativa", someFilled, 3, { actionPreviousScene, -1 }, 1 },
        { "anterior com a 1 ativa", someFilled, 1, { actionPreviousScene, -1 }, -1 },
        { "cena cheia", someFilled, -1, { actionScene, 3 }, 3 },
        { "cena fora da faixa", someFilled, -1, { actionScene, 10 }, -1 },
    };

    for (const auto& c : cases)
    {
        host.filledScenes = c.filled;
        host.currentScene = c.active;
        host.appliedScenes.clear();
        actions().executarAcaoDeNota (c.action);

        if (c.expected < 0)
            EXPECT_TRUE (host.appliedScenes.empty()) << c.what;
        else
            EXPECT_EQ (host.appliedScenes, (std::vector<int> { c.expected })) << c.what;
    }

    // Scene 0 is empty, so asking for it directly gives a notice and applies nothing. The loop
    // never clears the notices, so the exact match also shows that no case above raised one, not
    // even the out-of-range scene 10.
    actions().executarAcaoDeNota ({ actionScene, 0 });
    EXPECT_EQ (host.emptySceneNotices, (std::vector<int> { 0 }));
}

TEST_F (MidiActionsTest, TapTempo)
{
    struct Case { bool hasPrevious; uint32_t previous; uint32_t now; int scene; double bpm; };
    // The tempo is 60000 divided by the gap in milliseconds: 500 gives 120 and 2000 gives 30. Gaps
    // of 200 and 2000 are still accepted, while 150 (400 bpm) and 2500 (24 bpm) give -1, as do a
    // missing previous tap and a scene of -1.
    const std::vector<Case> cases {
        { true, 1000, 1500, 2, 120.0 },
        { true, 1000, 1150, 2, -1.0 },
        { true, 1000, 3500, 2, -1.0 },
        { true, 1000, 3000, 2, 30.0 },
        { true, 1000, 1200, 2, 300.0 },
        { false, 0, 1500, 2, -1.0 },
        { true, 1000, 1500, -1, -1.0 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (MidiActionExecutor::tapTempoBpm ({ c.hasPrevious, c.previous, c.scene }, c.now), c.bpm)
            << c.previous << " -> " << c.now;

    // No previous tap, with scene 4 active: the tap must still reach the host, carrying -1 as its
    // tempo, since it is the one the next tap is measured from.
    host.tapFields = { false, 0, 4 };
    actions().executarAcaoDeNota ({ actionTapTempo, -1 });
    ASSERT_EQ (host.taps.size(), 1u);
    EXPECT_EQ (host.taps[0].second, -1.0);

    // Without the performance panel the tap is dropped before it reaches the host, so the count
    // stays at 1.
    host.performancePanel = false;
    actions().executarAcaoDeNota ({ actionTapTempo, -1 });
    EXPECT_EQ (host.taps.size(), 1u);
}

TEST_F (MidiActionsTest, MixerAndMasterSwitchesOnlyReachRealLayersAndInserts)
{
    loadEngine();

    // The argument selects the target by range: 0 to 13 flush that layer, and 200 to 257 flip the
    // bypass of insert arg - 200, so 205 reaches insert 5. A flush leaves the setup unsaved; a
    // bypass flip saves it once.
    struct Case { int arg; std::vector<int> flushed; std::vector<int> flips; int saves; };
    const std::vector<Case> cases {
        { 0, { 0 }, {}, 0 },
        { 13, { 13 }, {}, 0 },
        { 14, {}, {}, 0 },       // no layer 15: never handed to the engine
        { 99, {}, {}, 0 },
        { -1, {}, {}, 0 },
        { 150, {}, {}, 0 },
        { 200, {}, { 0 }, 1 },
        { 205, {}, { 5 }, 1 },
        { 257, {}, { 57 }, 1 },
        { 258, {}, {}, 1 },
    };

    for (const auto& c : cases)
    {
        engine.flushed.clear();
        engine.bypassFlips.clear();
        host.setupSaves = 0;
        actions().executarAcaoDeNota ({ actionMixer, c.arg });
        EXPECT_EQ (engine.flushed, c.flushed) << c.arg;
        EXPECT_EQ (engine.bypassFlips, c.flips) << c.arg;
        EXPECT_EQ (host.setupSaves, c.saves) << c.arg;
    }

    // The master switches, 100 and 101, are tried only once the host has a master processor. Each
    // one saves by itself, hence two saves.
    host.master = &engine.proc;
    host.setupSaves = 0;
    actions().executarAcaoDeNota ({ actionMixer, 100 });
    actions().executarAcaoDeNota ({ actionMixer, 101 });
    EXPECT_TRUE (host.autoEq);
    EXPECT_TRUE (host.punch);
    EXPECT_EQ (host.setupSaves, 2);
}

TEST_F (MidiActionsTest, PadTonesFromNotesAndFromButtons)
{
    // Tones run from 0 to 11 and the argument is clamped: 15 becomes 11, and -2 becomes -1, which
    // stops the pad. Stopping leaves lastTone at 11, so the last tone played is still known.
    actions().executarAcaoDeNota ({ actionPadTone, 15 });
    EXPECT_EQ (host.requestedTone, 11);
    EXPECT_EQ (host.lastTone, 11);
    actions().executarAcaoDeNota ({ actionPadTone, -2 });
    EXPECT_EQ (host.requestedTone, -1);
    EXPECT_EQ (host.lastTone, 11);

    // Follow-level pedals: press A plays A, press B plays B, releasing A keeps B.
    actions().aplicarDecisaoDeBotaoNoTom ({ actionPadTone, 2 }, decisaoLigou);
    EXPECT_EQ (host.requestedTone, 2);
    actions().aplicarDecisaoDeBotaoNoTom ({ actionPadTone, 7 }, decisaoLigou);
    // A release stops the pad only if its own tone is the one requested. Without that check,
    // lifting the first pedal would cut the tone the second has just started.
    actions().aplicarDecisaoDeBotaoNoTom ({ actionPadTone, 2 }, decisaoDesligou);
    EXPECT_EQ (host.requestedTone, 7);
    actions().aplicarDecisaoDeBotaoNoTom ({ actionPadTone, 7 }, decisaoDesligou);
    EXPECT_EQ (host.requestedTone, -1);

    // Toggle presses start a tone and stop it again.
    actions().aplicarDecisaoDeBotaoNoTom ({ actionPadTone, 4 }, decisaoAperto);
    EXPECT_EQ (host.requestedTone, 4);
    actions().aplicarDecisaoDeBotaoNoTom ({ actionPadTone, 4 }, decisaoAperto);
    EXPECT_EQ (host.requestedTone, -1);

    actions().aplicarDecisaoDeBotaoNoTom ({ actionPadTone, 4 }, decisaoAperto);
    // A stop button acts on its press alone; its release leaves tone 4 playing.
    actions().aplicarDecisaoDeBotaoNoTom ({ actionPadStop, -1 }, decisaoDesligou);
    EXPECT_EQ (host.requestedTone, 4);
    actions().aplicarDecisaoDeBotaoNoTom ({ actionPadStop, -1 }, decisaoLigou);
    EXPECT_EQ (host.requestedTone, -1);

    // Actions other than pad tones run on the switch-on decision only, otherwise one press and
    // release would apply the scene twice.
    host.filledScenes[5] = true;
    actions().aplicarDecisaoDeBotaoNoTom ({ actionScene, 5 }, decisaoDesligou);
    EXPECT_TRUE (host.appliedScenes.empty());
    actions().aplicarDecisaoDeBotaoNoTom ({ actionScene, 5 }, decisaoLigou);
    EXPECT_EQ (host.appliedScenes, (std::vector<int> { 5 }));

    // The stop above left the request at -1, so a tone 3 that got through without a pad would show
    // here.
    host.padPresent = false;
    actions().executarAcaoDeNota ({ actionPadTone, 3 });
    EXPECT_EQ (host.requestedTone, -1);
}

TEST_F (MidiActionsTest, EngineAndPadSynthActions)
{
    actions().executarAcaoDeNota ({ actionGlobalSustain, -1 });   // no engine: nothing
    EXPECT_EQ (host.setupSaves, 0);

    loadEngine();
    actions().executarAcaoDeNota ({ actionGlobalSustain, -1 });
    EXPECT_TRUE (engine.gsus);
    EXPECT_EQ (host.setupSaves, 1);

    actions().executarAcaoDeNota ({ actionNordPanel, 1042 });
    EXPECT_EQ (engine.nordCodes, (std::vector<int> { 1042 }));

    TestProcessor synth ("Pad Synth", true);
    host.padSynth = &synth;
    // Program 16 is dropped, not clamped as a pad tone would be: only 3 reaches the host, and the
    // chain is saved once.
    actions().executarAcaoDeNota ({ actionPadSynthProgram, 16 });
    actions().executarAcaoDeNota ({ actionPadSynthProgram, 3 });
    EXPECT_EQ (host.programs, (std::vector<int> { 3 }));
    EXPECT_EQ (host.chainSaves, 1);

    actions().executarAcaoDeNota ({ actionPadSynthOff, -1 });
    EXPECT_EQ (host.padSynthEnabledCalls, (std::vector<bool> { false }));
}

TEST_F (MidiActionsTest, PanicResetsTheTransportAndEveryPad)
{
    loadEngine();
    host.requestedTone = 3;
    actions().executarAcaoDeNota ({ actionPanic, -1 });

    EXPECT_EQ (host.requestedTone, -1);
    EXPECT_EQ (host.padSynthPanics, 1);
    EXPECT_EQ (engine.panics, 1);
    EXPECT_EQ (host.panicsTold, 1) << "the host lets the latched sustain go and says what was cut";
    EXPECT_EQ (host.pictureResets, 1);
    EXPECT_TRUE (host.hasLog ("MIDI SAFETY: transporte recentralizado apos hot-plug/resume"));

    const auto seen = graph.take();
    // Five messages for each of 16 channels, with a channel's five kept together: channel 3 starts
    // at index 10.
    ASSERT_EQ (seen.size(), 80u);

    for (int ch = 1; ch <= 16; ++ch)
    {
        const auto* m = &seen[(size_t) (ch - 1) * 5];
        // The pedal goes up first, since a receiver may hold notes past All Notes Off while
        // sustain is down. 8192 is the centre of the 14-bit pitch wheel.
        EXPECT_TRUE (m[0].isController() && m[0].getControllerNumber() == 64 && m[0].getControllerValue() == 0);
        EXPECT_TRUE (m[1].isResetAllControllers());
        EXPECT_TRUE (m[2].isPitchWheel() && m[2].getPitchWheelValue() == 8192);
        EXPECT_TRUE (m[3].isAllNotesOff());
        EXPECT_TRUE (m[4].isAllSoundOff());
        EXPECT_EQ (m[0].getChannel(), ch);
    }
}

TEST_F (MidiActionsTest, AResetAfterADeviceRefreshPressesAHeldPedalAgainEverywhere)
{
    // The pedal goes down through the normal input path, so the MIDI side itself knows that it is
    // held.
    send (juce::MidiMessage::controllerEvent (1, 64, 127));
    graph.take();

    actions().resetMidiTransportState (true);
    const auto seen = graph.take();
    // The 80 reset messages are followed by one pedal press per channel: index 80 is channel 1 and
    // index 95 is channel 16.
    ASSERT_EQ (seen.size(), 96u);

    for (size_t i = 80; i < 96; ++i)
    {
        EXPECT_EQ (seen[i].getControllerNumber(), 64);
        EXPECT_EQ (seen[i].getControllerValue(), 127);
        EXPECT_EQ (seen[i].getChannel(), (int) i - 79);
        // The presses are stamped 0.005 after the first reset message. Ahead of the reset they
        // would be undone by it.
        EXPECT_NEAR (seen[i].getTimeStamp() - seen[0].getTimeStamp(), 0.005, 1.0e-9);
    }

    // The pedal is still known to be held: releasing it releases every channel that was pressed again.
    send (juce::MidiMessage::controllerEvent (1, 64, 0));
    EXPECT_EQ (graph.take().size(), 16u);
}

TEST_F (MidiActionsTest, ButtonModesAndMarkersOfThePadTones)
{
    bindButton (1, 64, { actionPadTone, 2 });
    bindButton (1, 65, { actionPadTone, 2 });
    bindButton (1, 66, { actionPadStop, -1 }, modoSeguirNivel);
    // Gives the first binding a learned minimum, so that the mode change below can be seen to wipe
    // it back to -1.
    side->state().controllerActionMap.begin()->second.state.minSeen = 10;

    EXPECT_TRUE (actions().tomTemBotaoDeCC (2));
    EXPECT_FALSE (actions().tomTemBotaoDeCC (3));
    EXPECT_EQ (actions().modoDoBotaoDoTom (2), modoAlternar);

    actions().padPanelButtonModeChanged (2, true);
    EXPECT_EQ (actions().modoDoBotaoDoTom (2), modoSeguirNivel);
    EXPECT_EQ (side->state().controllerActionMap.begin()->second.state.minSeen, -1);
    EXPECT_TRUE (host.hasLog ("MIDI MAP: botao de CC do tom D passou a seguir o nivel (pad com trava)"));
    // A marker's first flag says that a button exists, the second that it follows the level. Entry
    // 12, just past the tones 0 to 11, belongs to the stop button.
    EXPECT_TRUE (host.markers[2].first && host.markers[2].second);
    EXPECT_TRUE (host.markers[12].first && host.markers[12].second);
    EXPECT_FALSE (host.markers[3].first);
    EXPECT_TRUE (folder.getChildFile ("midi-cc-map.xml").loadFileAsString().contains ("modo=\"1\""));

    actions().padPanelButtonModeChanged (12, false);   // not a tone: ignored
    // Two buttons carry tone 2, yet the change is logged once per call, not once per button.
    EXPECT_EQ (host.countLogs ("botao de CC do tom"), 1);
}

} // namespace belvarion::test::midi
