// Which catalogue timbres and library packs the picker offers, when a catalogue timbre counts as installed, the
// entries built for them, and the progress texts of a running download; on the files the services would leave.

#include "services/DistributionConfig.h"
#include "services/LibraryMarker.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"
#include "ui/picker/PickerCategories.h"
#include "ui/picker/PickerDownloads.h"
#include "engine/content/TimbreLibrary.h"

#include <gtest/gtest.h>

namespace
{
namespace dl = belvarion::picker::downloads;
using belvarion::test::utf8;
using BelvarionTimbreCatalog::Instrument;
using BelvarionServices::LibraryPack;

/** The services' places moved into a fresh folder for one test. */
struct DownloadPlaces
{
    // The members are built before this body runs, so the folder already exists when the places
    // are pointed at it.
    DownloadPlaces()
    {
        previous = BelvarionServices::distributionPlaces();
        BelvarionServices::DistributionPlaces places;
        // The lambda holds its own copy of the path, so the stored function does not refer back to
        // this object.
        places.managedDataFolder = [f = managed.getFile()] { return f; };
        BelvarionServices::setDistributionPlaces (places);
    }

    // A destructor's body runs before its members are destroyed, so the old places are back before
    // the folder is deleted. This also holds when a failed ASSERT leaves the test early.
    ~DownloadPlaces() { BelvarionServices::setDistributionPlaces (previous); }

    juce::File imported() const { return dl::importedTimbresFolder(); }

