/*
 * Settles library swaps that were interrupted, so that the install folder ends up with either the
 * new library or the previous one. recoverLibraryTransactions finds the journals and passes each
 * to recoverLibraryTransaction, which reads it and lets TransactionRecovery choose between
 * finishing, rolling back and activating. The folders change places by renames that do not replace
 * anything, and work folders are deleted through removeInternalPath. The journal is deleted last,
 * so a settling that fails or is cut short is found again by the next call. All of this runs under
 * one process-wide lock.
 */
#include "services/LibraryTransactions.h"
#include "services/DistributionConfig.h"
#include "services/LibraryInstallJournals.h"
#include "services/LibraryMarker.h"
#include "services/LibraryWorkFiles.h"

namespace BelvarionServices
{

// Recursive because recoverLibraryTransactions holds it while recoverLibraryTransaction locks it
// again on the same thread.
std::recursive_mutex& libraryTransactionMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

bool removeInternalPath (const juce::File& root, const juce::File& path)
{
    // A missing path counts as removed, which lets a cleanup that was cut short be repeated.
    if (! pathExists (path))
        return true;

    if (root == juce::File() || ! path.isAChildOf (root))
        return false;

    // A linked folder on the way would put the real path outside the root.
    for (auto folder = path.getParentDirectory(); folder != root; folder = folder.getParentDirectory())
        if (folder.isSymbolicLink())
            return false;

    const auto name = path.getFileName();

    // Guards installed libraries: "installing-x" may be deleted, a folder named "Piano" may not.
    if (! (name.startsWithChar ('.') || name.startsWithIgnoreCase ("installing-") || name.startsWithIgnoreCase ("backup-")))
        return false;

    path.deleteRecursively (false);
    // The answer comes from the disk, so a delete that left something behind counts as failed.
    return ! pathExists (path);
}

namespace
{
    /** One journal's settling. The decision rests on what the three folders hold, never on the recorded phase: a
        crash can stop between any two moves and between a move and the journal write that follows it. */
    class TransactionRecovery
    {
    public:
        TransactionRecovery (const juce::File& librariesFolder, const juce::File& journalFile,
                             const LibraryTransactionState& state)
            : libraries (librariesFolder), journal (journalFile), t (state),
              target (libraries.getChildFile (t.installFolder)), staging (libraries.getChildFile (t.stagingName)),
              backup (libraries.getChildFile (t.backupName))
        {
        }

        // Reads the marker versions first, then which folders exist. With target version 3: a
        // target at 3 only needs cleaning up; a target at 2 with staging at 3 is swapped; a target
        // at 2 with no valid staging and no usable backup is kept. False leaves the journal for a
        // later attempt.
        bool run()
        {
            const int tv = t.targetVersion;
            const bool pv = t.previousWasValid;
            const int vT = versionOf (target), vS = versionOf (staging);

            if (vT >= tv)
                return finish();

            if (vS < tv)
            {
                if (backupUsable())
                    return rollBack();

                // Nothing to go back to: keep what the target holds when it is a library (or when there never was
                // one) and drop the leftovers.
                if (vT >= 1 || (! pv && ! pathExists (backup)))
                    return finish();

                return false;
            }

            const bool hasTarget = pathExists (target), hasBackup = pathExists (backup);

            // The old target would have to move to the backup's name, which is taken, so neither
            // folder is touched.
            if (hasTarget && hasBackup)
                return false;

            // The swap stopped before its first move: the old library still has to be set aside.
            if (hasTarget)
            {
                if (! moveWithoutReplacing (target, backup))
                    return false;

                syncFolder (libraries);
                reachLibraryInstallPhase ("recovery-backup-moved");

                if (backupUsable() && writeLibraryTransaction (libraries, t, "backed_up"))
                    return activate();

                // The backup could not be confirmed or the phase not written, so the old library
                // gets its name back.
                if (! pathExists (target) && ! moveWithoutReplacing (backup, target))
                    logLibraryInstall ("BIBLIOTECA: falha ao restaurar backup durante recuperacao");

                return false;
            }

            // The swap stopped between its two moves, and only the second is left to do.
            if (hasBackup)
                return backupUsable() && writeLibraryTransaction (libraries, t, "backed_up") && activate();

            // Neither folder exists. That is normal for a first install, but if a valid library
            // was there before, its absence is not taken as a reason to go on.
            return ! pv && activate();
        }

