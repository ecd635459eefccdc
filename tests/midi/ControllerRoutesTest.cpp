// Controller routes: the lock-free dispatcher (coalescing, stale generations, replaced routes), soft pickup, the
// application of stored targets and the identity caches behind them.

#include "midi/TargetIdentity.h"
#include "tests/midi/MidiTestFixtures.h"
#include "tests/support/AllocationTrap.h"

namespace belvarion::test::midi
{

TEST (RouteDispatcher, PublishingCoalescesAndConsumingTakesTheOldestFirst)
{
    ControllerRouteTable table;
    const juce::String a ("midi:a"), b ("midi:b");
    // A source travels as a pointer and a byte count, 6 for "midi:a", followed by channel, number
    // and the note flag. A returned id of 0 means the route was refused.
    ASSERT_NE (table.publishRoute (0, a.toRawUTF8(), 6, 1, 7, false), 0u);
    ASSERT_NE (table.publishRoute (1, b.toRawUTF8(), 6, 1, 7, false), 0u);
    // Publishers pass the generation they worked from as the last argument, and it has to equal
    // this one for the value to be taken.
    table.setGeneration (5);

    EXPECT_TRUE (table.matchesActiveRoute (a.toRawUTF8(), 6, 1, 7, false));
    EXPECT_FALSE (table.matchesActiveRoute (a.toRawUTF8(), 6, 1, 7, true));
    EXPECT_FALSE (table.matchesActiveRoute (a.toRawUTF8(), 6, 2, 7, false));

    // The first value makes the route pending and the other 39 overwrite it. With the 99 sent
    // after b's value that makes the 40 coalesced values expected below; b's own value replaces
    // nothing.
    for (int v = 0; v < 40; ++v)
        ASSERT_EQ (table.tryPublish (a.toRawUTF8(), 6, 1, 7, false, v, 5), RoutePublishResult::published);

    EXPECT_EQ (table.tryPublish (b.toRawUTF8(), 6, 1, 7, false, 200, 5), RoutePublishResult::published);
    EXPECT_EQ (table.tryPublish (a.toRawUTF8(), 6, 1, 7, false, 99, 5), RoutePublishResult::published);
    EXPECT_EQ (table.coalesced(), 40u);

    ControllerRouteEvent e;
    ASSERT_TRUE (table.tryConsumeNext (e));
    EXPECT_EQ (e.slotIndex, 1);            // b moved last before a's newest value
    EXPECT_EQ (e.value, 127);              // values are held to 0..127
    ASSERT_TRUE (table.tryConsumeNext (e));
    EXPECT_EQ (e.slotIndex, 0);
    EXPECT_EQ (e.value, 99);
    EXPECT_FALSE (table.tryConsumeNext (e));
    EXPECT_FALSE (table.anyPendingOrBusy());
}

TEST (RouteDispatcher, StaleGenerationsReplacedRoutesAndRefusals)
{
    ControllerRouteTable table;
    const juce::String a ("midi:a");
    const auto first = table.publishRoute (0, a.toRawUTF8(), 6, 1, 7, false);
    table.setGeneration (2);

    // An old generation is reported as stale even though the route matches, while an unrouted
    // number or a channel outside 1..16 gives noRoute. The caller can thus tell an outdated value
    // from one that was never mapped.
    EXPECT_EQ (table.tryPublish (a.toRawUTF8(), 6, 1, 7, false, 10, 1), RoutePublishResult::stale);
    EXPECT_EQ (table.tryPublish (a.toRawUTF8(), 6, 1, 8, false, 10, 2), RoutePublishResult::noRoute);
    EXPECT_EQ (table.tryPublish (a.toRawUTF8(), 6, 17, 7, false, 10, 2), RoutePublishResult::noRoute);
    EXPECT_EQ (table.tryPublish (a.toRawUTF8(), 6, 1, 7, false, 10, 2), RoutePublishResult::published);

    // Publishing the very same control into the same slot still gives a new id. The value already
    // pending keeps the old one, so it can be recognised as belonging to the replaced route.
    const auto second = table.publishRoute (0, a.toRawUTF8(), 6, 1, 7, false);
    EXPECT_NE (second, first);
    EXPECT_EQ (table.routeIdOf (0), second);

    ControllerRouteEvent e;
    ASSERT_TRUE (table.tryConsumeNext (e));
    EXPECT_EQ (e.routeId, first);          // the consumer compares it with its descriptor and drops it

    // Three refusals, each answered with id 0: a source of 193 bytes, slot 128 where the last
    // valid one is 127, and channel 0 where channels start at 1.
    std::string longSource (193, 'x');
    EXPECT_EQ (table.publishRoute (1, longSource.data(), longSource.size(), 1, 7, false), 0u);
    EXPECT_EQ (table.publishRoute (128, a.toRawUTF8(), 6, 1, 7, false), 0u);
    EXPECT_EQ (table.publishRoute (1, a.toRawUTF8(), 6, 0, 7, false), 0u);

    // Deactivation covers the given slot and those after it, so starting from 0 clears the whole
    // table.
    table.deactivateFrom (0);
    EXPECT_FALSE (table.matchesActiveRoute (a.toRawUTF8(), 6, 1, 7, false));
}

TEST (RouteDispatcher, TheMidiThreadSideNeverAllocates)
{
    ControllerRouteTable table;
    const juce::String a ("midi:a");
    table.publishRoute (0, a.toRawUTF8(), 6, 1, 7, false);
    table.setGeneration (1);

    // Everything the loop touches is built before the trap is set, so that construction costs are
    // not counted against the calls under test.
    SuppressedNotes ledger;
    SourceAwareSustainState sustain;
    const ControllerKey key { a, 1, 60, false, "Teclado" };
    ControllerRouteEvent e;
    int allocations = 0;

    {
        AllocationTrap trap;

        for (int i = 0; i < 100; ++i)
        {
            table.matchesActiveRoute (a.toRawUTF8(), 6, 1, 7, false);
            table.tryPublish (a.toRawUTF8(), 6, 1, 7, false, i, 1);
            ledger.tryAcquire (key);
            // Taking the acquisition back leaves the key free, so each round goes through the
            // acquiring path again instead of piling up entries for one key.
            ledger.cancelAcquire (key);
            sustain.update (a, 1, (i & 1) == 0);
        }

        table.tryConsumeNext (e);
        // The count is copied out while the trap is still in place, and the expectations run after
        // it is gone, because a test assertion may allocate memory itself.
        allocations = trap.count();
    }

    EXPECT_EQ (allocations, 0);
    // A hundred values for one route leave a single pending event that holds the last one.
    EXPECT_EQ (e.value, 99);
}

//==============================================================================
struct ControllerRoutesTest : public MidiSideFixture
{
    // Gives the side its three fixed processors before start(), so that stored targets can resolve
    // from the first message on: slot -1 is the master, -3 the pad and -4 the pad synth.
    void SetUp() override
    {
        MidiSideFixture::SetUp();
        host.padProcessor = &pad;
        host.padSynth = &synth;
        host.master = &master;
        side->targets().setFixedProcessors (&master, &pad, &synth);
        start();
    }

