// The console's picker side on a real layer engine: combo building and keeping each strip on its content across a
// rebuild, opening and toggling the picker, choosing, previews, favourites and recents that survive a new console,
// a damaged favourites file kept aside before a pick writes, removing with its question, SoundFont import through
// the resolved-file handler (its copy made off the calling thread) and the preset menu's choice.

#include "engine/realtime/TimbreAudition.h"
#include "tests/engine/SoundFontLoads.h"
#include "tests/support/SoundFontBuilder.h"
#include "tests/support/Text.h"
#include "tests/ui/console/ConsoleTestRig.h"
#include "ui/picker/PickerPreferences.h"

using namespace belvarion::test;
using namespace belvarion::test::console;

namespace
{
    // Fills only the four fields given here; the rest of the entry keeps its defaults. The combo
    // id comes from the entry's position in the engine's list: the first entry is id 2, because id
    // 1 is "(vazio)".
    VedizurProcessor::TimbreEntry consolePickerEntry (const char* name, const char* category, const char* library,
                                                      juce::Array<juce::File> files = {})
    {
        VedizurProcessor::TimbreEntry e;
        e.name = name;
        e.category = category;
        e.library = library;
        e.files = std::move (files);
        return e;
    }

    /** The managed data folder (and with it the SoundFonts folder) in a fresh test folder, for one test. */
    struct ManagedFolder
    {
        // Both members are initialised before this body runs, so the places in force are saved
        // before they are changed.
        ManagedFolder() : previous (VedizurTimbreLibrary::libraryPlaces())
        {
            auto places = previous;
            // The lambda holds its own copy of the folder, so the installed places stay usable
            // whatever happens to this object.
            places.managedDataFolder = [f = folder] { return f; };
            VedizurTimbreLibrary::setLibraryPlaces (places);
        }

        ~ManagedFolder() { VedizurTimbreLibrary::setLibraryPlaces (previous); }

        juce::File folder = freshFolder ("managed");
        VedizurTimbreLibrary::LibraryPlaces previous;
    };

    // One sample and one instrument serve both presets, which differ in name and number. The
    // import test relies on their order: preset 0 is "Soft Sine", preset 1 is "Bright Sine". The
    // write is checked with EXPECT because ASSERT can't be used in a function that returns a
    // value.
    juce::File writeTwoPresetFont (const juce::File& file)
    {
        SoundFontBuilder b;
        const int sine = b.addSineSample ("Sine", 100, 40, 44100, 60);
        const int inst = b.addInstrument ("Inst", { SoundFontBuilder::Zone { sine } });
        b.addPreset ("Soft Sine", 0, 0, inst);
        b.addPreset ("Bright Sine", 0, 1, inst);
        EXPECT_TRUE (b.writeTo (file));
        return file;
    }

    // Walks the box's root menu because the ComboBox item accessors skip section headings. A
    // heading comes back with "# " in front, so a test can tell the heading "# LIB" from an item
    // of the same text. The iterator stays on the top level and does not enter submenus.
    juce::StringArray comboTexts (juce::ComboBox& box)
    {
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
            texts.add ((it.getItem().isSectionHeader ? "# " : "") + it.getItem().text);
        return texts;
    }
}

TEST (ConsolePicker, CombosListSectionsHideOrgansAndNameTheEmptyLibrary)
{
    ConsoleRig rig;
    // "Concert Grand" has no library and lands under the general heading, while "Lib" gets a
    // heading of its own. "Hammond B3" has no category, so the filter has to recognise an organ
    // without one.
    rig.engine().entries = { consolePickerEntry ("Concert Grand", "PIANOS", ""), consolePickerEntry ("Hammond B3", "", "Lib"),
                             consolePickerEntry ("Warm Pad", "PADS", "Lib") };
    rig.ui().populateCombos();

    const auto texts = comboTexts (rig.strip (0).instrumentBox);
    EXPECT_EQ (texts[0], "(vazio)");
    EXPECT_TRUE (texts.contains ("# SOLMEA ORGAN ENGINE"));
    EXPECT_TRUE (texts.contains ("# BIBLIOTECA"));
    EXPECT_TRUE (texts.contains ("Concert Grand"));
    EXPECT_FALSE (texts.contains ("Hammond B3")) << "organ samples give way to the organ engine";
    EXPECT_FALSE (texts.contains ("Canal vazio / remover instrumento"));
    // A missing "# LIB" heading would give index -1 and fail this too, since "# BIBLIOTECA" is
    // known to be present.
    EXPECT_LT (texts.indexOf ("# BIBLIOTECA"), texts.indexOf ("# LIB")) << "libraries in the engine's order of first use";
    // The count covers the engine's entries, not the rows shown: the hidden "Hammond B3" is the
    // third.
    EXPECT_EQ (rig.ui().populatedEntryCount, 3);
}

