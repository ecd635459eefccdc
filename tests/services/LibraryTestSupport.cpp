/*
 * Gives library tests a private data folder, a local server with real zip archives, and installers
 * whose callbacks are recorded. ScopedServicePlaces swaps settings shared by the whole process and
 * must outlive the installers that use them. PackServer builds each archive from a file list and
 * takes digest and size from the very bytes it serves, so description and answer agree until a
 * test changes one. Installers report into a shared InstallOutcome while the message loop is
 * pumped, and the test reads it afterwards. The other helpers write folders and states, or read
 * them back in an order fit for comparison.
 */
#include "tests/services/LibraryTestSupport.h"
#include "services/DistributionConfig.h"
#include "services/DistributionValues.h"
#include "services/LibraryMarker.h"
#include "tests/support/ChildRunner.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <zlib.h>

#include <csignal>

namespace belvarion::test::services
{

using namespace BelvarionServices;

// The places in force are saved before the body replaces them, so the destructor can put them
// back.
ScopedServicePlaces::ScopedServicePlaces() : managed (freshFolder ("managed")), previous (distributionPlaces())
{
    DistributionPlaces places;
    // The lambda captures a copy of the folder, not this object, so the places stay usable
    // wherever they are copied to.
    const auto folder = managed;
    places.managedDataFolder = [folder] { return folder; };
    setDistributionPlaces (places);
    // Reports 2^50 bytes free, so the real disk of the test machine never decides whether an
    // install may start.
    setFreeSpaceProviderForTesting ([] (const juce::File&) { return (juce::int64) 1 << 50; });
}

ScopedServicePlaces::~ScopedServicePlaces()
{
    // The provider is cleared, not restored: unlike the places, an earlier provider is not
    // remembered.
    setFreeSpaceProviderForTesting ({});
    setDistributionPlaces (previous);
}

namespace
{
    // Zip numbers are stored low byte first, so 0x0800 becomes the bytes 00 08. Bits above the
    // sixteenth are dropped.
    void put16 (std::string& out, unsigned value)
    {
        out.push_back ((char) (value & 0xff));
        out.push_back ((char) ((value >> 8) & 0xff));
    }

    void put32 (std::string& out, juce::uint32 value)
    {
        put16 (out, value & 0xffff);
        put16 (out, value >> 16);
    }

