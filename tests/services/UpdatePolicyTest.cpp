// The signed policy: the envelope's messages in their fixed order, the key table, the payload rules and the value
// checks shared with manifests and journals. Keys are made at run time; no private key is stored anywhere.

#include "services/DistributionConfig.h"
#include "services/DistributionValues.h"
#include "services/PolicyEnvelope.h"
#include "services/UpdatePolicy.h"
#include "tests/services/PolicySigning.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

using namespace BelvarionServices;
using namespace belvarion::test::services;

namespace
{
    // A fixed time handed to the parser instead of the system clock, so the edges of issue and
    // expiry can be tested to the second and do not shift with the day of the run.
    constexpr juce::int64 now = 1797318098; // Tue, 15 Dec 2026 07:01:38 GMT
    // 64 hex characters, the length the payload rules require of the catalogue digest.
    const juce::String policyDigest = juce::String::repeatedString ("ab", 32);

    using Members = std::vector<std::pair<juce::String, juce::String>>;

    // Works on its own copy, so one good list can serve many rows. The value is raw JSON: text
    // must be quoted by the caller, while 2.5 goes in bare. A name that is not in the list changes
    // nothing, so a misspelt one would leave the envelope good.
    Members with (Members m, const juce::String& name, const juce::String& raw)
    {
        for (auto& p : m)
            if (p.first == name)
                p.second = raw;

        return m;
    }

    // Besides returning the message, it checks for each caller that a refused text gives back a
    // policy neither accepted nor marked as verified. It suits only texts refused no later than
    // the signature, because of the second check.
    juce::String parseError (const juce::String& text)
    {
        juce::String error;
        const auto policy = parseUpdatePolicy (text, error, 32768, now);
        EXPECT_FALSE (policy.accepted);
        EXPECT_FALSE (policy.signatureVerified);
        EXPECT_EQ (policy.latestVersionCode, 10665); // the defaults, never a half-filled policy
        return error;
    }

    // `keys` puts the test keys in the trusted table for each test, so envelopes signed here are
    // accepted. The payload is one fixed text; tests that need faults work on copies.
    class SignedPolicy : public ::testing::Test
    {
    protected:
        TestKeys keys;
        const juce::String payload = Payload::valid (now, policyDigest).json();
    };
}

TEST_F (SignedPolicy, AValidPolicyIsReadWhole)
{
    juce::String error;
    // The last argument is the time to judge by, and it comes back below as `trustedNow`.
    const auto policy = parseUpdatePolicy (signedEnvelope (payload, 1), error, 32768, now);

    ASSERT_TRUE (policy.accepted) << error;
    EXPECT_TRUE (policy.signatureVerified);
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (policy.schemaVersion, 2);
    EXPECT_EQ (policy.policySerial, 1);
    EXPECT_EQ (policy.latestVersionCode, 10700);
    EXPECT_EQ (policy.minimumVersionCode, 10);
    EXPECT_EQ (policy.trustedNow, now);
    EXPECT_EQ (policy.latestVersionName, "1.7.0");
    EXPECT_EQ (policy.mode, "normal");
    EXPECT_EQ (policy.catalogSha256, policyDigest);
    // The digest covers the decoded payload text and not the envelope, so the same payload keeps
    // its digest whatever stands around it.
    EXPECT_EQ (policy.payloadSha256, sha256HexOfUtf8 (payload));
}

