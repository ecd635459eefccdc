// Every reader of a file a player holds, handed a document nested deeper than any stack: each refuses it as the
// damaged file it is, and the program goes on (before the readers were bounded, each of these crashed the process).
// The same document with a little harmless nesting is still read, so the limits refuse nothing the files hold.

#include "app/BootRecovery.h"
#include "app/ServiceSessionFile.h"
#include "engine/content/LibraryFiles.h"
#include "midi/MidiMapFiles.h"
#include "nord/library/NordBundleMeta.h"
#include "plugins/scan/ScanProtocol.h"
#include "scenes/LiveScenesFile.h"
#include "services/DistributionValues.h"
#include "tests/support/DeepDocuments.h"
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