    std::string rawDeflate (const std::string& data)
    {
        z_stream z {};
        // Negative window bits make zlib write a bare deflate stream. A zip entry must not carry
        // the zlib header and checksum, which the default would add.
        deflateInit2 (&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        // deflateBound gives the largest possible result, so the single Z_FINISH call below can
        // complete without a loop for more output. The string is then cut to the bytes really
        // produced.
        std::string out (deflateBound (&z, (uLong) data.size()) + 16, '\0');
        z.next_in = (Bytef*) data.data();
        z.avail_in = (uInt) data.size();
        z.next_out = (Bytef*) out.data();
        z.avail_out = (uInt) out.size();
        deflate (&z, Z_FINISH);
        out.resize (z.total_out);
        deflateEnd (&z);
        return out;
    }
}

// Local records grow in one string and the central directory in another, which is appended at the
// end. An empty list still gives a valid archive made of the 22-byte end record alone.
std::string buildZip (const std::vector<ZipItem>& entries)
{
    std::string out, directory;

    for (auto& e : entries)
    {
        const auto stored = e.deflate ? rawDeflate (e.data) : e.data;
        const auto crc = (juce::uint32) crc32 (0, (const Bytef*) e.data.data(), (uInt) e.data.size());
        // A negative declaredSize means the real size. Another value is written to both headers,
        // while the checksum and the stored size stay true, so a test can make an entry misstate
        // its unpacked size.
        const auto declared = e.declaredSize >= 0 ? (juce::uint32) e.declaredSize : (juce::uint32) e.data.size();
        // Must be read before the record is appended, because the directory points at the start of
        // the local header. The first entry gets 0, the second 30 + name length + stored length of
        // the first.
        const auto offset = (juce::uint32) out.size();
        const unsigned method = e.deflate ? 8 : 0;

        put32 (out, 0x04034b50);
        put16 (out, 20);
        // Flag bit 11 declares the name to be UTF-8; the directory entry has to repeat it.
        put16 (out, 0x0800);
        put16 (out, method);
        put16 (out, 0);
        // The zip date 1 January 1980, with time 0 before it. A fixed date makes the same items
        // give the same bytes, and so the same digest.
        put16 (out, 0x21);
        put32 (out, crc);
        put32 (out, (juce::uint32) stored.size());
        put32 (out, declared);
        put16 (out, (unsigned) e.name.size());
        put16 (out, 0);
        out += e.name;
        out += stored;

        put32 (directory, 0x02014b50);
        // The high byte 3 marks the entry as made on Unix, so readers take the upper half of
        // externalAttributes as a file mode. Symbolic links and permissions are expressed there.
        put16 (directory, 0x0314);
        put16 (directory, 20);
        put16 (directory, 0x0800);
        put16 (directory, method);
        put16 (directory, 0);
        put16 (directory, 0x21);
        put32 (directory, crc);
        put32 (directory, (juce::uint32) stored.size());
        put32 (directory, declared);
        put16 (directory, (unsigned) e.name.size());
        put16 (directory, 0);
        put16 (directory, 0);
        put16 (directory, 0);
        put16 (directory, 0);
        put32 (directory, e.externalAttributes);
        put32 (directory, offset);
        directory += e.name;
    }

    // Taken before the directory is appended, since the end record must hold the position where it
    // begins.
    const auto directoryOffset = (juce::uint32) out.size();
    out += directory;
    put32 (out, 0x06054b50);
    put16 (out, 0);
    put16 (out, 0);
    // The counts are 16 bits wide and no zip64 record is written, so callers must stay below 65535
    // entries.
    put16 (out, (unsigned) entries.size());
    put16 (out, (unsigned) entries.size());
    put32 (out, (juce::uint32) directory.size());
    put32 (out, directoryOffset);
    put16 (out, 0);
    return out;
}

// The same frames and seed give the same samples. The peak stays below 0.25 + 0.05 = 0.3, so
// nothing clips.
std::string toneWav (int frames, int seed)
{
    juce::AudioBuffer<float> buffer (1, frames);

    // A tone with some noise, so that archives of it stay about as large as the audio.
    juce::Random random (seed);

    for (int i = 0; i < frames; ++i)
        buffer.setSample (0, i, 0.25f * std::sin ((float) i * 0.01f * (float) (seed + 1)) + 0.05f * random.nextFloat());

    // The writer takes ownership of this stream and deletes it at the end of the block below. The
    // bytes must therefore be copied inside the block, after flush has brought the header's
    // lengths up to date.
    juce::MemoryOutputStream* memory = new juce::MemoryOutputStream();
    juce::MemoryBlock bytes;

    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (memory, 44100.0, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
        writer->flush();
        bytes = memory->getMemoryBlock();
    }

    return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

std::string sha256Of (const std::string& bytes)
{
    return sha256Hex (bytes.data(), bytes.size()).toStdString();
}

bool writeBytes (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();

    // The framework's replace deletes the file when there are no bytes: an empty file is made here instead.
    if (bytes.empty())
        return file.deleteFile() && file.create().wasOk();

    return file.replaceWithData (bytes.data(), bytes.size());
}

// A missing, unreadable or empty file gives the same empty string; tests that must tell them apart
// check for the file itself.
std::string readBytes (const juce::File& file)
{
    juce::MemoryBlock block;

    if (! file.loadFileAsData (block))
        return {};

    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// Lists direct children only, names starting with a dot included. Sorting makes the result
// independent of the order the file system returns.
juce::StringArray childNames (const juce::File& folder)
{
    juce::StringArray names;

    for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());

    names.sort (false);
    return names;
}

std::vector<std::pair<std::string, std::string>> filesBelow (const juce::File& folder)
{
    std::vector<std::pair<std::string, std::string>> files;

    // Only the marker directly in folder is left out; a file of that name further down is listed.
    // Folders do not appear, so an empty one goes unnoticed.
    for (auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
        if (f.getFileName() != libraryMarkerName || f.getParentDirectory() != folder)
            files.push_back ({ f.getRelativePathFrom (folder).toStdString(), readBytes (f) });

    std::sort (files.begin(), files.end());
    return files;
}

PackServer::PackServer()
{
    server.start();
    redirect = std::make_unique<DistributionRedirect> (server);
}

ServedPack PackServer::addPack (const juce::String& id, const juce::String& installFolder, int version,
                                const std::vector<PartFiles>& parts)
{
    ServedPack served;
    auto& pack = served.pack;
    pack.id = id;
    pack.name = "Biblioteca " + id;
    pack.versionName = juce::String (version) + ".0";
    pack.installFolder = installFolder;
    pack.version = version;
    pack.included = true;

    for (size_t i = 0; i < parts.size(); ++i)
    {
        std::vector<ZipItem> entries;

        for (auto& [name, data] : parts[i])
        {
            entries.push_back ({ name, data, true });

            // Names ending in a slash are folders: they go into the archive but add neither to the
            // expected files nor to installedBytes. The empty test comes first because back()
            // needs at least one character.
            if (name.empty() || name.back() != '/')
            {
                // Kept in the order given, while filesBelow sorts by path. For the two lists to
                // compare equal, callers must name the files in sorted order across the parts.
                served.files.push_back ({ name, data });
                pack.installedBytes += (juce::int64) data.size();
            }
        }

        const auto bytes = buildZip (entries);
        const auto target = "/api/v1/library/files/" + id.toStdString() + "-" + std::to_string (i + 1) + ".zip";

        LibraryPart part;
        part.downloadUrl = redirect->url (target);
        part.sha256 = sha256Of (bytes);
        part.downloadBytes = (juce::int64) bytes.size();
        pack.parts.push_back (part);
        pack.downloadBytes += part.downloadBytes;

        // The archive is copied into the handler, which goes on serving after this function has
        // returned.
        server.setHandler (target, [bytes] (const LocalHttpServer::Request& r) {
            return LocalHttpServer::rangedContent (r, bytes);
        });

        served.partBytes.push_back (bytes);
        served.targets.push_back (target);
    }

    return served;
}

juce::String PackServer::packJson (const LibraryPack& pack)
{
    juce::String parts;

    for (auto& part : pack.parts)
        parts << (parts.isEmpty() ? "" : ",") << "{\"download_url\":" << jsonQuote (part.downloadUrl)
              << ",\"sha256\":" << jsonQuote (part.sha256) << ",\"download_bytes\":" << part.downloadBytes << "}";

    return "{\"id\":" + jsonQuote (pack.id) + ",\"name\":" + jsonQuote (pack.name) + ",\"version_name\":"
           + jsonQuote (pack.versionName) + ",\"install_folder\":" + jsonQuote (pack.installFolder)
           + ",\"version\":" + juce::String (pack.version) + ",\"download_bytes\":" + juce::String (pack.downloadBytes)
           + ",\"installed_bytes\":" + juce::String (pack.installedBytes) + ",\"included\":true,\"parts\":[" + parts
           + "]}";
}

// The whole text must match, part numbers and dots included.
bool InstallOutcome::sawProgress (const juce::String& text) const
{
    return std::any_of (progress.begin(), progress.end(), [&] (auto& p) { return p.second == text; });
}

OutcomeCallbacks callbacksFilling (std::shared_ptr<InstallOutcome>& outcome)
{
    outcome = std::make_shared<InstallOutcome>();
    // Both callbacks hold their own share of the outcome, so one that arrives after the test has
    // let go still writes to live memory.
    auto progressTarget = outcome;
    auto completionTarget = outcome;

    return { [progressTarget] (float fraction, const juce::String& text)
             {
                 // Once set, this stays set: a later report cannot hide that an earlier one came
                 // after completion.
                 progressTarget->progressAfterCompletion = progressTarget->progressAfterCompletion || progressTarget->finished;
                 progressTarget->progress.push_back ({ fraction, text });
             },
             [completionTarget] (const juce::Result& result)
             {
                 completionTarget->result = result;
                 completionTarget->finished = true;
                 // Counted, not just flagged, so a completion delivered twice can be noticed.
                 ++completionTarget->completions;
             } };
}

void settleInstaller (std::unique_ptr<juce::Thread> installer, const std::shared_ptr<InstallOutcome>& outcome,
                      int timeoutMs)
{
    pumpUntil ([&] { return outcome->finished; }, timeoutMs);
    // Destroyed before the last pump, so messages posted up to its end are still delivered and
    // recorded. After a timeout the order is the same, and finished stays false.
    installer.reset();
    pumpMessages (20);
}

std::unique_ptr<LibraryInstaller> startInstaller (const LibraryPack& pack, std::shared_ptr<InstallOutcome>& outcome)
{
    return startInstallerOf<LibraryInstaller> (pack, outcome);
}

std::shared_ptr<InstallOutcome> installAndWait (const LibraryPack& pack, int timeoutMs)
{
    return runInstallerOf<LibraryInstaller> (pack, timeoutMs);
}

HeldAnswer::HeldAnswer() : released (std::make_shared<std::atomic<bool>> (false)) {}

HeldAnswer::~HeldAnswer()
{
    // A handler still waiting is let go when the object leaves its scope, even if the test ended
    // early.
    release();
}

void HeldAnswer::release()
{
    released->store (true);
}

LocalHttpServer::Handler HeldAnswer::serving (const std::string& bytes) const
{
    // The handler shares the flag instead of pointing at this object, so it may outlive it.
    // Releasing is final: later requests are answered at once.
    return [bytes, flag = released] (const LocalHttpServer::Request& r)
    {
        // Polls every 5 ms and gives up after about 60 seconds, then answers anyway, so a
        // forgotten release delays the server but does not hang it.
        for (int waited = 0; ! flag->load() && waited < 60000; waited += 5)
            juce::Thread::sleep (5);

        return LocalHttpServer::rangedContent (r, bytes);
    };
}

void runHelperUntilKilled (const juce::StringArray& arguments, const juce::String& stop)
{
    ChildRunner child;
    ASSERT_TRUE (child.start (arguments));
    juce::StringArray seen;
    // Drops everything from the "#" on, so "download#2" waits for "PHASE download"; without a "#"
    // the whole text is used.
    const auto phase = stop.upToFirstOccurrenceOf ("#", false, false);
    ASSERT_TRUE (child.waitForLineContaining ("PHASE " + phase, 60000, &seen)) << seen.joinIntoString ("\n");
    ASSERT_TRUE (child.waitForExit (30000));
    // SIGKILL cannot be caught, so no destructor or cleanup ran in the child and the disk shows
    // what a sudden end leaves. This function sends no signal itself.
    EXPECT_EQ (child.terminatingSignal(), SIGKILL);
}

LibraryInstallResumeState freshStateFor (const LibraryPack& pack)
{
    LibraryInstallResumeState state;
    state.id = pack.id;
    state.installFolder = pack.installFolder;
    state.stagingName = ".installing-" + pack.id + "-1";
    state.targetVersion = pack.version;
    state.installedBytes = pack.installedBytes;

    // The parts come from downloadPartsFor, not straight from the pack, and digests are put in
    // lower case so that spelling does not make two equal digests differ.
    for (auto& part : downloadPartsFor (pack))
        state.parts.push_back ({ part.downloadUrl, part.sha256.toLowerCase(), part.downloadBytes });

    return state;
}

LibraryPack offlinePack (const juce::String& id, int count, juce::int64 partBytes, juce::int64 installedBytes,
                         int version)
{
    LibraryPack pack;
    pack.id = id;
    pack.name = "Biblioteca " + id;
    pack.installFolder = id;
    pack.version = version;
    pack.installedBytes = installedBytes;
    pack.included = true;

    for (int i = 0; i < count; ++i)
    {
        LibraryPart part;
        part.downloadUrl = distributionBaseUrl() + "/api/v1/library/files/" + id + "-" + juce::String (i + 1) + ".zip";
        // 64 hexadecimal digits, so the digest is well formed although no archive here stands
        // behind it. downloadBytes adds up to count * partBytes: 3 parts of 100 give 300.
        part.sha256 = juce::String::repeatedString ("ab", 32);
        part.downloadBytes = partBytes;
        pack.parts.push_back (part);
        pack.downloadBytes += partBytes;
    }

    return pack;
}

// Makes a folder that looks installed, without running an installer. The seed changes the audio,
// so two folders with the same id can be told apart by content as well as by version.
void writeLibraryFolder (const juce::File& folder, const juce::String& id, int version, int seed)
{
    folder.createDirectory();
    writeBytes (folder.getChildFile ("Sons/tone.wav"), toneWav (64, seed));
    LibraryPack pack;
    pack.id = id;
    pack.name = "Biblioteca " + id;
    pack.version = version;
    writeLibraryMarker (folder, pack, 1, 1);
}

int versionOf (const juce::File& folder, const juce::String& id)
{
    return validLibraryMarkerVersion (folder, id);
}

} // namespace belvarion::test::services
