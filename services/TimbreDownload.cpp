// Timbre downloads: one file at a time, resumed with a range request from what is on disk, copied to exactly its
// declared size and checked against its digest; numbered parts are appended to one archive, a torn assembly cut back
// to its last whole part.

#include "services/TimbreInstaller.h"
#include "services/DistributionConfig.h"
#include "services/DistributionValues.h"
#include "services/LibraryWorkFiles.h"
#include "services/TimbreCommit.h"
#include "files/RegularFiles.h"

namespace BelvarionTimbreCatalog
{
namespace
{
    using juce::Result;

    constexpr int connectTimeoutMs = 45000;
    constexpr size_t fileWriteBuffer = 16384;

    /** The parts wholly inside an archive of `size` bytes: their number and their total. */
    void assembledPrefix (const std::vector<Part>& parts, juce::int64 size, int& count, juce::int64& bytes)
    {
        // Both outputs move only after a part fits, so they always describe whole parts. With
        // parts of 100, 100 and 50 bytes and an archive of 230, the third part would end at 250,
        // so the result is count 2 and bytes 200.
        count = 0;
        bytes = 0;
        juce::int64 end = 0;

        for (auto& part : parts)
        {
            if (! BelvarionServices::addWithin (end, part.download_bytes, size))
                break;

            ++count;
            bytes = end;
        }
    }

    juce::int64 sizeOnDisk (const juce::File& file)
    {
        // A missing file counts as 0 bytes, just like an empty one, so callers can start from
        // nothing without a separate check.
        return file.existsAsFile() ? file.getSize() : 0;
    }

