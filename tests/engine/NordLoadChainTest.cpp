// Nord files into the real engine: loose piano and sample files (read off the calling thread, the newest request
// landing), a program's piano read off it with the program, bundles with and without an entry path and selector,
// bundles in memory, the bounded read of program files, the session's section layers built on demand (with the
// library's choice of a sound), and the firmware-wave job.

#include "engine/content/NordSectionLoading.h"
#include "tests/engine/NordLoads.h"
#include "tests/engine/NordSessionRig.h"
#include "tests/nord/formats/Stage4TestSupport.h"

#include <mutex>
#include <thread>

using namespace belvarion::test;
using namespace belvarion::test::nordsession;

namespace
{
    /** A program file: piano A on in scene 1 naming `pianoHash`, synth C on the oscillator. */
    Bytes nordPianoProgramFile (uint32_t pianoHash)
    {
        stage4::ProgramBuilder b;
        b.put (0, 277, 1, 1)                  // piano section on in scene 1 (layer A then plays)
         .put (10, 20, 32, pianoHash)         // piano A's sound
         .put (17, 0, 1, 1);                  // synth C plays an oscillator
        return b.bytes();
    }
}

TEST (NordLoadChain, RefusesBadLayersAndMissingFiles)
{
    NordRig r;
    const auto piano = r.libraryFile ("Grand.npno", nordlib::playablePiano ("Grand"));
    r.start();

    EXPECT_FALSE (r.e().loadNordIntoLayer (14, piano, {}, true));
    EXPECT_FALSE (r.e().loadNordIntoLayer (0, piano.getSiblingFile ("missing.npno"), {}, true));
    EXPECT_FALSE (r.e().nordLibraryIndexed);   // nothing indexed for a refused load

    const uint8_t fewBytes[15] = {};
    EXPECT_FALSE (r.e().loadNordFromMemoryIntoLayer (0, fewBytes, sizeof (fewBytes), "a.npno", true));
    EXPECT_FALSE (r.holdsContent (0));
}

TEST (NordLoadChain, LoosePianoAndSampleFilesBecomeOneEngineEach)
{
    NordRig r;
    const auto piano = r.libraryFile ("Grand.npno", nordlib::playablePiano ("Grand"));
    const auto sample = r.libraryFile ("Choir.nsmp4", nordlib::playableSample());
    r.start();

    ASSERT_TRUE (loadNordAndWait (r.e(), 0, piano, {}, true));
    EXPECT_TRUE (r.e().nordLibraryIndexed);   // the first load fills the index
    ASSERT_NE (r.instance (0), nullptr);
    EXPECT_EQ (r.instance (0)->getKind(), belvarion::nord::NordLayerInstance::piano);
    EXPECT_EQ (r.lib (0), "Nord Piano Library");
    EXPECT_EQ (r.e().category[0], "PIANOS");
    EXPECT_EQ (r.e().nordPath[0], piano.getFullPathName());

    ASSERT_TRUE (loadNordAndWait (r.e(), 1, sample, {}, true));
    EXPECT_EQ (r.instance (1)->getKind(), belvarion::nord::NordLayerInstance::synth);
    EXPECT_EQ (r.lib (1), "Nord Sample Library v4");
    EXPECT_EQ (r.e().category[1], "PADS");
}

