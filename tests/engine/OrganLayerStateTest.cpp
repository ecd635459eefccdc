// An organ layer inside the engine's saved state: captured while it plays, restored from its "LAYER" element (also
// before the engine is prepared), a state from a newer version written back unchanged, corrupt saved blocks, the
// organ's rotary in the tone memory, and quality changes with their failures.

#include "tests/engine/OrganLayerFixtures.h"

#include <gtest/gtest.h>

using namespace belvarion::test;

namespace
{
    // Most tests save an engine through getStateInformation, pick one layer's element out of the
    // resulting XML, and hand it, or one made by organElement, to restoreOrganLayerFromXml on
    // another engine. They then compare parameters, the saved state text or the rendered sound.
    // The state travels as text in the "organState" attribute, apart from the family in
    // "organFamily", so tests can let the two disagree. Some rigs are left unprepared until after
    // the restore, because a state must survive that wait. Test organs put in through organFactory
    // have to be set before the layer is loaded or restored.
    std::unique_ptr<juce::XmlElement> captureDocument (VedizurProcessor& e)
    {
        juce::MemoryBlock bytes;
        e.getStateInformation (bytes);
        return juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
    }

    /** A copy of the captured "LAYER" element of one layer. */
    std::unique_ptr<juce::XmlElement> capturedLayer (VedizurProcessor& e, int layer)
    {
        // The document owns its child elements and is destroyed on return, so a pointer into it
        // would dangle.
        auto document = captureDocument (e);

        if (document == nullptr)
            return {};

        for (auto* x : document->getChildWithTagNameIterator ("LAYER"))
            if (x->getIntAttribute ("index", -1) == layer)
                return std::make_unique<juce::XmlElement> (*x);

        return {};
    }

    // Builds the least a restore needs. The element carries no index, since the caller names the
    // layer when restoring, and neither argument is checked, so an out-of-range family or broken
    // state text can be passed on purpose.
    std::unique_ptr<juce::XmlElement> organElement (int family, const juce::String& state)
    {
        auto x = std::make_unique<juce::XmlElement> ("LAYER");
        x->setAttribute ("solmeaOrgan", 1);
        x->setAttribute ("organFamily", family);
        x->setAttribute ("organState", state);
        return x;
    }

    /** An organ state of a later schema, as a newer version of the program would write it. */
    juce::MemoryBlock newerOrganState()
    {
        juce::ValueTree tree ("SolmeaOrganLayerState");
        tree.setProperty ("schema", 3, nullptr);
        tree.setProperty ("family", 2, nullptr);
        tree.setProperty ("somethingNew", "kept as it came", nullptr);

        juce::MemoryBlock bytes;
        juce::MemoryOutputStream out (bytes, false);
        tree.writeToStream (out);
        // Flushing trims the block to the bytes written. The stream grows the block ahead of need,
        // and without this the returned copy could carry spare bytes at its end.
        out.flush();
        return bytes;
    }

    /** A layer with every drawbar in but the 4', the percussion on, a darker amplifier and less scanner. */
    void shapeOrgan (VedizurProcessor& e, int layer)
    {
        // The layer must already hold an organ, as the pointer is used unchecked.
        auto* organ = e.organProcessors[(size_t) layer].get();
        singleDrawbar (e, layer, OrganParam::upper4);
        organ->setParameterPlain (OrganParam::percussionEnabled, 1.0f);
        organ->setParameterPlain (OrganParam::ampTone, 0.3f);
        organ->setParameterPlain (OrganParam::scannerMix, 0.25f);
    }

    // Compares every parameter for exact equality, not within a tolerance. A failed ASSERT in here
    // ends only this helper; the calling test goes on.
    void expectSameParameters (VedizurProcessor& a, int layerA, VedizurProcessor& b, int layerB)
    {
        auto* first = solmeaOrganOf (a, layerA);
        auto* second = solmeaOrganOf (b, layerB);
        ASSERT_NE (first, nullptr);
        ASSERT_NE (second, nullptr);

        for (int id = 0; id < solmeaorgan::organParameterCount; ++id)
            EXPECT_EQ (first->parameterPlain (id), second->parameterPlain (id)) << "parameter " << id;
    }
}

