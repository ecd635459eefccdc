// The Stage 4 reader: container checks and their error texts, the block table, the global block, the organ,
// piano, synth and effect blocks with their stored forms, and the scene effect rule.

#include "tests/nord/formats/Stage4TestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace belvarion::nord;
using namespace belvarion::test::stage4;
using belvarion::test::nordfiles::CbinSpec;

namespace
{
    // Gives the expected triples a named call. A braced list would not do inside EXPECT_EQ,
    // because the preprocessor splits macro arguments at commas that stand in braces.
    NordMorphTriple morph (int a, int b, int c) { return { a, b, c }; }
}

// The damaged inputs fail at successively later stages: length, magic, type tag, then block table.
// An input has to pass the earlier checks to reach its own, so the expected text also pins the
// order of the checks.
TEST (Stage4Reader, ContainerAndTableErrorsInTheirOrder)
{
    ProgramBuilder good;
    auto full = good.bytes();

    auto foreign = full;
    // The length stays whole, so the size check passes and the magic check is the one that
    // refuses.
    foreign[0] = 'X';

    CbinSpec unsupported;
    // The file carries no blocks either, yet the expected error names the tag. The tag is
    // therefore judged before the table is walked; in the other order this would report a
    // truncated table at block 0.
    unsupported.tag = "ns4q";
    auto ns4q = belvarion::test::nordfiles::stage4File (unsupported, {});

    CbinSpec program;
    auto headerOnly = belvarion::test::nordfiles::stage4File (program, {});

    // Block 23 declares 52 bytes; cut the file so that one byte of them is missing.
    auto cut = full;
    cut.pop_back();

    // A synth preset whose table stops after three blocks: the count runs within the file, from 0.
    CbinSpec synthPreset;
    synthPreset.tag = "ns4y";
    auto shortPreset = belvarion::test::nordfiles::stage4File (synthPreset, { Bytes (25), Bytes (47), Bytes (47) });

    // One refused input with the exact error text and the number of blocks that must be counted by
    // then.
    struct Case
    {
        const char* what;
        Bytes bytes;
        const char* error;
        int blockCount;
    };

    // The count is the number of blocks read whole before the failure, so it equals the index in
    // the message: with the last byte gone, blocks 0 to 22 are complete, block 23 fails and the
    // count is 23. The first case keeps 47 bytes, one fewer than the header needs.
    const Case cases[] = {
        { "47 bytes", Bytes (full.begin(), full.begin() + 47), "Stage 4 container shorter than 48-byte CBIN header", 0 },
        { "no magic", foreign, "Invalid CBIN magic in Stage 4 container", 0 },
        { "unknown tag", ns4q, "Unsupported Stage 4 CBIN typeTag: ns4q", 0 },
        { "header only", headerOnly, "Truncated block table at block 0", 0 },
        { "last block short by a byte", cut, "Block payload exceeds file size at block 23", 23 },
        { "preset table stops early", shortPreset, "Truncated block table at block 3", 3 },
    };

    for (const auto& c : cases)
    {
        // The marker text shows whether the parser wrote to the string at all. Here it has to be
        // replaced; the successful parse further down has to leave it as it is.
        juce::String error ("untouched");
        const auto p = parseBytes (c.bytes, &error);
        EXPECT_FALSE (p.parsed) << c.what;
        EXPECT_EQ (error, juce::String (c.error)) << c.what;
        EXPECT_EQ (p.blockCount, c.blockCount) << c.what;
        // The source size is recorded for refused input too, even when the bytes are too few for a
        // header.
        EXPECT_EQ (p.sourceSize, (uint64_t) c.bytes.size()) << c.what;
    }

    // A null pointer with a nonzero length, and no string to take the error, must still come back
    // as an unparsed program.
    EXPECT_FALSE (NordStage4Program::parseFromMemory (nullptr, 100, {}, nullptr).parsed);

    juce::String error ("untouched");
    // Success does not clear or overwrite the error string, so a caller that reuses one string
    // must look at the parsed flag and not at the text.
    const auto ok = parseBytes (full, &error);
    EXPECT_TRUE (ok.parsed);
    EXPECT_EQ (error, juce::String ("untouched"));
    EXPECT_EQ (ok.blockCount, 24);
    // The 24 blocks run to the end of the file, which leaves no bytes after the payload.
    EXPECT_EQ (ok.payloadEnd, (uint64_t) full.size());
    EXPECT_TRUE (ok.hasCbinHeader);
    EXPECT_EQ (ok.kind, (uint8_t) NordFormatKind::Stage4Program);
    EXPECT_EQ (ok.formatVersion, 313u);
    EXPECT_EQ (juce::String (ok.typeTag), juce::String ("ns4p"));

    // A failed parse keeps the header fields it had copied.
    const auto failed = parseBytes (cut);
    EXPECT_TRUE (failed.hasCbinHeader);
    EXPECT_EQ (failed.crcFlag, 1);
}

// System settings have no block table. The payload is a fixed stretch that ends at byte 124, which
// is 76 bytes after the 48-byte header.
TEST (Stage4Reader, SystemSettingsKeepTheirPayloadWhole)
{
    CbinSpec settings;
    settings.tag = "ns4t";
    auto bytes = belvarion::test::nordfiles::cbinHeader (settings);

    // Growing the vector appends bytes and leaves the header as it is. At 123 bytes the payload
    // lacks one byte, and the reported end is that of the file.
    bytes.resize (123, 0x11);
    juce::String error;
    auto p = parseBytes (bytes, &error);
    EXPECT_FALSE (p.parsed);
    EXPECT_EQ (error, juce::String ("Truncated .ns4t system settings payload"));
    EXPECT_EQ (p.payloadEnd, 123u);
    EXPECT_EQ (p.kind, (uint8_t) NordFormatKind::Stage4SystemSettings);

    // From byte 124 on the bytes are surplus. They are accepted, but the payload end stays at 124
    // and does not follow the file size of 300.
    bytes.resize (300, 0x11);
    p = parseBytes (bytes);
    EXPECT_TRUE (p.parsed);
    EXPECT_EQ (p.payloadEnd, 124u);
    EXPECT_EQ (p.blockCount, 0);
}

