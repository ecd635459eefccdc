// Timbres from a library folder of generated WAV files into the layers of a running engine: the catalogue and its
// index cache, a load that plays at the right pitch through the sample voices (past the in-memory head, from
// disk), newer requests and clears that make older ones stale, the failure of a timbre without readable files,
// a timbre that loads without its damaged files and keeps which and why for the screen, the busy state, held keys across a commit, and the tone that comes back when a timbre is loaded again.

#include "tests/engine/ContentTestRig.h"
#include "tests/support/RawWav.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using namespace belvarion::test::content;

namespace
{
    int countStarting (const juce::StringArray& lines, const juce::String& prefix)
    {
        int n = 0;

        for (const auto& l : lines)
            if (l.startsWith (prefix))
                ++n;

        return n;
    }
}

TEST (TimbreLoading, TheCatalogueListsTheLibraryASecondStartReadsTheIndexCacheAndAChangeBelowIsSeen)
{
    ContentRig rig;
    const auto grand = rig.makeTimbre ("PIANOS/Grand", { 48, 60, 72 }, 0.3);
    rig.makeTimbre ("PADS/Warm Pad", { 60 }, 0.3);
    rig.start (false);

    const auto* entry = rig.entry ("Grand");
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->files.size(), 3);
    EXPECT_EQ (entry->library, "Solmea Live");
    ASSERT_NE (rig.entry ("Warm Pad"), nullptr);
    EXPECT_EQ (rig.log.linesStartingWith ("BIBLIOTECA: indice atualizado (2 timbres)").size(), 1);

    // Nothing changed: a second engine answers from the cache.
    {
        VedizurProcessor second;
        ASSERT_TRUE (pumpUntil ([&] { return second.entriesReady; }, 15000));
        EXPECT_EQ (rig.log.linesStartingWith ("BIBLIOTECA: indice rapido carregado (2 timbres").size(), 1);
    }

    // A file added inside a nested timbre folder is seen: the next engine walks the library again.
    library::writeToneWav (grand.getChildFile ("C5.wav"));
    VedizurProcessor third;
    ASSERT_TRUE (pumpUntil ([&] { return third.entriesReady; }, 15000));
    EXPECT_EQ (rig.log.linesStartingWith ("BIBLIOTECA: indice rapido carregado").size(), 1);
    EXPECT_EQ (rig.log.linesStartingWith ("BIBLIOTECA: indice atualizado (2 timbres)").size(), 2);

    const VedizurProcessor::TimbreEntry* rescanned = nullptr;

    for (const auto& e : third.entries)
        if (e.name == "Grand")
            rescanned = &e;

    ASSERT_NE (rescanned, nullptr);
    EXPECT_EQ (rescanned->files.size(), 4);
}

TEST (TimbreLoading, ALoadedTimbrePlaysThroughTheVoicesAtItsPitchAlsoPastItsHeadFromDisk)
{
    ContentRig rig;
    rig.makeTimbre ("Grand", { 48, 60, 72 }, 2.0, 0.5f);
    rig.start();
    ASSERT_TRUE (rig.load (0, "Grand"));

    const auto& zones = rig.engine->layers[0].zones;
    ASSERT_EQ (zones.size(), 3u);

    for (const auto& z : zones)
    {
        EXPECT_TRUE (z->streams) << z->fileName;
        EXPECT_EQ (z->head.getNumSamples(), (int) std::floor (44100 * 0.75) - (int) z->source->startFrame) << z->fileName;
    }

    EXPECT_FALSE (rig.engine->loadFailed[0].load());
    EXPECT_EQ (rig.log.linesStartingWith ("BIBLIOTECA: timbre Grand pronto em").size(), 1);
    EXPECT_TRUE (rig.log.linesStartingWith ("BIBLIOTECA: timbre Grand pronto em")[0].endsWith ("(3 zonas)"));

    // E3 on channel 1: the C3 zone four semitones up, from the head and then from the disk stream.
    const auto out = rig.playNote (64, 100, 72000);
    const double expected = hzOf (64);
    EXPECT_NEAR (frequencyOf (out[0], 9600, 33600, 48000.0), expected, expected * 0.003);
    EXPECT_NEAR (frequencyOf (out[0], 45600, 69600, 48000.0), expected, expected * 0.003);

    const float headLevel = rmsOf (out[0], 9600, 33600);
    const float streamedLevel = rmsOf (out[0], 45600, 69600);
    EXPECT_GT (headLevel, 0.02f);
    EXPECT_LT (headLevel, 1.0f);
    EXPECT_NEAR (streamedLevel, headLevel, headLevel * 0.1f);
    EXPECT_EQ (rig.engine->sampleVoices.pool.streamMisses.load(), 0u);
    EXPECT_EQ (rig.activeVoices (0), 1);
}