TEST (ConsolePicker, ARebuildKeepsEveryStripOnWhatItsLayerHoldsWithoutLoading)
{
    ConsoleRig rig;
    auto& engine = rig.engine();
    engine.entries = { consolePickerEntry ("Grand", "PIANOS", "Lib"), consolePickerEntry ("Pad", "PADS", "Lib") };
    rig.ui().populateCombos();
    rig.giveTimbre (3, "Pad", "Lib");
    rig.refresh();
    // "Pad" is entry 1, and entry ids start at 2, so 1 + 2 = 3.
    ASSERT_EQ (rig.strip (3).instrumentBox.getSelectedId(), 3);

    // An install puts a timbre in front: id 3 now names "Grand"'s neighbour. The strip follows its content.
    engine.entries.insert (0, consolePickerEntry ("Alpha", "PIANOS", "Lib"));
    // Taken before the rebuild, so that a load started by the selection change would show up as a
    // different number.
    const int generation = engine.loadGeneration[3].load();
    rig.ui().populateCombos();
    // The entries are now Alpha 2, Grand 3 and Pad 4. A strip that held on to its number instead
    // of its content would show "Grand" here.
    EXPECT_EQ (rig.strip (3).instrumentBox.getSelectedId(), 4);
    EXPECT_EQ (rig.strip (3).instrumentBox.getText(), "Pad");
    EXPECT_EQ (engine.loadGeneration[3].load(), generation) << "a rebuild never loads";
    EXPECT_EQ (rig.strip (0).instrumentBox.getSelectedId(), 1) << "an empty layer shows (vazio)";

    // The organ keeps its id; a hosted plug-in rescan is covered by the plug-in list tests.
    rig.giveOrgan (5, 2);
    rig.ui().populateCombos();
    // Organ ids start at 400000 and do not depend on the entry list: organ 2 is 400000 + 2.
    EXPECT_EQ (rig.strip (5).instrumentBox.getSelectedId(), 400002);
}

// Covers the open, ignore, close and move decisions of openPickerFor, which depend on the layer
// already open and on the time since it was opened.
TEST (ConsolePicker, OpeningTogglesAfter400MillisecondsAndMovesBetweenStrips)
{
    ConsoleRig rig;
    auto& ui = rig.ui();

    // Layers count from 0 and channel names from 1, so layer 1 is "Canal 2".
    ui.openPickerFor (1);
    ASSERT_NE (ui.timbrePicker, nullptr);
    EXPECT_EQ (ui.timbrePicker->channelName, "Canal 2");
    EXPECT_TRUE (ui.timbrePicker->currentName.isEmpty()) << "an empty strip";
    EXPECT_EQ (ui.timbrePicker->categoryFilter, -1);
    EXPECT_EQ (ui.timbrePicker->getParentComponent(), &ui);
    EXPECT_EQ (ui.timbrePicker->getBounds(), juce::Rectangle<int> (0, 0, 1280, 720));

    ui.openPickerFor (1);
    EXPECT_NE (ui.timbrePicker, nullptr) << "a double trigger of one press is ignored";

    // Moves the recorded opening time back instead of sleeping: 401 ms is just past the 400 ms in
    // which a repeated press on the same strip is ignored.
    ui.pickerOpenedAtMs -= 401;
    ui.openPickerFor (1);
    EXPECT_EQ (ui.timbrePicker, nullptr) << "a second press later closes";
    EXPECT_EQ (ui.pickerLayer, -1);

    ui.openPickerFor (0);
    // Kept for the identity comparison only; the picker it points to is replaced by the next open
    // and must not be used after that.
    auto* first = ui.timbrePicker.get();
    // The 400 ms rule applies to the same strip only. A press on another strip right after the
    // first one moves the picker there at once.
    ui.openPickerFor (2);
    ASSERT_NE (ui.timbrePicker, nullptr);
    EXPECT_NE (ui.timbrePicker.get(), first);
    EXPECT_EQ (ui.timbrePicker->channelName, "Canal 3");
    EXPECT_EQ (ui.pickerLayer, 2);

    // A back request is reported as handled when it had a picker to close.
    EXPECT_TRUE (ui.handleBackRequest());
    EXPECT_EQ (ui.timbrePicker, nullptr);
    pumpMessages (20);

    // A small console gets a picker of at least 640 × 520.
    ui.setSize (500, 400);
    ui.openPickerFor (4);
    // Both sides of the 500 × 400 console are below the minimum, so the picker takes 640 × 520 and
    // reaches past the console's edges.
    EXPECT_EQ (ui.timbrePicker->getBounds(), juce::Rectangle<int> (0, 0, 640, 520));
    ui.closePicker();
}

