/*
 * Installs the extracted files of one timbre into its folder as a transaction that can be undone.
 * The staging folder is checked and turned into a list of entries, each with a target, a temporary
 * and a backup name in the install folder, and a journal naming them is written before the first
 * file moves. Old files go to their backups, new ones pass through temporaries to their targets,
 * and the receipt follows last. Rewriting the journal with the phase "committed" is the turning
 * point: before it a failure or an interrupted run is rolled back, after it only leftovers are
 * removed. A commit holds the process-wide mutex and runs the recovery of an earlier journal
 * first.
 */
#include "services/TimbreCommit.h"
#include "services/DistributionConfig.h"
#include "services/DistributionValues.h"
#include "services/LibraryWorkFiles.h"
#include "files/RegularFiles.h"

#include <cstdio>
#include <set>

namespace BelvarionTimbreCatalog
{
namespace
{
    using juce::Result;
    using BelvarionServices::jsonQuote;
    using BelvarionServices::pathExists;
    using BelvarionServices::reachLibraryInstallPhase;

    // Ten retries after the first try make 11 tries, with up to 10 x 80 = 800 ms of sleeping. A
    // move can spend that several times over, since its deletes and its renames each have their
    // own retries.
    constexpr int retries = 10;
    constexpr int retryDelayMs = 80;
    constexpr juce::int64 copySpaceMargin = 268435456; // 256 MiB
    constexpr juce::int64 journalByteLimit = 64 * 1024 * 1024;
    constexpr size_t receiptWriteBuffer = 16384;

    bool deleteWithRetries (const juce::File& file)
    {
        return safeDeleteFileWithRetry (file, retries, retryDelayMs);
    }

    bool moveWithRetries (const juce::File& source, const juce::File& destination)
    {
        return safeMoveFileWithRetry (source, destination, retries, retryDelayMs);
    }

    /** Renames only, `retries` + 1 times, deleting a destination that appeared in between. */
    bool renameWithRetries (const juce::File& source, const juce::File& destination, int attempts, int delayMs)
    {
        for (int attempt = 0; attempt <= attempts; ++attempt)
        {
            if (attempt > 0)
            {
                juce::Thread::sleep (delayMs);

                if (pathExists (destination))
                    destination.deleteFile();
            }

            if (std::rename (source.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) == 0)
                return true;
        }

        return false;
    }

    // The name starts with the prefix that the clean-up and the journal check look for; the random
    // part keeps two runs, or two files of one run, from sharing a name.
    juce::String freshArtifactName (const juce::String& kind, const Instrument& instrument)
    {
        return installerArtifactPrefix (kind, instrument) + juce::Uuid().toString();
    }

    /** Names an archive must not bring into a folder: the receipts, journals and work files of any timbre there. */
    bool isReservedInstallName (const juce::String& name)
    {
        return name.startsWith (".belvarion-timbre-") || name.startsWith (".installing-") || name.startsWith (".backup-");
    }

    // Names pass through here before they reach getChildFile, which would follow separators or
    // ".." out of the install folder.
    bool isPlainFileName (const juce::String& name)
    {
        return name.isNotEmpty() && ! name.containsAnyOf ("/\\") && name != "." && name != "..";
    }

    // A value that is not an object, or an object without the member, gives a void var. That reads
    // as an empty string and as no array, so callers can chain on it without checking first.
    juce::var commitMember (const juce::var& object, const char* name)
    {
        if (auto* o = object.getDynamicObject())
            return o->getProperty (name);

        return {};
    }

    // Only numbers count: a string such as "2" gives 0, just like a missing member, and the
    // fraction of a double is dropped.
    juce::int64 integerMember (const juce::var& object, const char* name)
    {
        const auto value = commitMember (object, name);
        return value.isInt() || value.isInt64() || value.isDouble() ? (juce::int64) value : 0;
    }

    // Builds the receipt from names and sizes measured in staging, with the count of audio files
    // beside them. The receipt does not list itself.
    juce::String receiptJson (const Instrument& instrument, const std::vector<InstalledFileIdentity>& identities,
                              int audioCount)
    {
        juce::String files;

        for (auto& file : identities)
            files << (files.isEmpty() ? "" : ",") << "{\"name\":" << jsonQuote (file.name) << ",\"bytes\":" << file.bytes
                  << "}";

        juce::String json;
        json << "{\"schema_version\":2,\"id\":" << jsonQuote (instrument.id) << ",\"name\":" << jsonQuote (instrument.name)
             << ",\"sha256\":" << jsonQuote (instrument.sha256) << ",\"download_bytes\":" << instrument.download_bytes
             << ",\"audio_file_count\":" << audioCount << ",\"installed_at_ms\":" << juce::Time::currentTimeMillis()
             << ",\"files\":[" << files << "]}";
        return json;
    }