    // Writes the mapping straight into the shared state, under the lock that guards the map, and
    // bumps the generation to mark the change. No route exists until the test asks for a rebuild.
    void map (int cc, const PersistedCCTarget& target)
    {
        auto& st = side->state();
        const juce::ScopedLock l (st.midiMapLock);
        st.controllerMap[key (1, cc)] = target;
        st.bumpGeneration();
    }

    // A target holds more than its position: the last field is the identity of the processor it
    // was stored for, and a target is applied only while that identity still matches.
    static PersistedCCTarget padVolume() { return { -3, 0, -1, "Volume", "vol", "internal:v1:pad-continuous" }; }

    TestProcessor pad { "Pad" }, synth { "Pad Synth", true }, master { "Master" };
};

TEST_F (ControllerRoutesTest, AKnobFloodReachesTheParameterAsItsNewestValue)
{
    map (7, padVolume());
    side->routes().rebuildControllerRoutesIfNeeded (false);

    // The values 20 to 64 are 45 messages. All of them reach the graph, but the route keeps one
    // pending event, so 44 are coalesced and the parameter is set, logged and marked as activity
    // once, with 64.
    for (int v = 20; v <= 64; ++v)
        send (juce::MidiMessage::controllerEvent (1, 7, v));

    EXPECT_EQ (graph.take().size(), 45u);   // a routed controller still reaches the engines
    settle();
    EXPECT_FLOAT_EQ (pad.volume->get(), 64.0f / 127.0f);
    EXPECT_EQ (side->routes().dispatcher().coalesced(), 44u);
    EXPECT_EQ (host.countLogs ("APLICADO"), 1);
    EXPECT_EQ (host.activityMarks, 1);
}

TEST_F (ControllerRoutesTest, SeveralKnobsApplyInTheOrderOfTheirLatestMovements)
{
    map (7, padVolume());
    map (8, { -4, 0, -1, "Volume", "vol", "internal:v1:pad-synth" });
    side->routes().rebuildControllerRoutesIfNeeded (false);

    // CC 7 moves first and last, so its pending event is now newer than the one of CC 8. The 8 is
    // applied first, and the 63 has replaced the earlier 64.
    send (juce::MidiMessage::controllerEvent (1, 7, 64));
    send (juce::MidiMessage::controllerEvent (1, 8, 64));
    send (juce::MidiMessage::controllerEvent (1, 7, 63));
    settle();

    const auto logs = host.allLogs();
    const auto first8 = logs.indexOf ("MIDI MAP: CC 8 canal 1 de midi:kbd-a -> Volume  valor=64  APLICADO");
    const auto first7 = logs.indexOf ("MIDI MAP: CC 7 canal 1 de midi:kbd-a -> Volume  valor=63  APLICADO");
    // indexOf gives -1 for a line that is not there, and -1 would satisfy the "less than" below,
    // so both lines have to be found before their order means anything.
    ASSERT_GE (first8, 0) << logs.joinIntoString ("\n");
    ASSERT_GE (first7, 0) << logs.joinIntoString ("\n");
    EXPECT_LT (first8, first7);
}

TEST_F (ControllerRoutesTest, AValueOfAnEditedMappingIsDropped)
{
    map (7, padVolume());
    side->routes().rebuildControllerRoutesIfNeeded (false);
    send (juce::MidiMessage::controllerEvent (1, 7, 64));

    side->state().bumpGeneration();   // a mapping edit between the publish and its consumption
    side->routes().consumeControllerRouteEvents();
    // The parameter's own value is 0.5, while 64 / 127 is about 0.504, so the comparison would
    // notice if the dropped value had been applied.
    EXPECT_FLOAT_EQ (pad.volume->get(), 0.5f);
    EXPECT_EQ (host.countLogs ("MIDI MAP: CC 7"), 0);
}

TEST_F (ControllerRoutesTest, SoftPickupWaitsUntilTheControlReachesTheParameter)
{
    auto& routes = side->routes();
    const auto k = key (1, 7);

    struct Step { float incoming; bool pickedUp; };
    // The parameter stands at 0.8. The values 0.1, 0.3 and 0.5 stay below it; the step from 0.5 to
    // 0.9 passes over it and picks it up. From then on the control is followed anywhere, even down
    // to 0.2.
    const std::vector<Step> upward { { 0.1f, false }, { 0.3f, false }, { 0.5f, false }, { 0.9f, true }, { 0.2f, true } };

    for (const auto& s : upward)
        EXPECT_EQ (routes.ccHasPickedUp (k, s.incoming, 0.8f), s.pickedUp) << s.incoming;

    routes.clearPickups();
    // After clearing, the first value has no earlier one to form a crossing with, and 0.95 is too
    // far from 0.8 to count as near. The step down to 0.7 then passes over 0.8.
    EXPECT_FALSE (routes.ccHasPickedUp (k, 0.95f, 0.8f));
    EXPECT_TRUE (routes.ccHasPickedUp (k, 0.7f, 0.8f));     // crossed downwards

    routes.clearPickups();
    EXPECT_TRUE (routes.ccHasPickedUp (k, 0.79f, 0.8f));    // within 0.02

    // End to end: a parameter at 0.8 stays until the knob comes up to it.
    pad.volume->setValueNotifyingHost (0.8f);
    // The checks above left this key picked up, and without clearing it the 0.1 below would be
    // applied at once.
    routes.clearPickups();
    routes.applyCCTarget (padVolume(), 0.1f, k);
    routes.applyCCTarget (padVolume(), 0.5f, k);
    EXPECT_FLOAT_EQ (pad.volume->get(), 0.8f);
    EXPECT_TRUE (host.hasLog ("aguardando PICKUP"));
    // Coming from 0.5, the value 0.85 passes over 0.8, so it is the first one to be applied.
    routes.applyCCTarget (padVolume(), 0.85f, k);
    EXPECT_FLOAT_EQ (pad.volume->get(), 0.85f);

    // A discrete parameter follows at once.
    routes.applyCCTarget ({ -3, 1, -1, "Modo", "mode", "internal:v1:pad-continuous" }, 1.0f, key (1, 9));
    EXPECT_TRUE (pad.mode->get());
}

TEST_F (ControllerRoutesTest, ThePadEngineSwitchCanOnlyBeTurnedOff)
{
    const PersistedCCTarget engineSwitch { -4, 3, -1, "Pad ligado", "padEngineEnabled", "internal:v1:pad-synth" };
    side->routes().applyCCTarget (engineSwitch, 1.0f, key (1, 9));
    side->routes().applyCCTarget (engineSwitch, 0.0f, key (1, 9));
    // Both calls arrive as false, including the one with 1.0: the control's value does not decide
    // the direction.
    EXPECT_EQ (host.padSynthEnabledCalls, (std::vector<bool> { false, false }));
    EXPECT_TRUE (synth.engineSwitch->get());   // untouched: only the switch-off hook ran
    EXPECT_EQ (host.countLogs ("MIDI MAP: CC"), 0);
}

TEST_F (ControllerRoutesTest, MasterLevelTargetsTheMainSliderAndRepeatedResultsAreLoggedOnce)
{
    auto& routes = side->routes();
    const PersistedCCTarget masterTarget { -1, -1, -1, "Master", "master", "internal:v1:master" };
    // The first incoming value, 0.51, is within 0.02 of this start, so pickup does not hold it
    // back.
    host.sliderProportion = 0.5;

    routes.applyCCTarget (masterTarget, 0.51f, key (1, 7));
    EXPECT_NEAR (host.sliderProportion, 0.51, 1.0e-6);

    for (int i = 0; i < 5; ++i)
        routes.applyCCTarget (masterTarget, 0.52f, key (1, 7));

    // Six applications, the first with a different value, leave one line. The log follows the
    // outcome and not each movement, which keeps a turning knob from flooding it.
    EXPECT_EQ (host.countLogs ("MIDI MAP: CC 7 canal 1 de midi:kbd-a -> Master"), 1);

    // Same slot and parameter, but another identity: the target counts as absent and the slider
    // keeps its 0.52.
    routes.applyCCTarget ({ -1, -1, -1, "Master", "master", "internal:v1:outro" }, 0.9f, key (1, 7));
    EXPECT_TRUE (host.hasLog ("ALVO AUSENTE"));
    EXPECT_NEAR (host.sliderProportion, 0.52, 1.0e-6);
}

TEST_F (ControllerRoutesTest, NothingIsAppliedOnceTheTeardownGateCloses)
{
    gate.close();
    side->routes().applyCCTarget (padVolume(), 0.5f, {});
    // A discrete parameter needs no pickup, so it would have switched on at once. That makes it
    // the stronger evidence here, as the volume could also have been waiting for its control.
    side->routes().applyCCTarget ({ -3, 1, -1, "Modo", "mode", "internal:v1:pad-continuous" }, 1.0f, {});
    EXPECT_FALSE (pad.mode->get());
    EXPECT_EQ (host.countLogs ("MIDI MAP: CC"), 0);
    EXPECT_EQ (host.activityMarks, 0);
}

TEST_F (ControllerRoutesTest, InsertTargetsNeedTheirIdentityAndGiveTheirLeaseBack)
{
    FakeEngine engine;
    TestProcessor insert ("Insert");
    engine.inserts[3] = &insert;
    engine.insertIds[3] = "hosted:v2:aa";
    auto& targets = side->targets();
    targets.setSlot (0, &engine.proc, &engine, "internal:v1:slot:internal:timbres", false);

    // The first two arguments are the slot and the insert. An insert of -1 means the slot's own
    // engine, and slot -1 means the master.
    EXPECT_EQ (targets.cachedProcessorMappingIdentity (0, 3, &insert), "hosted:v2:aa");
    EXPECT_EQ (targets.cachedProcessorMappingIdentity (0, -1, nullptr), "internal:v1:slot:internal:timbres");
    EXPECT_EQ (targets.cachedProcessorMappingIdentity (-1, 5, nullptr), masterProcessorIdentity());
    juce::String identity;
    // Slot -1 has an identity whatever the insert number, but it holds no inserts, so the pair -1
    // and 5 resolves to no processor.
    EXPECT_EQ (targets.resolveCurrentMidiMappingProcessor (-1, 5, identity), nullptr);
    EXPECT_EQ (targets.resolveCurrentMidiMappingProcessor (0, 3, identity), &insert);
    EXPECT_EQ (identity, "hosted:v2:aa");

    uint64_t generation = 0;
    // A callback from a known insert is accepted and told the current topology generation, which
    // lets later work notice a change in between.
    EXPECT_TRUE (targets.validatedCallbackTopologyGeneration (&insert, generation));
    EXPECT_EQ (generation, targets.topologyGeneration().load());

    auto& routes = side->routes();
    routes.applyCCTarget ({ 0, 0, 3, "Modo", "mode", "hosted:v2:aa" }, 1.0f, key (1, 7));
    EXPECT_TRUE (insert.mode->get());
    // The count is back at zero after the application, and again after the refused one below. A
    // lease kept on either path would hold on to the insert.
    EXPECT_EQ (engine.leases[3], 0);

    // Slot and insert are right but the stored identity is another plugin's, so the 0 is not
    // applied and the mode stays on.
    routes.applyCCTarget ({ 0, 0, 3, "Modo", "mode", "hosted:v2:bb" }, 0.0f, key (1, 8));
    EXPECT_TRUE (insert.mode->get());
    EXPECT_EQ (engine.leases[3], 0);
    EXPECT_TRUE (host.hasLog ("MIDI MAP: CC 8 canal 1 de midi:kbd-a -> Modo  valor=0  ALVO AUSENTE"));

    // After a topology change the cached identity is empty until the slot's cache is refreshed.
    targets.bumpTopologyGeneration();
    EXPECT_TRUE (targets.cachedProcessorMappingIdentity (0, 3, &insert).isEmpty());
    // The identity is correct again, yet nothing is applied: an empty cached identity matches no
    // target until the refresh below.
    routes.applyCCTarget ({ 0, 0, 3, "Modo", "mode", "hosted:v2:aa" }, 0.0f, key (1, 9));
    EXPECT_TRUE (insert.mode->get());
    targets.refreshInsertMappingIdentityCacheForSlot (0);
    EXPECT_EQ (targets.cachedProcessorMappingIdentity (0, 3, &insert), "hosted:v2:aa");

    // Once its listener is retired, the insert's callbacks no longer validate, even though the
    // slot itself is still set.
    targets.retireInsertParameterListener (&engine, 3, &insert);
    EXPECT_FALSE (targets.validatedCallbackTopologyGeneration (&insert, generation));
    targets.clearSlot (0);
    EXPECT_TRUE (targets.cachedProcessorMappingIdentity (0, -1, nullptr).isEmpty());
}

TEST_F (ControllerRoutesTest, MoreThan128ControlsFailOpen)
{
    {
        auto& st = side->state();
        const juce::ScopedLock l (st.midiMapLock);

        // Builds 130 different keys. For example, i = 100 gives source midi:k1, channel 1, number
        // 1, and i = 129 gives midi:k1, channel 3, number 10, which is two past the capacity.
        for (int i = 0; i < 130; ++i)
            st.controllerMap[{ "midi:k" + juce::String (i / 100), 1 + (i % 100) / 10, 1 + i % 10, false, "" }] = padVolume();

        st.bumpGeneration();
    }

    auto& routes = side->routes();
    routes.rebuildControllerRoutesIfNeeded (false);
    // The table overflows again in this rebuild, but the event count and the log line stay at one.
    routes.rebuildControllerRoutesIfNeeded (true);
    EXPECT_TRUE (routes.routesOverflowed());
    EXPECT_EQ (routes.overflowEvents(), 1u);
    EXPECT_EQ (host.countLogs ("MIDI MAP: capacidade fixa de 128 rotas excedida; rotas excedentes seguem fail-open"), 1);

    const juce::String last ("midi:k1");
    EXPECT_FALSE (routes.dispatcher().matchesActiveRoute (last.toRawUTF8(), 7, 3, 10, false));   // beyond the first 128
    EXPECT_TRUE (routes.dispatcher().matchesActiveRoute (last.toRawUTF8(), 7, 1, 1, false));
}

} // namespace belvarion::test::midi
