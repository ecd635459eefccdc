// Bringing a saved state back: the migrations and bounds of what is read, the layers' routing, content that arrives
// later or never, and every saved identity written back unchanged by a save in between.

#include "tests/engine/HostedPluginRig.h"
#include "tests/engine/LibraryTestSupport.h"
#include "tests/engine/SoundFontLoads.h"
#include "tests/support/DeepDocuments.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SoundFontBuilder.h"

using namespace belvarion::test;
using namespace belvarion::test::hosted;

namespace
{
    /** A "VEDIZUR2" document with the given root attributes and one "LAYER" element per entry. */
    struct Document
    {
        // Elements from `layer` hang below this root and are owned by it, so the references a test
        // keeps to them stay valid only while the `Document` lives.
        juce::XmlElement root { "VEDIZUR2" };

        // Appends a new element at every call and never looks for one with the same index. Calling
        // it twice with 2 therefore gives two "LAYER" elements for layer 2, in call order, which
        // the test of the first element winning depends on.
        juce::XmlElement& layer (int index)
        {
            auto* e = root.createNewChildElement ("LAYER");
            e->setAttribute ("index", index);
            return *e;
        }
    };

    // Both presets play the same instrument from bank 0, as programs 0 and 1, so they are told
    // apart by name and not by sound: preset index 1 is "Segundo". The file is written into the
    // engine's own SoundFonts folder, which lets a save name it by a relative path, and it stays
    // there until the caller deletes it.
    juce::File soundFontWithTwoPresets (const juce::String& name)
    {
        SoundFontBuilder b;
        const auto sample = b.addSineSample ("sine", 100, 40, 44100, 69, 0.5f);
        const auto instrument = b.addInstrument ("sine", { { sample } });
        b.addPreset ("Primeiro", 0, 0, instrument);
        b.addPreset ("Segundo", 0, 1, instrument);
        auto file = VedizurProcessor::soundFontsFolder().getChildFile (name);
        EXPECT_TRUE (b.writeTo (file));
        return file;
    }
}

// The schema number decides how saved transpositions are read. With none, or with -1, the global
// and the layer values both return to 0. With 1 they are kept and bounded, the global one to 12 at
// the top and the layer one to -24 at the bottom.
TEST (StateRestore, TranspositionsOfOldDocumentsAreRecentredAndNewOnesAreBounded)
{
    struct Case
    {
        int schema;            // 0: no "transposeSchema"
        int savedGlobal, savedLayer;
        int global, layer;
        bool logged;
    };

    // The message follows the global value alone: { 0, 0, -9 } recentres the layer from -9 to 0
    // and logs nothing, while { 0, 5, 7 } logs once. In { 1, 20, -30 } the values are bounded to
    // 12 and -24, which is no recentring and is not logged either.
    const Case cases[] = { { 0, 5, 7, 0, 0, true }, { 0, 0, -9, 0, 0, false }, { 1, 20, -30, 12, -24, false },
                           { 1, -3, 11, -3, 11, false }, { -1, 2, 2, 0, 0, true } };

    for (const auto& c : cases)
    {
        // A new engine and a new capture for each case, so that the count of 1 or 0 below belongs
        // to this one restore.
        PluginRig rig;
        LogCapture log;
        Document d;

        // Schema 0 leaves the attribute out altogether, as an old document does. The -1 case does
        // write it, and must still be taken for an old document.
        if (c.schema != 0)
            d.root.setAttribute ("transposeSchema", c.schema);

        d.root.setAttribute ("gtransp", c.savedGlobal);
        d.layer (4).setAttribute ("transp", c.savedLayer);
        rig.restore (d.root);

        EXPECT_EQ (rig.engine->gtransp->get(), c.global) << c.schema << "/" << c.savedGlobal;
        EXPECT_EQ (rig.engine->layers[4].transp->get(), c.layer) << c.schema << "/" << c.savedLayer;
        EXPECT_EQ (log.countContaining ("MIDI SAFETY: transpose global legado foi recentralizado; o encoder 8 de builds "
                                        "antigas podia altera-lo sem querer"), c.logged ? 1 : 0);
    }
}