TEST (Stage4Reader, FilesAreReadWholeWithinTheirSizeLimit)
{
    const auto folder = belvarion::test::freshFolder ("stage4-files");
    const auto missing = folder.getChildFile ("Missing.ns4p");
    juce::String error;
    EXPECT_FALSE (NordStage4Program::parseFromFile (missing, &error).parsed);
    EXPECT_EQ (error, "File not found: " + missing.getFullPathName());

    // The display name comes from the file name without its extension, so no name has to be stored
    // in the program for this check.
    const auto file = folder.getChildFile ("Sunday.ns4p");
    ASSERT_TRUE (belvarion::test::nordfiles::writeBytes (file, ProgramBuilder().bytes()));
    const auto p = NordStage4Program::parseFromFile (file, &error);
    EXPECT_TRUE (p.parsed);
    EXPECT_EQ (p.name, juce::String ("Sunday"));

    // A program is a few kilobytes: anything beyond the limit is refused without being read whole.
    const auto huge = folder.getChildFile ("Huge.ns4p");
    {
        // The stream lives in a block of its own so that it is flushed and closed before the
        // parser opens the same path. The file begins with a valid program, so its size is the
        // reason for the refusal and not its content.
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk());
        const auto program = ProgramBuilder().bytes();
        out.write (program.data(), program.size());
        // One mebibyte of zeros, written 17 times: 17,825,792 bytes on top of the program. If the
        // reader's limit is ever raised beyond that, this loop has to grow with it.
        std::vector<char> filler (1 << 20, 0);

        for (int i = 0; i < 17; ++i)
            out.write (filler.data(), filler.size());
    }

    EXPECT_FALSE (NordStage4Program::parseFromFile (huge, &error).parsed);
    EXPECT_EQ (error, "Failed to read file: " + huge.getFullPathName());
}

TEST (Stage4Reader, DisplayNames)
{
    // A given file name, with the tag and bank index that supply the name when the file name
    // yields none.
    struct Case
    {
        const char* fileName;
        const char* tag;
        uint16_t index;
        const char* expected;
    };

    // The name is what follows the last slash or backslash, without extension and outer spaces. If
    // nothing is left, as with an empty name or a bare extension, it is the tag in capitals and
    // the index counted from 1: index 11 gives NS4P 12.
    const Case cases[] = {
        { "C:\\Programs\\Sunday.NS4P", "ns4p", 0, "Sunday" },
        { "bundle/dir/  Hymn 3 .ns4p", "ns4p", 0, "Hymn 3" },
        { "", "ns4y", 0, "NS4Y 1" },
        { "folder/.ns4p", "ns4p", 11, "NS4P 12" },
    };

    for (const auto& c : cases)
    {
        CbinSpec spec;
        spec.tag = c.tag;
        spec.index = c.index;
        // A synth preset holds the ten blocks that a program numbers 14 to 23, so block i of the
        // preset is block 14 + i of a program.
        const auto blocks = std::string (c.tag) == "ns4y" ? presetBlocks (14, 10) : belvarion::test::nordfiles::stage4ProgramBlocks();
        const auto bytes = std::string (c.tag) == "ns4y" ? presetFile ("ns4y", 313, blocks)
                                                         : belvarion::test::nordfiles::stage4Program (blocks, spec);
        auto withIndex = bytes;
        // The preset builder is given no index, so the byte is set here for both kinds of file.
        // Just the low byte is written, which limits the indices in the table to 255.
        withIndex[14] = (uint8_t) c.index;
        EXPECT_EQ (parseBytes (withIndex, nullptr, c.fileName).name, juce::String (c.expected)) << c.fileName;
    }
}

// The builder's put takes a block, the first bit, a width in bits and a raw value; the parsed
// model then shows how that stored form is converted.
TEST (Stage4Reader, GlobalBlockStoredForms)
{
    struct TransposeCase
    {
        uint32_t raw;
        int expected;
    };

    // Four bits in two's complement, then held within -6 and 6. Raw 11 is 11 - 16 = -5 and passes;
    // raw 8 is -8 and comes out as -6; raw 7 comes out as 6.
    for (const auto& c : { TransposeCase { 0, 0 }, { 5, 5 }, { 7, 6 }, { 8, -6 }, { 9, -6 }, { 10, -6 }, { 11, -5 }, { 15, -1 } })
        EXPECT_EQ (ProgramBuilder().put (0, 23, 4, c.raw).parse().transpose, c.expected) << c.raw;

    ProgramBuilder b;
    b.put (0, 0, 1, 1).put (0, 1, 1, 1).put (0, 3, 1, 1).put (0, 4, 4, 13).put (0, 8, 4, 4).put (0, 12, 4, 6)
        .put (0, 16, 2, 3).put (0, 20, 2, 1).put (0, 22, 1, 1).put (0, 27, 8, 255).put (0, 35, 2, 3).put (0, 37, 2, 3)
        .put (0, 39, 1, 1).put (0, 41, 1, 1).put (0, 94, 32, 0xdeadbeef).put (0, 236, 32, 0x01020304);
    const auto p = b.parse();
    EXPECT_TRUE (p.split.on);
    EXPECT_TRUE (p.split.lowOn);
    EXPECT_FALSE (p.split.midOn);
    EXPECT_TRUE (p.split.highOn);
    EXPECT_EQ (p.split.lowPosition, 13);
    EXPECT_EQ (p.split.midPosition, 4);
    EXPECT_EQ (p.split.highPosition, 6);
    EXPECT_EQ (p.split.lowWidth, 3);
    EXPECT_EQ (p.split.highWidth, 1);
    EXPECT_TRUE (p.transposeOn);
    // The tempo is stored as its distance from 30, so the largest raw value 255 gives 285.
    EXPECT_EQ (p.masterClockBpm, 285);
    // Both two-bit fields were written as 3 and come out as 2, so the value 3 does not reach the
    // model from a file.
    EXPECT_EQ (p.masterClockKbdSync, 2);
    EXPECT_EQ (p.globalFxSource, 2);
    EXPECT_TRUE (p.globalCompressor);
    EXPECT_FALSE (p.globalDelay);
    EXPECT_TRUE (p.globalReverb);
    EXPECT_EQ (p.piano.presetNameHash[0], 0xdeadbeefu);
    EXPECT_EQ (p.synth.presetNameHash[2], 0x01020304u);
}

// Fields past the end of a block read as zero bits and the parse still succeeds. The values are
// put before the resize, so the cut is what removes them.
TEST (Stage4Reader, AShortGlobalBlockReadsZerosPastItsEnd)
{
    ProgramBuilder b;
    // Sections on and scene 2 beyond the 30 bytes that remain; the last name hash keeps its first four bits.
    b.put (0, 236, 32, 0xffffffff).put (0, 276, 6, 0x3f).put (0, 282, 1, 1).resize (0, 30);
    const auto p = b.parse();
    ASSERT_TRUE (p.parsed);
    // 30 bytes are bits 0 to 239, and the hash starts at bit 236. Fields are read with the most
    // significant bit first, so the four surviving ones land at the top of the word and the 28
    // missing ones are 0.
    EXPECT_EQ (p.synth.presetNameHash[2], 0xf0000000u);
    EXPECT_FALSE (p.organ.sectionOn[0] || p.organ.sectionOn[1] || p.piano.sectionOn[0] || p.piano.sectionOn[1]
                  || p.synth.sectionOn[0] || p.synth.sectionOn[1]);
    EXPECT_EQ (p.activeScene, 0);
    // The tempo sits in bits 27 to 34, well inside the 30 bytes, and keeps the builder's 120,
    // stored as 90. A cut to 3 bytes ends at bit 23, so the raw value is 0 and the result 30.
    EXPECT_EQ (p.masterClockBpm, 120);

    // Without the tempo field the tempo reads as 30.
    EXPECT_EQ (ProgramBuilder().resize (0, 3).parse().masterClockBpm, 30);
}

