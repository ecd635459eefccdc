// Loading the built-in organ into a layer: names, category and tone of the layer, the organ's preparation and seed,
// a saved state against the requested family, the state parked until the engine is prepared, reuse of the layer's
// organ, the other content an organ load removes, clearing, and the failures.

#include "tests/engine/OrganLayerFixtures.h"

#include <gtest/gtest.h>

#include <set>

using namespace belvarion::test;

namespace
{
    // Builds a state with a throwaway organ that no engine owns. The callers request a different
    // family from the one saved here, and two of them also look for upper4 at 8 afterwards, so
    // they can tell that the whole state arrived and not just a family choice.
    juce::MemoryBlock organStateOfFamily (SolmeaOrganFamily family, int layer = 0)
    {
        solmeaorgan::SolmeaOrganLayerProcessor organ;
        solmeaorgan::SolmeaOrganLayerPrepareSpec spec;
        spec.sampleRate = 48000.0;
        spec.maximumBlock = 8192;
        // The seed is that of the layer the state is meant for; each caller passes the same layer
        // that it later loads the state into.
        spec.seed = VedizurProcessor::solmeaOrganSeed (layer);
        spec.family = family;
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // cannot be used in a function that returns one.
        EXPECT_TRUE (organ.prepare (spec));
        organ.setParameterPlain (OrganParam::upper4, 8.0f);

        juce::MemoryBlock state;
        organ.getStateInformation (state);
        return state;
    }

    /** A hosted instrument that tells the test when it is released and destroyed. */
    struct ObservedInstrument final : TestPlugin
    {
        ObservedInstrument (int& releasedCount, bool& destroyedFlag)
            : TestPlugin (0, 2, Mode::sineOnNotes), released (releasedCount), destroyed (destroyedFlag) {}

        // The counts can't be read from the instrument once the engine has deleted it, so the
        // destructor copies them out. The base part is still alive at this point, which keeps
        // `releases` readable.
        ~ObservedInstrument() override
        {
            released = releases;
            destroyed = true;
        }

        // References to the test's own variables, so that the results remain after the instrument
        // is gone. Until the destructor runs they keep the values the test gave them.
        int& released;
        bool& destroyed;
    };

    // Puts recorders in place of the engine's two tone steps. Each call becomes one line of text,
    // so a single string comparison checks which steps ran, in what order and with which
    // arguments.
    struct ToneStepLog
    {
        juce::StringArray calls;

        // Must run before the load under test. The steps capture this log and the first one also
        // the engine by reference, so both have to be alive whenever a load calls them.
        // `rememberedApplies` is the answer the second step gives the engine.
        void install (VedizurProcessor& e, bool rememberedApplies = false)
        {
            e.contentToneSteps.applyFactoryShape = [this, &e] (int layer, const juce::String& name, const juce::String& category, bool rotary)
            {
                // For the pipe organ in layer 4 without the rotary flag this gives "factory 4 Pipe
                // Organ ORGAOS plain".
                calls.add ("factory " + juce::String (layer) + " " + name + " " + category + (rotary ? " rotary" : " plain"));
                *e.layers[(size_t) layer].rotMode = 1;   // the factory shape of an organ: "Stop", amount 0
                *e.layers[(size_t) layer].rotAmt = 0.0f;
            };

            // Changes nothing in the layer, so any tone found after a load came from the factory
            // step or from the engine itself.
            e.contentToneSteps.applyRememberedTone = [this, rememberedApplies] (int layer, const juce::String& timbre, const juce::String& library, int revision)
            {
                calls.add ("remembered " + juce::String (layer) + " " + timbre + " " + library + " " + juce::String (revision));
                return rememberedApplies;
            };
        }
    };
}

