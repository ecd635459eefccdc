/*
 * Turns the text of a library manifest into a RemoteManifest and runs the start-up distribution
 * check around it. checkRemoteManifest asks for the update policy first, because the policy's
 * digest is what the manifest text is compared with; without a digest no manifest is requested or
 * read from the cache. parseManifest normalizes line breaks, checks the hash, parses the JSON,
 * reads the version members through one of two form parsers and then checks the packs. An accepted
 * download goes into a two-file cache that later checks can fall back to. The accepted policy
 * state is shared and is read here under updatePolicyStateMutex.
 */
#include "services/RemoteManifest.h"
#include "services/DistributionConfig.h"
#include "services/DistributionValues.h"
#include "services/UpdatePolicyState.h"


namespace BelvarionServices
{
namespace
{
    juce::String manifestUrl()
    {
        return distributionBaseUrl() + "/app/android/manifest.json";
    }

    // Without a service folder the result is an empty File, not a path built from the bare name.
    juce::File serviceChild (const char* name)
    {
        const auto folder = serviceFolder();
        return folder == juce::File() ? juce::File() : folder.getChildFile (name);
    }

    bool isLowerHexOfLength (const juce::String& text, int length)
    {
        return text.length() == length && text.containsOnly ("0123456789abcdef");
    }

    // Takes the state mutex itself, so a caller must not already hold it: one thread cannot lock a
    // std::mutex twice. An invalid state gives an empty string, which parseManifest refuses as a
    // digest.
    juce::String acceptedCatalogDigest()
    {
        const std::lock_guard<std::mutex> lock (updatePolicyStateMutex());
        const auto state = loadAcceptedUpdatePolicyState();
        return state.valid ? state.catalogSha256 : juce::String();
    }

