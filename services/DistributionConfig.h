#pragma once

#include "services/DistributionStream.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** What the distribution services need of the application, installed once at start-up (before the update gate
    runs), and the one road by which they reach the network. */
namespace BelvarionServices
{

/** The application's folders. The application installs them from its own path rules before any service runs;
    until then every place is empty and nothing is found or written. An empty function means "no such place". */
struct DistributionPlaces
{
    std::function<juce::File()> managedDataFolder;
    std::function<juce::File()> appFolder;
    std::function<juce::File()> resourcesFolder;
    std::function<juce::File()> sharedBelvarionFolder; // the computer-wide application data's "Belvarion"
};

/** Message thread, at start-up (tests may swap them between cases). */
void setDistributionPlaces (DistributionPlaces places);
/** Any thread: a copy of the installed places. */
DistributionPlaces distributionPlaces();

/** Any thread: the installed places, each an empty File when not installed. */
juce::File managedDataFolder();
juce::File serviceFolder();   // managed data / "Services"
juce::File librariesFolder(); // managed data / "Libraries"

/** The product's own distribution service. */
inline constexpr const char* defaultDistributionBaseUrl = "https://dist.belvarion.app";
/** The second host name of the distribution service, under which it also publishes timbre archives; accepted for
    those besides the base URL in use. */
inline constexpr const char* secondaryDistributionBaseUrl = "https://downloads.belvarion.app";
/** The package identifier that signed policies and manifests must name. */
inline constexpr const char* applicationPackageIdentifier = "app.belvarion.android";
/** The desktop application's product identifier, which its signed update policy must name. */
inline constexpr const char* applicationProductIdentifier = "app.belvarion.desktop";
/** The store page link: the default and the only permitted non-download value of a policy's store link. */
inline constexpr const char* builtInStorePageLink = "https://belvarion.app/android";

/** The settings key that may move the distribution service (tests point it at a closed local port). */
inline constexpr const char* distributionBaseUrlSettingKey = "distributionBaseUrl";

/** Any thread: the base URL in use, "https://" + host [+ ":" port], never with a trailing slash. */
juce::String distributionBaseUrl();

/** Message thread, at start-up: installs a base URL from the settings. Only an https origin without path, query,
    fragment or user part is taken; anything else (an empty value included) keeps the product's own and returns
    false. */
bool setDistributionBaseUrl (const juce::String& url);

/** The transport: makes an unconnected GET stream for a full URL, or null when the URL may not be fetched. The
    product's transport opens https URLs only and never anything else. Any thread. */
using DistributionStreamFactory = std::function<std::unique_ptr<DistributionStream> (const juce::String& url)>;

std::unique_ptr<DistributionStream> openDistributionStream (const juce::String& url);

/** Tests only: replaces the transport (an empty factory restores the product's). */
void setDistributionTransportForTesting (DistributionStreamFactory factory);

/** Free bytes on the volume of a folder (0 or less: unknown). Tests replace it to simulate a full disk. Any thread. */
juce::int64 freeBytesOnVolume (const juce::File& folder);
void setFreeSpaceProviderForTesting (std::function<juce::int64 (const juce::File&)> provider);

} // namespace BelvarionServices