//==============================================================================
TEST (OrganLayerLoading, ThePickersLoadNamesTheLayerAndGivesItTheOrgansTone)
{
    EngineRig rig;
    auto& e = *rig.engine;
    ToneStepLog tone;
    tone.install (e);
    *e.layers[4].on = false;
    *e.layers[4].mute = true;
    *e.layers[4].solo = true;
    // Like on, mute and solo above, this starts at the opposite of the expected result; otherwise
    // the checks below would also pass if the load never touched it.
    e.organIgnoresSustain[4] = true;

    auto* organ = loadOrgan (e, 4, SolmeaOrganFamily::pipe);
    ASSERT_NE (organ, nullptr);

    EXPECT_EQ (e.layers[4].timbre, "Pipe Organ");
    EXPECT_EQ (e.layers[4].lib, "Solmea Organ Engine");
    EXPECT_EQ (e.category[4], "ORGAOS");
    EXPECT_TRUE (e.solmeaOrgan[4].load());
    EXPECT_TRUE (e.organLike[4]);
    EXPECT_EQ (e.organFamily[4], 2);
    EXPECT_EQ (organ->activeFamily(), 2);
    // The mask holds one bit per layer, with layer 4 at 1 << 4 = 16.
    EXPECT_NE (e.layersWithContent.load() & (1u << 4), 0u);
    EXPECT_FALSE (e.organIgnoresSustain[4].load());
    EXPECT_EQ (e.lastOrganSustain[4].value.load(), -1);

    // The factory shape first, then the organ's own rotary, then the remembered tone (none here).
    EXPECT_EQ (tone.calls.joinIntoString ("|"),
               "factory 4 Pipe Organ ORGAOS plain|remembered 4 Pipe Organ Solmea Organ Engine 0");
    // The factory step left index 1 ("Stop") and amount 0, and the remembered step changes
    // nothing. "Slow" and 0.82 can therefore only come from the organ's rotary being applied after
    // the factory shape; in the reverse order the layer would end up stopped and dry.
    EXPECT_EQ (e.layers[4].rotMode->getCurrentChoiceName(), "Slow");
    EXPECT_FLOAT_EQ (e.layers[4].rotAmt->get(), 0.82f);
    // Layer and organ number the rotary modes differently: the layer's "Slow" is 1 in the organ,
    // while lastRotaryChoice below keeps the layer's own index, 0. "Fast" is 2 on both sides.
    EXPECT_EQ (organ->parameterPlain (OrganParam::rotaryMode), 1.0f);
    EXPECT_FLOAT_EQ (organ->parameterPlain (OrganParam::rotaryMix), 0.82f);
    EXPECT_EQ (e.lastRotaryChoice[4].value.load(), 0);
    EXPECT_TRUE (e.layers[4].on->get());
    EXPECT_FALSE (e.layers[4].mute->get());
    EXPECT_FALSE (e.layers[4].solo->get());

    EXPECT_TRUE (organ->isPrepared());
    EXPECT_FALSE (organ->isProcessingSuspended());
    EXPECT_FALSE (e.isSuspended());
    EXPECT_EQ (organ->preparedQuality(), 1);

    // Every family has its label.
    for (int f = 0; f < 4; ++f)
    {
        // All four loads go into the same layer, so each label has to replace the one before it.
        ASSERT_TRUE (e.loadSolmeaOrganIntoLayer (9, (SolmeaOrganFamily) f, nullptr, false));
        EXPECT_EQ (e.layers[9].timbre, VedizurProcessor::solmeaOrganName (f));
    }

    // The loop compares the label only with the function that supplies it. These literals pin the
    // text itself; family 2 is pinned by "Pipe Organ" above.
    EXPECT_EQ (VedizurProcessor::solmeaOrganName (0), "Tonewheel Organ");
    EXPECT_EQ (VedizurProcessor::solmeaOrganName (1), "Transistor Organ");
    EXPECT_EQ (VedizurProcessor::solmeaOrganName (3), "Vavazoz Hybrid");
}

// The last argument of the load decides whether the layer's tone is touched. With false, neither
// tone step runs and the rotary and mute set beforehand must survive.
TEST (OrganLayerLoading, WithoutToneDefaultsTheLayersToneStays)
{
    EngineRig rig;
    auto& e = *rig.engine;
    ToneStepLog tone;
    tone.install (e);
    *e.layers[2].rotMode = 2;
    *e.layers[2].rotAmt = 0.4f;
    *e.layers[2].mute = true;

    ASSERT_TRUE (e.loadSolmeaOrganIntoLayer (2, SolmeaOrganFamily::tonewheel, nullptr, false));
    EXPECT_TRUE (tone.calls.isEmpty());
    EXPECT_EQ (e.layers[2].rotMode->getIndex(), 2);
    EXPECT_FLOAT_EQ (e.layers[2].rotAmt->get(), 0.4f);
    EXPECT_TRUE (e.layers[2].mute->get());
    EXPECT_EQ (e.lastRotaryChoice[2].value.load(), 2) << "the audio path sends only later changes";
}

