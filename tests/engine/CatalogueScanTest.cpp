/*
 * Builds small folder trees on disk and checks which timbres the library scan makes of them, under
 * which names, categories and log lines. The first tests scan one library folder directly; later
 * ones scan all libraries, where an index cache can answer instead of a walk. The engine tests
 * then follow a scan from the constructor through the pool's threads to the message thread, which
 * fills entries and sets entriesReady, so they must pump messages to see a result. The cache file
 * outlives a scan, so tests that scan all libraries delete it first. The last tests cover the job
 * pool and what happens when it refuses a scan.
 */
#include "engine/state/VedizurProcessor.h"
#include "tests/engine/LibraryTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <pthread.h>

using namespace belvarion::test;
using namespace belvarion::test::library;
using Library = VedizurTimbreLibrary;

namespace
{
    // Empty files are enough for the scan: it never opens audio.
    void touch (const juce::File& file)
    {
        // Missing parent folders are created in one go, so a deep path such as 1/2/3/4/5/Six/a.wav
        // needs no preparation by the caller.
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("x");
    }

    void touchAll (const juce::File& folder, const juce::StringArray& names)
    {
        for (auto& n : names)
            touch (folder.getChildFile (n));
    }

    // Keeps the order of the entries, so comparing the result with a list also checks the sorting.
    juce::StringArray namesOf (const juce::Array<Library::TimbreEntry>& entries)
    {
        juce::StringArray names;

        for (auto& e : entries)
            names.add (e.name);

        return names;
    }

    // Returns the first entry of that name, or nullptr. The pointer refers into the array and
    // holds only as long as the array lives unchanged.
    const Library::TimbreEntry* find (const juce::Array<Library::TimbreEntry>& entries, const juce::String& name)
    {
        for (auto& e : entries)
            if (e.name == name)
                return &e;

        return nullptr;
    }

    juce::StringArray fileNamesOf (const Library::TimbreEntry& e)
    {
        juce::StringArray names;

        for (auto& f : e.files)
            names.add (f.getFileName());

        return names;
    }

    bool link (const juce::File& at, const juce::File& target)
    {
        // The call is made on the target and its argument is where the link goes; true replaces
        // whatever already stands there.
        return target.createSymbolicLink (at, true);
    }

    // Makes names such as "take 0x.wav" that fit none of the recognised patterns, so grouping by
    // name has to ignore them.
    juce::StringArray unparseableNames (int count)
    {
        juce::StringArray names;

        for (int i = 0; i < count; ++i)
            names.add ("take " + juce::String (i) + "x.wav");

        return names;
    }
}

TEST (CatalogueScan, AFolderOfAudioFilesIsOneTimbre)
{
    const auto library = freshFolder ("lib");
    const auto folder = library.getChildFile ("Warm Pad");
    // The extensions count in upper, lower or mixed case, while .txt and .mp3 are passed over. The
    // files are created out of order to show that the scan sorts them.
    touchAll (folder, { "b.WAV", "a.wav", "c.Flac", "d.AIF", "e.aiff", "notes.txt", "f.mp3" });

    const auto entries = Library::scanVedizur (library, nullptr);
    ASSERT_EQ (entries.size(), 1);
    EXPECT_EQ (entries[0].name, "Warm Pad");
    EXPECT_EQ (entries[0].category, "PADS");
    EXPECT_EQ (entries[0].library, "");
    EXPECT_EQ (fileNamesOf (entries[0]), juce::StringArray ({ "a.wav", "b.WAV", "c.Flac", "d.AIF", "e.aiff" }));
    EXPECT_EQ (entries[0].files[0], folder.getChildFile ("a.wav"));
}

TEST (CatalogueScan, MoreThan120FilesAreGroupedByTheirNames)
{
    const auto library = freshFolder ("lib120");
    // 120 files still make one timbre whatever they are called. One more and the names decide, and
    // as none of these can be parsed, "Huge" yields no timbre, only a log line.
    touchAll (library.getChildFile ("Texture"), unparseableNames (120));
    touchAll (library.getChildFile ("Huge"), unparseableNames (121));

    LogCapture log;
    const auto entries = Library::scanVedizur (library, nullptr);
    EXPECT_EQ (namesOf (entries), juce::StringArray ({ "Texture" }));
    EXPECT_EQ (entries[0].files.size(), 120);

    const auto lines = log.linesStartingWith ("BIBLIOTECA: ");
    ASSERT_EQ (lines.size(), 1);
    // The names are listed in numeric order: plain text order would put "take 100x.wav" before
    // "take 1x.wav".
    EXPECT_EQ (lines[0], "BIBLIOTECA: 121 arquivo(s) ignorado(s) em " + library.getChildFile ("Huge").getFullPathName()
                            + " (nome fora dos padroes reconhecidos): take 0x.wav, take 1x.wav, take 2x.wav, "
                              "take 3x.wav, take 4x.wav, ...");
}

