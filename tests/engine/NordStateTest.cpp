// The Nord half of the saved state: a Nord layer with its piano settings and split, and the Nord program session,
// written and brought back; a session whose program file is gone, a base layer that is no longer among the built
// ones, and a session none of whose layers can be built, kept unchanged for the next save.

#include "engine/state/VedizurProcessor.h"
#include "nord/engines/NordInstanceSynthEngine.h"
#include "nord/engines/NordLayerInstance.h"
#include "nord/formats/NpnoBank.h"
#include "tests/engine/NordLoads.h"
#include "tests/nord/engines/PianoTestBank.h"
#include "tests/nord/formats/Stage4TestSupport.h"
#include "tests/nord/library/NordBundleTestSupport.h"

#include <mutex>

using namespace belvarion::test;

namespace
{
    // Owns one engine, prepared at 48 kHz with blocks of 256 samples, and moves state in and out
    // through the two calls a plug-in host uses. The tests therefore cover the binary wrapping of
    // the XML as well as its attributes.
    struct NordStateRig
    {
        std::unique_ptr<VedizurProcessor> engine = std::make_unique<VedizurProcessor>();

        NordStateRig() { engine->prepareToPlay (48000.0, 256); }

        ~NordStateRig()
        {
            // The engine is destroyed before the message pump runs, so messages it left in the
            // queue are dispatched here and not in the middle of a later test.
            engine.reset();
            pumpMessages (20);
        }

        // Makes a fresh save on each call. Tests that demand an identical save compare these
        // bytes, which is stricter than comparing attributes because element and attribute order
        // count too.
        juce::MemoryBlock captureBytes() const
        {
            juce::MemoryBlock block;
            engine->getStateInformation (block);
            return block;
        }

        // Unwraps a fresh save into XML. JUCE returns null when the bytes do not carry its XML
        // header, which is why some callers assert on the result before they look into it.
        std::unique_ptr<juce::XmlElement> capture() const
        {
            const auto block = captureBytes();
            return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        }

        // Packs the document as a host would hand it over, then goes through the overload below,
        // which also waits for the loads. A test that must look at the engine while files are
        // still being read cannot use it and calls setStateInformation itself.
        void restore (const juce::XmlElement& document)
        {
            juce::MemoryBlock block;
            juce::AudioProcessor::copyXmlToBinary (document, block);
            restore (block);
        }

        /** The restore, and the loads it started until they hand back (their files are read on the library pool). */
        void restore (const juce::MemoryBlock& block)
        {
            engine->setStateInformation (block.getData(), (int) block.getSize());
            EXPECT_TRUE (waitForEngineLoads (*engine));
        }

        // Gives a bare pointer that the layer keeps owning, or null while the layer has no Nord
        // instance. Fetch it again after a restore or a clear, since the layer may then hold
        // another one.
        belvarion::nord::NordLayerInstance* instance (int layer) const
        {
            return engine->layerNordInstance[(size_t) layer].load();
        }
    };

    // Finds a layer by its "index" attribute, not by its position among the children. An element
    // without the attribute counts as -1 and so matches no real layer. The result points into
    // `document`, which has to outlive it; null means the save has no such layer.
    const juce::XmlElement* layerOf (const juce::XmlElement& document, int index)
    {
        for (auto* e : document.getChildWithTagNameIterator ("LAYER"))
            if (e->getIntAttribute ("index", -1) == index)
                return e;

        return nullptr;
    }

    // The new element belongs to `root`, so the returned reference stays good for as long as the
    // root does. Attributes set through it later still change the document, which a test can use
    // to restore a variant of the same state.
    juce::XmlElement& addLayer (juce::XmlElement& root, int index)
    {
        auto* e = root.createNewChildElement ("LAYER");
        e->setAttribute ("index", index);
        return *e;
    }

    // `relativePath` is the text a saved state holds in "nordPath", while `name` goes into the
    // file's contents. The returned file lets a test read the identity hash from the header.
    juce::File installPiano (const nordlib::ScopedNordPlaces& places, const char* relativePath, const std::string& name)
    {
        return nordlib::writeFileBytes (places.nordFolder().getChildFile (relativePath), nordlib::playablePiano (name));
    }

    /** Every attribute of `expected` has the same text in `actual`. */
    void expectAttributesKept (const juce::XmlElement& expected, const juce::XmlElement* actual, const char* what)
    {
        // A fatal assertion in a helper leaves only the helper: the calling test carries on after
        // a missing element, with the failure recorded.
        ASSERT_NE (actual, nullptr) << what;

        // The comparison runs one way. Attributes found only in `actual` pass unnoticed, so a save
        // may add its own values next to the ones it has to keep.
        for (int i = 0; i < expected.getNumAttributes(); ++i)
            EXPECT_EQ (actual->getStringAttribute (expected.getAttributeName (i)), expected.getAttributeValue (i))
                << what << " " << expected.getAttributeName (i);
    }
}

