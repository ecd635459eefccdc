#include "services/LibraryInstaller.h"
#include "services/DistributionConfig.h"
#include "services/DistributionValues.h"
#include "services/LibraryMarker.h"
#include "services/LibraryTransactions.h"
#include "services/LibraryWorkFiles.h"

namespace BelvarionServices
{
namespace
{
    // The pack ids whose installers are running: two installers of one pack would share its part files, its
    // journal and its staging folder.
    InstallIdRegistry& runningPackInstalls()
    {
        static InstallIdRegistry registry;
        return registry;
    }

}

LibraryInstaller::LibraryInstaller (LibraryPack p, ProgressCallback progress, CompletionCallback completion)
    : juce::Thread ("Belvarion library installer"), pack (std::move (p)), progressCallback (std::move (progress)),
      completionCallback (std::move (completion))
{
}

LibraryInstaller::~LibraryInstaller()
{
    cancel();
    stopThread (-1);
}

void LibraryInstaller::cancel()
{
    signalThreadShouldExit();
    activeDownload.cancel();
}

bool LibraryInstaller::isPackInstallRunning (const juce::String& id)
{
    return runningPackInstalls().isRunning (id);
}

void LibraryInstaller::run()
{
    auto result = juce::Result::fail ("Esta biblioteca ja esta sendo instalada.");

    {
        // Released before the result is posted, so that a completion callback may start the next attempt at once.
        const ScopedInstallClaim claim (runningPackInstalls(), pack.id);

        if (claim.claimed())
            result = install();
    }

    deliverFinished (result);
}

void LibraryInstaller::publish (float fraction, const juce::String& text)
{
    if (progressCallback == nullptr || ! progressThrottle.admit (fraction))
        return;

    juce::MessageManager::callAsync ([callback = progressCallback, fraction, text] { callback (fraction, text); });
}

void LibraryInstaller::publishPart (int index, int count, double position, const juce::String& text)
{
    const auto n = juce::jmax (1, count);
    publish ((float) (((index + position) / n) * 0.92 + 0.02), text);
}

void LibraryInstaller::deliverFinished (const juce::Result& result)
{
    if (completionCallback == nullptr)
        return;

    juce::MessageManager::callAsync ([callback = completionCallback, result] { callback (result); });
}

juce::Result LibraryInstaller::install()
{
    using juce::Result;

    if (! pack.canDownload() || ! isSafeIdentifier (pack.id) || ! isSafeIdentifier (pack.installFolder))
        return Result::fail ("Pack sem URL segura ou checksum valido");

    const auto libraries = librariesFolder();

    if (libraries == juce::File() || ! libraries.createDirectory().wasOk() || ! libraries.isDirectory())
        return Result::fail ("Nao foi possivel preparar o armazenamento");

    if (! recoverLibraryTransactions())
        return Result::fail ("Uma instalacao anterior precisa ser recuperada antes de continuar");

    const auto parts = downloadPartsFor (pack);
    LibraryInstallResumeState state;
    juce::File staging;

    {
        const std::lock_guard<std::recursive_mutex> lock (libraryTransactionMutex());
        auto prepared = prepareTransactionArea (libraries);

        if (prepared.wasOk())
            prepared = prepareOrResumeInstall (libraries, parts, state, staging);

        if (prepared.failed())
            return prepared;
    }

    if (cancelled())
        return Result::fail ("Instalacao cancelada. O staging e o journal foram preservados para retomar.");

    if (auto space = ensureStreamingInstallSpace (libraries, state); space.failed())
        return space;

    const auto count = (int) parts.size();

    for (int i = 0; i < count; ++i)
    {
        if (cancelled())
            return Result::fail ("Instalacao cancelada. Partes concluidas, staging e journal foram preservados para "
                                 "retomar.");

        if (auto step = installPart (libraries, staging, state, parts[(size_t) i], i, count); step.failed())
            return step;
    }

    if (cancelled())
        return Result::fail ("Instalacao cancelada. O staging completo foi preservado antes da ativacao.");

    juce::int64 byteSum = 0, entrySum = 0, fileSum = 0;
    bool sumsValid = true;

    for (auto& part : state.parts)
        sumsValid = sumsValid && addWithin (byteSum, part.expandedBytes, std::numeric_limits<juce::int64>::max())
                    && addWithin (entrySum, part.entryCount, maxPackEntries)
                    && addWithin (fileSum, part.fileCount, maxPackEntries);

    if (! sumsValid || byteSum != pack.installedBytes || entrySum < 1 || fileSum < 1 || fileSum > entrySum)
        return Result::fail ("Pack expandido nao corresponde ao tamanho declarado");

    StagingInspection found;

    if (auto inspected = inspectStagingContents (staging, found); inspected.failed())
        return inspected;

    if (found.fileCount != fileSum || found.byteTotal != byteSum)
        return Result::fail ("Conteudo real do staging nao corresponde ao journal");

    if (! containsSupportedLibrarySample (staging))
        return Result::fail ("Pack instalado nao contem nenhum sample de audio suportado");

    if (! writeLibraryMarker (staging, pack, byteSum, (int) fileSum))
        return Result::fail ("Falha ao finalizar o registro do pack");

    reachLibraryInstallPhase ("marker-written");

    if (cancelled())
        return Result::fail ("Instalacao cancelada. O staging completo e o journal foram preservados antes da ativacao.");

    if (auto activated = activateStaging (libraries, staging); activated.failed())
    {
        // The swap may have happened before the failure (the last journal write, say): recovery settles it, and the
        // library in place decides.
        recoverLibraryTransactions();

        if (validLibraryMarkerVersion (libraries.getChildFile (pack.installFolder), pack.id) < pack.version)
            return activated;
    }

    const auto resumeJournal = libraryInstallResumeJournal (libraries, pack.id);

    if (pathExists (resumeJournal) && ! resumeJournal.deleteFile())
        logLibraryInstall ("BIBLIOTECA: instalada; journal de retomada sera limpo na proxima manutencao");

    if (auto removed = removeAllPackPartFiles (libraries); removed.failed())
        logLibraryInstall ("BIBLIOTECA: instalada, mas sobraram partes no disco: " + removed.getErrorMessage());

    publish (1.0f, "Biblioteca instalada");
    return Result::ok();
}

} // namespace BelvarionServices