TEST (ConsolePicker, TheChannelsEntryPreselectsItsFamily)
{
    ConsoleRig rig;
    rig.engine().entries = { consolePickerEntry ("Suitcase EP", "EP & TECLAS", "Lib") };
    rig.ui().populateCombos();
    rig.giveTimbre (0, "Suitcase EP", "Lib");
    rig.refresh();

    rig.ui().openPickerFor (0);
    ASSERT_NE (rig.ui().timbrePicker, nullptr);
    // The category "EP & TECLAS" maps to family 3; an empty strip opens with -1, no family chosen.
    EXPECT_EQ (rig.ui().timbrePicker->categoryFilter, 3);
    EXPECT_EQ (rig.ui().timbrePicker->currentName, "Suitcase EP");
    rig.ui().closePicker();
}

TEST (ConsolePicker, PreviewsUseTheC3OrC4FileAndClampTheirVolume)
{
    ConsoleRig rig;
    // Nothing here creates these files, so the answers of canAudition below come from the entries'
    // file names, not from readable audio.
    const juce::File dir ("/lib/t");
    rig.engine().entries = {
        consolePickerEntry ("Grand", "PIANOS", "Lib", { dir.getChildFile ("a.wav"), dir.getChildFile ("Grand C3.wav"), dir.getChildFile ("Grand c4.wav") }),
        consolePickerEntry ("Odd", "PIANOS", "Lib", { dir.getChildFile ("odd.sf2") }),
    };
    rig.ui().populateCombos();
    rig.ui().openPickerFor (0);
    // The reference is valid only while the picker is open, so closePicker has to stay the last
    // step of the test.
    auto& p = *rig.ui().timbrePicker;

    EXPECT_TRUE (p.canAudition (2));
    EXPECT_FALSE (p.canAudition (3)) << "a format outside the list has no preview";
    EXPECT_FALSE (p.canAudition (460000)) << "no Nord entries";

    auto* audition = rig.engine().timbreAudition();
    ASSERT_NE (audition, nullptr);

    struct Case { float dB; float gain; };
    // The gains follow from 10^(dB / 20). -60 dB is raised to -48 dB, giving 0.00398, and 0 dB is
    // lowered to -12 dB, giving 0.2512. NaN, which compares false against both limits, ends at -24
    // dB, giving 0.0631.
    for (auto c : { Case { -60.0f, 0.0039810717f }, Case { std::nanf (""), 0.0630957344f }, Case { 0.0f, 0.2511886432f } })
    {
        p.onAuditionVolume (c.dB);
        EXPECT_NEAR (audition->volume(), c.gain, 1.0e-6f) << c.dB;
    }

    EXPECT_EQ (p.auditionStatus(), utf8 ("Pr\xc3\xa9via da amostra \xc2\xb7 volume independente"));
    const int generation = audition->generation();
    p.onStopAudition();
    // Stopping moves the generation on by exactly one even though no preview was started here.
    EXPECT_EQ (audition->generation(), generation + 1);
    EXPECT_FALSE (p.isAuditioning());
    rig.ui().closePicker();
}