// The file is read and its engine built on the engine's library pool, never on the calling thread: the request
// returns at once, the layer plays what it had and says what it is loading until the engine lands, and a save in
// between keeps the choice of an empty layer. A newer request, or a clear, takes the place of one still on its way:
// only the newest lands. (The test holds the pool's turn at the disk, so each job waits where a slow disk would keep
// it.)
TEST (NordLoadChain, TheFileIsReadOffTheCallingThreadAndOnlyTheNewestRequestLands)
{
    NordRig r;
    const auto grand = r.libraryFile ("Grand.npno", nordlib::playablePiano ("Grand"));
    const auto upright = r.libraryFile ("Upright.npno", nordlib::playablePiano ("Upright"));
    const auto choir = r.libraryFile ("Choir.nsmp4", nordlib::playableSample());
    r.start();
    auto& engine = r.e();
    ASSERT_TRUE (loadNordAndWait (engine, 0, grand, {}, true));
    auto* const playing = r.instance (0);
    const auto soundBefore = content::peakOf (r.rig.playNote (60, 100, 4800)[0]);
    ASSERT_GT (soundBefore, 0.001f);

    {
        const std::lock_guard<std::mutex> turn (*engine.decodeMutex);
        ASSERT_TRUE (engine.loadNordIntoLayer (0, upright, {}, true));
        EXPECT_EQ (r.instance (0), playing) << "the file was read before the request returned";
        EXPECT_EQ (r.timbre (0), "Grand");
        EXPECT_TRUE (engine.isBusyLoading());
        EXPECT_EQ (engine.layerLoadingName (0), "Upright");
        EXPECT_NEAR (content::peakOf (r.rig.playNote (60, 100, 4800)[0]), soundBefore, soundBefore * 0.5f)
            << "the layer plays what it had meanwhile";

        ASSERT_TRUE (engine.loadNordIntoLayer (1, choir, {}, true));
        juce::MemoryBlock state;
        engine.getStateInformation (state);
        const auto saved = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (saved, nullptr);
        const auto* layer = saved->getChildByAttribute ("index", "1");
        ASSERT_NE (layer, nullptr);
        EXPECT_EQ (layer->getIntAttribute ("nordEngine"), 1) << "a close now keeps the channel's choice";
        EXPECT_EQ (layer->getStringAttribute ("nordPath"), "Library/Choir.nsmp4");

        // Layer 2: a second request overtakes the first. Layer 3: a clear drops the request.
        ASSERT_TRUE (engine.loadNordIntoLayer (2, grand, {}, true));
        ASSERT_TRUE (engine.loadNordIntoLayer (2, upright, {}, true));
        EXPECT_EQ (engine.layerLoadingName (2), "Upright");
        ASSERT_TRUE (engine.loadNordIntoLayer (3, grand, {}, true));
        engine.clearLayer (3);
        EXPECT_TRUE (engine.layerLoadingName (3).isEmpty());
    }

    ASSERT_TRUE (waitForEngineLoads (engine));
    EXPECT_EQ (r.timbre (0), "Upright");
    EXPECT_TRUE (engine.layerLoadingName (0).isEmpty());
    EXPECT_EQ (r.instance (1)->getKind(), belvarion::nord::NordLayerInstance::synth);
    EXPECT_EQ (r.timbre (2), "Upright");
    EXPECT_EQ (engine.nordPath[2], upright.getFullPathName());
    EXPECT_EQ (r.instance (3), nullptr);
    EXPECT_FALSE (r.holdsContent (3));
    EXPECT_TRUE (engine.takeUntoldLoadFailures().empty());
    EXPECT_GT (content::peakOf (r.rig.playNote (60, 100, 4800)[0]), 0.001f);
}

TEST (NordLoadChain, ADamagedPianoOrSampleFileIsReportedAndTheLayerKeepsItsSound)
{
    // Damaged copies of files that load: cut in half, the container header alone, the sound chunk's mark garbled.
    const auto piano = nordlib::playablePiano ("Grand");
    const auto sample = nordlib::playableSample();
    const auto cutInHalf = [] (Bytes b) { b.resize (b.size() / 2); return b; };
    const auto headerOnly = [] (Bytes b) { b.resize (48); return b; };
    const auto garbled = [] (Bytes b) { std::memcpy (b.data() + 48, "XXXX", 4); return b; };
    const struct { const char* file; const char* stem; Bytes bytes; } damaged[] = {
        { "Cut Grand.npno", "Cut Grand", cutInHalf (piano) },
        { "Bare Grand.npno", "Bare Grand", headerOnly (piano) },
        { "Garbled Grand.npno", "Garbled Grand", garbled (piano) },
        { "Cut Choir.nsmp4", "Cut Choir", cutInHalf (sample) },
        { "Bare Choir.nsmp4", "Bare Choir", headerOnly (sample) },
    };

    NordRig r;
    const auto good = r.libraryFile ("Grand.npno", piano);
    std::vector<juce::File> files;

    for (const auto& d : damaged)
        files.push_back (r.libraryFile (d.file, d.bytes));

    r.start();
    ASSERT_TRUE (loadNordAndWait (r.e(), 0, good, {}, true));
    auto* const before = r.instance (0);
    const auto soundBefore = content::peakOf (r.rig.playNote (60, 100, 4800)[0]);
    ASSERT_GT (soundBefore, 0.001f);

    for (size_t i = 0; i < files.size(); ++i)
    {
        SCOPED_TRACE (damaged[i].file);
        EXPECT_FALSE (loadNordAndWait (r.e(), 0, files[i], {}, true));

        // Reported as every failed load is: the log line and the layer's failure text.
        EXPECT_EQ (r.rig.log.linesStartingWith ("BIBLIOTECA: falha segura ao carregar " + juce::String (damaged[i].stem) + " (").size(), 1);
        EXPECT_TRUE (r.e().loadFailed[0].load());

        {
            const juce::ScopedLock names (r.e().namesLock);
            EXPECT_EQ (r.e().loadFailureText[0], juce::String::fromUTF8 ("Falha ao carregar — ") + damaged[i].file);
        }

        // Kept for the screen with its reason, once.
        const bool pianoFile = juce::String (damaged[i].file).endsWith (".npno");
        const std::vector<belvarion::engine::LayerLoadFailure> told {
            { 0, damaged[i].file, pianoFile ? belvarion::engine::loadfailure::damagedNordPiano()
                                            : belvarion::engine::loadfailure::damagedNordSamples(), files[i].getFullPathName() } };
        EXPECT_EQ (r.e().takeUntoldLoadFailures(), told);

        // The layer plays what it played before.
        EXPECT_EQ (r.instance (0), before);
        EXPECT_EQ (r.timbre (0), "Grand");
        EXPECT_EQ (r.e().nordPath[0], good.getFullPathName());
        EXPECT_NEAR (content::peakOf (r.rig.playNote (60, 100, 4800)[0]), soundBefore, soundBefore * 0.5f);
    }

    // The next load that works clears the failure.
    ASSERT_TRUE (loadNordAndWait (r.e(), 0, good, {}, true));
    EXPECT_FALSE (r.e().loadFailed[0].load());
}