    // Writes to the entry's temporary, never to its target, so a failed write leaves an earlier
    // receipt as it was.
    Result writeReceipt (CommitEntry& entry, const juce::String& json)
    {
        {
            // The inner block closes the stream before the size is read and before the caller
            // renames the file, which Windows can refuse while a file is open.
            juce::FileOutputStream out (entry.temporary, receiptWriteBuffer);

            if (! out.openedOk())
                return Result::fail ("Falha ao abrir recibo temporario: " + out.getStatus().getErrorMessage());

            if (out.truncate().failed() || ! out.write (json.toRawUTF8(), json.getNumBytesAsUTF8()))
                return Result::fail ("Falha ao gravar recibo temporario");

            out.flush();

            if (out.getStatus().failed())
                return Result::fail ("Falha ao confirmar recibo temporario: " + out.getStatus().getErrorMessage());
        }

        // The size is known only now: the "committing" journal records 0 bytes for the receipt,
        // the "committed" one records this value.
        entry.bytes = entry.temporary.getSize();
        return Result::ok();
    }

    /** Reads the entries of a schema 2 journal; every path must be a plain name carrying this timbre's prefixes. */
    Result readJournalEntries (const Instrument& instrument, const juce::var& journal, const juce::File& folder,
                               std::vector<CommitEntry>& entries)
    {
        if (commitMember (journal, "id").toString() != instrument.id)
            return Result::fail ("Journal pertence a outro timbre");

        const auto* list = commitMember (journal, "entries").getArray();

        // A journal written here has at least the receipt's entry, so an empty list means damage
        // and not an install with nothing to undo.
        if (list == nullptr || list->isEmpty())
            return Result::fail ("Journal de instalacao invalido");

        const auto temporaryPrefix = installerArtifactPrefix ("installing", instrument);
        const auto backupPrefix = installerArtifactPrefix ("backup", instrument);

        for (auto& element : *list)
        {
            if (! BelvarionServices::isJsonObject (element))
                return Result::fail ("Entrada invalida no journal");

            const auto name = commitMember (element, "name").toString();
            const auto temporary = commitMember (element, "temporary").toString();
            const auto backup = commitMember (element, "backup").toString();

            // The target name need only be plain and is not tested against the reserved names,
            // because the timbre's own receipt is one of the entries. The temporary and the backup
            // must carry the prefixes, since recovery deletes or moves whatever they name.
            if (! isPlainFileName (name) || ! temporary.startsWith (temporaryPrefix) || ! backup.startsWith (backupPrefix)
                || temporary.containsAnyOf ("/\\") || backup.containsAnyOf ("/\\"))
                return Result::fail ("Journal contem caminho transacional invalido");

            // The committed flag is not stored in the journal, so entries read here must be rolled
            // back with `fromJournal` set.
            CommitEntry entry;
            entry.name = name;
            entry.bytes = integerMember (element, "bytes");
            entry.target = folder.getChildFile (name);
            entry.temporary = folder.getChildFile (temporary);
            entry.backup = folder.getChildFile (backup);
            entry.had_target = (bool) commitMember (element, "had_target");
            entries.push_back (entry);
        }

        return Result::ok();
    }
}

// One mutex for all timbres in this process, created on first use. It is not recursive: code that
// runs while a commit holds it must not lock it again.
std::mutex& installerCommitMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Kind "backup" and id "felt" give ".backup-felt-". Journals on disk are checked against this
// form, so changing it would make recovery reject the journals already written.
juce::String installerArtifactPrefix (const juce::String& kind, const Instrument& instrument)
{
    return "." + kind + "-" + instrument.id + "-";
}

//==============================================================================
bool safeDeleteFileWithRetry (const juce::File& file, int attempts, int delayMs)
{
    // A path that is already gone counts as success, so clean-up steps can be repeated.
    if (! pathExists (file))
        return true;

    for (int attempt = 0;; ++attempt)
    {
        file.deleteFile();

        // Success is judged by the path being gone, not by what deleteFile returned. With
        // `attempts` at 0 there is still one try and no sleep.
        if (! pathExists (file))
            return true;

        if (attempt >= attempts)
            return false;

        juce::Thread::sleep (delayMs);
    }
}

bool safeMoveFileWithRetry (const juce::File& source, const juce::File& destination, int attempts, int delayMs)
{
    if (! pathExists (source))
        return false;

    // Without this test the next step would delete the destination, which here is the source
    // itself.
    if (source == destination)
        return true;

    // The destination is cleared first because rename does not replace an existing file on every
    // platform. From here on its old content is lost even if the move fails, so callers that need
    // it must have backed it up.
    if (pathExists (destination) && ! safeDeleteFileWithRetry (destination, attempts, delayMs))
        return false;

    if (renameWithRetries (source, destination, attempts, delayMs))
        return true;

    if (pathExists (destination) && ! safeDeleteFileWithRetry (destination, attempts, delayMs))
        return false;

    // A rename cannot cross volumes, so a copy is the last resort.
    if (! belvarion::files::copyRegularFile (source, destination))
        return false;

    // The destination is complete by now, so a source that cannot be deleted does not fail the
    // move. A true result therefore does not prove that the source is gone.
    safeDeleteFileWithRetry (source, attempts, delayMs);
    return true;
}

//==============================================================================
juce::Result validateStagingPayload (const Instrument& instrument, const juce::File& staging,
                                     std::vector<juce::File>& files, std::vector<InstalledFileIdentity>& identities,
                                     int& audioCount, juce::int64& largestBytes)
{
    files.clear();
    identities.clear();
    audioCount = 0;
    largestBytes = 0;

    // Only files directly inside staging are looked at; the listing does not go into subfolders,
    // so nothing below them is installed.
    if (! staging.isDirectory())
        return Result::fail ("Staging de instalacao ausente");

    // Sorted by name, so that the receipt lists the files in the same order on every run.
    auto listed = staging.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
    std::sort (listed.begin(), listed.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });

    // Names are compared in lower case: "Kick.wav" and "kick.wav" would land on the same file on a
    // volume that ignores case, and the second would replace the first.
    std::set<juce::String> seen;

    for (auto& file : listed)
    {
        const auto name = file.getFileName();
        const auto size = file.getSize();

        if (! isPlainFileName (name) || isReservedInstallName (name) || file.isSymbolicLink()
            || ! seen.insert (name.toLowerCase()).second || size < 0)
        {
            // One bad name rejects the whole payload, and the outputs are emptied so that no
            // caller goes on with a partial list.
            files.clear();
            identities.clear();
            audioCount = 0;
            largestBytes = 0;
            return Result::fail ("Staging contem arquivo invalido ou duplicado");
        }

        files.push_back (file);
        identities.push_back ({ name, size });
        largestBytes = juce::jmax (largestBytes, size);

        if (isTimbreAudioFileName (name))
            ++audioCount;
    }

    if (files.empty())
        return Result::fail ("Nenhum arquivo extraido para instalar");

    // A declared count must match exactly: with file_count 12, 11 or 13 audio files fail. With 0
    // declared, one audio file is enough. Other files, such as a text file, are installed too but
    // do not count.
    if (instrument.file_count > 0 ? audioCount != instrument.file_count : audioCount <= 0)
        return Result::fail ("Staging divergente: " + juce::String (audioCount) + "/" + juce::String (instrument.file_count)
                             + " samples");

    return Result::ok();
}

// Stores file names and not full paths, so recovery finds the files again from whichever folder it
// is given. The same entries are written for both phases, and the second write replaces the first.
juce::Result writeCommitJournal (const Instrument& instrument, const juce::File& installFolder,
                                 const std::vector<CommitEntry>& entries, const juce::String& phase)
{
    juce::String list;

    for (auto& entry : entries)
        list << (list.isEmpty() ? "" : ",") << "{\"name\":" << jsonQuote (entry.name) << ",\"bytes\":" << entry.bytes
             << ",\"temporary\":" << jsonQuote (entry.temporary.getFileName())
             << ",\"backup\":" << jsonQuote (entry.backup.getFileName())
             << ",\"had_target\":" << (entry.had_target ? "true" : "false") << "}";

    juce::String json;
    json << "{\"schema_version\":2,\"id\":" << jsonQuote (instrument.id) << ",\"phase\":" << jsonQuote (phase)
         << ",\"entries\":[" << list << "]}";

    if (! BelvarionServices::replaceFileWithText (installInProgressMarkerIn (instrument, installFolder), json))
        return Result::fail ("Nao foi possivel gravar o journal de instalacao");

    return Result::ok();
}

