// The crash-safe writers killed at every step of their write: a second process runs the writer and stops before
// its n-th file call (open, write, truncate, sync, close, rename, unlink), this process kills it with SIGKILL and
// reads the file back. It holds the old content or the new one, byte for byte: never a mix, never nothing.

#include "engine/content/TimbreLibrary.h"
#include "tests/support/ChildRunner.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace belvarion::test;

namespace
{
    struct Writer
    {
        const char* name;
        std::function<juce::File (const juce::File& folder)> target;
    };

    juce::MemoryBlock bytesOf (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        return b;
    }

    /** Runs the writer to its end; the number of steps it took, or -1. */
    int runToTheEnd (const Writer& w, const juce::File& target, const char* variant)
    {
        ChildRunner child;

        if (! child.start ({ BELVARION_WRITE_STEP_HELPER, w.name, target.getFullPathName(), "0", variant }))
            return -1;

        juce::String line;

        while (child.readLine (line, 30000))
            if (line.startsWith ("DONE "))
            {
                child.waitForExit (30000);
                const auto parts = juce::StringArray::fromTokens (line, " ", "");
                return parts[2] == "1" ? parts[1].getIntValue() : -1;
            }

        return -1;
    }

    /** The target and the temporary files a killed write left beside it. */
    void removeEverythingBeside (const juce::File& target)
    {
        for (const auto& f : target.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                                         target.getFileNameWithoutExtension() + "*"))
            f.deleteFile();
    }
}

TEST (CrashSafeWriters, AWriteKilledAtAnyStepLeavesTheOldOrTheNewContentByteForByte)
{
    const Writer writers[] = {
        { "settings", [] (const juce::File& folder) { return folder.getChildFile ("Belvarion.settings"); } },
        { "index", [] (const juce::File&) { return VedizurTimbreLibrary::entriesCacheFile(); } },
    };

    for (const auto& w : writers)
    {
        SCOPED_TRACE (w.name);
        const auto target = w.target (freshFolder (juce::String ("kill-") + w.name));
        target.getParentDirectory().createDirectory();
        removeEverythingBeside (target);

        // The new content, as a write that nobody interrupts leaves it over the old one.
        ASSERT_GT (runToTheEnd (w, target, "antigo"), 0);
        const auto oldBytes = bytesOf (target);
        const int steps = runToTheEnd (w, target, "novo");
        ASSERT_GT (steps, 2);
        const auto newBytes = bytesOf (target);
        ASSERT_FALSE (oldBytes == newBytes);

        for (int stop = 1; stop <= steps; ++stop)
        {
            SCOPED_TRACE ("killed before step " + juce::String (stop));
            removeEverythingBeside (target);
            ASSERT_TRUE (target.replaceWithData (oldBytes.getData(), oldBytes.getSize()));

            ChildRunner child;
            ASSERT_TRUE (child.start ({ BELVARION_WRITE_STEP_HELPER, w.name, target.getFullPathName(),
                                        juce::String (stop), "novo" }));
            juce::StringArray seen;
            ASSERT_TRUE (child.waitForLineContaining ("STEP " + juce::String (stop) + " ", 30000, &seen))
                << seen.joinIntoString ("\n").toStdString();
            child.sendSignal (SIGKILL);
            ASSERT_TRUE (child.waitForExit (30000));
            EXPECT_EQ (child.terminatingSignal(), SIGKILL);

            const auto now = bytesOf (target);
            EXPECT_TRUE (target.existsAsFile());
            EXPECT_TRUE (now == oldBytes || now == newBytes)
                << "size " << now.getSize() << " (old " << oldBytes.getSize() << ", new " << newBytes.getSize() << ")";
        }
    }
}