TEST (NordLoadChain, BundleEntriesProgramsFirstAndSelectorsPickOneSectionLayer)
{
    NordRig r;
    r.libraryFile ("Grand.npno", nordlib::playablePiano ("Grand"));
    const auto program = nordPianoProgramFile (belvarion::nord::nordSoundNameHash ("Grand"));
    const auto bundle = nordlib::writeZip (r.nordPlaces.data.getChildFile ("Songs/Culto.ns4pb"),
                                           { { "Samples/Pad.nsmp4", nordlib::playableSample() },
                                             { "Progs/Song.ns4p", program } });
    r.start();

    // Without an entry path the program wins over the sample before it, and becomes the session.
    ASSERT_TRUE (loadNordAndWait (r.e(), 3, bundle, {}, true));
    EXPECT_TRUE (r.e().nordSession.active);
    EXPECT_EQ (r.e().nordSession.sectionLayers[2], 3);
    EXPECT_EQ (r.e().nordSession.baseSubpath, "Progs/Song.ns4p");
    EXPECT_EQ (r.e().nordSubpath[3], "Progs/Song.ns4p#PIANO=0");
    EXPECT_EQ (r.e().nordPath[3], bundle.getFullPathName());

    // An entry path with a selector (matched ignoring case and slashes): only synth C, in the given layer, and
    // the session the layer did not belong to goes on.
    ASSERT_TRUE (loadNordAndWait (r.e(), 9, bundle, "progs\\SONG.ns4p#SYNTH=2", true));
    ASSERT_NE (r.instance (9), nullptr);
    EXPECT_EQ (r.instance (9)->getKind(), belvarion::nord::NordLayerInstance::synth);
    EXPECT_EQ (r.e().nordSubpath[9], "progs\\SONG.ns4p#SYNTH=2");   // as given, so a restore finds it again
    EXPECT_EQ (r.e().nordSession.ownedLayerMask, 1u << 3);

    EXPECT_FALSE (loadNordAndWait (r.e(), 10, bundle, "Progs/Other.ns4p", true));
}

TEST (NordLoadChain, InMemoryBundlesGoByArchiveOrderAndLeaveAFileToRestoreFrom)
{
    NordRig r;
    const auto pianoFile = r.libraryFile ("Grand.npno", nordlib::playablePiano ("Grand"));
    r.start();
    r.indexLibrary();

    const auto program = nordPianoProgramFile (belvarion::nord::nordSoundNameHash ("Grand"));
    const auto pianoFirst = nordfiles::zipOf ({ { "A/Upright.npno", nordlib::playablePiano ("Upright") },
                                                { "B/Song.ns4p", program } });
    ASSERT_TRUE (r.e().loadNordFromMemoryIntoLayer (2, pianoFirst.data(), pianoFirst.size(), "Mem.ns4pb", true));
    EXPECT_FALSE (r.e().nordSession.active);
    EXPECT_EQ (r.timbre (2), "Upright");

    // A program held only in memory whose piano lies in a loose file: the layer names that file.
    const auto programOnly = nordfiles::zipOf ({ { "B/Song.ns4p", program } });
    ASSERT_TRUE (r.e().loadNordFromMemoryIntoLayer (4, programOnly.data(), programOnly.size(), "Mem2.ns4pb", true));
    EXPECT_EQ (r.e().nordPath[4], pianoFile.getFullPathName());
    EXPECT_TRUE (r.e().nordSubpath[4].isEmpty());
}

TEST (NordLoadChain, AnOversizedProgramFileIsNotReadWhole)
{
    NordRig r;
    r.start();
    const auto big = r.nordPlaces.data.getChildFile ("Huge.ns4p");
    {
        auto head = nordPianoProgramFile (0);
        juce::FileOutputStream out (big);
        ASSERT_TRUE (out.openedOk());
        out.write (head.data(), head.size());
        const std::vector<char> zeros (1 << 20, 0);

        for (int i = 0; i < 17; ++i)
            out.write (zeros.data(), zeros.size());
    }

    EXPECT_FALSE (loadNordAndWait (r.e(), 0, big, {}, true));
    EXPECT_FALSE (r.holdsContent (0));
}

