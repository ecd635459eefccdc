// The organ layer's saved state: what it restores and how it reads bad values, states from a newer version kept
// and written back unchanged, corrupt bytes refused safely, capture while audio runs, and quality changes.

#include "organ/BoundedValueTreeReader.h"
#include "organ/OrganQualityChange.h"
#include "tests/organ/OrganTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace solmeaorgan;
using organtest::preparedOrgan;

namespace
{
    // Serialises in the plain ValueTree stream format, so the tests can feed setStateInformation()
    // with trees that differ from what createState() builds.
    juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        tree.writeToStream (out);
        // The stream grows its block ahead of need, and flush() trims it to the bytes really
        // written. Without it the returned block could carry extra bytes at its end, because the
        // stream's destructor runs only after the return value is made.
        out.flush();
        return block;
    }

    juce::ValueTree stateWith (std::initializer_list<std::pair<const char*, juce::var>> rootProperties)
    {
        juce::ValueTree tree ("SolmeaOrganLayerState");
        for (const auto& p : rootProperties)
            tree.setProperty (p.first, p.second, nullptr);
        return tree;
    }

    std::unique_ptr<SolmeaOrganLayerProcessor> suspendedOrgan (SolmeaOrganFamily family = SolmeaOrganFamily::tonewheel)
    {
        // Restoring is refused on a running organ, so the tests that load states start from a
        // prepared but suspended one.
        auto organ = preparedOrgan (77, 8192, family);
        organ->setProcessingSuspended (true);
        return organ;
    }
}

TEST (OrganLayerState, AnEmptyTreeRestoresSchemaOneDefaults)
{
    auto organ = suspendedOrgan (SolmeaOrganFamily::pipe);
    // These values lie away from the defaults, so the restore visibly has to put them back.
    organ->setParameterPlain (OrganParam::upper8, 2.0f);
    organ->setFamilyOutputTrim (SolmeaOrganFamily::pipe, 0.3f);
    organ->setTransistorDrive (0.9f);

    ASSERT_TRUE (organ->restoreState (juce::ValueTree ("SolmeaOrganLayerState")));
    EXPECT_FLOAT_EQ (organ->parameters().getPlain (OrganParam::upper8), 8.0f);
    EXPECT_FLOAT_EQ (organ->familyOutputTrim (SolmeaOrganFamily::pipe), 1.0f);
    EXPECT_FLOAT_EQ (organ->diagnostics().midiVolume, 1.0f);
    EXPECT_FLOAT_EQ (organ->diagnostics().midiExpression, 1.0f);
    // The tree names no family, so the prepared one stays active.
    EXPECT_EQ (organ->activeFamily(), SolmeaOrganFamily::pipe);
    EXPECT_EQ (organ->prepareSpec().quality, 1);
    EXPECT_FLOAT_EQ (static_cast<float> (organ->createState().getChildWithName ("Transistor")["drive"]), 0.18f);
    EXPECT_TRUE (organ->diagnostics().prepared);
    // A successful restore leaves the organ suspended; resuming it is up to the caller.
    EXPECT_TRUE (organ->isProcessingSuspended());
}

TEST (OrganLayerState, RefusesWrongTypesAndRunningOrgans)
{
    auto organ = preparedOrgan (5);
    organ->setParameterPlain (OrganParam::upper8, 2.0f);
    EXPECT_FALSE (organ->restoreState (juce::ValueTree ("SolmeaOrganLayerState"))); // not suspended
    organ->setProcessingSuspended (true);
    EXPECT_FALSE (organ->restoreState (juce::ValueTree ("Other")));
    EXPECT_FALSE (organ->restoreState (stateWith ({ { "schema", 0 } })));
    // None of the refusals above may change a setting on the way, and none of them counts as a
    // newer state to keep.
    EXPECT_FLOAT_EQ (organ->parameters().getPlain (OrganParam::upper8), 2.0f);
    EXPECT_FALSE (organ->holdsNewerState());

    // Pointer and size must both be usable: null is refused despite its size of 10, and a valid
    // pointer is refused with size 0.
    EXPECT_FALSE (organ->setStateInformation (nullptr, 10));
    const char byte = 0;
    EXPECT_FALSE (organ->setStateInformation (&byte, 0));
}

