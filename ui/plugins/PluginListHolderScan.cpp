// Scan batches and the revalidation of disabled plug-ins.

#include "ui/plugins/PluginListHolder.h"
#include "plugins/PluginRoles.h"

namespace
{
    // Runs scans as a queue of steps and retests disabled plug-ins, keeping those without a clear
    // result disabled. scanNow, scanSingleFormat and revalidateDisabledPlugins fill pendingScans,
    // then dispararProximoFormato starts one step. timerCallback polls that step, first the
    // candidate search and then the scanner, and asks for the next until concluirLote ends the
    // batch. batchRunning spans the whole batch, including the gaps between steps when the scanner
    // is idle. For a revalidation, settleRevalidation decides at the end what leaves the
    // quarantine.
    juce::String scanText (const char* utf8) { return juce::String::fromUTF8 (utf8); }

    void scanLog (const juce::String& line) { juce::Logger::writeToLog (line); }
}

void PluginListHolder::setBatchControls (bool running)
{
    // The close button stays usable during a batch because it then serves as the cancel button;
    // closeOrCancel picks the meaning from the current state.
    scanButton.setEnabled (! running);
    closeButton.setButtonText (running ? "CANCELAR" : "Fechar");
    scanButton.setButtonText (running ? "ESCANEANDO..." : "Escanear plugins");
}

void PluginListHolder::repaintStatus()
{
    repaint (pageLayout.footerArea);
}

void PluginListHolder::scanNow()
{
    // The state reset below belongs to whichever batch is running, so a second start has to be
    // turned away before touching it.
    if (batchRunning || previewLoading || listScanner.isScanning())
        return;

    pendingScans.clear();
    searchFailures.clear();
    revalidationSet.clear();
    inconclusiveFiles.clear();
    currentPreparedFiles.clear();
    // Left set, this flag would make concluirLote settle a quarantine result for an ordinary scan.
    revalidationActive = false;

    batchRunning = true;
    setBatchControls (true);
    // The baseline for the count of new plug-ins, so it must be read before the scanner adds
    // types.
    typesBeforeBatch = knownPlugins.getNumTypes();
    statusText = "Preparando locais selecionados...";
    scanProgress = 0.0;

    const int enabledFolders = BelvarionPluginScan::pastasHabilitadas (locations).getNumPaths();

    if (! BelvarionPluginScan::podeIniciarBusca (formatManager, enabledFolders))
    {
        // No step was started, so concluirLote will not run; the flag and the controls are put
        // back here.
        batchRunning = false;
        setBatchControls (false);
        statusText = "Selecione ao menos uma pasta de plugins";
        lastBatchOutcome = statusText;
        refreshPluginRows();
        repaint();
        return;
    }

    // Audio Units first: they need no folder and their search is quick.
    for (auto* format : formatManager.getFormats())
        if (format->canScanForPlugins() && format->getName().containsIgnoreCase ("AudioUnit"))
            pendingScans.add ({ format, {}, false });

    // The same test negated, so each scannable format is queued once. An empty file list with a
    // false flag marks a step that must search for its candidates first.
    for (auto* format : formatManager.getFormats())
        if (format->canScanForPlugins() && ! format->getName().containsIgnoreCase ("AudioUnit"))
            pendingScans.add ({ format, {}, false });

    refreshPluginRows();
    dispararProximoFormato();
}

void PluginListHolder::scanSingleFormat (juce::AudioPluginFormat& format)
{
    if (batchRunning || previewLoading || listScanner.isScanning())
        return;

    // A single format runs as a batch with one step and ends through concluirLote too, so
    // leftovers of an earlier revalidation must go. Unlike scanNow, this does not test for enabled
    // folders.
    revalidationSet.clear();
    inconclusiveFiles.clear();
    currentPreparedFiles.clear();
    searchFailures.clear();
    revalidationActive = false;
    pendingScans.add ({ &format, {}, false });
    batchRunning = true;
    typesBeforeBatch = knownPlugins.getNumTypes();
    statusText = "Preparando " + format.getName() + "...";
    setBatchControls (true);
    refreshPluginRows();
    dispararProximoFormato();
}

