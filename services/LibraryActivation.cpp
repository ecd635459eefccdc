// What an install starts from (a resumed staging folder or a clean slate) and how a finished staging folder becomes
// the installed library.

#include "services/DistributionValues.h"
#include "services/LibraryInstaller.h"
#include "services/DistributionValues.h"
#include "services/LibraryMarker.h"
#include "services/LibraryTransactions.h"
#include "services/LibraryWorkFiles.h"

namespace BelvarionServices
{
namespace
{
    using juce::Result;

    bool isWorkFolderName (const juce::String& name)
    {
        return name.startsWithChar ('.') || name.startsWithIgnoreCase ("installing-")
               || name.startsWithIgnoreCase ("backup-");
    }

    /** ".<id>.download.part" or ".<id>.part-<digits>.download.part": this pack's part files and nobody else's. */
    bool isPackPartFileName (const juce::String& name, const juce::String& id)
    {
        if (name == "." + id + ".download.part")
            return true;

        const auto head = "." + id + ".part-";
        const juce::String tail (".download.part");

        if (! name.startsWith (head) || ! name.endsWith (tail) || name.length() <= head.length() + tail.length())
            return false;

        return name.substring (head.length(), name.length() - tail.length()).containsOnly ("0123456789");
    }

    Result deletePartFiles (const juce::File& libraries, const juce::String& id, const juce::StringArray& keep)
    {
        for (auto& file : libraries.findChildFiles (juce::File::findFiles, false, "*"))
        {
            const auto name = file.getFileName();

            if (isPackPartFileName (name, id) && ! keep.contains (name) && ! file.deleteFile())
                return Result::fail ("Nao foi possivel limpar uma parte antiga do download");
        }

        return Result::ok();
    }

}

juce::File LibraryInstaller::partFileFor (const juce::File& libraries, int index, int count) const
{
    if (count < 2)
        return libraries.getChildFile ("." + pack.id + ".download.part");

    return libraries.getChildFile ("." + pack.id + ".part-" + juce::String (index + 1) + ".download.part");
}

juce::Result LibraryInstaller::removeAllPackPartFiles (const juce::File& libraries)
{
    return deletePartFiles (libraries, pack.id, {});
}

juce::Result LibraryInstaller::removeOrphanedPartFiles (const juce::File& libraries, int count)
{
    juce::StringArray keep;

    for (int i = 0; i < count; ++i)
        keep.add (partFileFor (libraries, i, count).getFileName());

    return deletePartFiles (libraries, pack.id, keep);
}

bool LibraryInstaller::removeStagingFoldersOfPack (const juce::File& libraries, const juce::File& keep)
{
    // Only ".installing-<id>-<hex>": the staging of a pack whose id merely begins with this id and "-" is another
    // install, perhaps running or waiting to resume.
    for (auto& folder : libraries.findChildFiles (juce::File::findDirectories, false, "*"))
        if (folder != keep && isGeneratedWorkName (folder.getFileName(), ".installing-", pack.id)
            && ! removeInternalPath (libraries, folder))
            return false;

    return true;
}

juce::Result LibraryInstaller::prepareTransactionArea (const juce::File& libraries)
{
    const std::lock_guard<std::recursive_mutex> lock (libraryTransactionMutex());
    const auto legacy = libraries.getChildFile (".backup-" + pack.id);
    const auto target = libraries.getChildFile (pack.installFolder);

    if (validLibraryMarkerVersion (legacy, pack.id) >= 1 && ! pathExists (target))
    {
        if (! moveWithoutReplacing (legacy, target) || validLibraryMarkerVersion (target, pack.id) == 0)
            return Result::fail ("Nao foi possivel recuperar a biblioteca anterior");

        syncFolder (libraries);
        return Result::ok();
    }

    if (pathExists (legacy) && ! removeInternalPath (libraries, legacy))
        return Result::fail ("Nao foi possivel limpar um backup antigo");

    return Result::ok();
}

juce::Result LibraryInstaller::discardResumeArtifacts (const juce::File& libraries,
                                                      const LibraryInstallResumeState* saved)
{
    const std::lock_guard<std::recursive_mutex> lock (libraryTransactionMutex());

    if (saved != nullptr)
    {
        const auto folder = libraries.getChildFile (saved->stagingName);

        if (pathExists (folder)
            && ! (folder.isAChildOf (libraries) && isWorkFolderName (folder.getFileName())
                  && removeInternalPath (libraries, folder)))
            return Result::fail ("Nao foi possivel descartar o staging incompativel");
    }

    if (! removeStagingFoldersOfPack (libraries, {}))
        return Result::fail ("Nao foi possivel limpar uma instalacao interrompida");

    if (auto removed = removeAllPackPartFiles (libraries); removed.failed())
        return removed;

    const auto journal = libraryInstallResumeJournal (libraries, pack.id);

    if (pathExists (journal) && ! journal.deleteFile())
        return Result::fail ("Nao foi possivel limpar o journal de retomada");

    syncFolder (libraries);
    return Result::ok();
}

juce::Result LibraryInstaller::prepareOrResumeInstall (const juce::File& libraries, const std::vector<LibraryPart>& parts,
                                                      LibraryInstallResumeState& state, juce::File& staging)
{
    const std::lock_guard<std::recursive_mutex> lock (libraryTransactionMutex());
    const auto journal = libraryInstallResumeJournal (libraries, pack.id);

    if (! pathExists (journal))
    {
        if (auto discarded = discardResumeArtifacts (libraries, nullptr); discarded.failed())
            return discarded;

        LibraryInstallResumeState fresh;
        fresh.id = pack.id;
        fresh.installFolder = pack.installFolder;
        fresh.targetVersion = pack.version;
        fresh.installedBytes = pack.installedBytes;
        fresh.stagingName = ".installing-" + pack.id + "-" + newWorkNameSuffix();

        for (auto& part : parts)
        {
            LibraryInstallResumePart entry;
            entry.downloadUrl = part.downloadUrl;
            entry.sha256 = part.sha256.toLowerCase();
            entry.downloadBytes = part.downloadBytes;
            fresh.parts.push_back (entry);
        }

        const auto folder = libraries.getChildFile (fresh.stagingName);

        if (! folder.createDirectory().wasOk() || ! folder.isDirectory())
            return Result::fail ("Nao foi possivel preparar o staging persistente da biblioteca");

        if (! writeLibraryInstallResumeState (libraries, fresh))
        {
            removeInternalPath (libraries, folder);
            return Result::fail ("Nao foi possivel registrar a retomada segura da biblioteca");
        }

        syncFolder (libraries);
        state = std::move (fresh);
        staging = folder;
        return Result::ok();
    }

    LibraryInstallResumeState saved;

    if (! readLibraryInstallResumeState (journal, saved) || ! libraryInstallResumeMatchesPack (saved, pack))
    {
        if (auto discarded = discardResumeArtifacts (libraries, nullptr); discarded.failed())
            return discarded;

        return Result::fail ("A retomada salva nao pertence a esta versao do pack. Ela foi descartada com seguranca; "
                             "tente novamente.");
    }

    const auto savedStaging = libraries.getChildFile (saved.stagingName);

    if (! savedStaging.isDirectory() || savedStaging.isSymbolicLink() || ! savedStaging.isAChildOf (libraries)
        || ! isWorkFolderName (savedStaging.getFileName()))
    {
        if (auto discarded = discardResumeArtifacts (libraries, &saved); discarded.failed())
            return discarded;

        return Result::fail ("O staging da retomada estava ausente ou invalido. Ele foi descartado; tente novamente.");
    }

    juce::int64 byteSum = 0, fileSum = 0;
    bool sumsValid = true;

    for (auto& part : saved.parts)
        sumsValid = sumsValid && addWithin (byteSum, part.expandedBytes, std::numeric_limits<juce::int64>::max())
                    && addWithin (fileSum, part.fileCount, maxPackEntries);

    StagingInspection found;
    const auto inspected = inspectStagingContents (savedStaging, found);

    if (! (inspected.wasOk() && sumsValid && found.fileCount == fileSum && found.byteTotal == byteSum))
    {
        // A cancelled inspection says nothing about the staging folder: keep it for the next attempt.
        if (cancelled())
            return inspected.failed() ? inspected
                                      : Result::fail ("Instalacao cancelada. O staging e o journal foram preservados "
                                                      "para retomar.");

        if (auto discarded = discardResumeArtifacts (libraries, &saved); discarded.failed())
            return discarded;

        return Result::fail ("O staging salvo nao corresponde ao journal. A retomada foi descartada; tente novamente.");
    }

    state = saved;
    staging = savedStaging;

    if (! removeStagingFoldersOfPack (libraries, savedStaging))
        return Result::fail ("Nao foi possivel limpar um staging obsoleto");

    if (auto removed = removeOrphanedPartFiles (libraries, (int) parts.size()); removed.failed())
        return removed;

    for (int i = 0; i < (int) state.parts.size(); ++i)
    {
        const auto partFile = partFileFor (libraries, i, (int) parts.size());

        if (state.parts[(size_t) i].extracted && pathExists (partFile) && ! partFile.deleteFile())
            return Result::fail ("Parte ja instalada nao pode ser liberada do armazenamento");
    }

    return Result::ok();
}

juce::Result LibraryInstaller::activateStaging (const juce::File& libraries, const juce::File& staging)
{
    const std::lock_guard<std::recursive_mutex> lock (libraryTransactionMutex());

    const auto target = libraries.getChildFile (pack.installFolder);
    const auto backup = libraries.getChildFile (".backup-" + pack.id + "-" + newWorkNameSuffix());
    const auto journal = libraryTransactionJournal (libraries, pack.id);

    LibraryTransactionState t;
    t.id = pack.id;
    t.installFolder = pack.installFolder;
    t.stagingName = staging.getFileName();
    t.backupName = backup.getFileName();
    t.targetVersion = pack.version;

    if (pathExists (journal) && ! recoverLibraryTransaction (libraries, journal))
        return Result::fail ("Existe uma instalacao anterior que nao pode ser recuperada");

    t.previousWasValid = validLibraryMarkerVersion (target, pack.id) >= 1;

    if (! writeLibraryTransaction (libraries, t, "prepared"))
        return Result::fail ("Nao foi possivel registrar a transacao da biblioteca");

    reachLibraryInstallPhase ("prepared");

    // Puts the previous library back when it is no longer in place; false when it could not be.
    const auto restorePrevious = [&]
    {
        return pathExists (target) || (pathExists (backup) && moveWithoutReplacing (backup, target));
    };

    if (pathExists (target))
    {
        const bool moved = moveWithoutReplacing (target, backup);

        if (! moved || ! pathExists (backup)
            || (t.previousWasValid && validLibraryMarkerVersion (backup, pack.id) < 1))
            return Result::fail (restorePrevious() ? "Nao foi possivel preservar a biblioteca anterior"
                                                   : "Falha critica ao restaurar a biblioteca anterior");

        syncFolder (libraries);
        reachLibraryInstallPhase ("backup-moved");

        if (! writeLibraryTransaction (libraries, t, "backed_up"))
            return Result::fail (restorePrevious() ? "Nao foi possivel confirmar o backup da biblioteca"
                                                   : "Falha critica ao confirmar e restaurar o backup");

        reachLibraryInstallPhase ("backed-up");
    }

    const bool moved = moveWithoutReplacing (staging, target);

    if (! moved || validLibraryMarkerVersion (target, pack.id) < pack.version)
    {
        bool undone = true;

        if (pathExists (target) && ! pathExists (staging))
            undone = moveWithoutReplacing (target, staging) && undone;

        if (pathExists (backup) && ! pathExists (target))
            undone = moveWithoutReplacing (backup, target) && undone;

        syncFolder (libraries);
        return Result::fail (undone ? "Nao foi possivel ativar a biblioteca"
                                    : "Falha ao ativar e restaurar a biblioteca anterior");
    }

    syncFolder (libraries);
    reachLibraryInstallPhase ("staging-moved");

    if (! writeLibraryTransaction (libraries, t, "activated"))
        return Result::fail ("Biblioteca ativada, mas a transacao nao foi finalizada");

    reachLibraryInstallPhase ("activated");

    const bool backupGone = removeInternalPath (libraries, backup);
    reachLibraryInstallPhase ("backup-removed");
    const bool journalGone = ! pathExists (journal) || journal.deleteFile();

    if (! (backupGone && journalGone))
        logLibraryInstall ("BIBLIOTECA: ativada; limpeza transacional ficara para o proximo inicio");

    syncFolder (libraries);
    return Result::ok();
}

} // namespace BelvarionServices