TEST_F (SignedPolicy, EnvelopeFaultsGiveTheirMessagesInOrder)
{
    // The five members of a good envelope. Each faulty row below changes or adds one of them, so
    // the message can be traced to that one fault.
    const auto good = signedEnvelopeMembers (payload);
    const auto payloadB64 = base64 (bytesOf (payload));
    // 512 Base64 characters without padding, which is 384 bytes, the size of a signature by a
    // 3072-bit RSA key.
    const auto signatureB64 = base64 (TestKeys::sign (bytesOf (payload)));

    // A 512-character signature ending in "==" decodes to 382 bytes.
    const auto shortSignature = signatureB64.substring (0, 508) + "AA==";

    juce::MemoryBlock flipped = bytesOf (payload);
    // Flips one bit and keeps the length, so the Base64 stays well formed and only the signature
    // can notice.
    static_cast<char*> (flipped.getData())[10] ^= 0x01;

    // Rows follow the order of the checks: size, JSON, shape, members, Base64, signature. The
    // space in the payload replaces a character, so the length stays a multiple of 4 and the
    // character itself is the fault. `AA==` in front keeps both length and alphabet good, so that
    // row gets as far as decoding. A null message marks rows where only the start of the JSON
    // error is fixed.
    const struct { const char* name; juce::String text; const char* message; } cases[] = {
        { "empty", "", "Politica vazia ou grande demais" },
        { "over the byte limit", envelopeText (with (good, "payload", quoted (juce::String::repeatedString ("A", 33000)))),
          "Politica vazia ou grande demais" },
        { "not JSON", "{\"schema_version\":", nullptr },
        { "an array", "[1,2,3,4,5]", "Envelope assinado invalido" },
        { "a sixth member", envelopeText ([&] { auto m = good; m.push_back ({ "extra", "1" }); return m; }()),
          "Envelope assinado invalido" },
        { "a repeated member", envelopeText ([&] { auto m = good; m.push_back ({ "key_id", quoted (keyIds[0]) }); return m; }()),
          nullptr },
        { "schema 1 read as the Android form", envelopeText (with (good, "schema_version", "1")),
          "Algoritmo, chave ou Base64 da politica rejeitados" },
        { "schema 2.5", envelopeText (with (good, "schema_version", "2.5")),
          "Algoritmo, chave ou Base64 da politica rejeitados" },
        { "schema as text", envelopeText (with (good, "schema_version", "\"2\"")),
          "Algoritmo, chave ou Base64 da politica rejeitados" },
        { "algorithm in other case", envelopeText (with (good, "algorithm", quoted ("sha256withRSA"))),
          "Algoritmo, chave ou Base64 da politica rejeitados" },
        { "key id in other case", envelopeText (with (good, "key_id", quoted ("BELVARION-update-2026-01"))),
          "Algoritmo, chave ou Base64 da politica rejeitados" },
        { "unknown key id", envelopeText (with (good, "key_id", quoted ("belvarion-update-2027-01"))),
          "Algoritmo, chave ou Base64 da politica rejeitados" },
        { "white space inside the payload", envelopeText (with (good, "payload", quoted (payloadB64.substring (0, 8) + " " + payloadB64.substring (9)))),
          "Algoritmo, chave ou Base64 da politica rejeitados" },
        { "payload not a multiple of 4", envelopeText (with (good, "payload", quoted (payloadB64 + "A"))),
          "Algoritmo, chave ou Base64 da politica rejeitados" },
        { "signature of 511 characters", envelopeText (with (good, "signature", quoted (signatureB64.substring (1)))),
          "Algoritmo, chave ou Base64 da politica rejeitados" },
        { "padding inside the payload", envelopeText (with (good, "payload", quoted ("AA==" + payloadB64))),
          "Payload Base64 invalido" },
        { "signature of 382 bytes", envelopeText (with (good, "signature", quoted (shortSignature))),
          "Assinatura criptografica da politica invalida" },
        { "one payload byte changed", envelopeText (with (good, "payload", quoted (base64 (flipped)))),
          "Assinatura criptografica da politica invalida" },
        { "signed under another row", envelopeText (with (good, "key_id", quoted (keyIds[2]))),
          "Assinatura criptografica da politica invalida" },
        { "signed by a key outside the table",
          envelopeText (with (good, "signature", quoted (base64 (TestKeys::signWithStranger (bytesOf (payload)))))),
          "Assinatura criptografica da politica invalida" },
    };

    for (auto& c : cases)
    {
        const auto error = parseError (c.text);

        // The text after the prefix comes from the JSON reader, so only the prefix is compared for
        // those rows.
        if (c.message != nullptr)
            EXPECT_EQ (error, c.message) << c.name;
        else
            EXPECT_TRUE (error.startsWith ("JSON invalido: ")) << c.name << ": " << error;
    }
}

