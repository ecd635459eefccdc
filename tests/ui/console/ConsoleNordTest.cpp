// The console's Nord side on a real layer engine: the Nord rows in the catalogue and the combos, loading and
// previewing them, and importing Nord files with the bank menu and backup question (both answered through their
// seams) and Stage 4 OS update files.

#include "nord/engines/NordInstanceSynthEngine.h"
#include "nord/library/NordBundleArchive.h"
#include "nord/library/NordLibraryResolver.h"
#include "nord/synth/NordFirmwareWaves.h"
#include "tests/engine/NordLoads.h"
#include "tests/engine/SoundFontLoads.h"
#include "tests/nord/formats/Stage4TestSupport.h"
#include "tests/nord/library/NordBundleTestSupport.h"
#include "tests/nord/synth/FirmwareTestSupport.h"
#include "tests/support/Text.h"
#include "tests/ui/console/ConsoleTestRig.h"
#include "ui/console/ConsoleTexts.h"
#include "ui/picker/PickerCatalogue.h"

#include <mutex>

using namespace belvarion::test;
using namespace belvarion::test::console;
using belvarion::nord::NordPaths;
namespace pk = belvarion::picker;

namespace
{
    juce::StringArray menuTexts (const juce::PopupMenu& menu, juce::Array<int>* ticked = nullptr)
    {
        juce::StringArray texts;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            texts.add ((it.getItem().isSectionHeader ? "# " : "") + it.getItem().text);

            if (ticked != nullptr && it.getItem().isTicked)
                ticked->add (it.getItem().itemID);
        }

        return texts;
    }

    int indexOfId (const juce::Array<TimbrePicker::Item>& items, int id)
    {
        for (int i = 0; i < items.size(); ++i)
            if (items[i].comboId == id)
                return i;

        return -1;
    }

    /** A program stored at a bank and slot that plays its organ in scene 1 (built-in, so it always loads). */
    nordlib::Bytes organProgram (uint16_t bank, uint16_t slot)
    {
        stage4::ProgramBuilder b;
        b.header.bank = bank;
        b.header.index = slot;
        return b.put (0, 276, 1, 1).bytes();
    }

    /** The layer plays a Nord file of its own or leads the Nord program session. */
    bool holdsNord (VedizurProcessor& e, int layer)
    {
        return e.nordActive[(size_t) layer].load() || (e.nordSession.active && e.nordSession.baseLayer == layer);
    }

    /** A console whose Nord folder, user folders and program memory live in a fresh test folder; every question
        is answered by the test. */
    struct NordConsole
    {
        NordConsole()
        {
            // The application registers the synth engine at start-up; sample layers need it.
            belvarion::nord::installNordInstanceSynthEngine();
            rig.ui().askBundleBank = [this] (const juce::PopupMenu& menu, std::function<void (int)> answer)
            {
                bankMenus.add (menuTexts (menu, &tickedBanks));
                bankAnswer = std::move (answer);
            };
            rig.ui().askBackupQuestion = [this] (const juce::String& title, const juce::String& message, std::function<void (bool)> answer)
            {
                questions.add (title + "\n" + message);
                backupAnswer = std::move (answer);
            };
            rig.ui().showNordImportMessage = [this] (bool warning, const juce::String& title, const juce::String& message)
            {
                notices.add ((warning ? "! " : "i ") + title + ": " + message);
            };
        }

        juce::File nordFile (const char* path) const { return places.nordFolder().getChildFile (path); }

        bool waitForNotice()
        {
            for (int i = 0; i < 400 && notices.isEmpty(); ++i)
                pumpMessages (5);

            return ! notices.isEmpty();
        }

        nordlib::ScopedNordPlaces places;
        ConsoleRig rig;
        juce::Array<juce::StringArray> bankMenus;
        juce::Array<int> tickedBanks;
        std::function<void (int)> bankAnswer;
        juce::StringArray questions;
        std::function<void (bool)> backupAnswer;
        juce::StringArray notices;
    };
}