TEST (Stage4Reader, ASectionOnInASceneGetsLayerAWhenNoLayerIsOn)
{
    // Organ on in scene 2 only, no organ layer on anywhere; piano on in scene 1 with layer B on.
    ProgramBuilder b;
    // Bit 279 of block 0 is the organ in scene 2, bit 277 the piano in scene 1, and bit 1 of block
    // 9 is piano layer B in scene 1. The organ thus needs a layer filled in, while the piano has
    // one and must not gain layer A.
    b.put (0, 279, 1, 1).put (0, 277, 1, 1).put (9, 1, 1, 1);
    const auto p = b.parse();
    EXPECT_FALSE (p.organ.layers[0].on[0]);
    EXPECT_TRUE (p.organ.layers[0].on[1]);
    EXPECT_FALSE (p.organ.layers[1].on[1]);
    EXPECT_FALSE (p.piano.layers[0].on[0]);
    EXPECT_TRUE (p.piano.layers[1].on[0]);
}

// Morph amounts are stored as raw value minus 127, which makes 127 the neutral position. Raw 0 is
// ambiguous: it means unset, or -127 as soon as some morph channel in the same block holds a
// neutral value.
TEST (Stage4Reader, LevelMorphsFollowTheNeutralChannelRule)
{
    struct Case
    {
        const char* what;
        int a[3];
        int b[3];
        NordMorphTriple expectedA;
        NordMorphTriple expectedB;
    };

    // In the first case the 127 belongs to layer A, yet it also turns layer B's zeros into -127,
    // because the block is judged as a whole; raw 10 is 10 - 127 = -117. In the last case layer A
    // stays at zero although layer B holds a 127.
    const Case cases[] = {
        { "a 127 makes raw 0 the largest negative amount", { 127, 0, 5 }, { 0, 10, 0 }, morph (0, -127, -122), morph (-127, -117, -127) },
        { "without a 127 a raw 0 is unset", { 0, 200, 0 }, { 3, 0, 0 }, morph (0, 73, 0), morph (-124, 0, 0) },
        { "an all-zero morph is no morph", { 0, 0, 0 }, { 0, 127, 0 }, morph (0, 0, 0), morph (-127, 0, -127) },
    };

    for (const auto& c : cases)
    {
        ProgramBuilder b;
        // Each morph follows its seven-bit level directly. In blocks 1 and 9 the level at bit 6
        // ends at 13, three eight-bit channels end at 37 where layer B's level starts, and its
        // morph begins at 44. The synth's levels start four bits later, at 10.
        b.triple (1, 13, c.a[0], c.a[1], c.a[2]).triple (1, 44, c.b[0], c.b[1], c.b[2]);
        b.triple (9, 13, c.a[0], c.a[1], c.a[2]).triple (9, 44, c.b[0], c.b[1], c.b[2]);
        b.triple (14, 17, c.a[0], c.a[1], c.a[2]).triple (14, 48, c.b[0], c.b[1], c.b[2]);
        const auto p = b.parse();
        EXPECT_EQ (p.organ.layers[0].levelMorph, c.expectedA) << c.what;
        EXPECT_EQ (p.organ.layers[1].levelMorph, c.expectedB) << c.what;
        EXPECT_EQ (p.piano.layers[0].levelMorph, c.expectedA) << c.what;
        EXPECT_EQ (p.piano.layers[1].levelMorph, c.expectedB) << c.what;
        EXPECT_EQ (p.synth.layers[0].levelMorph, c.expectedA) << c.what;
        EXPECT_EQ (p.synth.layers[1].levelMorph, c.expectedB) << c.what;
    }
}

// The fields get mostly different values so that two swapped bit positions show up as a wrong
// number. Block 1 is shared by both layers; blocks 2 to 4 belong to layer A and 5 to 7 to layer B.
TEST (Stage4Reader, OrganBlocks)
{
    ProgramBuilder b;
    b.put (1, 2, 1, 1).put (1, 4, 1, 1).put (1, 6, 7, 99).put (1, 37, 7, 12).put (1, 68, 1, 1).put (1, 72, 1, 0)
        .put (1, 84, 7, 101).put (1, 91, 7, 55).put (1, 98, 7, 66).put (1, 107, 4, 9).put (1, 111, 1, 1)
        .put (1, 112, 1, 1).put (1, 114, 1, 1).put (1, 115, 1, 1).put (1, 116, 6, 63).put (1, 122, 3, 7)
        .put (1, 125, 2, 3).put (1, 127, 2, 2);
    // Layer B (blocks 5, 6, 7): zone, octave, pedal, model, flag; drawbar 1 and 9; switches.
    b.put (5, 0, 4, 10).put (5, 4, 4, 10).put (5, 8, 1, 1).put (5, 9, 3, 5).put (5, 12, 1, 0);
    // A drawbar takes 19 bits: four for its position and three morph channels of five. The ninth
    // therefore starts at 8 x 19 = 152 and its morph at 156. Morph channels are stored plus 8, so
    // 0, 31 and 8 become -8, 23 and 0.
    b.put (6, 0, 4, 12).triple (6, 4, 0, 31, 8, 5).put (6, 152, 4, 3).triple (6, 156, 9, 10, 11, 5);
    // The five switches are single bits from the left. 0x15 is 10101, which turns on the first,
    // third and fifth: vibrato, percussion third and percussion soft.
    b.put (7, 0, 5, 0x15);
    const auto p = b.parse();
    const auto& o = p.organ;
    EXPECT_TRUE (o.layers[0].on[0]);
    EXPECT_TRUE (o.layers[1].on[1]);
    EXPECT_EQ (o.layers[0].level, 99);
    EXPECT_EQ (o.layers[1].level, 12);
    EXPECT_TRUE (o.pitchStick);
    EXPECT_FALSE (o.rotaryOn);
    EXPECT_EQ (o.rotaryDrive, 101);
    EXPECT_EQ (o.knob91, 55);
    EXPECT_EQ (o.knob98, 66);
    EXPECT_EQ (o.rotaryStopPreset, 9);
    EXPECT_TRUE (o.rotaryMicClose && o.flag112 && o.rotaryStopMode && o.rotaryFast);
    EXPECT_EQ (o.value116, 63);
    EXPECT_EQ (o.b3VibratoMode, 7);
    EXPECT_EQ (o.voxVibratoMode, 3);
    EXPECT_EQ (o.farfisaVibratoMode, 2);

    const auto& l = o.layers[1];
    EXPECT_EQ (l.kbZone, 10);
    // Raw 10 in four bits is 10 - 16 = -6, just inside the range of the shift.
    EXPECT_EQ (l.octaveShift, -6);
    EXPECT_TRUE (l.sustainPedal);
    EXPECT_EQ (l.model, 5);
    EXPECT_FALSE (l.flag12);
    EXPECT_EQ (l.drawbars[0], 8);                       // raw 12 is held at 8
    EXPECT_EQ (l.drawbarMorphs[0], morph (-8, 23, 0)); // no neutral rule for drawbars
    EXPECT_EQ (l.drawbars[8], 3);
    EXPECT_EQ (l.drawbarMorphs[8], morph (1, 2, 3));
    EXPECT_EQ (l.drawbarMorphs[4], morph (-8, -8, -8));
    EXPECT_TRUE (l.vibratoOn);
    EXPECT_FALSE (l.percussionOn);
    EXPECT_TRUE (l.percussionThird);
    EXPECT_FALSE (l.percussionFast);
    EXPECT_TRUE (l.percussionSoft);

    // A one-byte layer block: zone and octave from it, zeros for the rest.
    ProgramBuilder shortLayer;
    // The byte 0x37 splits into zone 3 and octave 7, and the octave is held at 6. What follows bit
    // 7 is gone after the resize.
    shortLayer.put (2, 0, 8, 0x37).resize (2, 1);
    // The layer is copied, since the parsed program is a temporary that ends with this statement.
    const auto s = shortLayer.parse().organ.layers[0];
    EXPECT_EQ (s.kbZone, 3);
    EXPECT_EQ (s.octaveShift, 6);
    EXPECT_FALSE (s.sustainPedal);
    EXPECT_EQ (s.model, 0);
    EXPECT_FALSE (s.flag12);
}

