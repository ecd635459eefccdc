// The Nord part of the console's catalogue on the message thread, over a Nord folder of 8,000 files (the most the
// walk takes): 600 piano files in 150 models and four sizes, 2,400 sample files, 3,000 Stage 4 program files (each
// read for its details), 1,400 section presets and 600 bundles of six sounds and programs each. Measured: the
// folder walk alone, and the walk plus the build of every row (6,000 at most), with the piano headers and bundle
// lists already in the Nord services' caches as they are after the first build.

#include "nord/library/NordPaths.h"
#include "tests/support/NordFiles.h"
#include "ui/picker/PickerNordCatalogue.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
    namespace nf = belvarion::test::nordfiles;

    juce::File nordBenchRoot()
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("belvarion-picker-nord-bench");
    }

    nf::Bytes nordBenchHeader (const char* tag, uint16_t bank, uint16_t slot)
    {
        nf::CbinSpec spec;
        spec.tag = tag;
        spec.bank = bank;
        spec.index = slot;
        return nf::cbinHeader (spec);
    }

    void put (const juce::File& file, const nf::Bytes& bytes)
    {
        file.getParentDirectory().createDirectory();
        nf::writeBytes (file, bytes);
    }

    juce::File nordBenchLibrary()
    {
        const auto nord = nordBenchRoot().getChildFile ("Nord");
        const auto done = nord.getChildFile (".complete");

        if (done.existsAsFile())
            return nord;

        nord.deleteRecursively();
        static const char* sizes[] { "XL", "Lrg", "Med", "Sml" };

        for (int i = 0; i < 600; ++i)
        {
            nf::PianoSpec spec;
            spec.nameField = "Model " + std::to_string (i / 4) + " Grand#Model Grand " + sizes[i % 4];
            spec.typeCode = (uint8_t) (i % 3 == 0 ? 5 : (i % 3 == 1 ? 6 : 1));
            put (nord.getChildFile ("Piano/Group " + juce::String (i / 100) + "/Piano " + juce::String (i) + ".npno"), nf::pianoFile (spec));
        }

        for (int i = 0; i < 2400; ++i)
            put (nord.getChildFile ("Samples/Group " + juce::String (i / 200) + "/Pad " + juce::String (i) + ".nsmp3"),
                 nordBenchHeader ("nsmp", 0, 0));

        nf::CbinSpec programHeader;
        const auto blocks = nf::stage4ProgramBlocks();

        for (int i = 0; i < 3000; ++i)
        {
            programHeader.bank = (uint16_t) (i % 8);
            programHeader.index = (uint16_t) (i % 64);
            put (nord.getChildFile ("Program/Bank " + juce::String::charToString ((juce::juce_wchar) ('A' + i % 8))
                                    + "/Song " + juce::String (i) + ".ns4p"),
                 nf::stage4Program (blocks, programHeader));
        }

        static const char* presetTags[] { "ns4y", "ns4n", "ns4o" };

        for (int i = 0; i < 1400; ++i)
            put (nord.getChildFile ("Presets/Group " + juce::String (i / 200) + "/Preset " + juce::String (i) + "." + presetTags[i % 3]),
                 nordBenchHeader (presetTags[i % 3], 0, 0));

        for (int b = 0; b < 600; ++b)
        {
            std::vector<std::pair<std::string, nf::Bytes>> entries;

            for (int i = 0; i < 3; ++i)
                entries.push_back ({ "Program/Bank A/Set " + std::to_string (b) + " Song " + std::to_string (i) + ".ns4p",
                                     nordBenchHeader ("ns4p", 0, (uint16_t) i) });

            entries.push_back ({ "Piano/Model " + std::to_string (b % 150) + " Grand XL.npno", nordBenchHeader ("npno", 0, 0) });
            entries.push_back ({ "Samples/Choir " + std::to_string (b) + ".nsmp4", nordBenchHeader ("nsmp", 0, 0) });
            entries.push_back ({ "Synth/Lead " + std::to_string (b) + ".ns4y", nordBenchHeader ("ns4y", 0, 0) });
            put (nord.getChildFile ("Bundles/Group " + juce::String (b / 100) + "/Set " + juce::String (b) + ".ns4b"), nf::zipOf (entries));
        }

        done.create();
        return nord;
    }

    /** Points the Nord folder at the bench's own library and keeps the user's folders out of every search. */
    void useNordBenchLibrary()
    {
        const auto nord = nordBenchLibrary();
        const auto data = nordBenchRoot().getChildFile ("data");
        data.createDirectory();
        ::setenv ("BELVARION_QA_DATA_DIR", data.getFullPathName().toRawUTF8(), 1);
        belvarion::nord::NordPaths::setPlaces ({});
        belvarion::nord::NordPaths::setTestFolderOverride (nord);
    }

    void walkNordFolders (benchmark::State& state)
    {
        useNordBenchLibrary();
        int found = 0;

        for (auto _ : state)
        {
            found = belvarion::picker::findNordCatalogueFiles().size();
            benchmark::DoNotOptimize (found);
        }

        state.counters["files"] = found;
    }

    void buildNordCatalogueFromTheFolder (benchmark::State& state)
    {
        useNordBenchLibrary();
        const auto namer = [] (uint32_t, int) { return juce::String ("Nord Piano"); };

        // The first build fills the header and bundle caches, as the console's first build does.
        belvarion::picker::buildNordCatalogue (belvarion::picker::findNordCatalogueFiles(),
                                               belvarion::nord::NordPaths::programMemory(), namer);
        size_t entries = 0;
        int curated = 0;

        for (auto _ : state)
        {
            const auto catalogue = belvarion::picker::buildNordCatalogue (belvarion::picker::findNordCatalogueFiles(),
                                                                          belvarion::nord::NordPaths::programMemory(), namer);
            entries = catalogue.entries.size();
            curated = catalogue.curatedItems.size();
            benchmark::DoNotOptimize (entries);
        }

        state.counters["entries"] = (double) entries;
        state.counters["pianoRows"] = curated;
    }
}

BENCHMARK (walkNordFolders)->Unit (benchmark::kMillisecond);
BENCHMARK (buildNordCatalogueFromTheFolder)->Unit (benchmark::kMillisecond);
BENCHMARK_MAIN();
