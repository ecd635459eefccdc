// The settings file as the main component finds it at start: damaged, empty, cut short, of another kind, or not a
// file at all. The user's file is kept byte for byte before anything writes, the user is told, and the program
// starts with defaults it can save. The same start tells the user about a damaged favourites file or MIDI map. A
// settings file that cannot be written is said on the save control, with its reason, until a save succeeds.

#include "app/SettingsFileGuard.h"
#include "files/RegularFiles.h"
#include "tests/app/FileSizeLimit.h"
#include "tests/app/MainComponentRig.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/Text.h"
#include "ui/console/VedizurEditor.h"
#include "ui/picker/PickerPreferences.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace belvarion::test;
using namespace belvarion::test::app;

namespace
{
    juce::Array<juce::File> keptCopies()
    {
        return belvarionSettingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                                             "Belvarion.settings.corrupt-*");
    }

    void emptySettingsFolder()
    {
        const auto folder = belvarionSettingsFile().getParentDirectory();
        folder.deleteRecursively();
        folder.createDirectory();
    }

    /** A settings file of a real run: a chain, an audio setup and a master level. */
    juce::MemoryBlock savedSettings()
    {
        emptySettingsFolder();
        MainComponentRig::writeSetting ("chain", "<CHAIN inputEnabled=\"0\" masterDb=\"-4.5\"><SLOT index=\"0\" id=\"internal:timbres\"/></CHAIN>");
        MainComponentRig::writeSetting ("audioSetup", "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Placa Teste\"/>");
        juce::MemoryBlock bytes;
        belvarionSettingsFile().loadFileAsData (bytes);
        return bytes;
    }
}

