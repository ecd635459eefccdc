// The piano file reader: its checks and their texts, tables, zones, stroke records, kind queries and stroke
// selection; and the header inspection with its cache.

#include "nord/formats/NpnoBank.h"
#include "tests/support/NordFiles.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace belvarion::nord;
using namespace belvarion::test::nordfiles;

namespace
{
    // The second channel is filled even though the basic piano is mono, so the same strokes also
    // serve a spec with two channels. The default of 300 frames fits into one block of the default
    // size.
    PianoStroke pianoTestStroke (uint8_t kind, uint8_t level, size_t frames = 300, double cycles = 0.01)
    {
        PianoStroke s;
        s.kindByte = kind;
        s.rawLevel = level;
        s.frames[0] = testSignal (frames, cycles, 2000.0);
        s.frames[1] = testSignal (frames, cycles, 1500.0, 1.0);
        return s;
    }

    /** Key 60: attacks at levels 40 and 100, a pedal-down attack, a release; key 64: one attack; key 72: a
        pedal noise. Notes 55..62 play key 60, 63..70 key 64, 72 key 72. */
    PianoSpec basicPiano()
    {
        PianoSpec spec;
        spec.strokes = { pianoTestStroke (0, 40), pianoTestStroke (0, 100), pianoTestStroke (1, 70), pianoTestStroke (2, 50, 20),
                         pianoTestStroke (0, 80), pianoTestStroke (3, 30), pianoTestStroke (3, 90) };
        // The strokes above are handed out in ascending key order: key 60 owns 0 to 3, key 64 owns
        // 4, key 72 owns 5 and 6. The counts must add up to seven or the file is refused. Many
        // tests below refer to strokes by these indices.
        spec.strokesPerKey[60] = 4;
        spec.strokesPerKey[64] = 1;
        spec.strokesPerKey[72] = 2;

        // Notes left at 0 belong to no key. The hole at 71, with one zone ending at 70 and another
        // starting at 72, is what the nearest-zone test relies on.
        for (int n = 55; n <= 62; ++n) spec.keyMap[n] = 60;
        for (int n = 63; n <= 70; ++n) spec.keyMap[n] = 64;
        spec.keyMap[72] = 72;

        return spec;
    }

    bool loadPiano (NpnoBank& bank, const Bytes& bytes, juce::String* error = nullptr, const char* name = "Test.npno")
    {
        return bank.loadFromMemory (bytes.data(), bytes.size(), name, error);
    }
}

TEST (PianoFile, ChecksAndTheirTextsInOrder)
{
    // Each case spoils one thing in a piano that otherwise loads, so the error text tells which
    // check refused it. Faults the builder can express are set in the spec; the others are written
    // into the finished bytes, where 48 is the start of the chunk and the number added to it an
    // offset within the chunk.
    auto badMagic = pianoFile (basicPiano());
    badMagic[1] = 'X';

    auto sampleTag = basicPiano();
    sampleTag.tag = "nsmp";

    auto lateChunk = basicPiano();
    lateChunk.chunkAt = 129;

    auto threeChannels = pianoFile (basicPiano());
    putBe16 (threeChannels, 48 + 1566, 3);

    auto noStrokes = pianoFile (basicPiano());
    putBe16 (noStrokes, 48 + 1568, 0);

    auto tooManyStrokes = pianoFile (basicPiano());
    // 60000 records of 118 bytes would need about 7 MB, far more than the chunk holds, so the
    // table must be measured against the chunk before any record is read.
    putBe16 (tooManyStrokes, 48 + 1568, 60000);

    auto oddSpacing = basicPiano();
    oddSpacing.strokes[1].dataOffsetAdjust = 1;

    auto sameOffset = pianoFile (basicPiano());
    // Copies the first four bytes of stroke record 0 over those of record 1. Records start at 1842
    // in the chunk and are 118 bytes long. Both strokes then claim the same data offset, which
    // leaves a spacing of zero to derive a block size from.
    std::copy (sameOffset.begin() + 48 + 1842, sameOffset.begin() + 48 + 1846, sameOffset.begin() + 48 + 1842 + 118);

    auto smallBlocks = basicPiano();
    smallBlocks.blockWords = 60;

    auto pastEnd = basicPiano();
    // Stroke 6 is the last one, so its extra blocks run off the end of the file and not into the
    // data of another stroke.
    pastEnd.strokes[6].blockCountOverride = 400;

    auto badTable = basicPiano();
    // Key 80 claims an eighth stroke while the file has seven.
    badTable.strokesPerKey[80] = 1;

    auto noNotes = basicPiano();
    // The stroke table stays valid, so loading gets as far as the key map, where no note names a
    // key.
    std::fill (std::begin (noNotes.keyMap), std::end (noNotes.keyMap), (int8_t) 0);

    struct Case
    {
        const char* what;
        Bytes bytes;
        const char* error;
    };

    // The first case also lacks the magic but is refused for its size, which shows that the size
    // is checked before any content is looked at.
    const Case cases[] = {
        { "2047 bytes", Bytes (2047, 0), "NPNO buffer too small" },
        { "no magic", badMagic, "Invalid CBIN/npno header" },
        { "a sample file's tag", pianoFile (sampleTag), "Invalid CBIN/npno header" },
        { "chunk tag at 129", pianoFile (lateChunk), "Missing or truncated CNSP chunk" },
        { "three channels", threeChannels, "Unsupported NPNO channel/stroke count" },
        { "no strokes", noStrokes, "Unsupported NPNO channel/stroke count" },
        { "pianoTestStroke table past the chunk", tooManyStrokes, "Stroke table runs past CNSP end" },
        { "odd pianoTestStroke spacing", pianoFile (oddSpacing), "Inconsistent NPNO LPC block size" },
        { "strokes at one offset", sameOffset, "Inconsistent NPNO LPC block size" },
        { "blocks of 60 words", pianoFile (smallBlocks), "NPNO blockWords too small" },
        { "blocks past the end", pianoFile (pastEnd), "NPNO stroke runs past end of file" },
        { "table names a pianoTestStroke too many", pianoFile (badTable), "NPNO layer table does not account for every stroke" },
        { "no note maps to a key", pianoFile (noNotes), "Empty NPNO key map" },
    };

    for (const auto& c : cases)
    {
        NpnoBank bank;
        juce::String error;
        EXPECT_FALSE (loadPiano (bank, c.bytes, &error)) << c.what;
        EXPECT_EQ (error, juce::String (c.error)) << c.what;
        EXPECT_FALSE (bank.loaded) << c.what;
    }

    NpnoBank bank;
    juce::String error;
    // A null pointer is refused whatever size is claimed with it, and before anything is copied
    // into ownBytes.
    EXPECT_FALSE (bank.loadFromMemory (nullptr, 5000, "x", &error));
    EXPECT_EQ (error, juce::String ("NPNO buffer too small"));
    EXPECT_TRUE (bank.ownBytes.empty());
}

