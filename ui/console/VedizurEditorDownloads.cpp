// The picker's downloadable entries and their downloads: the timbre catalogue kept current, the offers appended to
// the catalogue, confirmation of large downloads, the installers, progress and failures on the picker's entries, and
// the new sound appearing after an install.

#include "ui/console/VedizurEditor.h"

#include "engine/state/VedizurProcessor.h"
#include "services/DistributionConfig.h"
#include "services/RemoteManifest.h"

namespace
{
    namespace dl = belvarion::picker::downloads;
}

//==============================================================================
void VedizurEditor::ensureTimbreCatalogLoaded()
{
    // The cached catalogue gives the picker something to offer until a fetch lands. While `ok`
    // stays false, the cache is read again on every call.
    if (! timbreCatalog.ok)
        timbreCatalog = BelvarionTimbreCatalog::loadCachedCatalog();

    // A good catalogue does not stop a refetch: a call that finds no fetch running goes on to
    // start one. The flag is what keeps two from overlapping.
    if (timbreCatalogFetchRunning)
        return;

    // The product's own fetch needs the application's places (its cache lives there); a build without them, as a
    // test harness is, never reaches the network unless it supplies its own fetcher.
    if (catalogueFetcher)
        startCatalogueFetch (catalogueFetcher);
    else if (BelvarionServices::managedDataFolder() != juce::File())
        startCatalogueFetch ([] (BelvarionTimbreCatalog::RemoteFetch* fetch) { return BelvarionTimbreCatalog::fetchRemoteCatalog (fetch); });
}

