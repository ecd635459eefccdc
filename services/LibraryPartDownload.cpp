// Pack parts: one part file at a time, resumed with a range request, copied to exactly its declared size and checked
// against its digest before extraction.

#include "services/LibraryInstaller.h"
#include "services/DistributionConfig.h"
#include "services/DistributionValues.h"
#include "services/LibraryWorkFiles.h"

namespace BelvarionServices
{
namespace
{
    using juce::Result;

    constexpr int connectTimeoutMs = 12000;
    constexpr size_t partWriteBuffer = 16384;
    // Added on top of the computed need in ensureStreamingInstallSpace, so that an install that
    // passes the check still leaves room on the volume.
    constexpr juce::int64 spaceMargin = 268435456; // 256 MiB

    // Turns the zero-based index into the text shown to the user: index 0 of 3 gives "1 de 3". A
    // count of 0 is raised to 1.
    juce::String partLabel (int index, int count)
    {
        return juce::String (index + 1) + " de " + juce::String (juce::jmax (1, count));
    }
}

// Compares the free space with what is still to come: the unpacked bytes not yet done, the largest
// download left, a reserve per entry and the margin. installPart calls it before each part that is
// not extracted yet, so the need shrinks as the journal's counters grow.
juce::Result LibraryInstaller::ensureStreamingInstallSpace (const juce::File& libraries,
                                                           const LibraryInstallResumeState& state)
{
    const auto maximum = std::numeric_limits<juce::int64>::max();
    juce::int64 doneBytes = 0, doneEntries = 0;
    bool valid = true;

    for (auto& part : state.parts)
        valid = valid && addWithin (doneBytes, part.expandedBytes, maximum)
                && addWithin (doneEntries, part.entryCount, maxPackEntries);

    // More bytes done than the pack holds would make the remainder below negative, so such a
    // journal is refused before its counters are used.
    if (! valid || pack.installedBytes < 0 || doneBytes > pack.installedBytes)
        return Result::fail ("Journal de instalacao possui contadores invalidos");

    juce::int64 remainingDownload = 0;
    const auto count = (int) state.parts.size();

    for (int i = 0; i < count; ++i)
    {
        const auto& part = state.parts[(size_t) i];

        if (part.extracted)
            continue;

        const auto file = partFileFor (libraries, i, count);
        const auto onDisk = file.existsAsFile() ? file.getSize() : 0;
        // An oversized file counts as nothing, since installPart deletes it and starts again. Of
        // 1000 declared bytes, 400 on disk leave 600 to fetch, while 1200 on disk leave the full
        // 1000.
        const auto position = onDisk <= part.downloadBytes ? onDisk : 0;
        // The largest remainder is kept, not the sum: parts with 300 and 500 bytes left count as
        // 500.
        remainingDownload = juce::jmax (remainingDownload, part.downloadBytes - position);
    }

    juce::int64 needed = pack.installedBytes - doneBytes;

    // The entry reserve assumes a pack of maxPackEntries, less the entries already done. The last
    // test keeps needed + spaceMargin below from overflowing.
    if (needed < 0 || remainingDownload < 0 || ! addWithin (needed, remainingDownload, maximum)
        || ! addWithin (needed, (maxPackEntries - doneEntries) * entryDiskReserve, maximum)
        || needed > maximum - spaceMargin)
        return Result::fail ("Tamanho da instalacao excede o limite suportado");

    const auto freeBytes = freeBytesOnVolume (libraries);

    // Zero is treated like an unreadable value, so a full volume ends here too and not in the
    // message with the missing amount.
    if (freeBytes <= 0)
        return Result::fail ("Nao foi possivel confirmar o espaco livre do aparelho");

    const auto required = needed + spaceMargin;

    if (freeBytes >= required)
        return Result::ok();

    return Result::fail ("Espaco insuficiente. Libere pelo menos " + humanBytes (required - freeBytes)
                         + " para continuar a instalacao por partes.");
}

// Turns the outcome of the digest into a Result with its own message. The part file is not touched
// on any outcome; installPart decides whether it is deleted.
juce::Result LibraryInstaller::calculatePartSha256 (const juce::File& partFile, juce::String& digest)
{
    switch (sha256OfFile (partFile, [this] { return cancelled(); }, digest))
    {
        case FileDigestStatus::ok:        return Result::ok();
        case FileDigestStatus::cancelled: return Result::fail ("Verificacao cancelada. A parte foi preservada para retomar.");
        case FileDigestStatus::unopened:  return Result::fail ("Nao foi possivel abrir a parte para verificacao");
        case FileDigestStatus::unreadable: break;
    }

    return Result::fail ("Falha ao ler a parte durante a verificacao");
}

// Takes one part from whatever state an earlier run left to extracted: already extracted, complete
// on disk, partly on disk or absent. `index` must be a valid position in state.parts, which is
// read without a bounds check.
juce::Result LibraryInstaller::installPart (const juce::File& libraries, const juce::File& staging,
                                           LibraryInstallResumeState& state, const LibraryPart& part, int index,
                                           int count)
{
    const auto partFile = partFileFor (libraries, index, count);
    const auto p = juce::String (index + 1);

    if (state.parts[(size_t) index].extracted)
    {
        // An earlier run can have ended after the extraction was recorded but before the archive
        // was deleted, so the leftover is removed here.
        if (pathExists (partFile) && ! partFile.deleteFile())
            return Result::fail ("Uma parte ja instalada nao pode ser liberada");

        publishPart (index, count, 1.0, "Parte " + p + " retomada do staging");
        return Result::ok();
    }

    if (auto space = ensureStreamingInstallSpace (libraries, state); space.failed())
        return space;

    juce::int64 resumePosition = 0;

    if (partFile.existsAsFile())
    {
        resumePosition = partFile.getSize();

        // More bytes than declared cannot be the start of this part, so there is nothing to resume
        // from.
        if (resumePosition < 0 || resumePosition > part.downloadBytes)
        {
            if (! partFile.deleteFile() && pathExists (partFile))
                return Result::fail ("Nao foi possivel remover uma parte de tamanho invalido");

            resumePosition = 0;
        }
    }

    // A complete file needs no connection, only its digest. This is also where a run cancelled
    // after the download picks up again.
    if (resumePosition == part.downloadBytes)
    {
        publishPart (index, count, 0.52, "Verificando parte concluida " + partLabel (index, count) + "...");
        juce::String digest;

        if (auto hashed = calculatePartSha256 (partFile, digest); hashed.failed())
            return hashed;

        if (digest.equalsIgnoreCase (part.sha256))
            return extractValidatedPart (libraries, partFile, staging, state, index);

        // The right size with the wrong digest cannot be repaired by a range request: the part is
        // fetched once more from byte 0.
        if (! partFile.deleteFile())
            return Result::fail ("Nao foi possivel reiniciar uma parte corrompida");

        resumePosition = 0;
    }

    if (auto downloaded = downloadPart (partFile, part, resumePosition, index, count); downloaded.failed())
        return downloaded;

    publishPart (index, count, 0.52, "Verificando parte " + partLabel (index, count) + "...");
    juce::String digest;

    if (auto hashed = calculatePartSha256 (partFile, digest); hashed.failed())
        return hashed;

    // The file has its full size here. Left in place, it would be hashed and rejected again on the
    // next run before a new download could begin.
    if (! digest.equalsIgnoreCase (part.sha256))
        return Result::fail (partFile.deleteFile() ? "Checksum incorreto na parte " + p + ". O arquivo foi descartado."
                                                   : juce::String ("Checksum incorreto e a parte corrompida nao pode "
                                                                   "ser removida"));

    if (cancelled())
        return Result::fail ("Instalacao cancelada. O ZIP validado e o staging foram preservados para retomar.");

    publishPart (index, count, 0.56, "Validando estrutura da parte " + p + "...");
    return extractValidatedPart (libraries, partFile, staging, state, index);
}

// Fetches the missing bytes into partFile and returns ok only when the file holds exactly
// part.downloadBytes. The digest is left to installPart. Most failures keep the received bytes for
// a resume; a refused or mismatched range deletes them.
juce::Result LibraryInstaller::downloadPart (const juce::File& partFile, const LibraryPart& part,
                                            juce::int64 resumePosition, int index, int count)
{
    const auto p = juce::String (index + 1);
    const juce::String cancelledMessage ("Download cancelado. O arquivo parcial esta vinculado ao journal e foi "
                                         "preservado para retomar.");

    juce::String headers ("Accept: application/zip\n");

    // With 4096 bytes on disk the header reads "Range: bytes=4096-", which asks for the rest from
    // the first missing byte, as offsets start at 0.
    if (resumePosition > 0)
        headers << "Range: bytes=" << resumePosition << "-\n";

    publishPart (index, count, 0.01, count < 2 ? juce::String ("Conectando...")
                                               : "Conectando a parte " + partLabel (index, count) + "...");

    std::shared_ptr<DistributionStream> stream (openDistributionStream (part.downloadUrl));

    if (stream == nullptr)
        return Result::fail ("Falha no download da parte " + p + " (HTTP 0)");

    stream->withConnectionTimeout (connectTimeoutMs).withNumRedirectsToFollow (0).withExtraHeaders (headers);
    // Registered before cancelled() is read: in the other order, a cancel arriving between the two
    // steps would find no registered stream.
    ActiveDownload::Registration registration (activeDownload, stream);

    if (cancelled())
    {
        stream->cancel();
        return Result::fail (cancelledMessage);
    }

    reachLibraryInstallPhase ("part-connecting");
    const bool connected = stream->connect (nullptr);
    const auto status = stream->getStatusCode();
    const auto responseHeaders = stream->getResponseHeaders();

    if (cancelled())
        return Result::fail (cancelledMessage);

    // A stream that already met an error after a good status (a short body that arrived during the connect) still
    // holds the bytes it received: the copy takes them and then reports the early end, keeping them for a resume.
    if (! connected || (status != 200 && status != 206))
    {
        // 416 means the server cannot serve the range. Without the partial file, the next attempt
        // sends no range; if it cannot be deleted, the general HTTP message below is returned.
        if (status == 416 && resumePosition > 0)
        {
            partFile.deleteFile();

            if (! pathExists (partFile))
                return Result::fail ("O servidor rejeitou a retomada. Tente novamente para reiniciar a parte.");
        }

        return Result::fail ("Falha no download da parte " + p + " (HTTP " + juce::String (status)
                             + ")");
    }

    juce::int64 start = 0;

    if (status == 200)
    {
        // 200 carries the whole body even when a range was asked for. Appending it to the old
        // bytes would corrupt the part, so the file goes and start stays 0.
        if (pathExists (partFile) && ! partFile.deleteFile())
            return Result::fail ("Nao foi possivel reiniciar o download");
    }
    else
    {
        // A 206 is accepted only if its range fits the resume position and the declared size;
        // other bytes would be written at the wrong offset.
        if (! contentRangeMatches (responseHeaders.getValue ("Content-Range", {}), resumePosition, part.downloadBytes))
        {
            stream->cancel();
            partFile.deleteFile();
            return Result::fail (pathExists (partFile) ? "Content-Range invalido e a parte antiga nao pode ser removida"
                                                       : "Servidor respondeu uma faixa invalida. A parte sera "
                                                         "reiniciada.");
        }

        start = resumePosition;
    }

    juce::int64 written = start;
    Result copied = Result::ok();

    {
        // The inner block closes the file before the function returns, so that installPart hashes
        // a finished file.
        juce::FileOutputStream out (partFile, partWriteBuffer);

        // JUCE opens an existing file at its end. Position and truncation together make the file
        // exactly `start` bytes long before the first write.
        if (! out.openedOk() || ! out.setPosition (start) || out.getPosition() != start || out.truncate().failed())
            return Result::fail ("Nao foi possivel gravar o download");

        const auto size = part.downloadBytes;
        const auto sizeText = humanBytes (size);
        bool firstBlock = true;

        copied = copyExactDownloadBytes (
            *stream, out, start, size, [this] { return cancelled(); },
            [&] (juce::int64 now)
            {
                // std::exchange yields true only on the first call, so the phase is reported once
                // per download.
                if (std::exchange (firstBlock, false))
                    reachLibraryInstallPhase ("part-downloading");

                const auto received = humanBytes (now);
                // The download fills 0.02 to 0.50 of the part's progress: 50 of 200 bytes give
                // 0.02 + 0.48 * 0.25 = 0.14. The digest check follows at 0.52.
                publishPart (index, count, juce::jlimit (0.0, 1.0, 0.02 + 0.48 * (double) now / (double) size),
                             count < 2 ? "Baixando " + received + " de " + sizeText
                                       : "Baixando parte " + partLabel (index, count) + " - " + received + " de "
                                             + sizeText);
            },
            written);

        // Nothing after the declared size is read.
        if (copied.wasOk())
            stream->cancel();

        // Buffered bytes may meet a full disk only here, so the stream's status is read after the
        // flush and reported ahead of the copy's own result.
        out.flush();

        if (out.getStatus().failed())
            return Result::fail ("Erro ao confirmar os samples no armazenamento");
    }

    // Tested before copied.failed(), because a cancel can also make the copy fail and would then
    // be shown as an incomplete download.
    if (cancelled())
        return Result::fail (cancelledMessage);

    if (copied.failed())
        return Result::fail ("Download incompleto na parte " + p + ": " + copied.getErrorMessage());

    if (written != part.downloadBytes)
        return Result::fail ("Download incompleto na parte " + p);

    return Result::ok();
}

} // namespace BelvarionServices