TEST (OrganLayerState, CountAndValueRules)
{
    auto organ = suspendedOrgan();
    auto tree = stateWith ({ { "schema", 2 }, { "family", 3 }, { "quality", 2 } });
    juce::ValueTree parameters ("OrganParameters");
    // The count decides which parameters are read: with 10 these are p0 to p9, so p31 below keeps
    // its default until the count is raised.
    parameters.setProperty ("count", 10, nullptr);
    parameters.setProperty ("p0", 1.0, nullptr);   // the root family wins
    parameters.setProperty ("p1", 0.0, nullptr);   // the root quality wins
    parameters.setProperty ("p4", 12.5, nullptr);  // clamped to 8
    parameters.setProperty ("p5", "3.5", nullptr); // a numeric string is a number
    parameters.setProperty ("p6", std::numeric_limits<double>::infinity(), nullptr); // default
    parameters.setProperty ("p31", 5.6, nullptr);  // beyond the count: not read
    parameters.setProperty ("midiVolume", 0.25, nullptr);
    parameters.setProperty ("trim2", 7.0, nullptr);
    tree.appendChild (parameters, nullptr);

    ASSERT_TRUE (organ->restoreState (tree));
    const auto& p = organ->parameters();
    EXPECT_FLOAT_EQ (p.getPlain (OrganParam::family), 3.0f);
    EXPECT_FLOAT_EQ (p.getPlain (OrganParam::quality), 2.0f);
    EXPECT_FLOAT_EQ (p.getPlain (OrganParam::upper16), 8.0f);
    EXPECT_FLOAT_EQ (p.getPlain (OrganParam::upper5_1_3), 3.5f);
    EXPECT_FLOAT_EQ (p.getPlain (OrganParam::upper8), 8.0f);
    EXPECT_FLOAT_EQ (p.getPlain (OrganParam::scannerMode), 0.0f);
    EXPECT_FLOAT_EQ (organ->diagnostics().midiVolume, 0.25f);
    // The trim index is the family number, so trim2 belongs to the pipe family; 7 is limited to 2.
    EXPECT_FLOAT_EQ (organ->familyOutputTrim (SolmeaOrganFamily::pipe), 2.0f);
    EXPECT_EQ (organ->activeFamily(), SolmeaOrganFamily::worshipHybrid);
    EXPECT_EQ (organ->prepareSpec().quality, 2);
    EXPECT_EQ (organ->tonewheelEngine().prepareSpec().quality, 2); // the engines were prepared again

    // A ValueTree is a handle on a shared node, so this change also reaches the child already
    // appended to tree. With 66 the count covers p31, and its 5.6 is rounded to the whole step 6.
    parameters.setProperty ("count", 66, nullptr);
    ASSERT_TRUE (organ->restoreState (tree));
    EXPECT_FLOAT_EQ (organ->parameters().getPlain (OrganParam::scannerMode), 6.0f);
}

TEST (OrganLayerState, FamilyChildrenReadTheirRules)
{
    auto organ = suspendedOrgan();
    auto tree = stateWith ({ { "schema", 2 } });

    juce::ValueTree transistor ("Transistor");
    // Without a vibratoIntentVersion beside it, this flag is ignored although it says true.
    transistor.setProperty ("vibratoEnabled", true, nullptr);
    transistor.setProperty ("vibratoDepth", 0.55, nullptr);
    transistor.setProperty ("profile", 9, nullptr);
    tree.appendChild (transistor, nullptr);

    juce::ValueTree pipe ("Pipe");
    pipe.setProperty ("temperament", 7, nullptr);
    pipe.setProperty ("tremRate1", 30.0, nullptr);
    pipe.setProperty ("rank0_0", "not a number", nullptr);
    pipe.setProperty ("rank2_10", std::numeric_limits<double>::quiet_NaN(), nullptr);
    pipe.setProperty ("coupler1_2", 1, nullptr);
    tree.appendChild (pipe, nullptr);

    juce::ValueTree hybrid ("Hybrid");
    hybrid.setProperty ("sidechainMask", 200, nullptr);
    hybrid.setProperty ("reaction", 100.0, nullptr);
    hybrid.setProperty ("padEnvelope", 3.0, nullptr);
    tree.appendChild (hybrid, nullptr);

    ASSERT_TRUE (organ->restoreState (tree));
    const auto state = organ->createState();
    EXPECT_FALSE (static_cast<bool> (state.getChildWithName ("Transistor")["vibratoEnabled"])); // old default intent
    // A profile of 9 falls back to 0 instead of the nearest valid one, while the tremulant rate
    // below is limited to its range: 30 becomes 12.
    EXPECT_EQ (static_cast<int> (state.getChildWithName ("Transistor")["profile"]), 0);
    EXPECT_EQ (static_cast<int> (state.getChildWithName ("Pipe")["temperament"]), 1);
    EXPECT_FLOAT_EQ (static_cast<float> (state.getChildWithName ("Pipe")["tremRate1"]), 12.0f);
    EXPECT_FLOAT_EQ (static_cast<float> (state.getChildWithName ("Pipe")["rank0_0"]), 0.0f); // a word reads as 0
    // NaN takes another way than the word above: it gives the default level of this rank, not 0.
    EXPECT_FLOAT_EQ (static_cast<float> (state.getChildWithName ("Pipe")["rank2_10"]), 0.84f); // default registration
    EXPECT_TRUE (static_cast<bool> (state.getChildWithName ("Pipe")["coupler1_2"]));
    // The mask is limited as a number, not cut down to its low bits: 200 & 15 would give 8, but 15
    // is expected.
    EXPECT_EQ (organ->atomicAutoMixParameters().sidechainMask, 15u);
    // The limits work from below too: a reaction of 100 is raised to 250.
    EXPECT_FLOAT_EQ (organ->atomicAutoMixParameters().reaction, 250.0f);
    EXPECT_FLOAT_EQ (organ->atomicAutoMixControls().padEnvelope, 1.0f);

    // The one added property turns the same vibratoEnabled from ignored into respected; the rest
    // of the tree is unchanged.
    transistor.setProperty ("vibratoIntentVersion", 1, nullptr);
    ASSERT_TRUE (organ->restoreState (tree));
    EXPECT_TRUE (static_cast<bool> (organ->createState().getChildWithName ("Transistor")["vibratoEnabled"]));
}

