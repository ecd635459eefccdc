// The scenes' seams over the real processors: parameters by id in both forms, the state bytes round trip, the
// keyboard response put back, what else of the layer engine's page its readings hold (a channel's organ among them;
// and what they leave to a scene's own values, to the player or out of the page) with the engine's own writes told
// apart, and the continuous pad's key, volume and transposition.

#include "engine/content/ProgrammaticChange.h"
#include "engine/content/SolmeaOrganLayerSource.h"
#include "engine/state/NordPanelParameter.h"
#include "pads/PadProcessor.h"
#include "scenes/SceneTargetAdapters.h"
#include "tests/scenes/PageSettingPlaces.h"
#include "tests/support/DeepDocuments.h"

#include <gtest/gtest.h>

using namespace belvarion::scenes;

TEST (SceneAdapters, LayerEngineParametersStateAndKeyboardResponse)
{
    VedizurProcessor processor;
    VedizurSceneEngine engine (processor);

    ASSERT_TRUE (engine.hasParameter ("vol3"));
    EXPECT_FALSE (engine.hasParameter ("vol14"));
    engine.setNormalised ("vol3", 0.5f);
    EXPECT_NEAR (engine.value ("vol3"), 0.75f, 1e-5f) << "the layer volume runs 0 to 1.5";
    engine.setValue ("transp2", 30.0f);
    EXPECT_EQ (engine.value ("transp2"), 24.0f);
    engine.setValue ("gain", std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (std::isfinite (engine.value ("gain"))) << "non-finite values are ignored";

    juce::MemoryBlock state;
    ASSERT_EQ (engine.captureState (state), SceneEngine::Capture::ok);
    EXPECT_GT (state.getSize(), 0u);
    EXPECT_FALSE (engine.restoreLoadInFlight());

    const auto response = engine.keyboardResponse();
    engine.setValue ("transp2", 0.0f);
    ASSERT_TRUE (engine.canRestoreState (state));
    engine.restoreState (state);
    EXPECT_EQ (engine.value ("transp2"), 24.0f);

    // The engine's own reader answers: a state nested past it, or another processor's, is one it would not take.
    const auto deep = belvarion::test::binaryStateOf ("<VEDIZUR2>" + belvarion::test::nestedElements (belvarion::test::stackBreakingDepth)
                                                      + "</VEDIZUR2>");
    EXPECT_FALSE (engine.canRestoreState (deep));
    EXPECT_FALSE (engine.canRestoreState (belvarion::test::binaryStateOf ("<PAD gain=\"0.5\"/>")));
    EXPECT_FALSE (engine.canRestoreState ({}));

    auto drawn = response;
    drawn.activeCurve = 5;
    drawn.baseCurve = 3;
    engine.restoreKeyboardResponse (drawn);
    EXPECT_EQ (processor.getKeyboardResponse().activeCurve, 5);
    EXPECT_EQ (processor.getKeyboardResponse().baseCurve, 3);
}

TEST (SceneAdapters, TheLayerEnginesPageReadingsHoldWhatItsPageSetsBeyondAScenesOwnValues)
{
    VedizurProcessor processor;
    EngineOwnWrites own;
    VedizurSceneEngine engine (processor, &own);

    // The host's parameter listener, as the main component is one.
    struct Forward : juce::AudioProcessorListener
    {
        explicit Forward (EngineOwnWrites& o) : writes (o) {}
        void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float) override
        {
            writes.parameterChanged (*static_cast<VedizurProcessor*> (p), index);
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        EngineOwnWrites& writes;
    } forward { own };
    processor.addListener (&forward);
    EXPECT_TRUE (engine.takeOwnWrites().isEmpty()) << "nothing noted before the engine is watched";

    // Channel 1 plays the built-in organ.
    ASSERT_TRUE (processor.loadSolmeaOrganIntoLayer (0, solmeaorgan::SolmeaOrganFamily::tonewheel, nullptr, true));
    auto* source = dynamic_cast<belvarion::engine::SolmeaOrganLayerSource*> (processor.organProcessors[0].get());
    ASSERT_NE (source, nullptr);
    auto& organ = source->processor();
    namespace P = solmeaorgan::OrganParam;
    engine.takeOwnWrites();   // the organ's tone, which the load set
    const auto flip = [&organ] (int id, float low, float high) { organ.setParameterPlain (id, organ.parameters().getPlain (id) > low ? low : high); };

    struct Case
    {
        const char* what;
        std::function<void()> change;
        const char* place;   // none: no page setting moves
    };

    const Case cases[] = {
        { "a channel's EQ", [&] { *processor.layers[3].eqLow = 6.0f; }, "canal 4" },
        { "a channel's compressor", [&] { *processor.layers[0].comp = 0.5f; }, "canal 1" },
        { "the sustain switch", [&] { *processor.gsus = true; }, "sustain" },
        { "the pedal's direction", [&] { *processor.pedinv = true; }, "pedal" },
        { "the reverb's preset", [&] { *processor.rvbpreset = 7; }, "reverb" },
        { "the reverb's decay", [&] { *processor.rvbdecay = 0.9f; }, "reverb" },
        { "a channel's key zone", [&] { processor.setLayerNoteZone (2, 36, 60); }, "canal 3" },
        { "a channel's keyboard", [&] { processor.setLayerMidiInputDevice (5, "hw:3", "Teclado de baixo"); }, "canal 6" },
        { "an insert of a channel", [&] { processor.pendingInsertId[6] = "VST3-Eco-1234"; }, "canal 2" },
        { "that insert bypassed", [&] { processor.insertBypass[6].store (true); }, "canal 2" },
        { "an insert of the engine's own", [&] { processor.pendingInsertId[1] = "VST3-Sala-5678"; }, "efeitos" },
        { "a drawbar of a channel's organ", [&] { flip (P::upper16, 0.0f, 8.0f); }, "canal 1" },
        { "the percussion of a channel's organ", [&] { flip (P::percussionEnabled, 0.0f, 1.0f); }, "canal 1" },
        // What a scene's own values name, what a recall leaves as the player has it, and what the page does not hold.
        { "a channel's fader", [&] { *processor.layers[3].vol = 0.2f; }, nullptr },
        { "a channel's reverb send", [&] { *processor.layers[3].rvb = 0.6f; }, nullptr },
        { "the engine's volume and transposition", [&] { *processor.gain = 0.4f; *processor.gtransp = 3; }, nullptr },
        { "the keyboard response", [&] { *processor.velcurve = 4; *processor.velcustomon = true; }, nullptr },
        { "a control of the Nord panel", [&] { processor.nordPanelParameters[0]->setValueNotifyingHost (0.7f); }, nullptr },
        { "an empty insert slot bypassed", [&] { processor.insertBypass[20].store (true); }, nullptr },
        { "the expression and the envelope a channel drives its organ with",
          [&] { organ.parameters().setPlain (P::expression, 0.3f); organ.setChannelPerformanceEnvelopeSeconds (0.2f, 1.5f); }, nullptr },
    };

    SceneEngine::PageSettings before;
    engine.readPageSettings (before);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.change();
        SceneEngine::PageSettings after;
        engine.readPageSettings (after);
        ASSERT_EQ (after.values.size(), before.values.size());
        ASSERT_EQ (after.texts.size(), before.texts.size());
        EXPECT_EQ (belvarion::test::scenes::movedPlaces (engine, before, after),
                   c.place != nullptr ? juce::StringArray (c.place) : juce::StringArray());
        before = after;
    }

    // The engine's own writes are told apart from the player's, once each.
    const auto& parameters = processor.getParameters();
    {
        const belvarion::engine::ProgrammaticChange change (processor.programmaticChangeDepth);
        *processor.layers[1].eqMid = 3.0f;
    }
    *processor.layers[1].eqHigh = 2.0f;
    // The readings of channel 2's organ, which follows what the engine sets on the channel, come with it.
    juce::Array<int> noted { parameters.indexOf (processor.layers[1].eqMid) };

    for (int id = 0; id < belvarion::engine::OrganLayerControls::numParameters; ++id)
        noted.add (parameters.size() + belvarion::engine::OrganLayerControls::numParameters + id);

    EXPECT_EQ (engine.takeOwnWrites(), noted);
    EXPECT_TRUE (engine.takeOwnWrites().isEmpty()) << "taken once";

    // Another engine is watched afresh: what was noted of the first is not its.
    VedizurProcessor other;
    {
        const belvarion::engine::ProgrammaticChange change (processor.programmaticChangeDepth);
        *processor.layers[1].eqMid = 5.0f;
    }
    EXPECT_TRUE (own.take (other).isEmpty());
    EXPECT_TRUE (own.take (other).isEmpty());
    processor.removeListener (&forward);
}

TEST (SceneAdapters, ContinuousPadKeyVolumeAndTransposition)
{
    PadProcessor pad;
    PadSceneTarget target (pad);
    target.setKey (14, true);
    EXPECT_EQ (target.key(), 11);
    EXPECT_EQ (pad.lastKey.load(), 11);
    target.setKey (-3, false);
    EXPECT_EQ (target.key(), -1);
    EXPECT_EQ (pad.lastKey.load(), 11);
    target.setVolume (1.2f);
    EXPECT_NEAR (target.volume(), 1.2f, 1e-4f);
    EXPECT_NEAR (pad.gain.load(), 1.2f, 1e-4f);
    target.setTranspose (20);
    EXPECT_EQ (pad.transposeSemitones.load(), 12);
}
