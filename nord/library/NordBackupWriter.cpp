// Writing a planned backup: entries streamed into a hidden temporary file, the central directory, a read-back of
// that directory, and only then the swap over the target. The save job runs it on its own thread.

#include "nord/library/NordBackupWriter.h"
#include "files/RegularFiles.h"

#include "nord/formats/NordBytes.h"

#include <map>

namespace belvarion::nord
{

namespace
{
    // What went into one local header. The copy loop fills one per item, and the central directory
    // at the end repeats the same values, so both places agree.
    struct WrittenEntry
    {
        juce::String path;
        uint16_t flags = 0, method = 0, modTime = 0, modDate = 0;
        uint32_t crc32 = 0, compressedSize = 0, uncompressedSize = 0, localHeaderOffset = 0;
    };

    // Little-endian whatever the host's byte order; only the low 16 bits of `v` are kept.
    // 0x04034B50 written by `putLe32At` becomes the bytes 50 4B 03 04.
    void putLe16At (uint8_t* p, uint32_t v) { p[0] = (uint8_t) v; p[1] = (uint8_t) (v >> 8); }
    void putLe32At (uint8_t* p, uint32_t v) { putLe16At (p, v & 0xffff); putLe16At (p + 2, v >> 16); }

    // Packs a time into the two 16-bit ZIP fields, seconds in steps of two. 13:45:30 gives 15 + 45
    // * 32 + 13 * 2048 = 28079; 9 March 2024 gives 9 + 3 * 32 + 44 * 512 = 22633. A year before
    // 1980 is raised to 1980, where the field starts counting.
    void dosTimeOf (const juce::Time& t, uint16_t& time, uint16_t& date)
    {
        time = (uint16_t) (t.getSeconds() / 2 + t.getMinutes() * 32 + t.getHours() * 2048);
        const auto year = juce::jmax (1980, t.getYear());
        date = (uint16_t) (t.getDayOfMonth() + (t.getMonth() + 1) * 32 + (year - 1980) * 512);
    }

    // Thirty fixed bytes, then the name. The extra-field length at offset 28 stays zero, so the
    // data starts right after the name.
    void writeLocalHeader (juce::OutputStream& out, const WrittenEntry& w)
    {
        const auto name = w.path.toRawUTF8();
        const auto nameLength = (uint32_t) w.path.getNumBytesAsUTF8();
        uint8_t h[30] = {};
        putLe32At (h, 0x04034B50u);
        putLe16At (h + 4, 20);
        putLe16At (h + 6, w.flags);
        putLe16At (h + 8, w.method);
        putLe16At (h + 10, w.modTime);
        putLe16At (h + 12, w.modDate);
        putLe32At (h + 14, w.crc32);
        putLe32At (h + 18, w.compressedSize);
        putLe32At (h + 22, w.uncompressedSize);
        putLe16At (h + 26, nameLength);
        out.write (h, sizeof (h));
        out.write (name, nameLength);
    }

