// MIDI learn's channels and consumers: the queue's refusals, stale generations, hold-offs after a learned control
// and after an applied mapping, protected pitch targets, notes already bound to actions, releases, the master's
// fixed identity and a plug-in replaced after arming.

#include "midi/MidiLearnSession.h"
#include "midi/TargetIdentity.h"
#include "tests/midi/MidiTestFixtures.h"
#include "tests/support/AllocationTrap.h"

namespace belvarion::test::midi
{

namespace
{
    /** A parameter without a stable id (as some plug-ins publish them). */
    class LearnNoIdParameter : public juce::AudioProcessorParameter
    {
    public:
        // The value starts at 0.5, equal to getDefaultValue(), and setValue stores what it is
        // given without clamping. The base class is the plain AudioProcessorParameter, which has
        // no id to offer, so a learned target must be told apart by other means such as its name.
        explicit LearnNoIdParameter (juce::String n) : name (std::move (n)) {}
        float getValue() const override { return value; }
        void setValue (float v) override { value = v; }
        float getDefaultValue() const override { return 0.5f; }
        juce::String getName (int maximumLength) const override { return name.substring (0, maximumLength); }
        juce::String getLabel() const override { return {}; }
        float getValueForText (const juce::String& text) const override { return text.getFloatValue(); }

    private:
        juce::String name;
        float value = 0.5f;
    };
}

/** A host whose learn hooks reach a learn session, as the main component's do. */
class LearnSessionHost : public RecordingHost
{
public:
    // Each learn hook checks the session pointer first, because the host exists before the session
    // is built and after it is destroyed. Without a session an event is refused, the generation
    // reads 0 and the two number queries return -1, which is no MIDI number or value.
    bool publishLearnControl (const LearnControlEvent& e) override { return session != nullptr && session->publish (e); }
    uint64_t learnTargetGeneration() override { return session != nullptr ? session->targetGeneration() : 0; }
    void discardLearnEventsForRoutingTransaction() override { if (session != nullptr) session->discardForRoutingTransaction(); }
    void consumeMidiLearnControlEvents() override { if (session != nullptr) session->consumeControlEvents(); }
    int takeLearnNotifiedNumber() override { return session != nullptr ? session->takeNotifiedNumber() : -1; }
    int lastLearnEventValueFor (const ControllerKey& k) override { return session != nullptr ? session->lastEventValueFor (k) : -1; }
    void showParameterLearnReceipts (bool shown) override { if (session != nullptr) session->showParameterLearnReceipts (shown); }
    // The flag is dropped on purpose: tests compare the texts and their order, nothing else.
    void overlayReceipt (const juce::String& text, bool) override { overlayTexts.add (text); }

    // Not owned. The fixture sets it once the session is built and must clear it before the
    // session is destroyed.
    MidiLearnSession* session = nullptr;
    juce::StringArray overlayTexts;
};

struct MidiLearnSessionTest : public ::testing::Test
{
    // The order matters: the fixed master and slot 0 are registered before the startup restore and
    // the route rebuild, so both find their processors. The session needs a finished side, and the
    // host gets its pointer before learn is switched on by the final reset.
    void SetUp() override
    {
        folder = freshFolder ("midi-learn");
        side = std::make_unique<MidiSide> (host, folder.getChildFile ("Belvarion.settings"), &gate);
        side->setGraphMidiInput (&graph);
        side->targets().setFixedProcessors (&master, nullptr, nullptr);
        // Tests compare the pluginId of a learned entry with this exact identity, and entries they
        // write by hand carry it too, so they refer to the plug-in in slot 0.
        setSlot (0, &engine, "internal:v1:slot:teste");
        side->restoreAtStartup();
        side->routes().rebuildControllerRoutesIfNeeded (true);
        session = std::make_unique<MidiLearnSession> (*side);
        host.session = session.get();
        session->reset (true);
    }

    // Runs in reverse of SetUp. The host's pointer goes first, so a hook called during destruction
    // finds null instead of a half-destroyed session; the session goes before the side it was
    // built on.
    void TearDown() override
    {
        host.session = nullptr;
        session.reset();
        side.reset();
    }

    // Replaces what a slot holds, processor and identity together, under the live handshake lock.
    // Calling it a second time for the same slot is how a test swaps the plug-in.
    void setSlot (int slot, juce::AudioProcessor* p, const juce::String& identity)
    {
        const juce::ScopedLock l (liveHandshakeLock());
        side->targets().setSlot (slot, p, nullptr, identity, true);
    }

