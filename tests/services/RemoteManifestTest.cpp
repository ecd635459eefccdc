// The library manifest: trusted only by the digest a signed policy carries, its two forms, its packs, the first-run
// offer; then the whole distribution check with its caches and its log line against a local server.

#include "services/DistributionValues.h"
#include "services/RemoteManifest.h"
#include "services/UpdatePolicyState.h"
#include "tests/services/PolicySigning.h"
#include "tests/services/ServicesTestSupport.h"
#include "tests/support/DistributionRedirect.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace BelvarionServices;
using namespace belvarion::test::services;
using belvarion::test::DistributionRedirect;
using belvarion::test::LocalHttpServer;
using belvarion::test::LogCapture;

namespace
{
    // 64 lowercase hex digits, the shape of a SHA-256 without being the digest of anything here.
    // It contains a letter on purpose: `toUpperCase` then really changes it, which the row with
    // the apk digest in capitals depends on.
    const juce::String someDigest = juce::String::repeatedString ("5e", 32);

    // Builds one pack as raw JSON without escaping. `extra` is pasted after the last member, so it
    // has to start with a comma, and an empty `folder` means the folder equals the id. `packJson
    // ("pack-b", {}, "pack-a")` thus has its own id but the folder of another pack. Tests edit the
    // result with `replace`, so a change of spacing or member order here would turn those edits
    // into no-ops.
    juce::String packJson (const juce::String& id, const juce::String& extra = {}, const juce::String& folder = {})
    {
        return "{\"id\":\"" + id + "\",\"name\":\"Pack " + id + "\",\"install_folder\":\"" + (folder.isEmpty() ? id : folder)
               + "\",\"version\":1,\"download_url\":\"" + distributionBaseUrl()
               + "/api/v1/library/files/" + id + ".zip\",\"sha256\":\"" + someDigest
               + "\",\"download_bytes\":10,\"installed_bytes\":20" + extra + "}";
    }

    // The indented form with LF line ends, which the digest test rewrites to CRLF or CR. An empty
    // `libraries` leaves the member out altogether, while the default writes an empty list. The
    // text must keep ending in a closing brace and one LF, since the size limit test cuts off
    // exactly those two characters.
    juce::String legacyManifest (const juce::String& libraries = "[]")
    {
        return "{\n  \"schema_version\": 1,\n  \"latest_version_code\": 10700,\n  \"minimum_version_code\": 5,\n"
               "  \"latest_version_name\": \"1.7.0\",\n  \"update_message\": \"Ola\",\n  \"play_store_url\": \""
               + juce::String (builtInStorePageLink) + "\",\n  \"package_id\": \"" + applicationPackageIdentifier + "\""
               + (libraries.isEmpty() ? juce::String() : ",\n  \"libraries\": " + libraries) + "\n}\n";
    }

    juce::String apkUrl() { return juce::String (defaultDistributionBaseUrl) + "/app/android/Belvarion-1.7.0-signed.apk"; }

    // Compact form with 8 members at its base. `twoCompat` alone adds the latest version code and
    // name, giving 10, and `compatibility` adds those and the message and store link, giving 12.
    // The parser takes 8 or 12 and refuses the 10 in between. The store link repeats the apk
    // address because a differing one is refused.
    juce::String publishedManifest (bool compatibility, const juce::String& apkSha = someDigest, bool twoCompat = false)
    {
        juce::String text = "{\"schema_version\":1,\"version_code\":10700,\"minimum_version_code\":5,"
                            "\"version_name\":\"1.7.0\",\"package_id\":\"" + juce::String (applicationPackageIdentifier)
                            + "\",\"source_commit\":\"" + juce::String::repeatedString ("c", 40)
                            + "\",\"apk\":{\"url\":\"" + apkUrl() + "\",\"sha256\":\"" + apkSha
                            + "\",\"signing_certificate_sha256\":\"" + someDigest + "\",\"bytes\":123},"
                            + "\"libraries\":[" + packJson ("pack-a") + "]";

        if (compatibility || twoCompat)
            text << ",\"latest_version_code\":10700,\"latest_version_name\":\"1.7.0\"";

        if (compatibility)
            text << ",\"update_message\":\"Nova\",\"play_store_url\":\"" << apkUrl() << "\"";

        return text + "}";
    }

