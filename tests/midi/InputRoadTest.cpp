// The MIDI input road: what reaches the graph player for messages injected as they come from the inputs.

#include "tests/midi/MidiTestFixtures.h"

namespace belvarion::test::midi
{

namespace
{
    juce::String describe (const juce::MidiMessage& m)
    {
        return m.getDescription() + " @" + juce::String (m.getTimeStamp(), 3);
    }

    juce::StringArray describeAll (const std::vector<juce::MidiMessage>& messages)
    {
        juce::StringArray out;

        for (const auto& m : messages)
            out.add (describe (m));

        return out;
    }

    // Finds the first sustain value sent on the channel. With none it gives -1, which cannot be
    // confused with 0, a real release.
    int sustainValueOn (const std::vector<juce::MidiMessage>& messages, int channel)
    {
        for (const auto& m : messages)
            if (m.isController() && m.getControllerNumber() == 64 && m.getChannel() == channel)
                return m.getControllerValue();

        return -1;
    }
}

struct InputRoadTest : public MidiSideFixture
{
    // Discards what the graph received while starting, so each test counts only the messages it
    // sends itself.
    void SetUp() override
    {
        MidiSideFixture::SetUp();
        start();
        graph.take();
    }
};

TEST_F (InputRoadTest, ANoteBoundToASceneRecallsItAndItsNoteOffsAreSwallowed)
{
    host.filledScenes[1] = true;
    bindNote (1, 60, { actionScene, 1 });

    send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    // Each press fires the scene and owes one swallowed release. Two presses therefore use up the
    // next two note-offs, and the third one below passes to the graph.
    send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90));   // pressed again before its release
    EXPECT_TRUE (graph.take().empty());
    settle();
    EXPECT_EQ (host.appliedScenes, (std::vector<int> { 1, 1 }));

    send (juce::MidiMessage::noteOff (1, 60));
    send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0));    // a note-off written as a note-on
    EXPECT_TRUE (graph.take().empty());

    send (juce::MidiMessage::noteOff (1, 60));
    const auto passed = graph.take();
    ASSERT_EQ (passed.size(), 1u);
    EXPECT_TRUE (passed[0].isNoteOff());

    // Unmapped notes, and the same note from another keyboard, play as they are.
    send (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100));
    send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), "kbd-b", "Teclado B");
    EXPECT_EQ (graph.take().size(), 2u);
    // Three keys, as many as reached the graph: the extra note-off, note 61 and the 60 of the
    // second keyboard. The swallowed messages do not show up here.
    EXPECT_EQ (host.hostKeys.size(), 3u);
}

TEST_F (InputRoadTest, AFullLedgerFailsOpenUntilTheTransportIsReset)
{
    // Binds 3 x 128 = 384 notes, more than the ledger can hold. The two channels pressed next make
    // 2 x 128 = 256 entries and fill it exactly.
    for (int ch = 1; ch <= 3; ++ch)
        for (int n = 0; n < 128; ++n)
            bindNote (ch, n, { actionTapTempo, -1 });

    for (int ch = 1; ch <= 2; ++ch)
        for (int n = 0; n < 128; ++n)
            send (juce::MidiMessage::noteOn (ch, n, (juce::uint8) 100));

    EXPECT_TRUE (graph.take().empty());

    send (juce::MidiMessage::noteOn (3, 0, (juce::uint8) 100));   // the 257th: the ledger is poisoned
    send (juce::MidiMessage::noteOn (3, 1, (juce::uint8) 100));   // mapped notes now play and trigger nothing
    send (juce::MidiMessage::noteOff (1, 0));                     // and every note-off passes
    // Two note-ons and one note-off pass. Once the ledger can no longer promise to swallow a
    // release, letting everything through keeps a note from sounding without its end.
    EXPECT_EQ (graph.take().size(), 3u);
    EXPECT_TRUE (pumpUntil ([this] { return host.taps.size() >= 256; }, 20000));
    // Reaching 256 taps is not enough: this gives a wrongly fired 257th the time to arrive before
    // the exact count is checked.
    settle();
    EXPECT_EQ (host.taps.size(), 256u);

    // The reset empties the ledger and ends the fail-open state. Anything it sends to the graph
    // itself is discarded by the take below, so the next check sees only the new note.
    side->actions().resetMidiTransportState (false);
    graph.take();
    send (juce::MidiMessage::noteOn (3, 1, (juce::uint8) 100));
    EXPECT_TRUE (graph.take().empty());
    settle();
    EXPECT_EQ (host.taps.size(), 257u);
}