TEST (PianoFile, FilesAreReadIntoTheBanksOwnMemory)
{
    const auto folder = belvarion::test::freshFolder ("piano-files");
    NpnoBank bank;
    juce::String error;

    const auto missing = folder.getChildFile ("None.npno");
    EXPECT_FALSE (bank.loadFromFile (missing, &error));
    EXPECT_EQ (error, "NPNO file does not exist: " + missing.getFullPathName());

    // A file larger than any piano is refused before it is read.
    const auto huge = folder.getChildFile ("Huge.npno");
    ASSERT_TRUE (writeBytes (huge, pianoFile (basicPiano())));
    // Extends the file to one byte past the limit without writing the data out. It still begins as
    // a valid piano, so its size is the reason for the refusal.
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), (std::uintmax_t) kMaxPianoFileBytes + 1);
    EXPECT_FALSE (bank.loadFromFile (huge, &error));
    EXPECT_EQ (error, "Failed to read NPNO file: " + huge.getFullPathName());

    const auto small = folder.getChildFile ("Small.npno");
    ASSERT_TRUE (writeBytes (small, Bytes (100, 1)));
    // Reading succeeds here; the refusal comes from the same checks, with the same text, as for a
    // buffer in memory.
    EXPECT_FALSE (bank.loadFromFile (small, &error));
    EXPECT_EQ (error, juce::String ("NPNO buffer too small"));

    // The bank keeps its own copy: the file may be truncated or removed while the bank plays.
    const auto good = folder.getChildFile ("Good Grand.npno");
    ASSERT_TRUE (writeBytes (good, pianoFile (basicPiano())));
    ASSERT_TRUE (bank.loadFromFile (good, &error)) << error;
    EXPECT_EQ (bank.sourceName, juce::String ("Good Grand.npno"));
    // Cuts the file to a single byte after loading. Decoding below would fail or come up short if
    // the bank still depended on the file.
    ASSERT_TRUE (good.replaceWithData ("x", 1));

    std::vector<float> left, right;
    // Asks for 1000 frames and gets 300, the length of the stroke.
    decodeNpnoStrokeFrames (bank, bank.strokes[0], 1000, left, right, false);
    EXPECT_EQ (left.size(), 300u);
    // `chunk` points into ownBytes, 48 bytes in. Anything that reallocates or replaces ownBytes
    // leaves this pointer dangling unless it is set again.
    EXPECT_EQ (bank.chunk, bank.ownBytes.data() + 48);
}

