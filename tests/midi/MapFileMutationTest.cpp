// Damaged map files and journals at start-up: whatever the damage, the program starts, and a file it could not read
// is either left exactly as it was or kept aside byte for byte; the shutdown save never replaces it with defaults.

#include "tests/midi/MidiTestFixtures.h"
#include "tests/support/ChildRunner.h"
#include "tests/support/Mutation.h"

namespace belvarion::test::midi
{

namespace
{
    /** True when `file` still holds `bytes`, or a kept-aside sibling ("<name>.corrupt-…") does. */
    bool keptByteForByte (const juce::File& file, const juce::MemoryBlock& bytes)
    {
        juce::MemoryBlock now;

        if (file.existsAsFile() && file.loadFileAsData (now) && now == bytes)
            return true;

        for (const auto& sibling : file.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                                             file.getFileName() + ".corrupt-*"))
        {
            juce::MemoryBlock kept;

            if (sibling.loadFileAsData (kept) && kept == bytes)
                return true;
        }

        return false;
    }
}

struct MapFileMutationTest : public MidiSideFixture
{
    void SetUp() override
    {
        MidiSideFixture::SetUp();
        side.reset();

        // The pair as another run of the program saves it: all four files and the journal.
        for (int cc : { 20, 21 })
        {
            ChildRunner child;
            ASSERT_TRUE (child.start ({ BELVARION_MIDI_PAIR_HELPER, "save", settingsFile.getFullPathName(), "none", "1",
                                        juce::String (cc) }));
            ASSERT_TRUE (child.waitForLineContaining ("DONE 1", waitBoundMs));
            ASSERT_TRUE (child.waitForExit (waitBoundMs));
        }

        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
        {
            juce::MemoryBlock b;
            ASSERT_TRUE (f.loadFileAsData (b));
            good.push_back ({ f.getFileName(), b });
        }

        ASSERT_GE (good.size(), 2u);
    }

    void putBackGoodFiles()
    {
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
            f.deleteFile();

        for (const auto& [name, bytes] : good)
            folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize());
    }

    std::vector<std::pair<juce::String, juce::MemoryBlock>> good;
};

TEST_F (MapFileMutationTest, ADamagedFileIsNeverReplacedByDefaults)
{
    const juce::StringArray targets { "midi-cc-map.xml", "midi-note-map.xml", "midi-cc-map.xml.pair-transaction" };
    Mutator mutator (4901);
    // Every input restarts the MIDI side and saves the pair through its journal.
    const int inputs = mutationInputs (60, 10);

    for (int i = 0; i < inputs; ++i)
    {
        putBackGoodFiles();
        const auto target = folder.getChildFile (targets[i % targets.size()]);

        if (! target.existsAsFile())
            continue;

        juce::MemoryBlock original, damaged;
        ASSERT_TRUE (target.loadFileAsData (original));
        juce::String kind;
        damaged = mutator.next (original, kind);
        ASSERT_TRUE (target.replaceWithData (damaged.getData(), damaged.getSize()));
        SCOPED_TRACE ("input " + juce::String (i) + ", " + target.getFileName() + ": " + kind);

        restartSide();

        // A change of any kind, then the shutdown save.
        {
            auto& st = side->state();
            const juce::ScopedLock l (st.midiMapLock);
            st.controllerMap[key (3, 30)] = { -1, -1, -1, "Master", "master", "internal:v1:master" };
            st.ccMapDirtyEpoch.fetch_add (1);
        }

        side->flushAtShutdown();
        side.reset();

        if (target.getFileName().endsWith (".pair-transaction"))
        {
            // The journal only ever puts the pair back to a state it wrote: both maps stay readable.
            for (const auto* name : { "midi-cc-map.xml", "midi-note-map.xml" })
            {
                const auto doc = juce::XmlDocument::parse (folder.getChildFile (name));
                EXPECT_NE (doc, nullptr) << name;
            }
        }
        else
        {
            // Rewritten only when it could be read as a map (or was empty); otherwise still there, or kept aside, byte
            // for byte.
            const bool isCc = target.getFileName() == "midi-cc-map.xml";
            const auto doc = parseBoundedXmlData (damaged, mapXmlLimits);
            const bool readable = doc != nullptr
                                  && isMidiMapXmlReadable (*doc, isCc ? MapTags::ccRoot : MapTags::noteRoot,
                                                           isCc ? MapTags::ccEntry : MapTags::noteEntry,
                                                           isCc ? MapTags::ccActionEntry : juce::String());
            // An empty file holds nothing to keep: it is not copied, and the save writes over it.
            EXPECT_TRUE (readable || damaged.getSize() == 0 || keptByteForByte (target, damaged));
        }

        side = std::make_unique<MidiSide> (host, settingsFile, &gate);
    }
}

} // namespace belvarion::test::midi