// Follows one layer through restore, save and second restore. The first half checks what reaches
// the instance, the second what is written, so a value that is read but not saved, or saved but
// not read, shows up on its own side.
TEST (NordState, ANordLayerComesBackWithItsPianoSettingsAndSplitAndSavesTheSame)
{
    nordlib::ScopedNordPlaces places;
    installPiano (places, "Pianos/Grand Sala.npno", "Grand Sala#Lrg");

    juce::XmlElement root ("VEDIZUR2");
    root.setAttribute ("transposeSchema", 1);
    auto& layer = addLayer (root, 2);
    layer.setAttribute ("vol", 0.6);
    layer.setAttribute ("nordEngine", 1);
    layer.setAttribute ("nordPath", "Pianos/Grand Sala.npno");
    layer.setAttribute ("nordVoicing", 4);
    layer.setAttribute ("nordTouch", 2);
    layer.setAttribute ("nordDynComp", 9);          // above its bounds: limited to 3
    layer.setAttribute ("nordUnison", 2);
    layer.setAttribute ("nordStringRes", 0);
    layer.setAttribute ("nordStringResLevel", 0.9);
    layer.setAttribute ("nordSoftRel", 1);
    layer.setAttribute ("nordPedalNoise", 0);
    layer.setAttribute ("nordSplitOn", 1);
    layer.setAttribute ("nordSplitMidOn", 1);
    layer.setAttribute ("nordSplitMidPos", 5);
    layer.setAttribute ("nordSplitMidWid", 2);
    layer.setAttribute ("nordKbZone", 3);

    NordStateRig first;
    first.restore (root);

    auto* instance = first.instance (2);
    ASSERT_NE (instance, nullptr);
    EXPECT_FALSE (first.engine->restorePending[2].load());
    EXPECT_FLOAT_EQ (first.engine->layers[2].vol->get(), 0.6f) << "a restore keeps the saved parameters";

    const auto piano = instance->getPianoOverrides();
    EXPECT_EQ (piano.voicing, 4);
    EXPECT_EQ (piano.touch, 2);
    EXPECT_EQ (piano.dynComp, 3);
    EXPECT_EQ (piano.unison, 2);
    EXPECT_FALSE (piano.stringRes);
    EXPECT_FLOAT_EQ (piano.stringResLevel, 0.9f);
    EXPECT_TRUE (piano.softRelease);
    EXPECT_FALSE (piano.pedalNoise);
    EXPECT_TRUE (instance->isDirty()) << "the rendering thread takes the settings at its next block";

    // The document gives only the middle split point. Positions 2 and 6 and the low point being
    // off are therefore what absent attributes leave behind, while 5, width 2 and zone 3 come from
    // the saved text.
    const auto split = instance->getActiveSplit();
    EXPECT_TRUE (split.config.on);
    EXPECT_FALSE (split.config.lowOn);
    EXPECT_TRUE (split.config.midOn);
    EXPECT_EQ (split.config.lowPosition, 2);
    EXPECT_EQ (split.config.midPosition, 5);
    EXPECT_EQ (split.config.highPosition, 6);
    EXPECT_EQ (split.config.midWidth, 2);
    EXPECT_EQ (split.kbZone, 3);

    // Saved: the path relative to the Nord folder and every setting as it now stands.
    const auto saved = first.capture();
    const auto* written = layerOf (*saved, 2);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getStringAttribute ("nordEngine"), "1");
    EXPECT_EQ (written->getStringAttribute ("nordPath"), "Pianos/Grand Sala.npno");
    // The piano is a loose file, so its path alone identifies it and no subpath is written.
    EXPECT_FALSE (written->hasAttribute ("nordSubpath"));
    // The save takes the value from the limited setting, not from the text that was read: 9 went
    // in, 3 was applied and 3 comes out. A second round trip has nothing left to correct.
    EXPECT_EQ (written->getIntAttribute ("nordDynComp"), 3);
    EXPECT_EQ (written->getIntAttribute ("nordSplitMidPos"), 5);
    EXPECT_EQ (written->getIntAttribute ("nordKbZone"), 3);
    EXPECT_FALSE (saved->getChildByName ("NORD_SESSION")) << "no session, no element";

    // Round trip: a second engine restored from that save saves the same bytes.
    NordStateRig second;
    second.restore (first.captureBytes());
    ASSERT_NE (second.instance (2), nullptr);
    // Both sides are saved again at this point, so the check also needs saving to leave the first
    // engine's state unchanged.
    EXPECT_EQ (second.captureBytes(), first.captureBytes());

    // Without a split the split attributes are left out.
    layer.setAttribute ("nordSplitOn", 0);
    // This restore lands on an engine that already plays the piano with its split on. The document
    // still holds nordSplitMidOn, nordSplitMidPos and nordKbZone; turning nordSplitOn to 0 is
    // enough for the next save to leave the split out.
    second.restore (root);
    const auto unsplit = second.capture();
    EXPECT_FALSE (layerOf (*unsplit, 2)->hasAttribute ("nordSplitOn"));
    EXPECT_FALSE (layerOf (*unsplit, 2)->hasAttribute ("nordKbZone"));
}

