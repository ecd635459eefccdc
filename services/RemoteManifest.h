#pragma once

#include "services/DistributionFetch.h"
#include "services/LibraryPack.h"
#include "services/UpdatePolicy.h"

#include <optional>
#include <vector>

namespace BelvarionServices
{

/** The library manifest: the downloadable packs and the application's version data. Trusted only when its SHA-256
    equals the digest an accepted update policy carries. A value; any thread. */
struct RemoteManifest
{
    int schemaVersion = 0;
    int latestVersionCode = 10665;
    int minimumVersionCode = 1;
    juce::String latestVersionName { "1.6.65" };
    juce::String updateMessage;
    juce::String storeUrl;
    std::vector<LibraryPack> packs; // manifest order
    bool ok = false;

    RemoteManifest();

    /** The pack to offer on a first run, or none. */
    std::optional<LibraryPack> starterPack() const;
};

/** Everything the start-up check and the library page learn from the distribution service. Moved, not shared,
    between threads. */
struct StartupCheck
{
    UpdatePolicy policy;
    RemoteManifest manifest;
    bool catalogFetchedLive = false;
    bool catalogFromCache = false;
    bool updateFetchedLive = false;
    bool updateFromCache = false;
    bool installedLibraryChecked = false;
    bool hasInstalledLibrary = false;
    juce::String catalogError;
    juce::String updateError;
    BelvarionDistribution::Failure catalogFailure = BelvarionDistribution::none;
    BelvarionDistribution::Failure updateFailure = BelvarionDistribution::none;
};

/** Byte limit of the manifest. */
inline constexpr int manifestByteLimit = 2097152;

/** The distribution check: the update policy, then the manifest it vouches for, falling back to fresh caches.
    Never fails as a whole; blocks, background threads only. */
StartupCheck checkRemoteManifest (int budgetMs, FetchInterrupt* interrupt);

/** Reads a manifest text against the digest an accepted policy carries; `ok` tells acceptance, `error` why not. */
RemoteManifest parseManifest (const juce::String& text, juce::String& error, const juce::String& expectedDigest);

/** One leading U+FEFF removed, CR LF and then lone CR turned into LF. */
juce::String normalizeManifestText (const juce::String& text);

/** The version members of the two manifest forms, read into a policy record. */
bool parsePublishedAndroidManifestPolicyObject (const juce::var& root, UpdatePolicy& policy, juce::String& error);
bool parseLegacyManifestPolicyObject (const juce::var& root, UpdatePolicy& policy, juce::String& error);

/** The manifest cache ("android-manifest-cache.json" and its ".time" stamp in the service folder). */
bool saveCache (const juce::String& text);
juce::File cachedManifestFile();
juce::File cachedManifestTimeFile();

/** The cached manifest against the accepted state's digest, offline and at any age. */
RemoteManifest loadCachedManifest();

} // namespace BelvarionServices