TEST (MainComponentSettings, AnUnreadableSettingsFileIsKeptAsACopyBeforeAnythingWrites)
{
    const auto saved = savedSettings();
    ASSERT_GT (saved.getSize(), 100u);
    const char binary[] = { 'V', 'A', 'L', 'U', 0, (char) 0xff, (char) 0xfe, 0x01 };
    // A multi-byte character cut by the end of the file: the framework's reader would step past the last byte.
    const char cutCharacter[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\xf0";

    const struct { const char* what; juce::MemoryBlock bytes; const char* reason; } cases[] = {
        { "empty", {}, "vazio" },
        { "cut short", juce::MemoryBlock (saved.getData(), saved.getSize() / 2), "danificado" },
        { "garbage", juce::MemoryBlock ("configuracoes?", 14), "danificado" },
        { "binary", juce::MemoryBlock (binary, sizeof (binary)), "danificado" },
        { "another document", juce::MemoryBlock ("<?xml version=\"1.0\"?>\n<MIDIMAP/>\n", 33), "danificado" },
        { "a character cut short", juce::MemoryBlock (cutCharacter, sizeof (cutCharacter) - 1), "danificado" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        emptySettingsFolder();

        {
            juce::FileOutputStream out (belvarionSettingsFile());
            ASSERT_TRUE (out.openedOk());
            out.write (c.bytes.getData(), c.bytes.getSize());
        }

        MainComponentRig rig;
        auto& mc = rig.start();
        const auto copies = keptCopies();
        ASSERT_EQ (copies.size(), 1);

        const auto line = "SETTINGS: Belvarion.settings ilegivel (" + juce::String (c.reason) + ", "
                          + juce::String (c.bytes.getSize()) + " bytes); guardado em " + copies[0].getFileName()
                          + "; iniciando com as configuracoes padrao";
        EXPECT_TRUE (rig.log.has (line)) << rig.log.all().joinIntoString ("\n");
        EXPECT_TRUE (rig.log.has ("AVISO: " + juce::String::fromUTF8 ("Configurações não puderam ser lidas")));

        // Defaults, and they are saved: the next start reads a whole settings file.
        EXPECT_EQ (mc.getChain().slot (0).slotId, "internal:timbres");
        rig.stop();
        EXPECT_TRUE (MainComponentRig::settingsOnDisk()->isValidFile());
        EXPECT_TRUE (MainComponentRig::chainOnDisk().isNotEmpty());

        // The user's file, byte for byte, beside it.
        juce::MemoryBlock kept;
        ASSERT_TRUE (copies[0].loadFileAsData (kept));
        EXPECT_EQ (kept, c.bytes);

        rig.log.clear();
        rig.start();
        EXPECT_EQ (keptCopies().size(), 1) << "a readable file is never set aside";
        EXPECT_EQ (rig.log.count ("SETTINGS:"), 0);
    }
}

TEST (MainComponentSettings, AReadableSettingsFileIsUsedAsItIs)
{
    savedSettings();
    MainComponentRig rig;
    auto& mc = rig.start();
    EXPECT_TRUE (keptCopies().isEmpty());
    EXPECT_EQ (rig.log.count ("SETTINGS:"), 0);
    EXPECT_DOUBLE_EQ (mc.getMasterSlider().getValue(), -4.5);
}

TEST (MainComponentSettings, AFolderInPlaceOfTheSettingsFileIsLeftAloneAndNothingClaimsASave)
{
    emptySettingsFolder();
    const auto path = belvarionSettingsFile();
    ASSERT_TRUE (path.createDirectory());
    ASSERT_TRUE (path.getChildFile ("dentro.txt").replaceWithText ("do usuario"));

    MainComponentRig rig;
    auto& mc = rig.start();
    EXPECT_TRUE (rig.log.has ("SETTINGS: Belvarion.settings nao e um arquivo; iniciando com as configuracoes padrao, que nao "
                              "poderao ser gravadas"));
    EXPECT_TRUE (rig.log.has ("AVISO: " + juce::String::fromUTF8 ("Configurações não puderam ser lidas")));
    EXPECT_EQ (mc.getSaveButton().getButtonText(), utf8 ("⚠ Não salvo")) << "the control never says \"Salvo\" here";
    EXPECT_EQ (mc.setupNotSavedReason(), utf8 ("no lugar do arquivo há uma pasta ou outro item"));
    EXPECT_FALSE (mc.saveChainStateNow());
    EXPECT_EQ (mc.getSaveButton().getButtonText(), utf8 ("⚠ Não salvo"));
    EXPECT_FALSE (mc.getAudioDeviceHost().promoteGoodAudioNow());
    EXPECT_FALSE (rig.log.has ("AUDIO_GOOD: setup de audio atual promovido a ultima configuracao boa"));
    rig.stop();

    EXPECT_TRUE (path.isDirectory());
    EXPECT_EQ (path.getChildFile ("dentro.txt").loadFileAsString(), "do usuario");
    EXPECT_TRUE (keptCopies().isEmpty());
}

// A FIFO or a socket at the settings path: never opened, moved aside as it is, the box says where it went, the
// defaults are saved where it was (the save control says so), and the next start is an ordinary one that reads them.
TEST (MainComponentSettings, AFifoOrASocketInPlaceOfTheSettingsFileIsKeptAsideUnopenedAndTheDefaultsAreSaved)
{
    using belvarion::files::FileKind;

    struct Case
    {
        const char* label;
        FileKind kind;
        const char* reason;
    };
    const Case cases[] = {
        { "FIFO", FileKind::fifo, "trocado por uma FIFO" },
        { "socket", FileKind::socket, "trocado por um socket" },
    };

    // The copies kept beside the settings, told by their own kind (the framework's listing of files passes over a
    // socket, whose mode it reads as a folder's).
    const auto copiesKept = []
    {
        juce::Array<juce::File> kept;

        for (const auto& entry : juce::RangedDirectoryIterator (belvarionSettingsFile().getParentDirectory(), false, "*",
                                                                 juce::File::findFilesAndDirectories))
            if (entry.getFile().getFileName().startsWith ("Belvarion.settings.corrupt-"))
                kept.add (entry.getFile());

        return kept;
    };
    const auto removeCopies = [&]
    {
        for (const auto& copy : copiesKept())
            ::unlink (copy.getFullPathName().toRawUTF8());
    };
    const auto make = [] (FileKind kind)
    {
        return kind == FileKind::fifo ? makeFifo (belvarionSettingsFile()) : makeSocketFile (belvarionSettingsFile());
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        removeCopies();
        emptySettingsFolder();

        // The check itself: the thing is moved aside, and the box says so and where it went.
        {
            ASSERT_NE (make (c.kind), juce::File());
            const auto check = belvarionCheckSettingsFile (belvarionSettingsFile(), "20260101-120000");
            EXPECT_EQ (check.outcome, SettingsFileCheck::Outcome::setAside);
            EXPECT_TRUE (check.mayWrite());
            EXPECT_EQ (check.asideName, "Belvarion.settings.corrupt-20260101-120000");
            EXPECT_EQ (belvarion::files::kindOf (belvarionSettingsFile().getSiblingFile (check.asideName)), c.kind);
            EXPECT_EQ (belvarionSettingsNoticeFor (check).message,
                       utf8 ("O arquivo de configurações do Belvarion está ") + c.reason
                           + utf8 (". Ele foi guardado como \"Belvarion.settings.corrupt-20260101-120000\", na mesma pasta, e nada "
                                   "foi apagado.\n\nO Belvarion abriu com as configurações padrão: confira a interface de "
                                   "áudio, a cadeia e o volume master."));
            removeCopies();
        }

        ASSERT_NE (make (c.kind), juce::File());
        MainComponentRig rig;

        {
            // The store reads its file through an open that waits for a writer: the start would hang there.
            const FifoTripwire tripwire ({ belvarionSettingsFile() });
            rig.start();

            if (c.kind == FileKind::fifo)
                EXPECT_TRUE (tripwire.opened().isEmpty()) << "the settings FIFO was opened";
        }

        const auto copies = copiesKept();
        ASSERT_EQ (copies.size(), 1);
        EXPECT_EQ (belvarion::files::kindOf (copies[0]), c.kind) << "moved aside as it was";
        EXPECT_TRUE (rig.log.has ("SETTINGS: Belvarion.settings ilegivel (" + utf8 (c.reason) + ", 0 bytes); guardado em "
                                  + copies[0].getFileName() + "; iniciando com as configuracoes padrao"))
            << rig.log.all().joinIntoString ("\n");
        EXPECT_TRUE (rig.log.has ("AVISO: " + juce::String::fromUTF8 ("Configurações não puderam ser lidas")));

        // The defaults are saved where it was, and the save control says so.
        EXPECT_TRUE (rig.mc().saveChainStateNow());
        EXPECT_NE (rig.mc().getSaveButton().getButtonText(), utf8 ("⚠ Não salvo"));
        rig.stop();
        EXPECT_TRUE (MainComponentRig::settingsOnDisk()->isValidFile());
        EXPECT_TRUE (MainComponentRig::chainOnDisk().isNotEmpty()) << "the defaults are saved where the " << c.label << " was";

        // The next start reads them, and has nothing to say.
        {
            MainComponentRig next;
            next.start();
            EXPECT_EQ (next.log.count ("SETTINGS: "), 0) << next.log.all().joinIntoString ("\n");
            EXPECT_FALSE (next.log.has ("AVISO: " + juce::String::fromUTF8 ("Configurações não puderam ser lidas")));
            next.stop();
        }

        EXPECT_EQ (copiesKept().size(), 1) << "the copy stays";
    }

    removeCopies();
}

TEST (MainComponentSettings, AFileThatCannotBeMovedAsideIsNeverWrittenOver)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write into a read-only folder";

    const auto saved = savedSettings();
    const juce::MemoryBlock damaged (saved.getData(), saved.getSize() / 2);
    ASSERT_TRUE (belvarionSettingsFile().replaceWithData (damaged.getData(), damaged.getSize()));
    const auto folder = belvarionSettingsFile().getParentDirectory();
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);

    {
        MainComponentRig rig;
        rig.start();
        rig.stop();
        EXPECT_EQ (rig.log.count ("SETTINGS: Belvarion.settings ilegivel (danificado"), 1);
    }

    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    juce::MemoryBlock after;
    ASSERT_TRUE (belvarionSettingsFile().loadFileAsData (after));
    EXPECT_EQ (after, damaged);
}