    bool deleteOnce (const juce::File& file)
    {
        file.deleteFile();
        return ! BelvarionServices::pathExists (file);
    }
}

juce::String timbrePartFileName (const juce::String& id, int index)
{
    // The index counts from 0 and the name from 1: index 0 gives "-p01" and index 11 gives "-p12".
    // Partial files are found again by this name after a restart, so a changed format would orphan
    // them.
    return id + "-p" + juce::String (index + 1).paddedLeft ('0', 2) + ".download.part";
}

juce::File Installer::partFileFor (const juce::File& area, int index) const
{
    return area.getChildFile (timbrePartFileName (instrument.id, index));
}

juce::int64 remainingDownloadBytes (const Instrument& instrument, const juce::File& area, const juce::File& archive)
{
    const auto total = instrument.download_bytes;
    const auto archiveBytes = sizeOnDisk (archive);
    juce::int64 have = 0;

    if (instrument.parts.empty())
    {
        // An archive larger than declared counts as nothing, because downloadUrlToFile deletes
        // such a file and starts again.
        have = archiveBytes >= 0 && archiveBytes <= total ? archiveBytes : 0;
    }
    else
    {
        int inside = 0;
        assembledPrefix (instrument.parts, archiveBytes, inside, have);

        // Starts after the parts already inside the archive, since a leftover file of one of those
        // would be counted twice.
        for (int i = inside; i < (int) instrument.parts.size(); ++i)
        {
            const auto onDisk = sizeOnDisk (area.getChildFile (timbrePartFileName (instrument.id, i)));

            if (onDisk >= 0 && onDisk <= instrument.parts[(size_t) i].download_bytes)
                BelvarionServices::addWithin (have, onDisk, std::numeric_limits<juce::int64>::max());
        }
    }

    // With parts of 100, 100 and 50, an archive of 130 and 40 bytes of the second part on disk,
    // 100 + 40 are held and 110 remain. The 30 torn bytes do not count, as
    // prepareMultipartAssembly cuts them off.
    return juce::jmax ((juce::int64) 0, total - juce::jmin (have, total));
}

juce::Result Installer::verifyFileHash (const juce::File& file, const juce::String& sha256, const juce::String& label)
{
    juce::String digest;
    const auto status = BelvarionServices::sha256OfFile (file, [this] { return cancelled(); }, digest);

    // Cancellation is tested before the digest, so an interrupted check is not taken for a corrupt
    // file. Callers ask cancelled() again before they delete anything.
    if (status == BelvarionServices::FileDigestStatus::cancelled || cancelled())
        return Result::fail ("Cancelado");

    if (status == BelvarionServices::FileDigestStatus::ok && digest.equalsIgnoreCase (sha256.trim()))
        return Result::ok();

    return Result::fail ("Hash invalido: " + label);
}

juce::Result Installer::prepareMultipartAssembly (const juce::File& area, const juce::File& archive, int& firstPart,
                                                  juce::int64& assembledBytes)
{
    // The archive's size is the only record of how far the assembly got. The outputs are the first
    // part still to append and the offset where it goes.
    const auto size = sizeOnDisk (archive);
    assembledPrefix (instrument.parts, size, firstPart, assembledBytes);

    if (size != assembledBytes)
    {
        // A torn last part (a crash while appending) or bytes beyond the archive: back to the last whole part.
        juce::FileOutputStream out (archive, fileWriteBuffer);

        // FileOutputStream opens an existing file without emptying it, and truncate cuts at the
        // current position, so the position must be set and confirmed first.
        if (! out.openedOk() || ! out.setPosition (assembledBytes) || out.getPosition() != assembledBytes)
            return Result::fail ("Nao foi possivel retomar a montagem do ZIP");

        if (out.truncate().failed())
            return Result::fail ("Nao foi possivel reparar a montagem interrompida");
    }

    // These parts are already in the archive; their files remain when a run ends between append
    // and delete. A failed delete is ignored because the parts are not read again.
    for (int i = 0; i < firstPart; ++i)
        safeDeleteFileWithRetry (partFileFor (area, i), 10, 80);

    return Result::ok();
}

juce::Result Installer::appendPartToArchive (const juce::File& partFile, const juce::File& archive, juce::int64 offset,
                                             const Part& part, int index, int count)
{
    const auto in = belvarion::files::openRegularFile (partFile);

    if (in == nullptr || sizeOnDisk (partFile) != part.download_bytes)
        return Result::fail ("Parte validada nao pode ser aberta para montagem");

    Result copied = Result::ok();

    {
        // The inner block closes the stream before the archive's size is measured below. If the
        // append stops midway, the torn tail stays and the next prepareMultipartAssembly removes
        // it.
        juce::FileOutputStream out (archive, fileWriteBuffer);

        if (! out.openedOk() || ! out.setPosition (offset) || out.getPosition() != offset)
            return Result::fail ("Sem espaco para montar o timbre");

        const auto text = "Montando parte " + juce::String (index + 1) + "/" + juce::String (count) + "...";
        juce::int64 written = 0;
        copied = BelvarionServices::copyExactDownloadBytes (
            *in, out, 0, part.download_bytes, [this] { return cancelled(); },
            [this, &text] (juce::int64) { report (0.73f, text); }, written);

        // Buffered bytes may reach the disk only here, so the status is read after the flush. A
        // disk error therefore takes precedence over the result of the copy.
        out.flush();

        if (out.getStatus().failed())
            return Result::fail ("Falha ao confirmar a montagem no disco");
    }

    if (copied.failed())
        return copied;

    juce::int64 end = offset;

    if (! BelvarionServices::addWithin (end, part.download_bytes, std::numeric_limits<juce::int64>::max())
        || end != sizeOnDisk (archive))
        return Result::fail ("Montagem incompleta do timbre");

    return Result::ok();
}

juce::Result Installer::downloadUrlToFile (const juce::String& url, const juce::File& file, juce::int64 expected,
                                           const juce::String& sha256, float from, float to, const juce::String& label)
{
    // Rejected before the disk or network is touched. A positive size is also needed for the
    // division in the progress callback.
    if (! isOfficialTimbreDownloadUrl (url) || expected <= 0 || ! BelvarionServices::isHexDigest (sha256.trim()))
        return Result::fail ("Catalogo de download invalido: " + label);

    if (! file.getParentDirectory().createDirectory().wasOk())
        return Result::fail ("Nao foi possivel preparar o download: " + label);

    auto existing = sizeOnDisk (file);

    if (existing > expected)
    {
        if (! deleteOnce (file))
            return Result::fail ("Nao foi possivel reiniciar: " + label);

        existing = 0;
    }

    if (existing == expected)
    {
        // Complete on disk: only its digest decides, no request is made.
        report (to, "Verificando download retomado...");
        auto verified = verifyFileHash (file, sha256, label);

        // A match ends here, and so does a cancel, which keeps the complete file for the next
        // attempt. Only a real mismatch goes on to delete it and download from byte 0.
        if (verified.wasOk() || cancelled())
            return verified;

        if (! deleteOnce (file))
            return Result::fail ("Download corrompido nao pode ser reiniciado: " + label);

        existing = 0;
    }

    juce::String headers ("Accept: application/zip\n");

    // With 400 of 1000 bytes on disk this sends "bytes=400-", asking for the remaining 600.
    if (existing > 0)
        headers << "Range: bytes=" << existing << "-\n";

    report (from, (existing > 0 ? "Retomando " : "Conectando ") + label);

    std::shared_ptr<BelvarionServices::DistributionStream> stream (BelvarionServices::openDistributionStream (url));

    if (stream == nullptr)
        return Result::fail ("Falha ao baixar " + label + " (HTTP 0)");

    // No redirect is followed: a 3xx answer fails the status test below, so the address checked at
    // the top is the one that serves the file.
    stream->withConnectionTimeout (connectTimeoutMs).withNumRedirectsToFollow (0).withExtraHeaders (headers);
    const BelvarionServices::ActiveDownload::Registration registration (activeDownload, stream);

    // A cancel that arrived before the registration could not reach this stream, so the flag is
    // asked once more before the connect blocks.
    if (cancelled())
    {
        stream->cancel();
        return Result::fail ("Cancelado");
    }

    const bool connected = stream->connect (nullptr);
    const auto status = stream->getStatusCode();
    const auto responseHeaders = stream->getResponseHeaders();

    if (cancelled())
        return Result::fail ("Cancelado");

    // A good status whose body already ended badly (a short answer that arrived during the connect) still holds the
    // bytes it brought: the copy takes them and then names the early end, keeping them for a resume.
    if (! connected || (status != 200 && status != 206))
    {
        // The server refuses the range, so the partial file is dropped. This attempt still fails,
        // but the next one sends no range and starts from zero.
        if (status == 416 && existing > 0)
        {
            stream->cancel();

            if (! deleteOnce (file))
                return Result::fail ("O servidor rejeitou a retomada e o parcial nao pode ser removido");
        }

        return Result::fail ("Falha ao baixar " + label + " (HTTP " + juce::String (status) + ")");
    }

    if (status == 200 && existing > 0)
    {
        // The server ignored the range: the whole file comes again.
        if (! deleteOnce (file))
            return Result::fail ("Nao foi possivel reiniciar: " + label);

        existing = 0;
    }
    else if (status == 206
             && ! BelvarionServices::contentRangeMatches (BelvarionServices::responseHeader (responseHeaders, "Content-Range"),
                                                         existing, expected))
    {
        // Bytes from another range would land at the wrong offset. The partial file is left as it
        // was and can still be resumed.
        stream->cancel();
        return Result::fail ("Servidor respondeu uma faixa invalida: " + label);
    }

    const auto announced = BelvarionServices::responseContentLength (responseHeaders);

    // -1 means that no length was announced, and the copy then enforces the size alone. Otherwise
    // it must equal what is still lacking: 600 when 400 of 1000 bytes are held.
    if (announced != -1 && announced != expected - existing)
    {
        stream->cancel();
        return Result::fail ("Tamanho HTTP divergente: " + label);
    }

    // Counts the bytes in the whole file, not those of this request, so it starts at the resumed
    // offset and is compared with the full size at the end.
    juce::int64 written = existing;
    Result copied = Result::ok();

    {
        juce::FileOutputStream out (file, fileWriteBuffer);

        if (! out.openedOk() || ! out.setPosition (existing) || out.getPosition() != existing)
            return Result::fail ("Sem espaco para baixar: " + label);

        copied = BelvarionServices::copyExactDownloadBytes (
            *stream, out, existing, expected, [this] { return cancelled(); },
            [&] (juce::int64 now)
            {
                // Maps the whole file onto the caller's range: half of it between 0.05 and 0.72
                // reports 0.385. A resumed download thus continues partway instead of at the
                // start.
                report (from + (float) juce::jlimit (0.0, 1.0, (double) now / (double) expected) * (to - from), label);
            },
            written);

        // Nothing after the declared size is read.
        if (copied.wasOk())
            stream->cancel();

        out.flush();

        if (out.getStatus().failed())
            return Result::fail ("Erro ao confirmar no disco: " + label);
    }

    if (cancelled())
        return Result::fail ("Cancelado");

    // The partial file is kept, so the next call resumes after the bytes that arrived.
    if (copied.failed())
        return Result::fail ("Download incompleto: " + label + ". " + copied.getErrorMessage());

    if (written != expected || sizeOnDisk (file) != expected)
        return Result::fail ("Tamanho incorreto: " + label);

    report (to, "Verificando " + label);
    auto verified = verifyFileHash (file, sha256, label);

    // After a cancel the full-size file stays and is verified next time without a request. If this
    // delete fails, the full-size branch above meets the file again on the next call.
    if (verified.failed() && ! cancelled())
        deleteOnce (file);

    return verified;
}

} // namespace BelvarionTimbreCatalog
