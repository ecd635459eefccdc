/*
 * Checks the text that an engine's state capture produces, by comparing it with hand-written XML
 * documents and by reading it back through JUCE. The helpers build the expected side from
 * fragments: the default attribute runs go into layer elements, those go into a document, and the
 * document goes into the binary wrapper. Each test puts an engine into a known condition by
 * writing its members directly, captures it, and looks at the bytes or at the side effects: the
 * failure flag, the suspension of processing and the tone memory. Attribute order and number
 * formatting are part of the expectation, so a reordered attribute fails the byte comparison even
 * when the XML means the same.
 */
#include "engine/state/VedizurProcessor.h"
#include "tests/engine/FakePluginInstance.h"

#include <gtest/gtest.h>

#include <limits>

using belvarion::test::FakePluginInstance;

namespace
{
    // Fed into parameters to check that the document still gets an ordinary number in their place.
    constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();

    // The attributes each untouched layer writes, in document order. Long decimals such as
    // 0.003000000026077032 are float values widened to double before printing, so they must not be
    // shortened to 0.003. The run ends with "cor" because the optional attributes come after it.
    const char* const defaultParameterRun =
        "vol=\"1.0\" transp=\"0\" oct=\"0\" loop=\"0\" mute=\"0\" solo=\"0\" on=\"1\" comp=\"0.0\" dly=\"0.0\" "
        "attack=\"0.003000000026077032\" release=\"0.550000011920929\" toneProfileRevision=\"0\" lcut=\"0.0\" "
        "hcut=\"0.0\" eqLow=\"0.0\" eqMid=\"0.0\" eqHigh=\"0.0\" aeq=\"0\" rvb=\"0.0\" rotMode=\"1\" rotAmt=\"0.0\" "
        "nfOn=\"0\" nfType=\"1\" nfCut=\"18000.0\" nfRes=\"0.0\" nfTrack=\"0\" nfDrive=\"0\" nfBright=\"0\" "
        "nfEnvAmt=\"0.0\" nfEnvA=\"0.001000000047497451\" nfEnvD=\"10.0\" nfEnvR=\"0.550000011920929\" nfVel=\"0\" "
        "nEqOn=\"0\" nEqBass=\"0.0\" nEqMid=\"0.0\" nEqMidHz=\"850.0\" nEqTreble=\"0.0\" cor=\"-1\"";

    // The tone attributes of an untouched layer as a TONE element orders them: the three eq values
    // stand before lcut and hcut, unlike in the layer run, and mix values such as vol or comp are
    // absent. The two strings therefore cannot be built from one another.
    const char* const defaultToneRun =
        "attack=\"0.003000000026077032\" release=\"0.550000011920929\" eqLow=\"0.0\" eqMid=\"0.0\" eqHigh=\"0.0\" "
        "lcut=\"0.0\" hcut=\"0.0\" aeq=\"0\" rotMode=\"1\" rotAmt=\"0.0\" nfOn=\"0\" nfType=\"1\" nfCut=\"18000.0\" "
        "nfRes=\"0.0\" nfTrack=\"0\" nfDrive=\"0\" nfBright=\"0\" nfEnvAmt=\"0.0\" nfEnvA=\"0.001000000047497451\" "
        "nfEnvD=\"10.0\" nfEnvR=\"0.550000011920929\" nfVel=\"0\" nEqOn=\"0\" nEqBass=\"0.0\" nEqMid=\"0.0\" "
        "nEqMidHz=\"850.0\" nEqTreble=\"0.0\"";

    // A layer element with default parameters: its label and whatever follows "cor".
    juce::String defaultLayer (int index, const juce::String& timbre = {}, const juce::String& lib = {},
                               const juce::String& tail = {})
    {
        // The labels are pasted in unescaped, so a caller must pass text that is already valid
        // inside an XML attribute, such as "Pad Et&#233;reo".
        return "<LAYER index=\"" + juce::String (index) + "\" timbre=\"" + timbre + "\" lib=\"" + lib + "\" "
             + defaultParameterRun + tail + "/>";
    }

