/*
 * Checks how PadProcessor recognises, picks, finds and describes pad folders, using small
 * placeholder files written to disk. The helper touch lays out a folder by file names alone, and
 * the tests then ask the static PadProcessor functions about it. The search and advice tests also
 * depend on the services installed through setServices, which outlive a single call, so each
 * installs its own first. Both work in the user's home folder as well, where the contents present
 * at each step decide the answer.
 */
#include "tests/pads/PadTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace belvarion::test::pads;
using belvarion::test::freshFolder;

namespace
{
    // Missing parent folders are created too, and files already there under other names stay. The
    // content is a single letter, not audio, so a folder that counts as complete here does so by
    // its file names.
    void touch (const juce::File& folder, const juce::StringArray& names)
    {
        folder.createDirectory();

        for (const auto& name : names)
            folder.getChildFile (name).replaceWithText ("x");
    }

    const juce::StringArray sevenWavs { "pad_A.wav", "pad_B.wav", "pad_C.wav", "pad_D.wav", "pad_E.wav", "pad_F.wav", "pad_G.wav" };
}

TEST (PadContentFolder, WhatMakesAFolderComplete)
{
    // A folder is complete when each letter from A to G is covered, or when a general pad.nsmp
    // file of some version covers them all. Six WAV files alone lack G, but adding pad.nsmp3 fills
    // the gap. Versions may be mixed between letters.
    const struct { juce::StringArray files; bool complete; } cases[] {
        { sevenWavs, true },
        { { "pad_A.wav", "pad_B.wav", "pad_C.wav", "pad_D.wav", "pad_E.wav", "pad_F.wav" }, false },
        { { "pad_A.wav", "pad_B.wav", "pad_C.wav", "pad_D.wav", "pad_E.wav", "pad_F.wav", "pad.nsmp3" }, true },
        { { "pad.nsmp" }, true },
        { { "pad_A.nsmp", "pad_B.nsmp4", "pad_C.nsmp3", "pad_D.nsmp", "pad_E.nsmp", "pad_F.nsmp", "pad_G.nsmp" }, true },
        { { "pad_A.nsmp", "pad_B.nsmp4", "pad_C.nsmp3", "pad_D.nsmp", "pad_E.nsmp", "pad_F.nsmp" }, false },
        { { "pad_A.wav", "pad_B.nsmp", "pad_C.wav" }, false },
        { {}, false },
    };

    for (const auto& c : cases)
    {
        // Each case needs an empty folder: the seven WAV files of the first case would otherwise
        // make the second one complete.
        const auto folder = freshFolder ("set");
        touch (folder, c.files);
        EXPECT_EQ (PadProcessor::isCompletePadFolder (folder), c.complete) << c.files.joinIntoString (" ");
    }

    // The path exists and even has a valid pad name, but it is a file and not a folder. The
    // default juce::File below has no path at all.
    const auto notAFolder = freshFolder ("file").getChildFile ("pad_A.wav");
    notAFolder.replaceWithText ("x");
    EXPECT_FALSE (PadProcessor::isCompletePadFolder (notAFolder));
    EXPECT_FALSE (PadProcessor::isCompletePadFolder (juce::File()));
}

TEST (PadContentFolder, NordFileChoiceForALetter)
{
    const auto folder = freshFolder ("nord");
    touch (folder, { "pad_C.nsmp4", "pad_C.nsmp", "pad.nsmp", "pad.nsmp3", "pad_D.nsmp" });

    // A file for the letter wins over the general one, and only then does the newer version win.
    // So C takes nsmp4 over nsmp, D keeps its own nsmp although a general nsmp3 exists, and E
    // falls back to that nsmp3. Letter 0 asks for the general file directly.
    EXPECT_EQ (PadProcessor::findNordPadFileInFolder (folder, 'C').getFileName(), juce::String ("pad_C.nsmp4"));
    EXPECT_EQ (PadProcessor::findNordPadFileInFolder (folder, 'D').getFileName(), juce::String ("pad_D.nsmp"));
    EXPECT_EQ (PadProcessor::findNordPadFileInFolder (folder, 'E').getFileName(), juce::String ("pad.nsmp3"));
    EXPECT_EQ (PadProcessor::findNordPadFileInFolder (folder, 0).getFileName(), juce::String ("pad.nsmp3"));
    EXPECT_FALSE (PadProcessor::findNordPadFileInFolder (folder.getChildFile ("missing"), 'C').exists());
}

