// The backup plan: location conflicts, the source backup's carry-over, programs copied, moved and numbered, the
// sounds the programs use, the description, and the planned backup written and read back.

#include "nord/library/NordBackupPlan.h"
#include "nord/library/NordLibraryResolver.h"
#include "tests/nord/formats/Stage4TestSupport.h"
#include "tests/nord/library/NordBundleTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using namespace belvarion::test::nordlib;
using belvarion::nord::buildNordBackupPlan;
using belvarion::nord::NordBackupPlan;
using belvarion::nord::NordBackupProgram;
using belvarion::nord::NordLibraryResolver;
using belvarion::nord::NordSoundCatalog;

namespace
{
    // A default-built catalog: the sounds in these tests are found through the files a test
    // indexes or the source backup.
    std::shared_ptr<const NordSoundCatalog> noCatalog() { return std::make_shared<const NordSoundCatalog>(); }

    juce::StringArray planPaths (const NordBackupPlan& plan)
    {
        juce::StringArray paths;

        // Keeps the writer's order, since the tests compare the sequence of entries and not just
        // the set.
        for (const auto& item : plan.writer.items)
            paths.add (item.path);

        return paths;
    }

    // Computes bit by bit, highest bit first, a CRC-16 with polynomial 0x1021 and start value
    // 0xFFFF, so that the expected checksum does not come from the code under test. The text
    // "123456789" gives 0x29B1. The length lets the caller leave out the two bytes that will hold
    // the result.
    uint16_t crc16ForPlanTest (const Bytes& b, size_t length)
    {
        uint32_t crc = 0xFFFF;

        for (size_t i = 0; i < length; ++i)
            for (int bit = 7; bit >= 0; --bit)
            {
                // The bit leaving the register is compared with the incoming data bit; when they
                // differ, the polynomial is folded in after the shift.
                const bool top = ((crc >> 15) & 1) != (((uint32_t) b[i] >> bit) & 1);
                crc = ((crc << 1) & 0xFFFF) ^ (top ? 0x1021u : 0u);
            }

        return (uint16_t) crc;
    }

    /** A program whose piano A plays `pianoHash` from bank `pianoBank` and whose synth A plays `sampleHash`. */
    Bytes programUsing (uint32_t pianoHash, int pianoBank, uint32_t sampleHash, uint16_t sampleId)
    {
        // Callers that care only about the sample pass a piano hash of 0, and the plan then
        // reports no missing piano.
        stage4::ProgramBuilder b;
        b.put (9, 2, 1, 1).put (10, 10, 3, (uint32_t) pianoBank).put (10, 20, 32, pianoHash);
        b.put (14, 4, 1, 1);
        b.put (15, 0, 1, 0).put (15, 2, 16, sampleId).put (15, 18, 32, sampleHash);
        return b.bytes();
    }

    // Compared character for character with the generated entry, line break included; the first
    // test also fixes its length at 221 bytes.
    const juce::String builtInMeta ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<backup file_version=\"1\" backup_format_version=\"1\" "
                                    "product_id=\"46\" product_version=\"146\" product_build=\"2820\" product_content_version=\"0\" "
                                    "manager_version=\"902\" manager_build=\"1372\"/>");
}

TEST (NordBackupPlan, NothingChosenGivesTheBuiltInDescriptionAlone)
{
    NordLibraryResolver resolver (noCatalog());
    NordBackupPlan plan;
    // The old text must be cleared on success, so that a filled error means a failure of this
    // call.
    juce::String error ("stale");
    ASSERT_TRUE (buildNordBackupPlan ({}, {}, resolver, plan, error));
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (planPaths (plan), juce::StringArray { "meta.xml" });
    EXPECT_EQ (plan.writer.items[0].data.getSize(), 221u);
    EXPECT_EQ (plan.writer.items[0].data.toString(), builtInMeta);
    EXPECT_EQ (plan.programCount, 0);
    EXPECT_EQ (plan.soundCount, 0);
    EXPECT_EQ (plan.sourceBackup, juce::File());

    const auto target = freshFolder ("plan-empty").getChildFile ("Empty.ns4b");
    ASSERT_TRUE (plan.writer.writeTo (target, {}, error)) << error;
    juce::ZipFile zip (target);
    ASSERT_EQ (zip.getNumEntries(), 1);
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (0));
    EXPECT_EQ (in->readEntireStreamAsString(), builtInMeta);
}

