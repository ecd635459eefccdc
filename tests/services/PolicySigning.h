#pragma once

// Throwaway signing keys made at run time, and builders of signed policy envelopes and payloads. No private key
// ever leaves the test process.

#include <juce_core/juce_core.h>

#include <map>
#include <string>

namespace belvarion::test::services
{

/** The key ids of the product's table; the test table uses the same ids with its own keys. */
extern const char* const keyIds[3];

/** Replaces the services' key table with three fresh test keys (made once per process) for its lifetime. */
class TestKeys
{
public:
    TestKeys();
    ~TestKeys();

    /** Signs bytes with the private key of table row `row` (PKCS#1 v1.5, SHA-256): 384 bytes. */
    static juce::MemoryBlock sign (const juce::MemoryBlock& message, int row = 0);
    /** The Base64 DER public key of a row. */
    static juce::String publicKeyBase64 (int row);
    /** A valid 3072-bit public key that is in no table. */
    static juce::String strangerPublicKeyBase64();
    static juce::MemoryBlock signWithStranger (const juce::MemoryBlock& message);
};

juce::String base64 (const juce::MemoryBlock& bytes);
juce::MemoryBlock bytesOf (const juce::String& utf8);

/** A payload as ordered members, written as JSON text (values are raw JSON). */
struct Payload
{
    std::vector<std::pair<juce::String, juce::String>> members;

    /** The 13 members of a valid normal policy at `now` (serial 1, catalogue digest given). */
    static Payload valid (juce::int64 now, const juce::String& catalogDigest, int serial = 1);

    Payload& set (const juce::String& name, const juce::String& rawJson);
    Payload& setText (const juce::String& name, const juce::String& text);
    Payload& remove (const juce::String& name);
    Payload& add (const juce::String& name, const juce::String& rawJson);
    juce::String json() const;
};

/** An envelope of the given members (raw JSON values), in order. */
juce::String envelopeText (const std::vector<std::pair<juce::String, juce::String>>& members);

/** A correctly signed envelope of a payload text with key row `row` and envelope schema `schema`. */
juce::String signedEnvelope (const juce::String& payloadJson, int row = 0, int schema = 2);

/** The members of a signed envelope, to be changed by a test before writing with `envelopeText`. */
std::vector<std::pair<juce::String, juce::String>> signedEnvelopeMembers (const juce::String& payloadJson, int row = 0,
                                                                          int schema = 2);

juce::String quoted (const juce::String& text);

} // namespace belvarion::test::services
