// The rules for a path a saved state carries, against a small library on disk with the hostile things a session
// from another player could name: climbing paths, absolute paths outside, a link that leads out, a FIFO, a socket,
// a device, a folder, a file that is not there. Every row also proves that nothing was opened to find out.

#include "files/SavedPaths.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using belvarion::files::SavedPath;
using belvarion::files::Wanted;
using belvarion::files::resolveSavedPath;
using namespace belvarion::test;

namespace
{
    // Two separate trees: root is the folder the tests allow, home inside it is where relative
    // paths start, and outside is allowed by none of them. The constructor fills them with one
    // example of each kind of path.
    struct Library
    {
        juce::File root { freshFolder ("library") };
        juce::File home { root.getChildFile ("SoundFonts") };
        juce::File outside { freshFolder ("elsewhere") };
        juce::File fifo, socket;

        Library()
        {
            // Comes first because the FIFO, the socket and the links need an existing folder. The
            // create() calls below make their own parents, Cordas and Nord.
            home.createDirectory();
            home.getChildFile ("Piano.sf2").replaceWithText ("piano");
            home.getChildFile ("Cordas/Strings.sf2").create();
            root.getChildFile ("Nord/Grand.npno").create();
            outside.getChildFile ("secret.sf2").replaceWithText ("secret");
            // A folder with a SoundFont's extension, so the name alone cannot decide what it is.
            home.getChildFile ("Pasta.sf2").createDirectory();
            fifo = makeFifo (home.getChildFile ("Fila.sf2"));
            socket = makeSocketFile (home.getChildFile ("Tomada.sf2"));
            // The link itself lies in home and only its target is outside, so the refusal depends
            // on following it.
            makeLink (home.getChildFile ("Fora.sf2"), outside.getChildFile ("secret.sf2"));
            makeLink (home.getChildFile ("Dentro.sf2"), home.getChildFile ("Piano.sf2"));
            makeLink (home.getChildFile ("Quebrado.sf2"), home.getChildFile ("nunca-existiu.sf2"));
        }
    };

    // One saved path and the expected verdict. reasonHas is a fragment of the reason shown to the
    // player, so a row also fails when a path is refused on the wrong grounds.
    struct Row
    {
        const char* what;
        juce::String saved;
        SavedPath::Status status;
        const char* reasonHas;   // empty for a usable path
    };
}

