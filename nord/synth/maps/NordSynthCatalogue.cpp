/*
 * Constant tables answer how many choices an oscillator bank offers and what each is called. The
 * tables are tied together by position alone, so an entry added to one has to be matched in its
 * partners. Lookups clamp their index or test its range before reading, and nordOscWaveName builds
 * its text from the narrower lookups after picking the bank.
 */
#include "nord/synth/maps/NordSynthCatalogue.h"

#include <algorithm>

namespace belvarion::nord
{

namespace
{
    constexpr const char* analogCategoryNames[8] = { "Pure", "Sub Osc", "Sync", "Shape", "Shape Sine", "Multi",
                                                     "Super", "Misc" };

    // Rows shorter than nine are padded with null pointers, so a wave has to be limited by
    // analogWaveCounts before it is used as an index here.
    constexpr const char* analogWaveNames[8][9] = {
        { "Sine", "Triangle", "Saw", "Square", "Pulse 33", "Pulse 10", "White Noise" },
        { "Square Saw", "Pulse Saw", "Sine Saw" },
        { "Sine", "Triangle", "Saw", "Square", "Pulse 33", "Pulse 10", "Chop Saw 1", "Chop Saw 2", "Chop Square" },
        { "Triangle", "Saw", "Square", "Half Sine", "Parabolic" },
        { "Saw", "Square", "Pulse", "Squeeze", "Fold", "ESaw", "ESquare" },
        { "Saw", "Saw 8ve", "Saw 5th", "Saw 5th+", "Saw 8ve 8ve+", "Saw 8ve 5th+" },
        { "Saw", "Square", "Organ", "Saw Bright", "Square Bright" },
        { "Pink Noise", "Red Noise", "Bell" } };

    // Each number is the count of names filled in the matching row of analogWaveNames; a larger
    // one would let a null pointer through.
    constexpr int analogWaveCounts[8] = { 7, 3, 9, 5, 7, 6, 5, 3 };

    constexpr const char* wavetableDisplayNames[nordWavetableCount] = {
        "Bell", "Bar 1", "Bar 2", "Tines", "Marimba", "Tubular Bells",
        "Flute 1", "Flute 2", "Clarinet 1", "Clarinet 2", "Alto Sax", "Tenor Sax",
        "2nd Spectra", "3rd Spectra", "4th Spectra", "5th Spectra", "6th Spectra", "7th Spectra", "8th Spectra",
        "Saw Random", "Saw Bright", "Saw NoFund", "Square Bright", "Ice 1", "Ice 2", "Triplets",
        "Second", "Third", "Fifth", "Blues", "Gospel", "Octaves", "Squabble", "Full Organ", "Full Organ+", "Principal",
        "EPiano 1", "EPiano 2", "EPiano 3", "Soft Tines", "Digi Keys", "Full Tines", "AcPiano",
        "Clavinet 1", "Clavinet 2", "Clavinet 3" };

    // Runs in the same order as wavetableDisplayNames: index 5 is "Tubular Bells" there and
    // "TubBells" here.
    constexpr const char* waveIdentifiers[nordWavetableCount] = {
        "Bell", "Bar1", "Bar2", "Tines", "Marimba", "TubBells",
        "Flute1", "Flute2", "Clarinet1", "Clarinet2", "AltoSax", "TenorSax",
        "2nd-spectra", "3rd-spectra", "4th-spectra", "5th-spectra", "6th-spectra", "7th-spectra", "8th-spectra",
        "SawRandom", "SawBright", "SawNoFund", "SqrBright", "Ice1", "Ice2", "Triplets",
        "Second", "Third", "Fifth", "Blues", "Gospel", "Octaves", "Squabble", "FullOrgan", "FullOrganPlus", "Principal",
        "EPiano1", "EPiano2", "EPiano3", "SoftTines", "DigiKeys", "FullTines", "AcPiano", "Clav1", "Clav2", "Clav3" };

    // Indexed by wave minus 2, so "Organ" (wave 2) maps to the first entry and "Square Bright"
    // (wave 4) to the last.
    constexpr const char* superIdentifiers[3] = { "FullOrganPlus", "SawBright", "SqrBright" };

