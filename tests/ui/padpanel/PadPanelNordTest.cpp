// The pad panel's Nord paths with the real Nord pad reader: the tone menu's bundle entries grouped by kind with the
// entry in use ticked, switching to another entry, and the import's chosen-file continuation, which remembers the
// library of a file from outside the Nord folder, off the window's thread.

#include "nord/library/NordPadHooks.h"
#include "pads/PadProcessor.h"
#include "tests/nord/formats/Stage4TestSupport.h"
#include "tests/nord/library/NordBundleTestSupport.h"
#include "tests/pads/PadTestSupport.h"
#include "ui/padpanel/PadNordImport.h"
#include "ui/padpanel/PadPanel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

using namespace belvarion::test::nordlib;
using belvarion::nord::NordPaths;

namespace
{
    /** The real Nord hooks over test folders, for one test. */
    struct NordPadRig
    {
        NordPadRig()
        {
            auto services = previous;
            services.managedDataFolder = [d = places.data] { return d; };
            belvarion::nord::installNordPadHooks (services);
            PadProcessor::setServices (services);
        }

        ~NordPadRig() { PadProcessor::setServices (previous); }

        ScopedNordPlaces places;
        belvarion::pads::PadServices previous { PadProcessor::getServices() };
    };

    struct MenuLine
    {
        int id;
        juce::String text;
        bool ticked;
    };

    std::vector<MenuLine> menuLines (const juce::PopupMenu& menu)
    {
        std::vector<MenuLine> out;

        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (! it.getItem().isSeparator)
                out.push_back ({ it.getItem().subMenu != nullptr ? -1 : it.getItem().itemID, it.getItem().text, it.getItem().isTicked });

        return out;
    }

    const MenuLine* findLine (const std::vector<MenuLine>& lines, const juce::String& text)
    {
        for (const auto& l : lines)
            if (l.text == text)
                return &l;

        return nullptr;
    }
}

TEST (PadPanelNord, TheToneMenuOffersTheBundlesEntriesByKind)
{
    NordPadRig rig;
    const auto folder = rig.places.data.getChildFile ("bundles");
    const auto program = belvarion::test::stage4::ProgramBuilder().bytes();
    const auto bundle = writeZip (folder.getChildFile ("Set.ns4b"),
                                  { { "Samples/Warm.nsmp4", playableSample() }, { "Samples/Bright.nsmp4", playableSample() },
                                    { "Programs/Hymn.ns4p", program }, { "Notes.txt", textBytes ("not a sound") } });
    const auto single = writeZip (folder.getChildFile ("One.ns4b"), { { "Samples/Only.nsmp4", playableSample() } });

    PadProcessor pad;
    PadPanel panel (&pad);
    ASSERT_TRUE (pad.loadNordPadFile (bundle, nullptr, "samples/bright.NSMP4"));

    auto lines = menuLines (panel.construirMenuDoTom (0));
    EXPECT_NE (findLine (lines, "Escolher Pad do Bundle (Set.ns4b)..."), nullptr);
    EXPECT_NE (findLine (lines, "Samples / Pads (2)"), nullptr);
    EXPECT_NE (findLine (lines, "Programs (1)"), nullptr);
    EXPECT_EQ (findLine (lines, "Synth Presets (0)"), nullptr);
    ASSERT_EQ (panel.getBundleEntryPaths(), (juce::StringArray { "Samples/Warm.nsmp4", "Samples/Bright.nsmp4", "Programs/Hymn.ns4p" }));

    // The entry in use is ticked although its letter case differs from the stored sub-path.
    const auto* warm = findLine (lines, "Warm");
    const auto* bright = findLine (lines, "Bright");
    ASSERT_NE (warm, nullptr);
    ASSERT_NE (bright, nullptr);
    EXPECT_FALSE (warm->ticked);
    EXPECT_TRUE (bright->ticked);

    // Choosing another entry loads it from the same bundle.
    int saved = 0;
    panel.onStateChanged = [&] { ++saved; };
    panel.aplicarEscolhaDoMenu (0, warm->id);
    EXPECT_TRUE (belvarion::test::pumpUntil ([&] { return ! pad.isReadingNordPadFile(); }, belvarion::test::waitBoundMs));
    EXPECT_EQ (pad.getCustomNordPadPath(), bundle.getFullPathName());
    EXPECT_EQ (pad.getCustomNordPadSubpath(), juce::String ("Samples/Warm.nsmp4"));
    EXPECT_EQ (saved, 1);

    // A bundle with one usable entry offers no choice.
    ASSERT_TRUE (pad.loadNordPadFile (single, nullptr, "Samples/Only.nsmp4"));
    lines = menuLines (panel.construirMenuDoTom (0));
    EXPECT_EQ (findLine (lines, "Escolher Pad do Bundle (One.ns4b)..."), nullptr);
    EXPECT_TRUE (std::any_of (lines.begin(), lines.end(), [] (const MenuLine& l)
                              { return l.id == 31 && l.text.startsWith (juce::String::fromUTF8 ("Voltar ao Pad padrão")); }));
}

