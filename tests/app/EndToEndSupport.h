#pragma once

// What every test that starts the real workstation does first.

#include "app/BootRecovery.h"
#include "services/DistributionConfig.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace belvarion::test
{

/** The update gate asks the distribution service at every start. Its address goes to a closed local port through
    the settings, and every https request of a child goes through a proxy on a closed local port as well (for the
    starts whose settings file is damaged on purpose and cannot carry the address): no test reaches the internet,
    and the gate's "unavailable" path lets start-up go on. */
inline void keepWorkstationOffTheInternet()
{
    const auto closed = "127.0.0.1:" + juce::String (LocalHttpServer::closedPort());
    setEnv ("https_proxy", "http://" + closed);
    setEnv ("HTTPS_PROXY", "http://" + closed);
    setEnv ("no_proxy", {});
    setEnv ("NO_PROXY", {});

    juce::PropertiesFile store (belvarionSettingsFile(), belvarionSettingsOptions());
    store.setValue (BelvarionServices::distributionBaseUrlSettingKey, "https://" + closed);
    ASSERT_TRUE (store.save());
}

/** The framework allows one workstation per machine: test processes take turns through a file lock, held from
    `take` until this object goes. */
class EndToEndTurn
{
public:
    EndToEndTurn() = default;
    EndToEndTurn (const EndToEndTurn&) = delete;
    EndToEndTurn& operator= (const EndToEndTurn&) = delete;

    ~EndToEndTurn()
    {
        if (fd >= 0)
            ::close (fd);
    }

    /** Waits for the turn; false when the lock file cannot be opened or locked. A wait of more than a moment is
        written to the test's output, so that a slow test on a shared machine shows how much was waiting. */
    bool take()
    {
        fd = ::open ("/tmp/belvarion-e2e.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);

        if (fd < 0)
            return false;

        const auto started = juce::Time::getMillisecondCounterHiRes();
        const bool taken = ::flock (fd, LOCK_EX) == 0;
        const auto waitedMs = juce::Time::getMillisecondCounterHiRes() - started;

        if (waitedMs >= 100.0)
            std::fprintf (stderr, "[e2e] waited %.1f s for the turn\n", waitedMs / 1000.0);

        return taken;
    }

private:
    int fd = -1;
};

} // namespace belvarion::test