TEST (Stage4Reader, PianoBlocks)
{
    struct TouchCase
    {
        uint32_t raw;
        int expected;
    };

    // The stored order is reversed: the result is 2 minus the raw value, and raw 3 stops at 0
    // instead of turning negative.
    for (const auto& c : { TouchCase { 0, 2 }, { 1, 1 }, { 2, 0 }, { 3, 0 } })
        EXPECT_EQ (ProgramBuilder().put (10, 55, 2, c.raw).parse().piano.layers[0].kbTouch, c.expected) << c.raw;

    struct VoicingCase
    {
        uint32_t category;
        uint32_t code;
        int expected;
    };

    // The meaning of a voicing code depends on the piano category: code 9 gives 3 in category 2
    // but 1 in category 1. The raw code is kept beside the converted value.
    for (const auto& c : { VoicingCase { 2, 9, 3 }, { 2, 15, 5 }, { 2, 4, 4 }, { 1, 9, 1 }, { 3, 7, 0 }, { 0, 14, 2 } })
    {
        const auto l = ProgramBuilder().put (11, 10, 3, c.category).put (11, 61, 4, c.code).parse().piano.layers[1];
        EXPECT_EQ (l.voicingCode, (int) c.code);
        EXPECT_EQ (l.voicing, c.expected) << c.category << "/" << c.code;
    }

    ProgramBuilder b;
    b.put (10, 0, 4, 7).put (10, 4, 4, 15).put (10, 8, 1, 0).put (10, 9, 1, 0).put (10, 10, 3, 5).put (10, 13, 5, 31)
        .put (10, 18, 2, 2).put (10, 20, 32, 0x89abcdef).put (10, 52, 1, 1).put (10, 53, 1, 0).put (10, 54, 1, 0)
        .put (10, 57, 2, 3).put (10, 59, 2, 2);
    const auto a = b.parse().piano.layers[0];
    EXPECT_EQ (a.kbZone, 7);
    EXPECT_EQ (a.octaveShift, -1);
    EXPECT_FALSE (a.sustainPedal);
    EXPECT_FALSE (a.flag9);
    EXPECT_EQ (a.category, 5);
    EXPECT_EQ (a.modelNumber, 31);
    EXPECT_EQ (a.value18, 2);
    EXPECT_EQ (a.pianoHash, 0x89abcdefu);
    EXPECT_TRUE (a.softRelease);
    EXPECT_FALSE (a.stringResonance);
    EXPECT_FALSE (a.pedalNoise);
    EXPECT_EQ (a.unison, 3);
    EXPECT_EQ (a.dynComp, 2);

    // A zero-length block 9 leaves both layers off with level 0 and no morphs.
    const auto empty = ProgramBuilder().resize (9, 0).parse();
    ASSERT_TRUE (empty.parsed);

    for (const auto& layer : empty.piano.layers)
    {
        // A piano section that was on would have been given layer A, so this also relies on the
        // builder's default program leaving that section off in both scenes.
        EXPECT_FALSE (layer.on[0] || layer.on[1]);
        EXPECT_EQ (layer.level, 0);
        EXPECT_EQ (layer.levelMorph, morph (0, 0, 0));
    }
}

TEST (Stage4Reader, SynthSharedBlock)
{
    ProgramBuilder b;
    // The layer bits do not follow the layer index: bit 2 is layer C and bit 3 layer B in scene 1,
    // and bits 7 and 8 are the same pair in scene 2.
    b.put (14, 2, 1, 1).put (14, 8, 1, 1).put (14, 10, 7, 127).put (14, 41, 7, 1).put (14, 72, 7, 64)
        .triple (14, 17, 127, 0, 0)             // a neutral level channel
        .put (14, 103, 7, 64).triple (14, 110, 0, 100, 255)
        .put (14, 134, 7, 0x3f).put (14, 165, 7, 0x45).put (14, 199, 1, 1);
    const auto s = b.parse().synth;
    EXPECT_TRUE (s.layers[2].on[0]);
    EXPECT_TRUE (s.layers[1].on[1]);
    EXPECT_FALSE (s.layers[0].on[0]);
    EXPECT_EQ (s.layers[0].level, 127);
    EXPECT_EQ (s.layers[1].level, 1);
    EXPECT_EQ (s.layers[2].level, 64);
    EXPECT_EQ (s.layers[0].pan, -60);                             // raw 64 is -64, held at -60
    EXPECT_EQ (s.layers[0].panMorph, morph (0, -27, 128));     // raw 0 stays 0 despite the neutral channel
    EXPECT_EQ (s.layers[1].pan, 60);
    // Pan is seven bits in two's complement: 0x45 is 69 - 128 = -59. The layers before it show the
    // limits, where 63 is held at 60 and -64 at -60.
    EXPECT_EQ (s.layers[2].pan, -59);
    EXPECT_TRUE (s.kbHold);
}

