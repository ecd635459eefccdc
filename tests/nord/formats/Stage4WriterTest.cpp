// The edit writer: a stored program changes only in the fields that were edited, every field is written at the
// place the reader finds it, and the container gets a fresh CRC-32. Results are compared byte for byte with
// files built independently.

#include "tests/nord/formats/Stage4TestSupport.h"

#include <functional>

using namespace belvarion::nord;
using namespace belvarion::test::stage4;
using belvarion::test::nordfiles::CbinSpec;
using belvarion::test::nordfiles::sealCrc;
using belvarion::test::nordfiles::zlibCrc32;

namespace
{
    /** A program with something in every section: stored values the reader caps, morphs, effects, a split. */
    ProgramBuilder richProgram()
    {
        ProgramBuilder b;
        // Two of these codes lie outside what the reader hands out: transpose 9 is 1001, or -7,
        // and reads as -6, and keyboard sync 3 reads as 2. Such codes must survive a store that
        // leaves the field alone, which a writer comparing capped values with raw bits would get
        // wrong.
        b.put (0, 0, 4, 0xb).put (0, 4, 4, 3).put (0, 23, 4, 9).put (0, 35, 2, 3).put (0, 276, 6, 0x3f);
        b.put (1, 2, 1, 1).put (1, 5, 1, 1).put (1, 6, 7, 90).triple (1, 13, 0, 140, 0).put (1, 84, 7, 33);
        // Drawbar 0 of organ A holds 12, past its end of 8. Each drawbar takes 19 bits, four for
        // the value and three times five for its morph, so drawbar 1 starts at bit 19.
        b.put (3, 0, 4, 12).triple (3, 4, 0, 31, 2, 5).put (3, 19, 4, 5);
        b.put (9, 1, 1, 1).put (9, 4, 1, 1).put (9, 37, 7, 111);
        // Voicing code 9 and touch code 3 are again beyond their ranges, which end at 5 and 2.
        b.put (10, 10, 3, 2).put (10, 61, 4, 9).put (10, 20, 32, 0x01234567).put (10, 55, 2, 3);
        // Synth A's pan is 64 in seven bits, which is -64 in two's complement and beyond the limit
        // of -60. Its morph mixes a zero code with non-zero ones.
        b.put (14, 4, 1, 1).put (14, 9, 1, 1).put (14, 103, 7, 64).triple (14, 110, 0, 100, 200);
        // The count code 14 and the vibrato delay code 50 exceed the largest codes the writer
        // itself produces, 11 and 29.
        b.put (15, 0, 1, 1).put (15, 59, 4, 14).put (15, 362, 7, 50).triple (15, 139, 0, 0, 0);
        b.put (18, 0, 4, 0).put (18, 4, 6, 5).put (18, 10, 7, 3).triple (18, 91, 0, 125, 0);
        b.put (8, 405, 4, 14).put (8, 136, 7, 64).triple (8, 248, 0, 16000, 0, 15);
        b.put (21, 234, 14, 999).put (22, 364, 7, 44);
        return b;
    }

    // The same bytes serve as the parsed program and as the file written into, so the only
    // differences the writer can find are those made by the edit. The parse check is an EXPECT
    // because ASSERT macros need a function returning void; after a failed parse the edit still
    // runs.
    Bytes encodeEdited (const Bytes& source, const std::function<void (NordStage4Program&)>& edit)
    {
        auto p = parseBytes (source);
        EXPECT_TRUE (p.parsed);
        edit (p);
        return p.encodeEditsInto (source);
    }

    /** The source with some bits changed and the CRC sealed again: what the writer must produce. */
    Bytes expectedWith (const Bytes& source, const std::vector<std::tuple<int, int, int, uint32_t>>& fields)
    {
        // Works on the raw bytes without the program class, so a mistake shared by reader and
        // writer cannot hide in the expected file. Fields are applied in list order, and bits not
        // listed stay as in the source.
        auto expected = source;

        for (const auto& [block, bit, width, value] : fields)
        {
            const auto at = belvarion::test::nordfiles::stage4BlockOffset (expected, block);
            belvarion::test::nordfiles::MsbBits bits;
            // The byte just before a block's payload holds its length, which bounds both this copy
            // and the one back. The block therefore keeps its size and the following blocks their
            // places.
            bits.bytes.assign (expected.begin() + (ptrdiff_t) at, expected.begin() + (ptrdiff_t) at + expected[at - 1]);
            bits.put (bit, width, value);
            std::copy (bits.bytes.begin(), bits.bytes.begin() + expected[at - 1], expected.begin() + (ptrdiff_t) at);
        }

        // Sealing has to come last, since the checksum covers the payloads changed above.
        sealCrc (expected);
        return expected;
    }
}

// With the out-of-range codes in richProgram this also proves that no unedited field is normalised
// on the way through: a single capped value written back would break the equality.
TEST (Stage4Writer, AnUnchangedProgramGivesItsSourceBack)
{
    const auto source = richProgram().bytes();
    EXPECT_EQ (encodeEdited (source, [] (NordStage4Program&) {}), source);

    // A stored CRC that was wrong is replaced by the right one; nothing else moves.
    auto badCrc = source;
    // Byte 25 is the second of the four CRC bytes at 24 to 27. The parse inside encodeEdited must
    // still succeed, so a wrong checksum does not stop the reader.
    badCrc[25] ^= 0xff;
    const auto repaired = encodeEdited (badCrc, [] (NordStage4Program&) {});
    EXPECT_EQ (repaired, source);
}

