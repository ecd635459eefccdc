// The program display's content over engine states: no engine, the channel counts, the scene prefix, the rows
// around a selection low in the list, the level texts, a Nord program session, master mode and the QA labels.

#include "audio/host/ProgramDisplayContent.h"
#include "engine/state/VedizurProcessor.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

using namespace belvarion::audiohost;
using belvarion::test::utf8;
using Icon = ProgramDisplayIcon;

namespace
{
    /** An engine snapshot whose pretty labels are visibly different from the raw names (underscores become spaces). */
    ProgramDisplayInput engineWith (std::initializer_list<std::pair<int, const char*>> timbres, std::initializer_list<int> onLayers)
    {
        ProgramDisplayInput in;
        in.hasEngine = true;
        in.prettyLabel = [] (const juce::String& s) { return s.replaceCharacter ('_', ' '); };

        // Volume and on are optional values. Giving each layer both makes a channel plainly off
        // instead of lacking the parameter; a test that needs a missing one resets it.
        for (auto& l : in.layers)
        {
            l.volume = 1.0f;
            l.on = 0.0f;
        }

        for (auto& [layer, name] : timbres)
            in.layers[(size_t) layer].timbreName = name;

        // Switching on is independent of having a timbre, so a test can have a layer that is on
        // but has no name.
        for (int layer : onLayers)
            in.layers[(size_t) layer].on = 1.0f;

        return in;
    }

    // Returns zero-based engine layers in row order. A row's number is something else: its
    // one-based place in the list, which can fall behind the layer when layers are hidden.
    std::vector<int> rowLayers (const ProgramDisplayContent& c)
    {
        std::vector<int> layers;

        for (auto& row : c.rows)
            layers.push_back (row.levelChannel);

        return layers;
    }
}

TEST (ProgramDisplayContent, WithoutAnEngineTheFallbackAndNoRows)
{
    const auto c = computeProgramDisplayContent ({});
    EXPECT_EQ (c.title, "BELVARION");
    EXPECT_EQ (c.subtitle, "sem Solmea Live");
    EXPECT_TRUE (c.rows.empty());
}

TEST (ProgramDisplayContent, TheCountTextAndTheScenePrefix)
{
    // Five channels have a timbre in each case. Three of them on reads "3 / 5", while all five on
    // drops the total. The prefix needs a scene that exists: scene 1 without a name shows as its
    // one-based number 2, and scene 10 lies past the last one, 9, and adds nothing.
    struct Case { std::vector<int> on; int scene; bool exists; const char* sceneName; const char* subtitle; };
    const Case cases[] = {
        { { 0, 3, 9 }, -1, false, "", "3 / 5 canais ativos" },
        { { 0, 3, 5, 9, 12 }, -1, false, "", "5 canais ativos" },
        { { 0, 3, 9 }, 1, true, "", "2 · 3 / 5 canais ativos" },
        { { 0, 3, 9 }, 4, true, "Ofertório", "Ofertório · 3 / 5 canais ativos" },
        { { 0, 3, 9 }, 4, false, "Ofertório", "3 / 5 canais ativos" },
        { { 0, 3, 9 }, 10, true, "", "3 / 5 canais ativos" },
    };

    for (const auto& c : cases)
    {
        auto in = engineWith ({ { 0, "Piano" }, { 3, "Strings" }, { 5, "Pad" }, { 9, "Organ" }, { 12, "Bells" } }, {});

        for (int layer : c.on)
            in.layers[(size_t) layer].on = 1.0f;

        in.currentScene = c.scene;

        // Scenes -1 and 10 have no slot in the array, so they are passed only as currentScene.
        if (juce::isPositiveAndBelow (c.scene, 10))
            in.scenes[(size_t) c.scene] = { c.exists, utf8 (c.sceneName) };

        const auto content = computeProgramDisplayContent (in);
        EXPECT_EQ (content.title, "Solmea Live") << "nothing selected";
        EXPECT_EQ (content.subtitle, utf8 (c.subtitle));
    }

    // A hosted instrument's name counts like a timbre; nothing at all reads "Nenhum timbre".
    auto hosted = engineWith ({}, { 2 });
    // Layer 2 has no timbre, so the count of one comes from the instrument name alone. In the last
    // check layers 1 and 2 are on but nameless, and being on does not make them count.
    hosted.layers[2].instrumentName = "Synth_X";
    EXPECT_EQ (computeProgramDisplayContent (hosted).subtitle, "1 canais ativos");
    EXPECT_EQ (computeProgramDisplayContent (engineWith ({}, { 1, 2 })).subtitle, "Nenhum timbre");
}