TEST (OrganLayerState, RoundTripReproducesEverySavedValue)
{
    // Seed, family and quality all differ from those of the target below, so none of them can
    // match without being restored.
    auto source = preparedOrgan (0xABCDEF, 8192, SolmeaOrganFamily::pipe, 2);
    juce::Random random (11);

    // The loop starts at 2 because the family and the quality, ids 0 and 1, were already chosen by
    // the preparation.
    for (int id = 2; id < organParameterCount; ++id)
    {
        const auto& row = descriptor (id);
        source->setParameterPlain (id, row.minimum + random.nextFloat() * (row.maximum - row.minimum));
    }

    source->setFamilyOutputTrim (SolmeaOrganFamily::worshipHybrid, 1.7f);
    source->setTransistorProfile (2);
    source->setTransistorVibrato (true, 0.55f);
    source->setPipeRankLevel (1, 8, 0.66f);
    source->setPipeCoupler (2, 0, true);
    source->setPipeTremulant (0, true, 0.3f, 7.5f);
    AutoMixParameters mix;
    mix.enabled = false;
    mix.midZone = 0.1f;
    source->setHybridAutoMixParameters (mix);
    source->setHybridAutoMixControlFrame ({ 0.1f, 0.2f, 0.3f, 0.4f });
    // Volume and expression are set through MIDI here, so a block has to be rendered before the
    // state holds 100 / 127 and 50 / 127.
    organtest::render (*source, 1, 512, [] (int, juce::MidiBuffer& m)
    {
        m.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0);
        m.addEvent (juce::MidiMessage::controllerEvent (1, 11, 50), 0);
    });

    juce::MemoryBlock saved;
    source->getStateInformation (saved);

    auto target = suspendedOrgan (SolmeaOrganFamily::tonewheel);
    ASSERT_TRUE (target->setStateInformation (saved.getData(), saved.getSize()));
    // The comparison covers the whole tree with its children, so a value that is saved but not
    // restored shows up unless the target already had the same one.
    EXPECT_TRUE (target->createState().isEquivalentTo (source->createState()));
    EXPECT_EQ (target->activeFamily(), SolmeaOrganFamily::pipe);
    EXPECT_EQ (target->prepareSpec().seed, 0xABCDEFu);
    EXPECT_EQ (target->pipeEngine().prepareSpec().quality, 2);
    EXPECT_TRUE (target->diagnostics().prepared);
    EXPECT_TRUE (target->isProcessingSuspended());

    // The restored drawbars reach the tonewheel engine at once, although preparing resets it after configuring it.
    const auto upper8 = source->parameters().getPlain (OrganParam::upper8);
    // The setting alone would not show this: the check reads the gain the engine is heading for
    // and compares it with the engine's own conversion of the drawbar position.
    EXPECT_FLOAT_EQ (target->tonewheelEngine().drawbarTargetGain (Manual::upper, 2), TonewheelOrganEngine::drawbarGain (upper8));

    // The bytes themselves are a stable format: saving the restored organ gives the same bytes.
    juce::MemoryBlock again;
    target->getStateInformation (again);
    // Equal bytes are a stricter demand than isEquivalentTo(), which does not mind the order of
    // properties: here the order has to match as well.
    EXPECT_EQ (again, saved);
}