TEST (NordMaterialise, ASynthWithoutASampleTakesTheBestScoredOneOrTheOscillatorPad)
{
    for (const bool withSamples : { true, false })
    {
        NordRig r;

        if (withSamples)
        {
            r.libraryFile ("Worship Warm Pad.nsmp4", nordlib::playableSample());
            r.libraryFile ("Drum Loop.nsmp4", nordlib::playableSample());
        }

        r.start();
        auto& s = r.e().nordSession;
        s.active = true;
        s.baseLayer = 2;
        s.program = emptyProgram ("Culto");
        *r.e().layers[2].vol = 0.6f;

        ASSERT_TRUE (r.e().materializeNordSessionSubLayer (2, 2, 0));
        ASSERT_TRUE (waitForEngineLoads (r.e()));   // the chosen sample is read on the library pool
        const auto& synth = s.program.synth.layers[0];
        ASSERT_NE (r.instance (2), nullptr);
        EXPECT_EQ (s.sectionLayers[4], 2);
        EXPECT_EQ (s.ownedLayerMask, 1u << 2);

        if (withSamples)
        {
            EXPECT_EQ (synth.sampleHash, belvarion::nord::nordSoundNameHash ("Worship Warm Pad"));
            EXPECT_FALSE (synth.useOscillator);
            EXPECT_EQ (r.timbre (2), "Culto - " + r.instance (2)->getDisplayName().fromFirstOccurrenceOf (" - ", false, false));
        }
        else
        {
            EXPECT_TRUE (synth.useOscillator);
            EXPECT_EQ (synth.oscBank, 1);
            EXPECT_EQ (synth.ampEnvAttack, 52);
            EXPECT_EQ (synth.filterCutoff, 68);
            EXPECT_EQ (r.timbre (2), "Culto - Warm Vavazoz Pad");
        }

        // On the anchor the fader stays the user's; the section level (100) becomes the program gain.
        EXPECT_FLOAT_EQ (r.e().layers[2].vol->get(), 0.6f);
        EXPECT_NEAR (s.primarySubGain, std::pow (10.0f, -4.2f / 20.0f), 1.0e-4f);
        EXPECT_TRUE (r.e().nordSessionActive.load());
    }

    EXPECT_EQ (belvarion::engine::nordsection::sampleChoiceScore ("worship warm pad"), 145);
    EXPECT_EQ (belvarion::engine::nordsection::sampleChoiceScore ("soft strings choir"), 24);
    EXPECT_EQ (belvarion::engine::nordsection::sampleChoiceScore ("bass drum"), -80);
}

TEST (NordMaterialise, PianoBWithoutASoundTakesAnotherElectricPianoOrAnyPiano)
{
    const auto pianoOfBank = [] (const std::string& name, uint8_t bank)
    {
        auto spec = nordfiles::oneStrokePiano (name, 600, 1500.0);
        spec.family = bank;

        return nordfiles::pianoFile (spec);
    };

    for (const bool electricOnHand : { true, false })
    {
        NordRig r;
        r.libraryFile ("Grand.npno", nordlib::playablePiano ("Grand"));

        if (electricOnHand)
        {
            r.libraryFile ("Suitcase.npno", pianoOfBank ("Suitcase", 2));
            r.libraryFile ("Wurli.npno", pianoOfBank ("Wurli", 2));
        }

        r.start();
        auto& s = r.e().nordSession;
        s.active = true;
        s.baseLayer = 0;
        s.containerPath = "/programas/Culto.ns4p";
        s.program = emptyProgram();
        s.program.piano.layers[0].pianoHash = r.pianoHash (electricOnHand ? "Suitcase" : "Grand");

        ASSERT_TRUE (r.e().materializeNordSessionSubLayer (3, 1, 1));
        ASSERT_TRUE (waitForEngineLoads (r.e()));
        EXPECT_EQ (s.program.piano.layers[1].pianoHash, r.pianoHash (electricOnHand ? "Wurli" : "Grand"));
        EXPECT_EQ (s.sectionLayers[3], 3);
        EXPECT_EQ (r.e().nordPath[3], "/programas/Culto.ns4p");
        EXPECT_EQ (r.e().nordSubpath[3], "#PIANO=1");
        ASSERT_NE (r.instance (3), nullptr);
        EXPECT_EQ (r.instance (3)->getKind(), belvarion::nord::NordLayerInstance::piano);
    }
}

TEST (NordMaterialise, RefusesWhatItCannotBuild)
{
    NordRig r;
    r.start();

    // No session.
    EXPECT_FALSE (r.e().materializeNordSessionSubLayer (1, 0, 0));

    auto& s = r.e().nordSession;
    s.active = true;
    s.program = emptyProgram();
    s.program.piano.layers[0].pianoHash = 0x0badf00du;   // named, but not in the library

    struct Case { int layer, kind, index; };

    for (const auto& c : { Case { 14, 0, 0 }, Case { 1, 0, 2 }, Case { 1, 3, 0 }, Case { 1, 1, 0 } })
        EXPECT_FALSE (r.e().materializeNordSessionSubLayer (c.layer, c.kind, c.index)) << c.kind << "/" << c.index;

    EXPECT_EQ (s.ownedLayerMask, 0u);
    EXPECT_FALSE (r.e().nordSessionBusy);
    EXPECT_EQ (r.instance (1), nullptr);
}

