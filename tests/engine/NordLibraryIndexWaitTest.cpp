// The first Nord request of a run that needs the whole library (a sound select, a section whose sound the library
// chooses, a panel edit's default program) never walks the library on the window's thread: the walk runs on the
// library pool, the layer says that it loads meanwhile, and the request lands when the index does, with the sound it
// would have had on an indexed library; a newer select, a clear, another program or a restore make it stale. (The
// tests hold the pool's turn at the disk, which the walk takes, so the walk waits where a slow disk would keep it.)

#include "tests/engine/NordLoads.h"
#include "tests/engine/NordSessionRig.h"

#include <mutex>

using namespace belvarion::test;
using namespace belvarion::test::nordsession;

namespace
{
    /** A started engine whose library holds three pianos that nothing has indexed yet. */
    struct FreshLibraryRig
    {
        NordRig r;

        explicit FreshLibraryRig (bool indexed = false)
        {
            for (const char* name : { "Grand", "Upright", "Suitcase" })
                r.libraryFile (juce::String (name) + ".npno", nordlib::playablePiano (name));

            r.start();

            if (indexed)
                r.indexLibrary();
        }

        VedizurProcessor& e() { return r.e(); }

        bool anyPianoListed() { return ! e().nordResolver->getAvailablePianos (-1).empty(); }

        /** The panel's pick of piano A by its place in the list, from channel 0. */
        bool pick (int place) { return e().selectNordPianoBankModel (0, 0, 0, 0, place); }

        /** The panel's "next model" of piano A, from channel 0. */
        bool stepOn() { return e().selectNordPianoBankModel (0, 0, 0, +1, -1); }

        bool anyLayerPlaysAPiano()
        {
            for (int l = 0; l < VedizurProcessor::numLayers; ++l)
                if (auto* instance = r.instance (l); instance != nullptr && instance->getKind() == belvarion::nord::NordLayerInstance::piano)
                    return true;

            return false;
        }
    };

    /** What the pick of `place` plays on channel 0 of an engine whose library was indexed before: the sound the pick
        has always brought. */
    juce::String soundOfAPickOnAnIndexedLibrary (int place)
    {
        FreshLibraryRig indexed (true);
        EXPECT_TRUE (indexed.pick (place));
        EXPECT_TRUE (waitForEngineLoads (indexed.e()));
        return indexed.r.timbre (0);
    }
}

TEST (NordLibraryIndexWait, AFirstSelectWaitsForTheWalkOnThePoolAndLandsTheSoundItAlwaysBrought)
{
    const auto expected = soundOfAPickOnAnIndexedLibrary (1);
    ASSERT_TRUE (expected.isNotEmpty());

    FreshLibraryRig t;
    auto& engine = t.e();

    {
        const std::lock_guard<std::mutex> turn (*engine.decodeMutex);
        ASSERT_TRUE (t.pick (1));

        // The pick returned without walking the library: the channel says that it loads, as a Nord load's does.
        EXPECT_FALSE (engine.nordLibraryIndexed);
        EXPECT_FALSE (t.anyPianoListed()) << "the library was walked on the calling thread";
        EXPECT_TRUE (engine.isNordLoading (0));
        EXPECT_TRUE (engine.isNordLoadWaitingItsTurn (0));
        EXPECT_TRUE (engine.isBusyLoading());
        EXPECT_TRUE (engine.layerLoadingName (0).isNotEmpty());
        EXPECT_EQ (t.r.instance (0), nullptr);
    }

    // The walk runs while the message thread does not pump: only the selection waits for the message loop.
    ASSERT_TRUE (waitUntilTheJobHasRead (engine, engine.nordReadBegun[0]));
    EXPECT_TRUE (t.anyPianoListed()) << "the library was walked on a library pool thread";
    EXPECT_EQ (t.r.instance (0), nullptr);

    ASSERT_TRUE (waitForEngineLoads (engine));
    EXPECT_TRUE (engine.nordLibraryIndexed);
    EXPECT_FALSE (engine.nordLibraryIndexQueued);
    ASSERT_NE (t.r.instance (0), nullptr);
    EXPECT_EQ (t.r.instance (0)->getKind(), belvarion::nord::NordLayerInstance::piano);
    EXPECT_EQ (t.r.timbre (0), expected);
    EXPECT_FALSE (engine.isNordLoading (0));
    EXPECT_TRUE (engine.takeUntoldLoadFailures().empty());

    // Indexed now: the next pick chooses at once, as it always did (only its bank is read on the pool).
    const auto before = engine.nordSession.program.piano.layers[0].pianoHash;
    ASSERT_TRUE (t.pick (2));
    EXPECT_NE (engine.nordSession.program.piano.layers[0].pianoHash, before);
    EXPECT_FALSE (engine.nordLibraryIndexQueued);
    ASSERT_TRUE (waitForEngineLoads (engine));
    EXPECT_EQ (t.r.timbre (0), soundOfAPickOnAnIndexedLibrary (2));
}