    // Returns just the success flag. The resolved name and slot are thrown away; the master test
    // calls armParameter directly because it checks them.
    bool arm (juce::AudioProcessor& p, int index)
    {
        juce::String name;
        int slot = -2;
        return session->armParameter (&p, index, {}, name, slot);
    }

    // Sends one event from a fixed keyboard on channel 1, as the MIDI side would. The event
    // carries raw pointers into the two local strings, so those must stay alive until
    // session->publish returns.
    bool publish (int number, bool isNote = false, bool releaseOnly = false, int value = 100)
    {
        const juce::String source ("midi:kbd-a"), device ("Teclado A");
        LearnControlEvent e;
        e.sourceBytes = source.toRawUTF8();
        // The byte count leaves out the terminator: "midi:kbd-a" gives 10. The name on the next
        // lines is measured the same way.
        e.sourceLength = (size_t) source.getNumBytesAsUTF8();
        e.nameBytes = device.toRawUTF8();
        e.nameLength = (size_t) device.getNumBytesAsUTF8();
        e.channel = 1;
        e.number = number;
        e.value = value;
        e.isNote = isNote;
        e.releaseOnly = releaseOnly;
        // Stamped with the generation in force at this moment. Arming after publish therefore
        // makes the event stale, while arming before it does not.
        e.targetGeneration = session->targetGeneration();
        return session->publish (e);
    }

    // Returns a copy made under the map lock, so callers can walk it afterwards without holding
    // the lock. Keep the copy in a variable when taking references into it.
    ControllerTargetMap ccMap()
    {
        const juce::ScopedLock l (side->state().midiMapLock);
        return side->state().controllerMap;
    }

