// Every reader of a file a player holds, handed a document nested deeper than any stack: each refuses it as the
// damaged file it is, and the program goes on (before the readers were bounded, each of these crashed the process).
// The same document with a little harmless nesting is still read, so the limits refuse nothing the files hold.
// And every reader of a file the program finds at start or on a press, handed a FIFO in its place: each refuses it
// without opening it (an open would wait for a writer, and the window with it) and says what it says of a damaged
// file.

#include "app/AppPaths.h"
#include "app/BootRecovery.h"
#include "app/ServiceSessionFile.h"
#include "app/SettingsFileGuard.h"
#include "engine/content/LibraryFiles.h"
#include "engine/content/TimbreLibrary.h"
#include "midi/MidiMapFiles.h"
#include "nord/library/NordBundleMeta.h"
#include "nord/library/NordPaths.h"
#include "plugins/scan/ScanProtocol.h"
#include "scenes/LiveScenesFile.h"
#include "services/DistributionConfig.h"
#include "services/DistributionValues.h"
#include "services/TimbreCatalog.h"
#include "soundfont/SoundFontPresets.h"
#include "tests/support/DeepDocuments.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace belvarion::test;

namespace
{
    juce::File fileWith (const std::string& text, const char* name)
    {
        const auto file = freshFolder ("every-reader").getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (text.data(), text.size()));
        return file;
    }

    struct Reader
    {
        const char* name;
        std::string before, after;                         // the reader's document around the nesting
        std::function<bool (const std::string&)> reads;    // true when the document was taken past its parse
    };
}

TEST (EveryReader, ADocumentNestedPastTheStackIsRefusedAndALittleNestingIsStillRead)
{
    const Reader readers[] = {
        { "service session (IMPORTAR DEZAV)", "<SOLMEASET version=\"1\">", "</SOLMEASET>",
          [] (const std::string& doc)
          {
              const auto reading = belvarion::servicesession::lerSessao (fileWith (doc, "Culto.solmeaset.xml"), nullptr);
              return ! reading.erro.startsWith (juce::String::fromUTF8 ("O arquivo não é uma sessão"));
          } },
        { "live-scenes.xml", "<LIVESCENES schema=\"3\" active=\"-1\">", "</LIVESCENES>",
          [] (const std::string& doc)
          {
              std::unique_ptr<juce::XmlElement> read;
              return belvarion::scenes::lerDocumentoDeCenas (fileWith (doc, "live-scenes.xml"), read)
                     == belvarion::scenes::EstadoDoArquivoDeCenas::legivel;
          } },
        { "boot-recovery.notice", "<RECOVERYNOTICES version=\"1\"><NOTICE outcome=\"quarentena\" stamp=\"1\"/>",
          "</RECOVERYNOTICES>",
          [] (const std::string& doc)
          { return belvarionReadPendingRecoveryNotices (fileWith (doc, "boot-recovery.notice")).size() == 1; } },
        { "MIDI map", "<MIDIMAP schema=\"2\">", "</MIDIMAP>",
          [] (const std::string& doc)
          { return BelvarionMidiMapping::fileDeclaresFutureMidiMapSchema (fileWith (doc, "midi-cc-map.xml"), "MIDIMAP"); } },
        { "Nord bundle description", "<backup product_id=\"46\">", "</backup>",
          [] (const std::string& doc)
          { return belvarion::nord::NordBundleMeta::parseXml (juce::String::fromUTF8 (doc.data(), (int) doc.size())).valid; } },
        { "plug-in scanner reply", "<SCAN_RESULT protocol=\"3\">", "</SCAN_RESULT>",
          [] (const std::string& doc)
          { return BelvarionPluginScan::parseReply (juce::MemoryBlock (doc.data(), doc.size())) != nullptr; } },
    };

    // Plain nesting, and nesting behind a stray quote in a tag, which the framework reads past as content.
    const auto deep = nestedElements (stackBreakingDepth);
    const std::string forms[] = { deep, "<a \"" + deep + "\"/>" };

    for (const auto& reader : readers)
    {
        SCOPED_TRACE (reader.name);
        EXPECT_TRUE (reader.reads (reader.before + nestedElements (2) + reader.after));

        for (const auto& form : forms)
            EXPECT_FALSE (reader.reads (reader.before + form + reader.after));
    }
}