TEST (NordBackupPlan, SharedLocationsAreRefusedNamingAtMostSix)
{
    const auto folder = freshFolder ("plan-conflicts");
    std::vector<NordBackupProgram> programs;

    // Pair i sits in bank 7 - i at position i, so the input runs against the bank order in which
    // the message lists them. Pair 6 is bank 1, position 6, shown as B:17; pair 0, in bank H,
    // sorts last and is the seventh, which the message leaves out. The test creates no x.ns4p, so
    // the refusal must come before any program is read.
    for (int i = 0; i < 7; ++i)
        for (const auto* who : { "Um", "Dois" })
            programs.push_back ({ folder.getChildFile ("x.ns4p"), {}, juce::String (who) + juce::String (i), 7 - i, i });

    NordLibraryResolver resolver (noCatalog());
    NordBackupPlan plan;
    juce::String error;
    EXPECT_FALSE (buildNordBackupPlan (programs, {}, resolver, plan, error));
    EXPECT_EQ (error, utf8 ("Estas posições têm mais de um programa (backups somados):\n\n"
                            "B:17  Um6 / Dois6\nC:16  Um5 / Dois5\nD:15  Um4 / Dois4\nE:14  Um3 / Dois3\nF:13  Um2 / Dois2\nG:12  Um1 / Dois1"
                            "\n\nNo Nord cada posição guarda um programa só. Remova um de cada posição (marcadas em amarelo) e salve de novo."));
}