TEST (OrganLayerState, RestoringIntoAnUnpreparedOrganWaitsForItsPrepare)
{
    // A new processor is already suspended, so the restore needs no setProcessingSuspended() call
    // before it.
    SolmeaOrganLayerProcessor organ;
    auto tree = stateWith ({ { "family", 2 }, { "quality", 0 }, { "seed", static_cast<juce::int64> (12345) } });
    ASSERT_TRUE (organ.restoreState (tree));
    // The restore succeeds without preparing anything. The family, quality and seed checked below
    // are only stored.
    EXPECT_FALSE (organ.diagnostics().prepared);
    EXPECT_EQ (organ.activeFamily(), SolmeaOrganFamily::pipe);
    EXPECT_EQ (organ.prepareSpec().seed, 12345u);
    EXPECT_FLOAT_EQ (organ.parameters().getPlain (OrganParam::quality), 0.0f);
    EXPECT_FLOAT_EQ (organ.parameters().getPlain (OrganParam::family), 2.0f);
}

TEST (OrganLayerState, NewerStatesAreKeptAndWrittenBackUnchanged)
{
    // A state can be newer in two ways: by a schema above 2, or by schema 2 with more parameters
    // than are known here. An earlier test loads a count of 66, so the 67 of the second tree is
    // the smallest count that is too high.
    auto newerSchema = stateWith ({ { "schema", 3 }, { "family", 1 }, { "futureSetting", "on" } });
    auto moreParameters = stateWith ({ { "schema", 2 } });
    juce::ValueTree parameters ("OrganParameters");
    parameters.setProperty ("count", 67, nullptr);
    parameters.setProperty ("p66", 0.5, nullptr);
    moreParameters.appendChild (parameters, nullptr);

    for (const auto& tree : { newerSchema, moreParameters })
    {
        auto organ = suspendedOrgan();
        organ->setParameterPlain (OrganParam::upper8, 2.0f);
        const auto bytes = bytesOf (tree);

        // False does not mean that the state is lost: the settings stay as they were, and the
        // bytes are kept for the next save.
        EXPECT_FALSE (organ->setStateInformation (bytes.getData(), bytes.getSize()));
        EXPECT_TRUE (organ->holdsNewerState());
        EXPECT_FLOAT_EQ (organ->parameters().getPlain (OrganParam::upper8), 2.0f); // nothing changed

        juce::MemoryBlock saved;
        organ->getStateInformation (saved);
        // Saving gives back the kept bytes and not the organ's current settings, so an unknown
        // entry such as futureSetting survives a load and save.
        EXPECT_EQ (saved, bytes);

        // The kept state survives a reset and a family selection (the load path after a refused state)...
        ASSERT_TRUE (organ->reset());
        ASSERT_TRUE (organ->selectFamilyWhileSuspended (SolmeaOrganFamily::pipe));
        organ->getStateInformation (saved);
        EXPECT_EQ (saved, bytes);

        // ...and blocks a quality change, which would otherwise write over it.
        juce::String error;
        EXPECT_FALSE (organ->changeQuality (2, error));
        EXPECT_TRUE (error.isNotEmpty());

        // Released when the layer gets other content.
        organ->releaseNewerState();
        // With the kept bytes released, saving writes the organ's own current state again.
        organ->getStateInformation (saved);
        EXPECT_NE (saved, bytes);
        EXPECT_TRUE (readBoundedValueTree (saved.getData(), saved.getSize()).hasType ("SolmeaOrganLayerState"));
    }
}