// While the walk is held: a second pick takes the first one's place, and a clear of the channel, another program or
// the saved state coming back make the pick stale, and its channel no longer says that it loads. The walk is made
// once for everything that waits.
TEST (NordLibraryIndexWait, OnlyTheNewestPickLandsAndAClearAnotherProgramOrARestoreDropsIt)
{
    enum class Then { secondPick, clear, otherProgram, restore };

    for (const auto then : { Then::secondPick, Then::clear, Then::otherProgram, Then::restore })
    {
        SCOPED_TRACE ((int) then);
        FreshLibraryRig t;
        auto& engine = t.e();
        juce::MemoryBlock saved;
        engine.getStateInformation (saved);

        {
            const std::lock_guard<std::mutex> turn (*engine.decodeMutex);
            ASSERT_TRUE (t.pick (1));
            ASSERT_TRUE (engine.isNordLoading (0));

            // Had both landed, the step would go on from the first pick's piano to the third.
            if (then == Then::secondPick)
            {
                ASSERT_TRUE (t.stepOn());
            }
            else if (then == Then::clear)
            {
                engine.clearLayer (0);
            }
            else if (then == Then::otherProgram)
            {
                // On other layers than the pick's: only the program's change makes it stale.
                auto program = emptyProgram ("Outro");
                turnOnOscillatorSynth (program, 0);
                ASSERT_TRUE (engine.loadNordProgramSessionIntoLayers (5, program, {}, {}, true));
            }
            else
            {
                engine.setStateInformation (saved.getData(), (int) saved.getSize());
            }

            // A stale pick no longer shows its channel loading while the walk goes on: it will land nothing.
            EXPECT_EQ (engine.isNordLoading (0), then == Then::secondPick);
            EXPECT_EQ (engine.layerLoadingName (0).isNotEmpty(), then == Then::secondPick);

            EXPECT_FALSE (t.anyPianoListed());
        }

        ASSERT_TRUE (waitForEngineLoads (engine));
        EXPECT_TRUE (engine.nordLibraryIndexed);
        EXPECT_TRUE (engine.takeUntoldLoadFailures().empty());

        if (then == Then::secondPick)
        {
            EXPECT_EQ (t.r.timbre (0), soundOfAPickOnAnIndexedLibrary (0)) << "the first pick landed too";
        }
        else
        {
            EXPECT_FALSE (t.anyLayerPlaysAPiano());
            EXPECT_EQ (engine.nordSession.program.piano.layers[0].pianoHash, 0u);
            EXPECT_FALSE (engine.isNordLoading (0));
        }

        if (then == Then::otherProgram)
        {
            EXPECT_EQ (engine.nordSession.program.name, "Outro");
        }
    }
}