TEST (Stage4Reader, SynthFirstHalfStoredFormsAndVersionRules)
{
    // The format version with the two places a delay can be stored: the newer seven-bit field and
    // the older two-bit step.
    struct DelayCase
    {
        uint32_t formatVersion;
        uint32_t stored;
        uint32_t legacy;
        int expected;
    };

    // A nonzero stored value wins in old versions too and counts from 1, so 9 gives 10, while 40
    // is held at 30. If it is 0, versions above 312 give 1, and older ones fall back on the step,
    // where 0, 1 and 3 mean 2, 7 and 20.
    for (const auto& c : { DelayCase { 313, 0, 3, 1 }, { 309, 0, 3, 20 }, { 309, 9, 3, 10 }, { 312, 0, 1, 7 },
                           { 313, 40, 0, 30 }, { 200, 0, 0, 2 } })
    {
        ProgramBuilder b;
        b.header.formatVersion = c.formatVersion;
        b.put (15, 362, 7, c.stored).put (15, 67, 2, c.legacy);
        EXPECT_EQ (b.parse().synth.layers[0].vibratoDelay, c.expected) << c.formatVersion << "/" << c.stored;
    }

    // Older versions keep the delay in bits 67..68: a block too short to hold them gives 2.
    ProgramBuilder shortBlock;
    shortBlock.header.formatVersion = 309;
    shortBlock.put (16, 67, 2, 3).resize (16, 8);
    EXPECT_EQ (shortBlock.parse().synth.layers[1].vibratoDelay, 2);

    // An empty first half: delay 1 above version 312, 2 otherwise; the fewest arpeggiator steps.
    for (const auto& [version, delay] : { std::pair<uint32_t, int> { 313, 1 }, { 312, 2 } })
    {
        ProgramBuilder empty;
        empty.header.formatVersion = version;
        empty.resize (17, 0);
        const auto l = empty.parse().synth.layers[2];
        EXPECT_EQ (l.vibratoDelay, delay);
        EXPECT_EQ (l.arpSteps, 2);
        EXPECT_EQ (l.count59, 1);
    }

    // The count is stored less one: raw 11 is 12, the largest allowed, and 12 to 15 are held
    // there.
    for (uint32_t raw = 11; raw <= 15; ++raw)
        EXPECT_EQ (ProgramBuilder().put (15, 59, 4, raw).parse().synth.layers[0].count59, 12);

    // Steps are stored less two. Raw 15 would be 17 and is held at 16, raw 3 is 5, and the empty
    // block above gives the minimum of 2.
    EXPECT_EQ (ProgramBuilder().put (15, 198, 4, 15).parse().synth.layers[0].arpSteps, 16);
    EXPECT_EQ (ProgramBuilder().put (15, 198, 4, 3).parse().synth.layers[0].arpSteps, 5);

    ProgramBuilder b;
    b.put (16, 0, 1, 1).put (16, 2, 16, 0xbeef).put (16, 18, 32, 0x12345678).put (16, 50, 4, 9).put (16, 54, 4, 6)
        .put (16, 58, 1, 0).put (16, 63, 1, 0).put (16, 64, 3, 7).put (16, 69, 2, 3).put (16, 71, 2, 3)
        .put (16, 73, 7, 100).put (16, 126, 1, 0).put (16, 127, 1, 1).put (16, 128, 2, 3).put (16, 130, 1, 1)
        .put (16, 131, 1, 1).put (16, 132, 7, 90).triple (16, 139, 127, 0, 130).put (16, 163, 2, 3)
        .put (16, 165, 1, 1).put (16, 166, 1, 0).put (16, 167, 7, 33).triple (16, 174, 0, 1, 0)
        .put (16, 202, 32, 1).put (16, 234, 32, 2).put (16, 266, 32, 3).put (16, 298, 2, 2);
    const auto l = b.parse().synth.layers[1];
    EXPECT_TRUE (l.useOscillator);
    EXPECT_EQ (l.sampleId, 0xbeef);
    EXPECT_EQ (l.sampleHash, 0x12345678u);
    EXPECT_EQ (l.kbZone, 9);
    EXPECT_EQ (l.octaveShift, 6);
    EXPECT_FALSE (l.flag58);
    EXPECT_FALSE (l.flag63);
    EXPECT_EQ (l.vibratoMode, 5);
    EXPECT_EQ (l.voiceMode, 2);
    EXPECT_EQ (l.value71, 3);
    EXPECT_EQ (l.glide, 100);
    EXPECT_FALSE (l.kbHold);
    EXPECT_TRUE (l.arpRun);
    EXPECT_EQ (l.arpMode, 2);
    EXPECT_TRUE (l.arpPatternOn && l.arpKbSync && l.flag165);
    EXPECT_EQ (l.arpRange, 90);
    // The neutral 127 in this morph's first channel counts for the whole block, which is why the
    // zeros of the arpeggiator rate morph below read as -127 as well.
    EXPECT_EQ (l.arpRangeMorph, morph (0, -127, 3));   // the block holds a neutral channel
    EXPECT_EQ (l.arpDirection, 3);
    EXPECT_FALSE (l.arpMasterClock);
    EXPECT_EQ (l.arpRate, 33);
    EXPECT_EQ (l.arpRateMorph, morph (-127, -126, -127));
    EXPECT_EQ (l.arpPattern[0], 1u);
    EXPECT_EQ (l.arpPattern[2], 3u);
    EXPECT_EQ (l.unison, 2);
}