    // Without a digest the text is checked against its own, so the digest test passes and any
    // error comes from the later rules on fields and packs. An empty digest therefore can't be
    // tested through this helper; such a test calls `parseManifest` directly.
    RemoteManifest parse (const juce::String& text, juce::String& error, juce::String digest = {})
    {
        return parseManifest (text, error, digest.isEmpty() ? sha256HexOfUtf8 (text) : digest);
    }

    // Folds the result into one string so that accepted and refused texts fit the same table
    // column.
    juce::String messageOf (const juce::String& text)
    {
        juce::String error;
        const auto manifest = parse (text, error);
        return manifest.ok ? juce::String ("ok") : error;
    }
}

TEST (Manifest, DigestOfTheReceivedOrTheNormalisedText)
{
    // Four spellings of one text: LF, CRLF, LF behind a byte order mark, and bare CR. The policy
    // digest is taken over the LF form, and each spelling has to be accepted with that digest as
    // well as with its own.
    const auto lf = legacyManifest();
    const auto crlf = lf.replace ("\n", "\r\n");
    const auto bom = juce::String::charToString ((juce::juce_wchar) 0xfeff) + lf;
    const auto lfDigest = sha256HexOfUtf8 (lf);

    juce::String error;

    for (auto& received : { lf, crlf, bom, lf.replace ("\n", "\r") })
    {
        EXPECT_TRUE (parseManifest (received, error, lfDigest).ok) << error;               // signed over LF only
        EXPECT_TRUE (parseManifest (received, error, sha256HexOfUtf8 (received)).ok) << error; // over the bytes received
    }

    // One extra space at the end gives another digest, so normalising covers line ends and the
    // byte order mark but not other whitespace. A refusal must also leave no packs behind.
    const auto refused = parseManifest (lf, error, sha256HexOfUtf8 (lf + " "));
    EXPECT_FALSE (refused.ok);
    EXPECT_EQ (error, "Manifesto nao corresponde ao SHA-256 assinado");
    EXPECT_TRUE (refused.packs.empty());

    // Digests are compared in lowercase only: the right value in capitals is refused just like a
    // wrong one.
    EXPECT_FALSE (parseManifest (lf, error, lfDigest.toUpperCase()).ok);
    EXPECT_EQ (error, "Manifesto nao corresponde ao SHA-256 assinado");
    EXPECT_FALSE (parseManifest (lf, error, {}).ok);
    // The digest doesn't match the empty text either, yet the message is the one about size, so
    // emptiness is tested before the digest.
    EXPECT_FALSE (parseManifest ({}, error, lfDigest).ok);
    EXPECT_EQ (error, "Manifesto vazio ou grande demais");
}

