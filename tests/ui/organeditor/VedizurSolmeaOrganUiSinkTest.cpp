/*
 * Tests the sink that stands between the organ editor and one engine layer. Controls go through
 * the sink into the layer's organ store or its console switches, and the results are read back
 * from the engine and from the snapshot the sink builds. Rotary changes also need rendered blocks,
 * because the engine carries the layer's switch into the organ while it processes. The cases cover
 * clamping, ignored indices, family presets, refused quality changes and layers without an organ.
 */
#include "ui/organeditor/VedizurSolmeaOrganUiSink.h"
#include "tests/engine/OrganLayerFixtures.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using belvarion::organ::SolmeaOrganParameter;
using belvarion::organ::SolmeaOrganQuality;
using belvarion::organ::SolmeaOrganRotaryMode;

namespace
{
    /** The organ's whole store, to show that a call left it alone. */
    solmeaorgan::OrganParameterSnapshot organSinkStoreOf (VedizurProcessor& e, int layer)
    {
        solmeaorgan::OrganParameterSnapshot s;
        auto& store = solmeaOrganOf (e, layer)->processor().parameters();

        for (int id = 0; id < solmeaorgan::organParameterCount; ++id)
            s.values[(size_t) id] = store.getPlain (id);

        return s;
    }

    float organSinkPlain (VedizurProcessor& e, int layer, int id)
    {
        return solmeaOrganOf (e, layer)->processor().parameters().getPlain (id);
    }

    // A binary state tree marked with schema 3, which the organ takes for a newer version's: a
    // layer restored from it holds newer state and refuses a quality change.
    juce::MemoryBlock organSinkNewerState()
    {
        juce::ValueTree tree ("SolmeaOrganLayerState");
        tree.setProperty ("schema", 3, nullptr);
        tree.setProperty ("family", 0, nullptr);
        juce::MemoryBlock bytes;
        juce::MemoryOutputStream out (bytes, false);
        tree.writeToStream (out);
        // Flushing trims the block to the bytes written, since the stream may have reserved more;
        // this has to happen before the block is returned.
        out.flush();
        return bytes;
    }
}