TEST (Stage4Reader, SynthSecondHalfMorphRuleAndOscillator)
{
    // A 127 in the cutoff morph makes a raw 0 of the oscillator envelope morph -120.
    ProgramBuilder neutral;
    // The oscillator envelope morph is centred on 120 where the others use 127. With a neutral
    // channel in the block its raw 0 is therefore -120, and 130 is 130 - 120 = 10.
    neutral.triple (18, 220, 127, 127, 127).triple (18, 91, 0, 130, 0).triple (18, 132, 0, 5, 0);
    auto l = neutral.parse().synth.layers[0];
    EXPECT_EQ (l.oscEnvAmountMorph, morph (-120, 10, -120));
    EXPECT_EQ (l.lfoRateMorph, morph (-127, -122, -127));

    // Without any neutral channel raw 0 is unset.
    ProgramBuilder none;
    none.triple (18, 91, 0, 130, 0).triple (18, 132, 0, 5, 0);
    l = none.parse().synth.layers[0];
    EXPECT_EQ (l.oscEnvAmountMorph, morph (0, 10, 0));
    EXPECT_EQ (l.lfoRateMorph, morph (0, -122, 0));

    // A 120 in the oscillator envelope morph is neutral too.
    ProgramBuilder by120;
    // The neutral 120 reaches the 127-centred morphs too: the zeros of the LFO amount become -127,
    // although no channel of the block holds 127.
    by120.triple (18, 91, 120, 0, 1).triple (18, 163, 0, 200, 0);
    l = by120.parse().synth.layers[0];
    EXPECT_EQ (l.oscEnvAmountMorph, morph (0, -120, -119));
    EXPECT_EQ (l.lfoAmountMorph, morph (-127, 73, -127));

    ProgramBuilder b;
    b.put (19, 17, 7, 77).put (19, 48, 7, 0x45).put (19, 55, 6, 0x20).put (19, 63, 7, 1).put (19, 70, 7, 2)
        .put (19, 77, 7, 3).put (19, 84, 7, 61).put (19, 115, 1, 1).put (19, 116, 1, 1).put (19, 117, 2, 3)
        .put (19, 119, 2, 2).put (19, 121, 3, 4).put (19, 124, 1, 1).put (19, 125, 7, 100).put (19, 156, 7, 50)
        .put (19, 187, 7, 10).put (19, 194, 7, 20).put (19, 201, 7, 30).put (19, 208, 2, 3).put (19, 210, 3, 7)
        .put (19, 213, 7, 90).put (19, 244, 7, 91).put (19, 275, 2, 1).put (19, 277, 2, 2).put (19, 279, 7, 92)
        .put (19, 310, 7, 93).put (19, 317, 7, 94).put (19, 324, 7, 95).put (19, 331, 1, 1).put (19, 332, 1, 0)
        .put (19, 333, 7, 96).put (19, 340, 6, 63).put (19, 346, 1, 1);
    l = b.parse().synth.layers[1];
    EXPECT_EQ (l.oscControl, 77);
    EXPECT_EQ (l.oscFineTune, -50);   // raw 0x45 is -59
    EXPECT_EQ (l.oscPitch, -24);      // raw 0x20 is -32
    EXPECT_EQ (l.oscEnvAttack, 1);
    EXPECT_EQ (l.oscEnvDecay, 2);
    EXPECT_EQ (l.oscEnvRelease, 3);
    EXPECT_EQ (l.oscEnvAmount, 60);
    EXPECT_TRUE (l.oscEnvToPitch && l.oscEnvVelocity);
    EXPECT_EQ (l.value117, 3);
    EXPECT_EQ (l.lfoDestination, 2);
    EXPECT_EQ (l.lfoWave, 4);
    EXPECT_TRUE (l.lfoMasterClock);
    EXPECT_EQ (l.lfoRate, 100);
    EXPECT_EQ (l.lfoAmount, 50);
    EXPECT_EQ (l.ampEnvAttack, 10);
    EXPECT_EQ (l.ampEnvDecay, 20);
    EXPECT_EQ (l.ampEnvRelease, 30);
    EXPECT_EQ (l.ampEnvVelocity, 3);
    EXPECT_EQ (l.filterType, 5);
    EXPECT_EQ (l.filterCutoff, 90);
    EXPECT_EQ (l.filterResonance, 91);
    EXPECT_EQ (l.filterKeyTrack, 1);
    EXPECT_EQ (l.filterDrive, 2);
    EXPECT_EQ (l.filterEnvAmount, 92);
    EXPECT_EQ (l.filterEnvAttack, 93);
    EXPECT_EQ (l.filterEnvDecay, 94);
    EXPECT_EQ (l.filterEnvRelease, 95);
    EXPECT_TRUE (l.filterEnvVelocity);
    EXPECT_FALSE (l.filterOn);
    EXPECT_EQ (l.vibratoRate, 96);
    EXPECT_EQ (l.vibratoAmount, 63);
    EXPECT_TRUE (l.filterBright);

    struct BankCase
    {
        uint32_t useOscillator;
        uint32_t category;
        int expected;
    };

    // The bank joins two blocks of layer C: the oscillator switch from its first half and the
    // category from its second. Switched off gives 0; otherwise it is the category plus 1, held at
    // 4, so categories 3 and 9 both give 4.
    for (const auto& c : { BankCase { 0, 2, 0 }, { 1, 0, 1 }, { 1, 2, 3 }, { 1, 3, 4 }, { 1, 9, 4 } })
        EXPECT_EQ (ProgramBuilder().put (17, 0, 1, c.useOscillator).put (20, 0, 4, c.category).parse().synth.layers[2].oscBank,
                   c.expected);
}

TEST (Stage4Reader, LegacyAnalogNumbersConvertUpToVersion308)
{
    struct Case
    {
        uint32_t programVersion;
        uint32_t category;
        int type;
        int wave;
    };

    // The stored pair (older type 7, wave 0) is the current (0, 6).
    for (const auto& c : { Case { 308, 0, 0, 6 }, { 309, 0, 7, 0 }, { 308, 1, 7, 0 } })
    {
        // The type and wave numbers are converted for category 0 up to version 308. The same
        // stored pair stays as it is one version later, or in category 1.
        ProgramBuilder b;
        b.header.formatVersion = c.programVersion;
        b.put (18, 0, 4, c.category).put (18, 4, 6, 7).put (18, 10, 7, 0);
        const auto l = b.parse().synth.layers[0];
        EXPECT_EQ (l.oscType, c.type) << c.programVersion << "/" << c.category;
        EXPECT_EQ (l.oscWave, c.wave) << c.programVersion << "/" << c.category;
    }

    // Synth presets: 207 is read as synth version 309 (no conversion), below 207 as 307, 208 and above as 313.
    struct PresetCase
    {
        uint32_t formatVersion;
        int type;
        int wave;
        int vibratoDelay;
    };

    // Stored type 1 and wave 2 separate the version rules: 150 converts them to type 3, while 207
    // and 208 keep them. The delay separates the other pair: 207 still reads the old step 3 as 20,
    // while 208 finds 0 in the newer field and gives 1.
    for (const auto& c : { PresetCase { 207, 1, 2, 20 }, { 150, 3, 2, 20 }, { 208, 1, 2, 1 } })
    {
        auto blocks = presetBlocks (14, 10);
        blocks[4].put (4, 6, 1).put (10, 7, 2);     // second half of layer A: older type 1, wave 2
        blocks[1].put (67, 2, 3);                   // legacy vibrato delay step 3
        const auto p = parseBytes (presetFile ("ns4y", c.formatVersion, blocks));
        ASSERT_TRUE (p.parsed);
        EXPECT_EQ (p.kind, (uint8_t) NordFormatKind::Stage4SynthPreset);
        EXPECT_EQ (p.synth.layers[0].oscType, c.type) << c.formatVersion;
        EXPECT_EQ (p.synth.layers[0].oscWave, c.wave) << c.formatVersion;
        EXPECT_EQ (p.synth.layers[0].vibratoDelay, c.vibratoDelay) << c.formatVersion;
        EXPECT_TRUE (p.synth.sectionOn[0] && p.synth.sectionOn[1]);
        EXPECT_TRUE (p.synth.layers[0].on[0]);
        // Although the section is on in both scenes, a preset gets its layer A in scene 1 and not
        // in scene 2, unlike a program whose section is on there.
        EXPECT_FALSE (p.synth.layers[0].on[1]);
        EXPECT_FALSE (p.sceneFxCopiesValid);
    }
}

