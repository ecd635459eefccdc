// A section layer of the live Nord session built while the player plays, whose piano bank is not in memory yet: the
// pick returns at once, the bank is read on the library pool while the message thread goes on, the layer says that it
// loads and plays what it had, and the section lands when the bank does; a newer pick, a clear, a new program or a
// restore make the read stale. A bank already in memory lands at once, as before. (The tests hold the pool's turn at
// the disk, so each read waits where a slow disk would keep it.)

#include "tests/engine/NordLoads.h"
#include "tests/engine/NordSessionRig.h"

#include <mutex>
#include <thread>

using namespace belvarion::test;
using namespace belvarion::test::nordsession;

namespace
{
    /** A rig with three pianos in its library and a session on layer 0 whose program plays nothing yet. */
    struct SectionReadRig
    {
        NordRig r;

        SectionReadRig()
        {
            for (const char* name : { "Grand", "Upright", "Suitcase" })
                r.libraryFile (juce::String (name) + ".npno", nordlib::playablePiano (name));

            r.start();
            r.indexLibrary();
            auto& s = e().nordSession;
            s.active = true;
            s.baseLayer = 0;
            s.program = emptyProgram ("Culto");
        }

        VedizurProcessor& e() { return r.e(); }

        std::vector<belvarion::nord::NordLibraryResolver::SoundLocation> pianos()
        {
            auto list = e().nordResolver->getAvailablePianos (0);
            return list.empty() ? e().nordResolver->getAvailablePianos (-1) : list;
        }

        /** The piano's place in the list the sound select steps through. */
        int indexOf (const juce::String& name)
        {
            const auto list = pianos();

            for (size_t i = 0; i < list.size(); ++i)
                if (list[i].entryName == name)
                    return (int) i;

            ADD_FAILURE() << "no piano " << name;
            return -1;
        }

        bool inMemory (const juce::String& name)
        {
            for (const auto& location : pianos())
                if (location.entryName == name)
                    return e().nordResolver->findLoadedPianoBank (location) != nullptr;

            return false;
        }

        /** The sound select's pick of piano A, as the panel's model step makes it. */
        bool pick (const juce::String& name) { return e().selectNordPianoBankModel (0, 0, 0, 0, indexOf (name)); }

        bool plays (const juce::String& name)
        {
            return r.instance (0) != nullptr && r.timbre (0) == "Culto - " + name;
        }
    };
}

TEST (NordSectionRead, APianoPickedWhoseBankIsNotInMemoryIsReadOnThePoolAndLandsOnItsLayer)
{
    SectionReadRig t;
    auto& engine = t.e();
    ASSERT_TRUE (t.pick ("Grand"));
    ASSERT_TRUE (waitForEngineLoads (engine));
    ASSERT_TRUE (t.plays ("Grand"));
    auto* const grand = t.r.instance (0);
    const auto soundBefore = content::peakOf (t.r.rig.playNote (60, 100, 4800)[0]);
    ASSERT_GT (soundBefore, 0.001f);
    ASSERT_FALSE (t.inMemory ("Upright"));

    {
        const std::lock_guard<std::mutex> turn (*engine.decodeMutex);
        ASSERT_TRUE (t.pick ("Upright"));

        // Nothing was read before the pick returned: the layer is the section's, says what it loads and plays
        // what it had.
        EXPECT_FALSE (t.inMemory ("Upright"));
        EXPECT_EQ (t.r.instance (0), grand);
        EXPECT_EQ (engine.nordSession.sectionLayers[2], 0);
        EXPECT_TRUE (engine.isNordLoading (0));
        EXPECT_TRUE (engine.isBusyLoading());
        EXPECT_EQ (engine.layerLoadingName (0), "Upright");
        EXPECT_NEAR (content::peakOf (t.r.rig.playNote (60, 100, 4800)[0]), soundBefore, soundBefore * 0.5f);

        // A save meanwhile keeps the channel's choice.
        juce::MemoryBlock state;
        engine.getStateInformation (state);
        const auto saved = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (saved, nullptr);
        const auto* session = saved->getChildByName ("NORD_SESSION");
        ASSERT_NE (session, nullptr);
        EXPECT_EQ (session->getIntAttribute ("pno0Hash"), (int) (int32_t) engine.nordSession.program.piano.layers[0].pianoHash);
    }

    // The pool reads the bank while the message thread does not pump: only the hand-back waits for it.
    ASSERT_TRUE (waitUntilTheJobHasRead (engine, engine.nordReadBegun[0]));
    EXPECT_TRUE (t.inMemory ("Upright")) << "the bank was read on a library pool thread";
    EXPECT_EQ (t.r.instance (0), grand);

    ASSERT_TRUE (waitForEngineLoads (engine));
    EXPECT_TRUE (t.plays ("Upright"));
    EXPECT_FALSE (engine.isNordLoading (0));
    EXPECT_TRUE (engine.layerLoadingName (0).isEmpty());
    EXPECT_EQ (engine.nordSession.ownedLayerMask, 1u << 0);
    EXPECT_TRUE (engine.takeUntoldLoadFailures().empty());
    EXPECT_GT (content::peakOf (t.r.rig.playNote (60, 100, 4800)[0]), 0.001f);
}