// The request says tonewheel (0) and the state says hybrid (3). The state wins, and the label, the
// family index and the drawbar all have to follow it.
TEST (OrganLayerLoading, AnAcceptedStateDecidesTheFamily)
{
    EngineRig rig;
    auto& e = *rig.engine;
    const auto state = organStateOfFamily (SolmeaOrganFamily::worshipHybrid, 1);

    ASSERT_TRUE (e.loadSolmeaOrganIntoLayer (1, SolmeaOrganFamily::tonewheel, &state, false));
    EXPECT_EQ (e.layers[1].timbre, "Vavazoz Hybrid");
    EXPECT_EQ (e.organFamily[1], 3);
    EXPECT_EQ (solmeaOrganOf (e, 1)->parameterPlain (OrganParam::upper4), 8.0f);
    // A state is parked only while it can't be read yet; one that was accepted at once leaves
    // nothing behind for a later prepare to apply again.
    EXPECT_EQ (e.pendingOrganState[1].getSize(), 0u);
}

// A state that can't be read does not fail the load. The call still returns true, and the layer
// gets a running organ of the requested family, not a suspended one.
TEST (OrganLayerLoading, ARefusedStateFallsBackToTheRequestedFamily)
{
    EngineRig rig;
    auto& e = *rig.engine;
    // 12 is the length of the text without its terminating zero.
    const juce::MemoryBlock junk ("not an organ", 12);

    ASSERT_TRUE (e.loadSolmeaOrganIntoLayer (3, SolmeaOrganFamily::transistor, &junk, false));
    EXPECT_EQ (e.layers[3].timbre, "Transistor Organ");
    EXPECT_EQ (e.organFamily[3], 1);
    EXPECT_TRUE (e.solmeaOrgan[3].load());
    EXPECT_FALSE (solmeaOrganOf (e, 3)->isProcessingSuspended());
}

// Follows a state through both stages. The load stores it byte for byte and labels the layer with
// the requested family, then the engine's prepare reads it, switches to family 2 and empties the
// store.
TEST (OrganLayerLoading, BeforeTheEngineIsPreparedTheStateWaitsForIt)
{
    EngineRig rig (48000.0, 256, false);
    auto& e = *rig.engine;
    const auto state = organStateOfFamily (SolmeaOrganFamily::pipe, 6);

    ASSERT_TRUE (e.loadSolmeaOrganIntoLayer (6, SolmeaOrganFamily::tonewheel, &state, false));
    auto* organ = solmeaOrganOf (e, 6);
    ASSERT_NE (organ, nullptr);
    EXPECT_FALSE (organ->isPrepared());
    EXPECT_FALSE (organ->isProcessingSuspended()) << "left to run; silent until the engine prepares it";
    EXPECT_TRUE (e.pendingOrganState[6] == state);
    EXPECT_TRUE (e.solmeaOrgan[6].load());
    EXPECT_EQ (e.layers[6].timbre, "Tonewheel Organ") << "the requested family until the state is read";

    // The same organ object is used before and after, so the pointer taken above stays valid; the
    // engine prepares it in place with the seed of layer 6.
    rig.prepare();
    EXPECT_TRUE (organ->isPrepared());
    EXPECT_EQ (e.organFamily[6], 2);
    EXPECT_EQ (organ->parameterPlain (OrganParam::upper4), 8.0f);
    EXPECT_EQ (e.pendingOrganState[6].getSize(), 0u);
    EXPECT_EQ (organ->preparedSeed(), VedizurProcessor::solmeaOrganSeed (6));
}