// One restore carries several out-of-range values at once, each on its own attribute, so every
// expectation below points at one rule. Layer 2 holds the bounds and the duplicate, layer 3 a user
// flag without a channel.
TEST (StateRestore, TheFirstElementOfALayerWinsAndItsZoneAndRoutingAreBounded)
{
    PluginRig rig;
    Document d;
    d.root.setAttribute ("transposeSchema", 1);

    auto& first = d.layer (2);
    first.setAttribute ("vol", 0.25);
    // An inverted zone: the low key is kept and the high key is raised to it, so 60 to 40 becomes
    // the single key 60 and not an empty or swapped range.
    first.setAttribute ("noteLo", 60);
    first.setAttribute ("noteHi", 40);
    first.setAttribute ("midiCh", 20);
    first.setAttribute ("midiChUser", 1);
    // Text that reads as not-a-number must not reach the parameter, since a NaN passes through
    // ordinary comparisons unbounded. The attack is expected at 0.003 instead.
    first.setAttribute ("attack", "nan");
    first.setAttribute ("eqLow", 40.0);
    first.setAttribute ("mid", -5.0);
    first.setAttribute ("cor", 7);
    // A second element for layer 2. If later elements overwrote earlier ones, the volume would end
    // at 0.9 and not at 0.25.
    d.layer (2).setAttribute ("vol", 0.9);

    auto& noChannel = d.layer (3);
    noChannel.setAttribute ("midiChUser", 1);
    noChannel.setAttribute ("noteHi", 200);

    // Layers run from 0 to 13, so 14 is the first index with no layer behind it. The element is
    // built by hand next to the valid ones, and the restore has to carry on with the layers around
    // it.
    auto* stray = d.root.createNewChildElement ("LAYER");
    stray->setAttribute ("index", 14);
    stray->setAttribute ("vol", 0.1);

    rig.restore (d.root);
    const auto& e = *rig.engine;

    EXPECT_FLOAT_EQ (e.layers[2].vol->get(), 0.25f);
    EXPECT_EQ (e.noteLo[2].load(), 60);
    EXPECT_EQ (e.noteHi[2].load(), 60);
    EXPECT_EQ (e.midiCh[2].load(), 16);
    EXPECT_TRUE (e.midiChUser[2]);
    EXPECT_FLOAT_EQ (e.layers[2].attack->get(), 0.003f);
    EXPECT_FLOAT_EQ (e.layers[2].eqLow->get(), 12.0f);
    EXPECT_FLOAT_EQ (e.layers[2].eqMid->get(), -5.0f) << "an old document's mid band";
    EXPECT_EQ (e.cor[2], 7);

    EXPECT_FALSE (e.midiChUser[3]) << "no channel, no user flag";
    EXPECT_EQ (e.noteHi[3].load(), 127);
    EXPECT_FALSE (e.hasPendingStateRestore()) << "layers without content are simply empty";
}

// A layer that names a keyboard but no channel is given one during the restore. A channel already
// used by another layer of the same keyboard comes first; otherwise the layer's own number plus
// one is taken when it is free.
TEST (StateRestore, ALayerOnAKeyboardWithoutAChannelTakesOneFromItsNeighbourOrAFreeOne)
{
    PluginRig rig;
    Document d;
    auto& zero = d.layer (0);
    zero.setAttribute ("midiDev", "Teclado A");
    zero.setAttribute ("midiCh", 5);
    d.layer (3).setAttribute ("midiDev", "Teclado A");
    d.layer (2).setAttribute ("midiDev", "Teclado B");
    // Channel 5 is also used by a layer that names no keyboard. This must not keep layer 3 from
    // joining layer 0 on it.
    d.layer (4).setAttribute ("midiCh", 5);

    // Layer 5 takes channel 1, layer 6 takes 2, and layers 7 to 13 take 8 to 14. Together with
    // channel 5 above, this leaves 3, 4, 6, 7, 15 and 16 unclaimed, so layer 2 finds 3 free.
    for (int l = 5; l < 14; ++l)
        d.layer (l).setAttribute ("midiCh", l == 5 ? 1 : l == 6 ? 2 : l + 1);

    rig.restore (d.root);
    const auto& e = *rig.engine;

    EXPECT_EQ (e.midiCh[3].load(), 5) << "the same keyboard's channel";
    EXPECT_EQ (e.midiCh[2].load(), 3) << "its own number is free: 2 + 1";
    // The channel was handed out by the restore and not chosen by the user, so the user flag stays
    // off although `midiCh` is now 5.
    EXPECT_FALSE (e.midiChUser[3]);
    EXPECT_EQ (e.midiCh[1].load(), 0) << "a layer on any keyboard stays omni";
    EXPECT_EQ (e.forcedMidiChannelFor ("Teclado A"), 5);
}

