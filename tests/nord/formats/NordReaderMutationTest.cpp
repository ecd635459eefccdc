// The Nord readers fed damaged copies of good files: Stage 4 programs and presets, piano files, sample files of
// every layout and bare coded streams. None may crash, hang, exhaust memory or hand on values outside their
// ranges; the checks are those of the readers' fuzz entry points.

#include "tests/nord/formats/SampleTestSupport.h"
#include "tests/nord/formats/Stage4TestSupport.h"
#include "tests/nord/formats/fuzz/NordFuzzTargets.h"
#include "tests/support/Mutation.h"

#include <cstdlib>
#include <functional>

using namespace belvarion::test;
using namespace belvarion::test::nsmp;

namespace
{
    using Target = std::function<juce::String (const uint8_t*, size_t)>;

    juce::MemoryBlock mutationBlock (const Bytes& b) { return juce::MemoryBlock (b.data(), b.size()); }

    /** With BELVARION_NORD_FUZZ_SEEDS set to a folder, the fixtures are also written there (one sub-folder per
        reader) as the starting corpus of the libFuzzer programs. */
    void keepAsFuzzSeed (const char* reader, const char* name, const Bytes& bytes)
    {
        // Unless the variable is set, nothing is written, so an ordinary run leaves the disk
        // alone.
        if (const char* folder = std::getenv ("BELVARION_NORD_FUZZ_SEEDS"))
        {
            const auto dir = juce::File (juce::String::fromUTF8 (folder)).getChildFile (reader);
            dir.createDirectory();
            // Fixture names hold commas and spaces, so they pass through createLegalFileName
            // first. Two fixtures of one reader need different names, since replaceWithData would
            // let the later seed overwrite the earlier.
            dir.getChildFile (juce::File::createLegalFileName (name)).replaceWithData (bytes.data(), bytes.size());
        }
    }

    /** Every fixture as it is, then `inputs` damaged copies of each, seeded so that a failure reproduces. */
    void replayAndMutate (const char* reader, const Target& target, const std::vector<std::pair<const char*, Bytes>>& fixtures,
                          juce::int64 seed, int inputs)
    {
        for (const auto& [name, bytes] : fixtures)
        {
            SCOPED_TRACE (name);
            keepAsFuzzSeed (reader, name, bytes);
            // An empty string from the target means no complaint. The undamaged file has to pass
            // first, otherwise a failure further down could not be blamed on the damage. ASSERT_EQ
            // returns from this helper alone, not from the calling test, which is why the tests
            // call it as their last step.
            ASSERT_EQ (target (bytes.data(), bytes.size()), juce::String()) << "the fixture itself";

            const auto original = mutationBlock (bytes);
            // Each fixture gets a seed of its own, counted up from the base: the five Stage 4
            // fixtures use 34001 to 34005. Inserting or reordering fixtures therefore changes the
            // damage done to those that come after.
            Mutator mutator (seed++);

            for (int i = 0; i < inputs; ++i)
            {
                juce::String kind;
                // The undamaged block is passed in on each round. `kind` is filled with a
                // description of the damage, which the failure message prints next to the input
                // number.
                const auto damaged = mutator.next (original, kind);
                const auto problem = target (static_cast<const uint8_t*> (damaged.getData()), damaged.getSize());
                ASSERT_EQ (problem, juce::String()) << "input " << i << ": " << kind;
            }
        }
    }

    // The arguments of put are block, bit offset, bit count and value, so put (0, 16, 6, 0x25)
    // fills six bits from bit 16 of block 0. Many values set all bits of their field, such as 0x7f
    // in seven bits, to start the mutations from the ends of the ranges.
    Bytes mutationProgram()
    {
        stage4::ProgramBuilder b;
        b.put (0, 0, 4, 0xf).put (0, 4, 4, 3).put (0, 8, 4, 5).put (0, 12, 4, 8).put (0, 16, 6, 0x25).put (0, 23, 4, 9)
            .put (0, 37, 2, 2).put (0, 39, 3, 7).put (0, 276, 7, 0x7f);
        b.put (1, 1, 6, 0x3f).triple (1, 13, 127, 0, 60).put (3, 0, 4, 12).triple (3, 4, 1, 31, 0, 5);
        b.put (10, 10, 3, 2).put (10, 61, 4, 9).put (11, 55, 2, 3);
        b.put (14, 2, 8, 0xff).put (14, 103, 7, 64).triple (14, 110, 0, 90, 200);
        b.put (15, 0, 1, 1).put (15, 362, 7, 20).put (16, 59, 4, 15).put (17, 198, 4, 15);
        b.put (18, 0, 4, 0).put (18, 4, 6, 5).put (18, 10, 7, 1).triple (18, 91, 120, 3, 0).put (19, 0, 4, 9).put (19, 210, 3, 7);
        b.put (8, 232, 16, 0xffff).triple (8, 248, 0, 16383, 7, 15).put (21, 405, 4, 12).put (23, 136, 7, 64);
        return b.bytes();
    }

