#include "tests/support/DistributionRedirect.h"
#include "services/DistributionConfig.h"

namespace belvarion::test
{

DistributionRedirect::DistributionRedirect (const LocalHttpServer& server, const juce::String& o) : origin (o)
{
    BelvarionServices::setDistributionBaseUrl (origin);
    // The server's port is read at each request: a test may start the server after this object exists.
    BelvarionServices::setDistributionTransportForTesting ([o, s = &server] (const juce::String& url)
                                                           -> std::unique_ptr<BelvarionServices::DistributionStream>
    {
        if (! url.startsWith (o + "/"))
            return nullptr;

        return std::make_unique<BelvarionServices::DistributionStream> (s->origin() + url.substring (o.length()), true);
    });
}

DistributionRedirect::~DistributionRedirect()
{
    BelvarionServices::setDistributionTransportForTesting ({});
    BelvarionServices::setDistributionBaseUrl ({});
}

} // namespace belvarion::test
