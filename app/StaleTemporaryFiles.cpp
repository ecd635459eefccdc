#include "app/StaleTemporaryFiles.h"
#include "app/AppPaths.h"
#include "app/BootRecovery.h"
#include "app/CloseBound.h"
#include "app/ServiceSessionImport.h"
#include "engine/content/TimbreLibrary.h"
#include "scenes/LiveScenesFile.h"
#include "ui/picker/PickerPreferences.h"

#include <map>
#include <regex>
#include <sys/stat.h>

juce::String belvarionTemporaryFileTarget (const juce::String& fileName)
{
    // [.]<stem>_temp<hex>[[_]<n>][<ext>]: the stem is the target's name up to its last dot, the extension the rest;
    // a number follows when the first random name was taken.
    static const std::regex pattern (R"(^\.?(.+)_temp[0-9a-f]{1,8}(?:_?[0-9]+)?(\.[^.]*)?$)");
    std::smatch match;
    const auto name = fileName.toStdString();

    if (! std::regex_match (name, match, pattern))
        return {};

    return juce::String::fromUTF8 ((match[1].str() + match[2].str()).c_str());
}

int belvarionRemoveOwnLeftovers (const juce::File& folder, const juce::String& wildcard,
                                 const std::function<bool (const juce::File&)>& ours, juce::Time olderThan,
                                 const juce::String& what)
{
    if (! folder.isDirectory())
        return 0;

    juce::StringArray removed;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, wildcard))
    {
        // Only plain files, never what a link points at; only what this run did not write.
        struct stat st {};

        if (::lstat (file.getFullPathName().toRawUTF8(), &st) != 0 || ! S_ISREG (st.st_mode)
            || file.getLastModificationTime() >= olderThan || ! ours (file))
            continue;

        if (file.deleteFile())
            removed.add (file.getFileName());
    }

    if (! removed.isEmpty())
        juce::Logger::writeToLog ("LIMPEZA: " + juce::String (removed.size()) + " " + what + " removido(s) em "
                                  + folder.getFullPathName() + ": " + removed.joinIntoString (", "));

    return removed.size();
}

int belvarionRemoveStaleTemporaryFiles (const juce::File& folder, const OwnFileNames& own, juce::Time olderThan)
{
    return belvarionRemoveOwnLeftovers (folder, "*_temp*", [&own] (const juce::File& file)
    {
        const auto target = belvarionTemporaryFileTarget (file.getFileName());

        if (target.isEmpty())
            return false;

        bool ours = own.names.contains (target);

        for (const auto& prefix : own.prefixes)
            ours = ours || (target.startsWith (prefix) && target.length() > prefix.length());

        for (const auto& suffix : own.suffixes)
            ours = ours || (target.endsWith (suffix) && target.length() > suffix.length());

        return ours;
    }, olderThan, "temporario(s) de gravacao interrompida");
}

int belvarionRemoveAbandonedDeletions (const juce::File& folder, juce::Time olderThan)
{
    // The exact name the durable delete gives (a fresh identifier's 32 hex digits): nothing else is touched.
    static const std::regex pattern (R"(^\.belvarion-delete-[0-9a-f]{32}$)");

    return belvarionRemoveOwnLeftovers (folder, ".belvarion-delete-*", [] (const juce::File& file)
    {
        return std::regex_match (file.getFileName().toStdString(), pattern);
    }, olderThan, "arquivo(s) de remocao interrompida");
}

int belvarionRemoveStaleTemporaryFilesAtStart()
{
    // Anything of these names that is already there was left by an earlier run; a few seconds of margin spare a
    // file another process of the program might be finishing right now.
    const auto olderThan = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (5.0);
    const auto settings = belvarionSettingsFile();

    // Folder by folder (they may coincide): what the program writes there.
    std::map<juce::String, OwnFileNames> folders;
    auto add = [&folders] (const juce::File& file, const juce::StringArray& prefixes = {})
    {
        auto& own = folders[file.getParentDirectory().getFullPathName()];
        own.names.addIfNotAlreadyThere (file.getFileName());
        own.prefixes.addArray (prefixes);
    };

    add (settings, { settings.getFileName() + ".corrupt-", "audioSetup.recovered-", "chain.recovered-" });

    for (auto* name : { "midi-cc-map.xml", "midi-note-map.xml" })
        add (settings.getSiblingFile (name), { juce::String (name) + "." });

    for (auto* name : { "PluginsComProblema.txt", "PluginsComProblema-crash-backup.txt", "PluginsComProblema-v1-backup.txt",
                        "PluginsDesativados-v1-backup.txt", "PluginsDesativados-antes-da-revalidacao.txt" })
        add (settings.getSiblingFile (name));

    // The live scenes (and the copies kept of a damaged scenes file) beside the settings, their pages in a folder
    // of their own.
    const auto scenes = belvarion::scenes::arquivoDeCenasAoLadoDe (settings);
    add (scenes, { scenes.getFileName() + "." });
    folders[belvarion::scenes::pastaDePaginasAoLadoDe (settings).getFullPathName()].suffixes.addIfNotAlreadyThere (".solmeascene");

    add (belvarion::picker::PickerPreferences::defaultFile());
    add (belvarionBootMarkerFile());
    add (belvarionRecoveryStrikesFile());
    add (belvarionPendingRecoveryNoticeFile());
    add (belvarionUnsavedAtCloseFile());
    add (VedizurTimbreLibrary::entriesCacheFile());
    add (belvarion::servicesession::LugaresDaImportacao::aoLadoDe (settings).diario);

    int removed = 0;

    for (const auto& [path, own] : folders)
        removed += belvarionRemoveStaleTemporaryFiles (juce::File (path), own, olderThan);

    // The map files and the scene pages are deleted by renaming them aside first.
    for (const auto& folder : { settings.getParentDirectory(), belvarion::scenes::pastaDePaginasAoLadoDe (settings) })
        removed += belvarionRemoveAbandonedDeletions (folder, olderThan);

    return removed;
}