TEST (CatalogueScan, ImportedFoldersAreGroupedByTheParsers)
{
    const auto library = freshFolder ("imported");
    const auto imported = library.getChildFile ("imported");
    // Nine files are far below the limit of 120, yet they are grouped by name because the folder
    // is called "imported". Bare note names such as C3 carry no timbre name and are gathered under
    // "Ambiencia".
    touchAll (imported, { "Grand-C3-V100-1.wav", "Grand-D3-V100-1.wav", "Organ 60 100.wav", "01 Strings.wav",
                          "C3.wav", "Eb4.wav", "G-1.wav", "bad name.wav", "grand-C3-V1-1.wav" });

    LogCapture log;
    const auto entries = Library::scanVedizur (library, nullptr);

    // Sorted case-sensitively: upper-case letters first.
    EXPECT_EQ (namesOf (entries), juce::StringArray ({ "Ambiencia", "Grand", "Organ", "Strings", "grand" }));
    EXPECT_EQ (fileNamesOf (*find (entries, "Grand")), juce::StringArray ({ "Grand-C3-V100-1.wav", "Grand-D3-V100-1.wav" }));
    EXPECT_EQ (fileNamesOf (*find (entries, "Ambiencia")), juce::StringArray ({ "C3.wav", "Eb4.wav", "G-1.wav" }));
    EXPECT_EQ (find (entries, "Ambiencia")->category, "AMBIENCIAS");
    EXPECT_EQ (find (entries, "Grand")->category, "");

    const auto lines = log.linesStartingWith ("BIBLIOTECA: ");
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].endsWith ("(nome fora dos padroes reconhecidos): bad name.wav")) << lines[0];
}

TEST (CatalogueScan, IgnoredFileLineNamesAtMostFive)
{
    // Five is the last count whose names all fit; with seven the line still ends its names at
    // "take 4x.wav", the fifth, and then adds the dots.
    for (int count : { 5, 7 })
    {
        const auto library = freshFolder ("ignored");
        // The folder is spelled with a capital here and its files are still parsed by name,
        // although there are so few.
        touchAll (library.getChildFile ("Imported"), unparseableNames (count));

        LogCapture log;
        EXPECT_TRUE (Library::scanVedizur (library, nullptr).isEmpty());
        const auto lines = log.linesStartingWith ("BIBLIOTECA: ");
        ASSERT_EQ (lines.size(), 1);
        EXPECT_TRUE (lines[0].startsWith ("BIBLIOTECA: " + juce::String (count) + " arquivo(s) ignorado(s) em "));
        EXPECT_TRUE (lines[0].endsWith ("take 4x.wav" + juce::String (count > 5 ? ", ..." : ""))) << lines[0];
    }
}

TEST (CatalogueScan, DepthLimitMacFoldersAndCategoryInheritance)
{
    const auto library = freshFolder ("depth");
    // "Six" is the sixth folder below the library and the deepest one reached; "Seven", one level
    // further down, must not appear.
    touch (library.getChildFile ("1/2/3/4/5/Six/a.wav"));
    touch (library.getChildFile ("1/2/3/4/5/6/Seven/a.wav"));
    touch (library.getChildFile ("__MACOSX/Hidden/a.wav"));
    // The match is on the beginning of the name, so "__MACOSX_old" is skipped too. It is
    // case-sensitive, so the lower-case folder is walked.
    touch (library.getChildFile ("__MACOSX_old/Hidden Too/a.wav"));
    touch (library.getChildFile ("__macosx/Shown/a.wav"));
    touch (library.getChildFile ("Strings/Soft/a.wav"));
    // A folder that holds audio is a timbre and is still searched for more. "Inner" names no
    // category itself, so "STRINGS" passes down to it through "Soft".
    touch (library.getChildFile ("Strings/Soft/Inner/a.wav"));

    const auto entries = Library::scanVedizur (library, nullptr);
    EXPECT_EQ (namesOf (entries), juce::StringArray ({ "Inner", "Shown", "Six", "Soft" }));
    EXPECT_EQ (find (entries, "Soft")->category, "STRINGS");
    EXPECT_EQ (find (entries, "Inner")->category, "STRINGS");
    EXPECT_EQ (find (entries, "Six")->category, "");
}

