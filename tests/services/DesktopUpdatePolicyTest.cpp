// The desktop update policy: the envelope and payload messages in their order, the installer rule, the anti-replay
// serial and the state file, the decisions for a build, and the fetch over a local server.

#include "services/DesktopUpdatePolicy.h"
#include "services/DistributionConfig.h"
#include "services/DistributionValues.h"
#include "tests/services/DesktopUpdateSupport.h"
#include "tests/services/ServicesTestSupport.h"
#include "tests/support/DistributionRedirect.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace BelvarionDesktopUpdate;
using namespace belvarion::test::services;
using belvarion::test::DistributionRedirect;
using belvarion::test::LocalHttpServer;
using belvarion::test::LogCapture;

namespace desktopUpdatePolicy
{

namespace
{
    constexpr juce::int64 now = 1797318098; // Tue, 15 Dec 2026 07:01:38 GMT
    const juce::String desktopDigest = juce::String::repeatedString ("3c", 32);

    using Members = std::vector<std::pair<juce::String, juce::String>>;

    Members with (Members m, const juce::String& name, const juce::String& raw)
    {
        for (auto& p : m)
            if (p.first == name)
                p.second = raw;

        return m;
    }

    juce::String member (const char* suffix)
    {
        return juce::String (installerPlatformPrefix) + suffix;
    }

    DesktopPolicySpec spec (int serial = 1)
    {
        DesktopPolicySpec s;
        s.now = now;
        s.serial = serial;
        s.installerUrl = "https://dist.belvarion.app/desktop/Belvarion-1.7.0.deb";
        s.installerSha256 = desktopDigest;
        s.installerBytes = 5000000;
        return s;
    }

    juce::String signedPayload (const Payload& p)
    {
        return signedEnvelope (p.json(), 0, 1);
    }

    class DesktopPolicy : public ::testing::Test
    {
    protected:
        // Refuses the document and checks that nothing of it was kept.
        juce::String refusal (const juce::String& document)
        {
            Policy policy;
            policy.latestVersionCode = 99; // must be reset
            juce::String error;
            EXPECT_FALSE (parseSignedPolicy (document, policy, error));
            EXPECT_FALSE (policy.verified);
            EXPECT_EQ (policy.latestVersionCode, 0);
            EXPECT_EQ (policy.policySerial, 0);
            return error;
        }

        Policy accepted (const juce::String& document)
        {
            Policy policy;
            juce::String error;
            EXPECT_TRUE (parseSignedPolicy (document, policy, error)) << error;
            EXPECT_TRUE (error.isEmpty());
            return policy;
        }