// A restored Nord layer's file is read on the engine's library pool: until it lands the layer is empty, says what it
// is loading, and every save writes its saved file and settings back, and the saved session that names it waits and
// is written back as saved; once the file lands the layer plays it with its settings and the session comes back
// around it. (The test holds the pool's turn at the disk, so the job waits where a slow disk would keep it.)
TEST (NordState, WhileARestoredLayersFileIsReadEverySaveKeepsItAndItsSession)
{
    nordlib::ScopedNordPlaces places;
    const auto piano = installPiano (places, "Pianos/Grand Sala.npno", "Grand Sala#Lrg");
    // XML integer attributes are signed, so the 32-bit hash is stored as an int. A hash of
    // 0xFFFFFFFF, for example, would be saved as -1, and the same bits come back when it is turned
    // into an unsigned value again.
    const auto hash = (int) belvarion::nord::NpnoBank::inspectHeader (piano).identityHash;

    juce::XmlElement root ("VEDIZUR2");
    root.setAttribute ("transposeSchema", 1);
    auto& layer = addLayer (root, 2);
    layer.setAttribute ("timbre", "Grand Sala");
    layer.setAttribute ("nordEngine", 1);
    layer.setAttribute ("nordPath", "Pianos/Grand Sala.npno");
    layer.setAttribute ("nordVoicing", 4);
    layer.setAttribute ("nordSplitOn", 1);
    layer.setAttribute ("nordSplitMidOn", 1);
    auto* session = root.createNewChildElement ("NORD_SESSION");
    session->setAttribute ("baseLayer", 2);
    session->setAttribute ("name", "Culto");
    session->setAttribute ("pnoSecS1", 1);
    // The session's first piano is mapped to layer 2, the layer whose own file is still to be
    // read. That shared layer is what makes the session wait.
    session->setAttribute ("pno0Ch", 2);
    session->setAttribute ("pno0S1", 1);
    session->setAttribute ("pno0Hash", hash);

    NordStateRig rig;
    auto& engine = *rig.engine;
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);

    {
        // The scope bounds the time the pool is held back. The state is set directly because the
        // rig's restore() waits for the loads, and those cannot finish while this thread holds the
        // mutex. For the same reason the wait comes only after the closing brace.
        const std::lock_guard<std::mutex> turn (*engine.decodeMutex);
        engine.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (rig.instance (2), nullptr) << "the file was read before the restore returned";
        EXPECT_TRUE (engine.restorePending[2].load());
        EXPECT_TRUE (engine.hasStateRestoreLoadInFlight());
        EXPECT_EQ (engine.layerLoadingName (2), "Grand Sala");
        EXPECT_FALSE (engine.nordSession.active);

        // Two saves in a row show that writing the waiting layer and session back does not use
        // them up. If the first save consumed the kept copies, the second would lose them.
        for (int save = 0; save < 2; ++save)
        {
            SCOPED_TRACE (save);
            const auto saved = rig.capture();
            ASSERT_NE (saved, nullptr);
            const auto* written = layerOf (*saved, 2);
            ASSERT_NE (written, nullptr);
            EXPECT_EQ (written->getIntAttribute ("nordEngine"), 1);
            EXPECT_EQ (written->getStringAttribute ("nordPath"), "Pianos/Grand Sala.npno");
            EXPECT_EQ (written->getIntAttribute ("nordVoicing"), 4);
            EXPECT_EQ (written->getStringAttribute ("timbre"), "Grand Sala");
            expectAttributesKept (*session, saved->getChildByName ("NORD_SESSION"), "the waiting session");
        }
    }

    ASSERT_TRUE (waitForEngineLoads (engine));
    auto* instance = rig.instance (2);
    ASSERT_NE (instance, nullptr);
    EXPECT_FALSE (engine.restorePending[2].load());
    EXPECT_TRUE (engine.layerLoadingName (2).isEmpty());
    EXPECT_EQ (instance->getPianoOverrides().voicing, 4);
    EXPECT_TRUE (instance->getActiveSplit().config.midOn);
    ASSERT_TRUE (engine.nordSession.active);
    // Only layer 2 is owned, so the mask is 1 << 2 = 4.
    EXPECT_EQ (engine.nordSession.ownedLayerMask, 1u << 2);
    EXPECT_EQ (engine.nordSession.program.name, "Culto");
}

TEST (NordState, APianoOutsideTheNordFolderIsSavedInFullAndTheUserFoldersStayAsTheyWere)
{
    nordlib::ScopedNordPlaces places;
    const auto outside = nordlib::writeFileBytes (places.data.getChildFile ("Meus Pianos").getChildFile ("Upright.npno"),
                                                  nordlib::playablePiano ("Upright Casa"));

    juce::XmlElement root ("VEDIZUR2");
    auto& layer = addLayer (root, 0);
    layer.setAttribute ("nordEngine", 1);
    layer.setAttribute ("nordPath", outside.getFullPathName());

    NordStateRig rig;
    rig.restore (root);
    ASSERT_NE (rig.instance (0), nullptr);
    // Loading a piano by its full path must not add its folder to the user's list as a side
    // effect; the list is still empty after the restore.
    EXPECT_TRUE (belvarion::nord::NordPaths::userFolders().isEmpty());

    const auto saved = rig.capture();
    // A path relative to the Nord folder cannot be used for a file elsewhere, so the full path is
    // written and a later restore finds the file at the same place.
    EXPECT_EQ (layerOf (*saved, 0)->getStringAttribute ("nordPath"), outside.getFullPathName());
}

