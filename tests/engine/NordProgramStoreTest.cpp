// STORE of the Nord session program: where the file goes, its exact bytes, the one-time backup, and the failures
// that must leave the program file and the session as they were.

#include "engine/state/VedizurProcessor.h"
#include "nord/formats/NordStage4Program.h"
#include "nord/library/CheckedFileWrite.h"
#include "nord/library/NordBundleArchive.h"
#include "nord/library/NordPaths.h"
#include "tests/nord/library/NordBundleTestSupport.h"
#include "tests/nord/library/NordLibraryTestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace belvarion::test
{
namespace
{
using nordfiles::Bytes;

// The defaults give bank 0, slot 0 and a header that carries a checksum. Passing `crcFlag` 0
// builds the file that STORE must refuse in the failure cases.
Bytes nordStoreTestProgram (uint16_t bank = 0, uint16_t slot = 0, uint8_t crcFlag = 1)
{
    nordfiles::CbinSpec header;
    header.bank = bank;
    header.index = slot;
    header.crcFlag = crcFlag;
    return nordfiles::stage4Program (nordfiles::stage4ProgramBlocks(), header);
}

// The result of the load is not checked: a missing or unreadable file comes back as an empty
// vector, so a comparison with known, non-empty bytes is what exposes it.
Bytes nordStoreFileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    const auto* p = static_cast<const uint8_t*> (block.getData());
    return Bytes (p, p + block.getSize());
}

// Member order matters: `places` is constructed before the engine and destroyed after it, so the
// engine's whole life falls within the scoped places.
struct NordStoreRig
{
    nordlib::ScopedNordPlaces places;
    std::unique_ptr<VedizurProcessor> engine = std::make_unique<VedizurProcessor>();

    /** Opens `file` (a program, or the entry `entry` of a bundle) as the session the panel edits. */
    void openSession (const juce::File& file, const juce::String& entry = {})
    {
        // The session is filled in by hand, without loading any layer, because STORE is tested on
        // the session's data alone. An ASSERT that fails here returns from this helper only; the
        // calling test goes on with a session that is half set up.
        juce::MemoryBlock bytes;
        if (entry.isEmpty())
            file.loadFileAsData (bytes);
        else
        {
            nord::NordBundleArchive archive;
            ASSERT_TRUE (archive.openFromFile (file));
            ASSERT_TRUE (archive.extractEntryByPath (entry, bytes));
        }

        auto& s = engine->nordSession;
        s.active = true;
        s.loadedFromProgram = true;
        // A program is parsed under its file name, or under its entry path when it comes from a
        // bundle. The stored file is later named after the program, as "Worship Set" is in the
        // first test.
        s.program = nord::NordStage4Program::parseFromMemory (bytes.getData(), bytes.getSize(),
                                                              entry.isEmpty() ? file.getFileName() : entry);
        ASSERT_TRUE (s.program.parsed);
        s.programFile = file;
        s.containerPath = file.getFullPathName();
        s.baseSubpath = entry;
    }
};
/** A program file outside the Nord folder. */
juce::File nordStoreOutsideFile (NordStoreRig& rig)
{
    return rig.places.data.getChildFile ("Elsewhere").getChildFile ("Worship Set.ns4p");
}
} // namespace

// The location label is the bank as a letter, then the slot in base 8 with both digits counted
// from 1. Bank 2 gives C; slot 9 is 1 * 8 + 1, which gives 22, so the folder is "C22" and the
// message says "C:22".
TEST (NordProgramStore, StoreToBankAndSlotWritesThePatchedProgramAndAnnouncesTheLocation)
{
    NordStoreRig rig;
    const auto source = nordlib::writeFileBytes (nordStoreOutsideFile (rig), nordStoreTestProgram (0, 3));
    const auto original = nordStoreFileBytes (source);
    rig.openSession (source);
    rig.engine->nordSession.program.masterClockBpm = 90;
    // Set by hand so that finding it false at the end proves that a successful store drops the
    // library index.
    rig.engine->nordLibraryIndexed = true;
    ASSERT_TRUE (nord::NordPaths::writeProgramMemory ({ source }));

    juce::String message;
    const auto stored = rig.engine->storeNordProgram (message, 2, 9);

    const auto expected = rig.places.nordFolder().getChildFile ("Programas gravados").getChildFile ("C22")
                              .getChildFile ("Worship Set.ns4p");
    EXPECT_EQ (stored, expected);
    EXPECT_EQ (message, "STORE: Worship Set gravado em C:22");

    // The program model's edits in the source bytes, the new location in 12..15, and a checksum that still holds.
    auto bytes = nordStoreFileBytes (expected);
    // The expected bytes are built independently of the store: the same edits applied to the
    // original, then bank and slot patched in as two little-endian 16-bit values. The whole-file
    // comparison also catches any byte that the store changes beyond these.
    auto edited = rig.engine->nordSession.program.encodeEditsInto (original);
    ASSERT_EQ (bytes.size(), edited.size());
    edited[12] = 2; edited[13] = 0; edited[14] = 9; edited[15] = 0;
    EXPECT_EQ (bytes, edited);
    // The checksum covers byte 44 to the end, so patching the location in 12..15 does not
    // invalidate it, while an edit in the program data does.
    const auto crc = (uint32_t) ::crc32 (::crc32 (0L, Z_NULL, 0), bytes.data() + 44, (uInt) (bytes.size() - 44));
    // Byte 27 is widened to unsigned before its shift, since a value of 128 or more shifted by 24
    // would not fit in a signed int.
    EXPECT_EQ (crc, (uint32_t) (bytes[24] | bytes[25] << 8 | bytes[26] << 16 | (uint32_t) bytes[27] << 24));
    EXPECT_EQ (nord::NordStage4Program::parseFromFile (expected).masterClockBpm, 90);

    // The source is untouched; the session now refers to the stored file, which program memory keeps.
    EXPECT_EQ (nordStoreFileBytes (source), original);
    EXPECT_EQ (rig.engine->nordSession.containerPath, expected.getFullPathName());
    EXPECT_TRUE (rig.engine->nordSession.baseSubpath.isEmpty());
    // The same four location bytes read as one word: bank in the low half, slot in the high half,
    // here 0x00090002.
    EXPECT_EQ (rig.engine->nordSession.program.word12, 2u | (9u << 16));
    EXPECT_FALSE (rig.engine->nordLibraryIndexed);
    EXPECT_TRUE (nord::NordPaths::programMemory().sources.contains (expected));
    // Nothing was overwritten, so there was no original to back up.
    EXPECT_FALSE (rig.places.nordFolder().getChildFile (".store-backup").exists());
}