        TestKeys keys;
        ScopedFreshPlaces places { "desktop-policy" };
    };
}

TEST_F (DesktopPolicy, AValidPolicyIsReadWholeAndRaisesTheStoredSerial)
{
    auto s = spec (7);
    s.message = "  Corrige o pedal de sustain  ";
    const auto policy = accepted (s.signedDocument());

    EXPECT_TRUE (policy.verified);
    EXPECT_EQ (policy.schemaVersion, 1);
    EXPECT_EQ (policy.policySerial, 7);
    EXPECT_EQ (policy.revokesPolicySerial, 0);
    EXPECT_EQ (policy.latestVersionCode, 10700);
    EXPECT_EQ (policy.minimumVersionCode, 100);
    EXPECT_EQ (policy.issuedAt, now - 3600);
    EXPECT_EQ (policy.expiresAt, now + 30 * 86400);
    EXPECT_EQ (policy.mode, "normal");
    EXPECT_EQ (policy.latestVersionName, "1.7.0");
    EXPECT_EQ (policy.updateMessage, "  Corrige o pedal de sustain  "); // the message is not trimmed
    EXPECT_EQ (policy.installerUrl, "https://dist.belvarion.app/desktop/Belvarion-1.7.0.deb");
    EXPECT_EQ (policy.installerSha256, desktopDigest);
    EXPECT_EQ (policy.installerBytes, 5000000);
    EXPECT_TRUE (policy.hasPublishedInstaller());

    ASSERT_EQ (updateStateFile(), places.data.getChildFile ("update-state.json"));
    EXPECT_EQ (updateStateFile().loadFileAsString(), "{\"highest_policy_serial\":7}");
}

TEST_F (DesktopPolicy, EnvelopeFaultsGiveTheirMessagesInOrder)
{
    const auto payload = spec().payload().json();
    const auto good = signedEnvelopeMembers (payload, 0, 1);
    const auto payloadB64 = base64 (bytesOf (payload));
    const auto signatureB64 = base64 (TestKeys::sign (bytesOf (payload)));
    juce::MemoryBlock flipped = bytesOf (payload);
    static_cast<char*> (flipped.getData())[20] ^= 0x01;

    const struct { const char* name; juce::String text; juce::String message; } cases[] = {
        { "empty", "", "Politica vazia ou grande demais" },
        { "over 32768 bytes", envelopeText (with (good, "payload", quoted (juce::String::repeatedString ("A", 32800)))),
          "Politica vazia ou grande demais" },
        { "not JSON", "{\"schema_version\":", "JSON da politica invalido" },
        { "a repeated member", envelopeText ([&] { auto m = good; m.push_back ({ "key_id", quoted (keyIds[0]) }); return m; }()),
          "JSON da politica invalido" },
        { "an array", "[1,2,3,4,5]", "Envelope assinado invalido" },
        { "a sixth member", envelopeText ([&] { auto m = good; m.push_back ({ "extra", "1" }); return m; }()),
          "Envelope assinado invalido" },
        { "four members", envelopeText (Members (good.begin(), good.end() - 1)), "Envelope assinado invalido" },
        { "the Android schema 2", envelopeText (with (good, "schema_version", "2")),
          "Algoritmo, chave ou Base64 da politica rejeitados" },
        { "schema 1.5", envelopeText (with (good, "schema_version", "1.5")),
          "Algoritmo, chave ou Base64 da politica rejeitados" },
        { "schema as text", envelopeText (with (good, "schema_version", "\"1\"")),
          "Algoritmo, chave ou Base64 da politica rejeitados" },
        { "algorithm in other case", envelopeText (with (good, "algorithm", quoted ("SHA256withrsa"))),
          "Algoritmo, chave ou Base64 da politica rejeitados" },
        { "unknown key id", envelopeText (with (good, "key_id", quoted ("belvarion-update-2026-02"))),
          "Algoritmo, chave ou Base64 da politica rejeitados" },
        { "white space inside the payload", envelopeText (with (good, "payload", quoted (payloadB64.substring (0, 8) + " " + payloadB64.substring (9)))),
          "Algoritmo, chave ou Base64 da politica rejeitados" },
        { "payload not a multiple of 4", envelopeText (with (good, "payload", quoted (payloadB64 + "A"))),
          "Algoritmo, chave ou Base64 da politica rejeitados" },
        { "signature of 511 characters", envelopeText (with (good, "signature", quoted (signatureB64.substring (1)))),
          "Algoritmo, chave ou Base64 da politica rejeitados" },
        { "padding inside the payload", envelopeText (with (good, "payload", quoted ("AA==" + payloadB64))),
          "Base64 da politica invalido" },
        { "a 512-character signature of 382 bytes", envelopeText (with (good, "signature", quoted (signatureB64.substring (0, 508) + "AA=="))),
          "Base64 da politica invalido" },
        { "one payload byte changed", envelopeText (with (good, "payload", quoted (base64 (flipped)))),
          "Assinatura da politica de atualizacao invalida" },
        { "signed under another row", envelopeText (with (good, "key_id", quoted (keyIds[1]))),
          "Assinatura da politica de atualizacao invalida" },
        { "signed by a key outside the table",
          envelopeText (with (good, "signature", quoted (base64 (TestKeys::signWithStranger (bytesOf (payload)))))),
          "Assinatura da politica de atualizacao invalida" },
    };

    for (auto& c : cases)
        EXPECT_EQ (refusal (c.text), c.message) << c.name;

    EXPECT_FALSE (updateStateFile().exists()) << "a refused document never touches the state";

    // White space around the text members is ignored.
    auto padded = good;

    for (auto& m : padded)
        if (m.second.startsWithChar ('"'))
            m.second = quoted ("  " + m.second.unquoted() + "\n");

    EXPECT_TRUE (accepted (envelopeText (padded)).verified);
}

TEST_F (DesktopPolicy, PayloadFaultsGiveTheirMessages)
{
    const auto base = spec().payload();
    const juce::String other (juce::String (installerPlatformPrefix) == "mac" ? "linux" : "mac");

    const juce::String numeric ("Campos numericos da politica rejeitados");
    const juce::String incoherent ("Valores da politica incoerentes");
    const juce::String members ("Payload com conjunto de campos inesperado");

    const struct { const char* name; juce::String document; juce::String message; } cases[] = {
        { "payload not JSON", signedEnvelope ("{\"schema_version\":1,", 0, 1), "Payload assinado nao e JSON valido" },
        { "payload not UTF-8", [&] {
              const std::string text ("{\"a\":\"\xff\"}");
              juce::MemoryBlock bad (text.data(), text.size());
              return envelopeText ({ { "schema_version", "1" }, { "algorithm", quoted ("SHA256withRSA") },
                                     { "key_id", quoted (keyIds[0]) }, { "payload", quoted (base64 (bad)) },
                                     { "signature", quoted (base64 (TestKeys::sign (bad))) } });
          }(), "Payload assinado nao e JSON valido" },
        { "payload an array", signedEnvelope ("[1]", 0, 1), members },
        { "16 members", signedPayload (Payload (base).remove (other + "_installer_bytes")), members },
        { "18 members", signedPayload (Payload (base).add ("channel", quoted ("beta"))), members },
        { "serial 7.5", signedPayload (Payload (base).set ("policy_serial", "7.5")), numeric },
        { "serial -1", signedPayload (Payload (base).set ("policy_serial", "-1")), numeric },
        { "serial as text", signedPayload (Payload (base).set ("policy_serial", "\"7\"")), numeric },
        { "serial above the bound", signedPayload (Payload (base).set ("policy_serial", "1000000001")), numeric },
        { "expiry after 2100", signedPayload (Payload (base).set ("expires_at", "4102444801")), numeric },
        { "installer of more than 1 GiB", signedPayload (Payload (base).set (member ("_installer_bytes"), "1073741825")), numeric },
        { "an integer missing, the count kept", signedPayload (Payload (base).remove ("issued_at").add ("channel", "1")), numeric },
        { "schema 2 inside", signedPayload (Payload (base).set ("schema_version", "2")), incoherent },
        { "serial 0", signedPayload (Payload (base).set ("policy_serial", "0")), incoherent },
        { "normal mode revoking 3", signedPayload (Payload (base).set ("revokes_policy_serial", "3")), incoherent },
        { "rollback revoking nothing", signedPayload (Payload (base).setText ("mode", "rollback")), incoherent },
        { "mode unknown", signedPayload (Payload (base).setText ("mode", "Normal")), incoherent },
        { "latest below minimum", signedPayload (Payload (base).set ("latest_version_code", "99")), incoherent },
        { "minimum 0", signedPayload (Payload (base).set ("minimum_version_code", "0")), incoherent },
        { "issued at expiry", signedPayload (Payload (base).set ("issued_at", juce::String (now + 30 * 86400))), incoherent },
        { "another product", signedPayload (Payload (base).setText ("product_id", BelvarionServices::applicationPackageIdentifier)), incoherent },
        { "version name with a space", signedPayload (Payload (base).setText ("latest_version_name", "1.7 beta")), incoherent },
        { "version name of 49 characters", signedPayload (Payload (base).setText ("latest_version_name", juce::String::repeatedString ("1", 49))), incoherent },
        { "message with a line break", signedPayload (Payload (base).setText ("update_message", "linha 1\nlinha 2")), incoherent },
        { "message with a tab", signedPayload (Payload (base).setText ("update_message", "a\tb")), incoherent },
        { "message of 641 characters", signedPayload (Payload (base).setText ("update_message", juce::String::repeatedString ("m", 641))), incoherent },
    };

    for (auto& c : cases)
        EXPECT_EQ (refusal (c.document), c.message) << c.name;

    // The edges that pass, each against an empty state.
    const auto acceptedFresh = [this] (const juce::String& document)
    {
        updateStateFile().deleteFile();
        return accepted (document);
    };

    EXPECT_EQ (acceptedFresh (signedPayload (Payload (base).set ("policy_serial", "7.0"))).policySerial, 7);
    EXPECT_EQ (acceptedFresh (signedPayload (Payload (base).setText ("update_message", juce::String::repeatedString ("m", 640)))).updateMessage.length(), 640);
    EXPECT_EQ (acceptedFresh (signedPayload (Payload (base).setText ("mode", "rollback").set ("revokes_policy_serial", "6").set ("policy_serial", "8"))).mode, "rollback");
    EXPECT_EQ (acceptedFresh (signedPayload (Payload (base).setText ("latest_version_name", " 1.7.0+build_2-rc "))).latestVersionName, "1.7.0+build_2-rc");
}

TEST_F (DesktopPolicy, TheInstallerIsKeptOnlyWhenItsUrlDigestAndSizeAreTrusted)
{
    const struct { const char* name; juce::String url; juce::String sha; juce::int64 bytes; bool kept; } cases[] = {
        { "the service's own host", "https://dist.belvarion.app/desktop/B.deb", desktopDigest, 10, true },
        { "a host below it", "https://cdn.dist.belvarion.app/desktop/B.deb", desktopDigest, 10, true },
        { "a port and capitals", "https://DIST.Belvarion.APP:8443/desktop/B.deb", desktopDigest, 10, true },
        { "no path", "https://dist.belvarion.app", desktopDigest, 10, true },
        { "a digest in capitals is lower-cased", "https://dist.belvarion.app/B.deb", desktopDigest.toUpperCase(), 10, true },
        { "another host", "https://downloads.example.com/B.deb", desktopDigest, 10, false },
        { "a longer name ending alike", "https://evildist.belvarion.app/B.deb", desktopDigest, 10, false },
        { "the domain as a prefix", "https://dist.belvarion.app.example.com/B.deb", desktopDigest, 10, false },
        { "a user part hiding the real host", "https://dist.belvarion.app:443@example.com/B.deb", desktopDigest, 10, false },
        { "plain http", "http://dist.belvarion.app/B.deb", desktopDigest, 10, false },
        { "scheme in capitals", "HTTPS://dist.belvarion.app/B.deb", desktopDigest, 10, false },
        { "an empty port", "https://dist.belvarion.app:/B.deb", desktopDigest, 10, false },
        { "over 512 characters", "https://dist.belvarion.app/" + juce::String::repeatedString ("a", 486), desktopDigest, 10, false },
        { "a digest of 63 characters", "https://dist.belvarion.app/B.deb", desktopDigest.substring (1), 10, false },
        { "a digest with a non-hex letter", "https://dist.belvarion.app/B.deb", desktopDigest.substring (1) + "g", 10, false },
        { "size 0", "https://dist.belvarion.app/B.deb", desktopDigest, 0, false },
    };

    for (auto& c : cases)
    {
        auto s = spec();
        s.installerUrl = c.url;
        s.installerSha256 = c.sha;
        s.installerBytes = c.bytes;
        const auto policy = accepted (s.signedDocument());

        EXPECT_TRUE (policy.verified) << c.name;
        EXPECT_EQ (policy.hasPublishedInstaller(), c.kept) << c.name;
        EXPECT_EQ (policy.installerUrl, c.kept ? c.url : juce::String()) << c.name;
        EXPECT_EQ (policy.installerSha256, c.kept ? desktopDigest : juce::String()) << c.name;
        EXPECT_EQ (policy.installerBytes, c.kept ? c.bytes : 0) << c.name;
    }

    EXPECT_TRUE (isTrustedHttpsUrl ("https://dist.belvarion.app/" + juce::String::repeatedString ("a", 485))); // 512

    // The domain follows the distribution address in use.
    ASSERT_TRUE (BelvarionServices::setDistributionBaseUrl ("https://mirror.example.org:8443"));
    EXPECT_TRUE (isTrustedHttpsUrl ("https://mirror.example.org/B.deb"));
    EXPECT_FALSE (isTrustedHttpsUrl ("https://dist.belvarion.app/B.deb"));
    BelvarionServices::setDistributionBaseUrl ({});
}

TEST_F (DesktopPolicy, AnEqualSerialIsAcceptedALowerOneIsRefusedNamingBoth)
{
    // Written by hand with its own spacing: an equal serial must leave it exactly as it is.
    const juce::String stored ("{ \"highest_policy_serial\": 5, \"last_installed_sha256\": \"" + desktopDigest + "\" }");
    ASSERT_TRUE (updateStateFile().replaceWithText (stored));

    EXPECT_EQ (refusal (spec (4).signedDocument()), "Politica mais antiga que a ultima aceita (serial 4 < 5)");
    EXPECT_EQ (updateStateFile().loadFileAsString(), stored);

    EXPECT_EQ (accepted (spec (5).signedDocument()).policySerial, 5);
    EXPECT_EQ (updateStateFile().loadFileAsString(), stored) << "an equal serial does not rewrite the file";

    EXPECT_EQ (accepted (spec (6).signedDocument()).policySerial, 6);
    EXPECT_EQ (updateStateFile().loadFileAsString(),
               "{\"highest_policy_serial\":6,\"last_installed_sha256\":\"" + desktopDigest + "\"}");

    EXPECT_EQ (refusal (spec (5).signedDocument()), "Politica mais antiga que a ultima aceita (serial 5 < 6)");
}

TEST_F (DesktopPolicy, TheStateFileReadsDefensivelyAndIsWrittenWhole)
{
    const struct { const char* name; const char* text; int serial; juce::String sha; } cases[] = {
        { "both members", "{\"highest_policy_serial\":12,\"last_installed_sha256\":\"3C3C3C3C3C3C3C3C3C3C3C3C3C3C3C3C3C3C3C3C3C3C3C3C3C3C3C3C3C3C3C3C\"}", 12, desktopDigest },
        { "serial only", "{\"highest_policy_serial\":3}", 3, {} },
        { "serial 4.0", "{\"highest_policy_serial\":4.0}", 4, {} },
        { "negative serial", "{\"highest_policy_serial\":-3}", 0, {} },
        { "serial as text", "{\"highest_policy_serial\":\"9\"}", 0, {} },
        { "serial above the bound", "{\"highest_policy_serial\":1000000001}", 0, {} },
        { "digest of 63 characters", "{\"highest_policy_serial\":2,\"last_installed_sha256\":\"3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3\"}", 2, {} },
        { "not JSON", "{\"highest_policy_serial\":", 0, {} },
        { "an array", "[12]", 0, {} },
        { "empty", "", 0, {} },
    };

    for (auto& c : cases)
    {
        ASSERT_TRUE (updateStateFile().replaceWithText (c.text));
        const auto state = loadUpdateState();
        EXPECT_EQ (state.highestPolicySerial, c.serial) << c.name;
        EXPECT_EQ (state.lastInstalledSha256, c.sha) << c.name;
    }

    ASSERT_TRUE (updateStateFile().deleteFile());
    EXPECT_EQ (loadUpdateState().highestPolicySerial, 0);

    // A damaged file lowers the floor to 0: any signed serial is taken again.
    ASSERT_TRUE (updateStateFile().replaceWithText ("garbage"));
    EXPECT_EQ (accepted (spec (1).signedDocument()).policySerial, 1);
    EXPECT_EQ (updateStateFile().loadFileAsString(), "{\"highest_policy_serial\":1}");

    // The installer record: lower-cased, anything but 64 hex digits ignored, never clearing what is stored.
    rememberInstallerWasRun (desktopDigest.toUpperCase());
    EXPECT_EQ (updateStateFile().loadFileAsString(), "{\"highest_policy_serial\":1,\"last_installed_sha256\":\"" + desktopDigest + "\"}");

    for (auto* ignored : { "", "abc", "3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3cz" })
        rememberInstallerWasRun (ignored);

    EXPECT_EQ (loadUpdateState().lastInstalledSha256, desktopDigest);
}

TEST (DesktopDecision, TheQaCheckDeadlineTakesWholeSecondsAndFallsBackToFiveSeconds)
{
    EXPECT_EQ (desktopUpdateCheckBudgetMs, 5000);

    struct Case { const char* value; int ms; };

    for (auto c : { Case { "1", 1000 }, Case { " 2 ", 2000 }, Case { "600", 600000 }, Case { "", 5000 },
                    Case { "0", 5000 }, Case { "601", 5000 }, Case { "-1", 5000 }, Case { "1.5", 5000 },
                    Case { "um", 5000 }, Case { "99999999999", 5000 } })
        EXPECT_EQ (updateCheckBudgetMsFrom (c.value), c.ms) << "\"" << c.value << "\"";
}

TEST (DesktopDecision, TheBuildIsJudgedAgainstTheLatestAndTheMinimum)
{
    Policy base;
    base.verified = true;
    base.latestVersionCode = 10700;
    base.minimumVersionCode = 10600;
    base.expiresAt = 1797336000; // 15 Dec 2026 12:00:00 UTC: the same day in every time zone within 11 hours
    base.latestVersionName = "1.7.0";

    auto withInstaller = base;
    withInstaller.installerUrl = "https://dist.belvarion.app/B.deb";
    withInstaller.installerSha256 = desktopDigest;
    withInstaller.installerBytes = 10;

    auto unverified = withInstaller;
    unverified.verified = false;

    const struct { const char* name; Policy policy; juce::int64 now; int build; Decision decision; const char* error; } cases[] = {
        { "not verified", unverified, now, 10000, Decision::undecided, "Politica nao validada" },
        { "expired", withInstaller, 1797336001, 10000, Decision::undecided, "Politica vencida em 15 Dec 2026" },
        { "at the expiry second", withInstaller, 1797336000, 10000, Decision::updateRequired, "" },
        { "no version code", withInstaller, now, 0, Decision::undecided, "Build sem BELVARION_VERSION_CODE" },
        { "a negative version code", withInstaller, now, -5, Decision::undecided, "Build sem BELVARION_VERSION_CODE" },
        { "at the latest", withInstaller, now, 10700, Decision::upToDate, "" },
        { "above the latest", withInstaller, now, 10800, Decision::upToDate, "" },
        { "between", withInstaller, now, 10666, Decision::updateAvailable, "" },
        { "at the minimum", withInstaller, now, 10600, Decision::updateAvailable, "" },
        { "below the minimum", withInstaller, now, 10599, Decision::updateRequired, "" },
        { "below the minimum without an installer", base, now, 10599, Decision::updateAvailable,
          "Abaixo do minimo, mas sem instalador publicado" },
    };

    for (auto& c : cases)
    {
        juce::String error ("left over");
        EXPECT_EQ (decideFor (c.policy, c.now, c.build, error), c.decision) << c.name;
        EXPECT_EQ (error, c.error) << c.name;
    }

    // The running build's code comes from its version name.
    EXPECT_EQ (buildVersionCode, 10666);
    EXPECT_EQ (versionCodeOf ("2.0.1"), 20001);
    EXPECT_EQ (versionCodeOf ("1.100.0"), 0);
    EXPECT_EQ (versionCodeOf ("1.6"), 0);
    EXPECT_EQ (versionCodeOf ("1..6"), 0);
    EXPECT_EQ (versionCodeOf ("1.6.6a"), 0);
}

//======================================================================================================================

namespace
{
    class DesktopFetch : public ::testing::Test
    {
    protected:
        void SetUp() override { ASSERT_TRUE (server.start()); }

