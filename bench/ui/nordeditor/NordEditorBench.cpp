// The Nord editor's lists on the message thread: collecting the program list at its limits (2,500 plain program
// files and 200 bundles read, more lying on disk), and scanning the piano preset library cold (every bundle changed
// since the last scan, so none of them comes from the bundle cache) and warm (nothing changed).

#include "ui/nordeditor/NordPresetLibrary.h"
#include "ui/nordeditor/NordProgramList.h"
#include "nord/library/NordPaths.h"
#include "tests/support/NordFiles.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
    using belvarion::test::nordfiles::Bytes;

    // The library and the data folder both sit under this one temporary folder. Nothing in the
    // bench deletes it, so a finished library is found again by the next run.
    juce::File editorBenchRoot()
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("belvarion-nord-editor-bench");
    }

    // Each program or preset the bench writes is just this header, so bank and slot are the only
    // content that varies between files of one tag.
    Bytes editorBenchHeader (const char* tag, uint16_t bank, uint16_t slot)
    {
        belvarion::test::nordfiles::CbinSpec spec;
        spec.tag = tag;
        spec.bank = bank;
        spec.index = slot;
        return belvarion::test::nordfiles::cbinHeader (spec);
    }

    /** Points the Nord folder at the bench's own library and keeps the user's folders out of every search. */
    void useEditorBenchLibrary (const juce::File& nord)
    {
        const auto data = editorBenchRoot().getChildFile ("data");
        // Created before its path goes into the environment, so the variable names a folder that
        // exists.
        data.createDirectory();
        ::setenv ("BELVARION_QA_DATA_DIR", data.getFullPathName().toRawUTF8(), 1);
        belvarion::nord::NordPaths::setPlaces ({});
        belvarion::nord::NordPaths::setTestFolderOverride (nord);
    }

    /** 2,600 plain programs and Live files in 26 folders and 220 bundles of 8 programs and 2 presets each. */
    juce::File editorBenchLibrary()
    {
        const auto nord = editorBenchRoot().getChildFile ("Nord");
        const auto done = nord.getChildFile (".complete");

        // The benchmark library may call a benchmark function several times while it settles the
        // iteration count, and this marker lets the later calls skip the build. It also means that
        // a change to the counts or names below shows only after the old folder is gone.
        if (done.existsAsFile())
            return nord;

        // Without the marker, whatever lies here is left from an interrupted build and would
        // distort the file counts.
        nord.deleteRecursively();

        for (int folder = 0; folder < 26; ++folder)
        {
            const auto dir = nord.getChildFile ("Programs " + juce::String (folder));
            dir.createDirectory();

            for (int i = 0; i < 100; ++i)
            {
                // Numbers run on across folders, so names never repeat: folder 3, file 7 is
                // program 307.
                const int n = folder * 100 + i;
                // One file in ten is a Live file, which makes 260 Live files and 2,340 programs.
                const auto live = n % 10 == 0;
                // Eight divides 64, so only 64 different bank and slot pairs occur and they
                // repeat: files 1 and 65 both get bank 1, slot 1.
                const auto bytes = editorBenchHeader (live ? "ns4l" : "ns4p", (uint16_t) (n % 8), (uint16_t) (n % 64));
                dir.getChildFile ("Program " + juce::String (n) + (live ? ".ns4l" : ".ns4p")).replaceWithData (bytes.data(), bytes.size());
            }
        }

        for (int b = 0; b < 220; ++b)
        {
            std::vector<std::pair<std::string, Bytes>> entries;

            // The folder letter cycles from A to H with the bundle number (bundle 10 goes to Bank
            // C), while the bank in the header stays 0.
            for (int i = 0; i < 8; ++i)
                entries.push_back ({ "Program/Bank " + std::string (1, (char) ('A' + b % 8)) + "/Song " + std::to_string (i) + ".ns4p",
                                     editorBenchHeader ("ns4p", 0, (uint16_t) i) });

            // The only piano preset in a bundle, so the bundles add 220 to the 2,000 loose ones
            // written below.
            entries.push_back ({ "Piano/Grand " + std::to_string (b) + ".ns4n", editorBenchHeader ("ns4n", (uint16_t) (b % 4), 1) });
            entries.push_back ({ "Organ/Drawbars " + std::to_string (b) + ".ns4o", editorBenchHeader ("ns4o", 0, 2) });
            const auto zip = belvarion::test::nordfiles::zipOf (entries);
            nord.getChildFile ("Bundles/Set " + juce::String (b) + ".ns4b").getParentDirectory().createDirectory();
            belvarion::test::nordfiles::writeBytes (nord.getChildFile ("Bundles/Set " + juce::String (b) + ".ns4b"), zip);
        }

        // Twenty groups of 100 loose files: number 1234 lands in Group 12 with bank 2 and slot 18.
        for (int i = 0; i < 2000; ++i)
        {
            const auto bytes = editorBenchHeader ("ns4n", (uint16_t) (i % 8), (uint16_t) (i % 64));
            const auto file = nord.getChildFile ("Presets/Group " + juce::String (i / 100)).getChildFile ("Piano " + juce::String (i) + ".ns4n");
            file.getParentDirectory().createDirectory();
            file.replaceWithData (bytes.data(), bytes.size());
        }

        // Must stay the last step, because the marker vouches for everything written above it.
        done.create();
        return nord;
    }

    void collectProgramListAtItsLimits (benchmark::State& state)
    {
        useEditorBenchLibrary (editorBenchLibrary());
        // Declared outside the loop so that the counters can read what the last pass left in them.
        std::vector<belvarion::nord::Stage4ProgramItem> programs, live;

        for (auto _ : state)
        {
            belvarion::nord::NordStage4ProgramLists::collectStage4Programs (programs, live);
            benchmark::DoNotOptimize (programs.data());
        }

        state.counters["programs"] = (double) programs.size();
        state.counters["live"] = (double) live.size();
    }

    void scanPianoPresets (benchmark::State& state, bool cold)
    {
        const auto nord = editorBenchLibrary();
        useEditorBenchLibrary (nord);
        // Listed once, outside the timed loop. The search need not recurse, as every bundle lies
        // directly in this folder.
        const auto bundles = nord.getChildFile ("Bundles").findChildFiles (juce::File::findFiles, false, "*.ns4b");
        size_t count = 0;
        juce::int64 stamp = juce::Time::currentTimeMillis();

        for (auto _ : state)
        {
            if (cold)
            {
                // A new modification time makes every bundle's cached summary stale.
                state.PauseTiming();
                // A whole second per pass gives a new time even on a file system that stores only
                // full seconds.
                stamp += 1000;

                // Touches the bundles alone; the loose presets keep their times. It runs with the
                // clock paused, so the cost of 220 time changes stays out of the figure.
                for (const auto& bundle : bundles)
                    bundle.setLastModificationTime (juce::Time (stamp));

                state.ResumeTiming();
            }

            count = belvarion::nord::collectPresetLibrary (1).size();
            benchmark::DoNotOptimize (count);
        }

        state.counters["presets"] = (double) count;
    }

    // BENCHMARK registers a function that takes only the state, so these wrappers fix the flag and
    // give each case its own name in the report.
    void scanPianoPresetsCold (benchmark::State& state) { scanPianoPresets (state, true); }
    void scanPianoPresetsWarm (benchmark::State& state) { scanPianoPresets (state, false); }
}

BENCHMARK (collectProgramListAtItsLimits)->Unit (benchmark::kMillisecond);
BENCHMARK (scanPianoPresetsCold)->Unit (benchmark::kMillisecond);
BENCHMARK (scanPianoPresetsWarm)->Unit (benchmark::kMillisecond);
BENCHMARK_MAIN();