TEST (Stage4Writer, TheTempoExample)
{
    const auto source = ProgramBuilder().bytes();
    const auto result = encodeEdited (source, [] (NordStage4Program& p)
    {
        // The lambda returns void, so ASSERT is allowed here; it leaves only the lambda, and the
        // rest of the test still runs.
        ASSERT_EQ (p.masterClockBpm, 120);
        p.masterClockBpm = 121;
    });

    // The tempo is stored minus 30 in eight bits from bit 27, so 121 becomes 91.
    const auto expected = expectedWith (source, { { 0, 27, 8, 91 } });
    EXPECT_EQ (result, expected);

    // 90 and 91 differ in the last bit only (bit 34, in block 0's fifth byte): that byte and the CRC change.
    const auto block0 = belvarion::test::nordfiles::stage4BlockOffset (source, 0);
    // The field covers bits 27 to 34, and bit 34 falls into byte 4 of the payload (32 to 39). The
    // list names all four CRC bytes, so it relies on each of them differing between these two
    // particular files.
    EXPECT_EQ (differingBytes (source, result), (std::vector<size_t> { 24, 25, 26, 27, block0 + 4 }));
    // The CRC is stored with its lowest byte first and covers the file from byte 44 to the end, so
    // the header bytes before that, the CRC itself among them, are not part of the sum.
    const auto stored = (uint32_t) result[24] | ((uint32_t) result[25] << 8) | ((uint32_t) result[26] << 16) | ((uint32_t) result[27] << 24);
    EXPECT_EQ (stored, zlibCrc32 (result.data() + 44, result.size() - 44));
    EXPECT_EQ (parseBytes (result).masterClockBpm, 121);
}

