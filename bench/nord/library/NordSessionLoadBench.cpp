// Loading a seven-layer Stage 4 program from a bundle into the layer engine, as the first Nord load after start-up
// does it: the full index refresh over a Nord folder of 5,000 sound files, then the program spread over seven
// layers (two organs, two pianos, three synths). A second case loads it again into a warm index. All files live
// in a temporary folder; the Nord places are moved there, so the user's folders are never touched.

#include "engine/state/VedizurProcessor.h"
#include "nord/engines/NordInstanceSynthEngine.h"
#include "nord/library/NordLibraryResolver.h"
#include "nord/library/NordPaths.h"
#include "nord/library/NordSoundNames.h"
#include "tests/nord/formats/SampleTestSupport.h"
#include "tests/support/NordFiles.h"

#include <benchmark/benchmark.h>

namespace
{
    namespace nf = belvarion::test::nordfiles;
    using nf::Bytes;

    // Times a complete program load through the engine against a library built on disk.
    // SessionBenchPlaces points the Nord paths at this folder, fills the library if needed and
    // writes the bundle; runSessionLoad then creates an engine and loads the program repeatedly,
    // with clean-up between loads kept off the clock. The two benchmarks differ only in whether
    // the index is thrown away before a load and in their iteration counts. The names hashed into
    // the program must match the sounds written to the library.
    juce::File sessionBenchRoot()
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("belvarion-nord-session-bench");
        f.createDirectory();
        return f;
    }

    // Makes a small piano that can really be loaded: a single 4000-frame stroke on key 60, with
    // all 128 notes mapped to that key. The name field gets the same text as the file name and the
    // hashed name in the program.
    Bytes sessionBenchPiano (const std::string& name)
    {
        nf::PianoSpec spec;
        spec.nameField = name;
        nf::PianoStroke s;
        s.frames[0] = nf::testSignal (4000, 0.01, 1500.0);
        spec.strokes = { s };
        spec.strokesPerKey[60] = 1;

        for (int n = 0; n < 128; ++n)
            spec.keyMap[n] = 60;

        return nf::pianoFile (spec);
    }

    // Takes no name, so Bench Pad and Bench Strings are written from the same content and are told
    // apart by their file names.
    Bytes sessionBenchSample()
    {
        namespace ns = belvarion::test::nsmp;
        return ns::currentFile ({ ns::monoStream (1, 60, 4000) }, nf::mapZoneTable ({ ns::zone (60, 0, 127, 1) }), 20, 400);
    }

    // A header alone, with its hash at byte 24, is enough for an entry that is indexed but not
    // played by the program.
    Bytes sessionBenchHeader (const char* tag, uint32_t hash)
    {
        nf::CbinSpec spec;
        spec.tag = tag;
        auto b = nf::cbinHeader (spec);
        nf::putLe32 (b, 24, hash);
        return b;
    }

    /** The program: every section layer on in scene 1, pianos and two synths naming the library's sounds. */
    Bytes sessionBenchProgram()
    {
        const auto blank = nf::stage4Program (nf::stage4ProgramBlocks());
        auto p = belvarion::nord::NordStage4Program::parseFromMemory (blank.data(), blank.size(), "Sete.ns4p");
        // A section and its layers have separate switches, so both are set, at index 0. That gives
        // two organ, two piano and three synth layers.
        p.organ.sectionOn[0] = p.piano.sectionOn[0] = p.synth.sectionOn[0] = true;

        for (auto& l : p.organ.layers) l.on[0] = true;
        for (auto& l : p.piano.layers) l.on[0] = true;
        for (auto& l : p.synth.layers) l.on[0] = true;

        p.organ.layers[1].model = 1;
        p.piano.layers[0].pianoHash = belvarion::nord::nordSoundNameHash ("Bench Grand");
        p.piano.layers[1].pianoHash = belvarion::nord::nordSoundNameHash ("Bench Upright");
        // The first two synth layers have the oscillator off and name a sample instead. The third
        // uses an oscillator and needs no file, so the program refers to four library sounds: two
        // pianos and two samples.
        p.synth.layers[0].useOscillator = false;
        p.synth.layers[0].sampleHash = belvarion::nord::nordSoundNameHash ("Bench Pad");
        p.synth.layers[1].useOscillator = false;
        p.synth.layers[1].sampleHash = belvarion::nord::nordSoundNameHash ("Bench Strings");
        p.synth.layers[2].useOscillator = true;
        p.synth.layers[2].oscBank = 1;

        // The edits are encoded into a copy of the blank file's bytes, so the blank program serves
        // as both the source of the parse and the base of the result.
        const auto encoded = p.encodeEditsInto (std::vector<uint8_t> (blank.begin(), blank.end()));
        return Bytes (encoded.begin(), encoded.end());
    }

    // Sets up the folders for one benchmark run. The member order matters: nord and bundle are
    // initialised from root, so root must be declared first.
    struct SessionBenchPlaces
    {
        juce::File root = sessionBenchRoot();
        juce::File nord = root.getChildFile ("Nord");
        juce::File bundle = root.getChildFile ("Programs").getChildFile ("Culto.ns4pb");

        SessionBenchPlaces()
        {
            belvarion::nord::NordPaths::Places places;
            // The lambdas hold their own copy of root, so they stay valid after this object is
            // gone. The destructor clears only the folder override, not these places.
            places.managedDataFolder = [r = root] { return r; };
            places.appFolder = [r = root] { return r.getChildFile ("app"); };
            places.sharedBelvarionFolder = [r = root] { return r.getChildFile ("shared"); };
            // An empty list keeps the user's own library folders out of the index.
            places.userLibraryRoots = [] { return juce::Array<juce::File>(); };
            belvarion::nord::NordPaths::setPlaces (std::move (places));
            belvarion::nord::NordPaths::setTestFolderOverride (nord);
            belvarion::nord::installNordInstanceSynthEngine();

            const auto library = nord.getChildFile ("Library");

            // The limit equals 4,996 headers plus four sounds. A build that stopped early leaves
            // fewer files and is done again, while a full library is reused, so changed sound
            // content needs the old folder deleted.
            if (library.findChildFiles (juce::File::findFiles, true, "*").size() < 5000)
            {
                // 4,996 indexable headers in 50 folders, and the four sounds the program plays.
                for (int n = 0; n < 4996; ++n)
                {
                    // Even n are pianos and odd n are samples, and 50 is even, so a pack holds
                    // only one kind: pack 0 has pianos, pack 1 samples.
                    const auto dir = library.getChildFile ("Pack " + juce::String (n % 50));
                    dir.createDirectory();
                    const bool piano = n % 2 == 0;
                    nf::writeBytes (dir.getChildFile ("Sound " + juce::String (n) + (piano ? ".npno" : ".nsmp")),
                                    sessionBenchHeader (piano ? "npno" : "nsmp", 0x40000000u + (uint32_t) n));
                }

                nf::writeBytes (library.getChildFile ("Bench Grand.npno"), sessionBenchPiano ("Bench Grand"));
                nf::writeBytes (library.getChildFile ("Bench Upright.npno"), sessionBenchPiano ("Bench Upright"));
                nf::writeBytes (library.getChildFile ("Bench Pad.nsmp4"), sessionBenchSample());
                nf::writeBytes (library.getChildFile ("Bench Strings.nsmp4"), sessionBenchSample());
            }

            bundle.getParentDirectory().createDirectory();
            // Unlike the library, the bundle is rewritten for each run, so edits to the program
            // take effect at once. The entry path must stay the same as the one runSessionLoad
            // asks for.
            nf::writeBytes (bundle, nf::zipOf ({ { "Programs/Sete.ns4p", sessionBenchProgram() } }));
        }

        ~SessionBenchPlaces()
        {
            belvarion::nord::NordPaths::setTestFolderOverride ({});
        }
    };

    void runSessionLoad (benchmark::State& state, bool firstLoad)
    {
        // Declared first so that it is destroyed last: the engine goes, then the places, and only
        // then the message system they ran under.
        const juce::ScopedJuceInitialiser_GUI gui;
        SessionBenchPlaces places;
        VedizurProcessor engine;
        engine.prepareToPlay (48000.0, 128);
        int placed = 0;

        for (auto _ : state)
        {
            state.PauseTiming();
            engine.clearLayer (0);   // ends the previous iteration's session and empties its layers
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);   // retired engines die here

            if (firstLoad)
            {
                // Both steps are needed for a cold start: clearing drops the known locations, and
                // resetting the flag makes the load index the library again, inside the timed
                // part.
                engine.nordResolver->clear();
                engine.nordLibraryIndexed = false;
            }

            state.ResumeTiming();

            if (! engine.loadNordIntoLayer (0, places.bundle, "Programs/Sete.ns4p", true))
            {
                state.SkipWithError ("the program did not load");
                break;
            }

            // Counts the set bits of the mask, one for each layer the session owns; a mask of 0x7F
            // gives 7. The counter shows the last load's figure, so a value below 7 reveals a load
            // that succeeded without filling every layer.
            placed = juce::BigInteger ((int) engine.nordSession.ownedLayerMask).countNumberOfSetBits();
        }

        state.counters["layers"] = placed;
        state.counters["indexed"] = (double) engine.nordResolver->locationCount();
        engine.releaseResources();
    }

    void SevenLayerProgramFirstLoad (benchmark::State& state) { runSessionLoad (state, true); }
    void SevenLayerProgramWarmIndex (benchmark::State& state) { runSessionLoad (state, false); }
}

// The iteration count is fixed because the library would otherwise choose it from the timed part
// alone, and the untimed clean-up would be repeated just as often.
BENCHMARK (SevenLayerProgramFirstLoad)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (SevenLayerProgramWarmIndex)->Unit (benchmark::kMillisecond)->Iterations (10);

BENCHMARK_MAIN();