TEST (PianoFile, TablesZonesAndStrokeRecords)
{
    auto spec = basicPiano();
    spec.typeCode = 6;
    spec.subtypeCode = 3;
    spec.family = 1;
    spec.keyTune[61] = -12;
    // The two level tables are added: 100 + 100 gives an offset of 200, more than a signed byte
    // can hold, so the sum needs a wider type.
    spec.keyLevelA[61] = 100;
    spec.keyLevelB[61] = 100;
    spec.globalLevel = -3;
    // Mix values stop at 100, so 130 is read as 100 while 42 passes unchanged.
    spec.pedalMix[0] = 130;
    spec.pedalMix[1] = 42;
    auto& s = spec.strokes[1];
    // The file stores the history oldest first and the bank keeps it newest first. The -4 written
    // at index 0 is therefore expected at index 3, and the -1 from index 3 at index 0.
    s.historyOldestFirst[0][0] = -4;
    s.historyOldestFirst[0][3] = -1;
    s.loopStart = 100;
    s.loopLength = 150;
    s.tuneCents = 9;
    s.partnerLevel = 33;
    s.attenuation = -200;
    s.releaseModeA = 2;
    s.releaseModeB = 1;
    auto bytes = pianoFile (spec);
    // Written at offset 54 of stroke record 1. The top byte 0xff must be dropped: distanceDecay[1]
    // is expected to be the low 24 bits, 0x123456.
    putBe32 (bytes, 48 + 1842 + 118 + 54, 0xff123456);   // distance factor 1
    bytes[48 + 139] = 4;
    bytes[48 + 1180] = 5;
    bytes[48 + 1040] = 1;

    NpnoBank bank;
    juce::String error;
    ASSERT_TRUE (loadPiano (bank, bytes, &error)) << error;
    EXPECT_TRUE (bank.loaded);
    EXPECT_EQ (bank.name, juce::String ("Test Grand"));
    EXPECT_EQ (bank.typeCode, 6);
    EXPECT_EQ (bank.subtypeCode, 3);
    EXPECT_EQ (bank.familyCode, 1);
    EXPECT_EQ (bank.channels, 1);
    // A scale of 1 means levels are used as stored, which is why the raw level 100 comes back as
    // 100 below.
    EXPECT_EQ (bank.levelScale, 1);
    EXPECT_EQ (bank.blockWords, 511u);
    EXPECT_EQ (bank.keyTuneCents[61], -12);
    EXPECT_EQ (bank.keyLevelOffset[61], 200);
    EXPECT_EQ (bank.globalLevelOffset, -3);
    EXPECT_EQ (bank.keyPedalMix[0], 100);
    EXPECT_EQ (bank.keyPedalMix[1], 42);
    EXPECT_EQ (bank.damperModeB, 4);
    EXPECT_EQ (bank.damperModeA, 5);
    EXPECT_TRUE (bank.hasDamperModes);
    EXPECT_TRUE (bank.hasPedalDownAttacks);
    EXPECT_TRUE (bank.hasPedalNoise);

    // There is one zone for each key that owns strokes and is played by a note, in ascending key
    // order. firstStroke is the running total of the counts before it, so key 72 starts at 4 + 1 =
    // 5.
    ASSERT_EQ (bank.zones.size(), 3u);
    const auto& z = bank.zones[0];
    EXPECT_EQ (z.rootKey, 60);
    EXPECT_EQ (z.lowKey, 55);
    EXPECT_EQ (z.highKey, 62);
    EXPECT_EQ (z.firstStroke, 0);
    EXPECT_EQ (z.strokeCount, 4);
    EXPECT_TRUE (z.hasPedalDown);
    EXPECT_TRUE (z.hasRelease);
    EXPECT_FALSE (bank.zones[1].hasPedalDown || bank.zones[1].hasRelease);
    EXPECT_EQ (bank.zones[2].firstStroke, 5);

    // keyZone gives the zone of a note, or -1 for a note that maps to no key; it must be checked
    // before it is used as an index.
    EXPECT_EQ (bank.keyZone[54], -1);
    EXPECT_EQ (bank.keyZone[55], 0);
    EXPECT_EQ (bank.keyZone[63], 1);
    EXPECT_EQ (bank.keyZone[71], -1);
    EXPECT_EQ (bank.keyZone[72], 2);

    const auto& r = bank.strokes[1];
    EXPECT_EQ (r.kind, 0);
    EXPECT_EQ (r.level, 100);
    EXPECT_EQ (r.totalFrames, 300u);
    EXPECT_EQ (r.blockCount, 1);
    EXPECT_EQ (r.history[0][0], -1);
    EXPECT_EQ (r.history[0][3], -4);
    EXPECT_EQ (r.history[1][0], 0);     // mono: the second channel's history is not read
    EXPECT_EQ (r.loopStart, 100u);
    EXPECT_EQ (r.loopLength, 150u);
    // The spec sets no decay for this stroke, so 0.5 comes from the builder's default raw word.
    EXPECT_DOUBLE_EQ (r.loopDecay, 0.5);
    EXPECT_EQ (r.rootKey, 60);
    EXPECT_EQ (r.tuneCents, 9);
    EXPECT_EQ (r.partnerLevel, 33);
    EXPECT_EQ (r.attenuation, -200);
    EXPECT_EQ (r.releaseModeA, 2);
    EXPECT_EQ (r.releaseModeB, 1);
    EXPECT_EQ (r.distanceDecay[0], 0x400000u);
    EXPECT_EQ (r.distanceDecay[1], 0x123456u);
    EXPECT_EQ (bank.strokes[5].rootKey, 72);
}