TEST (StateRestore, TheKeyboardResponseIsReadAsSaved)
{
    struct Case { bool custom; int curve, base; bool points; int velcurve; };
    // With the custom response on, the index comes from "velbase": curve 2 with base 3 gives 3.
    // With it off, "velcurve" counts and the base is ignored: curve 1 with base 4 gives 1. An
    // index past the end is bounded, 9 to 4.
    const Case cases[] = { { true, 2, 3, false, 3 }, { false, 1, 4, true, 1 }, { false, 9, 0, false, 4 } };

    for (const auto& c : cases)
    {
        PluginRig rig;
        // A marker value, so that a document without "velmine" can be seen to leave the text
        // alone. The custom curve is noted as text below for the same comparison.
        rig.engine->velmine = "mantido";
        const auto before = belvarion::velocity::toString (rig.engine->velCustomCurve);
        Document d;
        d.root.setAttribute ("velcustom", c.custom ? 1 : 0);
        d.root.setAttribute ("velcurve", c.curve);
        d.root.setAttribute ("velbase", c.base);

        if (c.points)
        {
            d.root.setAttribute ("velpoints", "1:1,64:100,127:127");
            d.root.setAttribute ("velmine", "1:1,127:90");
        }

        rig.restore (d.root);
        EXPECT_EQ (rig.engine->velcurve->getIndex(), c.velcurve);
        EXPECT_EQ (rig.engine->velcustomon->get(), c.custom);

        if (c.points)
        {
            EXPECT_EQ (belvarion::velocity::toString (rig.engine->velCustomCurve), "1:1,64:100,127:127");
            EXPECT_EQ (rig.engine->velmine, "1:1,127:90");
        }
        else
        {
            EXPECT_EQ (belvarion::velocity::toString (rig.engine->velCustomCurve), before);
            EXPECT_EQ (rig.engine->velmine, "mantido");
        }
    }
}

// Contrasts two kinds of input. A block that is no state of this engine must be ignored as a
// whole, while a valid document with no elements is a real state whose absent layers and inserts
// mean "empty". The loaded plug-ins and the volume of 0.3 are there to show which of the two
// happened.
TEST (StateRestore, AnEmptyDocumentEmptiesEveryLayerAndSlotAndForeignBlocksChangeNothing)
{
    PluginRig rig;
    ASSERT_TRUE (rig.loadInsert (3, rig.host.add (effectSpec ("Antes"))).ok);
    rig.engine->setInsertRoute (3, 1);
    ASSERT_TRUE (rig.loadInstrument (1, rig.host.add (instrumentSpec ("Antes Instrumento"))).ok);
    *rig.engine->layers[1].vol = 0.3f;

    // Not a state: bytes of no document, another root, an empty block.
    {
        const char junk[] = "nada aqui";
        rig.engine->setStateInformation (junk, (int) sizeof (junk));
        // Well-formed XML under another root name: parsing succeeds here, so the refusal has to
        // come from the root's name.
        rig.restore (juce::XmlElement ("OUTRO"));
        rig.engine->setStateInformation (nullptr, 0);
        EXPECT_NE (rig.insertOf (3), nullptr);
        EXPECT_NE (rig.instrumentOf (1), nullptr);
        EXPECT_FLOAT_EQ (rig.engine->layers[1].vol->get(), 0.3f);
    }

    // The root's name is right this time, so everything the document leaves out goes back to its
    // start value: volume 1, route 0, no plug-ins. Nothing may stay pending either, because no
    // content was named.
    rig.restore (Document().root);
    EXPECT_EQ (rig.insertOf (3), nullptr);
    EXPECT_EQ (rig.engine->insertRoute[3].load(), 0);
    EXPECT_EQ (rig.instrumentOf (1), nullptr);
    EXPECT_FLOAT_EQ (rig.engine->layers[1].vol->get(), 1.0f);
    EXPECT_FALSE (rig.engine->hasPendingStateRestore());
    EXPECT_EQ (rig.engine->layersWithContent.load(), 0u);
    // The counter must be back at zero after the refused blocks as well as after the completed
    // restore; an exit that skipped its decrement would show here.
    EXPECT_EQ (rig.engine->programmaticChangeDepth.load(), 0);
}