// Layers run from 0 to 13 and families from 0 to 3, so 14 and 4 are the first values past the end.
// A refused call must return before it makes an organ, writes a name or sets a content bit.
TEST (OrganLayerLoading, InvalidLayersAndFamiliesChangeNothing)
{
    EngineRig rig;
    auto& e = *rig.engine;
    const auto before = e.layersWithContent.load();

    EXPECT_FALSE (e.loadSolmeaOrganIntoLayer (-1, SolmeaOrganFamily::tonewheel, nullptr, true));
    EXPECT_FALSE (e.loadSolmeaOrganIntoLayer (14, SolmeaOrganFamily::tonewheel, nullptr, true));
    EXPECT_FALSE (e.loadSolmeaOrganIntoLayer (0, (SolmeaOrganFamily) 4, nullptr, true));
    EXPECT_FALSE (e.loadSolmeaOrganIntoLayer (0, (SolmeaOrganFamily) 255, nullptr, true));

    EXPECT_EQ (e.layersWithContent.load(), before);
    EXPECT_EQ (e.organProcessors[0], nullptr);
    EXPECT_TRUE (e.layers[0].timbre.isEmpty());
    EXPECT_FALSE (e.solmeaOrgan[0].load());
    EXPECT_FALSE (e.restoreOrganLayerFromXml (14, juce::XmlElement ("LAYER")));
}

// Making an organ and preparing it are counted separately: the factory may run once for the layer,
// while `prepares` rises only when the organ's rate or block size no longer fits the engine.
TEST (OrganLayerLoading, TheLayersOrganIsReusedAndPreparedOnlyWhenTheEngineChanged)
{
    EngineRig rig;
    auto& e = *rig.engine;
    TestOrgan* made = nullptr;
    int factoryCalls = 0;
    // The engine owns the organ; the test keeps only a raw pointer, which holds as long as the
    // layer keeps its organ. The checks of organProcessors[5] below confirm that it does.
    e.organFactory = [&]
    {
        ++factoryCalls;
        auto organ = std::make_unique<TestOrgan>();
        made = organ.get();
        return organ;
    };

    ASSERT_TRUE (e.loadSolmeaOrganIntoLayer (5, SolmeaOrganFamily::tonewheel, nullptr, true));
    ASSERT_NE (made, nullptr);
    EXPECT_EQ (made->prepares, 1);
    EXPECT_EQ (made->spec.family, 0);
    EXPECT_EQ (made->spec.quality, 1);
    EXPECT_EQ (made->spec.maximumBlock, 8192);
    EXPECT_EQ (made->spec.sampleRate, 48000.0);
    EXPECT_FLOAT_EQ (made->spec.transistorTrim, 0.045f);
    EXPECT_FLOAT_EQ (made->spec.pipeTrim, 0.082f);
    EXPECT_FLOAT_EQ (made->spec.pipeTuningA, 440.0f);
    EXPECT_FLOAT_EQ (made->spec.pipeStereoWidth, 0.72f);
    EXPECT_EQ (made->trims, (std::array<float, 4> { 1.0f, 1.0f, 1.0f, 1.0f }));

    ASSERT_TRUE (e.loadSolmeaOrganIntoLayer (5, SolmeaOrganFamily::worshipHybrid, nullptr, true));
    EXPECT_EQ (factoryCalls, 1);
    EXPECT_EQ (e.organProcessors[5].get(), made);
    EXPECT_EQ (made->prepares, 1) << "same rate and block: no new preparation";
    EXPECT_EQ (made->family, 3);

    // Other content does not delete the organ either; a later organ load finds it again.
    e.clearLayer (5);
    EXPECT_EQ (e.organProcessors[5].get(), made);
    EXPECT_TRUE (made->suspended);

    // An organ prepared for another rate, or for smaller blocks, is prepared again.
    made->spec.sampleRate = 44100.0;
    // Changing the spec in the test organ makes it look prepared for 44100 Hz. The load has to
    // notice the difference from the engine's 48000 Hz and write a new spec.
    ASSERT_TRUE (e.loadSolmeaOrganIntoLayer (5, SolmeaOrganFamily::pipe, nullptr, true));
    EXPECT_EQ (made->prepares, 2);
    EXPECT_EQ (made->spec.sampleRate, 48000.0);

    // 4096 is less than the 8192 the engine asks for, so a full block would no longer fit and the
    // count goes from 2 to 3.
    made->spec.maximumBlock = 4096;
    ASSERT_TRUE (e.loadSolmeaOrganIntoLayer (5, SolmeaOrganFamily::pipe, nullptr, true));
    EXPECT_EQ (made->prepares, 3);
    EXPECT_EQ (made->spec.maximumBlock, 8192);

    made->spec.sampleRate = 48000.0005;
    ASSERT_TRUE (e.loadSolmeaOrganIntoLayer (5, SolmeaOrganFamily::pipe, nullptr, true));
    EXPECT_EQ (made->prepares, 3) << "a rate within a thousandth of a hertz counts as the same";
}

