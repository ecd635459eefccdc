/*
 * Checks the static name rules of the timbre library with tables of input and expected result:
 * label from raw name, category from folder name, the organ and piano tests, and the picker filter
 * built on the same kind of entries. Two further tests cover the channel colours and a layer query
 * on a live processor. The static tests share no state, so a row can be added or moved without
 * affecting its neighbours.
 */
#include "engine/state/VedizurProcessor.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

using Library = VedizurTimbreLibrary;

namespace
{
    using belvarion::test::utf8;
}

TEST (TimbreNaming, PrettyLabelTable)
{
    // Near twins mark the edges: "STRING_NS4" is translated to "Cordas" while "STRINGSP4" only
    // loses its ending and becomes "Strings". A bare "FC" leaves an empty label, yet "EP FC2"
    // passes through unchanged.
    const struct { const char* name; const char* label; } cases[] = {
        { "GRAND_PIANO_FC", "Grand Piano" },
        { "BELLFC", "Sinos" },
        { "PADMIX-LP4", "Pad Mix" },
        { "STRING_NS4", "Cordas" },
        { "BELLP4", "Sinos 2" },
        { " bell fc ", "Sinos" },
        { "FX NS4", "Efeitos 2" },
        { "warm pad", "Warm Pad" },
        { "Piano DX7 bright", "Piano DX7 Bright" },
        { "Rhodes MK1 Suitcase", "Rhodes MK1 Suitcase" },
        { "ep9 tines", "EP9 Tines" },
        { "CP70-SOFT", "CP70 Soft" },
        { "EP FC2", "EP FC2" },
        { "b3_tavin_rotary", "\xc3\x93rg\xc3\xa3o Cl\xc3\xa1ssico Rotary" },
        { "B3 FULL", "\xc3\x93rg\xc3\xa3o Cheio" },
        { "Tines MK I TC", "Tines Cl\xc3\xa1ssico" },
        { "FC", "" },
        { "", "" },
        { "REV2", "Reverso 2" },
        { "PADDARKFC", "Pad Dark" },
        { "STRINGSP4", "Strings" },
        { "LP12 Soft Pad", "Soft Pad" },
        { "Choir LPX", "Choir LPX" },
        { "Big mellow Organ", "Big Mellow Organ" },
        { "Big ab organ", "Big AB Organ" },
        { "Nice Pad ii", "Nice Pad II" },
        { "Nice Pad x1", "Nice Pad x1" },
        { "NICE PAD x1b", "NICE PAD x1b" }, // a mixed name keeps its capitals
        { "NICE PAD", "Nice Pad" },
    };

    // The hex escapes are UTF-8 bytes, so input and expected label both pass through utf8 before
    // they are compared.
    for (auto& c : cases)
        EXPECT_EQ (Library::prettyLabel (utf8 (c.name)), utf8 (c.label)) << c.name;
}

TEST (TimbreNaming, CategoryFromFolderNameTable)
{
    // Names with two keywords fix the precedence: "Organ Piano" is an organ, "String Pad" is
    // strings. "Epic" alone lands in the EP group but "Epic Strings" does not, and "Deep" shows
    // that "ep" inside a word is not enough.
    const struct { const char* name; const char* category; } cases[] = {
        { "Ambient Bells", "AMBIENCIAS" }, { "Atmosfera", "AMBIENCIAS" }, { "Church BELL", "BELLS" },
        { "Sinos", "BELLS" }, { "Organ Piano", "ORGAOS" }, { "orgao", "ORGAOS" },
        { "org\xc3\xa3o de tubos", "ORGAOS" }, { "\xc3\xb3rg\xc3\xa3o", "ORGAOS" }, { "B3 Full", "ORGAOS" },
        { "Farfisa", "ORGAOS" }, { "Pipe", "ORGAOS" }, { "String Pad", "STRINGS" }, { "Cordas", "STRINGS" },
        { "Synth Pad", "PADS" }, { "Lead", "LEADS & SYNTHS" }, { "SYNTH", "LEADS & SYNTHS" },
        { "Digital Keys", "EP & TECLAS" }, { "Eletric", "EP & TECLAS" }, { "Electric Grand", "EP & TECLAS" },
        { "Rhodes", "EP & TECLAS" }, { "Tines", "EP & TECLAS" }, { "Keys", "EP & TECLAS" }, { "Epic", "EP & TECLAS" },
        { "Epic Strings", "STRINGS" }, { "Deep", "" }, { "Piano", "PIANOS" }, { "Grand", "PIANOS" },
        { "Upright", "PIANOS" }, { "Choir", "" }, { "", "" },
    };

    for (auto& c : cases)
        EXPECT_EQ (Library::categoryFromFolderName (utf8 (c.name)), c.category) << c.name;
}