TEST (StateRestore, AStateNestedPastTheStackChangesNothingAndALittleNestingIsRead)
{
    // A scene page or a session carries the state bytes: the deep part plain, and behind a stray quote in a tag,
    // which the framework reads past as the element's content.
    PluginRig rig;
    const auto deep = nestedElements (stackBreakingDepth);
    // The root carries a global transposition of 5 with the current schema, so a document that was
    // read is visible as 5 and a refused one as the untouched 0.
    const std::string root = "<VEDIZUR2 transposeSchema=\"1\" gtransp=\"5\">";

    for (const auto& form : { deep, "<a \"" + deep + "\"/>" })
    {
        const auto block = binaryStateOf (root + form + "</VEDIZUR2>");
        rig.engine->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (rig.engine->gtransp->get(), 0);
    }

    // The same root with four levels of nesting is accepted, which shows that the depth, and not
    // the root or the unknown child elements, caused the refusals above.
    const auto shallow = binaryStateOf (root + nestedElements (4) + "</VEDIZUR2>");
    rig.engine->setStateInformation (shallow.getData(), (int) shallow.getSize());
    EXPECT_EQ (rig.engine->gtransp->get(), 5);
}

// The old format has the root "VEDIZUR" and keeps a single timbre's values directly on it. They go
// to layer 0, with "gain" becoming that layer's volume, and the content of the other layers and
// inserts is dropped.
TEST (StateRestore, AnOldOneLayerDocumentLoadsItsLabelIntoTheFirstLayerAndEmptiesTheRest)
{
    PluginRig rig (false);
    // Waits until the catalogue is ready before the test clears the flag further down. If the flag
    // still had to turn true by itself, it could do so after the clearing and the label would no
    // longer be left waiting.
    ASSERT_TRUE (pumpUntil ([&] { return rig.engine->entriesReady; }, 15000));
    ASSERT_TRUE (rig.loadInsert (0, rig.host.add (effectSpec ("Some"))).ok);
    ASSERT_TRUE (rig.loadInstrument (6, rig.host.add (instrumentSpec ("Some Tambem"))).ok);
    *rig.engine->gain = 0.5f;

    juce::XmlElement legacy ("VEDIZUR");
    legacy.setAttribute ("timbre", "Piano Antigo");
    legacy.setAttribute ("transpose", 3);
    legacy.setAttribute ("gain", 0.8);
    rig.engine->entriesReady = false; // the label waits for a catalogue scan
    rig.restore (legacy);

    {
        const juce::ScopedLock names (rig.engine->namesLock);
        EXPECT_EQ (rig.engine->pendingLoadLabel[0], "Piano Antigo");
        // The old document names no library, so the label has to be looked up without one.
        EXPECT_EQ (rig.engine->pendingLoadLib[0], "");
        EXPECT_EQ (rig.engine->pendingTimbre[0], "Piano Antigo");
    }

    EXPECT_EQ (rig.engine->layers[0].transp->get(), 3);
    EXPECT_FLOAT_EQ (rig.engine->layers[0].vol->get(), 0.8f);
    EXPECT_FLOAT_EQ (rig.engine->gain->get(), 0.5f) << "an old document sets no global";
    EXPECT_TRUE (rig.engine->restorePending[0].load());
    EXPECT_TRUE (rig.engine->hasStateRestoreLoadInFlight());
    EXPECT_EQ (rig.insertOf (0), nullptr);
    EXPECT_EQ (rig.instrumentOf (6), nullptr);

    for (int l = 1; l < 14; ++l)
        EXPECT_FALSE (rig.engine->restorePending[(size_t) l].load()) << l;

    // A save in between keeps the label.
    const auto saved = rig.capture();
    // Layer 0 has no content yet, so the label written here can only come from the pending
    // restore. Saving the live timbre instead would lose the user's sound for good.
    EXPECT_EQ (PluginRig::layerElement (*saved, 0)->getStringAttribute ("timbre"), "Piano Antigo");
}

