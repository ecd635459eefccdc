// The frame every hosted plug-in load follows: only the newest request of a slot lands, results for a destroyed
// engine or an old format manager are dropped, results are parked while an editor must not see a load complete,
// listeners hear of an instance before it leaves, and nothing a plug-in or a completion throws reaches the engine.

#include "tests/engine/HostedPluginRig.h"

#include <thread>

using namespace belvarion::test;
using namespace belvarion::test::hosted;

TEST (HostedPluginFrame, OnlyTheNewestRequestOfASlotInstallsEvenWhenTheOlderArrivesLast)
{
    // The second request goes to the same layer while the first is still outstanding, so the first
    // is superseded without being cancelled by the caller. Both return true: being accepted does
    // not promise that a completion will be called.
    PluginRig rig;
    const auto older = rig.host.add (instrumentSpec ("Antigo"));
    const auto newer = rig.host.add (instrumentSpec ("Novo"));
    // Holding creations keeps both requests in flight, which lets the test choose the order in
    // which their results arrive.
    rig.host.format->holdCreations = true;

    Outcome first, second;
    ASSERT_TRUE (rig.engine->loadInstrumentPlugin (0, older, true, nullptr, recordInto (first)));
    ASSERT_TRUE (rig.engine->loadInstrumentPlugin (0, newer, true, nullptr, recordInto (second)));
    EXPECT_TRUE (rig.engine->isBusyLoading());

    juce::PluginDescription pending;
    // While two requests are outstanding, the pending description is that of the newest one.
    // "Antigo" was asked for first, yet "Novo" is reported.
    ASSERT_TRUE (rig.engine->getPendingInstrumentDescription (0, pending));
    EXPECT_EQ (pending.name, "Novo");

    // The newer creation is delivered first, the older one last.
    rig.host.format->holdCreations = false;
    const int live = FakeHostedPlugin::liveInstances();
    rig.host.format->deliverHeld (2, true);
    ASSERT_TRUE (pumpUntil ([&] { return second.calls > 0; }, 5000));
    // The wait above ends with the second completion. Pumping a little longer gives the older
    // result, delivered last, time to arrive, so a wrong install or a stray completion would show
    // in the checks below.
    pumpMessages (50);

    EXPECT_TRUE (second.ok);
    EXPECT_EQ (first.calls, 0) << "a superseded request never hears back";
    EXPECT_EQ (rig.instrumentOf (0)->getName(), "Novo");
    EXPECT_EQ (FakeHostedPlugin::liveInstances(), live + 1) << "the older instance was deleted";
    // Nothing is pending once the newest request has landed, even though the older one never
    // completed.
    EXPECT_FALSE (rig.engine->getPendingInstrumentDescription (0, pending));
}

TEST (HostedPluginFrame, AnInstanceArrivingAfterTheEngineIsGoneIsDeletedAndNothingElseHappens)
{
    // Declared before the engine so that it outlives it: the engine is handed plain addresses, and
    // the format must still be there to deliver the held creation after the engine is gone.
    FakePluginHost host;
    const auto d = host.add (effectSpec ("Orfao"));
    host.format->holdCreations = true;
    Outcome outcome;

    auto engine = std::make_unique<VedizurProcessor>();
    engine->setPluginResources (&host.known, &host.formats, &host.quarantine);
    ASSERT_TRUE (engine->loadInsert (3, d, nullptr, recordInto (outcome), false));
    engine.reset();

    // Counted after the engine is destroyed and before the delivery, so an equal count later means
    // the late instance was deleted and not leaked.
    const int live = FakeHostedPlugin::liveInstances();
    host.format->holdCreations = false;
    host.format->deliverHeld();
    // No completion is expected, so there is no condition to wait for and a fixed time is pumped
    // instead.
    pumpMessages (100);

    EXPECT_EQ (FakeHostedPlugin::liveInstances(), live);
    EXPECT_EQ (outcome.calls, 0);
}

