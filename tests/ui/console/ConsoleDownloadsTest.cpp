// The console's downloadable picker entries against a local distribution server: the catalogue fetched at
// construction, a timbre downloaded and installed from the open picker (and gone from the offers afterwards), a
// failed download remembered on its entry, the confirmation thresholds, progress texts and ids the catalogue no
// longer holds.

#include "tests/services/TimbreTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Text.h"
#include "tests/ui/console/ConsoleTestRig.h"

namespace
{
using namespace belvarion::test;
using namespace belvarion::test::console;
using namespace belvarion::test::services;

// The same target publishes the catalogue in the rig and counts its requests in the last test, so
// both have to go through this one name.
constexpr const char* downloadsCatalogTarget = "/app/android/vedizur/timbre-catalog-v1.json";

/** Places and a server first, then the console, which fetches the catalogue the server publishes. */
struct DownloadRig
{
    // The steps build on each other: the catalogue is written from the instrument that addTimbre
    // returns, and its route has to exist before the console is built, because the console asks
    // for it at once.
    DownloadRig()
    {
        // The returned record is kept because the tests need it again: one replaces the archive
        // behind its target, another copies its instrument to make larger offers.
        served = server.addTimbre ("warm-pad", { { "Timbre warm-pad C3.wav", toneWav (400, 1) },
                                                 { "Timbre warm-pad C5.wav", toneWav (400, 2) } }, 0);
        LocalHttpServer::Response catalogue;
        catalogue.body = catalogJsonOf (served.instrument).toStdString();
        server.server.setRoute (downloadsCatalogTarget, catalogue);
        // Held by pointer so that it can be built here, at the end of the body; a plain member
        // would be constructed before the route is set.
        rig = std::make_unique<ConsoleRig>();
    }

    VedizurEditor& ui() { return rig->ui(); }

    // Gives the entry as the open picker holds it, or null when no picker is open or no entry has
    // this id. The pointer leads into the picker's own list, so look the entry up again after any
    // step that may rebuild that list, as the tests do.
    const TimbrePicker::Item* pickerItem (const juce::String& downloadId)
    {
        if (ui().timbrePicker == nullptr)
            return nullptr;

        // Taken by reference, since the address returned must be that of the element in the list
        // and not of a loop copy.
        for (auto& item : ui().timbrePicker->items)
            if (item.downloadId == downloadId)
                return &item;

        return nullptr;
    }

    // Asks the console's own set of offers, which can be read with no picker open; pickerItem
    // shows what the open picker made of them.
    bool offered (const juce::String& downloadId) const { return rig->ui().downloadableKeys.contains (downloadId); }

    // Members are destroyed in reverse order, so the console goes first, while the log, the server
    // and the places it works with still exist.
    ScopedServicePlaces places;
    TimbreServer server;
    ServedTimbre served;
    LogCapture log;
    std::unique_ptr<ConsoleRig> rig;
};

} // namespace