TEST (ConsoleNord, TheCatalogueListsNordRowsAroundTheOrgansAndLoadsThem)
{
    NordConsole c;
    auto& ui = c.rig.ui();
    const auto piano = nordlib::writeFileBytes (c.nordFile ("Pianos/Royal.npno"), nordlib::playablePiano ("Royal Grand"));
    const auto broken = nordlib::writeFileBytes (c.nordFile ("Samples/Broken Pad.nsmp"), nordlib::textBytes ("not a sample"));
    ui.populateCombos();

    // Curated pianos before the organ engines; other Nord files after them, then the import command.
    const int pianoAt = indexOfId (ui.pickerItems, pk::firstNordId);
    const int organAt = indexOfId (ui.pickerItems, pk::firstOrganId);
    const int brokenAt = indexOfId (ui.pickerItems, pk::firstNordId + 1);
    const int importAt = indexOfId (ui.pickerItems, pk::nordImportId);
    ASSERT_GE (pianoAt, 0);
    ASSERT_GE (brokenAt, 0);
    EXPECT_LT (pianoAt, organAt);
    EXPECT_LT (organAt, brokenAt);
    EXPECT_EQ (importAt, brokenAt + 1);
    EXPECT_EQ (ui.pickerItems[brokenAt].name, "Broken Pad");

    // The piano's header is read on the library pool (a drive waking up holds its open): listed by its file's name
    // until then, by the header's once the catalogue is built again.
    EXPECT_EQ (ui.pickerItems[pianoAt].name, "Royal") << "the header was read on the calling thread";
    EXPECT_TRUE (pumpUntil ([&ui] { return ui.pickerItems[indexOfId (ui.pickerItems, pk::firstNordId)].name == "Royal Grand"; },
                            waitBoundMs));
    ASSERT_EQ (ui.nordPickerEntries.size(), 2);
    EXPECT_EQ (ui.nordPickerEntries[0].file, piano);
    EXPECT_NE (c.rig.strip (3).instrumentBox.indexOfItemId (pk::firstNordId), -1);

    // Choosing the row loads the file; a rebuild keeps the strip on it.
    c.rig.strip (3).instrumentBox.setSelectedId (pk::firstNordId, juce::sendNotificationSync);
    ASSERT_TRUE (waitForEngineLoads (c.rig.engine()));
    EXPECT_TRUE (c.rig.engine().nordActive[3].load());
    ui.populateCombos();
    EXPECT_EQ (c.rig.strip (3).instrumentBox.getSelectedId(), pk::firstNordId);

    // A file the loader refuses leaves the layer on what it had, and the strip follows the engine again.
    c.rig.strip (3).instrumentBox.setSelectedId (pk::firstNordId + 1, juce::sendNotificationSync);
    ASSERT_TRUE (waitForEngineLoads (c.rig.engine()));
    EXPECT_TRUE (c.rig.engine().nordActive[3].load());
    EXPECT_EQ (c.rig.engine().nordPath[3], piano.getFullPathName());
}

TEST (ConsoleNord, AProgramIsListedByItsFilesNameUntilTheLibraryPoolHasReadIt)
{
    NordConsole c;
    auto& ui = c.rig.ui();
    nordlib::writeFileBytes (c.nordFile ("Program/Culto.ns4p"), organProgram (2, 3));
    // What the program's row says: its subtitle and its category.
    const auto row = [&ui]
    {
        for (const auto& item : ui.pickerItems)
            if (item.name == "Culto")
                return item.subtitle + " | " + item.category;

        return juce::String ("(not listed)");
    };

    // While the pool is busy the program stands by its file's name alone: it was not read on the window's thread.
    LibraryPoolHold hold (c.rig.engine());
    ui.populateCombos();
    EXPECT_TRUE (row().startsWith ("Nord Stage 4 | ")) << row() << ": the program was read on the calling thread";

    // Once the pool reads it, the list is built again with where it is stored and its organ's look.
    hold.letGo();
    const auto location = NordPaths::formatStage4Location (2, 3);
    EXPECT_TRUE (pumpUntil ([&] { return row().startsWith (location); }, waitBoundMs)) << row();
    EXPECT_EQ (row(), location + utf8 (" \xc2\xb7 Nord Stage 4 | ORGAOS"));
}

