// The pads' Nord hooks as the application installs them: a restored pad whose Nord file moved is found in the
// Nord search folders, and the library it now lies in is remembered as a user folder.

#include "nord/library/NordPadHooks.h"
#include "pads/PadProcessor.h"
#include "tests/nord/library/NordLibraryTestSupport.h"
#include "tests/pads/PadTestSupport.h"

using namespace belvarion::test;
using namespace belvarion::test::nordlib;
using belvarion::nord::NordPaths;

TEST (NordPadHooks, ARestoredPadFindsItsMovedFileAndRemembersItsLibrary)
{
    ScopedNordPlaces places;
    belvarion::pads::PadServices services;
    services.managedDataFolder = [d = places.data] { return d; };
    belvarion::nord::installNordPadHooks (services);
    services.loadCustomNordPad = [] (const juce::File& f, const juce::String& subPath, belvarion::pads::CustomNordPad& pad, juce::String*)
    {
        pad.bank = std::make_shared<pads::FakeRenderSource> (f.getFileNameWithoutExtension());
        pad.subPath = subPath;
        return true;
    };
    const auto previous = PadProcessor::getServices();
    PadProcessor::setServices (services);

    // The library now sits in the application's Nord folder; the saved state names where it used to be.
    const auto library = places.app.getChildFile ("Nord/Worship Library");
    const auto moved = writeTextFile (library.getChildFile ("Samp Lib/Pads/Warm Pad.nsmp4"), "x");
    makeFolder (library.getChildFile ("Piano"));

    juce::XmlElement saved ("PAD");
    saved.setAttribute ("nordPadPath", "/media/old-drive/Worship Library/Samp Lib/Pads/Warm Pad.nsmp4");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (saved, block);

    PadProcessor pad;
    pad.setStateInformation (block.getData(), (int) block.getSize());
    PadProcessor::setServices (previous);

    EXPECT_TRUE (pad.hasCustomNordPad());
    EXPECT_EQ (pad.getCustomNordPadPath(), moved.getFullPathName());
    EXPECT_EQ (fileText (places.nordFile ("nord_user_folders.txt")), library.getFullPathName());
    EXPECT_EQ (NordPaths::userFolders(), juce::Array<juce::File> { library });
}