TEST (PianoFile, VersionDependentValues)
{
    // Below 1124 levels are five times the raw value and attenuations are derived.
    auto spec = basicPiano();
    // One below the threshold, so that this load and the one at 1124 further down fix exactly
    // where the rule changes.
    spec.formatVersion = 1123;
    spec.typeCode = 7;
    spec.strokes[0].attenuation = 20;     // attack: 10 x 20 - 2 x ((5 x 40) mod 256) + 15 x 40 / 2
    spec.strokes[3].attenuation = 30;     // release: partner level 9 -> 300 - 2 x 45
    spec.strokes[3].partnerLevel = 9;
    spec.strokes[1].attenuation = -1;
    spec.strokes[4].attenuation = 5000;
    NpnoBank bank;
    ASSERT_TRUE (loadPiano (bank, pianoFile (spec)));
    EXPECT_EQ (bank.levelScale, 5);
    EXPECT_EQ (bank.strokes[0].level, 200);
    EXPECT_EQ (bank.strokes[3].partnerLevel, 45);
    // The scaled level is 5 x 40 = 200, below 256, so the modulo leaves it alone and the result is
    // 100.
    EXPECT_EQ (bank.strokes[0].attenuation, 200 - 400 + 300);
    EXPECT_EQ (bank.strokes[3].attenuation, 300 - 90);
    // Read as a signed number, -1 would give -10 - 2 x 244 + 750 = 252 at raw level 100. The
    // expected 32767 shows that it is not used that way but ends at the upper limit.
    EXPECT_EQ (bank.strokes[1].attenuation, 32767);
    // 10 x 5000 already exceeds what 16 bits can hold, so the result is limited to 32767 and must
    // not wrap round to a negative value.
    EXPECT_EQ (bank.strokes[4].attenuation, 32767);

    // The same strokes at version 1124 keep their raw level and attenuation, -1 included.
    spec.formatVersion = 1124;
    NpnoBank modern;
    ASSERT_TRUE (loadPiano (modern, pianoFile (spec)));
    EXPECT_EQ (modern.strokes[0].level, 40);
    EXPECT_EQ (modern.strokes[0].attenuation, 20);
    EXPECT_EQ (modern.strokes[1].attenuation, -1);

    // Files of the 2.x family get the default pedal resonance mix; the container version is read /4 from 1000.
    for (const auto& [version, defaults] : { std::pair<uint16_t, bool> { 250, true }, { 1000, true }, { 1196, true },
                                             { 1212, false }, { 120, false } })
    {
        auto v = basicPiano();
        // 1000 and 1196 are read as 250 and 299, the latter at the top of the 2.x range, while
        // 1212 becomes 303 and falls outside. 120 is below 1000 and is taken as it stands.
        v.containerVersion = version;
        // A value unlike the default of 40, so the check can tell whether the file's table was
        // used or replaced. In the 2.x family the defaults win even over a value the file
        // supplies.
        v.pedalMix[54] = 99;
        NpnoBank b;
        ASSERT_TRUE (loadPiano (b, pianoFile (v)));
        EXPECT_EQ (b.keyPedalMix[54], defaults ? 40 : 99) << version;
        EXPECT_EQ (b.keyPedalMix[90], defaults ? 15 : 0) << version;
        EXPECT_EQ (b.keyPedalMix[66], defaults ? 30 : 0) << version;
    }
}

TEST (PianoFile, LoopsOutOfRangeAreDropped)
{
    struct Case
    {
        uint32_t start, length, decayRaw;
        bool kept;
    };

    // Strokes have 300 frames and a loop may end exactly there: 100 + 200 is kept, 100 + 201 is
    // not. In 32 bits 0xfffffff0 + 0x20 would come to 16 and appear to fit, so the sum needs a
    // wider type or a subtraction. A raw decay of 0x800000 is the largest accepted.
    for (const auto& c : { Case { 100, 200, 0x400000, true }, { 100, 201, 0x400000, false },
                           { 0xfffffff0, 0x20, 0x400000, false },      // would wrap round 32 bits
                           { 0, 10, 0x800001, false }, { 0, 10, 0x800000, true }, { 5, 0, 0x900000, false } })
    {
        auto spec = basicPiano();
        spec.strokes[0].loopStart = c.start;
        spec.strokes[0].loopLength = c.length;
        spec.strokes[0].loopDecayRaw = c.decayRaw;
        NpnoBank bank;
        ASSERT_TRUE (loadPiano (bank, pianoFile (spec)));
        EXPECT_EQ (bank.strokes[0].loopLength != 0, c.kept) << c.start << "+" << c.length;

        // A dropped loop loses its decay as well as its length, so no stale decay is left for code
        // that looks at that field alone.
        if (! c.kept)
            EXPECT_EQ (bank.strokes[0].loopDecay, 0.0);
    }
}