TEST_F (InputRoadTest, SustainPedalsOfTwoKeyboardsAreMerged)
{
    send (juce::MidiMessage::controllerEvent (1, 64, 127));
    send (juce::MidiMessage::controllerEvent (1, 64, 127), "kbd-b", "Teclado B");
    // The first keyboard lets go while the second still holds, so this release is kept back. Of
    // the three messages only the first press reaches the graph.
    send (juce::MidiMessage::controllerEvent (1, 64, 0));
    auto seen = graph.take();
    ASSERT_EQ (seen.size(), 1u) << describeAll (seen).joinIntoString ("; ");
    EXPECT_EQ (seen[0].getControllerValue(), 127);

    // The last holder lets go, and only now does the merged pedal go up.
    send (juce::MidiMessage::controllerEvent (1, 64, 0), "kbd-b", "Teclado B");
    seen = graph.take();
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_EQ (seen[0].getControllerValue(), 0);
}

TEST_F (InputRoadTest, AMergedReleaseReachesEveryChannelThatReceivedThePress)
{
    // Keyboard A presses on channel 1 (the merged press goes out there); keyboard B presses on channel 2 while the
    // merged pedal is already down, so its press is merged away. When B releases last, channel 1 must be released
    // too, or the notes of keyboard A would ring on forever.
    send (juce::MidiMessage::controllerEvent (1, 64, 127));
    send (juce::MidiMessage::controllerEvent (2, 64, 127), "kbd-b", "Teclado B");
    send (juce::MidiMessage::controllerEvent (1, 64, 0));
    EXPECT_EQ (graph.take().size(), 1u);

    // One incoming message on channel 2 has to produce releases on both channels. The texts in the
    // assertions list what was really sent.
    send (juce::MidiMessage::controllerEvent (2, 64, 0), "kbd-b", "Teclado B");
    const auto seen = graph.take();
    EXPECT_EQ (sustainValueOn (seen, 2), 0) << describeAll (seen).joinIntoString ("; ");
    EXPECT_EQ (sustainValueOn (seen, 1), 0) << describeAll (seen).joinIntoString ("; ");

    // A reset from the last holder releases the other channels as well.
    send (juce::MidiMessage::controllerEvent (3, 64, 127));
    send (juce::MidiMessage::controllerEvent (4, 64, 127), "kbd-b", "Teclado B");
    send (juce::MidiMessage::controllerEvent (3, 64, 0));
    // Removes the press and anything else sent so far, so a release found on channel 3 can only
    // come from the reset below.
    graph.take();
    // Controller 121 is the standard "reset all controllers", which also lifts the sender's pedal.
    // As the other keyboard has already released, no holder is left.
    send (juce::MidiMessage::controllerEvent (4, 121, 0), "kbd-b", "Teclado B");
    const auto afterReset = graph.take();
    EXPECT_EQ (sustainValueOn (afterReset, 3), 0) << describeAll (afterReset).joinIntoString ("; ");
}

TEST_F (InputRoadTest, AllNotesOffFreesPendingSwallowsAndReassertsAPedalHeldElsewhere)
{
    host.filledScenes[0] = true;
    bindNote (1, 60, { actionScene, 0 });
    // The bound press leaves a release waiting to be swallowed, which is the state that all notes
    // off has to clear.
    send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    send (juce::MidiMessage::controllerEvent (1, 64, 127), "kbd-b", "Teclado B");
    graph.take();

    send (juce::MidiMessage::allNotesOff (1));
    auto seen = graph.take();
    // The message itself passes first and is followed by a new pedal press, because the other
    // keyboard's pedal is still down and the engines may have let go of it.
    ASSERT_EQ (seen.size(), 2u) << describeAll (seen).joinIntoString ("; ");
    EXPECT_TRUE (seen[0].isAllNotesOff());
    EXPECT_EQ (seen[1].getControllerNumber(), 64);
    EXPECT_EQ (seen[1].getControllerValue(), 127);
    // Messages are injected at time 100. The repeated press is stamped 5 ms later, so that it
    // takes effect after the all notes off and not together with it.
    EXPECT_NEAR (seen[1].getTimeStamp(), 100.005, 1.0e-9);

    send (juce::MidiMessage::noteOff (1, 60));   // no longer swallowed
    EXPECT_EQ (graph.take().size(), 1u);
}

