/*
 * Wraps the file system steps that library installs are built from, and reports each step reached
 * to an optional test probe.
 */
#include "services/LibraryWorkFiles.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace BelvarionServices
{
namespace
{
    std::atomic<LibraryInstallPhaseProbe> phaseProbe { nullptr };
}

bool pathExists (const juce::File& path)
{
    // exists() follows links and is false for a dangling one, hence the second test.
    return path != juce::File() && (path.exists() || path.isSymbolicLink());
}

bool moveWithoutReplacing (const juce::File& from, const juce::File& to)
{
    if (from == juce::File() || to == juce::File() || ! pathExists (from))
        return false;

    const auto* source = from.getFullPathName().toRawUTF8();
    const auto* destination = to.getFullPathName().toRawUTF8();

    // The kernel checks the destination and renames in one step, so nothing can appear there in
    // between.
    if (::renameat2 (AT_FDCWD, source, AT_FDCWD, destination, RENAME_NOREPLACE) == 0)
        return true;

    // File systems without the no-replace flag: the callers hold the transaction lock, so the check stands.
    if (errno != EINVAL && errno != ENOSYS)
        return false;

    return ! pathExists (to) && ::rename (source, destination) == 0;
}

void syncFolder (const juce::File& folder)
{
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}

void logLibraryInstall (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}

void setLibraryInstallPhaseProbeForTesting (LibraryInstallPhaseProbe probe)
{
    phaseProbe.store (probe);
}

void reachLibraryInstallPhase (const char* phase)
{
    // Loaded once into a local, so the pointer tested is the one called even if the probe is
    // changed meanwhile.
    if (auto probe = phaseProbe.load())
        probe (phase);
}

} // namespace BelvarionServices