// Here the container names a file that is never created, so the session can only come from its own
// attributes. One section layer can be built, one is refused by its factory and one names a layer
// that does not exist, which shows how the mapping, the mask and the base settle on what is left.
TEST (NordState, ASessionWhoseProgramIsGoneRebuildsItsLayersFromTheSavedValuesAndMovesItsBase)
{
    nordlib::ScopedNordPlaces places;
    const auto piano = installPiano (places, "Pianos/Grand Sala.npno", "Grand Sala#Lrg");
    const auto hash = (int) belvarion::nord::NpnoBank::inspectHeader (piano).identityHash;
    // A missing integer attribute reads as 0, so with a zero hash the later check of "pno0Hash"
    // would pass even if the save had dropped it.
    ASSERT_NE (hash, 0);

    juce::XmlElement root ("VEDIZUR2");
    root.setAttribute ("transposeSchema", 1);

    // Layer 1 plays the loose piano (which also fills the library index); layer 6 is empty with its own fader.
    auto& loose = addLayer (root, 1);
    loose.setAttribute ("nordEngine", 1);
    loose.setAttribute ("nordPath", "Pianos/Grand Sala.npno");
    // The fader is set away from the usual load so that the test can tell whether building the
    // session's piano in this layer overwrites it. The layer has no Nord attributes, so its
    // instance can come only from the session.
    addLayer (root, 6).setAttribute ("vol", 0.5);

    auto* session = root.createNewChildElement ("NORD_SESSION");
    session->setAttribute ("baseLayer", 3);                          // not among the built layers
    session->setAttribute ("primarySubGain", 0.8);
    session->setAttribute ("activeScene", 0);
    session->setAttribute ("progTranspOn", 1);
    session->setAttribute ("progTranspSemi", 9);                     // limited to 6
    session->setAttribute ("containerPath", "Programas/Sumiu.ns4p");
    session->setAttribute ("pnoSecS1", 1);
    session->setAttribute ("pno0Ch", 6);
    session->setAttribute ("pno0S1", 1);
    session->setAttribute ("pno0Lvl", 90);
    session->setAttribute ("pno0Hash", hash);
    session->setAttribute ("org0Ch", 7);                             // the organ cannot be built (below)
    session->setAttribute ("org0S1", 1);
    session->setAttribute ("syn0Ch", 42);                            // not a layer

    NordStateRig rig;
    // A factory that returns null makes the organ meant for layer 7 fail. It has to be in place
    // before the restore, because the restore is what builds the section layers.
    rig.engine->organFactory = [] { return std::unique_ptr<belvarion::engine::OrganLayerSource>(); };
    rig.restore (root);

    const auto& s = rig.engine->nordSession;
    ASSERT_TRUE (s.active);
    // The session gives no "name" and its program file cannot supply one, so this is the fallback
    // name.
    EXPECT_EQ (s.program.name, "Nord Stage 4");
    EXPECT_EQ (s.containerPath, places.nordFolder().getChildFile ("Programas/Sumiu.ns4p").getFullPathName());
    // The saved base, 3, is not owned by the session. Layer 6 is the only section layer that was
    // built, so it becomes the base. Layer 1 plays a Nord piano too, but as a layer of its own,
    // and stays out of the mask, which is 1 << 6 = 64.
    EXPECT_EQ (s.baseLayer, 6);
    EXPECT_EQ (s.ownedLayerMask, 1u << 6);
    EXPECT_EQ (s.sectionLayers[2], 6);
    EXPECT_EQ (s.sectionLayers[0], -1) << "a section layer that cannot be built is unmapped";
    EXPECT_EQ (s.sectionLayers[4], -1);
    EXPECT_TRUE (s.program.transposeOn);
    EXPECT_EQ (s.program.transpose, 6);
    EXPECT_EQ (s.program.piano.layers[0].level, 90);
    EXPECT_TRUE (s.program.piano.sectionOn[0]);
    EXPECT_NE (rig.instance (6), nullptr);
    EXPECT_FLOAT_EQ (rig.engine->layers[6].vol->get(), 0.5f) << "the layer's own fader stays";
    // These atomics are the copies of the session that the audio block reads. They have to agree
    // with nordSession: active, the same mask, and the anchor on the moved base layer.
    EXPECT_TRUE (rig.engine->nordSessionActive.load());
    EXPECT_EQ (rig.engine->nordSessionLayerMask.load(), 1u << 6);
    EXPECT_EQ (rig.engine->nordSessionAnchorLayer.load(), 6);

    // Saved and restored again, the session and its layer come back the same.
    const auto saved = rig.captureBytes();
    const auto document = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    const auto* written = document->getChildByName ("NORD_SESSION");
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getIntAttribute ("baseLayer"), 6);
    // In memory the container path is absolute; the save makes it relative to the Nord folder
    // again. It is kept although the file is missing, so the session still knows where its program
    // belongs.
    EXPECT_EQ (written->getStringAttribute ("containerPath"), "Programas/Sumiu.ns4p");
    EXPECT_EQ (written->getStringAttribute ("name"), "Nord Stage 4");
    EXPECT_EQ (written->getIntAttribute ("pno0Ch"), 6);
    // The failed organ is saved as unmapped, not as its old layer 7.
    EXPECT_EQ (written->getIntAttribute ("org0Ch"), -1);
    EXPECT_EQ (written->getIntAttribute ("pno0Hash"), hash);
    EXPECT_EQ (written->getIntAttribute ("progTranspSemi"), 6);

    // The second engine keeps its ordinary organ factory, yet it must not gain an organ: the save
    // maps org0 to -1, so there is nothing to build. The base is already 6 and the transpose
    // already 6, so neither needs correcting and the bytes match.
    NordStateRig again;
    again.restore (saved);
    EXPECT_EQ (again.engine->nordSession.ownedLayerMask, 1u << 6);
    EXPECT_EQ (again.captureBytes(), saved);
}