    void writeCentralRecord (juce::OutputStream& out, const WrittenEntry& w)
    {
        const auto nameLength = (uint32_t) w.path.getNumBytesAsUTF8();
        uint8_t r[46] = {};
        putLe32At (r, 0x02014B50u);
        putLe16At (r + 4, 0x0020);
        putLe16At (r + 6, 20);
        putLe16At (r + 8, w.flags);
        putLe16At (r + 10, w.method);
        putLe16At (r + 12, w.modTime);
        putLe16At (r + 14, w.modDate);
        putLe32At (r + 16, w.crc32);
        putLe32At (r + 20, w.compressedSize);
        putLe32At (r + 24, w.uncompressedSize);
        putLe16At (r + 28, nameLength);
        putLe32At (r + 42, w.localHeaderOffset);
        out.write (r, sizeof (r));
        out.write (w.path.toRawUTF8(), nameLength);
    }
}

// Tests the sources in the same order as `writeTo`, so the size counted here belongs to the source
// copied there.
uint64_t NordBackupWriter::Item::dataSize() const
{
    if (zipFile != juce::File())
        return entry.compressedSize;

    if (file != juce::File())
        return (uint64_t) juce::jmax ((juce::int64) 0, file.getSize());

    return data.getSize();
}

bool NordBackupWriter::writeTo (const juce::File& target, const std::function<bool (double)>& progress, juce::String& error) const
{
    // 1. Nothing is created for a backup the format cannot hold.
    uint64_t expected = 22;

    // Each entry costs its data, its name twice and 30 + 46 fixed bytes; the 22 are the end
    // record. One item of 100 bytes with a 5-byte path gives 22 + 100 + 10 + 76 = 208.
    for (const auto& item : items)
        expected += item.dataSize() + 2 * (uint64_t) item.path.getNumBytesAsUTF8() + 76;

    // The entry count is stored in 16 bits, sizes and offsets in 32, so the casts below rely on
    // this check.
    if (items.size() > 65535 || expected >= (uint64_t (1) << 32))
    {
        error = juce::String::fromUTF8 ("O backup passaria de 4 GB: tire alguns pianos / samples da memória ou salve um backup por vez.");
        return false;
    }

    // 2. The hidden temporary file beside the target; it is deleted on every path when `temp` goes.
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    // A `FileOutputStream` on an existing file appends, which would leave old bytes in front of
    // the archive.
    temp.getFile().deleteFile();

    {
        std::vector<WrittenEntry> written;
        written.reserve (items.size());
        std::map<juce::String, std::unique_ptr<juce::InputStream>> sources;
        juce::HeapBlock<uint8_t> buffer (chunkBytes);
        double total = 0.0, done = 0.0;

        for (const auto& item : items)
            total += (double) item.dataSize();

        // Keeps the division in `done / total` defined when the items hold no bytes.
        total = juce::jmax (1.0, total);

        // Declared inside this block so that it is closed before the read-back and the swap below.
        juce::FileOutputStream out (temp.getFile(), (size_t) chunkBytes);

        if (! out.openedOk())
        {
            error = juce::String::fromUTF8 ("Não foi possível gravar em ") + target.getParentDirectory().getFullPathName();
            return false;
        }

        // Copies `length` bytes in chunks, reporting progress; false with `failure` set, or cancelled.
        const auto copyChunks = [&] (juce::InputStream& in, uint64_t length, uint32_t* crc, const juce::String& failure, bool& cancelled)
        {
            // A length of 2.5 MiB goes through as pieces of 1, 1 and 0.5 MiB; a length of zero
            // returns true without touching the stream or `progress`.
            while (length > 0)
            {
                const auto piece = (int) std::min<uint64_t> (length, chunkBytes);

                if (in.read (buffer.get(), piece) != piece || ! out.write (buffer.get(), (size_t) piece))
                {
                    error = failure;
                    return false;
                }

                if (crc != nullptr)
                    *crc = NordZip::crc32Update (*crc, buffer.get(), (size_t) piece);

                length -= (uint64_t) piece;
                done += piece;

                // Asked after each piece, so a cancel takes effect within one chunk. The cleared
                // `error` is how the caller tells a cancel from a failure.
                if (progress != nullptr && ! progress (done / total))
                {
                    error.clear();
                    cancelled = true;
                    return false;
                }
            }

            return true;
        };

        for (const auto& item : items)
        {
            WrittenEntry w;
            w.path = item.path;
            // More UTF-8 bytes than characters means the name is not plain ASCII, and bit 11 then
            // marks it as UTF-8. "é" is one character in two bytes, so it sets 0x0800.
            w.flags = item.path.getNumBytesAsUTF8() != (size_t) item.path.length() ? 0x0800 : 0;
            // Taken before the header is written: the central record and the CRC patch below both
            // point here.
            w.localHeaderOffset = (uint32_t) out.getPosition();
            bool cancelled = false;

            if (item.zipFile != juce::File())
            {
                auto& source = sources[item.zipFile.getFullPathName()];

                if (source == nullptr)
                    source = belvarion::files::openRegularFile (item.zipFile);

                juce::int64 dataStart = -1;

                if (source != nullptr)
                {
                    uint8_t local[30];

                    // The local header has its own name and extra lengths, which can differ from
                    // the central record's, so the data start is worked out from it. A header at
                    // 1000 with a 12-byte name and 4 extra bytes puts the data at 1000 + 30 + 12 +
                    // 4 = 1046.
                    if (source->setPosition ((juce::int64) item.entry.localHeaderOffset) && source->read (local, 30) == 30
                        && bytes::le32 (local) == 0x04034B50u)
                        dataStart = (juce::int64) item.entry.localHeaderOffset + 30 + bytes::le16 (local + 26) + bytes::le16 (local + 28);
                }

                // The data is copied still packed as it was, so method, checksum and both sizes
                // must come from the source record.
                w.method = item.entry.method;
                w.modTime = item.entry.modTime;
                w.modDate = item.entry.modDate;
                w.crc32 = item.entry.crc32;
                w.compressedSize = (uint32_t) item.entry.compressedSize;
                w.uncompressedSize = (uint32_t) item.entry.uncompressedSize;
                writeLocalHeader (out, w);

                const auto failure = "Falha ao copiar " + item.path;

                if (dataStart < 0 || source == nullptr || ! source->setPosition (dataStart))
                {
                    error = failure;
                    return false;
                }

                if (! copyChunks (*source, item.entry.compressedSize, nullptr, failure, cancelled))
                    return false;
            }
            else if (item.file != juce::File())
            {
                const auto failure = "Falha ao copiar " + item.file.getFileName();
                const auto in = belvarion::files::openRegularFile (item.file);
                const auto size = (uint64_t) juce::jmax ((juce::int64) 0, item.file.getSize());
                dosTimeOf (item.file.getLastModificationTime(), w.modTime, w.modDate);
                w.compressedSize = w.uncompressedSize = (uint32_t) size;
                // Written with a CRC of zero, because the checksum is known only after the data
                // has passed through; it is filled in below, 14 bytes into this header.
                writeLocalHeader (out, w);

                if (in == nullptr)
                {
                    error = failure;
                    return false;
                }

                uint32_t crc = 0xFFFFFFFFu;

                if (size > 0 && ! copyChunks (*in, size, &crc, failure, cancelled))
                    return false;

                // The running value is inverted at the end; no bytes at all give a CRC of 0.
                w.crc32 = size > 0 ? ~crc : 0u;
                const auto resume = out.getPosition();
                uint8_t crcBytes[4];
                putLe32At (crcBytes, w.crc32);

                if (! out.setPosition ((juce::int64) w.localHeaderOffset + 14))
                {
                    error = "Falha ao gravar o backup";
                    return false;
                }

                out.write (crcBytes, 4);

                // Back to the end of the data, or the next header would overwrite this entry.
                if (! out.setPosition (resume))
                {
                    error = "Falha ao gravar o backup";
                    return false;
                }
            }
            else
            {
                dosTimeOf (juce::Time::getCurrentTime(), w.modTime, w.modDate);
                // The bytes are all in memory, so the CRC is computed first and the header needs
                // no later patch.
                w.crc32 = item.data.isEmpty() ? 0u : ~NordZip::crc32Update (0xFFFFFFFFu, item.data.getData(), item.data.getSize());
                w.compressedSize = w.uncompressedSize = (uint32_t) item.data.getSize();
                writeLocalHeader (out, w);
                out.write (item.data.getData(), item.data.getSize());
                done += (double) item.data.getSize();
            }

            written.push_back (std::move (w));
        }

        const auto directoryStart = out.getPosition();

        for (const auto& w : written)
            writeCentralRecord (out, w);

        const auto directoryEnd = out.getPosition();
        uint8_t end[22] = {};
        // The end record holds the entry count twice (this disk and in total), then the
        // directory's size and offset. The disk numbers and comment length stay zero.
        putLe32At (end, 0x06054B50u);
        putLe16At (end + 8, (uint32_t) written.size());
        putLe16At (end + 10, (uint32_t) written.size());
        putLe32At (end + 12, (uint32_t) (directoryEnd - directoryStart));
        putLe32At (end + 16, (uint32_t) directoryStart);
        out.write (end, sizeof (end));
        out.flush();

        // Checked after the flush, because buffered bytes may fail only when they are written out.
        if (out.getStatus().failed())
        {
            error = juce::String::fromUTF8 ("Falha ao gravar o backup (disco cheio?)");
            return false;
        }
    }

    // 7. The written file must read back with every entry before it may replace anything.
    std::vector<NordZipEntryRef> check;
    juce::String ignored;

    if (! NordZip::readDirectory (temp.getFile(), check, ignored) || check.size() != items.size())
    {
        error = juce::String::fromUTF8 ("O backup gravado não conferiu; nada foi salvo.");
        return false;
    }

    if (! temp.overwriteTargetFileWithTemporary())
    {
        error = juce::String::fromUTF8 ("Não foi possível substituir ") + target.getFileName();
        return false;
    }

    return true;
}

//==============================================================================
NordBackupSaveJob::NordBackupSaveJob (NordBackupWriter w, juce::File t, std::function<void (bool, juce::String)> done)
    : juce::Thread ("Belvarion backup Nord"), writer (std::move (w)), target (std::move (t)), onDone (std::move (done))
{
}

NordBackupSaveJob::~NordBackupSaveJob()
{
    // A completion already posted finds the flag cleared and calls nobody.
    alive->store (false);
    // The writer checks the stop request at every progress step; it is waited for, never killed (a thread killed
    // by force aborts the whole program and could leave a half-written backup behind).
    stopThread (-1);
}

void NordBackupSaveJob::run()
{
    juce::String message;
    const auto reportProgress = [this] (double fraction)
    {
        progress.exchange (fraction);
        return ! threadShouldExit();
    };

    const bool ok = writer.writeTo (target, reportProgress, message);

    // A stopped job reports nothing, even when the write had already finished.
    if (threadShouldExit())
        return;

    // Captures copies and never `this`, since the job may be gone when the message thread gets to
    // the call.
    juce::MessageManager::callAsync ([done = onDone, flag = alive, ok, message]
    {
        if (flag->load() && done != nullptr)
            done (ok, message);
    });
}

} // namespace belvarion::nord