TEST (NordFirmwareWaves, OneJobPerUpdateFileLoggedAndJoinable)
{
    NordRig r;
    const auto update = r.nordPlaces.data.getChildFile ("Nord Stage 4 OS v1.zip");
    ASSERT_TRUE (update.replaceWithText ("nothing usable"));

    auto job = belvarion::engine::NordFirmwareWaveJob::startFor (update);
    ASSERT_NE (job, nullptr);
    EXPECT_EQ (belvarion::engine::NordFirmwareWaveJob::startFor (update), nullptr);   // once per file and run
    ASSERT_TRUE (job->waitUntilFinished (10000));
    EXPECT_EQ (r.rig.log.linesStartingWith ("NORD-WAVES: ").size(), 1);
    EXPECT_TRUE (r.rig.log.linesStartingWith ("NORD-WAVES: ")[0] == "NORD-WAVES: 0" + juce::String::fromUTF8 (" ondas lidas de ")
                                                                     + update.getFullPathName());
    job.reset();

    // A job stopped at once (as the engine's destructor does) joins without logging.
    const auto other = r.nordPlaces.data.getChildFile ("Nord Stage 4 OS v2.zip");
    ASSERT_TRUE (other.replaceWithText ("nothing usable either"));
    belvarion::engine::NordFirmwareWaveJob::startFor (other).reset();
    EXPECT_LE (r.rig.log.linesStartingWith ("NORD-WAVES: ").size(), 2);
    EXPECT_EQ (belvarion::engine::NordFirmwareWaveJob::startFor ({}), nullptr);
}

TEST (NordFirmwareWaves, TwoIndexRefreshesWithTheSameUpdateFileReadItOnce)
{
    NordRig r;
    const auto update = r.nordPlaces.nordFolder().getChildFile ("Nord Stage 4 OS v3.zip");
    update.getParentDirectory().createDirectory();
    ASSERT_TRUE (update.replaceWithText ("not an update"));
    r.start();

    r.e().refreshNordLibraryIndex();
    r.e().refreshNordLibraryIndex();
    const auto line = "NORD-WAVES: 0" + juce::String::fromUTF8 (" ondas lidas de ") + update.getFullPathName();
    EXPECT_TRUE (pumpUntil ([&] { return r.rig.log.linesStartingWith ("NORD-WAVES: ").contains (line); }, 10000));
    juce::Thread::sleep (50);
    EXPECT_EQ (r.rig.log.linesStartingWith ("NORD-WAVES: ").size(), 1);
}

// The load that fills the library's index fills it even when its file is gone by its turn at the disk: the loads
// queued behind it count on that index and never walk the library themselves.
TEST (NordLoadChain, TheLoadThatFillsTheIndexFillsItEvenWhenItsFileIsGone)
{
    NordRig r;
    const auto grand = r.libraryFile ("Grand.npno", nordlib::playablePiano ("Grand"));
    const auto gone = r.libraryFile ("Gone.npno", nordlib::playablePiano ("Gone"));
    r.start();
    auto& engine = r.e();

    {
        const std::lock_guard<std::mutex> turn (*engine.decodeMutex);
        ASSERT_TRUE (engine.loadNordIntoLayer (0, gone, {}, true));
        ASSERT_TRUE (gone.deleteFile());
    }

    ASSERT_TRUE (waitForEngineLoads (engine));
    EXPECT_FALSE (r.holdsContent (0));
    EXPECT_TRUE (engine.nordLibraryIndexed);
    EXPECT_FALSE (engine.nordLibraryIndexQueued) << "the loads behind it would wait for an index that never comes";

    bool grandIndexed = false;

    for (const auto& location : engine.nordResolver->getAvailablePianos (-1))
        grandIndexed = grandIndexed || location.file == grand;

    EXPECT_TRUE (grandIndexed);
}

