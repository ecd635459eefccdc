#include "services/InstallerSupport.h"
#include "files/RegularFiles.h"

#include <openssl/evp.h>

namespace BelvarionServices
{
namespace
{
    using juce::Result;

    constexpr int copyBlockBytes = 131072;
    constexpr int hashBlockBytes = 1048576;

    /** Decimal digits only (an empty piece reads as 0), short enough never to overflow. */
    bool readDigits (const juce::String& text, juce::int64& out)
    {
        const auto piece = text.trim();

        if (! piece.containsOnly ("0123456789") || piece.length() > 18)
            return false;

        out = piece.isEmpty() ? 0 : piece.getLargeIntValue();
        return true;
    }
}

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

bool contentRangeMatches (const juce::String& header, juce::int64 start, juce::int64 total)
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

juce::String responseHeader (const juce::StringPairArray& headers, const juce::String& name)
{
    const auto& keys = headers.getAllKeys();

    for (int i = 0; i < keys.size(); ++i)
        if (keys[i].equalsIgnoreCase (name))
            return headers.getAllValues()[i];

    return {};
}

juce::int64 responseContentLength (const juce::StringPairArray& headers)
{
    const auto value = responseHeader (headers, "Content-Length").trim();
    juce::int64 length = 0;

    if (value.isEmpty() || ! readDigits (value, length))
        return -1;

    return length;
}

void ActiveDownload::cancel()
{
    std::shared_ptr<DistributionStream> stream;

    {
        const std::lock_guard<std::mutex> lock (downloadMutex);
        stream = activeDownload;
    }

    // Outside the lock: cancelling waits for the stream's own lock, which a blocked read may hold for a moment.
    if (stream != nullptr)
        stream->cancel();
}

ActiveDownload::Registration::Registration (ActiveDownload& owner, std::shared_ptr<DistributionStream> stream)
    : slot (owner), registered (std::move (stream))
{
    const std::lock_guard<std::mutex> lock (slot.downloadMutex);
    slot.activeDownload = registered;
}

ActiveDownload::Registration::~Registration()
{
    const std::lock_guard<std::mutex> lock (slot.downloadMutex);

    if (slot.activeDownload == registered)
        slot.activeDownload.reset();
}

bool ProgressThrottle::admit (float progress)
{
    const auto now = juce::Time::getMillisecondCounterHiRes();

    if (lastReportedProgress >= 0.0f && progress < 0.9999f && std::abs (progress - lastReportedProgress) < 0.002f
        && now - lastReportMs < 200.0)
        return false;

    lastReportedProgress = progress;
    lastReportMs = now;
    return true;
}

FileDigestStatus sha256OfFile (const juce::File& file, const std::function<bool()>& shouldCancel,
                               juce::String& digest)
{
    digest.clear();
    const auto cancelled = [&] { return shouldCancel != nullptr && shouldCancel(); };

    if (cancelled())
        return FileDigestStatus::cancelled;

    const auto size = file.existsAsFile() ? file.getSize() : -1;
    const auto in = belvarion::files::openRegularFile (file);

    if (size < 0 || in == nullptr)
        return FileDigestStatus::unopened;

    std::unique_ptr<EVP_MD_CTX, decltype (&EVP_MD_CTX_free)> context (EVP_MD_CTX_new(), &EVP_MD_CTX_free);

    if (context == nullptr || EVP_DigestInit_ex (context.get(), EVP_sha256(), nullptr) != 1)
        return FileDigestStatus::unreadable;

    juce::HeapBlock<char> buffer ((size_t) hashBlockBytes);
    juce::int64 hashed = 0;

    while (hashed < size)
    {
        // A digest cut short by a cancel must never be taken for the file's.
        if (cancelled())
            return FileDigestStatus::cancelled;

        const auto got = in->read (buffer.get(), (int) juce::jmin ((juce::int64) hashBlockBytes, size - hashed));

        if (got < 1)
            break;

        EVP_DigestUpdate (context.get(), buffer.get(), (size_t) got);
        hashed += got;
    }

    if (cancelled())
        return FileDigestStatus::cancelled;

    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int hashLength = 0;

    if (hashed != size || in->getPosition() != size
        || EVP_DigestFinal_ex (context.get(), hash, &hashLength) != 1 || hashLength != 32)
        return FileDigestStatus::unreadable;

    digest = juce::String::toHexString (hash, (int) hashLength, 0).toLowerCase();
    return FileDigestStatus::ok;
}

bool InstallIdRegistry::claim (const juce::String& id)
{
    const std::lock_guard<std::mutex> l (lock);
    return running.insert (id).second;
}

void InstallIdRegistry::release (const juce::String& id)
{
    const std::lock_guard<std::mutex> l (lock);
    running.erase (id);
}

bool InstallIdRegistry::isRunning (const juce::String& id) const
{
    const std::lock_guard<std::mutex> l (lock);
    return running.count (id) > 0;
}

ScopedInstallClaim::ScopedInstallClaim (InstallIdRegistry& r, const juce::String& claimedId)
    : registry (r), id (claimedId), owns (r.claim (claimedId))
{
}

ScopedInstallClaim::~ScopedInstallClaim()
{
    if (owns)
        registry.release (id);
}

} // namespace BelvarionServices