TEST (CatalogueScan, FolderJsonNamesAndCategories)
{
    const auto library = freshFolder ("json");
    touch (library.getChildFile ("A/a.wav"));
    // An empty name counts as missing, so raw_label supplies it, and the category word "Sinos" is
    // mapped to "BELLS".
    writeText (library.getChildFile ("A/a.json"), R"({"name": "", "raw_label": "Raw A", "category": "Sinos"})");
    writeText (library.getChildFile ("A/b.json"), R"({"name": "Second file is never read"})");
    touch (library.getChildFile ("Pads/B/a.wav"));
    writeText (library.getChildFile ("Pads/B/info.JSON"), R"({"name": "Named B", "category": "Piano"})");
    touch (library.getChildFile ("C/a.wav"));
    // A JSON file that holds a list instead of an object gives neither name nor category, so the
    // folder's own name stays.
    writeText (library.getChildFile ("C/a.json"), "[1, 2]");
    touch (library.getChildFile ("D/a.wav"));
    // A category that is not recognised becomes empty and is not taken over as text.
    writeText (library.getChildFile ("D/a.json"), R"({"category": "unknown words"})");

    const auto entries = Library::scanVedizur (library, nullptr);
    EXPECT_EQ (namesOf (entries), juce::StringArray ({ "C", "D", "Named B", "Raw A" }));
    EXPECT_EQ (find (entries, "Raw A")->category, "BELLS");
    EXPECT_EQ (find (entries, "Named B")->category, "PADS") << "the folder's own category comes first";
    EXPECT_EQ (find (entries, "C")->category, "");
    EXPECT_EQ (find (entries, "D")->category, "");
    // The JSON files beside the audio are not counted as samples.
    EXPECT_EQ (find (entries, "Raw A")->files.size(), 1);
}

TEST (CatalogueScan, SameNamedFoldersAndSymbolicLinks)
{
    const auto library = freshFolder ("links");
    touch (library.getChildFile ("X/Choir/a.wav"));
    touch (library.getChildFile ("Y/Choir/a.wav"));
    // The link leads back to the library itself. If it were simply followed, "Choir" would turn up
    // again five levels down, still inside the depth limit.
    ASSERT_TRUE (link (library.getChildFile ("X/Choir/loop"), library));

    const auto outside = freshFolder ("outside");
    touch (outside.getChildFile ("Bells/a.wav"));
    ASSERT_TRUE (link (library.getChildFile ("Y/shared"), outside));

    const auto entries = Library::scanVedizur (library, nullptr);
    // Two folders of the same name stay two entries. "Bells" is found only through the link to the
    // outside folder, so links that lead elsewhere are followed.
    EXPECT_EQ (namesOf (entries), juce::StringArray ({ "Bells", "Choir", "Choir" }));
}

TEST (CatalogueScan, AllLibrariesInOrderWithTheirNamesAndTheCache)
{
    ScopedLibraryPlaces places;
    touch (places.app.getChildFile ("Library/Keys/a.wav"));
    touch (places.app.getChildFile ("Library/Bells/a.wav"));
    touch (places.app.getChildFile ("Library4/Organ/a.wav"));
    // Without this a cache left by an earlier run could answer the first scan, and no walk would
    // take place.
    Library::entriesCacheFile().deleteFile();

    LogCapture log;
    // The cache is allowed but does not exist yet, so this call walks the folders and writes the
    // file that the next call reads.
    const auto walked = Library::scanAllLibraries (nullptr, true);
    ASSERT_EQ (walked.size(), 3);
    EXPECT_EQ (walked[0].name, "Bells");
    EXPECT_EQ (walked[0].library, "Solmea Live");
    EXPECT_EQ (walked[1].name, "Keys");
    EXPECT_EQ (walked[2].name, "Organ");
    EXPECT_EQ (walked[2].library, "ALDEMOR");
    EXPECT_TRUE (Library::entriesCacheFile().existsAsFile());
    EXPECT_EQ (log.linesStartingWith ("BIBLIOTECA: indice atualizado (3 timbres)").size(), 1);

    const auto cached = Library::scanAllLibraries (nullptr, true);
    EXPECT_EQ (log.linesStartingWith ("BIBLIOTECA: indice rapido carregado (3 timbres, 3 samples)").size(), 1);
    ASSERT_EQ (cached.size(), 3);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (cached[i].name, walked[i].name);
        EXPECT_EQ (cached[i].library, walked[i].library);
        EXPECT_EQ (cached[i].files, walked[i].files);
    }

    // A rescan that may not use the cache walks the folders (and writes the cache again).
    Library::scanAllLibraries (nullptr, false);
    // The capture has been collecting since the start of the test, so the two lines are the first
    // walk's and this one's; the cached scan in between added none.
    EXPECT_EQ (log.linesStartingWith ("BIBLIOTECA: indice atualizado").size(), 2);
}

