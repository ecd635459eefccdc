// The oscillator catalogue: counts, indices, names and the two numberings of the analog waves.

#include "nord/synth/maps/NordAnalogNumbering.h"
#include "nord/synth/maps/NordSynthCatalogue.h"

#include <gtest/gtest.h>

namespace belvarion::nord
{
namespace
{

TEST (NordSynthCatalogue, CountsAndTableIndices)
{
    struct Case { int bank, category, categories, waves; };
    // A category outside the range still gets an answer: the analog bank reports 1 wave for 9 and
    // -1, and the wave bank reports 10 for category 9, the count of its last category.
    const Case cases[] = {
        { sampleBank, 0, 0, 0 }, { analogBank, 0, 8, 7 }, { analogBank, 2, 8, 9 }, { analogBank, 7, 8, 3 },
        { analogBank, 9, 8, 1 }, { analogBank, -1, 8, 1 }, { fmHarmonicBank, 3, 5, 25 }, { fmInharmonicBank, 0, 5, 61 },
        { waveBank, 2, 5, 14 }, { waveBank, 9, 5, 10 }, { 7, 0, 5, 0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (nordOscCategoryCount (c.bank), c.categories) << c.bank;
        EXPECT_EQ (nordOscWaveCount (c.bank, c.category), c.waves) << c.bank << "/" << c.category;
    }

    struct Index { int category, wave, table; };
    // Both arguments clamp. Wave 9 of category 0 stops at its last table, 5; wave -4 of category 3
    // becomes its first, 26; category 7 is read as category 4, which starts at table 36.
    for (const auto i : { Index { 0, 0, 0 }, Index { 0, 9, 5 }, Index { 1, 0, 6 }, Index { 2, 13, 25 }, Index { 3, -4, 26 },
                          Index { 4, 9, 45 }, Index { 7, 0, 36 } })
        EXPECT_EQ (nordWaveTableIndex (i.category, i.wave), i.table) << i.category << "/" << i.wave;

    // The categories cover the 46 tables in order.
    int next = 0;
    for (const auto& c : kWaveCategories)
    {
        // The running sum of the counts must equal each start, so a gap, an overlap or a changed
        // order between categories fails here.
        EXPECT_EQ (c.firstTable, next);
        next += c.count;
    }
    EXPECT_EQ (next, nordWavetableCount);
}

TEST (NordSynthCatalogue, DisplayNames)
{
    struct Case { int bank, category, wave; const char* text; };
    // Wave numbers past the end give the last name: harmonic 30 is held at 24, and inharmonic 99
    // at index 60, whose label is 60 - 12 = 48. The sample bank has no wave names and yields an
    // empty text.
    const Case cases[] = {
        { analogBank, 0, 2, "Pure Saw" },
        { analogBank, 1, 9, "Sub Osc Sine Saw" },
        { analogBank, 9, 0, "Misc Pink Noise" },
        { analogBank, 5, 5, "Multi Saw 8ve 5th+" },
        { fmHarmonicBank, 0, 0, "Harmonic A  0.5" },
        { fmHarmonicBank, 1, 3, "Harmonic B  3" },
        { fmHarmonicBank, 0, 30, "Harmonic A  24" },
        { fmInharmonicBank, 1, 0, "Inharmonic B  -12" },
        { fmInharmonicBank, 4, 99, "Inharmonic E  48" },
        { waveBank, 0, 5, "Bells/Tines  Tubular Bells" },
        { waveBank, 2, 0, "Digital  2nd Spectra" },
        { waveBank, 2, 6, "Digital  8th Spectra" },
        { waveBank, 4, 9, "Keys  Clavinet 3" },
        { sampleBank, 0, 0, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (nordOscWaveName (c.bank, c.category, c.wave), juce::String (c.text));

    // Asked directly, the analog lookup answers a category outside 0 to 7 with the bare word,
    // whereas nordOscWaveName above still names a wave for category 9.
    EXPECT_EQ (nordAnalogWaveName (8, 0), "Analog");
    EXPECT_EQ (nordAnalogWaveName (-1, 0), "Analog");
    EXPECT_EQ (nordOscWaveCount (analogBank, 9), 1);
    EXPECT_STREQ (nordWaveIdentifier (34), "FullOrganPlus");
    EXPECT_STREQ (nordSuperWaveIdentifier (3), "SawBright");
    EXPECT_STREQ (nordSuperWaveIdentifier (4), "SqrBright");
}

TEST (NordSynthCatalogue, LegacyNumberingBothWays)
{
    struct Case { int legacyCategory, legacyWave, category, wave; };
    // Most categories only change number, but legacy 3 also moves its waves up by one (3/0 becomes
    // 5/1), and legacy 7 splits: 7/0 joins category 0 as wave 6 while 7/1 and 7/2 move down by
    // one.
    const Case toCurrent[] = { { 0, 3, 0, 3 }, { 1, 2, 3, 2 }, { 2, 4, 4, 4 }, { 3, 0, 5, 1 }, { 4, 1, 6, 1 },
                               { 5, 8, 2, 8 }, { 6, 5, 7, 2 }, { 7, 1, 7, 0 }, { 7, 2, 7, 1 }, { 7, 0, 0, 6 } };
    for (const auto& c : toCurrent)
    {
        int category = c.legacyCategory, wave = c.legacyWave;
        // The conversion overwrites both arguments, so it works on copies and the failure messages
        // can still show the legacy pair.
        nordAnalogLegacyToCanonical (category, wave);
        EXPECT_EQ (category, c.category) << c.legacyCategory << "/" << c.legacyWave;
        EXPECT_EQ (wave, c.wave) << c.legacyCategory << "/" << c.legacyWave;
    }

    struct Back { int category, wave; bool ok; int legacyCategory, legacyWave; };
    // Where ok is false the pair has no legacy form and must come back untouched, as 1/1 and 5/0
    // do.
    const Back toLegacy[] = { { 0, 6, true, 7, 0 }, { 0, 2, true, 0, 2 }, { 1, 1, false, 1, 1 }, { 2, 3, true, 5, 3 },
                              { 3, 4, true, 1, 4 }, { 4, 0, true, 2, 0 }, { 5, 3, true, 3, 2 }, { 5, 0, false, 5, 0 },
                              { 6, 2, true, 4, 2 }, { 7, 1, true, 7, 2 }, { 7, 2, true, 6, 0 } };
    for (const auto& c : toLegacy)
    {
        int category = c.category, wave = c.wave;
        EXPECT_EQ (nordAnalogCanonicalToLegacy (category, wave), c.ok) << c.category << "/" << c.wave;
        EXPECT_EQ (category, c.legacyCategory) << c.category << "/" << c.wave;
        EXPECT_EQ (wave, c.legacyWave) << c.category << "/" << c.wave;
    }
}

} // namespace
} // namespace belvarion::nord