TEST (Manifest, FormsPacksAndTheirMessages)
{
    const auto published = publishedManifest (true);

    // Rows change one thing in an otherwise good text, so the message belongs to that change. In
    // the duplicate rows the second pack is the one named: pack-b carries the folder of pack-a,
    // and the message ends in pack-b. The unsafe id row edits only the id, leaving name, folder
    // and download address as they were.
    const struct { const char* name; juce::String text; const char* message; } cases[] = {
        { "legacy form", legacyManifest(), "ok" },
        { "legacy form without libraries", legacyManifest ({}), "ok" },
        { "published form, 8 members", publishedManifest (false), "ok" },
        { "published form, 12 members", published, "ok" },
        { "published with two compatibility members", publishedManifest (false, someDigest, true),
          "Campos do manifesto publicado invalidos" },
        { "apk digest in capitals", publishedManifest (true, someDigest.toUpperCase()), "Metadados do manifesto publicado rejeitados" },
        { "store link differing from the apk", published.replace ("\"play_store_url\":\"" + apkUrl() + "\"",
                                                                 "\"play_store_url\":\"" + juce::String (builtInStorePageLink) + "\""),
          "Metadados do manifesto publicado rejeitados" },
        { "published version as text", published.replace ("\"version_code\":10700", "\"version_code\":\"10700\""),
          "Campos do manifesto publicado invalidos" },
        { "legacy floor missing", legacyManifest().replace ("\"minimum_version_code\": 5", "\"minimum\": 5"),
          "Campos de versao invalidos" },
        { "legacy other package", legacyManifest().replace (applicationPackageIdentifier, "app.other"),
          "Campos de versao, pacote, texto ou URL rejeitados" },
        { "not an object", "[1]", "Raiz do manifesto precisa ser um objeto" },
        { "libraries not a list", legacyManifest ("{}"), "Campo libraries precisa ser um array" },
        { "a pack refused by its own rules", legacyManifest ("[" + packJson ("pack-a").replace ("\"version\":1", "\"version\":0") + "]"),
          nullptr },
        { "an unsafe pack id", legacyManifest ("[" + packJson ("pack-a").replace ("\"id\":\"pack-a\"", "\"id\":\"pack a\"") + "]"),
          "Metadados rejeitados na biblioteca pack a" },
        { "a name of 81 characters", legacyManifest ("[" + packJson ("pack-a").replace ("\"Pack pack-a\"",
                                                       "\"" + juce::String::repeatedString ("n", 81) + "\"") + "]"),
          "Metadados rejeitados na biblioteca pack-a" },
        { "two packs with one id", legacyManifest ("[" + packJson ("pack-a") + "," + packJson ("pack-a", {}, "other") + "]"),
          "ID ou pasta duplicada no catalogo: pack-a" },
        { "two packs with one folder", legacyManifest ("[" + packJson ("pack-a") + "," + packJson ("pack-b", {}, "pack-a") + "]"),
          "ID ou pasta duplicada no catalogo: pack-b" },
    };

    for (auto& c : cases)
    {
        const auto message = messageOf (c.text);

        // A null message selects the pack text about version or sizes, used by the row whose pack
        // has version 0.
        if (c.message == nullptr)
            EXPECT_EQ (message, "Versao ou tamanhos invalidos na biblioteca pack-a") << c.name;
        else
            EXPECT_EQ (message, c.message) << c.name;
    }

    // The 12-member form also has to fill the fields shared with the legacy form: message and
    // store link come from its compatibility members, and the link equals the apk address.
    juce::String error;
    const auto manifest = parse (published, error);
    ASSERT_TRUE (manifest.ok);
    EXPECT_EQ (manifest.schemaVersion, 1);
    EXPECT_EQ (manifest.latestVersionCode, 10700);
    EXPECT_EQ (manifest.minimumVersionCode, 5);
    EXPECT_EQ (manifest.updateMessage, "Nova");
    EXPECT_EQ (manifest.storeUrl, apkUrl());
    ASSERT_EQ (manifest.packs.size(), 1u);
    EXPECT_EQ (manifest.packs[0].id, "pack-a");
}

TEST (Manifest, PurchaseLinksAreKeptOnlyForIncludedPacks)
{
    // Three packs, one rule each. "sold" isn't included, so its link is dropped while its price
    // label stays. "free" is included and keeps its https link. "plain" shows that the number 1
    // counts as included, and that a plain http link is dropped without refusing the pack or the
    // manifest.
    const auto text = legacyManifest ("[" + packJson ("sold", ",\"price_label\":\"R$ 90\",\"purchase_url\":\"https://belvarion.app/buy\"")
                                      + "," + packJson ("free", ",\"included\":true,\"purchase_url\":\"https://belvarion.app/get\"")
                                      + "," + packJson ("plain", ",\"included\":1,\"purchase_url\":\"http://belvarion.app/get\"") + "]");
    juce::String error;
    const auto manifest = parse (text, error);
    ASSERT_TRUE (manifest.ok) << error;
    EXPECT_EQ (manifest.packs[0].priceLabel, "R$ 90");
    EXPECT_TRUE (manifest.packs[0].purchaseUrl.isEmpty());
    EXPECT_EQ (manifest.packs[1].purchaseUrl, "https://belvarion.app/get");
    EXPECT_TRUE (manifest.packs[2].included);
    EXPECT_TRUE (manifest.packs[2].purchaseUrl.isEmpty());
}

