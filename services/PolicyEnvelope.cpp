/*
 * Opens a signed update policy: a JSON envelope whose Base64 payload is handed out only after its
 * RSA signature has been verified with a trusted key. openSignedPolicyEnvelope checks size, JSON
 * shape and members, then passes the payload, signature and key id to verifySignedPolicyEnvelope.
 * That function looks up the public key, decodes both texts and leaves the cryptographic check to
 * verifyUpdateRs256SignatureWithKey. The signature covers the decoded payload bytes, not their
 * Base64 text. The keys come from trustedUpdateKeys, which returns the built-in set unless a test
 * has replaced it.
 */
#include "services/PolicyEnvelope.h"
#include "services/DistributionValues.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <mutex>

namespace BelvarionDesktopUpdate
{
namespace
{
    // The public halves of the maker's three signing keys. The private halves never leave the signing machine.
    const TrustedKey builtInKeys[] = {
        { "belvarion-update-2026-01",
          "MIIBojANBgkqhkiG9w0BAQEFAAOCAY8AMIIBigKCAYEAxgw/j56P6q1l4XcLNM9AHE+r00/YYT0E01N/bvr2uJO2oqbNpu"
          "vJGwNLb+jge5pgvrCwnXvLemxsftwIU8lTtlZit86q4gJfCALGIwj04S785dtmvXjesfusBMwigrf1UH+y9ebHdJv1Qf1e"
          "sJoUNfe1RwK2KTOjHnbco3tQb/HZY8G3yIPbyzwC2wKnitITKFCAGFgN788d1SdSwaoE98r4imw3OHQUrqAIZKyXb3IerB"
          "k4NmKSVmjvWgLtJCi8OQbkSvn/+wXhh3gK6loCFKIRaJ5Tvs5uz2lXJY8je1o4s/0n3CyaCODDZpaWrjMVJnJiayEJLVOV"
          "7KZdikUoRrM2OraubJLHUE2+GnkZkzHpfk4A6Ku2F9RhjluVIFpBHHVzGpUuSzeObcR82SgFgF6vNibcHCVPuDcOqRRoWN"
          "5HcjJGbgsC0lhtfFjvLob0PXf1zOuuM3GwyxHMr5NNOLwJEdValoQU1SNx5tZO6AQkWjmwe+sPR6UZxp7Wk6AXAgMBAAE=" },
        { "belvarion-update-2026-08",
          "MIIBojANBgkqhkiG9w0BAQEFAAOCAY8AMIIBigKCAYEAtunAoigt9afExAzb7WteSsGAbyuN5OYykhCvYV6QpIROT9zwsw"
          "AIszcuiw9CcypAX9AiCdbUzpHGfHXZGoWBWVf/WF6PGl+QQrJJIuNqs4vMy3fi7zGxDVgnEjy8wgCHTMDKnpRuZ1d2rqhn"
          "xDcAeedwSq23EmcKYubup2oxUbnZW80trDpSDKkYT3m6Qd82LTxTHVol3RW8BP7LYr3dwo4QR49ZfF19I6WGkbD5ldaOQ2"
          "iLmN7NejGsDmhTjfYXy6//jNg2hp+/aGR0VnAAe86izuocqK5RX44LHJ6yb4yrDzNUn8Tq9gB8wuwIQw9B91b0raPaq8go"
          "19oFxlEc6go2iWz/Q7wPmhc886Bmrsd9e6V4iRaGW6TvvbkFDPufN4f2r79pHN0t96v+TDkxs+35sg8XfVLKb7DV7mJZ4t"
          "fK3xDB4u9VhKIv5Z1trZL70nQA0g/tyKg7D8yuq1O0zCOvx7BH2YoGcE1vJ8bO2ttl9iEhfRF39Wf8uUQ7afNvAgMBAAE=" },
        { "belvarion-update-2026-11",
          "MIIBojANBgkqhkiG9w0BAQEFAAOCAY8AMIIBigKCAYEAs9cqehdTZVVxefNeRdKBGXbhzbSENYjjdxBmIuCZ7RlhRhEQh/"
          "o8+lpuUz6Fncu3puHwPSMIClqi1IRVilZrwuhXnZ2roqrzboC8RpR6BCFP/K1ukEXhbVLzTH/F4bipIcLU5KQtBoQcGDo5"
          "g9ZVenb1s2d+B+psq8p8og13zGzRbW0VnwIgXDm2i6hdY7U3LJBMC2EMn0BSIo9uU6H+brisqjUbWxCdXcK6V1zDkpcRBS"
          "GBNq23HOrCdF7pXlBj6/rCxBaRjgRUwcsSEx9ShPteH5BrvicEgyICbpbojwzBrcwa+vCGJUMOGNaONL/sM/lVwplietgV"
          "spEkzdAAWV6Vo2ios2WSnC9AEKQylzjltw97xmfit3V2XKXIepBhJsUdebkDVhYkIwMv4fVBpB5Dcz33TUV4KxuLNtqmql"
          "nrUKNLPa6h7FWokinfvYFTA8N0Er4P2E2RZesxhdJGqptD8rghsVo5nV7QMW3Uc+PmJheGgt2nOvlmoKJGUEaLAgMBAAE=" },
    };