TEST (ConsoleDownloads, ATimbreIsFetchedDownloadedAndThenCountsAsInstalled)
{
    DownloadRig d;
    auto& ui = d.ui();
    // The fetch finishes in the background, and everything below reads its result, so a timeout
    // here ends the test instead of letting the later checks fail one by one.
    ASSERT_TRUE (pumpUntil ([&] { return ! ui.timbreCatalogFetchRunning; }, 10000));
    EXPECT_TRUE (ui.timbreCatalog.ok);
    EXPECT_TRUE (d.log.all().contains ("TIMBRE-CATALOG: 1 instrumentos"));
    EXPECT_TRUE (d.offered ("timbre:warm-pad"));

    ui.openPickerFor (0);
    ASSERT_NE (ui.timbrePicker, nullptr);
    const auto* item = d.pickerItem ("timbre:warm-pad");
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->comboId, 800000);
    EXPECT_EQ (item->section, "Vedizur para baixar");
    EXPECT_TRUE (item->actionText.startsWith ("Baixar"));

    // The picker's download hook starts the installer; a second tap starts nothing more.
    ui.timbrePicker->onDownload ("timbre:warm-pad");
    // Checked with no messages pumped since the tap: the download has to be registered before the
    // hook returns, or a quick second tap would find nothing to stop it.
    EXPECT_TRUE (ui.downloadRegistry.contains ("timbre:warm-pad"));
    EXPECT_EQ (ui.timbreInstallers.size(), 1u);
    item = d.pickerItem ("timbre:warm-pad");
    ASSERT_NE (item, nullptr);
    EXPECT_FALSE (item->downloadAvailable);
    ui.timbrePicker->onDownload ("timbre:warm-pad");
    // The hook is called directly, past the entry's cleared downloadAvailable, so the repeat has
    // to be refused by the console itself and not just by the picker's display.
    EXPECT_EQ (ui.timbreInstallers.size(), 1u);
    EXPECT_TRUE (d.log.all().contains ("TIMBRE-DOWNLOAD: iniciado id=timbre:warm-pad"));

    // An empty registry is the sign that the download has ended. The checks below pump nothing
    // more, so the log line, the installer list and the progress records have to be settled by
    // then too.
    ASSERT_TRUE (pumpUntil ([&] { return ui.downloadRegistry.size() == 0; }, 30000));
    EXPECT_TRUE (d.log.all().contains ("TIMBRE-DOWNLOAD: concluido id=timbre:warm-pad"));
    EXPECT_TRUE (ui.timbreInstallers.empty());
    EXPECT_TRUE (ui.pickerDownloads.empty());

    // The files are in the shared folder, the stems were read again and the entry left the offers and the picker.
    const auto imported = d.places.libraries().getChildFile ("solmea-live").getChildFile ("Imported");
    EXPECT_TRUE (imported.getChildFile ("Timbre warm-pad C3.wav").existsAsFile());
    // Stems are known without their extension, unlike the file checked above. C3 is looked for on
    // disk and C5 among the stems, so both samples of the timbre are covered.
    EXPECT_TRUE (ui.installedStems.contains ("Timbre warm-pad C5"));
    EXPECT_FALSE (d.offered ("timbre:warm-pad"));
    EXPECT_EQ (d.pickerItem ("timbre:warm-pad"), nullptr);
    EXPECT_TRUE (ui.lastFailedDownloadId.isEmpty());
}

TEST (ConsoleDownloads, AFailureStaysOnItsEntryUntilAnotherDownloadStarts)
{
    DownloadRig d;
    auto& ui = d.ui();
    ASSERT_TRUE (pumpUntil ([&] { return ! ui.timbreCatalogFetchRunning; }, 10000));

    // The archive the server now sends is not the one the catalogue vouches for.
    d.server.serve (d.served.targets[0], std::string (d.served.archive.size(), 'x'));
    ui.openPickerFor (0);
    ui.startPickerDownload ("timbre:warm-pad");
    // The replaced archive is as long as the real one and differs only in content, so the failure
    // awaited here cannot come from comparing sizes.
    ASSERT_TRUE (pumpUntil ([&] { return ui.downloadRegistry.size() == 0; }, 30000));

    EXPECT_EQ (ui.lastFailedDownloadId, "timbre:warm-pad");
    EXPECT_TRUE (ui.lastFailedDownloadText.startsWith ("Falhou: ")) << ui.lastFailedDownloadText;
    // The count is exact: one failed download is logged once. What follows "motivo=" is left open.
    EXPECT_TRUE (d.log.countContaining ("TIMBRE-DOWNLOAD: falhou id=timbre:warm-pad motivo=") == 1);
    const auto* item = d.pickerItem ("timbre:warm-pad");
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->actionText, ui.lastFailedDownloadText);
    EXPECT_TRUE (item->downloadAvailable) << "it can be tried again";
    EXPECT_TRUE (d.offered ("timbre:warm-pad")) << "nothing was installed";

    // Opening the picker fetches the catalogue again; when that fetch lands after the failure, the rebuilt entry
    // still shows it.
    ui.applyFetchedCatalogue (ui.timbreCatalog);
    // The loaded catalogue was handed over by hand, which fixes the order of failure first and
    // fetch result second; a real fetch could land on either side. The entry may have been
    // rebuilt, so it is looked up again.
    item = d.pickerItem ("timbre:warm-pad");
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->actionText, ui.lastFailedDownloadText);
    EXPECT_TRUE (item->downloadAvailable);

    // Reopened, the picker shows the failure again.
    ui.closePicker();
    // Lets messages still queued after the close run before the picker opens again.
    pumpMessages (20);
    ui.openPickerFor (0);
    item = d.pickerItem ("timbre:warm-pad");
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->actionText, ui.lastFailedDownloadText);

    // Any other download clears it.
    ui.setPickerDownloadStarted ("timbre:other", "Iniciando...");
    // The start alone clears the memory, whatever becomes of the new download; "timbre:other" has
    // neither an offer nor an installer.
    EXPECT_TRUE (ui.lastFailedDownloadId.isEmpty());
    EXPECT_TRUE (ui.lastFailedDownloadText.isEmpty());
    // The reason is trimmed before it follows the prefix: "  sem rede  " ends up as "Falhou: sem
    // rede".
    ui.completePickerDownload ("timbre:other", juce::Result::fail ("  sem rede  "));
    EXPECT_EQ (ui.lastFailedDownloadText, "Falhou: sem rede");
}