TEST (Stage4Reader, SectionPresetsFillOnlyTheirSection)
{
    // Block i here is program block 9 + i, so the first holds the layer switches and the second is
    // layer A's own block.
    auto pianoBlocks = presetBlocks (9, 5);
    pianoBlocks[0].put (1, 1, 1);   // layer B on in scene 1
    pianoBlocks[1].put (0, 4, 3);
    const auto piano = parseBytes (presetFile ("ns4n", 313, pianoBlocks));
    ASSERT_TRUE (piano.parsed);
    EXPECT_EQ (piano.blockCount, 5);
    EXPECT_TRUE (piano.piano.sectionOn[0] && piano.piano.sectionOn[1]);
    EXPECT_TRUE (piano.piano.layers[1].on[0]);
    EXPECT_FALSE (piano.piano.layers[0].on[0]);   // a layer is on already
    EXPECT_EQ (piano.piano.layers[0].kbZone, 3);
    EXPECT_FALSE (piano.organ.sectionOn[0]);
    EXPECT_EQ (piano.masterClockBpm, 120);         // no global block

    auto organBlocks = presetBlocks (1, 8);
    organBlocks[2].put (0, 4, 5);                  // drawbar 1 of layer A
    const auto organ = parseBytes (presetFile ("ns4o", 313, organBlocks));
    ASSERT_TRUE (organ.parsed);
    EXPECT_EQ (organ.organ.layers[0].drawbars[0], 5);
    EXPECT_TRUE (organ.organ.layers[0].on[0]);
    EXPECT_FALSE (organ.organ.layers[0].on[1]);
}

TEST (Stage4Reader, EffectBlocks)
{
    ProgramBuilder b;
    // The rates, amounts and similar knobs run from 100 to 109 so that a field read from its
    // neighbour's bits shows up.
    b.put (8, 0, 1, 1).put (8, 1, 1, 1).put (8, 2, 7, 100).put (8, 33, 7, 101).put (8, 64, 4, 11).put (8, 68, 1, 1)
        .put (8, 69, 7, 102).put (8, 100, 7, 103).put (8, 131, 4, 10).put (8, 135, 1, 1).put (8, 136, 7, 64)
        .put (8, 143, 7, 60).put (8, 150, 7, 0x7f).put (8, 157, 7, 104).put (8, 188, 7, 105).put (8, 223, 1, 1)
        .put (8, 224, 7, 106).put (8, 231, 1, 1).put (8, 232, 1, 1).put (8, 233, 1, 1).put (8, 234, 14, 16383)
        .put (8, 293, 7, 107).put (8, 324, 1, 1).put (8, 325, 1, 1).put (8, 326, 2, 3).put (8, 328, 7, 108)
        .put (8, 359, 4, 15).put (8, 363, 1, 1).put (8, 364, 7, 109).put (8, 395, 2, 2).put (8, 397, 4, 12)
        .put (8, 405, 4, 12);
    const auto fx = b.parse().organ.fx;
    EXPECT_TRUE (fx.mod1On && fx.mod1MasterClock);
    EXPECT_EQ (fx.mod1Rate, 100);
    EXPECT_EQ (fx.mod1Amount, 101);
    EXPECT_EQ (fx.mod1Type, 11);
    EXPECT_TRUE (fx.mod2On);
    EXPECT_EQ (fx.mod2Rate, 102);
    EXPECT_EQ (fx.mod2Amount, 103);
    EXPECT_EQ (fx.mod2Type, 10);
    EXPECT_TRUE (fx.ampEqOn);
    // The three equaliser gains are seven bits in two's complement, held within -60 and 60: raw 64
    // is -64 and stops at -60, and 0x7f is -1.
    EXPECT_EQ (fx.eqTreble, -60);
    EXPECT_EQ (fx.eqMid, 60);
    EXPECT_EQ (fx.eqBass, -1);
    EXPECT_EQ (fx.eqMidFreq, 104);
    EXPECT_EQ (fx.ampDrive, 105);
    EXPECT_EQ (fx.ampType, 9);                      // raw 12 held at 9
    EXPECT_TRUE (fx.compOn && fx.compFast);
    EXPECT_EQ (fx.compAmount, 106);
    EXPECT_TRUE (fx.delayOn && fx.delayMasterClock && fx.delayAnalog && fx.delayPingPong);
    EXPECT_EQ (fx.delayTempo, 16383);
    EXPECT_EQ (fx.delayMix, 107);
    EXPECT_EQ (fx.delayFilter, 3);
    EXPECT_EQ (fx.delayFeedback, 108);
    EXPECT_EQ (fx.delayEffect, 15);
    EXPECT_TRUE (fx.reverbOn);
    EXPECT_EQ (fx.reverbAmount, 109);
    EXPECT_EQ (fx.reverbColor, 2);
    EXPECT_EQ (fx.reverbType, 12);

    // An effect block of zero length reads every field as 0.
    const auto empty = ProgramBuilder().resize (21, 0).parse().synth.layers[0].fx;
    // These three fields have the nonzero defaults 56, 4 and 64 in a fresh model, so the zeros
    // show that an empty block overwrites the defaults instead of leaving them.
    EXPECT_EQ (empty.mod1Rate, 0);
    EXPECT_EQ (empty.mod2Type, 0);
    EXPECT_EQ (empty.eqMidFreq, 0);
}

TEST (Stage4Reader, DelayTempoMorphsFollowTheBlocksEightBitChannels)
{
    ProgramBuilder plain;
    // Tempo morph channels are 15 bits wide and centred on 16383. That value does not count as the
    // block's neutral channel, so the zeros beside it stay unset until an eight-bit channel holds
    // 127, as in the next program.
    plain.triple (12, 248, 0, 16383, 0, 15);
    EXPECT_EQ (plain.parse().piano.layers[0].fx.delayTempoMorph, morph (0, 0, 0));

    ProgramBuilder withNeutral;
    withNeutral.triple (12, 248, 0, 16383, 0, 15).triple (12, 371, 5, 127, 5);
    const auto fx = withNeutral.parse().piano.layers[0].fx;
    EXPECT_EQ (fx.delayTempoMorph, morph (-16383, 0, -16383));
    EXPECT_EQ (fx.reverbAmountMorph, morph (-122, 0, -122));

    ProgramBuilder allZero;
    allZero.triple (12, 248, 0, 0, 0, 15).triple (12, 9, 127, 127, 127);
    EXPECT_EQ (allZero.parse().piano.layers[0].fx.delayTempoMorph, morph (0, 0, 0));
}