// Covers three ways a plug-in fails to come back: an instrument with an unknown identifier, an
// insert with an unknown identifier, and a known insert whose state text is unusable. In each case
// the layer or slot stays empty and the saved text is kept for the next save.
TEST (StateRestore, APlugInTheHostNoLongerKnowsStaysPendingAndIsWrittenBackUnchanged)
{
    PluginRig rig;
    Document d;
    auto& layer = d.layer (8);
    layer.setAttribute ("vstId", "FakeFormat-Sumiu-0-0");
    layer.setAttribute ("vstState", "3.abcD");
    layer.setAttribute ("timbre", "");
    auto* insert = d.root.createNewChildElement ("INSERT");
    insert->setAttribute ("slot", 0);
    insert->setAttribute ("id", "FakeFormat-Tambem-0-0");
    insert->setAttribute ("state", "0.");
    // Upper case on purpose: the route is understood as 1 at once, without its plug-in, and is
    // written back in lower case. The identifier and the state, in contrast, must come back
    // character for character.
    insert->setAttribute ("route", "SEND");

    // A state text that does not decode fails like an unknown plug-in, even for a plug-in the host knows.
    const auto known = rig.host.add (effectSpec ("Conhecido"));
    auto* broken = d.root.createNewChildElement ("INSERT");
    broken->setAttribute ("slot", 20);
    broken->setAttribute ("id", known.createIdentifierString());
    broken->setAttribute ("state", "99999999.x");

    rig.restore (d.root);
    // Gives the message loop time to deliver a load that should not exist, so that the checks
    // below do not pass merely because they ran too early.
    pumpMessages (50);

    EXPECT_TRUE (rig.engine->hasPendingStateRestore());
    // Pending and in flight are separate conditions: pending means saved content is still kept, in
    // flight means a load may yet land. Code that waited for the pending state to end would wait
    // forever here.
    EXPECT_FALSE (rig.engine->hasStateRestoreLoadInFlight()) << "nothing is on its way";
    EXPECT_EQ (rig.instrumentOf (8), nullptr);
    EXPECT_EQ (rig.engine->insertRoute[0].load(), 1);
    // The host could create the insert of slot 20, so a count of zero shows that its state text is
    // rejected before an instance is asked for.
    EXPECT_EQ (rig.host.format->creations, 0);

    juce::PluginDescription pending;
    EXPECT_TRUE (rig.engine->getPendingInsertDescription (20, pending)) << "a known plug-in keeps its description";
    EXPECT_FALSE (rig.engine->getPendingInsertDescription (0, pending));

    const auto saved = rig.capture();
    const auto* writtenLayer = PluginRig::layerElement (*saved, 8);
    EXPECT_EQ (writtenLayer->getStringAttribute ("vstId"), "FakeFormat-Sumiu-0-0");
    EXPECT_EQ (writtenLayer->getStringAttribute ("vstState"), "3.abcD");

    const auto* writtenInsert = PluginRig::insertElement (*saved, 0);
    ASSERT_NE (writtenInsert, nullptr);
    EXPECT_EQ (writtenInsert->getStringAttribute ("id"), "FakeFormat-Tambem-0-0");
    EXPECT_EQ (writtenInsert->getStringAttribute ("state"), "0.");
    EXPECT_EQ (writtenInsert->getStringAttribute ("route"), "send");
    EXPECT_EQ (PluginRig::insertElement (*saved, 20)->getStringAttribute ("state"), "99999999.x");
}