TEST_F (SignedPolicy, APayloadAtTheCharacterLimitCanStillDecodeTooLarge)
{
    // Only reachable under a larger byte limit than the policies use: 49,152 characters pass the member rule and
    // decode to 36,864 bytes.
    const auto text = envelopeText (with (signedEnvelopeMembers (payload), "payload",
                                          quoted (juce::String::repeatedString ("A", 49152))));
    // Opens the envelope directly, because the limit of 32,768 bytes used elsewhere would refuse
    // this text by its size first. 36,864 decoded bytes are over that figure, and the message
    // shows that this is caught before the signature is tried.
    OpenedPolicyEnvelope opened;
    juce::String error;
    EXPECT_FALSE (openSignedPolicyEnvelope (text, 100000, opened, error));
    EXPECT_EQ (error, "Payload Base64 invalido");
}

TEST_F (SignedPolicy, WhiteSpaceAroundTextMembersIsIgnored)
{
    auto members = signedEnvelopeMembers (payload);

    // Only quoted members are padded; the schema number stays as it is. `substring` drops the two
    // old quotes, and new ones go around the spaces and a real tab. The Base64 members are padded
    // too, so trimming has to come before their length and alphabet are checked. The signature
    // still holds because it covers the payload bytes and not the envelope.
    for (auto& m : members)
        if (m.second.startsWith ("\""))
            m.second = "\"  " + m.second.substring (1, m.second.length() - 1) + "\t\"";

    juce::String error;
    EXPECT_TRUE (parseUpdatePolicy (envelopeText (members), error, 32768, now).accepted) << error;
}

