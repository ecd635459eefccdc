// One manifest entry: its sizes, parts, official download names and digests; and the small pack helpers.

#include "services/DistributionConfig.h"
#include "services/DistributionValues.h"
#include "services/LibraryPack.h"
#include "tests/services/ServicesTestSupport.h"

#include <gtest/gtest.h>

using namespace BelvarionServices;

namespace
{
    const juce::String base (defaultDistributionBaseUrl);
    // Sixty-four hex digits with a letter among them, so that changing the case gives a different
    // string.
    const juce::String packDigest = juce::String::repeatedString ("0a", 32);

    juce::String filesUrl (const juce::String& name) { return base + "/api/v1/library/files/" + name; }

    juce::var partVar (const juce::String& url, juce::int64 bytes, const juce::String& sha = packDigest)
    {
        // The object is reference-counted and the returned var takes it over, so nothing here
        // deletes it.
        auto* o = new juce::DynamicObject();
        o->setProperty ("download_url", url);
        o->setProperty ("sha256", sha);
        o->setProperty ("download_bytes", bytes);
        return juce::var (o);
    }

    // Builds an entry that parses, after which change may overwrite or remove properties. It runs
    // last, so each case differs from a valid entry only in what it sets, and its message comes
    // from that difference.
    juce::var packVar (std::function<void (juce::DynamicObject&)> change = {})
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("id", "pack-a");
        o->setProperty ("name", "Pack A");
        o->setProperty ("description", "Pianos");
        o->setProperty ("version_name", "1.0");
        o->setProperty ("install_folder", "pack-a");
        o->setProperty ("download_url", filesUrl ("pack-a.zip"));
        // Given in capitals so that the reading test can see it turned to lower case.
        o->setProperty ("sha256", packDigest.toUpperCase());
        o->setProperty ("version", 3);
        o->setProperty ("download_bytes", 1000);
        o->setProperty ("installed_bytes", 5000);
        o->setProperty ("included", true);

        if (change)
            change (*o);

        return juce::var (o);
    }

    // Each part gets its own file name, because two parts with one URL are refused. The caller
    // must pass the matching total itself.
    juce::var partsVar (int count, juce::int64 each)
    {
        juce::Array<juce::var> parts;

        for (int i = 0; i < count; ++i)
            parts.add (partVar (filesUrl ("pack-a-" + juce::String (i) + ".zip"), each));

        return parts;
    }

    // Folds the parser's two results into one string that a table can compare: "ok" on success,
    // the error text otherwise. The pack is copied out in both cases, so it means something only
    // after "ok".
    juce::String parseMessage (const juce::var& v, LibraryPack* out = nullptr)
    {
        LibraryPack pack;
        juce::String error;
        const bool ok = parsePack (v, pack, error);

        if (out != nullptr)
            *out = pack;

        return ok ? juce::String ("ok") : error;
    }
}

TEST (LibraryPack, ASingleFileEntryIsReadWhole)
{
    LibraryPack pack;
    ASSERT_EQ (parseMessage (packVar(), &pack), "ok");
    EXPECT_EQ (pack.id, "pack-a");
    EXPECT_EQ (pack.sha256, packDigest); // lower-cased
    EXPECT_EQ (pack.version, 3);
    EXPECT_TRUE (pack.included);
    // The entry has no such property, and a missing flag reads as false.
    EXPECT_FALSE (pack.featured);
    EXPECT_TRUE (pack.canDownload());

    // An entry without a parts list is offered as one part made from its own URL and size, so code
    // that downloads can treat both forms alike.
    const auto parts = downloadPartsFor (pack);
    ASSERT_EQ (parts.size(), 1u);
    EXPECT_EQ (parts[0].downloadUrl, filesUrl ("pack-a.zip"));
    EXPECT_EQ (parts[0].downloadBytes, 1000);
}