TEST (NordProgramStore, StoringInPlaceBacksTheOriginalUpOnceAndNeverRenewsIt)
{
    NordStoreRig rig;
    const auto source = nordlib::writeFileBytes (rig.places.nordFolder().getChildFile ("Banco").getChildFile ("Hino.ns4p"),
                                                 nordStoreTestProgram (0, 5));
    const auto original = nordStoreFileBytes (source);
    rig.openSession (source);
    // A restored session names a container inside the Nord folder relative to it.
    rig.engine->nordSession.containerPath = "Banco/Hino.ns4p";

    juce::String message;
    rig.engine->nordSession.program.masterClockBpm = 100;
    // Bank 8 and slot 64 keep the source's own location, so the store goes back to the same file.
    // Slot 5 is 0 * 8 + 5, hence "A:16".
    ASSERT_EQ (rig.engine->storeNordProgram (message, 8, 64), source);
    EXPECT_EQ (message, "STORE: Hino gravado em A:16");

    // The backup repeats the file's path relative to the Nord folder, here "Banco/Hino.ns4p".
    const auto backup = rig.places.nordFolder().getChildFile (".store-backup").getChildFile ("Banco").getChildFile ("Hino.ns4p");
    EXPECT_EQ (nordStoreFileBytes (backup), original);
    const auto firstStore = nordStoreFileBytes (source);
    // Without a real change on disk, the backup matching the original would prove nothing.
    EXPECT_NE (firstStore, original);

    rig.engine->nordSession.program.masterClockBpm = 140;
    ASSERT_EQ (rig.engine->storeNordProgram (message, 8, 64), source);
    // A backup renewed by the second store would hold the 100 BPM version instead of the original.
    EXPECT_EQ (nordStoreFileBytes (backup), original);
    EXPECT_EQ (nord::NordStage4Program::parseFromFile (source).masterClockBpm, 140);
}

TEST (NordProgramStore, AProgramFromABundleIsStoredBesideItUnderItsNameOrProgramaWhenUnnamed)
{
    NordStoreRig rig;
    const auto bundle = nordlib::writeZip (rig.places.nordFolder().getChildFile ("Pacote.zip"),
                                           { { "Programs/Louvor.ns4p", nordStoreTestProgram (1, 2) } });
    const auto bundleBytes = nordStoreFileBytes (bundle);
    rig.openSession (bundle, "Programs/Louvor.ns4p");
    // The session's subpath may carry a suffix after the entry path; the store must still find the
    // entry "Programs/Louvor.ns4p" in the zip.
    rig.engine->nordSession.baseSubpath = "Programs/Louvor.ns4p#PIANO=0";
    rig.engine->nordSession.program.name = {};

    juce::String message;
    const auto stored = rig.engine->storeNordProgram (message, 8, 64);

    // Bank: the source's own (1); slot: its own (2).
    EXPECT_EQ (stored, rig.places.nordFolder().getChildFile ("Programas gravados").getChildFile ("B13")
                           .getChildFile ("Programa.ns4p"));
    EXPECT_EQ (message, "STORE: Programa gravado em B:13");
    // The bundle is only read: the program goes to a file of its own, and the session then points
    // at that file with no subpath.
    EXPECT_EQ (nordStoreFileBytes (bundle), bundleBytes);
    EXPECT_EQ (rig.engine->nordSession.containerPath, stored.getFullPathName());
    EXPECT_TRUE (rig.engine->nordSession.baseSubpath.isEmpty());
}