TEST (NordBackupPlan, ProgramsInTheirBankAreCopiedAndMovedOnesRewritten)
{
    const auto folder = freshFolder ("plan-programs");
    // With byte 4 at 0 the program carries a CRC-16 in its last two bytes, which a move must
    // compute again. In the headerOnly program a move changes just the bank and position bytes.
    Bytes crc16Program (40, 0x33);
    std::memcpy (crc16Program.data(), "CBIN", 4);
    crc16Program[4] = 0;
    Bytes crc32Program = headerOnly ("ns4p", 0, 0, 0x1234u);
    // Starts like a program but ends after 26 bytes, so reading it for a move must fail with a
    // message.
    Bytes shortProgram (26, 0);
    std::memcpy (shortProgram.data(), "CBIN", 4);

    const auto backup = writeZip (folder.getChildFile ("Show.ns4b"),
                                  { { "Program/bank c/Stay.ns4p", crc16Program }, { "Program/Bank C/Move.ns4p", crc16Program },
                                    { "Program/Bank A/Far.ns4p", crc32Program }, { "Program/Bank A/Short.ns4p", shortProgram } });

    NordLibraryResolver resolver (noCatalog());
    NordBackupPlan plan;
    juce::String error;
    // Banks count from 0: Stay asks for 2, bank C, and its folder "bank c" matches without regard
    // to case, so its path is kept. Move goes from C to 3, bank D. Far asks for bank 9 and
    // position 70, which clamp to 7, bank H, and 63.
    ASSERT_TRUE (buildNordBackupPlan ({ { backup, "Program/bank c/Stay.ns4p", "Stay", 2, 5 },
                                        { backup, "Program/Bank C/Move.ns4p", "Move", 3, 9 },
                                        { backup, "Program/Bank A/Far.ns4p", "Far", 9, 70 } },
                                      { backup }, resolver, plan, error)) << error;

    EXPECT_EQ (plan.sourceBackup, backup);
    // Short.ns4p is in the source too, but was not chosen, so it is not carried over.
    EXPECT_EQ (planPaths (plan), (juce::StringArray { "Program/bank c/Stay.ns4p", "Program/Bank D/Move.ns4p", "Program/Bank H/Far.ns4p", "meta.xml" }));
    EXPECT_EQ (plan.programCount, 3);
    // The unmoved program refers to the source zip instead of holding bytes, so that backup must
    // still be there when the plan is written.
    EXPECT_EQ (plan.writer.items[0].zipFile, backup);

    const auto& moved = plan.writer.items[1].data;
    ASSERT_EQ (moved.getSize(), 40u);
    Bytes expected = crc16Program;
    // Bank and position are 16-bit numbers at bytes 12 and 14, low byte first, like the CRC at the
    // end. The CRC covers the first 38 bytes and has to be taken after the location is changed, or
    // it would belong to the old one.
    expected[12] = 3; expected[13] = 0; expected[14] = 9; expected[15] = 0;
    const auto crc = crc16ForPlanTest (expected, 38);
    expected[38] = (uint8_t) crc;
    expected[39] = (uint8_t) (crc >> 8);
    EXPECT_EQ (moved, juce::MemoryBlock (expected.data(), expected.size()));

    const auto& far = plan.writer.items[2].data;
    Bytes farExpected = crc32Program;
    farExpected[12] = 7; farExpected[14] = 63;
    EXPECT_EQ (far, juce::MemoryBlock (farExpected.data(), farExpected.size()));

    // Asking for bank 1 moves the program from A to B, which forces its bytes to be read and
    // rewritten.
    EXPECT_FALSE (buildNordBackupPlan ({ { backup, "Program/Bank A/Short.ns4p", "Curto", 1, 0 } }, { backup }, resolver, plan, error));
    EXPECT_EQ (error, utf8 ("Não consegui ler o programa Curto em Show.ns4b"));

    // An entry gone from its backup is reported with the backup's file name, a lone program file
    // with its full path.
    EXPECT_FALSE (buildNordBackupPlan ({ { backup, "Program/Bank A/Gone.ns4p", "Sumiu", 1, 0 } }, { backup }, resolver, plan, error));
    EXPECT_EQ (error, utf8 ("O programa Sumiu não está mais em Show.ns4b"));

    EXPECT_FALSE (buildNordBackupPlan ({ { folder.getChildFile ("Lost.ns4p"), {}, "Perdido", 1, 0 } }, {}, resolver, plan, error));
    EXPECT_EQ (error, utf8 ("O programa Perdido não está mais em ") + folder.getChildFile ("Lost.ns4p").getFullPathName());

    const auto broken = writeTextFile (folder.getChildFile ("Broken.ns4b"), "not a zip file at all, just words");
    EXPECT_FALSE (buildNordBackupPlan ({ { broken, "Program/Bank A/X.ns4p", "X", 0, 0 } }, { broken }, resolver, plan, error));
    EXPECT_EQ (error, utf8 ("Broken.ns4b não é um backup Nord"));

    // The planned backup is written and read back whole.
    ASSERT_TRUE (buildNordBackupPlan ({ { backup, "Program/bank c/Stay.ns4p", "Stay", 2, 5 }, { backup, "Program/Bank C/Move.ns4p", "Move", 3, 9 } },
                                      { backup }, resolver, plan, error));
    // The refusals above used the same resolver and plan object, so this also shows that they
    // leave nothing behind in the next plan. Entry 1 is the moved program.
    const auto target = folder.getChildFile ("New.ns4b");
    ASSERT_TRUE (plan.writer.writeTo (target, {}, error)) << error;
    juce::ZipFile zip (target);
    ASSERT_EQ (zip.getNumEntries(), 3);
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (1));
    juce::MemoryBlock reread;
    in->readIntoMemoryBlock (reread);
    EXPECT_EQ (reread, juce::MemoryBlock (expected.data(), expected.size()));
}

TEST (NordBackupPlan, PlainProgramsWithOneNameAreNumbered)
{
    const auto folder = freshFolder ("plan-names");
    const auto a = writeFileBytes (folder.getChildFile ("a/N.ns4p"), headerOnly ("ns4p", 0, 0, 0));
    const auto b = writeFileBytes (folder.getChildFile ("b/N.ns4p"), headerOnly ("ns4p", 0, 0, 0));
    const auto c = writeFileBytes (folder.getChildFile ("c/n.ns4p"), headerOnly ("ns4p", 0, 0, 0));

    NordLibraryResolver resolver (noCatalog());
    NordBackupPlan plan;
    juce::String error;
    // All three land in the folder Bank A, where equal paths would collide. Names are compared
    // without regard to case, while each entry keeps its own spelling: the third becomes "n (3)",
    // not "N (3)".
    ASSERT_TRUE (buildNordBackupPlan ({ { a, {}, "N", 0, 0 }, { b, {}, "N", 0, 1 }, { c, {}, "n", 0, 2 } }, {}, resolver, plan, error));
    EXPECT_EQ (planPaths (plan)[0], "Program/Bank A/N.ns4p");
    EXPECT_EQ (planPaths (plan)[1], "Program/Bank A/N (2).ns4p");
    EXPECT_EQ (planPaths (plan)[2], "Program/Bank A/n (3).ns4p");
    // Only the entry is renamed; the bytes still come from the program's own file.
    EXPECT_EQ (plan.writer.items[1].file, b);
    EXPECT_EQ (plan.sourceFiles, (juce::StringArray { a.getFullPathName(), b.getFullPathName(), c.getFullPathName() }));
}