TEST (VedizurSolmeaOrganUiSink, PresentsTheFamilyPresetAndReadsTheLayersOrgan)
{
    struct Case { SolmeaOrganFamily family; const char* id; const char* name; const char* category; };
    const Case cases[] = {
        { SolmeaOrganFamily::tonewheel, "velvet-chapel", "Velvet Chapel", "Classic" },
        { SolmeaOrganFamily::transistor, "transistor-sun", "Transistor Sun", "Transistor" },
        { SolmeaOrganFamily::pipe, "cathedral-principal", "Cathedral Principal", "Pipe" },
        { SolmeaOrganFamily::worshipHybrid, "soft-worship", "Soft Vavazoz", "Vavazoz" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EngineRig rig;
        ASSERT_NE (loadOrgan (*rig.engine, 2, c.family), nullptr);

        // The nine drawbar ids follow one another from upper16. Writing i % 5 gives 0 1 2 3 4 0 1
        // 2 3, so neighbours differ and a shifted or swapped drawbar would show in the snapshot.
        for (int i = 0; i < 9; ++i)
            rig.engine->organProcessors[2]->setParameterPlain (OrganParam::upper16 + i, (float) (i % 5));

        VedizurSolmeaOrganUiSink sink (*rig.engine, 2);
        const auto s = sink.getUiSnapshot();
        EXPECT_EQ (s.presetId, c.id);
        EXPECT_EQ (s.presetName, c.name);
        EXPECT_EQ (s.presetCategory, c.category);
        EXPECT_EQ (s.drawbars, (std::array<int, 9> { 0, 1, 2, 3, 4, 0, 1, 2, 3 }));
        EXPECT_TRUE (s.engineEnabled);
        EXPECT_EQ (s.cpuPercent, 0.0f);
        EXPECT_EQ (s.statusText, "Ready to play");
        EXPECT_EQ (sink.getPresetSummaries().size(), 6u);
    }
}

TEST (VedizurSolmeaOrganUiSink, FollowsChangesMadeOutsideTheEditorAtTheNextSnapshot)
{
    EngineRig rig;
    auto& e = *rig.engine;
    ASSERT_NE (loadOrgan (e, 0), nullptr);
    VedizurSolmeaOrganUiSink sink (e, 0);
    // Writes through this reference go round the sink, so the sink can learn of them only by
    // reading the organ again.
    auto& store = solmeaOrganOf (e, 0)->processor().parameters();

    store.setPlain (OrganParam::upper8, 3.0f);
    store.setNormalised (OrganParam::driveAmount, 0.25f);
    store.setPlain (OrganParam::scannerMode, 2.0f);
    store.setPlain (OrganParam::percussionHarmonic, 0.0f);
    *e.layers[0].on = false;

    auto s = sink.getUiSnapshot();
    EXPECT_EQ (s.drawbars[2], 3);
    EXPECT_NEAR (s.parameter (SolmeaOrganParameter::drive), 0.25f, 1.0e-6f);
    EXPECT_EQ (s.chorusMode, 2);
    // The store keeps the harmonic as a choice, where 0 is the second harmonic; the snapshot turns
    // it into the harmonic's number, 2.
    EXPECT_EQ (s.percussionHarmonic, 2);
    EXPECT_FALSE (s.engineEnabled);

    // The layer's rotary switch moved by the console reaches the organ at the next block and the snapshot after.
    *e.layers[0].rotMode = 2;
    rig.render();
    EXPECT_EQ (sink.getUiSnapshot().rotaryMode, SolmeaOrganRotaryMode::fast);
}

TEST (VedizurSolmeaOrganUiSink, WritesControlsClampedAndKeepsTheControlsWithoutAnEngine)
{
    EngineRig rig;
    auto& e = *rig.engine;
    ASSERT_NE (loadOrgan (e, 0), nullptr);
    VedizurSolmeaOrganUiSink sink (e, 0);

    // The amplifier control has no place in the organ's store, and the two ids outside the control
    // range are ignored, so the store must match this copy afterwards.
    const auto before = organSinkStoreOf (e, 0);
    sink.setParameter (SolmeaOrganParameter::amplifier, 1.7f);
    sink.setParameter (SolmeaOrganParameter::count, 0.5f);
    sink.setParameter (static_cast<SolmeaOrganParameter> (-3), 0.5f);
    EXPECT_EQ (organSinkStoreOf (e, 0).values, before.values);
    // The sink itself holds such a control, clamped: 1.7 reads back as 1.0. The cabinet still has
    // its starting 0.46, so the ignored writes did not land there.
    EXPECT_EQ (sink.getUiSnapshot().parameter (SolmeaOrganParameter::amplifier), 1.0f);
    EXPECT_EQ (sink.getUiSnapshot().parameter (SolmeaOrganParameter::cabinet), 0.46f);

    sink.setParameter (SolmeaOrganParameter::drive, -0.2f);
    EXPECT_EQ (solmeaOrganOf (e, 0)->processor().parameters().getNormalised (OrganParam::driveAmount), 0.0f);
    sink.setParameter (SolmeaOrganParameter::reverb, 0.4f);
    EXPECT_NEAR (solmeaOrganOf (e, 0)->processor().parameters().getNormalised (OrganParam::reverbAmount), 0.4f, 1.0e-6f);

    // A new copy is needed because drive and reverb have changed the store since the first one.
    // Indices 9 and -1 lie outside the nine drawbars and are dropped, while a value outside 0 to 8
    // is clamped: 12 becomes 8, -4 becomes 0.
    const auto drawbarsBefore = organSinkStoreOf (e, 0);
    sink.setDrawbar (9, 5);
    sink.setDrawbar (-1, 5);
    EXPECT_EQ (organSinkStoreOf (e, 0).values, drawbarsBefore.values);
    sink.setDrawbar (0, 12);
    EXPECT_EQ (organSinkPlain (e, 0, OrganParam::upper16), 8.0f);
    sink.setDrawbar (8, -4);
    EXPECT_EQ (organSinkPlain (e, 0, OrganParam::upper1), 0.0f);

    struct Choice { int asked; float plain; };
    // Asked for by harmonic number, stored as a choice: 3 gives 1 and 2 gives 0. An unsupported 7
    // lands on the third harmonic's choice.
    for (const auto& c : { Choice { 3, 1.0f }, Choice { 7, 1.0f }, Choice { 2, 0.0f } })
    {
        sink.setPercussionHarmonic (c.asked);
        EXPECT_EQ (organSinkPlain (e, 0, OrganParam::percussionHarmonic), c.plain) << c.asked;
    }

    sink.setChorusMode (9);
    EXPECT_EQ (organSinkPlain (e, 0, OrganParam::scannerMode), 6.0f);
    sink.setTonewheelProfile (-2);
    EXPECT_EQ (organSinkPlain (e, 0, OrganParam::tonewheelProfile), 0.0f);
    sink.setPercussionEnabled (false);
    EXPECT_FALSE (sink.getUiSnapshot().percussionEnabled);

    sink.setEngineEnabled (false);
    EXPECT_FALSE (e.layers[0].on->get());
    sink.setEngineEnabled (true);
    EXPECT_TRUE (e.layers[0].on->get());
}

TEST (VedizurSolmeaOrganUiSink, BrakeSurvivesTheNextBlockOnEveryFamily)
{
    struct Case { SolmeaOrganFamily family; int choiceBefore; int choiceAfter; };
    // The layer's switch is seen in this test at 0 for slow, 1 for stop and 2 for fast, while the
    // organ stores the brake as 3. The two choices in a row are the switch position before and
    // after the brake is asked for.
    const Case cases[] = {
        { SolmeaOrganFamily::pipe, 2, 1 },        // the families without a brake of their own stop the switch
        { SolmeaOrganFamily::transistor, 0, 1 },
        { SolmeaOrganFamily::tonewheel, 2, 2 },   // the rotary cabinet brakes: the switch stays where it was
        { SolmeaOrganFamily::worshipHybrid, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.family);
        EngineRig rig;
        auto& e = *rig.engine;
        ASSERT_NE (loadOrgan (e, 4, c.family), nullptr);
        *e.layers[4].rotMode = c.choiceBefore;
        rig.render();

        VedizurSolmeaOrganUiSink sink (e, 4);
        sink.setRotaryMode (SolmeaOrganRotaryMode::brake);
        EXPECT_EQ (e.layers[4].rotMode->getIndex(), c.choiceAfter);
        EXPECT_EQ (organSinkPlain (e, 4, OrganParam::rotaryMode), 3.0f);

        // Several blocks run because a later one could copy the switch back: on the tonewheel
        // organ the switch still says fast, and the organ must stay at 3 all the same.
        for (int b = 0; b < 3; ++b)
            rig.render();

        EXPECT_EQ (organSinkPlain (e, 4, OrganParam::rotaryMode), 3.0f);
        EXPECT_EQ (sink.getUiSnapshot().rotaryMode, SolmeaOrganRotaryMode::brake);
    }

    // The other modes move the switch with them and stay after a block.
    EngineRig rig;
    auto& e = *rig.engine;
    ASSERT_NE (loadOrgan (e, 1), nullptr);
    VedizurSolmeaOrganUiSink sink (e, 1);
    struct Mode { SolmeaOrganRotaryMode mode; int choice; float plain; };

    // Switch and store number the modes differently: stop is choice 1 but stored as 0, slow is
    // choice 0 but stored as 1, and fast is 2 in both. The block between asking and checking gives
    // the engine its chance to overwrite the mode.
    for (const auto& m : { Mode { SolmeaOrganRotaryMode::fast, 2, 2.0f }, Mode { SolmeaOrganRotaryMode::stop, 1, 0.0f },
                           Mode { SolmeaOrganRotaryMode::slow, 0, 1.0f } })
    {
        sink.setRotaryMode (m.mode);
        rig.render();
        EXPECT_EQ (e.layers[1].rotMode->getIndex(), m.choice);
        EXPECT_EQ (organSinkPlain (e, 1, OrganParam::rotaryMode), m.plain);
    }
}

TEST (VedizurSolmeaOrganUiSink, PresetsReloadTheLayersOrganAndApplyTheirValues)
{
    EngineRig rig;
    auto& e = *rig.engine;
    ASSERT_NE (loadOrgan (e, 3, SolmeaOrganFamily::worshipHybrid), nullptr);
    VedizurSolmeaOrganUiSink sink (e, 3);
    // Marked before the preset changes the organ, so the favourite read back at index 1 further
    // down shows that the mark outlives the reload.
    sink.setPresetFavourite ("gospel-fire", true);

    const auto before = organSinkStoreOf (e, 3);
    sink.selectPreset ("no-such-preset");
    EXPECT_EQ (organSinkStoreOf (e, 3).values, before.values);
    EXPECT_EQ (sink.getUiSnapshot().presetId, "soft-worship");

    sink.selectPreset ("gospel-fire");
    // This preset belongs to the tonewheel family, 0, so the hybrid organ on the layer has to give
    // way to one of that family. The organ is looked up again after the change rather than kept in
    // a reference.
    EXPECT_EQ (e.organFamily[3], 0);
    EXPECT_EQ (solmeaOrganOf (e, 3)->activeFamily(), 0);

    const auto s = sink.getUiSnapshot();
    EXPECT_EQ (s.drawbars, (std::array<int, 9> { 8, 6, 8, 7, 5, 6, 4, 3, 3 }));
    EXPECT_EQ (s.rotaryMode, SolmeaOrganRotaryMode::fast);
    EXPECT_EQ (e.layers[3].rotMode->getIndex(), 2);
    EXPECT_NEAR (s.parameter (SolmeaOrganParameter::worshipIntensity), 0.18f, 1.0e-6f);
    EXPECT_EQ (s.presetId, "gospel-fire");
    EXPECT_EQ (s.presetName, "Gospel Fire");
    EXPECT_EQ (s.presetCategory, "Gospel");
    EXPECT_TRUE (sink.getPresetSummaries()[1].favourite);

    rig.render();
    EXPECT_EQ (sink.getUiSnapshot().rotaryMode, SolmeaOrganRotaryMode::fast);

    struct Case { const char* id; int family; };
    // Walks through the families 1, 2, 3 and back to 0. The hybrid step uses open-heavens, which
    // is not what a fresh hybrid organ shows, so the snapshot must report the preset chosen and
    // not the family's default.
    for (const auto& c : { Case { "transistor-sun", 1 }, Case { "cathedral-principal", 2 }, Case { "open-heavens", 3 },
                           Case { "velvet-chapel", 0 } })
    {
        sink.selectPreset (c.id);
        EXPECT_EQ (e.organFamily[3], c.family) << c.id;
        EXPECT_EQ (sink.getUiSnapshot().presetId, c.id);
    }
}

TEST (VedizurSolmeaOrganUiSink, AutoMixSwitchesWhatTheHybridRuns)
{
    EngineRig rig;
    auto& e = *rig.engine;
    ASSERT_NE (loadOrgan (e, 6, SolmeaOrganFamily::worshipHybrid), nullptr);
    auto& organ = solmeaOrganOf (e, 6)->processor();
    VedizurSolmeaOrganUiSink sink (e, 6);
    EXPECT_TRUE (sink.getUiSnapshot().autoMixEnabled);

    // Switching auto mix off clears the enabled flag alone; the amount must still equal this
    // value.
    const float amount = organ.atomicAutoMixParameters().amount;
    sink.setAutoMixEnabled (false);
    EXPECT_FALSE (organ.atomicAutoMixParameters().enabled);
    EXPECT_EQ (organ.atomicAutoMixParameters().amount, amount);
    EXPECT_FALSE (sink.getUiSnapshot().autoMixEnabled);

    sink.setAutoMixEnabled (true);
    EXPECT_TRUE (organ.atomicAutoMixParameters().enabled);
    EXPECT_TRUE (sink.getUiSnapshot().autoMixEnabled);
}

TEST (VedizurSolmeaOrganUiSink, QualityChangesAndARefusalSaysWhy)
{
    {
        EngineRig rig;
        ASSERT_NE (loadOrgan (*rig.engine, 0), nullptr);
        VedizurSolmeaOrganUiSink sink (*rig.engine, 0);
        sink.setQuality (SolmeaOrganQuality::eco);
        EXPECT_EQ (sink.getUiSnapshot().quality, SolmeaOrganQuality::eco);
        EXPECT_EQ (sink.getUiSnapshot().statusText, "Ready to play");
    }

    // An organ keeping a newer version's state refuses: the status line tells why and the organ keeps its quality.
    EngineRig rig;
    auto& e = *rig.engine;
    juce::XmlElement layerElement ("LAYER");
    layerElement.setAttribute ("solmeaOrgan", 1);
    layerElement.setAttribute ("organFamily", 0);
    layerElement.setAttribute ("organState", organSinkNewerState().toBase64Encoding());
    ASSERT_TRUE (e.restoreOrganLayerFromXml (7, layerElement));
    ASSERT_TRUE (solmeaOrganOf (e, 7)->holdsNewerState());

    VedizurSolmeaOrganUiSink sink (e, 7);
    juce::String expected;
    // Asking the engine directly yields the refusal's wording, so the status line is compared with
    // that text instead of a copy written here. Being refused, this call leaves the quality
    // untouched for the request through the sink.
    ASSERT_FALSE (e.setSolmeaOrganQuality (7, 2, &expected));
    sink.setQuality (SolmeaOrganQuality::ultra);

    const auto s = sink.getUiSnapshot();
    EXPECT_EQ (s.statusText, expected);
    EXPECT_TRUE (s.statusText.isNotEmpty());
    EXPECT_EQ (s.quality, SolmeaOrganQuality::standard);
    EXPECT_EQ (solmeaOrganOf (e, 7)->preparedQuality(), 1);
}

TEST (VedizurSolmeaOrganUiSink, WithoutAnOrganNothingIsWrittenAndTheSnapshotReadsBypassed)
{
    EngineRig rig;
    auto& e = *rig.engine;
    // Layer 20 is clamped to 13, the last layer. Nothing was loaded there, so it has no organ.
    VedizurSolmeaOrganUiSink sink (e, 20);
    EXPECT_EQ (sink.getLayerIndex(), 13);
    const int rotaryChoice = e.layers[13].rotMode->getIndex();

    sink.setDrawbar (0, 2);
    sink.setRotaryMode (SolmeaOrganRotaryMode::fast);
    sink.setQuality (SolmeaOrganQuality::eco);
    sink.selectPreset ("gospel-fire");
    EXPECT_FALSE (e.solmeaOrgan[13].load());
    EXPECT_EQ (e.layers[13].rotMode->getIndex(), rotaryChoice);

    // The sink still keeps a control without an organ, so texture reads back as 0.9. The earlier
    // drawbar and preset requests left no trace: the first drawbar reads 7, not 2, and the preset
    // is not gospel-fire.
    sink.setParameter (SolmeaOrganParameter::texture, 0.9f);
    const auto s = sink.getUiSnapshot();
    EXPECT_FALSE (s.engineEnabled);
    EXPECT_EQ (s.drawbars, (std::array<int, 9> { 7, 3, 8, 6, 2, 3, 1, 0, 1 }));
    EXPECT_EQ (s.presetId, "soft-worship");
    EXPECT_EQ (s.parameter (SolmeaOrganParameter::texture), 0.9f);
}

TEST (VedizurSolmeaOrganUiSink, OnlyALayerWithAPlayingOrganReportsItsFamilysPreset)
{
    // A layer that never held an organ, one whose organ was cleared away (the family stays remembered), and layers
    // whose organ plays.
    enum class Layer { neverOrgan, organCleared, organPlays };
    struct Case { Layer layer; SolmeaOrganFamily family; const char* id; const char* name; const char* category; bool enabled; };
    // A cleared transistor or pipe layer still remembers its family, whose own preset would be
    // transistor-sun or cathedral-principal. Expecting soft-worship there catches a sink that
    // reads the family without asking whether an organ is loaded.
    const Case cases[] = {
        { Layer::neverOrgan, SolmeaOrganFamily::tonewheel, "soft-worship", "Soft Vavazoz", "Vavazoz", false },
        { Layer::organCleared, SolmeaOrganFamily::transistor, "soft-worship", "Soft Vavazoz", "Vavazoz", false },
        { Layer::organCleared, SolmeaOrganFamily::pipe, "soft-worship", "Soft Vavazoz", "Vavazoz", false },
        { Layer::organPlays, SolmeaOrganFamily::tonewheel, "velvet-chapel", "Velvet Chapel", "Classic", true },
        { Layer::organPlays, SolmeaOrganFamily::pipe, "cathedral-principal", "Cathedral Principal", "Pipe", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.layer) + " " + c.id + " family " + juce::String ((int) c.family));
        EngineRig rig;
        auto& e = *rig.engine;

        if (c.layer != Layer::neverOrgan)
            ASSERT_NE (loadOrgan (e, 4, c.family), nullptr);

        if (c.layer == Layer::organCleared)
        {
            e.clearLayer (4);
            ASSERT_FALSE (e.solmeaOrgan[4].load());
        }

        const auto s = VedizurSolmeaOrganUiSink (e, 4).getUiSnapshot();
        EXPECT_EQ (s.presetId, c.id);
        EXPECT_EQ (s.presetName, c.name);
        EXPECT_EQ (s.presetCategory, c.category);
        EXPECT_EQ (s.engineEnabled, c.enabled);
    }
}