    // Members are destroyed from last to first, so the host, graph, gate and processors, which the
    // side was given by reference or pointer, are declared ahead of it and outlive it.
    juce::File folder;
    LearnSessionHost host;
    RecordingGraph graph;
    DeferredOwnerTeardownGate gate;
    TestProcessor master { "Master" }, engine { "Motor" }, replacement { "Outro" };
    std::unique_ptr<MidiSide> side;
    std::unique_ptr<MidiLearnSession> session;
};

TEST (MidiLearnControlQueue, RefusesWhatDoesNotFitAndCountsIt)
{
    MidiLearnControlQueue queue;
    // One string at each limit and one a single byte beyond: 192 and 193 for the source, 128 and
    // 129 for the device name.
    const std::string source192 (192, 's'), source193 (193, 's'), device128 (128, 'd'), device129 (129, 'd');

    struct Case
    {
        const char* what;
        const char* source;
        size_t sourceLength;
        const char* device;
        size_t deviceLength;
        int channel, number;
        bool accepted;
    };

    // The first row sits on every upper limit at once and is accepted. The refused rows break one
    // rule apiece. A null device with length 0 means no name and is allowed, as the fill loop
    // further down shows; null with length 3 is a contradiction and is refused.
    const std::vector<Case> cases {
        { "192-byte source, 128-byte device", source192.data(), 192, device128.data(), 128, 16, 127, true },
        { "193-byte source", source193.data(), 193, nullptr, 0, 1, 7, false },
        { "129-byte device", "midi:a", 6, device129.data(), 129, 1, 7, false },
        { "channel 0", "midi:a", 6, nullptr, 0, 0, 7, false },
        { "channel 17", "midi:a", 6, nullptr, 0, 17, 7, false },
        { "number 128", "midi:a", 6, nullptr, 0, 1, 128, false },
        { "empty source", "midi:a", 0, nullptr, 0, 1, 7, false },
        { "null source", nullptr, 6, nullptr, 0, 1, 7, false },
        { "device bytes missing", "midi:a", 6, nullptr, 3, 1, 7, false },
    };

    // The drop counter is cumulative, so the expected total is carried from row to row. It ends at
    // 8, one for every row except the first.
    uint64_t refused = 0;

    for (const auto& c : cases)
    {
        // The value 300 is out of range in every row, yet the first row is accepted: a value too
        // large is clamped, not refused.
        EXPECT_EQ (queue.tryPublish (c.source, c.sourceLength, c.device, c.deviceLength, c.channel, c.number, 300, false,
                                     false, 1), c.accepted) << c.what;
        refused += c.accepted ? 0 : 1;
        EXPECT_EQ (queue.dropped(), refused) << c.what;
    }

    MidiLearnControlQueue::Event e;
    // The first row is the sole event that may be waiting. The second take must fail, which proves
    // that no refused row left a partly written cell behind.
    ASSERT_TRUE (queue.tryTake (e));
    EXPECT_EQ (e.sourceLength, 192);
    EXPECT_EQ (e.deviceLength, 128);
    EXPECT_EQ (e.value, 127) << "values are clamped";
    EXPECT_FALSE (queue.tryTake (e));
    // The queue is empty here and was never full. The flag is raised by refusals of malformed
    // events too, and draining does not lower it.
    EXPECT_TRUE (queue.overflowed());

    // Sixteen cells: the seventeenth event is refused until one is taken.
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE (queue.tryPublish ("midi:a", 6, nullptr, 0, 1, i, 0, false, false, 1));

    EXPECT_FALSE (queue.tryPublish ("midi:a", 6, nullptr, 0, 1, 16, 0, false, false, 1));
    // Taking frees one cell and gives back number 0, the oldest, so the order is first in, first
    // out. Number 16, refused a moment ago, now fits.
    ASSERT_TRUE (queue.tryTake (e));
    EXPECT_EQ (e.number, 0);
    EXPECT_TRUE (queue.tryPublish ("midi:a", 6, nullptr, 0, 1, 16, 0, false, false, 1));
    // Sixteen events, numbers 1 to 16, are waiting here. Discarding drops them and also clears the
    // overflow flag, unlike taking them one by one.
    queue.discardAll();
    EXPECT_FALSE (queue.tryTake (e));
    EXPECT_FALSE (queue.overflowed());
}

TEST_F (MidiLearnSessionTest, AControllerMovedAfterArmingIsLearnedAndRouted)
{
    ASSERT_TRUE (arm (engine, 0));
    // Publishing just queues the event. The map changes when consumeControlEvents runs, which
    // matches the event against the armed target.
    ASSERT_TRUE (publish (21, false, false, 90));
    session->consumeControlEvents();

    const auto map = ccMap();
    ASSERT_EQ (map.size(), 1u);
    // These are references into the local copy above. Binding straight to ccMap().begin() would
    // leave them dangling once the temporary is gone.
    const auto& [key, target] = *map.begin();
    EXPECT_EQ (key.source, "midi:kbd-a");
    EXPECT_EQ (key.number, 21);
    EXPECT_EQ (target.slot, 0);
    EXPECT_EQ (target.id, "vol");
    EXPECT_EQ (target.pluginId, "internal:v1:slot:teste");
    // Learning is one-shot: a successful match clears the armed target, so the next controller
    // moved does not overwrite this mapping.
    EXPECT_EQ (session->pendingTarget().slotIndex, targetSlotNone);
    EXPECT_EQ (session->lastEventValueFor (key), 90);
    EXPECT_TRUE (host.hasLog ("MIDI MAP: aprendido controle 21 canal 1 de midi:kbd-a -> Volume"));

    // One learned control gives two texts, a short one for the host's receipts and a
    // slash-separated one for the overlay. Both are read after this call.
    session->showParameterLearnReceipts (false);
    EXPECT_EQ (host.receipts, (juce::StringArray { "Volume #21 salvo" }));
    EXPECT_EQ (host.overlayTexts, (juce::StringArray { "Volume / CC 21 / salvo" }));
    EXPECT_TRUE (folder.getChildFile ("midi-cc-map.xml").loadFileAsString().contains ("cc=\"21\""));
}

TEST_F (MidiLearnSessionTest, AnEventOfAnEarlierTargetIsDropped)
{
    ASSERT_TRUE (arm (engine, 0));
    ASSERT_TRUE (publish (21));
    ASSERT_TRUE (arm (engine, 1));   // re-armed before the event was consumed
    // The queued event carries the generation of parameter 0, and arming parameter 1 has moved the
    // generation on. The event is dropped instead of being bound to the wrong parameter, and the
    // new target stays armed.
    session->consumeControlEvents();
    EXPECT_TRUE (ccMap().empty());
    EXPECT_EQ (session->pendingTarget().parameterIndex, 1);

    // Arming an action replaces the parameter target, and the reverse.
    ASSERT_TRUE (session->armAction (4, -1));
    EXPECT_EQ (session->pendingTarget().slotIndex, targetSlotNone);
    EXPECT_EQ (session->pendingAction(), (NoteAction { 4, -1 }));
    ASSERT_TRUE (arm (engine, 0));
    EXPECT_EQ (session->pendingAction(), NoteAction::none());
    // Kind 0 cannot be armed, even with an argument; compare the accepted kind 4 above.
    EXPECT_FALSE (session->armAction (0, 3));
}

TEST_F (MidiLearnSessionTest, TheMasterIsLearnedAsMasterByArmingAndByTouch)
{
    juce::String name;
    // Starts at 0 so that the expected -1 proves the call wrote the slot.
    int slot = 0;
    // The caller passes index 0 and the name "Fader", and neither survives: the master resolves to
    // index -1, id "master" and its own display name.
    ASSERT_TRUE (session->armParameter (&master, 0, "Fader", name, slot));
    EXPECT_EQ (name, "Master Volume");
    EXPECT_EQ (slot, -1);
    auto pending = session->pendingTarget();
    EXPECT_EQ (pending.parameterId, "master");
    EXPECT_EQ (pending.parameterIndex, -1);
    EXPECT_TRUE (pending.identityUnique);

    ASSERT_TRUE (publish (7));
    session->consumeControlEvents();
    const auto map = ccMap();
    ASSERT_EQ (map.size(), 1u);
    EXPECT_EQ (map.begin()->second.name, "Master");
    EXPECT_EQ (map.begin()->second.id, "master");
    EXPECT_EQ (map.begin()->second.param, -1);

    // By touch, once the hold-off after the learned control is over.
    const auto now = juce::Time::getMillisecondCounter();
    session->parameterTouched (&master, 0);
    EXPECT_FALSE (session->consumeParameterMailbox (now + 100)) << "within 800 ms of a learned control";
    // The touch is sent again, so the second check does not depend on whether the held-off one was
    // kept.
    session->parameterTouched (&master, 0);
    EXPECT_TRUE (session->consumeParameterMailbox (now + 900));
    pending = session->pendingTarget();
    // Slot -1 stands for the master, while "nothing armed" has its own value, targetSlotNone.
    // Testing for a negative slot would confuse the two.
    EXPECT_EQ (pending.slotIndex, -1);
    EXPECT_EQ (pending.displayName, "Master");
    EXPECT_EQ (pending.parameterId, "master");
    EXPECT_EQ (pending.parameterIndex, -1);
}

TEST_F (MidiLearnSessionTest, ATouchCausedByAnAppliedMappingDoesNotArm)
{
    {
        const juce::ScopedLock l (side->state().midiMapLock);
        side->state().controllerMap[{ "midi:kbd-a", 1, 30, false, "Teclado A" }] = { 0, 0, -1, "Volume", "vol", "internal:v1:slot:teste" };
        // The entry is written straight into the map, so the generation is bumped by hand under
        // the same lock; the route rebuild below then picks the entry up.
        side->state().bumpGeneration();
    }

    // Learn is switched off so that the controller drives its mapping instead of being taken as a
    // control to learn.
    session->reset (false);
    side->routes().rebuildControllerRoutesIfNeeded (true);
    // Taken before the message is sent, so the mapping is applied at this time or shortly after.
    // The two offsets, 100 and 2000 ms, sit well to either side of the 600 ms limit.
    const auto before = juce::Time::getMillisecondCounter();
    side->handleIncomingMidi (true, "kbd-a", "Teclado A", juce::MidiMessage::controllerEvent (1, 30, 64));
    pumpMessages (30);
    side->handleUpdateNowIfNeeded();
    // Controller value 64 becomes 64/127, about 0.504. This is an ASSERT because the hold-off
    // checks below mean nothing unless a mapping was applied.
    ASSERT_NEAR (engine.volume->get(), 64.0f / 127.0f, 0.01f) << "the mapping applied";

    session->reset (true);
    // Parameter 1 is touched although the controller moved parameter 0: the hold-off is not
    // limited to the mapped parameter.
    session->parameterTouched (&engine, 1);
    EXPECT_FALSE (session->consumeParameterMailbox (before + 100)) << "within 600 ms of the applied controller";
    session->parameterTouched (&engine, 1);
    EXPECT_TRUE (session->consumeParameterMailbox (before + 2000));
    EXPECT_EQ (session->pendingTarget().parameterIndex, 1);
}

TEST_F (MidiLearnSessionTest, AnEngineWritingItsOwnParametersIsNotATouch)
{
    FakeEngine layered;

    {
        const juce::ScopedLock l (liveHandshakeLock());
        side->targets().setSlot (1, &layered.proc, &layered, "internal:v1:slot:camadas", false);
    }

    // A state restore or timbre shape in progress: its parameter changes are the engine's own.
    layered.programmatic = true;
    session->parameterTouched (&layered.proc, 0);
    // Five seconds ahead puts both hold-offs out of reach, so the refusal comes from the engine's
    // programmatic flag.
    EXPECT_FALSE (session->consumeParameterMailbox (juce::Time::getMillisecondCounter() + 5000));
    EXPECT_EQ (session->pendingTarget().slotIndex, targetSlotNone);

    layered.programmatic = false;
    // The same touch and the same time offset with the flag lowered now arm slot 1, which leaves
    // the flag as the deciding difference.
    session->parameterTouched (&layered.proc, 0);
    EXPECT_TRUE (session->consumeParameterMailbox (juce::Time::getMillisecondCounter() + 5000));
    EXPECT_EQ (session->pendingTarget().slotIndex, 1);
    EXPECT_EQ (session->pendingTarget().parameterId, "vol");
}

TEST_F (MidiLearnSessionTest, ProtectedPitchTargetsAndDuplicateIdentitiesAreNotLearned)
{
    auto* noId = new LearnNoIdParameter ("Transpose");
    // The processor takes ownership of the parameter, so the raw pointer is not deleted here. The
    // index exists only after this call, which is why it is read from the parameter afterwards.
    engine.addParameter (noId);
    // Arming a protected target succeeds. The block comes when the control arrives, and it clears
    // the armed target as well as leaving the map untouched.
    ASSERT_TRUE (arm (engine, noId->getParameterIndex()));
    ASSERT_TRUE (publish (22));
    session->consumeControlEvents();
    EXPECT_TRUE (ccMap().empty());
    EXPECT_TRUE (host.hasLog ("MIDI MAP: aprendizado bloqueado para alvo protegido (Transpose)"));
    EXPECT_EQ (session->pendingTarget().slotIndex, targetSlotNone);

    // A pitch parameter with a stable id is learned.
    ASSERT_TRUE (arm (engine, 2));
    ASSERT_TRUE (publish (23));
    session->consumeControlEvents();
    EXPECT_EQ (ccMap().size(), 1u);

    // Two parameters published under one name without ids: refused with its reason.
    auto* twinA = new LearnNoIdParameter ("Brilho");
    auto* twinB = new LearnNoIdParameter ("Brilho");
    engine.addParameter (twinA);
    engine.addParameter (twinB);
    // Arming knows the exact index, yet the control is still refused: with no id and a shared
    // name, a stored entry could not say later which twin it meant. The map keeps its one entry
    // from the pitch parameter above.
    ASSERT_TRUE (arm (engine, twinA->getParameterIndex()));
    ASSERT_TRUE (publish (24));
    session->consumeControlEvents();
    session->showParameterLearnReceipts (false);
    EXPECT_EQ (ccMap().size(), 1u);
    EXPECT_TRUE (host.avisos.contains (utf8 ("Controle 24 não foi mapeado | O plugin publicou um identificador duplicado ou inválido")));
}

TEST_F (MidiLearnSessionTest, APluginReplacedAfterArmingIsRefused)
{
    ASSERT_TRUE (arm (engine, 0));
    setSlot (0, &replacement, "hosted:v2:outro");
    // The event is stamped after the swap, so it is not stale. It is refused because the plug-in
    // now in slot 0 is not the one that was armed, and the user is told so instead of the control
    // being bound to parameter 0 of another plug-in.
    ASSERT_TRUE (publish (25));
    session->consumeControlEvents();
    session->showParameterLearnReceipts (false);
    EXPECT_TRUE (ccMap().empty());
    EXPECT_TRUE (host.avisos.contains (utf8 ("Controle 25 não foi mapeado | O plugin mudou depois que o alvo foi selecionado")));
    EXPECT_TRUE (host.hasLog ("MIDI MAP: controle 25 recusado: O plugin mudou depois que o alvo foi selecionado"));
}

TEST_F (MidiLearnSessionTest, ANoteBoundToAnActionIsRefusedAndAReleaseOnlyNoteRemovesItsMapping)
{
    {
        const juce::ScopedLock l (side->state().midiMapLock);
        // Note actions are keyed with isNote false, while a note that drives a parameter is keyed
        // with true, as on the next entry. The check for a taken note must bridge that: the event
        // for note 60 arrives with isNote true.
        side->state().noteActionMap[{ "midi:kbd-a", 1, 60, false, "Teclado A" }] = { 4, -1 };
        side->state().controllerMap[{ "midi:kbd-a", 1, 62, true, "Teclado A" }] = { 0, 0, -1, "Volume", "vol", "internal:v1:slot:teste" };
    }

    ASSERT_TRUE (arm (engine, 0));
    ASSERT_TRUE (publish (60, true));
    session->consumeControlEvents();
    session->showParameterLearnReceipts (false);
    // The one entry is the mapping of note 62 written above; note 60 added nothing.
    EXPECT_EQ (ccMap().size(), 1u);
    EXPECT_TRUE (host.avisos.contains (utf8 ("Controle 60 não foi mapeado | essa nota já controla outro comando")));

    // No target: the note that drives a parameter goes back to playing notes.
    const auto epoch = side->state().ccMapDirtyEpoch.load();
    ASSERT_TRUE (publish (62, true, true));
    session->consumeControlEvents();
    EXPECT_TRUE (ccMap().empty());
    EXPECT_GT (side->state().ccMapDirtyEpoch.load(), epoch);
    // A release is reported too: the number is handed out even though nothing was learned.
    EXPECT_EQ (session->takeNotifiedNumber(), 62);
}

TEST_F (MidiLearnSessionTest, ARoutingTransactionAndAResetDropQueuedEvents)
{
    ASSERT_TRUE (arm (engine, 0));
    ASSERT_TRUE (publish (26));
    // An empty transaction is enough: beginning and finishing it with no routing change still
    // drops the queued event.
    side->routing().begin();
    side->routing().finish();
    session->consumeControlEvents();
    EXPECT_TRUE (ccMap().empty());

    ASSERT_TRUE (arm (engine, 0));
    ASSERT_TRUE (publish (27));
    // Learn stays on, but the queue and the armed target are both emptied, so the later consume
    // has nothing to match.
    session->reset (true);
    session->consumeControlEvents();
    EXPECT_TRUE (ccMap().empty());
    EXPECT_EQ (session->pendingTarget().slotIndex, targetSlotNone);

    session->reset (false);
    EXPECT_FALSE (arm (engine, 0)) << "nothing is armed while learn is off";
}

TEST_F (MidiLearnSessionTest, PublishingAndTouchingNeverAllocateOrLock)
{
    ASSERT_TRUE (arm (engine, 0));
    // The strings, the event and its generation are prepared outside the trap, because building a
    // juce::String may allocate and would be counted against the code under test.
    const juce::String source ("midi:kbd-a"), device ("Teclado A");
    LearnControlEvent e;
    e.sourceBytes = source.toRawUTF8();
    e.sourceLength = (size_t) source.getNumBytesAsUTF8();
    e.nameBytes = device.toRawUTF8();
    e.nameLength = (size_t) device.getNumBytesAsUTF8();
    e.channel = 1;
    e.number = 40;
    e.targetGeneration = session->targetGeneration();
    int heap = 0, locks = 0, published = 0;

    {
        AllocationTrap trap;

        // More than either channel holds: the refusals are as free as the accepted ones.
        for (int i = 0; i < 40; ++i)
        {
            published += session->publish (e) ? 1 : 0;
            session->parameterTouched (&engine, 1);
            session->parameterTouched (&master, 0);
        }

        // The counts are copied out while the trap is alive and checked after its scope ends, so
        // allocations made by the test framework are not counted.
        heap = trap.count();
        locks = trap.locks();
    }

    EXPECT_EQ (heap, 0);
    EXPECT_EQ (locks, 0);
    // Nothing consumes during the loop, so of 40 events the first 16 fill the queue and the other
    // 24 are dropped.
    EXPECT_EQ (published, 16);
    EXPECT_EQ (session->queue().dropped(), 24u);
    // Two touches a round make 80. With 48 dropped, the mailbox kept 32 before it was full.
    EXPECT_EQ (session->mailbox().dropped(), 48u);
}

} // namespace belvarion::test::midi