TEST_F (SignedPolicy, PayloadRulesAndTheirEdges)
{
    const auto base = Payload::valid (now, policyDigest);
    // The issue time the base payload carries. The two lifetime rows count from it, so it must
    // stay in step with the payload helper.
    const auto issued = now - 3600;
    // 49 characters up to the version, 48 for the version and 11 for the ending make 108. The row
    // that adds 240 more reaches 348, over the limit of 320.
    const auto longUrl = juce::String ("https://dist.belvarion.app/app/android/Belvarion-")
                         + juce::String::repeatedString ("9", 48) + "-signed.apk";
    // Returns a value that is already quoted, so its rows use `set`; `setText` adds the quotes
    // itself.
    const auto url = [] (const juce::String& version)
    {
        return quoted (juce::String (defaultDistributionBaseUrl) + "/app/android/Belvarion-" + version + "-signed.apk");
    };

    // The three messages mark three stages: 13 members exactly, then whole numbers within bounds,
    // then the meaning of the fields. Rows stand in pairs on either side of a limit. 15552000
    // seconds are 180 days and pass; one more is refused. Issue may lie up to 86,400 seconds
    // ahead, and expiry moves with it to stay later. A rollback need only name an earlier serial
    // here; whether that is the stored one is decided against the state.
    const struct { const char* name; Payload payload; const char* message; } cases[] = {
        { "12 members", Payload (base).remove ("mode"), "Payload JSON assinado invalido" },
        { "14 members", Payload (base).add ("extra", "1"), "Payload JSON assinado invalido" },
        { "serial as text", Payload (base).set ("policy_serial", "\"2\""), "Numeros do payload assinado invalidos" },
        { "serial 2.5", Payload (base).set ("policy_serial", "2.5"), "Numeros do payload assinado invalidos" },
        { "negative floor", Payload (base).set ("minimum_version_code", "-1"), "Numeros do payload assinado invalidos" },
        { "expiry past 2100", Payload (base).set ("expires_at", "4102444801"), "Numeros do payload assinado invalidos" },
        { "serial 2.0 reads as 2", Payload (base).set ("policy_serial", "2.0"), nullptr },
        { "schema 3", Payload (base).set ("schema_version", "3"), "Campos do payload assinado rejeitados" },
        { "serial 0", Payload (base).set ("policy_serial", "0"), "Campos do payload assinado rejeitados" },
        { "other package", Payload (base).setText ("package_id", "app.other"), "Campos do payload assinado rejeitados" },
        { "latest below floor", Payload (base).set ("latest_version_code", "9"), "Campos do payload assinado rejeitados" },
        { "issued a day ahead", Payload (base).set ("issued_at", juce::String (now + 86400))
                                              .set ("expires_at", juce::String (now + 86400 + 100)), nullptr },
        { "issued a day and a second ahead", Payload (base).set ("issued_at", juce::String (now + 86401))
                                                            .set ("expires_at", juce::String (now + 86401 + 100)),
          "Campos do payload assinado rejeitados" },
        { "lifetime of exactly 180 days", Payload (base).set ("expires_at", juce::String (issued + 15552000)), nullptr },
        { "lifetime one second longer", Payload (base).set ("expires_at", juce::String (issued + 15552001)),
          "Campos do payload assinado rejeitados" },
        { "expiring now", Payload (base).set ("expires_at", juce::String (now)), "Campos do payload assinado rejeitados" },
        { "expiry before issue", Payload (base).set ("issued_at", juce::String (now - 10)).set ("expires_at", juce::String (now - 20)),
          "Campos do payload assinado rejeitados" },
        { "mode Normal", Payload (base).setText ("mode", "Normal"), "Campos do payload assinado rejeitados" },
        { "normal revoking", Payload (base).set ("revokes_policy_serial", "1"), "Campos do payload assinado rejeitados" },
        { "rollback revoking nothing", Payload (base).setText ("mode", "rollback").set ("policy_serial", "3"),
          "Campos do payload assinado rejeitados" },
        { "rollback revoking itself", Payload (base).setText ("mode", "rollback").set ("policy_serial", "3")
                                                    .set ("revokes_policy_serial", "3"), "Campos do payload assinado rejeitados" },
        { "rollback revoking an earlier serial", Payload (base).setText ("mode", "rollback").set ("policy_serial", "3")
                                                                .set ("revokes_policy_serial", "2"), nullptr },
        { "digest in capitals", Payload (base).setText ("catalog_sha256", policyDigest.toUpperCase()), nullptr },
        { "digest of 63", Payload (base).setText ("catalog_sha256", policyDigest.substring (1)), "Campos do payload assinado rejeitados" },
        { "digest of 65", Payload (base).setText ("catalog_sha256", policyDigest + "a"), "Campos do payload assinado rejeitados" },
        { "version name of 48", Payload (base).setText ("latest_version_name", juce::String::repeatedString ("1", 48)), nullptr },
        { "version name of 49", Payload (base).setText ("latest_version_name", juce::String::repeatedString ("1", 49)),
          "Campos do payload assinado rejeitados" },
        { "version name 1.6.66-beta+2", Payload (base).setText ("latest_version_name", "1.6.66-beta+2"), nullptr },
        { "version name with a space", Payload (base).setText ("latest_version_name", "1.6 66"), "Campos do payload assinado rejeitados" },
        { "message with a line break", Payload (base).set ("update_message", "\"a\\nb\""), "Campos do payload assinado rejeitados" },
        { "message with a tab", Payload (base).set ("update_message", "\"a\\tb\""), "Campos do payload assinado rejeitados" },
        { "message with U+202E", Payload (base).set ("update_message", "\"a\\u202eb\""), "Campos do payload assinado rejeitados" },
        { "message of 640", Payload (base).setText ("update_message", juce::String::repeatedString ("m", 640)), nullptr },
        { "message of 641", Payload (base).setText ("update_message", juce::String::repeatedString ("m", 641)),
          "Campos do payload assinado rejeitados" },
        { "download link", Payload (base).set ("play_store_url", url ("1.7.0")), nullptr },
        { "link with an empty version", Payload (base).set ("play_store_url", url ("")), "Campos do payload assinado rejeitados" },
        { "link with a query", Payload (base).set ("play_store_url", url ("1.7.0?x")), "Campos do payload assinado rejeitados" },
        { "link over 320", Payload (base).setText ("play_store_url", longUrl + juce::String::repeatedString ("x", 240)),
          "Campos do payload assinado rejeitados" },
        { "link on another host", Payload (base).setText ("play_store_url", "https://evil.example/app/android/Belvarion-1.7.0-signed.apk"),
          "Campos do payload assinado rejeitados" },
    };

    for (auto& c : cases)
    {
        juce::String error;
        // Each payload is signed after its change, so the signature is good in every row and the
        // refusal must come from the payload rules.
        const auto policy = parseUpdatePolicy (signedEnvelope (c.payload.json()), error, 32768, now);

        if (c.message == nullptr)
            EXPECT_TRUE (policy.accepted) << c.name << ": " << error;
        else
        {
            EXPECT_FALSE (policy.accepted) << c.name;
            EXPECT_EQ (error, c.message) << c.name;
            // A refused payload must not leave its serial behind: the returned policy holds the
            // default 0.
            EXPECT_EQ (policy.policySerial, 0) << c.name;
        }
    }
}

