/*
 * Keeps the list of scan folders free of duplicates, stores it as text and turns it into a search
 * path. Additions go through one function that compares canonical paths, whether they come from a
 * format's defaults or from the Downloads option. Reading the stored text bypasses that check.
 */
#include "plugins/ScanLocations.h"

namespace BelvarionPluginScan
{

juce::String caminhoCanonicoDeScan (const juce::File& folder)
{
    auto path = folder.getFullPathName().trim().replaceCharacter ('\\', '/');

    // "C:\Plugins\" becomes "c:/plugins", while "/" keeps its single character. The result is for
    // comparison only; the folder is stored as it was given.
    while (path.length() > 1 && path.endsWithChar ('/'))
        path = path.dropLastCharacters (1);

    return path.toLowerCase();
}

bool adicionarPastaDeScanSeAusente (juce::Array<PluginScanLocation>& locations, const juce::File& folder,
                                    PluginScanLocationKind kind, bool enabled)
{
    if (folder == juce::File() || folder.getFullPathName().trim().isEmpty())
        return false;

    const auto canonical = caminhoCanonicoDeScan (folder);

    for (auto& existing : locations)
    {
        const auto other = caminhoCanonicoDeScan (existing.folder);

        // An entry without a path has an empty canonical form and matches nothing.
        if (other.isNotEmpty() && other == canonical)
            return false;
    }

    locations.add ({ folder, kind, enabled });
    return true;
}

int mesclarPastasPadraoDePlugins (juce::Array<PluginScanLocation>& locations, juce::AudioPluginFormatManager& formats,
                                  bool includeDownloads)
{
    int added = 0;

    for (int i = 0; i < formats.getNumFormats(); ++i)
    {
        auto* format = formats.getFormat (i);

        if (format == nullptr || ! format->canScanForPlugins())
            continue;

        const auto defaults = format->getDefaultLocationsToSearch();

        // Two formats may share a default folder; the second time it is refused and not counted.
        for (int p = 0; p < defaults.getNumPaths(); ++p)
            if (adicionarPastaDeScanSeAusente (locations, defaults[p], defaultFolder, true))
                ++added;
    }

    if (includeDownloads)
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Downloads");

        if (adicionarPastaDeScanSeAusente (locations, folder, downloads, true))
            ++added;
    }

    return added;
}

juce::String escreverPastasDeScan (const juce::Array<PluginScanLocation>& locations)
{
    juce::StringArray lines;

    for (auto& l : locations)
        lines.add (juce::String (l.enabled ? "1" : "0") + "|" + juce::String ((int) l.kind) + "|"
                   + l.folder.getFullPathName());

    return lines.joinIntoString ("\n");
}

juce::Array<PluginScanLocation> lerPastasDeScan (const juce::String& stored)
{
    juce::Array<PluginScanLocation> out;

    for (auto& line : juce::StringArray::fromLines (stored))
    {
        auto parts = juce::StringArray::fromTokens (line, "|", {});

        if (parts.size() <= 2)
            continue;

        // "1|0|/a|b" splits into four parts, and joining from index 2 gives "/a|b" again.
        const auto path = parts.joinIntoString ("|", 2);

        // Relative paths are dropped before a juce::File is built, since that class expects
        // absolute ones.
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
            continue;

        PluginScanLocation l;
        l.enabled = parts[0].trim().getIntValue() != 0;
        // Clamping keeps the cast within the enum: a stored 7 becomes 2 and a stored -4 becomes 0.
        // Text that is no number reads as 0.
        l.kind = (PluginScanLocationKind) juce::jlimit (0, 2, parts[1].trim().getIntValue());
        l.folder = juce::File (path);
        out.add (l);
    }

    return out;
}

juce::FileSearchPath pastasHabilitadas (const juce::Array<PluginScanLocation>& locations)
{
    juce::FileSearchPath path;

    for (auto& l : locations)
        if (l.enabled)
            path.add (l.folder);

    return path;
}

} // namespace BelvarionPluginScan