//==============================================================================
TEST (OrganLayerState, ASavedOrganLayerComesBackFromItsElement)
{
    EngineRig source;
    ASSERT_NE (loadOrgan (*source.engine, 4), nullptr);
    shapeOrgan (*source.engine, 4);
    record (source, 4);

    const auto saved = capturedLayer (*source.engine, 4);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("timbre"), "Tonewheel Organ");
    EXPECT_EQ (saved->getStringAttribute ("lib"), "Solmea Organ Engine");
    EXPECT_EQ (saved->getIntAttribute ("solmeaOrgan"), 1);
    EXPECT_EQ (saved->getIntAttribute ("organFamily"), 0);
    // JUCE writes a memory block as its byte count, a dot and the encoded data, so "0." is an
    // empty block: the organ must have saved something.
    EXPECT_NE (saved->getStringAttribute ("organState"), "0.");

    // Each call restores into a fresh engine whose layer is first marked as waiting, so the checks
    // below can show that a successful restore clears the mark and the waiting name.
    const auto restoreInto = [&saved]
    {
        auto rig = std::make_unique<EngineRig>();
        rig->engine->restorePending[4] = true;
        rig->engine->pendingTimbre[4] = "Tonewheel Organ";
        EXPECT_TRUE (rig->engine->restoreOrganLayerFromXml (4, *saved));
        return rig;
    };

    auto first = restoreInto();
    auto second = restoreInto();
    auto& e = *first->engine;

    EXPECT_TRUE (e.solmeaOrgan[4].load());
    EXPECT_EQ (e.layers[4].timbre, "Tonewheel Organ");
    EXPECT_FALSE (e.restorePending[4].load());
    EXPECT_TRUE (e.pendingTimbre[4].isEmpty());
    expectSameParameters (*source.engine, 4, e, 4);

    // Saved again, the organ writes the very same state.
    const auto again = capturedLayer (e, 4);
    // Equal text means that restoring lost and rounded nothing the state holds.
    EXPECT_EQ (again->getStringAttribute ("organState"), saved->getStringAttribute ("organState"));

    // The restored organ plays the saved registration (only the 4': an A4 key sounds A5), the same in both
    // engines to the last bit.
    *e.layers[4].rotMode = 1;
    *e.layers[4].rotAmt = 0.0f;
    *second->engine->layers[4].rotMode = 1;
    *second->engine->layers[4].rotAmt = 0.0f;
    // The cabinet is stopped and its amount is zero in both engines. The 4' drawbar sounds an
    // octave up, so key 69 gives 880 Hz where the default 8' pitch would give 440.
    const auto a = recordNote (*first, 1, 69, 100);
    const auto b = recordNote (*second, 1, 69, 100);
    EXPECT_NEAR (dominantFrequency (a, 0, 8000, 16000, 48000.0, 800.0, 960.0), 880.0, 0.5);

    for (int i = 0; i < a.getNumSamples(); ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;
}

TEST (OrganLayerState, ARestoreBeforePreparationIsSavedUnchangedAndPlaysOncePrepared)
{
    EngineRig source;
    loadOrgan (*source.engine, 9, SolmeaOrganFamily::tonewheel);
    shapeOrgan (*source.engine, 9);
    const auto saved = capturedLayer (*source.engine, 9);

    // The last argument leaves the engine unprepared until prepare() is called below.
    EngineRig rig (48000.0, 256, false);
    ASSERT_TRUE (rig.engine->restoreOrganLayerFromXml (9, *saved));
    EXPECT_FALSE (solmeaOrganOf (*rig.engine, 9)->isPrepared());

    // Saving while the state still waits must give back the same text, or a project saved before
    // playback starts would lose its organ settings.
    const auto waiting = capturedLayer (*rig.engine, 9);
    EXPECT_EQ (waiting->getStringAttribute ("organState"), saved->getStringAttribute ("organState"));
    EXPECT_EQ (waiting->getIntAttribute ("solmeaOrgan"), 1);

    rig.prepare();
    // Preparation is what brings the waiting state into the organ's parameters.
    expectSameParameters (*source.engine, 9, *rig.engine, 9);
    *rig.engine->layers[9].rotMode = 1;
    *rig.engine->layers[9].rotAmt = 0.0f;
    const auto played = recordNote (rig, 1, 69, 100);
    EXPECT_NEAR (dominantFrequency (played, 0, 8000, 16000, 48000.0, 800.0, 960.0), 880.0, 0.5);
}

