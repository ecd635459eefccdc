// The main of every test executable: private QA folders, the framework started headless, and the real-time trap's
// entry points resolved before any test runs.

#include "tests/support/AllocationTrap.h"
#include "tests/support/TestEnvironment.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    // A scan started from a test with this program as its worker (the program's own executable is the default
    // worker) must not run the whole suite again in the child, which would scan and spawn in its turn: a test
    // program is never a scanner worker, so the child ends at once and the scan counts it as failed.
    for (int i = 1; i < argc; ++i)
        if (std::strstr (argv[i], "belvarion-plugin-scan") != nullptr)
        {
            std::fprintf (stderr, "test program started as a plug-in scanner worker: nothing to run\n");
            return 3;
        }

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
    // A refused or failed distribution fetch tries again after a short pause instead of the product's 350 ms:
    // tests check what the failures lead to; the one about the pause itself clears this.
    setEnv ("BELVARION_QA_DISTRIBUTION_RETRY_PAUSE_MS", "20");

    // The framework lists every system font file the first time any text is measured or drawn (and the product's
    // own faces are made), parsing each one: close to a third of the processor time of a quick test of the main
    // component. Tests draw in the product's embedded faces or in the framework's default families, which the
    // DejaVu folder holds, so the list is made from that folder alone where it exists. A folder the developer
    // names in JUCE_FONT_PATH wins.
    if (std::getenv ("JUCE_FONT_PATH") == nullptr)
        if (const juce::File dejaVu ("/usr/share/fonts/truetype/dejavu"); dejaVu.isDirectory())
            setEnv ("JUCE_FONT_PATH", dejaVu.getFullPathName());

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
