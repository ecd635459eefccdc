// Pack parts: one part file at a time, resumed with a range request, copied to exactly its declared size and checked
// against its digest before extraction.

#include "services/LibraryInstaller.h"
#include "services/DistributionConfig.h"
#include "services/LibraryWorkFiles.h"

#include <openssl/evp.h>

namespace BelvarionServices
{
namespace
{
    using juce::Result;

    constexpr int connectTimeoutMs = 12000;
    constexpr int copyBlockBytes = 131072;
    constexpr size_t partWriteBuffer = 16384;
    constexpr int hashBlockBytes = 1048576;
    constexpr juce::int64 spaceMargin = 268435456; // 256 MiB
    constexpr juce::int64 entryDiskReserve = 4096;

    bool addWithin (juce::int64& total, juce::int64 add, juce::int64 limit)
    {
        if (add < 0 || total > limit - add)
            return false;

        total += add;
        return true;
    }

    bool readDigits (const juce::String& text, juce::int64& out)
    {
        const auto piece = text.trim();

        if (! piece.containsOnly ("0123456789") || piece.length() > 18)
            return false;

        out = piece.isEmpty() ? 0 : piece.getLargeIntValue();
        return true;
    }

    juce::String partLabel (int index, int count)
    {
        return juce::String (index + 1) + " de " + juce::String (juce::jmax (1, count));
    }
}

/** Reads through to another stream until the installer is asked to stop; then it reads nothing more and remembers
    why, so a cut-short digest is never taken for the part's. */
class LibraryInstaller::CancelableHashInputStream : public juce::InputStream
{
public:
    CancelableHashInputStream (juce::InputStream& source, LibraryInstaller& owner) : in (source), installer (owner) {}

    bool sawCancellation() const noexcept { return sawCancel; }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        if (installer.cancelled())
        {
            sawCancel = true;
            return 0;
        }

        return in.read (destBuffer, maxBytesToRead);
    }

    bool isExhausted() override { return sawCancel || in.isExhausted(); }
    juce::int64 getPosition() override { return in.getPosition(); }
    juce::int64 getTotalLength() override { return in.getTotalLength(); }
    bool setPosition (juce::int64 newPosition) override { return in.setPosition (newPosition); }

private:
    juce::InputStream& in;
    LibraryInstaller& installer;
    bool sawCancel = false;
};

juce::Result copyExactDownloadBytes (juce::InputStream& input, juce::OutputStream& output, juce::int64 start,
                                     juce::int64 total, const std::function<bool()>& shouldCancel,
                                     const std::function<void (juce::int64)>& onProgress, juce::int64& written)
{
    written = start;

    if (total < start || start < 0 || total < 1)
        return Result::fail ("Faixa de download invalida");

    juce::HeapBlock<char> buffer ((size_t) copyBlockBytes);

    while (written < total)
    {
        if (shouldCancel != nullptr && shouldCancel())
            return Result::fail ("Download cancelado");

        const auto ask = (int) juce::jmin ((juce::int64) copyBlockBytes, total - written);
        const auto got = input.read (buffer.get(), ask);

        if (got < 1)
            return Result::fail ("A conexao terminou antes do tamanho esperado");

        if (got > ask)
            return Result::fail ("O servidor enviou mais dados que o solicitado");

        if (! output.write (buffer.get(), (size_t) got))
            return Result::fail ("Falha ao gravar o download");

        written += got;

        if (onProgress != nullptr)
            onProgress (written);
    }

    return Result::ok();
}

bool LibraryInstaller::contentRangeMatches (const juce::String& header, juce::int64 start, juce::int64 total)
{
    const auto trimmed = header.trim();

    if (! trimmed.startsWithIgnoreCase ("bytes "))
        return false;

    const auto rest = trimmed.substring (6).trim();
    const auto dash = rest.indexOfChar ('-');
    const auto slash = rest.indexOfChar ('/');

    if (dash <= 0 || dash + 1 >= slash)
        return false;

    juce::int64 first = 0, last = 0, length = 0;

    if (! readDigits (rest.substring (0, dash), first) || ! readDigits (rest.substring (dash + 1, slash), last)
        || ! readDigits (rest.substring (slash + 1), length))
        return false;

    return total > 0 && first == start && last == total - 1 && length == total;
}