        void publish (const juce::String& document, std::vector<std::pair<std::string, std::string>> headers = {})
        {
            LocalHttpServer::Response r;
            r.body = document.toStdString();
            r.headers = std::move (headers);
            server.setRoute (desktopPolicyPath, r);
        }

        DesktopPolicySpec live (int latest, int minimum)
        {
            DesktopPolicySpec s;
            s.now = belvarion::test::services::nowSeconds();
            s.latest = latest;
            s.minimum = minimum;
            s.installerUrl = redirect.url ("/desktop/Belvarion-1.7.0.deb");
            s.installerSha256 = desktopDigest;
            s.installerBytes = 1000;
            return s;
        }

        Decision fetch (juce::String& error)
        {
            Policy policy;
            return fetch (policy, error);
        }

        Decision fetch (Policy& policy, juce::String& error) { return fetchPolicy (policy, error); }

        TestKeys keys;
        ScopedFreshPlaces places { "desktop-fetch" };
        LocalHttpServer server;
        DistributionRedirect redirect { server };
    };
}

TEST_F (DesktopFetch, TheDecisionFollowsTheBuildsVersionCode)
{
    const struct { int latest, minimum; Decision decision; } cases[] = {
        { 10666, 100, Decision::upToDate },
        { 10667, 10666, Decision::updateAvailable },
        { 10700, 10667, Decision::updateRequired },
    };

    for (auto& c : cases)
    {
        publish (live (c.latest, c.minimum).signedDocument());
        Policy policy;
        juce::String error;
        EXPECT_EQ (fetch (policy, error), c.decision) << c.latest << "/" << c.minimum;
        EXPECT_TRUE (error.isEmpty()) << error;
        EXPECT_TRUE (policy.verified);
    }

    const auto request = server.requests().back();
    EXPECT_EQ (request.method, "GET");
    EXPECT_EQ (request.target, desktopPolicyPath);
}

TEST_F (DesktopFetch, ResponsesThatCarryNoPolicyAreUndecided)
{
    const auto document = live (10700, 100).signedDocument();

    LocalHttpServer::Response notFound;
    notFound.status = 404;
    notFound.body = document.toStdString(); // a valid document behind an error status is not read

    LocalHttpServer::Response empty;

    // Exactly at the limit: the document padded with white space to 32768 bytes is read.
    LocalHttpServer::Response atLimit;
    atLimit.body = document.toStdString() + std::string ((size_t) (32768 - document.getNumBytesAsUTF8()), ' ');
    auto overLimit = atLimit;
    overLimit.body += " ";

    LocalHttpServer::Response garbage;
    garbage.body = "<html>manutencao</html>";

    const struct { const char* name; LocalHttpServer::Response response; Decision decision; const char* error; } cases[] = {
        { "404", notFound, Decision::undecided, "Servidor de atualizacao respondeu 404" },
        { "empty body", empty, Decision::undecided, "Resposta vazia ou grande demais" },
        { "32768 bytes", atLimit, Decision::updateAvailable, "" },
        { "32769 bytes", overLimit, Decision::undecided, "Resposta vazia ou grande demais" },
        { "not a policy", garbage, Decision::undecided, "JSON da politica invalido" },
    };

    for (auto& c : cases)
    {
        server.setRoute (desktopPolicyPath, c.response);
        juce::String error;
        EXPECT_EQ (fetch (error), c.decision) << c.name;
        EXPECT_EQ (error, c.error) << c.name;
    }
}

TEST_F (DesktopFetch, UpToTwoRedirectsAreFollowed)
{
    const auto hop = [] (const std::string& to)
    {
        LocalHttpServer::Response r;
        r.status = 302;
        r.headers = { { "Location", to } };
        return r;
    };

    LocalHttpServer::Response document;
    document.body = live (10700, 100).signedDocument().toStdString();
    server.setRoute ("/final", document);
    server.setRoute ("/hop1", hop ("https://dist.belvarion.test/final")); // an absolute https address
    server.setRoute ("/hop0", hop ("/hop1"));                             // a path on the same origin

    const struct { const char* firstHop; Decision decision; const char* error; } cases[] = {
        { "/final", Decision::updateAvailable, "" },
        { "/hop1", Decision::updateAvailable, "" },
        { "/hop0", Decision::undecided, "Servidor de atualizacao respondeu 302" },
        { "http://dist.belvarion.test/final", Decision::undecided, "Servidor de atualizacao respondeu 302" },
    };

    for (auto& c : cases)
    {
        server.setRoute (desktopPolicyPath, hop (c.firstHop));
        juce::String error;
        EXPECT_EQ (fetch (error), c.decision) << c.firstHop;
        EXPECT_EQ (error, c.error) << c.firstHop;
    }
}

TEST_F (DesktopFetch, TheServersDateDecidesExpiryWhenItIsReadable)
{
    auto s = live (10700, 100);
    s.now = nowSeconds();

    // The policy is valid now and for 30 days; a server date in 2099 is past its expiry.
    const auto document = s.signedDocument();
    const auto expiry = juce::Time ((s.now + 30 * 86400) * 1000).toString (true, false);

    const struct { const char* name; std::string date; Decision decision; juce::String error; } cases[] = {
        { "a date in 2099", "Thu, 01 Jan 2099 00:00:00 GMT", Decision::undecided, "Politica vencida em " + expiry },
        { "a date before 2020", "Sun, 06 Nov 1994 08:49:37 GMT", Decision::updateAvailable, "" },
        { "an unreadable date", "yesterday", Decision::updateAvailable, "" },
        { "the date in lower case letters", "thu, 01 jan 2099 00:00:00 gmt", Decision::updateAvailable, "" },
    };

    for (auto& c : cases)
    {
        LocalHttpServer::Response r;
        r.body = document.toStdString();
        r.headers = { { "date", c.date } }; // header names compare without regard to case
        server.setRoute (desktopPolicyPath, r);

        juce::String error;
        EXPECT_EQ (fetch (error), c.decision) << c.name;
        EXPECT_EQ (error, c.error) << c.name;
    }
}

TEST_F (DesktopFetch, AnInstallerAlreadyRunMakesARequiredUpdateOptional)
{
    LogCapture logs;
    publish (live (10700, 10667).signedDocument());

    juce::String error;
    EXPECT_EQ (fetch (error), Decision::updateRequired);

    rememberInstallerWasRun (juce::String::repeatedString ("ab", 32)); // another installer: no effect
    EXPECT_EQ (fetch (error), Decision::updateRequired);

    rememberInstallerWasRun (desktopDigest);
    Policy policy;
    EXPECT_EQ (fetch (policy, error), Decision::updateAvailable);
    EXPECT_EQ (error, "Instalador 3c3c3c3c3c3c ja foi executado e a versao continua abaixo do minimo");
    EXPECT_TRUE (policy.hasPublishedInstaller()) << "the update is still offered";
    EXPECT_EQ (logs.startingWith ("[update] "),
               juce::StringArray ("[update] Instalador 3c3c3c3c3c3c ja foi executado e a versao continua abaixo do minimo"));

    // An optional update is not affected by the record.
    publish (live (10700, 100).signedDocument());
    EXPECT_EQ (fetch (error), Decision::updateAvailable);
    EXPECT_TRUE (error.isEmpty());
}

TEST (DesktopFetchOffline, AClosedPortIsNoResponseAfterThreeAttempts)
{
    ScopedFreshPlaces places { "desktop-offline" };
    const auto port = LocalHttpServer::closedPort();
    ASSERT_TRUE (BelvarionServices::setDistributionBaseUrl ("https://127.0.0.1:" + juce::String (port)));

    Policy policy;
    juce::String error;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (fetchPolicy (policy, error), Decision::undecided);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;

    EXPECT_EQ (error, "Sem resposta do servidor de atualizacao");
    EXPECT_FALSE (policy.verified);
    EXPECT_GE (elapsed, 2 * 350.0) << "two pauses between the three attempts";
    EXPECT_FALSE (updateStateFile().exists());

    BelvarionServices::setDistributionBaseUrl ({});
}

// The whole check has one deadline, for the connection, the answer and its body together: a server that takes the
// connection and says nothing, one that sends its headers and then falls silent, and one that trickles its body
// (too fast for any stall guard) are all given up when it passes, after one request, with the answer unfinished
// (the silences end well within the 8 s stall guard, so a check that outlived its deadline would take the rest);
// an answer that comes in pieces but within it is read.
TEST_F (DesktopFetch, TheWholeCheckEndsAtItsDeadline)
{
    constexpr int budgetMs = 600;
    const auto document = live (10700, 100).signedDocument().toStdString();

    LocalHttpServer::Response silent;
    silent.body = document;
    silent.delayBeforeHeadersMs = 6000;

    LocalHttpServer::Response fallsSilent;
    fallsSilent.body = document;
    fallsSilent.dripChunkBytes = (int) document.size() / 2 + 1;
    fallsSilent.dripDelayMs = 6000;

    LocalHttpServer::Response trickling;
    trickling.body = document;
    trickling.dripChunkBytes = 4;
    trickling.dripDelayMs = 40;

    LocalHttpServer::Response inPieces;
    inPieces.body = document;
    inPieces.dripChunkBytes = 1024;
    inPieces.dripDelayMs = 40;

    const struct { const char* name; LocalHttpServer::Response response; Decision decision; const char* error; } cases[] = {
        { "silent", silent, Decision::undecided, "Servidor de atualizacao nao respondeu a tempo" },
        { "falls silent after its headers", fallsSilent, Decision::undecided, "Servidor de atualizacao nao respondeu a tempo" },
        { "trickling", trickling, Decision::undecided, "Servidor de atualizacao nao respondeu a tempo" },
        { "in pieces, within the deadline", inPieces, Decision::updateAvailable, "" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server.setRoute (desktopPolicyPath, c.response);
        const auto before = server.requestCount (desktopPolicyPath);
        const auto unfinishedBefore = server.answersLeftUnfinished (desktopPolicyPath);

        Policy policy;
        juce::String error;
        EXPECT_EQ (fetchPolicy (policy, error, nullptr, budgetMs), c.decision);

        EXPECT_EQ (error, c.error);
        EXPECT_EQ (policy.verified, c.decision != Decision::undecided);
        EXPECT_EQ (server.requestCount (desktopPolicyPath) - before, 1) << "no attempt after the deadline";

        if (c.decision == Decision::undecided)
        {
            EXPECT_TRUE (belvarion::test::pumpUntil ([&] { return server.answersLeftUnfinished (desktopPolicyPath) == unfinishedBefore + 1; },
                                                     belvarion::test::waitBoundMs))
                << "the check left before the answer's end";
        }
    }
}

TEST_F (DesktopFetch, ACancelFromAnotherThreadEndsAStalledFetch)
{
    LocalHttpServer::Response stalled;
    stalled.delayBeforeHeadersMs = 60000;
    server.setRoute (desktopPolicyPath, stalled);

    BelvarionServices::FetchInterrupt interrupt;
    std::thread canceller ([&]
    {
        // Once the request has reached the server, which holds back its answer: the fetch is stalled.
        const auto giveUp = juce::Time::getMillisecondCounter() + 10000;

        while (server.requestCount (desktopPolicyPath) == 0 && juce::Time::getMillisecondCounter() < giveUp)
            juce::Thread::sleep (2);

        interrupt.cancel();
    });

    Policy policy;
    juce::String error;
    EXPECT_EQ (fetchPolicy (policy, error, &interrupt), Decision::undecided);
    canceller.join();

    EXPECT_EQ (error, "Sem resposta do servidor de atualizacao");
    EXPECT_EQ (server.requestCount (desktopPolicyPath), 1) << "a cancelled fetch makes no further attempt";
}

} // namespace desktopUpdatePolicy