TEST (OrganLayerState, AStateFromANewerVersionIsWrittenBackAsItCame)
{
    const auto newer = newerOrganState();
    const auto element = organElement (2, newer.toBase64Encoding());

    // Both orders are run: restoring into a prepared engine, and preparing only after the restore.
    for (const bool prepared : { true, false })
    {
        SCOPED_TRACE (prepared);
        EngineRig rig (48000.0, 256, prepared);
        ASSERT_TRUE (rig.engine->restoreOrganLayerFromXml (3, *element));
        EXPECT_EQ (rig.engine->layers[3].timbre, "Pipe Organ");

        if (! prepared)
            rig.prepare();

        EXPECT_TRUE (solmeaOrganOf (*rig.engine, 3)->holdsNewerState());
        // The text must match exactly, including the property this schema does not know;
        // rebuilding the state from the organ's parameters would lose it.
        EXPECT_EQ (capturedLayer (*rig.engine, 3)->getStringAttribute ("organState"), newer.toBase64Encoding());

        // The organ still plays (its family's defaults).
        const auto played = recordNote (rig, 1, 60, 40);
        EXPECT_TRUE (allFinite (played));

        // A new organ chosen in the picker replaces the kept state.
        ASSERT_NE (loadOrgan (*rig.engine, 3), nullptr);
        EXPECT_FALSE (solmeaOrganOf (*rig.engine, 3)->holdsNewerState());
        EXPECT_NE (capturedLayer (*rig.engine, 3)->getStringAttribute ("organState"), newer.toBase64Encoding());
    }
}

TEST (OrganLayerState, CorruptSavedBlocksRestoreTheFamilyAlone)
{
    EngineRig source;
    loadOrgan (*source.engine, 0);
    auto real = capturedLayer (*source.engine, 0)->getStringAttribute ("organState");
    const auto dot = real.indexOfChar ('.');

    // The cases break the "count.data" form one part at a time: no text, no dot, no count, no
    // data, a signed count, and counts that do not fit their data. 4294967296 is 2 to the 32nd,
    // which becomes 0 if cut to 32 bits. 1048577 is 1024 * 1024 + 1, and its 1398104 characters of
    // six bits carry 1048578 bytes, so that data is long enough for its count. The last case is
    // well formed but holds no organ state.
    const juce::String states[] {
        {}, "0.", "abc", ".", "12.", "-5.abcdef", "+5.abcdef", "99999999.xyz", "2147483647.AAAA",
        "4294967296.AAAA", "1048577." + juce::String::repeatedString ("A", 1398104),
        real.substring (0, dot) + "." + real.substring (dot + 1, dot + 20),        // cut short
        juce::String (real.substring (0, dot).getIntValue() - 7) + real.substring (dot), // the count lies
        juce::MemoryBlock ("garbage bytes", 13).toBase64Encoding(),
    };

    for (const auto& state : states)
    {
        // Cut to 40 characters, because one of the states is over a million characters long.
        SCOPED_TRACE (state.substring (0, 40));
        EngineRig rig;
        // A bad state does not fail the restore: the call succeeds, and the family comes from the
        // element's own attribute.
        ASSERT_TRUE (rig.engine->restoreOrganLayerFromXml (5, *organElement (1, state)));
        EXPECT_EQ (rig.engine->layers[5].timbre, "Transistor Organ");
        EXPECT_EQ (rig.engine->organFamily[5], 1);
        EXPECT_TRUE (solmeaOrganOf (*rig.engine, 5)->isPrepared());
    }

    // A family outside 0..3 is not taken; the default family plays.
    EngineRig rig;
    ASSERT_TRUE (rig.engine->restoreOrganLayerFromXml (6, *organElement (7, "0.")));
    EXPECT_EQ (rig.engine->organFamily[6], 0);
    // The same layer is restored a second time, so a negative family is also refused where an
    // organ already plays.
    ASSERT_TRUE (rig.engine->restoreOrganLayerFromXml (6, *organElement (-2, "0.")));
    EXPECT_EQ (rig.engine->organFamily[6], 0);
}