void PluginListHolder::startCandidateSearch (juce::AudioPluginFormat& format)
{
    // The search gets its own copies of the folders, the name and the function, so it reads
    // neither the page nor the format while it runs.
    const auto folders = BelvarionPluginScan::pastasHabilitadas (locations);
    const auto name = format.getName();
    auto search = searchFunction;

    // Replacing an earlier search cancels it.
    candidateSearch = std::make_unique<BelvarionPluginScan::AsyncCandidateSearch> (
        [search, name, folders] (const std::atomic<bool>& cancelled)
        {
            // Without a search function the result is a default one; having no candidates, the
            // format is passed over.
            return search ? search (name, folders, cancelled) : BelvarionPluginScan::CandidateSearchResult {};
        });
}

// Starts one step and returns, or ends the batch when no step is left. With formats A and B
// queued, the first call starts A, the call after A finishes starts B, and the third reaches
// concluirLote.
void PluginListHolder::dispararProximoFormato()
{
    // The scanner was given a reference to this object, so it is released here, between steps, and
    // not while a scan is using it.
    preparedFormat.reset();

    while (! pendingScans.isEmpty())
    {
        const auto next = pendingScans.removeAndReturn (0);

        if (next.format == nullptr)
            continue;

        // A revalidation step already names its files and goes straight to the scanner; the other
        // kind goes through the candidate search.
        if (next.explicitRevalidation)
        {
            if (next.files.isEmpty())
                continue;

            scanLog ("PLUGIN_SCAN explicit_revalidation format=" + next.format->getName()
                     + " count=" + juce::String (next.files.size()));
            startPreparedScan (*next.format, next.files);
        }
        else
        {
            currentPreparedFiles.clear();
            // Remembered for timerCallback, which needs the format once the search delivers its
            // candidates.
            formatBeingSearched = next.format;
            statusText = "Procurando plugins " + next.format->getName() + "...";
            currentPluginText.clear();
            scanProgress = 0.0;
            startCandidateSearch (*next.format);
        }

        // Polls about ten times a second; without the timer neither a finished search nor a
        // finished scan would be noticed.
        startTimer (100);
        repaintStatus();
        return;
    }

    concluirLote (true);
}

void PluginListHolder::startPreparedScan (juce::AudioPluginFormat& format, const juce::StringArray& candidates)
{
    currentPreparedFiles = candidates;
    // Held in a member because scanFor returns while the scan is still going on, and a local
    // object would be gone too early.
    preparedFormat = std::make_unique<BelvarionPluginScan::PreparedPluginFormat> (format, candidates);
    statusText = "Escaneando " + format.getName() + " - " + juce::String (candidates.size()) + " candidato(s)";
    currentPluginText.clear();
    scanProgress = 0.0;
    listScanner.scanFor (*preparedFormat, candidates);
    startTimer (100);
    repaintStatus();
}

void PluginListHolder::timerCallback()
{
    // A pending search is handled first, and every path in this block returns, so the scanner is
    // not polled before the candidates are known.
    if (candidateSearch != nullptr)
    {
        auto result = candidateSearch->takeResult();

        if (! result.has_value())
            return;

        // Both are cleared before the next step starts, since dispararProximoFormato may set them
        // again for the next format.
        candidateSearch.reset();
        auto* format = std::exchange (formatBeingSearched, nullptr);

        if (result->error.isNotEmpty())
        {
            // One failed search does not stop the batch. The error is collected and concluirLote
            // reports the whole run as incomplete.
            searchFailures.add (result->error);
            scanLog ("PLUGIN_SCAN enumeration_failed " + result->error);
            dispararProximoFormato();
            return;
        }

        juce::StringArray candidates;

        // This comparison is case-sensitive, so two paths differing in case stay separate
        // candidates, whereas the quarantine comparisons ignore case.
        for (auto& c : result->candidates)
            if (! BelvarionPluginScan::ehAudioUnitDeSistema (c) && ! candidates.contains (c, false))
                candidates.add (c);

        scanLog ("PLUGIN_SCAN enumeration_completed format=" + (format != nullptr ? format->getName() : juce::String())
                 + " candidates=" + juce::String (candidates.size()));

        if (format != nullptr && ! candidates.isEmpty())
            startPreparedScan (*format, candidates);
        else
            dispararProximoFormato();

        return;
    }

    scanProgress = listScanner.getScanProgress();

    // The last name stays on display when the scanner has none to report.
    if (const auto current = listScanner.getCurrentlyScannedPlugin(); current.isNotEmpty())
        currentPluginText = current;

    repaintStatus();

    if (listScanner.isScanning())
        return;

    const bool cancelled = listScanner.consumeLastScanWasCancelled();

    if (listScanner.consumeLastScanWasInconclusive())
    {
        // Just a revalidation needs these files: settleRevalidation keeps them in quarantine. For
        // an ordinary scan the log line is the only trace.
        if (revalidationActive)
            inconclusiveFiles.addArray (currentPreparedFiles);

        scanLog ("PLUGIN_SCAN scan_inconclusive retry_count=" + juce::String (currentPreparedFiles.size()));
    }

    // Emptied after the lines above have used the list and before the next step fills it.
    currentPreparedFiles.clear();

    if (cancelled)
    {
        pendingScans.clear();
        scanLog ("PLUGIN_SCAN batch_cancelled remaining_formats_discarded");
        concluirLote (false);
    }
    else
    {
        dispararProximoFormato();
    }
}

