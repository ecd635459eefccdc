#pragma once

#include <juce_core/juce_core.h>

namespace BelvarionServices
{

/** The signed update policy (Android form): the versions it announces, the manifest digest it vouches for and the
    serials that stop replays. The defaults stand whenever no policy has been accepted. A value; any thread. */
struct UpdatePolicy
{
    int schemaVersion = 0;
    int policySerial = 0;
    int revokesPolicySerial = 0;
    int latestVersionCode = 10665;
    int minimumVersionCode = 1;
    juce::int64 issuedAt = 0;
    juce::int64 expiresAt = 0;
    juce::int64 trustedNow = 0; // the trusted time at which the payload was judged
    juce::String latestVersionName { "1.6.65" };
    juce::String updateMessage;
    juce::String storeUrl;      // the built-in store page link unless a policy said otherwise
    juce::String mode;
    juce::String payloadSha256; // of the decoded payload bytes, lower-case hex
    juce::String catalogSha256; // lower-case hex
    bool signatureVerified = false;
    bool accepted = false;

    UpdatePolicy();
};

/** Opens the envelope of a policy text of at most `byteLimit` bytes and checks its payload against `trustedNow`
    (Unix seconds; below 1: the local clock). Returns the checked policy with `signatureVerified` and `accepted`
    set, or the default policy with `error` set. */
UpdatePolicy parseUpdatePolicy (const juce::String& text, juce::String& error, int byteLimit, juce::int64 trustedNow);

/** 2100-01-01T00:00:00Z, the upper bound of every time member. */
inline constexpr juce::int64 maxPolicyTime = 4102444800LL;

} // namespace BelvarionServices