TEST (ConsoleDownloads, LargeDownloadsAskFirst)
{
    DownloadRig d;
    auto& ui = d.ui();
    ASSERT_TRUE (pumpUntil ([&] { return ! ui.timbreCatalogFetchRunning; }, 10000));
    juce::StringArray asked;
    std::function<void (bool)> pendingAnswer;
    // Takes the place of the question box. It records title and message joined by a bar and keeps
    // the callback, so the test chooses when to answer and with what.
    ui.askDownloadQuestion = [&] (const juce::String& title, const juce::String& message, std::function<void (bool)> answer)
    {
        asked.add (title + "|" + message);
        pendingAnswer = std::move (answer);
    };

    // A pack complete enough to be started: the repeated "ab" gives 64 hexadecimal characters, the
    // length of a SHA-256 digest. The server has no file at its address, so its install can only
    // fail.
    auto packOf = [&] (const juce::String& id, juce::int64 bytes)
    {
        BelvarionServices::LibraryPack p;
        p.id = id;
        p.name = "Pack " + id;
        p.installFolder = id;
        p.downloadUrl = d.server.redirect->url ("/api/v1/library/files/" + id + ".zip");
        p.sha256 = juce::String::repeatedString ("ab", 32);
        p.downloadBytes = bytes;
        p.installedBytes = bytes;
        return p;
    };

    // Copies the served instrument and changes only id, name, address and size. Its samples stay,
    // which is where "Samples: 2" in the expected question comes from.
    auto timbreOf = [&] (const juce::String& id, juce::int64 bytes)
    {
        auto t = d.served.instrument;
        t.id = id;
        t.name = "Grande " + id;
        t.download_url = d.server.redirect->url ("/app/android/vedizur/" + id + ".zip");
        t.download_bytes = bytes;
        return t;
    };

    struct Case { bool pack; juce::int64 bytes; bool asks; };
    // The limit belongs to the asking side. A pack asks from 100 × 1024 × 1024 = 104857600 bytes
    // and a timbre from 80 × 1024 × 1024 = 83886080; one byte less starts at once.
    const Case cases[] = {
        { true, 104857600, true }, { true, 104857599, false },
        { false, 83886080, true }, { false, 83886079, false },
    };

    int n = 0;

    for (auto& c : cases)
    {
        // Each case gets its own id, big-1 to big-4, so none meets the registry entry of an
        // earlier one. Only the first and third ask, hence big-1 and big-3 in the texts below.
        const auto id = juce::String ("big-") + juce::String (++n);
        // The prefix tells the two kinds apart: a timbre is requested as "timbre:" plus its id, a
        // pack by its bare id.
        const juce::String downloadId = c.pack ? id : "timbre:" + id;

        if (c.pack)
            ui.downloadablePacks.push_back (packOf (id, c.bytes));
        else
            ui.timbreCatalog.instruments.push_back (timbreOf (id, c.bytes));

        // The list of questions grows over all cases, so a case is judged by whether it added one.
        const int askedBefore = asked.size();
        ui.startPickerDownload (downloadId);
        EXPECT_EQ (asked.size() > askedBefore, c.asks) << downloadId;
        EXPECT_EQ (ui.downloadRegistry.contains (downloadId), ! c.asks) << downloadId;

        if (c.asks)
        {
            // "Cancelar" starts nothing; "Baixar agora" starts it.
            pendingAnswer (false);
            EXPECT_FALSE (ui.downloadRegistry.contains (downloadId));
            // The same callback answers twice, so the refusal before must leave nothing behind
            // that would block a later yes.
            pendingAnswer (true);
            EXPECT_TRUE (ui.downloadRegistry.contains (downloadId));
        }
    }

    // Sizes are shown in decimal megabytes with a comma and one digit: 104857600 / 1000000 =
    // 104.86 becomes "104,9", and 83886080 becomes "83,9".
    EXPECT_EQ (asked[0], "Baixar Pack big-1?|Pack completo (varios timbres).\n\nDownload: 104,9 MB\nPrefira Wi-Fi e mantenha o app aberto.");
    EXPECT_EQ (asked[1], "Baixar Grande big-3?|Timbre individual\n\nDownload: 83,9 MB\nSamples: 2\n\nPrefira Wi-Fi. Depois ele aparece na lista para tocar.");

    // The local server has none of these files: every install ends, failed, and nothing stays running.
    ASSERT_TRUE (pumpUntil ([&] { return ui.downloadRegistry.size() == 0; }, 30000));
    EXPECT_TRUE (ui.packInstallers.empty());
    EXPECT_TRUE (ui.timbreInstallers.empty());

    // A pack the offers do not hold, or one that cannot be downloaded, is ignored.
    ui.startPickerDownload ("no-such-pack");
    auto broken = packOf ("broken", 1000);
    // The digest is the only thing taken from an otherwise complete pack, so its absence alone
    // makes the pack impossible to download.
    broken.sha256.clear();
    ui.downloadablePacks.push_back (broken);
    ui.startPickerDownload ("broken");
    EXPECT_EQ (ui.downloadRegistry.size(), 0u);
    // Still the questions for big-1 and big-3. At 1000 bytes the broken pack would not have asked
    // anyway, so it is the empty registry that shows it was ignored.
    EXPECT_EQ (asked.size(), 2);
}