TEST (OrganLayerLoading, EveryLayerPreparesItsOrganWithItsOwnSeed)
{
    EngineRig rig;
    auto& e = *rig.engine;
    std::array<TestOrgan*, 14> organs {};
    int next = 0;
    e.organFactory = [&]
    {
        auto organ = std::make_unique<TestOrgan>();
        // Relies on the factory being called once per load, in layer order: only then is organs[l]
        // the organ of layer l, as the loop below assumes.
        organs[(size_t) next++] = organ.get();
        return organ;
    };

    std::set<uint64_t> seeds;

    for (int l = 0; l < 14; ++l)
    {
        ASSERT_TRUE (e.loadSolmeaOrganIntoLayer (l, SolmeaOrganFamily::tonewheel, nullptr, false));
        EXPECT_EQ (organs[(size_t) l]->spec.seed, VedizurProcessor::solmeaOrganSeed (l));
        seeds.insert (organs[(size_t) l]->spec.seed);
    }

    // A set drops duplicates, so 14 entries mean that no two layers share a seed.
    EXPECT_EQ (seeds.size(), 14u);
    EXPECT_EQ (VedizurProcessor::solmeaOrganSeed (0), 0x9E3779B97F4A7C15ull ^ 0x4C415945524F5247ull);
    // The multiplier is the layer plus one: 1 for layer 0, 2 for layer 1. The doubled constant
    // exceeds 64 bits and wraps modulo 2^64, which unsigned arithmetic defines, so the expected
    // value is exact.
    EXPECT_EQ (VedizurProcessor::solmeaOrganSeed (1), (0x9E3779B97F4A7C15ull * 2u) ^ 0x4C415945524F5247ull);
}

TEST (OrganLayerLoading, AFamilyThatCannotBeSelectedFailsTheLoad)
{
    EngineRig rig;
    auto& e = *rig.engine;
    TestOrgan* made = nullptr;
    e.organFactory = [&]
    {
        auto organ = std::make_unique<TestOrgan>();
        // Set before the organ is handed over, because the load selects the family in the same
        // call that asks for the organ.
        organ->failFamily = true;
        made = organ.get();
        return organ;
    };

    // Plants a restore that is still waiting, to see that only a successful load cancels it;
    // AnOrganLoadRemovesTheLayersOtherContent checks the other side.
    e.pendingTimbre[7] = "Tonewheel Organ";
    e.restorePending[7] = true;

    EXPECT_FALSE (e.loadSolmeaOrganIntoLayer (7, SolmeaOrganFamily::pipe, nullptr, true));
    // The names are written even though the load fails, but the flags that make the layer play are
    // not: solmeaOrgan, organLike and the content bit stay off and the organ stays suspended.
    EXPECT_EQ (e.layers[7].timbre, "Pipe Organ");
    EXPECT_EQ (e.layers[7].lib, "Solmea Organ Engine");
    EXPECT_EQ (e.category[7], "ORGAOS");
    EXPECT_FALSE (e.solmeaOrgan[7].load());
    EXPECT_FALSE (e.organLike[7]);
    EXPECT_EQ (e.layersWithContent.load() & (1u << 7), 0u);
    EXPECT_TRUE (made->suspended);
    EXPECT_TRUE (e.restorePending[7].load()) << "a failed load leaves a pending restore pending";
    EXPECT_EQ (e.pendingTimbre[7], "Tonewheel Organ");
    EXPECT_FALSE (e.isSuspended());
}