TEST_F (SignedPolicy, TheBuiltInTableIsThreeRealKeysOfTheMaker)
{
    // An empty list takes away the test keys the fixture installed, and the built-in table applies
    // again for the rest of this test.
    BelvarionDesktopUpdate::replaceTrustedUpdateKeysForTesting ({});
    const auto builtIn = BelvarionDesktopUpdate::trustedUpdateKeys();
    // Fatal, because the loop below indexes three entries.
    ASSERT_EQ (builtIn.size(), 3u);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (builtIn[(size_t) i].keyId, keyIds[i]);
        // The Base64 length of a 3072-bit RSA public key in its usual DER form: 422 bytes make 141
        // groups of four characters.
        EXPECT_EQ (builtIn[(size_t) i].publicKeyBase64.length(), 564);

        // The key imports (the signature, made by a test key, is what fails).
        juce::String error;
        EXPECT_FALSE (BelvarionDesktopUpdate::verifyUpdateRs256SignatureWithKey (
            bytesOf (payload), TestKeys::sign (bytesOf (payload)), builtIn[(size_t) i].publicKeyBase64, error));
        // A key that could not be imported would give a different text, so this message proves
        // that the import worked.
        EXPECT_EQ (error, "Assinatura da politica de atualizacao invalida");
    }

    // And the test policy is refused under the built-in table.
    EXPECT_EQ (parseError (signedEnvelope (payload)), "Assinatura criptografica da politica invalida");
}

TEST (PolicySignature, KeyFailuresHaveTheirOwnTexts)
{
    const auto message = bytesOf ("payload");
    const auto signature = TestKeys::sign (message);
    // Filled beforehand to show that a success clears an old message instead of leaving it for the
    // caller to misread.
    juce::String error = "stale";

    EXPECT_TRUE (BelvarionDesktopUpdate::verifyUpdateRs256SignatureWithKey (message, signature,
                                                                           TestKeys::publicKeyBase64 (0), error));
    EXPECT_TRUE (error.isEmpty());

    // One row per stage: text that is not Base64, good Base64 that holds no key, and a real key
    // that did not make this signature.
    const struct { juce::String key; const char* message; } cases[] = {
        { "not base64 !", "Chave publica de atualizacao invalida" },
        { base64 (bytesOf ("not a key at all")), "Nao foi possivel importar a chave de atualizacao" },
        { TestKeys::publicKeyBase64 (1), "Assinatura da politica de atualizacao invalida" },
    };

    for (auto& c : cases)
    {
        EXPECT_FALSE (BelvarionDesktopUpdate::verifyUpdateRs256SignatureWithKey (message, signature, c.key, error));
        EXPECT_EQ (error, c.message) << c.key;
    }

    // A 2048-bit key is not one of ours.
    auto* small = EVP_RSA_gen (2048);
    // With a null pointer, `i2d_PUBKEY` allocates the buffer itself and returns its length. The
    // buffer must be released with `OPENSSL_free`.
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY (small, &der);
    // `MemoryBlock` copies the bytes, so the buffer may be freed once this line is done.
    const auto smallKey = base64 (juce::MemoryBlock (der, (size_t) length));
    OPENSSL_free (der);
    EVP_PKEY_free (small);
    EXPECT_FALSE (BelvarionDesktopUpdate::verifyUpdateRs256SignatureWithKey (message, signature, smallKey, error));
    // A well-formed RSA key gets the import message and not the signature one, so the size is
    // judged before the signature is looked at.
    EXPECT_EQ (error, "Nao foi possivel importar a chave de atualizacao");
}