// Undoes entries in reverse order, so the receipt goes before the files it describes. An entry
// that was never started has no temporary, no backup and no committed flag, and is left alone. A
// problem does not stop the loop: the remaining entries are still restored and the first problem
// is returned.
juce::Result rollbackCommitEntries (std::vector<CommitEntry>& entries, bool fromJournal)
{
    juce::String firstProblem;
    const auto note = [&] (const juce::String& problem)
    {
        if (firstProblem.isEmpty())
            firstProblem = problem;
    };

    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
    {
        if (entry->temporary.existsAsFile() && ! deleteWithRetries (entry->temporary))
            note ("Falha ao limpar " + entry->temporary.getFileName());

        // After an interruption no flag says which targets are new, so it is worked out. With no
        // earlier file, whatever stands at the target is new. With an earlier file and a backup,
        // the old one has moved away and the target is new. With an earlier file but no backup,
        // the target is still the old file and must stay.
        const bool targetIsOurs = fromJournal ? (! entry->had_target || entry->backup.existsAsFile()) : entry->committed;

        if (targetIsOurs && entry->target.existsAsFile() && ! deleteWithRetries (entry->target))
            note ("Falha ao remover commit parcial " + entry->target.getFileName());

        if (entry->backup.existsAsFile())
        {
            // Also clears what a failed move may have left at a target whose entry was never
            // marked committed. The result can be ignored, because the move below fails if the
            // target is still in the way.
            deleteWithRetries (entry->target);

            if (! moveWithRetries (entry->backup, entry->target))
                note ("Falha ao restaurar " + entry->target.getFileName());
        }
    }

    return firstProblem.isEmpty() ? Result::ok() : Result::fail (firstProblem);
}

// Brings a staged file into the install folder under its temporary name, by rename if possible and
// by copy otherwise. The final step to the target is then a move within one folder.
juce::Result prepareStagedFileForCommit (const juce::File& source, const juce::File& temporary, juce::int64 largestBytes)
{
    if (pathExists (temporary) && ! deleteWithRetries (temporary))
        return Result::fail ("Nao foi possivel limpar o temporario de destino");

    if (pathExists (source) && renameWithRetries (source, temporary, retries, retryDelayMs))
        return Result::ok();

    // The rename attempts may have ended with something at the destination, and the copy must
    // start from nothing.
    if (pathExists (temporary) && ! deleteWithRetries (temporary))
        return Result::fail ("Nao foi possivel reiniciar o temporario de destino");

    // A copy needs the room a rename does not.
    if (BelvarionServices::freeBytesOnVolume (temporary.getParentDirectory()) < largestBytes + copySpaceMargin)
        return Result::fail ("Espaco insuficiente para fallback seguro de copia");

    // The room asked for is that of the largest file of the payload plus 256 MiB, whichever file
    // is being copied: with a largest file of 100 MiB, 356 MiB must be free.
    if (belvarion::files::copyRegularFile (source, temporary))
    {
        deleteWithRetries (source);
        return Result::ok();
    }

    deleteWithRetries (temporary);
    return Result::fail ("Nao foi possivel preparar o arquivo no destino");
}