    // Gives A for 0 up to E for 4; the callers clamp the category first.
    juce::String letterOf (int category) { return juce::String::charToString ((juce::juce_wchar) ('A' + category)); }
}

// Each run starts where the one before it ends (0 + 6 = 6, 6 + 6 = 12, 12 + 14 = 26, 26 + 10 =
// 36), and the last ends at 46, the table count. Changing one count means moving the later starts.
const NordWaveCategory kWaveCategories[5] = { { "Bells/Tines", 0, 6 }, { "Acoustic", 6, 6 }, { "Digital", 12, 14 },
                                              { "Organ", 26, 10 }, { "Keys", 36, 10 } };

int nordOscCategoryCount (int bank) noexcept
{
    if (bank == analogBank)
        return 8;
    return bank == sampleBank ? 0 : 5;
}

int nordAnalogWaveCount (int category) noexcept
{
    return category >= 0 && category <= 7 ? analogWaveCounts[category] : 1;
}

int nordOscWaveCount (int bank, int category) noexcept
{
    switch (bank)
    {
        case analogBank:       return nordAnalogWaveCount (category);
        case fmHarmonicBank:   return 25;
        case fmInharmonicBank: return 61;
        case waveBank:         return kWaveCategories[std::clamp (category, 0, 4)].count;
        default:               return 0;
    }
}

juce::String nordAnalogCategoryName (int category)
{
    return category >= 0 && category <= 7 ? juce::String (analogCategoryNames[category]) : juce::String();
}

juce::String nordAnalogWaveName (int category, int wave)
{
    if (category < 0 || category > 7)
        return "Analog";

    // The range test above has to come first, because the category also picks the count that
    // limits the wave.
    const auto w = std::clamp (wave, 0, analogWaveCounts[category] - 1);
    return juce::String (analogCategoryNames[category]) + " " + analogWaveNames[category][w];
}

int nordWaveTableIndex (int category, int wave) noexcept
{
    const auto& c = kWaveCategories[std::clamp (category, 0, 4)];
    // Clamping the wave to its own category keeps it from running into the next one: (2, 20) gives
    // 12 + 13 = 25, "Triplets", not a table of the organ category.
    return c.firstTable + std::clamp (wave, 0, c.count - 1);
}

juce::String nordWavetableDisplayName (int index)
{
    return wavetableDisplayNames[std::clamp (index, 0, nordWavetableCount - 1)];
}

const char* nordWaveIdentifier (int index) noexcept
{
    return waveIdentifiers[std::clamp (index, 0, nordWavetableCount - 1)];
}

const char* nordSuperWaveIdentifier (int wave) noexcept
{
    // Waves 0 and 1 clamp to the first identifier, so a caller has to tell them apart beforehand.
    return superIdentifiers[std::clamp (wave - 2, 0, 2)];
}

juce::String nordOscWaveName (int bank, int category, int wave)
{
    switch (bank)
    {
        case analogBank:
        {
            // With the category clamped here, the "Analog" fall-back of nordAnalogWaveName is not
            // reached from this path.
            const auto c = std::clamp (category, 0, 7);
            return nordAnalogWaveName (c, std::clamp (wave, 0, analogWaveCounts[c] - 1));
        }
        case fmHarmonicBank:
        {
            const auto c = std::clamp (category, 0, 4);
            // Wave 0 stands for the ratio 0.5 and waves 1 to 24 for themselves, which makes the 25
            // choices nordOscWaveCount reports.
            const auto ratio = wave <= 0 ? juce::String ("0.5") : juce::String (std::min (wave, 24));
            return "Harmonic " + letterOf (c) + "  " + ratio;
        }
        case fmInharmonicBank:
        {
            const auto c = std::clamp (category, 0, 4);
            // The 61 waves are shown shifted by 12: wave 0 reads -12, wave 12 reads 0 and wave 60
            // reads 48.
            return "Inharmonic " + letterOf (c) + "  " + juce::String (std::clamp (wave, 0, 60) - 12);
        }
        case waveBank:
        {
            const auto c = std::clamp (category, 0, 4);
            return juce::String (kWaveCategories[c].name) + "  " + nordWavetableDisplayName (nordWaveTableIndex (c, wave));
        }
        default:
            return {};
    }
}

} // namespace belvarion::nord