// A program pulls its piano in with it: the piano file is read on the library pool with the program, so the
// install on the message thread finds it in memory. (The test spoils the piano file once the pool has read it, before
// the message loop installs: an install that read it again would find no piano.)
TEST (NordLoadChain, AProgramsPianoIsReadOffTheCallingThreadWithTheProgram)
{
    NordRig r;
    const auto piano = r.libraryFile ("Grand.npno", nordlib::playablePiano ("Grand"));
    const auto program = r.libraryFile ("Song.ns4p", nordPianoProgramFile (belvarion::nord::nordSoundNameHash ("Grand")));
    r.start();
    auto& engine = r.e();

    {
        // The job is queued from the message loop and then waits for the disk's turn, which the test holds.
        const std::lock_guard<std::mutex> turn (*engine.decodeMutex);
        ASSERT_TRUE (engine.loadNordIntoLayer (2, program, {}, true));
        pumpPosted (1);
    }

    // Once the job has taken the turn and let go of it again it has read; the message loop has not run since.
    ASSERT_TRUE (waitUntilTheJobHasRead (engine, engine.nordReadBegun[2]));
    EXPECT_EQ (r.instance (2), nullptr) << "nothing installs before the message loop runs";
    ASSERT_TRUE (piano.replaceWithText ("not a piano any more"));

    ASSERT_TRUE (waitForEngineLoads (engine));
    EXPECT_TRUE (engine.nordSession.active);
    EXPECT_EQ (engine.nordSession.sectionLayers[2], 2);
    ASSERT_NE (r.instance (2), nullptr);
    EXPECT_EQ (r.instance (2)->getKind(), belvarion::nord::NordLayerInstance::piano);
}

// A program whose piano bank is damaged: the pool tries the bank once with the program, and the install on the message
// thread takes it as failed without reading it again there, where a slow disk would hold the window and PANIC. (The
// test mends the file once the pool has tried it, before the message loop installs: an install that read it again
// would now find a piano.) The player meets what a damaged bank gives either way: a program with nothing else to
// play does not load and is told, one with an organ too plays that alone; the next load reads the file again and
// finds the mended piano.
TEST (NordLoadChain, ABankThePoolCouldNotDecodeIsNotReadAgainByTheInstall)
{
    const auto piano = nordlib::playablePiano ("Upright");
    auto damaged = piano;
    damaged.resize (damaged.size() / 2);

    const auto program = [] (bool withOrgan)
    {
        stage4::ProgramBuilder b;
        b.put (0, 277, 1, 1).put (10, 20, 32, belvarion::nord::nordSoundNameHash ("Upright"));   // piano A in scene 1

        if (withOrgan)
            b.put (0, 276, 1, 1);   // the organ section on in scene 1

        return b.bytes();
    };

    struct Case { const char* what; bool withOrgan; bool mendedBeforeTheInstall; };
    const Case cases[] = {
        { "the piano alone, left damaged", false, false },
        { "the piano alone, mended before the install", false, true },
        { "the piano and an organ, left damaged", true, false },
        { "the piano and an organ, mended before the install", true, true },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        NordRig r;
        const auto grand = r.libraryFile ("Grand.npno", nordlib::playablePiano ("Grand"));
        const auto upright = r.libraryFile ("Upright.npno", piano);
        const auto song = r.libraryFile ("Song.ns4p", program (k.withOrgan));
        r.start();
        r.indexLibrary();
        nordlib::writeFileBytes (upright, damaged);   // damaged after the library listed it
        auto& engine = r.e();
        ASSERT_TRUE (loadNordAndWait (engine, 0, grand, {}, true));
        auto* const before = r.instance (0);

        {
            const std::lock_guard<std::mutex> turn (*engine.decodeMutex);
            ASSERT_TRUE (engine.loadNordIntoLayer (0, song, {}, true));
            pumpPosted (1);
        }

        ASSERT_TRUE (waitUntilTheJobHasRead (engine, engine.nordReadBegun[0]));

        if (k.mendedBeforeTheInstall)
            nordlib::writeFileBytes (upright, piano);

        ASSERT_TRUE (waitForEngineLoads (engine));
        const auto uprightPlace = engine.nordResolver->resolvePianoByHash (belvarion::nord::nordSoundNameHash ("Upright"), 0);
        ASSERT_TRUE (uprightPlace.has_value());
        EXPECT_TRUE (engine.nordResolver->findLoadedPianoBank (*uprightPlace) == nullptr) << "the install read the piano again";

        if (k.withOrgan)
        {
            ASSERT_TRUE (engine.nordSession.active);
            EXPECT_EQ (engine.nordSession.sectionLayers[0], 0);
            EXPECT_EQ (engine.nordSession.sectionLayers[2], -1) << "piano A has no sound";
            EXPECT_EQ (engine.nordSession.ownedLayerMask, 1u << 0);
            EXPECT_TRUE (engine.takeUntoldLoadFailures().empty());
        }
        else
        {
            EXPECT_FALSE (engine.nordSession.active);
            EXPECT_EQ (r.instance (0), before);
            EXPECT_EQ (r.timbre (0), "Grand");
            const std::vector<belvarion::engine::LayerLoadFailure> told {
                { 0, "Song.ns4p", belvarion::engine::loadfailure::unreadableNordFile(), song.getFullPathName() } };
            EXPECT_EQ (engine.takeUntoldLoadFailures(), told);
        }

        if (! k.mendedBeforeTheInstall)
            continue;

        // The failure belonged to that load: the next one reads the mended file.
        ASSERT_TRUE (loadNordAndWait (engine, 0, song, {}, true));
        ASSERT_TRUE (engine.nordSession.active);
        const int a = engine.nordSession.sectionLayers[2];
        ASSERT_GE (a, 0);
        ASSERT_NE (r.instance (a), nullptr);
        EXPECT_EQ (r.instance (a)->getKind(), belvarion::nord::NordLayerInstance::piano);
    }
}

