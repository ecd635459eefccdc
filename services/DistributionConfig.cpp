/*
 * Holds the process-wide settings of the distribution services and opens their network streams.
 * One mutex guards the installed folder functions, the base URL and the two test replacements;
 * setters swap a value under it and readers take a copy under it. Stored functions are called on
 * that copy, after the lock is released, so a slow one does not hold up other threads and one that
 * calls back into these functions cannot deadlock.
 */
#include "services/DistributionConfig.h"

#include <mutex>

namespace BelvarionServices
{
namespace
{
    std::mutex configLock;
    DistributionPlaces installedPlaces;
    juce::String baseUrl { defaultDistributionBaseUrl };
    DistributionStreamFactory testTransport;
    std::function<juce::int64 (const juce::File&)> testFreeSpace;

    juce::File call (const std::function<juce::File()>& place)
    {
        return place != nullptr ? place() : juce::File();
    }

    // An origin is "https://" + host [":" port]: nothing that could move a request to another path or user.
    bool isHttpsOrigin (const juce::String& text)
    {
        if (! text.startsWith ("https://"))
            return false;

        const auto rest = text.substring (8);

        if (rest.isEmpty() || rest.length() > 253)
            return false;

        // Leaves out '/', '?', '#' and '@', which shuts out paths, queries, fragments and user
        // parts; even a single trailing slash makes the text unusable.
        if (! rest.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:"))
            return false;

        const auto host = rest.upToFirstOccurrenceOf (":", false, false);

        if (host.isEmpty() || host.startsWithChar ('.') || host.startsWithChar ('-'))
            return false;

        if (rest.containsChar (':'))
        {
            const auto port = rest.fromFirstOccurrenceOf (":", false, false);

            // With "host:1:2" the port text is "1:2", and the digits test refuses it. "host:8443"
            // passes, "host:0" and "host:70000" do not.
            if (port.isEmpty() || port.length() > 5 || ! port.containsOnly ("0123456789") || port.getIntValue() < 1
                || port.getIntValue() > 65535)
                return false;
        }

        return true;
    }
}

void setDistributionPlaces (DistributionPlaces places)
{
    const std::lock_guard<std::mutex> lock (configLock);
    installedPlaces = std::move (places);
}

DistributionPlaces distributionPlaces()
{
    const std::lock_guard<std::mutex> lock (configLock);
    return installedPlaces;
}

juce::File managedDataFolder()
{
    return call (distributionPlaces().managedDataFolder);
}

juce::File serviceFolder()
{
    const auto managed = managedDataFolder();
    // An empty File stays empty instead of having a child name added to it, so callers have one
    // value to test for.
    return managed == juce::File() ? juce::File() : managed.getChildFile ("Services");
}

juce::File librariesFolder()
{
    const auto managed = managedDataFolder();
    return managed == juce::File() ? juce::File() : managed.getChildFile ("Libraries");
}

juce::String distributionBaseUrl()
{
    const std::lock_guard<std::mutex> lock (configLock);
    return baseUrl;
}

bool setDistributionBaseUrl (const juce::String& url)
{
    const auto trimmed = url.trim();
    const bool usable = isHttpsOrigin (trimmed);

    const std::lock_guard<std::mutex> lock (configLock);
    // A refused URL does not leave an earlier one in place: it puts the default back.
    baseUrl = usable ? trimmed : juce::String (defaultDistributionBaseUrl);
    return usable;
}

std::unique_ptr<DistributionStream> openDistributionStream (const juce::String& url)
{
    DistributionStreamFactory factory;

    {
        const std::lock_guard<std::mutex> lock (configLock);
        factory = testTransport;
    }

    // A replacement transport is asked before the scheme check, so it sees URLs of other schemes
    // too.
    if (factory != nullptr)
        return factory (url);

    // Signed documents and digests protect the content; the scheme protects who can watch and stall it.
    if (! url.startsWith ("https://"))
        return nullptr;

    // The false keeps plain HTTP off, so libcurl is limited to https as well.
    return std::make_unique<DistributionStream> (url, false);
}

void setDistributionTransportForTesting (DistributionStreamFactory factory)
{
    const std::lock_guard<std::mutex> lock (configLock);
    testTransport = std::move (factory);
}

juce::int64 freeBytesOnVolume (const juce::File& folder)
{
    std::function<juce::int64 (const juce::File&)> provider;

    {
        const std::lock_guard<std::mutex> lock (configLock);
        provider = testFreeSpace;
    }

    if (provider != nullptr)
        return provider (folder);

    return folder.getBytesFreeOnVolume();
}

void setFreeSpaceProviderForTesting (std::function<juce::int64 (const juce::File&)> provider)
{
    const std::lock_guard<std::mutex> lock (configLock);
    testFreeSpace = std::move (provider);
}

} // namespace BelvarionServices
