/*
 * Produces signed JSON envelopes for tests and fills the updater's key table with matching keys.
 * Four RSA keys live in one ring per process, read from a file in the build folder or made and
 * saved there under a lock. A TestKeys object puts the first three into the table; the fourth
 * stays out of it. Payload gathers members as raw JSON and joins them in order, and the envelope
 * functions sign those bytes and wrap them in base64. Signing needs only the ring, but a check
 * against the table needs a living TestKeys.
 */
#include "tests/services/PolicySigning.h"
#include "services/DistributionConfig.h"
#include "services/DistributionValues.h"
#include "services/PolicyEnvelope.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace belvarion::test::services
{

const char* const keyIds[3] = { "belvarion-update-2026-01", "belvarion-update-2026-08", "belvarion-update-2026-11" };

namespace
{
    // Three table rows and one stranger. Making four 3072-bit keys takes seconds, and every test case runs in a
    // process of its own: the first process of a build keeps them in the build folder (never in the source tree)
    // and every later one, of any test program, reads them back. The processes that start while the first one makes
    // them wait for it under a lock instead of making their own.
    struct KeyRing
    {
        EVP_PKEY* keys[4] {};

        KeyRing()
        {
            const juce::File file (BELVARION_TEST_KEY_FILE);
            file.getParentDirectory().createDirectory();
            // The lock has a file of its own, because the key file is put in place by a rename,
            // and a lock held on a replaced file would not stop a process that opens the new one.
            const int lock = ::open ((file.getFullPathName() + ".lock").toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);

            if (lock >= 0)
                ::flock (lock, LOCK_EX);

            if (! read (file))
            {
                for (auto& k : keys)
                {
                    // A read that failed halfway may have filled some slots, so they are freed
                    // before being replaced. Slots still null do no harm, as EVP_PKEY_free ignores
                    // null.
                    EVP_PKEY_free (k);
                    k = EVP_RSA_gen (3072);
                }

                write (file);
            }

            if (lock >= 0)
                ::close (lock);
        }

        bool read (const juce::File& file)
        {
            auto* bio = BIO_new_file (file.getFullPathName().toRawUTF8(), "r");

            if (bio == nullptr)
                return false;

            bool ok = true;

            // Keys come back in the order write() stored them, so an index means the same key in
            // every process that reads the file. After the first failure the rest are not read.
            for (auto& k : keys)
                ok = ok && (k = PEM_read_bio_PrivateKey (bio, nullptr, nullptr, nullptr)) != nullptr;

            BIO_free (bio);
            return ok;
        }

        void write (const juce::File& file)
        {
            // Written beside and renamed, so a process reading at the same time sees all four or none.
            const auto temp = file.getSiblingFile (file.getFileName() + "." + juce::String (juce::Random().nextInt64()));
            auto* bio = BIO_new_file (temp.getFullPathName().toRawUTF8(), "w");

            if (bio == nullptr)
                return;

            bool ok = true;

            for (auto* k : keys)
                ok = ok && PEM_write_bio_PrivateKey (bio, k, nullptr, nullptr, 0, nullptr, nullptr) == 1;

            // BIO_free flushes and closes the file, so it has to come before the rename that makes
            // the file visible to other processes.
            BIO_free (bio);

            if (! ok || ! temp.moveFileTo (file))
                temp.deleteFile();
        }
    };

    KeyRing& ring()
    {
        static KeyRing instance;
        return instance;
    }

    // Returns an empty block when a step fails. The first EVP_DigestSign call, with no buffer,
    // only reports the room needed (384 bytes for a 3072-bit key); the second signs and sets the
    // true length, to which the block is cut.
    juce::MemoryBlock signWith (EVP_PKEY* key, const juce::MemoryBlock& message)
    {
        auto* context = EVP_MD_CTX_new();
        size_t length = 0;
        juce::MemoryBlock signature;

        if (EVP_DigestSignInit (context, nullptr, EVP_sha256(), nullptr, key) == 1
            && EVP_DigestSign (context, nullptr, &length, static_cast<const unsigned char*> (message.getData()),
                               message.getSize()) == 1)
        {
            signature.setSize (length);

            if (EVP_DigestSign (context, static_cast<unsigned char*> (signature.getData()), &length,
                                static_cast<const unsigned char*> (message.getData()), message.getSize()) != 1)
                signature.reset();
            else
                signature.setSize (length);
        }

        EVP_MD_CTX_free (context);
        return signature;
    }

    juce::String publicOf (EVP_PKEY* key)
    {
        unsigned char* der = nullptr;
        const int length = i2d_PUBKEY (key, &der);
        juce::MemoryBlock bytes (der, (size_t) length);
        OPENSSL_free (der);
        return base64 (bytes);
    }
}

TestKeys::TestKeys()
{
    std::vector<BelvarionDesktopUpdate::TrustedKey> table;

    for (int i = 0; i < 3; ++i)
        table.push_back ({ keyIds[i], publicKeyBase64 (i) });

    BelvarionDesktopUpdate::replaceTrustedUpdateKeysForTesting (table);
}

TestKeys::~TestKeys()
{
    BelvarionDesktopUpdate::replaceTrustedUpdateKeysForTesting ({});
}

juce::MemoryBlock TestKeys::sign (const juce::MemoryBlock& message, int row)
{
    return signWith (ring().keys[row], message);
}

juce::String TestKeys::publicKeyBase64 (int row)
{
    return publicOf (ring().keys[row]);
}

juce::String TestKeys::strangerPublicKeyBase64()
{
    return publicOf (ring().keys[3]);
}

juce::MemoryBlock TestKeys::signWithStranger (const juce::MemoryBlock& message)
{
    return signWith (ring().keys[3], message);
}

juce::String base64 (const juce::MemoryBlock& bytes)
{
    juce::MemoryOutputStream out;
    juce::Base64::convertToBase64 (out, bytes.getData(), bytes.getSize());
    return out.toString();
}

juce::MemoryBlock bytesOf (const juce::String& utf8)
{
    // The byte count leaves out the terminating null, which would otherwise be signed as part of
    // the message.
    return juce::MemoryBlock (utf8.toRawUTF8(), utf8.getNumBytesAsUTF8());
}

juce::String quoted (const juce::String& text)
{
    return BelvarionServices::jsonQuote (text);
}

// Values are raw JSON, so numbers go in bare and texts pass through quoted(). Times are offsets in
// seconds: with `now` = 1000000, issued_at is 996400, an hour before, and expires_at is 3592000,
// thirty days after.
Payload Payload::valid (juce::int64 now, const juce::String& catalogDigest, int serial)
{
    Payload p;
    p.members = {
        { "schema_version", "2" },
        { "policy_serial", juce::String (serial) },
        { "revokes_policy_serial", "0" },
        { "latest_version_code", "10700" },
        { "minimum_version_code", "10" },
        { "issued_at", juce::String (now - 3600) },
        { "expires_at", juce::String (now + 30 * 86400) },
        { "latest_version_name", quoted ("1.7.0") },
        { "update_message", quoted ("Nova versao disponivel") },
        { "play_store_url", quoted (BelvarionServices::builtInStorePageLink) },
        { "mode", quoted ("normal") },
        { "catalog_sha256", quoted (catalogDigest) },
        { "package_id", quoted (BelvarionServices::applicationPackageIdentifier) },
    };
    return p;
}

// Replaces the first member of that name where it stands, keeping the order, or appends a new one.
// The value is not checked, so a test can give a member the wrong type.
Payload& Payload::set (const juce::String& name, const juce::String& rawJson)
{
    for (auto& m : members)
        if (m.first == name)
        {
            m.second = rawJson;
            return *this;
        }

    members.push_back ({ name, rawJson });
    return *this;
}

Payload& Payload::setText (const juce::String& name, const juce::String& text)
{
    return set (name, quoted (text));
}

Payload& Payload::remove (const juce::String& name)
{
    members.erase (std::remove_if (members.begin(), members.end(), [&] (auto& m) { return m.first == name; }),
                   members.end());
    return *this;
}

// Appends without looking for the name, unlike set(), so a payload can be given the same member
// twice.
Payload& Payload::add (const juce::String& name, const juce::String& rawJson)
{
    members.push_back ({ name, rawJson });
    return *this;
}

juce::String Payload::json() const
{
    return envelopeText (members);
}

// Nothing is sorted or merged: members a with 1 and b with "x" give {"a":1,"b":"x"}, and an empty
// list gives {}.
juce::String envelopeText (const std::vector<std::pair<juce::String, juce::String>>& members)
{
    juce::String text ("{");

    for (size_t i = 0; i < members.size(); ++i)
        text << (i > 0 ? "," : "") << quoted (members[i].first) << ":" << members[i].second;

    return text + "}";
}

// The signature covers the payload's UTF-8 bytes, not their base64 text. `row` picks both the
// key_id and the key, so the two agree. The members come back unjoined, so one can be altered
// before envelopeText() joins them.
std::vector<std::pair<juce::String, juce::String>> signedEnvelopeMembers (const juce::String& payloadJson, int row,
                                                                          int schema)
{
    const auto payload = bytesOf (payloadJson);
    return {
        { "schema_version", juce::String (schema) },
        { "algorithm", quoted ("SHA256withRSA") },
        { "key_id", quoted (keyIds[row]) },
        { "payload", quoted (base64 (payload)) },
        { "signature", quoted (base64 (TestKeys::sign (payload, row))) },
    };
}

juce::String signedEnvelope (const juce::String& payloadJson, int row, int schema)
{
    return envelopeText (signedEnvelopeMembers (payloadJson, row, schema));
}

} // namespace belvarion::test::services