TEST_F (InputRoadTest, AForcedKeyboardPlaysOnItsChannelExceptForPedalAndResets)
{
    FakeEngine engine;
    engine.forcedDevice = "kbd-a";
    engine.forcedChannel = 3;
    side->targets().setSlot (0, &engine.proc, &engine, "internal:v1:slot:internal:timbres", false);

    send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0));
    send (juce::MidiMessage::pitchWheel (1, 9000));
    send (juce::MidiMessage::channelPressureChange (1, 50));
    send (juce::MidiMessage::aftertouchChange (1, 60, 40));
    send (juce::MidiMessage::controllerEvent (1, 7, 90));
    send (juce::MidiMessage::allSoundOff (1));
    send (juce::MidiMessage::controllerEvent (1, 64, 127));
    send (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), "kbd-b", "Teclado B");

    const auto seen = graph.take();
    ASSERT_EQ (seen.size(), 9u);
    // The first six, which are notes, pitch wheel, pressures and an ordinary controller, move to
    // channel 3. All sound off and the pedal stay on 1, and so does the note of the keyboard that
    // is not forced.
    const std::vector<int> channels { 3, 3, 3, 3, 3, 3, 1, 1, 1 };

    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ (seen[i].getChannel(), channels[i]) << describe (seen[i]);

    EXPECT_TRUE (seen[1].isNoteOff());
    // isNoteOff also accepts a note-on with velocity 0, so the status byte is compared as well:
    // the message has become a true note-off.
    EXPECT_EQ (seen[1].getRawData()[0] & 0xf0, 0x80);
    EXPECT_EQ (seen[2].getPitchWheelValue(), 9000);
    EXPECT_EQ (seen[0].getTimeStamp(), 100.0);

    // The engine is a local object that the slot points to, so it is taken out before it is
    // destroyed.
    side->targets().clearSlot (0);
}

TEST_F (InputRoadTest, ExpressionNeverReachesTheEngines)
{
    send (juce::MidiMessage::controllerEvent (1, 11, 40));

    {
        auto& st = side->state();
        const juce::ScopedLock l (st.midiMapLock);
        // A mapping gives the expression controller a route to follow, but it does not open the
        // way to the graph: the second message is kept from the engines just like the first.
        st.controllerMap[key (1, 11)] = { -1, -1, -1, "Master", "master", "internal:v1:master" };
        st.bumpGeneration();
    }

    side->routes().rebuildControllerRoutesIfNeeded (false);
    send (juce::MidiMessage::controllerEvent (1, 11, 50));
    EXPECT_TRUE (graph.take().empty());

    ControllerRouteEvent event;
    ASSERT_TRUE (side->routes().dispatcher().tryConsumeNext (event));
    // The 40 was sent before any route existed and left nothing pending, so the only event is the
    // 50.
    EXPECT_EQ (event.value, 50);
}

TEST_F (InputRoadTest, AnActionFiredJustBeforeAMappingEditIsDropped)
{
    // The scene is filled, so an empty scene cannot be the reason why nothing is applied below.
    host.filledScenes[2] = true;
    bindNote (1, 60, { actionScene, 2 });
    send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    // The press has already queued its action with the older generation. The bump comes before
    // settle() lets the message thread handle it, and the outdated action is dropped there.
    side->state().bumpGeneration();
    settle();
    EXPECT_TRUE (host.appliedScenes.empty());
}

TEST_F (InputRoadTest, ControllerButtonsAreConsumedAndDecideOnTheMessageThread)
{
    // The button is bound to number 64 on purpose, so the binding has to win over the normal
    // handling of the sustain pedal.
    bindButton (1, 64, { actionPadTone, 4 });

    send (juce::MidiMessage::controllerEvent (1, 64, 127));
    settle();
    EXPECT_EQ (host.requestedTone, 4);
    EXPECT_EQ (host.lastTone, 4);

    // The release is consumed too but does nothing: the tone changes on a press only.
    send (juce::MidiMessage::controllerEvent (1, 64, 0));
    settle();
    EXPECT_EQ (host.requestedTone, 4);

    // Without the pause the second press could be taken for contact bounce of the first. After it,
    // the press counts, and asking for the tone that is already on turns it off, shown as -1.
    juce::Thread::sleep (70);   // past the debounce
    send (juce::MidiMessage::controllerEvent (1, 64, 127));
    settle();
    EXPECT_EQ (host.requestedTone, -1);
    EXPECT_TRUE (graph.take().empty());   // a bound pedal never reaches the engines, nor the merged sustain
    EXPECT_FALSE (side->state().sustainState.isDown());
}