    juce::String encoded (const char* bytes)
    {
        // JUCE's own encoding writes the byte count in decimal, a dot and then the data, so "abc"
        // starts with "3." and an empty block is just "0.". The length comes from strlen, so the
        // bytes may not contain a zero.
        return juce::MemoryBlock (bytes, std::strlen (bytes)).toBase64Encoding();
    }

    juce::MemoryBlock captureState (VedizurProcessor& e)
    {
        juce::MemoryBlock b;
        b.append ("stale", 5);   // the capture replaces whatever the block held
        e.getStateInformation (b);
        return b;
    }

    // The framework's binary XML wrapper: magic, text length, UTF-8 text, one zero byte.
    juce::MemoryBlock wrapped (const juce::String& document)
    {
        // The declaration and the root element share one line with a single space between them,
        // which the byte comparison depends on. The length counts UTF-8 bytes and not characters.
        const juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " + document;
        const auto length = (uint32_t) text.getNumBytesAsUTF8();
        juce::MemoryBlock b;
        // The length is stored lowest byte first: a text of 300 bytes gives 0x2c, 0x01, 0, 0.
        const uint8_t header[] { 0x56, 0x43, 0x32, 0x21,
                                 (uint8_t) length, (uint8_t) (length >> 8), (uint8_t) (length >> 16), (uint8_t) (length >> 24) };
        b.append (header, sizeof (header));
        b.append (text.toRawUTF8(), length);
        b.append ("", 1);
        return b;
    }

    juce::String textOf (const juce::MemoryBlock& b)
    {
        // Nine bytes belong to the wrapper: eight of header in front and one zero behind. A block
        // no longer than that holds no text, and the check also keeps the length from going
        // negative.
        return b.getSize() > 9 ? juce::String::fromUTF8 (static_cast<const char*> (b.getData()) + 8, (int) b.getSize() - 9)
                               : juce::String();
    }

    void expectSameBytes (const juce::MemoryBlock& actual, const juce::MemoryBlock& expected)
    {
        // The text is compared first because a mismatch there prints both documents. The
        // whole-block comparison then covers what the text leaves out, the header and the final
        // byte.
        EXPECT_EQ (textOf (actual), textOf (expected));
        EXPECT_TRUE (actual == expected) << "sizes " << actual.getSize() << " and " << expected.getSize();
    }
}

// An untouched engine writes its globals and fourteen layers, with no TONE or INSERT element at
// all.
TEST (VedizurStateCapture, FreshEngineWritesTheDefaultDocumentByteForByte)
{
    auto engine = std::make_unique<VedizurProcessor>();

    juce::String doc = "<VEDIZUR2 toneSchema=\"4\" transposeSchema=\"1\" root=\"\" gain=\"1.0\" gtransp=\"0\" gsus=\"0\" "
                       "pedinv=\"0\" velcurve=\"2\" velcustom=\"0\" velbase=\"2\" velpoints=\"1:1,127:127\" velmine=\"\" "
                       "rvbpreset=\"1\" rvbreturn=\"0.7200000286102295\" rvbdecay=\"0.5\" rvbpredelay=\"0.5\" "
                       "rvbtone=\"0.5\" rvbmod=\"0.5\" rvbon=\"0\" rvbhold=\"0\">";

    for (int l = 0; l < 14; ++l)
        doc << defaultLayer (l);

    doc << "</VEDIZUR2>";

    const auto bytes = captureState (*engine);
    expectSameBytes (bytes, wrapped (doc));
    EXPECT_FALSE (engine->stateCaptureFailed.load());

    // The framework reads its own wrapper back.
    auto xml = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
    // Fatal on null, because the next check dereferences the pointer.
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("VEDIZUR2"));
}