// Two quick picks: the first still on its way never lands, whether the second's bank is in memory (it lands at once)
// or is read after the first's.
TEST (NordSectionRead, OfTwoQuickPicksOnlyTheNewestLands)
{
    for (const bool secondInMemory : { true, false })
    {
        SCOPED_TRACE (secondInMemory ? "the second in memory" : "both read on the pool");
        SectionReadRig t;
        auto& engine = t.e();

        if (secondInMemory)
        {
            ASSERT_TRUE (t.pick ("Grand"));
            ASSERT_TRUE (waitForEngineLoads (engine));
        }

        const juce::String second = secondInMemory ? "Grand" : "Suitcase";
        belvarion::nord::NordLayerInstance* landedAtOnce = nullptr;

        {
            const std::lock_guard<std::mutex> turn (*engine.decodeMutex);
            ASSERT_TRUE (t.pick ("Upright"));
            ASSERT_TRUE (t.pick (second));

            if (secondInMemory)
            {
                EXPECT_TRUE (t.plays ("Grand"));
                landedAtOnce = t.r.instance (0);
            }
            else
            {
                EXPECT_EQ (engine.layerLoadingName (0), "Suitcase");
            }
        }

        ASSERT_TRUE (waitForEngineLoads (engine));
        EXPECT_TRUE (t.plays (second)) << t.r.timbre (0);

        if (secondInMemory)
        {
            EXPECT_EQ (t.r.instance (0), landedAtOnce) << "the first pick's hand-back built the layer again";
        }
        EXPECT_EQ (engine.nordSession.sectionLayers[2], 0);
        EXPECT_TRUE (engine.takeUntoldLoadFailures().empty());
    }
}