TEST (TimbreLoading, ANewerRequestSupersedesAnOlderOne)
{
    ContentRig rig;
    rig.makeTimbre ("First", { 60 }, 0.5);
    rig.makeTimbre ("Second", { 72 }, 0.5);
    rig.start();

    const auto* first = rig.entry ("First");
    const auto* second = rig.entry ("Second");
    ASSERT_TRUE (first != nullptr && second != nullptr);

    rig.engine->loadTimbreIntoLayer (0, *first, true);
    const auto firstCancel = rig.engine->loadCancel[0];
    rig.engine->loadTimbreIntoLayer (0, *second, true);

    EXPECT_TRUE (firstCancel->load());
    ASSERT_TRUE (rig.waitForLoads());
    EXPECT_EQ (rig.timbreOf (0), "Second");
    ASSERT_EQ (rig.engine->layers[0].zones.size(), 1u);
    EXPECT_EQ (rig.engine->layers[0].zones[0]->fileName, "C4.wav");
    EXPECT_EQ (rig.engine->loadsInFlight->load(), 0);

    // A result that carries an older generation than the layer's changes nothing and is freed on the pool.
    auto stale = VedizurProcessor::decodeZones ({ first->files[0] }, nullptr, nullptr);
    ASSERT_EQ (stale.size(), 1u);
    std::weak_ptr<SampleStreamSource> staleSource = stale[0]->source;
    rig.engine->finishLayerLoad (0, std::move (stale), "First", "Solmea Live", {}, rig.engine->loadGeneration[0].load() - 1, true);

    EXPECT_EQ (rig.timbreOf (0), "Second");
    EXPECT_TRUE (rig.engine->retiredZoneSets.empty());
    EXPECT_TRUE (pumpUntil ([&] { return staleSource.expired(); }, 5000));
}

TEST (TimbreLoading, AClearDuringALoadDropsItsResult)
{
    ContentRig rig;
    rig.makeTimbre ("Grand", { 60 }, 0.5);
    rig.start();

    rig.engine->loadTimbreIntoLayer (0, *rig.entry ("Grand"), true);
    rig.engine->clearLayer (0);
    ASSERT_TRUE (rig.waitForLoads());
    pumpMessages (100);

    EXPECT_TRUE (rig.timbreOf (0).isEmpty());
    EXPECT_TRUE (rig.engine->layers[0].zones.empty());
    EXPECT_EQ (rig.engine->layersWithContent.load() & 1u, 0u);

    const juce::ScopedLock names (rig.engine->namesLock);
    EXPECT_TRUE (rig.engine->loadingLabel[0].isEmpty());
}

