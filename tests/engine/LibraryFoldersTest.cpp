/*
 * Checks where each sample library is looked for and which folder wins when several exist. Each
 * test builds a throwaway set of places (application, shared, managed, user root), creates folders
 * in them and asks the library lookup again. Folders made on disk show up in the next lookup
 * without further steps, but a change to the places themselves, such as the user root or the deep
 * search, is followed by install(). Many tests add folders from the weakest candidate to the
 * strongest, so the order of their statements is part of what they check.
 */
#include "tests/engine/LibraryTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using namespace belvarion::test::library;
using Library = VedizurTimbreLibrary;

namespace libraryFolders
{

namespace
{
    // The relative path may have several levels, because createDirectory makes missing parents
    // too. A folder that already exists is kept with its content.
    juce::File folderAt (const juce::File& base, const juce::String& relative)
    {
        auto f = base.getChildFile (relative);
        f.createDirectory();
        return f;
    }

    // The text is written as given, without being parsed, so that broken or wrongly typed JSON can
    // be tested as well.
    void writeMarker (const juce::File& folder, const juce::String& json)
    {
        writeText (folder.getChildFile (".belvarion-library.json"), json);
    }

    // JUCE calls this on the target and passes the place of the link, the reverse of the argument
    // order here. The true lets an existing link be replaced. Callers assert the result, since a
    // link that was never made would let the loop tests pass without a loop.
    bool makeLink (const juce::File& at, const juce::File& target)
    {
        return target.createSymbolicLink (at, true);
    }

