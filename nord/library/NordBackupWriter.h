#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace belvarion::nord
{

/** One central-directory record of a ZIP file as read. */
struct NordZipEntryRef
{
    juce::String name;               // backslashes turned into "/"
    uint16_t flags = 0;
    uint16_t method = 0;             // 0 stored
    uint16_t modTime = 0;
    uint16_t modDate = 0;
    uint32_t crc32 = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint64_t localHeaderOffset = 0;
};

/** The few ZIP operations a Nord backup needs: the central directory, the bytes of a stored entry and the CRC-32
    step. Stateless; any thread. */
struct NordZip
{
    /** Fills `entries` with the central directory; on false `error` holds a Portuguese message naming the file. */
    static bool readDirectory (const juce::File& zip, std::vector<NordZipEntryRef>& entries, juce::String& error);

    /** The same over any seekable stream; `fileName` names it in the messages. */
    static bool readDirectory (juce::InputStream& in, const juce::String& fileName, std::vector<NordZipEntryRef>& entries,
                               juce::String& error);

    /** The data of one stored entry (method 0), read from its local header on; false on any failure. */
    static bool readStoredEntry (const juce::File& zip, const NordZipEntryRef& entry, juce::MemoryBlock& out);

    /** The table step of the reflected CRC-32 over `size` bytes: start from 0xFFFFFFFF and invert at the end. */
    static uint32_t crc32Update (uint32_t crc, const void* data, size_t size) noexcept;

    /** The largest stored entry `readStoredEntry` reads into memory (a program or preset is far smaller). */
    static constexpr uint64_t maxStoredEntryBytes = 64 * 1024 * 1024;
};

/** The entries of a backup in file order, and the writer that streams them into a ZIP the instrument's librarian
    restores: every entry stored as it is, no extra fields, no Zip64. The target is replaced only when the whole new
    file was written and its directory reads back. */
class NordBackupWriter
{
public:
    struct Item
    {
        juce::String path;           // path in the new archive
        juce::File zipFile;          // set: copied byte for byte from this ZIP, record `entry`
        NordZipEntryRef entry;
        juce::File file;             // set (and no zipFile): a plain file read at write time
        juce::MemoryBlock data;      // otherwise: these bytes

        uint64_t dataSize() const;
    };

    /** True when `target` now holds the new backup; otherwise `error` says why (empty when `progress` cancelled)
        and the target is untouched. `progress` receives the fraction written and cancels by answering false. */
    bool writeTo (const juce::File& target, const std::function<bool (double)>& progress, juce::String& error) const;

    std::vector<Item> items;

    static constexpr size_t chunkBytes = 1 << 20;
};

/** Writes one backup on its own thread ("Belvarion backup Nord"). The owner starts it at background priority and
    keeps it in a unique pointer; the completion reaches the message thread only while the job still exists, so an
    owner that drops the job is never called back. Destroying the job stops an unfinished write at its next chunk:
    the target keeps its old content. */
class NordBackupSaveJob : public juce::Thread
{
public:
    NordBackupSaveJob (NordBackupWriter writer, juce::File target, std::function<void (bool, juce::String)> onDone);
    ~NordBackupSaveJob() override;

    void run() override;

    std::atomic<double> progress { 0.0 };

private:
    NordBackupWriter writer;
    juce::File target;
    std::function<void (bool, juce::String)> onDone;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};

} // namespace belvarion::nord