TEST (TimbreLoading, ATimbreWithoutReadableFilesFailsAndTheLayerKeepsItsSound)
{
    // Timbres whose one file gives no sound: text under an audio name, and FLAC files whose headers promise a second
    // that is not there (cut inside the first frame of audio, or right after the headers).
    struct Broken { const char* name; const char* file; int keptAudioBytes; };
    const Broken broken[] = {
        { "Broken", "C3.wav", -1 },
        { "Cut Flac", "C3.flac", 40 },
        { "Bare Flac", "C3.flac", 0 },
    };

    ContentRig rig;
    rig.makeTimbre ("Grand", { 60 }, 0.5);

    for (const auto& b : broken)
    {
        const auto file = rig.libraryFolder().getChildFile (b.name).getChildFile (b.file);

        if (b.keptAudioBytes < 0)
        {
            library::writeText (file, "not audio at all");
            continue;
        }

        juce::FlacAudioFormat flac;
        // Noise-like sound, so that each frame of audio takes many bytes.
        library::writeAudio (flac, file, 44100.0, 2, 16, 44100, [] (int i, int c)
        {
            return 0.2f + 0.3f * (float) ((((juce::uint32) i * 2654435761u + (juce::uint32) c * 97u) >> 16) & 1023u) / 1023.0f;
        });
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), (size_t) (library::flacAudioStart (bytes) + b.keptAudioBytes)));
    }

    rig.start();
    ASSERT_TRUE (rig.load (0, "Grand"));

    for (const auto& b : broken)
    {
        SCOPED_TRACE (b.name);
        ASSERT_NE (rig.entry (b.name), nullptr);
        EXPECT_FALSE (rig.load (0, b.name));

        EXPECT_EQ (rig.timbreOf (0), "Grand");
        EXPECT_EQ (rig.engine->layers[0].zones.size(), 1u);
        EXPECT_TRUE (rig.engine->loadFailed[0].load());

        {
            const juce::ScopedLock names (rig.engine->namesLock);
            EXPECT_EQ (rig.engine->loadFailureText[0], juce::String::fromUTF8 ("Falha ao carregar — ") + b.name);
            EXPECT_TRUE (rig.engine->loadingLabel[0].isEmpty());
        }

        // Kept for the screen, which tells it once with the channel and the reason: the decode failed late, on
        // the loader thread, and only this record carries it past the log.
        const std::vector<belvarion::engine::LayerLoadFailure> told { { 0, b.name, belvarion::engine::loadfailure::noSamples() } };
        EXPECT_EQ (rig.engine->takeUntoldLoadFailures(), told);
        EXPECT_TRUE (rig.engine->takeUntoldLoadFailures().empty()) << "told once";

        // Logged as the failure it is, never in the words of a finished load.
        const auto lines = rig.log.lines();
        EXPECT_EQ (countStarting (lines, "BIBLIOTECA: falha segura ao carregar " + juce::String (b.name)
                                             + " (nenhuma zona decodificada)"), 1);
        EXPECT_EQ (countStarting (lines, "BIBLIOTECA: timbre " + juce::String (b.name) + " pronto"), 0);

        // The layer still plays its timbre.
        EXPECT_GT (peakOf (rig.playNote (60, 100, 4800)[0]), 0.01f);
    }

    // The next successful load clears the failure, and a failure not told yet is no news after it.
    rig.engine->loadTimbreIntoLayer (0, *rig.entry ("Broken"), true);
    ASSERT_TRUE (rig.waitForLoads());
    ASSERT_TRUE (rig.engine->hasUntoldLoadFailure (0));
    ASSERT_TRUE (rig.load (0, "Grand"));
    EXPECT_FALSE (rig.engine->loadFailed[0].load());
    EXPECT_TRUE (rig.engine->takeUntoldLoadFailures().empty());
}

TEST (TimbreLoading, TheEngineIsBusyFromTheRequestUntilTheHandBack)
{
    ContentRig rig;
    rig.makeTimbre ("Grand", { 60 }, 0.5);
    rig.start();
    EXPECT_FALSE (rig.engine->isBusyLoading());

    rig.engine->loadTimbreIntoLayer (0, *rig.entry ("Grand"), true);
    EXPECT_TRUE (rig.engine->isBusyLoading());
    ASSERT_TRUE (rig.waitForLoads());
    EXPECT_FALSE (rig.engine->isBusyLoading());

    // A catalogue that is being scanned again counts as busy too.
    rig.engine->entriesReady = false;
    EXPECT_TRUE (rig.engine->isBusyLoading());
}