TEST (ConsoleDownloads, ProgressTextsAndIdsTheCatalogueNoLongerHolds)
{
    DownloadRig d;
    auto& ui = d.ui();
    ASSERT_TRUE (pumpUntil ([&] { return ! ui.timbreCatalogFetchRunning; }, 10000));
    ui.openPickerFor (0);
    ASSERT_NE (d.pickerItem ("timbre:warm-pad"), nullptr);

    // A download id the catalogue no longer holds is unavailable on its entry.
    const auto kept = ui.timbreCatalog.instruments;
    // Only the catalogue is emptied. The open picker keeps the entries it was built with, which
    // gives the state under test: an entry on screen whose instrument is gone.
    ui.timbreCatalog.instruments.clear();
    ui.startPickerDownload ("timbre:warm-pad");
    EXPECT_EQ (d.pickerItem ("timbre:warm-pad")->actionText, "Indisponivel");
    EXPECT_FALSE (d.pickerItem ("timbre:warm-pad")->downloadAvailable);
    EXPECT_EQ (ui.downloadRegistry.size(), 0u);
    // Put back so that the id is known again for the progress reports that follow.
    ui.timbreCatalog.instruments = kept;

    // Reports on a running download (no installer behind it here).
    ui.setPickerDownloadStarted ("timbre:warm-pad", "Iniciando...");
    EXPECT_EQ (d.pickerItem ("timbre:warm-pad")->actionText, "Iniciando...");
    ui.updatePickerDownloadProgress ("timbre:warm-pad", 0.425f, "Baixando parte 1/3");   // 18 characters
    EXPECT_EQ (d.pickerItem ("timbre:warm-pad")->actionText, "Baixando parte 1/3");
    // The text with 18 characters was shown as it is; this one has 21 and gives way to the
    // percentage, where 0.425 reads "42%".
    ui.updatePickerDownloadProgress ("timbre:warm-pad", 0.425f, "Baixando parte 1 de 3");
    EXPECT_EQ (d.pickerItem ("timbre:warm-pad")->actionText, "42%");
    EXPECT_FLOAT_EQ (d.pickerItem ("timbre:warm-pad")->progress, 0.425f);
    // Progress is held to 1.0 at most. With no text the entry falls back to "Baixando..." and not
    // to a percentage.
    ui.updatePickerDownloadProgress ("timbre:warm-pad", 1.7f, {});
    EXPECT_EQ (d.pickerItem ("timbre:warm-pad")->actionText, "Baixando...");
    EXPECT_FLOAT_EQ (ui.pickerDownloads["timbre:warm-pad"].progress, 1.0f);

    // After the end, a late report changes nothing.
    ui.completePickerDownload ("timbre:warm-pad", juce::Result::fail ("Hash invalido: arquivo"));
    EXPECT_EQ (d.pickerItem ("timbre:warm-pad")->actionText, "Falhou: Hash invalido: arquivo");
    ui.updatePickerDownloadProgress ("timbre:warm-pad", 0.9f, "Baixando");
    EXPECT_EQ (d.pickerItem ("timbre:warm-pad")->actionText, "Falhou: Hash invalido: arquivo");
    // Also shows that the late report did not create a new record for the finished download.
    EXPECT_TRUE (ui.pickerDownloads.empty());
}