TEST (Manifest, StarterPackTiers)
{
    // The four download fields are filled together or left at their defaults, so a pack is either
    // fully downloadable or not at all. `included` and `featured` stay independent of that.
    const auto pack = [] (const char* id, bool included, bool featured, bool downloadable)
    {
        LibraryPack p;
        p.id = id;
        p.installFolder = id;
        p.included = included;
        p.featured = featured;

        if (downloadable)
        {
            p.downloadUrl = juce::String (defaultDistributionBaseUrl) + "/api/v1/library/files/" + id + ".zip";
            p.sha256 = someDigest;
            p.downloadBytes = 10;
            p.installedBytes = 20;
        }

        return p;
    };

    // Rows follow the order of preference: a light pack that can be downloaded, then featured with
    // download, featured alone, any with download, and last any included pack. In the first row
    // "big" comes first and is featured, yet the light pack wins. The live set is passed over in
    // the middle tiers, whatever its letter case, and is chosen only when no other included pack
    // exists. A pack that isn't included never wins, even featured and downloadable.
    const struct { const char* name; std::vector<LibraryPack> packs; const char* expected; } cases[] = {
        { "a light pack in any case first", { pack ("big", true, true, true), pack ("Dezav-Offline-V1", true, false, true) },
          "Dezav-Offline-V1" },
        { "a light pack must be downloadable", { pack ("pad-continuo", true, false, false), pack ("big", true, true, true) }, "big" },
        { "featured and downloadable, never the live set", { pack ("solmea-live", true, true, true), pack ("pads", true, true, true) },
          "pads" },
        { "featured without download", { pack ("other", true, false, true), pack ("featured", true, true, false) }, "featured" },
        { "downloadable", { pack ("Solmea-Live", true, false, true), pack ("other", true, false, true) }, "other" },
        { "any included", { pack ("excluded", false, true, true), pack ("solmea-live", true, false, true) }, "solmea-live" },
        { "nothing included", { pack ("excluded", false, true, true) }, nullptr },
        { "no packs", {}, nullptr },
    };

    for (auto& c : cases)
    {
        RemoteManifest manifest;
        manifest.packs = c.packs;
        const auto starter = manifest.starterPack();

        if (c.expected == nullptr)
            EXPECT_FALSE (starter.has_value()) << c.name;
        else
        {
            // The assertion has to stop the test here, because the next line dereferences the
            // optional.
            ASSERT_TRUE (starter.has_value()) << c.name;
            EXPECT_EQ (starter->id, c.expected) << c.name;
        }
    }
}

namespace
{
    // Each test gets fresh keys, an empty data folder and its own server. Member order matters:
    // `redirect` holds on to `server`, so it is declared after it and destroyed before it. Tests
    // choose what the policy signs and what the manifest route serves separately, which is how
    // they make the two agree or differ.
    class DistributionCheck : public ::testing::Test
    {
    protected:
        void SetUp() override { ASSERT_TRUE (server.start()); }

        // Signs the digest of `manifestText`, which needn't be the text that is served. The
        // payload time is in seconds, hence the division of the millisecond clock by 1000.
        void servePolicyFor (const juce::String& manifestText, int serial = 1)
        {
            const auto now = juce::Time::currentTimeMillis() / 1000;
            LocalHttpServer::Response r;
            r.body = signedEnvelope (Payload::valid (now, sha256HexOfUtf8 (manifestText), serial).json()).toStdString();
            server.setRoute ("/app/android/update-policy-v3.json", r);
        }

