#include "services/LibraryInstallJournals.h"
#include "services/DistributionValues.h"

#include <random>

namespace BelvarionServices
{
namespace
{
    // A work-folder name of a journal: the generated form, short enough, no separator.
    bool isJournalWorkName (const juce::String& name, const char* prefix, const juce::String& id)
    {
        return name.length() <= maxJournalNameLength && ! name.containsChar ('/') && ! name.containsChar ('\\')
               && isGeneratedWorkName (name, prefix, id);
    }

    bool readWhole (const juce::var& object, const char* name, juce::int64 maximum, juce::int64& out)
    {
        return readBoundedInteger (object.getProperty (name, {}), maximum, out);
    }

    bool isKnownPhase (const juce::String& phase)
    {
        return phase == "prepared" || phase == "backed_up" || phase == "activated";
    }

    juce::String jsonBool (bool value) { return value ? "true" : "false"; }
}

bool isGeneratedWorkName (const juce::String& name, const juce::String& prefix, const juce::String& id)
{
    const auto head = prefix + id + "-";

    if (id.isEmpty() || ! name.startsWith (head))
        return false;

    const auto suffix = name.substring (head.length());
    return suffix.length() >= 1 && suffix.length() <= 16 && suffix.containsOnly ("0123456789abcdef");
}

juce::String newWorkNameSuffix()
{
    // The operating system's generator: installer threads draw names at the same time.
    std::random_device device;
    const auto value = ((juce::uint64) device() << 32) ^ (juce::uint64) device();
    return juce::String::toHexString ((juce::int64) value).toLowerCase();
}

juce::File libraryInstallResumeJournal (const juce::File& libraries, const juce::String& id)
{
    return libraries.getChildFile (".install-resume-" + id + ".json");
}

juce::File libraryTransactionJournal (const juce::File& libraries, const juce::String& id)
{
    return libraries.getChildFile (".transaction-" + id + ".json");
}

bool LibraryInstallResumeState::isValid() const
{
    if (! isSafeIdentifier (id) || ! isSafeIdentifier (installFolder))
        return false;

    if (targetVersion < 1 || targetVersion > maxLibraryVersion || installedBytes < 1 || installedBytes > maxPackBytes)
        return false;

    if (! isJournalWorkName (stagingName, ".installing-", id))
        return false;

    if (parts.empty() || (int) parts.size() > maxPackParts)
        return false;

    juce::int64 downloadSum = 0, expandedSum = 0, entrySum = 0;

    for (auto& part : parts)
    {
        if (! isOfficialLibraryDownloadUrl (part.downloadUrl) || part.downloadBytes < 1
            || part.downloadBytes > maxPackFileBytes || ! isHexDigest (part.sha256))
            return false;

        if (part.entryCount < 0 || part.entryCount > maxPackEntries || part.fileCount < 0
            || part.fileCount > part.entryCount || part.expandedBytes < 0 || part.expandedBytes > maxPackBytes)
            return false;

        if (part.extracted ? part.fileCount < 1
                           : (part.entryCount != 0 || part.fileCount != 0 || part.expandedBytes != 0))
            return false;

        if (! addWithin (downloadSum, part.downloadBytes, maxPackBytes)
            || ! addWithin (expandedSum, part.expandedBytes, installedBytes)
            || ! addWithin (entrySum, part.entryCount, maxPackEntries))
            return false;
    }

    return true;
}

bool LibraryTransactionState::isValid() const
{
    return isSafeIdentifier (id) && isSafeIdentifier (installFolder) && targetVersion >= 1
           && targetVersion <= maxLibraryVersion && isJournalWorkName (stagingName, ".installing-", id)
           && isJournalWorkName (backupName, ".backup-", id);
}

bool writeLibraryInstallResumeState (const juce::File& libraries, const LibraryInstallResumeState& state)
{
    if (! state.isValid())
        return false;

    juce::String text;
    text << "{\"schema_version\":2,\"id\":" << jsonQuote (state.id) << ",\"install_folder\":"
         << jsonQuote (state.installFolder) << ",\"target_version\":" << state.targetVersion
         << ",\"installed_bytes\":" << state.installedBytes << ",\"staging_name\":" << jsonQuote (state.stagingName)
         << ",\"parts\":[";

    for (size_t i = 0; i < state.parts.size(); ++i)
    {
        const auto& part = state.parts[i];

        if (i > 0)
            text << ",";

        text << "{\"index\":" << (int) i << ",\"download_url\":" << jsonQuote (part.downloadUrl) << ",\"sha256\":"
             << jsonQuote (part.sha256.toLowerCase()) << ",\"download_bytes\":" << part.downloadBytes
             << ",\"extracted\":" << jsonBool (part.extracted) << ",\"entry_count\":" << part.entryCount
             << ",\"file_count\":" << part.fileCount << ",\"expanded_bytes\":" << part.expandedBytes << "}";
    }

    text << "]}";
    return replaceFileWithText (libraryInstallResumeJournal (libraries, state.id), text);
}

bool readLibraryInstallResumeState (const juce::File& file, LibraryInstallResumeState& state)
{
    state = {};
    juce::String text;
    juce::var root;

    if (! readSmallTextFile (file, maxResumeJournalBytes, text) || parseJsonStrict (text, root).failed()
        || ! isJsonObject (root))
        return false;

    const auto& list = root.getProperty ("parts", {});

    if (! list.isArray())
        return false;

    juce::int64 schema = 0, version = 0, installed = 0;

    if (! readWhole (root, "schema_version", 2, schema) || schema != 2
        || ! readWhole (root, "target_version", maxLibraryVersion, version)
        || ! readWhole (root, "installed_bytes", maxPackBytes, installed))
        return false;

    const auto* elements = list.getArray();

    if (elements->isEmpty() || elements->size() > maxPackParts)
        return false;

    LibraryInstallResumeState read;
    read.id = memberText (root, "id");
    read.installFolder = memberText (root, "install_folder");
    read.stagingName = memberText (root, "staging_name");
    read.targetVersion = (int) version;
    read.installedBytes = installed;

    for (int i = 0; i < elements->size(); ++i)
    {
        const auto& element = elements->getReference (i);

        if (! isJsonObject (element))
            return false;

        juce::int64 index = 0, bytes = 0, entries = 0, files = 0, expanded = 0;
        const auto& extracted = element.getProperty ("extracted", {});

        if (! readWhole (element, "index", maxPackParts, index) || index != i
            || ! readWhole (element, "download_bytes", maxPackFileBytes, bytes)
            || ! readWhole (element, "entry_count", maxPackEntries, entries)
            || ! readWhole (element, "file_count", maxPackEntries, files)
            || ! readWhole (element, "expanded_bytes", maxPackBytes, expanded) || ! extracted.isBool())
            return false;

        LibraryInstallResumePart part;
        part.downloadUrl = memberText (element, "download_url");
        part.sha256 = memberText (element, "sha256").toLowerCase();
        part.downloadBytes = bytes;
        part.extracted = (bool) extracted;
        part.entryCount = (int) entries;
        part.fileCount = (int) files;
        part.expandedBytes = expanded;
        read.parts.push_back (std::move (part));
    }

    // A journal copied under another pack's name would resume the wrong install.
    if (! read.isValid() || file.getFileName() != ".install-resume-" + read.id + ".json")
        return false;

    state = std::move (read);
    return true;
}

bool libraryInstallResumeMatchesPack (const LibraryInstallResumeState& state, const LibraryPack& pack)
{
    if (! state.isValid() || state.id != pack.id || state.installFolder != pack.installFolder
        || state.targetVersion != pack.version || state.installedBytes != pack.installedBytes)
        return false;

    const auto parts = downloadPartsFor (pack);

    if (parts.size() != state.parts.size())
        return false;

    for (size_t i = 0; i < parts.size(); ++i)
        if (state.parts[i].downloadUrl != parts[i].downloadUrl || state.parts[i].downloadBytes != parts[i].downloadBytes
            || state.parts[i].sha256 != parts[i].sha256.toLowerCase())
            return false;

    return true;
}

bool writeLibraryTransaction (const juce::File& libraries, const LibraryTransactionState& state,
                              const juce::String& phase)
{
    if (! state.isValid() || ! isKnownPhase (phase))
        return false;

    juce::String text;
    text << "{\"schema_version\":1,\"id\":" << jsonQuote (state.id) << ",\"install_folder\":"
         << jsonQuote (state.installFolder) << ",\"target_version\":" << state.targetVersion
         << ",\"previous_was_valid\":" << jsonBool (state.previousWasValid) << ",\"staging_name\":"
         << jsonQuote (state.stagingName) << ",\"backup_name\":" << jsonQuote (state.backupName) << ",\"phase\":"
         << jsonQuote (phase) << "}";

    return replaceFileWithText (libraryTransactionJournal (libraries, state.id), text);
}

bool readLibraryTransaction (const juce::File& file, LibraryTransactionState& state)
{
    state = {};
    juce::String text;
    juce::var root;

    if (! readSmallTextFile (file, maxTransactionJournalBytes, text) || parseJsonStrict (text, root).failed()
        || ! isJsonObject (root))
        return false;

    juce::int64 schema = 0, version = 0;
    const auto& previous = root.getProperty ("previous_was_valid", {});

    if (! readWhole (root, "schema_version", 1, schema) || schema != 1 || ! previous.isBool()
        || ! readWhole (root, "target_version", maxLibraryVersion, version))
        return false;

    LibraryTransactionState read;
    read.id = memberText (root, "id");
    read.installFolder = memberText (root, "install_folder");
    read.stagingName = memberText (root, "staging_name");
    read.backupName = memberText (root, "backup_name");
    read.phase = memberText (root, "phase");
    read.targetVersion = (int) version;
    read.previousWasValid = (bool) previous;

    if (! read.isValid() || ! isKnownPhase (read.phase) || file.getFileName() != ".transaction-" + read.id + ".json")
        return false;

    state = std::move (read);
    return true;
}

} // namespace BelvarionServices
