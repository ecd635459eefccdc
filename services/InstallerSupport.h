#pragma once

#include "services/DistributionStream.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>
#include <set>

/** What the library pack installer and the timbre installer share: the exact copy of a download, the checks of a
    resumed answer, the stream a cancel must be able to abort, the digest of a file, the throttle of progress reports
    and the registry that keeps two installers of one id from writing the same files. */
namespace BelvarionServices
{

/** Copies bytes [start, total) of a download into `output` (already holding `start` bytes) in blocks of at most
    128 KiB, never reading beyond `total`. `written` ends as the number of bytes in the output. Any thread. */
juce::Result copyExactDownloadBytes (juce::InputStream& input, juce::OutputStream& output, juce::int64 start,
                                     juce::int64 total, const std::function<bool()>& shouldCancel,
                                     const std::function<void (juce::int64)>& onProgress, juce::int64& written);

/** A "Content-Range" header that answers exactly "bytes start-(total-1)/total". Pure. */
bool contentRangeMatches (const juce::String& header, juce::int64 start, juce::int64 total);

/** The value of a response header, its name matched without regard to case; "" when absent. Pure. */
juce::String responseHeader (const juce::StringPairArray& headers, const juce::String& name);

/** The "Content-Length" of a response: -1 when absent, empty or not only decimal digits. Pure. */
juce::int64 responseContentLength (const juce::StringPairArray& headers);

/** The download stream an installer has open, so that a cancel from another thread can abort a blocked connect or
    read at once. */
class ActiveDownload
{
public:
    /** Any thread, also when nothing is open: cancels the stream in use. */
    void cancel();

    /** Keeps a stream as the active download for a scope; on leaving it clears the slot only when the slot still
        holds that same stream. The installer thread. */
    class Registration
    {
    public:
        Registration (ActiveDownload& owner, std::shared_ptr<DistributionStream> stream);
        ~Registration();

    private:
        ActiveDownload& slot;
        std::shared_ptr<DistributionStream> registered;

        JUCE_DECLARE_NON_COPYABLE (Registration)
    };

private:
    std::mutex downloadMutex;
    std::shared_ptr<DistributionStream> activeDownload; // guarded by downloadMutex
};

/** Decides which progress reports of one installer are posted. The installer thread. */
class ProgressThrottle
{
public:
    /** True, remembering the report, for the first report, a final one (0.9999 or more), and one that moved by 0.002
        or comes 200 ms or more after the last posted one; false for the rest. */
    bool admit (float progress);

private:
    float lastReportedProgress = -1.0f;
    double lastReportMs = 0.0;
};

enum class FileDigestStatus
{
    ok,
    cancelled,  // `shouldCancel` said yes before, during or after the reading
    unopened,   // missing or not readable
    unreadable  // a read failed or the file changed size on the way
};

/** SHA-256 of a whole file as lower-case hexadecimal (only filled when ok), read in 1 MiB blocks. Any thread. */
FileDigestStatus sha256OfFile (const juce::File& file, const std::function<bool()>& shouldCancel,
                               juce::String& digest);

/** The ids of the installs of one kind running in this process. Any thread. */
class InstallIdRegistry
{
public:
    /** False when the id is already running. */
    bool claim (const juce::String& id);
    void release (const juce::String& id);
    bool isRunning (const juce::String& id) const;

private:
    mutable std::mutex lock;
    std::set<juce::String> running;
};

/** Holds an id of a registry for a scope, when the id was free. */
class ScopedInstallClaim
{
public:
    ScopedInstallClaim (InstallIdRegistry& registry, const juce::String& id);
    ~ScopedInstallClaim();

    bool claimed() const noexcept { return owns; }

private:
    InstallIdRegistry& registry;
    const juce::String id;
    const bool owns;

    JUCE_DECLARE_NON_COPYABLE (ScopedInstallClaim)
};

} // namespace BelvarionServices