// A pick still on its way, then the layer is cleared, a new program takes the session, or the saved state comes back:
// the piano never lands.
TEST (NordSectionRead, APickOvertakenByAClearANewProgramOrARestoreNeverLands)
{
    enum class Then { clear, newProgram, restore };

    for (const auto then : { Then::clear, Then::newProgram, Then::restore })
    {
        SCOPED_TRACE ((int) then);
        SectionReadRig t;
        auto& engine = t.e();
        ASSERT_TRUE (t.pick ("Grand"));
        ASSERT_TRUE (waitForEngineLoads (engine));
        juce::MemoryBlock before;
        engine.getStateInformation (before);

        {
            const std::lock_guard<std::mutex> turn (*engine.decodeMutex);
            ASSERT_TRUE (t.pick ("Upright"));
            ASSERT_TRUE (engine.isNordLoading (0));

            if (then == Then::clear)
            {
                engine.clearLayer (0);
            }
            else if (then == Then::newProgram)
            {
                auto program = emptyProgram ("Outro");
                turnOnOscillatorSynth (program, 0);
                ASSERT_TRUE (engine.loadNordProgramSessionIntoLayers (0, program, {}, {}, true));
            }
            else
            {
                // The restore brings the saved piano back by a load of its own.
                engine.setStateInformation (before.getData(), (int) before.getSize());
            }

            EXPECT_TRUE (! engine.isNordLoading (0) || engine.nordJobRestoring[0]);
        }

        ASSERT_TRUE (waitForEngineLoads (engine));
        EXPECT_FALSE (t.r.timbre (0).contains ("Upright")) << t.r.timbre (0);
        EXPECT_TRUE (engine.takeUntoldLoadFailures().empty());

        if (then == Then::clear)
        {
            EXPECT_EQ (t.r.instance (0), nullptr);
        }
        else if (then == Then::newProgram)
        {
            EXPECT_EQ (t.r.timbre (0), "Outro - Stage 4 Synth");
        }
        else
        {
            EXPECT_NE (t.r.instance (0), nullptr);
            EXPECT_TRUE (t.r.timbre (0).contains ("Grand")) << t.r.timbre (0);
        }
    }
}

TEST (NordSectionRead, APianoAlreadyInMemoryLandsAtOnce)
{
    SectionReadRig t;
    auto& engine = t.e();

    for (const auto& location : t.pianos())
    {
        if (location.entryName == "Upright")
        {
            ASSERT_NE (engine.nordResolver->loadPianoBank (location), nullptr);
        }
    }

    const std::lock_guard<std::mutex> turn (*engine.decodeMutex);
    ASSERT_TRUE (t.pick ("Upright"));
    EXPECT_TRUE (t.plays ("Upright"));
    EXPECT_FALSE (engine.isNordLoading (0));
    EXPECT_EQ (engine.loadsInFlight->load(), 0);
    EXPECT_EQ (engine.nordSession.sectionLayers[2], 0);
}

// A picked piano whose bank cannot be read (its file damaged after it was listed): the layer plays what it had and
// the failure is told as a Nord load's is.
TEST (NordSectionRead, APickedPianoThatCannotBeReadLeavesTheLayerAsItWasAndIsTold)
{
    SectionReadRig t;
    auto& engine = t.e();
    ASSERT_TRUE (t.pick ("Grand"));
    ASSERT_TRUE (waitForEngineLoads (engine));
    auto* const grand = t.r.instance (0);

    auto damaged = nordlib::playablePiano ("Upright");
    damaged.resize (damaged.size() / 2);
    const auto upright = t.r.libraryFile ("Upright.npno", damaged);

    ASSERT_TRUE (t.pick ("Upright"));
    EXPECT_TRUE (engine.isNordLoading (0));
    ASSERT_TRUE (waitForEngineLoads (engine));
    EXPECT_EQ (t.r.instance (0), grand);
    EXPECT_TRUE (t.plays ("Grand"));
    EXPECT_EQ (engine.nordSession.sectionLayers[2], 0);
    const std::vector<belvarion::engine::LayerLoadFailure> told {
        { 0, "Upright.npno", belvarion::engine::loadfailure::damagedNordPiano(), upright.getFullPathName() } };
    EXPECT_EQ (engine.takeUntoldLoadFailures(), told);
}

// A synth section that names no sample, whose sample the library chooses but cannot read once it is read on the pool:
// the section plays the warm pad instead, as when the library holds no sample at all.
TEST (NordSectionRead, AChosenSampleThatCannotBeReadLeavesTheWarmPad)
{
    SectionReadRig t;
    auto& engine = t.e();
    auto damaged = nordlib::playableSample();
    damaged.resize (damaged.size() / 2);
    t.r.libraryFile ("Worship Warm Pad.nsmp4", nordlib::playableSample());
    t.r.indexLibrary();
    t.r.libraryFile ("Worship Warm Pad.nsmp4", damaged);

    ASSERT_TRUE (engine.materializeNordSessionSubLayer (2, 2, 0));
    EXPECT_TRUE (engine.isNordLoading (2));
    ASSERT_TRUE (waitForEngineLoads (engine));
    const auto& synth = engine.nordSession.program.synth.layers[0];
    EXPECT_TRUE (synth.useOscillator);
    EXPECT_EQ (synth.ampEnvAttack, 52);
    EXPECT_EQ (synth.filterCutoff, 68);
    EXPECT_EQ (t.r.timbre (2), "Culto - Warm Vavazoz Pad");
    EXPECT_EQ (engine.nordSession.sectionLayers[4], 2);
}

