#pragma once

// The Nord library's tests run against folders of their own: a managed data folder with its Nord folder, the
// shared, application and library-root places, all under the test root.

#include "nord/library/CheckedFileWrite.h"
#include "nord/library/NordPaths.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace belvarion::test::nordlib
{

struct ScopedNordPlaces
{
    juce::File data { freshFolder ("nord-data") };
    juce::File shared { data.getChildFile ("shared") };
    juce::File app { data.getChildFile ("app") };
    juce::Array<juce::File> roots;
    nord::NordPaths::Places previous { nord::NordPaths::places() };

    ScopedNordPlaces()
    {
        nord::NordPaths::Places p;
        p.managedDataFolder = [d = data] { return d; };
        p.appFolder = [a = app] { return a; };
        p.sharedBelvarionFolder = [s = shared] { return s; };
        p.userLibraryRoots = [this] { return roots; };
        nord::NordPaths::setPlaces (std::move (p));
        nord::NordPaths::setTestFolderOverride (data.getChildFile ("Nord"));
    }

    ~ScopedNordPlaces()
    {
        nord::NordPaths::setTestFolderOverride ({});
        nord::NordPaths::setPlaces (previous);
        nord::CheckedFileWrite::failWritesToForTests ({});
    }

    juce::File nordFolder() const { return data.getChildFile ("Nord"); }
    juce::File nordFile (const char* name) const { return nordFolder().getChildFile (name); }
};

/** A file with the given text, its folders created. */
inline juce::File writeTextFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text, false, false, "\n");
    return file;
}

inline juce::File makeFolder (const juce::File& folder)
{
    folder.createDirectory();
    return folder;
}

inline juce::String fileText (const juce::File& file)
{
    juce::MemoryBlock b;
    file.loadFileAsData (b);
    return juce::String::fromUTF8 (static_cast<const char*> (b.getData()), (int) b.getSize());
}

} // namespace belvarion::test::nordlib