namespace
{
    /** Distinct effect states per owner: delay tempo 1000 + owner (on for piano B only), reverb amount
        10 + owner, compressor amount 50 + owner. */
    ProgramBuilder programWithDistinctEffects()
    {
        ProgramBuilder b;
        // Owners are numbered organ, piano A, piano B, synth A, B and C. The list of effect states
        // below uses the same order, and the tests rely on that to turn an owner number into an
        // expected value.
        const int fxBlocks[6] = { 8, 12, 13, 21, 22, 23 };

        for (int owner = 0; owner < 6; ++owner)
            b.put (fxBlocks[owner], 232, 1, owner == 2 ? 1u : 0u).put (fxBlocks[owner], 234, 14, (uint32_t) (1000 + owner))
                .put (fxBlocks[owner], 364, 7, (uint32_t) (10 + owner)).put (fxBlocks[owner], 224, 7, (uint32_t) (50 + owner));

        return b;
    }

    // Returns copies, so the result may be taken from a temporary program, and two snapshots can
    // be compared as whole arrays.
    std::array<NordLayerFxState, 6> effectStates (const NordStage4Program& p)
    {
        return { p.organ.fx, p.piano.layers[0].fx, p.piano.layers[1].fx, p.synth.layers[0].fx, p.synth.layers[1].fx,
                 p.synth.layers[2].fx };
    }
}

TEST (Stage4Reader, GlobalEffectsComeFromTheActiveScenesSourceLayer)
{
    // Global delay from the piano, scene 2 active, piano A off and B on in scene 2: piano B's delay everywhere.
    auto b = programWithDistinctEffects();
    // In block 0, bit 40 makes the delay global, the field at 37 selects the piano and bit 282
    // makes scene 2 active. Bit 4 of block 9 turns on piano B there. Owner 2 is the source, hence
    // tempo 1002.
    b.put (0, 40, 1, 1).put (0, 37, 2, 1).put (0, 282, 1, 1).put (9, 4, 1, 1);
    const auto p = b.parse();
    const auto states = effectStates (p);

    for (int owner = 0; owner < 6; ++owner)
    {
        EXPECT_EQ (states[(size_t) owner].delayTempo, 1002) << owner;
        EXPECT_TRUE (states[(size_t) owner].delayOn) << owner;
        EXPECT_EQ (states[(size_t) owner].reverbAmount, 10 + owner) << owner;     // not global
        EXPECT_EQ (states[(size_t) owner].compAmount, 50 + owner) << owner;
    }

    // Global reverb from the synth with no synth layer on in the active scene: synth A is the source.
    auto s = programWithDistinctEffects();
    // Bit 41 makes the reverb global and source 2 is the synth. Synth A is owner 3, so its reverb
    // amount of 10 + 3 = 13 appears everywhere.
    s.put (0, 41, 1, 1).put (0, 37, 2, 2);
    for (const auto& state : effectStates (s.parse()))
        EXPECT_EQ (state.reverbAmount, 13);

    // The organ is the source for any other value, also one the reader never stores.
    auto q = s.parse();
    q.globalFxSource = 3;
    // Parsing has already replaced the organ's own reverb amount with 13. Getting 10 back shows
    // that the call starts from the kept copies of the effects as stored and not from the current
    // states.
    q.applyGlobalFxForActiveScene();
    for (const auto& state : effectStates (q))
        EXPECT_EQ (state.reverbAmount, 10);
}

TEST (Stage4Reader, SwitchingScenesNeverPilesGlobalCopies)
{
    auto b = programWithDistinctEffects();
    b.put (0, 39, 1, 1).put (0, 40, 1, 1).put (0, 37, 2, 2).put (14, 3, 1, 1).put (14, 7, 1, 1);
    const auto asRead = b.parse();
    EXPECT_EQ (asRead.organ.fx.compAmount, 54);   // synth B is on in scene 1

    auto p = asRead;
    // The scene has to be set before the call, which reads it to choose the source layer; changing
    // the number does not by itself move the effects.
    p.activeScene = 1;
    p.applyGlobalFxForActiveScene();
    EXPECT_EQ (p.organ.fx.compAmount, 55);        // synth C in scene 2
    EXPECT_EQ (p.synth.layers[1].fx.delayTempo, 1005);

    p.activeScene = 0;
    p.applyGlobalFxForActiveScene();
    // In scene 2 synth B took over 55 from synth C. Spreading from the current states would now
    // hand out 55 again; restoring the copies first brings back synth B's own 54 and the rest of
    // the first snapshot.
    EXPECT_EQ (effectStates (p), effectStates (asRead));

    // A program built in memory has no copies: the call only spreads the global groups.
    NordStage4Program fresh;
    // The source is left at its default, which selects the organ, so the organ's reverb type has
    // to reach the last synth layer.
    fresh.globalReverb = true;
    fresh.organ.fx.reverbType = 7;
    fresh.applyGlobalFxForActiveScene();
    EXPECT_EQ (fresh.synth.layers[2].fx.reverbType, 7);
}

TEST (Stage4Model, DefaultsAndLayerQueries)
{
    NordStage4Program p;
    EXPECT_FALSE (p.parsed);

    // The range runs past both ends on purpose: an index without a layer must answer false and not
    // read outside the arrays. The checks further down repeat this with sections switched on.
    for (int layer = -1; layer < 4; ++layer)
    {
        EXPECT_FALSE (p.isOrganLayerActive (layer));
        EXPECT_FALSE (p.isPianoLayerActive (layer));
        EXPECT_FALSE (p.isSynthLayerActive (layer));
    }

    EXPECT_EQ (p.masterClockBpm, 120);
    EXPECT_EQ (p.organ.layers[0].drawbars[2], 8);
    EXPECT_EQ (p.synth.layers[0].fx.mod1Rate, 56);
    EXPECT_EQ (p.synth.layers[0].fx.mod2Type, 4);
    EXPECT_EQ (p.synth.layers[0].fx.eqMidFreq, 64);

    p.synth.sectionOn[1] = true;
    p.synth.layers[2].on[1] = true;
    p.organ.sectionOn[1] = true;
    p.organ.layers[1].on[1] = true;
    // Section and layer are on in scene 2, but scene 1 is still active. The query looks at the
    // flags of the active scene, so the answer changes with the scene number alone.
    EXPECT_FALSE (p.isSynthLayerActive (2));
    p.activeScene = 7;   // any value but 0 is scene 2
    EXPECT_TRUE (p.isSynthLayerActive (2));
    EXPECT_FALSE (p.isSynthLayerActive (3));
    EXPECT_TRUE (p.isOrganLayerActive (1));
    EXPECT_FALSE (p.isOrganLayerActive (-1));

    NordSplitConfig a, b;
    EXPECT_TRUE (a == b);
    // A difference in a single field must be enough to make two split settings unequal.
    b.highWidth = 1;
    EXPECT_FALSE (a == b);
}
