/*
 * Runs the install of one timbre on its own thread: settle an interrupted commit, download or
 * assemble the archive, verify it, extract it to staging and commit that to the install folder.
 * The archive and part files in the download area are the resume state, so they are removed after
 * success but kept by most early exits. A claim on the timbre id covers the whole run, while the
 * commit mutex is held only around recovery and, inside the commit, around the moves. Progress and
 * the final result are posted to the message thread.
 */
#include "services/TimbreInstaller.h"
#include "services/DistributionConfig.h"
#include "services/LibraryPack.h"
#include "services/LibraryWorkFiles.h"
#include "services/TimbreCommit.h"

namespace BelvarionTimbreCatalog
{
namespace
{
    using juce::Result;

    constexpr int deleteRetries = 10;
    constexpr int deleteRetryDelayMs = 80;

    // The timbre ids whose installers are running: two installers of one timbre would write the same archive,
    // part files and staging folder.
    BelvarionServices::InstallIdRegistry& runningTimbreInstalls()
    {
        // One registry per process, created on first use; a static local is initialised once even
        // when several threads arrive together.
        static BelvarionServices::InstallIdRegistry registry;
        return registry;
    }
}

Installer::Installer (Instrument entry, ProgressCallback progress, CompletionCallback completion)
    : juce::Thread ("Belvarion timbre installer"), instrument (std::move (entry)), onProgress (std::move (progress)),
      onFinished (std::move (completion))
{
}

Installer::~Installer()
{
    // The cancel must come first: stopThread with -1 waits without a limit, and a thread blocked
    // in a transfer has to be woken to end.
    cancel();
    stopThread (-1);
}

void Installer::cancel()
{
    // The exit flag is raised before the stream is aborted, so a thread woken by the abort already
    // finds the request.
    signalThreadShouldExit();
    activeDownload.cancel();
}

void Installer::run()
{
    const auto result = install();

    // The message holds copies of the callback and result, not the installer, so it can still run
    // after the installer is destroyed.
    if (onFinished != nullptr)
        juce::MessageManager::callAsync ([callback = onFinished, result] { callback (result); });
}

bool Installer::isTimbreInstallRunning (const juce::String& id)
{
    return runningTimbreInstalls().isRunning (id);
}

juce::File Installer::downloadArea()
{
    // Returns an empty File when there is no managed folder; runInstall tests for that before it
    // creates anything.
    const auto managed = BelvarionServices::managedDataFolder();
    return managed == juce::File() ? juce::File() : managed.getChildFile ("Downloads").getChildFile ("vedizur");
}

void Installer::report (float progress, const juce::String& text)
{
    if (onProgress == nullptr || ! progressThrottle.admit (progress))
        return;

    juce::MessageManager::callAsync ([callback = onProgress, progress, text] { callback (progress, text); });
}

juce::Result Installer::requireFreeSpace (const juce::File& folder, juce::int64 needed, const juce::String& what)
{
    const auto freeBytes = BelvarionServices::freeBytesOnVolume (folder);

    // An unknown amount of space stops the install instead of being taken as enough.
    if (freeBytes <= 0)
        return Result::fail ("Nao foi possivel confirmar o espaco livre para " + what);

    if (freeBytes < needed)
        return Result::fail ("Espaco insuficiente para " + what + ". Libere pelo menos "
                             + BelvarionServices::humanBytes (needed - freeBytes) + ".");

    return Result::ok();
}

juce::Result Installer::preflightDownloadSpace (const juce::File& folder, juce::int64 remaining)
{
    // Bytes already downloaded are not asked for again, as they already occupy the volume. With
    // 300 MB remaining and 700 MB installed, 1000 MB plus the margin must be free. An installed
    // size of 0 adds nothing.
    auto needed = remaining + installSpaceMargin;

    if (instrument.installed_bytes > 0)
        needed += instrument.installed_bytes;

    return requireFreeSpace (folder, needed, "baixar este timbre");
}

juce::Result Installer::installExtractedFiles (const juce::File& staging)
{
    // The commit locks installerCommitMutex itself, so the caller must not hold it. Progress runs
    // from 0.92 to 0.99: 5 of 10 files report 0.955, and jmax prevents a division by zero.
    return commitStagingTransaction (instrument, staging, instrument.installFolder(), [this] { return cancelled(); },
                                     [this] (int done, int total)
                                     {
                                         report (0.92f + 0.07f * (float) done / (float) juce::jmax (1, total),
                                                 "Instalando " + juce::String (done) + "/" + juce::String (total) + "...");
                                     })
        .result;
}

void Installer::removeDownloadArtifacts (const juce::File& area, const juce::File& archive, const juce::File& staging)
{
    if (! area.isDirectory())
        return;

    // Failures are ignored here: a leftover work file does not turn a finished install into a
    // failed one.
    staging.deleteRecursively (false);
    safeDeleteFileWithRetry (archive, deleteRetries, deleteRetryDelayMs);

    for (int i = 0; i < (int) instrument.parts.size(); ++i)
        safeDeleteFileWithRetry (partFileFor (area, i), deleteRetries, deleteRetryDelayMs);
}

juce::Result Installer::install()
{
    // Held until runInstall returns by whichever path. A second installer of the same timbre fails
    // at once instead of waiting.
    const BelvarionServices::ScopedInstallClaim claim (runningTimbreInstalls(), instrument.id);

    if (! claim.claimed())
        return Result::fail ("Este timbre ja esta sendo instalado.");

    return runInstall();
}

juce::Result Installer::runInstall()
{
    if (! instrument.ready || ! instrument.included || ! instrument.hasValidDownloadMetadata())
        return Result::fail ("Timbre ainda nao disponivel para download individual");

    const auto folder = instrument.installFolder();

    {
        // Released at the end of this block so that other timbres can commit during the download.
        // The mutex is not recursive and the commit takes it again, so it cannot be kept for the
        // whole run.
        const std::lock_guard<std::mutex> lock (installerCommitMutex());

        if (auto recovered = recoverInterruptedInstallUnlocked (instrument, folder); recovered.failed())
            return recovered;
    }

    const auto area = downloadArea();
    const auto archive = area.getChildFile (instrument.id + "-download.zip");
    const auto staging = area.getChildFile (instrument.id + "-staging");

    // Asked after the recovery, so the answer describes a settled folder and not one with half of
    // its files moved.
    if (instrument.isInstalledInFolder (folder))
    {
        // A commit that a crash stopped after it was complete leaves its archive behind: it is not needed any more.
        removeDownloadArtifacts (area, archive, staging);
        report (1.0f, "Pronto");
        return Result::ok();
    }

    report (0.02f, "Preparando download...");

    if (area == juce::File() || ! area.createDirectory().wasOk() || ! area.isDirectory())
        return Result::fail ("Nao foi possivel criar a pasta de downloads");

    // Old staged files would mix with the new extraction and upset the file count checked at
    // commit.
    if (staging.exists() && ! staging.deleteRecursively (false))
        return Result::fail ("Nao foi possivel limpar a extracao interrompida");

    if (auto space = preflightDownloadSpace (area, remainingDownloadBytes (instrument, area, archive)); space.failed())
        return space;

    const auto& name = instrument.name;
    const auto total = (double) instrument.download_bytes;

    if (instrument.parts.empty())
    {
        if (auto downloaded = downloadUrlToFile (instrument.download_url, archive, instrument.download_bytes,
                                                 instrument.sha256, 0.05f, 0.72f, "Baixando " + name);
            downloaded.failed())
            return downloaded;
    }
    else
    {
        int first = 0;
        juce::int64 assembled = 0;

        if (auto prepared = prepareMultipartAssembly (area, archive, first, assembled); prepared.failed())
            return prepared;

        const auto count = (int) instrument.parts.size();

        for (int i = first; i < count; ++i)
        {
            if (cancelled())
                return Result::fail ("Cancelado");

            const auto& part = instrument.parts[(size_t) i];
            const auto label = "Parte " + juce::String (i + 1) + "/" + juce::String (count) + " - " + name;
            // Each part gets a share of 0.05 to 0.72 by its size. With parts of 100, 100 and 50
            // bytes, the second runs from 0.318 to 0.586.
            const auto from = (float) (0.05 + 0.67 * (double) assembled / total);
            const auto to = (float) (0.05 + 0.67 * (double) (assembled + part.download_bytes) / total);
            const auto partFile = partFileFor (area, i);

            if (auto downloaded = downloadUrlToFile (part.download_url, partFile, part.download_bytes, part.sha256,
                                                     from, to, label);
                downloaded.failed())
                return downloaded;

            if (auto appended = appendPartToArchive (partFile, archive, assembled, part, i, count); appended.failed())
                return appended;

            // Advances only after the append succeeded, because it is the offset of the next part.
            assembled += part.download_bytes;
            BelvarionServices::reachLibraryInstallPhase ("timbre-part-assembled");

            // A part file that cannot be deleted is no error: its bytes are in the archive, and
            // removeDownloadArtifacts tries again at the end.
            if (! safeDeleteFileWithRetry (partFile, deleteRetries, deleteRetryDelayMs))
                juce::Logger::writeToLog ("TIMBRE-DOWNLOAD: parte validada sera limpa depois "
                                          + partFile.getFullPathName());
        }

        if (assembled != instrument.download_bytes || archive.getSize() != instrument.download_bytes)
            return Result::fail ("Montagem incompleta do timbre");
    }

    report (0.76f, "Verificando arquivo completo...");

    // The parts passed their own digests, but this one covers the assembled whole. On a mismatch
    // the archive is deleted, or the next run would take it as complete by its size; after a
    // cancel it is kept.
    if (auto verified = verifyFileHash (archive, instrument.sha256, name); verified.failed())
    {
        if (! cancelled())
            safeDeleteFileWithRetry (archive, deleteRetries, deleteRetryDelayMs);

        return verified;
    }

    report (0.8f, "Extraindo...");

    if (auto extracted = extractArchive (archive, staging); extracted.failed())
        return extracted;

    report (0.92f, "Instalando...");

    if (auto committed = installExtractedFiles (staging); committed.failed())
        return committed;

    // Runs only after the commit succeeded, so an earlier failure does not cost the downloaded
    // archive. A crash just before this line is cleaned up by the installed check above.
    removeDownloadArtifacts (area, archive, staging);
    report (1.0f, "Pronto");
    return Result::ok();
}

} // namespace BelvarionTimbreCatalog