TEST (NordState, ASessionProgramComesFromItsBundleEntryAndTakesTheSavedName)
{
    nordlib::ScopedNordPlaces places;
    const auto piano = installPiano (places, "Pianos/Grand Sala.npno", "Grand Sala#Lrg");
    const auto hash = (int) belvarion::nord::NpnoBank::inspectHeader (piano).identityHash;

    // Both program entries hold the same bytes, so their contents cannot tell them apart; the
    // check of baseSubpath does that. The text file comes first in the bundle so that an empty
    // subpath has to pick the first program, not merely the first entry.
    const auto program = belvarion::test::nordfiles::stage4Program (belvarion::test::nordfiles::stage4ProgramBlocks());
    nordlib::writeZip (places.nordFolder().getChildFile ("Culto.ns4b"),
                       { { "Leia-me.txt", nordlib::textBytes ("texto") },
                         { "Bank A/Primeiro.ns4p", program },
                         { "Bank A/Segundo.ns4p", program } });

    struct Case { const char* savedSubpath; const char* subpath; };
    // An empty subpath is replaced by the name of the entry that was found. A subpath that was
    // given stays exactly as saved, even where its case and separators differ from the entry's own
    // spelling.
    const Case cases[] = { { "", "Bank A/Primeiro.ns4p" },            // the first program entry
                           { "bank a\\SEGUNDO.ns4p", "bank a\\SEGUNDO.ns4p" } }; // any case, backslashes

    for (const auto& c : cases)
    {
        juce::XmlElement root ("VEDIZUR2");
        auto* session = root.createNewChildElement ("NORD_SESSION");
        session->setAttribute ("containerPath", "Culto.ns4b");
        session->setAttribute ("baseSubpath", c.savedSubpath);
        session->setAttribute ("name", "Culto da Noite");
        session->setAttribute ("pnoSecS1", 1);
        session->setAttribute ("pno0Ch", 4);
        session->setAttribute ("pno0S1", 1);
        session->setAttribute ("pno0Hash", hash);

        // The loose piano fills the library index first.
        auto& loose = addLayer (root, 0);
        loose.setAttribute ("nordEngine", 1);
        loose.setAttribute ("nordPath", "Pianos/Grand Sala.npno");

        NordStateRig rig;
        rig.restore (root);
        const auto& s = rig.engine->nordSession;
        ASSERT_TRUE (s.active) << c.savedSubpath;
        EXPECT_TRUE (s.loadedFromProgram) << c.savedSubpath;
        EXPECT_EQ (s.baseSubpath, c.subpath);
        EXPECT_EQ (s.program.name, "Culto da Noite");
        // No "baseLayer" is saved here; the base comes from the one section layer that was built,
        // pno0 on layer 4.
        EXPECT_EQ (s.baseLayer, 4);
        EXPECT_NE (rig.instance (4), nullptr) << c.savedSubpath;
    }
}

