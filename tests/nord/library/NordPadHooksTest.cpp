// The pads' Nord hooks as the application installs them: a restored pad whose Nord file moved is found in the
// Nord search folders, and the library it now lies in is remembered as a user folder.

#include "nord/library/NordPadHooks.h"
#include "pads/PadProcessor.h"
#include "tests/nord/library/NordLibraryTestSupport.h"
#include "tests/pads/PadTestSupport.h"
#include "tests/support/HostileFiles.h"

using namespace belvarion::test;
using namespace belvarion::test::nordlib;
using belvarion::nord::NordPaths;

// Restores a pad from a saved state whose path lies on another drive, and expects the file of the
// same name under the application's Nord folder to be loaded in its place.
TEST (NordPadHooks, ARestoredPadFindsItsMovedFileAndLeavesTheUserFoldersAsTheyWere)
{
    ScopedNordPlaces places;
    belvarion::pads::PadServices services;
    services.managedDataFolder = [d = places.data] { return d; };
    belvarion::nord::installNordPadHooks (services);
    // Set after installNordPadHooks so that this loader is the one left in place. It accepts the
    // one-byte test file and gives the pad a fake sound source, while the hook that finds the
    // moved file stays the installed one.
    services.loadCustomNordPad = [] (const juce::File& f, const juce::String& subPath, belvarion::pads::CustomNordPad& pad, juce::String*)
    {
        pad.bank = std::make_shared<pads::FakeRenderSource> (f.getFileNameWithoutExtension());
        pad.subPath = subPath;
        return true;
    };
    // The services are static and shared by every PadProcessor, so the earlier ones are kept here
    // and put back for the tests that follow.
    const auto previous = PadProcessor::getServices();
    PadProcessor::setServices (services);

    // The library now sits in the application's Nord folder; the saved state names where it used to be.
    const auto library = places.app.getChildFile ("Nord/Worship Library");
    const auto moved = writeTextFile (library.getChildFile ("Samp Lib/Pads/Warm Pad.nsmp4"), "x");
    // With Piano beside Samp Lib the folder has the shape of a library root with two sections, the
    // kind that could be recorded as a user folder. The last two checks expect that it isn't.
    makeFolder (library.getChildFile ("Piano"));

    juce::XmlElement saved ("PAD");
    saved.setAttribute ("nordPadPath", "/media/old-drive/Worship Library/Samp Lib/Pads/Warm Pad.nsmp4");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (saved, block);

    PadProcessor pad;
    pad.setStateInformation (block.getData(), (int) block.getSize());
    // The file may still be being read here, so the pad has to finish its restore with the
    // services it was given, not with the ones set now.
    PadProcessor::setServices (previous);
    EXPECT_TRUE (belvarion::test::pumpUntil ([&pad] { return ! pad.isReadingNordPadFile(); }, belvarion::test::waitBoundMs));

    EXPECT_TRUE (pad.hasCustomNordPad());
    EXPECT_EQ (pad.getCustomNordPadPath(), moved.getFullPathName());
    EXPECT_FALSE (places.nordFile ("nord_user_folders.txt").exists());
    EXPECT_TRUE (NordPaths::userFolders().isEmpty());
}

// Restores one pad per row and expects a refusal before the loader runs, a reason that is told
// once, and the saved path still present in the next state.
TEST (NordPadHooks, ARestoredPadLoadsOnlyFromTheLibrariesAndTellsWhyNot)
{
    ScopedNordPlaces places;
    belvarion::pads::PadServices services;
    services.managedDataFolder = [d = places.data] { return d; };
    belvarion::nord::installNordPadHooks (services);
    // Counted across all rows and checked at the end, so a load whose result the pad then dropped
    // would show up too.
    int loads = 0;
    services.loadCustomNordPad = [&loads] (const juce::File& f, const juce::String&, belvarion::pads::CustomNordPad& pad, juce::String*)
    {
        ++loads;
        pad.bank = std::make_shared<pads::FakeRenderSource> (f.getFileNameWithoutExtension());
        return true;
    };
    const auto previous = PadProcessor::getServices();
    PadProcessor::setServices (services);

    const auto good = writeTextFile (freshFolder ("outro-computador").getChildFile ("Pad.nsmp4"), "x");
    juce::File fifo;
    const auto rows = hostilePathsBeside (makeFolder (places.nordFolder()), good, ".nsmp4", fifo);
    // Opening a FIFO for reading can block until something writes to it, so such a path has to be
    // turned down without being opened.
    const FifoTripwire tripwire ({ fifo });

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        juce::XmlElement saved ("PAD");
        saved.setAttribute ("nordPadPath", row.saved);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (saved, block);

        PadProcessor pad;
        pad.setStateInformation (block.getData(), (int) block.getSize());
        // There is no wait here, unlike in the test above: the refusal has to be settled by the
        // time setStateInformation returns.
        EXPECT_FALSE (pad.hasCustomNordPad());

        // Taking the failure also clears it, which is why the second take below must come back
        // empty.
        const auto failure = pad.takeUntoldRestoreFailure();
        EXPECT_EQ (failure.path, row.saved);
        EXPECT_TRUE (failure.reason.contains (row.reasonHas)) << failure.reason;
        EXPECT_TRUE (pad.takeUntoldRestoreFailure().isEmpty()) << "told once";

        // Kept for the next save, as a pad on a drive not mounted now.
        juce::MemoryBlock again;
        pad.getStateInformation (again);
        EXPECT_EQ (juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize())->getStringAttribute ("nordPadPath"),
                   row.saved);
    }

    PadProcessor::setServices (previous);
    EXPECT_EQ (loads, 0);
    EXPECT_TRUE (tripwire.opened().isEmpty());
    EXPECT_FALSE (places.nordFile ("nord_user_folders.txt").exists());
}