TEST (VedizurSolmeaOrganUiSink, ClosingTheEditorLeavesTheOrganSounding)
{
    EngineRig rig;
    auto& e = *rig.engine;
    ASSERT_NE (loadOrgan (e, 0), nullptr);
    singleDrawbar (e, 0, OrganParam::upper8);

    // The note starts in the first block and is not released. The level is taken over the second
    // 20 of the 40 blocks, past the start of the note.
    auto played = record (rig, 40, [] (int b, juce::MidiBuffer& m) { if (b == 0) m.addEvent (noteOn (1, 69, 100), 0); });
    const double level = rms (played, 0, 20 * rig.blockSize, 20 * rig.blockSize);
    ASSERT_GT (level, 0.01);

    {
        auto sink = std::make_unique<VedizurSolmeaOrganUiSink> (e, 0);
        sink->setParameter (SolmeaOrganParameter::reverb, 0.0f);
        (void) sink->getUiSnapshot();
    }

    // With the sink destroyed and the key still held, the last 10 of these 20 blocks must keep
    // more than half the level.
    const auto after = record (rig, 20);
    EXPECT_TRUE (e.layers[0].on->get());
    EXPECT_GT (rms (after, 0, 10 * rig.blockSize, 10 * rig.blockSize), level * 0.5);
}