TEST (PadPanelNord, AnImportedFileFromOutsideTheNordFolderAddsItsLibrary)
{
    NordPadRig rig;
    const auto library = rig.places.data.getChildFile ("My Sounds");
    makeFolder (library.getChildFile ("Piano"));
    const auto outside = writeFileBytes (library.getChildFile ("Samp Lib/Warm.nsmp4"), playableSample());
    const auto inside = writeFileBytes (rig.places.nordFile ("Samp Lib/Inside.nsmp4"), playableSample());
    const auto broken = writeFileBytes (rig.places.nordFile ("Broken.nsmp4"), textBytes ("broken"));

    PadProcessor pad;

    // The file is read off the message thread: the answer comes through the message loop.
    const auto install = [&pad] (const juce::File& chosen)
    {
        std::optional<bool> installed;
        belvarion::padpanel::instalarPadNordEscolhido (pad, chosen, [&installed] (bool ok) { installed = ok; });
        return belvarion::test::pumpUntil ([&installed] { return installed.has_value(); }, belvarion::test::waitBoundMs) && *installed;
    };

    EXPECT_FALSE (install ({}));   // a cancelled dialog
    EXPECT_FALSE (pad.hasCustomNordPad());

    ASSERT_TRUE (install (inside));
    EXPECT_TRUE (NordPaths::userFolders().isEmpty());
    EXPECT_EQ (pad.getCustomNordPadPath(), inside.getFullPathName());

    EXPECT_FALSE (install (broken));
    EXPECT_EQ (pad.getCustomNordPadPath(), inside.getFullPathName());

    ASSERT_TRUE (install (outside));
    EXPECT_EQ (NordPaths::userFolders(), juce::Array<juce::File> { library });
    EXPECT_EQ (pad.getCustomNordPadPath(), outside.getFullPathName());
    EXPECT_EQ (juce::StringArray::fromTokens (belvarion::padpanel::padNordImportPatterns(), ";", {}).size(), 67);
}

// The file's library is looked for and the folder list written on the pad's reader, in the import's own turn, never
// on the window's thread, where a slow disk would hold the window and PANIC: while the reader is held by the read
// before it, the list is unchanged; once the import lands its library is remembered as before.
TEST (PadPanelNord, AnImportLooksForItsLibraryOnThePadsReaderInItsTurn)
{
    NordPadRig rig;
    const auto library = rig.places.data.getChildFile ("My Sounds");
    makeFolder (library.getChildFile ("Piano"));
    const auto outside = writeFileBytes (library.getChildFile ("Samp Lib/Warm.nsmp4"), playableSample());
    const auto first = writeFileBytes (rig.places.nordFile ("First.nsmp4"), playableSample());

    // The reader's turn is held by a read of the pad chosen before, which waits for the test.
    juce::WaitableEvent goOn (true);
    std::atomic<bool> holding { false };
    auto services = PadProcessor::getServices();
    services.loadCustomNordPad = [&goOn, &holding, first, read = services.loadCustomNordPad] (
                                     const juce::File& f, const juce::String& subPath, belvarion::pads::CustomNordPad& pad, juce::String* error)
    {
        if (f == first)
        {
            holding = true;
            goOn.wait (belvarion::test::waitBoundMs);
        }

        return read (f, subPath, pad, error);
    };
    PadProcessor::setServices (services);

    PadProcessor pad;
    std::optional<bool> installed;
    ASSERT_TRUE (pad.requestNordPadFile (first, {}, {}));
    EXPECT_TRUE (belvarion::test::pumpUntil ([&holding] { return holding.load(); }, belvarion::test::waitBoundMs));

    belvarion::padpanel::instalarPadNordEscolhido (pad, outside, [&installed] (bool ok) { installed = ok; });
    belvarion::test::pumpPending();
    EXPECT_TRUE (NordPaths::userFolders().isEmpty())
        << "the import looked for the file's library and wrote the folder list on the window's thread";
    EXPECT_TRUE (pad.isReadingNordPadFile());
    EXPECT_FALSE (installed.has_value());

    goOn.signal();
    ASSERT_TRUE (belvarion::test::pumpUntil ([&installed] { return installed.has_value(); }, belvarion::test::waitBoundMs));
    EXPECT_TRUE (*installed);
    EXPECT_EQ (NordPaths::userFolders(), juce::Array<juce::File> { library });
    EXPECT_EQ (pad.getCustomNordPadPath(), outside.getFullPathName());
}
