// Custom Nord pads: which synth layer of a program becomes the pad and how it is made to hold, the sample a layer
// names found next to its program, and every way of reading a file, bundle entry or program as the pad, including a
// failed read that leaves the pad as it was.

#include "nord/library/NordCustomPad.h"
#include "nord/library/NordPadHooks.h"
#include "nord/synth/NordSynthPad.h"
#include "nord/formats/NordFormat.h"
#include "pads/PadProcessor.h"
#include "tests/nord/formats/Stage4TestSupport.h"
#include "tests/nord/library/NordBundleTestSupport.h"
#include "tests/pads/PadTestSupport.h"

using namespace belvarion::nord;
using namespace belvarion::test;
using namespace belvarion::test::nordlib;

namespace
{
    using LayerEdit = std::function<void (NordStage4Program&)>;

    /** Synth layers switched on in scene 1 with the given voice modes (-1 = off). */
    NordStage4Program programWithLayers (std::initializer_list<int> voiceModes)
    {
        // Built in memory without parsing any bytes, so `parsed` has to be set by hand. The list
        // must not be longer than the layers array, which is indexed without a check.
        NordStage4Program p;
        p.parsed = true;
        p.synth.sectionOn[0] = true;
        int i = 0;

        for (const auto mode : voiceModes)
        {
            auto& layer = p.synth.layers[i++];
            layer.on[0] = mode >= 0;
            // An off layer is given as -1, which is raised to 0 here so that the stored mode stays
            // in range.
            layer.voiceMode = std::max (mode, 0);
            // Level, decay and zone are the same for each layer, so layers differ only by voice
            // mode and on state until a test changes one of them.
            layer.level = 100;
            layer.ampEnvDecay = 127;
            layer.kbZone = 5;
        }

        return p;
    }

    /** A program file: the default program with `edit` applied by the edit writer. */
    Bytes programBytes (const LayerEdit& edit)
    {
        // The same bytes serve twice: they are parsed into the program that `edit` changes, and
        // they are the base the changes are written back into.
        const auto source = stage4::ProgramBuilder().bytes();
        auto program = stage4::parseBytes (source);
        edit (program);
        return program.encodeEditsInto (source);
    }

    void oneAnalogLayer (NordStage4Program& p, int layer)
    {
        // Leaves exactly one of the three layers on in scene 1. `layer` must be 0 to 2, as it also
        // indexes the array below.
        p.synth.sectionOn[0] = true;

        for (int i = 0; i < 3; ++i)
            p.synth.layers[i].on[0] = i == layer;

        auto& s = p.synth.layers[layer];
        s.useOscillator = true;
        s.oscBank = 1;
        s.oscType = 0;
        s.oscWave = 0;
        s.level = 100;
    }

    const NordSynthPadRenderSource* synthOf (const belvarion::pads::CustomNordPad& pad)
    {
        // Gives null when the pad has no synth or holds another kind of render source. The pointer
        // belongs to the pad and must not outlive it.
        return dynamic_cast<const NordSynthPadRenderSource*> (pad.synth.get());
    }
}