TEST (TimbreLoading, LayersOutsideTheEngineAreIgnored)
{
    ContentRig rig;
    rig.makeTimbre ("Grand", { 60 }, 0.3);
    rig.start();
    int changes = 0;

    struct Counter : juce::ChangeListener
    {
        explicit Counter (int& c) : count (c) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int& count;
    } counter (changes);

    rig.engine->addChangeListener (&counter);
    rig.engine->loadTimbreIntoLayer (14, *rig.entry ("Grand"), true);
    rig.engine->loadTimbreIntoLayer (-1, *rig.entry ("Grand"), true);
    pumpMessages (50);
    rig.engine->removeChangeListener (&counter);

    EXPECT_EQ (changes, 0);
    EXPECT_EQ (rig.engine->loadsInFlight->load(), 0);
}

TEST (TimbreLoading, DestroyingTheEngineWhileATimbreDecodesCommitsNothingAndReleasesTheJob)
{
    ContentRig rig;
    std::vector<int> roots;

    for (int n = 24; n < 108; ++n)
        roots.push_back (n);

    rig.makeTimbre ("Big", roots, 1.0);
    rig.start();

    rig.engine->loadTimbreIntoLayer (0, *rig.entry ("Big"), true);
    const auto inFlight = rig.engine->loadsInFlight;
    rig.engine.reset();

    EXPECT_TRUE (pumpUntil ([&] { return inFlight->load() == 0; }, 10000));
}

TEST (TimbreLoading, ALoadStillQueuedWhenTheEngineGoesIsTakenOffTheCount)
{
    ContentRig rig;
    rig.makeTimbre ("Queued", { 60 }, 0.3);
    rig.start();

    // Both pool threads are held busy, so the load can only wait in the queue; the blockers let go once the
    // engine's shutdown has dropped the queued load, which is the moment the count used to stay up for good.
    auto& pool = rig.engine->libraryPool;
    std::atomic<int> started { 0 };
    std::atomic<bool> loadQueued { false };

    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE (rig.engine->startWorkerThread ([&pool, &started, &loadQueued]
        {
            ++started;
            const auto deadline = juce::Time::getMillisecondCounter() + 20000;

            while (! (loadQueued.load() && pool.numJobs() <= 2) && juce::Time::getMillisecondCounter() < deadline)
                juce::Thread::sleep (1);
        }));
    }

    ASSERT_TRUE (pumpUntil ([&] { return started.load() == 2; }, 10000));
    rig.engine->loadTimbreIntoLayer (0, *rig.entry ("Queued"), true);
    const auto inFlight = rig.engine->loadsInFlight;
    ASSERT_EQ (inFlight->load(), 1);
    loadQueued = true;
    rig.engine.reset();

    EXPECT_TRUE (pumpUntil ([&] { return inFlight->load() == 0; }, 2000));
}

TEST (TimbreLoading, AKeyHeldAcrossACommitSoundsOnTheNewTimbreAndAPedalHeldOneDoesNot)
{
    ContentRig rig;
    rig.makeTimbre ("First", { 60 }, 2.0);
    rig.makeTimbre ("Second", { 60 }, 2.0, 0.25f);
    rig.start();
    ASSERT_TRUE (rig.load (0, "First"));

    // Key 60 held; key 64 let go under the pedal.
    rig.play (2048, [] (juce::MidiBuffer& m, int first)
    {
        if (first == 0)
        {
            m.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
            m.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0);
            m.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 0);
            m.addEvent (juce::MidiMessage::noteOff (1, 64), 100);
        }
    });

    auto& pool = rig.engine->sampleVoices.pool;
    const auto* held = [&]() -> const SampleVoice* {
        for (const auto& v : pool.voices)
            if (v.active && v.note == 60)
                return &v;
        return nullptr;
    }();
    ASSERT_NE (held, nullptr);
    const auto noteId = held->noteSerial;

    ASSERT_TRUE (rig.load (0, "Second"));

    // The commit held only this layer out of the blocks: its voices move over in its first block back.
    rig.play (64);
    const auto* newZone = rig.engine->layers[0].zones[0].get();
    int onNew = 0, releasedOld = 0;

    for (const auto& v : pool.voices)
    {
        if (! v.active)
            continue;

        if (v.zone == newZone)
        {
            ++onNew;
            EXPECT_EQ (v.note, 60);
            EXPECT_EQ (v.velocity, 90);
            EXPECT_EQ (v.channel, 1);
            EXPECT_EQ (v.noteSerial, noteId);
            EXPECT_FALSE (v.released);
        }
        else
        {
            ++releasedOld;
            EXPECT_TRUE (v.released);
        }
    }

    EXPECT_EQ (onNew, 1);
    EXPECT_EQ (releasedOld, 2);
}