        // Both the plain address and the retry address get the same answer. With only one set, a
        // test of a bad manifest could end on the other route's answer; the errors expected below
        // name the retry address.
        void serveManifest (const juce::String& text, int status = 200)
        {
            LocalHttpServer::Response r;
            r.status = status;
            r.body = text.toStdString();
            server.setRoute ("/app/android/manifest.json", r);
            server.setRoute ("/app/android/manifest.json?retry=1", r);
        }

        TestKeys keys;
        ScopedFreshPlaces places;
        LocalHttpServer server;
        DistributionRedirect redirect { server };
        LogCapture log;
    };
}

TEST_F (DistributionCheck, LiveManifestIsAcceptedCachedAndLogsNothing)
{
    // The server sends CRLF while the policy signs the LF text, so acceptance here runs through
    // the normalised digest in the whole check, not just in the parser.
    const auto manifest = legacyManifest ("[" + packJson ("pad-continuo", ",\"included\":true") + "]").replace ("\n", "\r\n");
    servePolicyFor (manifest.replace ("\r\n", "\n"));
    serveManifest (manifest);

    const auto check = checkRemoteManifest (7000, nullptr);
    EXPECT_TRUE (check.updateFetchedLive) << check.updateError;
    EXPECT_TRUE (check.catalogFetchedLive) << check.catalogError;
    EXPECT_FALSE (check.catalogFromCache);
    EXPECT_EQ (check.catalogFailure, BelvarionDistribution::none);
    EXPECT_EQ (check.updateFailure, BelvarionDistribution::none);
    ASSERT_TRUE (check.manifest.ok);
    ASSERT_TRUE (check.manifest.starterPack().has_value());
    EXPECT_EQ (check.manifest.starterPack()->id, "pad-continuo");
    // The cache holds the text as received, CRLF included, and not the normalised form.
    EXPECT_EQ (cachedManifestFile().loadFileAsString(), manifest);
    EXPECT_TRUE (log.startingWith ("Belvarion distribution check:").isEmpty());

    // Offline later: the check falls back to the fresh caches and says so in one line.
    server.stop();
    const auto offline = checkRemoteManifest (7000, nullptr);
    EXPECT_TRUE (offline.updateFromCache);
    EXPECT_TRUE (offline.catalogFromCache);
    EXPECT_TRUE (offline.manifest.ok);
    // The failure is still reported although the cache supplied a usable manifest, so
    // `manifest.ok` and `catalogFailure` have to be read separately.
    EXPECT_EQ (offline.catalogFailure, BelvarionDistribution::noConnection);

    // The same capture covers both checks. The live one logged nothing, so the single line belongs
    // to the offline one, and its HTTP codes are 0 because no response arrived.
    const auto lines = log.startingWith ("Belvarion distribution check: update=");
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].contains (" catalog=" + redirect.url ("/app/android/manifest.json?retry=1") + ": HTTPS indisponivel"));
    EXPECT_TRUE (lines[0].endsWith (" update_http=0 catalog_http=0"));

    // Without network and at any age the cached manifest is still read against the accepted digest.
    ASSERT_TRUE (cachedManifestTimeFile().replaceWithText ("0"));
    EXPECT_TRUE (loadCachedManifest().ok);
}

TEST_F (DistributionCheck, AManifestThatDoesNotMatchIsRefusedButThePolicyStands)
{
    const auto manifest = legacyManifest();
    servePolicyFor (manifest);
    // One added space is enough to break the match with the signed digest.
    serveManifest (manifest + " ");

    const auto check = checkRemoteManifest (7000, nullptr);
    EXPECT_TRUE (check.updateFetchedLive);
    EXPECT_TRUE (check.policy.accepted);
    EXPECT_FALSE (check.manifest.ok);
    EXPECT_EQ (check.catalogFailure, BelvarionDistribution::notValidated);
    EXPECT_EQ (check.catalogError, redirect.url ("/app/android/manifest.json?retry=1")
                                       + " / HTTP 200: Manifesto nao corresponde ao SHA-256 assinado");
    // The refused text must not reach the cache, or a later offline check would find it there.
    EXPECT_FALSE (cachedManifestFile().exists());
    // The empty value after `update=` shows that only the catalogue half failed.
    EXPECT_EQ (log.startingWith ("Belvarion distribution check: update= catalog=").size(), 1);
}

