// The chain's saved form, damaged, read by a whole start of the main component and written back by its teardown.
// Whatever the damage: no crash; a chain that cannot be read is kept beside the settings file before the default
// chain is saved over it; entries the program could not take in are written back as they were read. Then the
// layer engine's own saved state, damaged inside a readable chain: the engine starts without it and the text goes
// back to disk byte for byte while the engine runs unchanged.

#include "audio/host/ChainStateXml.h"
#include "tests/app/MainComponentRig.h"
#include "tests/support/Mutation.h"

#include <map>

using namespace belvarion::test;
using namespace belvarion::test::app;
using belvarion::audiohost::ChainStateXml;

namespace
{
    juce::Array<juce::File> keptChains()
    {
        return belvarionSettingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                                             "chain.recovered-*");
    }

    void removeKeptChains()
    {
        for (const auto& f : keptChains())
            f.deleteFile();
    }

    std::optional<ChainStateXml> chainIn (const juce::String& text)
    {
        const auto xml = juce::parseXML (text);
        return ChainStateXml::fromXml (xml.get());
    }

    juce::MemoryBlock bytesOf (const juce::String& text)
    {
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    /** Bytes as text the way a file is read (invalid UTF-8 taken as the Windows code page). */
    juce::String textOf (const juce::MemoryBlock& block)
    {
        return juce::String::createStringFromData (block.getData(), (int) block.getSize());
    }

    /** A chain as the program writes it: the engine in slot 0 with a changed gain, an effect plug-in this machine
        does not have in slot 2, both pads. */
    juce::String goodChain()
    {
        const juce::String withMissingPlugin (
            "<CHAIN inputEnabled=\"0\" masterDb=\"-3.5\"><SLOT index=\"0\" id=\"internal:timbres\"/>"
            "<SLOT index=\"2\" id=\"VST3-Sala Grande-1a2b3c4d-5e6f7a8b\" state=\"12.VGVzdGUgZGUgZXN0YWRv\"/></CHAIN>");
        MainComponentRig::writeSetting ("chain", withMissingPlugin);
        MainComponentRig rig;
        rig.start();
        rig.engine()->gain->setValueNotifyingHost (0.3f);
        EXPECT_TRUE (rig.mc().saveChainStateNow());
        rig.stop();
        return MainComponentRig::chainOnDisk();
    }
}

TEST (ChainStateMutation, ADamagedChainIsReadOrKeptAsideNeverLostUnderTheDefault)
{
    const auto good = goodChain();
    ASSERT_TRUE (chainIn (good).has_value());
    ASSERT_TRUE (good.contains ("Sala Grande"));

    Mutator mutator (4931);
    const int inputs = mutationInputs (10, 20);
    int unreadable = 0;

    for (int i = 0; i < inputs; ++i)
    {
        juce::String kind;
        const auto damaged = textOf (mutator.next (bytesOf (good), kind));
        SCOPED_TRACE ("input " + juce::String (i) + ": " + kind);

        removeKeptChains();
        MainComponentRig::writeSetting ("chain", damaged);
        const auto stored = MainComponentRig::chainOnDisk();
        const auto read = chainIn (stored);

        {
            MainComponentRig rig;
            rig.start();
            rig.stop();
        }

        const auto after = MainComponentRig::chainOnDisk();
        ASSERT_TRUE (chainIn (after).has_value()) << "the teardown writes a chain the next start reads";

        if (! read.has_value())
        {
            ++unreadable;
            const auto kept = keptChains();
            ASSERT_EQ (kept.size(), 1);
            EXPECT_EQ (kept[0].loadFileAsString(), stored) << "the unreadable chain is kept as it was stored";
            continue;
        }

        EXPECT_TRUE (keptChains().isEmpty()) << "a chain that reads is not set aside";

        // The last entry for each effect slot whose plug-in this machine lacks comes back with its id and state.
        std::map<int, ChainStateXml::Slot> lastEntry;

        for (const auto& entry : read->slots)
            if (entry.index >= 0 && entry.index <= 3 && entry.id.isNotEmpty())
                lastEntry[entry.index] = entry;

        const auto written = *chainIn (after);

        for (const auto& [index, entry] : lastEntry)
        {
            if (index == 0 || entry.id.startsWith ("internal:"))
                continue;

            EXPECT_EQ (written.stateFor (index, entry.id), entry.state) << "slot " << index << " (" << entry.id << ")";
        }
    }

    EXPECT_GT (unreadable, 0);
}

TEST (ChainStateMutation, ADamagedEngineStateGoesBackToDiskByteForByteWhileTheEngineRunsUnchanged)
{
    const auto good = goodChain();
    const auto chain = chainIn (good);
    ASSERT_TRUE (chain.has_value());
    const auto engineText = chain->stateFor (0, "internal:timbres");
    ASSERT_TRUE (engineText.has_value());
    juce::MemoryBlock document;
    ASSERT_TRUE (belvarion::audiohost::decodeStateText (*engineText, document));

    Mutator mutator (4932);
    const int inputs = mutationInputs (8, 20);

    for (int i = 0; i < inputs; ++i)
    {
        // Even inputs damage the engine's document inside a well-formed text; odd ones damage the text itself.
        juce::String kind;
        juce::String text;

        if (i % 2 == 0)
            text = belvarion::audiohost::encodeStateText (mutator.next (document, kind));
        else
            text = textOf (mutator.next (bytesOf (*engineText), kind)).retainCharacters (
                "0123456789.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+/=-_!@#$%");

        SCOPED_TRACE ("input " + juce::String (i) + ": " + kind);
        auto damaged = *chain;
        damaged.slots[0].state = text;
        MainComponentRig::writeSetting ("chain", damaged.toXml()->toString (juce::XmlElement::TextFormat().singleLine()
                                                                                .withoutHeader()));

        MainComponentRig rig;
        rig.start();
        ASSERT_NE (rig.engine(), nullptr);
        rig.stop();

        const auto written = chainIn (MainComponentRig::chainOnDisk());
        ASSERT_TRUE (written.has_value());
        EXPECT_EQ (written->stateFor (0, "internal:timbres"), juce::String (text));
        EXPECT_EQ (written->stateFor (2, "VST3-Sala Grande-1a2b3c4d-5e6f7a8b"), chain->stateFor (2, "VST3-Sala Grande-1a2b3c4d-5e6f7a8b"));
    }
}