TEST (SavedPaths, HostilePathsAreRefusedWithTheirReasonAndLibraryPathsResolve)
{
    Library lib;
    // Without a real FIFO and socket their rows would read as missing, and the tripwire would have
    // nothing to watch.
    ASSERT_NE (lib.fifo, juce::File());
    ASSERT_NE (lib.socket, juce::File());
    const FifoTripwire tripwire ({ lib.fifo });

    using S = SavedPath::Status;
    const auto inAnotherFolder = lib.root.getChildFile ("Nord/Grand.npno").getFullPathName();
    const auto besideTheLibrary = lib.outside.getChildFile ("secret.sf2").getFullPathName();
    // Begins with the allowed home folder, so comparing only the start of the text would let it
    // through.
    const auto climbingAbsolute = lib.home.getFullPathName() + "/../../../etc/passwd";
    // A ".." is refused even when it leads back inside: "Cordas/../Piano.sf2" would end at a file
    // that exists in home. A saved path of nothing but spaces counts as empty, and a link whose
    // target does not exist is missing, not refused.
    const Row rows[] = {
        { "relative inside",            "Piano.sf2",                                    S::usable,  "" },
        { "relative in a sub-folder",   "Cordas/Strings.sf2",                           S::usable,  "" },
        { "absolute in another folder", inAnotherFolder,                                S::usable,  "" },
        { "link that stays inside",     "Dentro.sf2",                                   S::usable,  "" },
        { "climbing out",               "../../../../../../etc/passwd",                 S::refused, "sai da pasta" },
        { "climbing and back",          "Cordas/../Piano.sf2",                          S::refused, "sai da pasta" },
        { "climbing in an absolute",    climbingAbsolute,                               S::refused, "sai da pasta" },
        { "absolute outside",           "/etc/shadow",                                  S::refused, "fora das pastas" },
        { "absolute beside it",         besideTheLibrary,                               S::refused, "fora das pastas" },
        { "home folder shorthand",      "~/secret.sf2",                                 S::refused, "fora das pastas" },
        { "link that leads out",        "Fora.sf2",                                     S::refused, "link leva para fora" },
        { "FIFO",                       "Fila.sf2",                                     S::refused, "FIFO" },
        { "socket",                     "Tomada.sf2",                                   S::refused, "socket" },
        { "folder",                     "Pasta.sf2",                                    S::refused, "uma pasta" },
        { "empty",                      "   ",                                          S::refused, "vazio" },
        { "missing",                    "Sumido.sf2",                                   S::missing, "não encontrado" },
        { "dangling link",              "Quebrado.sf2",                                 S::missing, "não encontrado" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // Relative rows start at home and absolute ones are held against root, which is why
        // Nord/Grand.npno is usable although it lies outside home.
        const auto got = resolveSavedPath (row.saved, lib.home, { lib.root });
        EXPECT_EQ (got.status, row.status) << got.reason;
        // Decoded as UTF-8 because some fragments carry accents, such as "não encontrado".
        EXPECT_TRUE (got.reason.contains (juce::String::fromUTF8 (row.reasonHas))) << got.reason;

        if (row.status == S::usable)
            EXPECT_TRUE (got.file.isAChildOf (lib.root)) << got.file.getFullPathName();
    }

    EXPECT_TRUE (tripwire.opened().isEmpty()) << tripwire.opened().joinIntoString (", ");
}

TEST (SavedPaths, AUsablePathIsTheOneTheFoldersNameEvenThroughALinkedLibrary)
{
    // A library folder that is itself a link (the libraries on another drive) keeps its own name in what is saved.
    Library lib;
    // The link sits in a folder of its own, so the path through it and the library's real path
    // share no library folder.
    const auto linked = makeLink (freshFolder ("links").getChildFile ("Biblioteca"), lib.root);
    const auto inLinked = linked.getChildFile ("SoundFonts/Piano.sf2");

    // No home here: the absolute path is judged by the allowed folder alone. Resolving the links
    // of the file but not those of the folder would place the file outside.
    const auto absolute = resolveSavedPath (inLinked.getFullPathName(), {}, { linked });
    EXPECT_TRUE (absolute.isUsable()) << absolute.reason;
    // Compares path names, so returning the link's resolved target would fail here.
    EXPECT_EQ (absolute.file, inLinked);

    // The other way round: a home and no allowed folders, which is enough for a relative path.
    const auto relative = resolveSavedPath ("Piano.sf2", linked.getChildFile ("SoundFonts"), {});
    EXPECT_TRUE (relative.isUsable()) << relative.reason;
    EXPECT_EQ (relative.file, inLinked);
}

TEST (SavedPaths, ARelativePathStaysBelowItsHomeEvenWhenAnotherLibraryIsAllowed)
{
    // Relative means relative to its own folder: a link of the SoundFonts folder into the Nord folder is outside it.
    Library lib;
    makeLink (lib.home.getChildFile ("Vizinho.npno"), lib.root.getChildFile ("Nord/Grand.npno"));

    // Both ends of the link lie below the allowed root, yet it is refused, because the allowed
    // folders do not widen where a relative path may lead.
    EXPECT_TRUE (resolveSavedPath ("Vizinho.npno", lib.home, { lib.root }).isRefused());
    // With no home a relative path has nothing to start from, and it is refused rather than
    // reported missing.
    EXPECT_TRUE (resolveSavedPath ("Piano.sf2", {}, { lib.root }).isRefused());
}

TEST (SavedPaths, ADeviceIsRefusedAndAFolderIsTakenOnlyWhereOneIsWanted)
{
    // /dev is allowed here so that the location passes and the refusal has to come from the kind
    // of file.
    const auto device = resolveSavedPath ("/dev/null", {}, { juce::File ("/dev") });
    EXPECT_TRUE (device.isRefused());
    EXPECT_TRUE (device.reason.contains ("dispositivo")) << device.reason;

    Library lib;
    EXPECT_TRUE (resolveSavedPath (lib.home.getFullPathName(), {}, { lib.root }, Wanted::folder).isUsable());
    // The opposite mismatch: a regular file where a folder is wanted, with a reason of its own.
    EXPECT_TRUE (resolveSavedPath ("Piano.sf2", lib.home, {}, Wanted::folder).reason
                     .contains (juce::String::fromUTF8 ("não uma pasta")));
    // A real folder, but outside root: wanting a folder does not relax the rule on location.
    EXPECT_TRUE (resolveSavedPath ("/etc", {}, { lib.root }, Wanted::folder).isRefused());
    const auto nothing = lib.root.getChildFile ("Nada").getFullPathName();
    // Inside an allowed folder but absent, so the answer is missing and not refused.
    EXPECT_TRUE (resolveSavedPath (nothing, {}, { lib.root }, Wanted::folder).isMissing());
}

TEST (SavedPaths, ThePathOutsideIsNamedForASearchByNameButNeverLookedAt)
{
    const auto got = resolveSavedPath ("/media/pendrive-antigo/Grand.npno", {}, { freshFolder ("library") });
    EXPECT_TRUE (got.isRefused());
    // This flag tells a path refused for its place from other refusals, and the file still carries
    // the name to search for.
    EXPECT_TRUE (got.outsideFolders);
    EXPECT_EQ (got.file.getFileName(), juce::String ("Grand.npno"));

    // Refused for what it is, not where it is: no search may stand in for it.
    Library lib;
    EXPECT_FALSE (resolveSavedPath ("Fila.sf2", lib.home, {}).outsideFolders);
}

// The name is whatever follows the last separator, and a backslash counts as one on every
// platform: "Pianos\Grand Sala.npno" gives "Grand Sala.npno". A path without separators comes back
// unchanged, and a climbing path is reduced to its last part.
TEST (SavedPaths, TheNameANoticeGivesAPath)
{
    using belvarion::files::savedPathName;
    EXPECT_EQ (savedPathName ("../../../../../../etc/passwd"), juce::String ("passwd"));
    EXPECT_EQ (savedPathName ("Pianos\\Grand Sala.npno"), juce::String ("Grand Sala.npno"));
    EXPECT_EQ (savedPathName ("Piano.sf2"), juce::String ("Piano.sf2"));
}