// One engine holds a different situation in nearly every layer, so a single document shows which
// attributes each one adds and that they do not leak into the neighbours. Layers left alone must
// still match the default element.
TEST (VedizurStateCapture, EveryKindOfLayerAndSlotWritesItsOwnAttributes)
{
    auto engine = std::make_unique<VedizurProcessor>();
    auto& e = *engine;
    e.root = juce::File ("/srv/belvarion/Library1");

    // Globals.
    *e.gain = 1.25f;
    *e.gtransp = -3;
    *e.gsus = true;
    *e.velcurve = 3;
    *e.velcustomon = true;
    // The drawn points are sorted, within 1 to 127 and reach both ends, so they can be expected in
    // velpoints exactly as entered. The count has to be set by hand to match the slots filled.
    belvarion::velocity::Curve drawn;
    drawn.points[0] = { 1, 30 };
    drawn.points[1] = { 64, 80 };
    drawn.points[2] = { 127, 120 };
    drawn.count = 3;
    e.setVelCustomCurve (drawn);
    // A second curve, kept as text and different from the drawn one, so that velmine and velpoints
    // cannot be swapped unnoticed.
    e.velmine = "1:10,127:100";
    *e.rvbpreset = 8;
    // The expected text is 0.72 and not the 0.7200000286102295 of a fresh engine: the replacement
    // for an unusable value is printed as a double, without the trip through float.
    e.rvbreturn->setValueNotifyingHost (notANumber);
    *e.rvbdecay = 0.25f;
    *e.rvbon = true;

    // Layer 1: a user flag without a channel writes nothing.
    e.midiChUser[1] = true;

    // Layer 2: a library without a label.
    e.layers[2].lib = "Orphan";

    // Layer 4: a sample timbre with every group of parameters touched.
    auto& L = e.layers[4];
    // Loop and solo are both switched on for this layer yet expected as 0, while mute and on are
    // expected as set.
    L.timbre = "Piano Cristal";
    L.lib = "Veltrin";
    *L.vol = 0.5f;
    *L.transp = 7;
    *L.oct = -2;
    *L.loop = true;
    *L.solo = true;
    *L.mute = true;
    *L.on = false;
    *L.attack = 0.25f;
    *L.eqMid = -6.0f;
    *L.nFilterType = 3;
    // Expected as 0.0 in both the TONE and the LAYER element.
    L.rotAmt->setValueNotifyingHost (notANumber);
    // Above the largest revision written: both elements are expected to say 1000000.
    e.toneProfileRevision[4] = 2000000;
    e.cor[4] = 3;
    e.setLayerMidiInputDevice (4, "24-0", "Teclado USB");
    // Setting the channel through this call is enough for midiChUser="1" to be expected, whereas
    // the bare flag on layer 1 leaves no trace.
    e.setLayerMidiListenChannel (4, 9);
    e.setLayerNoteZone (4, 36, 96);

    // Layer 7: a restore still pending writes its saved identity and no organ attributes.
    e.restorePending[7] = true;
    // These saved values must win over the layer's current label "Other", or a capture taken
    // during a restore would lose what was being restored.
    e.pendingTimbre[7] = "Strings Suaves";
    e.pendingLib[7] = "Aldemor";
    e.pendingVstId[7] = "VST3-Synth-1-2";
    e.pendingVstState[7] = "3.xyz";
    e.solmeaOrgan[7] = true;
    e.layers[7].timbre = "Other";

    // Layer 9: an organ layer.
    e.solmeaOrgan[9] = true;
    // Out of range on purpose: family 7 is expected back as 3. The organ has no state of its own
    // here, so organState is the encoding of an empty block, "0.".
    e.organFamily[9] = 7;

    // Layers 10 and 13: labels of a running load and of a load waiting for the catalogue.
    e.loadingLabel[10] = "Coro";
    e.loadingLib[10] = "Library1";
    // Given as UTF-8 bytes and expected as the character reference &#233;, so the written document
    // stays plain ASCII.
    e.pendingLoadLabel[13] = juce::String::fromUTF8 ("Pad Et\xc3\xa9reo");
    e.pendingLoadLib[13] = "Vavazoz";

    // Layer 11: a hosted instrument; layer 12: an instrument load still on its way.
    e.layers[11].instrument = std::make_unique<FakePluginInstance> ("FakeSynth", juce::MemoryBlock ("synth", 5));
    // The layer element carries only the identity and the state, with empty labels. The TONE
    // element instead uses the plug-in's name as timbre and "@PLUGIN/" plus the identity as lib.
    e.layers[11].vstId = "VST3-FakeSynth-x";
    e.layers[11].vstName = "FakeSynth";
    // With no instrument to ask, vstState is an empty string, which differs from the "0." of an
    // instrument that returned no bytes.
    e.pendingInstrumentId[12] = "VST3-Loading-9";

    // Inserts: a pending identity, a bypassed plug-in, a plug-in without a route.
    e.pendingInsertId[0] = "VST3-Reverb-abc-123";
    // Already encoded text, expected unchanged in the document.
    e.pendingInsertState[0] = "5.AbCdEfG";
    e.insertRoute[0] = 1;
    e.insertPlugins[19] = std::make_unique<FakePluginInstance> ("Chorus", juce::MemoryBlock ("abc", 3));
    // This slot's route is never set, and the document still says "insert", the route a new engine
    // starts with.
    e.insertBypass[19] = true;
    e.insertPlugins[30] = std::make_unique<FakePluginInstance> ("Delay", juce::MemoryBlock ("dly!", 4));
    e.insertRoute[30] = -1;

    // The identifier is computed from the plug-in's description, so the expected text follows the
    // fake instead of repeating a fixed string.
    const auto idOf = [&e] (int slot) { return e.insertPlugins[(size_t) slot]->getPluginDescription().createIdentifierString(); };

    // TONE elements come first, then INSERT, then LAYER, each group in ascending index. Only
    // layers 4 and 11 have a TONE: a library without a label, a pending restore, an organ and a
    // running load give none. With the custom curve on, the chosen curve 3 appears as velbase
    // while velcurve reads 2.
    juce::String doc;
    doc << "<VEDIZUR2 toneSchema=\"4\" transposeSchema=\"1\" root=\"/srv/belvarion/Library1\" gain=\"1.25\" "
           "gtransp=\"-3\" gsus=\"1\" pedinv=\"0\" velcurve=\"2\" velcustom=\"1\" velbase=\"3\" "
           "velpoints=\"1:30,64:80,127:120\" velmine=\"1:10,127:100\" rvbpreset=\"8\" rvbreturn=\"0.72\" "
           "rvbdecay=\"0.25\" rvbpredelay=\"0.5\" rvbtone=\"0.5\" rvbmod=\"0.5\" rvbon=\"1\" rvbhold=\"0\">"
        << "<TONE layer=\"4\" timbre=\"Piano Cristal\" lib=\"Veltrin\" profileRev=\"1000000\" attack=\"0.25\" "
           "release=\"0.550000011920929\" eqLow=\"0.0\" eqMid=\"-6.0\" eqHigh=\"0.0\" lcut=\"0.0\" hcut=\"0.0\" aeq=\"0\" "
           "rotMode=\"1\" rotAmt=\"0.0\" nfOn=\"0\" nfType=\"3\" nfCut=\"18000.0\" nfRes=\"0.0\" nfTrack=\"0\" "
           "nfDrive=\"0\" nfBright=\"0\" nfEnvAmt=\"0.0\" nfEnvA=\"0.001000000047497451\" nfEnvD=\"10.0\" "
           "nfEnvR=\"0.550000011920929\" nfVel=\"0\" nEqOn=\"0\" nEqBass=\"0.0\" nEqMid=\"0.0\" nEqMidHz=\"850.0\" "
           "nEqTreble=\"0.0\"/>"
        << "<TONE layer=\"11\" timbre=\"FakeSynth\" lib=\"@PLUGIN/VST3-FakeSynth-x\" profileRev=\"0\" " << defaultToneRun << "/>"
        << "<INSERT slot=\"0\" id=\"VST3-Reverb-abc-123\" state=\"5.AbCdEfG\" route=\"send\"/>"
        << "<INSERT slot=\"19\" id=\"" << idOf (19) << "\" state=\"" << encoded ("abc") << "\" route=\"insert\" bypass=\"1\"/>"
        << "<INSERT slot=\"30\" id=\"" << idOf (30) << "\" state=\"" << encoded ("dly!") << "\"/>"
        << defaultLayer (0)
        << defaultLayer (1)
        << defaultLayer (2, {}, "Orphan")
        << defaultLayer (3)
        << "<LAYER index=\"4\" timbre=\"Piano Cristal\" lib=\"Veltrin\" vol=\"0.5\" transp=\"7\" oct=\"-2\" loop=\"0\" "
           "mute=\"1\" solo=\"0\" on=\"0\" comp=\"0.0\" dly=\"0.0\" attack=\"0.25\" release=\"0.550000011920929\" "
           "toneProfileRevision=\"1000000\" lcut=\"0.0\" hcut=\"0.0\" eqLow=\"0.0\" eqMid=\"-6.0\" eqHigh=\"0.0\" "
           "aeq=\"0\" rvb=\"0.0\" rotMode=\"1\" rotAmt=\"0.0\" nfOn=\"0\" nfType=\"3\" nfCut=\"18000.0\" nfRes=\"0.0\" "
           "nfTrack=\"0\" nfDrive=\"0\" nfBright=\"0\" nfEnvAmt=\"0.0\" nfEnvA=\"0.001000000047497451\" nfEnvD=\"10.0\" "
           "nfEnvR=\"0.550000011920929\" nfVel=\"0\" nEqOn=\"0\" nEqBass=\"0.0\" nEqMid=\"0.0\" nEqMidHz=\"850.0\" "
           "nEqTreble=\"0.0\" cor=\"3\" midiDev=\"24-0\" midiDevName=\"Teclado USB\" midiCh=\"9\" midiChUser=\"1\" "
           "noteLo=\"36\" noteHi=\"96\"/>"
        << defaultLayer (5)
        << defaultLayer (6)
        << defaultLayer (7, "Strings Suaves", "Aldemor", " vstId=\"VST3-Synth-1-2\" vstState=\"3.xyz\"")
        << defaultLayer (8)
        << defaultLayer (9, {}, {}, " solmeaOrgan=\"1\" organFamily=\"3\" organState=\"0.\"")
        << defaultLayer (10, "Coro", "Library1")
        << defaultLayer (11, "", "", " vstId=\"VST3-FakeSynth-x\" vstState=\"" + encoded ("synth") + "\"")
        << defaultLayer (12, "", "", " vstId=\"VST3-Loading-9\" vstState=\"\"")
        << defaultLayer (13, "Pad Et&#233;reo", "Vavazoz")
        << "</VEDIZUR2>";

    expectSameBytes (captureState (e), wrapped (doc));
    EXPECT_FALSE (e.stateCaptureFailed.load());
}

