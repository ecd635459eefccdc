#include "files/SavedPaths.h"
#include "tests/pads/PadTestSupport.h"
#include "tests/support/DeepDocuments.h"
#include "tests/support/TestEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>

using namespace belvarion::test::pads;
using belvarion::test::freshFolder;

namespace
{
    juce::MemoryBlock stateOf (PadProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
    {
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    /** The state restored, and a Nord pad it names read (off the message thread) and installed. */
    void restore (PadProcessor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_TRUE (belvarion::test::pumpUntil ([&p] { return ! p.isReadingNordPadFile(); }, belvarion::test::waitBoundMs));
    }

    void restore (PadProcessor& p, const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        restore (p, block);
    }

    /** Services with a Nord folder, one user folder beside it, saved paths held to the rules of saved paths, and a
        Nord reader that accepts any existing file as a sample pad. */
    struct NordWorld
    {
        juce::File nordFolder = freshFolder ("Nord");
        juce::File userFolder = freshFolder ("usb");
        int loads = 0;

        NordWorld()
        {
            belvarion::pads::PadServices services;
            services.managedDataFolder = [] { return freshFolder ("managed"); };
            services.nordFolder = [this] { return nordFolder; };
            services.resolveSavedNordFile = [this] (const juce::String& saved, juce::String& reason)
            {
                const auto resolved = belvarion::files::resolveSavedPath (saved, nordFolder, { userFolder });
                reason = resolved.reason;
                return resolved.isUsable() ? resolved.file : juce::File();
            };
            services.loadCustomNordPad = [this] (const juce::File& f, const juce::String& subPath,
                                                 belvarion::pads::CustomNordPad& pad, juce::String*)
            {
                ++loads;
                pad.bank = std::make_shared<FakeRenderSource> (f.getFileNameWithoutExtension());
                pad.subPath = subPath;
                return true;
            };
            PadProcessor::setServices (services);
        }
    };
}

TEST (PadState, VolumeCutoffAndKeySettingsRoundTrip)
{
    installServices (freshFolder ("managed"));
    PadProcessor p;
    p.volumeParam->setValueNotifyingHost (p.volumeParam->convertTo0to1 (1.2f));
    p.cutoffParam->setValueNotifyingHost (0.25f);
    p.tomSettings[2].teclaPc = 'Q';   // letter keys carry upper-case codes
    p.tomSettings[2].disparo = 2;
    p.tomSettings[7].nota = 64;
    p.tomSettings[7].oitava = -1;
    p.tomSettings[11].modoVel = 1;
    p.tomSettings[11].velFixa = 90;

    const auto block = stateOf (p);
    const auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), juce::String ("PAD"));
    EXPECT_NEAR (xml->getDoubleAttribute ("gain"), 1.2, 1.0e-6);
    EXPECT_NEAR (xml->getDoubleAttribute ("cutoff"), 0.25, 1.0e-6);
    EXPECT_FALSE (xml->hasAttribute ("nordPadPath"));
    ASSERT_EQ (xml->getNumChildElements(), 3);   // only keys that differ from the defaults

    const auto* seven = xml->getChildElement (1);
    EXPECT_EQ (seven->getIntAttribute ("tom"), 7);
    const juce::StringArray order { "tom", "oitava", "entrada", "modoVel", "velFixa", "disparo", "nota" };

    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ (seven->getAttributeName (i), order[i]);

    EXPECT_EQ (seven->getStringAttribute ("entrada"), juce::String ("note"));
    EXPECT_FALSE (seven->hasAttribute ("teclaPc"));
    EXPECT_TRUE (xml->getChildElement (0)->hasAttribute ("teclaPc"));

    PadProcessor q;
    restore (q, block);
    EXPECT_NEAR (q.volumeParam->get(), 1.2f, 1.0e-6f);
    EXPECT_NEAR (q.gain.load(), 1.2f, 1.0e-6f);
    EXPECT_NEAR (q.cutoffParam->get(), 0.25f, 1.0e-6f);

    for (int key = 0; key < 12; ++key)
        EXPECT_TRUE (q.tomSettings[(size_t) key] == p.tomSettings[(size_t) key]) << key;
}

