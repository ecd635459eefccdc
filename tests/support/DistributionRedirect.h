#pragma once

#include "tests/support/LocalHttpServer.h"

namespace belvarion::test
{

/** Points the distribution services at a local server for the lifetime of the object: every URL keeps an https
    origin (so every URL rule is exercised whole) and the transport sends that origin to the server over plain
    HTTP; any other URL is refused as the product's transport refuses non-https ones. Restores the product's
    transport and base URL at the end. The server must outlive the object. */
class DistributionRedirect
{
public:
    explicit DistributionRedirect (const LocalHttpServer& server,
                                   const juce::String& origin = "https://dist.belvarion.test");
    ~DistributionRedirect();

    /** The https origin the services see. */
    const juce::String origin;

    /** An https URL on that origin. */
    juce::String url (const juce::String& path) const { return origin + path; }
};

} // namespace belvarion::test