// A change of the setup (the transposition) on a disk that fills up: the save cannot be written, and the save
// control says so with the system's reason where it said "Salvo" before; the file stays as it was. Once there is room
// the next change is written and the control says "Salvo" again.
TEST (MainComponentSettings, ASetupThatCannotBeWrittenIsToldOnTheSaveControlUntilASaveSucceeds)
{
    savedSettings();
    ShortSetupSaveDelay shortDelay;
    MainComponentRig rig;
    auto& mc = rig.start();
    auto& save = mc.getSaveButton();
    const juce::Colour failedColour (0xffff5a6eu);
    ASSERT_TRUE (pumpUntil ([&] { return ! mc.getUserSettings()->needsToBeSaved(); }, 15000));
    EXPECT_EQ (save.getButtonText(), utf8 ("✓ Salvo"));
    EXPECT_TRUE (mc.setupNotSavedReason().isEmpty());

    juce::MemoryBlock before;
    ASSERT_TRUE (belvarionSettingsFile().loadFileAsData (before));
    const auto reason = utf8 ("o arquivo passou do tamanho que o sistema permite");

    {
        FileSizeLimit limited ((rlim_t) before.getSize() / 2);
        ASSERT_TRUE (limited.ok);
        mc.performanceSetTranspose (2);
        ASSERT_TRUE (pumpUntil ([&] { return mc.setupNotSavedReason().isNotEmpty(); }, 15000));

        EXPECT_EQ (mc.setupNotSavedReason(), reason);
        EXPECT_EQ (save.getButtonText(), utf8 ("⚠ Não salvo"));
        EXPECT_EQ (save.findColour (juce::TextButton::textColourOffId), failedColour);
        EXPECT_TRUE (save.getTooltip().startsWith (utf8 ("Setup não salvo: ") + reason)) << save.getTooltip();
        EXPECT_EQ (rig.log.count ("AVISO: " + utf8 ("Setup não salvo: ") + reason), 1);

        // The next failing save says no more.
        mc.performanceSetTranspose (3);
        ASSERT_TRUE (pumpUntil ([&] { return rig.log.count ("SETUP: FALHA ao gravar o arquivo de configuracao") >= 2; }, 15000));
        EXPECT_EQ (save.getButtonText(), utf8 ("⚠ Não salvo"));
        EXPECT_EQ (rig.log.count ("AVISO: " + utf8 ("Setup não salvo: ")), 1);
    }

    juce::MemoryBlock during;
    ASSERT_TRUE (belvarionSettingsFile().loadFileAsData (during));
    EXPECT_TRUE (during == before) << "a save that failed changed the file";

    // Room again.
    mc.performanceSetTranspose (1);
    ASSERT_TRUE (pumpUntil ([&] { return mc.setupNotSavedReason().isEmpty(); }, 15000));
    EXPECT_EQ (save.getButtonText(), utf8 ("✓ Salvo"));
    EXPECT_EQ (save.findColour (juce::TextButton::textColourOffId), juce::Colour (0xff5fd08au));
    EXPECT_TRUE (rig.log.has ("SETUP: arquivo de configuracao gravado de novo"));
    EXPECT_FALSE (mc.getUserSettings()->needsToBeSaved());
    EXPECT_TRUE (MainComponentRig::settingsOnDisk()->isValidFile());
    mc.salvarTudo();
    EXPECT_EQ (save.getButtonText(), utf8 ("✓ Salvo!"));
}

