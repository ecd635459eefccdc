// Destroying a layer engine while others still work for it: plug-in loads on their way or parked, a preview being
// prepared, a catalogue scan waiting for another engine's, and deletion through either of its bases.

#include "engine/realtime/TimbreAudition.h"
#include "tests/engine/HostedPluginRig.h"
#include "tests/engine/SoundFontLoads.h"
#include "tests/support/SoundFontBuilder.h"

#include <csignal>
#include <ctime>
#include <future>

#include <pthread.h>

using namespace belvarion::test;
using namespace belvarion::test::hosted;

namespace
{
    /** Destroys the engine on another thread and tells whether that finished within the time (a teardown that
        waits for something that never comes must fail the test, not hang it). */
    bool destroyedWithin (std::unique_ptr<VedizurProcessor> engine, int milliseconds)
    {
        auto done = std::async (std::launch::async, [e = std::move (engine)]() mutable { e.reset(); });
        return done.wait_for (std::chrono::milliseconds (milliseconds)) == std::future_status::ready;
    }

    std::atomic<bool> threadHeldInSignal { false };

    /** Keeps the thread it lands on off its own code for 1.2 s, as a scheduler under heavy load may: longer than
        any stop that gives up on a thread and kills it would wait. Only async-signal-safe calls. */
    void holdThreadInSignal (int)
    {
        threadHeldInSignal.store (true);
        timespec left { 1, 200000000 };

        while (nanosleep (&left, &left) != 0)
        {
        }
    }
}

TEST (EngineTeardown, EveryHostedPlugInIsAnnouncedReleasedAndDeletedAndTheMappingLearnsOfIt)
{
    FakePluginHost host;
    const auto instrument = host.add (instrumentSpec ("Instrumento Final"));
    const auto effect = host.add (effectSpec ("Efeito Final"));
    const int live = FakeHostedPlugin::liveInstances();

    std::atomic<uint64_t> revision { 0 };
    std::vector<std::pair<VedizurProcessor::HostedPluginLocation, int>> announced;
    std::vector<int> hostAnnounced;

    auto* engine = new VedizurProcessor();
    engine->setPluginResources (&host.known, &host.formats, &host.quarantine);
    engine->prepareToPlay (48000.0, 256);
    int completions = 0;
    const auto count = [&completions] (bool, const juce::String&) { ++completions; };

    ASSERT_TRUE (engine->loadInstrumentPlugin (13, instrument, true, nullptr, count));
    ASSERT_TRUE (engine->loadInsert (57, effect, nullptr, count, false));
    ASSERT_TRUE (engine->loadInsert (0, effect, nullptr, count, false));
    ASSERT_TRUE (pumpUntil ([&] { return completions == 3; }, 5000));
    EXPECT_EQ (FakeHostedPlugin::liveInstances(), live + 3);

    engine->hostHooks.setMappingCounters (&revision, nullptr);
    engine->onHostedPluginWillRetire = [&] (VedizurProcessor::HostedPluginLocation where, int index, juce::AudioPluginInstance*)
    { announced.emplace_back (where, index); };
    engine->hostHooks.setInsertPluginWillRetire ([&] (int slot, juce::AudioPluginInstance*) { hostAnnounced.push_back (slot); });

    // Deleting through the change-broadcaster base reaches the same destructor.
    delete static_cast<juce::ChangeBroadcaster*> (engine);

    using Where = VedizurProcessor::HostedPluginLocation;
    const std::vector<std::pair<Where, int>> expected { { Where::insert, 0 }, { Where::insert, 57 }, { Where::instrument, 13 } };
    EXPECT_EQ (announced, expected);
    EXPECT_EQ (hostAnnounced, (std::vector<int> { 0, 57 }));
    EXPECT_GE (revision.load(), 1u);
    EXPECT_EQ (FakeHostedPlugin::liveInstances(), live);
}

TEST (EngineTeardown, LoadsOnTheirWayOrParkedAreDroppedAndTheirCompletionsNeverRun)
{
    FakePluginHost host;
    const auto effect = host.add (effectSpec ("A Caminho"));
    const auto parkedOne = host.add (effectSpec ("Estacionado"));
    const int live = FakeHostedPlugin::liveInstances();
    int completions = 0;
    const auto count = [&completions] (bool, const juce::String&) { ++completions; };

    auto engine = std::make_unique<VedizurProcessor>();
    engine->setPluginResources (&host.known, &host.formats, &host.quarantine);

    // One result parked while deferred, one creation still on its way.
    engine->beginDeferringHostedPluginFinishes();
    ASSERT_TRUE (engine->loadInsert (1, parkedOne, nullptr, count, false));
    ASSERT_TRUE (pumpUntil ([&] { return host.format->lastInstance != nullptr; }, 5000));
    pumpMessages (20);
    EXPECT_EQ (FakeHostedPlugin::liveInstances(), live + 1) << "parked, alive";

    host.format->holdCreations = true;
    ASSERT_TRUE (engine->loadInsert (2, effect, nullptr, count, false));
    ASSERT_TRUE (engine->loadInstrumentPlugin (0, host.add (instrumentSpec ("Tambem A Caminho")), true, nullptr, count));

    engine.reset();
    EXPECT_EQ (FakeHostedPlugin::liveInstances(), live) << "the parked instance went with the engine";

    host.format->holdCreations = false;
    host.format->deliverHeld (2);
    pumpMessages (100);

    EXPECT_EQ (completions, 0);
    EXPECT_EQ (FakeHostedPlugin::liveInstances(), live);
}