TEST (PadState, ReadingClampsIgnoresForeignInputsAndKeepsComputerKeysUnique)
{
    installServices (freshFolder ("managed"));
    const auto key = juce::KeyPress ('W').getTextDescription();

    juce::XmlElement xml ("PAD");
    xml.setAttribute ("gain", 4.0);
    xml.setAttribute ("cutoff", -2.0);

    const auto addTom = [&] (int tom, const juce::String& entrada, int oitava, int nota, int velFixa, int modoVel)
    {
        auto* e = xml.createNewChildElement ("TOM");
        e->setAttribute ("tom", tom);
        e->setAttribute ("oitava", oitava);
        e->setAttribute ("entrada", entrada);
        e->setAttribute ("modoVel", modoVel);
        e->setAttribute ("velFixa", velFixa);
        e->setAttribute ("disparo", 1);
        e->setAttribute ("nota", nota);
        e->setAttribute ("teclaPc", key);
    };

    addTom (7, "note", 3, 60, 100, 0);
    addTom (2, "note", 20, 300, 0, 5);
    addTom (4, "controller", 3, 60, 100, 0);
    addTom (12, "note", 3, 60, 100, 0);

    PadProcessor p;
    restore (p, xml);

    EXPECT_NEAR (p.volumeParam->get(), 1.5f, 1.0e-6f);
    EXPECT_EQ (p.cutoffParam->get(), 0.0f);

    const auto& two = p.tomSettings[2];
    EXPECT_EQ (two.oitava, 8);
    EXPECT_EQ (two.nota, 127);
    EXPECT_EQ (two.velFixa, 1);
    EXPECT_EQ (two.modoVel, 0);
    EXPECT_EQ (two.disparo, 1);
    EXPECT_EQ (two.teclaPc, juce::KeyPress ('W').getKeyCode());
    EXPECT_EQ (p.tomSettings[7].teclaPc, 0);     // the lower key keeps the computer key
    EXPECT_EQ (p.tomSettings[7].disparo, 1);
    EXPECT_TRUE (p.tomSettings[4].isDefault());  // foreign input kinds are ignored
}

TEST (PadState, ASavedCustomPadThatIsMissingKeepsItsPath)
{
    NordWorld world;
    const auto padFile = world.nordFolder.getChildFile ("Pads/Warm.nsmp4");
    padFile.create();

    PadProcessor p;
    ASSERT_TRUE (p.loadNordPadFile (padFile, nullptr, "Samples/Warm.nsmp4"));
    const auto saved = xmlOf (stateOf (p));
    EXPECT_EQ (saved->getStringAttribute ("nordPadPath"), juce::String ("Pads/Warm.nsmp4"));   // relative to the Nord folder
    EXPECT_EQ (saved->getStringAttribute ("nordPadSubpath"), juce::String ("Samples/Warm.nsmp4"));

    // The drive holding the pad is not there this time.
    padFile.deleteFile();
    PadProcessor q;
    restore (q, *saved);
    EXPECT_FALSE (q.hasCustomNordPad());
    EXPECT_EQ (q.getCustomNordPadPath(), juce::String());

    const auto again = xmlOf (stateOf (q));
    EXPECT_EQ (again->getStringAttribute ("nordPadPath"), juce::String ("Pads/Warm.nsmp4"));
    EXPECT_EQ (again->getStringAttribute ("nordPadSubpath"), juce::String ("Samples/Warm.nsmp4"));

    // Once it is back, the next start installs it again.
    padFile.create();
    PadProcessor r;
    restore (r, *again);
    EXPECT_TRUE (r.hasCustomNordPad());
    EXPECT_EQ (r.getCustomNordPadPath(), padFile.getFullPathName());
    EXPECT_EQ (r.getCustomNordPadName(), juce::String ("Warm"));
}

// A Nord pad named by a restored state, or chosen by the player, is read off the message thread (a large sample file
// on a slow disk would hold the window): the restore returns before the file is read, the default samples play
// until the pad is installed, and a save in between keeps the saved pad. A choice made while another is read is the
// one that lands. (The test's reader waits for the test wherever it is not called on the message thread.)
TEST (PadState, ANordPadIsReadOffTheMessageThreadAndTheNewestChoiceLands)
{
    NordWorld world;
    const auto first = world.nordFolder.getChildFile ("Primeiro.nsmp4");
    const auto second = world.nordFolder.getChildFile ("Segundo.nsmp4");
    ASSERT_TRUE (first.create() && second.create());

    auto services = PadProcessor::getServices();
    const auto accept = services.loadCustomNordPad;
    juce::WaitableEvent goOn (true);
    std::atomic<bool> readOnTheMessageThread { false };
    services.loadCustomNordPad = [&, accept] (const juce::File& f, const juce::String& subPath, belvarion::pads::CustomNordPad& pad,
                                              juce::String* error)
    {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            readOnTheMessageThread = true;
        else
            goOn.wait (belvarion::test::waitBoundMs);

        return accept (f, subPath, pad, error);
    };
    PadProcessor::setServices (services);

    PadProcessor p;
    juce::XmlElement saved ("PAD");
    saved.setAttribute ("nordPadPath", "Primeiro.nsmp4");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (saved, block);
    p.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_FALSE (readOnTheMessageThread.load()) << "the restore read the pad's file on the message thread";
    EXPECT_FALSE (p.hasCustomNordPad()) << "the default samples play until the file is read";
    EXPECT_EQ (xmlOf (stateOf (p))->getStringAttribute ("nordPadPath"), juce::String ("Primeiro.nsmp4"));

    // The player chooses the other pad while the saved one is still being read: the choice lands, the restore not.
    std::optional<bool> chosen;
    ASSERT_TRUE (p.requestNordPadFile (second, {}, [&chosen] (bool installed, const juce::String&) { chosen = installed; }));
    goOn.signal();
    ASSERT_TRUE (belvarion::test::pumpUntil ([&] { return chosen.has_value() && ! p.isReadingNordPadFile(); }, belvarion::test::waitBoundMs));
    EXPECT_TRUE (*chosen);
    EXPECT_EQ (p.getCustomNordPadPath(), second.getFullPathName());
    EXPECT_FALSE (readOnTheMessageThread.load());
    belvarion::test::pumpPending();
    EXPECT_EQ (p.getCustomNordPadPath(), second.getFullPathName()) << "the older read landed after the newer one";
    EXPECT_TRUE (p.takeUntoldRestoreFailure().isEmpty());
}