TEST (TimbreLoading, TheToneOfATimbreComesBackWhenItIsLoadedAgain)
{
    ContentRig rig;
    rig.makeTimbre ("First", { 60 }, 0.3);
    rig.makeTimbre ("Second", { 60 }, 0.3);
    rig.start();
    auto& L = rig.engine->layers[0];

    ASSERT_TRUE (rig.load (0, "First"));
    *L.eqLow = 5.0f;
    *L.attack = 0.5f;
    *L.nFilterCut = 1200.0f;

    ASSERT_TRUE (rig.load (0, "Second"));
    *L.eqLow = -3.0f;

    ASSERT_TRUE (rig.load (0, "First"));
    EXPECT_FLOAT_EQ (L.eqLow->get(), 5.0f);
    EXPECT_NEAR (L.attack->get(), 0.5f, 0.001f);
    EXPECT_NEAR (L.nFilterCut->get(), 1200.0f, 1.0f);

    ASSERT_TRUE (rig.load (0, "Second"));
    EXPECT_FLOAT_EQ (L.eqLow->get(), -3.0f);
}

TEST (TimbreLoading, TheSelfTestLoadsItsKeywordTimbresOnceTheCatalogueIsScanned)
{
    struct Case { const char* mode; bool layerOne; };

    for (const auto& c : { Case { "worship", false }, Case { "stress", true }, Case { "restore", false } })
    {
        setEnv ("BELVARION_SELFTEST", c.mode);
        ContentRig rig;
        rig.makeTimbre ("__NORD_FACTORY_PIANO__ Teste", { 60 }, 0.3);
        rig.makeTimbre ("Pad2 Suave", { 60 }, 0.3);
        rig.start(); // the preparation reads the self-test's mode

        rig.engine->entriesReady = false;
        rig.engine->startEntriesScanAsync (true);
        ASSERT_TRUE (rig.waitForCatalogue());
        ASSERT_TRUE (rig.waitForLoads());

        const bool loads = juce::String (c.mode) != "restore";
        EXPECT_EQ (rig.timbreOf (0), loads ? "__NORD_FACTORY_PIANO__ Teste" : "") << c.mode;
        EXPECT_EQ (rig.timbreOf (1), c.layerOne ? "Pad2 Suave" : "") << c.mode;
        EXPECT_EQ (rig.timbreOf (6), c.layerOne ? "Pad2 Suave" : "") << c.mode;
        EXPECT_TRUE (rig.timbreOf (2).isEmpty()) << c.mode; // no "REV" timbre in the library
        EXPECT_EQ (rig.log.linesStartingWith ("AUDIO: teste carregando canal 1 = __NORD_FACTORY_PIANO__ Teste").size(),
                   loads ? 1 : 0) << c.mode;

        // A later catalogue leaves a layer that already holds a timbre alone.
        if (loads)
        {
            rig.engine->entriesReady = false;
            rig.engine->startEntriesScanAsync (true);
            ASSERT_TRUE (rig.waitForCatalogue());
            EXPECT_EQ (rig.engine->loadsInFlight->load(), 0);
            EXPECT_EQ (rig.log.linesStartingWith ("AUDIO: teste carregando canal 1 =").size(), 1) << c.mode;
        }
    }

    setEnv ("BELVARION_SELFTEST", {});
}