// The other parts of the program that change the settings save them the same way: on a disk that fills up, the
// save the Launchkey switch, the audio side storing its state and the audio side promoting a healthy setup each make
// at once is told on the save control with the system's reason, and the file stays whole; with room again, the next
// such save is written and the control says "Salvo". (Each is checked before the message loop runs again: the
// control tells that part's own save, not the setup's later one.)
TEST (MainComponentSettings, ASaveAnyPartOfTheProgramMakesThatCannotBeWrittenIsToldOnTheSaveControl)
{
    savedSettings();
    MainComponentRig rig;
    auto& mc = rig.start();
    RunningDevice device (rig.world);
    auto& save = mc.getSaveButton();
    ASSERT_TRUE (pumpUntil ([&] { return mc.getAudioDeviceHost().deviceRunning() && ! mc.getUserSettings()->needsToBeSaved(); },
                            15000));
    const auto reason = utf8 ("o arquivo passou do tamanho que o sistema permite");

    const struct
    {
        const char* what;
        std::function<void()> save;
    } writers[] = {
        { "the Launchkey switch", [&mc]
          {
              mc.switchLaunchkeyMapping (! mc.getUserSettings()->getBoolValue ("launchkeyMappingEnabled", true));
          } },
        { "the audio state", [&mc] { mc.getAudioDeviceHost().saveAudioStateNow(); } },
        { "the audio promotion", [&mc] { mc.getAudioDeviceHost().promoteGoodAudioNow(); } },
    };

    int change = 0;

    for (const auto& w : writers)
    {
        SCOPED_TRACE (w.what);
        ASSERT_TRUE (pumpUntil ([&] { return ! mc.getUserSettings()->needsToBeSaved(); }, 15000));
        ASSERT_EQ (save.getButtonText(), utf8 ("✓ Salvo"));
        juce::MemoryBlock before;
        ASSERT_TRUE (belvarionSettingsFile().loadFileAsData (before));

        {
            FileSizeLimit limited ((rlim_t) before.getSize() / 2);
            ASSERT_TRUE (limited.ok);
            // A change that part's save takes with it (its own values may already be on disk).
            mc.getUserSettings()->setValue ("testeMudanca", ++change);
            w.save();

            EXPECT_EQ (mc.setupNotSavedReason(), reason);
            EXPECT_EQ (save.getButtonText(), utf8 ("⚠ Não salvo"));
            EXPECT_TRUE (save.getTooltip().startsWith (utf8 ("Setup não salvo: ") + reason)) << save.getTooltip();
        }

        juce::MemoryBlock during;
        ASSERT_TRUE (belvarionSettingsFile().loadFileAsData (during));
        EXPECT_TRUE (during == before) << "a save that failed changed the file (" << during.getSize() << " of "
                                       << before.getSize() << " bytes)";

        mc.getUserSettings()->setValue ("testeMudanca", ++change);
        w.save();
        EXPECT_TRUE (mc.setupNotSavedReason().isEmpty()) << mc.setupNotSavedReason();
        EXPECT_EQ (save.getButtonText(), utf8 ("✓ Salvo"));
        EXPECT_EQ (MainComponentRig::settingsOnDisk()->getIntValue ("testeMudanca"), change);
    }

    rig.stop();
}