TEST (OrganLayerState, CorruptBytesAreRefusedSafely)
{
    auto organ = suspendedOrgan();
    juce::MemoryBlock good;
    organ->getStateInformation (good);
    const auto* g = static_cast<const juce::uint8*> (good.getData());

    // Every truncation of a good state.
    for (std::size_t n = 1; n < good.getSize(); n += 7)
        EXPECT_FALSE (organ->setStateInformation (g, n)) << n;

    // Checks the stream scanner alone and then the organ. Counts in this format are a length byte,
    // whose top bit marks a negative number, and then that many bytes, lowest first: 4, FF FF FF
    // 7F is 2147483647, and 0x81, 1 is -1. A length of 5 is more than a 32-bit count can use.
    const auto expectRefused = [&organ] (std::vector<juce::uint8> bytes, const char* what)
    {
        EXPECT_FALSE (isBoundedValueTreeStream (bytes.data(), bytes.size())) << what;
        EXPECT_FALSE (organ->setStateInformation (bytes.data(), bytes.size())) << what;
    };

    // Type, then a property count of two billion.
    expectRefused ({ 'S', 0, 4, 0xFF, 0xFF, 0xFF, 0x7F }, "huge property count");
    // Type, no properties, then two billion children.
    expectRefused ({ 'S', 0, 0, 4, 0xFF, 0xFF, 0xFF, 0x7F }, "huge child count");
    // A property whose value claims two billion bytes.
    expectRefused ({ 'S', 0, 1, 1, 'a', 0, 4, 0xFF, 0xFF, 0xFF, 0x7F, 8 }, "huge binary value");
    // An array value of two billion elements.
    expectRefused ({ 'S', 0, 1, 1, 'a', 0, 1, 2, 7, 4, 0xFF, 0xFF, 0xFF, 0x7F, 0 }, "huge array");
    // A negative child count and a five-byte count.
    expectRefused ({ 'S', 0, 0, 0x81, 1 }, "negative count");
    expectRefused ({ 'S', 0, 5, 1, 1, 1, 1, 1 }, "oversized count field");
    // A type that never ends.
    expectRefused ({ 'S', 'S', 'S' }, "unterminated string");

    // Nesting far deeper than any state needs.
    std::vector<juce::uint8> deep;
    // Each round adds a node of type T with no properties and one child, and the last node after
    // the loop has no children. The stream is therefore complete and well formed, and only its
    // depth of 100001 nodes is a reason to refuse it. A reader that recurses without a limit would
    // need a stack frame for each of them.
    for (int i = 0; i < 100000; ++i)
    {
        deep.insert (deep.end(), { 'T', 0, 0, 1 });
    }
    deep.insert (deep.end(), { 'T', 0, 0, 0 });
    expectRefused (deep, "deep nesting");

    // Random corruption of a good state never crashes or hangs; the organ stays usable.
    juce::Random random (99);
    for (int round = 0; round < 3000; ++round)
    {
        // Each round damages a fresh copy, so good stays intact for the last check and damage does
        // not add up.
        juce::MemoryBlock bad (good);
        // The bound of the loop below is drawn again before each step. The first step always runs
        // and a seventh never does, so each round overwrites between 1 and 6 bytes.
        auto* b = static_cast<juce::uint8*> (bad.getData());
        for (int k = 0; k < 1 + random.nextInt (6); ++k)
            b[random.nextInt (static_cast<int> (bad.getSize()))] = static_cast<juce::uint8> (random.nextInt (256));
        // The result is left unchecked, because a changed byte can still leave a readable state,
        // for example with another drawbar value. The call only has to return.
        organ->setStateInformation (bad.getData(), bad.getSize());
    }

    organ->setProcessingSuspended (true);
    EXPECT_TRUE (organ->setStateInformation (good.getData(), good.getSize()));
}

TEST (OrganLayerState, CapturingTheStateNeverInterruptsTheSound)
{
    auto organ = preparedOrgan (13, 512);
    organtest::cleanVoice (*organ);
    // The note is already sounding before the audio thread starts, so even its first block should
    // not be silent.
    organtest::render (*organ, 1, 512, [] (int, juce::MidiBuffer& m) { m.addEvent (organtest::noteOn (1, 69, 100), 0); });

    std::atomic<bool> stop { false };
    std::atomic<int> refused { 0 }, silentBlocks { 0 }, blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer none;

        while (! stop.load())
        {
            // Refused and silent blocks are counted apart: the first would mean that a capture
            // kept the organ from rendering, the second that it disturbed the held note.
            if (! organ->processBlock (buffer, none, nullptr))
                ++refused;
            else if (buffer.getMagnitude (0, 512) < 1.0e-4f)
                ++silentBlocks;
            ++blocks;
        }
    });

    // The loop runs until both goals are met, 300 captures and 50 audio calls, so an audio thread
    // that starts late still overlaps with captures.
    for (int i = 0; i < 300 || blocks.load() < 50; ++i)
    {
        juce::MemoryBlock state;
        organ->getStateInformation (state);
        ASSERT_TRUE (readBoundedValueTree (state.getData(), state.getSize()).isValid());
        EXPECT_FALSE (organ->isProcessingSuspended());
    }

    // The counters and the organ are read only after the join, when no other thread is rendering.
    stop = true;
    audio.join();
    EXPECT_EQ (refused.load(), 0);
    EXPECT_EQ (silentBlocks.load(), 0);
    EXPECT_EQ (organ->activeNoteCount(), 1); // the held note was never dropped
}