juce::Result LibraryInstaller::ensureStreamingInstallSpace (const juce::File& libraries,
                                                           const LibraryInstallResumeState& state)
{
    const auto maximum = std::numeric_limits<juce::int64>::max();
    juce::int64 doneBytes = 0, doneEntries = 0;
    bool valid = true;

    for (auto& part : state.parts)
        valid = valid && addWithin (doneBytes, part.expandedBytes, maximum)
                && addWithin (doneEntries, part.entryCount, maxPackEntries);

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
        const auto position = onDisk <= part.downloadBytes ? onDisk : 0;
        remainingDownload = juce::jmax (remainingDownload, part.downloadBytes - position);
    }

    juce::int64 needed = pack.installedBytes - doneBytes;

    if (needed < 0 || remainingDownload < 0 || ! addWithin (needed, remainingDownload, maximum)
        || ! addWithin (needed, (maxPackEntries - doneEntries) * entryDiskReserve, maximum)
        || needed > maximum - spaceMargin)
        return Result::fail ("Tamanho da instalacao excede o limite suportado");

    const auto freeBytes = freeBytesOnVolume (libraries);

    if (freeBytes <= 0)
        return Result::fail ("Nao foi possivel confirmar o espaco livre do aparelho");

    const auto required = needed + spaceMargin;

    if (freeBytes >= required)
        return Result::ok();

    return Result::fail ("Espaco insuficiente. Libere pelo menos " + humanBytes (required - freeBytes)
                         + " para continuar a instalacao por partes.");
}

juce::Result LibraryInstaller::calculatePartSha256 (const juce::File& partFile, juce::String& digest)
{
    digest.clear();
    const auto size = partFile.existsAsFile() ? partFile.getSize() : -1;
    juce::FileInputStream file (partFile);

    if (size < 0 || ! file.openedOk())
        return Result::fail ("Nao foi possivel abrir a parte para verificacao");

    CancelableHashInputStream in (file, *this);
    std::unique_ptr<EVP_MD_CTX, decltype (&EVP_MD_CTX_free)> context (EVP_MD_CTX_new(), &EVP_MD_CTX_free);

    if (context == nullptr || EVP_DigestInit_ex (context.get(), EVP_sha256(), nullptr) != 1)
        return Result::fail ("Falha ao ler a parte durante a verificacao");

    juce::HeapBlock<char> buffer ((size_t) hashBlockBytes);
    juce::int64 hashed = 0;

    while (hashed < size)
    {
        const auto got = in.read (buffer.get(), (int) juce::jmin ((juce::int64) hashBlockBytes, size - hashed));

        if (got < 1)
            break;

        EVP_DigestUpdate (context.get(), buffer.get(), (size_t) got);
        hashed += got;
    }

    if (in.sawCancellation() || cancelled())
        return Result::fail ("Verificacao cancelada. A parte foi preservada para retomar.");

    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int hashLength = 0;

    if (hashed != size || file.getPosition() != size || file.getStatus().failed()
        || EVP_DigestFinal_ex (context.get(), hash, &hashLength) != 1 || hashLength != 32)
        return Result::fail ("Falha ao ler a parte durante a verificacao");

    digest = juce::String::toHexString (hash, (int) hashLength, 0).toLowerCase();
    return Result::ok();
}