// Suspending interrupts the sound, so it is accepted only when a plug-in has to be asked for its
// state.
TEST (VedizurStateCapture, SuspendsOnlyWhenAPluginCanBeReached)
{
    auto engine = std::make_unique<VedizurProcessor>();
    engine->layers[0].timbre = "Piano";
    EXPECT_FALSE (engine->requiresSuspensionForStateCapture()) << "sample layers are captured while they play";

    engine->solmeaOrgan[3] = true;
    EXPECT_FALSE (engine->requiresSuspensionForStateCapture()) << "organs are captured while they play";
    // Cleared again so that the next answer can only come from the insert.
    engine->solmeaOrgan[3] = false;

    auto insert = std::make_unique<FakePluginInstance> ("Eq", juce::MemoryBlock ("eq", 2));
    // The engine takes ownership below. This raw pointer stays valid only until slot 5 is reset.
    auto* watched = insert.get();
    // Lets the fake look at the engine from inside its own state call, the one moment at which the
    // suspension can be observed.
    watched->watchedEngine = engine.get();
    engine->insertPlugins[5] = std::move (insert);
    ASSERT_TRUE (engine->requiresSuspensionForStateCapture());

    captureState (*engine);
    EXPECT_TRUE (watched->engineWasSuspendedDuringStateCall);
    EXPECT_FALSE (engine->isSuspended()) << "the capture resumes what it suspended";

    engine->suspendProcessing (true);
    captureState (*engine);
    EXPECT_TRUE (engine->isSuspended()) << "an engine suspended by someone else stays suspended";
    // Undone by hand, so that the instrument part below starts from a running engine.
    engine->suspendProcessing (false);

    // From here on only the instrument can cause a suspension, and watched may no longer be read.
    engine->insertPlugins[5].reset();
    auto instrument = std::make_unique<FakePluginInstance> ("Synth", juce::MemoryBlock());
    instrument->watchedEngine = engine.get();
    auto* synth = instrument.get();
    engine->layers[8].instrument = std::move (instrument);
    captureState (*engine);
    // One capture asks the instrument for its state exactly once.
    EXPECT_EQ (synth->stateCalls, 1);
    EXPECT_TRUE (synth->engineWasSuspendedDuringStateCall);
    EXPECT_FALSE (engine->isSuspended());
}