TEST (LibraryPack, EntryRulesAndTheirMessages)
{
    // Sets the parts and the total together, since they have to agree. A case can then have a
    // matching total and fail for its own reason, or give a wrong one to test the sum.
    const auto setParts = [] (juce::var parts, juce::int64 total)
    {
        // The returned lambda outlives this call, so it holds copies of the parts and the total.
        return [parts, total] (juce::DynamicObject& o)
        {
            o.setProperty ("parts", parts);
            o.setProperty ("download_bytes", total);
        };
    };

    juce::Array<juce::var> duplicated { partVar (filesUrl ("a.zip"), 10), partVar (filesUrl ("a.zip"), 10) };
    juce::Array<juce::var> withNonObject { partVar (filesUrl ("a.zip"), 10), juce::var (5) };

    // Limits are tried on the edge: 3900 x 1048576 = 4089446400 bytes is the largest part, 80 GiB
    // is 85899345920, so one byte more fails, and 128 parts pass where 129 do not. The 129 parts
    // still add up to 1290, so only their number is wrong; two parts of 10 against 21 test the
    // sum.
    const struct { const char* name; juce::var entry; const char* message; } cases[] = {
        { "not an object", juce::var ("pack"), "Entrada de biblioteca precisa ser um objeto" },
        { "version 0", packVar ([] (auto& o) { o.setProperty ("version", 0); }), "Versao ou tamanhos invalidos na biblioteca pack-a" },
        { "version missing", packVar ([] (auto& o) { o.removeProperty ("version"); }), "Versao ou tamanhos invalidos na biblioteca pack-a" },
        { "installed above 80 GiB", packVar ([] (auto& o) { o.setProperty ("installed_bytes", (juce::int64) 85899345921LL); }),
          "Versao ou tamanhos invalidos na biblioteca pack-a" },
        { "128 parts", packVar (setParts (partsVar (128, 10), 1280)), "ok" },
        { "129 parts", packVar (setParts (partsVar (129, 10), 1290)), "Lista de partes invalida na biblioteca pack-a" },
        { "empty parts", packVar (setParts (juce::Array<juce::var>(), 0)), "Lista de partes invalida na biblioteca pack-a" },
        { "parts not a list", packVar (setParts (juce::var ("x"), 0)), "Lista de partes invalida na biblioteca pack-a" },
        { "a part that is no object", packVar (setParts (withNonObject, 10)), "Parte nao-objeto na biblioteca pack-a" },
        { "two parts with one URL", packVar (setParts (duplicated, 20)), "Parte invalida ou duplicada na biblioteca pack-a" },
        { "a part of 0 bytes", packVar (setParts (juce::Array<juce::var> { partVar (filesUrl ("a.zip"), 0) }, 0)),
          "Parte invalida ou duplicada na biblioteca pack-a" },
        { "a part of 3,900 MiB", packVar (setParts (juce::Array<juce::var> { partVar (filesUrl ("a.zip"), 4089446400LL) }, 4089446400LL)), "ok" },
        { "a part one byte larger", packVar (setParts (juce::Array<juce::var> { partVar (filesUrl ("a.zip"), 4089446401LL) }, 4089446401LL)),
          "Parte invalida ou duplicada na biblioteca pack-a" },
        { "a part on another host", packVar (setParts (juce::Array<juce::var> { partVar ("https://evil.example/api/v1/library/files/a.zip", 10) }, 10)),
          "Parte invalida ou duplicada na biblioteca pack-a" },
        { "parts one byte short of the total", packVar (setParts (partsVar (2, 10), 21)), "Soma das partes diverge na biblioteca pack-a" },
        { "catalogue only", packVar ([] (auto& o) { o.setProperty ("download_url", ""); o.setProperty ("sha256", "");
                                                    // With no URL, no digest and both sizes zero, the
                                                    // entry is accepted as one that is listed but cannot
                                                    // be downloaded.
                                                    o.setProperty ("download_bytes", 0); o.setProperty ("installed_bytes", 0); }), "ok" },
        { "catalogue only with a size", packVar ([] (auto& o) { o.setProperty ("download_url", ""); o.setProperty ("sha256", "");
                                                              // A single installed byte is enough to refuse it, as
                                                              // there is no download that could account for it.
                                                              o.setProperty ("download_bytes", 0); o.setProperty ("installed_bytes", 1); }),
          "Biblioteca sem download declarou tamanho instalado" },
        { "download on another host", packVar ([] (auto& o) { o.setProperty ("download_url", "https://evil.example/api/v1/library/files/a.zip"); }),
          "Download ou tamanho instalado invalido na biblioteca pack-a" },
        { "single file above 3,900 MiB", packVar ([] (auto& o) { o.setProperty ("download_bytes", (juce::int64) 4089446401LL); }),
          "Download ou tamanho instalado invalido na biblioteca pack-a" },
        { "no installed size", packVar ([] (auto& o) { o.setProperty ("installed_bytes", 0); }),
          "Download ou tamanho instalado invalido na biblioteca pack-a" },
        { "short digest", packVar ([] (auto& o) { o.setProperty ("sha256", packDigest.substring (2)); }),
          "Download ou tamanho instalado invalido na biblioteca pack-a" },
    };

    for (auto& c : cases)
        EXPECT_EQ (parseMessage (c.entry), c.message) << c.name;

    // Once a parts list is present, the entry's own URL and digest are cleared even though packVar
    // filled them in, so the parts are the only source of downloads.
    LibraryPack parted;
    ASSERT_EQ (parseMessage (packVar (setParts (partsVar (2, 10), 20)), &parted), "ok");
    EXPECT_TRUE (parted.downloadUrl.isEmpty());
    EXPECT_TRUE (parted.sha256.isEmpty());
    EXPECT_EQ (downloadPartsFor (parted).size(), 2u);

    // The result of this parse is not checked here because the same entry is in the table above;
    // only the ability to download matters.
    LibraryPack catalogueOnly;
    parseMessage (packVar ([] (auto& o) { o.setProperty ("download_url", ""); o.setProperty ("sha256", "");
                                          o.setProperty ("download_bytes", 0); o.setProperty ("installed_bytes", 0); }),
                  &catalogueOnly);
    EXPECT_FALSE (catalogueOnly.canDownload());
}