void PluginListHolder::closeOrCancel()
{
    // With no batch, no scan and nothing queued, the button simply closes the page.
    if (! batchRunning && ! listScanner.isScanning() && pendingScans.isEmpty())
    {
        if (onClose)
            onClose();

        return;
    }

    statusText = "Cancelando o escaneamento...";

    if (listScanner.isScanning())
    {
        // The poll concludes the batch once the scan has stopped.
        listScanner.cancelScan();
    }
    else
    {
        // With the scanner idle there is nothing to wait for, so the search is dropped and the
        // batch ends at once. Clearing the pointer also keeps a later poll from picking up the old
        // search.
        candidateSearch.reset();
        formatBeingSearched = nullptr;
        pendingScans.clear();
        concluirLote (false);
    }

    repaintStatus();
}

void PluginListHolder::concluirLote (bool completed)
{
    stopTimer();
    // Cleared first, so that the finish callback and rebuildRows already see an idle page and can
    // enable the buttons.
    batchRunning = false;
    setBatchControls (false);
    scanProgress = completed ? 1.0 : 0.0;

    // Clamped because the list can shrink: 40 types before and 38 after gives 0, not -2. A
    // revalidation takes its baseline after removing the types under test, so with 40 known, 3
    // removed and 2 found again, it reports 2 new ones.
    const int added = juce::jmax (0, knownPlugins.getNumTypes() - typesBeforeBatch);
    statusText = completed ? "Concluido - " + juce::String (added) + " plugin(s) novo(s)" : juce::String ("Escaneamento cancelado");
    bool ok = completed;

    if (completed)
    {
        if (! searchFailures.isEmpty())
        {
            statusText = "Busca incompleta - " + searchFailures.joinIntoString (" ");
            ok = false;
        }
        else
        {
            // The verification time moves forward only when the batch ran to its end without a
            // failed search.
            lastVerification = juce::Time::getCurrentTime().toISO8601 (true);

            if (settings != nullptr)
            {
                settings->setValue ("belvarionPluginLastVerification", lastVerification);
                saveSettings();
            }

            ok = true;
        }
    }

    lastBatchOutcome = statusText;

    // Runs before the sets below are cleared, because it reads them, and may overwrite ok with the
    // outcome of the revalidation.
    if (revalidationActive)
        settleRevalidation (! completed, ok);

    revalidationSet.clear();
    inconclusiveFiles.clear();
    currentPreparedFiles.clear();
    revalidationActive = false;

    // The callback runs from a copy, so a handler may replace onBatchFinished while it is being
    // called.
    if (auto finished = onBatchFinished)
        finished (ok);

    rebuildRows();
}