TEST (StateRestore, ASavedChainComesBackWithItsPlugInsAndTheirStates)
{
    juce::MemoryBlock saved;
    const auto instrumentState = bytes ({ 4, 4, 2 });
    const auto insertState = bytes ({ 1, 0, 1 });

    PluginRig first;
    const auto instrument = first.host.add (instrumentSpec ("Sintetizador"));
    const auto effect = first.host.add (effectSpec ("Chorus"));
    ASSERT_TRUE (first.loadInstrument (5, instrument, false, &instrumentState).ok);
    // The slot is 2 + 4 * 5 = 22, the number used for the same insert in the rest of the test.
    ASSERT_TRUE (first.loadInsert (2 + 4 * 5, effect, &insertState).ok);
    first.engine->insertBypass[22] = true;
    *first.engine->layers[5].vol = 0.6f;
    first.engine->getStateInformation (saved);

    PluginRig second;
    // The second host must offer the same two descriptions, or the saved identifiers would match
    // nothing and the chain would stay pending.
    second.host.add (instrumentSpec ("Sintetizador"));
    second.host.add (effectSpec ("Chorus"));
    // Set before the restore, because a creation that completed at once would leave no moment in
    // which to save with the plug-ins still missing.
    second.host.format->holdCreations = true;
    second.engine->setStateInformation (saved.getData(), (int) saved.getSize());

    // Parameters at once, plug-ins as they arrive; a save meanwhile writes the saved identities.
    EXPECT_FLOAT_EQ (second.engine->layers[5].vol->get(), 0.6f);
    EXPECT_TRUE (second.engine->hasStateRestoreLoadInFlight());
    juce::MemoryBlock meanwhile;
    second.engine->getStateInformation (meanwhile);
    EXPECT_EQ (meanwhile, saved);

    second.host.format->holdCreations = false;
    // Two creations are held, the instrument of layer 5 and the insert of slot 22. Holding is
    // switched off first so that a later request would not be caught again.
    second.host.format->deliverHeld (2);
    ASSERT_TRUE (pumpUntil ([&] { return ! second.engine->hasPendingStateRestore(); }, 5000));

    ASSERT_NE (second.instrumentOf (5), nullptr);
    EXPECT_EQ (second.instrumentOf (5)->stateGiven, instrumentState);
    ASSERT_NE (second.insertOf (22), nullptr);
    EXPECT_EQ (second.insertOf (22)->stateGiven, insertState);
    EXPECT_TRUE (second.engine->insertBypass[22].load());

    juce::MemoryBlock again;
    second.engine->getStateInformation (again);
    // This save is made with the plug-ins in place, unlike the one above, which had the pending
    // content to write. Both must give the same bytes, so neither path may add, drop or reorder
    // anything.
    EXPECT_EQ (again, saved);
}

TEST (StateRestore, ASoundFontLayerIsSavedAndComesBackWithItsFileAndPreset)
{
    // Declared before the rigs and the file, so that it is destroyed last and the folders it sets
    // up outlast the engines that use them.
    library::ScopedLibraryPlaces places;
    ASSERT_NE (VedizurProcessor::soundFontsFolder(), juce::File());
    const auto file = soundFontWithTwoPresets ("ida-e-volta.sf2");
    juce::MemoryBlock saved;

    {
        PluginRig rig;
        ASSERT_TRUE (loadSoundFontAndWait (*rig.engine, 2, file, 1, true));
        const auto document = rig.capture();
        const auto* layer = PluginRig::layerElement (*document, 2);
        EXPECT_EQ (layer->getIntAttribute ("soundFont"), 1);
        EXPECT_EQ (layer->getStringAttribute ("sfPath"), "ida-e-volta.sf2") << "relative to the SoundFonts folder";
        EXPECT_EQ (layer->getIntAttribute ("sfPreset"), 1);
        rig.engine->getStateInformation (saved);
    }

    // The restore returns before the file is read: until the player lands, the layer waits with its saved
    // SoundFont, which a save in between (a close) writes back as it was.
    PluginRig rig;
    rig.engine->setStateInformation (saved.getData(), (int) saved.getSize());
    // The message loop has not been pumped since the restore, and the player lands through that
    // loop. It therefore cannot be in place yet, however fast the file is read.
    EXPECT_FALSE (rig.engine->soundFont[2].load());
    EXPECT_TRUE (rig.engine->restorePending[2].load());
    EXPECT_TRUE (rig.engine->isBusyLoading());
    {
        juce::MemoryBlock during;
        rig.engine->getStateInformation (during);
        EXPECT_EQ (during, saved);
    }

    ASSERT_TRUE (pumpUntil ([&] { return ! rig.engine->isBusyLoading(); }, waitBoundMs));
    EXPECT_TRUE (rig.engine->soundFont[2].load());
    EXPECT_EQ (rig.engine->sfPreset[2].load(), 1);
    // The flag has to clear when the player lands; from then on a save describes the live layer
    // and no longer the kept document.
    EXPECT_FALSE (rig.engine->restorePending[2].load());

    {
        const juce::ScopedLock names (rig.engine->namesLock);
        EXPECT_EQ (rig.engine->sfPath[2], file.getFullPathName());
        EXPECT_EQ (rig.engine->layers[2].timbre, "Segundo");
    }

    juce::MemoryBlock again;
    rig.engine->getStateInformation (again);
    EXPECT_EQ (again, saved);
    file.deleteFile();
}