// An exception from one plug-in must not cost the user the rest of the state: the flag reports the
// failure, processing resumes, and the document keeps every layer.
TEST (VedizurStateCapture, APluginThatThrowsLeavesAnEmptyBlockAndACompleteDocument)
{
    auto engine = std::make_unique<VedizurProcessor>();
    // The last argument makes the fake throw when its state is asked for.
    engine->insertPlugins[1] = std::make_unique<FakePluginInstance> ("Broken", juce::MemoryBlock ("x", 1), true);
    engine->layers[6].instrument = std::make_unique<FakePluginInstance> ("BrokenSynth", juce::MemoryBlock(), true);
    engine->layers[6].vstId = "VST3-BrokenSynth-1";

    const auto bytes = captureState (*engine);
    EXPECT_TRUE (engine->stateCaptureFailed.load());
    EXPECT_FALSE (engine->isSuspended());

    auto xml = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
    ASSERT_NE (xml, nullptr);
    auto* insert = xml->getChildByName ("INSERT");
    ASSERT_NE (insert, nullptr);
    // The encoding of zero bytes, not a missing attribute.
    EXPECT_EQ (insert->getStringAttribute ("state"), "0.");

    int layers = 0;

    for (auto* layer : xml->getChildWithTagNameIterator ("LAYER"))
    {
        // The counter is both the expected index and the running total, so a gap, a repeat or a
        // wrong order fails here.
        EXPECT_EQ (layer->getIntAttribute ("index"), layers++);

        if (layer->getIntAttribute ("index") == 6)
        {
            EXPECT_EQ (layer->getStringAttribute ("vstId"), "VST3-BrokenSynth-1");
            EXPECT_EQ (layer->getStringAttribute ("vstState"), "0.");
        }
    }

    EXPECT_EQ (layers, 14);

    // The next capture starts clean.
    engine->insertPlugins[1].reset();
    // Both throwing plug-ins have to go, since either one would raise the flag again.
    engine->layers[6].instrument.reset();
    captureState (*engine);
    EXPECT_FALSE (engine->stateCaptureFailed.load());
}