TEST (PadState, AnInstalledPadIsReplacedOrRemovedByTheRestoredState)
{
    NordWorld world;
    const auto first = world.nordFolder.getChildFile ("First.nsmp");
    first.create();
    const auto outside = world.userFolder.getChildFile ("Second.nsmp");
    outside.create();

    PadProcessor p;
    ASSERT_TRUE (p.loadNordPadFile (first, nullptr, {}));

    // A pad of a user folder outside the Nord folder is written with its full path and comes back from it.
    PadProcessor other;
    ASSERT_TRUE (other.loadNordPadFile (outside, nullptr, {}));
    const auto withOutside = xmlOf (stateOf (other));
    EXPECT_EQ (withOutside->getStringAttribute ("nordPadPath"), outside.getFullPathName());
    EXPECT_FALSE (withOutside->hasAttribute ("nordPadSubpath"));

    restore (p, *withOutside);
    EXPECT_EQ (p.getCustomNordPadPath(), outside.getFullPathName());

    // A state without a custom pad removes the installed one.
    const auto generation = PadProcessorInspector::generation (p);
    juce::XmlElement plain ("PAD");
    plain.setAttribute ("gain", 0.5);
    restore (p, plain);
    EXPECT_FALSE (p.hasCustomNordPad());
    EXPECT_EQ (PadProcessorInspector::generation (p), generation + 1);
    EXPECT_FALSE (xmlOf (stateOf (p))->hasAttribute ("nordPadPath"));

    // A saved pad that the reader cannot load also leaves the default samples playing, and keeps its path.
    ASSERT_TRUE (p.loadNordPadFile (first, nullptr, {}));
    juce::XmlElement unreadable ("PAD");
    unreadable.setAttribute ("nordPadPath", outside.getFullPathName());
    belvarion::pads::PadServices noReader = PadProcessor::getServices();
    noReader.loadCustomNordPad = nullptr;
    PadProcessor::setServices (noReader);
    restore (p, unreadable);
    EXPECT_FALSE (p.hasCustomNordPad());
    EXPECT_EQ (xmlOf (stateOf (p))->getStringAttribute ("nordPadPath"), outside.getFullPathName());
}

TEST (PadState, UnreadableStatesChangeNothing)
{
    installServices (freshFolder ("managed"));
    PadProcessor p;
    p.tomSettings[3].disparo = 1;
    const auto before = xmlOf (stateOf (p))->toString();

    const char garbage[] = "PAD PAD PAD PAD";
    p.setStateInformation (garbage, (int) sizeof (garbage));
    restore (p, juce::XmlElement ("PADSYNTH"));
    p.setStateInformation (nullptr, 0);

    EXPECT_EQ (xmlOf (stateOf (p))->toString(), before);
}

TEST (PadState, StatesNestedPastTheStackChangeNeitherPad)
{
    installServices (freshFolder ("managed"));

    // Each pad's own root with the deep part plain, and behind a stray quote in a tag, which the framework reads
    // past as the element's content.
    const auto deep = belvarion::test::nestedElements (belvarion::test::stackBreakingDepth);
    const std::string forms[] = { deep, "<a \"" + deep + "\"/>" };
    const std::pair<const char*, std::function<std::unique_ptr<juce::AudioProcessor>()>> pads[] = {
        { "PAD", [] { return std::make_unique<PadProcessor>(); } },
        { "PADSYNTH", [] { return std::make_unique<PadSynthProcessor>(); } },
    };

    for (const auto& [root, make] : pads)
    {
        SCOPED_TRACE (root);
        const auto pad = make();
        juce::MemoryBlock before;
        pad->getStateInformation (before);

        for (const auto& form : forms)
        {
            const auto block = belvarion::test::binaryStateOf (std::string ("<") + root + " gain=\"0.25\" currentProgram=\"9\">"
                                                               + form + "</" + root + ">");
            pad->setStateInformation (block.getData(), (int) block.getSize());
            juce::MemoryBlock after;
            pad->getStateInformation (after);
            EXPECT_EQ (after, before);
        }
    }
}