    struct Folder
    {
        // The path comes from the member initialiser below, which runs before this body, so it is
        // already set here.
        Folder() { folder.createDirectory(); }
        ~Folder() { folder.deleteRecursively(); }
        juce::File getFile() const { return folder; }
        // The test process's own: two test processes that took the same name in the shared temporary folder
        // removed each other's files.
        juce::File folder = belvarion::test::freshFolder ("picker-downloads");
    } managed;
    // The places are process-wide, so the earlier ones are kept for the tests that run afterwards.
    BelvarionServices::DistributionPlaces previous;
};

// A timbre that passes the offer rules with its default arguments. Tests change one field at a
// time, so that a refusal can be traced to that field.
Instrument timbre (const juce::String& id, const juce::String& label = "Warm Pad", const juce::String& category = "PADS")
{
    Instrument t;
    t.id = id;
    t.name = label;
    t.raw_label = label;
    t.category = category;
    t.download_url = BelvarionServices::distributionBaseUrl() + "/app/android/vedizur/" + id + ".zip";
    // Two characters repeated 32 times give 64 hex digits, the length of a SHA-256 in text form.
    t.sha256 = juce::String::repeatedString ("ab", 32);
    t.download_bytes = 2500000;
    t.file_count = 3;
    t.ready = true;
    return t;
}

// The counterpart for packs. The default of 12000000 bytes is what the entry tests expect to read
// as "12,0 MB".
LibraryPack pack (const juce::String& id, int version, juce::int64 bytes = 12000000)
{
    LibraryPack p;
    p.id = id;
    p.name = "Pack " + id;
    p.installFolder = id;
    p.version = version;
    p.downloadUrl = BelvarionServices::distributionBaseUrl() + "/api/v1/library/files/" + id + ".zip";
    p.sha256 = juce::String::repeatedString ("cd", 32);
    p.downloadBytes = bytes;
    p.installedBytes = bytes * 2;
    p.included = true;
    return p;
}

// Writes zero bytes and creates missing parent folders; size 0 leaves an empty file. ASSERT needs
// a void function and returns only from this helper, so after a failure the calling test carries
// on.
void writeDownloadFixture (const juce::File& file, int size)
{
    file.getParentDirectory().createDirectory();
    juce::MemoryBlock bytes ((size_t) size, true);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

} // namespace

TEST (PickerDownloads, WhichCatalogueTimbresAreOffered)
{
    struct Case { const char* id; const char* label; const char* category; bool nordPianos; bool offered; };
    // Id, label and category are all read: "big-B3-lead" is refused for its id alone, while
    // "church" is refused for its category. The flag removes pianos and electric pianos only, and
    // "vintage-rhodes" counts as one through its id despite the category SYNTH.
    const Case cases[] = {
        { "warm-pad", "Warm Pad", "PADS", false, true },
        { "sub3b3ass", "Sub Bass", "BASS", false, false },          // "b3" inside a longer word
        { "big-B3-lead", "Lead", "SYNTH", false, false },
        { "farfisa-lead", "Lead", "SYNTH", false, false },
        { "pipe-choir", "Choir", "CHOIR", false, false },
        { "orgao-igreja", "Coro", "CHOIR", false, false },
        { "church", "Coro", "Orgaos", false, false },               // the organ category, in any case
        { "soft-ep", "Soft EP", "EP & TECLAS", false, true },
        { "soft-ep", "Soft EP", "EP & TECLAS", true, false },       // stage pianos cover keys
        { "vintage-rhodes", "Vintage", "SYNTH", false, true },
        { "vintage-rhodes", "Vintage", "SYNTH", true, false },
        { "felt", "Felt", "PIANOS", true, false },
    };

    for (auto& c : cases)
    {
        // Some ids appear twice and differ only in the flag, so the trace names the flag as well.
        SCOPED_TRACE (juce::String (c.id) + (c.nordPianos ? " with stage pianos" : ""));
        EXPECT_EQ (dl::isTimbreKindOffered (timbre (c.id, c.label, c.category), c.nordPianos), c.offered);
    }

    // Both timbres below start from one that is offered and differ in a single field, the ready
    // flag or the host of the download address.
    auto notReady = timbre ("warm-pad");
    notReady.ready = false;
    EXPECT_FALSE (dl::isTimbreKindOffered (notReady, false));
    auto foreign = timbre ("warm-pad");
    foreign.download_url = "https://elsewhere.test/app/android/vedizur/warm-pad.zip";
    EXPECT_FALSE (dl::isTimbreKindOffered (foreign, false));
}

TEST (PickerDownloads, DisplayNamesSayMoreThanTheFamily)
{
    // A label that only repeats its family, or an acoustic label, gives way to the id.
    const auto strings = timbre ("lush-strings-ensemble", "Strings", "STRINGS");
    // Checks the premise of the next line: the label counts as a repetition only while it equals
    // the family's display title.
    ASSERT_TRUE (belvarion::picker::categoryDisplayTitle ("STRINGS").equalsIgnoreCase ("Strings"));
    // Hyphens in the id become spaces before the label is prettified. The expected value goes
    // through the same function, so its own rules are not tested here.
    EXPECT_EQ (dl::timbreDisplayName (strings), VedizurTimbreLibrary::prettyLabel ("lush strings ensemble"));

    // The label differs from the family title only in letter case, including the accented letter.
    const auto acoustic = timbre ("bright-grand", utf8 ("Piano ACÚSTICO"), "PIANOS");
    EXPECT_EQ (dl::timbreDisplayName (acoustic), VedizurTimbreLibrary::prettyLabel ("bright grand"));

    const auto plain = timbre ("warm-pad", "Warm Pad", "PADS");
    EXPECT_EQ (dl::timbreDisplayName (plain), VedizurTimbreLibrary::prettyLabel ("Warm Pad"));

    // The caller chooses the id and the item takes it over unchanged. The size is in decimal
    // megabytes with a comma: 2500000 bytes read as "2,5 MB", where units of 1048576 bytes would
    // give about 2,4.
    auto item = dl::timbreItem (plain, 800003);
    EXPECT_EQ (item.comboId, 800003);
    EXPECT_EQ (item.section, "Vedizur para baixar");
    EXPECT_EQ (item.downloadId, "timbre:warm-pad");
    EXPECT_EQ (item.actionText, utf8 ("Baixar · 2,5 MB"));
    EXPECT_TRUE (item.remote);
    EXPECT_TRUE (item.downloadAvailable);
    // Running progress is kept between 0 and 1, so -1 cannot be mistaken for a download that has
    // just begun.
    EXPECT_FLOAT_EQ (item.progress, -1.0f);
}

TEST (PickerDownloads, ImportedTimbresCountAsInstalledByTheirStems)
{
    DownloadPlaces places;
    const auto folder = places.imported();
    // Stops the test before any fixture is written relative to an empty path.
    ASSERT_NE (folder, juce::File());

    // Seven matching stems, an empty file, a subfolder and a text file.
    for (int i = 1; i <= 7; ++i)
        writeDownloadFixture (folder.getChildFile ("Warm Pad C" + juce::String (i) + ".flac"), 64);

    // This file and the next two add no stem: one is empty, one lies in a subfolder and one is not
    // audio. The count stays at seven.
    writeDownloadFixture (folder.getChildFile ("Warm Pad C8.wav"), 0);
    writeDownloadFixture (folder.getChildFile ("Warm Pad sub").getChildFile ("Warm Pad C9.wav"), 64);
    writeDownloadFixture (folder.getChildFile ("Warm Pad notes.txt"), 64);

    // Without a file count a fixed minimum applies. The checks below place it at eight: seven
    // stems fail and eight pass. A known count of 3 is already met by seven.
    auto anyCount = timbre ("warm-pad");
    anyCount.file_count = 0;
    auto threeFiles = timbre ("warm-pad");

    auto stems = dl::scanInstalledStems (folder);
    EXPECT_EQ (stems.size(), 7);
    EXPECT_FALSE (dl::isTimbreInstalled (anyCount, stems)) << "7 stems are not enough without a file count";
    EXPECT_TRUE (dl::isTimbreInstalled (threeFiles, stems));

    // The stem C8 now has a file with data, which makes eight, although the empty C8.wav is still
    // there. The stems are a snapshot, so the folder has to be scanned again after each change.
    writeDownloadFixture (folder.getChildFile ("Warm Pad C8.aif"), 64);
    stems = dl::scanInstalledStems (folder);
    EXPECT_TRUE (dl::isTimbreInstalled (anyCount, stems));
    EXPECT_FALSE (dl::isTimbreInstalled (anyCount, {}));

    // A journal left behind offers the timbre again, whatever is on disk.
    writeDownloadFixture (anyCount.installInProgressMarker(), 10);
    // The same eight stems passed a moment ago. The marker is looked up on disk at the time of the
    // call, so no new scan is needed for it to take effect. The second timbre shares the id, and
    // the marker holds it back as well.
    EXPECT_FALSE (dl::isTimbreInstalled (anyCount, stems));
    EXPECT_FALSE (dl::isTimbreInstalled (threeFiles, stems));
    EXPECT_TRUE (dl::scanInstalledStems (folder.getChildFile ("missing")).isEmpty());
}

TEST (PickerDownloads, PacksAreOfferedUntilInstalledAtTheirVersion)
{
    DownloadPlaces places;
    // Leaves an installation of the pack as if made at another version: one file, and a marker
    // whose size and file count agree with it.
    const auto installedAt = [] (const LibraryPack& p, int markerVersion)
    {
        auto marked = p;
        marked.version = markerVersion;
        // The folder is asked of the pack itself, so the fixture lies where the pack looks for its
        // own installation.
        const auto folder = p.detectedInstalledFolder();
        writeDownloadFixture (folder.getChildFile ("a.wav"), 128);
        ASSERT_TRUE (BelvarionServices::writeLibraryMarker (folder, marked, 128, 1));
    };

    const auto current = pack ("pad-continuo", 3);
    EXPECT_TRUE (dl::isPackOffered (current));
    installedAt (current, 3);
    EXPECT_FALSE (dl::isPackOffered (current)) << "an equal marker version hides the pack";
    // Overwrites the marker in the same folder. Version 2 is below the pack's 3, so the pack comes
    // back as an update.
    installedAt (current, 2);
    EXPECT_TRUE (dl::isPackOffered (current)) << "an older marker offers it again";

    // Nothing is installed for these, so it is the id that rules them out: piano, nord and organ
    // packs are held back, in either letter case.
    for (auto* id : { "grand-piano", "nord-KEYS", "organ-b" })
        EXPECT_FALSE (dl::isPackOffered (pack (id, 1))) << id;
}

TEST (PickerDownloads, PackEntriesAndNumbering)
{
    DownloadPlaces places;
    struct Case { const char* id; juce::String name; juce::String subtitle; juce::String action; };
    const auto fullPack = utf8 ("Pack completo · alternativa ao download por timbre");
    // Known ids get fixed names and subtitles, matched in any letter case as "PAD-CONTINUOS"
    // shows; an unknown id keeps the pack's own name. The "~12 GB" is part of the fixed text,
    // while the action's size comes from the download bytes.
    const Case cases[] = {
        { "solmea-live", "Solmea Live (Pads, Strings & Bells)", utf8 ("Camadas worship · Pads, Strings, Bells & Synths (~12 GB)"), utf8 ("Baixar tudo · 12,0 MB") },
        { "PAD-CONTINUOS", "Pad continuo", utf8 ("Pack leve para culto · pads A–G"), utf8 ("Baixar pack · 12,0 MB") },
        { "dezav-offline-v1", "Dezav offline (Pad)", fullPack, utf8 ("Baixar pack · 12,0 MB") },
        { "ambient-x", "Pack ambient-x", fullPack, utf8 ("Baixar pack · 12,0 MB") },
    };

    for (auto& c : cases)
    {
        const auto item = dl::packItem (pack (c.id, 1), 800001);
        EXPECT_EQ (item.name, c.name) << c.id;
        EXPECT_EQ (item.subtitle, c.subtitle) << c.id;
        EXPECT_EQ (item.actionText, c.action) << c.id;
        EXPECT_EQ (item.section, "Bibliotecas completas");
        EXPECT_EQ (item.glyphKind, 5);
        EXPECT_EQ (item.category, "PADS");
    }

    // "zz" is no SHA-256, so the download could not be verified. The entry is still built, but
    // with its action disabled.
    auto broken = pack ("ambient-y", 1);
    broken.sha256 = "zz";
    const auto unavailable = dl::packItem (broken, 800002);
    EXPECT_EQ (unavailable.actionText, "Indisponivel");
    EXPECT_FALSE (unavailable.downloadAvailable);

    // Timbres first (only from an ok catalogue), then packs, numbered from 800000.
    BelvarionTimbreCatalog::Catalog catalog;
    catalog.ok = true;
    // The middle timbre is refused as an organ and must not use up a number.
    catalog.instruments = { timbre ("warm-pad"), timbre ("x-b3"), timbre ("airy-choir", "Airy Choir", "CHOIR") };
    const std::vector<LibraryPack> packs { pack ("solmea-live", 1), pack ("grand-piano", 1), broken };
    juce::Array<TimbrePicker::Item> items;
    // An item already in the list shows that offers are appended, and that numbering counts offers
    // rather than list positions: the first offer sits at index 1 but has id 800000.
    items.add ({});
    auto offers = dl::appendOffers (items, catalog, &packs, false, {});
    // Timbre keys carry the prefix "timbre:" and pack keys are the bare id, so the two kinds
    // cannot be confused.
    EXPECT_EQ (offers.downloadableKeys, juce::StringArray ({ "timbre:warm-pad", "timbre:airy-choir", "solmea-live", "ambient-y" }));
    // One earlier item, two timbres and two packs; "grand-piano" is filtered out, so "ambient-y"
    // ends up as 800003.
    ASSERT_EQ (items.size(), 5);
    EXPECT_EQ (items[1].comboId, 800000);
    EXPECT_EQ (items[4].comboId, 800003);
    ASSERT_EQ (offers.packs.size(), 2u);
    EXPECT_EQ (offers.packs[1].id, "ambient-y");

    // The instruments are still in the catalogue but are ignored once it is not ok, and the packs
    // then start at 800000 themselves.
    catalog.ok = false;
    juce::Array<TimbrePicker::Item> packsOnly;
    offers = dl::appendOffers (packsOnly, catalog, &packs, false, {});
    EXPECT_EQ (offers.downloadableKeys, juce::StringArray ({ "solmea-live", "ambient-y" }));
    EXPECT_EQ (packsOnly[0].comboId, 800000);
}

TEST (PickerDownloads, ProgressReportsAsShown)
{
    struct Case { float value; const char* text; float stored; juce::String shown; };
    // A text of up to 18 characters is shown as it is, a longer one gives way to the percentage,
    // and an empty one to a fixed text. Values are limited to 0 to 1, and NaN becomes 0.
    const Case cases[] = {
        { 0.3f, "", 0.3f, "Baixando..." },
        { 0.425f, "Baixando 3 de 8 ...", 0.425f, "42%" },           // 19 characters
        { 0.425f, "Baixando 3 de 8 ..", 0.425f, "Baixando 3 de 8 .." }, // 18 characters
        { 1.7f, "Instalando", 1.0f, "Instalando" },
        { -0.2f, "Verificando arquivos baixados", 0.0f, "0%" },
        { std::nanf (""), "x", 0.0f, "x" },
    };

    for (auto& c : cases)
    {
        // The text is built from the stored value, not the raw one, so a report of -0.2 reads
        // "0%".
        const float stored = dl::storedProgress (c.value);
        EXPECT_FLOAT_EQ (stored, c.stored) << c.text;
        EXPECT_EQ (dl::progressText (stored, utf8 (c.text)), c.shown) << c.text;
    }
}

TEST (PickerDownloads, RegistryHoldsEachIdOnce)
{
    BelvarionTimbrePickerInteraction::DownloadStateRegistry registry;
    EXPECT_TRUE (registry.start ("timbre:a"));
    // False tells the caller that this download is already running. The refused call adds nothing,
    // so a single finish below is enough to release the id.
    EXPECT_FALSE (registry.start ("timbre:a"));
    EXPECT_TRUE (registry.start (utf8 ("timbre:ação")));
    EXPECT_TRUE (registry.contains (utf8 ("timbre:ação")));
    registry.finish ("timbre:a");
    EXPECT_FALSE (registry.contains ("timbre:a"));
    // Only the accented id is left, as finishing one download does not touch another.
    EXPECT_EQ (registry.size(), 1u);
}