TEST (EveryReader, JsonNestedPastTheStackIsRefusedByTheLibraryAndDistributionReaders)
{
    const Reader readers[] = {
        { "a library's JSON file", "{\"name\": \"Solmea\", \"extra\": ", "}",
          [] (const std::string& doc)
          {
              juce::var out;
              return VedizurLibraryFiles::readJsonFile (fileWith (doc, "library.json"), 64 * 1024 * 1024, out);
          } },
        { "a distribution document", "{\"name\": \"Solmea\", \"extra\": ", "}",
          [] (const std::string& doc)
          {
              juce::var out;
              return BelvarionServices::parseJsonStrict (juce::String::fromUTF8 (doc.data(), (int) doc.size()), out).wasOk();
          } },
    };

    // Plain nesting, and nesting after a single-quoted string holding a double quote, which opens no string.
    const auto deep = nestedArrays (stackBreakingDepth);
    const std::string forms[] = { deep, "['\"', " + deep + "]" };

    for (const auto& reader : readers)
    {
        SCOPED_TRACE (reader.name);
        EXPECT_TRUE (reader.reads (reader.before + nestedArrays (2) + reader.after));

        for (const auto& form : forms)
            EXPECT_FALSE (reader.reads (reader.before + form + reader.after));
    }
}

namespace
{
    struct FoundFile
    {
        const char* name;
        std::function<juce::File()> place;
        std::function<juce::String (const juce::File&)> says;   // what the reader makes of what lies at the place
    };

    juce::String keptSettingsAside (const juce::File& settings)
    {
        // What boot recovery makes of it (a store it may move values out of, or none), then the start-up check.
        const auto recovery = belvarionSettingsFileIsSafeToParse (settings) ? "lido" : "ilegivel para a recuperacao";
        const auto check = belvarionCheckSettingsFile (settings, "20260301-090000");

        for (const auto& aside : settings.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                                               settings.getFileName() + ".corrupt-*"))
            aside.deleteFile();

        return juce::String (recovery) + ", resultado " + juce::String ((int) check.outcome) + ", aviso "
               + belvarionSettingsNoticeFor (check).title;
    }
}

TEST (EveryReader, AFifoInPlaceOfItsFileIsNeverOpenedAndReadsAsADamagedFile)
{
    // The timbre catalogue's cache lies in the managed data folder the distribution services are given.
    const auto managed = freshFolder ("every-reader-managed");
    const auto previousPlaces = BelvarionServices::distributionPlaces();
    BelvarionServices::setDistributionPlaces ({ [managed] { return managed; }, {}, {}, {} });
    const LogCapture quiet;

    const FoundFile files[] = {
        { "Belvarion.settings", [] { return belvarionSettingsFile(); }, keptSettingsAside },
        { "live-scenes.xml", [] { return belvarion::scenes::arquivoDeCenasAoLadoDe (belvarionSettingsFile()); },
          [] (const juce::File& f)
          {
              std::unique_ptr<juce::XmlElement> read;
              return juce::String ((int) belvarion::scenes::lerDocumentoDeCenas (f, read));
          } },
        { "boot-recovery.notice", [] { return belvarionPendingRecoveryNoticeFile(); },
          [] (const juce::File& f) { return juce::String ((int) belvarionReadPendingRecoveryNotices (f).size()) + " aviso(s)"; } },
        { "boot-recovery.strikes", [] { return belvarionRecoveryStrikesFile(); },
          [] (const juce::File&) { return juce::String (belvarionReadRecoveryStrikes()) + " queda(s)"; } },
        { "library_root.txt", [] { return AppPaths::settingsFile(); },
          [] (const juce::File&) { return juce::String (AppPaths::userLibraryRoots().size()) + " pasta(s)"; } },
        { "Nord/nord_user_folders.txt",
          [] { return belvarion::nord::NordPaths::nordFolder().getChildFile (belvarion::nord::NordPaths::userFoldersFileName); },
          [] (const juce::File&) { return belvarion::nord::NordPaths::persistedUserFolderStrings().joinIntoString (";"); } },
        { "a SoundFont (AUTO PATCH, PIANO SEGURO)", [] { return VedizurTimbreLibrary::soundFontsFolder().getChildFile ("Fila.sf2"); },
          [] (const juce::File& f) { return juce::String ((int) solmeasf2::readPresetHeaders (f).size()) + " preset(s)"; } },
        { "Services/timbre-catalog-v1.json", [] { return BelvarionTimbreCatalog::cachedCatalogFile(); },
          [] (const juce::File&)
          {
              const auto catalog = BelvarionTimbreCatalog::loadCachedCatalog();
              return juce::String (catalog.ok ? "lido" : "recusado: ") + catalog.error;
          } },
    };

    for (const auto& found : files)
    {
        SCOPED_TRACE (found.name);
        const auto place = found.place();
        ASSERT_TRUE (place.getParentDirectory().createDirectory());
        ASSERT_TRUE (place.replaceWithText ("isto nao e o arquivo que devia estar aqui"));
        const auto ofDamaged = found.says (place);
        place.deleteFile();

        ASSERT_NE (makeFifo (place), juce::File());
        juce::String ofFifo;

        {
            const FifoTripwire tripwire ({ place });
            ofFifo = found.says (place);
            EXPECT_TRUE (tripwire.opened().isEmpty()) << "the reader opened the FIFO and would have waited for a writer";
        }

        EXPECT_EQ (ofFifo, ofDamaged);
        place.deleteFile();
    }

    BelvarionServices::setDistributionPlaces (previousPlaces);
}