TEST (ConsoleNord, ThePickerPreviewsNordRowsFromItsOwnCopy)
{
    NordConsole c;
    auto& ui = c.rig.ui();
    nordlib::writeFileBytes (c.nordFile ("Pianos/Royal.npno"), nordlib::playablePiano ("Royal Grand"));
    ui.populateCombos();
    ui.openPickerFor (2);
    auto* picker = ui.timbrePicker.get();
    ASSERT_NE (picker, nullptr);

    EXPECT_TRUE (picker->canAudition (pk::firstNordId));
    EXPECT_FALSE (picker->canAudition (pk::firstNordId + 1));

    // A rebuild while the picker is open does not change what it previews.
    ui.nordPickerEntries.clear();
    EXPECT_TRUE (picker->canAudition (pk::firstNordId));

    auto* audition = c.rig.engine().timbreAudition();
    ASSERT_NE (audition, nullptr);
    const auto before = audition->generation();
    picker->onAudition (pk::firstNordId);
    EXPECT_NE (audition->generation(), before);
    ui.closePicker();
}

TEST (ConsoleNord, SingleBankBundlesAskForTheirBank)
{
    NordConsole c;
    auto& ui = c.rig.ui();

    // A known program at C:14 (position 3) shares a position with the bundle.
    nordlib::writeFileBytes (c.nordFile ("Program/Hino.ns4p"), nordlib::headerOnly ("ns4p", 2, 3, 0));
    const auto bundle = nordlib::writeZip (c.places.data.getChildFile ("import/Culto.ns4b"), {
        { "Program/One.ns4p", organProgram (2, 3) },
        { "Program/Two.ns4p", organProgram (2, 3) },
        { "Program/Three.ns4p", organProgram (2, 70) },
        { "Piano/Royal.npno", nordlib::playablePiano ("Royal Grand") } });

    ui.importResolvedNordFile (0, bundle, NordPaths::nordFolder());
    ASSERT_EQ (c.bankMenus.size(), 1);
    const auto& menu = c.bankMenus[0];
    ASSERT_EQ (menu.size(), 9);
    EXPECT_EQ (menu[0], "# Importar para qual banco? (2 programas)");   // positions 3, 3 and 70 (read as 63)
    EXPECT_EQ (menu[1], utf8 ("Banco A  \xc2\xb7  vazio"));
    EXPECT_EQ (menu[3], utf8 ("Banco C  (o do pacote)  \xc2\xb7  1 programas, 1 nas mesmas posi\xc3\xa7\xc3\xb5" "es"));
    EXPECT_EQ (c.tickedBanks, juce::Array<int> { 3 });

    // Another bank is stored, and the import goes on to the load.
    c.bankAnswer (5);
    EXPECT_EQ (NordPaths::programMemory().bankFor (bundle, -1), 4);
    EXPECT_EQ (c.questions.size(), 1);   // the known program makes it a backup question
    c.backupAnswer (false);
    EXPECT_TRUE (NordPaths::programMemory().sources.contains (bundle) || ! NordPaths::programMemory().hasList);
    ASSERT_TRUE (waitForEngineLoads (c.rig.engine()));
    EXPECT_TRUE (holdsNord (c.rig.engine(), 0));

    // The bundle's own bank clears the override; its menu ticks the stored bank until then.
    ui.importResolvedNordFile (1, bundle, NordPaths::nordFolder());
    ASSERT_EQ (c.bankMenus.size(), 2);
    EXPECT_EQ (c.tickedBanks.getLast(), 5);
    c.bankAnswer (3);
    EXPECT_EQ (NordPaths::programMemory().bankFor (bundle, -1), -1);

    // A dismissed menu ends the import with nothing stored.
    NordPaths::setProgramBank (bundle, 6);
    const int questionsBefore = c.questions.size();
    ui.importResolvedNordFile (2, bundle, NordPaths::nordFolder());
    c.bankAnswer (0);
    EXPECT_EQ (NordPaths::programMemory().bankFor (bundle, -1), 6);
    EXPECT_EQ (c.questions.size(), questionsBefore);
    ASSERT_TRUE (waitForEngineLoads (c.rig.engine()));
    EXPECT_FALSE (holdsNord (c.rig.engine(), 2));
}