// Works by name prefix alone and needs no journal. A missing folder has nothing to clean and
// succeeds; the first file that cannot be deleted ends the sweep.
juce::Result removeNamespacedInstallerArtifacts (const Instrument& instrument, const juce::File& folder,
                                                 const juce::String& kind)
{
    if (! folder.isDirectory())
        return Result::ok();

    const auto prefix = installerArtifactPrefix (kind, instrument);

    for (auto& file : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
        if (file.getFileName().startsWith (prefix) && ! deleteWithRetries (file))
            return Result::fail ("Nao foi possivel limpar " + file.getFileName());

    return Result::ok();
}

// The caller must already hold installerCommitMutex(), as this does not lock it. On failure a
// schema 2 journal stays in place, so the next call tries again.
juce::Result recoverInterruptedInstallUnlocked (const Instrument& instrument, const juce::File& installFolder)
{
    const auto journalFile = installInProgressMarkerIn (instrument, installFolder);

    // Without a journal only temporaries are removed. Backups are left, since nothing says whether
    // one holds the sole copy of an earlier file.
    if (! pathExists (journalFile))
        return removeNamespacedInstallerArtifacts (instrument, installFolder, "installing");

    juce::String text;

    if (! BelvarionServices::readSmallTextFile (journalFile, journalByteLimit, text, true))
        return Result::fail ("Journal de instalacao invalido");

    juce::var journal;
    const bool parsed = BelvarionServices::parseJsonStrict (text, journal).wasOk()
                        && BelvarionServices::isJsonObject (journal);

    // Text that does not parse, or a schema version that is missing or below 2, takes this way.
    if (! parsed || integerMember (journal, "schema_version") < 2)
    {
        // The plain marker of an older release: nothing says what moved, only its temporaries can go.
        if (auto swept = removeNamespacedInstallerArtifacts (instrument, installFolder, "installing"); swept.failed())
            return swept;

        if (! journalFile.deleteFile())
            return Result::fail ("Nao foi possivel remover marcador legado interrompido");

        return Result::ok();
    }

    std::vector<CommitEntry> entries;

    if (auto read = readJournalEntries (instrument, journal, installFolder, entries); read.failed())
        return read;

    // Any phase other than "committed" is undone. A committed install keeps its new files and goes
    // straight to the clean-up.
    if (commitMember (journal, "phase").toString() != "committed")
    {
        if (auto rolledBack = rollbackCommitEntries (entries, true); rolledBack.failed())
            return rolledBack;

        reachLibraryInstallPhase ("timbre-recovery-rolled-back");
    }

    // This must follow the rollback, which needs the backups to restore from. After a commit the
    // backups are the replaced files, no longer wanted.
    for (auto& entry : entries)
        for (auto* file : { &entry.temporary, &entry.backup })
            if (file->existsAsFile() && ! deleteWithRetries (*file))
                return Result::fail ("Nao foi possivel limpar " + file->getFileName());

    // The journal goes last: while it exists, an interrupted clean-up can be repeated from its
    // entries.
    if (! deleteWithRetries (journalFile))
        return Result::fail ("Nao foi possivel finalizar recuperacao do journal");

    BelvarionServices::syncFolder (installFolder);
    return Result::ok();
}

//==============================================================================
CommitOutcome commitStagingTransaction (const Instrument& instrument, const juce::File& staging,
                                        const juce::File& installFolder, const std::function<bool()>& shouldCancel,
                                        const std::function<void (int, int)>& onCommitProgress)
{
    CommitOutcome outcome;
    std::vector<juce::File> files;
    juce::int64 largest = 0;

    outcome.result = validateStagingPayload (instrument, staging, files, outcome.files, outcome.audioFileCount, largest);

    if (outcome.result.failed())
        return outcome;

    // The empty File is what an entry with an unsafe folder or identifier yields, and it is
    // refused here before anything is created.
    if (installFolder == juce::File() || ! installFolder.createDirectory().wasOk() || ! installFolder.isDirectory())
    {
        outcome.result = Result::fail ("Nao foi possivel criar a pasta do timbre");
        return outcome;
    }

    // Held until return, so `shouldCancel` and `onCommitProgress` run under it and must not start
    // another commit or wait for a thread that does.
    const std::lock_guard<std::mutex> lock (installerCommitMutex());

    // An earlier journal must be settled first: writing the new one over it would lose the names
    // of the backups it refers to.
    if (outcome.result = recoverInterruptedInstallUnlocked (instrument, installFolder); outcome.result.failed())
        return outcome;

    std::vector<CommitEntry> entries;
    const auto count = (int) files.size();

    for (int j = 0; j < count; ++j)
    {
        CommitEntry entry;
        entry.name = outcome.files[(size_t) j].name;
        entry.bytes = outcome.files[(size_t) j].bytes;
        entry.source = files[(size_t) j];
        entries.push_back (entry);
    }

    // The receipt is one more entry, always the last and without a source file, so that journal
    // and rollback treat it like any other file.
    entries.push_back ({});
    entries.back().name = installedMarkerName (instrument.id);

    for (auto& entry : entries)
    {
        entry.target = installFolder.getChildFile (entry.name);
        entry.temporary = installFolder.getChildFile (freshArtifactName ("installing", instrument));
        entry.backup = installFolder.getChildFile (freshArtifactName ("backup", instrument));
        // Recorded before anything moves. Rollback relies on it to tell an earlier file from a new
        // one.
        entry.had_target = entry.target.existsAsFile();
    }

    if (outcome.result = writeCommitJournal (instrument, installFolder, entries, "committing"); outcome.result.failed())
        return outcome;

    reachLibraryInstallPhase ("timbre-journal-committing");

    // From the first move to the "committed" journal, any failure puts the folder back as it was.
    const auto transaction = [&]() -> Result
    {
        for (int j = 0; j < count; ++j)
        {
            auto& entry = entries[(size_t) j];

            // Asked before each file and not after the last one. A cancel takes the same way as a
            // failure, so files already placed are rolled back.
            if (shouldCancel != nullptr && shouldCancel())
                return Result::fail ("Cancelado");

            if (auto prepared = prepareStagedFileForCommit (entry.source, entry.temporary, largest); prepared.failed())
                return Result::fail ("Falha ao preparar " + entry.name + ": " + prepared.getErrorMessage());

            // The old file moves away only once the new one waits beside it, so a slow or failed
            // copy leaves the old file in place.
            if (entry.had_target && ! moveWithRetries (entry.target, entry.backup))
                return Result::fail ("Falha ao criar rollback de " + entry.name);

            if (! moveWithRetries (entry.temporary, entry.target))
                return Result::fail ("Falha ao instalar " + entry.name);

            // Set only after the move. Set earlier, a failure would let rollback delete a target
            // that is still the earlier file.
            entry.committed = true;

            if (onCommitProgress != nullptr)
                onCommitProgress (j + 1, count);

            reachLibraryInstallPhase ("timbre-file-committed");
        }

        // Compares names and sizes, not contents, before the receipt is written, so the receipt
        // claims only files found in place.
        for (auto& identity : outcome.files)
        {
            const auto placed = installFolder.getChildFile (identity.name);

            if (! placed.existsAsFile() || placed.getSize() != identity.bytes)
                return Result::fail ("Commit final divergente: " + identity.name);
        }

        auto& receipt = entries.back();

        if (auto written = writeReceipt (receipt, receiptJson (instrument, outcome.files, outcome.audioFileCount));
            written.failed())
            return written;

        if (receipt.had_target && ! moveWithRetries (receipt.target, receipt.backup))
            return Result::fail ("Falha ao preservar recibo anterior");

        if (! moveWithRetries (receipt.temporary, receipt.target))
            return Result::fail ("Falha ao registrar o timbre instalado");

        receipt.committed = true;
        BelvarionServices::syncFolder (installFolder);
        reachLibraryInstallPhase ("timbre-receipt-placed");

        // If this write fails the transaction fails too, and everything including the receipt is
        // rolled back.
        return writeCommitJournal (instrument, installFolder, entries, "committed");
    };

    if (auto committed = transaction(); committed.failed())
    {
        // The flags in memory are exact here, so nothing has to be worked out from the files as
        // after an interruption.
        if (auto rolledBack = rollbackCommitEntries (entries, false); rolledBack.failed())
        {
            // The journal stays: the next recovery finishes what this rollback could not.
            outcome.result = Result::fail (committed.getErrorMessage() + ". " + rolledBack.getErrorMessage());
            return outcome;
        }

        // The caller sees why the commit failed, for example "Cancelado", unless the clean-up
        // fails as well; then its message takes the place.
        outcome.result = committed;

        if (auto swept = removeNamespacedInstallerArtifacts (instrument, installFolder, "installing"); swept.failed())
            outcome.result = swept;
        else if (const auto journal = installInProgressMarkerIn (instrument, installFolder);
                 pathExists (journal) && ! journal.deleteFile())
            outcome.result = Result::fail ("Rollback concluido, mas o journal nao pode ser removido");

        BelvarionServices::syncFolder (installFolder);
        return outcome;
    }

    reachLibraryInstallPhase ("timbre-committed");

    // Installed from here on: a problem of the clean-up is reported, and the journal left for the next recovery.
    for (auto& entry : entries)
    {
        // Backups are deleted while the journal still exists. The other way round, an interruption
        // would leave backups behind that the sweep without a journal does not touch.
        if (entry.backup.existsAsFile() && ! deleteWithRetries (entry.backup))
        {
            outcome.result = Result::fail ("Instalado, mas o backup nao pode ser limpo: " + entry.backup.getFileName());
            return outcome;
        }
    }

    if (outcome.result = removeNamespacedInstallerArtifacts (instrument, installFolder, "installing");
        outcome.result.failed())
        return outcome;

    if (! deleteWithRetries (installInProgressMarkerIn (instrument, installFolder)))
    {
        // A failed result does not always mean that nothing was installed: from the "committed"
        // phase on, the new files and the receipt stay.
        outcome.result = Result::fail ("Instalado, mas o journal nao pode ser removido");
        return outcome;
    }

    BelvarionServices::syncFolder (installFolder);
    outcome.result = Result::ok();
    return outcome;
}

} // namespace BelvarionTimbreCatalog
