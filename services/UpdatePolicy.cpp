/*
 * Turns the text of a signed policy envelope into an UpdatePolicy that is either accepted as a
 * whole or left at its defaults. The envelope is opened first; its payload is then parsed as
 * strict JSON, the integers are read within bounds, and one combined test judges the fields. Each
 * refusal returns a fresh default policy, so no half-read values reach the caller. Serials are
 * compared with earlier policies later, in acceptSignedUpdatePolicy.
 */
#include "services/UpdatePolicy.h"
#include "services/DistributionConfig.h"
#include "services/DistributionValues.h"
#include "services/PolicyEnvelope.h"

namespace BelvarionServices
{

UpdatePolicy::UpdatePolicy() : storeUrl (builtInStorePageLink) {}

UpdatePolicy parseUpdatePolicy (const juce::String& text, juce::String& error, int byteLimit, juce::int64 trustedNow)
{
    error.clear();
    OpenedPolicyEnvelope envelope;

    if (! openSignedPolicyEnvelope (text, byteLimit, envelope, error))
        return {};

    const auto payloadText = juce::String::fromUTF8 (static_cast<const char*> (envelope.payload.getData()),
                                                     (int) envelope.payload.getSize());
    juce::var root;

    // Exactly 13 members: the seven integers and six texts read below. A new payload member needs
    // this count changed too.
    if (parseJsonStrict (payloadText, root).failed() || ! isJsonObject (root) || memberCount (root) != 13)
    {
        error = "Payload JSON assinado invalido";
        return {};
    }

    juce::int64 numbers[7] {};
    const char* const numberNames[] = { "schema_version", "policy_serial", "revokes_policy_serial",
                                        "latest_version_code", "minimum_version_code", "issued_at", "expires_at" };

    for (int i = 0; i < 7; ++i)
    {
        // The first five stay below the int limit, which the casts below rely on; the two times
        // need 64 bits.
        const auto maximum = i < 5 ? (juce::int64) 1000000000 : maxPolicyTime;

        if (! readBoundedInteger (root.getProperty (numberNames[i], {}), maximum, numbers[i]))
        {
            error = "Numeros do payload assinado invalidos";
            return {};
        }
    }

    UpdatePolicy policy;
    policy.schemaVersion = (int) numbers[0];
    policy.policySerial = (int) numbers[1];
    policy.revokesPolicySerial = (int) numbers[2];
    policy.latestVersionCode = (int) numbers[3];
    policy.minimumVersionCode = (int) numbers[4];
    policy.issuedAt = numbers[5];
    policy.expiresAt = numbers[6];
    policy.latestVersionName = memberText (root, "latest_version_name");
    policy.updateMessage = memberText (root, "update_message");
    policy.storeUrl = memberText (root, "play_store_url");
    policy.mode = memberText (root, "mode");
    // Taken over the decoded payload bytes, so it identifies the content when the same serial
    // arrives again.
    policy.payloadSha256 = sha256Hex (envelope.payload.getData(), envelope.payload.getSize());
    policy.catalogSha256 = memberText (root, "catalog_sha256").toLowerCase();
    const auto packageId = memberText (root, "package_id");

    const auto now = trustedNow >= 1 ? trustedNow : juce::Time::currentTimeMillis() / 1000;

    const bool normal = policy.mode == "normal";
    const bool rollback = policy.mode == "rollback";

    // Times are in seconds: issue may lie one day (86400) ahead of `now`, and the lifetime is at
    // most 180 days (15552000). A rollback with serial 12 may revoke 1 to 11, while a normal
    // policy must carry 0.
    const bool ok = policy.schemaVersion == 2
                    && policy.policySerial >= 1
                    && packageId == applicationPackageIdentifier
                    && policy.minimumVersionCode >= 1
                    && policy.latestVersionCode >= policy.minimumVersionCode
                    && policy.latestVersionCode <= 1000000000
                    && policy.issuedAt <= now + 86400
                    && policy.expiresAt > now && policy.expiresAt > policy.issuedAt
                    && policy.expiresAt - policy.issuedAt <= 15552000
                    && (normal || rollback)
                    && (! normal || policy.revokesPolicySerial == 0)
                    && (! rollback || (policy.revokesPolicySerial >= 1
                                       && policy.revokesPolicySerial <= policy.policySerial - 1))
                    && isLowerHexDigest (policy.catalogSha256)
                    && isSafeUpdateVersionName (policy.latestVersionName)
                    && isSafeUpdateMessage (policy.updateMessage)
                    && isSafeAndroidUpdateUrl (policy.storeUrl);

    if (! ok)
    {
        error = "Campos do payload assinado rejeitados";
        return {};
    }

    // Set only after every check; acceptSignedUpdatePolicy refuses a policy that lacks either
    // flag.
    policy.signatureVerified = true;
    policy.accepted = true;
    policy.trustedNow = now;
    return policy;
}

} // namespace BelvarionServices