TEST (PianoFile, NamesFromTheFieldOrTheSourceName)
{
    struct Case
    {
        const char* field;
        const char* source;
        const char* name;
        const char* edition;
    };

    // The first # separates name from edition, and runs of blanks shrink to one space. If nothing
    // is left of the name, the source name without its extension is used, whatever the extension's
    // case. "#Mk2" shows that the two are independent: the name comes from the source and the
    // edition still from the field.
    for (const auto& c : { Case { "Royal   Grand  #  XL Concert ", "x.npno", "Royal Grand", "XL Concert" },
                           Case { "", "Warm Upright.NPNO", "Warm Upright", "" },
                           Case { "  ", "Soft\tKeys.npdl", "Soft Keys", "" },
                           Case { "#Mk2", "Stage.npno", "Stage", "Mk2" } })
    {
        auto spec = basicPiano();
        spec.nameField = c.field;
        // The upper-case NPDL tag is accepted as well, so the check of the file type must not
        // insist on one spelling.
        spec.tag = "NPDL";
        NpnoBank bank;
        ASSERT_TRUE (loadPiano (bank, pianoFile (spec), nullptr, c.source));
        EXPECT_EQ (bank.name, juce::String (c.name)) << c.field;
        EXPECT_EQ (bank.edition, juce::String (c.edition)) << c.field;
    }
}

TEST (PianoFile, ZoneLookupAndStrokeSelection)
{
    NpnoBank bank;
    ASSERT_TRUE (loadPiano (bank, pianoFile (basicPiano())));

    // Notes outside every zone find the nearest; at equal distance the lower zone wins.
    EXPECT_EQ (bank.findZoneIndexForNote (0), 0);
    EXPECT_EQ (bank.findZoneIndexForNote (58), 0);
    // Note 71 is one semitone away from both zone 1, which ends at 70, and zone 2, which starts at
    // 72.
    EXPECT_EQ (bank.findZoneIndexForNote (71), 1);
    // Notes outside 0 to 127 are accepted here and find the zone at the nearer end, so a
    // transposed note needs no limiting beforehand.
    EXPECT_EQ (bank.findZoneIndexForNote (200), 2);
    EXPECT_EQ (bank.getZoneForNote (-9)->rootKey, 60);

    // Levels 40 and 100: velocities up to 69 choose the first, 70 and above the second.
    EXPECT_EQ (bank.selectAttackStroke (0, 69, false), &bank.strokes[0]);
    EXPECT_EQ (bank.selectAttackStroke (0, 70, false), &bank.strokes[1]);
    EXPECT_EQ (bank.selectAttackStroke (0, 1, false), &bank.strokes[0]);
    EXPECT_EQ (bank.selectAttackStroke (0, 90, true), &bank.strokes[2]);
    EXPECT_EQ (bank.selectAttackStroke (1, 90, true), &bank.strokes[4]);   // no pedal-down attack: kind 0
    // The basic piano has zones 0 to 2. An index outside them, including the -1 that keyZone holds
    // for unmapped notes, gives null and does no harm.
    EXPECT_EQ (bank.selectAttackStroke (3, 90, false), nullptr);
    EXPECT_EQ (bank.selectAttackStroke (-1, 90, false), nullptr);

    EXPECT_EQ (bank.selectReleaseStroke (0, 10), &bank.strokes[3]);
    // Zone 1 has no release stroke. No other kind is substituted, so callers must expect null even
    // for a valid zone.
    EXPECT_EQ (bank.selectReleaseStroke (1, 10), nullptr);

    EXPECT_EQ (bank.selectSiblingStroke (0, 100, 1), &bank.strokes[2]);
    // Unlike selectAttackStroke, the sibling query does not fall back to the ordinary attack when
    // the requested kind is absent.
    EXPECT_EQ (bank.selectSiblingStroke (1, 100, 1), nullptr);

    // Pedal noises are searched without naming a zone. Their levels are 30 and 90, so 61 is the
    // first velocity nearer to the second; here a tie goes to the first stroke.
    EXPECT_EQ (bank.selectPedalNoiseStroke (0), &bank.strokes[5]);
    EXPECT_EQ (bank.selectPedalNoiseStroke (60), &bank.strokes[5]);   // equal distance: the first
    EXPECT_EQ (bank.selectPedalNoiseStroke (61), &bank.strokes[6]);
}

TEST (PianoFile, SiblingVelocityIsTranslatedInThe5xFamily)
{
    // In 5.x files the velocity first picks a pianoTestStroke of the other attack kind and takes its partner level.
    auto spec = basicPiano();
    spec.containerVersion = 2200;   // read as 550
    spec.strokes = { pianoTestStroke (0, 40), pianoTestStroke (0, 100), pianoTestStroke (1, 50), pianoTestStroke (1, 90) };
    spec.strokes[2].partnerLevel = 95;
    spec.strokes[3].partnerLevel = 10;
    // The basic piano's counts must be cleared: keys 64 and 72 would still claim three strokes,
    // and with four strokes in the file the table would no longer add up.
    std::fill (std::begin (spec.strokesPerKey), std::end (spec.strokesPerKey), (uint16_t) 0);
    spec.strokesPerKey[60] = 4;
    NpnoBank bank;
    ASSERT_TRUE (loadPiano (bank, pianoFile (spec)));
    // Notes still map to keys 64 and 72, but those keys now own no strokes, so they give no zones.
    ASSERT_EQ (bank.zones.size(), 1u);

    // Velocity 60 picks the pedal-down pianoTestStroke of level 50, whose partner level 95 picks the attack of 100.
    EXPECT_EQ (bank.selectSiblingStroke (0, 60, 0), &bank.strokes[1]);
    // Velocity 80 picks level 90, partner 10: the attack of 40.
    EXPECT_EQ (bank.selectSiblingStroke (0, 80, 0), &bank.strokes[0]);

    // Read as 303, outside the 5.x family, so the velocity is compared directly: 60 is 20 from
    // level 40 and 40 from level 100.
    spec.containerVersion = 1212;
    NpnoBank plain;
    ASSERT_TRUE (loadPiano (plain, pianoFile (spec)));
    EXPECT_EQ (plain.selectSiblingStroke (0, 60, 0), &plain.strokes[0]);
}