    // Guards testKeys, which tests may replace while another thread reads the keys.
    std::mutex keysLock;
    // Empty means that the built-in keys apply; otherwise these replace them entirely.
    std::vector<TrustedKey> testKeys;

    constexpr const char* base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

    // Gives the six-bit value of a character, for example 'a' 26 and '0' 52. It returns -1 for
    // anything else, '=' included, so padding has to be handled by the caller.
    int base64Value (juce::juce_wchar c)
    {
        if (c >= 'A' && c <= 'Z') return (int) (c - 'A');
        if (c >= 'a' && c <= 'z') return (int) (c - 'a') + 26;
        if (c >= '0' && c <= '9') return (int) (c - '0') + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    }

    // These two free the OpenSSL objects on every return path of the verification.
    struct PkeyDeleter { void operator() (EVP_PKEY* k) const { EVP_PKEY_free (k); } };
    struct EnvelopeDigestContextFree { void operator() (EVP_MD_CTX* c) const { EVP_MD_CTX_free (c); } };
}

// Returns a copy, so callers can walk the keys without holding the lock.
std::vector<TrustedKey> trustedUpdateKeys()
{
    {
        const std::lock_guard<std::mutex> lock (keysLock);

        if (! testKeys.empty())
            return testKeys;
    }

    return { std::begin (builtInKeys), std::end (builtInKeys) };
}

// An empty list brings the built-in keys back.
void replaceTrustedUpdateKeysForTesting (std::vector<TrustedKey> keys)
{
    const std::lock_guard<std::mutex> lock (keysLock);
    testKeys = std::move (keys);
}

// Looks at the characters only, not at their order: "AB=C" passes here and fails in
// decodeBase64Strict. Empty text passes too, so callers test for it themselves.
bool hasOnlyBase64Characters (const juce::String& text)
{
    return text.containsOnly (juce::String (base64Alphabet) + "=");
}

// Accepts only whole groups of four with padding at the very end; line breaks and spaces are
// refused. `out` is cleared first and filled only on success, so a failure leaves it empty.
bool decodeBase64Strict (const juce::String& text, juce::MemoryBlock& out)
{
    out.reset();
    const auto length = text.length();

    if (length == 0 || length % 4 != 0)
        return false;

    int padding = 0;

    if (text.endsWith ("=="))
        padding = 2;
    else if (text.endsWith ("="))
        padding = 1;

    juce::MemoryOutputStream bytes ((size_t) (length / 4 * 3));
    // Walks the text with a pointer, because indexing a UTF-8 string would count from the start
    // each time.
    auto p = text.getCharPointer();

    for (int i = 0; i < length; i += 4)
    {
        int values[4];

        for (int k = 0; k < 4; ++k)
        {
            const auto c = p.getAndAdvance();
            // Only the last one or two places of the final group may hold '=', which then counts
            // as 0. Anywhere else '=' gets -1 and ends the decoding.
            const bool padPosition = i + 4 == length && k >= 4 - padding;
            values[k] = padPosition ? (c == '=' ? 0 : -1) : base64Value (c);

            if (values[k] < 0)
                return false;
        }

        // Four values of six bits make 24 bits, or three bytes. "TWE=" gives 19, 22, 4 and 0,
        // which is 0x4D6100; with one pad character only the first two bytes, "Ma", are written.
        const auto triple = (juce::uint32) ((values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3]);
        const int count = i + 4 == length ? 3 - padding : 3;
        const char chars[3] = { (char) ((triple >> 16) & 0xff), (char) ((triple >> 8) & 0xff), (char) (triple & 0xff) };
        bytes.write (chars, (size_t) count);
    }

    out = bytes.getMemoryBlock();
    return true;
}

// Checks an RSA PKCS#1 v1.5 signature with SHA-256 over `message`. The key is a Base64 DER public
// key. `error` is empty on success and holds a message on each failure.
bool verifyUpdateRs256SignatureWithKey (const juce::MemoryBlock& message, const juce::MemoryBlock& signature,
                                        const juce::String& publicKeyBase64, juce::String& error)
{
    error.clear();
    juce::MemoryBlock keyBytes;

    if (! decodeBase64Strict (publicKeyBase64.trim(), keyBytes))
    {
        error = "Chave publica de atualizacao invalida";
        return false;
    }

    if (keyBytes.getSize() == 0 || keyBytes.getSize() > 4096)
    {
        error = "Falha ao preparar a chave de atualizacao";
        return false;
    }

    // d2i_PUBKEY moves the pointer it is given past the bytes it read, so it gets one of its own.
    auto* cursor = static_cast<const unsigned char*> (keyBytes.getData());
    std::unique_ptr<EVP_PKEY, PkeyDeleter> key (d2i_PUBKEY (nullptr, &cursor, (long) keyBytes.getSize()));

    // Parsing alone would also accept other key types and sizes; only RSA with exactly 3072 bits
    // goes on.
    if (key == nullptr || EVP_PKEY_get_base_id (key.get()) != EVP_PKEY_RSA || EVP_PKEY_get_bits (key.get()) != 3072)
    {
        error = "Nao foi possivel importar a chave de atualizacao";
        return false;
    }

    std::unique_ptr<EVP_MD_CTX, EnvelopeDigestContextFree> context (EVP_MD_CTX_new());
    // Filled by EVP_DigestVerifyInit and owned by the digest context, so it must not be freed
    // here.
    EVP_PKEY_CTX* keyContext = nullptr;

    // The order matters: the padding can be set only once the init has filled keyContext. The
    // results are compared with 1 because OpenSSL may report errors as negative numbers, which a
    // plain truth test would take for success.
    const bool verified = context != nullptr && message.getSize() > 0 && signature.getSize() > 0
                          && EVP_DigestVerifyInit (context.get(), &keyContext, EVP_sha256(), nullptr, key.get()) == 1
                          && EVP_PKEY_CTX_set_rsa_padding (keyContext, RSA_PKCS1_PADDING) == 1
                          && EVP_DigestVerify (context.get(),
                                               static_cast<const unsigned char*> (signature.getData()), signature.getSize(),
                                               static_cast<const unsigned char*> (message.getData()), message.getSize()) == 1;

    if (! verified)
    {
        error = "Assinatura da politica de atualizacao invalida";
        return false;
    }

    return true;
}

// Can be called without openSignedPolicyEnvelope, so it repeats the limits on length and size
// itself. An unknown key id gives false, as does any malformed text.
bool verifySignedPolicyEnvelope (const juce::String& payloadBase64, const juce::String& signatureBase64,
                                 const juce::String& keyId)
{
    juce::String publicKey;

    for (auto& k : trustedUpdateKeys())
        if (k.keyId == keyId)
            publicKey = k.publicKeyBase64;

    if (publicKey.isEmpty())
        return false;

    // Lengths are tested before decoding, so oversized text costs no decoding work.
    if (payloadBase64.isEmpty() || payloadBase64.length() > maxPayloadBase64Chars
        || signatureBase64.length() != signatureBase64Chars)
        return false;

    juce::MemoryBlock payload, signature;

    if (! decodeBase64Strict (payloadBase64, payload) || payload.getSize() < 1 || payload.getSize() > (size_t) maxPayloadBytes
        || ! decodeBase64Strict (signatureBase64, signature) || signature.getSize() != (size_t) signatureBytes)
        return false;

    juce::String ignored;
    return verifyUpdateRs256SignatureWithKey (payload, signature, publicKey, ignored);
}

} // namespace BelvarionDesktopUpdate