// Covers the case where nothing can be loaded: neither the program nor its pianos exist on disk.
// The engine then has to hold on to the saved text itself, since there is no live session or
// instance to write from.
TEST (NordState, ASessionWhoseLayersCannotBeBuiltIsWrittenBackUnchangedWhileTheyWait)
{
    nordlib::ScopedNordPlaces places; // an empty Nord folder: nothing of the program is installed

    juce::XmlElement root ("VEDIZUR2");
    root.setAttribute ("transposeSchema", 1);

    // Pianos only: a synth layer always builds (without its sample it plays an oscillator).
    for (const auto& [index, selector] : { std::pair { 5, "#PIANO=0" }, std::pair { 6, "#PIANO=1" } })
    {
        auto& layer = addLayer (root, index);
        layer.setAttribute ("timbre", "Culto - Camada");
        layer.setAttribute ("lib", "Nord Stage 4 Piano");
        layer.setAttribute ("nordEngine", 1);
        layer.setAttribute ("nordPath", "Programas/Culto.ns4p");
        layer.setAttribute ("nordSubpath", selector);
        layer.setAttribute ("nordVoicing", 3);
    }

    auto* session = root.createNewChildElement ("NORD_SESSION");
    session->setAttribute ("baseLayer", 5);
    session->setAttribute ("primarySubGain", 0.8);
    session->setAttribute ("name", "Culto");
    session->setAttribute ("containerPath", "Programas/Culto.ns4p");
    session->setAttribute ("pnoSecS1", 1);
    session->setAttribute ("pno0Ch", 5);
    session->setAttribute ("pno0Lvl", 90);
    // A negative value stands for a hash with its top bit set, and must survive the save with its
    // sign.
    session->setAttribute ("pno0Hash", -12345);
    session->setAttribute ("pno1Ch", 6);
    session->setAttribute ("pno1Hash", 77);

    NordStateRig rig;
    rig.restore (root);

    EXPECT_FALSE (rig.engine->nordSession.active) << "no section layer could be built";
    EXPECT_FALSE (rig.engine->nordSessionActive.load());

    for (const int l : { 5, 6 })
    {
        // The flag stays up after the loads have ended without a result. It marks a layer that
        // still has saved content to write back, not just a load in progress.
        EXPECT_TRUE (rig.engine->restorePending[(size_t) l].load()) << l;
        EXPECT_EQ (rig.instance (l), nullptr) << l;
    }

    // Saved twice in between: the session and its layers come out exactly as they were read.
    for (int save = 0; save < 2; ++save)
    {
        const auto saved = rig.capture();
        const auto* written = saved->getChildByName ("NORD_SESSION");
        ASSERT_NE (written, nullptr) << save;
        // With `false`, the order of the attributes has to match as well, so the session must be
        // written back as it was read and not rebuilt from parsed values. The two layers below are
        // compared only one way, because their saves may carry further attributes.
        EXPECT_TRUE (written->isEquivalentTo (session, false)) << written->toString();
        expectAttributesKept (*layerOf (root, 5), layerOf (*saved, 5), "layer 5");
        expectAttributesKept (*layerOf (root, 6), layerOf (*saved, 6), "layer 6");
    }

    // Once the user empties the session's layers, the saved session goes with them.
    rig.engine->clearLayer (5);
    // The saved session stays for as long as one of its layers still waits. Clearing layer 5
    // leaves layer 6, so the element is still written; clearing layer 6 as well removes it.
    EXPECT_NE (rig.capture()->getChildByName ("NORD_SESSION"), nullptr) << "layer 6 still waits";
    rig.engine->clearLayer (6);
    EXPECT_EQ (rig.capture()->getChildByName ("NORD_SESSION"), nullptr);
}