TEST (TimbreNaming, KeywordTests)
{
    EXPECT_TRUE (Library::looksLikeOrgan ("B3 Full", ""));
    EXPECT_TRUE (Library::looksLikeOrgan ("Something", "ORGAOS"));
    EXPECT_TRUE (Library::looksLikeOrgan (utf8 ("\xc3\xb3rg\xc3\xa3o"), ""));
    EXPECT_TRUE (Library::looksLikeOrgan ("Church Pipes", ""));
    EXPECT_FALSE (Library::looksLikeOrgan ("Grand Piano", "PIANOS"));

    // A piano category decides even for "Warm Pad", and it matches despite outer spaces and lower
    // case. Without a category the name counts: "ep1 soft" passes but "Soft ep" fails, and the
    // organ hint in "B3 Piano" beats the word piano.
    const struct { const char* name; const char* category; bool piano; } pianos[] = {
        { "Warm Pad", "PIANOS", true }, { "Grand Strings", "", false }, { "Grand", "", true },
        { "Wurli 200", "", true }, { "EP Mark", "", true }, { "ep1 soft", "", true }, { "Soft ep", "", false },
        { "Deep", "", false }, { "B3 Piano", "", false }, { "Brass Stab", "", false }, { "Clavinet D6", "", true },
        { "Mellow", " ep & teclas ", true }, { "MKS-20 Piano", "", true }, { "Keys", "", true },
    };

    for (auto& p : pianos)
        EXPECT_EQ (Library::looksLikeLegacyPiano (p.name, p.category), p.piano) << p.name << " / " << p.category;

    // Organ and piano have no category here, so their names alone decide. The organ is refused
    // with either flag, while the flag set to true drops only the piano.
    const Library::TimbreEntry organ { "B3 Full", {}, "", "" };
    const Library::TimbreEntry piano { "Grand Piano", {}, "", "" };
    const Library::TimbreEntry pad { "Warm Pad", {}, "PADS", "" };
    EXPECT_FALSE (Library::isSampleVedizuRelectableInPicker (organ, false));
    EXPECT_FALSE (Library::isSampleVedizuRelectableInPicker (organ, true));
    EXPECT_TRUE (Library::isSampleVedizuRelectableInPicker (piano, false));
    EXPECT_FALSE (Library::isSampleVedizuRelectableInPicker (piano, true));
    EXPECT_TRUE (Library::isSampleVedizuRelectableInPicker (pad, true));
}

TEST (TimbreNaming, ChannelColours)
{
    const juce::uint32 expected[] = { 0xff66818a, 0xff78678b, 0xffa38a54, 0xff557f76, 0xff94643f, 0xff55728f, 0xff96643f };

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (Library::channelColour (i).getARGB(), expected[i]) << i;

    // An index just past the table or below zero yields one shared fallback colour, not a wrapped
    // entry.
    EXPECT_EQ (Library::channelColour (7).getARGB(), 0xffd92b40u);
    EXPECT_EQ (Library::channelColour (-1).getARGB(), 0xffd92b40u);
}

TEST (TimbreNaming, LayerPadOrAmbience)
{
    auto engine = std::make_unique<VedizurProcessor>();

    // Indexes outside the layers answer false, as does an untouched layer.
    EXPECT_FALSE (engine->isLayerPadOrAmbience (14));
    EXPECT_FALSE (engine->isLayerPadOrAmbience (-1));
    EXPECT_FALSE (engine->isLayerPadOrAmbience (0));

    engine->category[0] = "ambiencias";
    EXPECT_TRUE (engine->isLayerPadOrAmbience (0));

    engine->category[1] = "PIANOS";
    // Layer 3 below shows that a plain piano name gives false, so the match here has to come from
    // the library name.
    engine->layers[1].timbre = "Grand";
    engine->layers[1].lib = "Worship Keys";
    EXPECT_TRUE (engine->isLayerPadOrAmbience (1)) << "the library's name counts too";

    engine->layers[2].timbre = "SHIMMER Lead";
    EXPECT_TRUE (engine->isLayerPadOrAmbience (2));
    engine->layers[3].timbre = "Grand Piano";
    EXPECT_FALSE (engine->isLayerPadOrAmbience (3));
}