    // Used as the failure message when a list has the wrong length, so that the output shows which
    // libraries were found and where.
    juce::StringArray describe (const juce::Array<Library::LibraryDef>& list)
    {
        juce::StringArray out;

        for (auto& d : list)
            out.add (d.name + " @ " + d.folder.getFullPathName());

        return out;
    }
}

TEST (LibraryFolders, NothingInstalledAnywhere)
{
    ScopedLibraryPlaces places;
    EXPECT_TRUE (Library::knownLibraries().isEmpty());
    EXPECT_EQ (Library::defaultSamplesFolder(), juce::File());
    EXPECT_EQ (Library::veltrinSamplesFolder(), juce::File());
    EXPECT_EQ (Library::worshipSamplesFolder(), juce::File());
    EXPECT_EQ (Library::aldemorSamplesFolder(), juce::File());

    // And with no places installed at all.
    Library::setLibraryPlaces ({});
    EXPECT_TRUE (Library::knownLibraries().isEmpty());
    // Without a managed folder there is nowhere to create the SoundFonts folder, so the answer is
    // an invalid File, not a path relative to somewhere else.
    EXPECT_EQ (Library::soundFontsFolder(), juce::File());
}

TEST (LibraryFolders, DefaultFolderCandidatesInOrderThenTheDeepSearch)
{
    ScopedLibraryPlaces places;
    juce::StringArray askedNames;
    int askedDepth = -1;
    const auto deep = freshFolder ("deep");
    // Stands in for the search of the disk and records what it was asked, so the names and the
    // depth can be checked as well as the use of its answer.
    places.findLibraryDeep = [&] (const juce::StringArray& names, int depth)
    {
        askedNames = names;
        askedDepth = depth;
        return deep;
    };
    places.install();

    // None of the fixed candidates exists yet, so the lookup falls through to the deep search.
    EXPECT_EQ (Library::defaultSamplesFolder(), deep);
    EXPECT_EQ (askedNames, juce::StringArray ({ "SAMPLES", "Samples", "Library", "SolmeaLive Library" }));
    EXPECT_EQ (askedDepth, 3);

    // From here each new folder outranks all earlier ones, which stay in place. Read from the
    // bottom up, the steps give the order of preference: managed, application, shared, deep
    // search. Creating the folders in another order would hide the weaker candidates.
    const auto shared = folderAt (places.shared, "Library");
    EXPECT_EQ (Library::defaultSamplesFolder(), shared);
    const auto appSamples = folderAt (places.app, "SAMPLES");
    EXPECT_EQ (Library::defaultSamplesFolder(), appSamples);
    const auto appLibrary = folderAt (places.app, "Library");
    EXPECT_EQ (Library::defaultSamplesFolder(), appLibrary);
    const auto managed = folderAt (places.managed, "Libraries/solmea-live");
    EXPECT_EQ (Library::defaultSamplesFolder(), managed);
    const auto managedFirst = folderAt (places.managed, "Libraries/Library");
    EXPECT_EQ (Library::defaultSamplesFolder(), managedFirst);
}

TEST (LibraryFolders, OnlyLibrary2BesideTheApplication)
{
    ScopedLibraryPlaces places;
    const auto library2 = folderAt (places.app, "Library2");
    folderAt (library2, "Samples"); // not descended into beside the application

    const auto list = Library::knownLibraries();
    ASSERT_EQ (list.size(), 1) << describe (list).joinIntoString ("; ");
    // The name belongs to the library, not to the folder it was found in, which is called
    // Library2.
    EXPECT_EQ (list[0].name, "VELTRIN");
    EXPECT_EQ (list[0].folder, library2);
}

TEST (LibraryFolders, VeltrinUnderTheUserRootDescendsToItsSamplesFolder)
{
    ScopedLibraryPlaces places;
    places.userRoot = freshFolder ("userRoot");
    places.install();

    const auto veltrin = folderAt (places.userRoot, "VELTRIN");
    folderAt (veltrin, "Piano");
    EXPECT_EQ (Library::veltrinSamplesFolder(), veltrin) << "no Samples folder anywhere below";

    // The folder is found two levels down and in lower case, and it replaces the library folder
    // itself as the answer.
    const auto samples = folderAt (veltrin, "Piano/samples");
    EXPECT_EQ (Library::veltrinSamplesFolder(), samples);

    // "Library2" wins over "VELTRIN" in the root.
    const auto library2 = folderAt (places.userRoot, "Library2");
    // It wins although it has no Samples folder and VELTRIN does: the root's folder is chosen by
    // name first, and only the chosen one is searched.
    EXPECT_EQ (Library::veltrinSamplesFolder(), library2);

    // A missing root gives nothing.
    places.userRoot = places.userRoot.getChildFile ("gone");
    places.install();
    EXPECT_EQ (Library::veltrinSamplesFolder(), juce::File());
}

TEST (LibraryFolders, RecursiveSearchesEndOnSymbolicLinkLoops)
{
    ScopedLibraryPlaces places;
    places.userRoot = freshFolder ("loopRoot");
    places.install();

    const auto veltrin = folderAt (places.userRoot, "VELTRIN");
    const auto inner = folderAt (veltrin, "a/b");
    // Both links lead back to the top, one from two levels down and one directly. A search that
    // did not notice folders it had already visited would go round through a/b/up/a/b without end.
    ASSERT_TRUE (makeLink (inner.getChildFile ("up"), veltrin));
    ASSERT_TRUE (makeLink (veltrin.getChildFile ("self"), veltrin));

    EXPECT_EQ (Library::veltrinSamplesFolder(), veltrin);

    const auto vavazoz = folderAt (places.app, "Vavazoz");
    ASSERT_TRUE (makeLink (folderAt (vavazoz, "x").getChildFile ("back"), vavazoz));
    // The search ends and, having found no pads folder, falls back to the library folder.
    EXPECT_EQ (Library::worshipSamplesFolder(), vavazoz);

    // A link that leads somewhere new is followed.
    const auto elsewhere = freshFolder ("elsewhere");
    folderAt (elsewhere, "Choir Pads");
    ASSERT_TRUE (makeLink (vavazoz.getChildFile ("linked"), elsewhere));
    // The path keeps the link's name and is not resolved to the folder it points to; juce::File
    // compares paths, so a resolved one would fail here.
    EXPECT_EQ (Library::worshipSamplesFolder(), vavazoz.getChildFile ("linked/Choir Pads"));
}

TEST (LibraryFolders, WorshipLibraryIsItsPadsFolder)
{
    ScopedLibraryPlaces places;
    const auto vavazoz = folderAt (places.app, "Vavazoz");
    EXPECT_EQ (Library::worshipSamplesFolder(), vavazoz) << "no qualifying subfolder";

    // A name that ends in Pads is not enough: this folder does not qualify, and the answer stays
    // the library folder.
    folderAt (vavazoz, "Drum Pads");
    EXPECT_EQ (Library::worshipSamplesFolder(), vavazoz);

    const auto pads = folderAt (vavazoz, "Vavazoz Pads");
    EXPECT_EQ (Library::worshipSamplesFolder(), pads);
    // A folder that does not exist is handed back unchanged instead of becoming an invalid File.
    EXPECT_EQ (Library::worshipLicensedRoot (vavazoz.getChildFile ("none")), vavazoz.getChildFile ("none"));

    // Beside the application "Library3" comes first; under the user root too.
    const auto library3 = folderAt (places.app, "Library3");
    // The empty Library3 is preferred to a Vavazoz that has a pads folder, so the name decides
    // before the content is looked at.
    EXPECT_EQ (Library::worshipSamplesFolder(), library3);
}

TEST (LibraryFolders, AldemorHasNoUserRootStep)
{
    ScopedLibraryPlaces places;
    places.userRoot = freshFolder ("aldemorRoot");
    places.install();
    // This would be a match in the other places, yet the user root is not consulted for this
    // library.
    folderAt (places.userRoot, "Library4");
    EXPECT_EQ (Library::aldemorSamplesFolder(), juce::File());

    const auto shared = folderAt (places.shared, "Library4");
    EXPECT_EQ (Library::aldemorSamplesFolder(), shared);
    // The place outranks the name: Aldemor beside the application wins over Library4 in the shared
    // folder.
    const auto app = folderAt (places.app, "Aldemor");
    EXPECT_EQ (Library::aldemorSamplesFolder(), app);
}

TEST (LibraryFolders, InstalledLibrariesNeedAValidMarker)
{
    ScopedLibraryPlaces places;
    const auto libraries = folderAt (places.managed, "Libraries");

    // The default library lives here and carries a marker too: it is listed once, under its built-in name.
    const auto builtIn = folderAt (libraries, "Library");
    // This is also the default library's first candidate, so the scan of installed libraries meets
    // it a second time. The marker's name must neither rename it nor add another entry.
    writeMarker (builtIn, R"({"id": "core", "version": 1, "name": "Nucleo"})");

    writeMarker (folderAt (libraries, "Choirs"), R"({"id": "choirs", "version": 2, "name": " Coros "})");
    // A blank name does not make the marker invalid. The library is listed under its folder's
    // name, and the spaces around the name above are trimmed.
    writeMarker (folderAt (libraries, "Unnamed"), R"({"id": "u", "version": 5, "name": "   "})");
    // From here on each folder has one reason to be left out: a hidden folder, a version of 0, a
    // version given as text, a blank id, JSON that is not an object, JSON that does not parse, and
    // no marker at all.
    writeMarker (folderAt (libraries, ".hidden"), R"({"id": "h", "version": 1, "name": "Hidden"})");
    writeMarker (folderAt (libraries, "VersionZero"), R"({"id": "z", "version": 0, "name": "Zero"})");
    writeMarker (folderAt (libraries, "VersionText"), R"({"id": "t", "version": "3", "name": "Text"})");
    writeMarker (folderAt (libraries, "BlankId"), R"({"id": "  ", "version": 1, "name": "Blank"})");
    writeMarker (folderAt (libraries, "NotObject"), R"(["id", "version"])");
    writeMarker (folderAt (libraries, "Broken"), R"({"id": "b", "version": 1,)");
    folderAt (libraries, "NoMarker");

    const auto list = Library::knownLibraries();
    ASSERT_EQ (list.size(), 3) << describe (list).joinIntoString ("; ");
    EXPECT_EQ (list[0].name, "Solmea Live");
    EXPECT_EQ (list[0].folder, builtIn);
    EXPECT_EQ (list[1].name, "Coros");
    EXPECT_EQ (list[2].name, "Unnamed");
}

TEST (LibraryFolders, SoundFontsFolderIsCreatedUnderTheManagedFolder)
{
    ScopedLibraryPlaces places;
    // Asking for the folder is what creates it; the test does not make it beforehand.
    const auto folder = Library::soundFontsFolder();
    EXPECT_EQ (folder, places.managed.getChildFile ("SoundFonts"));
    EXPECT_TRUE (folder.isDirectory());
}

} // namespace libraryFolders