TEST (HostedPluginFrame, ANewFormatManagerDropsTheLoadsOfTheOldOneSilently)
{
    PluginRig rig;
    const auto d = rig.host.add (effectSpec ("Antigo Gerente"));
    rig.host.format->holdCreations = true;
    Outcome lost;
    ASSERT_TRUE (rig.engine->loadInsert (5, d, nullptr, recordInto (lost), false));

    FakePluginHost other;
    const auto fresh = other.add (effectSpec ("Novo Gerente"));
    rig.engine->setPluginResources (&other.known, &other.formats, &other.quarantine);
    // Changing the manager clears the pending flag at once, without waiting for the old format to
    // deliver. Otherwise the slot would look busy for a load that can no longer land.
    EXPECT_FALSE (rig.engine->insertLoadPending[5]);

    // The old format still delivers its instance. It must neither fill slot 5 nor reach the
    // completion, since the request belonged to a manager the engine has left.
    rig.host.format->holdCreations = false;
    rig.host.format->deliverHeld();
    pumpMessages (100);
    EXPECT_EQ (lost.calls, 0);
    EXPECT_EQ (rig.engine->insertPlugins[5], nullptr);

    // The dropped load leaves the slot usable: the same slot takes a plug-in from the new manager.
    Outcome worked;
    ASSERT_TRUE (rig.engine->loadInsert (5, fresh, nullptr, recordInto (worked), false));
    ASSERT_TRUE (pumpUntil ([&] { return worked.calls > 0; }, 5000));
    EXPECT_TRUE (worked.ok);

    // The same manager again changes nothing in flight.
    other.format->holdCreations = true;
    Outcome kept;
    ASSERT_TRUE (rig.engine->loadInsert (6, fresh, nullptr, recordInto (kept), false));
    // Passing the same three addresses while a load is held must not count as a change, or the
    // load for slot 6 would be dropped like the one above.
    rig.engine->setPluginResources (&other.known, &other.formats, &other.quarantine);
    other.format->holdCreations = false;
    other.format->deliverHeld();
    ASSERT_TRUE (pumpUntil ([&] { return kept.calls > 0; }, 5000));
    EXPECT_TRUE (kept.ok);

    // The second host is declared after the rig and so is destroyed first. Pointing the engine
    // back at the rig's own host keeps it from holding addresses of a destroyed one during its own
    // teardown.
    rig.engine->setPluginResources (&rig.host.known, &rig.host.formats, &rig.host.quarantine);
}

TEST (HostedPluginFrame, RequestsAreRefusedWithoutAManagerForBlockedPlugInsAndOutsideTheSlots)
{
    PluginRig rig;
    const auto d = rig.host.add (instrumentSpec ("Bloqueado"));

    // The block is keyed on the description's file or identifier and is read again at each
    // request, so removing the entry lifts it without any reset.
    rig.host.known.addToBlacklist (d.fileOrIdentifier);
    EXPECT_TRUE (rig.engine->isHostedPluginBlocked (d));
    EXPECT_FALSE (rig.engine->loadInstrumentPlugin (0, d, true, nullptr, {}));
    rig.host.known.removeFromBlacklist (d.fileOrIdentifier);
    EXPECT_FALSE (rig.engine->isHostedPluginBlocked (d));

    // Out-of-range indices are answered with false: -1 and 14 as layers, 58 as an insert slot.
    EXPECT_FALSE (rig.engine->loadInstrumentPlugin (14, d, true, nullptr, {}));
    EXPECT_FALSE (rig.engine->loadInstrumentPlugin (-1, d, true, nullptr, {}));
    EXPECT_FALSE (rig.engine->loadInsert (58, d, nullptr, {}, false));

    rig.engine->setPluginResources (nullptr, nullptr, nullptr);
    EXPECT_FALSE (rig.engine->loadInstrumentPlugin (0, d, true, nullptr, {}));
    EXPECT_FALSE (rig.engine->isHostedPluginBlocked (d)) << "no lists, nothing blocked";
    // The refusals come before creation: the format was never asked for an instance.
    EXPECT_EQ (rig.host.format->creations, 0);
}

