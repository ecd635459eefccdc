#pragma once

#include "services/DistributionConfig.h"
#include "services/LibraryInstaller.h"
#include "tests/support/DistributionRedirect.h"
#include "tests/support/LocalHttpServer.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace belvarion::test::services
{

/** Points the services' places at a fresh managed data folder for the life of the object (free space reads as
    plenty, so that no test depends on the machine's disk); the earlier places come back afterwards. */
struct ScopedServicePlaces
{
    ScopedServicePlaces();
    ~ScopedServicePlaces();

    juce::File libraries() const { return managed.getChildFile ("Libraries"); }

    juce::File managed;
    BelvarionServices::DistributionPlaces previous;
};

/** One entry of a ZIP written by hand, so that archives no archiver would write can be made. */
struct ZipItem
{
    std::string name;
    std::string data;
    bool deflate = false;
    juce::int64 declaredSize = -1;       // the uncompressed size the directory declares (-1: the real one)
    juce::uint32 externalAttributes = 0; // 0xA1FF0000 marks a symbolic link
};

std::string buildZip (const std::vector<ZipItem>& entries);

/** A short 16-bit mono WAV of `frames` frames (its tone depends on `seed`). */
std::string toneWav (int frames, int seed);

std::string sha256Of (const std::string& bytes);

bool writeBytes (const juce::File& file, const std::string& bytes);
std::string readBytes (const juce::File& file);

/** The names in a folder (hidden ones included), sorted. */
juce::StringArray childNames (const juce::File& folder);

/** Files below a folder as "relative/path" -> bytes, the marker left out. */
std::vector<std::pair<std::string, std::string>> filesBelow (const juce::File& folder);

/** A pack served by the local server: its parts are archives of the given files. */
struct ServedPack
{
    BelvarionServices::LibraryPack pack;
    std::vector<std::string> partBytes;
    std::vector<std::string> targets; // the request target of each part
    std::vector<std::pair<std::string, std::string>> files; // everything the pack installs, in install order
};

using PartFiles = std::vector<std::pair<std::string, std::string>>;

/** A local server with the services redirected to it, serving packs whose parts honour range requests. */
class PackServer
{
public:
    PackServer();

    /** Builds the archives, serves them and returns the pack (manifest form: included, digests lower case). */
    ServedPack addPack (const juce::String& id, const juce::String& installFolder, int version,
                        const std::vector<PartFiles>& parts);

    /** The manifest entry of a pack as JSON text (what the crash helper reads). */
    static juce::String packJson (const BelvarionServices::LibraryPack& pack);

    LocalHttpServer server;
    std::unique_ptr<DistributionRedirect> redirect;
};

/** What one installer run reported on the message thread. */
struct InstallOutcome
{
    bool finished = false;
    int completions = 0;
    juce::Result result = juce::Result::ok();
    std::vector<std::pair<float, juce::String>> progress;
    bool progressAfterCompletion = false;

    bool sawProgress (const juce::String& text) const;
    juce::String message() const { return result.getErrorMessage(); }
};

/** The progress and completion callbacks of an installer that fill a fresh `outcome` (each callback keeps it alive). */
struct OutcomeCallbacks
{
    std::function<void (float, const juce::String&)> progress;
    std::function<void (const juce::Result&)> completion;
};

OutcomeCallbacks callbacksFilling (std::shared_ptr<InstallOutcome>& outcome);

/** Pumps the message loop until the installer's result is in, deletes the installer and lets anything posted late
    arrive (a second completion would show). */
void settleInstaller (std::unique_ptr<juce::Thread> installer, const std::shared_ptr<InstallOutcome>& outcome,
                      int timeoutMs);

/** Starts an installer of either kind (pack or timbre) whose callbacks fill `outcome`. */
template <typename InstallerType, typename Subject>
std::unique_ptr<InstallerType> startInstallerOf (const Subject& subject, std::shared_ptr<InstallOutcome>& outcome)
{
    auto callbacks = callbacksFilling (outcome);
    auto installer = std::make_unique<InstallerType> (subject, callbacks.progress, callbacks.completion);
    installer->startThread();
    return installer;
}

/** Runs an installer of either kind to its result, pumping the message loop. */
template <typename InstallerType, typename Subject>
std::shared_ptr<InstallOutcome> runInstallerOf (const Subject& subject, int timeoutMs)
{
    std::shared_ptr<InstallOutcome> outcome;
    settleInstaller (startInstallerOf<InstallerType> (subject, outcome), outcome, timeoutMs);
    return outcome;
}

/** An answer that the server holds back until `release` is called (at the latest when the object goes), for tests
    that act while an installer waits for it. */
struct HeldAnswer
{
    HeldAnswer();
    ~HeldAnswer();

    /** A handler serving `bytes` (ranges honoured) once released. */
    LocalHttpServer::Handler serving (const std::string& bytes) const;
    void release();

    std::shared_ptr<std::atomic<bool>> released;
};

/** Runs the crash helper and checks that it killed itself at `stop` ("phase" or "phase#n"). */
void runHelperUntilKilled (const juce::StringArray& arguments, const juce::String& stop);

/** Starts an installer whose callbacks fill `outcome` (kept alive by the callbacks themselves). */
std::unique_ptr<BelvarionServices::LibraryInstaller> startInstaller (const BelvarionServices::LibraryPack& pack,
                                                                   std::shared_ptr<InstallOutcome>& outcome);

/** Runs an installer to its result, pumping the message loop. */
std::shared_ptr<InstallOutcome> installAndWait (const BelvarionServices::LibraryPack& pack, int timeoutMs = 60000);

/** A resume journal state for a pack that is not started (its parts not extracted, staging ".installing-<id>-1"). */
BelvarionServices::LibraryInstallResumeState freshStateFor (const BelvarionServices::LibraryPack& pack);

/** A pack (not served) with `count` parts of the given size, for steps that never download. */
BelvarionServices::LibraryPack offlinePack (const juce::String& id, int count, juce::int64 partBytes,
                                            juce::int64 installedBytes, int version = 1);

/** Writes a library folder: a WAV and a marker of `id` at `version`. */
void writeLibraryFolder (const juce::File& folder, const juce::String& id, int version, int seed = 1);

/** The version a folder reads as for `id` (0 when not a valid library). */
int versionOf (const juce::File& folder, const juce::String& id);

} // namespace belvarion::test::services