TEST (ConsoleNord, BackupQuestionOnlyWhenOtherProgramsAreKnown)
{
    NordConsole c;
    auto& ui = c.rig.ui();
    const auto pianoFile = nordlib::playablePiano ("Royal Grand");

    // Programs in two banks skip the menu; with no other program known, no question either.
    const auto twoBanks = nordlib::writeZip (c.places.data.getChildFile ("import/Backup.ns4b"), {
        { "Program/A.ns4p", organProgram (0, 1) }, { "Program/B.ns4p", organProgram (1, 1) },
        { "Piano/Royal.npno", pianoFile } });
    ui.importResolvedNordFile (0, twoBanks, NordPaths::nordFolder());
    EXPECT_TRUE (c.bankMenus.isEmpty());
    EXPECT_TRUE (c.questions.isEmpty());

    // Only pianos and samples: never the question, even with programs known now.
    const auto sounds = nordlib::writeZip (c.places.data.getChildFile ("import/Sounds.ns4pb"), {
        { "Piano/Royal.npno", pianoFile }, { "Samples/Pad.nsmp", nordlib::playableSample() } });
    ui.importResolvedNordFile (1, sounds, NordPaths::nordFolder());
    EXPECT_TRUE (c.questions.isEmpty());
    ASSERT_TRUE (waitForEngineLoads (c.rig.engine()));
    EXPECT_TRUE (c.rig.engine().nordActive[1].load());

    // A second backup with programs: the question, and a dismissed box adds and still loads.
    const auto second = nordlib::writeZip (c.places.data.getChildFile ("import/Second.ns4b"), {
        { "Program/C.ns4p", organProgram (0, 9) }, { "Program/D.ns4p", organProgram (3, 9) },
        { "Piano/Royal.npno", pianoFile } });
    ui.importResolvedNordFile (4, second, NordPaths::nordFolder());
    ASSERT_EQ (c.questions.size(), 1);
    EXPECT_TRUE (c.questions[0].startsWith ("Importar backup\nEste backup tem programas"));
    EXPECT_FALSE (holdsNord (c.rig.engine(), 4));   // nothing before the answer
    c.backupAnswer (false);
    const auto memory = NordPaths::programMemory();
    EXPECT_FALSE (memory.hasList && ! memory.sources.contains (twoBanks));
    ASSERT_TRUE (waitForEngineLoads (c.rig.engine()));
    EXPECT_TRUE (holdsNord (c.rig.engine(), 4));

    // "Substituir" leaves the chosen backup as the only source.
    ui.importResolvedNordFile (5, second, NordPaths::nordFolder());
    ASSERT_EQ (c.questions.size(), 2);
    c.backupAnswer (true);
    const auto replaced = NordPaths::programMemory();
    EXPECT_TRUE (replaced.hasList);
    EXPECT_EQ (replaced.sources, juce::Array<juce::File> { second });

    // The imported folder is remembered and its sounds are in the catalogue.
    EXPECT_TRUE (NordPaths::userFolders().contains (NordPaths::inferLibraryRoot (second)));
    EXPECT_GT (ui.nordPickerEntries.size(), 0);
}