    private:
        int versionOf (const juce::File& folder) const { return validLibraryMarkerVersion (folder, t.id); }

        // If the previous content was not a valid library, its mere presence is enough; otherwise
        // its marker must still be valid.
        bool backupUsable() const
        {
            return pathExists (backup) && (! t.previousWasValid || versionOf (backup) >= 1);
        }

        bool rollBack()
        {
            bool targetMovedAway = false;

            if (pathExists (target))
            {
                // The rejected target takes the staging name, which frees its own for the backup
                // and lets it return if the backup cannot be moved. finish() deletes it later.
                if (! removeInternalPath (libraries, staging) || ! moveWithoutReplacing (target, staging))
                    return false;

                targetMovedAway = true;
            }

            if (moveWithoutReplacing (backup, target))
            {
                syncFolder (libraries);

                if (! t.previousWasValid || versionOf (target) >= 1)
                    return finish();
            }

            if (targetMovedAway && ! pathExists (target) && ! moveWithoutReplacing (staging, target))
                logLibraryInstall ("BIBLIOTECA: falha ao devolver destino durante recuperacao");

            return false;
        }

        // Needs a free target name. Moves staging there and reads the marker again at the new
        // place before finish() may delete the backup.
        bool activate()
        {
            if (! moveWithoutReplacing (staging, target))
            {
                if (! pathExists (target) && ! (backupUsable() && moveWithoutReplacing (backup, target)))
                    logLibraryInstall ("BIBLIOTECA: biblioteca anterior permaneceu somente no backup");

                return false;
            }

            syncFolder (libraries);
            reachLibraryInstallPhase ("recovery-staging-moved");

            if (versionOf (target) >= t.targetVersion)
                return writeLibraryTransaction (libraries, t, "activated") && finish();

            bool movesFailed = false;

            // The target must be emptied first, or the backup could not be renamed to it.
            if (! pathExists (staging) && ! moveWithoutReplacing (target, staging))
                movesFailed = true;

            const bool usable = backupUsable();

            if (usable && ! moveWithoutReplacing (backup, target))
                movesFailed = true;

            if (movesFailed || (t.previousWasValid && ! usable))
                logLibraryInstall ("BIBLIOTECA: ativacao invalida preservada para diagnostico");

            return false;
        }

        // Order matters: folders, then the resume journal, then the transaction journal. After a
        // crash in between, the remaining journal leads back here, and what is already gone counts
        // as removed.
        bool finish()
        {
            const bool stagingGone = removeInternalPath (libraries, staging);
            const bool backupGone = removeInternalPath (libraries, backup);

            if (! (stagingGone && backupGone))
                return false;

            reachLibraryInstallPhase ("recovery-folders-removed");
            const auto resume = libraryInstallResumeJournal (libraries, t.id);

            if (pathExists (resume) && ! resume.deleteFile())
                return false;

            if (pathExists (journal) && ! journal.deleteFile())
                return false;

            syncFolder (libraries);
            return true;
        }

        const juce::File libraries, journal;
        // Declared before the three folders, whose initialisers read its names; members are
        // initialised in declaration order.
        LibraryTransactionState t;
        const juce::File target, staging, backup;
    };
}

bool recoverLibraryTransaction (const juce::File& libraries, const juce::File& journal)
{
    const std::lock_guard<std::recursive_mutex> lock (libraryTransactionMutex());
    LibraryTransactionState state;

    if (! readLibraryTransaction (journal, state))
        return false;

    return TransactionRecovery (libraries, journal, state).run();
}

bool recoverLibraryTransactions()
{
    const std::lock_guard<std::recursive_mutex> lock (libraryTransactionMutex());
    const auto libraries = librariesFolder();

    if (libraries == juce::File() || ! libraries.isDirectory())
        return true;

    auto journals = libraries.findChildFiles (juce::File::findFiles, false, ".transaction-*.json");
    // Directory listings come in no fixed order; sorting by name makes the recovery order
    // repeatable.
    std::sort (journals.begin(), journals.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });

    bool allSettled = true;

    for (auto& journal : journals)
        allSettled = recoverLibraryTransaction (libraries, journal) && allSettled;

    return allSettled;
}

} // namespace BelvarionServices