TEST (OrganLayerLoading, AFailedPreparationParksTheStateForTheNextOne)
{
    EngineRig rig (22050.0, 256);   // below the organ's lowest rate
    auto& e = *rig.engine;
    const auto state = organStateOfFamily (SolmeaOrganFamily::pipe, 2);

    // A preparation that fails does not fail the load. The layer counts as an organ layer, the
    // state is parked as if the engine were not prepared yet, and the layer stays silent until a
    // prepare succeeds.
    ASSERT_TRUE (e.loadSolmeaOrganIntoLayer (2, SolmeaOrganFamily::tonewheel, &state, false));
    auto* organ = solmeaOrganOf (e, 2);
    EXPECT_FALSE (organ->isPrepared());
    EXPECT_TRUE (e.pendingOrganState[2] == state);
    EXPECT_TRUE (e.solmeaOrgan[2].load());

    const auto& silent = rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 } }));
    EXPECT_EQ (silent.getMagnitude (0, 0, silent.getNumSamples()), 0.0f);

    // The engine is prepared directly and not through the rig, so the rig's own rate has to be set
    // by hand to match.
    e.prepareToPlay (48000.0, 256);
    rig.sampleRate = 48000.0;
    EXPECT_TRUE (organ->isPrepared());
    EXPECT_EQ (e.organFamily[2], 2);
    EXPECT_EQ (e.pendingOrganState[2].getSize(), 0u);
}

TEST (OrganLayerLoading, AnOrganLoadRemovesTheLayersOtherContent)
{
    EngineRig rig;
    auto& e = *rig.engine;
    // -1 means the destructor never ran, which keeps "not destroyed" apart from a release count of
    // 0.
    int released = -1;
    bool destroyed = false;

    rig.addSoundFont (0);
    e.sfPath[0] = "/tmp/x.sf2";
    e.sfPreset[0] = 3;
    auto instrument = std::make_unique<ObservedInstrument> (released, destroyed);
    instrument->prepareToPlay (48000.0, 256);
    e.layers[0].instrument = std::move (instrument);
    // The instrument was prepared directly, so the engine's own flag is set here as well; with it
    // the layer counts as holding a prepared instrument when the load removes it.
    e.instrumentPrepared[0] = true;
    e.layers[0].vstId = "VST3-Synth";
    e.layers[0].vstName = "Synth";
    e.pendingInstrumentId[0] = "VST3-Other";
    e.instrumentLoadPending[0] = true;
    e.restorePending[0] = true;
    e.pendingTimbre[0] = "Tonewheel Organ";
    e.pendingToneRevision[0] = 4;

    ASSERT_NE (loadOrgan (e, 0), nullptr);

    // Both what was loaded and what was still waiting to load must go. A leftover pending
    // instrument or restore could otherwise replace the organ later.
    EXPECT_FALSE (e.soundFont[0].load());
    EXPECT_EQ (e.soundFontPlayers[0], nullptr);
    EXPECT_TRUE (e.sfPath[0].isEmpty());
    EXPECT_EQ (e.sfPreset[0].load(), 0);
    EXPECT_TRUE (destroyed);
    EXPECT_EQ (released, 1) << "a prepared instrument is released before it goes";
    EXPECT_EQ (e.layers[0].instrument, nullptr);
    EXPECT_FALSE (e.instrumentPrepared[0].load());
    EXPECT_TRUE (e.layers[0].vstId.isEmpty());
    EXPECT_TRUE (e.layers[0].vstName.isEmpty());
    EXPECT_TRUE (e.pendingInstrumentId[0].isEmpty());
    EXPECT_FALSE (e.instrumentLoadPending[0]);
    EXPECT_FALSE (e.restorePending[0].load()) << "the organ is the layer's content now";
    EXPECT_TRUE (e.pendingTimbre[0].isEmpty());
    EXPECT_EQ (e.pendingToneRevision[0], 0);

    // Only the organ plays in the layer.
    singleDrawbar (e, 0, OrganParam::upper8);
    // These blocks are dropped; they let the new drawbar and rotary settings reach the sound
    // before the measured note starts.
    record (rig, 10);
    const auto played = recordNote (rig, 1, 69, 100);
    // Note 69 is A at 440 Hz, and the 8' drawbar sounds at the pitch of the key. The stretch skips
    // the first 8000 samples, past the note's start, and ends at 24000; 100 blocks of 256 give
    // 25600. The scan moves in steps of 0.25 Hz, so the tolerance is two steps.
    EXPECT_NEAR (dominantFrequency (played, 0, 8000, 16000, 48000.0, 400.0, 480.0), 440.0, 0.5);
}