TEST (ConsolePicker, ChoosingRemembersRecentsAndFavouritesSurviveANewConsole)
{
    const auto prefsFile = belvarion::picker::PickerPreferences::defaultFile();
    // The file is at the default place that every console in this test process reads, so leftovers
    // from another test would appear as favourites here.
    prefsFile.deleteFile();

    {
        ConsoleRig rig;
        rig.engine().entries = { consolePickerEntry ("Grand", "PIANOS", "Lib") };
        rig.ui().populateCombos();

        // The hook receives the callback and drops it, so the import chosen below neither opens a
        // dialog nor goes any further.
        rig.ui().askNordFile = [] (auto) {};   // the import's file dialog stays unanswered
        rig.ui().openPickerFor (0);
        // Favourites and recents are keyed by the library in capitals, a bar and the entry's name:
        // "Lib" and "Grand" give "LIB|Grand". Unlike a combo id, this key does not shift when
        // entries are added.
        rig.ui().timbrePicker->onFavoriteChanged ("LIB|Grand", true);
        rig.ui().timbrePicker->onChoose (469999); // an import records no recent
        EXPECT_EQ (rig.ui().timbrePicker, nullptr);
        EXPECT_TRUE (rig.ui().recentVedizur.isEmpty());

        // The import choice closed the picker although nothing was loaded, so it has to be opened
        // again before the next pick.
        rig.ui().openPickerFor (0);
        rig.ui().timbrePicker->onChoose (2);
        EXPECT_EQ (rig.ui().timbrePicker, nullptr) << "choosing closes";
        EXPECT_EQ (rig.strip (0).instrumentBox.getSelectedId(), 2);
        EXPECT_EQ (rig.ui().recentVedizur, juce::StringArray { "LIB|Grand" });
        pumpMessages (20);
    }

    // Read by a separate object after the first console is gone, so the lists can only come from
    // the file and not from memory.
    belvarion::picker::PickerPreferences onDisk;
    onDisk.load (prefsFile);
    EXPECT_EQ (onDisk.favorites, juce::StringArray { "LIB|Grand" });
    EXPECT_EQ (onDisk.recents, juce::StringArray { "LIB|Grand" });

    ConsoleRig again;
    // Checked before a picker is opened: the favourites are loaded when the console is built.
    EXPECT_EQ (again.ui().favoriteVedizur, juce::StringArray { "LIB|Grand" });
    again.ui().openPickerFor (1);
    EXPECT_EQ (again.ui().timbrePicker->recents, juce::StringArray { "LIB|Grand" });
    again.ui().closePicker();
    prefsFile.deleteFile();
}

