// Reading a ZIP's central directory and its stored entries, for backups and bundles that are copied or rewritten.

#include "nord/library/NordBackupWriter.h"
#include "files/RegularFiles.h"

#include "nord/formats/NordBytes.h"

#include <zlib.h>

namespace belvarion::nord
{

namespace
{
    constexpr uint32_t zipEndSignature = 0x06054B50u;
    constexpr uint32_t zipCentralSignature = 0x02014B50u;
    constexpr uint32_t zipLocalSignature = 0x04034B50u;
    constexpr juce::int64 zipEndSearchWindow = 22 + 65535;

    juce::String latinOrUtf8Name (const uint8_t* bytes, size_t length, bool utf8)
    {
        if (utf8)
            return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) length);

        juce::String name;
        name.preallocateBytes (length * 2);

        for (size_t i = 0; i < length; ++i)
            name += juce::String::charToString ((juce::juce_wchar) bytes[i]);

        return name;
    }
}

uint32_t NordZip::crc32Update (uint32_t crc, const void* data, size_t size) noexcept
{
    // zlib inverts on the way in and out; undoing both leaves the bare table step.
    auto running = (uLong) ~crc;
    const auto* bytes = static_cast<const Bytef*> (data);

    while (size > 0)
    {
        const auto piece = (uInt) std::min<size_t> (size, 1u << 30);
        running = ::crc32 (running, bytes, piece);
        bytes += piece;
        size -= piece;
    }

    return ~(uint32_t) running;
}

bool NordZip::readDirectory (const juce::File& zip, std::vector<NordZipEntryRef>& entries, juce::String& error)
{
    entries.clear();
    const auto in = belvarion::files::openRegularFile (zip);

    if (in == nullptr)
    {
        error = juce::String::fromUTF8 ("Não foi possível abrir ") + zip.getFileName();
        return false;
    }

    return readDirectory (*in, zip.getFileName(), entries, error);
}

bool NordZip::readDirectory (juce::InputStream& in, const juce::String& fileName, std::vector<NordZipEntryRef>& entries,
                             juce::String& error)
{
    entries.clear();
    const auto notBackup = fileName + juce::String::fromUTF8 (" não é um backup Nord");
    const auto damaged = fileName + juce::String::fromUTF8 (": diretório do zip danificado");
    const auto length = in.getTotalLength();

    if (length < 22)
    {
        error = notBackup;
        return false;
    }

    const auto window = juce::jmin (length, zipEndSearchWindow);
    juce::HeapBlock<uint8_t> tail ((size_t) window);

    if (! in.setPosition (length - window) || in.read (tail.get(), (int) window) != (int) window)
    {
        error = notBackup;
        return false;
    }

    juce::int64 endAt = -1;

    for (auto at = window - 22; at >= 0; --at)
        if (bytes::le32 (tail + at) == zipEndSignature)
        {
            endAt = at;
            break;
        }

    if (endAt < 0)
    {
        error = notBackup;
        return false;
    }

    const auto* end = tail + endAt;
    const auto count = bytes::le16 (end + 10);
    const auto dirSize = bytes::le32 (end + 12);
    const auto dirOffset = bytes::le32 (end + 16);

    if (count == 0xFFFF || dirSize == 0xFFFFFFFFu || dirOffset == 0xFFFFFFFFu)
    {
        error = fileName + juce::String::fromUTF8 (" usa Zip64, que o Nord não usa");
        return false;
    }

    if ((juce::int64) dirOffset + (juce::int64) dirSize > length || dirSize > (1u << 30))
    {
        error = damaged;
        return false;
    }

    if (count == 0)
        return true;

    juce::HeapBlock<uint8_t> dir ((size_t) dirSize + 1);

    if (! in.setPosition (dirOffset) || in.read (dir.get(), (int) dirSize) != (int) dirSize)
    {
        error = damaged;
        return false;
    }

    size_t at = 0;

    for (int i = 0; i < count; ++i)
    {
        if (at + 46 > dirSize || bytes::le32 (dir + at) != zipCentralSignature)
        {
            error = damaged;
            return false;
        }

        const auto* r = dir + at;
        const size_t nameLength = bytes::le16 (r + 28), extraLength = bytes::le16 (r + 30), commentLength = bytes::le16 (r + 32);
        const auto recordLength = 46 + nameLength + extraLength + commentLength;

        NordZipEntryRef e;
        e.flags = bytes::le16 (r + 8);
        e.method = bytes::le16 (r + 10);
        e.modTime = bytes::le16 (r + 12);
        e.modDate = bytes::le16 (r + 14);
        e.crc32 = bytes::le32 (r + 16);
        e.compressedSize = bytes::le32 (r + 20);
        e.uncompressedSize = bytes::le32 (r + 24);
        e.localHeaderOffset = bytes::le32 (r + 42);

        if (at + recordLength > dirSize || e.compressedSize == 0xFFFFFFFFu || e.uncompressedSize == 0xFFFFFFFFu
            || e.localHeaderOffset == 0xFFFFFFFFu)
        {
            error = damaged;
            return false;
        }

        e.name = latinOrUtf8Name (r + 46, nameLength, (e.flags & 0x0800) != 0).replaceCharacter ('\\', '/');
        entries.push_back (std::move (e));
        at += recordLength;
    }

    return true;
}

bool NordZip::readStoredEntry (const juce::File& zip, const NordZipEntryRef& entry, juce::MemoryBlock& out)
{
    out.reset();

    if (entry.method != 0 || entry.uncompressedSize > maxStoredEntryBytes)
        return false;

    const auto in = belvarion::files::openRegularFile (zip);
    uint8_t local[30];

    if (in == nullptr || ! in->setPosition ((juce::int64) entry.localHeaderOffset) || in->read (local, 30) != 30
        || bytes::le32 (local) != zipLocalSignature)
        return false;

    const auto dataAt = (juce::int64) entry.localHeaderOffset + 30 + bytes::le16 (local + 26) + bytes::le16 (local + 28);

    if (! in->setPosition (dataAt))
        return false;

    out.setSize ((size_t) entry.uncompressedSize);

    if (entry.uncompressedSize > 0 && in->read (out.getData(), (int) entry.uncompressedSize) != (int) entry.uncompressedSize)
    {
        out.reset();
        return false;
    }

    return true;
}

} // namespace belvarion::nord