TEST (OrganLayerState, QualityChangeReprepareAndRefusals)
{
    auto organ = preparedOrgan (17);
    juce::String error;
    EXPECT_FALSE (organ->changeQuality (2, error)); // running: refused, untouched, still sounding
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_FALSE (organ->isProcessingSuspended());
    EXPECT_EQ (organ->prepareSpec().quality, 1);

    organ->setProcessingSuspended (true);
    // Clearing the text first lets the check below show that a successful change writes no error.
    error.clear();
    // Requests outside 0 to 2 are limited instead of refused: 7 becomes 2, and -1 below becomes 0.
    ASSERT_TRUE (organ->changeQuality (7, error));
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (organ->prepareSpec().quality, 2);
    EXPECT_EQ (organ->tonewheelEngine().prepareSpec().quality, 2);
    ASSERT_TRUE (organ->changeQuality (-1, error));
    EXPECT_EQ (organ->prepareSpec().quality, 0);
    EXPECT_TRUE (organ->diagnostics().prepared);
}

TEST (OrganLayerState, AFailedQualityChangeKeepsThePreviousQuality)
{
    // An organ that behaves like the real one: a restore whose re-preparation fails leaves it unprepared, and a
    // restore into an unprepared organ only stores the settings. The change must put the previous state back,
    // prepare it again so the layer keeps sounding, and say why.
    struct FlakyOrgan
    {
        int quality = 1;
        bool prepared = true;
        // Preparing with this quality fails every time, while refuseEverything makes any quality
        // fail, the previous one included.
        int refusedQuality = 2;
        bool refuseEverything = false;
        int preparations = 0;

        juce::ValueTree createState() const { return stateWith ({ { "quality", quality } }); }

        bool restoreState (const juce::ValueTree& tree)
        {
            quality = tree["quality"];
            // Once a preparation has failed, the next restore reports true although nothing is
            // prepared. Success in putting the old state back therefore says nothing about sound,
            // and a separate preparation has to follow.
            return prepared ? prepareAgain() : true;
        }

        bool prepareAgain()
        {
            ++preparations;
            prepared = ! refuseEverything && quality != refusedQuality;
            return prepared;
        }
    };

    struct Case
    {
        int asked;
        bool refuseEverything;
        bool changed;
        int qualityAfter;
        bool preparedAfter;
        const char* errorPart;
    };

    // The second case asks for 2: that preparation fails, quality 0 is put back into the now
    // unprepared organ, and preparing again succeeds. In the third case preparing the old quality
    // fails as well, so the organ keeps the setting 0 but stays unprepared, and the error must
    // mention the silence.
    const Case cases[] = {
        { 0, false, true, 0, true, "" },
        { 2, false, false, 0, true, "a qualidade anterior foi mantida" },
        { 1, true, false, 0, false, "silêncio" },
    };

    // One organ runs through all cases, so their order matters: the first leaves quality 0 behind,
    // and that is the previous quality the other two expect to get back.
    FlakyOrgan organ;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked);
        organ.refuseEverything = c.refuseEverything;
        juce::String error;
        // The callback prepares only if the organ is not prepared yet, and its result tells
        // whether the layer can sound again.
        EXPECT_EQ (changeQualityKeepingPrevious (organ, c.asked, error, [&organ] { return organ.prepared || organ.prepareAgain(); }), c.changed);
        EXPECT_EQ (organ.prepared, c.preparedAfter);
        EXPECT_EQ (organ.quality, c.qualityAfter);
        // Every string contains the empty one, so the successful case passes here and is checked
        // by the next line. The accented letter needs fromUTF8, as the plain juce::String
        // constructor expects ASCII.
        EXPECT_TRUE (error.contains (juce::String::fromUTF8 (c.errorPart)));
        EXPECT_EQ (c.changed, error.isEmpty());
    }
}