TEST (TimbreLoading, ATimbreWithDamagedFilesLoadsTheRestAndKeepsWhichAndWhyForTheScreen)
{
    namespace why = belvarion::engine::leftout;
    ContentRig rig;
    rig.makeTimbre ("Grand", { 60 }, 0.5);

    // One good file beside a size that lies, a header cut short and a file of nothing; and a timbre of only
    // damaged files.
    const auto broken = rig.libraryFolder().getChildFile ("Piano Quebrado");
    ASSERT_TRUE (RawWav {}.writeTo (broken.getChildFile ("C3.wav")));
    ASSERT_TRUE ((RawWav { 1, 44100, 0, 44100 }).writeTo (broken.getChildFile ("D3.wav")));
    ASSERT_TRUE ((RawWav { 1, 44100, 22050, -1, 30 }).writeTo (broken.getChildFile ("E3.wav")));
    ASSERT_TRUE (broken.getChildFile ("F3.wav").replaceWithText (""));
    const auto nothing = rig.libraryFolder().getChildFile ("Nada");
    ASSERT_TRUE ((RawWav { 0 }).writeTo (nothing.getChildFile ("C3.wav")));
    ASSERT_TRUE ((RawWav { 1, 0 }).writeTo (nothing.getChildFile ("D3.wav")));
    rig.start();
    ASSERT_NE (rig.entry ("Piano Quebrado"), nullptr);
    ASSERT_EQ (rig.entry ("Piano Quebrado")->files.size(), 4) << "every file is the timbre's";

    ASSERT_TRUE (rig.load (2, "Piano Quebrado"));
    EXPECT_EQ (rig.engine->layers[2].zones.size(), 1u);
    EXPECT_FALSE (rig.engine->loadFailed[2].load());
    EXPECT_GT (peakOf (rig.playNote (60, 100, 4800)[0]), 0.01f);

    const std::vector<belvarion::engine::LeftOutFiles> told {
        { 2, "Piano Quebrado", { { "D3.wav", why::noFramesPresent (44100) }, { "E3.wav", why::headerCutShort() }, { "F3.wav", why::emptyFile() } } }
    };
    EXPECT_EQ (rig.engine->takeUntoldLeftOutFiles(), told);
    EXPECT_TRUE (rig.engine->takeUntoldLeftOutFiles().empty()) << "told once";
    EXPECT_TRUE (rig.engine->takeUntoldLoadFailures().empty()) << "a load, not a failure";
    EXPECT_TRUE (rig.log.lines().contains ("BIBLIOTECA: timbre Piano Quebrado no canal 3 sem D3.wav, E3.wav, F3.wav"))
        << rig.log.lines().joinIntoString ("\n");

    // A later load of the channel makes it old news before the screen looked.
    rig.engine->loadTimbreIntoLayer (2, *rig.entry ("Piano Quebrado"), true);
    ASSERT_TRUE (rig.waitForLoads());
    ASSERT_TRUE (rig.load (2, "Grand"));
    EXPECT_TRUE (rig.engine->takeUntoldLeftOutFiles().empty());

    // With no zone left the load fails as ever: the channel keeps what it had, and no file list is kept.
    EXPECT_FALSE (rig.load (2, "Nada"));
    EXPECT_EQ (rig.timbreOf (2), "Grand");
    const std::vector<belvarion::engine::LayerLoadFailure> failed { { 2, "Nada", belvarion::engine::loadfailure::noSamples() } };
    EXPECT_EQ (rig.engine->takeUntoldLoadFailures(), failed);
    EXPECT_TRUE (rig.engine->takeUntoldLeftOutFiles().empty());
}