TEST (EngineTeardown, AnEngineThatNeverPlayedGoesWithoutWaiting)
{
    auto engine = std::make_unique<VedizurProcessor>();
    EXPECT_TRUE (destroyedWithin (std::move (engine), 10000));
}

TEST (EngineTeardown, AnEngineWhoseScanWaitsForAnotherEnginesScanDoesNotSitThroughIt)
{
    // Another engine's scan holds the process-wide catalogue turn for as long as this test wants.
    auto turn = VedizurTimbreLibrary::takeCatalogueTurn();

    auto engine = std::make_unique<VedizurProcessor>(); // its first scan now waits for the turn
    pumpMessages (100);
    EXPECT_FALSE (engine->entriesReady);

    EXPECT_TRUE (destroyedWithin (std::move (engine), 5000)) << "teardown sat through the other scan";
    turn.unlock();
}

TEST (EngineTeardown, APreviewBeingPreparedStopsWhenTheEngineGoes)
{
    auto engine = std::make_unique<VedizurProcessor>();
    auto* audition = engine->timbreAudition();
    ASSERT_NE (audition, nullptr);

    std::atomic<bool> started { false }, sawStop { false };
    audition->requestCustom ([&] (juce::AudioBuffer<float>&, double&, const std::function<bool()>& stop)
    {
        started = true;

        for (int i = 0; i < 20000 && ! stop(); ++i)
            juce::Thread::sleep (1);

        sawStop = stop();
        return false;
    });

    ASSERT_TRUE (pumpUntil ([&] { return started.load(); }, 5000));
    EXPECT_TRUE (destroyedWithin (std::move (engine), 5000));
    EXPECT_TRUE (sawStop.load());
}

TEST (EngineTeardown, AnIdlePreviewThreadSlowToStopIsWaitedForNeverKilled)
{
    // A thread killed by force unwinds through code that cannot take it and the whole program aborts ("killing
    // thread by force" at close or at a layer change). The preview thread has done its job and stands idle, but
    // it cannot get back to its own code for longer than a short stop timeout: the teardown waits for it.
    auto engine = std::make_unique<VedizurProcessor>();
    auto* audition = engine->timbreAudition();
    ASSERT_NE (audition, nullptr);

    std::atomic<pthread_t> preparer {};
    auto jobAlive = std::make_shared<int> (0);
    std::weak_ptr<int> job = jobAlive;
    audition->requestCustom ([&preparer, alive = std::move (jobAlive)] (juce::AudioBuffer<float>&, double&, const std::function<bool()>&)
    {
        preparer = pthread_self();
        return false;
    });

    ASSERT_TRUE (pumpUntil ([&] { return job.expired(); }, 5000)) << "the preparation ran and its job is gone";

    struct sigaction hold {}, previous {};
    hold.sa_handler = holdThreadInSignal;
    sigemptyset (&hold.sa_mask);
    ASSERT_EQ (sigaction (SIGUSR2, &hold, &previous), 0);
    threadHeldInSignal = false;
    ASSERT_EQ (pthread_kill (preparer.load(), SIGUSR2), 0);
    ASSERT_TRUE (pumpUntil ([] { return threadHeldInSignal.load(); }, 5000));

    LogCapture log;
    EXPECT_TRUE (destroyedWithin (std::move (engine), 20000));
    EXPECT_EQ (log.countContaining ("killing thread by force"), 0);
    sigaction (SIGUSR2, &previous, nullptr);
}

TEST (EngineTeardown, AnEngineFullOfContentFreesItAll)
{
    FakePluginHost host;
    const int live = FakeHostedPlugin::liveInstances();

    SoundFontBuilder b;
    b.addPreset ("Seno", 0, 0, b.addInstrument ("seno", { { b.addSineSample ("seno", 100, 40, 44100, 69, 0.5f) } }));
    const auto font = freshFolder ("teardown-sf2").getChildFile ("seno.sf2");
    ASSERT_TRUE (b.writeTo (font));

    auto engine = std::make_unique<VedizurProcessor>();
    engine->setPluginResources (&host.known, &host.formats, &host.quarantine);
    engine->prepareToPlay (48000.0, 256);

    int completions = 0;
    ASSERT_TRUE (engine->loadInstrumentPlugin (0, host.add (instrumentSpec ("Cheio")), true, nullptr,
                                               [&] (bool, const juce::String&) { ++completions; }));
    ASSERT_TRUE (pumpUntil ([&] { return completions == 1; }, 5000));
    ASSERT_TRUE (loadSoundFontAndWait (*engine, 1, font, 0, true));
    ASSERT_TRUE (engine->loadSolmeaOrganIntoLayer (2, solmeaorgan::SolmeaOrganFamily::pipe, nullptr, true));

    // Sound on every layer while it goes.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    engine->processBlock (buffer, midi);

    engine.reset();
    pumpMessages (50);
    EXPECT_EQ (FakeHostedPlugin::liveInstances(), live);
}