TEST (ConsolePicker, ADamagedFavouritesFileKeepsItsFavouritesAndACopyMadeBeforeThePickWrites)
{
    const auto prefsFile = belvarion::picker::PickerPreferences::defaultFile();
    // Searches the folder again on every call, so each check sees the copies that exist at that
    // moment. The match is the preferences file's name followed by ".corrupt-" and any ending.
    const auto copies = [&prefsFile]
    {
        return prefsFile.getParentDirectory().findChildFiles (juce::File::findFiles, false, prefsFile.getFileName() + ".corrupt-*");
    };
    const auto cleanUp = [&]
    {
        prefsFile.deleteFile();

        for (const auto& f : copies())
            f.deleteFile();
    };
    // Copies left by an interrupted run would break the exact counts below, so the clean-up runs
    // before the test as well as after it.
    cleanUp();

    belvarion::picker::PickerPreferences twelve;

    for (int i = 0; i < 12; ++i)
        twelve.setFavorite ("LIB|Favorito " + juce::String (i), true);

    twelve.rememberRecent ("LIB|Antigo");
    auto bytes = twelve.encode();
    bytes[4] = 7;   // one damaged byte: the version
    ASSERT_TRUE (prefsFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (prefsFile.replaceWithData (bytes.getData(), bytes.getSize()));

    {
        ConsoleRig rig;
        // The lists are still readable with the version byte changed. The console shows them
        // instead of starting empty, and that is what protects them when the next pick writes the
        // file.
        EXPECT_EQ (rig.ui().favoriteVedizur, twelve.favorites);
        EXPECT_EQ (rig.ui().recentVedizur, twelve.recents);
        EXPECT_EQ (rig.ui().pickerPreferencesNoticeTitle, juce::String::fromUTF8 ("Arquivo de favoritos danificado"));
        // Fatal on failure, because the next check reads the first element of the list.
        ASSERT_EQ (copies().size(), 1) << "kept before anything of the console writes";
        EXPECT_TRUE (rig.ui().pickerPreferencesNoticeMessage.contains (copies()[0].getFileName()));

        rig.engine().entries = { consolePickerEntry ("Grand", "PIANOS", "Lib") };
        rig.ui().populateCombos();
        rig.ui().openPickerFor (0);
        rig.ui().timbrePicker->onChoose (2);
        pumpMessages (20);
    }

    belvarion::picker::PickerPreferences onDisk;
    onDisk.load (prefsFile);
    EXPECT_EQ (onDisk.favorites, twelve.favorites) << "the pick wrote what was kept, not an empty list";
    // The new pick goes in front of the recovered recent, newest first.
    EXPECT_EQ (onDisk.recents, juce::StringArray ({ "LIB|Grand", "LIB|Antigo" }));
    // The pick's write made no second copy; the one taken at start-up is still the only one.
    ASSERT_EQ (copies().size(), 1);
    juce::MemoryBlock kept;
    ASSERT_TRUE (copies()[0].loadFileAsData (kept));
    EXPECT_EQ (kept, bytes) << "the copy holds the damaged file byte for byte";

    {
        ConsoleRig again;
        // The pick rewrote the file in full, so this console loads it without a notice and, as the
        // count below shows, without another copy.
        EXPECT_TRUE (again.ui().pickerPreferencesNoticeTitle.isEmpty()) << "a whole file has nothing to tell";
        EXPECT_EQ (again.ui().favoriteVedizur, twelve.favorites);
    }

    EXPECT_EQ (copies().size(), 1);
    cleanUp();
}

TEST (ConsolePicker, RemovingAsksAndAStaleAnswerRemovesNothing)
{
    ConsoleRig rig;
    auto& ui = rig.ui();
    juce::StringArray questions;
    std::vector<std::function<void (bool)>> answers;
    // Stores the answers instead of calling them, so the test can leave a question open, change
    // the engine, and then answer late or out of order.
    ui.askRemoveQuestion = [&] (const juce::String& title, const juce::String& message, std::function<void (bool)> answer)
    {
        questions.add (title + " / " + message);
        answers.push_back (std::move (answer));
    };

    // An empty layer goes at once, without a question.
    ui.confirmRemoveLayerInstrument (6);
    EXPECT_TRUE (questions.isEmpty());

    rig.giveTimbre (2, "Grand Piano");
    rig.giveTimbre (5, "Warm Pad");
    rig.refresh();
    ui.confirmRemoveLayerInstrument (2);
    // Asked while the question for layer 2 is still open. Only one removal can be pending, so
    // layer 5 takes its place.
    ui.confirmRemoveLayerInstrument (5);
    ASSERT_EQ (questions.size(), 2);
    EXPECT_EQ (questions[0], utf8 ("Remover do canal 3 / \"Grand Piano\" sai do canal. Isso n\xc3\xa3o tem como desfazer."));

    answers[0] (true);
    // layersWithContent holds one bit per layer; bit 2 still set means layer 2 kept its timbre
    // although its old question was answered with yes.
    EXPECT_NE (rig.engine().layersWithContent.load() & (1u << 2), 0u) << "the first question was replaced";
    answers[1] (true);
    EXPECT_EQ (rig.engine().layersWithContent.load() & (1u << 5), 0u);
    EXPECT_EQ (ui.pendingRemoveLayer, -1);

    // Cancel leaves everything; a layer that changed while asked is not removed.
    ui.confirmRemoveLayerInstrument (2);
    answers.back() (false);
    EXPECT_NE (rig.engine().layersWithContent.load() & (1u << 2), 0u);
    EXPECT_EQ (ui.pendingRemoveLayer, -1);
    ui.confirmRemoveLayerInstrument (2);
    // The question was about "Grand Piano". The layer number still matches when yes arrives, so
    // the name remembered with the question is what stops the removal.
    rig.giveTimbre (2, "Other Piano");
    answers.back() (true);
    EXPECT_NE (rig.engine().layersWithContent.load() & (1u << 2), 0u);

    // The program's lead layer names the whole program.
    rig.giveProgram (7, (1u << 7) | (1u << 8));
    ui.confirmRemoveLayerInstrument (7);
    EXPECT_TRUE (questions.getReference (questions.size() - 1).contains (" (o programa Nord inteiro) sai da Mesa. "));
    EXPECT_TRUE (questions.getReference (questions.size() - 1).contains ("O instrumento"));
}

TEST (ConsolePicker, RemovingTheAnchorOfANamedProgramNamesTheProgram)
{
    ConsoleRig rig;
    auto& ui = rig.ui();
    juce::StringArray questions;
    std::vector<std::function<void (bool)>> answers;
    ui.askRemoveQuestion = [&] (const juce::String& title, const juce::String& message, std::function<void (bool)> answer)
    {
        questions.add (title + " / " + message);
        answers.push_back (std::move (answer));
    };

    // The program's sections carry their own timbre names; the anchor's is not what the player picked.
    rig.giveTimbre (7, "Organ A B3");
    rig.giveTimbre (8, "Piano A Grand");
    rig.giveProgram (7, (1u << 7) | (1u << 8));
    rig.engine().nordSession.program.name = utf8 ("Louvor Domingo \xc3\xa0 noite");
    rig.refresh();

    // The table fixes which name the question uses. The anchor prefers the program's name and
    // falls back to its own timbre; another member uses its own timbre and speaks of the channel
    // alone. Layer 7 is shown as "canal 8".
    struct Case { const char* what; juce::String programName; int layer; juce::String question; };
    const Case cases[] = {
        { "the anchor of a named program", utf8 ("Louvor Domingo \xc3\xa0 noite"), 7,
          utf8 ("Remover do canal 8 / \"Louvor Domingo \xc3\xa0 noite\" (o programa Nord inteiro) sai da Mesa. Isso n\xc3\xa3o tem como desfazer.") },
        { "another layer of that program", utf8 ("Louvor Domingo \xc3\xa0 noite"), 8,
          utf8 ("Remover do canal 9 / \"Piano A Grand\" sai do canal. Isso n\xc3\xa3o tem como desfazer.") },
        { "the anchor of a program without a name", {}, 7,
          utf8 ("Remover do canal 8 / \"Organ A B3\" (o programa Nord inteiro) sai da Mesa. Isso n\xc3\xa3o tem como desfazer.") },
    };

    for (const auto& c : cases)
    {
        rig.engine().nordSession.program.name = c.programName;
        ui.confirmRemoveLayerInstrument (c.layer);
        ASSERT_FALSE (questions.isEmpty()) << c.what;
        EXPECT_EQ (questions.getReference (questions.size() - 1), c.question) << c.what;
        // Answering no keeps the layers as they are and clears the pending removal, so every case
        // starts from the same state.
        answers.back() (false);
        EXPECT_EQ (ui.pendingRemoveLayer, -1) << c.what;
    }

    // The question named the program: another program loaded under the same anchor while it was up is not what
    // the player agreed to remove, even though the anchor's timbre is the same.
    rig.engine().nordSession.program.name = "Abertura";
    ui.confirmRemoveLayerInstrument (7);
    // The name shown in the question is kept until the answer, which is compared with what the
    // anchor holds by then.
    EXPECT_EQ (ui.pendingRemoveName, "Abertura");
    // Layer 7 still carries "Organ A B3", so a check of the layer's timbre alone would let the yes
    // through and remove "Encerramento".
    rig.engine().nordSession.program.name = "Encerramento";
    answers.back() (true);
    EXPECT_NE (rig.engine().layersWithContent.load() & (1u << 7), 0u);
    EXPECT_TRUE (rig.engine().nordSession.active);
    EXPECT_EQ (ui.pendingRemoveLayer, -1);
}

TEST (ConsolePicker, SoundFontImportCopiesOrLoadsInPlaceAndThePresetMenuRenames)
{
    // Declared before the rig, so the folder is redirected before the engine is built and restored
    // only after the rig has been destroyed.
    ManagedFolder managed;
    ConsoleRig rig;
    auto& ui = rig.ui();
    const auto folder = VedizurProcessor::soundFontsFolder();
    ASSERT_TRUE (folder.isDirectory());

    // A SoundFont loads on the engine's library pool and lands through the message loop.
    const auto loaded = [&rig] { return pumpUntil ([&rig] { return rig.engine().loadsInFlight->load() == 0; }, waitBoundMs); };

    struct Notice { bool warning; juce::String title, message; };
    std::vector<Notice> notices;
    // Collects the notices so that their number, kind and text can be checked; each import below
    // is judged by whether it adds one.
    ui.showSoundFontImportMessage = [&notices] (bool warning, const juce::String& title, const juce::String& message)
    {
        notices.push_back ({ warning, title, message });
    };

    // From elsewhere, while another SoundFont of that name is in the folder (and plays wherever it is used): that
    // one stays as it is, the new one is copied beside it under the next free name, loaded with its first preset,
    // and the player is told which name it got.
    const auto outside = writeTwoPresetFont (freshFolder ("downloads").getChildFile ("Sines.sf2"));
    // The content only has to differ from the imported file. It also makes an overwrite visible,
    // since the text is read back after the import.
    ASSERT_TRUE (folder.getChildFile ("Sines.sf2").replaceWithText ("old"));

    // The comparison and the copy are made on the engine's library pool, so the window answers meanwhile. (The test
    // keeps the pool's two threads busy until it has looked.)
    {
        // Without the hold, the pool could finish the copy before the checks below and they would
        // depend on timing. Leaving the scope releases the pool, and only then can loaded()
        // succeed.
        const LibraryPoolHold holding (rig.engine());
        ui.importResolvedSoundFont (1, outside, folder);
        EXPECT_FALSE (folder.getChildFile ("Sines (2).sf2").exists()) << "copied on the calling thread";
        EXPECT_TRUE (notices.empty());
        EXPECT_TRUE (rig.engine().isBusyLoading()) << "a scene change waits for the copy as for its load";
    }

    ASSERT_TRUE (loaded());
    EXPECT_EQ (folder.getChildFile ("Sines.sf2").loadFileAsString(), "old") << "never replaced";
    const auto copy = folder.getChildFile ("Sines (2).sf2");
    EXPECT_TRUE (copy.hasIdenticalContentTo (outside));
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (rig.engine().soundFont[1].load());
    // The list has both "Sines.sf2" and "Sines (2).sf2", without a separate call to rebuild the
    // combos.
    EXPECT_EQ (ui.soundFontFiles.size(), 2);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2) << "no temporary file left";
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_FALSE (notices[0].warning);
    EXPECT_EQ (notices[0].title, utf8 ("SoundFont importado com outro nome"));
    EXPECT_TRUE (notices[0].message.contains ("\"Sines (2).sf2\"")) << notices[0].message;
    EXPECT_TRUE (notices[0].message.contains ("\"Sines.sf2\"")) << notices[0].message;

    // The same file once more: loaded from the copy already there; nothing copied, nothing to tell.
    ui.importResolvedSoundFont (2, outside, folder);
    ASSERT_TRUE (loaded());
    EXPECT_TRUE (rig.engine().soundFont[2].load());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2);
    EXPECT_EQ (notices.size(), 1u);

    // A copy that cannot be made is said, and nothing loads.
    const auto notAFolder = freshFolder ("blocked").getChildFile ("SoundFonts");
    // A plain file at the folder's path makes the copy fail without depending on permissions or
    // disk space.
    ASSERT_TRUE (notAFolder.replaceWithText ("a file where the folder should be"));
    ui.importResolvedSoundFont (5, outside, notAFolder);
    // The failed import gives back its place in loadsInFlight; if it did not, this wait would time
    // out and the engine would go on counting as busy.
    ASSERT_TRUE (loaded());
    EXPECT_FALSE (rig.engine().soundFont[5].load());
    ASSERT_EQ (notices.size(), 2u);
    EXPECT_TRUE (notices[1].warning);
    EXPECT_EQ (notices[1].title, utf8 ("Não foi possível importar o SoundFont"));
    EXPECT_TRUE (notices[1].message.contains ("\"Sines.sf2\""));

    // Inside the folder: loaded in place, nothing copied or removed.
    const auto inside = writeTwoPresetFont (folder.getChildFile ("Local.sf2"));
    const auto modified = inside.getLastModificationTime();
    ui.importResolvedSoundFont (3, inside, folder);
    ASSERT_TRUE (loaded());
    EXPECT_TRUE (rig.engine().soundFont[3].load());
    EXPECT_EQ (inside.getLastModificationTime(), modified);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 3);
    ui.populateCombos();
    // SoundFont ids are 450000 plus the position in the sorted list, so "Local.sf2" is 450000 and
    // the two Sines files follow it.
    EXPECT_EQ (rig.strip (3).instrumentBox.getSelectedId(), 450000) << "Local sorts before Sines";
    // Looks up the file behind the selected id, because a comparison of names could mistake one
    // Sines file for the other.
    for (int layer : { 1, 2 })
        EXPECT_EQ (ui.soundFontFiles[rig.strip (layer).instrumentBox.getSelectedId() - 450000], copy)
            << "layer " << layer << " plays the copy, not the SoundFont of the same name";
    ui.refreshFromProcessor();
    EXPECT_EQ (rig.strip (1).instrumentBox.getText(), "Soft Sine") << "a refresh shows the preset that plays";

    // A sound chosen for the layer while its import is still copying is the newer choice: it stays, and the copy only
    // joins the folder.
    const auto later = writeTwoPresetFont (freshFolder ("downloads-later").getChildFile ("Later.sf2"));
    {
        const LibraryPoolHold holding (rig.engine());
        ui.importResolvedSoundFont (6, later, folder);
        // Issued after the import while the pool is held, so both are outstanding together and the
        // order of the requests, not the order in which they finish, must decide what layer 6
        // plays.
        ASSERT_TRUE (rig.engine().loadSoundFontIntoLayer (6, inside, 0, true));
    }
    ASSERT_TRUE (loaded());
    EXPECT_TRUE (folder.getChildFile ("Later.sf2").hasIdenticalContentTo (later));
    // "Later.sf2" sorts in front of "Local.sf2" and shifts the ids after it, so the box has to be
    // rebuilt before its id is used as an index into soundFontFiles.
    ui.populateCombos();
    EXPECT_EQ (ui.soundFontFiles[rig.strip (6).instrumentBox.getSelectedId() - 450000], inside)
        << "the import that finished later took the layer from the newer choice";

    // A cancelled dialog: nothing loads.
    ui.importResolvedSoundFont (4, {}, folder);
    ASSERT_TRUE (loaded());
    EXPECT_FALSE (rig.engine().soundFont[4].load());

    // The preset menu's choice renames the layer; dismissing changes nothing.
    ui.applySoundFontPresetChoice (1, 2);
    EXPECT_EQ (rig.engine().sfPreset[1].load(), 1);
    {
        // The layer names are plain strings shared with other threads, so they are read under
        // namesLock; the preset number beside them is atomic and needs no lock.
        const juce::ScopedLock names (rig.engine().namesLock);
        EXPECT_EQ (rig.engine().layers[1].timbre, "Bright Sine");
    }
    ui.applySoundFontPresetChoice (1, 0);
    EXPECT_EQ (rig.engine().sfPreset[1].load(), 1);
}