TEST (ConsoleNord, CancelledOrUnreadableImportsChangeNothing)
{
    NordConsole c;
    auto& ui = c.rig.ui();
    std::function<void (const juce::File&, const juce::URL&)> chosen;
    ui.askNordFile = [&chosen] (auto answer) { chosen = std::move (answer); };

    // The import command of the strip's combo asks for a file; a cancelled dialog changes nothing.
    ui.populateCombos();
    c.rig.strip (0).instrumentBox.setSelectedId (pk::nordImportId, juce::sendNotificationSync);
    ASSERT_TRUE (chosen != nullptr);
    chosen ({}, {});
    EXPECT_TRUE (c.bankMenus.isEmpty() && c.questions.isEmpty());

    // A file the loader cannot read, through the same dialog.
    const auto junk = nordlib::writeFileBytes (c.places.data.getChildFile ("import/Junk.npno"), nordlib::textBytes ("junk"));
    chosen = nullptr;
    ui.importNordIntoLayer (0);
    ASSERT_TRUE (chosen != nullptr);
    chosen (junk, juce::URL (junk));
    ASSERT_TRUE (waitForEngineLoads (c.rig.engine()));   // the library is registered and walked on the library pool
    EXPECT_FALSE (c.rig.engine().nordActive[0].load());
    EXPECT_EQ (c.rig.strip (0).instrumentBox.getSelectedId(), pk::emptyChannelId);

    // The registration stays: the folder is known and the file is listed.
    EXPECT_TRUE (NordPaths::userFolders().contains (NordPaths::inferLibraryRoot (junk)));
}