TEST (NordBackupPlan, UsedSoundsAreFoundPlacedCountedOrReportedMissing)
{
    const auto folder = freshFolder ("plan-sounds");
    constexpr uint32_t pianoHash = 0x5100AA01u, stringsHash = 0x5100AA02u, userHash = 0x5100AA03u, missingHash = 0x5100AA04u,
                       presentHash = 0x5100AA05u;

    NordLibraryResolver resolver (noCatalog());
    // The piano, which the programs take from bank 7, ends up in Piano/Misc. Long Strings keeps
    // its Strings folder, while Choir, from a folder named Other, goes to Samp Lib/User.
    resolver.indexSingleFile (writeFileBytes (folder.getChildFile ("lib/Mystery Keys.npno"), headerOnly ("npno", 9, 0, pianoHash)));
    resolver.indexSingleFile (writeFileBytes (folder.getChildFile ("lib/Samp Lib/Strings/Long Strings.nsmp"), headerOnly ("nsmp", 1, 1, stringsHash, 0)));
    resolver.indexSingleFile (writeFileBytes (folder.getChildFile ("lib/Other/Choir.nsmp"), headerOnly ("nsmp", 1, 2, userHash, 0)));
    resolver.indexSingleFile (writeFileBytes (folder.getChildFile ("lib/Elsewhere/Present.nsmp"), headerOnly ("nsmp", 1, 3, presentHash, 0)));

    // The sounds and the notes are carried over, while the source's programs, the __MACOSX entry,
    // the bare folder and meta.xml are left out. PRESENT.nsmp differs from the indexed
    // Present.nsmp only in case, which keeps that file from being added as a second copy.
    const auto source = writeZip (folder.getChildFile ("Source.ns4b"),
                                  { { "Samp Lib/Old/PRESENT.nsmp", textBytes ("old sample") }, { "Piano/Grand/Kept.npno", textBytes ("kept") },
                                    { "Program/Bank A/Old.ns4p", textBytes ("old program") }, { "__MACOSX/x", textBytes ("x") },
                                    { "Docs/", {} }, { "Notes/readme.txt", textBytes ("notes") },
                                    { "meta.xml", textBytes ("<bundle product_id=\"46\"/>") } });

    // One and Two share a piano, which is added once; Two and Four miss the same sample, which is
    // reported once.
    const auto one = writeFileBytes (folder.getChildFile ("One.ns4p"), programUsing (pianoHash, 7, stringsHash, 11));
    const auto two = writeFileBytes (folder.getChildFile ("Two.ns4p"), programUsing (pianoHash, 7, missingHash, 512));
    const auto three = writeFileBytes (folder.getChildFile ("Three.ns4p"), programUsing (0, 0, userHash, 0));
    const auto four = writeFileBytes (folder.getChildFile ("Four.ns4p"), programUsing (0, 0, missingHash, 512));
    const auto five = writeFileBytes (folder.getChildFile ("Five.ns4p"), programUsing (0, 0, presentHash, 0));

    // Checks the test data first: if the built bytes decoded to something else, the failures below
    // would point at the plan instead of the builder.
    const auto parsed = stage4::parseBytes (programUsing (pianoHash, 7, stringsHash, 11));
    ASSERT_EQ (parsed.piano.layers[0].pianoHash, pianoHash);
    ASSERT_TRUE (parsed.piano.layers[0].on[0] || parsed.piano.layers[0].on[1]);
    ASSERT_EQ (parsed.synth.layers[0].sampleHash, stringsHash);

    NordBackupPlan plan;
    juce::String error;
    ASSERT_TRUE (buildNordBackupPlan ({ { one, {}, "One", 0, 0 }, { two, {}, "Two", 0, 1 }, { three, {}, "Three", 0, 2 },
                                        { four, {}, "Four", 0, 3 }, { five, {}, "Five", 0, 4 } },
                                      { source }, resolver, plan, error)) << error;

    EXPECT_EQ (planPaths (plan), (juce::StringArray { "Samp Lib/Old/PRESENT.nsmp", "Piano/Grand/Kept.npno", "Notes/readme.txt",
                                                      "Program/Bank A/One.ns4p", "Program/Bank A/Two.ns4p", "Program/Bank A/Three.ns4p",
                                                      "Program/Bank A/Four.ns4p", "Program/Bank A/Five.ns4p",
                                                      "Piano/Misc/Mystery Keys.npno", "Samp Lib/Strings/Long Strings.nsmp",
                                                      "Samp Lib/User/Choir.nsmp", "meta.xml" }));
    EXPECT_EQ (plan.missingSounds, juce::StringArray { "Sample #512" });
    EXPECT_EQ (plan.programCount, 5);
    EXPECT_EQ (plan.soundCount, 5);   // two carried over, three added
    // The source's meta.xml has a bundle root and not a backup one, so the built-in description is
    // used.
    EXPECT_EQ (plan.writer.items.back().data.toString(), builtInMeta);
    EXPECT_TRUE (plan.sourceFiles.contains (source.getFullPathName()));
    EXPECT_TRUE (plan.sourceFiles.contains (folder.getChildFile ("lib/Other/Choir.nsmp").getFullPathName()));

    const auto target = folder.getChildFile ("Out.ns4b");
    ASSERT_TRUE (plan.writer.writeTo (target, {}, error)) << error;
    juce::ZipFile zip (target);
    EXPECT_EQ (zip.getNumEntries(), 12);
    // The carried entry keeps the source's bytes, not those of the indexed file with the same
    // name.
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (zip.getIndexOfFileName ("Samp Lib/Old/PRESENT.nsmp")));
    ASSERT_NE (in, nullptr);
    EXPECT_EQ (in->readEntireStreamAsString(), "old sample");
}

