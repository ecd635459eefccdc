// What a scene recall costs the device callback. The processor graph takes the engine's callback lock for every
// block, and a suspension of the engine takes that lock too: each time the message thread takes it, a block may find
// it held, and a holder that another process preempts (the machine gives the program no real-time rights) keeps the
// whole graph waiting for a scheduler slice. A recall takes it a few times for the whole engine, never once for each
// of the slots and layers the scene leaves empty.
//
// Counted at the lock itself, by the real-time trap of the test programs, which stands in for the system's mutex
// lock.

#include "engine/state/VedizurProcessor.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

namespace
{
    using belvarion::test::MutexTakes;

    /** Two scenes of built-in organs on a few channels, the other channels and every insert slot empty. */
    struct TwoScenes
    {
        TwoScenes()
        {
            using solmeaorgan::SolmeaOrganFamily;
            engine->prepareToPlay (48000.0, 64);
            engine->loadSolmeaOrganIntoLayer (0, SolmeaOrganFamily::transistor, nullptr, true);
            engine->loadSolmeaOrganIntoLayer (1, SolmeaOrganFamily::worshipHybrid, nullptr, true);
            engine->getStateInformation (scenes[0]);
            engine->loadSolmeaOrganIntoLayer (0, SolmeaOrganFamily::tonewheel, nullptr, true);
            engine->loadSolmeaOrganIntoLayer (2, SolmeaOrganFamily::pipe, nullptr, true);
            engine->getStateInformation (scenes[1]);
        }

        ~TwoScenes() { engine->releaseResources(); }

        /** The stop of a scene change, then the scene's saved state, as the live scenes drive the engine. */
        void recall (int scene)
        {
            engine->stopForSceneChange();
            const auto& state = scenes[(size_t) scene];
            engine->setStateInformation (state.getData(), (int) state.getSize());
        }

        std::unique_ptr<VedizurProcessor> engine = std::make_unique<VedizurProcessor>();
        juce::MemoryBlock scenes[2];
    };
}

TEST (RecallLocks, ARecallTakesTheCallbackLockAFewTimesNotOncePerEmptySlotOrLayer)
{
    if (! belvarion::test::lockTrapInterposed())
        GTEST_SKIP() << "the thread sanitizer takes the locks itself";

    TwoScenes s;

    {
        // The count sees the lock at all: one take of the lock, one suspension.
        const MutexTakes counted (&s.engine->getCallbackLock());
        { const juce::ScopedLock callback (s.engine->getCallbackLock()); }
        s.engine->suspendProcessing (true);
        s.engine->suspendProcessing (false);
        ASSERT_EQ (counted.count(), 3);
    }

    for (int scene : { 0, 1, 0 })
    {
        SCOPED_TRACE ("into scene " + std::to_string (scene));
        const MutexTakes counted (&s.engine->getCallbackLock());
        s.recall (scene);
        EXPECT_LE (counted.count(), 12) << "each take is a block of the device that may wait on the message thread";
        EXPECT_FALSE (s.engine->isSuspended());
    }

    // The recall did what it does: the scene's organs play on their channels.
    EXPECT_TRUE (s.engine->solmeaOrgan[0].load());
    EXPECT_TRUE (s.engine->solmeaOrgan[1].load());
    EXPECT_FALSE (s.engine->solmeaOrgan[2].load());
}
