// The Nord piano search: the keyword score of one candidate, the choice among installed piano files (header names
// and sizes, ties in path order), the redirect of old sampled-piano labels to the best Nord piano, and the Nord
// piano of the demo set and of the self-test.

#include "tests/engine/ContentTestRig.h"
#include "tests/nord/library/NordBundleTestSupport.h"

using namespace belvarion::test;
using namespace belvarion::test::content;

namespace
{
    /** A piano file in the Nord folder with the given header name text ("Name#Size") and piano type. */
    juce::File installNordPiano (const nordlib::ScopedNordPlaces& places, const juce::String& relativePath,
                                 const std::string& nameField, uint8_t typeCode = 5)
    {
        return nordlib::writeFileBytes (places.nordFolder().getChildFile (relativePath), nordlib::playablePiano (nameField, typeCode));
    }

    bool layerPlaysNord (VedizurProcessor& engine, int layer, const juce::File& file)
    {
        const juce::ScopedLock names (engine.namesLock);
        return engine.nordActive[(size_t) layer].load() && juce::File (engine.nordPath[(size_t) layer]) == file;
    }
}

TEST (NordPianoSearch, EachCandidateScoresByItsSizeNameModelAndFamily)
{
    struct Case
    {
        const char* query;   // normalised
        const char* name;    // lower case
        int type, sizeRank, score;
    };

    const Case cases[] = {
        { "studio grand", "studio grand", 5, 0, 2000 + 1200 + 650 },              // equal name, model, grand family
        { "studio grand", "studio grand 2", 5, 4, 48 + 1400 + 1200 + 650 + 180 }, // contained name, extra of the grand row
        { "", "soft grand", 5, 2, 24 + 880 },                                     // default favourites
        { "", "velvet grand", 5, 4, 48 + 850 },
        { "", "zezer irero grand", 6, 0, 1000 },                                  // a favourite beats the type rule
        { "", "black upright", 6, 3, 36 + 400 },
        { "", "house grand", 5, 0, 600 },
        { "", "dyno ep", 2, 1, 12 },
        { "rhodes", "amped tines mk i", 2, 0, 750 + 120 },                        // electric row with its extra
        { "rhodes", "amped tines mk i", 5, 0, 120 },                              // the extra counts whatever the type
        { "wurli", "wurlitzer 200a", 3, 0, 1400 + 800 },
        { "upright", "grand lady d", 5, 0, 0 },                                   // only the first family row applies
        { "felt piano", "felt grand", 5, 3, 36 + 1200 + 650 },
        { "mk80 80s", "mk80 ep", 2, 0, 1200 },                                    // model rows add, no family matches
        { "ep mk ii", "mk ii", 2, 1, 12 + 1400 + 750 },
        { "dx7", "ep5 dx", 15, 0, 750 },
        { "dx7", "ep5 dx", 14, 0, 750 },
        { "harpsi", "harpsichord", 4, 0, 1400 },                                 // wrong type for the harpsichord row
    };

    for (const auto& c : cases)
        EXPECT_EQ (VedizurProcessor::scoreNordPianoCandidate (c.query, c.name, c.type, c.sizeRank), c.score)
            << "'" << c.query << "' / '" << c.name << "' type " << c.type;
}

TEST (NordPianoSearch, TheBestInstalledPianoWinsAndEqualScoresKeepPathOrder)
{
    nordlib::ScopedNordPlaces places;
    VedizurProcessor engine;
    EXPECT_EQ (engine.findBestNordPianoForQuery ("grand"), juce::File()) << "no piano installed";

    const auto velvet = installNordPiano (places, "Pianos/C Velvet.npno", "Velvet Grand#XL");
    const auto soft = installNordPiano (places, "Pianos/D Soft.npno", "Soft Grand#Med");
    EXPECT_EQ (engine.findBestNordPianoForQuery ({}), soft) << "904 against 898";

    const auto studio2 = installNordPiano (places, "Pianos/A Studio Grand 2.npno", "Studio Grand 2#XL");
    const auto studio = installNordPiano (places, "Pianos/B Studio Grand.npno", "Studio Grand");
    const auto clav = installNordPiano (places, "Keys/Deep/Er/Clav.NPNO", "Clavinet D6", 4);
    const auto tooDeep = installNordPiano (places, "Keys/Deep/Er/Still/Harpsi.npno", "Harpsichord", 7);
    const auto grand2 = installNordPiano (places, "Twins/Grand 2.npno", "Twin Grand");
    const auto grand10 = installNordPiano (places, "Twins/Grand 10.npno", "Twin Grand");

    EXPECT_EQ (engine.findBestNordPianoForQuery ("Studio Grand"), studio) << "3850 against 3478";
    EXPECT_EQ (engine.findBestNordPianoForQuery ({}), studio2) << "a favourite of higher rank: 48 + 910";
    EXPECT_EQ (engine.findBestNordPianoForQuery ("clav"), clav) << "upper-case extension, three folders deep";
    EXPECT_NE (engine.findBestNordPianoForQuery ("harpsi"), tooDeep) << "four folders deep is not searched";
    EXPECT_EQ (engine.findBestNordPianoForQuery ("twin grand"), grand2) << "natural order: 2 before 10";

    // Without a header name, the file's name without ".npno" is compared.
    const auto nameless = installNordPiano (places, "Pianos/Felt Intimate.npno", "");
    EXPECT_EQ (engine.findBestNordPianoForQuery ("felt intimate"), nameless);
    juce::ignoreUnused (velvet, grand10);
}