TEST (CatalogueScan, CancelledOrEmptyWalksNeverWriteTheCache)
{
    ScopedLibraryPlaces places;
    touch (places.app.getChildFile ("Library/Keys/a.wav"));
    Library::entriesCacheFile().deleteFile();

    std::atomic<bool> cancel { true };
    // The flag is set before the scan begins, so the walk stops early. A cache written from a
    // partial result would hide the missing timbres from later scans.
    EXPECT_TRUE (Library::scanAllLibraries (&cancel, false).isEmpty());
    EXPECT_FALSE (Library::entriesCacheFile().exists());

    // The "Keys" folder stays but has no audio left, so this walk runs to its end and finds
    // nothing, which is not cached either.
    places.app.getChildFile ("Library/Keys/a.wav").deleteFile();
    EXPECT_TRUE (Library::scanAllLibraries (nullptr, false).isEmpty());
    EXPECT_FALSE (Library::entriesCacheFile().exists());
}

TEST (CatalogueScan, TheEngineScansOnConstructionAndPublishesOnTheMessageThread)
{
    ScopedLibraryPlaces places;
    touch (places.app.getChildFile ("Library/Grand Piano/a.wav"));
    Library::entriesCacheFile().deleteFile();

    auto engine = std::make_unique<VedizurProcessor>();
    EXPECT_EQ (engine->root, places.app.getChildFile ("Library"));
    // This holds however fast the scan is, because its result is published by a message and none
    // is handled before pumpUntil runs.
    EXPECT_FALSE (engine->entriesReady);
    ASSERT_TRUE (pumpUntil ([&] { return engine->entriesReady; }, 20000));
    ASSERT_EQ (engine->entries.size(), 1);
    EXPECT_EQ (engine->entries[0].name, "Grand Piano");
    EXPECT_EQ (engine->entries[0].category, "PIANOS");
    EXPECT_EQ (engine->entries[0].library, "Solmea Live");

    // A second engine answers from the index cache.
    LogCapture log;
    auto second = std::make_unique<VedizurProcessor>();
    ASSERT_TRUE (pumpUntil ([&] { return second->entriesReady; }, 20000));
    EXPECT_EQ (second->entries.size(), 1);
    EXPECT_EQ (log.linesStartingWith ("BIBLIOTECA: indice rapido carregado (1 timbres, 1 samples)").size(), 1);
}

TEST (CatalogueScan, ANewerScanSupersedesAnOlderOne)
{
    ScopedLibraryPlaces places;
    const auto library = places.app.getChildFile ("Library");

    for (int i = 0; i < 150; ++i)
        touch (library.getChildFile ("Group " + juce::String (i) + "/Inner/a.wav"));

    Library::entriesCacheFile().deleteFile();
    // Walks once to write a cache with 150 timbres, which the next step makes out of date.
    ASSERT_EQ (Library::scanAllLibraries (nullptr, false).size(), 150);

    // A timbre two levels down leaves the signature alone: the cache still answers, without it.
    touch (library.getChildFile ("Group 7/Inner/Late/a.wav"));

    // The constructor's scan is generation 1 and could answer 150 from the cache; the call after
    // it is generation 2 and finds 151 on disk. If the older result were published, the size would
    // tell.
    auto engine = std::make_unique<VedizurProcessor>(); // its scan may use the (stale) cache
    engine->startEntriesScanAsync (false);              // this one walks

    ASSERT_TRUE (pumpUntil ([&] { return engine->entriesReady; }, 20000));
    EXPECT_EQ (engine->entries.size(), 151) << "the older scan's result was published";
    EXPECT_EQ (engine->entriesScanGeneration, 2);
}