TEST (ConsoleNord, OsUpdateFilesPublishTheirWavesAndAreKeptInTheNordFolder)
{
    NordConsole c;
    auto& ui = c.rig.ui();
    namespace fw = belvarion::test::firmware;

    // Without waves: the warning, nothing published, nothing copied.
    auto* const before = belvarion::nord::NordFirmwareWaves::slot().load();
    const auto empty = c.places.data.getChildFile ("Downloads/Nord Stage 4 OS v0.zip");
    empty.getParentDirectory().createDirectory();
    fw::writeZip (empty, { { "readme.txt", fw::Bytes (10, 'x') } });
    ui.importResolvedNordFile (0, empty, NordPaths::nordFolder());
    ASSERT_TRUE (c.waitForNotice());
    EXPECT_EQ (c.notices[0], utf8 ("! Ondas do Stage 4: N\xc3\xa3o encontrei as ondas do synth neste arquivo. Use o \"Update Nord "
                                   "Stage 4 OS\" (.zip) baixado do site da Nord."));
    EXPECT_EQ (belvarion::nord::NordFirmwareWaves::slot().load(), before);
    EXPECT_FALSE (c.nordFile ("Nord Stage 4 OS v0.zip").exists());

    // With waves: published, copied beside the library, and no layer is loaded.
    const auto update = c.places.data.getChildFile ("Downloads/Nord Stage 4 OS v1.bin");
    fw::writeBytes (update, fw::buildUpdate (fw::buildImage (fw::eightWaves())));
    c.notices.clear();
    ui.importResolvedNordFile (0, update, NordPaths::nordFolder());
    ASSERT_TRUE (c.waitForNotice());
    EXPECT_TRUE (c.notices[0].startsWith (utf8 ("i Ondas do Stage 4: 8 ondas do synth lidas da atualiza\xc3\xa7\xc3\xa3o do Nord.")));
    auto* published = belvarion::nord::NordFirmwareWaves::slot().load();
    ASSERT_NE (published, nullptr);
    EXPECT_EQ (published->sourcePath, update.getFullPathName());
    const auto copy = c.nordFile ("Nord Stage 4 OS v1.bin");
    EXPECT_EQ (copy.getSize(), update.getSize());
    EXPECT_FALSE (c.rig.engine().nordActive[0].load());

    // The copy itself imported again stays where it is, alone in its folder.
    c.notices.clear();
    ui.importResolvedNordFile (0, copy, NordPaths::nordFolder());
    ASSERT_TRUE (c.waitForNotice());
    EXPECT_EQ (belvarion::nord::NordFirmwareWaves::slot().load()->sourcePath, copy.getFullPathName());
    EXPECT_EQ (c.places.nordFolder().getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*Stage 4 OS*"), 1);
}

TEST (ConsoleNord, RemovingTheLeadLayerOfALoadedProgramNamesTheProgramAndTakesItOff)
{
    NordConsole c;
    auto& ui = c.rig.ui();
    juce::StringArray asked;
    std::function<void (bool)> answer;
    ui.askRemoveQuestion = [&] (const juce::String& title, const juce::String& message, std::function<void (bool)> reply)
    {
        asked.add (title + " / " + message);
        answer = std::move (reply);
    };

    const auto program = nordlib::writeFileBytes (c.nordFile ("Programs/Louvor de Domingo.ns4p"), organProgram (0, 1));
    ui.importResolvedNordFile (2, program, NordPaths::nordFolder());
    auto& engine = c.rig.engine();
    ASSERT_TRUE (waitForEngineLoads (engine));
    ASSERT_TRUE (engine.nordSession.active);
    ASSERT_EQ (engine.nordSession.baseLayer, 2);

    // The lead layer's own timbre is its section ("Louvor de Domingo (Organ A)"); the question is about the program.
    ui.confirmRemoveLayerInstrument (2);
    ASSERT_EQ (asked.size(), 1);
    EXPECT_EQ (asked[0], utf8 ("Remover do canal 3 / \"Louvor de Domingo\" (o programa Nord inteiro) sai da Mesa. Isso n\xc3\xa3o tem como desfazer."));
    answer (true);
    EXPECT_FALSE (engine.nordSession.active);
    EXPECT_FALSE (holdsNord (engine, 2));
}

// An imported file's library is found, remembered and walked and the file read on the engine's library pool, never by
// the import itself: while the pool waits for its turn at the disk (which the test holds) nothing is indexed or
// remembered and the channel says that it loads. Once the load hands back the layer plays the file and its strip names it, the file's own folder is indexed
// even where the walk from its library's root does not reach, and the catalogue lists the file even when it could
// not be read, that channel saying so.
TEST (ConsoleNord, AnImportWalksTheLibraryAndReadsTheFileOnTheLibraryPool)
{
    NordConsole c;
    auto& ui = c.rig.ui();
    auto& engine = c.rig.engine();
    const auto library = c.places.data.getChildFile ("Igreja");
    const auto royal = nordlib::writeFileBytes (library.getChildFile ("Piano/Grands/Royal.npno"), nordlib::playablePiano ("Royal Grand"));
    const auto junk = nordlib::writeFileBytes (library.getChildFile ("Piano/Grands/Junk.npno"), nordlib::textBytes ("junk"));
    ASSERT_NE (NordPaths::inferLibraryRoot (royal), royal.getParentDirectory()) << "the file's own folder lies below its library's root";

    // Four folders below its library's root, deeper than the root's walk and the Nord folder's go.
    const auto shelf = c.nordFile ("Acervo");
    nordlib::makeFolder (shelf.getChildFile ("Piano"));
    const auto deep = nordlib::writeFileBytes (shelf.getChildFile ("Program/Culto/2026/Dezembro/Deep.npno"), nordlib::playablePiano ("Deep Grand"));
    const auto beside = nordlib::writeFileBytes (deep.getSiblingFile ("Beside.npno"), nordlib::playablePiano ("Beside Grand"));
    ASSERT_EQ (NordPaths::inferLibraryRoot (deep), shelf);

    const auto indexed = [&engine] (const juce::File& file)
    {
        for (const auto& location : engine.nordResolver->getAvailablePianos (-1))
            if (location.file == file)
                return true;

        return false;
    };

    const auto listed = [&ui] (const juce::File& file)
    {
        for (int i = 0; i < ui.nordPickerEntries.size(); ++i)
            if (ui.nordPickerEntries[i].file == file)
                return pk::firstNordId + i;

        return -1;
    };

    struct Case { const char* what; juce::File file; int layer; bool loads; };
    const Case cases[] = {
        { "a piano from the user's own library", royal, 3, true },
        { "a file that cannot be read", junk, 5, false },
    };

    for (const auto& k : cases)
    {
        const auto root = NordPaths::inferLibraryRoot (k.file);
        const bool rememberedBefore = NordPaths::userFolders().contains (root);

        {
            const std::lock_guard<std::mutex> turn (*engine.decodeMutex);
            const auto indexedBefore = engine.nordResolver->locationCount();
            ui.importResolvedNordFile (k.layer, k.file, NordPaths::nordFolder());
            pumpPosted();
            EXPECT_EQ (engine.nordResolver->locationCount(), indexedBefore) << k.what << ": the import walked the library";
            EXPECT_EQ (NordPaths::userFolders().contains (root), rememberedBefore)
                << k.what << ": the import looked for the library's root and wrote the folder list on the window's thread";
            EXPECT_TRUE (engine.isNordLoading (k.layer)) << k.what;
            c.rig.refresh();
            EXPECT_EQ (c.rig.strip (k.layer).addButton.getButtonText(), belvarion::console::loadingChannelText ({})) << k.what;
        }

        ASSERT_TRUE (waitForEngineLoads (engine)) << k.what;
        EXPECT_EQ (engine.nordActive[(size_t) k.layer].load(), k.loads) << k.what;
        ASSERT_GT (listed (k.file), 0) << k.what << ": the catalogue was not built again";

        if (k.loads)
        {
            EXPECT_EQ (c.rig.strip (k.layer).instrumentBox.getSelectedId(), listed (k.file)) << k.what;
        }
        else
        {
            c.rig.refresh();
            EXPECT_EQ (c.rig.strip (k.layer).addButton.getButtonText(), utf8 ("N\xc3\xa3o carregou")) << k.what;
        }
    }

    EXPECT_TRUE (NordPaths::userFolders().contains (NordPaths::inferLibraryRoot (royal)));

    // The sounds beside a file deep in its library, which the walk from the root does not reach, are indexed with it.
    ui.importResolvedNordFile (7, deep, NordPaths::nordFolder());
    ASSERT_TRUE (waitForEngineLoads (engine));
    EXPECT_TRUE (engine.nordActive[7].load());
    EXPECT_TRUE (indexed (beside)) << "the file's own folder was not indexed";
}

// An import overtaken by a newer load of its channel (another sound picked while it loads) walked the file's library
// all the same: once it hands back the catalogue lists the file, and the channel's strip names the newer load, never
// the overtaken file.
TEST (ConsoleNord, AnImportOvertakenByANewerLoadOfItsChannelStillBuildsTheCatalogueAgain)
{
    NordConsole c;
    auto& ui = c.rig.ui();
    auto& engine = c.rig.engine();
    const auto royal = nordlib::writeFileBytes (c.places.data.getChildFile ("Igreja/Piano/Royal.npno"), nordlib::playablePiano ("Royal Grand"));
    const auto upright = nordlib::writeFileBytes (c.nordFile ("Pianos/Upright.npno"), nordlib::playablePiano ("Upright"));
    ui.populateCombos();

    const auto listed = [&ui] (const juce::File& file)
    {
        for (int i = 0; i < ui.nordPickerEntries.size(); ++i)
            if (ui.nordPickerEntries[i].file == file)
                return pk::firstNordId + i;

        return -1;
    };

    ASSERT_LT (listed (royal), 0);
    ASSERT_GT (listed (upright), 0);

    {
        const std::lock_guard<std::mutex> turn (*engine.decodeMutex);
        ui.importResolvedNordFile (3, royal, NordPaths::nordFolder());
        pumpPosted();
        ASSERT_TRUE (engine.isNordLoading (3));
        ASSERT_TRUE (engine.loadNordIntoLayer (3, upright, {}, true));
    }

    ASSERT_TRUE (waitForEngineLoads (engine));
    EXPECT_GT (listed (royal), 0) << "the catalogue was not built again";
    EXPECT_EQ (engine.nordPath[3], upright.getFullPathName());
    c.rig.refresh();
    EXPECT_EQ (c.rig.strip (3).instrumentBox.getSelectedId(), listed (upright));
}