TEST (ConsoleDownloads, ReopeningThePickerWhileAFetchRunsStartsNoSecondFetch)
{
    DownloadRig d;
    auto& ui = d.ui();
    ASSERT_TRUE (pumpUntil ([&] { return ! ui.timbreCatalogFetchRunning; }, 10000));
    // Read only after the first fetch has ended, so that any later request would show as a
    // difference.
    const int fetchesBefore = d.server.server.requestCount (downloadsCatalogTarget);

    // The fetcher runs beside the test, so it shares ownership of the event and the counter
    // instead of pointing at locals, and the counter is atomic.
    auto release = std::make_shared<juce::WaitableEvent>();
    auto calls = std::make_shared<std::atomic<int>> (0);
    // Replaces the real fetch with one that hangs until released, for five seconds at most, and
    // then returns a default catalogue, which the console takes as a failed fetch.
    ui.catalogueFetcher = [release, calls] (BelvarionTimbreCatalog::RemoteFetch*)
    {
        ++*calls;
        release->wait (5000);
        return BelvarionTimbreCatalog::Catalog();
    };

    ui.openPickerFor (0);
    ui.closePicker();
    ui.openPickerFor (1);
    // The fetch belongs to the console and not to the picker, so closing the picker leaves it
    // running, and the second opening finds it.
    EXPECT_TRUE (ui.timbreCatalogFetchRunning);
    release->signal();
    ASSERT_TRUE (pumpUntil ([&] { return ! ui.timbreCatalogFetchRunning; }, 5000));
    EXPECT_EQ (calls->load(), 1);
    // Unchanged because the replacement never contacts the server; a request here would mean that
    // some path had gone around the fetcher.
    EXPECT_EQ (d.server.server.requestCount (downloadsCatalogTarget), fetchesBefore);
    EXPECT_TRUE (ui.timbreCatalog.ok) << "a failed fetch keeps the loaded catalogue";
    EXPECT_TRUE (d.log.startingWith ("TIMBRE-CATALOG: falha ").size() == 1);
    EXPECT_TRUE (d.offered ("timbre:warm-pad"));
}