// An engine restored before it is prepared (the chain builds it, then the graph prepares it at the device's rate in
// the same turn of the message loop) reads its SoundFont once, at the rate it plays, not once more for the rate.
TEST (StateRestore, AnEngineRestoredJustBeforeItIsPreparedReadsItsSoundFontOnceAtTheRateItPlays)
{
    library::ScopedLibraryPlaces places;
    const auto file = soundFontWithTwoPresets ("uma-leitura.sf2");
    juce::MemoryBlock saved;

    {
        PluginRig rig;
        ASSERT_TRUE (loadSoundFontAndWait (*rig.engine, 4, file, 0, true));
        rig.engine->getStateInformation (saved);
    }

    // Starts after the first rig has loaded the same file, so that load's own line is not counted
    // below.
    LogCapture log;
    PluginRig rig (false);
    rig.engine->setStateInformation (saved.getData(), (int) saved.getSize());
    // Follows the restore without pumping messages in between, so the rate changes while the load
    // is still on its way. The player must end at 96000 with one "pronto" line; a second line
    // would mean that the file was read again for the new rate.
    rig.engine->prepareToPlay (96000.0, 256);
    ASSERT_TRUE (pumpUntil ([&] { return ! rig.engine->isBusyLoading(); }, waitBoundMs));

    ASSERT_NE (rig.engine->soundFontPlayers[4], nullptr);
    EXPECT_DOUBLE_EQ (rig.engine->soundFontPlayers[4]->getSampleRate(), 96000.0);
    EXPECT_EQ (log.startingWith ("SF2: uma-leitura.sf2 pronto").size(), 1) << log.all().joinIntoString ("\n");
    file.deleteFile();
}