namespace BelvarionServices
{

// Runs the cheap checks first and the signature last. `out` is emptied at the start and filled
// only after everything has passed, so a failed call leaves nothing usable in it. `error` is set
// on failure and left as it was on success.
bool openSignedPolicyEnvelope (const juce::String& text, int byteLimit, OpenedPolicyEnvelope& out, juce::String& error)
{
    using namespace BelvarionDesktopUpdate;
    out = {};

    if (text.isEmpty() || utf8Size (text) > (size_t) byteLimit)
    {
        error = "Politica vazia ou grande demais";
        return false;
    }

    juce::var root;
    const auto parsed = parseJsonStrict (text, root);

    if (parsed.failed())
    {
        error = parsed.getErrorMessage();
        return false;
    }

    // The five members read below must each pass their test, so a count of exactly five leaves no
    // room for an unknown one.
    if (! isJsonObject (root) || memberCount (root) != 5)
    {
        error = "Envelope assinado invalido";
        return false;
    }

    const auto algorithm = memberText (root, "algorithm");
    const auto keyId = memberText (root, "key_id");
    const auto payload = memberText (root, "payload");
    const auto signature = memberText (root, "signature");

    // Stays at a value that cannot match unless readBoundedInteger accepts the member.
    juce::int64 schema = -1;
    bool knownKey = false;

    for (auto& k : trustedUpdateKeys())
        knownKey = knownKey || k.keyId == keyId;

    const bool membersOk = readBoundedInteger (root.getProperty ("schema_version", {}), 1000000000, schema)
                           && schema == 2 && algorithm == "SHA256withRSA" && knownKey && payload.isNotEmpty()
                           && payload.length() <= maxPayloadBase64Chars && payload.length() % 4 == 0
                           && signature.length() == signatureBase64Chars && hasOnlyBase64Characters (payload)
                           && hasOnlyBase64Characters (signature);

    if (! membersOk)
    {
        error = "Algoritmo, chave ou Base64 da politica rejeitados";
        return false;
    }

    juce::MemoryBlock bytes;

    // The text passed the character test above, but misplaced padding and the decoded size show
    // only here.
    if (! decodeBase64Strict (payload, bytes) || bytes.getSize() < 1 || bytes.getSize() > (size_t) maxPayloadBytes)
    {
        error = "Payload Base64 invalido";
        return false;
    }

    // Decodes the same payload text again, so the bytes it verifies equal those in `bytes`, which
    // are handed out below.
    if (! verifySignedPolicyEnvelope (payload, signature, keyId))
    {
        error = "Assinatura criptografica da politica invalida";
        return false;
    }

    out.payload = std::move (bytes);
    out.keyId = keyId;
    out.payloadBase64 = payload;
    return true;
}

} // namespace BelvarionServices