// Decides which retested entries stay disabled. With A, B and C under test, B inconclusive and C
// blacklisted again, keep becomes B and C, A leaves the quarantine and ok is false.
void PluginListHolder::settleRevalidation (bool cancelled, bool& ok)
{
    const auto backup = revalidationSet;
    auto keep = inconclusiveFiles;

    // A cancelled revalidation releases nothing.
    if (cancelled)
        keep.addArray (revalidationSet);

    // Entries under test were taken off this list before the scan, so finding one here again means
    // it was blocked during the batch.
    const auto blacklist = knownPlugins.getBlacklistedFiles();

    for (auto& entry : revalidationSet)
        if (blacklist.contains (entry, true) && ! keep.contains (entry, true))
            keep.add (entry);

    BelvarionPluginScan::removerVaziasERepetidas (keep, true);

    // The whole set comes out and keep goes back in, which leaves quarantined entries outside this
    // revalidation untouched.
    for (auto& entry : revalidationSet)
        quarantine.removeString (entry, true);

    quarantine.addArray (keep);
    normaliseQuarantine();

    if (persistQuarantineState (true))
    {
        // Succeeds only if nothing under test stays disabled; a cancelled run keeps its whole set
        // and so fails.
        ok = keep.isEmpty();
        return;
    }

    // The outcome could not be stored: everything revalidated goes back, so nothing is released unsaved.
    quarantine.addArray (backup);
    normaliseQuarantine();
    persistQuarantineState (false);
    scanLog ("PLUGIN_SCAN quarantine_persist_failed during=batch_finish");

    if (showAlert)
        showAlert (juce::MessageBoxIconType::WarningIcon, "Plugins continuam protegidos",
                   scanText ("A validação terminou, mas o resultado não pôde ser gravado. Os plugins permanecem "
                             "desativados para não serem liberados sem segurança."));

    ok = false;
}

// Returns the first format in the manager's order that takes the entry, or null. The caller passes
// the types as they were before removal, since the live list no longer has them.
juce::AudioPluginFormat* PluginListHolder::claimingFormat (const juce::String& entry,
                                                           const juce::Array<juce::PluginDescription>& before)
{
    for (auto* format : formatManager.getFormats())
    {
        if (! format->canScanForPlugins())
            continue;

        // A known type with the same file and format name settles the question for this format
        // before the entry itself is examined. An earlier format that accepts the file still wins.
        for (auto& type : before)
            if (type.fileOrIdentifier.equalsIgnoreCase (entry) && type.pluginFormatName.equalsIgnoreCase (format->getName()))
                return format;

        // Such entries are identifiers, not paths, so formats of other kinds are not asked about
        // them.
        if (entry.startsWithIgnoreCase ("AudioUnit:"))
        {
            if (format->getName().containsIgnoreCase ("AudioUnit"))
                return format;
        }
        else if (format->fileMightContainThisPluginType (entry))
        {
            return format;
        }
    }

    return nullptr;
}

