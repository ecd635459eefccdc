// Timbre archives: every refusal of the plan (unsafe paths even on skipped entries, duplicate base names, declared
// sizes, no sample, no room) leaves only an empty staging folder; a good archive lands flat, payload files only.

#include "tests/services/TimbreTestSupport.h"
#include "services/DistributionConfig.h"
#include "services/TimbreInstaller.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace BelvarionTimbreCatalog;
using namespace belvarion::test;
using namespace belvarion::test::services;

namespace
{
    // Archive and staging are siblings, so the zip never shows up when a test lists the staging
    // folder. The members are built from one another in order: `area` from `places`, then
    // `archive` and `staging` from `area`.
    struct TimbreArchiveFixture : public ::testing::Test
    {
        ScopedServicePlaces places;
        juce::File area = places.managed.getChildFile ("Downloads/vedizur");
        juce::File archive = area.getChildFile ("pad-download.zip");
        juce::File staging = area.getChildFile ("pad-staging");
        Installer installer { Instrument(), nullptr, nullptr };

        // Writes a new zip over the previous one and returns the error text, which is empty on
        // success.
        juce::String extract (const std::vector<ZipItem>& items)
        {
            writeBytes (archive, buildZip (items));
            return installer.extractArchive (archive, staging).getErrorMessage();
        }
    };
}

TEST (TimbreArchivePaths, PathsThatCouldLeaveTheStagingAreUnsafeAndKindsFollowTheExtension)
{
    // Backslashes count as separators, so they are accepted inside a path but can't hide a parent
    // step or a root. A doubled or trailing slash is harmless. The length limit includes the
    // extension: 636 + 4 = 640 characters pass and 641 don't.
    const std::vector<std::pair<juce::String, bool>> paths {
        { "Piano/C4.wav", true },     { "Piano//C4.wav", true }, { "Piano/", true },        { "a\\b.wav", true },
        { "../evil.txt", false },     { "a/../b.wav", false },   { "a\\..\\b.wav", false }, { "./a.wav", false },
        { "/abs.wav", false },        { "\\abs.wav", false },    { "C:/x.wav", false },     { "a\rb.wav", false },
        { "", false },                { juce::String::repeatedString ("p", 636) + ".wav", true },
        { juce::String::repeatedString ("p", 637) + ".wav", false },
    };

    for (auto& [path, safe] : paths)
    {
        SCOPED_TRACE (path);
        EXPECT_EQ (Installer::isSafeArchivePath (path), safe);
    }

    for (auto* name : { "a.wav", "a.FLAC", "a.aif", "a.aiff" })
        EXPECT_TRUE (Installer::isAudioPayloadFile (name) && Installer::isSupportedPayloadFile (name)) << name;

    for (auto* name : { "a.json", "a.SFZ", "a.xml", "a.txt" })
        EXPECT_TRUE (! Installer::isAudioPayloadFile (name) && Installer::isSupportedPayloadFile (name)) << name;

    // The extension is taken from the last path part: a bare "wav" has none, and neither has
    // "readme" inside a folder called "x.wav".
    for (auto* name : { "a.png", "a.pdf", "a", "wav", "x.wav/readme" })
        EXPECT_FALSE (Installer::isSupportedPayloadFile (name)) << name;
}