// A capture also stores each settled layer's tone under its layer, timbre and library. Layer 3 is
// labelled but still waiting for its restore, so its present values are not its own and must not
// be remembered.
TEST (VedizurStateCapture, CaptureRefreshesTheToneMemoryOfSettledLayersOnly)
{
    auto engine = std::make_unique<VedizurProcessor>();
    engine->layers[2].timbre = "Bells";
    engine->layers[2].lib = "Veltrin";
    *engine->layers[2].hcut = 0.5f;
    engine->layers[3].timbre = "Waiting";
    engine->restorePending[3] = true;

    captureState (*engine);

    BelvarionTimbreTone::Settings s;
    // The value is checked before the second recall, which is handed the same settings object.
    EXPECT_TRUE (engine->toneMemory.recall (2, "Bells", "Veltrin", s));
    EXPECT_FLOAT_EQ (s.hcut, 0.5f);
    EXPECT_FALSE (engine->toneMemory.recall (3, "Waiting", "", s));
}

// Route 1 is written as "send", -1 writes no attribute, and other values, even an unknown one such
// as 7, become "insert".
TEST (VedizurStateCapture, InsertRouteAttributeFollowsTheSlotsRoute)
{
    auto engine = std::make_unique<VedizurProcessor>();

    struct Case { int route; const char* expected; };

    for (auto c : { Case { -1, nullptr }, Case { 0, "insert" }, Case { 1, "send" }, Case { 7, "insert" } })
    {
        // A new element for each case, so that no attribute is left over from the case before.
        juce::XmlElement x ("INSERT");
        engine->insertRoute[3] = c.route;
        engine->writeInsertRouteAttribute (x, 3);

        if (c.expected == nullptr)
            EXPECT_FALSE (x.hasAttribute ("route"));
        else
            EXPECT_EQ (x.getStringAttribute ("route"), c.expected);
    }
}