TEST (NordBackupPlan, ABackupDescriptionComesFromTheSourceOrTheFirstBundleWithOne)
{
    const auto folder = freshFolder ("plan-meta");
    const std::string sourceMeta = "<backup product_id=\"46\" product_version=\"1\"/>";
    const std::string otherMeta = "<backup product_id=\"46\" product_version=\"2\"/>";
    const auto withBundleRoot = writeZip (folder.getChildFile ("A.ns4b"), { { "meta.xml", textBytes ("<bundle/>") }, { "Piano/Grand/x.npno", textBytes ("x") } });
    const auto withBackup = writeZip (folder.getChildFile ("B.ns4b"), { { "META.XML", textBytes (otherMeta) } });
    const auto sourceWith = writeZip (folder.getChildFile ("C.ns4b"), { { "meta.xml", textBytes (sourceMeta) } });

    NordLibraryResolver resolver (noCatalog());
    NordBackupPlan plan;
    juce::String error;

    // A.ns4b comes first and so becomes the source, but its meta.xml has a bundle root. The
    // description is then taken from B.ns4b, whose META.XML is found despite its capitals.
    ASSERT_TRUE (buildNordBackupPlan ({}, { withBundleRoot, withBackup }, resolver, plan, error));
    EXPECT_EQ (plan.sourceBackup, withBundleRoot);
    EXPECT_EQ (plan.soundCount, 1);
    EXPECT_EQ (plan.writer.items.back().data.toString(), juce::String (otherMeta));

    // None.ns4p is not in C.ns4b, and one program that cannot be found refuses the whole plan.
    ASSERT_TRUE (buildNordBackupPlan ({ { sourceWith, "Program/Bank A/None.ns4p", "x", 0, 0 } }, { withBackup, sourceWith }, resolver, plan, error) == false);
    // Both backups have a usable description here, and the source's own goes before the other.
    ASSERT_TRUE (buildNordBackupPlan ({}, { sourceWith, withBackup }, resolver, plan, error));
    EXPECT_EQ (plan.writer.items.back().data.toString(), juce::String (sourceMeta));

    ASSERT_TRUE (buildNordBackupPlan ({}, { withBundleRoot }, resolver, plan, error));
    EXPECT_EQ (plan.writer.items.back().data.toString(), builtInMeta);
}