TEST (PianoFile, KeysWithStrokesButNoNotesGiveNoZone)
{
    auto spec = basicPiano();
    spec.keyMap[72] = 0;   // key 72 owns strokes, no note plays it
    NpnoBank bank;
    ASSERT_TRUE (loadPiano (bank, pianoFile (spec)));
    EXPECT_EQ (bank.zones.size(), 2u);
    // The root key of a stroke comes from the stroke table and not from the key map, so it is set
    // even though no zone refers to the stroke.
    EXPECT_EQ (bank.strokes[5].rootKey, 72);
    EXPECT_EQ (bank.keyZone[72], -1);

    // A note inside a zone's span that maps to another key keeps that key's zone.
    auto inside = basicPiano();
    inside.keyMap[58] = 64;
    NpnoBank b;
    ASSERT_TRUE (loadPiano (b, pianoFile (inside)));
    EXPECT_EQ (b.keyZone[58], 1);
    EXPECT_EQ (b.keyZone[57], 0);
    // lowKey and highKey are just the lowest and highest notes of a zone. Zone 1 now spans 58 to
    // 70 and overlaps zone 0, which still reaches 62, so the zone of a note must be taken from
    // keyZone and not from these bounds.
    EXPECT_EQ (b.zones[1].lowKey, 58);
}

TEST (PianoFile, KindQueries)
{
    struct Case
    {
        uint8_t type, family;
        const char* name;
        bool grand, electricOrClav, digital, electricPiano, clavOrHarpsi;
    };

    // The queries are not exclusive: type 15 is digital and an electric piano at once, and type 16
    // answers no to all of them. With type and family both 0 the name decides: "Bright" counts as
    // a grand, "Mk II Suitcase" as electric. The electric-or-clav answer is the broad one, and can
    // be yes while both narrower queries, electric piano and clav or harpsichord, say no.
    const Case cases[] = {
        { 5, 3, "Anything", true, false, false, false, false },
        { 6, 2, "Anything", true, false, false, false, false },
        { 0, 0, "Bright", true, false, false, false, false },
        { 0, 0, "Mk II Suitcase", false, true, false, false, false },
        { 0, 2, "Stage", false, true, false, true, false },
        { 4, 0, "Funk", false, true, false, false, true },
        { 14, 0, "Digital", false, true, true, false, false },
        { 0, 4, "Layer", false, true, true, false, false },
        { 0, 1, "Studio", true, false, false, false, false },
        { 8, 5, "clav thing", false, true, false, false, false },
        { 16, 0, "Marimba", false, false, false, false, false },
        { 15, 0, "Layered", false, true, true, true, false },
        { 7, 0, "Baroque", false, true, false, false, true },
    };

    for (const auto& c : cases)
    {
        auto spec = basicPiano();
        spec.typeCode = c.type;
        spec.family = c.family;
        spec.nameField = c.name;
        NpnoBank bank;
        ASSERT_TRUE (loadPiano (bank, pianoFile (spec)));
        EXPECT_EQ (bank.isAcousticGrandOrUpright(), c.grand) << c.name;
        EXPECT_EQ (bank.isElectricOrClav(), c.electricOrClav) << c.name;
        EXPECT_EQ (bank.isDigitalOrLayerPiano(), c.digital) << c.name;
        EXPECT_EQ (bank.isElectricPiano(), c.electricPiano) << c.name;
        EXPECT_EQ (bank.isClavOrHarpsi(), c.clavOrHarpsi) << c.name;
    }
}

//==============================================================================
namespace
{
    // Builds a whole piano and then cuts it to `size`. At 2048 bytes most of the stroke table and
    // all the sound data are gone, so such bytes can be inspected but not loaded.
    Bytes headerBytes (const std::string& nameField, uint8_t typeCode, uint16_t version, size_t size = 2048, uint8_t family = 0)
    {
        auto spec = basicPiano();
        spec.nameField = nameField;
        spec.typeCode = typeCode;
        spec.containerVersion = version;
        spec.family = family;
        auto bytes = pianoFile (spec);
        bytes.resize (size);
        return bytes;
    }
}

