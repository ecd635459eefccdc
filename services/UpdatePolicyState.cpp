#include "services/UpdatePolicyState.h"
#include "services/DistributionConfig.h"
#include "services/DistributionValues.h"


namespace BelvarionServices
{
namespace
{
    constexpr juce::int64 earliestTrustedTime = 1577836800LL; // 2020-01-01

    juce::File stateServiceChild (const char* name)
    {
        const auto folder = serviceFolder();
        return folder == juce::File() ? juce::File() : folder.getChildFile (name);
    }

    bool createServiceFolder()
    {
        const auto folder = serviceFolder();
        return folder != juce::File() && folder.createDirectory().wasOk() && folder.isDirectory();
    }

    bool stateMatches (const AcceptedUpdatePolicyState& state, const UpdatePolicy& policy)
    {
        return state.policySerial == policy.policySerial && state.minimumVersionCode == policy.minimumVersionCode
               && state.payloadSha256 == policy.payloadSha256 && state.catalogSha256 == policy.catalogSha256;
    }

    bool refuse (UpdatePolicy& policy, juce::String& error, const char* message)
    {
        error = message;
        policy.accepted = false;
        return false;
    }

    juce::String policyUrl()
    {
        return distributionBaseUrl() + "/app/android/update-policy-v3.json";
    }
}

std::mutex& updatePolicyStateMutex()
{
    static std::mutex mutex;
    return mutex;
}

juce::File updatePolicyStateFile() { return stateServiceChild ("android-update-policy-state.json"); }
juce::File updatePolicyCacheFile() { return stateServiceChild ("android-update-policy-cache.json"); }
juce::File updatePolicyCacheTimeFile() { return stateServiceChild ("android-update-policy-cache.time"); }

AcceptedUpdatePolicyState loadAcceptedUpdatePolicyState()
{
    juce::String text;
    juce::var root;

    if (! readSmallTextFile (updatePolicyStateFile(), 4096, text) || parseJsonStrict (text, root).failed()
        || ! isJsonObject (root))
        return {};

    const auto members = memberCount (root);

    if (members != 5 && members != 6)
        return {};

    juce::int64 schema = 0, serial = 0, floor = 0, trusted = 0;

    if (! readBoundedInteger (root.getProperty ("schema_version", {}), 1000000000, schema)
        || ! readBoundedInteger (root.getProperty ("policy_serial", {}), 1000000000, serial)
        || ! readBoundedInteger (root.getProperty ("minimum_version_code", {}), 1000000000, floor)
        || ! readBoundedInteger (root.getProperty ("trusted_time_epoch", {}), maxPolicyTime, trusted))
        return {};

    AcceptedUpdatePolicyState state;
    state.schemaVersion = (int) schema;
    state.policySerial = (int) serial;
    state.minimumVersionCode = (int) floor;
    state.trustedTimeEpoch = trusted;
    state.payloadSha256 = memberText (root, "payload_sha256").toLowerCase();
    const bool hasCatalog = hasMember (root, "catalog_sha256");
    state.catalogSha256 = memberText (root, "catalog_sha256").toLowerCase();

    const bool form = (schema == 1 && members == 5 && ! hasCatalog)
                      || (schema == 2 && members == 6 && isLowerHexDigest (state.catalogSha256));

    state.valid = form && serial >= 1 && floor >= 1 && trusted >= earliestTrustedTime
                  && isLowerHexDigest (state.payloadSha256);

    if (! state.valid)
        return {};

    return state;
}

bool saveAcceptedUpdatePolicyState (const UpdatePolicy& policy)
{
    if (! policy.signatureVerified || ! policy.accepted || policy.policySerial < 1 || policy.minimumVersionCode < 1
        || policy.trustedNow < earliestTrustedTime || ! isLowerHexDigest (policy.payloadSha256)
        || ! isLowerHexDigest (policy.catalogSha256))
        return false;

    if (! createServiceFolder())
        return false;

    const auto text = "{\"schema_version\":2,\"policy_serial\":" + juce::String (policy.policySerial)
                      + ",\"minimum_version_code\":" + juce::String (policy.minimumVersionCode)
                      + ",\"trusted_time_epoch\":" + juce::String (policy.trustedNow)
                      + ",\"payload_sha256\":" + jsonQuote (policy.payloadSha256)
                      + ",\"catalog_sha256\":" + jsonQuote (policy.catalogSha256) + "}";

    return replaceFileWithText (updatePolicyStateFile(), text);
}

bool acceptSignedUpdatePolicy (UpdatePolicy& policy, bool live, juce::String& error)
{
    if (! policy.accepted || ! policy.signatureVerified)
        return refuse (policy, error, "Politica sem assinatura verificada");

    const std::lock_guard<std::mutex> lock (updatePolicyStateMutex());
    const auto file = updatePolicyStateFile();
    const bool exists = file != juce::File() && file.exists();
    const auto state = loadAcceptedUpdatePolicyState();

    if (exists && ! state.valid)
        return refuse (policy, error, "Estado anti-replay da politica esta corrompido");

    if (! exists)
    {
        if (! live || policy.mode != "normal" || policy.revokesPolicySerial != 0)
            return refuse (policy, error, "Primeira politica precisa ser normal e recebida ao vivo");

        if (! saveAcceptedUpdatePolicyState (policy))
            return refuse (policy, error, "Nao foi possivel persistir o contador anti-replay");

        return true;
    }

    if (live && policy.trustedNow < state.trustedTimeEpoch)
        return refuse (policy, error, "Relogio HTTPS regrediu em relacao ao estado confiavel");

    if (policy.policySerial < state.policySerial)
        return refuse (policy, error, "Replay de uma politica antiga rejeitado");

    if (policy.policySerial == state.policySerial)
    {
        if (policy.payloadSha256 != state.payloadSha256 || policy.minimumVersionCode != state.minimumVersionCode
            || policy.catalogSha256 != state.catalogSha256)
            return refuse (policy, error, "Serial reutilizado com payload diferente");

        if (live && policy.trustedNow > state.trustedTimeEpoch && ! saveAcceptedUpdatePolicyState (policy))
            return refuse (policy, error, "Nao foi possivel atualizar o relogio confiavel");

        return true;
    }

    if (! live)
        return refuse (policy, error, "Cache tentou avancar o contador anti-replay");

    if (policy.mode == "normal")
    {
        if (policy.revokesPolicySerial != 0 || policy.minimumVersionCode < state.minimumVersionCode)
            return refuse (policy, error, "Reducao de piso exige politica rollback explicita");
    }
    else if (policy.revokesPolicySerial != state.policySerial || policy.minimumVersionCode >= state.minimumVersionCode)
    {
        return refuse (policy, error, "Rollback nao revoga exatamente o estado atual");
    }

    if (! saveAcceptedUpdatePolicyState (policy))
        return refuse (policy, error, "Nao foi possivel persistir o contador anti-replay");

    return true;
}

bool saveUpdatePolicyCache (const juce::String& text)
{
    if (! createServiceFolder() || ! replaceFileWithText (updatePolicyCacheFile(), text))
        return false;

    return replaceFileWithText (updatePolicyCacheTimeFile(), currentTimeStampText());
}

bool saveUpdatePolicyCacheIfCurrent (const UpdatePolicy& policy, const juce::String& text)
{
    const std::lock_guard<std::mutex> lock (updatePolicyStateMutex());
    const auto state = loadAcceptedUpdatePolicyState();

    if (! state.valid || ! stateMatches (state, policy))
        return false;

    return saveUpdatePolicyCache (text);
}

bool cacheTimestampIsFresh (const juce::File& timeFile, int days)
{
    juce::String text;
    readSmallTextFile (timeFile, 64, text, true);
    text = text.trim();

    if (! text.containsOnly ("0123456789") || text.length() > 18)
        return false;

    const auto stamp = text.isEmpty() ? (juce::int64) 0 : text.getLargeIntValue();
    const auto age = juce::Time::currentTimeMillis() - stamp;
    return age >= 0 && age <= (juce::int64) days * 86400000LL;
}

UpdatePolicyCheck checkRemoteUpdatePolicy (int budgetMs, FetchInterrupt* interrupt)
{
    UpdatePolicyCheck result;
    const double deadline = juce::Time::getMillisecondCounterHiRes() + std::max (budgetMs, 250);

    UpdatePolicy live;
    const auto attempts = fetchDocumentWithRetry (policyUrl(), policyByteLimit, deadline, interrupt,
                                                  [&live] (const DistributionResponse& response) -> juce::String
    {
        if (response.dateEpochSeconds == 0)
            return "Resposta HTTPS sem cabecalho Date confiavel";

        if (utf8Size (response.body) > (size_t) policyByteLimit)
            return "Politica excedeu tamanho ou prazo";

        juce::String reason;
        auto policy = parseUpdatePolicy (response.body, reason, policyByteLimit, response.dateEpochSeconds);

        if (! policy.accepted || ! acceptSignedUpdatePolicy (policy, true, reason))
            return reason;

        live = policy;
        return {};
    });

    result.error = attempts.error;
    result.failure = attempts.failure;

    if (attempts.accepted)
    {
        static_cast<UpdatePolicy&> (result) = live;
        result.fetchedLive = true;
        saveUpdatePolicyCacheIfCurrent (live, attempts.body);
        return result;
    }

    if (cacheTimestampIsFresh (updatePolicyCacheTimeFile(), 7))
    {
        juce::int64 trustedNow = juce::Time::currentTimeMillis() / 1000;

        {
            const std::lock_guard<std::mutex> lock (updatePolicyStateMutex());
            const auto state = loadAcceptedUpdatePolicyState();

            if (state.valid)
                trustedNow = std::max (state.trustedTimeEpoch, trustedNow);
        }

        juce::String cacheText, reason;

        if (readSmallTextFile (updatePolicyCacheFile(), policyByteLimit, cacheText))
        {
            auto policy = parseUpdatePolicy (cacheText, reason, policyByteLimit, trustedNow);

            if (policy.accepted && acceptSignedUpdatePolicy (policy, false, reason))
            {
                static_cast<UpdatePolicy&> (result) = policy;
                result.fromCache = true;
            }
        }
    }

    return result;
}

} // namespace BelvarionServices