// The return value says whether the request was accepted, not how the plug-ins fared; that arrives
// through onBatchFinished. When there is nothing to retest, the callback runs before this returns.
bool PluginListHolder::revalidateDisabledPlugins (const juce::StringArray& extra)
{
    if (batchRunning || previewLoading || listScanner.isScanning() || ! pendingScans.isEmpty())
    {
        scanLog ("PLUGIN_SCAN revalidate_ignored reason=batch_in_progress");
        return false;
    }

    // Yields false in all cases, so a refusal can be logged, shown and returned in one statement.
    const auto refuse = [this] (const juce::String& reason, const juce::String& text)
    {
        scanLog ("PLUGIN_SCAN revalidate_failed " + reason);

        if (showAlert)
            showAlert (juce::MessageBoxIconType::WarningIcon, scanText ("Não foi possível revalidar"), text);

        return false;
    };

    searchFailures.clear();
    // The set joins the quarantine, the caller's extras and the scanner's blacklist, so an entry
    // disabled by any of them is retested.
    auto set = quarantine;
    set.addArray (extra);
    set.addArray (knownPlugins.getBlacklistedFiles());
    BelvarionPluginScan::removerVaziasERepetidas (set, true);

    // Apple's system components are never scanned and never blocked.
    for (int i = set.size(); --i >= 0;)
    {
        if (BelvarionPluginScan::ehAudioUnitDeSistema (set[i]))
        {
            knownPlugins.removeFromBlacklist (set[i]);
            quarantine.removeString (set[i], true);
            // Removed last because the lines above still read set[i]. Counting down means the
            // removal shifts only positions already visited.
            set.remove (i);
        }
    }

    normaliseQuarantine();

    // 1. The backup of the set, 2. the set in the stored quarantine, 3. the problem list emptied; only then are
    // the plug-ins released in memory.
    if (! set.isEmpty())
    {
        const auto backupFile = settingsFolderFile ("PluginsDesativados-antes-da-revalidacao.txt");

        // Comes before the quarantine is extended, so a failed backup leaves the scanned plug-ins
        // as disabled as they were.
        if (settings == nullptr || ! BelvarionPluginScan::escreverListaUtf16 (backupFile, set))
            return refuse ("reason=backup_write",
                           scanText ("Não foi possível criar a cópia de segurança da lista de plugins desativados. "
                                     "Nenhum plugin foi liberado."));

        quarantine.addArray (set);
        normaliseQuarantine();
        settings->setValue ("pluginBlacklistMigrationBackupsReady", true);
    }

    // Runs for an empty set too, so that system components taken out above also leave the stored
    // quarantine.
    if (! persistQuarantineState (true))
        return refuse ("reason=quarantine_persist",
                       scanText ("Não foi possível gravar a quarentena de plugins. Nenhum plugin foi liberado; verifique "
                                 "o espaço e as permissões da pasta de configuração."));

    // If the file cannot be deleted, overwriting it with an empty list will do; the request is
    // refused when both fail.
    if (problemListFile.existsAsFile() && ! problemListFile.deleteFile()
        && ! BelvarionPluginScan::escreverListaUtf16 (problemListFile, {}))
    {
        const auto message = scanText ("Não foi possível limpar o arquivo de segurança do scanner:\n")
                             + problemListFile.getFullPathName();
        return refuse (message, message);
    }

    if (set.isEmpty())
    {
        scanLog ("PLUGIN_SCAN user_revalidate_disabled count=0");

        if (auto finished = onBatchFinished)
            finished (true);

        return true;
    }

    // Copied before the removals: the loop below changes the live list, and claimingFormat needs
    // the old types to tell which format an entry belonged to.
    const auto before = knownPlugins.getTypes();

    for (auto& type : before)
        if (set.contains (type.fileOrIdentifier, true))
            knownPlugins.removeType (type);

    // A copy: the list hands out its own array, which every removal shifts.
    const juce::StringArray blacklisted (knownPlugins.getBlacklistedFiles());

    for (auto& blocked : blacklisted)
        if (set.contains (blocked, true))
            knownPlugins.removeFromBlacklist (blocked);

    scanLog ("PLUGIN_SCAN user_revalidate_disabled count=" + juce::String (set.size()));

    pendingScans.clear();
    revalidationSet = set;
    inconclusiveFiles.clear();
    currentPreparedFiles.clear();
    revalidationActive = true;
    batchRunning = true;
    typesBeforeBatch = knownPlugins.getNumTypes();
    scanProgress = 0.0;

    // Each entry goes to the first format that claims it, in the manager's order, one explicit step per entry.
    juce::StringArray assigned;

    for (auto* format : formatManager.getFormats())
    {
        if (! format->canScanForPlugins())
            continue;

        for (auto& entry : set)
        {
            // claimingFormat names one format per entry, so the entry is queued during that
            // format's turn and skipped in the others.
            if (assigned.contains (entry, true) || claimingFormat (entry, before) != format)
                continue;

            assigned.add (entry);
            // A step per entry keeps results apart: if one scan is inconclusive,
            // currentPreparedFiles holds just that entry and the rest can still be released.
            pendingScans.add ({ format, juce::StringArray (entry), true });
        }
    }

    juce::StringArray unmatched;

    for (auto& entry : set)
        if (! assigned.contains (entry, true))
            unmatched.add (entry);

    if (! unmatched.isEmpty())
    {
        // No step will test these, so they count as inconclusive and settleRevalidation leaves
        // them in quarantine.
        inconclusiveFiles.addArray (unmatched);
        scanLog ("PLUGIN_SCAN quarantine_unmatched count=" + juce::String (unmatched.size())
                 + " ids=" + unmatched.joinIntoString (" | "));
    }

    setBatchControls (true);
    refreshPluginRows();
    // If no entry found a format the queue is empty, and this call ends the batch at once with the
    // whole set still disabled.
    dispararProximoFormato();
    return true;
}