// The folders are added from the lowest rank to the highest and none is removed, so each new one
// must win over all those before it. Adding them in another order would hide the lower ranks.
TEST (PadContentFolder, SearchOrder)
{
    const auto managed = freshFolder ("managed");
    const auto library = freshFolder ("library");
    bool useLibrary = false;

    belvarion::pads::PadServices services;
    services.managedDataFolder = [managed] { return managed; };
    // The flag is captured by reference, so switching it later changes the answer of the services
    // already installed. An empty juce::File means that no library was found.
    services.findLibrary = [&useLibrary, library] (const juce::StringArray& names)
    {
        EXPECT_EQ (names, juce::StringArray ({ "Pads", "Belvarion Pads" }));
        return useLibrary ? library : juce::File();
    };
    PadProcessor::setServices (services);

    EXPECT_EQ (PadProcessor::padsFolder(), juce::File());

    // The user's folders come last: home, then documents, then music.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    touch (home.getChildFile ("Pads"), sevenWavs);
    EXPECT_EQ (PadProcessor::padsFolder(), home.getChildFile ("Pads"));
    touch (home.getChildFile ("Belvarion Pads"), sevenWavs);
    EXPECT_EQ (PadProcessor::padsFolder(), home.getChildFile ("Belvarion Pads"));

    // Two levels below the managed data folder's libraries, then below the managed data folder itself.
    touch (managed.getChildFile ("Deep/Down/There"), sevenWavs);   // three levels: never found
    EXPECT_EQ (PadProcessor::padsFolder(), home.getChildFile ("Belvarion Pads"));
    touch (managed.getChildFile ("Other/Sets"), sevenWavs);
    EXPECT_EQ (PadProcessor::padsFolder(), managed.getChildFile ("Other/Sets"));
    // This folder is three levels below the managed folder but two below its Libraries folder, so
    // only the search that starts in Libraries can reach it. That search comes first and beats
    // Other/Sets.
    touch (managed.getChildFile ("Libraries/Vendor/Warm"), sevenWavs);
    EXPECT_EQ (PadProcessor::padsFolder(), managed.getChildFile ("Libraries/Vendor/Warm"));

    // The library lookup, then the managed data folder's own "Libraries/Pads".
    useLibrary = true;
    // One general file is enough to make the library complete, and it now ranks above the folder
    // found by searching.
    touch (library, { "pad.nsmp" });
    EXPECT_EQ (PadProcessor::padsFolder(), library);
    touch (managed.getChildFile ("Libraries/Pads"), sevenWavs);
    EXPECT_EQ (PadProcessor::padsFolder(), managed.getChildFile ("Libraries/Pads"));
}

TEST (PadContentFolder, TheAdviceSaysWhereWavFilesGoTheirNamesAndWhatAFolderLacks)
{
    // Replaces services installed by an earlier test, so that the advice does not depend on which
    // tests ran before.
    PadProcessor::setServices ({});
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto mine = home.getChildFile ("Belvarion Pads");

    struct Case
    {
        const char* name;
        juce::StringArray files;   // in the player's "Belvarion Pads"; none: no such folder
        juce::StringArray said, notSaid;
    };

    const Case cases[] = {
        { "no folder", {}, {}, { "existe" } },
        { "WAV files of other names", { "Pad em C.wav", "pad_a.wav", "notas.txt" },
          { "falta", "pad_A.wav, pad_B.wav, pad_C.wav, pad_D.wav, pad_E.wav, pad_F.wav e pad_G.wav.",
            "ignorados: Pad em C.wav, pad_a.wav." },
          { "notas.txt" } },
        { "six of seven", { "pad_A.wav", "pad_B.wav", "pad_C.wav", "pad_D.wav", "pad_E.wav", "pad_F.wav" },
          { "existe, mas falta pad_G.wav." }, { "ignorados" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        mine.deleteRecursively();

        // An empty list must skip touch, which would create the folder and turn the case without a
        // folder into one with an empty folder.
        if (! c.files.isEmpty())
            touch (mine, c.files);

        const auto advice = PadProcessor::wavFolderAdvice();

        // Always: where the folder is looked for, and the seven names, one per note.
        EXPECT_TRUE (advice.startsWith ("na pasta " + mine.getFullPathName() + " (")) << advice;
        EXPECT_TRUE (advice.contains (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName())) << advice;
        EXPECT_TRUE (advice.contains (juce::File::getSpecialLocation (juce::File::userMusicDirectory).getFullPathName())) << advice;
        EXPECT_TRUE (advice.contains ("um por nota: pad_A.wav, pad_B.wav, pad_C.wav, pad_D.wav, pad_E.wav, pad_F.wav e pad_G.wav.")) << advice;

        // The diagnosis is whatever follows the first blank line. JUCE returns an empty string
        // when the separator is absent, which is the expected result when there is no folder.
        const auto diagnosis = advice.fromFirstOccurrenceOf ("\n\n", false, false);
        EXPECT_EQ (diagnosis.isNotEmpty(), ! c.files.isEmpty()) << advice;

        if (diagnosis.isNotEmpty())
            EXPECT_TRUE (diagnosis.startsWith ("A pasta " + mine.getFullPathName() + " existe, mas falta")) << diagnosis;

        for (const auto& text : c.said)
            EXPECT_TRUE (diagnosis.contains (text)) << text << "\n" << diagnosis;

        for (const auto& text : c.notSaid)
            EXPECT_FALSE (diagnosis.contains (text)) << text << "\n" << diagnosis;
    }

    // A complete folder is found, so nothing is said about it.
    mine.deleteRecursively();
    touch (mine, sevenWavs);
    EXPECT_FALSE (PadProcessor::wavFolderAdvice().contains ("\n\n"));
    mine.deleteRecursively();
}