TEST (NordState, ARestoredNordLayerAndTheSessionBuiltOnAnEmptyLayerBothSound)
{
    nordlib::ScopedNordPlaces places;
    const auto piano = nordlib::writeFileBytes (places.nordFolder().getChildFile ("Pianos/Sala.npno"),
                                                pianofixture::pianoTestFile ({}));
    const auto hash = (int) belvarion::nord::NpnoBank::inspectHeader (piano).identityHash;

    juce::XmlElement root ("VEDIZUR2");
    root.setAttribute ("transposeSchema", 1);
    auto& loose = addLayer (root, 0);
    loose.setAttribute ("nordEngine", 1);
    loose.setAttribute ("nordPath", "Pianos/Sala.npno");
    loose.setAttribute ("noteHi", 59);                 // layer 0 below middle C, layer 3 from it on
    addLayer (root, 3).setAttribute ("noteLo", 60);

    auto* session = root.createNewChildElement ("NORD_SESSION");
    session->setAttribute ("baseLayer", 0);
    session->setAttribute ("pnoSecS1", 1);

    // Both sections name the same piano by its hash. The first sits on layer 0, which restores its
    // own file, and the second on layer 3, which has no file and must be built by the session. The
    // owned mask is therefore 1 + 8 = 9.
    for (const auto& [prefix, layer] : { std::pair { "pno0", 0 }, std::pair { "pno1", 3 } })
    {
        const juce::String p (prefix);
        session->setAttribute (p + "Ch", layer);
        session->setAttribute (p + "S1", 1);
        session->setAttribute (p + "Lvl", 100);
        session->setAttribute (p + "Hash", hash);
    }

    NordStateRig rig;
    rig.restore (root);
    ASSERT_EQ (rig.engine->nordSession.ownedLayerMask, (1u << 0) | (1u << 3));
    ASSERT_NE (rig.instance (3), nullptr) << "built from the saved piano";

    // Layer 0 stops at 59; the built layer takes the whole keyboard. Each note is measured at the output and at
    // the two layers' meters.
    struct Case { int note; bool restoredLayerPlays; };

    // Note 48 lies inside layer 0's range, which ends at 59, and note 72 lies above it. The output
    // alone could not show which layer sounds, because the built layer plays both notes, so the
    // meters decide.
    for (const auto& c : { Case { 48, true }, Case { 72, false } })
    {
        juce::AudioBuffer<float> buffer (2, 256);
        double energy = 0.0;
        bool finite = true;
        float meter0 = 0.0f, meter3 = 0.0f;
        rig.engine->layerMeter[0].value.store (0.0f);   // the meters fall slowly: each note starts from zero
        rig.engine->layerMeter[3].value.store (0.0f);

        // Forty blocks of 256 samples are 10240 samples, about 213 ms at 48 kHz. The note is
        // released at block 30, after 160 ms, so the measurement covers the held note and the
        // start of its release.
        for (int block = 0; block < 40; ++block)
        {
            juce::MidiBuffer midi;

            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, c.note, (juce::uint8) 110), 0);

            if (block == 30)
                midi.addEvent (juce::MidiMessage::noteOff (1, c.note), 0);

            // The buffer is the engine's input as well as its output, so the last block's sound is
            // removed before it is handed in again.
            buffer.clear();
            rig.engine->processBlock (buffer, midi);
            // The meter is read once per block and falls between peaks, so the highest reading is
            // kept instead of the last one.
            meter0 = std::max (meter0, rig.engine->layerMeter[0].value.load());
            meter3 = std::max (meter3, rig.engine->layerMeter[3].value.load());

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const float v = buffer.getSample (ch, i);
                    finite = finite && std::isfinite (v);
                    energy += (double) v * v;
                }
        }

        EXPECT_TRUE (finite) << c.note;
        // The sum is divided by 40 * 256 * 2 = 20480 samples to give the RMS level over both
        // channels. The limit of 0.001 is -60 dB relative to full scale.
        EXPECT_GT (std::sqrt (energy / (40.0 * 256.0 * 2.0)), 1.0e-3) << "note " << c.note << " is heard";
        // Checked for both notes on purpose. Note 48 is below the noteLo of 60 saved for layer 3,
        // so it would be silent here if the session's layer had kept that limit.
        EXPECT_GT (meter3, 1.0e-3f) << "note " << c.note << " through the built layer";

        if (c.restoredLayerPlays)
            EXPECT_GT (meter0, 1.0e-3f) << "note " << c.note << " through the restored layer";
        else
            EXPECT_LT (meter0, 1.0e-6f) << "note " << c.note << " is outside the restored layer's zone";

        // Eighty empty blocks are 20480 samples, about 427 ms. Without them the tail of note 48
        // could still move layer 0's meter while note 72 is measured, and the check for less than
        // 0.000001 would fail.
        for (int block = 0; block < 80; ++block) // the release dies away before the next note
        {
            juce::MidiBuffer none;
            buffer.clear();
            rig.engine->processBlock (buffer, none);
        }
    }
}

TEST (NordState, AProgramSessionTheEngineLoadedIsSavedAndComesBackTheSame)
{
    nordlib::ScopedNordPlaces places;
    // The program has a synth layer, which needs a registered synth engine. The oscillator chosen
    // further down saves it from needing a sample file.
    belvarion::nord::installNordInstanceSynthEngine();
    const auto piano = installPiano (places, "Pianos/Grand Sala.npno", "Grand Sala#Lrg");

    // A program file with piano A and an oscillator synth A in scene 1: its fields written into an empty program.
    const auto empty = belvarion::test::nordfiles::stage4Program (belvarion::test::nordfiles::stage4ProgramBlocks());
    auto program = belvarion::nord::NordStage4Program::parseFromMemory (empty.data(), empty.size(), "Culto.ns4p");
    ASSERT_TRUE (program.parsed);
    program.transposeOn = true;
    program.transpose = -2;
    program.piano.sectionOn[0] = true;
    program.piano.layers[0].on[0] = true;
    program.piano.layers[0].level = 96;
    program.piano.layers[0].pianoHash = belvarion::nord::NpnoBank::inspectHeader (piano).identityHash;
    program.synth.sectionOn[0] = true;
    program.synth.layers[0].on[0] = true;
    program.synth.layers[0].useOscillator = true;
    // The edits are written over the bytes the program was parsed from. An empty result means that
    // encoding failed, so it is caught before a file is written.
    const auto bytes = program.encodeEditsInto (empty);
    ASSERT_FALSE (bytes.empty());
    const auto file = nordlib::writeFileBytes (places.nordFolder().getChildFile ("Programas/Culto.ns4p"), bytes);

    NordStateRig first;
    ASSERT_TRUE (loadNordAndWait (*first.engine, 5, file, {}, true));
    const auto owned = first.engine->nordSession.ownedLayerMask;
    // The load was asked for on layer 5. The piano takes that layer and the synth layer 6, so the
    // mask is 32 + 64 = 96.
    ASSERT_EQ (owned, (1u << 5) | (1u << 6));
    *first.engine->layers[5].vol = 0.7f;

    const auto saved = first.captureBytes();
    const auto document = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    const auto* written = document->getChildByName ("NORD_SESSION");
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getStringAttribute ("containerPath"), "Programas/Culto.ns4p");
    EXPECT_EQ (written->getIntAttribute ("progTranspSemi"), -2);
    EXPECT_EQ (written->getIntAttribute ("pno0Lvl"), 96);
    // A layer built by a program points to the program file, with a selector for its section, and
    // not to the piano file it plays. The piano is found again through the program's hash.
    EXPECT_EQ (layerOf (*document, 5)->getStringAttribute ("nordPath"), "Programas/Culto.ns4p");
    EXPECT_EQ (layerOf (*document, 5)->getStringAttribute ("nordSubpath"), "#PIANO=0");

    NordStateRig second;
    second.restore (saved);
    const auto& s = second.engine->nordSession;
    EXPECT_TRUE (s.active);
    EXPECT_TRUE (s.loadedFromProgram);
    EXPECT_EQ (s.ownedLayerMask, owned);
    EXPECT_EQ (s.sectionLayers, first.engine->nordSession.sectionLayers);
    EXPECT_EQ (s.baseLayer, 5);
    EXPECT_FLOAT_EQ (second.engine->layers[5].vol->get(), 0.7f);
    EXPECT_NE (second.instance (5), nullptr);
    EXPECT_NE (second.instance (6), nullptr);
    // On a mismatch both documents are printed, since the raw bytes would not show which attribute
    // changed.
    EXPECT_EQ (second.captureBytes(), saved) << document->toString() << "\n----\n" << second.capture()->toString();
}