juce::Result LibraryInstaller::installPart (const juce::File& libraries, const juce::File& staging,
                                           LibraryInstallResumeState& state, const LibraryPart& part, int index,
                                           int count)
{
    const auto partFile = partFileFor (libraries, index, count);
    const auto p = juce::String (index + 1);

    if (state.parts[(size_t) index].extracted)
    {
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

        if (resumePosition < 0 || resumePosition > part.downloadBytes)
        {
            if (! partFile.deleteFile() && pathExists (partFile))
                return Result::fail ("Nao foi possivel remover uma parte de tamanho invalido");

            resumePosition = 0;
        }
    }

    if (resumePosition == part.downloadBytes)
    {
        publishPart (index, count, 0.52, "Verificando parte concluida " + partLabel (index, count) + "...");
        juce::String digest;

        if (auto hashed = calculatePartSha256 (partFile, digest); hashed.failed())
            return hashed;

        if (digest.equalsIgnoreCase (part.sha256))
            return extractValidatedPart (libraries, partFile, staging, state, index);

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

    if (! digest.equalsIgnoreCase (part.sha256))
        return Result::fail (partFile.deleteFile() ? "Checksum incorreto na parte " + p + ". O arquivo foi descartado."
                                                   : juce::String ("Checksum incorreto e a parte corrompida nao pode "
                                                                   "ser removida"));

    if (cancelled())
        return Result::fail ("Instalacao cancelada. O ZIP validado e o staging foram preservados para retomar.");

    publishPart (index, count, 0.56, "Validando estrutura da parte " + p + "...");
    return extractValidatedPart (libraries, partFile, staging, state, index);
}

juce::Result LibraryInstaller::downloadPart (const juce::File& partFile, const LibraryPart& part,
                                            juce::int64 resumePosition, int index, int count)
{
    const auto p = juce::String (index + 1);
    const juce::String cancelledMessage ("Download cancelado. O arquivo parcial esta vinculado ao journal e foi "
                                         "preservado para retomar.");

    juce::String headers ("Accept: application/zip\n");

    if (resumePosition > 0)
        headers << "Range: bytes=" << resumePosition << "-\n";

    publishPart (index, count, 0.01, count < 2 ? juce::String ("Conectando...")
                                               : "Conectando a parte " + partLabel (index, count) + "...");

    std::shared_ptr<DistributionStream> stream (openDistributionStream (part.downloadUrl));

    if (stream == nullptr)
        return Result::fail ("Falha no download da parte " + p + " (HTTP 0)");

    stream->withConnectionTimeout (connectTimeoutMs).withNumRedirectsToFollow (0).withExtraHeaders (headers);
    ActiveDownloadRegistration registration (*this, stream);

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
        if (pathExists (partFile) && ! partFile.deleteFile())
            return Result::fail ("Nao foi possivel reiniciar o download");
    }
    else
    {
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
        juce::FileOutputStream out (partFile, partWriteBuffer);

        if (! out.openedOk() || ! out.setPosition (start) || out.getPosition() != start || out.truncate().failed())
            return Result::fail ("Nao foi possivel gravar o download");

        const auto size = part.downloadBytes;
        const auto sizeText = humanBytes (size);
        bool firstBlock = true;

        copied = copyExactDownloadBytes (
            *stream, out, start, size, [this] { return cancelled(); },
            [&] (juce::int64 now)
            {
                if (std::exchange (firstBlock, false))
                    reachLibraryInstallPhase ("part-downloading");

                const auto received = humanBytes (now);
                publishPart (index, count, juce::jlimit (0.0, 1.0, 0.02 + 0.48 * (double) now / (double) size),
                             count < 2 ? "Baixando " + received + " de " + sizeText
                                       : "Baixando parte " + partLabel (index, count) + " - " + received + " de "
                                             + sizeText);
            },
            written);

        // Nothing after the declared size is read.
        if (copied.wasOk())
            stream->cancel();

        out.flush();

        if (out.getStatus().failed())
            return Result::fail ("Erro ao confirmar os samples no armazenamento");
    }

    if (cancelled())
        return Result::fail (cancelledMessage);

    if (copied.failed())
        return Result::fail ("Download incompleto na parte " + p + ": " + copied.getErrorMessage());

    if (written != part.downloadBytes)
        return Result::fail ("Download incompleto na parte " + p);

    return Result::ok();
}

} // namespace BelvarionServices