TEST_F (TimbreArchiveFixture, RefusedArchivesWriteNothing)
{
    struct Case
    {
        const char* what;
        std::vector<ZipItem> items;
        const char* message;
    };

    // The content is three bytes whatever size is declared, so the rows with gigabytes stay tiny
    // on disk and test the declared figure.
    const auto tiny = [] (const std::string& name, juce::int64 declared = -1) { return ZipItem { name, "abc", false, declared }; };
    std::vector<ZipItem> eightyOneGiB;

    // Each entry declares 1 GiB, half of what the single-file row uses, so the row is about the
    // sum of 81 GiB. The numbered names keep the duplicate rule out of it.
    for (int i = 0; i < 81; ++i)
        eightyOneGiB.push_back (tiny ("S" + std::to_string (i) + ".wav", 1073741824));

    // Bad entries mostly stand beside or after a good C4.wav, so writing entries as they are read
    // would leave that file behind. The long path ends in .png, a kind that isn't extracted, and
    // is refused all the same. In the row without a sample, info.json is a payload file but not
    // audio, which isn't enough.
    const std::vector<Case> cases {
        { "one base name in two folders", { tiny ("Piano/C4.wav"), tiny ("Strings/C4.wav") }, "ZIP contem nomes duplicados ou invalidos" },
        { "one base name in two cases", { tiny ("C4.wav"), tiny ("c4.WAV") }, "ZIP contem nomes duplicados ou invalidos" },
        { "a base name of 241 characters", { tiny (std::string (237, 'n') + ".wav") }, "ZIP contem nomes duplicados ou invalidos" },
        { "a parent step in a skipped entry", { tiny ("C4.wav"), tiny ("../evil.txt") }, "ZIP contem um caminho inseguro" },
        { "an absolute path", { tiny ("/abs.wav") }, "ZIP contem um caminho inseguro" },
        { "a drive letter", { tiny ("C:/x.wav") }, "ZIP contem um caminho inseguro" },
        { "a path of 641 characters", { tiny ("C4.wav"), tiny (std::string (637, 'p') + ".png") }, "ZIP contem um caminho inseguro" },
        { "no sample", { tiny ("readme.pdf"), tiny ("info.json") }, "Nenhum sample no pacote do timbre" },
        { "only folders", { ZipItem { "Samples/", "" } }, "Nenhum sample no pacote do timbre" },
        { "one file declaring 2 GiB", { tiny ("C4.wav"), tiny ("Big.wav", 2147483648LL) }, "ZIP excede os limites de extracao" },
        { "81 GiB in all", eightyOneGiB, "ZIP excede os limites de extracao" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (extract (c.items), c.message);
        // Staging is created even for a refused archive, so callers can't take its existence as a
        // sign of success.
        EXPECT_TRUE (staging.isDirectory());
        EXPECT_TRUE (childNames (staging).isEmpty());
    }

    // A damaged file and a missing one give the same message.
    writeBytes (archive, "not a zip at all");
    EXPECT_EQ (installer.extractArchive (archive, staging).getErrorMessage(), "ZIP vazio ou invalido");
    EXPECT_EQ (installer.extractArchive (area.getChildFile ("missing.zip"), staging).getErrorMessage(), "ZIP vazio ou invalido");
}

TEST_F (TimbreArchiveFixture, PayloadFilesLandFlatUnderTheirBaseNames)
{
    // Something left by an earlier attempt goes first.
    writeBytes (staging.getChildFile ("old/leftover.wav"), "old");

    const auto a1 = sampleBytes (200000, 1), c4 = sampleBytes (1000, 2);
    // Folders are dropped from the names: A1.flac comes out of two levels, and info.txt is split
    // off at a backslash. The cover is skipped without an error, and an empty sample still becomes
    // a file of 0 bytes.
    const auto message = extract ({ { "Samples/", "" },
                                    { "Samples/Deep/A1.flac", a1, true },
                                    { "C4.wav", c4 },
                                    { "Empty.wav", "" },
                                    { "cover.png", "png" },
                                    { "notes\\info.txt", "texto" } });
    ASSERT_EQ (message, "");
    // The exact list also proves that the old leftover and the Samples folder are absent.
    EXPECT_EQ (childNames (staging), juce::StringArray ({ "A1.flac", "C4.wav", "Empty.wav", "info.txt" }));
    EXPECT_EQ (readBytes (staging.getChildFile ("A1.flac")), a1);
    EXPECT_EQ (readBytes (staging.getChildFile ("C4.wav")), c4);
    EXPECT_TRUE (staging.getChildFile ("Empty.wav").existsAsFile());
    EXPECT_EQ (staging.getChildFile ("Empty.wav").getSize(), 0);
    EXPECT_EQ (readBytes (staging.getChildFile ("info.txt")), "texto");
}

TEST_F (TimbreArchiveFixture, AnEntryShorterThanItDeclaresOrNoRoomForTheWholeSizeFails)
{
    // Three bytes arrive where ten are declared, so a short entry fails instead of landing as a
    // truncated sample.
    EXPECT_EQ (extract ({ { "C4.wav", "abc", false, 10 } }),
               "Falha ao extrair C4.wav: A conexao terminou antes do tamanho esperado");

    // The space is tested for the whole expanded size and a margin before the first byte is written.
    BelvarionServices::setFreeSpaceProviderForTesting ([] (const juce::File&) { return (juce::int64) 268435456; });
    // 256 MiB free would hold these 1000 bytes many times over; the refusal comes from the margin
    // counted on top of them.
    EXPECT_EQ (extract ({ { "C4.wav", std::string (1000, 'x') } }),
               "Espaco insuficiente para extrair e instalar este timbre. Libere pelo menos 1 KB.");
    // Nothing of the C4.wav that failed in the step before may remain either.
    EXPECT_TRUE (childNames (staging).isEmpty());

    // Zero free bytes is treated as a size that couldn't be determined, with a message of its own,
    // rather than as a full disk.
    BelvarionServices::setFreeSpaceProviderForTesting ([] (const juce::File&) { return (juce::int64) 0; });
    EXPECT_EQ (extract ({ { "C4.wav", "abc" } }),
               "Nao foi possivel confirmar o espaco livre para extrair e instalar este timbre");
}