TEST (OrganLayerLoading, ClearingAnOrganLayerSilencesAndKeepsItsOrgan)
{
    EngineRig rig;
    auto& e = *rig.engine;
    auto* organ = loadOrgan (e, 11);
    ASSERT_NE (organ, nullptr);
    // One byte is enough here: the test only looks at whether a parked state is kept or dropped,
    // and nothing reads it.
    e.pendingOrganState[11] = juce::MemoryBlock ("x", 1);

    // Keeping the organ (what an organ load asks) leaves it playing.
    e.clearLayer (11, true, true);
    EXPECT_TRUE (e.solmeaOrgan[11].load());
    EXPECT_NE (e.layersWithContent.load() & (1u << 11), 0u);
    EXPECT_TRUE (e.pendingOrganState[11].getSize() > 0);

    // Without the keep argument the clear stops the organ, empties the names and drops the parked
    // state, but the object itself stays in the layer for the next organ load to reuse.
    e.clearLayer (11);
    EXPECT_EQ (solmeaOrganOf (e, 11), organ);
    EXPECT_FALSE (e.solmeaOrgan[11].load());
    EXPECT_EQ (e.organFamily[11], 0);
    EXPECT_EQ (e.pendingOrganState[11].getSize(), 0u);
    EXPECT_TRUE (organ->isProcessingSuspended());
    EXPECT_TRUE (e.layers[11].timbre.isEmpty());
    EXPECT_TRUE (e.layers[11].lib.isEmpty());
    EXPECT_FALSE (e.organLike[11]);
    EXPECT_EQ (e.layersWithContent.load() & (1u << 11), 0u);

    // The note goes to the cleared layer, and the output must be exactly zero, not merely quiet.
    const auto& out = rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 } }));
    EXPECT_EQ (out.getMagnitude (0, 0, out.getNumSamples()), 0.0f);
}

//==============================================================================
namespace
{
    /** Moves every setting of an organ's sound away from its default: all catalogue parameters but the family and
        quality, and the transistor, pipe and auto-mix settings. What a player, a preset or a Nord program leaves
        on the organ of a layer. */
    void moveEverySettingAway (solmeaorgan::SolmeaOrganLayerProcessor& organ)
    {
        for (int id = OrganParam::masterGain; id < solmeaorgan::organParameterCount; ++id)
        {
            const auto& row = solmeaorgan::descriptor (id);
            // Takes the maximum, or the minimum where the default already is the maximum. In a
            // range of 0 to 8, a default of 8 goes to 0 and a default of 3 goes to 8, so the value
            // differs from its default wherever the range isn't empty.
            organ.setParameterPlain (id, row.defaultValue != row.maximum ? row.maximum : row.minimum);
        }

        organ.setTransistorProfile (2);
        organ.setTransistorDrive (0.93f);
        organ.setTransistorVibrato (true, 0.9f);
        organ.setPipeCrescendo (0.8f);
        organ.setPipeTremulant (0, true, 0.9f, 7.0f);
        organ.setPipeCoupler (1, 0, true);
        solmeaorgan::AutoMixParameters mix;
        mix.amount = 0.95f;
        mix.enabled = false;
        organ.setHybridAutoMixParameters (mix);
        organ.setFamilyOutputTrim (SolmeaOrganFamily::pipe, 0.3f);
    }

    /** What of an organ's saved state differs from a new organ's, except the family, the quality, the rotary (the
        layer's own) and the performance envelope (the audio block writes it every block). */
    juce::StringArray settingsAwayFromDefaults (const solmeaorgan::SolmeaOrganLayerProcessor& organ)
    {
        // A newly constructed organ is the reference, so the expected defaults are not written
        // down here and follow the organ when they change.
        const solmeaorgan::SolmeaOrganLayerProcessor fresh;
        const auto now = organ.createState(), defaults = fresh.createState();
        juce::StringArray differences;
        // Only the property name is compared with this list, so a name in it is skipped in
        // whichever child of the state it appears.
        const std::set<juce::String> layerOwned { "p0", "p1", "p44", "p45", "p64", "p65" };

        for (int c = 0; c < defaults.getNumChildren(); ++c)
        {
            const auto expected = defaults.getChild (c);
            // Children are matched by type and not by position. If one is missing, JUCE returns an
            // invalid tree whose properties read as void, so its settings are listed as
            // differences instead of being passed over.
            const auto actual = now.getChildWithName (expected.getType());

            for (int i = 0; i < expected.getNumProperties(); ++i)
            {
                const auto name = expected.getPropertyName (i);

                if (layerOwned.count (name.toString()) == 0 && actual[name] != expected[name])
                    differences.add (expected.getType().toString() + "." + name.toString() + "=" + actual[name].toString());
            }
        }

        return differences;
    }
}