// Runs the fetcher on a detached thread and brings its result back through callAsync to
// applyFetchedCatalogue, which clears the running flag. An empty fetcher, or a fetch already under
// way, makes the call do nothing.
void VedizurEditor::startCatalogueFetch (std::function<BelvarionTimbreCatalog::Catalog (BelvarionTimbreCatalog::RemoteFetch*)> fetcher)
{
    if (! fetcher || timbreCatalogFetchRunning)
        return;

    timbreCatalogFetchRunning = true;
    auto fetch = std::make_shared<BelvarionTimbreCatalog::RemoteFetch>();
    // The member copy lets the destructor cancel the fetch, while the thread's own copy keeps the
    // state alive if the console goes first.
    catalogueFetch = fetch;

    // The thread holds the shared fetch state and a weak view of the console; never the console itself.
    auto job = [fetch, fetcher = std::move (fetcher), weak = std::weak_ptr<std::atomic<bool>> (aliveToken),
                safe = juce::Component::SafePointer<VedizurEditor> (this)]
    {
        // A fetch cancelled by the console's teardown starts no request.
        auto catalog = fetcher (fetch.get());
        fetch->markFinished();
        const auto token = weak.lock();

        // This check merely saves a pointless post, since the console may still close before the
        // message is delivered; that is why the callback tests the token again.
        // getInstanceWithoutCreating keeps this thread from creating a message manager during
        // shutdown.
        if (token == nullptr || ! token->load() || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            return;

        juce::MessageManager::callAsync ([weak, safe, catalog = std::move (catalog)]
        {
            const auto alive = weak.lock();

            if (alive != nullptr && alive->load() && safe != nullptr)
                safe->applyFetchedCatalogue (catalog);
        });
    };

    // The std::thread constructor throws std::system_error when no thread can be started.
    try
    {
        std::thread (std::move (job)).detach();
    }
    catch (const std::exception&)
    {
        // The job did not run, so nothing else would mark the state finished or clear the flag.
        // With the flag left set, no later call could fetch again.
        fetch->markFinished();
        timbreCatalogFetchRunning = false;
    }
}

void VedizurEditor::applyFetchedCatalogue (const BelvarionTimbreCatalog::Catalog& catalog)
{
    timbreCatalogFetchRunning = false;

    // A failed fetch leaves the current catalogue in place, whether it came from the cache or from
    // an earlier fetch. The running flag is already cleared, so the next call may try again.
    if (! catalog.ok)
    {
        juce::Logger::writeToLog ("TIMBRE-CATALOG: falha " + catalog.error);
        return;
    }

    timbreCatalog = catalog;
    juce::Logger::writeToLog ("TIMBRE-CATALOG: " + juce::String ((int) catalog.instruments.size()) + " instrumentos");
    populateCombos();

    // A fresh catalogue rebuilds the open picker's entries: the running downloads and the last failure go back on
    // theirs, or a catalogue that lands after a failed download would wipe the failure from its entry.
    if (timbrePicker != nullptr)
    {
        timbrePicker->replaceItems (pickerItems, pickerComboId());
        applyPickerDownloadState();
    }
}

int VedizurEditor::pickerComboId() const
{
    // Zero is what a JUCE ComboBox reports for no selection, so a pickerLayer outside 0 to 13
    // reads as nothing chosen.
    return juce::isPositiveAndBelow (pickerLayer, 14) ? strips[(size_t) pickerLayer].instrumentBox.getSelectedId() : 0;
}

//==============================================================================
void VedizurEditor::refreshDownloadablePickerItems()
{
    ensureTimbreCatalogLoaded();
    // The old remote entries go before the offers are appended, or a refresh would list them
    // twice. Local entries stay where they are.
    pickerItems.removeIf ([] (const TimbrePicker::Item& item) { return item.remote; });
    appendDownloadablePacksToPicker();
}

void VedizurEditor::appendDownloadablePacksToPicker()
{
    // Unlike refreshDownloadablePickerItems, this asks for a catalogue only when there is none and
    // none is on its way, so a good catalogue is not fetched again from here.
    if (! timbreCatalogFetchRunning && ! timbreCatalog.ok)
        ensureTimbreCatalogLoaded();

    downloadableKeys.clearQuick();
    ensureInstalledStems();

    const auto manifest = BelvarionServices::loadCachedManifest();
    // A null pack list stands for a manifest that could not be read from the cache. The pointer
    // refers to the local manifest, which lasts for the whole call. startPickerDownload later
    // looks pack ids up in the downloadablePacks kept from this result.
    auto offers = dl::appendOffers (pickerItems, timbreCatalog, manifest.ok ? &manifest.packs : nullptr,
                                    legacyPianoFilter, installedStems);
    downloadableKeys = std::move (offers.downloadableKeys);
    downloadablePacks = std::move (offers.packs);
}

// Scans the folder once and keeps the answer, even an empty one, until refreshPickerAfterInstall
// clears the flag. Code that changes the installed timbres has to clear it too, or the offers go
// by the old list.
void VedizurEditor::ensureInstalledStems()
{
    if (installedStemsScanned)
        return;

    installedStems = dl::scanInstalledStems (dl::importedTimbresFolder());
    installedStemsScanned = true;
}

bool VedizurEditor::isInstalledLocallyMemoized (const BelvarionTimbreCatalog::Instrument& timbre)
{
    ensureInstalledStems();
    return dl::isTimbreInstalled (timbre, installedStems);
}

//==============================================================================
void VedizurEditor::startPickerDownload (const juce::String& downloadId)
{
    // An id enters the registry when its install starts, not while its question is open. If two
    // questions for one id are both accepted, the map check in startDownloadInstaller stops the
    // second.
    if (downloadRegistry.contains (downloadId))
        return;

    const juce::Component::SafePointer<VedizurEditor> safe (this);
    // Asks through the askDownloadQuestion hook if one is set, otherwise through an OK/Cancel box.
    // The box returns at once and answers later, so the answers passed in carry the SafePointer
    // and a copy of the item rather than `this`.
    auto ask = [this] (const juce::String& title, const juce::String& message, std::function<void (bool)> answer)
    {
        if (askDownloadQuestion)
        {
            askDownloadQuestion (title, message, std::move (answer));
            return;
        }

        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, message, "Baixar agora", "Cancelar", this,
                                            juce::ModalCallbackFunction::create ([answer] (int result) { answer (result != 0); }));
    };

    // Ids without the timbre prefix name packs. For timbres the prefix is cut off before the
    // catalogue lookup.
    if (! downloadId.startsWith (dl::timbrePrefix))
    {
        const auto found = std::find_if (downloadablePacks.begin(), downloadablePacks.end(),
                                         [&] (const BelvarionServices::LibraryPack& p) { return p.id == downloadId; });

        if (found == downloadablePacks.end() || ! found->canDownload())
            return;

        // Copied because downloadablePacks is replaced whenever the offers are rebuilt, which can
        // happen while the question is open.
        const auto pack = *found;

        // The comparison is strict, so a pack of exactly packConfirmationBytes still asks.
        if (pack.downloadBytes < dl::packConfirmationBytes)
        {
            startPackInstall (pack);
            return;
        }

        ask ("Baixar " + pack.name + "?",
             "Pack completo (varios timbres).\n\nDownload: " + BelvarionServices::humanBytes (pack.downloadBytes)
                 + "\nPrefira Wi-Fi e mantenha o app aberto.",
             [safe, pack] (bool yes) { if (yes && safe != nullptr) safe->startPackInstall (pack); });
        return;
    }

    const auto id = downloadId.fromFirstOccurrenceOf (dl::timbrePrefix, false, false);
    const auto found = std::find_if (timbreCatalog.instruments.begin(), timbreCatalog.instruments.end(),
                                     [&] (const BelvarionTimbreCatalog::Instrument& t) { return t.id == id; });

    // An unusable timbre is reported on its entry, with a negative progress for "no bar" and the
    // failure flag off. An unusable pack, above, returns without a word.
    if (found == timbreCatalog.instruments.end() || ! found->ready || ! found->hasValidDownloadMetadata())
    {
        if (timbrePicker != nullptr)
            timbrePicker->updateDownloadState (downloadId, -1.0f, "Indisponivel", false);

        return;
    }

    // Copied because applyFetchedCatalogue may replace the whole catalogue before the question is
    // answered.
    const auto timbre = *found;

    if (timbre.download_bytes < dl::timbreConfirmationBytes)
    {
        startTimbreInstall (timbre);
        return;
    }

    ask ("Baixar " + timbre.name + "?",
         "Timbre individual\n\nDownload: " + BelvarionServices::humanBytes (timbre.download_bytes) + "\nSamples: "
             + juce::String (timbre.file_count) + "\n\nPrefira Wi-Fi. Depois ele aparece na lista para tocar.",
         [safe, timbre] (bool yes) { if (yes && safe != nullptr) safe->startTimbreInstall (timbre); });
}