TEST_F (DistributionCheck, WithoutAnyAcceptedPolicyTheCatalogueIsBlockedQuietly)
{
    // Stopped before the first check, so no policy has ever been stored in the fresh folder.
    // Without a policy there is no digest to hold a manifest against, and the catalogue reports
    // the same connection failure as the policy.
    server.stop();
    const auto check = checkRemoteManifest (1000, nullptr);
    EXPECT_EQ (check.catalogError, "Catalogo bloqueado: politica assinada sem SHA-256 confiavel");
    EXPECT_EQ (check.catalogFailure, BelvarionDistribution::noConnection);
    EXPECT_EQ (check.updateFailure, BelvarionDistribution::noConnection);
    EXPECT_FALSE (check.manifest.ok);
    EXPECT_TRUE (log.startingWith ("Belvarion distribution check:").isEmpty());
}

TEST_F (DistributionCheck, AStaleManifestCacheIsNotUsedByTheCheck)
{
    const auto manifest = legacyManifest();
    servePolicyFor (manifest);
    serveManifest (manifest);
    ASSERT_TRUE (checkRemoteManifest (7000, nullptr).catalogFetchedLive);

    // The policy route stays good, so a trusted digest is available and only the live manifest
    // fails. The cached copy still matches that digest; its age of 8 days, 691,200,000 ms, is what
    // rules it out. `loadCachedManifest` applies no such age limit.
    serveManifest ("gone", 500);
    ASSERT_TRUE (cachedManifestTimeFile().replaceWithText (juce::String (juce::Time::currentTimeMillis() - 8 * 86400000LL)));

    const auto check = checkRemoteManifest (7000, nullptr);
    EXPECT_FALSE (check.catalogFromCache);
    EXPECT_FALSE (check.manifest.ok);
    EXPECT_EQ (check.catalogFailure, BelvarionDistribution::serverError);
    EXPECT_EQ (check.catalogError, redirect.url ("/app/android/manifest.json?retry=1") + " / HTTP 500: Resposta HTTP sem sucesso");
}

TEST_F (DistributionCheck, AManifestAtTheLimitIsReadOneByteMoreFailsInTheFetch)
{
    // A legacy manifest padded with spaces to exactly 2 MiB.
    auto text = legacyManifest();
    // Cuts the closing brace and LF, pads, and puts them back: (length - 2) + (limit - length) + 2
    // = limit. The spaces sit inside the object, so the JSON stays valid.
    text = text.substring (0, text.length() - 2) + juce::String::repeatedString (" ", manifestByteLimit - (int) text.length())
           + "}\n";
    // The padding counts characters but the limit counts bytes; they agree only while the text is
    // plain ASCII.
    ASSERT_EQ ((int) text.getNumBytesAsUTF8(), manifestByteLimit);

    servePolicyFor (text);
    serveManifest (text);
    EXPECT_TRUE (checkRemoteManifest (7000, nullptr).catalogFetchedLive);

    // The new policy signs the longer text, so its digest would match and size is the only reason
    // left to refuse it. It carries serial 2, one above the policy accepted just before.
    servePolicyFor (text + " ", 2);
    serveManifest (text + " ");
    const auto over = checkRemoteManifest (7000, nullptr);
    EXPECT_FALSE (over.catalogFetchedLive);
    // No HTTP status in the message: the fetch gives up on the size itself, before the text gets
    // to the parser.
    EXPECT_EQ (over.catalogError, redirect.url ("/app/android/manifest.json?retry=1") + ": Resposta excedeu tamanho ou prazo");
}