// A scene change builds the other scene's section layers from banks the program's load read on the library pool:
// switching to the scene whose piano B plays another piano reads nothing on the message thread. (The test spoils
// that piano's file once the program has landed: a scene change that read it then would find no piano.)
TEST (NordLoadChain, TheOtherScenesPianoIsReadWithTheProgramAndASceneChangeFindsItInMemory)
{
    NordRig r;
    r.libraryFile ("Grand.npno", nordlib::playablePiano ("Grand"));
    const auto upright = r.libraryFile ("Upright.npno", nordlib::playablePiano ("Upright"));
    stage4::ProgramBuilder b;
    b.put (0, 277, 1, 1)                                   // piano section on in scene 1 (layer A plays there)
     .put (0, 280, 1, 1)                                   // and in scene 2, where layer B plays
     .put (9, 4, 1, 1)
     .put (10, 20, 32, belvarion::nord::nordSoundNameHash ("Grand"))
     .put (11, 20, 32, belvarion::nord::nordSoundNameHash ("Upright"));
    const auto program = r.libraryFile ("Two Scenes.ns4p", b.bytes());
    r.start();
    auto& engine = r.e();

    ASSERT_TRUE (loadNordAndWait (engine, 2, program, {}, true));
    ASSERT_TRUE (engine.nordSession.active);
    ASSERT_EQ (engine.nordSession.sectionLayers[3], -1) << "piano B plays only in scene 2";
    ASSERT_TRUE (upright.replaceWithText ("not a piano any more"));

    engine.setNordProgramScene (2, 1);
    const int b2 = engine.nordSession.sectionLayers[3];
    ASSERT_GE (b2, 0) << "scene 2's piano B was built";
    ASSERT_NE (r.instance (b2), nullptr);
    EXPECT_EQ (r.instance (b2)->getKind(), belvarion::nord::NordLayerInstance::piano);
    EXPECT_TRUE (r.timbre (b2).contains ("Upright"));
}

// A bundle's program that was read but does not install (here its piano left the library's index between the read
// and the install) hands the bundle's later entries to a load of their own on the library pool: they are never read
// on the message thread, and the layer says it loads until the next entry lands.
TEST (NordLoadChain, ABundlesEntriesAfterAProgramThatDidNotInstallAreReadOnThePool)
{
    NordRig r;
    r.libraryFile ("Grand.npno", nordlib::playablePiano ("Grand"));
    const auto bundle = nordlib::writeZip (r.nordPlaces.data.getChildFile ("Songs/Culto.ns4pb"),
                                           { { "Progs/Song.ns4p", nordPianoProgramFile (belvarion::nord::nordSoundNameHash ("Grand")) },
                                             { "Pianos/Upright.npno", nordlib::playablePiano ("Upright") } });
    r.start();
    auto& engine = r.e();

    {
        const std::lock_guard<std::mutex> turn (*engine.decodeMutex);
        ASSERT_TRUE (engine.loadNordIntoLayer (4, bundle, {}, true));
        pumpPosted (1);
    }

    ASSERT_TRUE (waitUntilTheJobHasRead (engine, engine.nordReadBegun[4]));
    const int first = engine.loadGeneration[4].load();
    engine.nordResolver->clear();

    {
        // The first load hands back while the pool's turn at the disk is held: whatever is read after it waits.
        const std::lock_guard<std::mutex> turn (*engine.decodeMutex);
        ASSERT_TRUE (pumpUntil ([&] { return engine.nordJobHandedBack[4] >= first; }, waitBoundMs));
        EXPECT_EQ (r.instance (4), nullptr) << "the bundle's next entry was read on the message thread";
        EXPECT_TRUE (engine.isNordLoading (4));
        EXPECT_EQ (engine.layerLoadingName (4), "Culto");
        EXPECT_TRUE (engine.isBusyLoading());
    }

    ASSERT_TRUE (waitForEngineLoads (engine));
    ASSERT_NE (r.instance (4), nullptr);
    EXPECT_EQ (r.instance (4)->getKind(), belvarion::nord::NordLayerInstance::piano);
    EXPECT_EQ (r.timbre (4), "Upright");
    EXPECT_EQ (engine.nordPath[4], bundle.getFullPathName());
    EXPECT_TRUE (engine.takeUntoldLoadFailures().empty());
}