TEST (PianoHeader, SummariesOfNamesSizesModelsAndVersions)
{
    struct Case
    {
        const char* field;
        uint8_t type;
        uint16_t version;
        const char* source;
        const char* name;
        const char* size;
        uint32_t sizeCode;
        const char* model;
        const char* versionText;
        const char* subtitle;
    };

    // Spaces are put between joined words and before digits, so "Grand1" becomes "Grand 1". The
    // size is taken from the edition or from the source name, but must be a word of its own:
    // "Bright Lrg" has one, "BrightLrg" has none. Version 1212 is read as 303 and shown as v3.03,
    // 210 as v2.1, and 99 gives no text. The subtitle leaves out a model that repeats the
    // category, as with "Grand", or that the name already contains, as with "Custom Mod".
    const Case cases[] = {
        { "Studio Grand1#XL", 5, 99, "a.npno", "Studio Grand 1", "XL", 4, "", "", "Grand \xc2\xb7 XL" },
        { "Stage 73 # Mk2 Stage 1.5 Med", 2, 212, "a.npno", "Stage 73", "Med", 2, "Rhodes Mk II Stage", "v2.12",
          "EPiano \xc2\xb7 Rhodes Mk II Stage \xc2\xb7 Med \xc2\xb7 v2.12" },
        { "Bright", 5, 210, "Bright Lrg.npno", "Bright", "Lrg", 3, "", "v2.1", "Grand \xc2\xb7 Lrg \xc2\xb7 v2.1" },
        { "Bright", 5, 300, "BrightLrg.npno", "Bright", "", 0, "", "v3.0", "Grand \xc2\xb7 v3.0" },
        { "Grand One#Grand", 5, 1212, "a.npno", "Grand One", "", 0, "Grand", "v3.03", "Grand \xc2\xb7 v3.03" },
        { "Velvet#closideal sml", 6, 1000, "a.npno", "Velvet", "Sml", 1, "Close Ideal", "v2.5",
          "Upright \xc2\xb7 Close Ideal \xc2\xb7 Sml \xc2\xb7 v2.5" },
        { "EP3 ShallowClose#mk5x", 0, 99, "a.npno", "EP3 Shallow Close", "", 0, "Rhodes Mk Vx", "",
          "Grand \xc2\xb7 Rhodes Mk Vx" },
        { "Harp Custom Mod#Custommod", 7, 99, "a.npno", "Harp Custom Mod", "", 0, "Custom Mod", "", "Harpsichord" },
        { "", 1, 99, "Old Keys XL.npdl", "Old Keys XL", "XL", 4, "", "", "CP80 \xc2\xb7 XL" },
    };

    for (const auto& c : cases)
    {
        const auto bytes = headerBytes (c.field, c.type, c.version);
        const auto s = NpnoBank::inspectHeaderFromBytes (bytes.data(), bytes.size(), c.source);
        EXPECT_TRUE (s.valid) << c.field;
        EXPECT_EQ (s.name, juce::String (c.name)) << c.field;
        EXPECT_EQ (s.size, juce::String (c.size)) << c.field;
        EXPECT_EQ (s.sizeCode, c.sizeCode) << c.field;
        EXPECT_EQ (s.model, juce::String (c.model)) << c.field;
        EXPECT_EQ (s.versionText, juce::String (c.versionText)) << c.field;
        // The expected subtitles contain the two UTF-8 bytes of a middle dot, so they must be
        // decoded with fromUTF8; the plain constructor is meant for ASCII.
        EXPECT_EQ (s.buildStudioSubtitle(), juce::String::fromUTF8 (c.subtitle)) << c.field;
    }
}