TEST (NordPianoSearch, APianoLikeLabelLoadsTheBestNordPianoAndSpecialLabelsNever)
{
    nordlib::ScopedNordPlaces places;
    const auto grand = installNordPiano (places, "Pianos/Royal.npno", "Royal Grand#XL");

    ContentRig rig;
    rig.makeTimbre ("Grand Piano Sala", { 60 }, 0.3);
    rig.makeTimbre ("__NORD_FACTORY_PIANO__ Grand Piano", { 60 }, 0.3);
    rig.makeTimbre ("Pad Aurora", { 60 }, 0.3);
    rig.start();

    // Before the catalogue is ready: the piano arrives at once and nothing waits for the scan.
    rig.engine->entriesReady = false;
    rig.engine->requestLayerLoad (3, "Grand Piano Sala", {});
    ASSERT_TRUE (rig.waitForLoads());
    EXPECT_TRUE (layerPlaysNord (*rig.engine, 3, grand));
    {
        const juce::ScopedLock names (rig.engine->namesLock);
        EXPECT_TRUE (rig.engine->pendingLoadLabel[3].isEmpty());
    }
    rig.engine->entriesReady = true;

    // A label of the picker's own ("__…") and a pad load from the catalogue as they stand.
    EXPECT_TRUE (rig.engine->loadLayerByLabel (4, "__NORD_FACTORY_PIANO__ Grand Piano", {}));
    EXPECT_TRUE (rig.engine->loadLayerByLabel (5, "Pad Aurora", {}));
    ASSERT_TRUE (rig.waitForLoads());
    EXPECT_EQ (rig.timbreOf (4), "__NORD_FACTORY_PIANO__ Grand Piano");
    EXPECT_EQ (rig.timbreOf (5), "Pad Aurora");
    EXPECT_FALSE (rig.engine->nordActive[4].load());
    EXPECT_FALSE (rig.engine->nordActive[5].load());

    // A Nord piano that does not load (a header without sound) falls back to the catalogue's own timbre.
    grand.deleteFile();
    belvarion::test::nordfiles::PianoSpec silent;
    silent.nameField = "Royal Grand#XL";
    nordlib::writeFileBytes (places.nordFolder().getChildFile ("Pianos/Quebrado.npno"), belvarion::test::nordfiles::pianoFile (silent));
    EXPECT_TRUE (rig.engine->loadLayerByLabel (6, "Grand Piano Sala", {}));
    ASSERT_TRUE (rig.waitForLoads());
    EXPECT_EQ (rig.timbreOf (6), "Grand Piano Sala");
    EXPECT_FALSE (rig.engine->nordActive[6].load());
}

TEST (NordPianoSearch, TheDemoSetAndTheSelfTestStartWithTheBestNordPiano)
{
    nordlib::ScopedNordPlaces places;
    installNordPiano (places, "Pianos/Velvet.npno", "Velvet Grand#XL");
    const auto soft = installNordPiano (places, "Pianos/Soft.npno", "Soft Grand#Med");

    {
        ContentRig rig;
        rig.makeTimbre ("Pianos/Studio Grand Amostrado", { 60 }, 0.3);
        rig.makeTimbre ("Pads/Airy Pad", { 60 }, 0.3);
        rig.start();
        rig.engine->showroomPending = true;
        rig.engine->applyShowroomIfPending();
        ASSERT_TRUE (rig.waitForLoads());

        EXPECT_TRUE (layerPlaysNord (*rig.engine, 0, soft));
        EXPECT_TRUE (rig.timbreOf (0).isNotEmpty());
        EXPECT_NE (rig.timbreOf (0), "Studio Grand Amostrado");
        EXPECT_FLOAT_EQ (rig.engine->layers[0].rvb->get(), 0.2f);
        EXPECT_EQ (rig.timbreOf (1), "Airy Pad");
    }

    setEnv ("BELVARION_SELFTEST", "worship");
    ContentRig rig;
    rig.makeTimbre ("__NORD_FACTORY_PIANO__ Teste", { 60 }, 0.3);
    rig.start();
    rig.engine->entriesReady = false;
    rig.engine->startEntriesScanAsync (true);
    ASSERT_TRUE (rig.waitForCatalogue());
    setEnv ("BELVARION_SELFTEST", {});

    // The self-test's load of channel 1 starts with the catalogue and lands from the library pool after it.
    EXPECT_TRUE (pumpUntil ([&] { return layerPlaysNord (*rig.engine, 0, soft); }, waitBoundMs));
    EXPECT_EQ (rig.log.linesStartingWith ("AUDIO: teste carregando canal 1 = Soft").size(), 1u);
    EXPECT_TRUE (rig.log.linesStartingWith ("AUDIO: teste carregando canal 1 = __NORD").isEmpty());
}

TEST (NordPianoSearch, TheFactoryPianoLoadsTheBestPianoInASmallRoom)
{
    {
        // Without a Nord piano installed nothing changes.
        nordlib::ScopedNordPlaces empty;
        ContentRig rig;
        rig.start();
        EXPECT_FALSE (rig.engine->loadFactoryNordPianoIntoLayer (2));
        EXPECT_FALSE (rig.engine->nordActive[2].load());
    }

    nordlib::ScopedNordPlaces places;
    const auto grand = installNordPiano (places, "Pianos/Royal.npno", "Royal Grand#XL");
    ContentRig rig;
    rig.start();
    ASSERT_TRUE (rig.engine->loadFactoryNordPianoIntoLayer (2));
    ASSERT_TRUE (rig.waitForLoads());
    EXPECT_TRUE (layerPlaysNord (*rig.engine, 2, grand));
    EXPECT_EQ (rig.engine->rvbpreset->getIndex(), 0);
    EXPECT_FLOAT_EQ (rig.engine->rvbreturn->get(), 0.42f);
    EXPECT_FLOAT_EQ (rig.engine->layers[2].rvb->get(), 0.06f);
}