TEST (OrganLayerState, ANewLoadIsSavedInsteadOfAStateTheOrganRefused)
{
    // A saved block the organ refuses waits beside the organ after the engine's preparation; once another organ
    // is chosen for the layer, that organ is what a save writes.
    EngineRig rig (48000.0, 256, false);
    // The encoding is valid, so the text decodes; it is the organ that cannot read the bytes.
    const auto junk = juce::MemoryBlock ("garbage bytes", 13).toBase64Encoding();
    ASSERT_TRUE (rig.engine->restoreOrganLayerFromXml (2, *organElement (1, junk)));
    rig.prepare();
    EXPECT_EQ (rig.engine->organFamily[2], 1);

    ASSERT_NE (loadOrgan (*rig.engine, 2, SolmeaOrganFamily::pipe), nullptr);
    const auto saved = capturedLayer (*rig.engine, 2);
    EXPECT_NE (saved->getStringAttribute ("organState"), junk);

    EngineRig other;
    // The element says family 0 while the state was saved by a pipe organ. The layer ends up as a
    // pipe organ, so a readable state wins over the attribute.
    ASSERT_TRUE (other.engine->restoreOrganLayerFromXml (2, *organElement (0, saved->getStringAttribute ("organState"))));
    EXPECT_EQ (other.engine->layers[2].timbre, "Pipe Organ") << "the saved state carries the pipe organ";
}

TEST (OrganLayerState, AnOrganLayerWhoseRestoreFailsStaysPending)
{
    EngineRig rig;
    auto& e = *rig.engine;
    // The factory hands out an organ set to fail its family change, which makes the restore fail
    // after the organ has been created.
    e.organFactory = []
    {
        auto organ = std::make_unique<TestOrgan>();
        organ->failFamily = true;
        return organ;
    };

    e.restorePending[2] = true;
    e.pendingTimbre[2] = "Pipe Organ";
    e.pendingLib[2] = "Solmea Organ Engine";

    EXPECT_FALSE (e.restoreOrganLayerFromXml (2, *organElement (2, "0.")));
    EXPECT_TRUE (e.restorePending[2].load());

    // A save at this point writes the waiting names and leaves out the organ attributes, so the
    // layer can still be restored from it later.
    const auto saved = capturedLayer (e, 2);
    EXPECT_EQ (saved->getStringAttribute ("timbre"), "Pipe Organ");
    EXPECT_EQ (saved->getStringAttribute ("lib"), "Solmea Organ Engine");
    EXPECT_FALSE (saved->hasAttribute ("solmeaOrgan"));
    EXPECT_FALSE (saved->hasAttribute ("organState"));
}