namespace
{
    /** Starts one installer under its id in a map, in the order every installer kind shares: state shown first, the
        installer stored, then its thread; a thread that does not start is an immediate failure. */
    template <typename InstallerType, typename Source>
    void startDownloadInstaller (VedizurEditor& editor, std::map<std::string, std::unique_ptr<InstallerType>> VedizurEditor::* map,
                                 const juce::String& id, const Source& source)
    {
        // The map is passed as a pointer to member, so the completion callback can apply it to the
        // editor the SafePointer still finds, without holding a reference into an editor that may
        // be gone.
        auto& installers = editor.*map;
        const auto key = id.toStdString();

        if (installers.count (key) > 0)
        {
            editor.applyPickerDownloadState();
            return;
        }

        // The download record has to exist before the thread runs, because
        // updatePickerDownloadProgress drops progress for an id it does not find.
        editor.setPickerDownloadStarted (id, "Iniciando...");
        const juce::Component::SafePointer<VedizurEditor> safe (&editor);

        auto installer = std::make_unique<InstallerType> (source,
            [safe, id] (float value, const juce::String& text)
            {
                if (safe != nullptr)
                    safe->updatePickerDownloadProgress (id, value, text);
            },
            [safe, id, map] (const juce::Result& result)
            {
                // The installer leaves the map before the outcome is shown, so a retry of the same
                // id is not stopped by the count check above.
                if (safe == nullptr)
                    return;

                (safe.getComponent()->*map).erase (id.toStdString());
                safe->completePickerDownload (id, result);
            });

        // Ownership moves into the map on the next line, so this raw pointer is what starts the
        // thread. Storing first means a completion finds its entry to erase.
        auto* started = installer.get();
        installers[key] = std::move (installer);

        if (! started->startThread (juce::Thread::Priority::normal))
        {
            installers.erase (key);
            editor.completePickerDownload (id, juce::Result::fail ("Nao foi possivel iniciar o instalador"));
        }
    }
}