TEST (LibraryPack, OfficialDownloadNames)
{
    // Segment names need two digits from 01 to 30 and a lower-case extension, whereas names under
    // library/files accept .ZIP as well. A file name may have 180 characters: 176 + 4 for ".zip"
    // passes and 177 + 4 does not. Outer spaces are ignored, but a query, a subfolder, an escape,
    // plain http or a host that merely begins the same way is refused.
    const struct { juce::String url; bool official; } cases[] = {
        { base + "/app/android/packs/solmea-live-v1-segment-07.zip", true },
        { base + "/app/android/packs/solmea-live-v1-segment-01.zip", true },
        { base + "/app/android/packs/solmea-live-v1-segment-30.zip", true },
        { base + "/app/android/packs/solmea-live-v1-segment-31.zip", false },
        { base + "/app/android/packs/solmea-live-v1-segment-00.zip", false },
        { base + "/app/android/packs/solmea-live-v1-segment-7.zip", false },
        { base + "/app/android/packs/solmea-live-v1-segment-07.ZIP", false },
        { base + "/app/android/packs/pad-continuo-v1-c.zip", true },
        { base + "/app/android/packs/pad-continuo-v1-h.zip", false },
        { base + "/app/android/packs/other.zip", false },
        { base + "/api/v1/library/files/Any_Safe-name.1.ZIP", true },
        { " " + base + "/api/v1/library/files/a.zip ", true },
        { base + "/api/v1/library/files/.zip", true },
        { base + "/api/v1/library/files/a.rar", false },
        { base + "/api/v1/library/files/", false },
        { base + "/api/v1/library/files/sub/a.zip", false },
        { base + "/api/v1/library/files/a%20b.zip", false },
        { base + "/api/v1/library/files/a.zip?x=1", false },
        { base + "/api/v1/library/files/" + juce::String::repeatedString ("a", 177) + ".zip", false },
        { base + "/api/v1/library/files/" + juce::String::repeatedString ("a", 176) + ".zip", true },
        { "http://dist.belvarion.app/api/v1/library/files/a.zip", false },
        { "https://dist.belvarion.app.evil.example/api/v1/library/files/a.zip", false },
    };

    for (auto& c : cases)
        EXPECT_EQ (isOfficialLibraryDownloadUrl (c.url), c.official) << c.url;
}