// A section that names no piano, built before anything walked the library (a scene switch, the saved state's
// session), waits for the walk on the pool and then chooses the piano it always chose; a panel edit that turns the
// channel into the default program starts the walk and returns at once.
TEST (NordLibraryIndexWait, ASectionTheLibraryChoosesForAndTheDefaultProgramNeverWalkOnTheCallingThread)
{
    FreshLibraryRig t;
    auto& engine = t.e();
    auto wurli = nordfiles::oneStrokePiano ("Wurli", 600, 1500.0);
    wurli.family = 2;   // an electric piano: piano B's bank
    t.r.libraryFile ("Wurli.npno", nordfiles::pianoFile (wurli));

    {
        const std::lock_guard<std::mutex> turn (*engine.decodeMutex);
        engine.ensureActiveNordProgramForLayer (0);
        ASSERT_TRUE (engine.nordSession.active);
        EXPECT_FALSE (t.anyPianoListed()) << "the default program walked the library on the calling thread";
        EXPECT_TRUE (engine.nordLibraryIndexQueued);

        // Piano B names no piano: the library chooses one once it is walked. The layer is the section's at once.
        ASSERT_TRUE (engine.materializeNordSessionSubLayer (3, 1, 1));
        EXPECT_FALSE (t.anyPianoListed());
        EXPECT_EQ (engine.nordSession.sectionLayers[3], 3);
        EXPECT_TRUE (engine.isNordLoading (3));
        EXPECT_TRUE (engine.isBusyLoading());
    }

    ASSERT_TRUE (waitForEngineLoads (engine));
    EXPECT_EQ (engine.nordSession.program.piano.layers[1].pianoHash, t.r.pianoHash ("Wurli"));
    ASSERT_NE (t.r.instance (3), nullptr);
    EXPECT_EQ (t.r.instance (3)->getKind(), belvarion::nord::NordLayerInstance::piano);
    EXPECT_EQ (t.r.timbre (3), "Live Vavazoz - Wurli");
    EXPECT_EQ (engine.nordSession.sectionLayers[3], 3);
    EXPECT_FALSE (engine.isNordLoading (3));
    EXPECT_TRUE (engine.takeUntoldLoadFailures().empty());
}

// The synth's sample step needs the library's list as a piano pick does: it waits for the walk the same way and lands
// the sample it brings on an indexed library.
TEST (NordLibraryIndexWait, AFirstSampleStepWaitsForTheWalkOnThePool)
{
    const auto stepOnto = [] (FreshLibraryRig& t) { return t.e().selectNordSynthSampleOrOsc (0, 0, false, 0, 0, +1); };
    const auto withSamples = [] (FreshLibraryRig& t)
    {
        t.r.libraryFile ("Worship Warm Pad.nsmp4", nordlib::playableSample());
        t.r.libraryFile ("Choir.nsmp4", nordlib::playableSample());
    };

    FreshLibraryRig indexed;
    withSamples (indexed);
    indexed.r.indexLibrary();
    ASSERT_TRUE (stepOnto (indexed));
    ASSERT_TRUE (waitForEngineLoads (indexed.e()));
    const auto expected = indexed.r.timbre (0);
    ASSERT_TRUE (expected.isNotEmpty());

    FreshLibraryRig t;
    withSamples (t);
    auto& engine = t.e();

    {
        const std::lock_guard<std::mutex> turn (*engine.decodeMutex);
        ASSERT_TRUE (stepOnto (t));
        EXPECT_TRUE (engine.nordResolver->getAvailableSamples().empty()) << "the library was walked on the calling thread";
        EXPECT_TRUE (engine.isNordLoading (0));
        EXPECT_TRUE (engine.isBusyLoading());
    }

    ASSERT_TRUE (waitForEngineLoads (engine));
    ASSERT_NE (t.r.instance (0), nullptr);
    EXPECT_EQ (t.r.instance (0)->getKind(), belvarion::nord::NordLayerInstance::synth);
    EXPECT_EQ (t.r.timbre (0), expected);
    EXPECT_FALSE (engine.nordSession.program.synth.layers[0].useOscillator);
    EXPECT_TRUE (engine.takeUntoldLoadFailures().empty());
}