TEST (OrganLayerLoading, WithoutAStateTheOrganStartsFromItsDefaults)
{
    const auto junk = juce::MemoryBlock ("not an organ", 12);

    // Each row is a way to load an organ without a usable state. None of them may inherit what the
    // layer's reused organ was set to before.
    const struct
    {
        const char* name;
        bool enginePrepared;
        SolmeaOrganFamily family;
        const juce::MemoryBlock* state;
        bool toneDefaults;
    } loads[] = {
        { "the picker (and a Nord program's organ)", true, SolmeaOrganFamily::tonewheel, nullptr, true },
        { "an organ preset of the editor", true, SolmeaOrganFamily::worshipHybrid, nullptr, false },
        { "a saved state the organ refuses", true, SolmeaOrganFamily::pipe, &junk, false },
        { "before the engine is prepared", false, SolmeaOrganFamily::transistor, nullptr, true },
    };

    for (auto& load : loads)
    {
        SCOPED_TRACE (load.name);
        EngineRig rig (48000.0, 256, load.enginePrepared);
        auto& e = *rig.engine;
        auto* organ = loadOrgan (e, 3);
        ASSERT_NE (organ, nullptr);

        // The organ the layer holds plays with everything moved; its engines have taken it.
        moveEverySettingAway (organ->processor());
        // Proves that the two helpers see the changes. Without it, the empty list expected further
        // down could also mean that nothing was moved or compared.
        ASSERT_GT (settingsAwayFromDefaults (organ->processor()).size(), 60);

        if (load.enginePrepared)
        {
            rig.render();
            // The tonewheel engine keeps its own copy of the parameters, which takes changes when
            // a block is rendered. Seeing the moved value there first gives the check at the end
            // of the loop something to reset.
            ASSERT_EQ (organ->processor().tonewheelEngine().parameters().getPlain (OrganParam::percussionEnabled), 1.0f);
        }

        *e.layers[3].rotMode = 2; // "Fast"
        *e.layers[3].rotAmt = 0.4f;
        ASSERT_TRUE (e.loadSolmeaOrganIntoLayer (3, load.family, load.state, load.toneDefaults));
        ASSERT_EQ (solmeaOrganOf (e, 3), organ) << "the layer's organ is reused";
        EXPECT_EQ (e.organFamily[3], (int) load.family);
        // Comparing with an empty list, and not just its size, makes a failure print each setting
        // that was left over, with its value.
        EXPECT_EQ (settingsAwayFromDefaults (organ->processor()), juce::StringArray());

        // Without the picker's tone (which may bring back the remembered tone of the timbre, rotary included), the
        // organ's rotary follows the layer's.
        if (! load.toneDefaults)
        {
            EXPECT_EQ (organ->parameterPlain (OrganParam::rotaryMode), 2.0f);
            EXPECT_FLOAT_EQ (organ->parameterPlain (OrganParam::rotaryMix), 0.4f);
        }

        if (! load.enginePrepared)
        {
            // This prepare follows a load that happened too early for it, so it must not bring
            // back any of the moved settings.
            rig.prepare();
            EXPECT_EQ (settingsAwayFromDefaults (organ->processor()), juce::StringArray()) << "after the engine's prepare";
        }

        EXPECT_EQ (organ->activeFamily(), (int) load.family);

        // The playing family's engine takes the defaults at the next block, through the lock-free handover.
        rig.render();

        // Only the engine of the family being played takes the parameters at a block, so the
        // tonewheel engine can be checked just for the row that loads the tonewheel.
        if (load.family != SolmeaOrganFamily::tonewheel)
            continue;

        const solmeaorgan::OrganParameterStore defaults;
        auto& tonewheel = organ->processor().tonewheelEngine().parameters();

        for (int id : { (int) OrganParam::percussionEnabled, (int) OrganParam::scannerMode, (int) OrganParam::characterAge,
                        (int) OrganParam::driveAmount, (int) OrganParam::upper16 })
            EXPECT_EQ (tonewheel.getPlain (id), defaults.getPlain (id)) << solmeaorgan::descriptor (id).key;
    }
}