    Bytes mutationOldProgram()
    {
        stage4::ProgramBuilder b;
        b.header.formatVersion = 308;
        b.put (15, 0, 1, 1).put (18, 4, 6, 7).put (15, 67, 2, 2);
        // Shortens blocks 14 and 20 and empties block 9, so that fields lie past a block's end
        // even before any damage. The values put above go to blocks 15 and 18, which keep their
        // size.
        b.resize (14, 12).resize (20, 3).resize (9, 0);
        return b.bytes();
    }

    PianoStroke mutationStroke (uint8_t kind, uint8_t level, size_t frames, int order, int channels)
    {
        PianoStroke s;
        s.kindByte = kind;
        s.rawLevel = level;
        s.order = order;
        s.width = 12;
        s.frames[0] = testSignal (frames, 0.01, 1500.0);
        s.frames[1] = channels == 2 ? testSignal (frames, 0.007, 1200.0) : s.frames[0];
        // Start and length of a third each keep the loop inside the stroke: 900 frames give a loop
        // from 300 to 600.
        s.loopStart = (uint32_t) frames / 3;
        s.loopLength = (uint32_t) frames / 3;
        return s;
    }

    Bytes pianoFixture (int channels, uint16_t formatVersion)
    {
        PianoSpec spec;
        spec.channels = (uint16_t) channels;
        spec.blockWords = 511u * (uint32_t) channels;
        spec.formatVersion = formatVersion;
        spec.strokes = { mutationStroke (0, 40, 900, 1, channels), mutationStroke (1, 90, 700, 2, channels),
                         mutationStroke (2, 50, 300, 3, channels), mutationStroke (3, 60, 200, 4, channels) };
        // The counts must add up to the number of strokes, or the reader refuses the fixture
        // itself. Strokes are handed out in key order: key 48 takes the first three and key 72 the
        // last.
        spec.strokesPerKey[48] = 3;
        spec.strokesPerKey[72] = 1;

        for (int n = 0; n < 128; ++n)
            spec.keyMap[n] = (int8_t) (n < 60 ? 48 : 72);

        return pianoFile (spec);
    }

    Bytes v21SampleFile()
    {
        MapV21 m;
        m.keyGainWord[60] = 0x4000;
        m.unisonBytes[0] = 1;
        m.unisonBytes[12] = 250;
        // The zones meet between 59 and 60 and together cover all 128 notes. Their last arguments,
        // 1 and 2, are the numbers given to the two streams below.
        NsmpZoneRecord a = zone (48, 0, 59, 1);
        NsmpZoneRecord b = zone (72, 60, 127, 2);
        b.q = 0;
        b.r = 2;
        m.zones = { a, b };
        auto first = monoStream (1, 48, 900);
        first.fields.gainMantissa = 0x300000;
        first.fields.gainExponent = 12;
        first.fields.marker[2] = 76;
        first.fields.marker[3] = 100000;
        first.markedBlocks = { 1 };
        auto second = monoStream (2, 72, 700, 0.02);
        // Giving the second stream a right channel puts a mono and a stereo stream into one file.
        second.right = testSignal (700, 0.004, 2000.0);
        Bytes sty (92, 3);
        return currentFile ({ first, second }, mapVersion21 (m), 21, 420, "Fuzz Pad", { { "sty ", 17, sty } });
    }

