#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The folders a scan batch searches for plug-in files: where each came from, whether it takes part, and the
    stored form under "belvarionPluginScanLocations". Pure functions over their arguments; message thread (the
    format manager is read). */
namespace BelvarionPluginScan
{

enum PluginScanLocationKind
{
    defaultFolder = 0,   // a default search folder of a format
    custom = 1,          // added by the user
    downloads = 2        // the user's Downloads folder
};

struct PluginScanLocation
{
    juce::File folder;
    PluginScanLocationKind kind = defaultFolder;
    bool enabled = true;
};

/** The form paths are compared in: trimmed, "\" turned into "/", trailing "/" removed (never the last character),
    lower-cased. */
juce::String caminhoCanonicoDeScan (const juce::File& folder);

/** Appends the folder unless it is empty, blank or already listed under the same canonical path; true when it
    appended. */
bool adicionarPastaDeScanSeAusente (juce::Array<PluginScanLocation>& locations, const juce::File& folder,
                                    PluginScanLocationKind kind, bool enabled);

/** Appends every default search folder of every format that can scan (the manager's order, each format's order) as
    an enabled default folder unless present, and with `includeDownloads` the home folder's "Downloads"; returns
    how many it appended. */
int mesclarPastasPadraoDePlugins (juce::Array<PluginScanLocation>& locations, juce::AudioPluginFormatManager& formats,
                                  bool includeDownloads);

/** One stored line per location, joined by "\n": "1" or "0", "|", the kind, "|", the full path. */
juce::String escreverPastasDeScan (const juce::Array<PluginScanLocation>& locations);

/** The lines of the stored form that split at "|" into more than two parts and carry a path, in order: part 1 the
    enabled flag (any non-zero integer is on), part 2 the kind clamped to 0..2, the rest the path (a path holding
    "|" itself comes back whole). Duplicates are kept; the caller drops them. */
juce::Array<PluginScanLocation> lerPastasDeScan (const juce::String& stored);

/** The enabled folders in list order, as the search path a candidate search walks. */
juce::FileSearchPath pastasHabilitadas (const juce::Array<PluginScanLocation>& locations);

} // namespace BelvarionPluginScan
