// A damaged settings file at start-up: whatever the damage, the check either reads it whole and leaves it alone,
// or moves it aside with every byte kept, so that the defaults written later never land on the user's only copy.

#include "app/SettingsFileGuard.h"
#include "tests/support/Mutation.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace belvarion::test;

// Writes one valid settings file, then repeatedly puts a mutated copy of its bytes in its place
// and runs the start-up check on it. The check's outcome picks the assertions: a readable file
// must still hold the mutated bytes and allow writing, while one set aside must be gone from its
// path and found whole under the name the check returns. Each round starts again from the same
// good bytes, so damage doesn't accumulate.
TEST (SettingsMutation, AnUnreadableFileIsMovedAsideByteForByteAndAReadableOneIsLeftAlone)
{
    const auto folder = freshFolder ("settings-mutation");
    const auto settings = folder.getChildFile ("Belvarion.settings");
    juce::MemoryBlock good;

    {
        juce::PropertiesFile store (settings, belvarionSettingsOptions());
        store.setValue ("chain", "<CHAIN><SLOT index=\"0\" kind=\"engine\"/><SLOT index=\"1\"/></CHAIN>");
        store.setValue ("masterLevel", 0.8);
        store.setValue ("audioDevice", "ALSA: hw:0");
        store.setValue ("favourites", "Piano;Orgao;Pad");
        ASSERT_TRUE (store.saveIfNeeded());
    }

    ASSERT_TRUE (settings.loadFileAsData (good));
    Mutator mutator (4902);
    const int inputs = mutationInputs (200);
    int setAside = 0;

    for (int i = 0; i < inputs; ++i)
    {
        // Clears the settings file and any copy set aside in the previous round, so what is found
        // below comes from this input alone.
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
            f.deleteFile();

        juce::String kind;
        const auto damaged = mutator.next (good, kind);
        ASSERT_TRUE (settings.replaceWithData (damaged.getData(), damaged.getSize()) || damaged.getSize() == 0);

        // JUCE's replaceWithData deletes the file when given zero bytes, so an empty input has to
        // be created explicitly; otherwise the check would meet a missing file instead of an empty
        // one.
        if (damaged.getSize() == 0)
        {
            ASSERT_TRUE (settings.create());
        }

        SCOPED_TRACE ("input " + juce::String (i) + ": " + kind);

        const auto check = belvarionCheckSettingsFile (settings, "t" + juce::String (i));

        switch (check.outcome)
        {
            case SettingsFileCheck::Outcome::readable:
            {
                juce::MemoryBlock now;
                ASSERT_TRUE (settings.loadFileAsData (now));
                EXPECT_TRUE (now == damaged);
                EXPECT_TRUE (check.mayWrite());
                break;
            }

            case SettingsFileCheck::Outcome::setAside:
            {
                ++setAside;
                juce::MemoryBlock kept;
                EXPECT_FALSE (settings.exists());
                ASSERT_TRUE (folder.getChildFile (check.asideName).loadFileAsData (kept));
                EXPECT_TRUE (kept == damaged);
                EXPECT_TRUE (check.reason.isNotEmpty());
                EXPECT_TRUE (belvarionSettingsNoticeFor (check).title.isNotEmpty());
                break;
            }

            default:
                ADD_FAILURE() << "unexpected outcome " << (int) check.outcome;
        }
    }

    // Without this, a run whose inputs all stayed readable would pass without exercising the
    // set-aside branch.
    EXPECT_GT (setAside, 0);
}
