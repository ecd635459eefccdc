#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The signed envelope both update policies travel in: a Base64 JSON payload and an RSA-3072 PKCS#1 v1.5 SHA-256
    signature over the decoded payload bytes, checked against a built-in table of the maker's public keys. Pure
    functions of their arguments and the key table; any thread. */
namespace BelvarionDesktopUpdate
{

struct TrustedKey
{
    juce::String keyId;
    juce::String publicKeyBase64; // DER SubjectPublicKeyInfo of a 3072-bit RSA key, Base64
};

/** The key table in use: the built-in one unless a test replaced it. */
std::vector<TrustedKey> trustedUpdateKeys();

/** Tests only: replaces the key table (an empty table restores the built-in one). Never a setting. */
void replaceTrustedUpdateKeysForTesting (std::vector<TrustedKey> keys);

/** True when `signature` is a valid signature of `message` under the key. Empties `error` first and sets it on
    every failure. */
bool verifyUpdateRs256SignatureWithKey (const juce::MemoryBlock& message, const juce::MemoryBlock& signature,
                                        const juce::String& publicKeyBase64, juce::String& error);

/** True when the key id is in the table and the decoded signature verifies over the decoded payload. */
bool verifySignedPolicyEnvelope (const juce::String& payloadBase64, const juce::String& signatureBase64,
                                 const juce::String& keyId);

/** Standard Base64 ("=" padding only at the end, length a multiple of 4, no other character); false otherwise. */
bool decodeBase64Strict (const juce::String& text, juce::MemoryBlock& out);

/** True when the text holds only the 65 characters of standard Base64. */
bool hasOnlyBase64Characters (const juce::String& text);

/** Envelope limits. */
inline constexpr int maxPayloadBase64Chars = 49152;
inline constexpr int maxPayloadBytes = 24576;
inline constexpr int signatureBase64Chars = 512;
inline constexpr int signatureBytes = 384;

} // namespace BelvarionDesktopUpdate

namespace BelvarionServices
{

/** What an opened Android-form envelope yields. */
struct OpenedPolicyEnvelope
{
    juce::MemoryBlock payload; // decoded and verified
    juce::String keyId;
    juce::String payloadBase64;
};

/** Opens an Android-form envelope (schema 2) of at most `byteLimit` UTF-8 bytes: false with the message of the
    first failing step, in the fixed order of the format. */
bool openSignedPolicyEnvelope (const juce::String& text, int byteLimit, OpenedPolicyEnvelope& out,
                               juce::String& error);

} // namespace BelvarionServices