    // Ids compare without regard to case. A pack has to be listed here to reach the first tier of
    // starterPack.
    bool isLightStarterId (const juce::String& id)
    {
        for (auto* name : { "pad-continuo", "pad-continuos", "dezav-offline", "dezav-offline-v1" })
            if (id.equalsIgnoreCase (name))
                return true;

        return false;
    }
}

// A rejected manifest is returned as a default-constructed value, so storeUrl holds the built-in
// link even when nothing was accepted.
RemoteManifest::RemoteManifest() : storeUrl (builtInStorePageLink) {}

std::optional<LibraryPack> RemoteManifest::starterPack() const
{
    const auto notLive = [] (const LibraryPack& p) { return ! p.id.equalsIgnoreCase ("solmea-live"); };

    // Tiers run from most to least wanted. The third and fifth ask neither for a download nor for
    // notLive, so the returned pack may be solmea-live or one that cannot be downloaded. The last
    // tier takes any included pack, so the result is empty exactly when no pack is included.
    const std::function<bool (const LibraryPack&)> tiers[] = {
        [] (const LibraryPack& p) { return p.included && p.canDownload() && isLightStarterId (p.id); },
        [&] (const LibraryPack& p) { return p.included && p.featured && p.canDownload() && notLive (p); },
        [] (const LibraryPack& p) { return p.included && p.featured; },
        [&] (const LibraryPack& p) { return p.included && p.canDownload() && notLive (p); },
        [] (const LibraryPack& p) { return p.included; },
    };

    // Tiers form the outer loop, so a better tier beats manifest order, which decides only within
    // one tier. If A is included and downloadable, and a later B is also featured, B is returned
    // by the second tier before the fourth could reach A (neither being a light starter or the
    // live pack).
    for (auto& tier : tiers)
        for (auto& pack : packs)
            if (tier (pack))
                return pack;

    return std::nullopt;
}

juce::String normalizeManifestText (const juce::String& text)
{
    auto result = text;

    if (result.startsWith (juce::String::charToString ((juce::juce_wchar) 0xfeff)))
        result = result.substring (1);

    // CR LF has to go first: replacing lone CR first would turn one CR LF into two LF and change
    // the hash.
    return result.replace ("\r\n", "\n").replace ("\r", "\n");
}

// Checks shape and number ranges first, then the values. The policy is filled after both stages
// pass, so a false return leaves it untouched and sets the error.
bool parsePublishedAndroidManifestPolicyObject (const juce::var& root, UpdatePolicy& policy, juce::String& error)
{
    // These four repeat the version data under the names the legacy form uses. The form carries
    // all of them or none.
    const char* const compatibility[] = { "latest_version_code", "latest_version_name", "update_message",
                                          "play_store_url" };
    int compatibilityPresent = 0;

    for (auto* name : compatibility)
        if (hasMember (root, name))
            ++compatibilityPresent;

    // Eight is the exact set read below: schema_version, version_code, minimum_version_code,
    // version_name, package_id, source_commit, apk and libraries; twelve adds the compatibility
    // names. As each required member is also checked by itself, the fixed count leaves no room for
    // an unknown one, and adding a manifest field means changing these numbers.
    const auto members = memberCount (root);
    const auto& apk = root.getProperty ("apk", {});
    const bool structure = ((members == 8 && compatibilityPresent == 0) || (members == 12 && compatibilityPresent == 4))
                           && isJsonObject (apk) && memberCount (apk) == 4 && root.getProperty ("libraries", {}).isArray();

    juce::int64 schema = 0, versionCode = 0, minimum = 0, apkBytes = 0;
    const bool numbers = readBoundedInteger (root.getProperty ("schema_version", {}), 1000000000, schema)
                         && readBoundedInteger (root.getProperty ("version_code", {}), 1000000000, versionCode)
                         && readBoundedInteger (root.getProperty ("minimum_version_code", {}), 1000000000, minimum)
                         && readBoundedInteger (apk.getProperty ("bytes", {}), maxPackBytes, apkBytes);

    if (! structure || ! numbers)
    {
        error = "Campos do manifesto publicado invalidos";
        return false;
    }

    const auto versionName = memberText (root, "version_name");
    const auto apkUrl = memberText (apk, "url");
    // The versions must satisfy 1 <= minimum <= version_code: minimum 5 with version 7 passes,
    // minimum 8 with version 7 does not.
    bool rules = schema == 1 && versionCode >= minimum && minimum >= 1 && isSafeUpdateVersionName (versionName)
                 && memberText (root, "package_id") == applicationPackageIdentifier
                 && isLowerHexOfLength (memberText (root, "source_commit"), 40) && isSafeWebsiteUpdateUrl (apkUrl)
                 && isLowerHexDigest (memberText (apk, "sha256"))
                 && isLowerHexDigest (memberText (apk, "signing_certificate_sha256")) && apkBytes >= 1;

    juce::String message;

    if (rules && compatibilityPresent == 4)
    {
        juce::int64 latest = 0;
        message = memberText (root, "update_message");
        // The repeated members must agree with the main ones, so a reader of either set learns the
        // same version and link. Without the repeated members the update message stays empty.
        rules = readBoundedInteger (root.getProperty ("latest_version_code", {}), 1000000000, latest)
                && latest == versionCode && memberText (root, "latest_version_name") == versionName
                && isSafeUpdateMessage (message) && memberText (root, "play_store_url") == apkUrl;
    }

    if (! rules)
    {
        error = "Metadados do manifesto publicado rejeitados";
        return false;
    }

    policy.schemaVersion = 1;
    // The narrowing casts lose nothing: both values were read with a limit of 1000000000, below
    // the int maximum of 2147483647.
    policy.latestVersionCode = (int) versionCode;
    policy.minimumVersionCode = (int) minimum;
    policy.latestVersionName = versionName;
    policy.updateMessage = message;
    policy.storeUrl = apkUrl;
    policy.accepted = true;
    return true;
}

// Unlike the published form, this one does not count members, so extra ones are tolerated. A
// missing libraries list is no error either; parseManifest then accepts a manifest without packs.
// As above, the policy is written after all checks.
bool parseLegacyManifestPolicyObject (const juce::var& root, UpdatePolicy& policy, juce::String& error)
{
    juce::int64 schema = 0, latest = 0, minimum = 0;

    if (! readBoundedInteger (root.getProperty ("schema_version", {}), 1000000000, schema)
        || ! readBoundedInteger (root.getProperty ("latest_version_code", {}), 1000000000, latest)
        || ! readBoundedInteger (root.getProperty ("minimum_version_code", {}), 1000000000, minimum))
    {
        error = "Campos de versao invalidos";
        return false;
    }

    const auto versionName = memberText (root, "latest_version_name");
    const auto message = memberText (root, "update_message");
    const auto storeUrl = memberText (root, "play_store_url");

    if (schema != 1 || minimum < 1 || latest < minimum || ! isSafeUpdateVersionName (versionName)
        || ! isSafeUpdateMessage (message) || ! isSafeAndroidUpdateUrl (storeUrl)
        || memberText (root, "package_id") != applicationPackageIdentifier)
    {
        error = "Campos de versao, pacote, texto ou URL rejeitados";
        return false;
    }

    policy.schemaVersion = (int) schema;
    policy.latestVersionCode = (int) latest;
    policy.minimumVersionCode = (int) minimum;
    policy.latestVersionName = versionName;
    policy.updateMessage = message;
    policy.storeUrl = storeUrl;
    policy.accepted = true;
    return true;
}

// Each rejection returns a default manifest, whose ok is false. Since ok turns true in the last
// step, packs from a half-read list do not reach the caller.
RemoteManifest parseManifest (const juce::String& text, juce::String& error, const juce::String& expectedDigest)
{
    error.clear();

    if (text.isEmpty() || utf8Size (text) > (size_t) manifestByteLimit)
    {
        error = "Manifesto vazio ou grande demais";
        return {};
    }

    const auto normalized = normalizeManifestText (text);

    // The digest may match the normalized text or the raw one. A copy saved with CR LF still
    // matches a digest taken over the LF text, because its normalized hash is the same. The digest
    // must already be lower case; checkRemoteManifest lowers the one it takes from the policy.
    if (! isLowerHexDigest (expectedDigest)
        || (expectedDigest != sha256HexOfUtf8 (normalized) && expectedDigest != sha256HexOfUtf8 (text)))
    {
        error = "Manifesto nao corresponde ao SHA-256 assinado";
        return {};
    }

    juce::var root;
    const auto parsed = parseJsonStrict (normalized, root);

    if (parsed.failed())
    {
        error = parsed.getErrorMessage();
        return {};
    }

    if (! isJsonObject (root))
    {
        error = "Raiz do manifesto precisa ser um objeto";
        return {};
    }

    UpdatePolicy record;
    // The presence of version_code picks the published form. When the chosen parser refuses, the
    // other one is not tried.
    const bool formOk = hasMember (root, "version_code") ? parsePublishedAndroidManifestPolicyObject (root, record, error)
                                                         : parseLegacyManifestPolicyObject (root, record, error);

    if (! formOk)
        return {};

    RemoteManifest manifest;
    manifest.schemaVersion = record.schemaVersion;
    manifest.latestVersionCode = record.latestVersionCode;
    manifest.minimumVersionCode = record.minimumVersionCode;
    manifest.latestVersionName = record.latestVersionName;
    manifest.updateMessage = record.updateMessage;
    manifest.storeUrl = record.storeUrl;

    if (hasMember (root, "libraries"))
    {
        // The temporary var shares its array with root by reference count, so the pointer stays
        // valid while root lives.
        const auto* list = root.getProperty ("libraries", {}).getArray();

        if (list == nullptr)
        {
            error = "Campo libraries precisa ser um array";
            return {};
        }

        for (auto& entry : *list)
        {
            LibraryPack pack;

            // One bad pack rejects the whole manifest; the packs read before it are discarded too.
            if (! parsePack (entry, pack, error))
                return {};

            if (! isSafeIdentifier (pack.id) || ! isSafeIdentifier (pack.installFolder) || pack.name.isEmpty()
                || pack.name.length() > 80 || pack.description.length() > 320 || pack.downloadBytes > maxPackBytes
                || pack.installedBytes > maxPackBytes)
            {
                error = "Metadados rejeitados na biblioteca " + pack.id;
                return {};
            }

            // Both the id and the install folder must be unique, since two packs with one folder
            // would be installed into the same place.
            for (auto& earlier : manifest.packs)
            {
                if (earlier.id == pack.id || earlier.installFolder == pack.installFolder)
                {
                    error = "ID ou pasta duplicada no catalogo: " + pack.id;
                    return {};
                }
            }

            // A purchase link is kept only when it is HTTPS and the pack is included. Otherwise
            // the link is dropped and the pack stays.
            if (! (isHttpsUrl (pack.purchaseUrl) && pack.included))
                pack.purchaseUrl.clear();

            manifest.packs.push_back (std::move (pack));
        }
    }

    manifest.ok = true;
    return manifest;
}

juce::File cachedManifestFile() { return serviceChild ("android-manifest-cache.json"); }
juce::File cachedManifestTimeFile() { return serviceChild ("android-manifest-cache.time"); }

// The text is written before its time stamp, so a failed text write cannot leave a new stamp
// beside an old manifest.
bool saveCache (const juce::String& text)
{
    const auto folder = serviceFolder();

    if (folder == juce::File() || ! folder.createDirectory().wasOk() || ! replaceFileWithText (cachedManifestFile(), text))
        return false;

    return replaceFileWithText (cachedManifestTimeFile(), currentTimeStampText());
}

// The read result can be ignored because parseManifest turns down an empty text and a text whose
// hash differs from the accepted digest.
RemoteManifest loadCachedManifest()
{
    const auto digest = acceptedCatalogDigest();
    juce::String text, error;
    readSmallTextFile (cachedManifestFile(), manifestByteLimit, text);
    return parseManifest (text, error, digest);
}

StartupCheck checkRemoteManifest (int budgetMs, FetchInterrupt* interrupt)
{
    StartupCheck check;
    // Budgets under 250 ms are raised to 250, and the policy check is given at most 5000 ms of the
    // result.
    const auto budget = std::max (budgetMs, 250);

    const auto policyCheck = checkRemoteUpdatePolicy (std::min (budget, 5000), interrupt);
    check.policy = policyCheck;
    check.updateFetchedLive = policyCheck.fetchedLive;
    check.updateFromCache = policyCheck.fromCache;
    check.updateError = policyCheck.error;
    check.updateFailure = policyCheck.failure;
    check.catalogFailure = BelvarionDistribution::noConnection;

    // The digest of the policy just checked comes first, and the stored accepted state is the
    // substitute. With neither, the function returns early and leaves the cache unread too, since
    // a cached text could not be verified.
    auto expected = check.policy.catalogSha256.toLowerCase();

    if (! isLowerHexDigest (expected))
        expected = acceptedCatalogDigest();

    if (! isLowerHexDigest (expected))
    {
        check.catalogError = "Catalogo bloqueado: politica assinada sem SHA-256 confiavel";
        check.catalogFailure = check.updateFailure != BelvarionDistribution::none ? check.updateFailure
                                                                                 : BelvarionDistribution::notValidated;
        return check;
    }

    // The deadline is taken after the policy check, so the manifest gets the full budget: with
    // budgetMs 8000 the policy check is given 5000 ms and the manifest another 8000.
    const double deadline = juce::Time::getMillisecondCounterHiRes() + budget;

    // The callback judges a response by returning an empty string to accept it or the reason to
    // refuse it. The manifest is moved into check on acceptance, so a refused response leaves
    // nothing there.
    const auto attempts = fetchDocumentWithRetry (manifestUrl(), manifestByteLimit, deadline, interrupt,
                                                  [&check, &expected] (const DistributionResponse& response) -> juce::String
    {
        if (utf8Size (response.body) > (size_t) manifestByteLimit)
            return "Manifesto excede 2 MB";

        juce::String reason;
        auto manifest = parseManifest (response.body, reason, expected);

        if (! manifest.ok)
            return reason;

        check.manifest = std::move (manifest);
        return {};
    });

    check.catalogError = attempts.error;
    check.catalogFailure = attempts.failure;

    if (attempts.accepted)
    {
        check.catalogFetchedLive = true;
        // The result is ignored: a failed cache write affects later checks, not this one.
        saveCache (attempts.body);
    }

    // The cache is held to the same expected digest, so an old copy is refused once the policy
    // names another manifest. catalogError keeps the download's reason even when the cache
    // supplies the packs.
    if (! check.catalogFetchedLive && cacheTimestampIsFresh (cachedManifestTimeFile(), 7))
    {
        juce::String text, reason;

        if (readSmallTextFile (cachedManifestFile(), manifestByteLimit, text))
        {
            auto cached = parseManifest (text, reason, expected);

            if (cached.ok)
            {
                check.manifest = std::move (cached);
                check.catalogFromCache = true;
            }
        }
    }

    // The two http values in this line are 1 for a part fetched live and 0 otherwise, not HTTP
    // status codes.
    if (! check.updateFetchedLive || ! check.catalogFetchedLive || ! check.manifest.ok)
        juce::Logger::writeToLog ("Belvarion distribution check: update=" + check.updateError
                                  + " catalog=" + check.catalogError
                                  + " update_http=" + (check.updateFetchedLive ? "1" : "0")
                                  + " catalog_http=" + (check.catalogFetchedLive ? "1" : "0"));

    return check;
}

} // namespace BelvarionServices
