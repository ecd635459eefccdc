// The scan folders: canonical paths, appending unless present, merging the formats' default folders and the
// stored form.

#include "plugins/ScanLocations.h"

#include <gtest/gtest.h>

using namespace BelvarionPluginScan;

namespace
{
    // A format that finds no plug-ins and supplies only what the merge needs: a name, whether it
    // can scan, and its default folders.
    struct DefaultsFormat : juce::AudioPluginFormat
    {
        // The path string is split at semicolons, so one argument can give several folders and an
        // empty one gives none.
        DefaultsFormat (juce::String n, juce::String paths, bool scans) : name (std::move (n)), defaults (paths), canScan (scans) {}
        juce::String getName() const override { return name; }
        void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
        bool fileMightContainThisPluginType (const juce::String&) override { return false; }
        juce::String getNameOfPluginFromIdentifier (const juce::String& f) override { return f; }
        bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
        bool doesPluginStillExist (const juce::PluginDescription&) override { return true; }
        bool canScanForPlugins() const override { return canScan; }
        bool isTrivialToScan() const override { return false; }
        juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }
        juce::FileSearchPath getDefaultLocationsToSearch() override { return defaults; }
        bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }
        // Answers at once with no instance, so a caller is never left waiting for the callback.
        void createPluginInstance (const juce::PluginDescription&, double, int, PluginCreationCallback cb) override { cb (nullptr, {}); }
        juce::String name;
        juce::FileSearchPath defaults;
        bool canScan;
    };
}

TEST (ScanLocations, CanonicalPathsIgnoreCaseAndTrailingSlashes)
{
    EXPECT_EQ (caminhoCanonicoDeScan (juce::File ("/Users/Ana/Plug-Ins/VST3")), "/users/ana/plug-ins/vst3");
    // The root keeps its only slash; stripped, it would look the same as the empty File below.
    EXPECT_EQ (caminhoCanonicoDeScan (juce::File ("/")), "/");
    EXPECT_EQ (caminhoCanonicoDeScan (juce::File()), "");

    juce::Array<PluginScanLocation> list;
    EXPECT_TRUE (adicionarPastaDeScanSeAusente (list, juce::File ("/Data/VST3"), custom, true));
    // The path alone decides whether a folder is present: a different kind doesn't make it a new
    // entry.
    EXPECT_FALSE (adicionarPastaDeScanSeAusente (list, juce::File ("/data/vst3"), defaultFolder, true));
    EXPECT_FALSE (adicionarPastaDeScanSeAusente (list, juce::File(), custom, true));
    // A path that is merely the beginning of a listed one counts as a different folder, and the
    // switch is stored as passed.
    EXPECT_TRUE (adicionarPastaDeScanSeAusente (list, juce::File ("/data/vst"), custom, false));
    ASSERT_EQ (list.size(), 2);
    EXPECT_EQ (list[0].folder.getFullPathName(), "/Data/VST3") << "the first spelling is kept";
    EXPECT_FALSE (list[1].enabled);
}

TEST (ScanLocations, DefaultsOfScanningFormatsMergeInTheManagersOrder)
{
    juce::AudioPluginFormatManager formats;
    // The manager takes ownership of each format and deletes it, hence the bare `new`.
    formats.addFormat (new DefaultsFormat ("AudioUnit", "", true));
    formats.addFormat (new DefaultsFormat ("VST3", "/home/u/.vst3;/usr/lib/vst3", true));
    // This folder must not turn up in the list, because its format cannot scan.
    formats.addFormat (new DefaultsFormat ("Other", "/never/scanned", false));

    juce::Array<PluginScanLocation> list;
    // Switched off and in capitals, to show that merging matches it to /usr/lib/vst3 without
    // switching it back on. Of the two VST3 defaults only /home/u/.vst3 is then new, which gives
    // the count of 1.
    list.add ({ juce::File ("/USR/LIB/VST3"), custom, false });

    // Already listed in another letter case: not added again, and the stored switch stays off.
    EXPECT_EQ (mesclarPastasPadraoDePlugins (list, formats, false), 1);
    ASSERT_EQ (list.size(), 2);
    EXPECT_EQ (list[1].folder, juce::File ("/home/u/.vst3"));
    EXPECT_EQ (list[1].kind, defaultFolder);
    EXPECT_TRUE (list[1].enabled);
    EXPECT_FALSE (list[0].enabled);

    // The last argument adds Downloads. Repeating the call returns 0, as everything is listed by
    // then.
    EXPECT_EQ (mesclarPastasPadraoDePlugins (list, formats, true), 1) << "the home folder's Downloads";
    EXPECT_EQ (list[2].kind, downloads);
    EXPECT_EQ (list[2].folder, juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Downloads"));
    EXPECT_EQ (mesclarPastasPadraoDePlugins (list, formats, true), 0);
}

TEST (ScanLocations, StoredFormRoundTripsAndReadsWhatOthersWrote)
{
    juce::Array<PluginScanLocation> list;
    list.add ({ juce::File ("/srv/Plug Ins"), custom, true });
    list.add ({ juce::File ("/opt/a|b"), downloads, false });
    const auto stored = escreverPastasDeScan (list);
    // Each line is switch, kind and path. The path comes last, so a separator inside it can be
    // read back as part of it.
    EXPECT_EQ (stored, "1|1|/srv/Plug Ins\n0|2|/opt/a|b");

    const auto back = lerPastasDeScan (stored);
    ASSERT_EQ (back.size(), 2);
    EXPECT_EQ (back[1].folder.getFullPathName(), "/opt/a|b") << "a path holding the separator survives";
    EXPECT_EQ (back[1].kind, downloads);
    EXPECT_FALSE (back[1].enabled);

    // Damaged lines are repaired where a full path remains. Any non-zero switch is on (5, -3) and
    // an empty one is off; kinds are held to 0 to 2, so 9 becomes 2, while -1 and an empty kind
    // become 0. The line without a path, the relative path and the blank line are dropped, and the
    // carriage return doesn't end up in /x.
    const auto read = lerPastasDeScan ("5|9|/x\r\n-3|-1|/y\n1|1\n|1|/z\n1||/w\n1|1|relative\n\n");
    juce::StringArray shown;

    for (auto& l : read)
        shown.add (juce::String (l.enabled ? 1 : 0) + ":" + juce::String ((int) l.kind) + ":" + l.folder.getFullPathName());

    EXPECT_EQ (shown.joinIntoString (","), "1:2:/x,1:0:/y,0:1:/z,1:0:/w");

    // /z is left out because its empty switch was read as off; the others keep their order.
    EXPECT_EQ (pastasHabilitadas (read).toString(), "/x;/y;/w");
}