TEST (ProgramDisplayContent, ASelectionLowInTheListBringsTheChannelBeforeItAndTheFillPasses)
{
    // Channels 1, 2 and 4 play and are on, 3 plays but is off, the selection is the seventh channel.
    auto in = engineWith ({ { 0, "Piano" }, { 1, "Strings" }, { 2, "Organ_B3" }, { 3, "Choir" }, { 6, "Lead" } }, { 0, 1, 3 });
    // Layers count from 0 and the title from 1, so layer 6 reads as "Canal 7".
    in.selectedLayer = 6;
    auto c = computeProgramDisplayContent (in);

    EXPECT_EQ (c.title, utf8 ("Canal 7 · 3 / 5 canais ativos"));
    EXPECT_EQ (c.subtitle, "Lead");
    // The picks are made by priority but listed in layer order. Layer 2 has a timbre but is off,
    // and the five rows are full before its turn comes.
    EXPECT_EQ (rowLayers (c), (std::vector<int> { 0, 1, 3, 5, 6 })) << "6, the one before it, then the three that are on";
    ASSERT_EQ (c.rows.size(), 5u);
    EXPECT_TRUE (c.rows[4].highlighted);
    // Row 3 is layer 5, brought in only as the selection's neighbour. It has no timbre, hence the
    // dash.
    EXPECT_EQ (c.rows[3].label, utf8 ("—"));
    EXPECT_TRUE (c.rows[3].empty);

    // High in the list the selection comes alone, then what is on, then what plays.
    in.selectedLayer = 2;
    c = computeProgramDisplayContent (in);
    // Layer 2 is selected, 0, 1 and 3 are on, and 6 takes the last row because it has a timbre;
    // the empty 4 and 5 are passed over.
    EXPECT_EQ (rowLayers (c), (std::vector<int> { 0, 1, 2, 3, 6 }));
    EXPECT_EQ (c.subtitle, "Organ B3") << "made pretty";
    EXPECT_EQ (c.title, utf8 ("Canal 3 · 3 / 5 canais ativos"));

    // An empty selected channel says so.
    in.selectedLayer = 11;
    EXPECT_EQ (computeProgramDisplayContent (in).subtitle, "vazio");
}

TEST (ProgramDisplayContent, LevelTextsAndMissingParameters)
{
    // The level is 20 * log10(volume): 0.5 gives -6.0206, shown with one decimal. 0.0002 (-73.98
    // dB) is still written as a number, but 0.00005 (about -86 dB) already reads as minus infinity
    // and is held at -200. A missing volume also gives -200, but with no text.
    struct Case { std::optional<float> volume; const char* value; float db; };
    const Case cases[] = {
        { 1.0f, "+0.0 dB", 0.0f },
        { 0.5f, "-6.0 dB", -6.0206f },
        { 1.5f, "+3.5 dB", 3.5218f },
        { 0.0f, "−∞", -200.0f },
        { 0.00005f, "−∞", -200.0f },
        { 0.000001f * 2.0f, "−∞", -200.0f },
        { 0.0002f, "-74.0 dB", -73.979f },
        { std::nullopt, "", -200.0f },
    };

    for (const auto& c : cases)
    {
        auto in = engineWith ({ { 0, "Piano" } }, { 0 });
        in.layers[0].volume = c.volume;
        const auto content = computeProgramDisplayContent (in);
        // The rows are indexed next, so an empty list has to end the test here.
        ASSERT_FALSE (content.rows.empty());
        EXPECT_EQ (content.rows[0].value, utf8 (c.value));
        EXPECT_NEAR (content.rows[0].valueDb, c.db, 0.01f);
        // Empty refers to the channel's timbre, not its level: the row counts as filled even at
        // zero or missing volume.
        EXPECT_FALSE (content.rows[0].empty);
    }

    // An empty channel: the dash, no value, −200; a channel without an "on" parameter is off.
    auto in = engineWith ({ { 0, "Piano" } }, {});
    in.layers[0].on.reset();
    const auto content = computeProgramDisplayContent (in);
    // One named channel still gives five rows; the others are filled up with empty channels.
    ASSERT_EQ (content.rows.size(), 5u);
    EXPECT_FALSE (content.rows[0].on);
    EXPECT_EQ (content.rows[1].label, utf8 ("—"));
    EXPECT_TRUE (content.rows[1].value.isEmpty());
    EXPECT_EQ (content.rows[1].valueDb, -200.0f);
    EXPECT_EQ (content.rows[1].number, 2);
}

TEST (ProgramDisplayContent, ANordProgramSessionShowsAsItsAnchor)
{
    auto in = engineWith ({ { 0, "Piano" }, { 2, "organ_part" }, { 3, "synth_part" }, { 4, "piano_part" }, { 7, "Pad" } }, { 0, 2, 3, 7 });
    in.sessionActive = true;
    in.sessionAnchorLayer = 2;
    // Bits 2, 3 and 4 stand for the program's layers, the anchor's own bit included.
    in.sessionLayerMask = (1u << 2) | (1u << 3) | (1u << 4);
    in.sessionProgramName = "Hymn_Stack 12";
    // Selecting this hidden layer has to select the anchor: the title names channel 3, which is
    // layer 2, and that row is highlighted.
    in.selectedLayer = 3;   // a layer of the program
    // Every name gets kind 3, whose icon is Zigzag, so the Keys icon on the anchor's row cannot
    // come from its timbre.
    in.kindForName = [] (const juce::String&) { return 3; };

    const auto c = computeProgramDisplayContent (in);
    EXPECT_EQ (c.title, utf8 ("Canal 3 · 3 canais ativos")) << "layers 3 and 4 are neither listed nor counted";
    EXPECT_EQ (c.subtitle, "Hymn_Stack 12") << "the program's name unprettified";
    // The anchor is selected and 0 and 7 are on. No other listed layer has a timbre, so the empty
    // 1 and 5 fill the list, with 3 and 4 skipped.
    EXPECT_EQ (rowLayers (c), (std::vector<int> { 0, 1, 2, 5, 7 }));
    ASSERT_EQ (c.rows.size(), 5u);
    EXPECT_EQ (c.rows[2].icon, Icon::Keys);
    EXPECT_TRUE (c.rows[2].highlighted);
    EXPECT_EQ (c.rows[3].number, 4) << "layer 5 is the list's fourth channel";
    EXPECT_EQ (c.rows[0].icon, Icon::Zigzag) << "kind 3 of its timbre";

    // Without a program name the anchor's own timbre name, also unprettified.
    in.sessionProgramName.clear();
    EXPECT_EQ (layerDisplayLabel (in, 2), "organ_part");
    EXPECT_EQ (layerDisplayLabel (in, 14), "");
    EXPECT_EQ (layerDisplayLabel (in, -1), "");
}