TEST (CatalogueScan, DestroyingTheEngineDuringAScanPublishesNothing)
{
    ScopedLibraryPlaces places;

    for (int i = 0; i < 200; ++i)
        touch (places.app.getChildFile ("Library/T" + juce::String (i) + "/a.wav"));

    Library::entriesCacheFile().deleteFile();
    auto engine = std::make_unique<VedizurProcessor>();
    engine.reset(); // waits for the running scan, which stops at its next check
    // Gives messages still in the queue a chance to run now that the engine is gone. One that
    // still used it would reach into freed memory, so getting past this point is the result.
    pumpMessages (50);
    SUCCEED();
}

TEST (CatalogueScan, LibraryPoolRunsJobsOnItsOwnThreadsAndDropsQueuedOnesAtShutdown)
{
    VedizurLibraryPool pool (2);
    juce::WaitableEvent release { true }; // stays signalled: it releases both running jobs
    std::atomic<int> started { 0 }, ran { 0 };
    juce::String threadName, systemName;
    std::mutex nameLock;

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE (pool.addJob ([&]
        {
            {
                // Both jobs write the same two strings from different threads, hence the lock.
                // They are read only after the stopper has been joined, when the jobs have ended.
                const std::lock_guard<std::mutex> l (nameLock);
                threadName = juce::Thread::getCurrentThread()->getThreadName();
                char name[32] = "";
                pthread_getname_np (pthread_self(), name, sizeof name);
                systemName = name;
            }

            ++started;
            // The time limit ends the jobs by themselves if the release never comes, so a failing
            // run does not hang for good.
            release.wait (20000);
        }));
    }

    // A third job waits in the queue while both threads are busy; a throwing job does no harm.
    auto held = std::make_shared<int> (3);
    std::weak_ptr<int> watch = held;
    EXPECT_TRUE (pool.addJob ([&ran, held] { ++ran; }));
    // From here the queued job holds the only reference, so watch expires at the moment the pool
    // destroys that job.
    held.reset();
    ASSERT_TRUE (pumpUntil ([&] { return started.load() == 2; }, 20000));
    // Running jobs count too: two are held by the event and one is waiting.
    EXPECT_EQ (pool.numJobs(), 3);

    // The call blocks until the running jobs end, and they wait for a signal that this thread has
    // yet to give, so it needs a thread of its own.
    std::thread stopper ([&] { pool.removeAllJobsAndWait(); });
    EXPECT_TRUE (pumpUntil ([&] { return watch.expired(); }, 20000)) << "the queued job is dropped at once";
    EXPECT_EQ (started.load(), 2) << "the running jobs were not interrupted";
    release.signal();
    stopper.join();

    EXPECT_EQ (ran.load(), 0);
    EXPECT_EQ (threadName, "Belvarion library");
    EXPECT_EQ (systemName, "Belvarion libra") << "the system keeps the first 15 characters of a thread's name, which tell "
                                                 "the library's threads from the window's";
    // Once shut down, the pool stays closed and reports a refused job by returning false.
    EXPECT_FALSE (pool.addJob ([] {}));
}

TEST (CatalogueScan, LibraryPoolSurvivesThrowingJobs)
{
    // There is a single thread and an exception leaving a thread would end the program, so the
    // second job runs only if the pool catches the first one's exception.
    VedizurLibraryPool pool (1);
    std::atomic<bool> after { false };
    EXPECT_TRUE (pool.addJob ([] { throw std::runtime_error ("job failed"); }));
    EXPECT_TRUE (pool.addJob ([&] { after = true; }));
    ASSERT_TRUE (pumpUntil ([&] { return after.load(); }, 20000));
}

TEST (CatalogueScan, AScanThatCannotBeQueuedMarksTheCatalogueReadyAsItIs)
{
    ScopedLibraryPlaces places;
    touch (places.app.getChildFile ("Library/Choir/a.wav"));
    Library::entriesCacheFile().deleteFile();

    auto engine = std::make_unique<VedizurProcessor>();
    ASSERT_TRUE (pumpUntil ([&] { return engine->entriesReady; }, 20000));
    ASSERT_EQ (engine->entries.size(), 1);

    // A scan that did run would find this second timbre, so a size of 1 at the end shows that the
    // old entries were kept.
    touch (places.app.getChildFile ("Library/Bells/a.wav"));
    engine->libraryPool.removeAllJobsAndWait(); // the pool refuses further jobs
    engine->entriesReady = false;
    engine->startEntriesScanAsync (false);

    // No messages are pumped before this check, so the refused call must set the flag itself;
    // otherwise whoever waits for it would wait forever.
    EXPECT_TRUE (engine->entriesReady);
    EXPECT_EQ (engine->entries.size(), 1);
}