TEST (Stage4Writer, ParseEditEncodeParse)
{
    // An edit and the check that it arrived, kept as a pair so that the same table can be run all
    // at once and one by one.
    struct Edit
    {
        const char* what;
        std::function<void (NordStage4Program&)> apply;
        std::function<bool (const NordStage4Program&)> holds;
    };

    // All edits are also applied together to one program, so no two entries may set the same field
    // to different values. None may touch the three levels and amounts checked at the end of the
    // test either. The drawbar morph { -8, 23, 0 } uses both ends of its five-bit range, codes 0
    // and 31, and is expected back unchanged.
    const std::vector<Edit> edits = {
        { "split", [] (NordStage4Program& p) { p.split.on = true; p.split.midOn = true; p.split.midPosition = 7; p.split.highWidth = 2; },
          [] (const NordStage4Program& p) { return p.split.on && p.split.midOn && p.split.midPosition == 7 && p.split.highWidth == 2; } },
        { "transpose", [] (NordStage4Program& p) { p.transposeOn = true; p.transpose = -5; },
          [] (const NordStage4Program& p) { return p.transposeOn && p.transpose == -5; } },
        { "keyboard sync", [] (NordStage4Program& p) { p.masterClockKbdSync = 1; },
          [] (const NordStage4Program& p) { return p.masterClockKbdSync == 1; } },
        { "organ drawbar and its morph", [] (NordStage4Program& p) { p.organ.layers[1].drawbars[3] = 6; p.organ.layers[1].drawbarMorphs[3] = { -8, 23, 0 }; },
          [] (const NordStage4Program& p) { return p.organ.layers[1].drawbars[3] == 6 && p.organ.layers[1].drawbarMorphs[3] == NordMorphTriple { -8, 23, 0 }; } },
        { "organ level morph", [] (NordStage4Program& p) { p.organ.layers[1].levelMorph = { 10, -20, 0 }; },
          [] (const NordStage4Program& p) { return p.organ.layers[1].levelMorph == NordMorphTriple { 10, -20, 0 }; } },
        { "organ rotary", [] (NordStage4Program& p) { p.organ.rotaryDrive = 100; p.organ.rotaryFast = true; p.organ.b3VibratoMode = 5; },
          [] (const NordStage4Program& p) { return p.organ.rotaryDrive == 100 && p.organ.rotaryFast && p.organ.b3VibratoMode == 5; } },
        { "piano touch", [] (NordStage4Program& p) { p.piano.layers[1].kbTouch = 0; },
          [] (const NordStage4Program& p) { return p.piano.layers[1].kbTouch == 0; } },
        { "piano voicing", [] (NordStage4Program& p) { p.piano.layers[0].voicing = 4; },
          [] (const NordStage4Program& p) { return p.piano.layers[0].voicing == 4 && p.piano.layers[0].voicingCode == 4; } },
        { "piano file", [] (NordStage4Program& p) { p.piano.layers[1].pianoHash = 0xfeedface; p.piano.layers[1].category = 3; },
          [] (const NordStage4Program& p) { return p.piano.layers[1].pianoHash == 0xfeedface && p.piano.layers[1].category == 3; } },
        { "synth sample", [] (NordStage4Program& p) { p.synth.layers[2].sampleHash = 0xabcdef01; p.synth.layers[2].sampleId = 4242; },
          [] (const NordStage4Program& p) { return p.synth.layers[2].sampleHash == 0xabcdef01 && p.synth.layers[2].sampleId == 4242; } },
        { "synth pan", [] (NordStage4Program& p) { p.synth.layers[0].pan = -45; },
          [] (const NordStage4Program& p) { return p.synth.layers[0].pan == -45; } },
        { "synth counts", [] (NordStage4Program& p) { p.synth.layers[1].count59 = 7; p.synth.layers[1].arpSteps = 9; p.synth.layers[1].vibratoDelay = 12; },
          [] (const NordStage4Program& p) { return p.synth.layers[1].count59 == 7 && p.synth.layers[1].arpSteps == 9 && p.synth.layers[1].vibratoDelay == 12; } },
        { "synth envelope morph", [] (NordStage4Program& p) { p.synth.layers[1].oscEnvAmountMorph = { 5, -5, 0 }; },
          [] (const NordStage4Program& p) { return p.synth.layers[1].oscEnvAmountMorph == NordMorphTriple { 5, -5, 0 }; } },
        { "synth filter", [] (NordStage4Program& p) { p.synth.layers[2].filterCutoff = 33; p.synth.layers[2].filterType = 4; p.synth.layers[2].filterOn = false; },
          [] (const NordStage4Program& p) { return p.synth.layers[2].filterCutoff == 33 && p.synth.layers[2].filterType == 4 && ! p.synth.layers[2].filterOn; } },
        { "synth oscillator bank", [] (NordStage4Program& p) { p.synth.layers[0].useOscillator = true; p.synth.layers[0].oscBank = 3; p.synth.layers[0].oscType = 2; p.synth.layers[0].oscWave = 40; },
          [] (const NordStage4Program& p) { return p.synth.layers[0].oscBank == 3 && p.synth.layers[0].oscType == 2 && p.synth.layers[0].oscWave == 40; } },
        { "delay time and its morph", [] (NordStage4Program& p) { p.synth.layers[0].fx.delayTempo = 12345; p.synth.layers[0].fx.delayTempoMorph = { 100, 0, -100 }; },
          [] (const NordStage4Program& p) { return p.synth.layers[0].fx.delayTempo == 12345 && p.synth.layers[0].fx.delayTempoMorph == NordMorphTriple { 100, 0, -100 }; } },
        { "amp type and bass", [] (NordStage4Program& p) { p.organ.fx.ampType = 9; p.organ.fx.eqBass = -33; },
          [] (const NordStage4Program& p) { return p.organ.fx.ampType == 9 && p.organ.fx.eqBass == -33; } },
        { "scene", [] (NordStage4Program& p) { p.activeScene = 1; },
          [] (const NordStage4Program& p) { return p.activeScene == 1; } },
    };

    const auto source = richProgram().bytes();
    auto edited = parseBytes (source);

    for (const auto& e : edits)
        e.apply (edited);

    const auto written = edited.encodeEditsInto (source);
    // Edits overwrite bits in place, so the size cannot change. ASSERT stops here because the
    // checks below would say little about a file of another length.
    ASSERT_EQ (written.size(), source.size());
    const auto reread = parseBytes (written);
    ASSERT_TRUE (reread.parsed);

    for (const auto& e : edits)
        EXPECT_TRUE (e.holds (reread)) << e.what;

    // Storing the re-read program against its own file changes nothing more.
    EXPECT_EQ (reread.encodeEditsInto (written), written);

    // And each edit alone leaves every field it does not touch as the source had it.
    for (const auto& e : edits)
    {
        // Each round starts from a fresh parse, so an edit that only worked thanks to another one
        // shows up here.
        auto one = parseBytes (source);
        e.apply (one);
        const auto alone = parseBytes (one.encodeEditsInto (source));
        EXPECT_TRUE (e.holds (alone)) << e.what;
        // The three reference values are put there by richProgram: 44 in block 22, 111 in block 9
        // and 90 in block 1. They sit in different sections, so a write that strays into one of
        // these fields is noticed.
        EXPECT_EQ (alone.synth.layers[1].fx.reverbAmount, 44) << e.what;
        EXPECT_EQ (alone.piano.layers[1].level, 111) << e.what;
        EXPECT_EQ (alone.organ.layers[0].level, 90) << e.what;
    }
}