TEST (HostedPluginFrame, APlugInQuarantinedWhileBeingCreatedIsRefusedWithTheQuarantineMessage)
{
    PluginRig rig;
    LogCapture log;
    const auto d = rig.host.add (instrumentSpec ("Quarentena"));
    rig.host.format->holdCreations = true;
    Outcome outcome;
    ASSERT_TRUE (rig.engine->loadInstrumentPlugin (1, d, true, nullptr, recordInto (outcome)));

    // The request was accepted while the plug-in was still allowed. Adding it to the quarantine
    // before delivery means the check must be made again when the instance arrives.
    rig.host.quarantine.add (d.fileOrIdentifier);
    rig.host.format->holdCreations = false;
    rig.host.format->deliverHeld();
    ASSERT_TRUE (pumpUntil ([&] { return outcome.calls > 0; }, 5000));

    // Unlike a superseded request, a refused one does hear back, with a failure and a message.
    EXPECT_FALSE (outcome.ok);
    EXPECT_EQ (outcome.message, "Plugin foi colocado em quarentena durante a carga");
    EXPECT_TRUE (log.all().contains ("PLUGIN: instrumento bloqueado durante carga assincrona fake:Quarentena"));
    EXPECT_EQ (rig.instrumentOf (1), nullptr);
}

TEST (HostedPluginFrame, ResultsWaitWhileDeferredAndOnlyTheNewerOfASlotSurvives)
{
    PluginRig rig;
    const auto a = rig.host.add (effectSpec ("Adiado A"));
    const auto b = rig.host.add (effectSpec ("Adiado B"));
    rig.host.format->holdCreations = true;
    Outcome first, second;

    // Deferral starts before the request, so the result arrives while landing is forbidden and has
    // to be parked.
    rig.engine->beginDeferringHostedPluginFinishes();
    ASSERT_TRUE (rig.engine->loadInsert (8, a, nullptr, recordInto (first), false));
    rig.host.format->deliverHeld();
    pumpMessages (50);
    EXPECT_EQ (rig.engine->insertPlugins[8], nullptr) << "parked, not installed";

    // A newer request of the slot parks over the older result, whose instance goes without a completion.
    const int live = FakeHostedPlugin::liveInstances();
    ASSERT_TRUE (rig.engine->loadInsert (8, b, nullptr, recordInto (second), false));
    rig.host.format->deliverHeld();
    pumpMessages (50);
    // The instance of "Adiado A" was parked when the count was taken. "Adiado B" adds one and the
    // discarded older one removes one, so the total is unchanged.
    EXPECT_EQ (FakeHostedPlugin::liveInstances(), live);

    // Deferrals nest. This begin raises the depth from one to two and the end after it brings it
    // back to one, so the result stays parked until the last end.
    rig.engine->beginDeferringHostedPluginFinishes();
    rig.engine->endDeferringHostedPluginFinishes();
    pumpMessages (50);
    EXPECT_EQ (rig.engine->insertPlugins[8], nullptr) << "still one deferral left";

    rig.engine->endDeferringHostedPluginFinishes();
    ASSERT_TRUE (pumpUntil ([&] { return second.calls > 0; }, 5000));
    EXPECT_TRUE (second.ok);
    EXPECT_EQ (first.calls, 0);
    EXPECT_EQ (rig.insertOf (8)->getName(), "Adiado B");
}

