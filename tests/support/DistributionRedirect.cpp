#include "tests/support/DistributionRedirect.h"
#include "services/DistributionConfig.h"

namespace belvarion::test
{

DistributionRedirect::DistributionRedirect (const LocalHttpServer& server, const juce::String& o) : origin (o)
{
    BelvarionServices::setDistributionBaseUrl (origin);
    const auto local = server.origin();

    BelvarionServices::setDistributionTransportForTesting ([o, local] (const juce::String& url)
                                                           -> std::unique_ptr<juce::WebInputStream>
    {
        if (! url.startsWith (o + "/"))
            return nullptr;

        return std::make_unique<juce::WebInputStream> (juce::URL (local + url.substring (o.length())), false);
    });
}

DistributionRedirect::~DistributionRedirect()
{
    BelvarionServices::setDistributionTransportForTesting ({});
    BelvarionServices::setDistributionBaseUrl ({});
}

} // namespace belvarion::test
