// Pack archives: the refusal list of entry names and kinds, the counts and sizes, inflate overruns (which must leave
// no temporary file), the journal after a part, the staging inspection and the marker's reading.

#include "tests/services/LibraryTestSupport.h"
#include "services/DistributionConfig.h"
#include "services/LibraryMarker.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace BelvarionServices;
using namespace belvarion::test;
using namespace belvarion::test::services;

namespace
{
    // ZIP entries made on Unix keep the file mode in the upper 16 bits of the external attributes:
    // 0xA1FF is octal 120777, the link type with all permissions set.
    constexpr juce::uint32 symbolicLink = 0xA1FF0000u;

    // The installer here is never started as a thread. The tests call its extraction and
    // inspection steps directly, with the state and staging folder that an install would hand from
    // one step to the next.
    struct ArchiveFixture : public ::testing::Test
    {
        ScopedServicePlaces places;
        juce::File libraries = places.libraries();
        LibraryPack pack = offlinePack ("pk", 1, 1000, 1000000);
        std::unique_ptr<LibraryInstaller> installer;
        LibraryInstallResumeState state;
        juce::File staging, partFile;

        void SetUp() override { usePack (pack); }

        // Puts pack, installer, state and folder back to a first-run condition together; replacing
        // only one would leave the state describing another pack. Callers may pass the member
        // itself, in which case the assignment changes nothing.
        void usePack (const LibraryPack& p)
        {
            pack = p;
            installer = std::make_unique<LibraryInstaller> (pack, nullptr, nullptr);
            state = freshStateFor (pack);
            staging = libraries.getChildFile (state.stagingName);
            // Removes what the case before left, so that leftovers cannot show up as duplicates or
            // hide a missing file.
            staging.deleteRecursively();
            staging.createDirectory();
            // Points at part 1. A test that extracts part 2 has to set partFile again first.
            partFile = installer->partFileFor (libraries, 0, (int) state.parts.size());
        }

        juce::Result extract (const std::vector<ZipItem>& entries, int index = 0)
        {
            // The archive goes to whatever partFile names; the index only picks the part in the
            // state. The built size need not equal the declared 1000 download bytes, as extraction
            // does not compare them.
            writeBytes (partFile, buildZip (entries));
            return installer->extractValidatedPart (libraries, partFile, staging, state, index);
        }

        /** Every file below the staging folder, relative. */
        juce::StringArray stagingFiles() const
        {
            juce::StringArray names;

            // Folders are listed as well as files, so an empty folder or a stray temporary file
            // shows up in the comparisons.
            for (auto& f : staging.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
                names.add (f.getRelativePathFrom (staging));

            // False means that case counts, which puts capitals first: "Sons" comes before "a" in
            // the expected lists.
            names.sort (false);
            return names;
        }
    };