// A saved session's container is opened and read, and the banks of its section layers decoded, on the library pool:
// the restore returns at once, the layer the session builds says that it loads, every save meanwhile keeps the saved
// session, and the install builds the layer from memory. (The test holds the pool's turn at the disk while it looks,
// then spoils the piano once the pool has read it: an install that read it again would find no piano.)
TEST (NordState, ASavedSessionsContainerIsReadOnThePoolAndItsLayersAreBuiltFromMemory)
{
    nordlib::ScopedNordPlaces places;
    const auto piano = installPiano (places, "Pianos/Grand Sala.npno", "Grand Sala#Lrg");
    const auto hash = belvarion::nord::NpnoBank::inspectHeader (piano).identityHash;
    stage4::ProgramBuilder program;
    program.put (0, 277, 1, 1).put (10, 20, 32, hash);
    nordlib::writeFileBytes (places.nordFolder().getChildFile ("Programas/Culto.ns4p"), program.bytes());

    juce::XmlElement root ("VEDIZUR2");
    root.setAttribute ("transposeSchema", 1);
    auto* session = root.createNewChildElement ("NORD_SESSION");
    session->setAttribute ("baseLayer", 3);
    session->setAttribute ("name", "Culto");
    session->setAttribute ("containerPath", "Programas/Culto.ns4p");
    session->setAttribute ("pnoSecS1", 1);
    session->setAttribute ("pno0Ch", 3);
    session->setAttribute ("pno0S1", 1);
    session->setAttribute ("pno0Hash", (int) hash);

    NordStateRig rig;
    auto& engine = *rig.engine;
    // No layer of this document loads a loose piano, so nothing else here asks for the library
    // index before the session looks up its piano by hash. It is filled by hand before the pool is
    // held back.
    engine.refreshNordLibraryIndex();
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);

    {
        const std::lock_guard<std::mutex> turn (*engine.decodeMutex);
        engine.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FALSE (engine.nordSession.active) << "the container was read before the restore returned";
        EXPECT_EQ (rig.instance (3), nullptr);
        // The document has no LAYER element for layer 3. The loading name comes from the session
        // that will build it.
        EXPECT_EQ (engine.layerLoadingName (3), "Culto");
        EXPECT_TRUE (engine.isBusyLoading());
        EXPECT_TRUE (engine.hasStateRestoreLoadInFlight());

        for (int save = 0; save < 2; ++save)
        {
            SCOPED_TRACE (save);
            const auto saved = rig.capture();
            ASSERT_NE (saved, nullptr);
            expectAttributesKept (*session, saved->getChildByName ("NORD_SESSION"), "the session being read");
        }
    }

    // The order matters: spoiling the file before the pool has read it would make the load itself
    // fail, and spoiling it after the install would prove nothing about where the install got its
    // data.
    ASSERT_TRUE (waitUntilTheJobHasRead (engine, engine.nordSessionReadBegun));
    ASSERT_TRUE (piano.replaceWithText ("not a piano any more"));

    ASSERT_TRUE (waitForEngineLoads (engine));
    ASSERT_TRUE (engine.nordSession.active);
    EXPECT_TRUE (engine.nordSession.loadedFromProgram);
    EXPECT_EQ (engine.nordSession.sectionLayers[2], 3);
    ASSERT_NE (rig.instance (3), nullptr);
    EXPECT_EQ (rig.instance (3)->getKind(), belvarion::nord::NordLayerInstance::piano);
    EXPECT_TRUE (engine.layerLoadingName (3).isEmpty());
    EXPECT_FALSE (engine.hasStateRestoreLoadInFlight());
    EXPECT_EQ (rig.capture()->getChildByName ("NORD_SESSION")->getIntAttribute ("pno0Ch"), 3);
}