// Three layers name content of different kinds that cannot be brought back: a SoundFont file, an
// organ and a piano file. Each must stay silent but keep its attributes, and the user loading
// something else must end that.
TEST (StateRestore, ContentWhoseFileOrOrganCannotComeBackNowIsKeptForTheNextSave)
{
    PluginRig rig;
    Document d;
    // The references to the three elements are kept because the elements serve twice: as the input
    // of the restore and, further down, as the expected output of the save.
    auto& sf = d.layer (1);
    sf.setAttribute ("timbre", "Cordas (SF2)");
    sf.setAttribute ("lib", "cordas (SF2)");
    sf.setAttribute ("soundFont", 1);
    sf.setAttribute ("sfPath", "/media/pendrive/cordas.sf2");
    sf.setAttribute ("sfPreset", 3);

    auto& organ = d.layer (4);
    organ.setAttribute ("timbre", "Pipe Organ");
    organ.setAttribute ("lib", "Solmea Organ Engine");
    organ.setAttribute ("solmeaOrgan", 1);
    organ.setAttribute ("organFamily", 2);
    organ.setAttribute ("organState", "4.AAAA");

    auto& nord = d.layer (9);
    nord.setAttribute ("timbre", "Grand Imperial");
    nord.setAttribute ("nordEngine", 1);
    nord.setAttribute ("nordPath", "Pianos/Grand Imperial.npno");
    nord.setAttribute ("nordVoicing", 2);
    nord.setAttribute ("nordSplitOn", 1);
    nord.setAttribute ("nordKbZone", 3);

    auto* session = d.root.createNewChildElement ("NORD_SESSION");
    session->setAttribute ("baseLayer", 9);
    session->setAttribute ("name", "Programa Salvo");

    // A factory that returns null stands for an organ that cannot be built, so layer 4 fails
    // without depending on what the machine has installed.
    rig.engine->organFactory = [] { return std::unique_ptr<belvarion::engine::OrganLayerSource>(); };
    rig.restore (d.root);
    // The saved session is read on the library pool; once that has landed nothing else can arrive.
    ASSERT_TRUE (waitForLoadsToLand (*rig.engine));

    for (const int l : { 1, 4, 9 })
    {
        EXPECT_TRUE (rig.engine->restorePending[(size_t) l].load()) << l;
        // Bit l of the mask stands for layer l, so layers 1, 4 and 9 are tested with 2, 16 and
        // 512. A pending layer must not count as having content, since nothing in it can sound.
        EXPECT_EQ (rig.engine->layersWithContent.load() & (1u << l), 0u) << l;
    }

    EXPECT_FALSE (rig.engine->hasStateRestoreLoadInFlight());

    const auto saved = rig.capture();

    for (const auto* original : { &sf, &organ, &nord })
    {
        const int index = original->getIntAttribute ("index");
        const auto* written = PluginRig::layerElement (*saved, index);
        ASSERT_NE (written, nullptr);

        // Compares from the original to the written element, so each saved attribute must be there
        // with its exact text, while the save may add attributes of its own.
        for (int i = 0; i < original->getNumAttributes(); ++i)
        {
            const auto name = original->getAttributeName (i);
            EXPECT_EQ (written->getStringAttribute (name), original->getAttributeValue (i)) << "layer " << index << " " << name;
        }
    }

    const auto* writtenSession = saved->getChildByName ("NORD_SESSION");
    ASSERT_NE (writtenSession, nullptr);
    // With false, the order of the attributes counts too. This is stricter than the loop above,
    // where extra attributes pass.
    EXPECT_TRUE (writtenSession->isEquivalentTo (session, false));

    // The user gives the SoundFont layer other content: what it kept is gone.
    ASSERT_TRUE (rig.loadInstrument (1, rig.host.add (instrumentSpec ("Outro Som"))).ok);
    const auto later = rig.capture();
    EXPECT_FALSE (PluginRig::layerElement (*later, 1)->hasAttribute ("sfPath"));
}

TEST (StateRestore, TheToneRevisionAndTheLabelOfAPendingLayerAreKeptUntilItsContentArrives)
{
    PluginRig rig;
    Document d;
    auto& layer = d.layer (11);
    layer.setAttribute ("timbre", "Pad Distante");
    layer.setAttribute ("lib", "Solmea Live");
    // Far above the accepted range: the revision is bounded to 1000000 as it is read, even though
    // the content it belongs to has not arrived.
    layer.setAttribute ("toneProfileRevision", 5000000);
    // With the catalogue marked as not ready, the label cannot be resolved, and the pending fields
    // can be examined before a load consumes them.
    rig.engine->entriesReady = false;
    rig.restore (d.root);

    // Held to the end of the test, which is fine because only reads follow. Being declared after
    // the rig, it is released before the engine that owns the lock is destroyed.
    const juce::ScopedLock names (rig.engine->namesLock);
    EXPECT_EQ (rig.engine->pendingToneRevision[11], 1000000);
    EXPECT_EQ (rig.engine->pendingTimbre[11], "Pad Distante");
    EXPECT_EQ (rig.engine->pendingLoadLabel[11], "Pad Distante");
    EXPECT_EQ (rig.engine->pendingLoadLib[11], "Solmea Live");
}
