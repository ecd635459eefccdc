/*
 * Reads, checks and writes the JSON file that marks a folder as an installed library. The version
 * check reads the marker through the bounded reader, compares its id and version, and then looks
 * for a real sample in the folder tree. The writer stores the id and version that this check later
 * compares, so both sides must keep the same key names. The functions share no state beyond the
 * files on disk.
 */
#include "services/LibraryMarker.h"
#include "services/DistributionValues.h"

namespace BelvarionServices
{
namespace
{
    constexpr juce::int64 maxMarkerBytes = 65536;
}

bool readLibraryMarker (const juce::File& folder, juce::var& out)
{
    // Cleared first, so a failed read leaves no earlier value in the caller's variable.
    out = juce::var();
    juce::String text;

    if (! readSmallTextFile (folder.getChildFile (libraryMarkerName), maxMarkerBytes, text))
        return false;

    juce::var root;

    if (parseJsonStrict (text, root).failed() || ! isJsonObject (root))
        return false;

    out = root;
    return true;
}

int validLibraryMarkerVersion (const juce::File& folder, const juce::String& id)
{
    if (! folder.isDirectory() || ! isSafeIdentifier (id))
        return 0;

    juce::var marker;

    if (! readLibraryMarker (folder, marker))
        return 0;

    const auto& markerId = marker.getProperty ("id", {});

    if (! markerId.isString() || markerId.toString() != id)
        return 0;

    juce::int64 version = 0;

    if (! readBoundedInteger (marker.getProperty ("version", {}), 1000000000, version) || version < 1)
        return 0;

    // The recursive sample search runs last because it may walk a large tree, while the checks
    // above cost one small file read.
    return containsSupportedLibrarySample (folder) ? (int) version : 0;
}

bool containsSupportedLibrarySample (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto& file = entry.getFile();

        if (file.hasFileExtension ("flac;wav;aif;aiff") && entry.getFileSize() > 0 && ! file.isSymbolicLink())
            return true;
    }

    return false;
}

bool writeLibraryMarker (const juce::File& folder, const LibraryPack& pack, juce::int64 installedBytes, int fileCount)
{
    // Text values go through jsonQuote and numbers are written bare, because the version check
    // wants id as a string and version as an integer.
    const auto text = "{\"schema_version\":1,\"id\":" + jsonQuote (pack.id) + ",\"name\":" + jsonQuote (pack.name)
                      + ",\"version\":" + juce::String (pack.version) + ",\"version_name\":" + jsonQuote (pack.versionName)
                      + ",\"installed_bytes\":" + juce::String (installedBytes) + ",\"file_count\":"
                      + juce::String (fileCount) + ",\"installed_at_ms\":" + juce::String (juce::Time::currentTimeMillis())
                      + "}";

    return replaceFileWithText (folder.getChildFile (libraryMarkerName), text);
}

} // namespace BelvarionServices