TEST (DistributionValues, WholeNumbersWithinTheirBound)
{
    // The bound itself is included: 1000000000 passes and one more does not. A double passes when
    // it holds a whole number, with negative zero read as 0. Text and booleans are refused and not
    // converted, though a JUCE `var` would turn both "2" and true into numbers if asked.
    const struct { juce::var value; bool ok; juce::int64 out; } cases[] = {
        { 2, true, 2 },
        { 2.0, true, 2 },
        { -0.0, true, 0 },
        { (juce::int64) 1000000000, true, 1000000000 },
        { (juce::int64) 1000000001, false, 0 },
        { 2.5, false, 0 },
        { -1, false, 0 },
        { std::numeric_limits<double>::infinity(), false, 0 },
        { std::numeric_limits<double>::quiet_NaN(), false, 0 },
        { "2", false, 0 },
        { true, false, 0 },
        { juce::var(), false, 0 },
    };

    for (auto& c : cases)
    {
        // No row expects -7, so an accepted value that was never written would show.
        juce::int64 out = -7;
        EXPECT_EQ (readBoundedInteger (c.value, 1000000000, out), c.ok) << c.value.toString();

        // After a refusal the content of `out` is left unchecked, so callers should not rely on
        // it.
        if (c.ok)
            EXPECT_EQ (out, c.out);
    }
}

TEST (DistributionValues, StrictJsonRefusesWhatTheParserWouldHide)
{
    juce::var out;
    // Shows that the strictness does not reach too far: nested objects, arrays and an escaped
    // character in a value are all fine.
    EXPECT_TRUE (parseJsonStrict ("{\"a\":{\"b\":[1,2,{\"c\":\"\\u0041\"}]}}", out).wasOk());

    // 18446744073709551617 is 2 to the power of 64 plus 1, so it would come out as a harmless 1
    // that passes later range checks.
    const char* refused[] = {
        "{\"a\":1,\"a\":2}",                       // merged by the parser into one member
        "{\"a\":1,\"\\u0061\":2}",                 // the same key escaped
        "{\"n\":18446744073709551617}",           // wraps to 1 in 64 bits
        "{\"a\":",
    };

    for (auto* text : refused)
    {
        const auto result = parseJsonStrict (text, out);
        EXPECT_TRUE (result.failed()) << text;
        // Callers and other tests recognise JSON faults by this prefix, so it has to stay the same
        // for every kind of refusal.
        EXPECT_TRUE (result.getErrorMessage().startsWith ("JSON invalido: ")) << text;
    }

    // Nesting that would exhaust the parser's stack is refused up front.
    const auto deep = juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000);
    // Expects an ordinary failure result; a parser that recursed through 100,000 levels could end
    // the whole test program instead.
    EXPECT_TRUE (parseJsonStrict (deep, out).failed());
    // 64 levels must still be read, which keeps the depth limit from being set below that.
    EXPECT_TRUE (parseJsonStrict (juce::String::repeatedString ("[", 64) + juce::String::repeatedString ("]", 64), out).wasOk());
}