TEST (PianoHeader, CategoriesAndCounts)
{
    struct Case
    {
        uint8_t type, family;
        const char* category;
        uint32_t code;
    };

    // A known type decides and the family is ignored: type 5 with family 4 is a Grand. The family
    // counts for types such as 0, 9 and 17, and if that is unknown too the result is Grand.
    // Several categories share a code, for example Clavinet and Harpsichord with 6, so the text
    // cannot be recovered from the code.
    for (const auto& c : { Case { 1, 0, "CP80", 2 }, { 2, 0, "EPiano", 3 }, { 3, 0, "Wurlitzer", 4 }, { 4, 0, "Clavinet", 6 },
                           { 5, 4, "Grand", 0 }, { 6, 0, "Upright", 1 }, { 7, 0, "Harpsichord", 6 }, { 14, 0, "Digital", 5 },
                           { 15, 0, "Layer EP", 5 }, { 16, 0, "Mallet", 7 }, { 0, 1, "Upright", 1 }, { 9, 2, "EPiano", 3 },
                           { 0, 3, "Clavinet", 6 }, { 17, 4, "Digital", 5 }, { 0, 5, "Misc", 7 }, { 0, 9, "Grand", 0 } })
    {
        const auto bytes = headerBytes ("X", c.type, 99, 2048, c.family);
        const auto s = NpnoBank::inspectHeaderFromBytes (bytes.data(), bytes.size(), "x.npno");
        EXPECT_EQ (s.category, juce::String (c.category)) << (int) c.type << "/" << (int) c.family;
        EXPECT_EQ (s.categoryCode, c.code) << (int) c.type << "/" << (int) c.family;
        EXPECT_EQ (s.strokeCount, 7);
        EXPECT_EQ (s.channels, 1u);
    }

    // Channel and stroke counts need 1570 bytes from the chunk's tag.
    const auto shortBytes = headerBytes ("X", 5, 99, 48 + 1569);
    const auto partial = NpnoBank::inspectHeaderFromBytes (shortBytes.data(), shortBytes.size(), "x.npno");
    EXPECT_TRUE (partial.valid);
    EXPECT_EQ (partial.strokeCount, 0);
    EXPECT_EQ (partial.channels, 2u);

    // 192 bytes is the least that can be inspected. The pair pins the limit from both sides.
    EXPECT_FALSE (NpnoBank::inspectHeaderFromBytes (shortBytes.data(), 191, "x.npno").valid);
    EXPECT_TRUE (NpnoBank::inspectHeaderFromBytes (shortBytes.data(), 192, "x.npno").valid);

    // The chunk's tag must leave 128 bytes after it.
    auto late = basicPiano();
    // With the tag at 100 the limit becomes 228 bytes. Both lengths tried are above the general
    // minimum of 192, so the outcome depends on the tag's position alone.
    late.chunkAt = 100;
    const auto lateBytes = pianoFile (late);
    EXPECT_FALSE (NpnoBank::inspectHeaderFromBytes (lateBytes.data(), 100 + 127, "x.npno").valid);
    EXPECT_TRUE (NpnoBank::inspectHeaderFromBytes (lateBytes.data(), 100 + 128, "x.npno").valid);

    EXPECT_EQ (collapseExtraSpaces ("  a \t b\r\n\nc  "), juce::String ("a b c"));
}

TEST (PianoHeader, TheInspectionCacheKeepsValidSummariesOnly)
{
    const auto folder = belvarion::test::freshFolder ("piano-headers");
    const auto file = folder.getChildFile ("Cached.npno");
    // The cache recognises a file by its modification time and size, so the time is fixed and set
    // again after each write. The two versions differ in one byte and have the same length, which
    // makes them look like the same file to the cache.
    const auto when = juce::Time (2023, 4, 5, 6, 7, 8);
    const auto valid = headerBytes ("First", 5, 99, 300);
    auto invalid = valid;
    invalid[48] = 'X';   // no chunk tag

    // The cache is shared by the whole process and may hold entries from other tests, so sizes are
    // compared with this starting value and not with zero.
    const auto before = NpnoBank::inspectionCacheSize();
    ASSERT_TRUE (writeBytes (file, invalid));
    ASSERT_TRUE (file.setLastModificationTime (when));
    EXPECT_FALSE (NpnoBank::inspectHeader (file).valid);
    EXPECT_EQ (NpnoBank::inspectionCacheSize(), before);

    // Same size and time: an invalid summary was not kept, so the file is read again.
    ASSERT_TRUE (writeBytes (file, valid));
    ASSERT_TRUE (file.setLastModificationTime (when));
    EXPECT_TRUE (NpnoBank::inspectHeader (file).valid);
    EXPECT_EQ (NpnoBank::inspectionCacheSize(), before + 1);

    // A valid summary is kept: the same key is not read again.
    ASSERT_TRUE (writeBytes (file, invalid));
    ASSERT_TRUE (file.setLastModificationTime (when));
    // The file on disk is now the invalid one, so the name "First" can only have come from the
    // cache.
    EXPECT_EQ (NpnoBank::inspectHeader (file).name, juce::String ("First"));

    EXPECT_FALSE (NpnoBank::inspectHeader (folder.getChildFile ("Missing.npno")).valid);
}

TEST (PianoHeader, TheCacheEmptiesWhenItPassesItsLimit)
{
    const auto folder = belvarion::test::freshFolder ("piano-header-flood");
    const auto bytes = headerBytes ("Flood", 5, 99, 256);

    // Counts on from whatever earlier tests left in the cache, so the number of files needed
    // varies. Each file has its own name, since a repeated key would add no entry. The 256 bytes
    // are enough for a valid summary, and invalid ones would not be kept.
    for (int i = 0; NpnoBank::inspectionCacheSize() < 4097; ++i)
    {
        const auto file = folder.getChildFile ("p" + juce::String (i) + ".npno");
        ASSERT_TRUE (writeBytes (file, bytes));
        ASSERT_TRUE (NpnoBank::inspectHeader (file).valid);
        // Ends the test if the cache never reaches 4097 entries, for instance because its limit
        // was lowered; otherwise the loop would write files forever.
        ASSERT_LT (i, 5000);
    }

    const auto last = folder.getChildFile ("last.npno");
    ASSERT_TRUE (writeBytes (last, bytes));
    EXPECT_TRUE (NpnoBank::inspectHeader (last).valid);
    // The cache is cleared before the new summary is stored, so the last file is the one entry
    // left. Clearing after storing would give zero.
    EXPECT_EQ (NpnoBank::inspectionCacheSize(), 1u);
}