TEST (NordProgramStore, FailuresLeaveTheFilesAndTheSessionAsTheyWere)
{
    struct Case
    {
        const char* what;
        // Runs once the session is open and edited, so it can alter the session, the file on disk,
        // or both.
        std::function<void (NordStoreRig&, juce::File&)> arrange;
        juce::String message;
    };

    const std::vector<Case> cases {
        { "no session", [] (NordStoreRig& r, juce::File&) { r.engine->nordSession.active = false; },
          "STORE: nenhum programa Nord ativo" },
        { "source gone", [] (NordStoreRig&, juce::File& f) { f.deleteFile(); },
          "STORE: nao consegui ler o programa original" },
        { "entry missing from bundle",
          [] (NordStoreRig& r, juce::File&)
          {
              const auto zip = nordlib::writeZip (r.places.nordFolder().getChildFile ("B.zip"), { { "x.ns4p", nordStoreTestProgram() } });
              r.engine->nordSession.containerPath = zip.getFullPathName();
              r.engine->nordSession.baseSubpath = "y.ns4p";
          },
          "STORE: programa nao encontrado dentro do bundle" },
        { "program without checksum",
          [] (NordStoreRig&, juce::File& f) { nordfiles::writeBytes (f, nordStoreTestProgram (0, 0, 0)); },
          "STORE: so programas .ns4p do Stage 4 podem ser gravados" },
        { "an edit the source's short block cannot hold",
          [] (NordStoreRig& r, juce::File& f)
          {
              // Block 14 of 12 bytes ends before the pans: the level fits, the pan does not.
              auto blocks = nordfiles::stage4ProgramBlocks();
              blocks[14].bytes.resize (12);
              nordfiles::CbinSpec header;
              header.index = 1;
              nordfiles::writeBytes (f, nordfiles::stage4Program (blocks, header));
              // Reopening replaces the session's program with the one from the short file, so the
              // edits below must come after it.
              r.openSession (f);
              // One edit that fits and one that does not: the file must stay unchanged as a whole,
              // without the level being written alone.
              r.engine->nordSession.program.synth.layers[2].level = 99;
              r.engine->nordSession.program.synth.layers[0].pan = 30;
          },
          juce::String::fromUTF8 ("STORE: NÃO GRAVOU — o campo \"synth A pan\" não cabe no arquivo original. Nada foi alterado") },
        { "write fails",
          [] (NordStoreRig&, juce::File& f) { nord::CheckedFileWrite::failWritesToForTests (f); },
          "STORE: NAO GRAVOU Culto.ns4p (falha ao escrever; disco cheio?). Nada foi alterado" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        NordStoreRig rig;
        auto source = nordlib::writeFileBytes (rig.places.nordFolder().getChildFile ("Culto.ns4p"), nordStoreTestProgram (0, 1));
        rig.openSession (source);
        // An unsaved edit, so that in the cases that keep this program a store that went through
        // by mistake would show in the file's bytes.
        rig.engine->nordSession.program.masterClockBpm = 77;
        c.arrange (rig, source);

        // Taken after `arrange`, which may itself rewrite or delete the source. A deleted file
        // counts as empty bytes, so the later comparison also notices one that reappears with
        // content.
        const auto before = source.existsAsFile() ? nordStoreFileBytes (source) : Bytes();
        const auto containerBefore = rig.engine->nordSession.containerPath;
        rig.engine->nordLibraryIndexed = true;

        juce::String message;
        EXPECT_EQ (rig.engine->storeNordProgram (message, 8, 64), juce::File());
        EXPECT_EQ (message, c.message);
        EXPECT_EQ (source.existsAsFile() ? nordStoreFileBytes (source) : Bytes(), before);
        EXPECT_EQ (rig.engine->nordSession.containerPath, containerBefore);
        // A failed store keeps the index, unlike a successful one.
        EXPECT_TRUE (rig.engine->nordLibraryIndexed);
        EXPECT_FALSE (rig.places.nordFolder().getChildFile ("Programas gravados").exists());
    }
}

TEST (NordProgramStore, AProgramListThatCannotBeWrittenStillStoresAndSaysSo)
{
    NordStoreRig rig;
    const auto source = nordlib::writeFileBytes (nordStoreOutsideFile (rig), nordStoreTestProgram());
    rig.openSession (source);
    ASSERT_TRUE (nord::NordPaths::writeProgramMemory ({ source }));
    // Armed only after the list has been written once, otherwise the setup above would fail
    // instead of the store's own update of the list.
    nord::CheckedFileWrite::failWritesToForTests (rig.places.nordFile (nord::NordPaths::programListFileName));

    juce::String message;
    // Bank 0 and slot 0 are a real location, A:11, not a request to keep the source's own. The
    // program file is still returned as stored; the message alone reports that the list was not
    // updated.
    const auto stored = rig.engine->storeNordProgram (message, 0, 0);
    EXPECT_TRUE (stored.existsAsFile());
    EXPECT_EQ (message, "STORE: Worship Set gravado em A:11, mas a lista dos bancos NAO foi atualizada (disco cheio?)");
}

} // namespace belvarion::test