TEST (Stage4Writer, SourcesThatCannotBeEditedAreRefused)
{
    // A default-constructed program is enough, because the refusals tested here depend on the
    // bytes passed in and not on the program's content.
    const NordStage4Program anything;

    CbinSpec noCrc;
    noCrc.crcFlag = 0;

    CbinSpec settings;
    settings.tag = "ns4t";
    // Only the header is built; the zeros up to 200 bytes stand in for a body, so the tag is what
    // tells this file from a program.
    auto settingsFile = belvarion::test::nordfiles::cbinHeader (settings);
    settingsFile.resize (200, 0);

    auto truncated = ProgramBuilder().bytes();
    // Cutting the end also leaves the stored CRC out of step, but the first test shows that a
    // wrong CRC alone is no reason to refuse.
    truncated.resize (truncated.size() - 10);

    CbinSpec live;
    live.tag = "ns4l";

    struct Case
    {
        const char* what;
        Bytes bytes;
        bool editable;
    };

    // The preset ranges are those of the full program: blocks 1 to 8 organ, 9 to 13 piano, 14 to
    // 23 synth, with block 0 global. The live program is the one accepted case; without it a
    // writer that refused everything would pass.
    const Case cases[] = {
        { "synth preset", presetFile ("ns4y", 313, presetBlocks (14, 10)), false },
        { "piano preset", presetFile ("ns4n", 313, presetBlocks (9, 5)), false },
        { "organ preset", presetFile ("ns4o", 313, presetBlocks (1, 8)), false },
        { "system settings", settingsFile, false },
        { "program without CRC flag", belvarion::test::nordfiles::stage4Program (belvarion::test::nordfiles::stage4ProgramBlocks(), noCrc), false },
        { "truncated program", truncated, false },
        { "not a Nord file", Bytes (300, 0x41), false },
        { "nothing", Bytes(), false },
        { "live program", belvarion::test::nordfiles::stage4Program (belvarion::test::nordfiles::stage4ProgramBlocks(), live), true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (anything.encodeEditsInto (c.bytes).empty(), ! c.editable) << c.what;
}

// Pins the exact codes, where a round trip alone would accept a wrong coding shared by reader and
// writer. Eight-bit morph channels store the amount plus 127, five-bit drawbar channels plus 8 and
// 15-bit delay channels plus 16383.
TEST (Stage4Writer, CodesOfSignedAndMorphFields)
{
    const auto source = ProgramBuilder().bytes();

    // Two's complement: -6 is 1010.
    EXPECT_EQ (encodeEdited (source, [] (NordStage4Program& p) { p.transpose = -6; }), expectedWith (source, { { 0, 23, 4, 0xa } }));

    // A triple of zeros stored as zeros stays; one changed channel writes all three at their neutral codes.
    EXPECT_EQ (encodeEdited (source, [] (NordStage4Program& p) { p.synth.layers[0].levelMorph = { 0, 0, 0 }; }), source);
    // Only the pedal changes, to 5 + 127 = 132, but the other two channels go from 0 to 127. Left
    // at 0 next to a non-zero channel they would no longer be written as neutral.
    EXPECT_EQ (encodeEdited (source, [] (NordStage4Program& p) { p.synth.layers[0].levelMorph.pedal = 5; }),
               expectedWith (source, { { 14, 17, 8, 127 }, { 14, 25, 8, 127 }, { 14, 33, 8, 132 } }));

    // A pan morph of -127 is code 0, which reads as no morph.
    const auto pan = encodeEdited (source, [] (NordStage4Program& p) { p.synth.layers[1].panMorph = { -127, 3, 0 }; });
    // The codes are -127 + 127 = 0, 3 + 127 = 130 and 0 + 127 = 127. The first channel does not
    // survive the round trip, so -127 is not a value to use in a test that expects the same pan
    // morph back.
    EXPECT_EQ (pan, expectedWith (source, { { 14, 141, 8, 0 }, { 14, 149, 8, 130 }, { 14, 157, 8, 127 } }));
    EXPECT_EQ (parseBytes (pan).synth.layers[1].panMorph, (NordMorphTriple { 0, 3, 0 }));

    // Morph amounts beyond a channel's range are held at its ends.
    EXPECT_EQ (encodeEdited (source, [] (NordStage4Program& p) { p.organ.layers[0].drawbarMorphs[1] = { -50, 50, 0 }; }),
               expectedWith (source, { { 3, 23, 5, 0 }, { 3, 28, 5, 31 }, { 3, 33, 5, 8 } }));
    // 40000 + 16383 is 56383, above the 15-bit maximum, so 32767 is stored; -1 gives 16382.
    EXPECT_EQ (encodeEdited (source, [] (NordStage4Program& p) { p.piano.layers[1].fx.delayTempoMorph = { 0, 40000, -1 }; }),
               expectedWith (source, { { 13, 248, 15, 16383 }, { 13, 263, 15, 32767 }, { 13, 278, 15, 16382 } }));

    // Offsets of the counted fields, and the touch that runs backwards.
    EXPECT_EQ (encodeEdited (source, [] (NordStage4Program& p) { p.synth.layers[2].count59 = 5; p.synth.layers[2].arpSteps = 16; p.piano.layers[0].kbTouch = 0; }),
               expectedWith (source, { { 17, 59, 4, 4 }, { 17, 198, 4, 14 }, { 10, 55, 2, 2 } }));

    // The scene is 1 only for exactly 1.
    EXPECT_EQ (encodeEdited (source, [] (NordStage4Program& p) { p.activeScene = 7; }), source);
}

TEST (Stage4Writer, AValueOutsideItsFieldsRangeIsHeldAtTheEndNeverWrapped)
{
    // Each value lies beyond what its field keeps: the code written is the range's end, the reader gives that end
    // back, and no neighbouring bit moves. A wrapped code would read back as another value (-8 in four bits
    // as -6 after the reader's clamp, but -9 as +7 and 300 beats per minute as 45).
    struct Case
    {
        // The label is more than a message: the loop below looks at how it begins to decide which
        // fields are expected to change.
        const char* what;
        std::function<void (NordStage4Program&)> edit;
        // Block, bit, width and code, in the order expectedWith takes them.
        std::tuple<int, int, int, uint32_t> field;
        // Reads the field from the parsed result; int64_t lets fields of different integer types
        // share one table.
        std::function<int64_t (const NordStage4Program&)> readBack;
        int64_t expected;
    };

    // A limit is not always what the bits could hold. Pan -64 would fit in seven bits but is held
    // at -60, stored as 128 - 60 = 68, and a drawbar stops at 8 although four bits reach 15. The
    // split position 17 is held at 15, the width's own maximum. Offsets apply after the limit:
    // count 20 becomes 12 and is stored as 11, and arpeggio steps 17 become 16, stored as 14.
    // Touch is stored as 2 minus the value, so its upper end is code 0.
    const Case cases[] = {
        { "transpose below -6", [] (NordStage4Program& p) { p.transpose = -9; }, { 0, 23, 4, 0xa },
          [] (const NordStage4Program& p) { return p.transpose; }, -6 },
        { "transpose above 6", [] (NordStage4Program& p) { p.transpose = 8; }, { 0, 23, 4, 6 },
          [] (const NordStage4Program& p) { return p.transpose; }, 6 },
        { "tempo above 285", [] (NordStage4Program& p) { p.masterClockBpm = 300; }, { 0, 27, 8, 255 },
          [] (const NordStage4Program& p) { return p.masterClockBpm; }, 285 },
        { "tempo below 30", [] (NordStage4Program& p) { p.masterClockBpm = 12; }, { 0, 27, 8, 0 },
          [] (const NordStage4Program& p) { return p.masterClockBpm; }, 30 },
        { "keyboard sync above 2", [] (NordStage4Program& p) { p.masterClockKbdSync = 3; }, { 0, 35, 2, 2 },
          [] (const NordStage4Program& p) { return p.masterClockKbdSync; }, 2 },
        { "split position above its four bits", [] (NordStage4Program& p) { p.split.lowPosition = 17; }, { 0, 4, 4, 15 },
          [] (const NordStage4Program& p) { return p.split.lowPosition; }, 15 },
        { "drawbar above 8", [] (NordStage4Program& p) { p.organ.layers[0].drawbars[0] = 12; }, { 3, 0, 4, 8 },
          [] (const NordStage4Program& p) { return p.organ.layers[0].drawbars[0]; }, 8 },
        { "drawbar below 0", [] (NordStage4Program& p) { p.organ.layers[1].drawbars[8] = -1; }, { 6, 152, 4, 0 },
          [] (const NordStage4Program& p) { return p.organ.layers[1].drawbars[8]; }, 0 },
        { "amp type above 9", [] (NordStage4Program& p) { p.organ.fx.ampType = 15; }, { 8, 405, 4, 9 },
          [] (const NordStage4Program& p) { return p.organ.fx.ampType; }, 9 },
        { "organ level above 127", [] (NordStage4Program& p) { p.organ.layers[0].level = 200; }, { 1, 6, 7, 127 },
          [] (const NordStage4Program& p) { return p.organ.layers[0].level; }, 127 },
        { "synth level below 0", [] (NordStage4Program& p) { p.synth.layers[1].level = -5; }, { 14, 41, 7, 0 },
          [] (const NordStage4Program& p) { return p.synth.layers[1].level; }, 0 },
        { "pan below -60", [] (NordStage4Program& p) { p.synth.layers[0].pan = -64; }, { 14, 103, 7, 68 },
          [] (const NordStage4Program& p) { return p.synth.layers[0].pan; }, -60 },
        { "fine tune above 50", [] (NordStage4Program& p) { p.synth.layers[2].oscFineTune = 99; }, { 20, 48, 7, 50 },
          [] (const NordStage4Program& p) { return p.synth.layers[2].oscFineTune; }, 50 },
        { "eq bass below -60", [] (NordStage4Program& p) { p.piano.layers[1].fx.eqBass = -100; }, { 13, 150, 7, 68 },
          [] (const NordStage4Program& p) { return p.piano.layers[1].fx.eqBass; }, -60 },
        { "count below 1", [] (NordStage4Program& p) { p.synth.layers[0].count59 = 0; }, { 15, 59, 4, 0 },
          [] (const NordStage4Program& p) { return p.synth.layers[0].count59; }, 1 },
        { "count above 12", [] (NordStage4Program& p) { p.synth.layers[0].count59 = 20; }, { 15, 59, 4, 11 },
          [] (const NordStage4Program& p) { return p.synth.layers[0].count59; }, 12 },
        { "arpeggio steps above 16", [] (NordStage4Program& p) { p.synth.layers[1].arpSteps = 17; }, { 16, 198, 4, 14 },
          [] (const NordStage4Program& p) { return p.synth.layers[1].arpSteps; }, 16 },
        { "arpeggio steps below 2", [] (NordStage4Program& p) { p.synth.layers[1].arpSteps = 1; }, { 16, 198, 4, 0 },
          [] (const NordStage4Program& p) { return p.synth.layers[1].arpSteps; }, 2 },
        { "touch above 2", [] (NordStage4Program& p) { p.piano.layers[0].kbTouch = 3; }, { 10, 55, 2, 0 },
          [] (const NordStage4Program& p) { return p.piano.layers[0].kbTouch; }, 2 },
        { "touch below 0", [] (NordStage4Program& p) { p.piano.layers[0].kbTouch = -1; }, { 10, 55, 2, 2 },
          [] (const NordStage4Program& p) { return p.piano.layers[0].kbTouch; }, 0 },
        { "vibrato delay above 30", [] (NordStage4Program& p) { p.synth.layers[2].vibratoDelay = 40; }, { 17, 362, 7, 29 },
          [] (const NordStage4Program& p) { return p.synth.layers[2].vibratoDelay; }, 30 },
        { "vibrato delay below 1", [] (NordStage4Program& p) { p.synth.layers[2].vibratoDelay = -3; }, { 17, 362, 7, 0 },
          [] (const NordStage4Program& p) { return p.synth.layers[2].vibratoDelay; }, 1 },
        { "voicing above 5", [] (NordStage4Program& p) { p.piano.layers[1].category = 2; p.piano.layers[1].voicing = 9; },
          { 11, 61, 4, 5 }, [] (const NordStage4Program& p) { return p.piano.layers[1].voicing; }, 5 },
    };

    const auto source = ProgramBuilder().bytes();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto result = encodeEdited (source, c.edit);
        auto expected = source;

        // The voicing case moves the category too; everything else changes only its own field.
        if (std::string (c.what).rfind ("voicing", 0) == 0)
            expected = expectedWith (source, { { 11, 10, 3, 2 }, c.field });
        else
            expected = expectedWith (source, { c.field });

        // Comparing whole files, not just the field, is what shows that no neighbouring bit moved.
        EXPECT_EQ (result, expected);
        EXPECT_EQ (c.readBack (parseBytes (result)), c.expected);
    }

    // The oscillator's type and wave are held at their six and seven bits.
    EXPECT_EQ (encodeEdited (source, [] (NordStage4Program& p)
    {
        // Bank 4 is stored as category 3. For layer B the switch is in block 16, while category,
        // type and wave are in block 19, so one edit spans two blocks.
        auto& l = p.synth.layers[1];
        l.useOscillator = true;
        l.oscBank = 4;
        l.oscType = 70;
        l.oscWave = 200;
    }), expectedWith (source, { { 16, 0, 1, 1 }, { 19, 0, 4, 3 }, { 19, 4, 6, 63 }, { 19, 10, 7, 127 } }));
}

TEST (Stage4Writer, FieldsTheWriterLeavesAlone)
{
    // These changes are dropped without a refusal, unlike the fields in the next test: the result
    // is the source itself, not an empty file. Code that sets one of them and stores the program
    // gets no sign that the value was not kept.
    const auto source = richProgram().bytes();
    EXPECT_EQ (encodeEdited (source, [] (NordStage4Program& p)
    {
        p.globalFxSource = 2;
        p.piano.presetNameHash[1] = 77;
        p.synth.presetNameHash[0] = 78;
        p.organ.knob91 = 1;
        p.organ.knob98 = 2;
        p.organ.value116 = 3;
        p.synth.layers[1].arpPattern[2] = 0x5555;
        p.sceneFxCopies[3].reverbType = 9;
        p.piano.layers[0].voicingCode = 15;   // only the voicing is written
        p.name = "Renamed";
    }), source);
}

// A store is all or nothing: one changed field that does not fit empties the result, even when
// other edits would fit. A field fits only if its last bit lies inside the block, so a 12-byte
// block ends at bit 95.
TEST (Stage4Writer, AChangedFieldPastTheEndOfItsBlockRefusesTheWholeStoreAndNamesTheField)
{
    struct Case
    {
        const char* what;
        int block;
        // In bytes, chosen to cut just where the case needs it. With 12 bytes in block 14, synth
        // C's level at bits 72 to 78 fits and synth A's pan at bit 103 does not. Synth C's level
        // morph starts at bit 79, so its third channel covers bits 95 to 102 and crosses the end.
        // With one byte in block 19 the four-bit category fits, but the type at bits 4 to 9 does
        // not, and the type is named.
        size_t length;
        std::function<void (NordStage4Program&)> edit;
        // The exact text the writer reports, section and layer first; rewording it there breaks
        // these cases.
        const char* field;
    };

    // Edits inside the short block come first where there are any: they alone would have been written.
    const Case cases[] = {
        { "pan after a level that fits", 14, 12, [] (NordStage4Program& p) { p.synth.layers[2].level = 99; p.synth.layers[0].pan = 30; },
          "synth A pan" },
        { "a morph triple whose last channel runs past the end", 14, 12,
          [] (NordStage4Program& p) { p.synth.layers[2].levelMorph = { 1, 2, 3 }; }, "synth C levelMorph" },
        { "a switch past the end", 14, 12, [] (NordStage4Program& p) { p.synth.kbHold = true; }, "synth kbHold" },
        { "a drawbar of layer B", 6, 5, [] (NordStage4Program& p) { p.organ.layers[1].drawbars[0] = 3; p.organ.layers[1].drawbars[4] = 2; },
          "órgão B drawbars[4]" },
        { "a global switch", 0, 30, [] (NordStage4Program& p) { p.masterClockBpm = 100; p.synth.sectionOn[1] = true; },
          "global synth.sectionOn[1]" },
        { "the vibrato delay", 15, 40, [] (NordStage4Program& p) { p.synth.layers[0].vibratoDelay = 9; }, "synth A vibratoDelay" },
        { "the voicing", 10, 7, [] (NordStage4Program& p) { p.piano.layers[0].voicing = 2; }, "piano A voicing" },
        { "an effect of piano B", 13, 20, [] (NordStage4Program& p) { p.piano.layers[1].fx.reverbAmount = 50; }, "efeitos do piano B reverbAmount" },
        { "the oscillator of an empty block", 20, 0,
          [] (NordStage4Program& p) { p.synth.layers[2].useOscillator = true; p.synth.layers[2].oscBank = 2; }, "synth C oscBank" },
        { "the oscillator wave of a one-byte block", 19, 1,
          [] (NordStage4Program& p) { p.synth.layers[1].useOscillator = true; p.synth.layers[1].oscBank = 2; }, "synth B oscType" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProgramBuilder b;
        b.resize (c.block, c.length);
        const auto source = b.bytes();
        auto program = parseBytes (source);
        // Short blocks are still readable; only the store is refused.
        ASSERT_TRUE (program.parsed);
        c.edit (program);

        juce::String field;
        EXPECT_TRUE (program.encodeEditsInto (source, &field).empty());
        // Some names contain accented letters, and a juce::String made straight from a char
        // pointer expects plain ASCII, hence the explicit UTF-8 conversion.
        EXPECT_EQ (field, juce::String::fromUTF8 (c.field));
        // The field argument is optional, and leaving it out must not change the refusal.
        EXPECT_TRUE (program.encodeEditsInto (source).empty());
    }

    // Unchanged fields past the end are no obstacle: what fits is written, and nothing is named.
    ProgramBuilder b;
    // The same cut as in the first case. The level at bits 72 to 78 fits, and assigning zeros to a
    // morph that already reads as zeros is no change, so its third channel past the end is not in
    // the way.
    b.resize (14, 12);
    const auto source = b.bytes();
    auto program = parseBytes (source);
    program.synth.layers[2].level = 99;
    program.synth.layers[2].levelMorph = { 0, 0, 0 };
    juce::String field;
    EXPECT_EQ (program.encodeEditsInto (source, &field), expectedWith (source, { { 14, 72, 7, 99 } }));
    // On success the name stays empty, so a caller can tell from it that nothing was refused.
    EXPECT_TRUE (field.isEmpty());
}

// The delay is stored minus 1 in seven bits at bit 362. Versions 309 and 312 here also have a
// two-bit step at bit 67 that must be kept in line with it; 313 uses the seven bits alone.
TEST (Stage4Writer, VibratoDelayByVersion)
{
    for (const auto& [version, writesLegacy] : { std::pair<uint32_t, bool> { 313, false }, { 309, true } })
    {
        ProgramBuilder b;
        b.header.formatVersion = version;
        // Both places start with non-zero codes, so the expected zeros show real writes, and in
        // version 313 the 3 at bit 67 must stay.
        b.put (15, 362, 7, 11).put (15, 67, 2, 3);
        const auto source = b.bytes();
        const auto result = encodeEdited (source, [] (NordStage4Program& p) { p.synth.layers[0].vibratoDelay = 1; });

        if (writesLegacy)
        {
            EXPECT_EQ (result, expectedWith (source, { { 15, 362, 7, 0 }, { 15, 67, 2, 0 } }));
            // The older step is what counts on reading: code 0 gives 2, so the requested 1 cannot
            // be kept exactly in this version. In version 313 it comes back as 1.
            EXPECT_EQ (parseBytes (result).synth.layers[0].vibratoDelay, 2);
        }
        else
        {
            EXPECT_EQ (result, expectedWith (source, { { 15, 362, 7, 0 } }));
            EXPECT_EQ (parseBytes (result).synth.layers[0].vibratoDelay, 1);
        }
    }

    struct StepCase
    {
        int delay;
        uint32_t code;
    };

    // The values sit on both sides of each step: up to 4 gives 0, from 5 gives 1, from 10 gives 2
    // and from 16 gives 3. Version 312 is the last one before 313, the version shown above to
    // leave the step alone.
    for (const auto& c : { StepCase { 4, 0 }, { 5, 1 }, { 9, 1 }, { 10, 2 }, { 15, 2 }, { 16, 3 }, { 30, 3 } })
    {
        ProgramBuilder b;
        b.header.formatVersion = 312;
        const auto source = b.bytes();
        EXPECT_EQ (encodeEdited (source, [&] (NordStage4Program& p) { p.synth.layers[2].vibratoDelay = c.delay; }),
                   expectedWith (source, { { 17, 362, 7, (uint32_t) c.delay - 1 }, { 17, 67, 2, c.code } }))
            << c.delay;
    }
}

// Banks 1 to 4 are stored as categories 0 to 3, next to a separate switch between sample and
// oscillator. Layer A has the switch in block 15 and the category, type and wave in block 18.
TEST (Stage4Writer, OscillatorCategoryTypeAndWave)
{
    const auto source = ProgramBuilder().bytes();

    // From a sample to bank 3: category 2, type and wave written.
    const auto toBank3 = encodeEdited (source, [] (NordStage4Program& p)
    {
        auto& l = p.synth.layers[0];
        l.useOscillator = true;
        l.oscBank = 3;
        l.oscType = 4;
        l.oscWave = 9;
    });
    // This result is also the source for the next two checks, so they start from a program whose
    // oscillator is on, with category 2, type 4 and wave 9.
    EXPECT_EQ (toBank3, expectedWith (source, { { 15, 0, 1, 1 }, { 18, 0, 4, 2 }, { 18, 4, 6, 4 }, { 18, 10, 7, 9 } }));

    // Back to a sample: nothing in the second half.
    EXPECT_EQ (encodeEdited (toBank3, [] (NordStage4Program& p) { p.synth.layers[0].useOscillator = false; p.synth.layers[0].oscBank = 0; }),
               expectedWith (toBank3, { { 15, 0, 1, 0 } }));

    // Banks above 4 store category 0.
    EXPECT_EQ (encodeEdited (toBank3, [] (NordStage4Program& p) { p.synth.layers[0].oscBank = 7; }),
               expectedWith (toBank3, { { 18, 0, 4, 0 } }));

    // Up to version 308 analog pairs go back to the older numbering; a pair without one is not written.
    ProgramBuilder old;
    // Version 308 numbers the analog types differently, so type and wave have to be converted
    // together with the category.
    old.header.formatVersion = 308;
    old.put (15, 0, 1, 1).put (18, 0, 4, 1);   // FM harmonic
    const auto oldSource = old.bytes();

    EXPECT_EQ (encodeEdited (oldSource, [] (NordStage4Program& p) { p.synth.layers[0].oscBank = 1; p.synth.layers[0].oscType = 0; p.synth.layers[0].oscWave = 6; }),
               expectedWith (oldSource, { { 18, 0, 4, 0 }, { 18, 4, 6, 7 }, { 18, 10, 7, 0 } }));
    // Writing the analog category without the pair would store another oscillator: the store is refused.
    auto noOldForm = parseBytes (oldSource);
    // Type 1 with wave 2 has no counterpart in the older numbering. Contrast type 0 with wave 6
    // above, which is stored as type 7 with wave 0.
    noOldForm.synth.layers[0].oscBank = 1;
    noOldForm.synth.layers[0].oscType = 1;
    noOldForm.synth.layers[0].oscWave = 2;
    juce::String field;
    EXPECT_TRUE (noOldForm.encodeEditsInto (oldSource, &field).empty());
    // The type is named although the category was changed as well, because it is the pair that
    // cannot be expressed.
    EXPECT_EQ (field, "synth A oscType");

    // A type change alone: the stored category (FM, not analog) keeps the numbering as it is.
    EXPECT_EQ (encodeEdited (oldSource, [] (NordStage4Program& p) { p.synth.layers[0].oscType = 0; p.synth.layers[0].oscWave = 6; }),
               expectedWith (oldSource, { { 18, 4, 6, 0 }, { 18, 10, 7, 6 } }));

    // With an analog category stored, a type change is converted.
    ProgramBuilder analog;
    analog.header.formatVersion = 308;
    // Category 0, the analog one, is already there as the block's zero bits, so only the switch
    // and type 1 need setting.
    analog.put (15, 0, 1, 1).put (18, 4, 6, 1);
    const auto analogSource = analog.bytes();
    const auto converted = encodeEdited (analogSource, [] (NordStage4Program& p)
    {
        // Reading converts in the other direction, so the edit works in current numbers whatever
        // the file's version.
        EXPECT_EQ (p.synth.layers[0].oscType, 3);   // older 1 is the current 3
        p.synth.layers[0].oscType = 2;
        p.synth.layers[0].oscWave = 4;
    });
    // The current type 2 goes back to the older 5 and the wave stays 4; the category is unchanged
    // and therefore not listed.
    EXPECT_EQ (converted, expectedWith (analogSource, { { 18, 4, 6, 5 }, { 18, 10, 7, 4 } }));
    EXPECT_EQ (parseBytes (converted).synth.layers[0].oscType, 2);
}

// A global effect makes the layers show values that differ from what their own blocks store. The
// writer must compare an edited value with what the reader showed, not with the raw bits.
TEST (Stage4Writer, AGlobalEffectChangeReachesEveryBlockThatDiffers)
{
    // Global delay from the organ: every layer shows the organ's delay, although each block stores its own.
    ProgramBuilder b;
    b.put (0, 40, 1, 1);
    // One effect block per owner: organ, piano A and B, then synth A, B and C.
    const int fxBlocks[6] = { 8, 12, 13, 21, 22, 23 };

    // Every block gets its own mix, 20 to 25, and feedback, 60 to 65, so a value copied from one
    // block to another would show.
    for (int owner = 0; owner < 6; ++owner)
        b.put (fxBlocks[owner], 293, 7, (uint32_t) (20 + owner)).put (fxBlocks[owner], 328, 7, (uint32_t) (60 + owner));

    const auto source = b.bytes();
    const auto result = encodeEdited (source, [] (NordStage4Program& p)
    {
        // Piano A stores 21 in block 12 but shows the organ's 20, which proves that the global
        // switch at bit 40 of block 0 is in force before anything is edited.
        ASSERT_EQ (p.piano.layers[0].fx.delayMix, 20);
        // The edit sets all six copies, as the program keeps a value for each owner; the test does
        // not rely on the writer spreading a change made in one of them.
        p.organ.fx.delayMix = p.piano.layers[0].fx.delayMix = p.piano.layers[1].fx.delayMix = 99;
        p.synth.layers[0].fx.delayMix = p.synth.layers[1].fx.delayMix = p.synth.layers[2].fx.delayMix = 99;
    });

    // Only the mix at bit 293 is listed. All six programs' layers show feedback 60 while blocks 12
    // to 23 hold 61 to 65, so comparing against the stored bits would wrongly overwrite those five
    // with 60.
    std::vector<std::tuple<int, int, int, uint32_t>> fields;

    for (auto block : fxBlocks)
        fields.emplace_back (block, 293, 7, 99u);

    // The feedback, unchanged against the organ's, stays as each block stored it.
    EXPECT_EQ (result, expectedWith (source, fields));
}