TEST (MainComponentSettings, TheNoticeNamesTheKeptCopy)
{
    SettingsFileCheck check;
    check.outcome = SettingsFileCheck::Outcome::setAside;
    check.reason = "danificado";
    check.asideName = "Belvarion.settings.corrupt-20260101-120000";
    const auto notice = belvarionSettingsNoticeFor (check);
    EXPECT_EQ (notice.title, juce::String::fromUTF8 ("Configurações não puderam ser lidas"));
    EXPECT_EQ (notice.message, juce::String::fromUTF8 (
        "O arquivo de configurações do Belvarion está danificado. Ele foi guardado como "
        "\"Belvarion.settings.corrupt-20260101-120000\", na mesma pasta, e nada foi apagado.\n\nO Belvarion abriu com "
        "as configurações padrão: confira a interface de áudio, a cadeia e o volume master."));

    check.outcome = SettingsFileCheck::Outcome::readable;
    EXPECT_TRUE (belvarionSettingsNoticeFor (check).title.isEmpty());
}

// The picker's favourites live beside the other settings (the QA folder here, not under HOME's ".config"); a file an
// earlier version kept in the user's application-data folder moves there at the first start, and only then.
TEST (MainComponentSettings, PickerFavouritesLiveBesideTheSettingsAndAnOlderFileMovesThereOnce)
{
    savedSettings();
    const auto besideSettings = belvarionSettingsFile().getSiblingFile ("timbre-picker-preferences.bin");
    const auto olderPlace = belvarion::picker::PickerPreferences::olderFile();
    ASSERT_NE (olderPlace.getParentDirectory(), besideSettings.getParentDirectory());

    belvarion::picker::PickerPreferences earlier;
    earlier.favorites = { "LIB|Grand", "LIB|Strings" };
    earlier.recents = { "LIB|Pad" };
    const auto earlierBytes = earlier.encode();
    ASSERT_TRUE (olderPlace.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (olderPlace.replaceWithData (earlierBytes.getData(), earlierBytes.getSize()));

    MainComponentRig rig;
    {
        auto& mc = rig.start();
        pumpMessages (100);   // slot 0's console docks a turn of the message loop later
        ASSERT_NE (mc.getConsole(), nullptr);
        EXPECT_EQ (mc.getConsole()->pickerPreferencesFile, besideSettings);
        EXPECT_EQ (mc.getConsole()->favoriteVedizur, earlier.favorites);
        EXPECT_EQ (mc.getConsole()->recentVedizur, earlier.recents);
        EXPECT_FALSE (olderPlace.exists()) << "moved, not copied";
        EXPECT_EQ (rig.log.count ("FAVORITOS: " + olderPlace.getFullPathName() + " movido para " + besideSettings.getFullPathName()), 1);

        // A pick is written beside the settings.
        mc.getConsole()->setTimbreFavorite ("LIB|Organ", true);
        belvarion::picker::PickerPreferences written;
        written.load (besideSettings);
        EXPECT_EQ (written.favorites, juce::StringArray ("LIB|Grand", "LIB|Strings", "LIB|Organ"));
        rig.stop();
    }

    // A file that turns up at the older place again (an older copy of the program) is not moved over it.
    ASSERT_TRUE (olderPlace.replaceWithData (earlierBytes.getData(), earlierBytes.getSize()));
    rig.log.clear();
    auto& again = rig.start();
    pumpMessages (100);
    ASSERT_NE (again.getConsole(), nullptr);
    EXPECT_EQ (again.getConsole()->favoriteVedizur, juce::StringArray ("LIB|Grand", "LIB|Strings", "LIB|Organ"));
    EXPECT_TRUE (olderPlace.existsAsFile());
    EXPECT_EQ (rig.log.count ("FAVORITOS:"), 0);
}

TEST (MainComponentSettings, DamagedFavouritesAndMapFilesAreToldAtStart)
{
    savedSettings();
    const auto prefsFile = belvarionSettingsFile().getSiblingFile ("timbre-picker-preferences.bin");
    const auto prefsCopies = [&prefsFile]
    {
        return prefsFile.getParentDirectory().findChildFiles (juce::File::findFiles, false, prefsFile.getFileName() + ".corrupt-*");
    };

    for (const auto& f : prefsCopies())
        f.deleteFile();

    belvarion::picker::PickerPreferences favourites;
    favourites.favorites = { "LIB|Grand", "LIB|Strings" };
    auto prefsBytes = favourites.encode();
    prefsBytes[8] = (char) 0x90;   // the favourite count
    ASSERT_TRUE (prefsFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (prefsFile.replaceWithData (prefsBytes.getData(), prefsBytes.getSize()));

    const auto ccMap = belvarionSettingsFile().getSiblingFile ("midi-cc-map.xml");
    ASSERT_TRUE (ccMap.replaceWithText ("<MIDIMAP schema=\"1\" complete=\"1\" entryCount=\"3\"><MAP source="));

    const auto favouritesNotice = "AVISO: " + juce::String::fromUTF8 ("Arquivo de favoritos danificado");
    const auto mapsNotice = "AVISO: " + juce::String::fromUTF8 ("Mapeamentos MIDI não puderam ser lidos");

    {
        MainComponentRig rig;
        auto& mc = rig.start();
        pumpMessages (100);   // slot 0's console docks a turn of the message loop later
        ASSERT_NE (mc.getConsole(), nullptr);
        EXPECT_EQ (mc.getConsole()->favoriteVedizur, favourites.favorites);
        EXPECT_EQ (rig.log.count (favouritesNotice), 1);
        EXPECT_EQ (prefsCopies().size(), 1);

        EXPECT_EQ (rig.log.count (mapsNotice), 1);
        const auto startedEmpty = rig.log.first ("MIDI MAP: CCs ilegiveis e sem last-good valido; mapeamentos de CCs iniciados vazios; copia em ");
        EXPECT_TRUE (startedEmpty.endsWith (mc.getMidiSide().store().damagedMaps.at (0).keptAs)) << startedEmpty;
        EXPECT_TRUE (mc.getMidiSide().state().controllerMap.empty());
        rig.stop();

        // The next start meets the same favourites file: its copy is there, nothing new to tell. The map is still
        // damaged and its mappings still empty, so that is told again.
        rig.log.clear();
        ASSERT_NE (rig.start().getMidiSide().store().damagedMaps.size(), 0u);
        pumpMessages (100);
        ASSERT_NE (rig.mc().getConsole(), nullptr);
        EXPECT_EQ (rig.log.count (favouritesNotice), 0);
        EXPECT_EQ (prefsCopies().size(), 1);
        EXPECT_EQ (rig.log.count (mapsNotice), 1);
    }

    prefsFile.deleteFile();

    for (const auto& f : prefsCopies())
        f.deleteFile();
}
