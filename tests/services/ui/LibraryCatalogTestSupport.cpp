/*
 * Serves a signed library catalogue from a local test server and can hold an installer still at
 * its free-space reading. Publishing turns the packs into one manifest text, signs a policy that
 * carries the SHA-256 of that text, and sets both as routes; the failing variants replace only the
 * manifest routes, so the policy of the last publish stays in place. Pack builders supply entries
 * with or without an archive behind them. The blocking reading runs on the installer's thread and
 * shares a mutex, a flag and a condition with the test thread that releases it.
 */
#include "tests/services/ui/LibraryCatalogTestSupport.h"

#include "services/DistributionConfig.h"
#include "services/DistributionValues.h"
#include "services/RemoteManifest.h"
#include "tests/support/TestEnvironment.h"

#include <chrono>

using namespace BelvarionServices;

namespace belvarion::test::services
{

CatalogServer::CatalogServer() = default;

juce::String CatalogServer::packEntry (const LibraryPack& pack)
{
    juce::String text = "{\"id\":" + jsonQuote (pack.id) + ",\"name\":" + jsonQuote (pack.name);

    if (pack.description.isNotEmpty())
        text << ",\"description\":" << jsonQuote (pack.description);

    if (pack.versionName.isNotEmpty())
        text << ",\"version_name\":" << jsonQuote (pack.versionName);

    if (pack.priceLabel.isNotEmpty())
        text << ",\"price_label\":" << jsonQuote (pack.priceLabel);

    text << ",\"install_folder\":" << jsonQuote (pack.installFolder) << ",\"version\":" << pack.version
         << ",\"download_bytes\":" << pack.downloadBytes << ",\"installed_bytes\":" << pack.installedBytes
         << ",\"included\":" << (pack.included ? "true" : "false");

    // Parts win over the single download: with both set, the pack's own URL and hash are not
    // written. With neither, the entry has no URL or hash at all.
    if (! pack.parts.empty())
    {
        juce::StringArray parts;

        for (auto& part : pack.parts)
            parts.add ("{\"download_url\":" + jsonQuote (part.downloadUrl) + ",\"sha256\":" + jsonQuote (part.sha256)
                       + ",\"download_bytes\":" + juce::String (part.downloadBytes) + "}");

        text << ",\"parts\":[" << parts.joinIntoString (",") << "]";
    }
    else if (pack.downloadUrl.isNotEmpty())
    {
        text << ",\"download_url\":" << jsonQuote (pack.downloadUrl) << ",\"sha256\":" << jsonQuote (pack.sha256);
    }

    return text + "}";
}

juce::String CatalogServer::manifestText (const std::vector<LibraryPack>& list)
{
    juce::StringArray entries;

    for (auto& pack : list)
        entries.add (packEntry (pack));

    return "{\n  \"schema_version\": 1,\n  \"latest_version_code\": 10700,\n  \"minimum_version_code\": 5,\n"
           "  \"latest_version_name\": \"1.7.0\",\n  \"update_message\": \"Ola\",\n  \"play_store_url\": \""
           + juce::String (builtInStorePageLink) + "\",\n  \"package_id\": \"" + applicationPackageIdentifier
           + "\",\n  \"libraries\": [" + entries.joinIntoString (",") + "]\n}\n";
}

void CatalogServer::publish (const std::vector<LibraryPack>& list)
{
    // The text is built once, so the hash in the policy and the served body come from the same
    // characters.
    const auto text = manifestText (list);
    const auto now = juce::Time::currentTimeMillis() / 1000;

    LocalHttpServer::Response policy;
    // The serial grows before use: the first publish signs 1, the next 2.
    policy.body = signedEnvelope (Payload::valid (now, sha256HexOfUtf8 (text), ++serial).json()).toStdString();
    packs.server.setRoute ("/app/android/update-policy-v3.json", policy);

    LocalHttpServer::Response manifest;
    manifest.body = text.toStdString();
    packs.server.setRoute ("/app/android/manifest.json", manifest);
    // The retry address is a route of its own and needs the same answer.
    packs.server.setRoute ("/app/android/manifest.json?retry=1", manifest);
}

void CatalogServer::failManifest (int status)
{
    LocalHttpServer::Response r;
    r.status = status;
    r.body = "indisponivel";
    packs.server.setRoute ("/app/android/manifest.json", r);
    packs.server.setRoute ("/app/android/manifest.json?retry=1", r);
}

void CatalogServer::publishUnvouchedManifest (const std::vector<LibraryPack>& list)
{
    LocalHttpServer::Response r;
    // The added space leaves the JSON's meaning alone but changes its SHA-256, so a policy
    // published for the same list no longer matches.
    r.body = (manifestText (list) + " ").toStdString();
    packs.server.setRoute ("/app/android/manifest.json", r);
    packs.server.setRoute ("/app/android/manifest.json?retry=1", r);
}

void CatalogServer::primeCache (const std::vector<LibraryPack>& list)
{
    publish (list);
    // Called outside the `jassert`, whose expression is not evaluated in a release build; the
    // cache would otherwise stay unfilled there.
    const auto check = checkRemoteManifest (7000, nullptr);
    jassert (check.catalogFetchedLive && check.manifest.ok);
    juce::ignoreUnused (check);
}

LibraryPack CatalogServer::unservedPack (const juce::String& id, juce::int64 downloadBytes) const
{
    LibraryPack pack;
    pack.id = id;
    pack.name = "Biblioteca " + id;
    pack.installFolder = id;
    pack.versionName = "1.0";
    pack.downloadUrl = packs.redirect->url ("/api/v1/library/files/" + id + ".zip");
    // 64 hex digits, the length of a SHA-256 in text.
    pack.sha256 = juce::String::repeatedString ("ab", 32);
    pack.downloadBytes = downloadBytes;
    pack.installedBytes = downloadBytes + 1000;
    pack.included = true;
    return pack;
}

ServedPack CatalogServer::servedPack (const juce::String& id, int frames)
{
    return packs.addPack (id, id, 1, { { { (id + "/tom.wav").toStdString(), toneWav (frames, 3) } } });
}

void CatalogServer::serveSlowly (const ServedPack& served, std::shared_ptr<std::atomic<bool>> slow)
{
    // Only the first part is slowed. The handler owns copies of the bytes and of the flag's
    // pointer, so it can outlive this call. The flag is read anew at each request: clearing it
    // speeds up the next request, not one already answered.
    const auto bytes = served.partBytes.front();
    packs.server.setHandler (served.targets.front(), [bytes, slow] (const LocalHttpServer::Request& request)
    {
        auto response = LocalHttpServer::rangedContent (request, bytes);

        if (slow->load())
        {
            response.dripChunkBytes = 4096;
            response.dripDelayMs = 40;
        }

        return response;
    });
}

int CatalogServer::manifestRequests() const
{
    return packs.server.requestCount ("/app/android/manifest.json");
}

//==============================================================================
BlockingFreeSpace::BlockingFreeSpace (int releaseAfterCancel) : releaseAfterCancelMs (releaseAfterCancel)
{
    setFreeSpaceProviderForTesting ([this] (const juce::File&)
    {
        entered = true;
        double cancelledAt = 0.0;
        std::unique_lock<std::mutex> lock (mutex);

        while (! released)
        {
            // Waits in short steps because a stop request does not notify the condition and has to
            // be polled for.
            condition.wait_for (lock, std::chrono::milliseconds (2));

            // Runs on the installer's thread: its stop request is visible here.
            if (juce::Thread::currentThreadShouldExit() && ! cancelSeen.exchange (true))
                cancelledAt = juce::Time::getMillisecondCounterHiRes();

            if (releaseAfterCancelMs >= 0 && cancelSeen
                && juce::Time::getMillisecondCounterHiRes() - cancelledAt >= releaseAfterCancelMs)
                break;
        }

        return (juce::int64) 1 << 50;
    });
}

BlockingFreeSpace::~BlockingFreeSpace()
{
    // Ends a waiting reading before the provider is replaced; the new one captures nothing of this
    // object.
    release();
    setFreeSpaceProviderForTesting ([] (const juce::File&) { return (juce::int64) 1 << 50; });
}

bool BlockingFreeSpace::waitUntilEntered (int timeoutMs)
{
    return pumpUntil ([this] { return entered.load(); }, timeoutMs);
}

void BlockingFreeSpace::release()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Set under the mutex so that a waiter cannot miss it between its test and its wait. It is
        // never reset, so later readings do not block.
        released = true;
    }

    condition.notify_all();
}

//==============================================================================
void click (juce::Button& button)
{
    // The click is posted as a message, so its handlers run only during the pumping below.
    button.triggerClick();
    pumpMessages (20);
}

juce::StringArray cardIds (const std::vector<std::unique_ptr<LibraryPackCard>>& cards, bool visibleOnly)
{
    juce::StringArray ids;

    for (auto& card : cards)
        if (! visibleOnly || card->isVisible())
            ids.add (card->getPack().id);

    return ids;
}

} // namespace belvarion::test::services