TEST_F (InputRoadTest, LearnBindsReleasesAndRefusesNotes)
{
    auto& st = side->state();
    st.midiLearnModeActive.store (true);

    {
        const juce::ScopedLock l (st.midiMapLock);
        // Arms one action for the next note. Scenes are counted from 0, so index 4 appears as
        // "Cena 5" in the texts below.
        st.pendingLearnAction = { actionScene, 4 };
        st.controllerMap[key (1, 50, "kbd-a", true)] = { -1, -1, -1, "Master", "master", "internal:v1:master" };
    }

    // The note being learned is not played. Binding it happens later on the message thread, which
    // is why the log, the receipt and the saved file are checked after settle().
    send (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100));
    EXPECT_TRUE (graph.take().empty());
    settle();
    EXPECT_TRUE (host.hasLog ("MIDI MAP: aprendida nota 62 canal 1 de midi:kbd-a -> Cena 5"));
    EXPECT_TRUE (host.receipts.contains ("Cena 5 #62 salvo"));
    EXPECT_TRUE (folder.getChildFile ("midi-note-map.xml").loadFileAsString().contains ("note=\"62\""));

    // The press was swallowed, so its release must be too, or the engines would get a note-off
    // without a note-on.
    send (juce::MidiMessage::noteOff (1, 62));
    EXPECT_TRUE (graph.take().empty());

    // Pressing the bound note again with nothing armed releases it.
    send (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100));
    settle();
    EXPECT_TRUE (host.hasLog ("MIDI MAP: DESMAPEADA nota 62 canal 1 de midi:kbd-a -> volta a tocar nota"));
    EXPECT_TRUE (st.noteActionMap.empty());

    // A note that already drives a parameter is refused.
    {
        // Learning used up the first armed action, so it is armed again here.
        const juce::ScopedLock l (st.midiMapLock);
        st.pendingLearnAction = { actionScene, 4 };
    }

    send (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 100));
    settle();
    EXPECT_TRUE (host.hasLog ("MIDI MAP: nota 50 recusada porque ja controla Master"));
    // The refused note leaves no entry behind, and its mapping to the master stays the only one
    // for that key.
    EXPECT_TRUE (st.noteActionMap.empty());
}

TEST_F (InputRoadTest, LearnTellsKnobsFromButtons)
{
    auto& st = side->state();
    st.midiLearnModeActive.store (true);

    {
        const juce::ScopedLock l (st.midiMapLock);
        st.pendingLearnAction = { actionPadTone, 2 };
    }

    // Even a value of 0 is enough to learn from. Since one message cannot show whether it came
    // from a knob or a button, the new binding starts under observation.
    send (juce::MidiMessage::controllerEvent (1, 20, 0));
    settle();
    EXPECT_TRUE (host.hasLog ("MIDI MAP: aprendido CC 20 canal 1 de midi:kbd-a -> Pad D"));
    ASSERT_EQ (st.controllerActionMap.size(), 1u);
    EXPECT_TRUE (st.controllerActionMap.begin()->second.underObservation);

    // Six steps from 10 to 60 are intermediate values that a button would not normally send, and
    // they give the control away as a knob.
    for (int v = 10; v <= 60; v += 10)
        send (juce::MidiMessage::controllerEvent (1, 20, v));

    settle();
    // The action is emptied but the entry itself remains, so reading begin() is still valid. The
    // cleanup call further down is what removes it, and it returns true because there was
    // something to remove.
    EXPECT_EQ (st.controllerActionMap.begin()->second.action.kind, 0);
    EXPECT_TRUE (host.avisos.joinIntoString ("\n").contains (juce::String::fromUTF8 ("isso parece um knob / pedal de expressão")));

    st.midiLearnModeActive.store (false);
    EXPECT_TRUE (side->actions().limparBotoesDeCCVazios());
    EXPECT_TRUE (st.controllerActionMap.empty());
}

TEST_F (InputRoadTest, ARoutingTransactionSuppressesBoundNotesAndDefersButtons)
{
    host.filledScenes[0] = true;
    bindNote (1, 60, { actionScene, 0 });
    bindButton (1, 20, { actionPadTone, 5 });
    // This pedal goes down before the transaction, so its release has to get through during it, or
    // the sustain would stay on.
    send (juce::MidiMessage::controllerEvent (1, 64, 127), "kbd-b", "Teclado B");
    graph.take();

    auto& routing = side->routing();
    routing.begin();
    EXPECT_TRUE (side->state().transactionGestureBarrier.load());

    // Both bound controls are used while the barrier is up. Neither message reaches the graph, but
    // their fates differ: the note's action is lost, and the button's is kept for later.
    send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    send (juce::MidiMessage::controllerEvent (1, 20, 127));
    send (juce::MidiMessage::noteOff (1, 60));
    EXPECT_TRUE (graph.take().empty());

    send (juce::MidiMessage::controllerEvent (1, 64, 0), "kbd-b", "Teclado B");   // the held pedal passes
    EXPECT_EQ (graph.take().size(), 1u);
    EXPECT_FALSE (side->state().transactionGestureBarrier.load());

    settle();
    // The button's request is still waiting even though the message thread has run, because the
    // transaction is open.
    EXPECT_EQ (host.requestedTone, -1);
    routing.finish();
    // finish() applies the deferred request itself, so the tone is there without another settle().
    EXPECT_EQ (host.requestedTone, 5);
    settle();
    // The scene is not made up for after the transaction, even once the message thread has had
    // time to run.
    EXPECT_TRUE (host.appliedScenes.empty());
}

} // namespace belvarion::test::midi