TEST (LibraryPack, HumanBytes)
{
    // Units are steps of 1000 with a decimal comma. KB are whole, at least 1, and halves go to the
    // even number: 2500 gives 2 and 3500 gives 4. The unit is chosen before rounding, so 999999
    // stays "1000 KB" and does not become 1,0 MB. Zero and negative counts give no text.
    const struct { juce::int64 count; const char* text; } cases[] = {
        { 0, "" }, { -5, "" }, { 1, "1 KB" }, { 499, "1 KB" }, { 1500, "2 KB" }, { 2500, "2 KB" }, { 3500, "4 KB" },
        { 999999, "1000 KB" }, { 1000000, "1,0 MB" }, { 300000000, "300,0 MB" }, { 999949999, "999,9 MB" },
        { 1234567890, "1,2 GB" }, { 85899345920LL, "85,9 GB" },
    };

    for (auto& c : cases)
        EXPECT_EQ (humanBytes (c.count), c.text) << c.count;
}

TEST (LibraryPack, SafeIdentifiers)
{
    // The longest accepted text has 60 + 4 = 64 characters, and its tail covers the underscore,
    // hyphen, digit and capital. Empty text, dots alone, separators and spaces are refused.
    const struct { juce::String text; bool safe; } cases[] = {
        { "", false }, { juce::String::repeatedString ("a", 65), false }, { ".", false }, { "a/b", false },
        { "a b", false }, { "..", false }, { "a\\b", false },
        { juce::String::repeatedString ("a", 60) + "_-9Z", true }, { "pad-continuo", true },
    };

    for (auto& c : cases)
        EXPECT_EQ (isSafeIdentifier (c.text), c.safe) << c.text;
}

TEST (LibraryPack, ContinuousPadFallsBackToTheOlderFolder)
{
    const auto libraries = belvarion::test::freshFolder ("libraries");
    LibraryPack pad;
    // The id is in mixed case and the fallback still applies to it.
    pad.id = "Pad-Continuos";
    pad.installFolder = "pad-continuos";

    // With neither folder on disk the answer is the declared one, so a new install goes there.
    EXPECT_EQ (pad.detectedInstalledFolderAt (libraries), libraries.getChildFile ("pad-continuos"));
    libraries.getChildFile ("pad-continuo").createDirectory();
    // Only the older folder exists now, so it is taken as the installed one.
    EXPECT_EQ (pad.detectedInstalledFolderAt (libraries), libraries.getChildFile ("pad-continuo"));
    libraries.getChildFile ("pad-continuos").createDirectory();
    // With both present the declared folder wins; the older one counts only while the other is
    // missing.
    EXPECT_EQ (pad.detectedInstalledFolderAt (libraries), libraries.getChildFile ("pad-continuos"));

    LibraryPack other;
    other.id = "strings";
    other.installFolder = "strings";
    // The folder does not exist, yet its path is returned: a result from this method does not mean
    // that the library is installed.
    EXPECT_EQ (other.detectedInstalledFolderAt (libraries), libraries.getChildFile ("strings"));

    // installedFolder() takes no argument and looks in the configured places, so these must be set
    // before the call.
    belvarion::test::services::ScopedFreshPlaces places;
    EXPECT_EQ (other.installedFolder(), places.libraries().getChildFile ("strings"));
}