TEST (OrganLayerState, TheCaptureTakesTheOrgansStateWhileItPlays)
{
    EngineRig rig;
    auto& e = *rig.engine;
    // The engine owns the organ; this pointer is only for looking and is valid as long as the
    // layer keeps that organ.
    WatchedOrgan* watched = nullptr;
    e.organFactory = [&]
    {
        auto organ = std::make_unique<WatchedOrgan> (e);
        watched = organ.get();
        return organ;
    };

    ASSERT_TRUE (e.loadSolmeaOrganIntoLayer (1, SolmeaOrganFamily::tonewheel, nullptr, true));
    record (rig, 2, [] (int b, juce::MidiBuffer& m) { if (b == 0) m.addEvent (noteOn (1, 60, 100), 0); });
    EXPECT_FALSE (e.requiresSuspensionForStateCapture());

    // Loading may have suspended the organ already, so only calls made after this point count.
    const int suspensionsBefore = watched->suspensionCalls;
    const auto saved = capturedLayer (e, 1);

    EXPECT_EQ (watched->stateCalls, 1);
    EXPECT_FALSE (watched->engineSuspendedDuringState);
    EXPECT_FALSE (watched->organSuspendedDuringState);
    EXPECT_EQ (watched->suspensionCalls, suspensionsBefore) << "saving never stops the organ";

    juce::MemoryBlock state;
    // No block is rendered between the save and this direct read, so both describe the same moment
    // and their text must match.
    watched->inner.getStateInformation (state);
    EXPECT_EQ (saved->getStringAttribute ("organState"), state.toBase64Encoding());

    // The organ kept playing across the capture.
    const auto after = record (rig, 20);
    EXPECT_GT (rms (after, 0, 0, after.getNumSamples()), 0.005);
}

TEST (OrganLayerState, TheToneMemoryKeepsTheOrgansOwnRotaryMode)
{
    EngineRig rig;
    auto& e = *rig.engine;
    auto* organ = loadOrgan (e, 3);
    ASSERT_NE (organ, nullptr);
    auto& L = e.layers[3];

    struct Case { int choice; float organMode; int remembered; };

    // What is remembered follows the organ's mode, not the layer's choice: choice 1 goes with both
    // mode 0 and mode 3, and only the organ tells them apart. The brake case has to stay last,
    // because the steps after the loop start from an organ in mode 3.
    for (const auto& c : { Case { 0, 1.0f, 1 }, Case { 1, 0.0f, 0 }, Case { 2, 2.0f, 2 }, Case { 1, 3.0f, 3 } })
    {
        *L.rotMode = c.choice;
        organ->setParameterPlain (OrganParam::rotaryMode, c.organMode);
        EXPECT_EQ (e.currentTimbreTone (3).rotMode, c.remembered);
    }

    // The brake goes into the memory when the layer changes to another organ, and comes back with the tonewheel,
    // although the layer's choice cannot show it.
    ASSERT_NE (loadOrgan (e, 3, SolmeaOrganFamily::pipe), nullptr);
    // The pointer taken before the change is used again here, so the test counts on the layer
    // keeping its organ object when the family changes.
    EXPECT_EQ (organ->parameterPlain (OrganParam::rotaryMode), 1.0f);

    // Takes the place of the step that recalls a tone. It sets the layer's choice and the last
    // choice seen to the same value, so the next block finds no change of choice to pass on.
    e.contentToneSteps.applyRememberedTone = [&e] (int layer, const juce::String&, const juce::String&, int)
    {
        *e.layers[(size_t) layer].rotMode = 1;   // the choice a brake shows: "Stop"
        e.lastRotaryChoice[(size_t) layer].value.store (1);
        return true;
    };

    ASSERT_NE (loadOrgan (e, 3), nullptr);
    EXPECT_EQ (organ->parameterPlain (OrganParam::rotaryMode), 3.0f);

    rig.render();
    // Choice 1 would otherwise be sent as mode 0 and release the brake.
    EXPECT_EQ (organ->parameterPlain (OrganParam::rotaryMode), 3.0f) << "the next block leaves the brake on";
}

