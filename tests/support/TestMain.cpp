// The main of every test executable: private QA folders, the framework started headless, and the real-time trap's
// entry points resolved before any test runs.

#include "tests/support/AllocationTrap.h"
#include "tests/support/TestEnvironment.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    juce::File root;
}

namespace belvarion::test
{

juce::File qaRoot() { return root; }
juce::File qaSettingsDir() { return root.getChildFile ("settings"); }
juce::File qaDataDir() { return root.getChildFile ("data"); }
juce::File qaHomeDir() { return root.getChildFile ("home"); }
juce::File qaConfigDir() { return root.getChildFile ("home/.config"); }

juce::File freshFolder (const juce::String& name)
{
    auto f = root.getChildFile ("scratch").getChildFile (name).getNonexistentSibling (false);
    f.createDirectory();
    return f;
}

void setEnv (const char* name, const juce::String& value)
{
    if (value.isEmpty())
        ::unsetenv (name);
    else
        ::setenv (name, value.toRawUTF8(), 1);
}

void pumpMessages (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return done();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

} // namespace belvarion::test

int main (int argc, char** argv)
{
    belvarion::test::installRealtimeTrap();
    ::testing::InitGoogleTest (&argc, argv);

    // Folders first: the framework reads HOME and XDG_CONFIG_HOME when it resolves special locations.
    char pattern[] = "/tmp/belvarion-test-XXXXXX";
    const char* made = ::mkdtemp (pattern);

    if (made == nullptr)
        return 2;

    root = juce::File (juce::String (made));

    for (auto* sub : { "settings", "data", "home", "home/.config", "scratch" })
        root.getChildFile (sub).createDirectory();

    using belvarion::test::setEnv;
    setEnv ("BELVARION_QA_SETTINGS_DIR", belvarion::test::qaSettingsDir().getFullPathName());
    setEnv ("BELVARION_QA_DATA_DIR", belvarion::test::qaDataDir().getFullPathName());
    setEnv ("HOME", belvarion::test::qaHomeDir().getFullPathName());
    setEnv ("XDG_CONFIG_HOME", belvarion::test::qaConfigDir().getFullPathName());

    // Unit tests run headless whatever the developer's session has; window tests start their own X server. An empty
    // DISPLAY is not enough: the framework then tries ":0.0", which may be another test's private server that goes
    // away mid-test and takes this process with it. A display that no server serves keeps the framework headless.
    setEnv ("DISPLAY", belvarion::test::headlessDisplay);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        result = RUN_ALL_TESTS();
    }

    if (std::getenv ("BELVARION_KEEP_TEST_DIRS") == nullptr)
        root.deleteRecursively();

    return result;
}