TEST (ProgramDisplayContent, MasterModeMarksNothingSelected)
{
    auto in = engineWith ({ { 0, "Piano" }, { 1, "Strings" } }, { 0, 1 });
    in.selectedLayer = 1;
    // Layer 1 stays selected underneath, so the title, the subtitle and the highlight must all be
    // overridden by master mode.
    in.masterMode = true;
    in.currentScene = 0;
    in.scenes[0] = { true, "Louvor" };

    const auto c = computeProgramDisplayContent (in);
    EXPECT_EQ (c.title, utf8 ("MASTER · Louvor · 2 canais ativos"));
    EXPECT_EQ (c.subtitle, utf8 ("Saída principal"));

    for (auto& row : c.rows)
        EXPECT_FALSE (row.highlighted);
}

TEST (ProgramDisplayContent, IconsHostedInstrumentsAndTheQaLabels)
{
    const std::pair<int, Icon> kinds[] = { { 0, Icon::None }, { 1, Icon::Keys }, { 2, Icon::Drawbars }, { 3, Icon::Zigzag },
                                           { 4, Icon::None }, { 5, Icon::Wave }, { 6, Icon::Wave }, { 7, Icon::Bell },
                                           { 8, Icon::None }, { 9, Icon::Keys }, { 10, Icon::Module }, { 11, Icon::Module },
                                           { 12, Icon::None }, { -1, Icon::None } };

    for (auto [kind, icon] : kinds)
        EXPECT_EQ (iconForTimbreKind (kind), icon) << kind;

    auto in = engineWith ({ { 0, "Piano" } }, { 0 });
    // Kind 2 alone would give Drawbars; a hosted instrument takes precedence over the kind of its
    // name.
    in.layers[0].hostedInstrument = true;
    in.kindForName = [] (const juce::String&) { return 2; };
    EXPECT_EQ (computeProgramDisplayContent (in).rows[0].icon, Icon::Module);

    auto qa = engineWith ({}, {});
    // With 9 here, the nameless layers 7 and 8 get labels numbered from 1, while layer 6 gets
    // none. With 8, layer 7 gets none either, although it is channel 8.
    qa.qaChannel = 9;
    qa.selectedLayer = 8;
    const auto c = computeProgramDisplayContent (qa);
    EXPECT_EQ (c.subtitle, "QA Nivel C9");
    EXPECT_EQ (layerDisplayLabel (qa, 7), "QA Nivel C8");
    EXPECT_EQ (layerDisplayLabel (qa, 6), "");
    qa.qaChannel = 8;
    EXPECT_EQ (layerDisplayLabel (qa, 7), "");
}

TEST (ProgramDisplayContent, TheSnapshotOfARealEngine)
{
    auto owned = std::make_unique<VedizurProcessor>();
    auto& engine = *owned;

    {
        // The names are shared strings, so they are written under namesLock; the inner scope
        // releases it before the snapshot is taken.
        const juce::ScopedLock names (engine.namesLock);
        engine.layers[1].timbre = "Grand Piano";
        engine.layers[4].vstName = "Synth";
    }

    *engine.layers[1].vol = 0.5f;
    *engine.layers[1].on = true;
    *engine.layers[4].on = false;
    engine.selectedLayer.store (4);

    ProgramDisplayInput in;
    readEngineIntoProgramDisplayInput (engine, in);
    EXPECT_TRUE (in.hasEngine);
    EXPECT_EQ (in.selectedLayer, 4);
    EXPECT_EQ (in.layers[1].timbreName, "Grand Piano");
    EXPECT_EQ (in.layers[4].instrumentName, "Synth");
    EXPECT_FLOAT_EQ (*in.layers[1].volume, 0.5f);
    EXPECT_EQ (*in.layers[4].on, 0.0f);

    const auto c = computeProgramDisplayContent (in);
    // Layer 4 has an instrument but is off, so it raises the total to 2 and not the active count.
    EXPECT_EQ (c.title, utf8 ("Canal 5 · 1 / 2 canais ativos"));
}