//==============================================================================
TEST (OrganLayerQuality, TheQualityIsClampedAndTheOrganKeepsPlaying)
{
    EngineRig rig;
    auto& e = *rig.engine;
    auto* organ = loadOrgan (e, 0);
    ASSERT_NE (organ, nullptr);
    singleDrawbar (e, 0, OrganParam::upper8);
    // A trim other than 1.0 is set on purpose: the checks below expect 1.0 again after a quality
    // change.
    organ->setFamilyOutputTrim (0, 0.5f);

    struct Case { int asked; int stored; };

    // Requests outside 0 to 2 are moved to the nearer end and still succeed: 7 is stored as 2, and
    // -1 as 0.
    for (const auto& c : { Case { 7, 2 }, Case { -1, 0 }, Case { 1, 1 }, Case { 2, 2 } })
    {
        SCOPED_TRACE (c.asked);
        juce::String error;
        EXPECT_TRUE (e.setSolmeaOrganQuality (0, c.asked, &error));
        EXPECT_TRUE (error.isEmpty());
        EXPECT_EQ (organ->preparedQuality(), c.stored);
        EXPECT_FALSE (organ->isProcessingSuspended());
        EXPECT_EQ (organ->processor().familyOutputTrim (SolmeaOrganFamily::tonewheel), 1.0f);
        EXPECT_EQ (organ->parameterPlain (OrganParam::upper8), 8.0f) << "the registration survives";
        // -1 is not a sustain value the pedal can send, so a stored value left from before the
        // change cannot pass for the current one.
        EXPECT_EQ (e.lastOrganSustain[0].value.load(), -1);
        EXPECT_FALSE (e.isSuspended());
    }

    const auto played = recordNote (rig, 1, 69, 100);
    EXPECT_NEAR (dominantFrequency (played, 0, 8000, 16000, 48000.0, 400.0, 480.0), 440.0, 0.5);
}

TEST (OrganLayerQuality, AChangeThatCannotBeMadeIsRefused)
{
    // Not an organ layer, or an organ that was never prepared: nothing is touched.
    {
        EngineRig rig;
        EXPECT_FALSE (rig.engine->setSolmeaOrganQuality (0, 2));
        EXPECT_FALSE (rig.engine->setSolmeaOrganQuality (14, 2));
    }

    {
        // At 22050 Hz the organ loads but stays unprepared, and the refused change must neither
        // prepare it nor leave it suspended.
        EngineRig rig (22050.0, 256);
        ASSERT_TRUE (rig.engine->loadSolmeaOrganIntoLayer (1, SolmeaOrganFamily::tonewheel, nullptr, true));
        auto* organ = solmeaOrganOf (*rig.engine, 1);
        EXPECT_FALSE (rig.engine->setSolmeaOrganQuality (1, 2));
        EXPECT_FALSE (organ->isPrepared());
        EXPECT_FALSE (organ->isProcessingSuspended());
    }

    // An organ keeping a newer version's state refuses to change quality: the user hears why, and the layer keeps
    // playing at its quality.
    belvarion::test::LogCapture log;
    EngineRig rig;
    auto& e = *rig.engine;
    ASSERT_TRUE (e.restoreOrganLayerFromXml (7, *organElement (0, newerOrganState().toBase64Encoding())));
    auto* organ = solmeaOrganOf (e, 7);
    singleDrawbar (e, 7, OrganParam::upper8);

    juce::String error;
    EXPECT_FALSE (e.setSolmeaOrganQuality (7, 2, &error));
    EXPECT_TRUE (error.isNotEmpty());
    // Layers count from 0 and the message counts from 1, so layer 7 is reported as 8. The refusal
    // is logged exactly once.
    EXPECT_EQ (log.countContaining ("ORGAO: canal 8: "), 1);
    // The quality is still 1, not the 2 that was asked for, and the checks after it make sure that
    // neither the organ nor the engine stays suspended after the refusal.
    EXPECT_EQ (organ->preparedQuality(), 1);
    EXPECT_FALSE (organ->isProcessingSuspended());
    EXPECT_FALSE (e.isSuspended());

    const auto played = recordNote (rig, 1, 69, 100);
    EXPECT_GT (rms (played, 0, 8000, 16000), 0.01);
}