    Bytes legacySampleFile()
    {
        NsmpSpec spec;
        spec.legacy = true;
        spec.version = 250;
        Bytes map (786, 0);
        putBe24 (map, 783, 2);
        // The map grows by two records of ten bytes, from 786 to 806. The first has its stream
        // number 5 at 786 and its last byte at 795, the second its number 6 at 796 and its last
        // byte at 805. The growth has to come before these writes, which would otherwise land past
        // the end of the vector.
        growTo (map, 806);
        putBe24 (map, 786, 5);
        map[795] = 50;
        putBe24 (map, 796, 6);
        map[805] = 90;
        spec.chunks.push_back ({ "hdr", 1, Bytes { 0, 'L', 'e', 'g', 0 } });
        spec.chunks.push_back ({ "map", 10, map });
        spec.chunks.push_back (stkChunk (monoStream (5, 36, 400), 0, true));
        auto stereo = monoStream (6, 60, 300);
        stereo.right = testSignal (300, 0.03, 1000.0);
        spec.chunks.push_back (stkChunk (stereo, 0, true));
        return nsmpFile (spec);
    }

    Bytes v12SampleFile()
    {
        Bytes map (120, 0xff);

        for (int i = 0; i < 4; ++i)
        {
            // Records of 11 bytes follow a start of 10 bytes. For i = 3 the record begins at 43,
            // byte 46 becomes 70 and the stream number 2 fills bytes 50 to 53. The numbers
            // alternate between 1 and 2, so two streams serve four records; what is not written
            // stays 0xff.
            const auto at = 10 + 11 * (size_t) i;
            map[at + 3] = (uint8_t) (40 + 10 * i);
            putBe32 (map, at + 7, (uint32_t) (1 + i % 2));
        }

        return currentFile ({ monoStream (1, 40, 500), monoStream (2, 60, 500) }, map, 12, 350);
    }
}

TEST (NordReaderMutation, Stage4ProgramsAndPresets)
{
    nordfiles::CbinSpec settings;
    settings.tag = "ns4t";
    auto settingsFile = nordfiles::cbinHeader (settings);
    settingsFile.resize (200, 0x5a);

    auto synthBlocks = stage4::presetBlocks (14, 10);
    // The preset's blocks are counted from 14, so entry 4 matches block 18 of a whole program,
    // where mutationProgram fills the same fields at bits 4 and 10.
    synthBlocks[4].put (4, 6, 3).put (10, 7, 2);

    replayAndMutate ("stage4_program", nordfuzz::stage4Program,
                     { { "program", mutationProgram() }, { "old program with short blocks", mutationOldProgram() },
                       { "synth preset", stage4::presetFile ("ns4y", 150, synthBlocks) },
                       { "organ preset", stage4::presetFile ("ns4o", 313, stage4::presetBlocks (1, 8)) },
                       { "system settings", settingsFile } },
                     34001, mutationInputs (1000));
}

TEST (NordReaderMutation, PianoFiles)
{
    // The format versions lie on both sides of 1124, below which the reader scales levels and
    // derives attenuations, so both paths meet damaged input.
    replayAndMutate ("piano_file", nordfuzz::pianoFile, { { "mono piano", pianoFixture (1, 1124) }, { "stereo piano, old version", pianoFixture (2, 1000) } },
                     34101, mutationInputs (500));
}

TEST (NordReaderMutation, SampleFiles)
{
    replayAndMutate ("sample_file", nordfuzz::sampleFile,
                     { { "version 21 map, per-channel words", v21SampleFile() }, { "legacy file", legacySampleFile() },
                       { "version 12 map, 32-bit units", v12SampleFile() },
                       { "version 20 map", currentFile ({ monoStream (1, 60, 600) }, mapZoneTable ({ zone (60, 0, 127, 1) }), 20, 400) } },
                     34201, mutationInputs (300));
}

TEST (NordReaderMutation, CodedStreams)
{
    std::vector<std::pair<const char*, Bytes>> fixtures;
    // Indexed by the variant number, so the order here must follow the encoder's variants 0, 1 and
    // 2.
    static const char* names[3] = { "24-bit units", "32-bit units", "per-channel words" };

    for (int variant = 0; variant <= 2; ++variant)
    {
        NsmpStreamSpec spec;
        spec.variant = variant;
        spec.channelCount = 2;
        spec.channels[0] = testSignal (600, 0.01, 2000.0);
        spec.channels[1] = testSignal (600, 0.02, 1000.0);
        spec.order = 2 + variant;
        spec.width = 13;
        // 600 values per channel at 120 a block give at least five blocks, so the marked blocks 1
        // and 3 both exist.
        spec.valuesPerBlock = 120;
        spec.markedBlocks = { 1, 3 };
        fixtures.emplace_back (names[variant], encodeNsmpStream (spec));
    }

    replayAndMutate ("sample_stream", nordfuzz::sampleStream, fixtures, 34301, mutationInputs (400));
}