void VedizurEditor::startTimbreInstall (const BelvarionTimbreCatalog::Instrument& timbre)
{
    startDownloadInstaller (*this, &VedizurEditor::timbreInstallers, dl::timbrePrefix + timbre.id, timbre);
}

void VedizurEditor::startPackInstall (const BelvarionServices::LibraryPack& pack)
{
    startDownloadInstaller (*this, &VedizurEditor::packInstallers, pack.id, pack);
}

// Records the download in the registry and in pickerDownloads, then shows it. Starting any
// download also forgets the last failure, even one that belongs to another entry.
void VedizurEditor::setPickerDownloadStarted (const juce::String& downloadId, const juce::String& text)
{
    downloadRegistry.start (downloadId);
    pickerDownloads[downloadId.toStdString()] = { 0.0f, text };
    lastFailedDownloadId.clear();
    lastFailedDownloadText.clear();
    applyPickerDownloadState();
    juce::Logger::writeToLog ("TIMBRE-DOWNLOAD: iniciado id=" + downloadId);
}

void VedizurEditor::updatePickerDownloadProgress (const juce::String& downloadId, float progress, juce::String text)
{
    // Progress that arrives after completion finds no record and is dropped; operator[] here would
    // bring the finished download back as running.
    const auto found = pickerDownloads.find (downloadId.toStdString());

    if (found == pickerDownloads.end())
        return;

    auto& state = found->second;
    state.progress = dl::storedProgress (progress);
    state.statusText = dl::progressText (state.progress, text);

    if (timbrePicker != nullptr)
        timbrePicker->updateDownloadState (downloadId, state.progress, state.statusText, false);
}

void VedizurEditor::completePickerDownload (const juce::String& downloadId, const juce::Result& result)
{
    // Both records go first, so the refresh that follows a success does not show this download as
    // still running.
    downloadRegistry.finish (downloadId);
    pickerDownloads.erase (downloadId.toStdString());

    if (result.wasOk())
    {
        lastFailedDownloadId.clear();
        lastFailedDownloadText.clear();
        juce::Logger::writeToLog ("TIMBRE-DOWNLOAD: concluido id=" + downloadId);
        refreshPickerAfterInstall();
        return;
    }

    const auto reason = result.getErrorMessage().trim();
    lastFailedDownloadId = downloadId;
    lastFailedDownloadText = "Falhou: " + reason;
    juce::Logger::writeToLog ("TIMBRE-DOWNLOAD: falhou id=" + downloadId + " motivo=" + reason);

    if (timbrePicker != nullptr)
    {
        timbrePicker->replaceItems (pickerItems, pickerComboId());
        timbrePicker->updateDownloadState (downloadId, -1.0f, lastFailedDownloadText, true);
    }
}

// Puts the stored states back on the picker's entries. They live in the editor, so a download can
// go on with the picker closed.
void VedizurEditor::applyPickerDownloadState()
{
    if (timbrePicker == nullptr)
        return;

    // The clamp keeps a running entry out of the negative range used for failures: a stored -1
    // would show as 0.
    for (auto& [id, state] : pickerDownloads)
        timbrePicker->updateDownloadState (juce::String (id), juce::jlimit (0.0f, 1.0f, state.progress),
                                           state.statusText.isNotEmpty() ? state.statusText : juce::String ("Baixando..."), false);

    if (lastFailedDownloadId.isNotEmpty() && lastFailedDownloadText.isNotEmpty())
        timbrePicker->updateDownloadState (lastFailedDownloadId, -1.0f, lastFailedDownloadText, true);
}

void VedizurEditor::refreshPickerAfterInstall()
{
    // Clearing the flag before the lists are rebuilt makes the next ensureInstalledStems scan the
    // folder again and find the new timbre. Otherwise it would still be offered as a download.
    installedStemsScanned = false;
    engine.entriesReady = false;
    engine.startEntriesScanAsync (false);
    populateCombos();

    if (timbrePicker != nullptr)
    {
        timbrePicker->replaceItems (pickerItems, pickerComboId());
        applyPickerDownloadState();
    }
}
