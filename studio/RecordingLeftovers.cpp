#include "studio/RecordingLeftovers.h"

#include <regex>
#include <sys/stat.h>

namespace solmeastudio
{

namespace
{
    /** The list: one absolute path a line. */
    const char* const listKey = "liveCam.workFolders";

    juce::StringArray listIn (juce::PropertiesFile& settings)
    {
        auto lines = juce::StringArray::fromLines (settings.getValue (listKey));
        lines.trim();
        lines.removeEmptyStrings();
        return lines;
    }

    void storeList (juce::PropertiesFile& settings, const juce::StringArray& list)
    {
        if (list.isEmpty())
            settings.removeValue (listKey);
        else
            settings.setValue (listKey, list.joinIntoString ("\n"));
    }

    bool isWorkFolderName (const juce::String& name)
    {
        static const std::regex pattern (R"(^\.belvarion-recording-[0-9a-f]{32}$)");
        return std::regex_match (name.toStdString(), pattern);
    }

    /** The bytes of the plain files directly inside a real folder (the recorder writes no deeper); -1 when the
        path is no folder of its own (missing, a link, anything else). */
    juce::int64 bytesInFolder (const juce::File& folder)
    {
        struct stat st {};

        if (::lstat (folder.getFullPathName().toRawUTF8(), &st) != 0 || ! S_ISDIR (st.st_mode))
            return -1;

        juce::int64 bytes = 0;

        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
            if (::lstat (f.getFullPathName().toRawUTF8(), &st) == 0 && S_ISREG (st.st_mode))
                bytes += (juce::int64) st.st_size;

        return bytes;
    }
}

void rememberRecordingWorkFolder (juce::PropertiesFile& settings, const juce::File& workFolder)
{
    auto list = listIn (settings);
    list.addIfNotAlreadyThere (workFolder.getFullPathName());
    storeList (settings, list);
}

void forgetRecordingWorkFolder (juce::PropertiesFile& settings, const juce::File& workFolder)
{
    auto list = listIn (settings);
    list.removeString (workFolder.getFullPathName());
    storeList (settings, list);
}

bool recordingWorkFoldersListed (const juce::PropertiesFile& settings)
{
    return settings.containsKey (listKey);
}

std::vector<KeptRecording> takeKeptRecordings (juce::PropertiesFile& settings)
{
    std::vector<KeptRecording> kept;
    const auto list = listIn (settings);

    for (const auto& path : list)
    {
        if (! juce::File::isAbsolutePath (path))
            continue;

        const juce::File folder (path);

        if (! isWorkFolderName (folder.getFileName()))
            continue;

        // An empty folder (a recording cancelled before its first frame) keeps no room from anyone.
        if (const auto bytes = bytesInFolder (folder); bytes > 0)
            kept.push_back ({ folder, bytes });
    }

    storeList (settings, {});
    return kept;
}

} // namespace solmeastudio