// The saved session's synth names no sample, so its read on the pool warms another one than the library then chooses:
// the choice is read on the pool too, the layer says that it loads meanwhile, and the section lands with the saved program level. (Its pianos
// are in memory once the session's read has warmed them: they land as it installs.)
TEST (NordSectionRead, ARestoredSynthWhoseSampleTheLibraryChoosesIsReadOnThePool)
{
    SectionReadRig t;
    auto& engine = t.e();
    // The loop, indexed first, is what a sample named by nothing resolves to; the pad is the library's choice.
    t.r.libraryFile ("Drum Loop.nsmp4", nordlib::playableSample());
    t.r.indexLibrary();
    t.r.libraryFile ("Worship Warm Pad.nsmp4", nordlib::playableSample());
    t.r.indexLibrary();
    const auto padInMemory = [&]
    {
        for (const auto& location : engine.nordResolver->getAvailableSamples())
            if (location.entryName == "Worship Warm Pad")
                return engine.nordResolver->findLoadedSampleBank (location) != nullptr;

        return false;
    };

    auto& s = engine.nordSession;
    s.program.synth.sectionOn[0] = true;
    s.program.synth.layers[0].on[0] = true;
    s.program.synth.layers[0].useOscillator = false;
    s.sectionLayers[4] = 0;
    s.ownedLayerMask = 1u << 0;
    s.primarySubGain = 0.8f;
    juce::MemoryBlock state;
    engine.getStateInformation (state);
    ASSERT_EQ (t.r.instance (0), nullptr);
    ASSERT_FALSE (padInMemory());

    engine.setStateInformation (state.getData(), (int) state.getSize());
    const auto begun = engine.nordSessionReadBegun;
    ASSERT_NE (begun, nullptr);

    // The session's read has taken the turn at the disk; without the message loop its hand-back cannot run yet.
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) waitBoundMs;

    while (! begun->load() && juce::Time::getMillisecondCounter() < until)
        std::this_thread::yield();

    ASSERT_TRUE (begun->load());

    {
        // Taken once the read has let go of it: what its hand-back starts cannot read the pad.
        const std::lock_guard<std::mutex> turn (*engine.decodeMutex);
        ASSERT_TRUE (pumpUntil ([&] { return ! engine.nordSessionReading; }, waitBoundMs));
        EXPECT_TRUE (s.active);
        EXPECT_EQ (s.sectionLayers[4], 0);
        EXPECT_TRUE (engine.isNordLoading (0));
        EXPECT_EQ (engine.layerLoadingName (0), "Worship Warm Pad");
        EXPECT_FALSE (padInMemory());
    }

    ASSERT_TRUE (waitForEngineLoads (engine));
    ASSERT_NE (t.r.instance (0), nullptr);
    EXPECT_EQ (t.r.instance (0)->getKind(), belvarion::nord::NordLayerInstance::synth);
    EXPECT_EQ (s.program.synth.layers[0].sampleHash, belvarion::nord::nordSoundNameHash ("Worship Warm Pad"));
    EXPECT_FALSE (s.program.synth.layers[0].useOscillator);
    EXPECT_EQ (s.ownedLayerMask, 1u << 0);
    EXPECT_FLOAT_EQ (s.primarySubGain, 0.8f);
    EXPECT_TRUE (engine.takeUntoldLoadFailures().empty());
}