// A bundle held inside a bundle is read and decoded on the pool, as the outer one is: the install gets an engine
// built there (the inner archive's order decides, a piano before a program), or a program that finds its banks in the
// inner bundle itself; nothing is left for the message thread to decode.
TEST (NordLoadChain, ABundleInsideABundleIsDecodedOnThePool)
{
    using Kind = belvarion::engine::PreparedNordSound::Kind;
    const auto grandHash = belvarion::nord::nordSoundNameHash ("Grand");

    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, Bytes>> inner;
        Kind first;
        const char* timbre;
        bool session;
    };

    const Case cases[] = {
        { "a piano before a program", { { "A/Upright.npno", nordlib::playablePiano ("Upright") }, { "B/Song.ns4p", nordPianoProgramFile (grandHash) } },
          Kind::engine, "Upright", false },
        { "a program whose piano is in the inner bundle", { { "B/Song.ns4p", nordPianoProgramFile (grandHash) }, { "P/Grand.npno", nordlib::playablePiano ("Grand") } },
          Kind::programBytes, "Grand", true },
        { "a damaged piano, then a sample", { { "A/Broken.npno", Bytes (64, 7) }, { "S/Pad.nsmp4", nordlib::playableSample() } },
          Kind::engine, nullptr, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        NordRig r;
        const auto outer = nordlib::writeZip (r.nordPlaces.data.getChildFile ("Songs/Caixa.ns4pb"),
                                              { { "Inner/Culto.ns4pb", nordfiles::zipOf (c.inner) } });
        r.start();
        r.indexLibrary();

        // What the pool hands the install.
        const auto prepared = belvarion::engine::nordload::prepareFile (*r.e().nordResolver, outer, {}, true, {}, [] { return true; });
        ASSERT_FALSE (prepared.sounds.empty());
        EXPECT_EQ (prepared.sounds.front().kind, c.first);

        if (c.first == Kind::engine)
            EXPECT_NE (prepared.sounds.front().instance, nullptr);
        else
            EXPECT_TRUE (prepared.failedBanks.pianos.empty()) << "the program did not find its piano in the inner bundle";

        // The whole chain, as the player loads the file.
        ASSERT_TRUE (loadNordAndWait (r.e(), 3, outer, {}, true));
        ASSERT_NE (r.instance (3), nullptr);
        EXPECT_EQ (r.e().nordSession.active, c.session);

        if (c.timbre != nullptr)
            EXPECT_EQ (r.instance (3)->getKind(), belvarion::nord::NordLayerInstance::piano);
        else
            EXPECT_EQ (r.instance (3)->getKind(), belvarion::nord::NordLayerInstance::synth);

        if (c.timbre != nullptr && ! c.session)
            EXPECT_EQ (r.timbre (3), c.timbre);
    }
}

// A request the engine accepted answers once even when the pool can take no job any more (as while the engine shuts
// down): the layer's newest request hears that it failed and the failure is told; an overtaken one stays silent, and
// what a layer plays stays.
TEST (NordLoadChain, ARequestWhoseJobCannotStartAnswersThatItFailed)
{
    NordRig r;
    const auto grand = r.libraryFile ("Grand.npno", nordlib::playablePiano ("Grand"));
    const auto upright = r.libraryFile ("Upright.npno", nordlib::playablePiano ("Upright"));
    r.start();
    auto& engine = r.e();
    ASSERT_TRUE (loadNordAndWait (engine, 0, grand, {}, true));
    engine.libraryPool.removeAllJobsAndWait();   // later jobs are refused

    struct Case { const char* what; int layer; std::vector<juce::File> requests; };
    const Case cases[] = {
        { "a layer that plays", 0, { upright } },
        { "an empty layer", 1, { grand } },
        { "a request overtaken by another", 2, { grand, upright } },
    };

    for (const auto& c : cases)
    {
        std::vector<std::shared_ptr<std::vector<bool>>> answers;

        for (const auto& file : c.requests)
        {
            answers.push_back (std::make_shared<std::vector<bool>>());
            ASSERT_TRUE (engine.loadNordIntoLayer (c.layer, file, {}, true, [a = answers.back()] (bool l) { a->push_back (l); }))
                << c.what;
        }

        ASSERT_TRUE (waitForEngineLoads (engine)) << c.what;

        for (size_t i = 0; i + 1 < answers.size(); ++i)
            EXPECT_TRUE (answers[i]->empty()) << c.what << ": an overtaken request answers nothing";

        EXPECT_EQ (*answers.back(), std::vector<bool> { false }) << c.what;
        EXPECT_FALSE (engine.isNordLoading (c.layer)) << c.what;
        EXPECT_TRUE (engine.layerLoadingName (c.layer).isEmpty()) << c.what;

        const auto told = engine.takeUntoldLoadFailures();
        ASSERT_EQ (told.size(), 1u) << c.what;
        EXPECT_EQ (told[0].layer, c.layer) << c.what;
        EXPECT_EQ (told[0].reason, belvarion::engine::loadfailure::notStarted()) << c.what;
    }

    EXPECT_EQ (r.timbre (0), "Grand");
    EXPECT_FALSE (r.holdsContent (1));
}