    const std::string wav = toneWav (100, 1);
}

TEST_F (ArchiveFixture, EntriesThatCouldEscapeOrMisleadAreRefusedBeforeAnythingIsExpanded)
{
    struct Case
    {
        const char* what;
        ZipItem entry;
        const char* message;
    };

    // The literal with \x7f is split in two because a hex escape would otherwise swallow the "b"
    // after it. The sizes sit one past their limits: 1073741825 is 1 GiB plus 1, and 1000001 - 100
    // bytes with the 100 of ok.wav make 1000001 against 1000000 declared.
    const std::vector<Case> cases {
        { "parent segment", { "../x.wav", wav }, "Pack contem uma entrada ZIP nao permitida" },
        { "parent segment inside", { "a/../../x.wav", wav }, "Pack contem uma entrada ZIP nao permitida" },
        { "absolute", { "/x.wav", wav }, "Pack contem uma entrada ZIP nao permitida" },
        { "drive letter", { "C:x.wav", wav }, "Pack contem uma entrada ZIP nao permitida" },
        { "empty segment", { "a//b.wav", wav }, "Pack contem uma entrada ZIP nao permitida" },
        { "dot segment", { "a/./b.wav", wav }, "Pack contem uma entrada ZIP nao permitida" },
        { "tab", { "a\tb.wav", wav }, "Pack contem uma entrada ZIP nao permitida" },
        { "delete character", { "a\x7f" "b.wav", wav }, "Pack contem uma entrada ZIP nao permitida" },
        { "backslash parent", { "..\\x.wav", wav }, "Pack contem uma entrada ZIP nao permitida" },
        { "root marker", { ".belvarion-library.json", "{}" }, "Pack contem uma entrada ZIP nao permitida" },
        { "root marker as a folder", { ".belvarion-library.json/", "" }, "Pack contem uma entrada ZIP nao permitida" },
        { "symbolic link", { "link.wav", "/etc/passwd", false, -1, symbolicLink }, "Pack contem uma entrada ZIP nao permitida" },
        { "entry above 1 GiB", { "big.wav", wav, false, 1073741825 }, "Pack contem uma entrada ZIP nao permitida" },
        { "folder with content", { "Sons/", "12345" }, "Diretorio ZIP declarou conteudo inesperado" },
        { "beyond the declared size", { "big.wav", std::string (1000001 - 100, 'x') }, "Pack expandido excede o tamanho declarado" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        usePack (pack);
        // A valid entry comes first on purpose. If entries were checked while being written,
        // ok.wav would already be in staging when the bad one is refused.
        const auto result = extract ({ { "ok.wav", std::string (100, 'a') }, c.entry });
        EXPECT_EQ (result.getErrorMessage(), c.message);
        EXPECT_TRUE (stagingFiles().isEmpty()) << stagingFiles().joinIntoString (", ");
        // A refusal at this stage does not delete the download, and the part stays unmarked in the
        // state.
        EXPECT_TRUE (partFile.existsAsFile());
        EXPECT_FALSE (state.parts[0].extracted);
    }
}

TEST_F (ArchiveFixture, AcceptedNamesFoldersAndTheJournalOfThePart)
{
    // The backslash is read as a separator, so "a\b.wav" lands in folder a. The marker's name is
    // refused only at the root and is an ordinary file inside sub.
    const auto result = extract ({ { "Sons/", "" },
                                   { "a\\b.wav", wav, true },
                                   { "sub/.belvarion-library.json", "{\"id\":\"x\"}" },
                                   { "Sons/Vazio/", "" },
                                   { "Sons/c.wav", wav } });
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    EXPECT_EQ (stagingFiles(), juce::StringArray ({ "Sons", "Sons/Vazio", "Sons/c.wav", "a", "a/b.wav", "sub",
                                                    "sub/.belvarion-library.json" }));
    EXPECT_TRUE (readBytes (staging.getChildFile ("a/b.wav")) == wav);
    EXPECT_TRUE (readBytes (staging.getChildFile ("Sons/c.wav")) == wav);

    // Two copies of the WAV plus the ten characters of {"id":"x"}. Folder entries add nothing.
    const auto expanded = (juce::int64) (2 * wav.size() + 10);
    EXPECT_TRUE (state.parts[0].extracted);
    // Five entries, two of them folders, which leaves three files.
    EXPECT_EQ (state.parts[0].entryCount, 5);
    EXPECT_EQ (state.parts[0].fileCount, 3);
    EXPECT_EQ (state.parts[0].expandedBytes, expanded);
    EXPECT_FALSE (partFile.exists());

    LibraryInstallResumeState saved;
    // Read back from disk, because a later run knows only the journal and not the state in memory.
    ASSERT_TRUE (readLibraryInstallResumeState (libraryInstallResumeJournal (libraries, "pk"), saved));
    EXPECT_TRUE (saved.parts[0].extracted);
    EXPECT_EQ (saved.parts[0].expandedBytes, expanded);
}

TEST_F (ArchiveFixture, DuplicatePathsAreRefusedWithinAPartAndAcrossParts)
{
    auto result = extract ({ { "a.wav", wav }, { "a.wav", wav } });
    EXPECT_EQ (result.getErrorMessage(), "Falha ao extrair a parte 1: Pack contem caminho de arquivo duplicado");
    // Unlike the refused names, a duplicate is found while extracting, so the first copy is
    // already in staging. It must not have been overwritten, and the part is not marked as
    // extracted.
    EXPECT_TRUE (readBytes (staging.getChildFile ("a.wav")) == wav);
    EXPECT_FALSE (state.parts[0].extracted);

    usePack (offlinePack ("pk", 2, 1000, 1000000));
    ASSERT_TRUE (extract ({ { "Sons/a.wav", wav } }, 0).wasOk());
    partFile = installer->partFileFor (libraries, 1, 2);
    // Staging still holds part 1, so the same path from another archive collides there too. Part 1
    // keeps its mark, and only part 2 counts as failed.
    result = extract ({ { "Sons/a.wav", wav } }, 1);
    EXPECT_EQ (result.getErrorMessage(), "Falha ao extrair a parte 2: Pack contem caminho de arquivo duplicado");
    EXPECT_TRUE (state.parts[0].extracted);
    EXPECT_FALSE (state.parts[1].extracted);
}

TEST_F (ArchiveFixture, InflatingPastOrShortOfTheDeclaredSizeFailsAndLeavesNoTemporaryFile)
{
    const std::string data (200, 'z');

    struct Case
    {
        bool deflate;
        // The size written in the archive, which may differ from the 200 bytes of real data.
        juce::int64 declared;
        const char* message;
    };

    // The data is 200 bytes, so 100 and 199 are overrun and 201 and 300 are never reached. The
    // cases at 199 and 201 show that a single byte either way is enough to fail.
    const std::vector<Case> cases {
        { false, 100, "Falha ao extrair a parte 1: ZIP expandiu alem do tamanho declarado ou terminou com erro" },
        { true, 100, "Falha ao extrair a parte 1: ZIP expandiu alem do tamanho declarado ou terminou com erro" },
        { true, 199, "Falha ao extrair a parte 1: ZIP expandiu alem do tamanho declarado ou terminou com erro" },
        { false, 300, "Falha ao extrair a parte 1: ZIP terminou cedo ou falhou ao gravar" },
        { true, 201, "Falha ao extrair a parte 1: ZIP terminou cedo ou falhou ao gravar" },
        { true, 200, "" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.deflate ? "deflated " : "stored ") + juce::String (c.declared));
        usePack (pack);
        // The folder entry comes first so that Sons exists even after a failure, and anything left
        // beside it would be listed.
        const auto result = extract ({ { "Sons/", "" }, { "Sons/x.wav", data, c.deflate, c.declared } });
        EXPECT_EQ (result.getErrorMessage(), c.message);
        EXPECT_EQ (stagingFiles(), result.wasOk() ? juce::StringArray ({ "Sons", "Sons/x.wav" })
                                                  : juce::StringArray ({ "Sons" }));
    }
}

TEST_F (ArchiveFixture, EntryCountsAreBoundedOverThePack)
{
    EXPECT_EQ (extract ({ { "Sons/", "" } }).getErrorMessage(), "Pack nao contem nenhum arquivo instalavel");

    // Bytes that are no archive yield no entries, and zero falls outside the permitted count just
    // as too many does. The file is written by hand because extract always builds a real ZIP.
    writeBytes (partFile, "not an archive at all");
    EXPECT_EQ (installer->extractValidatedPart (libraries, partFile, staging, state, 0).getErrorMessage(),
               "Pack possui uma quantidade de arquivos nao permitida");

    // Two archive entries on top of what the journal already holds: 249998 fit, 249999 do not.
    for (const int earlier : { 249998, 249999 })
    {
        SCOPED_TRACE (earlier);
        usePack (offlinePack ("pk", 2, 1000, 1000000));
        // Marks part 1 as done without extracting it. The URL and digest are kept, and the last
        // three values are its entries, files and expanded bytes. The limit is thus 250000 entries
        // for the whole pack, reached but not passed by 249998 + 2.
        state.parts[0] = { state.parts[0].downloadUrl, state.parts[0].sha256, 1000, true, earlier, 1, 10 };
        partFile = installer->partFileFor (libraries, 1, 2);
        const auto result = extract ({ { "a.wav", wav }, { "b.wav", wav } }, 1);
        EXPECT_EQ (result.getErrorMessage(), earlier == 249998 ? "" : "Pack possui uma quantidade de arquivos nao permitida");
    }
}

TEST_F (ArchiveFixture, ExpandedBytesAreBoundedByTheDeclaredSizeWithTheJournalsShare)
{
    // The 200 bytes of part 2 are added to part 1's share: 999800 + 200 is exactly the declared
    // 1000000 and passes, while 999801 + 200 is one byte over.
    for (const juce::int64 earlier : { 1000000 - 200, 1000000 - 199 })
    {
        SCOPED_TRACE (earlier);
        usePack (offlinePack ("pk", 2, 1000, 1000000));
        state.parts[0] = { state.parts[0].downloadUrl, state.parts[0].sha256, 1000, true, 1, 1, earlier };
        partFile = installer->partFileFor (libraries, 1, 2);
        const auto result = extract ({ { "a.wav", std::string (200, 'a') } }, 1);
        EXPECT_EQ (result.getErrorMessage(), earlier == 1000000 - 200 ? "" : "Pack expandido excede o tamanho declarado");
    }
}

TEST_F (ArchiveFixture, ExtractionNeedsTheExpandedSizeTheEntryReserveAndAMargin)
{
    const std::string data (1000, 'a');
    // 1000 bytes of content, 4096 for each of the two entries (the folder counts too) and a margin
    // of 256 MiB, 268444648 in all. Having exactly that much free is enough.
    const juce::int64 needed = 1000 + 2 * 4096 + 268435456;

    for (const juce::int64 free : { needed - 1, needed })
    {
        SCOPED_TRACE (free);
        usePack (pack);
        // Stands in for the real disk, so the result does not depend on the machine. The lambda
        // copies the value, as the provider stays set after this statement.
        setFreeSpaceProviderForTesting ([free] (const juce::File&) { return free; });
        const auto result = extract ({ { "Sons/", "" }, { "Sons/a.wav", data } });
        EXPECT_EQ (result.getErrorMessage(),
                   free < needed ? "Espaco insuficiente para extrair esta parte com seguranca" : "");
    }
}

TEST_F (ArchiveFixture, ACancelledExtractionKeepsThePartFile)
{
    // The exit flag can be set although the thread never ran. Extraction checks it before writing,
    // so staging stays empty.
    installer->signalThreadShouldExit();
    EXPECT_EQ (extract ({ { "a.wav", wav } }).getErrorMessage(),
               "Instalacao cancelada. O ZIP validado e o staging foram preservados para retomar.");
    EXPECT_TRUE (partFile.existsAsFile());
    EXPECT_TRUE (stagingFiles().isEmpty());
}

TEST_F (ArchiveFixture, TheStagingInspectionCountsFilesRefusesLinksAndChecksTheMarker)
{
    StagingInspection found;
    writeBytes (staging.getChildFile ("Sons/a.wav"), wav);
    writeBytes (staging.getChildFile ("Sons/b.txt"), "abc");
    ASSERT_TRUE (installer->inspectStagingContents (staging, found).wasOk());
    EXPECT_EQ (found.fileCount, 2);
    EXPECT_EQ (found.byteTotal, (juce::int64) wav.size() + 3);

    // The marker of this pack's version is not counted; any other version is refused.
    ASSERT_TRUE (writeLibraryMarker (staging, pack, 1, 1));
    ASSERT_TRUE (installer->inspectStagingContents (staging, found).wasOk());
    // The same result object is passed again and still reads 2, not 4, so each inspection starts
    // its counts afresh.
    EXPECT_EQ (found.fileCount, 2);

    auto other = pack;
    other.version = 2;
    ASSERT_TRUE (writeLibraryMarker (staging, other, 1, 1));
    EXPECT_EQ (installer->inspectStagingContents (staging, found).getErrorMessage(), "Staging contem marker final invalido");
    // The wrong marker has to go, or its refusal could hide the one for the link.
    staging.getChildFile (libraryMarkerName).deleteFile();

    const auto outside = freshFolder ("outside");
    // The link is created at the argument and points to the outside folder. A fatal check, since
    // without the link the next expectation would test nothing.
    ASSERT_TRUE (outside.createSymbolicLink (staging.getChildFile ("Sons/link"), true));
    EXPECT_EQ (installer->inspectStagingContents (staging, found).getErrorMessage(),
               "Staging contem caminho ou link nao permitido");
    staging.getChildFile ("Sons/link").deleteFile();

    // Empties staging and declares only 3 installed bytes: "abc" fits exactly, and the one byte of
    // b.txt makes 4.
    usePack (offlinePack ("pk", 1, 1000, 3));
    writeBytes (staging.getChildFile ("a.txt"), "abc");
    EXPECT_TRUE (installer->inspectStagingContents (staging, found).wasOk());
    writeBytes (staging.getChildFile ("b.txt"), "d");
    EXPECT_EQ (installer->inspectStagingContents (staging, found).getErrorMessage(), "Staging excede os limites declarados");

    EXPECT_EQ (installer->inspectStagingContents (staging.getChildFile ("nada"), found).getErrorMessage(),
               "Staging da biblioteca esta ausente");
}

TEST_F (ArchiveFixture, AMarkerReadsAsItsVersionOnlyWithItsExactIdAndASample)
{
    const auto folder = libraries.getChildFile ("pk");
    writeBytes (folder.getChildFile ("leia.txt"), "texto");
    auto marked = pack;
    marked.version = 3;
    ASSERT_TRUE (writeLibraryMarker (folder, marked, 5, 1));
    // A result of 0 means that there is no valid marker. The marker itself is well formed, so the
    // missing sample alone decides here.
    EXPECT_EQ (validLibraryMarkerVersion (folder, "pk"), 0); // only text files

    // The sample is found in a subfolder and with a capital extension, so neither depth nor case
    // hides it.
    writeBytes (folder.getChildFile ("Sons/Piano.WAV"), wav);
    EXPECT_EQ (validLibraryMarkerVersion (folder, "pk"), 3);
    EXPECT_EQ (validLibraryMarkerVersion (folder, "PK"), 0);
}