TEST (NordCustomPad, TheSynthLayerComesFromTheMarkerOrTheBestScore)
{
    auto split = programWithLayers ({ 0, 0 });
    split.split.on = true;
    split.synth.layers[0].kbZone = 1;   // layer A plays only the lower part of the split

    // Layer 0 loses through its zero level and layer 1 through its short decay of 40, so layer 2
    // is the only one with both points in its favour.
    auto quiet = programWithLayers ({ 0, 0, 0 });
    quiet.synth.layers[0].level = 0;
    quiet.synth.layers[1].ampEnvDecay = 40;

    struct Case { const char* what; NordStage4Program program; juce::String subPath; int layer; };
    // A marker is clamped to the layers that exist, so 7 becomes 2 and -3 becomes 0, and it is
    // found in any case and after a path. Without a marker the score decides: in { 1, 2, 0 } the
    // three layers are on, but only the last is polyphonic, so 2 is chosen. In { -1, 0, 0 } layers
    // 1 and 2 tie and the lower one wins.
    const Case cases[] = {
        { "marker 2 on a plain program", programWithLayers ({ 0, 0, 0 }), "#SYNTH=2", 2 },
        { "marker above the range", programWithLayers ({ 0, 0, 0 }), "#SYNTH=7", 2 },
        { "marker below the range", programWithLayers ({ 0, 0, 0 }), "Programs/A.ns4p#SYNTH=-3", 0 },
        { "marker in lower case", programWithLayers ({ 0, 0, 0 }), " entry.ns4p #synth=1 ", 1 },
        { "the marker wins over the score", programWithLayers ({ 1, -1, 0 }), "#SYNTH=0", 0 },
        { "the only active layer, monophonic", programWithLayers ({ -1, 1, -1 }), "", 1 },
        { "equal scores: the lower layer", programWithLayers ({ -1, 0, 0 }), "", 1 },
        { "polyphonic beats monophonic", programWithLayers ({ 1, 2, 0 }), "", 2 },
        { "a split zone below 2 loses", split, "", 1 },
        { "level and sustaining decay count", quiet, "", 2 },
        { "no active layer: layer 0", programWithLayers ({ -1, -1, -1 }), "", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (chooseNordPadSynthLayer (c.program, c.subPath), c.layer) << c.what;
}

TEST (NordCustomPad, ALayerIsMadeIntoAHeldPolyphonicPad)
{
    NordSynthLayerState layer;
    layer.useOscillator = true;
    layer.oscBank = 1;
    layer.voiceMode = 1;          // monophonic
    layer.octaveShift = -3;
    layer.ampEnvAttack = 100;     // several seconds
    layer.ampEnvDecay = 30;       // short, decaying to nothing
    layer.filterEnvAttack = 127;
    layer.level = 20;

    const auto raw = layer.toDspParams (120);
    // These two checks secure the premise: the raw attack is above the pad's limit and the raw
    // decay does not hold, so the values expected below must come from the adaptation.
    ASSERT_GT (raw.ampAttack, 0.45f);
    ASSERT_FALSE (raw.ampDecayHold);

    // The adaptation limits values instead of replacing them. The octave shift of -3 comes up to
    // -1, the amp attack is cut to 0.45 and the filter attack to 1.2, and the level is raised to
    // at least 0.55. The decay is made to hold at full sustain, whatever the program said.
    const auto pad = adaptNordSynthParamsForPad (raw);
    EXPECT_EQ (pad.voiceMode, 0);
    EXPECT_EQ (pad.octaveShift, -1);
    EXPECT_FLOAT_EQ (pad.ampAttack, 0.45f);
    EXPECT_TRUE (pad.ampDecayHold);
    EXPECT_FLOAT_EQ (pad.ampSustain, 1.0f);
    EXPECT_FLOAT_EQ (pad.filterEnvAttack, 1.2f);
    EXPECT_FLOAT_EQ (pad.level, 0.55f);

    // Short values and an upward shift stay as they were.
    auto quick = raw;
    quick.ampAttack = 0.01f;
    quick.filterEnvAttack = 0.1f;
    quick.octaveShift = 4;
    quick.level = 0.9f;
    const auto kept = adaptNordSynthParamsForPad (quick);
    EXPECT_FLOAT_EQ (kept.ampAttack, 0.01f);
    EXPECT_FLOAT_EQ (kept.filterEnvAttack, 0.1f);
    // The limit on the octave shift works upwards too: the 4 set above comes back as 1.
    EXPECT_EQ (kept.octaveShift, 1);
    EXPECT_FLOAT_EQ (kept.level, 0.9f);

    // The decaying layer would die inside its loop; made into a pad it holds through it.
    juce::AudioBuffer<float> out;
    auto decaying = raw;
    // A short attack rules out a slow fade-in as the cause of the refusal below, leaving the
    // decay. The two renders use the same raw values and differ only in the adaptation. No bank is
    // passed, since the analog oscillator plays without a sample.
    decaying.ampAttack = 0.01f;
    EXPECT_FALSE (renderSynthContinuousPadBuffer (decaying, nullptr, out, 16000.0, 2.0, 60));
    EXPECT_TRUE (renderSynthContinuousPadBuffer (adaptNordSynthParamsForPad (decaying), nullptr, out, 16000.0, 2.0, 60));
}

TEST (NordCustomPad, ASampleOscillatorFindsItsSampleNextToTheProgramOrFallsBackToAnalog)
{
    ScopedNordPlaces places;
    auto sample = playableSample();
    nordfiles::putLe32 (sample, 16, 0x5a17c0deu);   // the identity programs name the sample by
    // Reading the hash back with the real header parser proves that offset 16 is where this file
    // keeps its identity. If the fixture moved to the other checksum kind, the check below would
    // fail first, not the search.
    const auto hash = parseCbinHeader (sample.data(), sample.size()).identityHash;
    ASSERT_EQ (hash, 0x5a17c0deu);
    const auto library = places.data.getChildFile ("Outside Library");
    // Starts from the analog layer and turns it into a sample oscillator that names its sample by
    // hash alone. The hash is captured by value, so the lambda depends on no local.
    const auto withSample = [hash] (NordStage4Program& p)
    {
        oneAnalogLayer (p, 0);
        p.synth.layers[0].useOscillator = false;
        p.synth.layers[0].oscBank = 0;
        p.synth.layers[0].sampleHash = hash;
    };

    const auto program = writeFileBytes (library.getChildFile ("Programs/Choir.ns4p"), programBytes (withSample));
    // The same program bytes in a folder without the sample, so the file's place is the only
    // difference between the two loads.
    const auto lonely = writeFileBytes (places.data.getChildFile ("Elsewhere/Choir.ns4p"), programBytes (withSample));
    writeFileBytes (library.getChildFile ("Programs/Choir Sample.nsmp4"), sample);

    belvarion::pads::CustomNordPad found, missing;
    juce::String error;
    ASSERT_TRUE (loadCustomNordPad (program, {}, found, &error)) << error;
    ASSERT_NE (synthOf (found), nullptr);
    EXPECT_EQ (synthOf (found)->getParams().oscBank, (int) sampleBank);
    // The synth holds the bank it plays from, which means the sample was found by its hash; its
    // file name is not mentioned in the program.
    EXPECT_NE (synthOf (found)->getBank(), nullptr);
    EXPECT_NE (found.bank, nullptr);   // the loader falls back to the bank when a synth render is refused

    // A missing sample is no error. The load succeeds and the oscillator is switched to category
    // 0, wave 3 of the analog bank, with no bank on the pad.
    ASSERT_TRUE (loadCustomNordPad (lonely, {}, missing, &error)) << error;
    ASSERT_NE (synthOf (missing), nullptr);
    EXPECT_EQ (synthOf (missing)->getParams().oscBank, (int) analogBank);
    EXPECT_EQ (synthOf (missing)->getParams().oscCategory, 0);
    EXPECT_EQ (synthOf (missing)->getParams().oscWave, 3);
    EXPECT_EQ (missing.bank, nullptr);

    juce::AudioBuffer<float> out;
    // The fallback has to give a pad that really renders, not just one that loads.
    EXPECT_TRUE (missing.synth->renderContinuousPad (out, 16000.0, 2.0, 60, {}));
}

TEST (NordCustomPad, FilesBundleEntriesAndProgramsLoadAsPads)
{
    ScopedNordPlaces places;
    const auto folder = places.data.getChildFile ("pads");
    const auto sample = writeFileBytes (folder.getChildFile ("Warm.nsmp4"), playableSample());
    const auto program = writeFileBytes (folder.getChildFile ("Strings.ns4p"),
                                         programBytes ([] (NordStage4Program& p) { oneAnalogLayer (p, 2); }));
    // The synth section is off, so this program has no layer that sounds.
    const auto silentProgram = programBytes ([] (NordStage4Program& p) { p.synth.sectionOn[0] = false; });
    const auto activeProgram = programBytes ([] (NordStage4Program& p) { oneAnalogLayer (p, 1); });
    // The silent program comes first and the sample last. Taking simply the first entry would
    // therefore pick the wrong one, both here and in the bundle that holds programs only.
    const auto bundle = writeZip (folder.getChildFile ("Set.ns4b"),
                                  { { "Programs/Off.ns4p", silentProgram }, { "Programs/Lead.ns4p", activeProgram },
                                    { "Samples/Warm.nsmp4", playableSample() } });
    const auto programsOnly = writeZip (folder.getChildFile ("Programs.ns4b"),
                                        { { "Programs/Off.ns4p", silentProgram }, { "Programs/Lead.ns4p", activeProgram } });
    const auto garbage = writeFileBytes (folder.getChildFile ("Broken.ns4p"), textBytes ("not a Nord file at all"));

    // `synth` tells whether the pad plays through a synth layer or through a sample bank, and
    // `storedSubPath` is what the pad keeps to find its source again.
    struct Case
    {
        const char* what;
        juce::File file;
        juce::String subPath;
        bool loads, synth;
        juce::String storedSubPath, error;
    };

    // A sub-path given by the caller is stored exactly as written, with its backslash and lower
    // case, although the lookup ignores both. With none given, a bundle that falls back to a
    // program stores that entry's path, while one whose sample loads directly stores nothing.
    const Case cases[] = {
        { "a sample file", sample, {}, true, false, {}, {} },
        { "a program with a layer marker", program, "#SYNTH=2", true, true, "#SYNTH=2", {} },
        { "a program, layer chosen", program, {}, true, true, {}, {} },
        { "a bundle's sample entry", bundle, "Samples/Warm.nsmp4", true, false, "Samples/Warm.nsmp4", {} },
        { "a bundle's program entry with a marker", bundle, "programs\\lead.ns4p#SYNTH=1", true, true, "programs\\lead.ns4p#SYNTH=1", {} },
        { "a bundle's missing entry", bundle, "Samples/None.nsmp4", false, false, {}, "Bundle entry not found: Samples/None.nsmp4" },
        { "a bundle whose sample loads directly", bundle, {}, true, false, {}, {} },
        { "a bundle of programs: the first with a sounding layer", programsOnly, {}, true, true, "Programs/Lead.ns4p", {} },
        { "a missing file", folder.getChildFile ("Gone.nsmp"), {}, false, false, {}, "File not found: " + folder.getChildFile ("Gone.nsmp").getFullPathName() },
    };

    for (const auto& c : cases)
    {
        belvarion::pads::CustomNordPad pad;
        juce::String error;
        EXPECT_EQ (loadCustomNordPad (c.file, c.subPath, pad, &error), c.loads) << c.what << ": " << error;

        if (c.loads)
        {
            EXPECT_EQ (pad.synth != nullptr, c.synth) << c.what;
            // One or the other holds throughout this table because its programs use analog layers.
            // A program with a sample oscillator sets both, as the test above shows.
            EXPECT_EQ (pad.bank != nullptr, ! c.synth) << c.what;
            EXPECT_EQ (pad.subPath, c.storedSubPath) << c.what;
            EXPECT_TRUE (pad.name.isNotEmpty()) << c.what;
        }
        else
        {
            EXPECT_EQ (error, c.error) << c.what;
        }
    }

    belvarion::pads::CustomNordPad pad;
    juce::String error;
    EXPECT_FALSE (loadCustomNordPad (garbage, {}, pad, &error));
    // Only the presence of a message is checked, since its wording depends on which reader gives
    // up on the bytes.
    EXPECT_TRUE (error.isNotEmpty());

    // The layer a marker names is the one that plays: layer 2 is the only one that sounds.
    ASSERT_TRUE (loadCustomNordPad (program, "#SYNTH=0", pad, &error));
    juce::AudioBuffer<float> out;
    EXPECT_TRUE (pad.synth->renderContinuousPad (out, 16000.0, 2.0, 60, {}));
}

TEST (NordCustomPad, AFailedLoadKeepsThePadsSource)
{
    ScopedNordPlaces places;
    belvarion::pads::PadServices services;
    // The folder is copied into the lambda, so the service does not depend on the lifetime of
    // `places`.
    services.managedDataFolder = [d = places.data] { return d; };
    // The hooks must be in place before the services are handed to PadProcessor, because the loads
    // below go through them.
    installNordPadHooks (services);
    // `auto` makes a copy, so the old services survive being replaced on the next line and can be
    // put back at the end.
    const auto previous = PadProcessor::getServices();
    PadProcessor::setServices (services);

    const auto folder = places.data.getChildFile ("pads");
    const auto program = writeFileBytes (folder.getChildFile ("Strings.ns4p"),
                                         programBytes ([] (NordStage4Program& p) { oneAnalogLayer (p, 0); }));
    const auto garbage = writeFileBytes (folder.getChildFile ("Broken.nsmp4"), textBytes ("broken"));

    {
        // The inner scope destroys the pad while the test's services are still installed; they are
        // swapped back only after it.
        PadProcessor pad;
        ASSERT_TRUE (pad.loadNordPadFile (program, nullptr, "#SYNTH=0"));
        const auto name = pad.getCustomNordPadName();
        // Name and generation are noted after the good load, to be compared once the bad one has
        // failed.
        const auto generation = PadProcessorInspector::generation (pad);
        EXPECT_TRUE (name.isNotEmpty());

        juce::String error;
        EXPECT_FALSE (pad.loadNordPadFile (garbage, &error, {}));
        EXPECT_TRUE (error.isNotEmpty());
        EXPECT_EQ (pad.getCustomNordPadPath(), program.getFullPathName());
        EXPECT_EQ (pad.getCustomNordPadName(), name);
        // With path and name unchanged, an equal generation shows that the failed load did not
        // even replace the source with an identical one.
        EXPECT_EQ (PadProcessorInspector::generation (pad), generation);

        // Clearing, unlike a failed load, does drop the source, and leaves both path and name
        // empty.
        pad.clearNordPadFile();
        EXPECT_EQ (pad.getCustomNordPadPath(), juce::String());
        EXPECT_EQ (pad.getCustomNordPadName(), juce::String());
    }

    // The services are shared by the whole process, so later tests would otherwise run with this
    // test's folder and hooks.
    PadProcessor::setServices (previous);
}