TEST (ConsolePicker, TheOpenActionReachesThePadEditorOnlyForAPadWithoutAnOwnEngine)
{
    ConsoleRig rig;
    juce::Array<int> padRequests;
    // Records the layer in place of opening an editor, so each case can check whether the request
    // was made and for which layer.
    rig.engine().hostHooks.setOpenPadEditor ([&padRequests] (int layer, const juce::String&) { padRequests.add (layer); });

    struct Case { const char* what; int layer; bool organ; bool expectPad; };
    const Case cases[] {
        { "a pad timbre opens the pad editor", 2, false, true },
        { "the organ engine on a pad-coloured layer does not", 4, true, false },
        { "an empty layer opens nothing", 6, false, false },
        { "a layer outside the console opens nothing", 14, false, false },
    };

    for (auto& c : cases)
    {
        // Layer 6 is left empty on purpose, and 14 is one past the last layer (0 to 13), so
        // neither is given content.
        if (c.layer < 14 && c.layer != 6)
        {
            rig.giveTimbre (c.layer, "Warm Pad");

            if (c.organ)
                rig.giveOrgan (c.layer, 3);

            // Set for the organ layer too, so the category alone would send it to the pad editor;
            // the case passes only if the layer's own engine is considered first.
            rig.engine().category[(size_t) c.layer] = "PADS";
        }

        padRequests.clearQuick();
        rig.ui().openLayerPlugin (c.layer);
        EXPECT_EQ (padRequests.contains (c.layer), c.expectPad) << c.what;

        // Keeps layer 14 from being used as an index. For the layers inside the console, no
        // instrument window may open either, whether or not the pad editor was asked for.
        if (c.layer < 14)
            EXPECT_EQ (rig.ui().instrumentWindows[(size_t) c.layer], nullptr) << c.what;
    }
}