TEST (HostedPluginFrame, ListenersHearOfAnInstanceBeforeItLeavesButOnlyOnTheMessageThread)
{
    PluginRig rig;
    std::vector<std::tuple<VedizurProcessor::HostedPluginLocation, int, juce::AudioPluginInstance*, juce::String>> heard;

    rig.engine->onHostedPluginWillRetire = [&] (VedizurProcessor::HostedPluginLocation where, int index, juce::AudioPluginInstance* p)
    {
        // The instance is still whole when it is announced.
        heard.emplace_back (where, index, p, p->getName());
    };

    std::vector<std::pair<int, juce::AudioPluginInstance*>> hostHeard;
    rig.engine->hostHooks.setInsertPluginWillRetire ([&] (int slot, juce::AudioPluginInstance* p) { hostHeard.emplace_back (slot, p); });

    ASSERT_TRUE (rig.loadInsert (11, rig.host.add (effectSpec ("Primeiro"))).ok);
    // Kept only to compare addresses. The next load retires this instance, so the pointer must not
    // be followed afterwards.
    auto* first = rig.insertOf (11);
    ASSERT_TRUE (rig.loadInsert (11, rig.host.add (effectSpec ("Segundo"))).ok);

    // One announcement for two loads: the first filled an empty slot and had nothing to retire,
    // the second replaced "Primeiro".
    ASSERT_EQ (heard.size(), 1u);
    EXPECT_EQ (std::get<0> (heard[0]), VedizurProcessor::HostedPluginLocation::insert);
    EXPECT_EQ (std::get<1> (heard[0]), 11);
    EXPECT_EQ (std::get<2> (heard[0]), first);
    EXPECT_EQ (std::get<3> (heard[0]), "Primeiro");
    ASSERT_EQ (hostHeard.size(), 1u);
    EXPECT_EQ (hostHeard[0].first, 11);

    // A null instance, and any call off the message thread, reach nobody.
    rig.engine->notifyHostedPluginWillRetire (VedizurProcessor::HostedPluginLocation::insert, 11, nullptr);
    // The thread is joined before the lists are read, so the checks see the finished call and do
    // not race with it.
    std::thread ([&] { rig.engine->notifyHostedPluginWillRetire (VedizurProcessor::HostedPluginLocation::insert, 11, rig.insertOf (11)); }).join();
    EXPECT_EQ (heard.size(), 1u);
    EXPECT_EQ (hostHeard.size(), 1u);

    // Hooks that throw are skipped; the unload goes on.
    rig.engine->onHostedPluginWillRetire = [] (VedizurProcessor::HostedPluginLocation, int, juce::AudioPluginInstance*) { throw std::runtime_error ("ouvinte"); };
    rig.engine->hostHooks.setInsertPluginWillRetire ([] (int, juce::AudioPluginInstance*) { throw std::runtime_error ("host"); });
    rig.engine->unloadInsert (11);
    EXPECT_EQ (rig.engine->insertPlugins[11], nullptr);
    // The throwing hooks are removed before the rig destroys its engine, so teardown runs without
    // them.
    rig.engine->onHostedPluginWillRetire = nullptr;
    rig.engine->hostHooks.setInsertPluginWillRetire (nullptr);
}

TEST (HostedPluginFrame, ACompletionThatThrowsLeavesTheEngineAsInstalled)
{
    PluginRig rig;
    const auto d = rig.host.add (instrumentSpec ("Conclusao Ruim"));
    int calls = 0;

    ASSERT_TRUE (rig.engine->loadInstrumentPlugin (2, d, true, nullptr, [&] (bool, const juce::String&)
    {
        // Counted before the throw, so the test can tell that the completion ran, and ran only
        // once.
        ++calls;
        throw std::runtime_error ("a completion that throws");
    }));

    ASSERT_TRUE (pumpUntil ([&] { return calls > 0; }, 5000));
    EXPECT_EQ (calls, 1);
    // The instrument stays loaded and its pending flag is cleared although the completion threw. A
    // flag left set would make the layer look as if it were still loading.
    EXPECT_NE (rig.instrumentOf (2), nullptr);
    EXPECT_FALSE (rig.engine->instrumentLoadPending[2]);
}

TEST (HostedPluginFrame, AResultDeliveredOnAnotherThreadIsInstalledOnTheMessageThread)
{
    PluginRig rig;
    rig.host.format->deliverFromOtherThread = true;

    // The helper pumps messages on the test's thread until the completion is called, which gives a
    // result handed over from another thread the chance to be installed here.
    const auto outcome = rig.loadInsert (12, rig.host.add (effectSpec ("Outra Thread")));
    EXPECT_TRUE (outcome.ok);
    EXPECT_NE (rig.insertOf (12), nullptr);
}
